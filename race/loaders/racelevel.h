// race/loaders/racelevel.h — a track's level: its data sets read in a fixed order
// when a race is initialised.
#pragma once
#include <cstdint>

// 0 when a required set is missing (the animated texture projects) or the
// decor is damaged; else nonzero: the vertex lighting was read.
int32_t fn_lLoadTrackLevel(const char* szTrackName);
