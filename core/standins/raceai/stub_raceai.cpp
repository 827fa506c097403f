// core/standins/stub_raceai.cpp — stand-ins for what the opponents call of
// subsystems not built yet (see the header).
#include "stub_raceai.h"

tdstRaceRulesStandIn g_stRaceRulesStandIn = {};

void fn_vSetRemoteCarry(tdstJoueur*, int32_t) {}
int32_t fn_lSectorObstacles(int32_t, tdstObstacleSphere* a_stOut, int32_t lMax)
{
    int32_t n = 0;
    for (; n < g_stRaceRulesStandIn.lNbObstacles && n < 4 && n < lMax; ++n) a_stOut[n] = g_stRaceRulesStandIn.a_stObstacles[n];
    return n;
}
