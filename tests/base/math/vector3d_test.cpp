#include "math_internal.h"
#include "fatal_record.h"
#include "vector3d.h"
#include "random.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <gtest/gtest.h>

namespace {

class Vector3D : public ::testing::Test {
protected:
    void SetUp() override { fn_vBuildFixedTables(); }
    void TearDown() override
    {
        Math_vResetLibrary();
        fn_vSetMathFatalErrorHandler(nullptr);
    }
};

TEST_F(Vector3D, DotProductRoundsToNearestWithTheBiasedTotal)
{
    struct Case { tdstVector3D a, b; int32_t lExpected; };
    const Case k_aCases[] = {
        {{ONE, 0, 0}, {ONE / 2, 0, 0}, 32768},
        {{1, 0, 0}, {32768, 0, 0}, 0},               // half a unit: to the even 0
        {{3, 0, 0}, {32768, 0, 0}, 2},               // 1.5 units: to the even 2
        {{-1, 0, 0}, {32768, 0, 0}, 0},
        {{-3, 0, 0}, {32768, 0, 0}, -2},
        {{1, 0, 0}, {32785, 0, 0}, 1},               // far enough above half to survive the 1/32 rounding
        {{1, 0, 0}, {32784, 0, 0}, 0},               // 16/2^32 above half: the total's 1/32 rounding loses it
        {{1, 1, 1}, {32768, 16, 16}, 0},             // each addition rounds on its own
        {{ONE, ONE, ONE}, {-ONE, 2 * ONE, 3 * ONE}, 4 * ONE},
        {{INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MIN, INT32_MIN}, 0},   // 3 x 2^46, low 32 bits
    };
    for (const Case& c : k_aCases) {
        EXPECT_EQ(fn_lDotProduct(c.a, c.b), c.lExpected) << c.a.x << "," << c.b.x;
        EXPECT_EQ(fn_lDotProduct2(c.a, c.b), c.lExpected);
    }
}

TEST_F(Vector3D, CrossProductRoundsXYNearestAndZExactlyAndMayOverwriteAnInput)
{
    tdstVector3D stOut;
    fn_vCrossProduct({ONE, 0, 0}, {0, ONE, 0}, stOut);
    EXPECT_EQ(stOut, (tdstVector3D{0, 0, ONE}));
    // a.y b.z = 32784 (half a unit and 16/2^32) loses its 16 in the biased
    // total and goes to the even 0, in x and (negated) in y; z rounds the same
    // value exactly, to 1.
    fn_vCrossProduct({32784, 32784, 0}, {0, 1, 1}, stOut);
    EXPECT_EQ(stOut, (tdstVector3D{0, 0, 1}));
    tdstVector3D a = {2 * ONE, 3 * ONE, 4 * ONE};
    const tdstVector3D b = {5 * ONE, 6 * ONE, 7 * ONE};
    fn_vCrossProduct(a, b, a);
    EXPECT_EQ(a, (tdstVector3D{-3 * ONE, 6 * ONE, -3 * ONE}));
}

TEST_F(Vector3D, TransformsGiveOneUnitBelowTheNearestValue)
{
    tdstVector3D stOut;
    fn_vMulMatrixVector(k_stIdentityMatrix, {ONE, 0, 0}, stOut);
    EXPECT_EQ(stOut, (tdstVector3D{65535, -1, -1}));
    EXPECT_EQ(&fn_vTransformPoint(k_stIdentityMatrix, {10, 20, 30}, {0, 0, 0}, stOut), &stOut);
    EXPECT_EQ(stOut, (tdstVector3D{9, 19, 29}));
    const tdstMatrix3D stM = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    tdstVector3D v = {ONE, 0, 0};
    fn_vMulTransposeMatrixVector(stM, v, v);   // column 0 of units
    EXPECT_EQ(v, (tdstVector3D{0, 1, 2}));
    // Halfway cases: the bias B - 2^16 leaves the odd neighbour in reach,
    // so 0.5 gives 0 and 1.5 gives 0, 2.5 gives 2.
    const tdstMatrix3D stUnits = {{{1, 0, 0}, {3, 0, 0}, {5, 0, 0}}};
    fn_vMulMatrixVector(stUnits, {32768, 0, 0}, stOut);
    EXPECT_EQ(stOut, (tdstVector3D{0, 0, 2}));
}

TEST_F(Vector3D, KeptRoutinesRoundToTheNearestValueAndTestFacing)
{
    // The rounded transform: no one-unit offset, halves to even, then t.
    struct TCase { tdstMatrix3D M; tdstVector3D v, t, stExpected; };
    const TCase a_stTransforms[] = {
        {k_stIdentityMatrix, {ONE, 0, 0}, {0, 0, 0}, {ONE, 0, 0}},
        {k_stIdentityMatrix, {0, 0, 0}, {10, 20, 30}, {10, 20, 30}},
        {{{{1, 0, 0}, {3, 0, 0}, {5, 0, 0}}}, {32768, 0, 0}, {0, 0, 0}, {0, 2, 2}},   // 0.5, 1.5, 2.5 units
        {{{{0, ONE, 0}, {ONE, 0, 0}, {0, 0, -ONE}}}, {ONE, 2 * ONE, 3 * ONE}, {INT32_MAX, 0, 0},
         {int32_t(uint32_t(INT32_MAX) + 2 * ONE), ONE, -3 * ONE}},                     // t added modulo 2^32
    };
    for (const TCase& c : a_stTransforms) {
        tdstVector3D v = c.v;
        EXPECT_EQ(&fn_vTransformPointRounded(c.M, v, c.t, v), &v);   // out may be v
        EXPECT_EQ(v, c.stExpected);
    }

    struct FCase { tdstVector3D p0, p1, p2, q; int32_t lExpected; };
    const FCase a_stFacing[] = {
        {{0, 0, 0}, {ONE, 0, 0}, {0, ONE, 0}, {0, 0, ONE}, 1},     // counter-clockwise seen from +z
        {{0, 0, 0}, {0, ONE, 0}, {ONE, 0, 0}, {0, 0, ONE}, 0},
        {{0, 0, 0}, {ONE, 0, 0}, {0, ONE, 0}, {ONE, 0, 0}, 0},     // edge-on: not positive
        {{0, 0, 0}, {ONE, 0, 0}, {2 * ONE, 0, 0}, {0, 0, ONE}, 0}, // collinear
        {{INT32_MIN, INT32_MIN, 0}, {INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MAX, 0}, {0, 0, 1}, 1},   // no overflow
    };
    for (const FCase& c : a_stFacing) EXPECT_EQ(fn_bTriangleFacesAlong(c.p0, c.p1, c.p2, c.q), c.lExpected);

    // Plane distances: n . v + c, nearest, halves to even.
    const tdstVertex3D a_stV[] = {{ONE, 2 * ONE, 3 * ONE}, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {-ONE, 0, 0}};
    const tdstVector3D n = {32768, 0, ONE};
    const int32_t a_lExpected[] = {32768 + 3 * ONE + 5, 5, 6, 6, -32768 + 5};   // 5.5 and 6.5 units: to 6
    for (auto pfn : {fn_vPlaneDistances, fn_vPlaneDistancesPairs}) {
        for (int32_t lCount : {5, 4, 0}) {
            int32_t a_lOut[6] = {-7, -7, -7, -7, -7, -7};
            pfn(n, 5, a_stV, lCount, a_lOut);
            for (int32_t i = 0; i < 6; ++i)
                EXPECT_EQ(a_lOut[i], i < lCount ? a_lExpected[i] : -7) << "count " << lCount << " at " << i;
        }
    }
}

TEST_F(Vector3D, MatrixProductTakesEachEntrysStatedRounding)
{
    tdstMatrix3D stOut;
    const tdstMatrix3D stA = {{{ONE, 2 * ONE, 0}, {0, ONE, 0}, {-ONE, 0, ONE}}};
    fn_vMatrixProduct(k_stIdentityMatrix, stA, stOut);
    EXPECT_EQ(stOut, stA);
    // Entries of units times 32784: columns 0 and 1 round the exact sum once
    // into the biased total (32784 -> 32768, then to the even 0); column 2
    // rows 0 and 1 the same; entry (2, 2) rounds exactly (32784 -> 1).
    const tdstMatrix3D stUnits = {{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
    const tdstMatrix3D stB = {{{32784, 32784, 32784}, {0, 0, 0}, {0, 0, 32784}}};
    fn_vMatrixProduct(stUnits, stB, stOut);
    EXPECT_EQ(stOut, (tdstMatrix3D{{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}}));
    tdstMatrix3D stC = stA;
    fn_vMatrixProduct(stC, stC, stC);   // aliasing is safe
    EXPECT_EQ(stC, (tdstMatrix3D{{{ONE, 4 * ONE, 0}, {0, ONE, 0}, {-2 * ONE, -2 * ONE, ONE}}}));
}

TEST_F(Vector3D, LengthsFollowTheirTablesAndRanges)
{
    struct Case { tdstVector3D v; int32_t lNorme; };
    const Case k_aCases[] = {
        {{3 * ONE, 4 * ONE, 0}, 5 * ONE},
        {{200 * ONE, 0, 0}, 200 * ONE},            // whole-unit path
        {{0, 0, -200 * ONE}, 200 * ONE},
        {{256, 256, 0}, 362},                      // the smallest non-zero length
        {{1, 0, 0}, 0},                            // squared length rounds to 0
        {{0, 0, 0}, 0},
        {{181 * ONE, 0, 0}, 181 * ONE},            // just below 2^47
        {{INT32_MIN, 0, 0}, INT32_MIN},            // 32768.0 wraps, but reads inside the table
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(Norme(c.v), c.lNorme) << c.v.x << "," << c.v.y << "," << c.v.z;
    EXPECT_EQ(fn_lPointDistance(ONE, ONE, ONE, 4 * ONE, 5 * ONE, ONE), 5 * ONE);

    EXPECT_EQ(fn_lVectorNormFast({3 * ONE, 4 * ONE, 0}), 5 * ONE);
    EXPECT_EQ(fn_lVectorNormFast({3 * ONE + 255, 4 * ONE + 255, 0}), 5 * ONE);   // 1/256 resolution
    EXPECT_EQ(fn_lVectorNormFast({300 * ONE, 400 * ONE, 0}), 500 * ONE);        // 1/4 resolution
    EXPECT_EQ(fn_lVectorNormFast({64 * ONE, 0, 0}), 64 * ONE);

    EXPECT_EQ(fn_lNorm2D(3 * ONE, -4 * ONE), 5 * ONE);
    EXPECT_EQ(fn_lNorm2D(-300 * ONE, 400 * ONE), 500 * ONE);
    EXPECT_EQ(fn_lNorm2D(INT32_MIN, 0), INT32_MIN);   // 32768.0 wraps; the root stays in the table
}

TEST_F(Vector3D, NormalizationsScaleToUnitLengthOrLeaveAUnitAxis)
{
    tdstVector3D v = {3 * ONE, 4 * ONE, 0};
    EXPECT_EQ(fn_lNormalizeVector(v), 5 * ONE);
    EXPECT_EQ(v, (tdstVector3D{39321, 52428, 0}));   // 0.6 and 0.8 floored

    struct Case { tdstVector3D v; tdstVector3D stAxis; };
    const Case k_aZeroCases[] = {
        {{0, 0, 0}, {0, 0, ONE}},
        {{0, 5, 7}, {ONE, 0, 0}},   // z non-zero
        {{1, 0, 0}, {ONE, 0, 0}},
        {{0, 1, 0}, {0, ONE, 0}},
    };
    for (const Case& c : k_aZeroCases) {
        tdstVector3D stSlow = c.v, stFast = c.v;
        EXPECT_EQ(fn_lNormalizeVector(stSlow), 0);
        EXPECT_EQ(stSlow, c.stAxis) << c.v.y << "," << c.v.z;
        EXPECT_EQ(fn_lNormalizeVectorFast(stFast), 0);
        EXPECT_EQ(stFast, c.stAxis);
    }

    // Fast: up to 32.0 through the reciprocal table, beyond by quotients.
    v = {3 * ONE, 4 * ONE, 0};
    EXPECT_EQ(fn_lNormalizeVectorFast(v), 5 * ONE);
    EXPECT_EQ(v, (tdstVector3D{39321, 52428, 0}));   // entry 13107 for 5.0, floored products
    v = {0, 0, -40 * ONE};
    EXPECT_EQ(fn_lNormalizeVectorFast(v), 40 * ONE);
    EXPECT_EQ(v, (tdstVector3D{0, 0, -ONE}));
    v = {0, 256, 256};                                 // squares at 1/256: a coarse table length
    EXPECT_EQ(fn_lNormalizeVectorFast(v), 362);
    EXPECT_EQ(v, (tdstVector3D{0, ONE, ONE}));

    // Safe: scales tiny and huge vectors first, returns the length as passed.
    v = {66, 0, 0};
    EXPECT_EQ(fn_lNormalizeVectorSafe(v), 66);
    EXPECT_EQ(v, (tdstVector3D{65535, 0, 0}));
    v = {0, 3, 4};                                     // two up-scalings
    EXPECT_EQ(fn_lNormalizeVectorSafe(v), 5);
    EXPECT_EQ(v, (tdstVector3D{0, 39321, 52428}));
    v = {1000 * ONE, 0, 0};
    EXPECT_EQ(fn_lNormalizeVectorSafe(v), 1000 * ONE);
    EXPECT_EQ(v, (tdstVector3D{65535, 0, 0}));
    v = {INT32_MIN, INT32_MIN, 0};
    fn_lNormalizeVectorSafe(v);
    EXPECT_EQ(v, (tdstVector3D{-46342, -46342, 0}));
}

TEST_F(Vector3D, SafeNormalizationOfZeroIsTheFatalError)
{
    g_szFatal.clear();
    fn_vSetMathFatalErrorHandler(fn_vRecordFatal);
    tdstVector3D v = {0, 0, 0};
    EXPECT_EQ(fn_lNormalizeVectorSafe(v), 0);
    EXPECT_EQ(g_szFatal, "3D/NORM");
    EXPECT_EQ(v, (tdstVector3D{0, 0, 0}));
}

TEST(Vector3DDeath, SafeNormalizationOfZeroEndsTheProgramByDefault)
{
    tdstVector3D v = {0, 0, 0};
    EXPECT_EXIT(fn_lNormalizeVectorSafe(v), ::testing::ExitedWithCode(255), "3D / NORM");
}

TEST_F(Vector3D, ScalingAxisRemovalAndFrames)
{
    tdstVector3D v = {ONE, -ONE, 3};
    fn_vScaleVector(v, ONE / 2);
    EXPECT_EQ(v, (tdstVector3D{32768, -32768, 2}));   // 1.5 units to the even 2
    tdstVector3D stOut;
    fn_vScaleVectorTo(-2 * ONE, {ONE, 1, 0}, stOut);
    EXPECT_EQ(stOut, (tdstVector3D{-2 * ONE, -2, 0}));

    v = {2 * ONE, 3 * ONE, 4 * ONE};
    fn_vRemoveAxisComponent(v, {0, 0, ONE}, v);
    EXPECT_EQ(v, (tdstVector3D{2 * ONE, 3 * ONE, 0}));

    // A skewed frame comes back orthonormal: row 0 = row 1 x row 2, then row 1.
    tdstFrame3D stFrame = {{7, 8, 9}, {{{5, 5, 5}, {0, ONE, ONE / 4}, {0, 0, 2 * ONE}}}};
    fn_vOrthonormalizeFrame(stFrame);
    EXPECT_EQ(stFrame.stOrientation, (tdstMatrix3D{{{ONE, 0, 0}, {0, ONE, 0}, {0, 0, ONE}}}));
    EXPECT_EQ(stFrame.stPosition, (tdstVector3D{7, 8, 9}));

    // A quarter turn about z takes the x axis to y (M x R with R's rows).
    stFrame = {{1, 2, 3}, k_stIdentityMatrix};
    fn_vRotateFrameAroundAxis(stFrame, {0, 0, ONE}, FIX_HALF_PI);
    EXPECT_EQ(stFrame.stOrientation, (tdstMatrix3D{{{0, -ONE, 0}, {ONE, 0, 0}, {0, 0, ONE}}}));
    EXPECT_EQ(stFrame.stPosition, (tdstVector3D{1, 2, 3}));
}

// The kernels against the procedure they stand for: products summed into
// 1.5 x 2^68 in the processor's extended format, then stored as a double.
// Only where long double is that format.
constexpr bool k_bExtendedAvailable = std::numeric_limits<long double>::digits == 64;

class ExtendedOracle {
public:
    static constexpr long double B = 442721857769029238784.0L;   // 1.5 x 2^68
    long double T = 0;
    void start(long double xBias, int64_t p) { T = xBias + (long double)p; }
    void add(int64_t p) { T = T + (long double)p; }
    int32_t result() const
    {
        volatile double fStored = (double)T;
        return (int32_t)(uint32_t)(int64_t)(((long double)fStored - B) / 65536.0L);
    }
};

int64_t fn_xMul(int32_t a, int32_t b) { return (int64_t)a * b; }

int32_t fn_lOracleChained(int64_t p0, int64_t p1, int64_t p2)
{
    ExtendedOracle o;
    o.start(ExtendedOracle::B, p0);
    o.add(p1);
    o.add(p2);
    return o.result();
}

int32_t fn_lOracleSum(__int128 xSum, long double xBias)
{
    ExtendedOracle o;
    o.T = xBias + (long double)xSum;   // the exact sum fits 64 bits of significand
    return o.result();
}

int32_t fn_lOracleExact(__int128 xSum)
{
    return (int32_t)(uint32_t)(int64_t)std::nearbyintl((long double)xSum / 65536.0L);
}

TEST_F(Vector3D, KernelsMatchTheExtendedPrecisionProcedure)
{
    if (!k_bExtendedAvailable)
        GTEST_SKIP() << "no extended long double here";
    uint32_t ulState = 12345;
    auto draw = [&]() -> int32_t {
        const uint32_t ulBits = ((uint32_t)fn_lRandomStep(&ulState) << 17) ^ ((uint32_t)fn_lRandomStep(&ulState) << 2) ^
                                (uint32_t)fn_lRandomStep(&ulState);
        switch (fn_lRandomStep(&ulState) & 3) {
        case 0: return (int32_t)ulBits;                                     // anything
        case 1: return (int32_t)(ulBits % 2049) - 1024;                     // a few units: many ties
        case 2: return ((int32_t)(ulBits % 17) - 8) * 32768 + (int32_t)(ulBits >> 28) - 8;   // near halves
        default: return (int32_t)(ulBits % (2 * 64 * ONE)) - 64 * ONE;     // game-sized values
        }
    };
    const long double xBiasBelow = ExtendedOracle::B - 65536.0L;
    for (int lTrial = 0; lTrial < 20000; ++lTrial) {
        const tdstVector3D a = {draw(), draw(), draw()}, b = {draw(), draw(), draw()};
        ASSERT_EQ(fn_lDotProduct(a, b), fn_lOracleChained(fn_xMul(a.x, b.x), fn_xMul(a.y, b.y), fn_xMul(a.z, b.z)));
        tdstVector3D c;
        fn_vCrossProduct(a, b, c);
        ASSERT_EQ(c.x, fn_lOracleChained(fn_xMul(a.y, b.z), -fn_xMul(a.z, b.y), 0));
        ASSERT_EQ(c.y, fn_lOracleChained(fn_xMul(a.z, b.x), -fn_xMul(a.x, b.z), 0));
        ASSERT_EQ(c.z, fn_lOracleExact((__int128)fn_xMul(a.x, b.y) - fn_xMul(a.y, b.x)));
        const tdstMatrix3D M = {{a, b, {draw(), draw(), draw()}}};
        tdstVector3D stOut;
        fn_vMulMatrixVector(M, b, stOut);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(stOut[i], fn_lOracleSum((__int128)fn_xMul(M.at(i, 0), b.x) + fn_xMul(M.at(i, 1), b.y) +
                                                  fn_xMul(M.at(i, 2), b.z),
                                              xBiasBelow));
        tdstMatrix3D P;
        fn_vMatrixProduct(M, M, P);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int64_t p0 = fn_xMul(M.at(i, 0), M.at(0, j)), p1 = fn_xMul(M.at(i, 1), M.at(1, j)),
                              p2 = fn_xMul(M.at(i, 2), M.at(2, j));
                const int32_t lExpected = j < 2    ? fn_lOracleSum((__int128)p0 + p1 + p2, ExtendedOracle::B)
                                          : i < 2 ? fn_lOracleChained(p0, p1, p2)
                                                  : fn_lOracleExact((__int128)p0 + p1 + p2);
                ASSERT_EQ(P.at(i, j), lExpected) << i << j;
            }
        fn_vScaleVectorTo(a.x, b, stOut);
        ASSERT_EQ(stOut.y, fn_lOracleChained(fn_xMul(a.x, b.y), 0, 0));

        // Norme's squared length: 16.16 below 2^47, else whole units from
        // the difference biased once more.
        ExtendedOracle o;
        o.start(ExtendedOracle::B, fn_xMul(a.x, a.x));
        o.add(fn_xMul(a.y, a.y));
        o.add(fn_xMul(a.z, a.z));
        const long double xSquare = o.T - ExtendedOracle::B;
        int32_t lExpected;
        if (xSquare < 140737488355328.0L) {
            lExpected = fn_lFixSqrt(o.result());
        } else {
            ExtendedOracle o2;
            o2.T = ExtendedOracle::B + xSquare / 65536.0L;
            lExpected = fn_lFixSqrtScaled((uint32_t)o2.result(), 8);
        }
        ASSERT_EQ(Norme(a), lExpected) << a.x << "," << a.y << "," << a.z;
    }
}

} // namespace
