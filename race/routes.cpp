// race/routes.cpp — trajectory tables and route-point links.
#include "routes.h"

#include <cstdlib>

// Holds the trajectory tables and derives two lookups from them: a link from a point to trajectory
// 0, and the index of the first point in the blocks of trajectory 0. Both read trajectory 0, so
// its points and blocks must be in place before either is made; the block search then reads the
// finished table.
tdstRoute g_a_stRoutes[k_lMaxRoutes] = {};
int32_t g_lNbMainRoutes = 0;
int32_t g_lNbShortcuts = 0;
tdstBranchEntry* g_p_stBranchEntries = nullptr;
uint8_t g_ucNbBranchEntries = 0;
bool g_bRoutesLoaded = false;
int32_t g_a_bShortcutOpen[k_lMaxRoutes] = {};
int32_t g_a_lRouteNumbers[k_lMaxRoutes] = {};
std::vector<uint16_t> g_a_uwRouteFirstPoints;

void fn_vClearRoutes()
{
    for (tdstRoute& st : g_a_stRoutes) st = tdstRoute{};
    g_lNbMainRoutes = g_lNbShortcuts = 0;
    g_p_stBranchEntries = nullptr;
    g_ucNbBranchEntries = 0;
    g_bRoutesLoaded = false;
    g_a_uwRouteFirstPoints.clear();
    // Route picks start as the identity: pick 3 means trajectory 3.
    for (int32_t i = 0; i < k_lMaxRoutes; ++i) g_a_lRouteNumbers[i] = i;
}

void fn_vLinkRoutePoints(int32_t lRoute)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return;
    tdstRoute& stRoute = g_a_stRoutes[lRoute];
    const tdstRoute& stMain = g_a_stRoutes[0];
    for (int32_t i = 0; i < stRoute.lNbPoints; ++i) {
        tdstRoutePoint& stPoint = stRoute.p_stPoints[i];
        if (lRoute == 0) {
            stPoint.uwLink = uint16_t(i);
            continue;
        }
        int64_t llBest = int64_t(10000) << 16;
        // Link 0 is also a real index, so a point out of range looks the same as one linked to the
        // first point.
        stPoint.uwLink = 0;
        for (int32_t j = 0; j < stMain.lNbPoints; ++j) {
            const int64_t llDx = std::llabs(int64_t(stMain.p_stPoints[j].stPosition.x) - stPoint.stPosition.x);
            const int64_t llDy = std::llabs(int64_t(stMain.p_stPoints[j].stPosition.y) - stPoint.stPosition.y);
            const int64_t llDistance = llDx > llDy ? llDx : llDy;
            if (llDistance < llBest) {
                llBest = llDistance;
                stPoint.uwLink = uint16_t(j);
            }
        }
    }
}

void fn_vBuildRouteFirstPoints()
{
    const tdstRoute& stMain = g_a_stRoutes[0];
    g_a_uwRouteFirstPoints.clear();
    if (!stMain.p_stBlocks || !stMain.p_stPoints) return;
    for (int32_t b = 0; b < stMain.lNbBlocks; ++b)
        g_a_uwRouteFirstPoints.push_back(uint16_t(stMain.p_stBlocks[b].p_stFirst - stMain.p_stPoints));
}

int32_t fn_lBlockFromPointIndex(int32_t lPoint)
{
    const std::vector<uint16_t>& a_uw = g_a_uwRouteFirstPoints;
    if (a_uw.empty()) return -1;
    // lLast remembers the last block that starts before the point. With first points 0, 10, 20 and
    // point 15, the middle 10 sets lLast to 1, the search ends on block 2, and since 15 < 20 the
    // answer is block 1.
    int32_t lLow = 0, lHigh = int32_t(a_uw.size()) - 1, lLast = 0;
    while (lLow < lHigh) {
        const int32_t lMid = lLow + (lHigh - lLow) / 2;
        if (lPoint == a_uw[size_t(lMid)]) return lMid;
        if (lPoint < a_uw[size_t(lMid)]) {
            lHigh = lMid;
        } else {
            lLast = lMid;
            lLow = lMid + 1;
        }
    }
    return lPoint >= a_uw[size_t(lLow)] ? lLow : lLast;
}
