// core/standins/stub_events.cpp — the table of registered event actions.
#include "stub_events.h"

tdstEventAction g_a_stEventActions[k_lMaxEventActions] = {};
int32_t g_lNbEventActions = 0;

void fn_vClearEventActions()
{
    for (tdstEventAction& stAction : g_a_stEventActions)
        stAction = tdstEventAction{};
    g_lNbEventActions = 0;
}
