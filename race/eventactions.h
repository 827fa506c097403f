// race/eventactions.h — the event vocabulary: the actions a track's event
// chains name, their parameter sets, the nodes of a chain and the lists the
// track files carry.
#pragma once
#include "race.h"   // the part the rooms above use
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
// The steps a chain from that node may run: its list's node count.
int32_t fn_lChainStepLimit(const tdstEventNode* p_stFirst);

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

// Case-insensitive ASCII order (A-Z compare as a-z), the table's sort order.
int fn_iCompareActionNames(const char* szA, const char* szB);
// The number a data file gives the action (its 1-based place in the sorted
// vocabulary), 0 when the name is not in it.
int32_t fn_lEventActionNumber(const char* szName);

// The track's event lists kept here: the beacons' (the main list), the
// macros' and two no loader fills. The animated and scene objects' lists
// are the loaders' (race/loaders).
constexpr int32_t k_lNbEventLists = 4;
constexpr int32_t k_lMaxEventNodes = 384;
extern tdstEventList* const g_a_p_stEventLists[k_lNbEventLists];
extern tdstEventList g_stMacroEventList;

// The entry of that name (any case) gets the size and handler, else a new
// one at the end; false when the table is full.
bool fn_vRegisterAction(const char* szName, int32_t lParameterSize, tdfn_p_stEventHandler pfnHandler);
// Index of the first entry of that name, any case; the count when none.
int32_t fn_lFindActionByName(const char* szName);
// The first entry in table order with that handler (null / -1 when none).
tdstEventAction* fn_p_stFindActionByHandler(tdfn_p_stEventHandler pfnHandler);
int32_t fn_lFindActionIndexByHandler(tdfn_p_stEventHandler pfnHandler);
// Parameter set lSet of an entry; null when it has none or lSet is beyond
// the track's sets.
void* fn_p_vGetEventParams(tdstEventAction* p_stAction, int32_t lSet);
// Per-track counters cleared before a track's event files are read.
void fn_vResetEventTypes();
// Count 0 (the node array stays) / count 0 and no array.
void fn_vClearEventList(tdstEventList* p_stList);
void fn_vResetEventList(tdstEventList* p_stList);

// The flow-control vocabulary: block markers, the break, the tests, macros.
tdstEventNode* fn_p_stEventBeginBlock(void*, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventEndBlock(void*, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventElse(void*, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventBreak(void*, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventContinue(void*, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventTestLap(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventTestPlayer(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventTestOpponent(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventTestChance(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode);
// Where a failing test goes on: past the block that follows it (its else
// part when it has one).
tdstEventNode* fn_p_stSkipTestedBlock(tdstEventNode* p_stNode);

// Macros: the "Macro" action's parameter sets. Each holds node indices of
// the main event list (-1 none): the saved first node and the current one
// (-1: switched off). The other macro actions name a macro by its set
// number; a set or node that is not there does nothing.
struct tdstMacroParams {
    int32_t lSavedNode;
    int32_t lCurrentNode;
};
tdstEventNode* fn_p_stEventMacro(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventMacroOn(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventMacroInit(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventMacroOff(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventMacroReplace(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventMacroSwap(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventAllMacrosOn(void*, tdstEventContext*, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventAllMacrosOff(void*, tdstEventContext*, tdstEventNode* p_stNode);

// Who the chain runs for: the racer index of the context's owner car, -1
// without one.
int32_t fn_lEventOwnerRacer(const tdstEventContext* p_stContext);
