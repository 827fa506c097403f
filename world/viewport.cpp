// world/viewport.cpp — the viewport pool and the view transforms.
#include "viewport.h"
#include "camera.h"
#include "options.h"
#include "world_internal.h"

// Hands out viewport records from a fixed pool and does the geometry that places objects in a
// camera's view. An index comes from fn_lAllocViewport, and fn_p_stSelectViewport makes its record
// the current one, which the field of view and near setters then act on. The transforms below do
// not use the pool: they work in 16.16 fixed point on the frames passed in, apart from the sphere
// test, which also reads the current camera's pyramid.
tdstViewport g_a_stViewports[k_lMaxViewports] = {};
int32_t g_lNbViewports = 0;
tdstViewport* g_p_stCurrentViewport = nullptr;

void fn_vClearViewports()
{
    for (tdstViewport& stViewport : g_a_stViewports)
        stViewport = tdstViewport{};
    g_lNbViewports = 0;
    g_p_stCurrentViewport = nullptr;
}

void fn_vFreeAllViewports()
{
    // Only the count goes back to 0. The records keep their values and the current viewport stays
    // selected, unlike in fn_vClearViewports.
    g_lNbViewports = 0;
}

int32_t fn_lAllocViewport()
{
    if (g_lNbViewports >= k_lMaxViewports) return -1;
    return g_lNbViewports++;
}

tdstViewport* fn_p_stSelectViewport(int32_t lIndex)
{
    // The check is against the pool's size, not g_lNbViewports, so an index that was not allocated
    // can be selected too.
    if (lIndex < 0 || lIndex >= k_lMaxViewports) return nullptr;
    g_p_stCurrentViewport = &g_a_stViewports[lIndex];
    return g_p_stCurrentViewport;
}

// Before any selection there is no record to act on: the writes are lost
// and the read answers 0.
void fn_vSetViewportFov(int32_t lFieldOfView)
{
    if (g_p_stCurrentViewport) g_p_stCurrentViewport->lFieldOfView = lFieldOfView;
}

int32_t fn_lGetViewportFov()
{
    return g_p_stCurrentViewport ? g_p_stCurrentViewport->lFieldOfView : 0;
}

void fn_vSetViewportNear(int32_t lNear)
{
    if (g_p_stCurrentViewport) g_p_stCurrentViewport->lNear = lNear;
}

void fn_vFillRaceViewport(tdstViewport* p_stViewport, int32_t lWidth, int32_t lHeight, int32_t lFar,
                          tdstPolice* p_stOverlayFont)
{
    constexpr uint32_t k_ulViewBit6 = 1u << 6;
    constexpr uint32_t k_ulViewBit12 = 1u << 12;
    tdstViewport& st = *p_stViewport;
    st.lFieldOfView = k_lRaceViewFieldOfView;
    st.lWidth = lWidth;
    st.lHeight = lHeight;
    st.lLeft = 0;
    st.lTop = 0;
    st.lRight = lWidth - 1;     // inclusive, as the renderer reads it
    st.lBottom = lHeight - 1;
    st.lClipLeft = 0;
    st.lClipTop = 0;
    st.lClipRight = lWidth - 1;
    st.lClipBottom = lHeight - 1;
    st.lNear = FIX_ONE;
    st.lFar = lFar;
    st.p_stOverlayFont = p_stOverlayFont;
    // Flags not named here survive from the record's earlier use. The mirror bits are cleared
    // first, so a record filled in mirror mode loses them when it is filled again with the mode
    // off.
    uint32_t ulFlags = st.ulFlags;
    ulFlags &= ~(k_ulViewClearColour | k_ulViewMaskQuad | k_ulViewClearDepth | k_ulViewPixelStats | k_ulViewBit12 |
                 k_ulViewReverseCull | k_ulViewMirrorTextures);
    ulFlags |= k_ulViewLast | k_ulViewBit6;
    if (fn_bMirrorMode()) ulFlags |= k_ulViewReverseCull | k_ulViewMirrorTextures;
    st.ulFlags = ulFlags;
}

void fn_vObjectToCameraSpace(const tdstMatrix3D& stOrientation, const tdstVector3D& stPosition,
                             const tdstCameraFrame& stFrame, tdstProjectionParams& stOut)
{
    tdstVector3D stRow0 = stFrame.stOrientation.a_stRow[0];
    if (fn_bMirrorMode())
        stRow0 = {fn_lWrapNeg(stRow0.x), fn_lWrapNeg(stRow0.y), fn_lWrapNeg(stRow0.z)};
    const tdstVector3D& stRow1 = stFrame.stOrientation.a_stRow[1];
    const tdstVector3D& stRow2 = stFrame.stOrientation.a_stRow[2];
    // A vertex v of the object lies at row . (R v + p - c) in camera space, which equals
    // (transpose(R) row) . v + row . (p - c). The first part is stored here and the second in
    // stTranslation. Both must use the same negated row 0, or a mirrored object would be flipped
    // but not moved across.
    fn_vMulTransposeMatrixVector(stOrientation, stRow0, stOut.stRowX);
    fn_vMulTransposeMatrixVector(stOrientation, stRow1, stOut.stRowY);
    fn_vMulTransposeMatrixVector(stOrientation, stRow2, stOut.stRowZ);
    const tdstVector3D stD = {fn_lWrapSub(stPosition.x, stFrame.stPosition.x),
                              fn_lWrapSub(stPosition.y, stFrame.stPosition.y),
                              fn_lWrapSub(stPosition.z, stFrame.stPosition.z)};
    stOut.stTranslation = {fn_lDotProduct(stRow0, stD), fn_lDotProduct(stRow1, stD), fn_lDotProduct(stRow2, stD)};
}

uint32_t fn_bSphereInViewPyramid(int32_t lDx, int32_t lDy, int32_t lDz, int32_t lRadius,
                                 const tdstCameraFrame* p_stFrame, uint32_t ulFlags)
{
    static constexpr int k_a_iPlaneOrder[4] = {3, 1, 2, 0};
    const tdstVector3D stD = {lDx, lDy, lDz};
    // The side planes come from the current camera but the view axis from p_stFrame, so both must
    // describe the same camera for the answer to make sense.
    const tdstViewPyramid& stPyramid = g_stCurrentCamera.stPyramid;
    const tdstVector3D& stView = p_stFrame->stOrientation.a_stRow[2];
    // 64-bit negation: a radius of -2^31 must not wrap.
    const int64_t xRadius = lRadius;
    uint32_t ulResult = 0;
    if (ulFlags & k_ulSphereForward) {
        bool bSeen = true;
        // The normals point out of the pyramid, so a centre more than one radius along any of them
        // is outside. The backward test flips the signs for the opposite pyramid. A sphere around
        // the eye (offset 0, radius 1.0) passes both and returns 3 if both were asked. The plane
        // order affects only how early a miss is found.
        for (int iPlane : k_a_iPlaneOrder)
            if (fn_lDotProduct2(stPyramid.a_stNormal[iPlane], stD) > xRadius) {
                bSeen = false;
                break;
            }
        if (bSeen && fn_lDotProduct2(stView, stD) >= -xRadius) ulResult |= k_ulSphereForward;
    }
    if (ulFlags & k_ulSphereBackward) {
        bool bSeen = true;
        for (int iPlane : k_a_iPlaneOrder)
            if (fn_lDotProduct2(stPyramid.a_stNormal[iPlane], stD) < -xRadius) {
                bSeen = false;
                break;
            }
        if (bSeen && fn_lDotProduct2(stView, stD) <= xRadius) ulResult |= k_ulSphereBackward;
    }
    return ulResult;
}

void fn_vPointToFrameAxes(const tdstFrame3D& stFrame, const tdstVector3D& stPoint, tdstVector3D& stOut)
{
    const tdstVector3D stD = {fn_lWrapSub(stPoint.x, stFrame.stPosition.x),
                              fn_lWrapSub(stPoint.y, stFrame.stPosition.y),
                              fn_lWrapSub(stPoint.z, stFrame.stPosition.z)};
    // The transpose stands in for the inverse, which holds only while the orientation is a pure
    // rotation.
    fn_vMulTransposeMatrixVector(stFrame.stOrientation, stD, stOut);
}

void fn_vSplitVertex6(const int32_t a_lA[6], const int32_t a_lB[6], int32_t a_lOut[6])
{
    constexpr int64_t k_xTableLimit = 32 * int64_t(FIX_ONE);
    // Summed in 64 bits, since two large 32-bit values would overflow. Sums within 32.0 either way
    // go through fn_lInverseOf, and larger ones are divided directly.
    const int64_t xSum = int64_t(a_lA[5]) + a_lB[5];
    int32_t lT;
    if (xSum == 0)
        lT = FIX_ONE / 2;
    else if (xSum >= -k_xTableLimit && xSum <= k_xTableLimit)
        lT = fn_lFixMul(a_lA[5], fn_lInverseOf(int32_t(xSum)));
    else
        lT = int32_t((int64_t(a_lA[5]) * FIX_ONE) / xSum);
    for (int i = 0; i < 2; ++i)
        a_lOut[i] = int32_t((int64_t(a_lA[i]) + a_lB[i]) >> 1);
    // With a[5] = 1.0 and b[5] = 3.0, t is 0.25 and value 5 becomes 1.5, not the plain average
    // 2.0. As t is already worked out and each step reads only its own index, a_lOut may be the
    // same array as either input.
    for (int i = 2; i < 6; ++i)
        a_lOut[i] = int32_t(a_lA[i] + ((int64_t(a_lB[i]) - a_lA[i]) * lT >> 16));
}
