// The stepped clock under a sleeper while another thread the layer knows is
// outside the layer for longer than the clock may stand still: at work (or
// waiting for a processor on a loaded machine) it keeps the clock where it
// is, so its slow stretch is no longer in game time; blocked it lets the
// sleeper's deadline come, so nothing waits forever on it.
#include "host_backend.h"
#include "kernel_helpers.h"
#include "win32.h"

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

using kernel_helpers::fn_hStartThread;
using kernel_helpers::fn_ulJoin;

namespace {
struct SteppedClock : ::testing::Test {
    void SetUp() override { w32::fn_vUseSteppedClock(1000, 20'000'000); }
    void TearDown() override { w32::fn_vUseRealClock(); }
};
} // namespace

TEST_F(SteppedClock, AThreadAtWorkOutsideTheLayerHoldsItForLongerThanTheStandStill)
{
    std::atomic<bool> bStarted{false};
    // Reads the clock, works for 1.5 s of real time, reads it again.
    HANDLE hWorker = fn_hStartThread([&] {
        const DWORD ulBefore = timeGetTime();
        bStarted = true;
        const auto stEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        volatile uint64_t ullSpin = 0;
        while (std::chrono::steady_clock::now() < stEnd) ullSpin = ullSpin + 1;
        return timeGetTime() - ulBefore;
    });
    while (!bStarted) std::this_thread::yield();
    Sleep(30);
    EXPECT_EQ(fn_ulJoin(hWorker), 0u) << "the clock moved under the working thread";
    EXPECT_EQ(timeGetTime(), 1030u);
}

TEST_F(SteppedClock, AThreadBlockedOutsideTheLayerLetsTheSleepersDeadlineCome)
{
    std::promise<void> stRelease;
    std::shared_future<void> stReleased = stRelease.get_future().share();
    HANDLE hBlocked = fn_hStartThread([stReleased] {
        stReleased.wait();   // not a wait the layer sees
        return DWORD(0);
    });
    const auto stStart = std::chrono::steady_clock::now();
    Sleep(30);
    EXPECT_EQ(timeGetTime(), 1030u);
    EXPECT_LT(std::chrono::steady_clock::now() - stStart, std::chrono::seconds(5));
    stRelease.set_value();
    fn_ulJoin(hBlocked);
}
