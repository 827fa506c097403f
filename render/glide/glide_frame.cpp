// render/glide/glide_frame.cpp — one view of one frame: 3D state, viewport
// set-up, the game's callbacks, the 2D pass and the end of the frame.
#include "glide_frame.h"

#include <algorithm>

#include "glide_device.h"
#include "glide_fog.h"
#include "glide_internal.h"
#include "glide_overlay.h"
#include "glide_poly.h"
#include "glide_texture.h"

// Carries values between calls: viewport set-up writes the projection and the letterbox scale, and
// the text code, the mask quad and the projection exports read them until the next view or
// fn_vClearFrame replaces them.
tdstFalconFrame g_stFalconFrame;
int32_t g_lTexturePassMode = 0;
tdstProjectionArrays g_stFalconArrays;

namespace {

// Turns field of view times height in rows into the focal length: a field of view of 65536 over
// 480 rows gives an lFocal of about 276 * 65536.
constexpr double k_dHeightFactor = 65536.0 * 8.7738536e-6;

// Drops the fraction toward zero; the value must fit in 32 bits, as the conversion is undefined
// beyond that.
int32_t fn_lTruncate(double d)
{
    return int32_t(d);
}

// Derives clip window, centre and focal length in one of three ways: no letterbox, the full-screen
// last view, or an inner view. Only the last view computes fLetterboxScale; an inner view uses the
// scale the latest last view left. It must run before the callbacks, which draw with these values.
void fn_vViewportSetUp(tdstViewport& stView)
{
    tdstFalconFrame& f = g_stFalconFrame;
    const double dLeft = stView.lLeft, dTop = stView.lTop, dRight = stView.lRight, dBottom = stView.lBottom;
    double F = stView.lFieldOfView;
    const bool bLast = (stView.ulFlags & k_ulViewLast) != 0;
    double dClipTop = dTop, dClipBottom = dBottom;
    double dCentreY;
    int32_t lFocal;
    if (!f.bLetterbox) {
        dCentreY = (dTop + dBottom + 1.0) * 0.5;
        lFocal = fn_lTruncate(F * (dBottom - dTop + 1.0) * k_dHeightFactor);
    } else if (bLast) {
        // Full-screen last view: cut to a 16:9 band centred vertically. The
        // Glide 2 renderer narrows the field of view in integers.
        if (k_bGlide2) F = double(stView.lFieldOfView - stView.lFieldOfView / 3);
        else F = F - F * 0.33333334;
        // Half of the rows a 16:9 picture leaves over. For columns 0 to 639 and rows 0 to 479 that
        // is (479 - 359.4375) / 2 = 59.78, so the band runs from 59.78 to 419.22 and the scale is
        // 359.4375 / 479, about 0.7504.
        const double dSpare = (dBottom - (dRight - dLeft) * 9.0 * 0.0625) * 0.5;
        dCentreY = (dTop + dBottom + 1.0) * 0.5;
        lFocal = fn_lTruncate(F * (dBottom - dTop + 1.0) * k_dHeightFactor);
        dClipBottom = dBottom - dSpare;
        dClipTop = dSpare;
        f.fLetterboxScale = float((dClipBottom - dSpare) / (dBottom - dTop));
    } else {
        // An inner view keeps its place inside the band.
        const double dOffset = (double(stView.lHeight) - double(stView.lWidth) * 9.0 * 0.0625) * 0.5;
        // On a 640x480 screen the offset is 60, so a view top of 100 moves to about 135.
        dClipTop = dOffset + f.fLetterboxScale * dTop;
        dClipBottom = dOffset + f.fLetterboxScale * dBottom;
        dCentreY = (dClipTop + dClipBottom + 1.0) * 0.5;
        // The height is already squeezed here, so the field of view is not cut as well.
        lFocal = fn_lTruncate((dClipBottom - dClipTop + 1.0) * k_dHeightFactor * F);
    }
    tdstProjectionFrame& p = f.stProjection;
    p.fClipLeft = float(dLeft);
    p.fClipTop = float(dClipTop);
    p.fClipRight = float(dRight);
    p.fClipBottom = float(dClipBottom);
    // The one makes up for the inclusive right edge: columns 0 to 639 have their centre at 320.
    p.fCentreX = float((dLeft + dRight + 1.0) * 0.5);
    p.fCentreY = float(dCentreY);
    // The view's right and bottom are its last column and row; the board's
    // window ends past them, within the buffer of the current mode.
    const tdstResolutionRow& stRow = g_a_stResolutions[g_stFalconDevice.lCurrentRow];
    // Adds the one in 64 bits, so it cannot overflow, then clamps to the buffer: a last row of
    // 419.22 ends the window at 420, and a last column of 639 ends it at 640.
    auto fn_ulEdge = [](float fLast, float fSize) {
        return FxU32(std::clamp(int64_t(fn_lTruncate(fLast)) + 1, int64_t(0), int64_t(fSize)));
    };
    auto fn_ulStart = [](float fFirst, float fSize) {
        return FxU32(std::clamp(int64_t(fn_lTruncate(fFirst)), int64_t(0), int64_t(fSize)));
    };
    grClipWindow(fn_ulStart(p.fClipLeft, stRow.fWidth), fn_ulStart(p.fClipTop, stRow.fHeight),
                 fn_ulEdge(p.fClipRight, stRow.fWidth), fn_ulEdge(p.fClipBottom, stRow.fHeight));

    p.lNear = stView.lNear;
    p.lFar = stView.lFar;
    const tdstFalconDevice& d = g_stFalconDevice;
    // Glide 2 knows no Banshee: two texture units or nothing.
    f.bLargeTextures = (stView.ulFlags & k_ulViewLargeTextures) &&
                       (d.lTmuCount >= 2 || (!k_bGlide2 && d.lBoardType == 3 && d.ulTextureMemory >= 0x800000));
    f.bReverseCull = (stView.ulFlags & k_ulViewReverseCull) != 0;
    // The flag is a one-time request. It is cleared in the game's own viewport, as otherwise the
    // flip and the new memory layout would run again each time the view is drawn.
    if (stView.ulFlags & k_ulViewMirrorTextures) {
        fn_vFlipMirrorTextures();
        fn_vLayoutTextureMemory();
        stView.ulFlags &= ~k_ulViewMirrorTextures;
    }

    p.lFocal = lFocal;
    p.fFocalX = p.fFocalY = float(double(lFocal) / 65536.0);
    // Near has 16 fraction bits, so a focal length of 276 and a near of 131072 give 138. A near of
    // zero gives 0 instead of a division by zero.
    f.dFocalOverNearX = p.lNear != 0 ? double(p.fFocalX) / (double(p.lNear) / 65536.0) : 0.0;
    f.dFocalOverNearY = f.dFocalOverNearX;
}

// Writes depth only, in the shape of a texture. The caller has just cleared the depth to far;
// texels of the key colour are rejected and keep it, while the others put a near depth over the
// picture already drawn. A later view then shows through the keyed part only.
void fn_vMaskQuad(const tdstViewport& stView)
{
    tdstFalconFrame& f = g_stFalconFrame;
    fn_vBindTextureSlot(stView.lMaskTexture, 0);
    fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                        GR_COMBINE_FACTOR_ZERO);
#ifdef DM_TESSEL_HERON
    grHints(GR_HINT_STWHINT, 0);
#endif
    // The texture combine was changed directly above, so the remembered pass mode no longer
    // describes it; 0 makes that plain to the polygon code.
    g_lTexturePassMode = 0;
    fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                          GR_COMBINE_OTHER_TEXTURE, FXFALSE);
    fn_vCacheDepthFunction(GR_CMP_ALWAYS);
    fn_vCacheChromaRangeMode(1);
    // Lower and upper bound are equal, so exactly one colour is keyed out.
    fn_vSendChromaRange(0xFF00FF, 0xFF00FF, 0);
    fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    fn_vCacheAlphaBlend(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ZERO, GR_BLEND_ZERO);
    grColorMask(FXFALSE, FXFALSE);

    // The corners come in unsqueezed layout rows, so they need the same letterbox mapping as the
    // 2D text.
    auto fn_fY = [&](float y) { return f.bLetterbox ? y * f.fLetterboxScale + f.stProjection.fClipTop : y; };
    auto fn_stCorner = [&](int32_t x, int32_t y, float u, float v) {
        tdstRenderVertex st{};
        st.x = float(x);
        st.y = fn_fY(float(y));
        st.oow = 1.0f;
        st.s0 = u;
        st.t0 = v;
        return st;
    };
    const tdstRenderVertex a = fn_stCorner(stView.lLeft, stView.lTop, stView.fMaskLeftU, stView.fMaskTopV);
    const tdstRenderVertex b = fn_stCorner(stView.lRight, stView.lTop, stView.fMaskRightU, stView.fMaskTopV);
    const tdstRenderVertex c = fn_stCorner(stView.lRight, stView.lBottom, stView.fMaskRightU, stView.fMaskBottomV);
    const tdstRenderVertex e = fn_stCorner(stView.lLeft, stView.lBottom, stView.fMaskLeftU, stView.fMaskBottomV);
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &c, &e);

    // The start of a view does not set the chroma mode, texture filter or colour mask, so they
    // have to be put back here.
    fn_vCacheDepthFunction(GR_CMP_LEQUAL);
    fn_vCacheChromaRangeMode(0);
    fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    grColorMask(FXTRUE, FXFALSE);
}

// Runs after the swap and so prepares the buffer of the next frame. Depth is always cleared to
// far, colour only on request or while clears are owed.
void fn_vEndOfFrameClear(const tdstViewport& stView)
{
    tdstFalconFrame& f = g_stFalconFrame;
    const FxU32 ulFar = FxU32(g_stFalconDevice.lWDepthMax);
    if ((stView.ulFlags & k_ulViewClearColour) || f.lOwedClears > 0) {
        // Glide clears inside the clip window only. After a letterboxed view that is just the
        // band, so it is widened first to reach the bars.
        grClipWindow(0, 0, FxU32(stView.lWidth), FxU32(stView.lHeight));
        if (f.lOwedClears > 0) --f.lOwedClears;
        grBufferClear(0, 0, ulFar);
    } else {
        grColorMask(FXFALSE, FXFALSE);
        grBufferClear(0, 0, ulFar);
    }
    grColorMask(FXTRUE, FXFALSE);
}

} // namespace

// Draws one view while holding the device lock: base state, viewport, 3D callbacks, deferred
// polygons, 2D pass, overlay. The view flagged as last then swaps the buffers; an earlier one can
// leave its depth set so that later views do not paint over it.
void Affichage3D(tdstViewport* p_stViewport, void* p_vContext, tdfn_vViewCallback pfnScene,
                 tdfn_vViewCallback pfnBackground, tdfn_vViewCallback pfnObjects, tdfn_vViewCallback pfnOverlay,
                 tdfn_v2DCallback pfn2D)
{
    tdstFalconDevice& d = g_stFalconDevice;
    tdstFalconFrame& f = g_stFalconFrame;
    // Taken before the context is tested, so that the window thread cannot release the board
    // between the test and the drawing. Each way out must give it back.
    fn_vTakeSemDll();
    if (d.hContext == 0 || p_stViewport == nullptr) {
        fn_vReleaseSemDll();
        return;
    }
    tdstViewport& stView = *p_stViewport;

    // Set anew for each view, because the 2D pass and the mask quad leave other combine and blend
    // modes behind.
    fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                        GR_COMBINE_FACTOR_ZERO);
    fn_vCacheAlphaBlend(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ZERO, GR_BLEND_ZERO);
    fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    fn_vCacheDepthFunction(GR_CMP_LEQUAL);
    fn_vCacheDepthBias(0);
    fn_vCacheDepthMask(FXTRUE);
    if (g_stFalconFog.ucOn) fn_vCacheFogMode(GR_FOG_WITH_TABLE_ON_Q);

    // Must be zero before the callbacks run: the polygon code counts its deferred polygons here,
    // and the flushes below depend on the counts.
    f.lTransparentCount = 0;
    f.lAdditiveCount = 0;
    f.a_lPassCounters[0] = f.a_lPassCounters[1] = 0;
    g_lTexturePassMode = 0;
    fn_vBeginViewPolygons();

    fn_vViewportSetUp(stView);

    // The background comes first, although the scene precedes it in the parameter list.
    if (pfnBackground) pfnBackground(p_vContext);
    if (pfnScene) pfnScene(p_vContext);
    if (pfnObjects) pfnObjects(p_vContext);
    // Deferred polygons wait until the three callbacks are done, so that they blend over the
    // finished picture; the additive ones come last.
    if (f.lTransparentCount != 0) fn_vFlushTransparentPolys();
    if (f.lAdditiveCount != 0) fn_vFlushAdditivePolys();

    if (pfn2D) {
        // 2D ignores depth and so covers the scene. Texels of the key colour drop out, and the
        // vertex alpha sets the opacity of the rest.
        fn_vCacheDepthFunction(GR_CMP_ALWAYS);
        fn_vCacheChromaRangeMode(1);
        fn_vSendChromaRange(0xFF00FF, 0xFF00FF, 0);
        fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ZERO, GR_BLEND_ZERO);
        fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                              GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        fn_vCacheTexClamp(GR_TMU0, GR_TEXTURECLAMP_CLAMP, GR_TEXTURECLAMP_CLAMP);
        fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
#ifdef DM_TESSEL_HERON
        // The texture pass mode stays as the 3D pass left it.
        fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_FUNCTION_LOCAL,
                            GR_COMBINE_FACTOR_ONE);
        grHints(GR_HINT_STWHINT, 0);
#else
        fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                            GR_COMBINE_FACTOR_ZERO);
        g_lTexturePassMode = 0;
#endif
        pfn2D();
        fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
        if (stView.ulFlags & k_ulViewPixelStats) fn_vDrawPixelStatistics();
        fn_vCacheDepthFunction(GR_CMP_LEQUAL);
        fn_vCacheChromaRangeMode(0);
    }

    if (pfnOverlay) pfnOverlay(p_vContext);

    if (stView.ulFlags & k_ulViewLast) {
        const bool bLetterbox = (stView.ulFlags & k_ulViewLetterbox) != 0;
        // The letterbox switches only at the end of a frame, so all views of one frame agree on
        // it. The old picture may still stand in the bars of each buffer in the swap chain, hence
        // four full clears: one right after this swap and one after each of the next three.
        if (bLetterbox != f.bLetterbox) {
            f.bLetterbox = bLetterbox;
            f.lOwedClears = 4;
        }
        // The Glide 2 renderer has neither the board information nor the splash.
        if ((stView.ulFlags & k_ulViewBoardInfo) && !k_bGlide2) {
            fn_vDrawBoardInformation();
            const float fY = f.bLetterbox ? 260.0f * f.fLetterboxScale + f.stProjection.fClipTop : 260.0f;
#ifndef DM_TESSEL_HERON
            grSplash(0.0f, fY, 100.0f, 100.0f, f.ulSplashFrame++);
#else
            (void)fY;
#endif
        }
        // The masked flag bits are passed on unshifted as the swap interval.
        grBufferSwap(stView.ulFlags & k_ulViewSwapInterval);
        fn_vEndOfFrameClear(stView);
    } else if (stView.ulFlags & k_ulViewClearDepth) {
        // With the colour mask off, the clear colour is never written and only the depth changes.
        grColorMask(FXFALSE, FXFALSE);
        if (stView.ulFlags & k_ulViewMaskQuad) {
            grBufferClear(0xFF0000, 0, FxU32(d.lWDepthMax));
            grColorMask(FXTRUE, FXFALSE);
            fn_vMaskQuad(stView);
        } else {
            // Fills the view's window with the minimum depth, the opposite end from the far value
            // used at the end of a frame, so under the LEQUAL test a later, larger view leaves
            // this picture standing.
            grBufferClear(0xFF0000, 0, FxU32(d.lWDepthMin));
            grColorMask(FXTRUE, FXFALSE);
        }
    }

    // The Glide 2 renderer saves the state when it gives the board up instead.
    if (!k_bGlide2) fn_vGetDeviceState(d.a_ucFrameState);
    fn_vReleaseSemDll();
}

void fn_vClearFrame()
{
    // A fresh object restores the declared start values, which are not all zero: the letterbox
    // scale and the splash frame start at 1.
    g_stFalconFrame = tdstFalconFrame{};
    g_lTexturePassMode = 0;
    g_stFalconArrays = tdstProjectionArrays{};
}

int32_t* GetBufferX3D() { return g_stFalconArrays.a_lX3D; }
int32_t* GetBufferY3D() { return g_stFalconArrays.a_lY3D; }
int32_t* GetBufferZ3D() { return g_stFalconArrays.a_lZ3D; }
float* GetBufferX2D() { return g_stFalconArrays.a_fX2D; }
float* GetBufferY2D() { return g_stFalconArrays.a_fY2D; }

void ComputeProjections(tdstProjectionParams stParams)
{
    // The Glide 2 renderer sees every camera depth one unit further away.
    g_stFalconFrame.stProjection.lDepthBias = k_bGlide2 ? 65536 : 0;
    // Works with the projection of the latest view set up, on the same arrays the GetBuffer calls
    // hand to the game.
    fn_vComputeProjections(stParams, g_stFalconFrame.stProjection, g_stFalconArrays);
}

// With a null argument the pyramid stays untouched. Otherwise it is built from the latest view's
// projection and the buffer size of the current mode.
void fn_vCalculNormalesPyramideVisionDll(const tdstCameraFrame* p_stFrame, tdstViewPyramid* p_stPyramid)
{
    if (p_stFrame == nullptr || p_stPyramid == nullptr) return;
    const tdstResolutionRow& stRow = g_a_stResolutions[g_stFalconDevice.lCurrentRow];
    fn_vCalculNormalesPyramideVision(*p_stFrame, g_stFalconFrame.stProjection, stRow.fWidth, stRow.fHeight,
                                     *p_stPyramid);
}
