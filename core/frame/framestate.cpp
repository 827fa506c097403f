// core/frame/framestate.cpp — the frame time, the key-state array and the
// race-running flag, declared in timing.h and events.h. Kept apart from the
// rest of the core so the HUD can read them without linking the core.
#include "events.h"
#include "timing.h"

int32_t g_lFrameDelta = 0;
std::atomic<uint8_t> g_a_ucKeyState[256];
std::atomic<bool> g_bRaceRunning{false};
