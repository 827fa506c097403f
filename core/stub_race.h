// core/stub_race.h — the race rules and opponents' entry points that the
// start-up, the window procedure and the state machine call. Stand-ins that
// do the least their callers need, until the race subsystem is built.
#pragma once
#include <cstdint>

#include "options.h"   // g_a_ucGameOptions

extern int32_t g_lExtraParticipantSlots;
extern bool g_bRaceKeyPending;
extern bool g_bDebugDisplay;         // toggled by a cheat code

void fn_vInitCheatCodes();
void fn_vCheatKeyTyped(uint8_t ucScanCode);
void fn_vResetRaceFlags();
void fn_vRegisterEventActions();
void fn_vClearRaceKeys();
void fn_vResetRacerTable();
void fn_vQuitRace();          // state 13
void fn_vRequestRaceQuit();   // selects state 13

// Event chains: a node's handler runs with its parameters and returns the
// next node to run, or null to end the chain.
struct tdstEventContext;
struct tdstEventNode;
using tdfn_p_stEventHandler = tdstEventNode* (*)(void* p_vParameters, tdstEventContext* p_stContext,
                                                 tdstEventNode* p_stNode);
struct tdstEventNode {
    tdfn_p_stEventHandler pfnHandler;
    void* p_vParameters;                // parameter set index + 1 of the action; null without sets
    tdstEventNode* p_stNext;
};

// The registered event actions, numbered from 1 in the data files. The
// parameter block holds lNbParameterSets + 1 sets; set 0 stays zero.
constexpr int32_t k_lMaxEventActions = 60;
struct tdstEventAction {
    const char* szName;
    int32_t lParameterSize;
    uint8_t* p_ucParameters;
    tdfn_p_stEventHandler pfnHandler;
    int32_t lNbParameterSets;
    int32_t lUseCount;
};
extern tdstEventAction g_a_stEventActions[k_lMaxEventActions];
extern int32_t g_lNbEventActions;
