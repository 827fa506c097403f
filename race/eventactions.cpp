// race/eventactions.cpp — the event vocabulary's names and parameter sizes.
#include "eventactions.h"
#include "beacons.h"

#include <cctype>

// Holds the event vocabulary, works out the numbers data files use for its actions, and runs event
// chains. g_a_stEventActionSpecs is the fixed list of names and parameter sizes, while
// g_a_stEventActions is the live table that registration fills and sorts with
// fn_iCompareActionNames. fn_vRunEventChain calls a node's handler, which picks the next node,
// until one returns null or the step budget is spent. That budget and the nesting depth are shared
// state, so a chain started from inside a handler draws on the outer chain's steps.
tdstEventAction g_a_stEventActions[k_lMaxEventActions] = {};
int32_t g_lNbEventActions = 0;

void fn_vClearEventActions()
{
    for (tdstEventAction& stAction : g_a_stEventActions)
        stAction = tdstEventAction{};
    g_lNbEventActions = 0;
}

// An action's number comes from the sorted order, not from its place here. Adding or renaming an
// entry therefore shifts the number of each name that sorts after it.
const tdstEventActionSpec g_a_stEventActionSpecs[k_lNbEventActionSpecs] = {
    {"DEBUT-COND", 0},        {"...Sinon...", 0},      {"FIN-COND", 0},          {"}}} (Rupture)", 0},
    {"Macro", 8},             {"Active Macro", 4},     {"Desactive Macro", 4},   {"All Macros ON", 0},
    {"All Macros OFF", 0},    {"Remplace Macro", 8},   {"Echange Macros", 8},    {"Init Macro", 4},
    {"? Tour", 4},            {"? Joueur", 0},         {"? Concurrent", 0},      {"? Proba Unique", 4},
    {"Reset Car", 0},         {"P-Chrono Inter", 0},   {"P-Chrono Tour", 0},     {"N-Chrono Inter", 0},
    {"N-Chrono Tour", 0},     {"Relance Anim", 0},     {"Reinit Anim", 0},       {"Stop Anim", 0},
    {"Bloque Anim", 0},       {"Freeze Anim", 0},      {"Deplace Anim", 12},     {"Lance Anim", 44},
    {"Fige Anim", 44},        {"Arret Anim", 44},      {"Create Obj", 12},       {"Launch Sector Anim", 32},
    {"Sound", 20},            {"Reverb On", 4},        {"Reverb Off", 4},        {"Aff Env ON", 0},
    {"Aff Env OFF", 0},       {"Wrong-Way OFF", 0},    {"Wrong-Way ON", 0},      {"Tunnel Entree", 0},
    {"Tunnel Sortie", 0},     {"Degats On", 0},        {"Degats Off", 0},        {"Camera Plafond", 4},
    {"Camera Libre", 0},      {"Camera Vue", 8},       {"Camera Fin", 0},        {"Copilote", 556},
    {"Pre-Radar", 0},         {"Radar", 16},           {"Checkpoint", 76},       {"Signalisation", 4},
    {"StopSignalisation", 0}, {"Shortcut", 12},
};

// The result is the difference of the first unequal lower-cased characters, or 0 when both strings
// end together. "Reverb On" against "Reverb Off" gives 'n' - 'f' = 8, so Off sorts first. The
// unsigned char cast is needed because tolower must not get a negative char.
int fn_iCompareActionNames(const char* szA, const char* szB)
{
    for (;; ++szA, ++szB) {
        const int a = std::tolower(static_cast<unsigned char>(*szA)), b = std::tolower(static_cast<unsigned char>(*szB));
        if (a != b || a == 0) return a - b;
    }
}

// Counts the names that sort before the one found, so it needs no sorted table and works before
// registration. For "? Tour" four names come first ("...Sinon...", "? Concurrent", "? Joueur", "?
// Proba Unique"), which gives 5.
int32_t fn_lEventActionNumber(const char* szName)
{
    const tdstEventActionSpec* p_stFound = nullptr;
    for (const tdstEventActionSpec& st : g_a_stEventActionSpecs)
        if (fn_iCompareActionNames(st.szName, szName) == 0) p_stFound = &st;
    if (!p_stFound) return 0;
    int32_t lBefore = 0;
    for (const tdstEventActionSpec& st : g_a_stEventActionSpecs)
        if (fn_iCompareActionNames(st.szName, p_stFound->szName) < 0) ++lBefore;
    return lBefore + 1;
}

tdstEventList g_stMacroEventList = {};
namespace {
tdstEventList g_a_stSpareEventLists[2] = {};
} // namespace
tdstEventList* const g_a_p_stEventLists[k_lNbEventLists] = {
    &g_stMainEventList, &g_stMacroEventList, &g_a_stSpareEventLists[0], &g_a_stSpareEventLists[1],
};

// A chain runs at most as many steps as its list has nodes (the most a
// list holds when it is not one of ours), so next links that loop, or a
// macro that reaches itself, end it.
int32_t fn_lChainStepLimit(const tdstEventNode* p_stFirst)
{
    for (const tdstEventList* p_stList : g_a_p_stEventLists)
        if (p_stList->p_stNodes && p_stFirst >= p_stList->p_stNodes && p_stFirst < p_stList->p_stNodes + p_stList->uwNbNodes)
            return p_stList->uwNbNodes;
    return k_lMaxEventNodes;
}

namespace {
// A macro runs its sub-chain inside the chain that named it: both share the
// outer chain's step budget, so a macro that reaches itself ends too.
int32_t g_lChainStepsLeft = 0;
int32_t g_lChainDepth = 0;
} // namespace

void fn_vRunEventChain(tdstEventNode* p_stFirst, tdstEventContext* p_stContext)
{
    // Only the outermost run sets the budget. In a list of 10 nodes, a macro met as the fourth
    // step leaves 6 steps for its sub-chain and the rest of the outer chain together.
    if (g_lChainDepth == 0) g_lChainStepsLeft = fn_lChainStepLimit(p_stFirst);
    ++g_lChainDepth;
    for (tdstEventNode* p_stNode = p_stFirst; p_stNode && g_lChainStepsLeft > 0;) {
        --g_lChainStepsLeft;
        // A node without a handler ends the chain.
        p_stNode = p_stNode->pfnHandler ? p_stNode->pfnHandler(p_stNode->p_vParameters, p_stContext, p_stNode) : nullptr;
    }
    --g_lChainDepth;
}

// The context has no owner car, so in such a chain "? Joueur" fails and "? Concurrent" holds.
void fn_vRunTimedEventChain(tdstEventNode* p_stFirst, tdstAnim3D* p_stAnim)
{
    tdstEventContext stContext{};
    stContext.p_stObject = p_stAnim;
    fn_vRunEventChain(p_stFirst, &stContext);
}
