// netlib/netclock.cpp — the system tick count, from the process clock.
#include "netclock.h"

#include "win32_kernel.h"

uint32_t NetLib_ulSystemTickCount() { return GetTickCount(); }
