// race/routes/routewidth.cpp — the route's narrowest half-widths ahead of a
// cursor, and the lateral offset held inside them.
#include "routewidth.h"

#include "fixmath.h"

#include <algorithm>

namespace {

// Finds how far a car may sit beside its route and limits its lateral offset to that. This walk
// steps a copy of the cursor forward and keeps the smallest distance from a point to its border on
// one side; the left and right wrappers feed fn_bClampedLateralTarget, which subtracts the margins
// and places the target point. The starting point counts even with a window of 0.
int32_t fn_lMinHalfWidth(const tdstRouteCursor* p_stCursor, int32_t lWindow, int32_t lRoute, bool bLeft)
{
    if (!p_stCursor || !p_stCursor->p_stPoint || !p_stCursor->p_stBlock) return 0x7FFFFFFF;
    const int32_t lLength = lRoute >= 0 && lRoute < k_lMaxRoutes ? g_a_stRoutes[lRoute].uwLength : 0;
    const int32_t lStart = p_stCursor->p_stPoint->uwDistance;
    tdstRouteCursor st = *p_stCursor;
    int32_t lMin = 0x7FFFFFFF;
    // On a closed route the wrapped distance peaks at half the length, so with a wider window only
    // this step limit ends the walk.
    for (int32_t i = 0; i < 1024; ++i) {
        const tdstRoutePoint& p = *st.p_stPoint;
        const tdstVector3D& b = bLeft ? p.stLeftBorder : p.stRightBorder;
        lMin = std::min(lMin, fn_lPointDistance(p.stPosition.x, p.stPosition.y, p.stPosition.z, b.x, b.y, b.z));
        const tdstRoutePoint* p_stOld = st.p_stPoint;
        fn_vStepRouteCursor(&st);
        if (st.p_stPoint == p_stOld || fn_lWrappedIndexDistance(st.p_stPoint->uwDistance, lStart, lLength) > lWindow) break;
    }
    return lMin;
}

} // namespace

int32_t fn_lMinLeftHalfWidth(const tdstRouteCursor* p_stCursor, int32_t lWindow, int32_t lRoute)
{
    return fn_lMinHalfWidth(p_stCursor, lWindow, lRoute, true);
}

int32_t fn_lMinRightHalfWidth(const tdstRouteCursor* p_stCursor, int32_t lWindow, int32_t lRoute)
{
    return fn_lMinHalfWidth(p_stCursor, lWindow, lRoute, false);
}

bool fn_bClampedLateralTarget(const tdstRouteCursor& stLookAhead, const tdstRouteCursor& stRoute, int32_t lRoute,
                              int32_t lWindow, const tdstVector3D& stFallback, int32_t* p_lOffset, tdstVector3D* p_stOut)
{
    const tdstRouteCursor& stLook = stLookAhead.p_stPoint ? stLookAhead : stRoute;
    if (!stLook.p_stPoint) {
        *p_stOut = stFallback;
        return false;
    }
    const tdstRoutePoint& P = *stLook.p_stPoint;
    int32_t o = *p_lOffset;
    if (o > 0) {
        const int32_t lMargin = (P.ucLeftEdge & 0x10) ? 100000 : 60000;
        const int32_t m = fn_lMinLeftHalfWidth(&stLook, lWindow, lRoute);
        const int64_t ll = int64_t(m) - FIX_ONE - lMargin;
        // A half-width of 5.0 (327680) less 65536 and 60000 leaves 202144, so an offset of 4.0
        // (262144) is cut to that. Where the road is too narrow the limit becomes 0, which keeps
        // the target from crossing to the other side.
        o = std::min(o, std::max(0, int32_t(ll > 0x7FFFFFFF ? 0x7FFFFFFF : ll)));
    } else if (o < 0) {
        const int32_t lMargin = (P.ucRightEdge & 0x10) ? 100000 : 60000;
        const int32_t m = fn_lMinRightHalfWidth(&stLook, lWindow, lRoute);
        // The right side mirrors the left with negative values, so the limit is a lower bound and
        // at most 0.
        const int64_t ll = -int64_t(m) + FIX_ONE + lMargin;
        o = std::max(o, std::min(0, int32_t(ll < -0x7FFFFFFF ? -0x7FFFFFFF : ll)));
    }
    // The side vector (-dir.y, dir.x, 0) points left.
    const tdstVector3D stSide = {fn_lWrapNeg(P.stDirection.y), P.stDirection.x, 0};
    *p_stOut = {fn_lWrapAdd(P.stPosition.x, fn_lFixMul(stSide.x, o)), fn_lWrapAdd(P.stPosition.y, fn_lFixMul(stSide.y, o)),
                fn_lWrapAdd(P.stPosition.z, fn_lFixMul(stSide.z, o))};
    *p_lOffset = o;
    return true;
}
