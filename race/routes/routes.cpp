// race/routes/routes.cpp — trajectory tables and route-point links.
#include "routes.h"

#include "win32.h"

#include <cstdlib>

// Holds the trajectory tables and the routines that walk, search and link them. Trajectory 0 is
// the reference: a point of another trajectory stores in uwLink the index of a point of trajectory
// 0, and g_a_uwRouteFirstPoints turns such an index into a block by binary search. Both need
// trajectory 0 in its slot first. A cursor pairs a block with a point inside it, and the step
// routines change the two together. The shortcut routines at the end derive branch points, then
// distance indices, then new links from those distances.
tdstRoute g_a_stRoutes[k_lMaxRoutes] = {};
int32_t g_lNbMainRoutes = 0;
int32_t g_lNbShortcuts = 0;
tdstBranchEntry* g_p_stBranchEntries = nullptr;
uint8_t g_ucNbBranchEntries = 0;
bool g_bRoutesLoaded = false;
int32_t g_a_bShortcutOpen[k_lMaxRoutes] = {};
int32_t g_a_lRouteNumbers[k_lMaxRoutes] = {};
std::vector<uint16_t> g_a_uwRouteFirstPoints;

// Nothing is freed; the slots just forget their arrays. The pick table goes back to identity, so
// pick 3 means trajectory 3.
void fn_vClearRoutes()
{
    for (tdstRoute& st : g_a_stRoutes) st = tdstRoute{};
    g_lNbMainRoutes = g_lNbShortcuts = 0;
    g_p_stBranchEntries = nullptr;
    g_ucNbBranchEntries = 0;
    g_bRoutesLoaded = false;
    g_a_uwRouteFirstPoints.clear();
    for (int32_t i = 0; i < k_lMaxRoutes; ++i) g_a_lRouteNumbers[i] = i;
}

// Slot 0 must hold its points before another trajectory is linked, since each point is compared
// with all of them; while slot 0 is empty the links stay 0.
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
        stPoint.uwLink = 0;
        for (int32_t j = 0; j < stMain.lNbPoints; ++j) {
            // The differences are taken in 64 bits so that coordinates far apart cannot wrap. For
            // a point at (10.0, 4.0), main points at (13.0, 4.0) and (10.0, 8.0) give 3.0 and 4.0,
            // so the first one is linked.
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

// The table is emptied before the check, so without trajectory 0 a later block search finds no
// block and returns -1. The entries must ascend for that search, which means blocks stored in
// point order.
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
    return fn_lBlockFromPointIndexIn(lPoint, 0, int32_t(g_a_uwRouteFirstPoints.size()) - 1);
}

// Binary search for the last block that starts at or before lPoint. With first points 0, 10, 25,
// 40 and lPoint 30, the middle is block 1, then block 2, each kept in lLast; the bounds meet at
// block 3, which starts at 40, so lLast 2 is returned.
int32_t fn_lBlockFromPointIndexIn(int32_t lPoint, int32_t lLow, int32_t lHigh)
{
    const std::vector<uint16_t>& a_uw = g_a_uwRouteFirstPoints;
    if (lLow < 0) lLow = 0;
    if (lHigh > int32_t(a_uw.size()) - 1) lHigh = int32_t(a_uw.size()) - 1;
    if (lLow > lHigh) return -1;
    int32_t lLast = lLow;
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
    // The block where the bounds met has not been compared yet, hence this last test. A point
    // before the first block searched yields that block, and one past the end yields the highest
    // block.
    return lPoint >= a_uw[size_t(lLow)] ? lLow : lLast;
}

// The points of a block lie next to each other in memory, so a plain increment is enough up to
// p_stLast, which is itself part of the block. A caller recognises the end of an open route by the
// point not having changed.
void fn_vStepRouteCursor(tdstRouteCursor* p_stCursor)
{
    if (!p_stCursor || !p_stCursor->p_stBlock || !p_stCursor->p_stPoint) return;
    tdstRouteBlock* p_stBlock = p_stCursor->p_stBlock;
    if (p_stCursor->p_stPoint < p_stBlock->p_stLast) {
        ++p_stCursor->p_stPoint;
    } else if (p_stBlock->p_stNext && p_stBlock->p_stNext->p_stFirst) {
        p_stCursor->p_stBlock = p_stBlock->p_stNext;
        p_stCursor->p_stPoint = p_stBlock->p_stNext->p_stFirst;
    }
}

void fn_vStepRouteCursorBack(tdstRouteCursor* p_stCursor)
{
    if (!p_stCursor || !p_stCursor->p_stBlock || !p_stCursor->p_stPoint) return;
    tdstRouteBlock* p_stBlock = p_stCursor->p_stBlock;
    if (p_stCursor->p_stPoint > p_stBlock->p_stFirst) {
        --p_stCursor->p_stPoint;
    } else if (p_stBlock->p_stPrevious && p_stBlock->p_stPrevious->p_stLast) {
        p_stCursor->p_stBlock = p_stBlock->p_stPrevious;
        p_stCursor->p_stPoint = p_stBlock->p_stPrevious->p_stLast;
    }
}

// lPoint counts from the start of the block, not of the route. The cursor is written only after
// all checks have passed, so a refused call leaves it as it was.
bool fn_bSetRouteCursor(tdstRouteCursor* p_stCursor, int32_t lRoute, int32_t lBlock, int32_t lPoint)
{
    if (!p_stCursor || lRoute < 0 || lRoute >= k_lMaxRoutes) return false;
    const tdstRoute& stRoute = g_a_stRoutes[lRoute];
    if (!stRoute.p_stBlocks || lBlock < 0 || lBlock >= stRoute.lNbBlocks) return false;
    tdstRouteBlock* p_stBlock = &stRoute.p_stBlocks[lBlock];
    if (!p_stBlock->p_stFirst || lPoint < 0 || lPoint >= p_stBlock->ucNbPoints) return false;
    p_stCursor->p_stBlock = p_stBlock;
    p_stCursor->p_stPoint = p_stBlock->p_stFirst + lPoint;
    return true;
}

namespace {

// Index of an element within an array of n, -1 outside it.
template <class T> int32_t fn_lIndexIn(const T* p, const T* a, int32_t n)
{
    // The range test also tells trajectories apart: a point or block belonging to another slot's
    // array gives -1.
    return a && p && p >= a && p < a + n ? int32_t(p - a) : -1;
}

} // namespace

int32_t fn_lRoutePointIndex(int32_t lRoute, const tdstRoutePoint* p_stPoint)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return -1;
    return fn_lIndexIn(p_stPoint, g_a_stRoutes[lRoute].p_stPoints, g_a_stRoutes[lRoute].lNbPoints);
}

int32_t fn_lRouteBlockIndex(int32_t lRoute, const tdstRouteBlock* p_stBlock)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return -1;
    return fn_lIndexIn(p_stBlock, g_a_stRoutes[lRoute].p_stBlocks, g_a_stRoutes[lRoute].lNbBlocks);
}

namespace {

int64_t fn_llMaxNorm(const tdstVector3D& a, const tdstVector3D& b)
{
    const int64_t llDx = std::llabs(int64_t(a.x) - b.x), llDy = std::llabs(int64_t(a.y) - b.y);
    return llDx > llDy ? llDx : llDy;
}

// Sign of (to - from) . direction in the horizontal plane.
int64_t fn_llAlong(const tdstVector3D& stFrom, const tdstVector3D& stTo, const tdstVector3D& stDirection)
{
    // The products are not scaled back to fixed point, so use the sign and not the size. Positive
    // means stTo lies ahead of stFrom.
    return (int64_t(stTo.x) - stFrom.x) * stDirection.x + (int64_t(stTo.y) - stFrom.y) * stDirection.y;
}

// The block of a trajectory holding a point and the point's index in it.
tdstRouteBlock* fn_p_stBlockHolding(const tdstRoute& stRoute, const tdstRoutePoint* p_stPoint, int32_t* p_lIndex)
{
    for (int32_t b = 0; b < stRoute.lNbBlocks; ++b) {
        tdstRouteBlock& stBlock = stRoute.p_stBlocks[b];
        // Both ends are inclusive because p_stLast is the block's last point, not one past it.
        if (stBlock.p_stFirst && p_stPoint >= stBlock.p_stFirst && p_stPoint <= stBlock.p_stLast) {
            *p_lIndex = int32_t(p_stPoint - stBlock.p_stFirst);
            return &stBlock;
        }
    }
    return nullptr;
}

// Nearest point of a trajectory behind (lSide < 0) or ahead (lSide > 0) of
// a reference point, within 10000.0.
const tdstRoutePoint* fn_p_stNearestOnSide(const tdstRoute& stRoute, const tdstRoutePoint& stReference, int32_t lSide)
{
    const tdstRoutePoint* p_stBest = nullptr;
    int64_t llBest = int64_t(10000) << 16;
    for (int32_t i = 0; i < stRoute.lNbPoints; ++i) {
        const tdstRoutePoint& st = stRoute.p_stPoints[i];
        const int64_t llAlong = fn_llAlong(stReference.stPosition, st.stPosition, stReference.stDirection);
        // A point exactly level with the reference counts as neither behind nor ahead and is
        // skipped for both sides.
        if ((lSide < 0 && llAlong >= 0) || (lSide > 0 && llAlong <= 0)) continue;
        const int64_t ll = fn_llMaxNorm(st.stPosition, stReference.stPosition);
        if (ll < llBest) {
            llBest = ll;
            p_stBest = &st;
        }
    }
    return p_stBest;
}

// The counts must be above zero because the callers index the last point and last block with count
// - 1.
bool fn_bShortcutLoaded(int32_t lShortcut)
{
    return lShortcut >= k_lFirstShortcut && lShortcut < k_lMaxRoutes && g_a_stRoutes[lShortcut].p_stPoints &&
           g_a_stRoutes[lShortcut].lNbPoints > 0 && g_a_stRoutes[lShortcut].lNbBlocks > 0;
}

} // namespace

// With length 100, indices 95 and 5 differ by 90 directly but by 10 across the start, so 10 is
// returned. Both indices should lie within 0 to lLength; a direct gap above the length would come
// out negative.
int32_t fn_lWrappedIndexDistance(int32_t a, int32_t b, int32_t lLength)
{
    const int32_t d = std::abs(a - b);
    return lLength > 0 && lLength - d < d ? lLength - d : d;
}

void fn_vCalculateShortcutBranchPoints(int32_t lShortcut, tdstShortcutBranch a_stBranches[k_lMaxMainRoutes])
{
    for (int32_t m = 0; m < k_lMaxMainRoutes; ++m) a_stBranches[m] = tdstShortcutBranch{};
    if (!fn_bShortcutLoaded(lShortcut)) return;
    const tdstRoute& stShortcut = g_a_stRoutes[lShortcut];
    const tdstRouteBlock& stLastBlock = stShortcut.p_stBlocks[stShortcut.lNbBlocks - 1];
    const tdstRoutePoint& stFirst = stShortcut.p_stPoints[0];
    const tdstRoutePoint& stLast = stShortcut.p_stPoints[stShortcut.lNbPoints - 1];
    for (int32_t m = 0; m < g_lNbMainRoutes && m < k_lMaxMainRoutes; ++m) {
        const tdstRoute& stMain = g_a_stRoutes[m];
        // g_lNbMainRoutes counts the trajectories in the file, including those not kept, whose
        // slots have no arrays. Their results stay empty and no message is shown.
        if (!stMain.p_stPoints || !stMain.p_stBlocks) continue;
        tdstShortcutBranch& st = a_stBranches[m];
        if (const tdstRoutePoint* p_st = fn_p_stNearestOnSide(stMain, stFirst, -1))
            st.p_stOutBlock = fn_p_stBlockHolding(stMain, p_st, &st.lOutPoint);
        if (!st.p_stOutBlock)
            MessageBoxA(nullptr, "fn_vCalculateShortcutBranchPoints did not find an outBranch to a shortcut!!",
                        "Graphe_t", MB_OK);
        if (const tdstRoutePoint* p_st = fn_p_stNearestOnSide(stMain, stLast, 1))
            st.p_stInBlock = fn_p_stBlockHolding(stMain, p_st, &st.lInPoint);
        if (!st.p_stInBlock) {
            MessageBoxA(nullptr, "fn_vCalculateShortcutBranchPoints did not find an inBranch for a shortcut!!",
                        "Graphe_t", MB_OK);
            continue;
        }
        // The rejoin entry for this main trajectory, when the list has one.
        tdstBranchEntry* p_stEntry = stLastBlock.p_stBranches ? stLastBlock.p_stBranches + m : nullptr;
        // Entry m of the list is expected to belong to main trajectory m, so it is rewritten only
        // if it lies inside the branch table and names that trajectory. The point index must also
        // fit the entry's 8 bits; otherwise the entry keeps its old target.
        if (p_stEntry && g_p_stBranchEntries && p_stEntry < g_p_stBranchEntries + g_ucNbBranchEntries &&
            p_stEntry->ucRoute == m && st.lInPoint <= 255) {
            p_stEntry->p_stTarget = st.p_stInBlock;
            p_stEntry->ucPoint = uint8_t(st.lInPoint);
        }
    }
}

// Relies on the last point's uwLink from an earlier linking. Distances run down along the driving
// direction, so the walk from the last point to the first counts up.
void fn_vRecomputeShortcutDistances(int32_t lShortcut)
{
    if (!fn_bShortcutLoaded(lShortcut)) return;
    const tdstRoute& stMain = g_a_stRoutes[0];
    tdstRoute& stShortcut = g_a_stRoutes[lShortcut];
    const tdstRoutePoint& stLast = stShortcut.p_stPoints[stShortcut.lNbPoints - 1];
    if (!stMain.p_stPoints || stLast.uwLink >= stMain.lNbPoints) return;
    const int32_t lLength = stMain.uwLength;
    int32_t lDistance = stMain.p_stPoints[stLast.uwLink].uwDistance;
    for (int32_t i = stShortcut.lNbPoints - 1; i >= 0; --i) {
        stShortcut.p_stPoints[i].uwDistance = uint16_t(lDistance);
        ++lDistance;
        // The wrap happens only above the length: with length 100 and a last point at 99, the
        // points before it get 100, then 1, then 2.
        if (lLength > 0 && lDistance > lLength) lDistance -= lLength;
    }
}

// Position plays no part here, only uwDistance, so the distances must be current. On equal gaps
// the first main point wins, because only a smaller gap replaces it.
void fn_vRelinkShortcutByDistance(int32_t lShortcut)
{
    if (!fn_bShortcutLoaded(lShortcut)) return;
    const tdstRoute& stMain = g_a_stRoutes[0];
    if (!stMain.p_stPoints || stMain.lNbPoints <= 0) return;
    tdstRoute& stShortcut = g_a_stRoutes[lShortcut];
    for (int32_t i = 0; i < stShortcut.lNbPoints; ++i) {
        tdstRoutePoint& st = stShortcut.p_stPoints[i];
        int32_t lBest = 0x7FFFFFFF;
        for (int32_t j = 0; j < stMain.lNbPoints; ++j) {
            const int32_t d = fn_lWrappedIndexDistance(st.uwDistance, stMain.p_stPoints[j].uwDistance, stMain.uwLength);
            if (d < lBest) {
                lBest = d;
                st.uwLink = uint16_t(j);
            }
        }
    }
}

void fn_vRebuildShortcutGeometry()
{
    for (int32_t s = k_lFirstShortcut; s < k_lFirstShortcut + g_lNbShortcuts && s < k_lMaxRoutes; ++s) {
        if (!fn_bShortcutLoaded(s)) continue;
        tdstShortcutBranch a_stBranches[k_lMaxMainRoutes];
        fn_vCalculateShortcutBranchPoints(s, a_stBranches);
        // The distances start from the last point's old link, and the relinking then replaces all
        // links using those distances. Swapping the two calls would link by outdated distances.
        fn_vRecomputeShortcutDistances(s);
        fn_vRelinkShortcutByDistance(s);
    }
}
