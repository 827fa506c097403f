// The one clock behind timeGetTime, GetTickCount, the performance counter,
// Sleep and every wait time-out; tests swap it for a manual one.
#include "waits.h"

#include <atomic>
#include <ctime>

namespace w32 {
namespace {

std::atomic<bool> g_bManualClock{false};
std::atomic<uint64_t> g_ullManualNs{0};

uint64_t fn_ullRealNowNs()
{
    timespec st;
    clock_gettime(CLOCK_MONOTONIC, &st);
    return static_cast<uint64_t>(st.tv_sec) * 1000000000u + static_cast<uint64_t>(st.tv_nsec);
}

} // namespace

uint64_t fn_ullClockNowNs()
{
    return g_bManualClock.load() ? g_ullManualNs.load() : fn_ullRealNowNs();
}

bool fn_bManualClockInUse()
{
    return g_bManualClock.load();
}

void fn_vUseManualClock(uint64_t ullStartMs)
{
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
    g_bManualClock.store(false);
    fn_vWakeForClock();
}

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
