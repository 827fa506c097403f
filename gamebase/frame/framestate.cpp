// gamebase/frame/framestate.cpp — the key-state array and the race-running flag,
// declared in events.h (the frame time is base/data's frametime). Kept apart
// from the rest of the core so the HUD can read them without linking the core.
#include "events.h"

std::atomic<uint8_t> g_a_ucKeyState[256];
std::atomic<bool> g_bRaceRunning{false};
