// core/standins/stub_raceai.cpp — stand-ins for what the opponents call of
// subsystems not built yet (see the header).
#include "stub_raceai.h"

#include "aidriver.h"
#include "car.h"
#include "routes.h"
#include "vector3d.h"

#include <algorithm>
#include <cstdlib>

tdstRaceRulesStandIn g_stRaceRulesStandIn = {};

namespace {

int64_t fn_llDistance2(const tdstVector3D& a, const tdstVector3D& b)
{
    const int64_t dx = (int64_t(a.x) - b.x) >> 8, dy = (int64_t(a.y) - b.y) >> 8;
    return dx * dx + dy * dy;   // 24.8 squared: 16.16 units
}

int64_t fn_llManhattan(const tdstVector3D& a, const tdstVector3D& b)
{
    return std::llabs(int64_t(a.x) - b.x) + std::llabs(int64_t(a.y) - b.y);
}

} // namespace

bool fn_bStepCursorForward(tdstJoueur* p_stPlayer, tdstRouteCursor* p_stCursor, const tdstVector3D& stPosition)
{
    if (!g_bRoutesLoaded || !p_stCursor->p_stPoint) return false;
    const tdstRouteBlock* p_stOldBlock = p_stCursor->p_stBlock;
    bool bMoved = false;
    for (int i = 0; i < 64; ++i) {
        tdstRouteCursor stNext = *p_stCursor;
        fn_vStepRouteCursor(&stNext);
        if (stNext.p_stPoint == p_stCursor->p_stPoint) break;
        if (fn_llManhattan(stPosition, stNext.p_stPoint->stPosition) > fn_llManhattan(stPosition, p_stCursor->p_stPoint->stPosition))
            break;
        *p_stCursor = stNext;
        bMoved = true;
    }
    // Another block: the shortcut draw is made again at its branch point.
    if (p_stCursor->p_stBlock != p_stOldBlock && p_stPlayer && p_stPlayer->p_stAIDriver)
        p_stPlayer->p_stAIDriver->bBranchDecided = 0;
    return bMoved;
}

tdstVector3D fn_stLookAhead(tdstJoueur* p_stPlayer, tdfn_vStepCursor pfnStep, int64_t llDistance2)
{
    tdstRouteCursor stCursor = p_stPlayer->stRouteCursor;
    const tdstVector3D& stCar = p_stPlayer->p_stCar->stDynamics.stPosition;
    for (int i = 0; stCursor.p_stPoint && i < 4096; ++i) {
        if (fn_llDistance2(stCar, stCursor.p_stPoint->stPosition) >= llDistance2) break;
        const tdstRoutePoint* p_stOld = stCursor.p_stPoint;
        pfnStep(&stCursor);
        if (stCursor.p_stPoint == p_stOld) break;
    }
    p_stPlayer->stLookAheadCursor = stCursor;
    return stCursor.p_stPoint ? stCursor.p_stPoint->stPosition : stCar;
}

bool fn_bSeatCursorNear(tdstRouteCursor* p_stOut, const tdstVector3D& stPosition, const tdstRouteCursor& stNear, int32_t)
{
    tdstRouteBlock* p_stBlock = stNear.p_stBlock;
    int64_t llBest = int64_t(10000) << 16;
    bool bFound = false;
    for (int b = 0; b < 3 && p_stBlock; ++b, p_stBlock = p_stBlock->p_stNext)
        for (tdstRoutePoint* p = p_stBlock->p_stFirst; p && p <= p_stBlock->p_stLast; ++p) {
            const int64_t ll = std::max(std::llabs(int64_t(p->stPosition.x) - stPosition.x),
                                        std::llabs(int64_t(p->stPosition.y) - stPosition.y));
            if (ll < llBest) {
                llBest = ll;
                *p_stOut = {p_stBlock, p};
                bFound = true;
            }
        }
    return bFound;
}

void fn_vRemoveEngineVoice(int32_t) {}
void fn_vSetRemoteCarry(tdstJoueur*, int32_t) {}
int32_t fn_lSectorObstacles(int32_t, tdstObstacleSphere* a_stOut, int32_t lMax)
{
    int32_t n = 0;
    for (; n < g_stRaceRulesStandIn.lNbObstacles && n < 4 && n < lMax; ++n) a_stOut[n] = g_stRaceRulesStandIn.a_stObstacles[n];
    return n;
}
