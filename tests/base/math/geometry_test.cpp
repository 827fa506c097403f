#include "math_internal.h"
#include "fatal_record.h"
#include "geometry.h"

#include <climits>
#include <cmath>
#include <string>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t k_ulKind1 = 1u << 23;   // surface kind 1
constexpr uint32_t k_ulKind2 = 2u << 23;

int32_t fn_lTestAmplitude(int32_t lKind) { return lKind == 2 ? ONE : 0; }

class Geometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vBuildFixedTables();
        fn_vSetBumpAmplitudeSource(fn_lTestAmplitude);
    }
    void TearDown() override
    {
        fn_vSetBumpAmplitudeSource(nullptr);
        fn_vSetMathFatalErrorHandler(nullptr);
        Math_vResetLibrary();
    }
};

TEST_F(Geometry, RotationsMixOnePairOfRowsOrColumns)
{
    struct Case { void (*pfnRotate)(tdstMatrix3D&, int32_t); tdstMatrix3D stExpected; };
    const Case k_aCases[] = {
        {fn_vRotateMatrixRowsYZ, {{{ONE, 0, 0}, {0, 0, -ONE}, {0, ONE, 0}}}},
        {fn_vRotateMatrixRowsXY, {{{0, -ONE, 0}, {ONE, 0, 0}, {0, 0, ONE}}}},
        {fn_vRotateMatrixRowsXZ, {{{0, 0, -ONE}, {0, ONE, 0}, {ONE, 0, 0}}}},
        {fn_vRotateMatrixColumnsYZ, {{{ONE, 0, 0}, {0, 0, ONE}, {0, -ONE, 0}}}},
        {fn_vRotateMatrixColumnsXZ, {{{0, 0, ONE}, {0, ONE, 0}, {-ONE, 0, 0}}}},
        {fn_vRotateMatrixColumnsXY, {{{0, ONE, 0}, {-ONE, 0, 0}, {0, 0, ONE}}}},
    };
    for (const Case& c : k_aCases) {
        tdstMatrix3D M = k_stIdentityMatrix;
        c.pfnRotate(M, FIX_HALF_PI);   // sin 1.0, cos 0
        EXPECT_EQ(M, c.stExpected);
    }
    // Products floor: -1 unit times cos (65528) or sin (1000) stays -1.
    tdstMatrix3D M = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    fn_vRotateMatrixRowsXY(M, 1000);
    EXPECT_EQ(M, (tdstMatrix3D{{{-1, 1, 0}, {-1, -1, 0}, {0, 0, -1}}}));
}

TEST_F(Geometry, TriangleNormalsAreUnitOrZeroForNearlyCollinearPoints)
{
    tdstVector3D stNormal;
    EXPECT_EQ(fn_bTriangleNormal(stNormal, {0, 0, 0}, {ONE, 0, 0}, {0, ONE, 0}), 1);
    EXPECT_EQ(stNormal, (tdstVector3D{0, 0, ONE}));
    EXPECT_EQ(fn_bTriangleNormal(stNormal, {0, 0, 0}, {0, ONE, 0}, {ONE, 0, 0}), 1);
    EXPECT_EQ(stNormal, (tdstVector3D{0, 0, -ONE}));
    // 100.0 along and 0.5 aside: the normal's components stay below 725.
    EXPECT_EQ(fn_bTriangleNormal(stNormal, {0, 0, 0}, {ONE, 0, 0}, {100 * ONE, ONE / 2, 0}), 0);
    EXPECT_EQ(stNormal, (tdstVector3D{0, 0, 0}));

    g_szFatal.clear();
    fn_vSetMathFatalErrorHandler(fn_vRecordFatal);
    EXPECT_EQ(fn_bTriangleNormal(stNormal, {5, 5, 5}, {5, 5, 5}, {ONE, 0, 0}), 0);   // coincident points
    EXPECT_EQ(g_szFatal, "3D/NORM");
}

TEST_F(Geometry, FaceNormalsWriteTheRecordsNormal)
{
    const tdstVertex3D a_stV[] = {{0, 0, 0}, {ONE, 0, 0}, {ONE, ONE, 0}, {0, ONE, 0}, {2 * ONE, 0, 0}};
    tdstVector3D stNormal = {9, 9, 9};
    const uint16_t a_uwTri[] = {0, 1, 3};
    EXPECT_EQ(fn_bFaceNormal({&stNormal, 0, a_uwTri, nullptr}, a_stV), 1);
    EXPECT_EQ(stNormal, (tdstVector3D{0, 0, ONE}));

    // The corner triangles' unit normals lose a unit or two to the floors.
    const uint16_t a_uwQuad[] = {0, 1, 2, 3};
    EXPECT_NEAR(fn_bQuadFaceNormal({&stNormal, 0, a_uwQuad, nullptr}, a_stV), 4 * ONE, 8);   // length of the sum
    EXPECT_EQ(stNormal.x, 0);
    EXPECT_EQ(stNormal.y, 0);
    EXPECT_NEAR(stNormal.z, ONE, 2);
    // One corner on the line between its neighbours: three triangles remain.
    const uint16_t a_uwThree[] = {0, 1, 4, 2};
    EXPECT_NEAR(fn_bQuadFaceNormal({&stNormal, 0, a_uwThree, nullptr}, a_stV), 3 * ONE, 8);
    EXPECT_EQ(stNormal.x, 0);
    EXPECT_EQ(stNormal.y, 0);
    EXPECT_NEAR(stNormal.z, ONE, 2);
    // A quad folded flat onto a line has fewer than three.
    const tdstVertex3D a_stLine[] = {{0, 0, 0}, {10 * ONE, 0, 0}, {20 * ONE, 1, 0}, {30 * ONE, 0, 0}};
    EXPECT_EQ(fn_bQuadFaceNormal({&stNormal, 0, a_uwQuad, nullptr}, a_stLine), 0);
    EXPECT_EQ(stNormal, (tdstVector3D{0, 0, 0}));
}

TEST_F(Geometry, QuadNormalOfFourPointsMatchesTheFaceRoutine)
{
    const tdstVertex3D a_stV[] = {{0, 0, 0}, {ONE, 0, 0}, {ONE, ONE, 0}, {0, ONE, 0}, {2 * ONE, 0, 0}, {3 * ONE, 0, 0}};
    struct Case { uint16_t a_uw[4]; int32_t bValid; tdstVector3D stNormal; };
    const Case a_stCases[] = {
        {{0, 1, 2, 3}, 1, {0, 0, ONE}},
        {{3, 2, 1, 0}, 1, {0, 0, -ONE}},
        {{0, 1, 4, 5}, 0, {0, 0, 0}},        // all on one line: fewer than three corners
    };
    for (const Case& c : a_stCases) {
        tdstVector3D stOut = {9, 9, 9};
        const int32_t lResult = fn_bQuadNormal(stOut, a_stV[c.a_uw[0]], a_stV[c.a_uw[1]], a_stV[c.a_uw[2]], a_stV[c.a_uw[3]]);
        EXPECT_EQ(lResult != 0, c.bValid != 0);
        // The normalisation floors, so a negative unit may land one unit below.
        EXPECT_EQ(stOut.x, c.stNormal.x);
        EXPECT_EQ(stOut.y, c.stNormal.y);
        EXPECT_NEAR(stOut.z, c.stNormal.z, 1);
        tdstVector3D stFace = {9, 9, 9};
        const tdstGroundFace stQuad = {&stFace, 0, c.a_uw, nullptr};
        EXPECT_EQ(fn_bQuadFaceNormal(stQuad, a_stV), lResult);
        EXPECT_EQ(stFace, stOut);
    }
}

TEST_F(Geometry, ContainingBoxScanMovesPastTheMatchOrLeavesAllAsItWas)
{
    const tdstBoxRange a_stX[] = {{0, ONE}, {10 * ONE, 11 * ONE}, {10 * ONE, 11 * ONE}, {INT32_MIN, INT32_MAX}};
    const tdstBoxRange a_stY[] = {{0, ONE}, {0, ONE}, {5 * ONE, 6 * ONE}, {INT32_MAX - 1, INT32_MAX}};
    struct Case { int32_t x, y, lMargin, lStart, lCount; int32_t bFound, lAfter; };
    const Case a_stCases[] = {
        {ONE / 2, ONE / 2, 0, 0, 4, 1, 3},               // the first box
        {ONE + 10, 0, 10, 0, 4, 1, 3},                   // just within the margin
        {ONE + 11, 0, 10, 0, 4, 0, 4},                   // just outside
        {10 * ONE, 5 * ONE, 0, 0, 4, 1, 1},              // the third: x of the second fits, y not
        {ONE / 2, ONE / 2, 0, 1, 3, 0, 3},               // the scan starts at the cursors
        {10 * ONE, 5 * ONE, 0, 0, 2, 0, 2},              // and looks at no more than the count
        {0, INT32_MAX, INT32_MAX, 3, 1, 1, 0},           // margins past the 32-bit range
    };
    for (const Case& c : a_stCases) {
        int32_t lRemaining = c.lCount;
        const tdstBoxRange* p_stX = a_stX + c.lStart;
        const tdstBoxRange* p_stY = a_stY + c.lStart;
        EXPECT_EQ(fn_bFindContainingBox(lRemaining, p_stX, p_stY, c.x, c.y, c.lMargin) != 0, c.bFound != 0)
            << c.x << "," << c.y;
        EXPECT_EQ(lRemaining, c.lAfter);
        EXPECT_EQ(p_stX - a_stX, c.lStart + (c.lCount - c.lAfter));
        EXPECT_EQ(p_stY - a_stY, p_stX - a_stX);
    }
}

TEST_F(Geometry, BumpNoiseIsATentPerCellTimesAStepWave)
{
    struct Case { int32_t x, y, lExpected; };
    constexpr Case k_aCases[] = {
        {2 * ONE, 2 * ONE, ONE},                 // centre of cell (0, 0): phase 0
        {-2 * ONE, -2 * ONE, ONE},               // mirrored about the axes
        {0, 0, 0},                               // a corner
        {4 * ONE, 2 * ONE, ONE / 2},             // an edge: halfway up the tent
        {3 * ONE, 2 * ONE, 49152},
        {4002 * ONE, 2 * ONE, 6931},             // cell 1000: phase 96000, cos 0.1058
        {-4002 * ONE, 2 * ONE, 6931},
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_lGroundBumpNoise(c.x, c.y), c.lExpected) << c.x << "," << c.y;
    EXPECT_EQ(fn_lSurfaceBumpOffset(2, {2 * ONE, 2 * ONE, 0}), -ONE / 2);   // half the noise times the amplitude
    EXPECT_EQ(fn_lSurfaceBumpOffset(1, {2 * ONE, 2 * ONE, 0}), 0);
    fn_vSetBumpAmplitudeSource(nullptr);
    EXPECT_EQ(fn_lSurfaceBumpOffset(2, {2 * ONE, 2 * ONE, 0}), 0);
}

TEST_F(Geometry, CandidateFacesAreThoseNotWhollyToOneSide)
{
    const tdstVertex3D a_stV[] = {{0, 0, 0}, {ONE, 0, 0}, {ONE, ONE, 0}, {0, ONE, 0}};
    const uint32_t ulIndices01 = 0 | (1u << 16), ulIndices23 = 2 | (3u << 16);
    struct Case { tdstVector3D stPoint; int32_t lMargin; int32_t bQuad, bTriangle; };
    constexpr Case k_aCases[] = {
        {{0, 0, 0}, 0, 1, 1},                    // on a vertex
        {{2 * ONE, ONE / 2, 0}, 0, 0, 0},         // every vertex left of it
        {{2 * ONE, ONE / 2, 0}, ONE, 1, 1},       // the margin reaches x = 1.0
        {{-ONE / 2, ONE / 2, 0}, 0, 0, 0},        // every vertex right of it
        {{ONE / 2, -ONE / 2, 0}, 0, 0, 0},        // every vertex above it
        {{ONE / 2, 2 * ONE, 0}, 0, 0, 0},         // every vertex below it
        {{ONE / 2, ONE / 2, 0}, 0, 1, 1},
        {{ONE / 2, ONE / 2, 0}, INT32_MAX, 1, 1},       // a huge margin does not wrap
    };
    for (const Case& c : k_aCases) {
        EXPECT_EQ(fn_bPointNearQuadXY(c.lMargin, c.stPoint, ulIndices01, ulIndices23, a_stV), c.bQuad)
            << c.stPoint.x << "," << c.stPoint.y;
        // The triangle reads only the low half of the second word.
        EXPECT_EQ(fn_bPointNearTriangleXY(c.lMargin, c.stPoint, ulIndices01, 2 | 0xFFFF0000u, a_stV), c.bTriangle);
    }
}

// A 4.0 x 4.0 ground quad, counter-clockwise from above.
struct GroundQuad {
    tdstVertex3D a_stV[4];
    tdstVector3D stNormal;
    uint16_t a_uwIndex[4] = {0, 1, 2, 3};
    tdstCurvedPatch stPatch = {};
    tdstGroundFace face(uint32_t ulFlags, bool bPatch = false)
    {
        return {&stNormal, ulFlags, a_uwIndex, bPatch ? &stPatch : nullptr};
    }
    // s = u / 4 (c1, or c0 / c4 projective, or the root of c5 = 1/16),
    // t = v / 4, z = 1 + 2 s + 0.5 t.
    float* patch(float fFlags, int lSKind = 2)
    {
        stPatch = {};
        float* c = stPatch.a_fC;
        if (lSKind == 2)
            c[1] = 0.25f;
        else if (lSKind == 8)
            c[0] = 1.0f, c[4] = 4.0f;
        else
            c[5] = 1.0f / 16.0f;
        c[10] = 4.0f;
        c[12] = 1.0f;
        c[13] = 2.0f;
        c[16] = 0.5f;
        c[20] = fFlags;
        return c;
    }
};

TEST_F(Geometry, VerticalContactOnAFlatGroundFace)
{
    GroundQuad q = {{{0, 0, 0}, {4 * ONE, 0, 0}, {4 * ONE, 4 * ONE, 0}, {0, 4 * ONE, 0}}, {0, 0, ONE}};
    const tdstGroundFace stFace = q.face(k_ulFaceGround | k_ulKind1);
    constexpr int32_t L = 26214;   // 0.4
    struct Case { tdstVector3D P; int32_t lExpected; };
    constexpr Case k_aCases[] = {
        {{2 * ONE, 2 * ONE, 6554}, 19660},
        {{2 * ONE, 2 * ONE, ONE}, -1},           // above the probe but close: over the face
        {{2 * ONE, 2 * ONE, 3 * ONE}, 0},        // 2.5 or more above the probe: not over it
        {{2 * ONE, 2 * ONE, L + 163839}, -1},
        {{2 * ONE, 2 * ONE, L + 163840}, 0},
        {{2 * ONE, 2 * ONE, L}, 0},              // exactly the probe length
        {{2 * ONE, 2 * ONE, -3 * ONE}, -1},      // deep below
        {{2 * ONE, 2 * ONE, -150000}, L + 150000},
        {{2 * ONE, 2 * ONE, -150001}, -1},
        {{2 * ONE, 0, 6554}, 19660},             // on an edge counts as inside
        {{0, 0, 6554}, 19660},                   // on a corner
        {{2 * ONE, -1, 6554}, 0},                // one unit outside
        {{5 * ONE, 2 * ONE, 6554}, 0},
    };
    for (const Case& c : k_aCases) {
        EXPECT_EQ(fn_lHeightAboveQuad(c.P, L, stFace, q.a_stV), c.lExpected) << c.P.x << "," << c.P.y << "," << c.P.z;
        const uint16_t a_uwTri[] = {0, 1, 2};   // the lower-right half
        const tdstGroundFace stTri = {&q.stNormal, stFace.ulFlags, a_uwTri, nullptr};
        if (c.P.x >= c.P.y) {
            EXPECT_EQ(fn_lHeightAboveTriangle(c.P, L, stTri, q.a_stV), c.lExpected);
        }
    }
    const uint16_t a_uwTri[] = {0, 1, 2};
    EXPECT_EQ(fn_lHeightAboveTriangle({ONE, 2 * ONE, 6554}, L, {&q.stNormal, stFace.ulFlags, a_uwTri, nullptr},
                                      q.a_stV),
              0);   // the other half of the square
}

TEST_F(Geometry, VerticalContactOnASlopeUsesTheReciprocalTableAndTheBump)
{
    // z = y / 2; the normal (0, -0.4472, 0.8944).
    GroundQuad q = {{{0, 0, 0}, {4 * ONE, 0, 0}, {4 * ONE, 4 * ONE, 2 * ONE}, {0, 4 * ONE, 2 * ONE}},
                    {0, -29309, 58617}};
    // d = (2.0, 2.0, 1.5): 1.5 + (-58618 x the entry 73584 for 0.8944) = 32487.
    EXPECT_EQ(fn_lHeightAboveQuad({2 * ONE, 2 * ONE, 98304}, ONE, q.face(k_ulFaceGround | k_ulKind1), q.a_stV),
              ONE - 32487);
    // Kind 2 has amplitude 1.0; the noise at a cell centre is 1.0: 0.5 lower.
    EXPECT_EQ(fn_lHeightAboveQuad({2 * ONE, 2 * ONE, 98304}, ONE, q.face(k_ulFaceGround | k_ulKind2), q.a_stV),
              ONE - 32487 + ONE / 2);
    // A normal almost vertical (|N.x| + |N.y| below 6 units) measures d.z alone.
    // (With the slope, 2 units more.)
    q.stNormal = {3, -2, ONE};
    EXPECT_EQ(fn_lHeightAboveQuad({2 * ONE, 2 * ONE, ONE / 2}, ONE, q.face(k_ulFaceGround | k_ulKind1), q.a_stV),
              ONE / 2);
    q.stNormal = {3, -3, ONE};
    EXPECT_EQ(fn_lHeightAboveQuad({2 * ONE, 2 * ONE, ONE / 2}, ONE, q.face(k_ulFaceGround | k_ulKind1), q.a_stV),
              ONE / 2);
}

TEST_F(Geometry, ContactAlongTheNormalOfAWall)
{
    // The plane x = 0 facing +x, counter-clockwise seen from +x.
    GroundQuad q = {{{0, 0, 0}, {0, 4 * ONE, 0}, {0, 4 * ONE, 4 * ONE}, {0, 0, 4 * ONE}}, {ONE, 0, 0}};
    const tdstGroundFace stFace = q.face(k_ulKind2);   // no ground bit: along the normal, no bump
    struct Case { tdstVector3D P; int32_t lExpected; };
    constexpr Case k_aCases[] = {
        {{ONE / 4, ONE, 3 * ONE}, 3 * ONE / 4},            // upper half (V0, V2, V3)
        {{ONE / 4, 3 * ONE, ONE}, 3 * ONE / 4},            // lower half (V0, V1, V2)
        {{ONE / 4, 4 * ONE, ONE}, 3 * ONE / 4},            // on an edge
        {{ONE / 4, 5 * ONE, ONE}, 0},                      // outside
        {{ONE / 4, ONE, -ONE}, 0},
        {{-5 * ONE / 2, 2 * ONE, 2 * ONE}, 0},             // 2.5 behind: 0, not -1
        {{-2 * ONE, 2 * ONE, 2 * ONE}, 3 * ONE},
        {{3 * ONE / 2, 2 * ONE, 2 * ONE}, 0},              // beyond the probe
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_lHeightAboveQuad(c.P, ONE, stFace, q.a_stV), c.lExpected) << c.P.x << "," << c.P.y << "," << c.P.z;
    q.stNormal = {0, 0, 0};
    EXPECT_EQ(fn_lHeightAboveQuad({ONE / 4, ONE, ONE}, ONE, stFace, q.a_stV), 0);

    // A triangle (0,0,0) (0,4,0) (0,0,4) on the same plane.
    const tdstVertex3D a_stV[] = {{0, 0, 0}, {0, 4 * ONE, 0}, {0, 0, 4 * ONE}};
    tdstVector3D stNormal = {ONE, 0, 0};
    const uint16_t a_uwTri[] = {0, 1, 2};
    const tdstGroundFace stTri = {&stNormal, 0, a_uwTri, nullptr};
    EXPECT_EQ(fn_lHeightAboveTriangle({ONE / 2, ONE, ONE}, ONE, stTri, a_stV), ONE / 2);
    EXPECT_EQ(fn_lHeightAboveTriangle({ONE / 2, 3 * ONE, 3 * ONE}, ONE, stTri, a_stV), 0);
    EXPECT_EQ(fn_lHeightAboveTriangle({ONE / 2, -1, ONE}, ONE, stTri, a_stV), 0);
    EXPECT_EQ(fn_lHeightAboveTriangle({-3 * ONE, ONE, ONE}, ONE, stTri, a_stV), 0);
}

TEST_F(Geometry, CurvedFacesFollowTheirPatch)
{
    GroundQuad q = {{{0, 0, 0}, {4 * ONE, 0, 0}, {4 * ONE, 4 * ONE, 0}, {ONE, ONE, 0}}, {0, 0, ONE}};
    float* c = q.patch(3.0f);
    struct Case { float fFlags; int32_t x, y, lExpected; };
    const Case k_aCases[] = {
        {3.0f, 2 * ONE, ONE, 139264},           // linear from V0: s 0.5, t 0.25: 2.125
        {3.9f, 2 * ONE, ONE, 139264},           // the flag word truncates
        {3.0f, 8 * ONE, -ONE, 3 * ONE},         // s clamps to 1, t to 0
        {2.0f, 3 * ONE, 2 * ONE, 139264},       // from V3 = (1, 1)
    };
    for (const Case& k : k_aCases) {
        c[20] = k.fFlags;
        EXPECT_EQ(fn_lCurvedPolygonHeight(q.a_stV, q.face(0, true), k.x, k.y), k.lExpected) << k.fFlags;
    }
    q.patch(9.0f, 8);   // projective
    EXPECT_EQ(fn_lCurvedPolygonHeight(q.a_stV, q.face(0, true), 2 * ONE, ONE), 139264);
    // Root form: E + r, or E - r when that leaves [-0.001, 1.001].
    q.patch(1.0f, 0);   // D = u^2 / 16, r = u / 4
    EXPECT_EQ(fn_lCurvedPolygonHeight(q.a_stV, q.face(0, true), 2 * ONE, ONE), 139264);   // s = 0 + 0.5
    c[0] = 0.75f;
    EXPECT_EQ(fn_lCurvedPolygonHeight(q.a_stV, q.face(0, true), 2 * ONE, ONE), 106496);   // 1.25 out: s = 0.25
    c[3] = -1.0f;
    c[5] = 0.0f;
    EXPECT_EQ(fn_lCurvedPolygonHeight(q.a_stV, q.face(0, true), 2 * ONE, ONE), 204800);   // no root: s = 1
    // Damaged patches give a height, not a crash.
    q.stPatch = {};
    c[20] = std::nanf("");
    EXPECT_EQ(fn_lCurvedPolygonHeight(q.a_stV, q.face(0, true), 2 * ONE, ONE), 0);
    c[12] = 1e20f;
    c[20] = 3.0f;
    EXPECT_EQ(fn_lCurvedPolygonHeight(q.a_stV, q.face(0, true), 2 * ONE, ONE), INT32_MIN);
}

TEST_F(Geometry, CurvedGroundFacesMeasureFromThePatch)
{
    GroundQuad q = {{{0, 0, 0}, {4 * ONE, 0, 0}, {4 * ONE, 4 * ONE, 0}, {0, 4 * ONE, 0}}, {0, 0, ONE}};
    q.patch(3.0f);
    const uint32_t ulCurved = k_ulFaceGround | k_ulFaceCurved | k_ulKind1;
    EXPECT_EQ(fn_bIsCurvedPolygon(q.face(ulCurved)), 1);
    EXPECT_EQ(fn_bIsCurvedPolygon(q.face(ulCurved | k_ulFaceCollision)), 0);
    EXPECT_EQ(fn_bIsCurvedPolygon(q.face(k_ulFaceCurved)), 0);
    const tdstVector3D P = {2 * ONE, ONE, 139264 + 6554};
    EXPECT_EQ(fn_lHeightAboveQuad(P, ONE, q.face(ulCurved, true), q.a_stV), ONE - 6554);
    // Without a patch, or with the collision bit, the plane is used.
    EXPECT_EQ(fn_lHeightAboveQuad(P, ONE, q.face(ulCurved), q.a_stV), -1);
    EXPECT_EQ(fn_lHeightAboveQuad(P, ONE, q.face(ulCurved | k_ulFaceCollision, true), q.a_stV), -1);
}

} // namespace
