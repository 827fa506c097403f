// Paths by kind and file-name helpers.
#include "datapath.h"
#include "datafile_writer.h"
#include "tempdir.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The install folder is a global that the path functions read, so it is set to a known prefix for
// each test and put back to the current folder for the tests that follow.
class DataPathTest : public ::testing::Test {
protected:
    void SetUp() override { std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "Game\\"); }
    void TearDown() override { std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\"); }
};

} // namespace

TEST_F(DataPathTest, KindsGiveTheirFoldersAndKindsWithoutOneGiveNothing)
{
    struct Case { long lKind; const char* szPath; };
    const Case a_stCases[] = {
        {0, "Game\\x.bin"},
        {1, "Game\\DataBin\\Cars\\x.bin"},
        {4, "Game\\DataBin\\Dicos\\English\\x.bin"},
        {16, "Game\\Saved\\x.bin"},
        {19, "Game\\DataBin\\Menus\\English\\x.bin"},
        {20, "Game\\DataBin\\Bellkit\\x.bin"},
        {5, ""}, {6, ""}, {17, ""}, {21, ""}, {-1, ""},
    };
    for (const Case& stCase : a_stCases) {
        // The old text shows that a kind without a folder clears the buffer and doesn't just leave
        // it alone.
        char szPath[128] = "stale";
        fn_vBuildDataFilePath("x.bin", szPath, sizeof szPath, stCase.lKind);
        EXPECT_STREQ(szPath, stCase.szPath) << stCase.lKind;
    }
    // The full path needs 23 characters and a terminator. In 16 bytes it must come out empty,
    // since a cut path could name another file.
    char szSmall[16] = "stale";
    fn_vBuildDataFilePath("x.bin", szSmall, sizeof szSmall, 1);
    EXPECT_STREQ(szSmall, "");
}

TEST_F(DataPathTest, OpenByKindFailsWithoutAPath)
{
    TempDir stDir("dm-path");
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(stDir.path()).c_str());
    EXPECT_EQ(fn_hOpenFileByKind("none.sav", GENERIC_READ, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS would make the file if any path were tried. Kind 17 has no folder, so the open
    // must fail before that, and the check below makes sure nothing appeared in the install
    // folder.
    EXPECT_EQ(fn_hOpenFileByKind("new.sav", GENERIC_WRITE, CREATE_ALWAYS, 0, 17), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(stDir / "new.sav"));
}

TEST(FileNames, ExtensionChangesApplyToTheLastComponentOnly)
{
    struct Case { const char* szSource; const char* szResult; };
    // Only a dot after the last separator counts, so the one in Tracks.old stays and the extension
    // is appended. A line break ends the name.
    const Case a_stCases[] = {
        {"Data\\Tracks.old\\Holly", "Data\\Tracks.old\\Holly.bin"},
        {"a.b.c", "a.b.bin"},
        {"dir/x.y/file", "dir/x.y/file.bin"},
        {"name.txt\nrest", "name.bin"},
        {"", ".bin"},
    };
    for (const Case& stCase : a_stCases) {
        char szOut[64] = "stale";
        fn_vChangeFileExtension(szOut, sizeof szOut, stCase.szSource, "bin");
        EXPECT_STREQ(szOut, stCase.szResult) << stCase.szSource;
    }
    // The result "abcd.bin" needs nine bytes with its terminator, so nothing is written rather
    // than a shortened name.
    char szSmall[6] = "stale";
    fn_vChangeFileExtension(szSmall, sizeof szSmall, "abcd.e", "bin");
    EXPECT_STREQ(szSmall, "");
    char szName[] = "Holly.trk.bak";
    // Stripping works in place and goes back to the first dot, whereas fn_vChangeFileExtension
    // replaces only the last extension.
    fn_vStripExtension(szName);
    EXPECT_STREQ(szName, "Holly");
}

TEST(FileNames, FileNamePartIsTheTrailingRunOfNameCharacters)
{
    struct Case { const char* szText; size_t ulStart; long lStop; };   // lStop -1: the scan reached the start
    // The scan runs backwards from the end. In the second case the blank at 3 stops it, while '&'
    // and '.' are passed as name characters; a trailing blank leaves an empty part at the
    // terminator.
    const Case a_stCases[] = {
        {"Databin\\Tracks\\Holly_2.bin", 15, 14},
        {"a/b c&d.x", 4, 3},
        {"Plain.Name", 0, -1},
        {"ends with blank ", 16, 15},
        {"", 0, -1},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szText);
        // This compares addresses, not text: the result must point into the string that was
        // passed.
        EXPECT_EQ(fn_p_szFileNamePart(stCase.szText), stCase.szText + stCase.ulStart);
        const char* p_cStop = stCase.lStop < 0 ? nullptr : stCase.szText + stCase.lStop;
        EXPECT_EQ(g_p_szFileNamePartStop, p_cStop);
    }
}
