// The one clock: every time call reads it, and under the manual clock Sleep
// and wait time-outs end only when a test moves time on.
#include "host_backend.h"
#include "kernel_helpers.h"
#include "win32.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using kernel_helpers::fn_hStartThread;
using kernel_helpers::fn_ulJoin;

namespace {
class ManualClock : public ::testing::Test {
protected:
    void TearDown() override { w32::fn_vUseRealClock(); }

    static bool fn_bStillRunning(HANDLE hThread)
    {
        DWORD ulCode = 0;
        GetExitCodeThread(hThread, &ulCode);
        return ulCode == STILL_ACTIVE;
    }
};
} // namespace

TEST_F(ManualClock, EveryTimeCallReadsTheSameClock)
{
    w32::fn_vUseManualClock(1000);
    LARGE_INTEGER stCounter, stFrequency;
    EXPECT_EQ(timeGetTime(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    ASSERT_TRUE(QueryPerformanceFrequency(&stFrequency));
    ASSERT_TRUE(QueryPerformanceCounter(&stCounter));
    EXPECT_EQ(stCounter.QuadPart, 1000 * stFrequency.QuadPart / 1000);

    w32::fn_vAdvanceManualClock(25);
    EXPECT_EQ(timeGetTime(), 1025u);
    w32::fn_vAdvanceManualClockNs(500000);
    EXPECT_EQ(timeGetTime(), 1025u);
    QueryPerformanceCounter(&stCounter);
    EXPECT_EQ(stCounter.QuadPart, 1025500000);

    // Milliseconds wrap at 32 bits; the counter does not.
    w32::fn_vUseManualClock(0xFFFFFFFEull);
    w32::fn_vAdvanceManualClock(3);
    EXPECT_EQ(timeGetTime(), 1u);
    QueryPerformanceCounter(&stCounter);
    EXPECT_EQ(stCounter.QuadPart, static_cast<LONGLONG>(0x100000001ull * 1000000));
}

TEST_F(ManualClock, SleepEndsOnlyWhenTheClockPassesItsDeadline)
{
    w32::fn_vUseManualClock(0);
    HANDLE hThread = fn_hStartThread([] {
        Sleep(100);
        return timeGetTime();
    });
    ASSERT_TRUE(w32::fn_bWaitForTimedWaiters(1, 10000));
    w32::fn_vAdvanceManualClock(99);
    EXPECT_EQ(WaitForSingleObject(hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(fn_bStillRunning(hThread));
    w32::fn_vAdvanceManualClock(1);
    EXPECT_EQ(fn_ulJoin(hThread), 100u);
}

TEST_F(ManualClock, WaitTimeOutsFollowTheClock)
{
    w32::fn_vUseManualClock(0);
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto fn_hWaiter = [&] { return fn_hStartThread([&] { return WaitForSingleObject(hEvent, 50); }); };

    HANDLE hTimesOut = fn_hWaiter();
    ASSERT_TRUE(w32::fn_bWaitForTimedWaiters(1, 10000));
    w32::fn_vAdvanceManualClock(49);
    EXPECT_TRUE(fn_bStillRunning(hTimesOut));
    w32::fn_vAdvanceManualClock(1);
    EXPECT_EQ(fn_ulJoin(hTimesOut), static_cast<DWORD>(WAIT_TIMEOUT));

    HANDLE hSignalled = fn_hWaiter();
    ASSERT_TRUE(w32::fn_bWaitForTimedWaiters(1, 10000));
    w32::fn_vAdvanceManualClock(49);
    SetEvent(hEvent);
    EXPECT_EQ(fn_ulJoin(hSignalled), WAIT_OBJECT_0);
    CloseHandle(hEvent);
}

// The stepped clock: a frame presented moves it by a step; once every
// thread the layer knows is blocked, it jumps to the nearest deadline, so
// sleepers wake in deadline order at exactly their deadlines; a thread at
// work outside the layer holds it.
TEST_F(ManualClock, TheSteppedClockMovesByFramesAndOnToDeadlinesWhenEveryThreadWaits)
{
    w32::fn_vUseSteppedClock(1000, 20'000'000);
    EXPECT_TRUE(w32::fn_bSteppedClockInUse());
    const uint16_t a_uwPixels[4] = {};
    w32::fn_vPresentFrame(nullptr, a_uwPixels, 2, 2, 4, w32::ePixelFormat::Rgb565);
    EXPECT_EQ(timeGetTime(), 1020u);

    // Alone, a sleeper wakes at once at its deadline.
    Sleep(250);
    EXPECT_EQ(timeGetTime(), 1270u);

    // Two sleepers: the nearer deadline first, each at its own.
    HANDLE hShort = fn_hStartThread([] {
        Sleep(30);
        return timeGetTime();
    });
    Sleep(100);
    EXPECT_EQ(timeGetTime(), 1370u);
    EXPECT_EQ(fn_ulJoin(hShort), 1300u);

    // A thread working outside the layer keeps the clock where it is until
    // it ends; then the sleeper's deadline comes.
    std::atomic<bool> bWorking{true};
    HANDLE hWorker = fn_hStartThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const DWORD ulSeen = timeGetTime();
        bWorking = false;
        return ulSeen;
    });
    Sleep(10);
    EXPECT_FALSE(bWorking.load());
    EXPECT_EQ(fn_ulJoin(hWorker), 1370u);
    EXPECT_EQ(timeGetTime(), 1380u);

    // The manual clock ends the stepping: frames no longer move it.
    w32::fn_vUseManualClock(0);
    EXPECT_FALSE(w32::fn_bSteppedClockInUse());
    w32::fn_vPresentFrame(nullptr, a_uwPixels, 2, 2, 4, w32::ePixelFormat::Rgb565);
    EXPECT_EQ(timeGetTime(), 0u);
}

TEST(RealClock, SleepAndTimeOutsLastAtLeastTheirTime)
{
    using namespace std::chrono;
    auto fn_lElapsedMs = [](auto fn) {
        auto start = steady_clock::now();
        fn();
        return duration_cast<milliseconds>(steady_clock::now() - start).count();
    };
    DWORD ulBefore = timeGetTime();
    EXPECT_GE(fn_lElapsedMs([] { Sleep(20); }), 20);
    EXPECT_GE(timeGetTime() - ulBefore, 20u);
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_GE(fn_lElapsedMs([&] { EXPECT_EQ(WaitForSingleObject(hEvent, 30), static_cast<DWORD>(WAIT_TIMEOUT)); }), 30);
    CloseHandle(hEvent);
}

// DASHMOOR_FAST_CLOCK, read at the layer's start: each case runs in a fresh
// copy of this program given the value. A factor makes every reading that
// many times the host's monotonic clock, so separate programs agree, and
// Sleep and time-outs last that many times less; a wrong value is said and
// leaves the real clock.
namespace {

int64_t fn_llHostMs()
{
    timespec st;
    clock_gettime(CLOCK_MONOTONIC, &st);
    return int64_t(st.tv_sec) * 1000 + st.tv_nsec / 1000000;
}

// Exits 0 when the clock runs lRate times as fast as the host's, else 1
// after saying what was wrong.
[[noreturn]] void fn_vCheckRate(int64_t lRate)
{
    bool bOk = true;
    auto fn_vExpect = [&](bool b, const char* szWhat, int64_t llValue) {
        if (!b) std::fprintf(stderr, "%s: %lld\n", szWhat, static_cast<long long>(llValue));
        bOk = bOk && b;
    };
    // The same time as any other program given the factor: the host's times
    // it. The clock is read between two readings of the host's, so a busy
    // machine that stops the test between them widens the bound, no more.
    const int64_t llHostBefore = fn_llHostMs();
    const uint32_t ulClock = timeGetTime();
    const int64_t llHostGap = fn_llHostMs() - llHostBefore;
    const int64_t llApart = int64_t(int32_t(ulClock - uint32_t(llHostBefore * lRate)));
    fn_vExpect(llApart > -5 * lRate && llApart < (50 + llHostGap) * lRate, "clock minus host clock times the factor (ms)",
               llApart);
    LARGE_INTEGER stBefore, stAfter;
    QueryPerformanceCounter(&stBefore);
    int64_t llStart = fn_llHostMs();
    Sleep(DWORD(100 * lRate));
    int64_t llSlept = fn_llHostMs() - llStart;
    QueryPerformanceCounter(&stAfter);
    fn_vExpect(llSlept >= 100 && llSlept < 1000, "host ms of a Sleep of 100 ms times the factor", llSlept);
    const int64_t llCounted = (stAfter.QuadPart - stBefore.QuadPart) / 1000000;
    fn_vExpect(llCounted >= 100 * lRate && llCounted < (llSlept + 20) * lRate, "counter ms over the Sleep", llCounted);
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    llStart = fn_llHostMs();
    const DWORD ulWait = WaitForSingleObject(hEvent, DWORD(100 * lRate));
    const int64_t llWaited = fn_llHostMs() - llStart;
    CloseHandle(hEvent);
    fn_vExpect(ulWait == WAIT_TIMEOUT, "wait result", ulWait);
    fn_vExpect(llWaited >= 100 && llWaited < 1000, "host ms of a time-out of 100 ms times the factor", llWaited);
    std::exit(bOk ? 0 : 1);
}

class FastClock : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { unsetenv("DASHMOOR_FAST_CLOCK"); }
};

} // namespace

TEST_F(FastClock, AFactorRunsEveryTimeCallAndWaitThatManyTimesAsFastAlikeInEveryProgram)
{
    for (int64_t lRate : {1, 8}) {
        SCOPED_TRACE(lRate);
        setenv("DASHMOOR_FAST_CLOCK", std::to_string(lRate).c_str(), 1);
        EXPECT_EXIT(fn_vCheckRate(lRate), ::testing::ExitedWithCode(0), "^$");
    }
}

TEST_F(FastClock, AWrongFactorIsSaidAndTheClockStaysReal)
{
    for (const char* sz : {"0", "65", "4x", "-2", "2.5"}) {
        SCOPED_TRACE(sz);
        setenv("DASHMOOR_FAST_CLOCK", sz, 1);
        EXPECT_EXIT(fn_vCheckRate(1), ::testing::ExitedWithCode(0),
                    std::string("DASHMOOR_FAST_CLOCK: \"") + sz + "\" is not a whole factor from 1 to 64");
    }
}
