// base/data/frametime.cpp — the frame's duration.
#include "frametime.h"

int32_t g_lFrameDelta = 0;

void fn_vSetFrameDelta(int32_t lDelta) { g_lFrameDelta = lDelta; }
