// base/math/vector3d.cpp — the vector library.
//
// The nearest-value kernels add their exact products (units of 2^-32) to the
// bias B = 1.5 x 2^68 in an extended-precision total: at that magnitude the
// total holds multiples of 32 only, so every addition rounds it to a multiple
// of 32 (halves to even); the total is then rounded to a multiple of 2^16
// (halves to even) and (total - B) / 2^16 is the 16.16 result. The steps are
// done here in 128-bit integers, one rounding at a time, so every machine and
// compiler gets the same bits, including near halfway points where rounding
// the exact sum once would differ.
#include "vector3d.h"

#include <cstdio>
#include <cstdlib>

namespace {

using i128 = __int128;

constexpr i128 k_xBias = (i128)3 << 67;                    // 1.5 x 2^68
constexpr i128 k_xBiasOneBelow = k_xBias - ((i128)1 << 16); // the transforms' bias

// v rounded to a multiple of 2^lBits, halves to the even multiple.
constexpr i128 fn_xRoundTo(i128 v, int lBits)
{
    const i128 xUnit = (i128)1 << lBits;
    i128 q = v >> lBits;   // floor
    const i128 xRest = v - q * xUnit;
    const i128 xHalf = xUnit / 2;
    if (xRest > xHalf || (xRest == xHalf && (q & 1) != 0))
        ++q;
    return q * xUnit;
}

// One addition to the biased total: the total rounds to a multiple of 32.
constexpr i128 fn_xBiasedAdd(i128 xTotal, i128 xTerm) { return fn_xRoundTo(xTotal + xTerm, 5); }

// The biased total to the 16.16 result, modulo 2^32.
constexpr int32_t fn_lBiasedResult(i128 xTotal)
{
    return (int32_t)(uint32_t)(uint64_t)((fn_xRoundTo(xTotal, 16) - k_xBias) >> 16);
}

// Bias taken with the first product, the others added in turn.
constexpr int32_t fn_lNearestChained(i128 p0, i128 p1, i128 p2)
{
    return fn_lBiasedResult(fn_xBiasedAdd(fn_xBiasedAdd(fn_xBiasedAdd(k_xBias, p0), p1), p2));
}

// Bias added after the exact sum.
constexpr int32_t fn_lNearestOfSum(i128 xSum) { return fn_lBiasedResult(fn_xBiasedAdd(k_xBias, xSum)); }

// The exact sum rounded once, halves to even.
constexpr int32_t fn_lExact(i128 xSum) { return (int32_t)(uint32_t)(uint64_t)(fn_xRoundTo(xSum, 16) >> 16); }

// The transforms: bias B - 2^16 after the exact sum, read back against B.
constexpr int32_t fn_lOneBelowNearest(i128 xSum)
{
    return fn_lBiasedResult(fn_xBiasedAdd(k_xBiasOneBelow, xSum));
}

constexpr i128 fn_xProduct(int32_t a, int32_t b) { return (i128)((int64_t)a * b); }

void fn_vDefaultFatalError(const char* szSection, const char* szKey)
{
    std::fprintf(stderr, "Fatal error: %s / %s\n", szSection, szKey);
    std::exit(-1);
}

tdfnMathFatalError s_pfnFatalError = fn_vDefaultFatalError;

// The unit axis a zero-length normalisation leaves.
void fn_vSetUnitAxisForZeroLength(tdstVector3D& v)
{
    if (v.x == 0 && v.y == 0)
        v = {0, 0, FIX_ONE};
    else if (v.x != 0 || v.z != 0)
        v = {FIX_ONE, 0, 0};
    else
        v = {0, FIX_ONE, 0};
}

// Each component times 2^32 / L, floor: the common last step of the
// normalisations by Norme.
void fn_vScaleByInverseLength(tdstVector3D& v, int32_t lLength)
{
    const int32_t lFactor = (int32_t)((int64_t{1} << 32) / lLength);
    v = {fn_lFixMul(v.x, lFactor), fn_lFixMul(v.y, lFactor), fn_lFixMul(v.z, lFactor)};
}

tdstVector3D fn_stDifference(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}

} // namespace

int32_t fn_lDotProduct(const tdstVector3D& a, const tdstVector3D& b)
{
    return fn_lNearestChained(fn_xProduct(a.x, b.x), fn_xProduct(a.y, b.y), fn_xProduct(a.z, b.z));
}

int32_t fn_lDotProduct2(const tdstVector3D& a, const tdstVector3D& b) { return fn_lDotProduct(a, b); }

void fn_vCrossProduct(const tdstVector3D& a, const tdstVector3D& b, tdstVector3D& out)
{
    const int32_t x = fn_lNearestChained(fn_xProduct(a.y, b.z), -fn_xProduct(a.z, b.y), 0);
    const int32_t y = fn_lNearestChained(fn_xProduct(a.z, b.x), -fn_xProduct(a.x, b.z), 0);
    const int32_t z = fn_lExact(fn_xProduct(a.x, b.y) - fn_xProduct(a.y, b.x));
    out = {x, y, z};
}

void fn_vMatrixProduct(const tdstMatrix3D& A, const tdstMatrix3D& B, tdstMatrix3D& out)
{
    tdstMatrix3D stResult;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            const i128 xSum = fn_xProduct(A.at(i, 0), B.at(0, j)) + fn_xProduct(A.at(i, 1), B.at(1, j)) +
                              fn_xProduct(A.at(i, 2), B.at(2, j));
            stResult.at(i, j) = fn_lNearestOfSum(xSum);
        }
        const i128 p0 = fn_xProduct(A.at(i, 0), B.at(0, 2));
        const i128 p1 = fn_xProduct(A.at(i, 1), B.at(1, 2));
        const i128 p2 = fn_xProduct(A.at(i, 2), B.at(2, 2));
        stResult.at(i, 2) = i < 2 ? fn_lNearestChained(p0, p1, p2) : fn_lExact(p0 + p1 + p2);
    }
    out = stResult;
}

int32_t Norme(const tdstVector3D& v)
{
    const i128 xTotal = fn_xBiasedAdd(
        fn_xBiasedAdd(fn_xBiasedAdd(k_xBias, fn_xProduct(v.x, v.x)), fn_xProduct(v.y, v.y)),
        fn_xProduct(v.z, v.z));
    const i128 xSquare = xTotal - k_xBias;   // units of 2^-32
    if (xSquare < ((i128)1 << 47))
        return fn_lFixSqrt(fn_lBiasedResult(xTotal));
    // Beyond about 181.0 the squared length no longer fits 16.16: it is taken
    // in whole units (S x 2^-16 biased again, so S rounds to 2^21, then 2^32).
    const uint32_t ulWholeUnits = (uint32_t)(uint64_t)(fn_xRoundTo(fn_xRoundTo(xSquare, 21), 32) >> 32);
    return fn_lFixSqrtScaled(ulWholeUnits, 8);
}

void fn_vScaleVector(tdstVector3D& v, int32_t lFactor) { fn_vScaleVectorTo(lFactor, v, v); }

void fn_vScaleVectorTo(int32_t lFactor, const tdstVector3D& v, tdstVector3D& out)
{
    out = {fn_lNearestChained(fn_xProduct(lFactor, v.x), 0, 0), fn_lNearestChained(fn_xProduct(lFactor, v.y), 0, 0),
           fn_lNearestChained(fn_xProduct(lFactor, v.z), 0, 0)};
}

int32_t fn_lPointDistance(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2)
{
    return Norme(fn_stDifference({x1, y1, z1}, {x2, y2, z2}));
}

int32_t fn_lVectorNormFast(const tdstVector3D& v)
{
    constexpr int32_t k_l64 = 64 * FIX_ONE;
    const bool bSmall = v.x > -k_l64 && v.x < k_l64 && v.y > -k_l64 && v.y < k_l64 && v.z > -k_l64 && v.z < k_l64;
    if (bSmall)
        return fn_lFixSqrt(fn_lWrapAdd(fn_lWrapAdd(fn_lSquareOf(v.x), fn_lSquareOf(v.y)), fn_lSquareOf(v.z)));
    // Resolve to 1/4 instead: the table index is then value >> 14.
    const int32_t lSum = fn_lWrapAdd(fn_lWrapAdd(fn_lSquareOf(v.x >> 6), fn_lSquareOf(v.y >> 6)), fn_lSquareOf(v.z >> 6));
    return fn_lWrapShl(fn_lFixSqrt(lSum), 6);
}

int32_t fn_lNorm2D(int32_t x, int32_t y)
{
    constexpr uint32_t k_ul100 = 100 * FIX_ONE;
    const uint32_t ulX = fn_ulFixAbs(x);
    const uint32_t ulY = fn_ulFixAbs(y);
    if (ulX < k_ul100 && ulY < k_ul100)
        return fn_lFixSqrt(fn_lWrapAdd(fn_lFixMul((int32_t)ulY, (int32_t)ulY), fn_lFixMul((int32_t)ulX, (int32_t)ulX)));
    const int32_t lX = (int32_t)(ulX >> 8);
    const int32_t lY = (int32_t)(ulY >> 8);
    return fn_lWrapShl(fn_lFixSqrt(fn_lWrapAdd(fn_lFixMul(lY, lY), fn_lFixMul(lX, lX))), 8);
}

int32_t fn_lNormalizeVector(tdstVector3D& v)
{
    const int32_t lLength = Norme(v);
    if (lLength == 0) {
        fn_vSetUnitAxisForZeroLength(v);
        return 0;
    }
    fn_vScaleByInverseLength(v, lLength);
    return lLength;
}

int32_t fn_lNormalizeVectorFast(tdstVector3D& v)
{
    const int32_t lLength = fn_lVectorNormFast(v);
    if (lLength == 0) {
        fn_vSetUnitAxisForZeroLength(v);
        return 0;
    }
    if (lLength > 32 * FIX_ONE) {
        v = {fn_lFixDiv(v.x, lLength), fn_lFixDiv(v.y, lLength), fn_lFixDiv(v.z, lLength)};
    } else {
        const int32_t lInverse = fn_lInverseOf(lLength);
        v = {fn_lFixMul(v.x, lInverse), fn_lFixMul(v.y, lInverse), fn_lFixMul(v.z, lInverse)};
    }
    return lLength;
}

int32_t fn_lNormalizeVectorSafe(tdstVector3D& v)
{
    if (v.x == 0 && v.y == 0 && v.z == 0) {
        s_pfnFatalError("3D", "NORM");
        return 0;
    }
    constexpr uint32_t k_ulEighth = 8192;
    constexpr uint32_t k_ul64 = 64 * FIX_ONE;
    int lExponent = 0;
    while (fn_ulFixAbs(v.x) <= k_ulEighth && fn_ulFixAbs(v.y) <= k_ulEighth && fn_ulFixAbs(v.z) <= k_ulEighth) {
        v = {fn_lWrapShl(v.x, 8), fn_lWrapShl(v.y, 8), fn_lWrapShl(v.z, 8)};
        lExponent -= 8;
    }
    if (lExponent == 0) {
        while (fn_ulFixAbs(v.x) > k_ul64 || fn_ulFixAbs(v.y) > k_ul64 || fn_ulFixAbs(v.z) > k_ul64) {
            v = {v.x >> 8, v.y >> 8, v.z >> 8};
            lExponent += 8;
        }
    }
    const int32_t lLength = Norme(v);
    fn_vScaleByInverseLength(v, lLength);
    if (lExponent > 0)
        return fn_lWrapShl(lLength, lExponent);
    return lLength >> -lExponent;
}

void fn_vRemoveAxisComponent(const tdstVector3D& v, const tdstVector3D& a, tdstVector3D& out)
{
    tdstVector3D stAlong;
    fn_vScaleVectorTo(fn_lDotProduct(v, a), a, stAlong);
    out = fn_stDifference(v, stAlong);
}

tdstVector3D& fn_vTransformPoint(const tdstMatrix3D& M, const tdstVector3D& t, const tdstVector3D& v,
                                 tdstVector3D& out)
{
    tdstVector3D stResult;
    fn_vMulMatrixVector(M, v, stResult);
    out = {fn_lWrapAdd(stResult.x, t.x), fn_lWrapAdd(stResult.y, t.y), fn_lWrapAdd(stResult.z, t.z)};
    return out;
}

tdstVector3D& fn_vTransformPointRounded(const tdstMatrix3D& M, const tdstVector3D& v, const tdstVector3D& t,
                                        tdstVector3D& out)
{
    int32_t a_l[3];
    for (int i = 0; i < 3; ++i)
        a_l[i] = fn_lWrapAdd(fn_lNearestChained(fn_xProduct(M.at(i, 0), v.x), fn_xProduct(M.at(i, 1), v.y),
                                                fn_xProduct(M.at(i, 2), v.z)),
                             t[i]);
    out = {a_l[0], a_l[1], a_l[2]};
    return out;
}

int32_t fn_bTriangleFacesAlong(const tdstVector3D& p0, const tdstVector3D& p1, const tdstVector3D& p2,
                               const tdstVector3D& q)
{
    using ld = long double;
    const ld e1x = ld(p1.x) - p0.x, e1y = ld(p1.y) - p0.y, e1z = ld(p1.z) - p0.z;
    const ld e2x = ld(p2.x) - p0.x, e2y = ld(p2.y) - p0.y, e2z = ld(p2.z) - p0.z;
    const ld cx = e1y * e2z - e1z * e2y, cy = e1z * e2x - e1x * e2z, cz = e1x * e2y - e1y * e2x;
    return cx * q.x + cy * q.y + cz * q.z > 0 ? 1 : 0;
}

void fn_vPlaneDistances(const tdstVector3D& n, int32_t c, const tdstVertex3D* a_stVertices, int32_t lCount,
                        int32_t* a_lOut)
{
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstVertex3D& v = a_stVertices[i];
        a_lOut[i] = fn_lNearestOfSum(fn_xProduct(n.x, v.x) + fn_xProduct(n.y, v.y) + fn_xProduct(n.z, v.z) +
                                     ((i128)c << 16));
    }
}

void fn_vPlaneDistancesPairs(const tdstVector3D& n, int32_t c, const tdstVertex3D* a_stVertices, int32_t lCount,
                             int32_t* a_lOut)
{
    // The pairing is only a speed-up of the same sum; an odd count is not
    // read past its end.
    fn_vPlaneDistances(n, c, a_stVertices, lCount, a_lOut);
}

tdstVector3D& fn_vMulMatrixVector(const tdstMatrix3D& M, const tdstVector3D& v, tdstVector3D& out)
{
    tdstVector3D stResult;
    for (int i = 0; i < 3; ++i)
        stResult[i] = fn_lOneBelowNearest(fn_xProduct(M.at(i, 0), v.x) + fn_xProduct(M.at(i, 1), v.y) +
                                          fn_xProduct(M.at(i, 2), v.z));
    out = stResult;
    return out;
}

tdstVector3D& fn_vMulTransposeMatrixVector(const tdstMatrix3D& M, const tdstVector3D& v, tdstVector3D& out)
{
    tdstVector3D stResult;
    for (int i = 0; i < 3; ++i)
        stResult[i] = fn_lOneBelowNearest(fn_xProduct(M.at(0, i), v.x) + fn_xProduct(M.at(1, i), v.y) +
                                          fn_xProduct(M.at(2, i), v.z));
    out = stResult;
    return out;
}

void fn_vOrthonormalizeFrame(tdstFrame3D& stFrame)
{
    tdstVector3D* a_stRow = stFrame.stOrientation.a_stRow;
    fn_vCrossProduct(a_stRow[1], a_stRow[2], a_stRow[0]);
    fn_vCrossProduct(a_stRow[2], a_stRow[0], a_stRow[1]);
    for (int i = 0; i < 3; ++i)
        fn_lNormalizeVector(a_stRow[i]);
}

void fn_vRotateFrameAroundAxis(tdstFrame3D& stFrame, const tdstVector3D& stAxis, int32_t lAngle)
{
    const int32_t s = fn_lFixSin(lAngle);
    const int32_t c = fn_lFixCos(lAngle);
    const int32_t t = fn_lWrapSub(FIX_ONE, c);
    const int32_t ax = stAxis.x, ay = stAxis.y, az = stAxis.z;
    const int32_t axt = fn_lFixMul(ax, t), ayt = fn_lFixMul(ay, t), azt = fn_lFixMul(az, t);
    auto add = fn_lWrapAdd;
    auto sub = fn_lWrapSub;
    auto mul = fn_lFixMul;
    const tdstMatrix3D stRotation = {{
        {add(mul(ax, axt), c), sub(mul(ax, ayt), mul(az, s)), add(mul(ay, s), mul(ax, azt))},
        {add(mul(ax, ayt), mul(az, s)), add(mul(ay, ayt), c), sub(mul(ay, azt), mul(ax, s))},
        {sub(mul(ax, azt), mul(ay, s)), add(mul(ax, s), mul(ay, azt)), add(mul(az, azt), c)},
    }};
    fn_vMatrixProduct(stFrame.stOrientation, stRotation, stFrame.stOrientation);
}

void fn_vSetMathFatalErrorHandler(tdfnMathFatalError pfnHandler)
{
    s_pfnFatalError = pfnHandler ? pfnHandler : fn_vDefaultFatalError;
}
