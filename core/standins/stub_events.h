// core/standins/stub_events.h — the event actions the race registers and
// the event chains the track files name: the records and the table, which the
// loaders check node records against. Stand-ins until the race rules are built.
#pragma once
#include <cstdint>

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

// No registered action: the game core's init and close.
void fn_vClearEventActions();
