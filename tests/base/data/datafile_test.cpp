// Scrambled data files, Data.Bin archives and strings.
#include "dataconst.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "error_dictionary_fixture.h"
#include "file_size_limit.h"
#include "shown_boxes.h"
#include "tempdir.h"
#include <byteio.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

namespace {

// Each test runs between one init and one close of the data layer, so no open file or archive
// index carries over into the next test. The data files live in a temporary folder of their own.
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override { fn_vInitDataLayer(); }
    void TearDown() override { fn_vCloseDataLayer(); }

    // Data.Bin is looked for at this call, not at the first open: the tests read lArchiveCount
    // straight after it. A fixture archive must therefore be written before the directory is set.
    void UseDirectory(const fs::path& folder) { fn_vSetDataDirectory(fn_szDataDirectoryOf(folder).c_str()); }

    TempDir m_stDir{"dm-datafile"};
};

// The same seed gives the same bytes, because each draw depends only on ulState and the low eight
// bits of the draw are kept. Tests can rebuild or compare content without storing it.
std::vector<uint8_t> Pattern(size_t ulSize, uint32_t ulSeed)
{
    std::vector<uint8_t> a_uc(ulSize);
    uint32_t ulState = ulSeed;
    for (auto& uc : a_uc) uc = uint8_t(fn_ulDataRandomDraw(ulState));
    return a_uc;
}

std::vector<uint8_t> ReadHostFile(const fs::path& file)
{
    const std::string sz = fn_szReadWholeFile(file);
    return std::vector<uint8_t>(sz.begin(), sz.end());
}

} // namespace

TEST(DataScramble, TablesAndStoredBytesKeepTheirValues)
{
    // Files already written depend on these bytes: they must never change.
    const std::array<uint8_t, 8> a_ucTableA = {g_a_ucScrambleTableA[0], g_a_ucScrambleTableA[1],
                                               g_a_ucScrambleTableA[2], g_a_ucScrambleTableA[3],
                                               g_a_ucScrambleTableA[4], g_a_ucScrambleTableA[5],
                                               g_a_ucScrambleTableA[6], g_a_ucScrambleTableA[7]};
    EXPECT_EQ(a_ucTableA, (std::array<uint8_t, 8>{0x73, 0x6E, 0xBC, 0x34, 0xD5, 0xE4, 0x59, 0xFF}));
    const uint32_t ulKey = fn_ulDataKindKey(4);
    EXPECT_EQ(ulKey, 0xD5A50004u);
    uint8_t a_ucBuffer[8] = {0, 1, 2, 3, 0x41, 0x42, 0xFF, 0x80};
    // The table is prepared once for the key and then serves both directions: the unscramble below
    // runs without a second preparation and must give back the eight plain bytes in place.
    fn_vPrepareScrambleTable(ulKey);
    fn_vScrambleDataBuffer(a_ucBuffer, 8, ulKey);
    EXPECT_EQ(std::vector<uint8_t>(a_ucBuffer, a_ucBuffer + 8),
              (std::vector<uint8_t>{0xA6, 0xBB, 0x18, 0x0B, 0x28, 0x62, 0xD8, 0x40}));
    fn_vUnscrambleDataBuffer(a_ucBuffer, 8, ulKey);
    EXPECT_EQ(std::vector<uint8_t>(a_ucBuffer, a_ucBuffer + 8),
              (std::vector<uint8_t>{0, 1, 2, 3, 0x41, 0x42, 0xFF, 0x80}));
}

TEST_F(DataFileTest, RoundTripAcrossTheBufferBoundaryForKeyZeroAndAnotherKey)
{
    // Key 0 is the special case whose stored bytes are plain complements. The last key is near the
    // top of the 32-bit range, where a counter started at the key soon wraps.
    for (uint32_t ulKey : {0u, fn_ulDataKindKey(13), 0xFFFFFFFEu}) {
        SCOPED_TRACE(ulKey);
        // Period 65,536: the second buffer starts the counter at the key
        // again, so it is stored exactly like the start of the first.
        std::vector<uint8_t> a_ucPlain = Pattern(65536, ulKey + 1);
        a_ucPlain.insert(a_ucPlain.end(), a_ucPlain.begin(), a_ucPlain.begin() + 300);
        ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), "Round.bin", ulKey, a_ucPlain));

        const std::vector<uint8_t> a_ucStored = ReadHostFile(m_stDir / "Round.bin");
        ASSERT_EQ(a_ucStored.size(), a_ucPlain.size());
        // Bytes 65536 to 65835 repeat the first 300 plain bytes, so they must also repeat the
        // first 300 stored ones. A counter that ran on past the buffer would break this.
        EXPECT_TRUE(std::equal(a_ucStored.begin() + 65536, a_ucStored.end(), a_ucStored.begin()));
        if (ulKey == 0) {
            // With key 0 a plain 0x41 is stored as 0xBE. ASSERT stops at the first wrong byte
            // instead of printing thousands of them.
            for (size_t i = 0; i < a_ucPlain.size(); ++i) ASSERT_EQ(a_ucStored[i], uint8_t(~a_ucPlain[i])) << i;
        } else {
            EXPECT_NE(a_ucStored, a_ucPlain);
        }

        UseDirectory(m_stDir.path());
        ASSERT_TRUE(fn_bOpenDataFileByName("Round.bin", ulKey));
        std::vector<uint8_t> a_ucRead(a_ucPlain.size());
        // 1000-byte steps straddle the boundary inside one read.
        size_t ulAt = 0;
        // Of 65,836 bytes, 65 whole steps are read here and ulAt stops at 65000. The read after
        // the loop is the one that crosses 65536.
        while (ulAt + 1000 <= a_ucRead.size()) {
            ASSERT_TRUE(fn_bReadDataFile(a_ucRead.data() + ulAt, 1000));
            ulAt += 1000;
        }
        uint8_t a_ucTail[1000] = {};
        // Only 836 bytes are left for a request of 1000. The call reports failure but still
        // delivers those bytes, which the copy below puts at the end of a_ucRead for the
        // comparison.
        EXPECT_FALSE(fn_bReadDataFile(a_ucTail, 1000));           // the file ends first
        std::copy(a_ucTail, a_ucTail + (a_ucRead.size() - ulAt), a_ucRead.begin() + long(ulAt));
        EXPECT_EQ(a_ucRead, a_ucPlain);
        fn_vCloseDataFile();
        EXPECT_EQ(g_stDataFile.ucMode, 0);
    }
}

TEST_F(DataFileTest, EmptyFileOpensAndItsFirstReadFails)
{
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), "Empty.bin", 7, {}));
    UseDirectory(m_stDir.path());
    ASSERT_TRUE(fn_bOpenDataFileByName("Empty.bin", 7));
    uint8_t uc = 0;
    EXPECT_FALSE(fn_bReadDataFile(&uc, 1));
    EXPECT_FALSE(fn_bOpenDataFileByName("Missing.bin", 7));
    EXPECT_FALSE(fn_bReadDataFile(&uc, 1));                      // nothing open
    // The write reports a count of bytes rather than a bool, so a refused write shows as 0.
    EXPECT_EQ(fn_lWriteDataFile(&uc, 1), 0);
}

TEST_F(DataFileTest, ArchiveRules)
{
    const std::vector<uint8_t> a_ucLoose = {'L', 'O', 'O', 'S', 'E'};
    const std::vector<uint8_t> a_ucFirst = {'F', 'I', 'R', 'S', 'T'};
    const std::vector<uint8_t> a_ucSecond = {'S', 'E', 'C', 'O', 'N'};
    const uint32_t ulKey4 = fn_ulDataKindKey(4), ulKey6 = fn_ulDataKindKey(6), ulKey8 = fn_ulDataKindKey(8);
    // Kind 4 loose and packed; kind 6 twice (the first wins); kind 8 listed
    // absent first, then present; kind 31 only packed.
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), 4, ulKey4, a_ucLoose));
    // The loose file of kind 4 and its archive entry hold different bytes under the same key, so
    // the content read back tells which of the two was opened.
    ASSERT_TRUE(fn_bWriteDataArchiveFixture(
        m_stDir.path(), {{g_a_ulDataFileIds[4], ulKey4, a_ucFirst},
                         {g_a_ulDataFileIds[6], ulKey6, a_ucFirst},
                         {g_a_ulDataFileIds[6], ulKey6, a_ucSecond},
                         {g_a_ulDataFileIds[8], ulKey8, {}, true},
                         {g_a_ulDataFileIds[8], ulKey8, a_ucSecond},
                         {g_a_ulDataFileIds[31], fn_ulDataKindKey(31), a_ucSecond}}));
    UseDirectory(m_stDir.path());
    // The count is that of the index as written: the second entry of kind 6 and both entries of
    // kind 8 are included, although some of them can't be reached.
    EXPECT_EQ(g_stDataFile.lArchiveCount, 6);

    struct Case { long lKind; bool bFound; std::vector<uint8_t> a_ucContent; };
    const Case a_stCases[] = {
        {4, true, a_ucLoose},     // loose file first
        {6, true, a_ucFirst},     // the first identifier decides
        {8, false, {}},           // offset 0 there: absent
        {31, true, a_ucSecond},   // identifiers come from the table, not a rule
        {12, false, {}},          // not listed
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.lKind);
        // The file of the previous case is still open here, so each open also has to take over
        // from an earlier one without a close in between.
        ASSERT_EQ(fn_bOpenDataFile(stCase.lKind, fn_ulDataKindKey(stCase.lKind)), stCase.bFound);
        if (!stCase.bFound) continue;
        // The contents are all five bytes long, so one fixed read takes the whole file.
        std::vector<uint8_t> a_ucRead(5);
        EXPECT_TRUE(fn_bReadDataFile(a_ucRead.data(), 5));
        EXPECT_EQ(a_ucRead, stCase.a_ucContent);
    }
    // Open by name never looks into the archive.
    EXPECT_FALSE(fn_bOpenDataFileByName(g_a_szDataFileNames[31], fn_ulDataKindKey(31)));
    // Valid kinds run from 0 to k_lDataFileKindCount - 1. The two values just outside must fail
    // and not be used as an index into the tables.
    EXPECT_FALSE(fn_bOpenDataFile(-1, 0));
    EXPECT_FALSE(fn_bOpenDataFile(k_lDataFileKindCount, 0));
}

TEST_F(DataFileTest, WithoutArchiveOnlyLooseFilesAreFound)
{
    ASSERT_TRUE(fn_bWriteDataArchiveFixture(m_stDir / "a", {{g_a_ulDataFileIds[5], 1, {1, 2, 3}}}));
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir / "b", 6, 1, {9}));
    UseDirectory(m_stDir / "a");
    EXPECT_EQ(g_stDataFile.lArchiveCount, 1);
    // Moving to a folder without Data.Bin must drop the index of the previous one. If it stayed,
    // kind 5 would still be listed and the open below would look for it in the wrong folder.
    UseDirectory(m_stDir / "b");
    EXPECT_EQ(g_stDataFile.lArchiveCount, 0);
    EXPECT_FALSE(fn_bOpenDataFile(5, 1));
    EXPECT_TRUE(fn_bOpenDataFile(6, 1));
}

TEST_F(DataFileTest, ArchiveThatCannotBeOpenedShowsItsPathAndFails)
{
    ASSERT_TRUE(fn_bWriteDataArchiveFixture(m_stDir.path(), {{g_a_ulDataFileIds[5], 1, {1, 2, 3}}}));
    UseDirectory(m_stDir.path());
    // The archive is removed only after its index was loaded, so kind 5 is still listed and the
    // open gets as far as Data.Bin itself. Removed earlier, the kind would simply be unlisted.
    fs::remove(m_stDir / "Data.Bin");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(fn_bOpenDataFile(5, 1));
    const std::string szBox = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(szBox.find("Cannot open file"), std::string::npos) << szBox;
    EXPECT_NE(szBox.find("Data.Bin"), std::string::npos) << szBox;
}

TEST_F(DataFileTest, DamagedArchiveIndexListsNothingOrDropsEntriesBeyondTheArchive)
{
    // ulCount and ulOffset go into the archive, and lListed is the lArchiveCount expected after
    // loading it.
    struct Case { const char* szName; uint32_t ulCount; uint32_t ulOffset; int32_t lListed; };
    const Case a_stCases[] = {
        {"negative count", 0x80000000u, 16, 0},
        {"count beyond the archive", 2, 16, 0},
        {"offset beyond the archive", 1, 1000, 1},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        // The archive is 20 bytes: a plain count, one entry of three complemented words with the
        // identifier first and the offset last, and four bytes of content at offset 16. A count of
        // 2 would need 4 + 2 * 12 = 28 bytes of index, so nothing is listed.
        ByteWriter stArchive;
        stArchive.u32(stCase.ulCount);
        stArchive.u32(~g_a_ulDataFileIds[5]);
        stArchive.u32(~0u);
        stArchive.u32(~stCase.ulOffset);
        stArchive.u32(0x12345678);
        const auto& a_uc = stArchive.buffer();
        m_stDir.write("Data.Bin", std::string(a_uc.begin(), a_uc.end()));
        UseDirectory(m_stDir.path());
        // The entry with offset 1000 still counts as listed; it is the open below that must refuse
        // it.
        EXPECT_EQ(g_stDataFile.lArchiveCount, stCase.lListed);
        EXPECT_FALSE(fn_bOpenDataFile(5, 1));
    }
}

TEST_F(DataFileTest, StringsAreStoredWithOddCharactersLoweredBy128)
{
    // Characters at odd positions lose 128 modulo 256: 'a' is 0x61 and becomes 0xE1, 0x80 becomes
    // 0x00. The four bytes in front are the length, 5, lowest byte first.
    const std::string szStored = fn_szEncodeDataString("Car\x80z");
    // The explicit length 9 is needed because the stored form holds zero bytes. The literal is
    // split so that the 'C' isn't taken as another digit of the hex escape before it.
    EXPECT_EQ(szStored, std::string("\x05\x00\x00\x00" "C\xE1r\x00z", 9));

    UseDirectory(m_stDir.path());
    ASSERT_TRUE(fn_bCreateDataFileByName("Str.bin", 99));
    ASSERT_TRUE(fn_bWriteDataString("Holly"));
    ASSERT_TRUE(fn_bWriteDataString("LongerThanTheBuffer"));
    ASSERT_TRUE(fn_bWriteDataString(""));
    // This word follows the strings as a marker: it reads back right only if each string read
    // before it consumed exactly its own bytes.
    const uint32_t ulAfter = 0xCAFEF00D;
    ASSERT_EQ(fn_lWriteDataFile(&ulAfter, 4), 4);
    fn_vCloseDataFile();

    ASSERT_TRUE(fn_bOpenDataFileByName("Str.bin", 99));
    char szText[8];
    // The limit counts characters without the terminator, so 7 is the most that an eight-byte
    // buffer can take.
    ASSERT_TRUE(fn_bReadDataString(szText, 7));
    EXPECT_STREQ(szText, "Holly");
    // The stored text has 19 characters: 7 are kept and the other 12 must still be read past, or
    // the next string would take its length from the middle of this one.
    ASSERT_TRUE(fn_bReadDataString(szText, 7));
    EXPECT_STREQ(szText, "LongerT");                 // cut, and the rest dropped
    ASSERT_TRUE(fn_bReadDataString(szText, 7));
    EXPECT_STREQ(szText, "");
    uint32_t ulRead = 0;
    ASSERT_TRUE(fn_bReadDataFile(&ulRead, 4));
    EXPECT_EQ(ulRead, ulAfter);                       // later reads stay in step
    EXPECT_FALSE(fn_bReadDataString(szText, 7));
}

TEST_F(DataFileTest, StringLongerThanTheFileFails)
{
    // The first four bytes are a length of 0x7FFFFFFF, and only two characters follow. The reader
    // has to fail on this without trusting the length.
    std::vector<uint8_t> a_ucPlain = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), "Bad.bin", 3, a_ucPlain));
    UseDirectory(m_stDir.path());
    ASSERT_TRUE(fn_bOpenDataFileByName("Bad.bin", 3));
    // The buffer starts with text in it, so the check after the read shows that a failed read
    // clears it instead of leaving old content.
    char szText[4] = "xyz";
    EXPECT_FALSE(fn_bReadDataString(szText, 3));
    EXPECT_STREQ(szText, "");
}

TEST_F(DataFileTest, CreateMakesMissingFoldersAndUnusableDirectoriesFail)
{
    // None of these three folders exists yet; the create below has to make the whole chain.
    UseDirectory(m_stDir / "Databin" / "Tracks" / "Holly");
    ASSERT_TRUE(fn_bCreateDataFile(41, fn_ulDataKindKey(41)));
    fn_vCloseDataFile();
    EXPECT_TRUE(fs::exists(m_stDir / "Databin" / "Tracks" / "Holly" / "trkinfo.bin"));

    // Backslashes in the name are folder separators as well, so the file lands two levels below
    // the data directory.
    ASSERT_TRUE(fn_bCreateDataFileByName("Sub\\Deeper\\x.bin", 5));
    fn_vCloseDataFile();
    EXPECT_TRUE(fs::exists(m_stDir / "Databin" / "Tracks" / "Holly" / "Sub" / "Deeper" / "x.bin"));

    // A directory name too long for the data layer must make both create and open fail, not be cut
    // to some other folder.
    fn_vSetDataDirectory(std::string(300, 'a').c_str());
    EXPECT_FALSE(fn_bCreateDataFile(41, 0));
    EXPECT_FALSE(fn_bOpenDataFile(41, 0));
    fn_vSetDataDirectory("");
    EXPECT_FALSE(fn_bOpenDataFileByName("x.bin", 0));
}

TEST_F(DataFileTest, FolderThatCannotBeMadeShowsTheSystemErrorCaptionedWithIt)
{
    m_stDir.write("Blocker", "a file where a folder should be");
    // Blocker is a plain file, so no folder can be made below it, whatever rights the user running
    // the test has.
    UseDirectory(m_stDir / "Blocker" / "Inner");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(fn_bCreateDataFile(41, 0));
    const std::string szBox = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(szBox.find("Blocker\\Inner"), std::string::npos) << szBox;
    // Mode 0 is the closed state: a failed create must not leave a half-open file that later
    // writes would go to.
    EXPECT_EQ(g_stDataFile.ucMode, 0);
}

namespace {

// Saves one file over and over under conditions that make writing fail, and counts the message
// boxes that result. The error dictionary of the base class stands ready for their texts.
class DataFileReplaceTest : public ErrorDictionaryTest {
protected:
    // Writes a_uc as the data file "p.bin" of the temporary folder; true
    // when it was put in place.
    bool Save(const std::vector<uint8_t>& a_uc)
    {
        fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path()).c_str());
        if (!fn_bCreateDataFileByName("p.bin", 77)) return false;
        // The count returned here is ignored because bWriteFailed remembers a failure. The flag is
        // read only after the close, so it also covers what goes wrong while the file is being put
        // in place.
        fn_lWriteDataFile(a_uc.data(), long(a_uc.size()));
        fn_vCloseDataFile();
        return !g_stDataFile.bWriteFailed;
    }
    ShownBoxes m_stBoxes;
};

} // namespace

TEST_F(DataFileReplaceTest, WriteCutAtEveryBlockLeavesTheOldFileWholeAndIsShownOnce)
{
    const std::vector<uint8_t> a_ucOld = Pattern(100000, 1), a_ucNew = Pattern(200000, 2);
    ASSERT_TRUE(Save(a_ucOld));
    const std::vector<uint8_t> a_ucOldBytes = ReadHostFile(m_stDir / "p.bin");
    // The limits run from 0 to 196608 in steps of 4096, which makes 49 saves. All are below the
    // 200,000 bytes of the new content, so each one must fail.
    for (rlim_t ulLimit = 0; ulLimit < a_ucNew.size(); ulLimit += 4096) {
        bool bSaved;
        {
            FileSizeLimit stFull(ulLimit);
            bSaved = Save(a_ucNew);
        }
        EXPECT_FALSE(bSaved) << ulLimit;
        ASSERT_EQ(ReadHostFile(m_stDir / "p.bin"), a_ucOldBytes) << "cut at " << ulLimit;
    }
    // The 49 failures share one box: after the first, further ones stay silent until a save
    // succeeds.
    ASSERT_EQ(m_stBoxes.boxes().size(), 1u);
    const std::string szBox = m_stBoxes.boxes()[0];
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(szBox.rfind("Dashmoor: Cannot write ", 0), 0u) << szBox;
    EXPECT_EQ(szBox.substr(szBox.size() - 6), "\\p.bin") << szBox;
    // Nothing but the file itself is left in the folder.
    size_t ulEntries = 0;
    // The comparison adds 1 for each entry not named Databin, so a leftover temporary file would
    // raise the sum to 2.
    for (const auto& e : fs::directory_iterator(m_stDir.path())) ulEntries += e.path().filename() != "Databin";
    EXPECT_EQ(ulEntries, 1u) << "p.bin alone beside the dictionary's folder";

    // Room again: the new file whole, and the next failure shown again.
    ASSERT_TRUE(Save(a_ucNew));
    fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path()).c_str());
    std::vector<uint8_t> a_ucRead(a_ucNew.size());
    ASSERT_TRUE(fn_bOpenDataFileByName("p.bin", 77));
    EXPECT_TRUE(fn_bReadDataFile(a_ucRead.data(), long(a_ucRead.size())));
    fn_vCloseDataFile();
    EXPECT_EQ(a_ucRead, a_ucNew);
    {
        FileSizeLimit stFull(0);
        EXPECT_FALSE(Save(a_ucOld));
    }
    // The successful save in between armed the message again, so this failure adds the second box.
    EXPECT_EQ(m_stBoxes.boxes().size(), 2u);
}

TEST_F(DataFileReplaceTest, FileInAFolderThatCannotTakeItFailsAndKeepsNothingHalfWritten)
{
    // A folder in place of the file: the rename cannot replace it.
    fs::create_directories(m_stDir / "p.bin" / "inside");
    // The folder isn't empty, so a rename onto it fails. The new bytes were written by then, and
    // the loop below checks that their temporary file is gone as well.
    EXPECT_FALSE(Save(Pattern(1000, 3)));
    EXPECT_EQ(m_stBoxes.boxes().size(), 1u);
    EXPECT_TRUE(fs::is_directory(m_stDir / "p.bin" / "inside"));
    for (const auto& e : fs::directory_iterator(m_stDir.path()))
        EXPECT_EQ(e.path().filename().string().find("p.bin.new"), std::string::npos) << e.path();
}

TEST_F(DataFileTest, ReadersRefuseTruncatedAndRandomArchivesCleanly)
{
    // The fixed seed makes the 200 cases the same on each run, so a failing one can be repeated.
    std::mt19937 stRandom(1234);
    ASSERT_TRUE(fn_bWriteDataArchiveFixture(m_stDir.path(), {{g_a_ulDataFileIds[5], 1, Pattern(100, 1)},
                                                             {g_a_ulDataFileIds[6], 2, Pattern(50, 2)}}));
    const std::string szGood = fn_szReadWholeFile(m_stDir / "Data.Bin");
    for (int iCase = 0; iCase < 200; ++iCase) {
        // The cut may fall anywhere from 0 bytes to the full size, because the remainder is taken
        // by size + 1. Each case starts from the good bytes, so damage doesn't add up.
        std::string szBytes = szGood.substr(0, size_t(stRandom()) % (szGood.size() + 1));
        if (iCase % 2) {
            // Odd cases also get up to four random bytes. The test for empty guards the remainder
            // below against a division by zero.
            for (int i = 0; i < 4 && !szBytes.empty(); ++i) szBytes[stRandom() % szBytes.size()] = char(stRandom());
        }
        m_stDir.write("Data.Bin", szBytes);
        UseDirectory(m_stDir.path());
        ASSERT_GE(g_stDataFile.lArchiveCount, 0);
        for (long lKind : {5L, 6L}) {
            // The fixture stored kind 5 with key 1 and kind 6 with key 2, hence the kind less 4.
            // An open that fails is a proper outcome for a damaged archive.
            if (!fn_bOpenDataFile(lKind, uint32_t(lKind - 4))) continue;
            std::vector<uint8_t> a_ucRead(200);
            // The results are ignored on purpose: 200 bytes are more than either entry holds, and
            // the damaged content may be anything. What counts is that the readers return.
            fn_bReadDataFile(a_ucRead.data(), 200);
            char szText[16];
            fn_bReadDataString(szText, 15);
            fn_vCloseDataFile();
        }
    }
}

#include "blockfile.h"
#include "dictionary.h"
#include "dictionary_writer.h"
#include "folders.h"
#include "options.h"

namespace {

// What an init leaves of the data layer, compared as a whole.
struct tdstDataLayerView {
    uint8_t ucMode;
    uint32_t ulKey;
    // Pointers are reduced to whether they are set, since the addresses may differ between two
    // inits without meaning anything.
    bool bStream, bBuffer, bBufferZero, bCursor, bArchive, bDirectoryValid, bWriteFailed;
    std::string szDirectory;
    int32_t lArchiveCount, lArchiveCapacity;
    std::string szTrackText, szTrackData, szCarText, szCarData;
    bool bErrDic, bGameDic, bMenuDic;
    uint32_t ulChain;
    bool bHeaderBlock;
    uint32_t ulTrack, ulPlayerCar, ulOtherCars;
    // The defaulted comparison takes in every field, so one added to the struct is compared
    // without further work here.
    bool operator==(const tdstDataLayerView&) const = default;
};

// The result is filled by position, so the list must keep the order of the fields in
// tdstDataLayerView. Two bools swapped would still compile.
tdstDataLayerView fn_stViewDataLayer()
{
    const tdstDataFileState& st = g_stDataFile;
    // Without a buffer bZero starts false and the loop doesn't run, so no null pointer is read.
    // The loop stops at the first byte that isn't zero.
    bool bZero = st.p_ucBuffer != nullptr;
    for (long i = 0; bZero && i < k_lDataBufferSize; ++i)
        bZero = st.p_ucBuffer[i] == 0;
    return {st.ucMode, st.ulKey, st.p_stStream != nullptr, st.p_ucBuffer != nullptr, bZero,
            st.p_ucCursor != nullptr, st.p_stArchive != nullptr, st.bDirectoryValid, st.bWriteFailed,
            st.szDirectory, st.lArchiveCount, st.lArchiveCapacity,
            g_szTrackTextDir, g_szTrackDataDir, g_szCarTextDir, g_szCarDataDir,
            g_stErrDictionnary.p_szTexts != nullptr, g_stGameDictionnary.p_szTexts != nullptr,
            g_stMenuDictionnary.p_szTexts != nullptr, g_ulZbdfChainWord, g_bZbdfHeaderBlock,
            g_ulTrackOptions, g_ulPlayerCarOptions, g_ulOtherCarsOptions};
}

TEST(DataLayer, InitAfterCloseEqualsFirstInit)
{
    TempDir stDir{"dm-datalayer"};
    const auto stOldDir = fs::current_path();
    // The dictionary is later read by name alone, so the temporary folder has to be the current
    // one.
    fs::current_path(stDir.path());
    fn_vInitDataLayer();
    const tdstDataLayerView stFirst = fn_stViewDataLayer();
    EXPECT_TRUE(stFirst.bBuffer && stFirst.bBufferZero);
    EXPECT_FALSE(stFirst.bStream || stFirst.bArchive || stFirst.bDirectoryValid);

    // A run's worth of state: an archive directory, a file left open, other
    // folders, a dictionary and option words.
    ASSERT_TRUE(fn_bWriteDataArchiveFixture(stDir / "a", {{g_a_ulDataFileIds[5], 1, {1, 2, 3}}}));
    ASSERT_TRUE(fn_bWriteDataFileFixture(stDir / "a", 6, 7, {9, 8, 7}));
    ASSERT_TRUE(fn_bWriteDictionaryFixture(stDir.path(), "English", "DIC_ERR", "DIC_ERR",
                                           {{"ERROR", "?", {{"FATAL", "Fatal"}}}}));
    ASSERT_TRUE(fn_bReadDictionnaryBin(&g_stErrDictionnary, "DIC_ERR"));
    fn_vSetDataDirectory(fn_szDataDirectoryOf(stDir / "a").c_str());
    ASSERT_TRUE(fn_bOpenDataFile(6, 7));
    fn_vSetTrackFolders("Canyon");
    fn_vSetCarFolders("Rover");
    g_ulZbdfChainWord = 0x1234;
    g_bZbdfHeaderBlock = true;
    g_ulTrackOptions = g_ulPlayerCarOptions = g_ulOtherCarsOptions = 0xFF;
    // If the changes above left the view as it was, the comparisons after the close would prove
    // nothing.
    ASSERT_NE(fn_stViewDataLayer(), stFirst);

    fn_vCloseDataLayer();
    tdstDataLayerView stClosed = fn_stViewDataLayer();
    EXPECT_FALSE(stClosed.bBuffer || stClosed.bStream || stClosed.bArchive || stClosed.bErrDic);
    // Close frees the buffer, so both flags are false by now. Setting them lets the comparison
    // show that close alone has already reset everything else in the view.
    stClosed.bBuffer = stClosed.bBufferZero = true; // init prepares the buffer
    EXPECT_EQ(stClosed, stFirst);

    fn_vInitDataLayer();
    EXPECT_EQ(fn_stViewDataLayer(), stFirst);
    fn_vCloseDataLayer();
    // The current folder is restored before stDir goes out of scope, so the temporary folder isn't
    // in use when it is removed.
    fs::current_path(stOldDir);
}

} // namespace
