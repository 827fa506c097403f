// core/stub_race.cpp — stand-ins for the race rules and opponents: each does
// the least its caller needs (state changes only) until the race subsystem
// replaces this file.
#include "stub_race.h"
#include "gamethread.h"
#include "core_internal.h"

int32_t g_lExtraParticipantSlots = 0;
bool g_bRaceKeyPending = false;
bool g_bDebugDisplay = false;
tdstEventAction g_a_stEventActions[k_lMaxEventActions] = {};
int32_t g_lNbEventActions = 0;

void fn_vClearRaceState()
{
    g_lExtraParticipantSlots = 0;
    for (uint8_t& ucOption : g_a_ucGameOptions)
        ucOption = 0;
    g_bRaceKeyPending = false;
    g_bDebugDisplay = false;
    for (tdstEventAction& stAction : g_a_stEventActions)
        stAction = tdstEventAction{};
    g_lNbEventActions = 0;
}

void fn_vInitCheatCodes() {}
void fn_vCheatKeyTyped(uint8_t) {}
void fn_vResetRaceFlags() {}
void fn_vRegisterEventActions() {}
void fn_vClearRaceKeys() {}
void fn_vResetRacerTable() {}

void fn_vQuitRace()
{
    g_ucGameState = GAME_STATE_RACE_LEAVE;
}

void fn_vRequestRaceQuit()
{
    g_ucGameState = GAME_STATE_RACE_END;
}
