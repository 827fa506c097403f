/*
 * Checks the list of sound data directories, the lookup of a bare file name through them, and the
 * reading of file bytes by path or by handle. The tests fill the list through the library's global
 * functions, and the recorder in the fixture collects the error texts. Lookup and loading run on
 * real files in a temporary directory, addressed by Windows paths.
 */
#include "snd_box_recorder.h"
#include "snd_test_paths.h"

#include "tempdir.h"

#include <gtest/gtest.h>

namespace {

class SndDataDirectoryTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;

    std::string slot(int i)
    {
        char szBuffer[256] = "";
        EXPECT_TRUE(SND_fn_bGetOneDataDirectory(i, szBuffer, sizeof szBuffer));
        return szBuffer;
    }
};

TEST_F(SndDataDirectoryTest, SameDirectoryInOtherCaseKeepsOneSlot)
{
    SND_fn_vAddDataDirectory("Sound\\Data\\");
    SND_fn_vAddDataDirectory("SOUND\\data\\");
    EXPECT_EQ(SND_fn_iGetNumberOfDataDirectory(), 1);
    EXPECT_EQ(SND_fn_iGetIdDataDirectory("sound\\DATA\\"), 0);
    EXPECT_TRUE(SND_fn_bIsDataDirectory("Sound\\Data\\"));
    EXPECT_FALSE(SND_fn_bIsDataDirectory("Other\\"));
    char szBuffer[256];
    EXPECT_FALSE(SND_fn_bGetOneDataDirectory(1, szBuffer, sizeof szBuffer));
}

TEST_F(SndDataDirectoryTest, RemovingTheFirstMovesTheLastIntoItsSlot)
{
    SND_fn_vAddDataDirectory("A\\");
    SND_fn_vAddDataDirectory("B\\");
    SND_fn_vAddDataDirectory("C\\");
    // Removal moves the last entry into the hole: A, B, C becomes C, B. An index obtained before a
    // removal may therefore name another directory afterwards.
    SND_fn_vRemoveDataDirectory("a\\");
    ASSERT_EQ(SND_fn_iGetNumberOfDataDirectory(), 2);
    EXPECT_EQ(slot(0), "C\\");
    EXPECT_EQ(slot(1), "B\\");
    SND_fn_vPurgeDataDirectory();
    EXPECT_EQ(SND_fn_iGetNumberOfDataDirectory(), 0);
}

TEST_F(SndDataDirectoryTest, SeventeenthDirectoryIsRefusedWithErrorEight)
{
    // Indices 0 to 15 fill the sixteen places; Dir16 is refused and raises the one error below.
    for (int i = 0; i < 17; ++i) SND_fn_vAddDataDirectory(("Dir" + std::to_string(i) + "\\").c_str());
    EXPECT_EQ(SND_fn_iGetNumberOfDataDirectory(), 16);
    EXPECT_FALSE(SND_fn_bIsDataDirectory("Dir16\\"));
    EXPECT_EQ(m_stBoxes.errors(),
              std::vector<std::string>{"Cannot allocate memory for sound data: Too many SoundData directories"});
}

TEST_F(SndDataDirectoryTest, ResolvingFindsTheFirstDirectoryHoldingTheFile)
{
    TempDir stTemp("snd");
    stTemp.write("one/bnk_1.BNM", "1");
    stTemp.write("two/bnk_1.BNM", "2");
    stTemp.write("two/bnk_2.BNM", "2");
    std::string szOne = fn_szWindowsPath(stTemp / "one") + "\\";
    std::string szTwo = fn_szWindowsPath(stTemp / "two") + "\\";
    // The directory "two" goes in first, so it wins for bnk_1.BNM, which both hold.
    SND_fn_vAddDataDirectory(szTwo.c_str());
    SND_fn_vAddDataDirectory(szOne.c_str());
    char szResult[256];
    SND_fn_vResolveFileName("bnk_1.BNM", szResult);
    EXPECT_EQ(std::string(szResult), szTwo + "bnk_1.BNM");
    SND_fn_vResolveFileName("BNK_2.bnm", szResult); // names match without regard to case
    // The result keeps the caller's spelling, not that of the file on disk.
    EXPECT_EQ(std::string(szResult), szTwo + "BNK_2.bnm");
    EXPECT_TRUE(m_stBoxes.errors().empty());
    // A failed lookup still fills the result, with the bare name, and reports the miss as an
    // error.
    SND_fn_vResolveFileName("bnk_3.BNM", szResult);
    EXPECT_STREQ(szResult, "bnk_3.BNM");
    EXPECT_EQ(m_stBoxes.errors(),
              std::vector<std::string>{"Cannot open file: File bnk_3.BNM cannot be found in any DataDirectory"});
}

TEST_F(SndDataDirectoryTest, LoadDataInMemReadsAtAnOffsetAndSwapsPairs)
{
    TempDir stTemp("snd");
    stTemp.write("data.raw", "xxABCDE");
    std::string szFile = fn_szWindowsPath(stTemp / "data.raw");
    char a_cBuffer[5] = {};
    // Skipping 2 of the 7 bytes leaves ABCDE; AB becomes BA and CD becomes DC.
    EXPECT_TRUE(SND_fn_bLoadDataInMemAndSwap(a_cBuffer, 5, szFile.c_str(), 2, 1));
    EXPECT_EQ(std::string(a_cBuffer, 5), "BADCE"); // the odd last byte stays
    EXPECT_TRUE(SND_fn_bLoadDataInMem(a_cBuffer, 3, szFile.c_str(), 0));
    EXPECT_EQ(std::string(a_cBuffer, 3), "xxA");
    EXPECT_FALSE(SND_fn_bLoadDataInMem(a_cBuffer, 5, szFile.c_str(), 4)); // runs past the end
    EXPECT_FALSE(SND_fn_bLoadDataInMem(a_cBuffer, 1, (szFile + ".none").c_str(), 0));

    HANDLE hFile = SND_fn_hOpenFileReadSnd(szFile.c_str());
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SND_fn_dwFileSndLength(hFile), 7u);
    EXPECT_EQ(SND_fn_dwSeekFileSnd(hFile, -2, FILE_END), 5u);
    // From position 5 only 2 of the 7 bytes remain; a short read by handle returns that count,
    // where the load by path fails.
    EXPECT_EQ(SND_fn_dwReadFileSnd(hFile, 5, a_cBuffer), 2u);
    SND_fn_vCloseFileSnd(hFile);
    EXPECT_EQ(SND_fn_hOpenFileReadSnd((szFile + ".none").c_str()), INVALID_HANDLE_VALUE);
}

} // namespace
