// The one clock behind timeGetTime, GetTickCount, the performance counter,
// Sleep and every wait time-out; tests swap it for a manual or stepped one.
#include "waits.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace w32 {
namespace {

std::atomic<bool> g_bManualClock{false};
std::atomic<uint64_t> g_ullManualNs{0};
std::atomic<uint64_t> g_ullFrameStepNs{0};   // 0: not stepped

constexpr long k_lMostClockRate = 64;

// DASHMOOR_FAST_CLOCK=<factor>: the real clock runs that many times as fast.
// It is the host's monotonic clock times the factor, with no start of its
// own, so every program on the machine given the same factor reads the same
// time: games racing each other keep one clock, as on the real one. Read
// at the first reading, whichever library's start-up makes it.
uint64_t fn_ullRate()
{
    static const uint64_t s_ullRate = [] {
        const char* sz = std::getenv("DASHMOOR_FAST_CLOCK");
        if (!sz || !*sz) return uint64_t{1};
        char* p_cEnd = nullptr;
        const long lRate = std::strtol(sz, &p_cEnd, 10);
        if (*p_cEnd != '\0' || lRate < 1 || lRate > k_lMostClockRate) {
            std::fprintf(stderr, "DASHMOOR_FAST_CLOCK: \"%s\" is not a whole factor from 1 to %ld\n", sz, k_lMostClockRate);
            return uint64_t{1};
        }
        return static_cast<uint64_t>(lRate);
    }();
    return s_ullRate;
}

uint64_t fn_ullHostNowNs()
{
    timespec st;
    clock_gettime(CLOCK_MONOTONIC, &st);
    return static_cast<uint64_t>(st.tv_sec) * 1000000000u + static_cast<uint64_t>(st.tv_nsec);
}

uint64_t fn_ullRealNowNs()
{
    return fn_ullHostNowNs() * fn_ullRate();
}

} // namespace

uint64_t fn_ullClockNowNs()
{
    return g_bManualClock.load() ? g_ullManualNs.load() : fn_ullRealNowNs();
}

uint64_t fn_ullHostNsOfRealClock(uint64_t ullClockNs)
{
    const uint64_t ullRate = fn_ullRate();
    return ullClockNs / ullRate + (ullClockNs % ullRate != 0);
}

bool fn_bHostClockInUse()
{
    return !g_bManualClock.load() && fn_ullRate() == 1;
}

bool fn_bManualClockInUse()
{
    return g_bManualClock.load();
}

void fn_vUseManualClock(uint64_t ullStartMs)
{
    g_ullFrameStepNs.store(0);
    g_ullManualNs.store(ullStartMs * 1000000u);
    g_bManualClock.store(true);
    fn_vWakeForClock();
}

void fn_vAdvanceManualClockNs(uint64_t ullNs)
{
    g_ullManualNs.fetch_add(ullNs);
    fn_vWakeForClock();
}

void fn_vAdvanceManualClock(uint64_t ullMs)
{
    fn_vAdvanceManualClockNs(ullMs * 1000000u);
}

void fn_vUseRealClock()
{
    g_ullFrameStepNs.store(0);
    g_bManualClock.store(false);
    fn_vWakeForClock();
}

void fn_vUseSteppedClock(uint64_t ullStartMs, uint64_t ullFrameStepNs)
{
    g_ullManualNs.store(ullStartMs * 1000000u);
    g_ullFrameStepNs.store(ullFrameStepNs);
    g_bManualClock.store(true);
    fn_vWakeForClock();
}

bool fn_bSteppedClockInUse()
{
    return g_bManualClock.load() && g_ullFrameStepNs.load() != 0;
}

void fn_vStepClockForFrame()
{
    if (fn_bSteppedClockInUse()) fn_vAdvanceManualClockNs(g_ullFrameStepNs.load());
}

bool fn_bMoveSteppedClockLocked(uint64_t ullNs)
{
    uint64_t ullNow = g_ullManualNs.load();
    while (ullNow < ullNs)
        if (g_ullManualNs.compare_exchange_weak(ullNow, ullNs)) return true;
    return false;
}

namespace {

// A program run whole by a test: DASHMOOR_FRAME_CLOCK=<ms a frame> puts the
// stepped clock in from the first reading on.
const bool g_bSteppedByHost = [] {
    const char* sz = std::getenv("DASHMOOR_FRAME_CLOCK");
    if (!sz || !*sz) return false;
    char* p_cEnd = nullptr;
    const double dMs = std::strtod(sz, &p_cEnd);
    if (*p_cEnd != '\0' || !(dMs > 0.0) || dMs > 1000.0) {
        std::fprintf(stderr, "DASHMOOR_FRAME_CLOCK: \"%s\" is not a frame's milliseconds (above 0, at most 1000)\n", sz);
        return false;
    }
    g_ullFrameStepNs.store(static_cast<uint64_t>(dMs * 1e6));
    g_ullManualNs.store(0);
    g_bManualClock.store(true);
    return true;
}();

} // namespace

} // namespace w32

DWORD WINAPI timeGetTime()
{
    return static_cast<DWORD>(w32::fn_ullClockNowNs() / 1000000u);
}

DWORD WINAPI GetTickCount()
{
    return timeGetTime();
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount) return FALSE;
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(w32::fn_ullClockNowNs());
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency) return FALSE;
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}
