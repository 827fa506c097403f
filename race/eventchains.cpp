// race/eventchains.cpp — the event vocabulary's registration, the flow
// control of a chain (blocks, tests, the break) and the macros.
#include "eventactions.h"
#include "beacons.h"
#include "laps.h"
#include "radars.h"
#include "zoneactions.h"
#include "shortcuts.h"
#include "drivers.h"
#include "random.h"
#include "cameras.h"

#include <cstring>

namespace {

// Every registered action's handler; a name outside the vocabulary runs as
// "go on with the next node".
struct tdstHandlerBinding {
    const char* szName;
    tdfn_p_stEventHandler pfnHandler;
};
// Binds each name to the function that carries it out. Order does not matter here, since the
// lookup goes by name and the names differ.
const tdstHandlerBinding g_a_stHandlers[] = {
    {"DEBUT-COND", fn_p_stEventBeginBlock},
    {"...Sinon...", fn_p_stEventElse},
    {"FIN-COND", fn_p_stEventEndBlock},
    {"}}} (Rupture)", fn_p_stEventBreak},
    {"Macro", fn_p_stEventMacro},
    {"Active Macro", fn_p_stEventMacroOn},
    {"Desactive Macro", fn_p_stEventMacroOff},
    {"All Macros ON", fn_p_stEventAllMacrosOn},
    {"All Macros OFF", fn_p_stEventAllMacrosOff},
    {"Remplace Macro", fn_p_stEventMacroReplace},
    {"Echange Macros", fn_p_stEventMacroSwap},
    {"Init Macro", fn_p_stEventMacroInit},
    {"? Tour", fn_p_stEventTestLap},
    {"? Joueur", fn_p_stEventTestPlayer},
    {"? Concurrent", fn_p_stEventTestOpponent},
    {"? Proba Unique", fn_p_stEventTestChance},
    {"P-Chrono Inter", fn_p_stEventCheckpoint},
    {"P-Chrono Tour", fn_p_stEventStartLine},
    {"N-Chrono Inter", fn_p_stEventCheckpointBack},
    {"N-Chrono Tour", fn_p_stEventStartLineBack},
    {"Camera Plafond", fn_lEventCameraHeightLimit},
    {"Camera Libre", fn_lEventCameraHeightLimitEnd},
    {"Camera Vue", fn_lEventTVCamera},
    {"Camera Fin", fn_p_stEventEndCamera},
    {"Copilote", fn_p_stEventContinue},
    {"Relance Anim", fn_p_stEventRestartAnim},
    {"Reinit Anim", fn_p_stEventReinitAnim},
    {"Stop Anim", fn_p_stEventStopAnim},
    {"Bloque Anim", fn_p_stEventBlockAnim},
    {"Freeze Anim", fn_p_stEventFreezeAnim},
    {"Deplace Anim", fn_p_stEventShakeAnim},
    {"Lance Anim", fn_p_stEventStartAnimAt},
    {"Fige Anim", fn_p_stEventBlockAnimAt},
    {"Arret Anim", fn_p_stEventEndAnimAt},
    {"Create Obj", fn_p_stEventCreateObject},
    {"Launch Sector Anim", fn_p_stEventLaunchSectorAnim},
    {"Reset Car", fn_p_stEventResetCar},
    {"Aff Env ON", fn_p_stEventEnvMapOn},
    {"Aff Env OFF", fn_p_stEventEnvMapOff},
    {"Wrong-Way OFF", fn_p_stEventWrongWayOff},
    {"Wrong-Way ON", fn_p_stEventWrongWayOn},
    {"Tunnel Entree", fn_p_stEventTunnelIn},
    {"Tunnel Sortie", fn_p_stEventTunnelOut},
    {"Degats On", fn_p_stEventDamageOn},
    {"Degats Off", fn_p_stEventDamageOff},
    {"Shortcut", fn_p_stEventShortcut},
    {"Signalisation", fn_p_stEventRoadSign},
    {"StopSignalisation", fn_p_stEventStopRoadSign},
    {"Sound", fn_p_stEventSound},
    {"Reverb On", fn_p_stEventReverbOn},
    {"Reverb Off", fn_p_stEventReverbOff},
    {"Pre-Radar", fn_p_stEventPreRadar},
    {"Radar", fn_p_stEventRadar},
    {"Checkpoint", fn_p_stEventCheckpointBonus},
};

// The match is exact, case included, unlike the table's own name search. A binding spelt
// differently from its vocabulary entry would leave that action doing nothing but passing on to
// the next node.
tdfn_p_stEventHandler fn_p_stHandlerOf(const char* szName)
{
    for (const tdstHandlerBinding& st : g_a_stHandlers)
        if (std::strcmp(st.szName, szName) == 0) return st.pfnHandler;
    return fn_p_stEventContinue;
}

bool fn_bIsHandler(const tdstEventNode* p_stNode, tdfn_p_stEventHandler pfn) { return p_stNode && p_stNode->pfnHandler == pfn; }

// From the node after a block marker, depth 1: the node after the one that
// closes the block (an else at depth 1 closes the if part).
tdstEventNode* fn_p_stSkipBlockFrom(tdstEventNode* p_stNode)
{
    int32_t lDepth = 1;
    // The step cap, twice the largest list size, ends the search when next links form a loop.
    // Running out of nodes or steps gives null, which ends the chain.
    for (int32_t lSteps = 0; p_stNode && lSteps < k_lMaxEventNodes * 2; ++lSteps) {
        // Nested blocks raise and lower the depth, so their own else markers, met at depth 2 or
        // more, are passed over. For Begin, X, End, Else, Y the depth goes 2, 2, 1, 0 and Y is
        // returned.
        if (fn_bIsHandler(p_stNode, fn_p_stEventBeginBlock)) ++lDepth;
        else if (fn_bIsHandler(p_stNode, fn_p_stEventEndBlock)) --lDepth;
        else if (fn_bIsHandler(p_stNode, fn_p_stEventElse) && lDepth == 1) --lDepth;
        // The node after the marker is returned, not the marker. Handing back an else node would
        // run its handler, which jumps over the very part a failed test should reach.
        if (lDepth == 0) return p_stNode->p_stNext;
        p_stNode = p_stNode->p_stNext;
    }
    return nullptr;
}

// Common ending of the "?" tests: when the test holds the chain simply walks on into the block,
// otherwise it jumps to the else part or past the block.
tdstEventNode* fn_p_stTestResult(bool bHolds, tdstEventNode* p_stNode)
{
    if (!p_stNode) return nullptr;
    return bHolds ? p_stNode->p_stNext : fn_p_stSkipTestedBlock(p_stNode);
}

// Reads the 32-bit word at position lIndex of a parameter set, so index 1 is bytes 4 to 7. The
// copy through memcpy avoids any demand on the alignment of the byte block.
int32_t fn_lParam(const void* p_vParameters, int32_t lIndex)
{
    int32_t l;
    std::memcpy(&l, static_cast<const uint8_t*>(p_vParameters) + lIndex * 4, 4);
    return l;
}

// The macro of a set number, null when the track has no such set.
tdstMacroParams* fn_p_stMacro(int32_t lSet)
{
    // The entry is looked up by handler because sorting decides its place in the table.
    const int32_t lAction = fn_lFindActionIndexByHandler(fn_p_stEventMacro);
    // Set 0 is refused because it stays zero, and zero would read as node 0 of the main list, not
    // as a macro that is off. fn_p_vGetEventParams checks the upper bound.
    if (lAction < 0 || lSet < 1) return nullptr;
    return static_cast<tdstMacroParams*>(fn_p_vGetEventParams(&g_a_stEventActions[lAction], lSet));
}

// Turns away both -1, the mark of a macro switched off, and indices past the end of the loaded
// list.
bool fn_bIsMainNode(int32_t lNode) { return lNode >= 0 && lNode < g_stMainEventList.uwNbNodes && g_stMainEventList.p_stNodes; }

} // namespace

// Looks for the first block marker after the test, then skips from the node behind it. For Test,
// Begin, A, Else, B, End, C a failed test goes on at B and then C. A test that holds runs A, and
// the else node then jumps to C.
tdstEventNode* fn_p_stSkipTestedBlock(tdstEventNode* p_stNode)
{
    tdstEventNode* p = p_stNode ? p_stNode->p_stNext : nullptr;
    for (int32_t lSteps = 0; p && lSteps < k_lMaxEventNodes * 2; ++lSteps, p = p->p_stNext)
        if (fn_bIsHandler(p, fn_p_stEventBeginBlock) || fn_bIsHandler(p, fn_p_stEventEndBlock))
            return fn_p_stSkipBlockFrom(p->p_stNext);
    return nullptr;
}

// Builds the live table from the vocabulary. It has to run before a track's events are loaded,
// because it wipes parameter sets and event lists and fixes the order that action numbers refer
// to.
void fn_vRegisterEventActions()
{
    fn_vClearEventActions();
    for (const tdstEventActionSpec& stSpec : g_a_stEventActionSpecs)
        fn_vRegisterAction(stSpec.szName, stSpec.lParameterSize, fn_p_stHandlerOf(stSpec.szName));
    // Insertion sort: stable, and the table is small.
    for (int32_t i = 1; i < g_lNbEventActions; ++i)
        for (int32_t j = i; j > 0 && fn_iCompareActionNames(g_a_stEventActions[j - 1].szName, g_a_stEventActions[j].szName) > 0; --j)
            std::swap(g_a_stEventActions[j - 1], g_a_stEventActions[j]);
    // Drops the node arrays as well as the counts, so the lists are empty until a loader fills
    // them.
    for (tdstEventList* p_stList : g_a_p_stEventLists)
        fn_vResetEventList(p_stList);
}

bool fn_vRegisterAction(const char* szName, int32_t lParameterSize, tdfn_p_stEventHandler pfnHandler)
{
    int32_t lEntry = fn_lFindActionByName(szName);
    // fn_lFindActionByName returns the count when nothing matches, which is also the index of the
    // next free entry. A full table therefore fails only for a new name; a known one can still be
    // updated.
    if (lEntry == g_lNbEventActions) {
        if (g_lNbEventActions >= k_lMaxEventActions) return false;
        ++g_lNbEventActions;
    }
    tdstEventAction& st = g_a_stEventActions[lEntry];
    st.szName = szName;   // names are the program's own constants
    // Registering a name again also detaches its parameter sets, while its use count is left
    // alone.
    st.p_ucParameters = nullptr;
    st.lNbParameterSets = 0;
    st.lParameterSize = lParameterSize;
    st.pfnHandler = pfnHandler;
    return true;
}

int32_t fn_lFindActionByName(const char* szName)
{
    for (int32_t i = 0; i < g_lNbEventActions; ++i)
        if (g_a_stEventActions[i].szName && fn_iCompareActionNames(g_a_stEventActions[i].szName, szName) == 0) return i;
    return g_lNbEventActions;
}

tdstEventAction* fn_p_stFindActionByHandler(tdfn_p_stEventHandler pfnHandler)
{
    const int32_t i = fn_lFindActionIndexByHandler(pfnHandler);
    return i < 0 ? nullptr : &g_a_stEventActions[i];
}

// Handlers need not be unique: "Copilote" and any name without a binding share
// fn_p_stEventContinue, and a search for that one finds only the first in sorted order. The macro
// lookups rely on "Macro" alone having its handler.
int32_t fn_lFindActionIndexByHandler(tdfn_p_stEventHandler pfnHandler)
{
    for (int32_t i = 0; i < g_lNbEventActions; ++i)
        if (g_a_stEventActions[i].pfnHandler == pfnHandler) return i;
    return -1;
}

void* fn_p_vGetEventParams(tdstEventAction* p_stAction, int32_t lSet)
{
    // Actions with parameter size 0 get null here, so their handlers run without parameters.
    if (!p_stAction || !p_stAction->p_ucParameters || p_stAction->lParameterSize <= 0) return nullptr;
    // The upper bound is inclusive because the block holds one set more than the count, set 0
    // being the blank one. With 8-byte sets, set 3 starts at byte 24.
    if (lSet < 0 || lSet > p_stAction->lNbParameterSets) return nullptr;
    return p_stAction->p_ucParameters + size_t(lSet) * size_t(p_stAction->lParameterSize);
}

// Only the use counts go back to 0; names, handlers and parameter sets stay registered.
void fn_vResetEventTypes()
{
    for (int32_t i = 0; i < g_lNbEventActions; ++i)
        g_a_stEventActions[i].lUseCount = 0;
}

void fn_vClearEventList(tdstEventList* p_stList) { p_stList->uwNbNodes = 0; }
void fn_vResetEventList(tdstEventList* p_stList) { *p_stList = tdstEventList{}; }

// The begin, end and continue handlers do the same thing but must stay separate functions, since
// the block skipping recognises markers by comparing handler addresses.
tdstEventNode* fn_p_stEventBeginBlock(void*, tdstEventContext*, tdstEventNode* p_stNode) { return p_stNode ? p_stNode->p_stNext : nullptr; }
tdstEventNode* fn_p_stEventEndBlock(void*, tdstEventContext*, tdstEventNode* p_stNode) { return p_stNode ? p_stNode->p_stNext : nullptr; }
tdstEventNode* fn_p_stEventContinue(void*, tdstEventContext*, tdstEventNode* p_stNode) { return p_stNode ? p_stNode->p_stNext : nullptr; }
tdstEventNode* fn_p_stEventElse(void*, tdstEventContext*, tdstEventNode* p_stNode)
{
    // The if part is done: the else part is not run.
    return p_stNode ? fn_p_stSkipBlockFrom(p_stNode->p_stNext) : nullptr;
}
// Ends only the chain it stands in. Inside a macro the outer chain goes on, because
// fn_p_stEventMacro returns its own next node whatever happened in the sub-chain.
tdstEventNode* fn_p_stEventBreak(void*, tdstEventContext*, tdstEventNode*) { return nullptr; }

// The result is either -1 or a valid index into the racer tables, so callers need only test for a
// negative value before indexing.
int32_t fn_lEventOwnerRacer(const tdstEventContext* p_stContext)
{
    if (!p_stContext || !p_stContext->p_vOwner) return -1;
    const int32_t l = static_cast<const tdstCar*>(p_stContext->p_vOwner)->lCarIndex;
    return l >= 0 && l < k_lMaxRacers ? l : -1;
}

// The parameter is a mask with one bit per lap: a mask of 5 holds on laps 0 and 2. Without
// parameters or an owner car the test fails.
tdstEventNode* fn_p_stEventTestLap(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    bool bHolds = false;
    if (p_vParameters && lRacer >= 0) {
        int32_t lLap = g_a_stLapRecords[lRacer].lCurrentLap;
        // Laps below 0 use bit 0 and laps above 31 share bit 31. The clamp also keeps the shift in
        // range, since shifting a 32-bit value by 32 or more is undefined.
        if (lLap < 0) lLap = 0;
        if (lLap > 31) lLap = 31;
        bHolds = (uint32_t(fn_lParam(p_vParameters, 0)) >> lLap) & 1u;
    }
    return fn_p_stTestResult(bHolds, p_stNode);
}

// Goes by the racer's index, not its kind, so it relies on the humans holding the lowest slots:
// with 2 humans, racers 0 and 1 pass. Ghosts are part of that count too.
tdstEventNode* fn_p_stEventTestPlayer(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    return fn_p_stTestResult(lRacer >= 0 && lRacer < Table_Joueurs.ucHumans, p_stNode);
}

// The exact opposite of fn_p_stEventTestPlayer, so it also holds when the chain has no owner car.
tdstEventNode* fn_p_stEventTestOpponent(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    return fn_p_stTestResult(!(lRacer >= 0 && lRacer < Table_Joueurs.ucHumans), p_stNode);
}

// The parameter is compared with a remainder that never exceeds 99, so 99 or more always holds. A
// missing parameter counts as 0.
tdstEventNode* fn_p_stEventTestChance(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode)
{
    const int32_t p = p_vParameters ? fn_lParam(p_vParameters, 0) : 0;
    return fn_p_stTestResult(fn_lRand() % 100 <= p, p_stNode);
}

// Runs the macro's nodes to their end with the same context, then goes on after this node. The
// parameters are the macro's own set, the one the other macro actions change, so a switch made
// earlier shows here.
tdstEventNode* fn_p_stEventMacro(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const tdstMacroParams* p_stMacro = static_cast<const tdstMacroParams*>(p_vParameters);
    if (p_stMacro && fn_bIsMainNode(p_stMacro->lCurrentNode))
        fn_vRunEventChain(&g_stMainEventList.p_stNodes[p_stMacro->lCurrentNode], p_stContext);
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

// Restores the saved node only when the macro is off, so a node put there by a replace or swap
// survives. With saved 12 and current 30 it leaves 30, where fn_p_stEventMacroInit goes back to
// 12.
tdstEventNode* fn_p_stEventMacroOn(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode)
{
    if (tdstMacroParams* p = p_vParameters ? fn_p_stMacro(fn_lParam(p_vParameters, 0)) : nullptr)
        if (p->lCurrentNode < 0) p->lCurrentNode = p->lSavedNode;
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

tdstEventNode* fn_p_stEventMacroInit(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode)
{
    if (tdstMacroParams* p = p_vParameters ? fn_p_stMacro(fn_lParam(p_vParameters, 0)) : nullptr) p->lCurrentNode = p->lSavedNode;
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

// The saved node is kept, which is what lets the macro be switched on again later.
tdstEventNode* fn_p_stEventMacroOff(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode)
{
    if (tdstMacroParams* p = p_vParameters ? fn_p_stMacro(fn_lParam(p_vParameters, 0)) : nullptr) p->lCurrentNode = -1;
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

tdstEventNode* fn_p_stEventMacroReplace(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode)
{
    if (p_vParameters) {
        tdstMacroParams* A = fn_p_stMacro(fn_lParam(p_vParameters, 0));
        tdstMacroParams* B = fn_p_stMacro(fn_lParam(p_vParameters, 1));
        // The first macro is the source and the second the target. Only the current node is
        // copied, so the target's saved node can still bring its own chain back, and a source that
        // is off switches the target off.
        if (A && B) B->lCurrentNode = A->lCurrentNode;
    }
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

// Exchanges current nodes only, an off state included. Both macros must exist, otherwise neither
// changes.
tdstEventNode* fn_p_stEventMacroSwap(void* p_vParameters, tdstEventContext*, tdstEventNode* p_stNode)
{
    if (p_vParameters) {
        tdstMacroParams* A = fn_p_stMacro(fn_lParam(p_vParameters, 0));
        tdstMacroParams* B = fn_p_stMacro(fn_lParam(p_vParameters, 1));
        if (A && B) std::swap(A->lCurrentNode, B->lCurrentNode);
    }
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

// Unlike switching on a single macro, this puts back the saved node even for macros that are
// already on, which undoes replacements and swaps.
tdstEventNode* fn_p_stEventAllMacrosOn(void*, tdstEventContext*, tdstEventNode* p_stNode)
{
    const int32_t lAction = fn_lFindActionIndexByHandler(fn_p_stEventMacro);
    for (int32_t s = 1; lAction >= 0 && s <= g_a_stEventActions[lAction].lNbParameterSets; ++s)
        if (tdstMacroParams* p = fn_p_stMacro(s)) p->lCurrentNode = p->lSavedNode;
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

tdstEventNode* fn_p_stEventAllMacrosOff(void*, tdstEventContext*, tdstEventNode* p_stNode)
{
    const int32_t lAction = fn_lFindActionIndexByHandler(fn_p_stEventMacro);
    // Sets count from 1 to the set count inclusive. The lAction test comes first so that a table
    // without the "Macro" action is never indexed with -1.
    for (int32_t s = 1; lAction >= 0 && s <= g_a_stEventActions[lAction].lNbParameterSets; ++s)
        if (tdstMacroParams* p = fn_p_stMacro(s)) p->lCurrentNode = -1;
    return p_stNode ? p_stNode->p_stNext : nullptr;
}
