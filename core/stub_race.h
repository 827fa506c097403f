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
struct tdstVector3D;
int32_t fn_lSteerTowardPoint(tdstJoueur* p_stPlayer, const tdstVector3D* p_stTarget);
void fn_vSetUpRanking();
void fn_vApplyRacerUpgrades();
void fn_vPlaceCarAtStart(int32_t lCar, int32_t lScale);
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

// The championship and cheat codes as the menus see them. Stand-ins until
// the championship is built: no championship under way, race index 0, the
// championship's tracks are track 0, no cheat.
struct tdstChampionshipStandIn {
    int32_t lRaceIndex;                 // 0..7
    int32_t lNetRaceCounter;
    bool bNextRaceOpen;
    int32_t a_lTracks[8];
    int32_t lAdvanced, lNewChampionships, lCheatChecks;
};
extern tdstChampionshipStandIn g_stChampionshipStandIn;   // owned by stub_race.cpp
void fn_vCheckCheatCodes();
bool fn_bChampionshipNextRaceOpen();
void fn_vAdvanceChampionship();
int32_t fn_lChampionshipRaceIndex();
int32_t fn_lChampionshipTrack(int32_t lRace);
void fn_vStartNewChampionship();
