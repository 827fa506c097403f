// gamebase/frame/frameclock.h — the game's millisecond clock and the frame
// clock paced by it. The game core chooses the clock at start-up; every room
// reads it and steps the frame clock.
#pragma once
#include "frametime.h"
#include <cstdint>

// The chosen millisecond clock: milliseconds since it was chosen.
typedef uint32_t (*tdfn_ulGetTimeMs)();
extern tdfn_ulGetTimeMs g_pfnGetTimeMs;

// The timeGetTime clock, the one chosen until the start-up chooses; its
// start made now.
uint32_t fn_ulTimeGetTime();
void fn_vStartTimeGetTimeClock();

// Frame clock, game thread only. 16.16 seconds (the frame duration,
// g_lFrameDelta, sits below the simulation that reads it).
extern int32_t g_lGameTime;
extern uint32_t g_ulFrameClockBase;

void fn_vResetFrameClock();
// The start-up's choice of clock; and every clock back to its start (the
// timeGetTime clock chosen, frame time 0 from a base of 0).
void fn_vChooseClock(tdfn_ulGetTimeMs pfnGetTimeMs);
void fn_vClearClocks();
void fn_vFrameTimeStep();
