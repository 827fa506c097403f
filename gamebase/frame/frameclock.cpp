// gamebase/frame/frameclock.cpp — the millisecond clock's pointer, the
// timeGetTime clock and the frame pacing step.
#include "frameclock.h"

#include "win32_kernel.h"

// Turns a millisecond counter into 16.16 seconds since a base, and on each step passes the time
// since the last one to fn_vSetFrameDelta. g_lGameTime holds the time that delta was measured
// from, so it moves together with the base. Short steps are slept out, long ones are replaced by a
// fixed delta, and past five hours the clock restarts so that its time stays within 32 bits.
tdfn_ulGetTimeMs g_pfnGetTimeMs = fn_ulTimeGetTime;
int32_t g_lGameTime = 0;
uint32_t g_ulFrameClockBase = 0;

namespace {

constexpr int32_t k_lFiveHours = 18000 << 16;
constexpr int32_t k_lStall = 30000;
constexpr int32_t k_lStallDelta = 1300;
constexpr int32_t k_lMinFrame = 546; // 1/120 s

uint32_t s_ulStartMs = 0; // timeGetTime at the choice

// (now - base) in 16.16 seconds, truncated.
int64_t fn_llFrameClockNow()
{
    // The unsigned subtraction stays right when the millisecond counter wraps past zero.
    const uint32_t ulElapsed = g_pfnGetTimeMs() - g_ulFrameClockBase;
    return static_cast<int64_t>(static_cast<double>(ulElapsed) * 65.536);
}

} // namespace

uint32_t fn_ulTimeGetTime()
{
    return timeGetTime() - s_ulStartMs;
}

void fn_vStartTimeGetTimeClock()
{
    s_ulStartMs = timeGetTime();
}

void fn_vChooseClock(tdfn_ulGetTimeMs pfnGetTimeMs) { g_pfnGetTimeMs = pfnGetTimeMs; }

void fn_vClearClocks()
{
    g_pfnGetTimeMs = fn_ulTimeGetTime;
    g_lGameTime = 0;
    g_ulFrameClockBase = 0;
}

void fn_vResetFrameClock()
{
    g_lGameTime = 0;
    g_ulFrameClockBase = g_pfnGetTimeMs();
}

void fn_vFrameTimeStep()
{
    int64_t llNow = fn_llFrameClockNow();
    if (llNow > k_lFiveHours) {
        fn_vResetFrameClock();
        // With the base 1300 ms back the clock reads about 85196 against a game time of 0, so this
        // step ends in the stall branch.
        g_ulFrameClockBase -= 1300;
        llNow = fn_llFrameClockNow();
    }
    int64_t llDelta = llNow - g_lGameTime;
    if (llDelta > k_lStall) {
        g_lGameTime = static_cast<int32_t>(llNow);
        fn_vSetFrameDelta(k_lStallDelta);
    } else if (llDelta > 0 && llDelta < k_lMinFrame) {
        // A delta of 327 leaves 219 units, a sleep of 3 ms; the clock is read again because Sleep
        // can last longer than asked.
        Sleep(static_cast<DWORD>(static_cast<double>(k_lMinFrame - llDelta) / 65.536));
        llNow = fn_llFrameClockNow();
        llDelta = llNow - g_lGameTime;
        g_lGameTime = static_cast<int32_t>(llNow);
        fn_vSetFrameDelta(static_cast<int32_t>(llDelta));
    } else {
        g_lGameTime += static_cast<int32_t>(llDelta);
        fn_vSetFrameDelta(static_cast<int32_t>(llDelta));
    }
}
