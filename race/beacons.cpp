// race/beacons.cpp — the current beacon set.
#include "beacons.h"

#include "gamememory.h"

tdstEventList g_stMainEventList = {};
tdstBalise* g_p_stBeacons = nullptr;
int32_t g_lNbBeacons = 0;
tdstInter g_a_stInters[NB_MAX_INTER_PAR_TOUR] = {};
int32_t g_lNbInters = 0;

void fn_vResetBeacons()
{
    g_stMainEventList.uwNbNodes = 0;
    g_lNbBeacons = 0;
}

tdstBalise* fn_p_stAllocBeacons(int32_t lCount)
{
    g_p_stBeacons = nullptr;
    g_lNbBeacons = 0;
    if (lCount <= 0 || uint64_t(lCount) * sizeof(tdstBalise) > UINT32_MAX) return nullptr;
    g_p_stBeacons = static_cast<tdstBalise*>(fn_p_vAlloc(uint32_t(lCount) * uint32_t(sizeof(tdstBalise))));
    return g_p_stBeacons;
}
