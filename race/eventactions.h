// race/eventactions.h — the event vocabulary: the actions a track's event
// chains name, their parameter sets, the nodes of a chain and the lists the
// track files carry.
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

// What a chain runs for, built by whoever runs it: the source that started
// it (a beacon...), the crossing direction, the car it runs for and, for the
// timed events of an animated object, that object.
struct tdstAnim3D;
struct tdstEventContext {
    void* p_vSource;
    int8_t cDirection;
    void* p_vOwner;
    tdstAnim3D* p_stObject;
    uint32_t ulSourceTag;
};
// Runs a chain: each node's handler returns the next node, none ends it.
void fn_vRunEventChain(tdstEventNode* p_stFirst, tdstEventContext* p_stContext);
// A timed event of an animated object: the chain with only the object set.
void fn_vRunTimedEventChain(tdstEventNode* p_stFirst, tdstAnim3D* p_stAnim);

// A chain's nodes as one array (the beacons', animated objects', scene
// objects' lists...).
struct tdstEventList {
    tdstEventNode* p_stNodes;
    uint16_t uwNbNodes;
};

// The registered event actions, numbered from 1 in the data files by their
// place in the name-sorted table. The parameter block holds
// lNbParameterSets + 1 sets; set 0 stays zero.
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

// The vocabulary as the game registers it, in registration order: the one
// table the registration and the data writers share, so a data file names
// and numbers actions exactly as the game does.
struct tdstEventActionSpec {
    const char* szName;
    int32_t lParameterSize;
};
constexpr int32_t k_lNbEventActionSpecs = 54;
extern const tdstEventActionSpec g_a_stEventActionSpecs[k_lNbEventActionSpecs];

// No registered action: the game core's init and close.
void fn_vClearEventActions();

// Case-insensitive ASCII order (A-Z compare as a-z), the table's sort order.
int fn_iCompareActionNames(const char* szA, const char* szB);
// The number a data file gives the action (its 1-based place in the sorted
// vocabulary), 0 when the name is not in it.
int32_t fn_lEventActionNumber(const char* szName);
