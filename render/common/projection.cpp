// render/common/projection.cpp — transform, projection with clip codes, and
// the view pyramid.
#include "projection.h"

#include <algorithm>
#include <cmath>

namespace {

using i128 = __int128;

// x / 65536 rounded to the nearest integer, ties to even, as the
// floating-point unit rounds; wrapped to 32 bits like its integer store.
int32_t fn_lRoundShift16(i128 x)
{
    i128 q = x >> 16; // floor
    const int32_t lRest = int32_t(x & 0xFFFF);
    // The rest is measured from the floor, so negative values need no special case. 1.5 has q = 1
    // and a tie, which is odd and goes up to 2; 2.5 stays at 2; -1.5 has floor -2, which is even
    // and stays.
    if (lRest > 0x8000 || (lRest == 0x8000 && (q & 1))) ++q;
    return int32_t(uint32_t(uint64_t(q)));
}

int32_t fn_lTransformRow(const tdstVector3D& stRow, const tdstVertex3D& v, int32_t lTranslation)
{
    // Three products of up to 2^62 can exceed 64 bits, hence the 128-bit sum. The translation is
    // shifted to the products' scale so that the row is rounded only once.
    const i128 xSum = i128(int64_t(stRow.x) * v.x) + i128(int64_t(stRow.y) * v.y) + i128(int64_t(stRow.z) * v.z) +
                      (i128(lTranslation) << 16);
    return fn_lRoundShift16(xSum);
}

// Each component the difference of two products, / 65536 rounded to nearest.
tdstVector3D fn_stCross(const tdstVector3D& a, const tdstVector3D& b)
{
    auto fn_lTerm = [](int32_t p, int32_t q, int32_t r, int32_t s) {
        return fn_lRoundShift16(i128(int64_t(p) * q) - i128(int64_t(r) * s));
    };
    return {fn_lTerm(a.y, b.z, a.z, b.y), fn_lTerm(a.z, b.x, a.x, b.z), fn_lTerm(a.x, b.y, a.y, b.x)};
}

tdstVector3D fn_stCombine(const tdstVector3D& a, int32_t lSa, const tdstVector3D& b, int32_t lSb,
                          const tdstVector3D& c)
{
    // Adding as unsigned lets the sum wrap instead of overflowing a signed type.
    auto fn_l = [&](int i) { return int32_t(uint32_t(a[i]) + uint32_t(lSa * b[i]) + uint32_t(lSb * c[i])); };
    return {fn_l(0), fn_l(1), fn_l(2)};
}

} // namespace

void fn_vComputeProjections(const tdstProjectionParams& stParams, const tdstProjectionFrame& stFrame,
                            tdstProjectionArrays& stArrays)
{
    // A negative count becomes 0, and no loop below then runs.
    const int32_t lCount = std::clamp(stParams.lCount, 0, NB_MAX_POINTS);
    // When the transform is skipped, the later steps use the camera-space values already in the
    // arrays, so flags of 6 project an earlier transform's points again.
    if ((stParams.lFlags & 1) && stParams.p_stVertices != nullptr) {
        for (int32_t i = 0; i < lCount; ++i) {
            const tdstVertex3D& v = stParams.p_stVertices[i];
            stArrays.a_lX3D[i] = fn_lTransformRow(stParams.stRowX, v, stParams.stTranslation.x);
            stArrays.a_lY3D[i] = fn_lTransformRow(stParams.stRowY, v, stParams.stTranslation.y);
            stArrays.a_lZ3D[i] = fn_lTransformRow(stParams.stRowZ, v, stParams.stTranslation.z);
        }
    }
    if (stFrame.lDepthBias != 0)
        for (int32_t i = 0; i < lCount; ++i) stArrays.a_lZ3D[i] += stFrame.lDepthBias;
    if ((stParams.lFlags & 6) != 6) return;

    // Single precision throughout, as the projection loop runs.
    const float fCentreX = std::nearbyint(stFrame.fCentreX), fCentreY = std::nearbyint(stFrame.fCentreY);
    for (int32_t i = 0; i < lCount; ++i) {
        const int32_t lZ = stArrays.a_lZ3D[i];
        // Z3D <= 0 can never be projected: it counts as nearer than near.
        if (lZ < stFrame.lNear || lZ <= 0) {
            // The 2D position and inverse depth of this point are not written and keep old
            // contents, so the clip code must be read before them.
            stArrays.a_ulClip[i] = k_ulClipBeforeFar;
            continue;
        }
        // The inverse of a 16.16 depth as a plain number: a depth of 131072, which is 2.0, gives
        // 0.5.
        const float w = 65536.0f / float(lZ);
        stArrays.a_fInvZ[i] = w;
        // Camera X grows towards the left of the screen. X = 1.0 at depth 2.0 with focal length
        // 400 and centre 320 gives 320 - 200 = 120. Centre and offset are both rounded, so the
        // result is a whole pixel.
        const float fX = fCentreX - std::nearbyint(stFrame.fFocalX * (float(stArrays.a_lX3D[i]) * w / 65536.0f));
        const float fY = fCentreY - std::nearbyint(stFrame.fFocalY * (float(stArrays.a_lY3D[i]) * w / 65536.0f));
        stArrays.a_fX2D[i] = fX;
        stArrays.a_fY2D[i] = fY;
        if (lZ > stFrame.lFar) {
            // Too far differs from too near by lacking the before-far bit; unlike a near point, it
            // has its 2D position filled in.
            stArrays.a_ulClip[i] = 0;
            continue;
        }
        uint32_t ulCode = k_ulClipInDepth | k_ulClipBeforeFar;
        // Strict comparisons keep a point exactly on an edge inside. A point past a corner
        // collects two side bits.
        if (fX < stFrame.fClipLeft) ulCode |= k_ulClipLeft;
        if (fX > stFrame.fClipRight) ulCode |= k_ulClipRight;
        if (fY < stFrame.fClipTop) ulCode |= k_ulClipTop;
        if (fY > stFrame.fClipBottom) ulCode |= k_ulClipBottom;
        stArrays.a_ulClip[i] = ulCode;
    }
}

int32_t fn_vNormalizePlane(tdstVector3D& stNormal)
{
    const int32_t lLength = Norme(stNormal);
    if (lLength == 0) return 0;
    // The reciprocal of the length in 16.16: a length of 131072 gives 32768, which scales a
    // component of 131072 to 65536. The zero test above protects this division.
    const int64_t llFactor = (int64_t(1) << 32) / lLength;
    for (int i = 0; i < 3; ++i) stNormal[i] = int32_t((int64_t(stNormal[i]) * llFactor) >> 16);
    return lLength;
}

void fn_vCalculNormalesPyramideVision(const tdstCameraFrame& stCamera, const tdstProjectionFrame& stFrame,
                                      float fWidth, float fHeight, tdstViewPyramid& stPyramid)
{
    if (stFrame.lFocal == 0) return;
    const tdstVector3D& R0 = stCamera.stOrientation.a_stRow[0];
    const tdstVector3D& R1 = stCamera.stOrientation.a_stRow[1];
    const tdstVector3D& R2 = stCamera.stOrientation.a_stRow[2];

    tdstVector3D stSide;
    fn_vCrossProduct(R0, R1, stSide);
    // A mirrored frame takes the horizontal focal length negated.
    const int64_t llFocalX = fn_lDotProduct(stSide, R2) < 0 ? -int64_t(stFrame.lFocal) : int64_t(stFrame.lFocal);
    // Shifting by 32 before dividing by a 16.16 focal length leaves a 16.16 ratio: width 640 over
    // 320.0 gives 131072, or 2.0.
    const int32_t lRatioX = int32_t((int64_t(fWidth) << 32) / llFocalX);
    const int32_t lRatioY = int32_t((int64_t(fHeight) << 32) / int64_t(stFrame.lFocal));

    tdstVector3D A, B;
    fn_vScaleVectorTo(lRatioX, R0, A);
    fn_vScaleVectorTo(lRatioY, R1, B);
    const tdstVector3D P1 = fn_stCombine(R2, -1, A, 1, B);
    const tdstVector3D P2 = fn_stCombine(R2, 1, A, 1, B);
    const tdstVector3D P3 = fn_stCombine(R2, 1, A, -1, B);
    const tdstVector3D P4 = fn_stCombine(R2, -1, A, -1, B);
    // The first corner is repeated at the end so that the fourth plane can close the ring with i +
    // 1.
    const tdstVector3D* a_p_stCorner[5] = {&P1, &P2, &P3, &P4, &P1};
    for (int i = 0; i < 4; ++i) {
        // Two neighbouring corner rays span each side plane. All four go round in the same order,
        // which keeps the normals facing consistently; swapping the operands would turn them over.
        stPyramid.a_stNormal[i] = fn_stCross(*a_p_stCorner[i], *a_p_stCorner[i + 1]);
        fn_vNormalizePlane(stPyramid.a_stNormal[i]);
    }
}
