// race/sound/gamesound_internal.h — for the game sound's own files and tests.
#pragma once
#include <cstdint>

// The participant whose factors were computed last (the listener's volume
// reads its engine speed); -1 for none.
extern int32_t g_lSndLastFactorCar;
// Forgets every registered position.
void fn_vClearSoundPositions();
