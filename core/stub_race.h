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

extern int32_t g_lExtraParticipantSlots;
extern bool g_bRaceKeyPending;
extern bool g_bDebugDisplay;         // toggled by a cheat code

// The cheat codes are the race rules' (race/cheats.h).
void fn_vInitCheatCodes();
void fn_vCheatKeyTyped(uint8_t ucScanCode);
// What the car library asks of the race rules, the opponents and the
// replays. Stand-ins: no start sequence, no cheat, no arcade clock, no
// result, no replay; drivers set up with the least the participants need.
struct tdstJoueur;
extern int32_t g_lStartSequenceState;   // 0: no start sequence running
extern uint8_t g_ucCheatFullThrottle, g_ucCheatInfiniteNitro, g_ucCheatNoTimeOut;
int32_t fn_lStartSequenceState();
bool fn_bCheatFullThrottle();
bool fn_bCheatInfiniteNitro();
bool fn_bCheatNoTimeOut();
int32_t fn_lArcadeTimeLeft(int32_t lRacer);   // 16.16; -1 no arcade time
bool fn_bLocalRacerFinished();
bool fn_bChampionshipResultSet(int32_t lRacer);
bool fn_bReplayPlaying();
int32_t fn_lRaceClockNow();
void fn_vApplyRacerUpgrades();
// The played-back or received sample of a car: its two state bytes, the
// length of its velocity and its engine speed. Stand-in: no sample.
struct tdstCarSampleState {
    uint8_t ucState;                    // 0x40 brake, 0x80 nitro, 0x30 shift, low 4 bits gear
    uint8_t ucState2;
    int32_t lSpeed;
    int32_t lEngineSpeed;
};
// The latest sample of each car, kept by the replay and network code.
extern tdstCarSampleState g_a_stCarSampleStates[22];
extern uint8_t g_a_ucCarSampleValid[22];
bool fn_bGetCarSampleState(int32_t lCar, tdstCarSampleState* p_stSample);

// The championship's track list as the menus see it. Stand-in until the
// championship's tracks are built: every race is on the track the list
// holds (track 0 unless set).
struct tdstChampionshipStandIn {
    int32_t a_lTracks[8];
};
extern tdstChampionshipStandIn g_stChampionshipStandIn;   // owned by stub_race.cpp
int32_t fn_lChampionshipTrack(int32_t lRace);
