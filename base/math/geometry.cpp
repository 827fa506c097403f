// base/math/geometry.cpp — rotations, normals, the surface bump and the
// ground-contact tests.
#include "geometry.h"

#include <cmath>

namespace {

// Turns matrices, derives face normals, searches box ranges and measures how a probe point meets a
// face. Faces with the ground flag are tested vertically: outline from above, height over the
// plane or the curved patch, then the surface bump. Other faces are tested along their normal,
// with an edge test for each side. The normals have to be computed before these tests, which read
// them through the face, and the fixed-point tables must be built first. The only state kept here
// is the bump amplitude source.
constexpr int32_t k_lBelowLimit = 150000;      // about -2.29: deeper is not a contact
constexpr int32_t k_lAboveMargin = 163840;     // 2.5 above the probe: off the face
constexpr uint32_t k_ulNormalFloor = 725;      // about 0.011

tdfnBumpAmplitude s_pfnBumpAmplitude = nullptr;

tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}

// (c a - s b, s a + c b) for one pair of entries.
void fn_vRotatePair(int32_t& a, int32_t& b, int32_t s, int32_t c)
{
    // Both results need both old values, and a and b refer straight into the matrix, so the copies
    // must come first.
    const int32_t lOldA = a, lOldB = b;
    a = fn_lWrapSub(fn_lFixMul(c, lOldA), fn_lFixMul(s, lOldB));
    b = fn_lWrapAdd(fn_lFixMul(s, lOldA), fn_lFixMul(c, lOldB));
}

// Equals multiplying by the rotation on the left. Each product rounds down, so many small turns in
// a row slowly pull the matrix away from a pure rotation.
void fn_vRotateRows(tdstMatrix3D& M, int i, int k, int32_t lAngle)
{
    const int32_t s = fn_lFixSin(lAngle), c = fn_lFixCos(lAngle);
    for (int j = 0; j < 3; ++j)
        fn_vRotatePair(M.at(i, j), M.at(k, j), s, c);
}

// Equals multiplying on the right by the transpose of the matrix fn_vRotateRows applies, so the
// same angle turns the other way in matrix terms.
void fn_vRotateColumns(tdstMatrix3D& M, int j, int k, int32_t lAngle)
{
    const int32_t s = fn_lFixSin(lAngle), c = fn_lFixCos(lAngle);
    for (int i = 0; i < 3; ++i)
        fn_vRotatePair(M.at(i, j), M.at(i, k), s, c);
}

// Seen from above, P must not lie right of any edge (counter-clockwise
// faces); a point on an edge gives 0 and counts as inside.
bool fn_bInsideFromAbove(const tdstVector3D& P, const tdstVertex3D* a_stVertices, const uint16_t* p_uwVertex,
                         int lCount)
{
    for (int i = 0; i < lCount; ++i) {
        const tdstVector3D& stA = a_stVertices[p_uwVertex[i]];
        const tdstVector3D& stB = a_stVertices[p_uwVertex[(i + 1) % lCount]];
        const tdstVector3D e = fn_stSub(stB, stA);
        const tdstVector3D d = fn_stSub(P, stA);
        // For an edge from (0, 0) to (1, 0) and P at (0.5, -1) the sum is +1: P is to the right,
        // hence outside. P at (0.5, 1) gives -1 and passes.
        if (fn_lWrapAdd(fn_lFixMul(e.y, d.x), fn_lFixMul(fn_lWrapNeg(e.x), d.y)) > 0)
            return false;
    }
    return true;
}

// Against the normal: N . ((B - A) x (P - A)) must not be negative.
bool fn_bLeftOfEdgeAlongNormal(const tdstVector3D& N, const tdstVector3D& P, const tdstVector3D& A,
                               const tdstVector3D& B)
{
    tdstVector3D stCross;
    fn_vCrossProduct(fn_stSub(B, A), fn_stSub(P, A), stCross);
    return fn_lDotProduct(N, stCross) >= 0;
}

// The vertical test shared by triangles and four-sided faces.
int32_t fn_lVerticalContact(const tdstVector3D& P, int32_t L, const tdstGroundFace& stFace,
                            const tdstVertex3D* a_stVertices, int lCorners)
{
    if (!fn_bInsideFromAbove(P, a_stVertices, stFace.p_uwVertex, lCorners))
        return 0;
    int32_t h;
    // Without a patch, a curved face falls back to the flat plane of its normal.
    if (lCorners == 4 && fn_bIsCurvedPolygon(stFace) && stFace.p_stPatch != nullptr) {
        h = fn_lWrapSub(P.z, fn_lCurvedPolygonHeight(a_stVertices, stFace, P.x, P.y));
    } else {
        const tdstVector3D d = fn_stSub(P, a_stVertices[stFace.p_uwVertex[0]]);
        const tdstVector3D& N = *stFace.p_stNormal;
        // The face is practically level, so the slope is ignored. The sum is widened to 64 bits
        // because two magnitudes could wrap in 32.
        if ((uint64_t)fn_ulFixAbs(N.x) + fn_ulFixAbs(N.y) < 6) {
            h = d.z;
        } else {
            // Height over the plane is d.z + (N.x d.x + N.y d.y) / N.z. With N = (0.6, 0, 0.8) and
            // P one unit along x at the height of corner 0, that is 0.75.
            const int32_t lSlope = fn_lWrapAdd(fn_lFixMul(N.x, d.x), fn_lFixMul(N.y, d.y));
            const int32_t lRise = fn_ulFixAbs(N.z) <= (uint32_t)(32 * FIX_ONE) ? fn_lFixMul(lSlope, fn_lInverseOf(N.z))
                                                                             : fn_lFixDiv(lSlope, N.z);
            h = fn_lWrapAdd(d.z, lRise);
        }
    }
    // The offset is minus the bump, so a positive bump raises the ground and brings contact
    // earlier. It has to be added before the range tests below.
    h = fn_lWrapAdd(h, fn_lSurfaceBumpOffset(fn_lFaceSurfaceKind(stFace.ulFlags), P));
    const int64_t xHeight = h, xProbe = L;
    // Within the contact range the result is the depth below the probe length: L = 1.0 and h =
    // 0.25 give 0.75. -1 means P is over the face but too deep, or less than 2.5 above L; 0 means
    // no contact. The 64-bit copies keep L plus the margin from wrapping.
    if (xHeight <= xProbe)
        return xHeight < -k_lBelowLimit ? -1 : fn_lWrapSub(L, h);
    return xHeight >= xProbe + k_lAboveMargin ? 0 : -1;
}

// Signed distance along the normal within the contact range, else false.
bool fn_bHeightAlongNormal(const tdstVector3D& N, const tdstVector3D& P, int32_t L, const tdstVector3D& V0, int32_t& h)
{
    // h is written even when the test fails, so it only means something after true. It is a true
    // distance only if N has unit length.
    h = fn_lDotProduct(N, fn_stSub(P, V0));
    return !(h > L || h < -k_lBelowLimit);
}

// Truncation of a float to 32 bits as the processor does it: NaN and values
// out of range give 0x80000000.
int32_t fn_lTruncateFloat(float f)
{
    // Casting an out-of-range float is undefined in C++, so the range is tested first; the negated
    // form also catches NaN, which fails every comparison.
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return INT32_MIN;
    return (int32_t)f;
}

float fn_fClampUnit(float f)
{
    if (!(f <= 1.0f))
        return 1.0f;   // above 1 or not a number
    return f < 0.0f ? 0.0f : f;
}

} // namespace

void fn_vRotateMatrixRowsYZ(tdstMatrix3D& M, int32_t lAngle) { fn_vRotateRows(M, 1, 2, lAngle); }
// With the rows in the order 0, 2, x takes minus the sine of z, the opposite sense to the usual
// rotation about Y.
void fn_vRotateMatrixRowsXZ(tdstMatrix3D& M, int32_t lAngle) { fn_vRotateRows(M, 0, 2, lAngle); }
void fn_vRotateMatrixRowsXY(tdstMatrix3D& M, int32_t lAngle) { fn_vRotateRows(M, 0, 1, lAngle); }
void fn_vRotateMatrixColumnsYZ(tdstMatrix3D& M, int32_t lAngle) { fn_vRotateColumns(M, 1, 2, lAngle); }
void fn_vRotateMatrixColumnsXZ(tdstMatrix3D& M, int32_t lAngle) { fn_vRotateColumns(M, 0, 2, lAngle); }
void fn_vRotateMatrixColumnsXY(tdstMatrix3D& M, int32_t lAngle) { fn_vRotateColumns(M, 0, 1, lAngle); }

int32_t fn_bTriangleNormal(tdstVector3D& out, const tdstVector3D& p1, const tdstVector3D& p2, const tdstVector3D& p3)
{
    tdstVector3D e1 = fn_stSub(p2, p1);
    tdstVector3D e2 = fn_stSub(p3, p1);
    // Normalizing the edges first makes the cross product's length the sine of the corner angle,
    // whatever the triangle's size.
    fn_lNormalizeVectorSafe(e1);
    fn_lNormalizeVectorSafe(e2);
    fn_vCrossProduct(e1, e2, out);
    // All three components under the floor means the edges are nearly parallel, within roughly a
    // degree, or one has no length. The zero normal and the result 0 mark the face as degenerate.
    if (fn_ulFixAbs(out.x) < k_ulNormalFloor && fn_ulFixAbs(out.y) < k_ulNormalFloor &&
        fn_ulFixAbs(out.z) < k_ulNormalFloor) {
        out = {0, 0, 0};
        return 0;
    }
    fn_lNormalizeVectorSafe(out);
    return 1;
}

// The face is const, yet its normal is overwritten through p_stNormal, which must point to real
// storage. A degenerate triangle stores a zero normal there.
int32_t fn_bFaceNormal(const tdstGroundFace& stTriangle, const tdstVertex3D* a_stVertices)
{
    const uint16_t* p_uwV = stTriangle.p_uwVertex;
    return fn_bTriangleNormal(*stTriangle.p_stNormal, a_stVertices[p_uwV[0]], a_stVertices[p_uwV[1]],
                              a_stVertices[p_uwV[2]]);
}

int32_t fn_bQuadNormal(tdstVector3D& out, const tdstVector3D& p1, const tdstVector3D& p2, const tdstVector3D& p3,
                       const tdstVector3D& p4)
{
    const tdstVector3D* a_p_stCorner[4] = {&p1, &p2, &p3, &p4};
    tdstVector3D stSum = {0, 0, 0};
    int lValid = 0;
    for (int i = 0; i < 4; ++i) {
        tdstVector3D stNormal;
        // Takes the triangles 1-2-3, 2-3-4, 3-4-1 and 4-1-2, so a quad that is not flat gets an
        // averaged direction. A degenerate triangle adds zero to the sum.
        lValid += fn_bTriangleNormal(stNormal, *a_p_stCorner[i], *a_p_stCorner[(i + 1) % 4],
                                     *a_p_stCorner[(i + 2) % 4]);
        stSum = {fn_lWrapAdd(stSum.x, stNormal.x), fn_lWrapAdd(stSum.y, stNormal.y), fn_lWrapAdd(stSum.z, stNormal.z)};
    }
    // One degenerate corner is tolerated: if corner 2 lies on the line from 1 to 3, the other
    // three triangles still settle the normal.
    if (lValid < 3) {
        out = {0, 0, 0};
        return 0;
    }
    out = stSum;
    return fn_lNormalizeVectorSafe(out);
}

int32_t fn_bQuadFaceNormal(const tdstGroundFace& stQuad, const tdstVertex3D* a_stVertices)
{
    const uint16_t* p_uwV = stQuad.p_uwVertex;
    return fn_bQuadNormal(*stQuad.p_stNormal, a_stVertices[p_uwV[0]], a_stVertices[p_uwV[1]],
                          a_stVertices[p_uwV[2]], a_stVertices[p_uwV[3]]);
}

int32_t fn_bFindContainingBox(int32_t& lRemaining, const tdstBoxRange*& p_stX, const tdstBoxRange*& p_stY, int32_t x,
                              int32_t y, int32_t lMargin)
{
    const auto fn_bWithin = [lMargin](const tdstBoxRange& stRange, int32_t lValue) {
        // Done in 64 bits, so a range near the end of the 32-bit scale cannot wrap when the margin
        // widens it.
        return (int64_t)stRange.lMin - lMargin <= lValue && lValue <= (int64_t)stRange.lMax + lMargin;
    };
    for (int32_t i = 0; i < lRemaining; ++i) {
        if (fn_bWithin(p_stX[i], x) && fn_bWithin(p_stY[i], y)) {
            // Moves past the hit so that the next call resumes after it; the box found is then at
            // index -1 of both pointers. A hit at i = 3 with 10 remaining leaves 6. On a miss
            // nothing moves.
            lRemaining -= i + 1;
            p_stX += i + 1;
            p_stY += i + 1;
            return 1;
        }
    }
    return 0;
}

int32_t fn_lGroundBumpNoise(int32_t x, int32_t y)
{
    // Cells of 4.0 x 4.0, mirrored about the axes; a tent over each cell
    // times a wave whose phase steps from cell to cell.
    const uint32_t ulX = fn_ulFixAbs(x), ulY = fn_ulFixAbs(y);
    const uint32_t a = ulX >> 18, b = ulY >> 18;
    const int32_t lPhase = (int32_t)((96 * a + 56 * b) & 0x1ffff);
    const int32_t w = fn_lFixCos(lPhase);
    // A cell is 2^18 wide, and this maps the place inside it to -0.5..0.5. x = 2.0 is mid-cell and
    // gives u = 0.
    const int32_t u = (int32_t)(((ulX - (a << 18)) >> 4) * 4) - 32768;
    const int32_t v = (int32_t)(((ulY - (b << 18)) >> 4) * 4) - 32768;
    // 1.0 at the middle of a cell, 0.5 at the middle of a side and 0 at the corners.
    const int32_t lTent = FIX_ONE - (int32_t)(fn_ulFixAbs(u) + fn_ulFixAbs(v));
    return fn_lFixMul(lTent, w);
}

int32_t fn_lSurfaceBumpOffset(int32_t lSurfaceKind, const tdstVector3D& stPosition)
{
    // Until a source is set the amplitude is 0 and surfaces have no bump.
    const int32_t lAmplitude = s_pfnBumpAmplitude ? s_pfnBumpAmplitude(lSurfaceKind) : 0;
    const int32_t lHalfNoise = fn_lFixMul(fn_lGroundBumpNoise(stPosition.x, stPosition.y), 32768);
    return fn_lWrapNeg(fn_lFixMul(lHalfNoise, lAmplitude));
}

void fn_vSetBumpAmplitudeSource(tdfnBumpAmplitude pfnSource) { s_pfnBumpAmplitude = pfnSource; }

namespace {

// A quick rejection: it returns 0 only if all vertices lie beyond the same side of the square
// around the point. A result of 1 does not prove that the face is near, so an exact test must
// still follow.
int32_t fn_bPointNearVertices(int32_t lMargin, const tdstVector3D& stPoint, const uint16_t* a_uwIndex, int lCount,
                              const tdstVertex3D* a_stVertices)
{
    const int64_t xLowX = (int64_t)stPoint.x - lMargin, xHighX = (int64_t)stPoint.x + lMargin;
    const int64_t xLowY = (int64_t)stPoint.y - lMargin, xHighY = (int64_t)stPoint.y + lMargin;
    int lRight = 0, lLeft = 0, lAbove = 0, lBelow = 0;
    for (int i = 0; i < lCount; ++i) {
        const tdstVector3D& stV = a_stVertices[a_uwIndex[i]];
        // Strict comparisons: a vertex exactly on the square's border does not count as beyond it.
        lRight += stV.x > xHighX;
        lLeft += stV.x < xLowX;
        lAbove += stV.y > xHighY;
        lBelow += stV.y < xLowY;
    }
    return (lRight == lCount || lLeft == lCount || lAbove == lCount || lBelow == lCount) ? 0 : 1;
}

} // namespace

int32_t fn_bPointNearQuadXY(int32_t lMargin, const tdstVector3D& stPoint, uint32_t ulIndices01, uint32_t ulIndices23,
                            const tdstVertex3D* a_stVertices)
{
    // Two indices to a word, the low half first: 0x00020001 holds 1, then 2.
    const uint16_t a_uwIndex[4] = {(uint16_t)ulIndices01, (uint16_t)(ulIndices01 >> 16), (uint16_t)ulIndices23,
                                   (uint16_t)(ulIndices23 >> 16)};
    return fn_bPointNearVertices(lMargin, stPoint, a_uwIndex, 4, a_stVertices);
}

int32_t fn_bPointNearTriangleXY(int32_t lMargin, const tdstVector3D& stPoint, uint32_t ulIndices01,
                                uint32_t ulIndices23, const tdstVertex3D* a_stVertices)
{
    // The high half of the second word is ignored for a triangle.
    const uint16_t a_uwIndex[3] = {(uint16_t)ulIndices01, (uint16_t)(ulIndices01 >> 16), (uint16_t)ulIndices23};
    return fn_bPointNearVertices(lMargin, stPoint, a_uwIndex, 3, a_stVertices);
}

int32_t fn_lHeightAboveQuad(const tdstVector3D& P, int32_t L, const tdstGroundFace& stQuad,
                            const tdstVertex3D* a_stVertices)
{
    // Only this path can return -1; the test along the normal below gives 0 or a depth of L - h.
    if (stQuad.ulFlags & k_ulFaceGround)
        return fn_lVerticalContact(P, L, stQuad, a_stVertices, 4);

    const tdstVector3D& N = *stQuad.p_stNormal;
    // With a zero normal every dot product is 0, so the edge tests would pass for a point
    // anywhere.
    if (N.x == 0 && N.y == 0 && N.z == 0)
        return 0;
    const tdstVector3D& V0 = a_stVertices[stQuad.p_uwVertex[0]];
    const tdstVector3D& V1 = a_stVertices[stQuad.p_uwVertex[1]];
    const tdstVector3D& V2 = a_stVertices[stQuad.p_uwVertex[2]];
    const tdstVector3D& V3 = a_stVertices[stQuad.p_uwVertex[3]];
    const tdstVector3D d = fn_stSub(P, V0);
    // Which half of the face, split along the diagonal V0-V2.
    tdstVector3D stCross;
    fn_vCrossProduct(fn_stSub(V2, V0), d, stCross);
    // True puts P on the V3 side of the diagonal. The diagonal then already bounds that half, so
    // only its two outer edges remain to be tested.
    const bool bFarHalf = fn_lDotProduct(N, stCross) >= 0;
    int32_t h;
    // The distance is taken from V0 with the one shared normal, so both halves are measured
    // against the same plane.
    if (!fn_bHeightAlongNormal(N, P, L, V0, h))
        return 0;
    const bool bInside = bFarHalf
                             ? fn_bLeftOfEdgeAlongNormal(N, P, V2, V3) && fn_bLeftOfEdgeAlongNormal(N, P, V3, V0)
                             : fn_bLeftOfEdgeAlongNormal(N, P, V0, V1) && fn_bLeftOfEdgeAlongNormal(N, P, V1, V2);
    return bInside ? fn_lWrapSub(L, h) : 0;
}

int32_t fn_lHeightAboveTriangle(const tdstVector3D& P, int32_t L, const tdstGroundFace& stTriangle,
                                const tdstVertex3D* a_stVertices)
{
    if (stTriangle.ulFlags & k_ulFaceGround)
        return fn_lVerticalContact(P, L, stTriangle, a_stVertices, 3);

    const tdstVector3D& N = *stTriangle.p_stNormal;
    const tdstVector3D& V0 = a_stVertices[stTriangle.p_uwVertex[0]];
    const tdstVector3D& V1 = a_stVertices[stTriangle.p_uwVertex[1]];
    const tdstVector3D& V2 = a_stVertices[stTriangle.p_uwVertex[2]];
    int32_t h;
    if (!fn_bHeightAlongNormal(N, P, L, V0, h))
        return 0;
    // A point exactly on an edge counts as inside, so neighbouring triangles leave no gap between
    // them.
    const bool bInside = fn_bLeftOfEdgeAlongNormal(N, P, V0, V1) && fn_bLeftOfEdgeAlongNormal(N, P, V1, V2) &&
                         fn_bLeftOfEdgeAlongNormal(N, P, V2, V0);
    return bInside ? fn_lWrapSub(L, h) : 0;
}

int32_t fn_bIsCurvedPolygon(const tdstGroundFace& stQuad)
{
    const uint32_t ulFlags = stQuad.ulFlags;
    return (ulFlags & k_ulFaceGround) && (ulFlags & k_ulFaceCurved) && !(ulFlags & k_ulFaceCollision) ? 1 : 0;
}

int32_t fn_lCurvedPolygonHeight(const tdstVertex3D* a_stVertices, const tdstGroundFace& stQuad, int32_t x, int32_t y)
{
    // Solves for the parameters s and t at the ground position (u, v), then evaluates the height
    // there, cubic in s and linear in t. The last coefficient is a set of flags stored as a float:
    // it picks the origin corner, the way s is solved and the coordinate used for t.
    const float* c = stQuad.p_stPatch->a_fC;
    const int32_t lFlags = fn_lTruncateFloat(c[20]);
    const tdstVector3D& O = a_stVertices[stQuad.p_uwVertex[(lFlags & 1) ? 0 : 3]];
    const float u = (float)fn_lWrapSub(x, O.x) / 65536.0f;
    const float v = (float)fn_lWrapSub(y, O.y) / 65536.0f;

    float s;
    if (lFlags & 2) {
        s = c[1] * u + c[2] * v;
    } else if (lFlags & 8) {
        const float fNumerator = c[0] * u + c[1] * v;
        const float fDenominator = c[2] * u + c[3] * v + c[4];
        s = fNumerator / fDenominator;
    } else {
        const float E = c[0] + c[1] * u + c[2] * v;
        const float fInnerU = c[4] + c[5] * u;
        const float fInnerV = c[6] + c[7] * u + c[8] * v;
        const float D = c[3] + u * fInnerU + v * fInnerV;
        const float r = std::sqrt(D);
        s = E + r;
        // s is one of the two roots E + r and E - r. The first is kept if it lies in 0..1 with a
        // small tolerance: E = 0.9 and r = 0.4 give 1.3, so 0.5 is taken instead. If D is
        // negative, r is NaN, both comparisons fail and the clamp turns s into 1.
        if (s < -0.001f || s > 1.001f)
            s = E - r;
    }
    s = fn_fClampUnit(s);

    const float w = (lFlags & 4) ? u : v;
    const float fTNumerator = c[9] * s + w;
    const float fTDenominator = c[10] + c[11] * s;
    // A zero denominator gives an infinity or NaN, which the clamp brings back to 0 or 1.
    const float t = fn_fClampUnit(fTNumerator / fTDenominator);

    const float fBase = c[12] + s * (c[13] + s * (c[14] + s * c[15]));
    const float fSlope = c[16] + s * (c[17] + s * (c[18] + s * c[19]));
    const float fHeight = fBase + t * fSlope;
    // This height is absolute, not relative to the origin corner: fn_lVerticalContact subtracts it
    // directly from P.z.
    return fn_lTruncateFloat(65536.0f * fHeight);
}
