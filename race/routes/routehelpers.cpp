// race/routes/routehelpers.cpp — route comparisons, cursor walks and
// look-ahead distances.
#include "routehelpers.h"

#include "routewidth.h"
#include "fixmath.h"
#include "geometry.h"
#include "object3d.h"
#include "sector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Compares places along a route, moves cursors, and works out look-ahead, lateral room and walls
// in the way. Order tests reduce blocks and cursors to points and compare the gap both ways round
// the lap; points off the given route go through their links to trajectory 0, so the links must be
// set first. Walks step a copy of the cursor, bounded by the longest route's point count, and
// write the result at the end. The wall test stands apart and reads the sectors' faces.
bool fn_bOnRoute(int32_t lRoute, const tdstRoutePoint* p)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes || !p) return false;
    const tdstRoute& R = g_a_stRoutes[lRoute];
    return R.p_stPoints && p >= R.p_stPoints && p < R.p_stPoints + R.lNbPoints;
}

// A walk's bound: the most points any route holds, so a walk never runs
// more than one lap.
int32_t fn_lLapBound()
{
    int32_t n = 0;
    for (const tdstRoute& R : g_a_stRoutes) n = std::max(n, R.lNbPoints);
    return n > 0 ? n : 1;
}

int32_t fn_lManhattan2D(const tdstVector3D& a, const tdstVector3D& b)
{
    const int64_t d = std::llabs(int64_t(a.x) - b.x) + std::llabs(int64_t(a.y) - b.y);
    return int32_t(std::min<int64_t>(d, INT32_MAX));
}

// One point forward or back; false at the end of a route.
bool fn_bStepCursor(tdstRouteCursor& st, bool bForward)
{
    const tdstRoutePoint* p_stBefore = st.p_stPoint;
    if (bForward) fn_vStepRouteCursor(&st);
    else fn_vStepRouteCursorBack(&st);
    return st.p_stPoint != p_stBefore;
}

} // namespace

// Gap in index units going forward from P to Q. The index falls along the driving direction, so
// this is P minus Q, plus the length when Q lies past the wrap: with length 1000, P 100 and Q 950
// give 150, while Q to P gives 850.
uint16_t fn_uwRouteIndexGap(int32_t lRoute, const tdstRoutePoint* p_stP, const tdstRoutePoint* p_stQ)
{
    if (!p_stP || !p_stQ) return 0;
    // One point off the route moves both to trajectory 0, since indices of different routes don't
    // compare. lRoute follows, so that the wrap uses the matching length.
    if (!fn_bOnRoute(lRoute, p_stP) || !fn_bOnRoute(lRoute, p_stQ)) {
        // Compared on the main route through the points' links.
        const tdstRoute& M = g_a_stRoutes[0];
        if (!M.p_stPoints || p_stP->uwLink >= M.lNbPoints || p_stQ->uwLink >= M.lNbPoints) return 0;
        p_stP = M.p_stPoints + p_stP->uwLink;
        p_stQ = M.p_stPoints + p_stQ->uwLink;
        lRoute = 0;
    }
    const uint16_t L = g_a_stRoutes[lRoute].uwLength;
    return p_stP->uwDistance >= p_stQ->uwDistance ? uint16_t(p_stP->uwDistance - p_stQ->uwDistance)
                                                   : uint16_t(L - p_stQ->uwDistance + p_stP->uwDistance);
}

// P is before Q when the way forward to Q is the shorter one. Equal points and points exactly half
// a lap apart are before in neither order, and a null point gives false.
bool fn_bIsRoutePointBefore(int32_t lRoute, const tdstRoutePoint* p_stP, const tdstRoutePoint* p_stQ)
{
    return fn_uwRouteIndexGap(lRoute, p_stP, p_stQ) < fn_uwRouteIndexGap(lRoute, p_stQ, p_stP);
}

bool fn_bIsRouteBlockBefore(int32_t lRoute, const tdstRouteBlock* p_stA, const tdstRouteBlock* p_stB)
{
    return p_stA && p_stB && fn_bIsRoutePointBefore(lRoute, p_stA->p_stFirst, p_stB->p_stFirst);
}

bool fn_bIsRoutePositionBefore(int32_t lRoute, const tdstRouteCursor* p_stA, const tdstRouteCursor* p_stB)
{
    return p_stA && p_stB && fn_bIsRoutePointBefore(lRoute, p_stA->p_stPoint, p_stB->p_stPoint);
}

int32_t fn_lDistanceToRoutePoint(const tdstVector3D& stPosition, const tdstRoutePoint* p_stPoint)
{
    if (!p_stPoint) return 0;
    const tdstVector3D& K = p_stPoint->stPosition;
    return fn_lPointDistance(stPosition.x, stPosition.y, stPosition.z, K.x, K.y, K.z);
}

// Mode 1 moves the cursor to the last point that isn't ahead of the position; other modes follow
// the falling distance. On false the caller's cursor is unchanged, whether the walk failed or
// found nothing better.
bool fn_bAdvanceRouteCursor(tdstRouteCursor* p_stCursor, const tdstVector3D& stPosition, int32_t lMode)
{
    if (!g_bRoutesLoaded || !p_stCursor || !p_stCursor->p_stBlock || !p_stCursor->p_stPoint) return false;
    const int32_t lBound = fn_lLapBound();
    tdstRouteCursor stWalk = *p_stCursor, stLast = *p_stCursor;
    if (lMode == 1) {
        auto fn_bAhead = [&](const tdstRoutePoint* K) {
            // Projects the offset to K onto K's own direction; a positive value means the position
            // hasn't passed K yet.
            const int64_t d = ((int64_t(K->stPosition.x) - stPosition.x) * K->stDirection.x +
                               (int64_t(K->stPosition.y) - stPosition.y) * K->stDirection.y) >> 16;
            return d > 0;
        };
        for (int32_t i = 0; i < lBound; ++i) {
            fn_vStepRouteCursor(&stWalk);
            // In mode 1 the route's end is a failure and drops the progress made; the other modes
            // keep the point reached there.
            if (stWalk.p_stPoint == stLast.p_stPoint || stWalk.p_stPoint == p_stCursor->p_stPoint) return false;
            if (fn_bAhead(stWalk.p_stPoint)) break;
            stLast = stWalk;
        }
    } else {
        int32_t D = fn_lManhattan2D(stPosition, stWalk.p_stPoint->stPosition);
        for (int32_t i = 0; i < lBound; ++i) {
            tdstRouteCursor stNext = stWalk;
            fn_vStepRouteCursor(&stNext);
            if (stNext.p_stPoint == stWalk.p_stPoint) break;
            if (stNext.p_stPoint == p_stCursor->p_stPoint) return false;
            const int32_t N = fn_lManhattan2D(stPosition, stNext.p_stPoint->stPosition);
            // Within 3.0 the walk goes on even when the distance grows. Distances 10, 6, 2, 2.5, 4
            // end on 2.5, as 4 is neither under 3 nor under 2.5.
            if (!(N < 3 * FIX_ONE || N < D)) break;
            D = N;
            stWalk = stNext;
        }
        stLast = stWalk;
    }
    if (stLast.p_stPoint == p_stCursor->p_stPoint) return false;
    *p_stCursor = stLast;
    return true;
}

// Walks to the first point at least lDistance from stPosition, measured in 2D and not along the
// route. At a route's end the last point is given even if it is nearer.
void fn_vRouteCursorAtDistance(const tdstRouteCursor* p_stCursor, const tdstVector3D& stPosition,
                               tdstRouteCursor* p_stOut, int32_t lDistance, bool bForward)
{
    if (!p_stCursor || !p_stOut || !p_stCursor->p_stPoint) return;
    tdstRouteCursor st = *p_stCursor;
    const int32_t lBound = fn_lLapBound();
    for (int32_t i = 0; i < lBound; ++i) {
        if (!fn_bStepCursor(st, bForward)) break;   // the route's end
        const tdstVector3D& K = st.p_stPoint->stPosition;
        const bool bNear = fn_lNorm2D(K.x - stPosition.x, K.y - stPosition.y) < lDistance;
        if (!bNear && st.p_stPoint != p_stCursor->p_stPoint) break;
    }
    *p_stOut = st;
}

// Stops short of lDistance along the route and returns what is left over, in 16.16. With points 3
// indices apart and lDistance 10.0, the gaps run 3, 6, 9, 12; the walk stops at 12, steps back to
// 9 and returns 1.0.
int32_t fn_lStepRouteByGap(int32_t lRoute, const tdstRouteCursor* p_stCursor, tdstRouteCursor* p_stOut,
                           int32_t lDistance, bool bForward)
{
    if (!p_stCursor || !p_stOut || !p_stCursor->p_stPoint) return -1;
    const tdstRoutePoint* S = p_stCursor->p_stPoint;
    const int32_t L = lRoute >= 0 && lRoute < k_lMaxRoutes ? g_a_stRoutes[lRoute].uwLength : 0;
    auto fn_lGap = [&](const tdstRoutePoint* P) {
        const int32_t d = std::abs(int32_t(S->uwDistance) - int32_t(P->uwDistance));
        // Takes the shorter way round: with length 1000, indices 950 and 50 differ by 900 but lie
        // 100 apart. If the length isn't above the difference, the plain difference stands.
        return std::min(d, L - d > 0 ? L - d : d);
    };
    if (lDistance <= 0) {
        *p_stOut = *p_stCursor;
        return 0;
    }
    tdstRouteCursor st = *p_stCursor;
    const int32_t lBound = fn_lLapBound();
    for (int32_t i = 0; i < lBound; ++i) {
        if (!fn_bStepCursor(st, bForward)) break;
        // Scaled in 64 bits, because an index gap of 32768 or more overflows 32 bits in 16.16.
        if (st.p_stPoint != S && int64_t(fn_lGap(st.p_stPoint)) * 65536 >= lDistance) break;
    }
    if (bForward) fn_vStepRouteCursorBack(&st);
    else fn_vStepRouteCursor(&st);
    *p_stOut = st;
    return int32_t(int64_t(lDistance) - int64_t(fn_lGap(st.p_stPoint)) * 65536);
}

void fn_vGetRouteLateralRoom(const tdstRouteCursor* p_stCursor, const tdstVector3D& stPosition, int32_t* p_lLeft,
                             int32_t* p_lRight, int32_t* p_lOffset)
{
    if (!p_stCursor || !p_stCursor->p_stPoint) return;
    const tdstRoutePoint& K = *p_stCursor->p_stPoint;
    const int64_t l = ((int64_t(stPosition.x) - K.stPosition.x) * -K.stDirection.y +
                       (int64_t(stPosition.y) - K.stPosition.y) * K.stDirection.x) >> 16;
    const int32_t lOffset = int32_t(l);
    if (p_lOffset) *p_lOffset = lOffset;
    // Quarter units shifted by 14 become 16.16. The offset is positive to the left: with 20 (5.0)
    // on both sides, an offset of 2.0 leaves 3.0 on the left and 7.0 on the right. Past the road's
    // edge the room goes negative.
    if (p_lLeft) *p_lLeft = (int32_t(K.ucLeftRoad) << 14) - lOffset;
    if (p_lRight) *p_lRight = (int32_t(K.ucRightRoad) << 14) + lOffset;
}

int32_t fn_lCurveLookAheadDistance(int32_t lKind, int32_t lSpeed, bool bOffRoad, int32_t lStep)
{
    // The sign is dropped, so reversing looks as far as driving forward. For v = 5.0 kinds 0 to 3
    // give 32.0, 18.0, 14.0 and 17.0; off the road kinds 0 and 1 add 5.0.
    const int32_t v = fn_lFixMul(lStep, lSpeed < 0 ? -lSpeed : lSpeed);
    switch (lKind) {
    case 0: return 4 * v + 12 * FIX_ONE + (bOffRoad ? 5 * FIX_ONE : 0);
    case 1: return 2 * v + 8 * FIX_ONE + (bOffRoad ? 5 * FIX_ONE : 0);
    case 2: return 2 * v + 4 * FIX_ONE;
    case 3: return 3 * v + 2 * FIX_ONE;
    default: return 0;
    }
}

int32_t fn_lCursorLookAheadDistance(const tdstRouteCursor* p_stCursor, int32_t lSpeed, bool bOffRoad, int32_t lStep)
{
    return fn_lCurveLookAheadDistance(p_stCursor ? fn_lBlockCurveKind(p_stCursor->p_stBlock) : 0, lSpeed, bOffRoad,
                                      lStep);
}

// Highest curve kind from the block of p_stFrom up to, but not including, that of p_stTo. Gives -1
// when both are the same block or the target is half a lap or more ahead, which counts as not
// before.
int32_t fn_lMaxCurveKindBefore(int32_t lRoute, const tdstRouteCursor* p_stFrom, const tdstRouteCursor* p_stTo)
{
    if (!p_stFrom || !p_stTo) return -1;
    const tdstRouteBlock* p_stFirst = p_stFrom->p_stBlock;
    const bool bShortcut = lRoute >= k_lFirstShortcut && lRoute < k_lMaxRoutes;
    // On a shortcut the walk also stops at its last block, which isn't counted.
    const tdstRouteBlock* p_stEnd = bShortcut && g_a_stRoutes[lRoute].p_stBlocks && g_a_stRoutes[lRoute].lNbBlocks > 0
                                        ? g_a_stRoutes[lRoute].p_stBlocks + g_a_stRoutes[lRoute].lNbBlocks - 1
                                        : nullptr;
    int32_t lMax = -1;
    const tdstRouteBlock* p_stBlock = p_stFirst;
    for (int32_t i = 0; p_stBlock && i < fn_lLapBound(); ++i) {
        if (p_stBlock == p_stEnd || !fn_bIsRouteBlockBefore(lRoute, p_stBlock, p_stTo->p_stBlock)) break;
        lMax = std::max(lMax, fn_lBlockCurveKind(p_stBlock));
        p_stBlock = p_stBlock->p_stNext;
        if (p_stBlock == p_stFirst) break;
    }
    return lMax;
}

void fn_vRotate2D(const tdstVector3D& stIn, int32_t lAngle, tdstVector3D& stOut)
{
    // The angle is in 16.16 radians, and a positive one turns from +y towards +x: a quarter turn
    // takes (1, 0) to about (0, -1).
    const double a = lAngle / 65536.0, c = std::cos(a), s = std::sin(a);
    // Copied first because the in-place version passes one vector as both input and output.
    const tdstVector3D v = stIn;
    stOut = {int32_t(v.x * c + v.y * s), int32_t(v.y * c - v.x * s), v.z};
}

void fn_vRotate2DInPlace(tdstVector3D& stVector, int32_t lAngle) { fn_vRotate2D(stVector, lAngle, stVector); }

bool fn_bIsLeftOf2D(const tdstVector3D& a, const tdstVector3D& b)
{
    // True when b lies counter-clockwise from a; parallel vectors give 0 and count as left.
    return (int64_t(a.x) * b.y - int64_t(a.y) * b.x) >= 0;
}

int32_t fn_lRouteLateralTarget(int32_t lRoute, const tdstRouteCursor* p_stCursor, int32_t lOffset, tdstVector3D* p_stOut,
                               int32_t lWindow)
{
    if (!p_stCursor || !p_stCursor->p_stPoint) return 0;
    // Keeps the target 1.0 inside the half-width found for lWindow. Offset 6.0 with a width of 5.0
    // becomes 4.0; a width under 1.0 gives 0 and not a target across the centre line.
    if (lOffset > 0)
        lOffset = std::max(0, std::min(lOffset, fn_lMinLeftHalfWidth(p_stCursor, lWindow, lRoute) - FIX_ONE));
    else if (lOffset < 0)
        lOffset = std::min(0, std::max(lOffset, -(fn_lMinRightHalfWidth(p_stCursor, lWindow, lRoute) - FIX_ONE)));
    const tdstRoutePoint& K = *p_stCursor->p_stPoint;
    if (p_stOut)
        *p_stOut = {K.stPosition.x + fn_lFixMul(-K.stDirection.y, lOffset),
                    K.stPosition.y + fn_lFixMul(K.stDirection.x, lOffset), K.stPosition.z};
    return lOffset;
}

namespace {

constexpr int32_t k_lWallMargin = 150000;
constexpr int32_t k_lWallReach = 8 * FIX_ONE;
constexpr uint32_t k_ulObstacleFaceBits = 0x90;   // flag byte bits 4 and 7

// A face is in the way when it has an obstacle bit, P is near its outline in XY and near its
// plane, the height test meets it, and u runs against its normal. A face approached from behind
// doesn't block.
template <typename tdFace>
bool fn_bFaceInTheWay(const tdFace& F, bool bQuad, const tdstVertex3D* V, int32_t lNbVertices, const tdstVector3D& P,
                      const tdstVector3D& u, int32_t r)
{
    if (!(F.ulFlags & k_ulObstacleFaceBits)) return false;
    const int iCorners = bQuad ? 4 : 3;
    for (int i = 0; i < iCorners; ++i)
        if (F.a_uwVertex[i] >= lNbVertices) return false;
    const uint32_t ul01 = uint32_t(F.a_uwVertex[0]) | uint32_t(F.a_uwVertex[1]) << 16;
    const uint32_t ul23 = uint32_t(F.a_uwVertex[2]) | uint32_t(bQuad ? F.a_uwVertex[3] : 0) << 16;
    // Summed in 64 bits and capped, as a large r plus the margin could overflow.
    const int32_t lMargin = int32_t(std::min<int64_t>(int64_t(r) + k_lWallMargin, INT32_MAX));
    const bool bNear = bQuad ? fn_bPointNearQuadXY(lMargin, P, ul01, ul23, V)
                             : fn_bPointNearTriangleXY(lMargin, P, ul01, ul23, V);
    if (!bNear) return false;
    const tdstVertex3D& A = V[F.a_uwVertex[0]];
    const tdstVector3D d = {P.x - A.x, P.y - A.y, P.z - A.z};
    const int64_t h = (int64_t(d.x) * F.stNormal.x + int64_t(d.y) * F.stNormal.y + int64_t(d.z) * F.stNormal.z) >> 16;
    // The band is deeper behind the plane than in front: r = 2.0 accepts heights from about -4.29
    // to 2.0.
    if (!(h > -int64_t(k_lWallMargin) - r && h < r)) return false;
    tdstVector3D stNormal = F.stNormal;
    const tdstGroundFace stFace{&stNormal, F.ulFlags, F.a_uwVertex, nullptr};
    const int32_t lOver = bQuad ? fn_lHeightAboveQuad(P, k_lWallReach, stFace, V)
                                : fn_lHeightAboveTriangle(P, k_lWallReach, stFace, V);
    if (lOver == 0) return false;
    // The sign alone matters, so the product isn't shifted back to 16.16.
    const int64_t llFacing = int64_t(u.x) * F.stNormal.x + int64_t(u.y) * F.stNormal.y + int64_t(u.z) * F.stNormal.z;
    return llFacing < 0;
}

} // namespace

bool fn_bWallBetween(const tdstVector3D& stPosition, const tdstVector3D& stDirection, int32_t lDistance)
{
    const tdstSector* p_stHome = fn_p_stFindSectorAtPoint(stPosition);
    // A position for which no sector is found counts as having no wall.
    if (!p_stHome) return false;
    tdstSectorList stList{};
    const int32_t n = std::clamp(fn_lGetSectorsAtPoint(stPosition, p_stHome, &stList), 0, k_lSectorListSize);
    for (int32_t s = 0; s < n; ++s) {
        const tdstSector* p_stSector = stList.a_p_stSector[s];
        const tdstObject3D* G = p_stSector ? p_stSector->p_stObject : nullptr;
        if (!G || !G->p_stVertices) continue;
        for (int32_t q = 0; q < G->wNbQuads && G->p_stQuads; ++q)
            if (fn_bFaceInTheWay(G->p_stQuads[q], true, G->p_stVertices, G->wNbVertices, stPosition, stDirection,
                                 lDistance))
                return true;
        for (int32_t t = 0; t < G->wNbTriangles && G->p_stTriangles; ++t)
            if (fn_bFaceInTheWay(G->p_stTriangles[t], false, G->p_stVertices, G->wNbVertices, stPosition, stDirection,
                                 lDistance))
                return true;
    }
    return false;
}

int32_t fn_lDifferenceLength(const tdstVector3D& a, const tdstVector3D& b)
{
    return fn_lPointDistance(a.x, a.y, a.z, b.x, b.y, b.z);
}

tdstRouteBlock* fn_p_stNearestRouteBlock(int32_t lRoute, const tdstVector3D& stPosition)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return nullptr;
    const tdstRoute& R = g_a_stRoutes[lRoute];
    tdstRouteBlock* p_stBest = nullptr;
    // -1 marks nothing found yet. There is no distance limit here, unlike in the cursor searches,
    // so even a far position gets a block.
    int64_t llBest = -1;
    for (int32_t b = 0; b < R.lNbBlocks && R.p_stBlocks; ++b) {
        tdstRouteBlock& B = R.p_stBlocks[b];
        for (const tdstRoutePoint* p = B.p_stFirst; p && B.p_stLast && p <= B.p_stLast; ++p) {
            const int64_t ll = std::max(std::llabs(int64_t(p->stPosition.x) - stPosition.x),
                                        std::llabs(int64_t(p->stPosition.y) - stPosition.y));
            if (llBest < 0 || ll < llBest) {
                llBest = ll;
                p_stBest = &B;
            }
        }
    }
    return p_stBest;
}
