// race/routes/routecursor.cpp — seating a route cursor near a point, and
// the main-trajectory distance of a cursor's point.
#include "routecursor.h"

#include <algorithm>
#include <cstdlib>

namespace {

// max(|dx|, |dy|) in whole units, held to 16 bits.
int32_t fn_lWholeDistance(const tdstRoutePoint* p, int32_t x, int32_t y)
{
    // The difference is taken in 64 bits because two 32-bit coordinates can lie further apart than
    // 32 bits hold. The shift drops the fraction, so points less than a unit apart can tie, and
    // the searches below then keep the first one scanned.
    const int64_t ll = std::max(std::llabs(int64_t(p->stPosition.x) - x), std::llabs(int64_t(p->stPosition.y) - y)) >> 16;
    // The cap of 65535 lies above the search limits of 65000 and 10000, so a capped distance can't
    // win.
    return int32_t(std::min<int64_t>(ll, 0xFFFF));
}

} // namespace

int32_t fn_lMainDistanceOf(const tdstRoutePoint* p_stPoint)
{
    const tdstRoute& M = g_a_stRoutes[0];
    if (!p_stPoint || !M.p_stPoints || p_stPoint->uwLink >= M.lNbPoints) return 0;
    return M.p_stPoints[p_stPoint->uwLink].uwDistance;
}

bool fn_lFindNearestRoutePoint(const tdstVector3D& P, tdstRouteCursor* p_stCursor, tdstRouteBlock* a_stBlocks, int32_t lCount)
{
    // Past this check the cursor is set to block 0 before the search, so even a false result can
    // move it.
    if (!a_stBlocks || lCount <= 0) return false;
    *p_stCursor = {&a_stBlocks[0], a_stBlocks[0].p_stFirst};
    int32_t n = -1, lBest = 65000;
    for (int32_t i = 0; i < lCount; ++i) {
        if (!a_stBlocks[i].p_stFirst) continue;
        const int32_t d = fn_lWholeDistance(a_stBlocks[i].p_stFirst, P.x, P.y);
        if (d < lBest) {
            lBest = d;
            n = i;
        }
    }
    if (n < 0) return false;
    lBest = 65000;
    bool bFound = false;
    // A position near the end of block 3 can be closer to the first point of block 4, so the block
    // before the pick is scanned too. For block 0 the scan doesn't wrap to the last block.
    for (int32_t i = std::max(n - 1, 0); i <= n; ++i)
        for (tdstRoutePoint* p = a_stBlocks[i].p_stFirst; p && p <= a_stBlocks[i].p_stLast; ++p) {
            const int32_t d = fn_lWholeDistance(p, P.x, P.y);
            if (d < lBest) {
                lBest = d;
                *p_stCursor = {&a_stBlocks[i], p};
                bFound = true;
            }
        }
    return bFound;
}

bool fn_bFindNearestRoutePoint(const tdstVector3D& P, tdstRouteCursor* p_stCursor, int32_t lRoute)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return false;
    return fn_lFindNearestRoutePoint(P, p_stCursor, g_a_stRoutes[lRoute].p_stBlocks, g_a_stRoutes[lRoute].lNbBlocks);
}

void fn_vSeatCursorOnRoute(const tdstVector3D& P, tdstRouteCursor* p_stCursor, int32_t lRoute)
{
    if (!g_bRoutesLoaded || lRoute < 0 || lRoute >= k_lMaxRoutes) return;
    // The result is dropped, so a failed search on existing blocks leaves the cursor on block 0.
    fn_lFindNearestRoutePoint(P, p_stCursor, g_a_stRoutes[lRoute].p_stBlocks, g_a_stRoutes[lRoute].lNbBlocks);
}

void fn_vSeatCursorFullScan(const tdstVector3D& P, tdstRouteCursor* p_stCursor, int32_t lRoute)
{
    if (!g_bRoutesLoaded || lRoute < 0 || lRoute >= k_lMaxRoutes) return;
    const tdstRoute& R = g_a_stRoutes[lRoute];
    // In whole units. With no point nearer than this the cursor keeps its old seat.
    int32_t lBest = 10000;
    for (int32_t b = 0; b < R.lNbBlocks; ++b)
        for (tdstRoutePoint* p = R.p_stBlocks[b].p_stFirst; p && p <= R.p_stBlocks[b].p_stLast; ++p) {
            const int32_t d = fn_lWholeDistance(p, P.x, P.y);
            if (d < lBest) {
                lBest = d;
                *p_stCursor = {&R.p_stBlocks[b], p};
            }
        }
}

void fn_vSeatCursorNearBlock(tdstRouteCursor* p_stCursor, int32_t x, int32_t y, tdstRouteBlock** p_p_stHint, int32_t lRoute)
{
    if (!g_bRoutesLoaded || lRoute < 0 || lRoute >= k_lMaxRoutes || !p_p_stHint || !*p_p_stHint) return;
    const tdstRoute& R = g_a_stRoutes[lRoute];
    tdstRouteBlock* p_stBlock = *p_p_stHint;
    tdstRouteBlock* p_stChosen = nullptr;
    int32_t lBest = 10000;
    // Tries the hint and the two blocks after it in array order, wrapping at the end: with 10
    // blocks and hint 9 that is 9, 0 and 1.
    for (int32_t i = 0; i < 3 && p_stBlock; ++i) {
        if (p_stBlock->p_stFirst) {
            const int32_t d = fn_lWholeDistance(p_stBlock->p_stFirst, x, y);
            if (d < lBest) {
                lBest = d;
                p_stChosen = p_stBlock;
            }
        }
        const bool bLast = R.p_stBlocks && p_stBlock == &R.p_stBlocks[R.lNbBlocks - 1];
        p_stBlock = bLast ? R.p_stBlocks : p_stBlock + 1;
        // A hint from another route's array ends the walk here instead of running on outside this
        // route's blocks.
        if (R.p_stBlocks && (p_stBlock < R.p_stBlocks || p_stBlock >= R.p_stBlocks + R.lNbBlocks)) p_stBlock = nullptr;
    }
    // Hint and cursor both stay as they were when no first point is near enough.
    if (!p_stChosen) return;
    *p_p_stHint = p_stChosen;
    lBest = 10000;
    for (tdstRoutePoint* p = p_stChosen->p_stFirst; p && p <= p_stChosen->p_stLast; ++p) {
        const int32_t d = fn_lWholeDistance(p, x, y);
        if (d < lBest) {
            lBest = d;
            *p_stCursor = {p_stChosen, p};
        }
    }
}
