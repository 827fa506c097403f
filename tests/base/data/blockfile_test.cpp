// Block files: chained words, per-block checksums, header and entries.
#include "blockfile.h"
#include "dataconst.h"
#include "datafile.h"
#include "datamem.h"
#include "datapath.h"
#include "datafile_writer.h"
#include "error_dictionary_fixture.h"
#include "file_size_limit.h"
#include "shown_boxes.h"
#include <byteio.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Points the global install directory at a fresh temporary directory, so the bare file names given
// to the ZBDF functions land in m_stDir, where the tests can inspect or damage the raw bytes.
class BlockFileTest : public ErrorDictionaryTest {
protected:
    void SetUp() override
    {
        ErrorDictionaryTest::SetUp();
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(m_stDir.path()).c_str());
    }
    void TearDown() override
    {
        // The directory is a global, so it is put back for whatever test runs next in this
        // process.
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
        ErrorDictionaryTest::TearDown();
    }

    // Writes a_ucPayload with entry marks before the given payload offsets.
    void Write(const char* szName, uint32_t ulBlock, const std::vector<uint8_t>& a_ucPayload,
               const std::vector<size_t>& a_ulMarks = {}, long lEntries = 4)
    {
        ZBDF stFile;
        ASSERT_TRUE(ZBDF_fn_bCreate(szName, lEntries, k_ulSavegameKey, ulBlock, 0, &stFile));
        size_t ulAt = 0;
        // Marks are absolute payload offsets in ascending order, and each pass writes only the
        // bytes since the previous mark. With 400 bytes and marks 0, 7, 150 and 333 the writes are
        // 0, 7, 143 and 183 bytes, and the remaining 67 follow after the loop.
        for (size_t ulMark : a_ulMarks) {
            ZBDF_fn_vWrite(a_ucPayload.data() + ulAt, long(ulMark - ulAt), &stFile);
            ZBDF_fn_vMarkEntry(&stFile);
            ulAt = ulMark;
        }
        ZBDF_fn_vWrite(a_ucPayload.data() + ulAt, long(a_ucPayload.size() - ulAt), &stFile);
        ZBDF_fn_vClose(&stFile);
        // Closing must release the block buffer and null the pointer.
        EXPECT_EQ(stFile.Buffer, nullptr);
    }

    // Gives the file as it lies on disk, without going through the block reader.
    std::vector<uint8_t> Bytes(const char* szName)
    {
        const std::string sz = fn_szReadWholeFile(m_stDir / szName);
        return std::vector<uint8_t>(sz.begin(), sz.end());
    }

    TempDir m_stDir{"dm-zbdf"};
    fs::path m_stOldDir;
};

std::vector<uint8_t> Pattern(size_t ulSize)
{
    std::vector<uint8_t> a_uc(ulSize);
    // i * 7 alone repeats every 256 bytes; adding i >> 8 shifts each further run by one, so index
    // 0 gives 0 and index 256 gives 1. Data read from the wrong place in the file is then unlikely
    // to match.
    for (size_t i = 0; i < ulSize; ++i) a_uc[i] = uint8_t(i * 7 + (i >> 8));
    return a_uc;
}

} // namespace

// Pins the on-disk format to literal words, which a round trip cannot do. Two entries make a
// header of 4 * 2 + 8 = 16 bytes, and with only four payload bytes the file still takes one whole
// 32-byte block.
TEST_F(BlockFileTest, GoldenBytesOfASmallFile)
{
    Write("g.sav", 32, {'A', 'B', 'C', 'D'}, {}, 2);
    std::vector<uint32_t> a_ulWords;
    const std::vector<uint8_t> a_ucFile = Bytes("g.sav");
    ASSERT_EQ(a_ucFile.size(), 32u);
    for (size_t i = 0; i < 32; i += 4) a_ulWords.push_back(fn_ulGetU32(a_ucFile.data(), i));
    EXPECT_EQ(a_ulWords, (std::vector<uint32_t>{0x53415665, 0x53415647, 0x53415655, 0x00000000, 0xBBBCAEE9,
                                                0xBBBCC240, 0x44432A68, 0x44434241}));
}

TEST_F(BlockFileTest, RoundTripsOfLessThanOneExactlyOneAndSeveralBlocks)
{
    constexpr uint32_t ulBlock = 64;                   // 60 payload bytes a block
    // Four bytes for each entry, plus the size and count words: 24 bytes, which use up part of
    // block 0's 60.
    constexpr size_t ulHeader = 4 * 4 + 8;             // four entries
    struct Case { const char* szName; size_t ulPayload; size_t ulFileSize; };
    // Header and payload share the blocks. 24 + 10 = 34 bytes fit in one block, 24 + 36 = 60 fill
    // one exactly, and 24 + 500 = 524 need nine, as eight hold only 480.
    const Case a_stCases[] = {
        {"less than one block", 10, 64},
        {"exactly one block", 60 - ulHeader, 64},       // no empty block at close
        {"several blocks", 500, 64 * 9},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        const std::vector<uint8_t> a_ucPayload = Pattern(stCase.ulPayload);
        Write("r.sav", ulBlock, a_ucPayload);
        EXPECT_EQ(fs::file_size(m_stDir / "r.sav"), stCase.ulFileSize);

        ZBDF stFile;
        ASSERT_TRUE(ZBDF_fn_bOpen("r.sav", k_ulSavegameKey, ulBlock, 0, &stFile));
        EXPECT_EQ(stFile.ulEntryCount, 4u);
        // The size word is kept combined with the key, so the XOR brings back the file size.
        EXPECT_EQ(stFile.ulHeader ^ k_ulSavegameKey, stCase.ulFileSize);
        // Entry 0 holds the position of the first payload byte, which is the header size.
        EXPECT_EQ(stFile.p_ulEntries[0], ulHeader);
        EXPECT_EQ(stFile.p_ulEntries[1], k_ulSavegameKey);   // never marked
        std::vector<uint8_t> a_ucRead(stCase.ulPayload);
        ZBDF_fn_vRead(a_ucRead.data(), long(a_ucRead.size()), &stFile);
        EXPECT_EQ(a_ucRead, a_ucPayload);
        ZBDF_fn_vClose(&stFile);
    }
}

// Entry positions count the header but not the checksums. Offsets 7, 150 and 333 become 31, 174
// and 357, which at 60 bytes a block fall in blocks 0, 2 and 5.
TEST_F(BlockFileTest, MarkedEntriesSeekBackIntoAnyBlock)
{
    const std::vector<uint8_t> a_ucPayload = Pattern(400);
    // A mark right after the header is ignored: entry 0 points there.
    Write("m.sav", 64, a_ucPayload, {0, 7, 150, 333});
    ZBDF stFile;
    ASSERT_TRUE(ZBDF_fn_bOpen("m.sav", k_ulSavegameKey, 64, 0, &stFile));
    // The order 3, 1, 2 forces a jump forward, one back and one forward again, so a seek cannot
    // lean on the block already loaded. The 20 bytes at entry 3 start 57 bytes into block 5 and
    // run on into block 6.
    for (long lEntry : {3L, 1L, 2L}) {
        const size_t ulAt = std::vector<size_t>{0, 7, 150, 333}[size_t(lEntry)];
        SCOPED_TRACE(lEntry);
        EXPECT_GT(ZBDF_fn_lSeekEntry(lEntry, &stFile), 0);
        uint8_t a_uc[20];
        ZBDF_fn_vRead(a_uc, 20, &stFile);
        EXPECT_EQ(std::vector<uint8_t>(a_uc, a_uc + 20),
                  std::vector<uint8_t>(a_ucPayload.begin() + long(ulAt), a_ucPayload.begin() + long(ulAt) + 20));
    }
    // With four entries only 1 to 3 can be sought; entry 0 and the first number past the end both
    // answer -1.
    EXPECT_EQ(ZBDF_fn_lSeekEntry(0, &stFile), -1);
    EXPECT_EQ(ZBDF_fn_lSeekEntry(4, &stFile), -1);
    // Skipping moves through blocks like reading.
    ZBDF_fn_lSeekEntry(1, &stFile);
    // Moves from position 31 in block 0 to position 174 in block 2, so two block changes happen
    // inside the skip.
    ZBDF_fn_vSkip(150 - 7, &stFile);
    uint8_t uc;
    ZBDF_fn_vRead(&uc, 1, &stFile);
    EXPECT_EQ(uc, a_ucPayload[150]);
    ZBDF_fn_vClose(&stFile);
}

// The three items are read back in the order they were written, because nothing in the file marks
// where each begins. A string read that consumed too little or too much would spoil the check of
// the stream copy behind it.
TEST_F(BlockFileTest, StringsAndStreamCopiesRoundTrip)
{
    TempDir stSource("dm-zbdf-src");
    const fs::path stStream = stSource.write("in.bin", std::string(300, 'q'));
    ZBDF stFile;
    ASSERT_TRUE(ZBDF_fn_bCreate("s.sav", 1, 0x1234, 64, 0, &stFile));
    ZBDF_fn_vWriteString("Racer7", &stFile);
    ZBDF_fn_vWriteString(std::string(300, 'x').c_str(), &stFile);   // 255 kept
    FILE* p_stIn = std::fopen(stStream.c_str(), "rb");
    ZBDF_fn_vCopyFromStream(p_stIn, 300, &stFile);
    // The copy leaves the stream open, so closing it remains the caller's job.
    std::fclose(p_stIn);
    ZBDF_fn_vClose(&stFile);
    // The characters are not stored as they are.
    const std::vector<uint8_t> a_ucFile = Bytes("s.sav");
    EXPECT_EQ(std::search(a_ucFile.begin(), a_ucFile.end(), std::begin("Racer7"), std::end("Racer7") - 1),
              a_ucFile.end());

    ASSERT_TRUE(ZBDF_fn_bOpen("s.sav", 0x1234, 64, 0, &stFile));
    char szText[300];
    ZBDF_fn_vReadString(szText, sizeof szText, &stFile);
    EXPECT_STREQ(szText, "Racer7");
    // A size of 8 leaves room for seven characters and the terminator.
    ZBDF_fn_vReadString(szText, 8, &stFile);
    EXPECT_STREQ(szText, "xxxxxxx");                     // cut to the caller's size, rest consumed
    std::vector<uint8_t> a_ucCopy(300);
    ZBDF_fn_vRead(a_ucCopy.data(), 300, &stFile);
    EXPECT_EQ(a_ucCopy, std::vector<uint8_t>(300, 'q'));
    ZBDF_fn_vClose(&stFile);
}

TEST_F(BlockFileTest, MissingFileAndImpossibleBlockSizesAreReportedToTheCaller)
{
    ZBDF stFile;
    EXPECT_FALSE(ZBDF_fn_bOpen("none.sav", 1, 64, 0, &stFile));
    EXPECT_EQ(stFile.hFile, INVALID_HANDLE_VALUE);
    // Closing after a failed open must be harmless, so callers need no separate path.
    ZBDF_fn_vClose(&stFile);
    EXPECT_FALSE(ZBDF_fn_bCreate("b.sav", 4, 1, 30, 0, &stFile));    // not a multiple of 4
    // Twenty entries need 4 * 20 + 8 = 88 bytes of header, more than a 64-byte block can hold.
    EXPECT_FALSE(ZBDF_fn_bCreate("b.sav", 20, 1, 64, 0, &stFile));   // header beyond block 0
    EXPECT_FALSE(ZBDF_fn_bCreate("b.sav", 1, 1, 64, 5, &stFile));    // a kind without folder
    // A refused creation must not leave even an empty file behind.
    EXPECT_FALSE(fs::exists(m_stDir / "b.sav"));
}

TEST_F(BlockFileTest, NoMemoryForTheBlockIsFatal)
{
    // The statement runs in a child process, so the failing allocator and the exit do not reach
    // the other tests.
    EXPECT_EXIT(
        {
            fn_vSetDataMemory([](size_t) -> void* { return nullptr; }, [](void*) {});
            ZBDF stFile;
            ZBDF_fn_bCreate("n.sav", 4, 1, 64, 0, &stFile);
        },
        ::testing::ExitedWithCode(255), "Not enough memory for ZBDF->Buffer");
}

TEST_F(BlockFileTest, DamagedPayloadWordIsAChecksumErrorButAHeaderWordIsNot)
{
    Write("d.sav", 64, Pattern(200));
    std::vector<uint8_t> a_ucFile = Bytes("d.sav");
    // Byte 136 of the file is byte 8 of the third block. The 200 payload bytes and the header take
    // four blocks, so the damage lies well before the end of the read.
    a_ucFile[64 * 2 + 8] ^= 0x01;                        // a payload word of block 2
    m_stDir.write("bad.sav", std::string(a_ucFile.begin(), a_ucFile.end()));
    EXPECT_EXIT(
        {
            ZBDF stFile;
            ZBDF_fn_bOpen("bad.sav", k_ulSavegameKey, 64, 0, &stFile);
            std::vector<uint8_t> a_uc(200);
            ZBDF_fn_vRead(a_uc.data(), 200, &stFile);
        },
        ::testing::ExitedWithCode(255), "Damaged file \\(checksum\\): bad.sav");

    // Starts again from the good file, so that the size word is the only damage in this half.
    a_ucFile = Bytes("d.sav");
    a_ucFile[0] ^= 0xFF;                                 // the size word
    m_stDir.write("head.sav", std::string(a_ucFile.begin(), a_ucFile.end()));
    ZBDF stFile;
    // The open and the full read both succeed with a wrong size word, which shows that neither
    // relies on it.
    ASSERT_TRUE(ZBDF_fn_bOpen("head.sav", k_ulSavegameKey, 64, 0, &stFile));
    std::vector<uint8_t> a_uc(200);
    ZBDF_fn_vRead(a_uc.data(), 200, &stFile);
    EXPECT_EQ(a_uc, Pattern(200));
    ZBDF_fn_vClose(&stFile);
}

TEST_F(BlockFileTest, TruncatedRandomAndDamagedFilesAreRefusedWithAFatalError)
{
    Write("f.sav", 64, Pattern(300), {40, 200});
    const std::vector<uint8_t> a_ucGood = Bytes("f.sav");
    const size_t ulHeaderBytes = 4 * 4 + 8;                // N = 4: size, count, 4 entries
    // The fixed seed makes each run try the same damage, so a failing case can be repeated.
    std::mt19937 stRandom(4321);
    for (int iCase = 0; iCase < 12; ++iCase) {
        std::vector<uint8_t> a_ucBytes = a_ucGood;
        // Twelve cases go through the four kinds of damage three times, with other random values
        // each time.
        switch (iCase % 4) {
        case 0:                                            // cut short
            // The remainder is below the good size, so at least one byte is missing; a length of 0
            // is possible.
            a_ucBytes.resize(stRandom() % a_ucGood.size());
            break;
        case 1:                                            // cut short, then damaged
            // The good file has 6 * 64 = 384 bytes, so lengths run from 25 to 383. Keeping at
            // least one byte beyond the header gives the next line a nonzero divisor.
            a_ucBytes.resize(ulHeaderBytes + 1 + stRandom() % (a_ucGood.size() - ulHeaderBytes - 1));
            // The XOR value lies between 1 and 255, so the chosen byte really changes.
            a_ucBytes[ulHeaderBytes + stRandom() % (a_ucBytes.size() - ulHeaderBytes)] ^= uint8_t(1 + stRandom() % 255);
            break;
        case 2:                                            // whole, one payload byte damaged
            // The position may also hit a checksum word or the unused end of the last block, and
            // the read must still fail.
            a_ucBytes[ulHeaderBytes + stRandom() % (a_ucBytes.size() - ulHeaderBytes)] ^= uint8_t(1 + stRandom() % 255);
            break;
        default:                                           // whole length of noise
            for (auto& uc : a_ucBytes) uc = uint8_t(stRandom());
            break;
        }
        m_stDir.write("z.sav", std::string(a_ucBytes.begin(), a_ucBytes.end()));
        SCOPED_TRACE("case " + std::to_string(iCase) + ", " + std::to_string(a_ucBytes.size()) + " bytes");
        // Reading the whole payload must end in the block files' fatal error
        // (short read, damaged count or checksum), never in garbage or a crash.
        EXPECT_EXIT(
            {
                ZBDF stFile;
                if (ZBDF_fn_bOpen("z.sav", k_ulSavegameKey, 64, 0, &stFile)) {
                    // Going through all these steps ends in exit code 0, which fails the test,
                    // since 255 is expected.
                    std::vector<uint8_t> a_uc(300);
                    ZBDF_fn_vRead(a_uc.data(), 300, &stFile);
                    // The mark at 40 became entry 1 and the one at 200 entry 2, so this goes back
                    // for payload bytes 200 to 249.
                    ZBDF_fn_lSeekEntry(2, &stFile);
                    ZBDF_fn_vRead(a_uc.data(), 50, &stFile);
                    ZBDF_fn_vClose(&stFile);
                }
                std::fflush(nullptr);
                _exit(0);
            },
            ::testing::ExitedWithCode(255), "z\\.sav");
    }
}

// Covers the Try functions, which must report damage through their result. Everything therefore
// runs in the test process itself, with no child to catch an exit.
TEST_F(BlockFileTest, TolerantReaderRefusesEveryDamageWithoutEndingTheProcess)
{
    Write("f.sav", 64, Pattern(300), {40, 200});
    const std::vector<uint8_t> a_ucGood = Bytes("f.sav");
    std::vector<std::vector<uint8_t>> a_a_ucCases = {{1, 2, 3, 4}};    // a 4-byte file
    // Cuts the 384-byte file at 0, 7, 14 and so on up to 378, so the cuts fall inside the header,
    // inside blocks and inside the last block.
    for (size_t n = 0; n < a_ucGood.size(); n += 7)
        a_a_ucCases.emplace_back(a_ucGood.begin(), a_ucGood.begin() + long(n));
    std::vector<uint8_t> a_ucSum = a_ucGood;
    a_ucSum[64 * 2 + 8] ^= 0x01;                                      // checksum of block 2
    a_a_ucCases.push_back(a_ucSum);
    std::vector<uint8_t> a_ucCount = a_ucGood;
    // Flipping this bit turns the count of 4 into 68, whose header would need 4 * 68 + 8 = 280
    // bytes.
    a_ucCount[4] ^= 0x40;                                             // entry count beyond block 0
    a_a_ucCases.push_back(a_ucCount);
    for (const auto& a_ucBytes : a_a_ucCases) {
        SCOPED_TRACE(std::to_string(a_ucBytes.size()) + " bytes");
        m_stDir.write("z.sav", std::string(a_ucBytes.begin(), a_ucBytes.end()));
        ZBDF stFile;
        std::vector<uint8_t> a_uc(300, 0x55);
        // The read is tried only after a successful open, so damage found at either stage counts
        // as a refusal.
        bool bRead = ZBDF_fn_bTryOpen("z.sav", k_ulSavegameKey, 64, 0, &stFile) &&
                     ZBDF_fn_bTryRead(a_uc.data(), 300, &stFile);
        EXPECT_FALSE(bRead);
        // Also reached when the open itself failed, so the refusal has to last in the ZBDF
        // whichever stage set it.
        EXPECT_FALSE(ZBDF_fn_bTryRead(a_uc.data(), 10, &stFile)) << "stays refused";
        ZBDF_fn_vClose(&stFile);
        EXPECT_EQ(stFile.Buffer, nullptr);
    }
    // The undamaged file must pass the same two calls, or a reader that refused everything would
    // pass the loop above.
    ZBDF stFile;
    ASSERT_TRUE(ZBDF_fn_bTryOpen("f.sav", k_ulSavegameKey, 64, 0, &stFile));
    std::vector<uint8_t> a_uc(300);
    EXPECT_TRUE(ZBDF_fn_bTryRead(a_uc.data(), 300, &stFile));
    EXPECT_EQ(a_uc, Pattern(300));
    ZBDF_fn_vClose(&stFile);
}

// A save that runs out of space must not cost the player the previous one: the old file stays
// until the new one is complete.
TEST_F(BlockFileTest, WriteCutAtEveryBlockLeavesTheOldFileWhole)
{
    Write("s.sav", 64, Pattern(300));
    const std::vector<uint8_t> a_ucOld = Bytes("s.sav");
    const std::vector<uint8_t> a_ucNew(900, 0x3C);
    ShownBoxes stBoxes;
    // The new file needs 24 + 900 = 924 bytes, so 16 blocks or 1024 bytes. The limits 0 to 960
    // stop it before each of those blocks in turn.
    for (rlim_t ulLimit = 0; ulLimit < 1024; ulLimit += 64) {
        ZBDF stFile;
        {
            FileSizeLimit stFull(ulLimit);
            // Creation succeeds even with a limit of 0; the failure shows in bFailed, which is
            // checked after the close.
            ASSERT_TRUE(ZBDF_fn_bCreate("s.sav", 4, k_ulSavegameKey, 64, 0, &stFile));
            ZBDF_fn_vWrite(a_ucNew.data(), long(a_ucNew.size()), &stFile);
            // Closing is also where a failed write must be dropped, so the old bytes are compared
            // only after it.
            ZBDF_fn_vClose(&stFile);
        }
        EXPECT_TRUE(stFile.bFailed) << ulLimit;
        ASSERT_EQ(Bytes("s.sav"), a_ucOld) << "cut at " << ulLimit;
    }
    // Sixteen writes failed in a row, yet the message may appear only once.
    ASSERT_EQ(stBoxes.boxes().size(), 1u) << "one box for the whole full disk";
    EXPECT_NE(stBoxes.boxes()[0].find("Cannot write"), std::string::npos) << stBoxes.boxes()[0];
    // With the limit gone the same data goes through, so earlier failures do not block a later
    // save and a complete file does replace the old one.
    Write("s.sav", 64, a_ucNew);
    ZBDF stFile;
    ASSERT_TRUE(ZBDF_fn_bOpen("s.sav", k_ulSavegameKey, 64, 0, &stFile));
    std::vector<uint8_t> a_uc(900);
    ZBDF_fn_vRead(a_uc.data(), 900, &stFile);
    ZBDF_fn_vClose(&stFile);
    EXPECT_EQ(a_uc, a_ucNew);
}
