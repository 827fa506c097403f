// core/racekeys.h — the keys a race handles once a frame: the demo key,
// the camera keys, the key that watches the first racer (the views' cameras
// and the watched racer are the race's: race.h).
#pragma once
#include "race.h"
#include "racerestart.h"

#include <cstdint>

extern uint8_t g_bDemoMode;   // the computer drives the local car; kept across races

void fn_vHandleRaceKeys();
void fn_vToggleDemoMode();
void fn_vHandleCameraKeys();

extern uint8_t g_bRestartRequested;   // the pause menu asks; the race frame restarts at its end
