// race/cheats.h — cheat codes: the window thread keeps a history of typed
// keys, the game thread compares it with the code table once a frame and
// applies the first code that matches.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

constexpr int32_t k_lCheatHistorySize = 256;

// Flags and words the codes switch that no other part of the game keeps.
extern uint8_t g_ucCheatFullThrottle, g_ucCheatInfiniteNitro, g_ucCheatNoTimeOut;
extern uint8_t g_ucCheatHudDisplay;         // the HUD's extra display
extern uint8_t g_ucCheatCollisionReturn;    // colliding cars go back to their start places
extern uint8_t g_ucCheatReducedForces;      // several force terms scaled by 0.1
extern uint8_t g_ucCheatRearViewMirror;
extern uint32_t g_ulCheatViewportFlags;     // the main viewport's flag bits 0 and 10
extern uint32_t g_a_ulCheatDisplayOptions[2];   // display option words, low and high
// Every surface grips at a tenth (the tyres and the drag read it). A cheat
// switch that none of the game's codes toggles.
extern bool g_bSlipperyRoads;

void fn_vCopyCodeBytes(uint8_t* p_ucDestination, const uint8_t* p_ucSource, int32_t lCount);
void fn_vRepairAllCars();
void fn_vToggleAllUpgrades();
// Every cheat flag and the history cleared: program start.
void fn_vClearCheats();
// The flags a race start clears again.
void fn_vClearRaceCheats();

bool fn_bCheatFullThrottle();
bool fn_bCheatInfiniteNitro();
bool fn_bCheatNoTimeOut();
