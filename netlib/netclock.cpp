// netlib/netclock.cpp — the system tick count. It reads the process clock of
// the platform layer once that offers its tick count; until then a monotonic
// millisecond count of our own.
#include "netclock.h"

#include <chrono>

uint32_t NetLib_ulSystemTickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
