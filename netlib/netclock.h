// netlib/netclock.h — the system tick count (milliseconds, wrapping at 32
// bits) behind the default clock callback, barrier deadlines and probe
// spacing, and wrap-safe comparisons of 32-bit times.
#pragma once
#include <cstdint>

uint32_t NetLib_ulSystemTickCount();

// True once more than ulSpan ticks have passed from ulStart to ulNow.
inline bool NetLib_bElapsed(uint32_t ulNow, uint32_t ulStart, uint32_t ulSpan) { return ulNow - ulStart > ulSpan; }
// True when ulNow has reached ulDue (within half the clock's range).
inline bool NetLib_bReached(uint32_t ulNow, uint32_t ulDue) { return int32_t(ulNow - ulDue) >= 0; }
