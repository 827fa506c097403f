// core/stub_race.cpp — stand-ins for the race rules and opponents: each does
// the least its caller needs (state changes only) until the race subsystem
// replaces this file.
#include "stub_race.h"
#include "gamethread.h"
#include "core_internal.h"
#include "cameras.h"

#include <algorithm>

int32_t g_lExtraParticipantSlots = 0;
bool g_bRaceKeyPending = false;
bool g_bDebugDisplay = false;

void fn_vClearRaceState()
{
    g_lExtraParticipantSlots = 0;
    g_stGameMode = {};
    g_bRaceKeyPending = false;
    g_bDebugDisplay = false;
    g_stChampionshipStandIn = {};
}

#include "car.h"

int32_t fn_lArcadeTimeLeft(int32_t) { return -1; }
bool fn_bLocalRacerFinished() { return false; }
bool fn_bChampionshipResultSet(int32_t) { return false; }
bool fn_bReplayPlaying() { return false; }
int32_t fn_lRaceClockNow() { return 0; }
void fn_vApplyRacerUpgrades() {}
tdstCarSampleState g_a_stCarSampleStates[22];
uint8_t g_a_ucCarSampleValid[22];
bool fn_bGetCarSampleState(int32_t lCar, tdstCarSampleState* p_stSample)
{
    if (lCar < 0 || lCar >= 22 || !g_a_ucCarSampleValid[lCar]) return false;
    *p_stSample = g_a_stCarSampleStates[lCar];
    return true;
}

tdstChampionshipStandIn g_stChampionshipStandIn = {};

int32_t fn_lChampionshipTrack(int32_t lRace)
{
    return lRace >= 0 && lRace < 8 ? g_stChampionshipStandIn.a_lTracks[lRace] : 0;
}
