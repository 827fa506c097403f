// core/racecore.h — the game states of a race: entering it (7), its frame
// (4) and leaving it (8), the race end (13) being the race's own
// (race.h); the race's in-frame keys and overlay, the loading picture
// of the start-up.
#pragma once
#include "racekeys.h"
#include "race.h"

#include <cstdint>

// 8 bits, one more each race frame: the objects' emitters run once a frame
// however many views draw them.
extern uint8_t g_lRaceFrameCounter;

void fn_vEnterRace();          // state 7
void fn_vRaceFrame();          // state 4
void fn_vEndOfRace();          // state 8
void fn_vQuitRaceState();      // state 13
// Championship stage: a start style of 1 becomes 2.
void fn_vAdvanceChampionshipStage();
void fn_vClearRaceKeys();
// The main view's 2D callback: after the 3D scene, the screenshot key.
void fn_vDrawRaceOverlay();
void fn_vShowLoadingPicture();
