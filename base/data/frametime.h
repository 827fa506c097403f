// base/data/frametime.h — the frame's duration every simulation layer reads
// (the car library, the race stepping, the cameras). The frame clock
// (gamebase/frame) writes it at each displayed frame's step; the race
// stepping rewrites it for each sub-step.
#pragma once
#include <cstdint>

extern int32_t g_lFrameDelta;   // 16.16 seconds, game thread only
void fn_vSetFrameDelta(int32_t lDelta);
