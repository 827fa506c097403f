// core/stub_race.h — the race rules and opponents' entry points that the
// start-up, the window procedure and the state machine call. Stand-ins that
// do the least their callers need, until the race subsystem is built.
#pragma once
#include "eventactions.h"   // the stand-in registration fills its table
#include "stub_racedata.h"  // what the track loaders ask of the race set-up

#include <cstdint>

#include "options.h"   // g_stGameMode

extern int32_t g_lExtraParticipantSlots;
extern bool g_bRaceKeyPending;
extern bool g_bDebugDisplay;         // toggled by a cheat code

void fn_vInitCheatCodes();
void fn_vCheatKeyTyped(uint8_t ucScanCode);
void fn_vResetRaceFlags();
void fn_vRegisterEventActions();
void fn_vClearRaceKeys();
void fn_vQuitRace();          // state 13
void fn_vRequestRaceQuit();   // selects state 13
