// core/standins/stub_carsound.h — the car library's gear-shift sound and
// control settings before the car library calls the game sound's own
// routines. Stand-ins that do the least: the sound (an event identifier of
// the car's list) is counted and handed to fn_lPlayCarSoundIfAudible on the
// car in the car type; the settings are left as they are.
#pragma once
#include <cstdint>

struct tdstGCDPlayer;
extern int32_t g_lCarSoundsRequested;
int32_t fn_lPlayCarSoundIfAudible(int32_t lEvent, int32_t lCar);
void fn_vApplyMenuControlSettings(tdstGCDPlayer* p_stPlayer);
