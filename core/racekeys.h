// core/racekeys.h — the keys a race handles once a frame: the demo key,
// the camera keys, the key that watches the first racer; the watched racer.
#pragma once
#include <cstdint>

extern uint8_t g_bDemoMode;   // the computer drives the local car; kept across races

void fn_vHandleRaceKeys();
void fn_vToggleDemoMode();
void fn_vHandleCameraKeys();
// View lRow follows racer lSlot (the next racing one when it has finished
// and is not a local human) once key ucKey is released.
void fn_vWatchRacer(uint8_t ucSlot, int32_t lRow, uint8_t ucKey);

extern uint8_t g_bRestartRequested;   // the pause menu asks; the race frame restarts at its end
extern uint32_t g_ulStartTimeStamp;   // the start sequence's clock at the (re)start
// The same race again on every car: the frame clock restarted, the cars
// settled on the grid anew, the ambience selected again.
void fn_vRestartRace();

// Both views' cameras put behind the cars they follow.
void fn_vPlaceViewCameras();
void fn_vPlaceViewCamera(int32_t lRow);
