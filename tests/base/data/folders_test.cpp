// Data folders, text lines and INI values.
#include "folders.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "ini_writer.h"
#include "tempdir.h"
#include <gtest/gtest.h>

namespace {

// Checks the helpers that turn track and car names into folder paths and that read lines and INI
// values from text files. The files are written to a temporary folder and read back through the
// routines under test, and results that would not fit their buffer are expected to come back
// empty, split or refused. The track and car folders are globals, and the first test needs them at
// their base values when it starts.
class FoldersTest : public ::testing::Test {
protected:
    void TearDown() override { fn_vCloseDataLayer(); }
    TempDir m_stDir{"dm-folders"};
};

// Collects the pieces the reader returns until it gives null at the end of the file. The reader is
// told lSize, so the buffer has one byte to spare.
std::vector<std::string> ReadLines(const std::filesystem::path& file, long lSize)
{
    std::vector<std::string> a_szLines;
    FILE* p_stFile = std::fopen(file.c_str(), "r");
    std::vector<char> a_cBuffer(size_t(lSize) + 1);
    while (fn_szReadTextLine(a_cBuffer.data(), p_stFile, lSize)) a_szLines.emplace_back(a_cBuffer.data());
    std::fclose(p_stFile);
    return a_szLines;
}

} // namespace

TEST_F(FoldersTest, TrackAndCarFoldersFollowTheirNames)
{
    EXPECT_STREQ(g_szTrackDataDir, "Databin\\Tracks\\");
    EXPECT_STREQ(g_szCarTextDir, "Data\\Cars\\");
    fn_vSetTrackFolders("Holly");
    fn_vSetCarFolders("Vesper");
    EXPECT_STREQ(g_szTrackTextDir, "Data\\Tracks\\Holly\\");
    EXPECT_STREQ(g_szTrackDataDir, "Databin\\Tracks\\Holly\\");
    EXPECT_STREQ(g_szCarTextDir, "Data\\Cars\\Vesper\\");
    EXPECT_STREQ(g_szCarDataDir, "Databin\\Cars\\Vesper\\");
    // A name of 250 characters empties both track folders. They are not cut short, as a shortened
    // path could name some other folder.
    fn_vSetTrackFolders(std::string(250, 'h').c_str());       // does not fit
    EXPECT_STREQ(g_szTrackDataDir, "");
    EXPECT_STREQ(g_szTrackTextDir, "");
}

TEST_F(FoldersTest, TextLinesSkipCommentsAndComeBackInPieces)
{
    EXPECT_TRUE(ReadLines(m_stDir.write("c.txt", ";one\n;two\n"), 64).empty());
    // A size of 8 leaves room for 7 characters and the terminator, so an 11-character line comes
    // back as 7 and 4. An empty line is returned as an empty string. The line "1234567;x" fills
    // the first piece exactly, and the rest then starts with a semicolon and is dropped as a
    // comment.
    EXPECT_EQ(ReadLines(m_stDir.write("l.txt", "; head\nfirst\n\nabcdefghijk\n1234567;x\n"), 8),
              (std::vector<std::string>{"first", "", "abcdefg", "hijk", "1234567"}));   // ";x" skipped
    char szBuffer[4];
    FILE* p_stFile = std::fopen((m_stDir / "l.txt").c_str(), "r");
    EXPECT_EQ(fn_szReadTextLine(szBuffer, p_stFile, 1), nullptr);   // no room for a character
    std::fclose(p_stFile);
}

TEST_F(FoldersTest, IniValuesAreReadConvertedAndBounded)
{
    const auto ini = m_stDir / "t.ini";
    fn_vWriteIniFixture(ini, {{"SECTION", {{"Number", "42"}, {"Name", "Holly Ridge"}}}});
    const std::string szIni = fn_szDataDirectoryOf(m_stDir.path()) + "t.ini";
    long lValue = 0;
    EXPECT_EQ(fn_lReadIniValue("section", "NUMBER", "7", "%ld", &lValue, szIni.c_str()), 1);
    EXPECT_EQ(lValue, 42);
    // The default is a string that passes through the same format as a stored value, so a missing
    // key still counts as one conversion and yields 7.
    EXPECT_EQ(fn_lReadIniValue("SECTION", "Missing", "7", "%ld", &lValue, szIni.c_str()), 1);
    EXPECT_EQ(lValue, 7);
    EXPECT_EQ(fn_lReadIniValue("SECTION", "Name", "", "%ld", &lValue, szIni.c_str()), 0);
    char szText[6] = "";
    // The width of 5 matches the 6-byte buffer with its terminator. The two formats below, %s and
    // %[^\n], carry no width and are refused with 0 before they can write past it.
    EXPECT_EQ(fn_lReadIniValue("SECTION", "Name", "", "%5s", szText, szIni.c_str()), 1);
    EXPECT_STREQ(szText, "Holly");
    EXPECT_EQ(fn_lReadIniValue("SECTION", "Name", "", "%s", szText, szIni.c_str()), 0);   // unbounded
    EXPECT_EQ(fn_lReadIniValue("SECTION", "Name", "", "%[^\n]", szText, szIni.c_str()), 0);
}

TEST(DirectoryPart, KeepsUpToTheLastBackslash)
{
    char szOut[16] = "stale";
    fn_vGetDirectoryPart(szOut, sizeof szOut, "Data\\file.txt");
    EXPECT_STREQ(szOut, "Data\\");
    fn_vGetDirectoryPart(szOut, sizeof szOut, "file.txt");
    EXPECT_STREQ(szOut, ".\\");
    // The directory part has 21 characters and needs 22 bytes, but the buffer has 16, so the
    // result is emptied. A name without a backslash gives the current folder instead.
    fn_vGetDirectoryPart(szOut, sizeof szOut, "Databin\\Tracks\\Holly\\x");
    EXPECT_STREQ(szOut, "");                                   // does not fit
}

TEST_F(FoldersTest, ToolLineHelpersSkipCommentsAndWriteVertices)
{
    FILE* p_stFile = std::fopen(m_stDir.write("t.txt", "; textures\nroad01\n;x\nskipped\ngrass02\n").c_str(), "r");
    char szName[32];
    EXPECT_STREQ(fn_szReadTextureName(szName, p_stFile, sizeof szName), "road01");
    // Comment lines do not count as the skipped line: the call passes over ";x" and consumes
    // "skipped", so the next name read is grass02.
    EXPECT_TRUE(fn_bSkipTextLine(p_stFile));
    EXPECT_STREQ(fn_szReadTextureName(szName, p_stFile, sizeof szName), "grass02");
    EXPECT_FALSE(fn_bSkipTextLine(p_stFile));
    std::fclose(p_stFile);

    const int32_t a_lVertices[][3] = {{65536, -2, 0}, {INT32_MIN, INT32_MAX, 7}};
    FILE* p_stOut = std::fopen((m_stDir / "v.txt").c_str(), "w");
    EXPECT_TRUE(fn_bWriteObjectVertices(p_stOut, a_lVertices, 2));
    // The array has two rows, so the count must be refused before a row is read. The file compared
    // below holds nothing from this call.
    EXPECT_FALSE(fn_bWriteObjectVertices(p_stOut, a_lVertices, 40000));   // not a 16-bit count
    std::fclose(p_stOut);
    EXPECT_EQ(fn_szReadWholeFile(m_stDir / "v.txt"), "2 \n65536 -2 0 \n-2147483648 2147483647 7 \n");
}

TEST_F(FoldersTest, TextureNameAtTheEndOfTheFileIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string szPath = m_stDir.write("e.txt", ";only comments\n").string();
    // The comment is passed over and no name remains, which ends the process. The empty pattern
    // matches any output, so the exit code is what is tested.
    EXPECT_EXIT(
        {
            FILE* p_stFile = std::fopen(szPath.c_str(), "r");
            char szName[32];
            fn_szReadTextureName(szName, p_stFile, sizeof szName);
        },
        ::testing::ExitedWithCode(255), "");
}
