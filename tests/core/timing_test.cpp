// tests/core/timing_test.cpp — processor classes, the clock choice, the
// clock routines, frame pacing and the profile timer.
#include "startup.h"
#include "timing.h"
#include "host_backend.h"
#include "renderchoice.h"
#include "debugwait.h"
#include "events.h"
#include "eventactions.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "drivers.h"
#include "hudfonts.h"
#include "menurequests.h"
#include "menustates.h"
#include "racehud.h"
#include "videos.h"
#include "win32_kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class TimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w32::fn_vUseManualClock(1000);
        fn_vInitGameCore();
    }
    void TearDown() override
    {
        fn_vCloseGameCore();
        w32::fn_vSetHostFacts(w32::fn_stDefaultHostFacts());
        w32::fn_vUseRealClock();
    }
    // The processor clock the host states (0: none, so it is measured) and
    // the rate its time-stamp counter runs at on the manual clock.
    static void fn_vSetHostClock(int64_t llStatedHz, int64_t llCounterHz = 0)
    {
        w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
        stFacts.llCpuClockHz = llStatedHz;
        stFacts.llCounterHz = llCounterHz;
        w32::fn_vSetHostFacts(stFacts);
    }
};

uint32_t s_ulFakeMs = 0;
uint32_t fn_ulFakeClock()
{
    return s_ulFakeMs;
}

} // namespace

TEST(CpuClassTest, SignaturesGiveTheirClass)
{
    const uint8_t a_ucNoDescriptor[16] = {};
    const uint8_t a_ucDescriptor40[16] = {0x01, 0x40};
    struct Case {
        const char* szVendor;
        uint32_t ulSignature;
        const uint8_t* a_ucLeaf2;
        uint32_t ulClass;
        bool bRdtsc;
    };
    const Case k_a_stCases[] = {
        {"GenuineIntel", 0x470, a_ucNoDescriptor, 12, false},
        {"GenuineIntel", 0x480, a_ucNoDescriptor, 13, false},
        {"GenuineIntel", 0x543, a_ucNoDescriptor, 2, true},  // Pentium MMX
        {"GenuineIntel", 0x525, a_ucNoDescriptor, 1, true},
        {"GenuineIntel", 0x610, a_ucNoDescriptor, 4, true},
        {"GenuineIntel", 0x6A0, a_ucDescriptor40, 18, true},
        {"GenuineIntel", 0x6A0, a_ucNoDescriptor, 3, true},
        {"GenuineIntel", 0xF20, a_ucNoDescriptor, 255, false},
        {"AuthenticAMD", 0x510, a_ucNoDescriptor, 7, false},
        {"AuthenticAMD", 0x560, a_ucNoDescriptor, 9, false},  // K6
        {"AuthenticAMD", 0x580, a_ucNoDescriptor, 10, true},
        {"AuthenticAMD", 0x590, a_ucNoDescriptor, 11, true},
        {"AuthenticAMD", 0x4A0, a_ucNoDescriptor, 14, false},
        {"AuthenticAMD", 0xF12, a_ucNoDescriptor, 255, false},
        {"CyrixInstead", 0x440, a_ucNoDescriptor, 15, false},
        {"CyrixInstead", 0x520, a_ucNoDescriptor, 5, false},
        {"CyrixInstead", 0x540, a_ucNoDescriptor, 16, false},
        {"CyrixInstead", 0x600, a_ucNoDescriptor, 6, false},
        {"CentaurHauls", 0x123, a_ucNoDescriptor, 17, false},
        {"SomeoneElse!", 0x543, a_ucNoDescriptor, 255, false},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(std::string(stCase.szVendor) + " " + std::to_string(stCase.ulSignature));
        const uint32_t ulClass = fn_ulCpuClassOf(stCase.szVendor, stCase.ulSignature, stCase.a_ucLeaf2);
        EXPECT_EQ(ulClass, stCase.ulClass);
        EXPECT_EQ(fn_bCpuClassUsesRdtsc(ulClass), stCase.bRdtsc);
    }
}

TEST_F(TimingTest, ClockWordsChooseTheClock)
{
    struct Case {
        const char* szCommandLine;
        bool bCpuAllowsCounter;
        tdfn_ulGetTimeMs pfnClock;
    };
    const Case k_a_stCases[] = {
        {"", true, fn_ulTimeRdtsc},
        {"rdtsc queryperformance", true, fn_ulTimeRdtsc},      // the first matching word counts
        {"queryperformance", true, fn_ulTimeQpc},
        {"queryperformance timegettime", true, fn_ulTimeQpc},
        {"timegettime", true, fn_ulTimeGetTime},
        {"TIMEGETTIME", true, fn_ulTimeRdtsc},                  // words are case-sensitive
        {"", false, fn_ulTimeQpc},
        {"rdtsc", false, fn_ulTimeQpc},
        {"timegettime", false, fn_ulTimeGetTime},
    };
    fn_vSetHostClock(1000000000);
    fn_vCalibrateCpuClock();
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(std::string("\"") + stCase.szCommandLine + "\"");
        g_bUseRdtsc = stCase.bCpuAllowsCounter;
        const bool bCounter = fn_bChooseTimer(stCase.szCommandLine);
        EXPECT_EQ(g_pfnGetTimeMs, stCase.pfnClock);
        EXPECT_EQ(bCounter, stCase.pfnClock == fn_ulTimeRdtsc);
    }
}

TEST_F(TimingTest, CounterClockAboveTwoGigahertzKeepsCounting)
{
    // The manual clock drives the counter at the stated clock.
    fn_vSetHostClock(3600000000LL);
    fn_vCalibrateCpuClock();
    EXPECT_EQ(g_ulCpuClockHz, 3600000000LL);
    EXPECT_EQ(g_ulTicksToSixtieths, static_cast<uint32_t>(60.0 / 3600000000.0 * 65536.0 * 65536.0));
    g_bUseRdtsc = true;
    ASSERT_TRUE(fn_bChooseTimer(""));
    w32::fn_vAdvanceManualClock(3500);
    EXPECT_EQ(fn_ulTimeRdtsc(), 3500u);
    w32::fn_vAdvanceManualClock(5000000 - 3500); // past the 32-bit tick range many times over
    EXPECT_EQ(fn_ulTimeRdtsc(), 5000000u);
}

TEST_F(TimingTest, PerformanceCounterAndTimeGetTimeFollowTheClock)
{
    g_bUseRdtsc = false;
    ASSERT_FALSE(fn_bChooseTimer(""));
    w32::fn_vAdvanceManualClock(1234);
    EXPECT_EQ(fn_ulTimeQpc(), 1234u);
    ASSERT_FALSE(fn_bChooseTimer("timegettime"));
    w32::fn_vAdvanceManualClock(56);
    EXPECT_EQ(fn_ulTimeGetTime(), 56u);
}

TEST_F(TimingTest, CalibrationMeasuresTheCounterAgainstTheClock)
{
    // A counter at 500 MHz on the layer's clock, no clock stated: each
    // measure sleeps, and a helper moves the manual clock 250 ms on.
    fn_vSetHostClock(0, 500000000);
    std::atomic<bool> bDone{false};
    std::thread stMover([&] {
        while (!bDone)
            if (w32::fn_bWaitForTimedWaiters(1, 50))
                w32::fn_vAdvanceManualClock(250);
    });
    EXPECT_EQ(fn_lMeasureCpuClockOnce(), 500000000);
    fn_vCalibrateCpuClock();
    bDone = true;
    stMover.join();
    EXPECT_EQ(g_ulCpuClockHz, 500000000);
}

TEST_F(TimingTest, CalibrationOfAFastProcessorTakesTensOfMilliseconds)
{
    // Above 800 MHz every measure is out of range and retried: the whole
    // calibration, retries and all, must still be short, and as exact as
    // the clock lets it be.
    struct Case {
        int64_t llCounterHz;
    };
    const Case k_a_stCases[] = {{3000000000LL}, {5200000000LL}, {450000000LL}};
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.llCounterHz);
        fn_vSetHostClock(0, stCase.llCounterHz);
        std::atomic<bool> bDone{false};
        std::atomic<uint64_t> ullSleptMs{0};
        uint64_t ullSeen = 0;
        w32::fn_bWaitForNextTimedWait(ullSeen, 0);   // the waits before this one are not the calibration's
        std::thread stMover([&] {
            // One millisecond for each wait begun: a sleeper woken but slow
            // to leave on a loaded machine is not counted twice.
            while (!bDone)
                if (w32::fn_bWaitForNextTimedWait(ullSeen, 50)) {
                    w32::fn_vAdvanceManualClock(1);
                    ++ullSleptMs;
                }
        });
        fn_vCalibrateCpuClock();
        bDone = true;
        stMover.join();
        EXPECT_LE(ullSleptMs.load(), 60u) << "milliseconds the calibration waited";
        EXPECT_NEAR(static_cast<double>(g_ulCpuClockHz), static_cast<double>(stCase.llCounterHz),
                    static_cast<double>(stCase.llCounterHz) * 0.001);
        EXPECT_EQ(g_ulTicksToSixtieths, static_cast<uint32_t>(60.0 / static_cast<double>(g_ulCpuClockHz) * 65536.0 * 65536.0));
    }
}

TEST_F(TimingTest, FramePacingCapsStallsAndSleepsShortFrames)
{
    g_pfnGetTimeMs = fn_ulFakeClock;
    s_ulFakeMs = 100;
    fn_vResetFrameClock();

    // A normal frame of 20 ms.
    s_ulFakeMs += 20;
    fn_vFrameTimeStep();
    EXPECT_EQ(g_lFrameDelta, static_cast<int32_t>(20 * 65.536));
    EXPECT_EQ(g_lGameTime, g_lFrameDelta);

    // A stall of 2 s counts as one 1300 step.
    const int32_t lBefore = g_lGameTime;
    s_ulFakeMs += 2000;
    fn_vFrameTimeStep();
    EXPECT_EQ(g_lFrameDelta, 1300);
    EXPECT_EQ(g_lGameTime, static_cast<int32_t>((s_ulFakeMs - 100) * 65.536));
    EXPECT_GT(g_lGameTime, lBefore);
}

TEST_F(TimingTest, ShortFrameSleepsThenUsesTheMeasuredDelta)
{
    // The layer's clock drives both the game clock and Sleep.
    ASSERT_FALSE(fn_bChooseTimer("timegettime"));
    fn_vResetFrameClock();
    w32::fn_vAdvanceManualClock(5);
    std::thread stMover([] {
        ASSERT_TRUE(w32::fn_bWaitForTimedWaiters(1, 10000));
        w32::fn_vAdvanceManualClock(3); // the 3 ms asked; 8 ms is still below 1/120 s
    });
    fn_vFrameTimeStep();
    stMover.join();
    EXPECT_EQ(g_lFrameDelta, static_cast<int32_t>(8 * 65.536));
    EXPECT_EQ(g_lGameTime, g_lFrameDelta);
}

TEST_F(TimingTest, AfterFiveHoursTheFrameClockRestarts)
{
    g_pfnGetTimeMs = fn_ulFakeClock;
    s_ulFakeMs = 0;
    fn_vResetFrameClock();
    s_ulFakeMs = 5u * 3600 * 1000 + 1;
    fn_vFrameTimeStep();
    EXPECT_EQ(g_lFrameDelta, 1300);
    EXPECT_EQ(g_ulFrameClockBase, s_ulFakeMs - 1300);
    EXPECT_EQ(g_lGameTime, static_cast<int32_t>(1300 * 65.536));
}

TEST_F(TimingTest, ProfileTimerAccumulatesAndGivesTheFrameRate)
{
    g_pfnGetTimeMs = fn_ulFakeClock;
    s_ulFakeMs = 50;
    fn_vProfileStartClock(0);
    EXPECT_EQ(fn_lFrameRateFromProfile(), -1) << "nothing while it runs";
    s_ulFakeMs = 70;
    EXPECT_EQ(fn_lProfileStopClock(0), 20);
    EXPECT_EQ(fn_lFrameRateFromProfile(), 50);
    fn_vProfileStartClock(1); // only timer 0 exists
    EXPECT_EQ(g_stProfileTimer.ulRunning, 0u);

    fn_vSetHostClock(0, 64000000);
    g_bUseRdtsc = true;
    g_ulCpuClockHz = 64000000;
    fn_vClearProfileTimer();
    w32::fn_vUseManualClock(0);
    w32::fn_vAdvanceManualClockNs(67108860000ULL); // the counter at 0xFFFFFF00: its low word wraps during the frame
    ASSERT_EQ(w32::fn_ullHostTimeStampCounter(), 0xFFFFFF00ULL);
    fn_vProfileStartTsc(0);
    w32::fn_vAdvanceManualClock(1); // 64000 ticks
    EXPECT_EQ(fn_lProfileStopTsc(0), 1000);
    EXPECT_EQ(fn_lFrameRateFromProfile(), 1000);

    fn_vToggleProfileDisplay();
    EXPECT_EQ(g_lProfileDisplayMode, 1);
    EXPECT_EQ(g_stProfileTimer.ulAccumulated, 0u);
    fn_vToggleProfileDisplay();
    EXPECT_EQ(g_lProfileDisplayMode, 2);
    fn_vHideProfileDisplay();
    EXPECT_EQ(g_lProfileDisplayMode, 0);
}

// The race view's overlay runs the debug overlay after the HUD each frame.
TEST_F(TimingTest, TheRaceOverlayRunsTheDebugOverlay)
{
    g_bDebugDisplay = true;
    g_lHudFrameRateSwitch = 1;
    fn_vDrawRaceOverlay();
    EXPECT_EQ(g_lProfileDisplayMode, 1);
    g_lHudFrameRateSwitch = 0;
    fn_vDrawRaceOverlay();
    EXPECT_EQ(g_lProfileDisplayMode, 0);
    g_bDebugDisplay = false;
}

TEST_F(TimingTest, DebugOverlayFollowsTheHudSwitches)
{
    g_pfnGetTimeMs = fn_ulFakeClock;
    fn_vDisplayDebugOverlay();
    EXPECT_EQ(g_lProfileDisplayMode, 0) << "nothing while the debug display is off";

    g_bDebugDisplay = true;
    g_lHudFrameRateSwitch = 1;
    fn_vDisplayDebugOverlay();
    EXPECT_EQ(g_lProfileDisplayMode, 1) << "the first frame switches the display on";
    s_ulFakeMs = 0;
    fn_vProfileStartClock(0);
    s_ulFakeMs = 25;
    fn_lProfileStopClock(0);
    fn_vDisplayDebugOverlay();
    EXPECT_EQ(g_stProfileTimer.ulAccumulated, 0u) << "each later frame draws and clears the timer";

    g_lHudFrameRateSwitch = 0;
    fn_vDisplayDebugOverlay();
    EXPECT_EQ(g_lProfileDisplayMode, 0);
    g_bDebugDisplay = false;
}

TEST(CpuClassTest, MmxAnswerAndTheReturnedClassComeFromCpuid)
{
    struct Case { bool bCpuid; uint32_t ulEdx; int32_t lExpected; };
    const Case a_stCases[] = {
        {false, 0xFFFFFFFFu, 1},       // no CPUID: 1 whatever else
        {true, 0, 0},
        {true, ~(1u << 23), 0},
        {true, 1u << 23, 2},
    };
    for (const Case& c : a_stCases) EXPECT_EQ(fn_lCpuHasMmxOf(c.bCpuid, c.ulEdx), c.lExpected) << c.ulEdx;
    const int32_t lMmx = fn_lCpuHasMmx();
    EXPECT_TRUE(lMmx == 0 || lMmx == 1 || lMmx == 2);
#if defined(__x86_64__)
    EXPECT_EQ(lMmx, 2) << "every 64-bit x86 processor has MMX";
#endif
    // The class is returned, not stored; the detection stores the same value.
    g_ucCpuClass = 77;
    const int32_t lClass = fn_lCpuClass();
    EXPECT_EQ(g_ucCpuClass, 77u);
    EXPECT_EQ(fn_ucDetectCpu(), static_cast<uint32_t>(lClass));
    EXPECT_EQ(g_ucCpuClass, static_cast<uint32_t>(lClass));
}

TEST_F(TimingTest, ProfileDisplayCyclesThroughTwoModesWithoutTheCounterAndThreeWithIt)
{
    g_pfnGetTimeMs = fn_ulFakeClock;
    for (bool bCounter : {false, true}) {
        g_bUseRdtsc = bCounter;
        g_lProfileDisplayMode = 0;
        const std::vector<int32_t> a_lExpected = bCounter ? std::vector<int32_t>{1, 2, 0, 1} : std::vector<int32_t>{1, 0, 1, 0};
        for (int32_t lExpected : a_lExpected) {
            g_stProfileTimer.ulAccumulated = 99;
            fn_vCycleProfileDisplay();
            EXPECT_EQ(g_lProfileDisplayMode, lExpected) << "counter " << bCounter;
            EXPECT_EQ(g_stProfileTimer.ulAccumulated, lExpected ? 0u : 99u) << "cleared only when shown";
        }
    }
    g_bUseRdtsc = false;
}

TEST(ProfileBarTest, SegmentsAlternateEachSixtiethAndStopAtTheScreenEdge)
{
    struct Case { uint32_t ulSmoothed; int32_t lWidth; std::vector<int32_t> a_lEnds; };
    const Case a_stCases[] = {
        {0, 640, {}},
        {32768, 640, {80}},                       // half a sixtieth: half a quarter
        {65536, 640, {160}},
        {65536 * 5 / 2, 640, {160, 320, 400}},
        {65536 * 9, 640, {160, 320, 480, 640}},   // past the edge: the full width
        {65536, 0, {}},
    };
    for (const Case& c : a_stCases) {
        int32_t a_lEnds[16] = {};
        const int32_t lCount = fn_lProfileBarSegments(c.ulSmoothed, c.lWidth, a_lEnds, 16);
        EXPECT_EQ(std::vector<int32_t>(a_lEnds, a_lEnds + lCount), c.a_lEnds) << c.ulSmoothed;
    }
}

TEST_F(TimingTest, SectionTimersAccumulateOnTheChosenClock)
{
    // The counter ticks once a millisecond of the manual clock, from a start
    // whose low word can wrap between the two reads.
    g_pfnGetTimeMs = fn_ulFakeClock;
    fn_vSetHostClock(0, 1000);
    struct Case { bool bCounter; int32_t lTimer; uint32_t ulFrom, ulTo; int32_t lElapsed, lTotal; };
    const Case a_stCases[] = {
        {false, 3, 100, 130, 30, 30},
        {false, 3, 200, 205, 5, 35},            // accumulated
        {true, 3, 0xFFFFFFF0u, 0x10, 0x20, 35 + 0x20},   // the counter's low word wraps
        {false, 8, 0, 50, 0, 0},                // only timers 0 to 7
        {false, -1, 0, 50, 0, 0},
    };
    for (const Case& c : a_stCases) {
        g_bUseRdtsc = c.bCounter;
        s_ulFakeMs = c.ulFrom;
        const int64_t llFrom = 0x500000000LL + c.ulFrom;
        const int64_t llTo = 0x600000000LL + c.ulTo;
        w32::fn_vUseManualClock(static_cast<uint64_t>(llFrom));
        fn_vStartSectionTimer(c.lTimer);
        s_ulFakeMs = c.ulTo;
        w32::fn_vAdvanceManualClock(static_cast<uint64_t>(llTo - llFrom));
        EXPECT_EQ(fn_lStopSectionTimer(c.lTimer), c.lElapsed);
        EXPECT_EQ(fn_lGetSectionTimer(c.lTimer), c.lTotal);
    }
    fn_vResetSectionTimers();
    EXPECT_EQ(fn_lGetSectionTimer(3), 0);
    g_bUseRdtsc = false;
}

TEST_F(TimingTest, AdaptiveRangeMovesOnlyWhileSwitchedOnAndOffRestoresTheFullRange)
{
    constexpr int32_t k_lFull = 1000 << 16;
    g_bUseRdtsc = false;                      // milliseconds: v = mean x 4096
    g_lVisibilityRange = 500 << 16;
    g_a_stSectionTimers[1].ulAccumulated = 100;
    fn_vAdaptVisibilityRange();
    EXPECT_EQ(g_lVisibilityRange, 500 << 16) << "off: unchanged";
    EXPECT_EQ(g_a_stSectionTimers[1].ulAccumulated, 100u);

    fn_vToggleAdaptiveRange();
    struct Case { uint32_t ulAccumulated, ulPrevious; int32_t lRangeBefore, lRangeAfter; uint32_t ulSmoothed; };
    const Case a_stCases[] = {
        {20, 20, 500 << 16, 502 << 16, 81920},        // 20 ms = 1.25 sixtieths: grows by 2.0
        {22, 22, 999 << 16, 1001 << 16, 90112},       // grows while below 1000.0
        {22, 22, k_lFull, k_lFull, 90112},            // not past it
        {23, 23, 500 << 16, 500 << 16, 94208},        // 1.4375: within the dead band
        {30, 20, 500 << 16, 492 << 16, 102400},       // mean 25 ms: shrinks by 8.0
        {30, 30, 200 << 16, 200 << 16, 122880},       // not below 200.0
    };
    for (const Case& c : a_stCases) {
        g_lVisibilityRange = c.lRangeBefore;
        g_a_stSectionTimers[1].ulAccumulated = c.ulAccumulated;
        g_a_stSectionTimers[1].ulPrevious = c.ulPrevious;
        fn_vAdaptVisibilityRange();
        EXPECT_EQ(g_lVisibilityRange, c.lRangeAfter) << c.ulAccumulated;
        EXPECT_EQ(g_a_stSectionTimers[1].ulSmoothed, c.ulSmoothed);
        EXPECT_EQ(g_a_stSectionTimers[1].ulPrevious, c.ulAccumulated);
        EXPECT_EQ(g_a_stSectionTimers[1].ulAccumulated, 0u);
    }
    fn_vToggleAdaptiveRange();
    EXPECT_EQ(g_lVisibilityRange, k_lFull);
}

TEST_F(TimingTest, TwoBitLevelStartsAtThreeAndStepsDownWrapping)
{
    EXPECT_EQ(fn_ulGetTwoBitLevel(), 3u);
    const uint32_t a_ulDown[] = {2, 1, 0, 3, 2};
    for (uint32_t ulExpected : a_ulDown) {
        fn_vStepTwoBitLevelDown();
        EXPECT_EQ(fn_ulGetTwoBitLevel(), ulExpected);
    }
    fn_vSetTwoBitLevel(6);                     // two bits only
    EXPECT_EQ(fn_ulGetTwoBitLevel(), 2u);
    fn_vCloseGameCore();
    fn_vInitGameCore();
    EXPECT_EQ(fn_ulGetTwoBitLevel(), 3u) << "a new start begins at 3 again";
}

TEST_F(TimingTest, DebugWaitsForTheHeldKeysToGoAndANewPress)
{
    w32::fn_vUseRealClock();                   // the waits poll with real sleeps
    g_pfnGetTimeMs = fn_ulFakeClock;
    s_ulFakeMs = 0;
    fn_vResetFrameClock();
    // Keys reach the wait as the window gives them.
    std::atomic<int> lStage{0};
    fn_vSetKeyState(0x19, 1);                  // P held, as the pause key leaves it
    fn_vSetKeyState(0x01, 1);                  // Escape held does not delay it
    std::thread stWait([&] {
        lStage = 1;
        fn_vDebugPauseKey();
        lStage = 2;
    });
    // On a loaded machine the thread may start late: P must still be down when it looks.
    while (lStage == 0) Sleep(1);
    Sleep(20);
    EXPECT_EQ(lStage, 1) << "waits while P is down";
    fn_vSetKeyState(0x19, 0);
    fn_vSetKeyState(0x01, 0);
    Sleep(20);
    EXPECT_EQ(lStage, 1) << "then waits for a press";
    s_ulFakeMs = 3000;                         // a long pause counts as one capped frame
    fn_vSetKeyState(0x39, 1);
    stWait.join();
    fn_vSetKeyState(0x39, 0);
    EXPECT_EQ(g_lFrameDelta, 1300);

    // Every key up: a release no game step has seen yet stays down in the
    // frames' view, which the pause key reads.
    fn_vClearKeyState();
    struct Case { uint8_t ucP, ucCtrl; };
    for (const Case& c : {Case{0, 0}, Case{1, 1}}) {   // no pause without P, or with Ctrl
        fn_vSetKeyState(0x19, c.ucP);
        fn_vSetKeyState(0x1D, c.ucCtrl);
        fn_vDebugPauseKey();                           // returns at once
    }
    fn_vClearKeyState();
}
