// The allocation tracker and its report, and the deferred call, which frees
// its record through the allocator.
#include "snd_box_recorder.h"
#include "snd_internal.h"

#include "sndmem.h"
#include "sndthrd.h"
#include "tempdir.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

class SndMemoryTrackingTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes; // the library reset around each test
};

TEST_F(SndMemoryTrackingTest, CountersFollowTheBlocksAndThePeakStays)
{
    // The tracker uses these addresses only as keys, so the sizes passed need not match real
    // storage.
    static uint8_t a_ucBlocks[4];
    EXPECT_TRUE(SND_fn_bTrackMemoryBlock(&a_ucBlocks[0], 100));
    EXPECT_TRUE(SND_fn_bTrackMemoryBlock(&a_ucBlocks[1], 50));
    SND_fn_vUntrackMemoryBlock(&a_ucBlocks[0]);
    SND_fn_vUntrackMemoryBlock(&a_ucBlocks[3]); // never tracked: ignored
    // The total goes 100, 150, 50, 70, so the peak stays at 150 with the two blocks held at that
    // moment.
    EXPECT_TRUE(SND_fn_bTrackMemoryBlock(&a_ucBlocks[2], 20));
    tdstSndMemoryUse stUse = SND_fn_stGetMemoryUse();
    EXPECT_EQ(stUse.ulCurrent, 70u);
    EXPECT_EQ(stUse.lBlocks, 2);
    EXPECT_EQ(stUse.ulPeak, 150u);
    EXPECT_EQ(stUse.lBlocksAtPeak, 2);
    EXPECT_FALSE(SND_fn_bTrackMemoryBlock(nullptr, 10));
}

TEST_F(SndMemoryTrackingTest, TheTableHoldsTenThousandBlocks)
{
    // One address more than the table has places.
    static uint8_t a_ucBlocks[C_lSndTrackedBlocks + 1];
    for (int32_t i = 0; i < C_lSndTrackedBlocks; ++i) ASSERT_TRUE(SND_fn_bTrackMemoryBlock(&a_ucBlocks[i], 1));
    EXPECT_FALSE(SND_fn_bTrackMemoryBlock(&a_ucBlocks[C_lSndTrackedBlocks], 1));
    // The refused block must not have been added to the total.
    EXPECT_EQ(SND_fn_stGetMemoryUse().ulCurrent, uint32_t(C_lSndTrackedBlocks));
    SND_fn_vUntrackMemoryBlock(&a_ucBlocks[0]); // a place again
    EXPECT_TRUE(SND_fn_bTrackMemoryBlock(&a_ucBlocks[C_lSndTrackedBlocks], 1));
}

TEST_F(SndMemoryTrackingTest, TheReportIsAppendedToItsFile)
{
    TempDir stDir{"sndmemrp"};
    char szWasIn[512] = "";
    // The report goes to the current directory, so the test moves into a temporary one and must
    // return afterwards.
    GetCurrentDirectoryA(sizeof szWasIn, szWasIn);
    std::string szDir = stDir.path().string();
    for (char& c : szDir)
        if (c == '/') c = '\\';
    ASSERT_TRUE(SetCurrentDirectoryA(szDir.c_str()));
    static uint8_t a_ucBlock[1];
    SND_fn_bTrackMemoryBlock(a_ucBlock, 4096);
    bool bFirst = SND_fn_bWriteMemoryReport();
    bool bSecond = SND_fn_bWriteMemoryReport();
    // Going back comes before the checks, so a failed one cannot leave later tests in the
    // temporary directory.
    SetCurrentDirectoryA(szWasIn);
    EXPECT_TRUE(bFirst && bSecond);
    std::string szReport = fn_szReadWholeFile(stDir / "sndmemrp.txt");
    // Date and time vary from run to run and are matched by shape only; the byte and block counts
    // must be exact.
    const std::regex k_stOne("--- Dynamic Memory used by SND ------------\r\n saved the [0-9]+th of [0-9]+, [0-9]{4}; "
                             "at [ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2}\r\nMaximum of 4096 bytes segmented in 1 blocks\r\n\r\n");
    std::smatch stMatch;
    ASSERT_TRUE(std::regex_search(szReport, stMatch, k_stOne)) << szReport;
    EXPECT_EQ(szReport.size(), 2 * stMatch.length(0)); // the second report follows the first
}

int g_iDeferredWith = 0;
void fn_vDeferred(uintptr_t ulArgument) { g_iDeferredWith = int(ulArgument); }

TEST_F(SndMemoryTrackingTest, ADeferredCallRunsAndFreesItsRecord)
{
    // Counted before the record is allocated, so an equal count afterwards shows that the record
    // was freed.
    int32_t lBlocks = SND_fn_lGetLiveBlocks();
    // The record must come from the library's allocator, because the call that runs it also frees
    // it; the pointer is dead after that.
    auto* p_stCall = static_cast<tdstSndDeferredCall*>(SND_fn_pvMallocSnd(sizeof(tdstSndDeferredCall)));
    ASSERT_NE(p_stCall, nullptr);
    *p_stCall = {fn_vDeferred, 17};
    SND_fn_vRunDeferredCall(p_stCall);
    EXPECT_EQ(g_iDeferredWith, 17);
    EXPECT_EQ(SND_fn_lGetLiveBlocks(), lBlocks);
    // A null record must be accepted; reaching the end of the test is the check.
    SND_fn_vRunDeferredCall(nullptr);
}

} // namespace
