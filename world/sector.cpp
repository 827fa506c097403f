// world/sector.cpp — the sector array and point location.
#include "sector.h"
#include "world_internal.h"

tdstSector* g_a_stSectors = nullptr;
int32_t g_lNbSectors = 0;

void fn_vClearSectors()
{
    // The array lives in the race's memory block, emptied with it.
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
}

bool fn_bSectorBoxHoldsPoint(const tdstSector* p_stSector, const tdstVector3D& stPoint)
{
    for (int a = 0; a < 3; ++a)
        if (!(p_stSector->stMin[a] < stPoint[a] && stPoint[a] < p_stSector->stMax[a])) return false;
    return true;
}

tdstSector* fn_p_stFindSectorAtPoint(const tdstVector3D& stPoint)
{
    for (int32_t i = 0; g_a_stSectors && i < g_lNbSectors; ++i) {
        tdstSector* p_stSector = &g_a_stSectors[i];
        if (!(p_stSector->ulFlags & k_ulSectorExcluded) && fn_bSectorBoxHoldsPoint(p_stSector, stPoint)) return p_stSector;
    }
    return nullptr;
}
