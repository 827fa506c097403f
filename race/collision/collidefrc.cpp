// race/collision/collidefrc.cpp — side contacts against track faces.
#include "collidefrc.h"

#include "car.h"
#include "fatal.h"
#include "penetration.h"

#include <cstdlib>

// Finds where a track face cuts the car's horizontal plane and hands each cut inside the box
// footprint to one wheel as a side contact. The face's corners are first turned into the car's
// frame, where the plane is simply z = 0; the edge crossings found here are then measured against
// the box, and fn_vRecordSideContact checks depth and direction before fn_vRecordPenetration gets
// them. Crossings are appended at lOutCount, so a caller wanting a fresh list must set it to 0
// first.
int32_t fn_bPolygonPlaneCrossings(const tdstVector3D* a_stPoints, int32_t lCount, const tdstVector3D& stNormal,
                                  int32_t lOffset, tdstVector3D* a_stOut, int32_t& lOutCount)
{
    if (!a_stPoints || lCount <= 0) return lOutCount > 0;
    int32_t a_lSide[8];
    int32_t a_lDist[8];
    if (lCount > 8) lCount = 8;
    for (int32_t i = 0; i < lCount; ++i) {
        a_lDist[i] = fn_lDotProduct(stNormal, a_stPoints[i]);
        // A point exactly on the plane counts as the upper side, so an edge from 0 up to 5 gives
        // no crossing while one from 0 down to -5 does.
        a_lSide[i] = a_lDist[i] >= lOffset ? 1 : 0;
    }
    for (int32_t i = 0; i < lCount; ++i) {
        const int32_t j = (i + 1) % lCount;
        if (a_lSide[i] == a_lSide[j]) continue;
        const int64_t xDen = int64_t(a_lDist[j]) - a_lDist[i];
        // The fraction along the edge in 16.16. Distances of -1.0 and 3.0 with offset 0 give
        // (65536 << 16) / 262144 = 16384, a quarter of the way. The divisor can't be 0, because
        // the two ends lie on different sides.
        const int32_t t = int32_t(((int64_t(lOffset) - a_lDist[i]) << 16) / xDen);
        tdstVector3D stEdge = {fn_lWrapSub(a_stPoints[j].x, a_stPoints[i].x), fn_lWrapSub(a_stPoints[j].y, a_stPoints[i].y),
                               fn_lWrapSub(a_stPoints[j].z, a_stPoints[i].z)};
        fn_vScaleVector(stEdge, t);
        a_stOut[lOutCount++] = {fn_lWrapAdd(a_stPoints[i].x, stEdge.x), fn_lWrapAdd(a_stPoints[i].y, stEdge.y),
                                fn_lWrapAdd(a_stPoints[i].z, stEdge.z)};
    }
    return lOutCount > 0 ? 1 : 0;
}

int32_t fn_lCollideCarWithFace(const Prisme& stBox, tdstCar* p_stCar, const tdstQuadrilatere& stFace,
                               const tdstObject3D& stObject)
{
    if (!p_stCar || !stObject.p_stVertices) return 0;
    tdstVector3D a_stCorners[4];
    for (int i = 0; i < 4; ++i) {
        const uint16_t uw = stFace.a_uwVertex[i];
        // A negative vertex count is taken as 0, since the cast to unsigned would otherwise turn
        // it into a large limit. One bad index drops the whole face.
        if (uw >= uint16_t(stObject.wNbVertices < 0 ? 0 : stObject.wNbVertices)) return 0;
        const tdstVertex3D& v = stObject.p_stVertices[uw];
        const tdstVector3D d = {fn_lWrapSub(v.x, p_stCar->stWorldPosition.x), fn_lWrapSub(v.y, p_stCar->stWorldPosition.y),
                                fn_lWrapSub(v.z, p_stCar->stWorldPosition.z)};
        fn_vMulTransposeMatrixVector(p_stCar->a_lWorldMatrix, d, a_stCorners[i]);
    }
    tdstVector3D a_stCross[4];
    int32_t lCrossings = 0;
    if (!fn_bPolygonPlaneCrossings(a_stCorners, 4, {0, 0, FIX_ONE}, 0, a_stCross, lCrossings)) return 0;
    int32_t lCounted = 0;
    for (int32_t i = 0; i < lCrossings; ++i) {
        const tdstVector3D& q = a_stCross[i];
        const int64_t xDx = int64_t(q.x) - stBox.lCentreX, xDy = int64_t(q.y) - stBox.lCentreY;
        if (std::llabs(xDx) >= stBox.lHalfX || std::llabs(xDy) >= stBox.lHalfY) continue;
        // The distance to the box side on the point's own side of x = 0, of which half becomes the
        // depth. With centre 0, half width 65536 and q.x 49152, the gap is 16384 and the depth
        // 8192.
        const int64_t xGap = q.x > 0 ? int64_t(stBox.lCentreX) + stBox.lHalfX - q.x : int64_t(q.x) - stBox.lCentreX + stBox.lHalfX;
        const int32_t lDepth = int32_t(xGap / 2);
        // A gap of one raw unit halves to 0, which fn_vRecordSideContact would refuse with a
        // trace.
        if (lDepth <= 0) continue;
        ++lCounted;
        // The quarters are split at the car's origin, not at the box centre; a coordinate of
        // exactly 0 falls on the negative side.
        const int32_t lWheel = q.x > 0 ? (q.y > 0 ? 0 : 2) : (q.y > 0 ? 1 : 3);
        fn_vRecordSideContact(&p_stCar->stDynamics.a_stWheel[lWheel], lDepth, stFace.stNormal, k_lSideContactFactor);
    }
    return lCounted;
}

void fn_vRecordSideContact(tdstWheelDynamics* p_stWheel, int32_t lDeplacement, const tdstVector3D& p3dDirection,
                           int32_t lFactor)
{
    if (!p_stWheel) return;
    if (!(lDeplacement > 0)) {
        fn_p_vDebugTrace("lDeplacement>0");
        return;
    }
    // Lengths from 65437 to 65635 pass, which leaves room for fixed-point rounding in the normal.
    if (!(std::labs(long(Norme(p3dDirection)) - 65536) < 100)) {
        fn_p_vDebugTrace("labs(Norme(p3dDirection)-65536)<100");
        return;
    }
    fn_vRecordPenetration(p_stWheel, lDeplacement, p3dDirection, lFactor);
}
