// core/stub_race.h — the race rules and opponents' entry points that the
// start-up, the window procedure and the state machine call. Stand-ins that
// do the least their callers need, until the race subsystem is built.
#pragma once
#include "eventactions.h"   // the stand-in registration fills its table
#include "stub_racedata.h"  // what the track loaders ask of the race set-up
#include "raceinit.h"       // the race flags at the game thread's start
#include "racecore.h"       // the race states' handlers

#include <cstdint>

#include "options.h"   // g_stGameMode

#include "cheats.h"     // the cheat codes and the debug display they toggle
#include "drivers.h"    // the racer table
// The start sequence (race/startintro.h) and the cheats the car library
// reads (race/cheats.h).
extern int32_t g_lStartSequenceState;   // 0: no start sequence running
extern uint8_t g_ucCheatFullThrottle, g_ucCheatInfiniteNitro, g_ucCheatNoTimeOut;
int32_t fn_lStartSequenceState();
bool fn_bCheatFullThrottle();
bool fn_bCheatInfiniteNitro();
bool fn_bCheatNoTimeOut();
