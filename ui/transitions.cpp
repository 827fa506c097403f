// ui/transitions.cpp — the transition table and the groups' script names.
#include "transitions.h"
#include "ui_internal.h"

#include <cstring>

const char* const g_a_szTransitionGroupNames[k_lNbTransitionGroups] = {
    "None",   "End",        "ranking", "rankingchmp", "newlaprecord", "newracerecord",
    "endchmp", "netsynchro", "records", "countdown",   "playerleft",   "gameover",
    "damage", "win1",       "win2",    "win3",        "win4",         "debug",
};

tdstTransition g_a_stTransitions[k_lMaxTransitions] = {};
int32_t g_lNbTransitions = 0;

void fn_vClearTransitions()
{
    std::memset(g_a_stTransitions, 0, sizeof g_a_stTransitions);
    g_lNbTransitions = 0;
}
