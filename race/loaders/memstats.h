// race/loaders/memstats.h — memstats.bin: the memory size of each data file
// of a track or car folder, read to size the race memory.
#pragma once
#include <cstdint>

// Reads memstats.bin from the current data directory into the table; a
// missing file leaves it empty, and so does a damaged one (a count the file
// does not hold), so no size is taken from a record cut short.
void fn_vReadMemStats();
void fn_vFreeMemStats();
// The size listed for szFileName (case-insensitive), 0 when not listed.
int32_t fn_lGetMemStat(const char* szFileName);
