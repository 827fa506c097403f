// render/d3d/d3d3dloop.cpp — the Direct3D renderer's frame: the render-state
// cache every drawing part goes through, the per-view projection, the draw
// callbacks, the 2D pass and the present, the background quad, the 2D page
// copy, the screen capture, the 2D line, and fog.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3d_internal.h"

// Draws the views of a frame through Direct3D and keeps the state they share. Affichage3D begins a
// scene for the first view, sets up the projection, runs the game's callbacks, flushes the queued
// polygons and presents after the view marked last. The state setters compare with g_stStateCache
// and send only changes. The exported fog calls just store values and raise flags, which
// fn_vApplyFogSettings turns into render states when a scene begins. One mutex guards the entry
// points that touch the device or the fog record, and calls nest under it.
tdstRenderStateCache g_stStateCache;
tdstPrismFrame g_stPrismFrame;
tdstPrismFog g_stPrismFog;
D3DTLVERTEX g_a_stLineVertices[2];
D3DTLVERTEX g_a_stQuadVertices[4];

namespace {

constexpr const char* k_szFile = "..\\d3d3dloop";
// Stands for "value on the device not known". No setter here passes it, so the first set after a
// reset is always sent.
constexpr int32_t k_lUnknown = 0x7FFFFFFF;

void fn_vSend(D3DRENDERSTATETYPE e, DWORD ul)
{
    // fn_vCached stores its value before this test, so a state set while there is no device still
    // counts as sent until fn_vResetStateCache runs.
    if (D3D_gpD3DDevice) D3D_CHECK(D3D_gpD3DDevice->SetRenderState(e, ul), k_szFile, 0);
}

// Sends a state when it differs from the value last sent.
void fn_vCached(int32_t& lCache, D3DRENDERSTATETYPE e, int32_t lValue)
{
    if (lCache == lValue) return;
    lCache = lValue;
    fn_vSend(e, DWORD(lValue));
}

// Reads the bits as a float through memcpy, since a pointer cast would break the aliasing rules.
float fn_fBits(uint32_t ul)
{
    float f;
    std::memcpy(&f, &ul, 4);
    return f;
}

} // namespace

// ---- render-state cache -------------------------------------------------------

void fn_vResetStateCache()
{
    tdstRenderStateCache& c = g_stStateCache;
    c.lGouraud = c.lDepthTest = c.lDepthWrite = c.lDepthFunction = c.lColorKey = c.lAlphaBlend = k_lUnknown;
    c.lSrcBlend = c.lDestBlend = c.lStippledAlpha = c.lFogEnable = c.lAddress = c.lTextureBlend = k_lUnknown;
    // No group has the number -1, so the next group call runs its setters instead of returning
    // early.
    c.lTextureGroup = c.lBlendGroup = -1;
    g_stTextureCache.lCurrent = -1;
}

void fn_vSetShadeGouraud(bool bGouraud)
{
    fn_vCached(g_stStateCache.lGouraud, D3DRENDERSTATE_SHADEMODE, bGouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}
void fn_vSetDepthTest(int32_t lOn) { fn_vCached(g_stStateCache.lDepthTest, D3DRENDERSTATE_ZENABLE, lOn); }
void fn_vSetDepthWrite(int32_t lOn) { fn_vCached(g_stStateCache.lDepthWrite, D3DRENDERSTATE_ZWRITEENABLE, lOn); }
void fn_vSetDepthFunction(int32_t l) { fn_vCached(g_stStateCache.lDepthFunction, D3DRENDERSTATE_ZFUNC, l); }
void fn_vSetColorKey(int32_t lOn) { fn_vCached(g_stStateCache.lColorKey, D3DRENDERSTATE_COLORKEYENABLE, lOn); }
void fn_vSetAlphaBlend(int32_t lOn)
{
    fn_vCached(g_stStateCache.lAlphaBlend, D3DRENDERSTATE_ALPHABLENDENABLE, lOn);
}
void fn_vSetBlendFactors(int32_t lSrc, int32_t lDest)
{
    fn_vCached(g_stStateCache.lSrcBlend, D3DRENDERSTATE_SRCBLEND, lSrc);
    fn_vCached(g_stStateCache.lDestBlend, D3DRENDERSTATE_DESTBLEND, lDest);
}
void fn_vSetStippledAlpha(int32_t lOn)
{
    fn_vCached(g_stStateCache.lStippledAlpha, D3DRENDERSTATE_STIPPLEDALPHA, lOn);
}
void fn_vSetFogEnable(int32_t lOn) { fn_vCached(g_stStateCache.lFogEnable, D3DRENDERSTATE_FOGENABLE, lOn); }
void fn_vSetTextureAddress(int32_t l) { fn_vCached(g_stStateCache.lAddress, D3DRENDERSTATE_TEXTUREADDRESS, l); }
void fn_vSetTextureBlend(int32_t l) { fn_vCached(g_stStateCache.lTextureBlend, D3DRENDERSTATE_TEXTUREMAPBLEND, l); }

// A group is a shortcut over several cached states. Groups 1 and 2 are untextured, flat and
// Gouraud; 4 shows the texture colour alone and leaves the shading as it was; 6 multiplies the
// texture by Gouraud colours. Other numbers are only recorded.
void fn_vSetTextureGroup(int32_t lGroup)
{
    if (g_stStateCache.lTextureGroup == lGroup) return;
    g_stStateCache.lTextureGroup = lGroup;
    switch (lGroup) {
    case 1: fn_vSetShadeGouraud(false); fn_vSetCurrentTexture(-1, 0); break;
    case 2: fn_vSetShadeGouraud(true); fn_vSetCurrentTexture(-1, 0); break;
    case 4: fn_vSetTextureBlend(D3DTBLEND_DECAL); break;
    case 6: fn_vSetShadeGouraud(true); fn_vSetTextureBlend(D3DTBLEND_MODULATE); break;
    default: break;
    }
}

void fn_vSetBlendGroup(int32_t lGroup)
{
    if (g_stStateCache.lBlendGroup == lGroup) return;
    g_stStateCache.lBlendGroup = lGroup;
    switch (lGroup) {
    case 0:
        fn_vSetAlphaBlend(0);
        // One and zero replace the destination, which matches blending switched off.
        fn_vSetBlendFactors(D3DBLEND_ONE, D3DBLEND_ZERO);
        fn_vSetStippledAlpha(0);
        break;
    case 1:
        fn_vSetAlphaBlend(1);
        fn_vSetBlendFactors(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        break;
    case 4:
        fn_vSetAlphaBlend(1);
        // Zero and one keep the destination colour, so polygons drawn in this group change nothing
        // but depth. fn_vDrawBackgroundQuad depends on it.
        fn_vSetBlendFactors(D3DBLEND_ZERO, D3DBLEND_ONE);
        break;
    default: break; // 2 and 3 are set by their own parts
    }
}

// Has no early return on an equal group, because the factors may differ between two calls with the
// same number. The number is stored so that a later fn_vSetBlendGroup with another one takes
// effect.
void fn_vSetBlendOrKeyedAlpha(int32_t lGroup, bool bBlend, int32_t lSrc, int32_t lDest)
{
    g_stStateCache.lBlendGroup = lGroup;
    fn_vSetAlphaBlend(1);
    if (bBlend) {
        fn_vSetBlendFactors(lSrc, lDest);
    } else {
        // Without blending, the colour key and stippling stand in for it. Nothing here turns them
        // off again: Affichage3D ends the stippling before its flushes, and the colour key stays
        // on until fn_vSetColorKey(0).
        fn_vSetColorKey(1);
        fn_vSetBlendFactors(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        fn_vSetStippledAlpha(1);
    }
}

// ---- fog ------------------------------------------------------------------------

void fn_vApplyFogSettings()
{
    // bDirty covers range and colour, bApplyPending the on/off state and the fog mode, so each
    // part is sent only when asked for.
    tdstPrismFog& f = g_stPrismFog;
    if (f.bDirty) {
        const float fStart = float(f.lNear) * 0.02f, fEnd = float(f.lFar) * 0.02f;
        if (g_stPrism.bTableFog) {
            DWORD ulStart, ulEnd;
            // SetRenderState takes a DWORD, so the float's bits are passed unconverted.
            std::memcpy(&ulStart, &fStart, 4);
            std::memcpy(&ulEnd, &fEnd, 4);
            fn_vSend(D3DRENDERSTATE_FOGTABLESTART, ulStart);
            // The else branch needs an end beyond the start, because the difference is the divisor
            // below; otherwise the old table stays.
            fn_vSend(D3DRENDERSTATE_FOGTABLEEND, ulEnd);
        } else if (fEnd > fStart) {
            for (int32_t i = 0; i < 64; ++i) {
                // Four entries per doubling of depth: entry 0 is 8/8 = 1, entry 3 is 8/5 = 1.6,
                // entry 4 is 16/8 = 2, and entry 63 is 262144/5 = 52428.8.
                const double d = std::pow(2.0, (i >> 2) + 3) / (8 - (i & 3));
                // With lNear 1000 and lFar 2000 the range is 20 to 40. Entry 20 lies at depth 32,
                // so t is 153 and the table gets 102. Depths before the start clamp to 255, those
                // from the end on to 0.
                const double t = std::trunc((d - fStart) / (double(fEnd) - fStart) * 256.0);
                f.a_lVertexTable[i] = int32_t(std::clamp(255.0 - t, 0.0, 255.0));
            }
        }
        fn_vSend(D3DRENDERSTATE_FOGCOLOR, f.ulColor);
        f.bDirty = 0;
    }
    if (f.bApplyPending) {
        // A range that ends at or before its start has no fog.
        const int32_t lOn = (f.lOn && f.lNear < f.lFar) ? 1 : 0;
        if (g_stStateCache.lFogEnable != lOn) fn_vSetFogEnable(lOn);
        // Without table fog the mode is NONE, which leaves Direct3D with the fog factor carried by
        // each vertex.
        fn_vSend(D3DRENDERSTATE_FOGTABLEMODE, g_stPrism.bTableFog ? D3DFOG_LINEAR : D3DFOG_NONE);
    }
}

void fn_vForceFogReapply()
{
    g_stPrismFog.bDirty = 1;
    g_stPrismFog.bApplyPending = 1;
    // Recording fog as off makes the call below send the enable again whenever fog is wanted, even
    // if the cache already held 1.
    g_stStateCache.lFogEnable = 0;
    fn_vApplyFogSettings();
}

void fn_vEnableFog(int32_t lOn)
{
    if (g_bPrismDead) return;
    std::lock_guard lock(fn_rPrismMutex());
    // Only the low byte counts, so 256 switches fog off.
    g_stPrismFog.lOn = lOn & 0xFF;
    g_stPrismFog.bApplyPending = 1;
}

void fn_vFogSetColor(const tdstFogColor* p_stColor)
{
    if (g_bPrismDead || !p_stColor) return;
    std::lock_guard lock(fn_rPrismMutex());
    // Packs 0x00RRGGBB from the low byte of each channel; 300 becomes 44 rather than 255.
    g_stPrismFog.ulColor = uint32_t((p_stColor->lRed & 0xFF) << 16 | (p_stColor->lGreen & 0xFF) << 8 |
                                    (p_stColor->lBlue & 0xFF));
    g_stPrismFog.bDirty = 1;
}

void fn_vSetFogSettings(int32_t lNear, int32_t lFar, const tdstFogColor* p_stColor)
{
    if (g_bPrismDead) return;
    std::lock_guard lock(fn_rPrismMutex());
    g_stPrismFog.lNear = lNear, g_stPrismFog.lFar = lFar;
    // fn_vFogSetColor locks the same mutex again, so it has to be recursive. With no colour given,
    // the former one stays.
    if (p_stColor) fn_vFogSetColor(p_stColor);
    g_stPrismFog.bDirty = 1;
}

// The fog state wanted while the 2D pass or the background quad is away.
static bool fn_bFogWanted()
{
    // Uses the same range test as fn_vApplyFogSettings, so code that suspends fog never switches
    // it back on for an empty range.
    return g_stPrismFog.lOn && g_stPrismFog.lNear < g_stPrismFog.lFar;
}

// ---- frame ------------------------------------------------------------------------

void fn_vSetupViewport(tdstViewport* p_stViewport)
{
    // Fills g_stPrismFrame from the game's view: rectangle, centre, focal lengths and near-plane
    // factors. Affichage3D calls it before any callback, since drawing depends on these values.
    tdstPrismFrame& f = g_stPrismFrame;
    const tdstViewport& v = *p_stViewport;
    float fLeft = float(v.lLeft), fTop = float(v.lTop), fRight = float(v.lRight), fBottom = float(v.lBottom);
    f.lNear = v.lNear;
    constexpr float K = 8.7738535e-06f;
    // Returns a 16.16 focal length in pixels. A height of 480 with lFieldOfView at 65536 (1.0)
    // gives about 276, or 0.575 of the height.
    auto fn_lFocal = [&](float fHeight, int32_t lFov) {
        return int32_t(std::trunc(double(fHeight) * 65536.0 * double(K) * double(lFov)));
    };
    if (!(v.ulFlags & k_ulViewLetterbox)) {
        // Right and bottom are inclusive, hence the added 1: a view from 0 to 639 has its centre
        // at 320.
        f.dCentreX = 0.5 * (double(fLeft) + fRight + 1.0);
        f.fCentreY = 0.5f * (fTop + fBottom + 1.0f);
        f.lFocalX = f.lFocalY = fn_lFocal(fBottom - fTop + 1.0f, v.lFieldOfView);
        f.bLetterbox = 0;
    } else {
        // Only the change into letterbox sets the counter, with one count per buffer of the flip
        // chain; doing it on every view would keep restarting it.
        if (!f.bLetterbox) g_stPrism.lFullClearCounter = g_stPrism.lFlipChainCount;
        // The last view is narrowed to 16:9 and fixes the ratio. For 0..639 by 0..479, h is about
        // 59.8, the picture runs from 59.8 to 419.2 and the ratio is about 0.75. Centre and focal
        // length are taken from the full rectangle first.
        if (v.ulFlags & k_ulViewLast) {
            const float h = 0.5f * (fBottom - 0.5625f * (fRight - fLeft));
            f.dCentreX = 0.5 * (double(fLeft) + fRight + 1.0);
            f.fCentreY = 0.5f * (fTop + fBottom + 1.0f);
            // Takes a third off the field-of-view factor, which shortens the focal length to two
            // thirds and so widens the picture.
            f.lFocalY = fn_lFocal(fBottom - fTop + 1.0f, v.lFieldOfView - v.lFieldOfView / 3);
            f.lFocalX = f.lFocalY;
            f.fLetterboxRatio = (fBottom - 2.0f * h) / (fBottom - fTop);
            fTop = h;
            fBottom = fBottom - h;
        } else {
            // Other views are squeezed by the stored ratio and moved below the upper bar. As they
            // come before the last view, the ratio is the one from the previous frame. In a
            // 640x480 mode h is 60, so a top of 100 lands at about 135.
            const float h = 0.5f * (float(v.lHeight) - 0.5625f * float(v.lWidth));
            fTop = f.fLetterboxRatio * fTop + h;
            fBottom = f.fLetterboxRatio * fBottom + h;
            f.dCentreX = 0.5 * (double(fLeft) + fRight + 1.0);
            f.fCentreY = 0.5f * (fTop + fBottom + 1.0f);
            f.lFocalX = f.lFocalY = fn_lFocal(fBottom - fTop + 1.0f, v.lFieldOfView);
        }
        f.bLetterbox = 1;
    }
    f.fLeft = fLeft, f.fTop = fTop, f.fRight = fRight, f.fBottom = fBottom;
    f.fCentreX = float(f.dCentreX);
    f.ucInvertCulling = (v.ulFlags & k_ulViewReverseCull) ? 1 : 0;
    if (v.ulFlags & k_ulViewMirrorTextures) {
        fn_vMirrorTextures();
        // Clears the request in the game's own record, so a viewport passed again does not mirror
        // the textures a second time.
        p_stViewport->ulFlags &= ~k_ulViewMirrorTextures;
    }
    f.fFocalX = float(f.lFocalX) / 65536.0f;
    f.fFocalY = float(f.lFocalY) / 65536.0f;
    f.fFocalRatio = f.lFocalX ? float(f.lFocalY) / float(f.lFocalX) : 1.0f;
    // A near distance of zero gives a factor of zero instead of a division by zero.
    f.dProjectionX = f.lNear ? double(f.lFocalX) / double(f.lNear) / 65536.0 : 0.0;
    f.dProjectionY = f.lNear ? double(f.lFocalY) / double(f.lNear) / 65536.0 : 0.0;
}

// Seals the rectangle of a finished view against the views drawn after it. It leaves the colours
// alone and writes depth 0, which later polygons fail to pass under LESSEQUAL.
void fn_vDrawBackgroundQuad(const tdstViewport* p_stViewport, bool bTextured)
{
    const tdstViewport& v = *p_stViewport;
    fn_vSetBlendGroup(4);
    fn_vSetTextureGroup(2);
    if (g_stStateCache.lFogEnable == 1) fn_vSetFogEnable(0);
    // ALWAYS lets the quads replace whatever depth the view left behind.
    fn_vSetDepthFunction(D3DCMP_ALWAYS);
    fn_vSetDepthWrite(1);
    fn_vSetCurrentTexture(-1, 0);
    const float a_fX[4] = {float(v.lLeft), float(v.lRight), float(v.lRight), float(v.lLeft)};
    const float a_fY[4] = {float(v.lTop), float(v.lTop), float(v.lBottom), float(v.lBottom)};
    const float a_fU[4] = {v.fMaskLeftU, v.fMaskRightU, v.fMaskRightU, v.fMaskLeftU};
    const float a_fV[4] = {v.fMaskTopV, v.fMaskTopV, v.fMaskBottomV, v.fMaskBottomV};
    for (int32_t i = 0; i < 4; ++i) {
        D3DTLVERTEX& q = g_a_stQuadVertices[i];
        q.sx = a_fX[i];
        q.sy = g_stPrismFrame.bLetterbox ? g_stPrismFrame.fLetterboxRatio * a_fY[i] + g_stPrismFrame.fTop : a_fY[i];
        q.tu = a_fU[i], q.tv = a_fV[i];
        // An equal rhw on all corners makes the texture mapping linear, as a flat screen quad
        // needs.
        q.rhw = 1.0f;
    }
    if (bTextured) {
        // With a mask, the whole rectangle first goes back to a depth just below 1, so it is open
        // to later views. The second quad then writes depth 0 through the mask texture.
        for (D3DTLVERTEX& q : g_a_stQuadVertices) q.sz = fn_fBits(0x3F7FFCB9);
        if (D3D_gpD3DDevice)
            D3D_gpD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, g_a_stQuadVertices, 4,
                                           D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS);
        fn_vSetTextureGroup(4);
        fn_vSetCurrentTexture(v.lMaskTexture, 0x10);
    }
    for (D3DTLVERTEX& q : g_a_stQuadVertices) q.sz = 0.0f;
    if (D3D_gpD3DDevice)
        D3D_gpD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, g_a_stQuadVertices, 4,
                                       D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS);
    // Puts back the comparison and the fog that the next view expects.
    fn_vSetDepthFunction(D3DCMP_LESSEQUAL);
    if (fn_bFogWanted() && g_stStateCache.lFogEnable != 1) fn_vSetFogEnable(1);
}

void Affichage3D(tdstViewport* p_stViewport, void* p_vContext, tdfn_vViewCallback pfnScene,
                 tdfn_vViewCallback pfnBackground, tdfn_vViewCallback pfnObjects, tdfn_vViewCallback,
                 tdfn_v2DCallback pfn2D)
{
    if (g_bPrismDead || !p_stViewport) return;
    std::lock_guard lock(fn_rPrismMutex());
    if (!g_ucDeviceReady || !D3D_gpD3DDevice) return;
    tdstPrismFrame& f = g_stPrismFrame;
    // The views of a frame share one scene, so only the first call begins it and applies the fog
    // settings. A fog change made after that waits for the next scene.
    if (!f.bSceneBegun) {
        // A lost device fails this test and the view is skipped. bSceneBegun stays 0, so the next
        // call tries again.
        if (D3D_CHECK(D3D_gpDirectDraw4->TestCooperativeLevel(), k_szFile, 0)) return;
        D3D_fn_vRestoreLostSurfaces();
        // Restoring the surfaces can end with no device, so the pointer is tested again before
        // use.
        if (!D3D_gpD3DDevice) return;
        // The clear asked for after the last present is done here, once the surfaces are known to
        // be restored.
        if (f.bClearPending) {
            D3D_fn_vClearViewport(false);
            f.bClearPending = 0;
        }
        if (D3D_CHECK(D3D_gpD3DDevice->BeginScene(), k_szFile, 1)) return;
        fn_vApplyFogSettings();
        f.bSceneBegun = 1;
    }
    fn_vSetupViewport(p_stViewport);
    const tdstViewport& v = *p_stViewport;
    fn_vSetDepthFunction(D3DCMP_LESSEQUAL);
    // The background leaves no depth, so everything after it covers it. Its far limit is 10000.0
    // in 16.16, which keeps it from being cut at the view's own lFar.
    fn_vSetDepthWrite(0);
    fn_vSetDepthTest(1);
    f.lFar = 655360000;
    if (pfnBackground) pfnBackground(p_vContext);
    f.lFar = v.lFar;
    fn_vSetDepthWrite(1);
    if (pfnScene) pfnScene(p_vContext);
    if (pfnObjects) pfnObjects(p_vContext);
    // Drawing inside a callback can end the renderer, so the flag is read again before more device
    // calls.
    if (g_bPrismDead) return;
    if (g_stStateCache.lStippledAlpha == 1) fn_vSetStippledAlpha(0);
    // The queued polygons come after the opaque ones, so they are tested against finished depth
    // and blend over finished colours.
    if (g_stTransparentList.lCount > 0) fn_vFlushTransparentPolys();
    if (g_stEnvironmentList.lCount > 0) fn_vFlushEnvironmentPolys();
    if (g_bPrismDead) return;
    if (pfn2D) {
        // The 2D pass ignores depth and fog.
        fn_vSetDepthTest(0);
        if (fn_bFogWanted() && g_stStateCache.lFogEnable == 1) fn_vSetFogEnable(0);
        if (!g_stPrism.bGouraudAlpha && g_stStateCache.lStippledAlpha != 1) fn_vSetStippledAlpha(1);
        // Nearest filtering keeps 2D texels sharp. The filters have no cache entry, so they are
        // sent directly and must be set back to linear after pfn2D.
        fn_vSend(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
        fn_vSend(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST);
        fn_vSetBlendGroup(1);
        pfn2D();
        if (g_bPrismDead) return;
        fn_vSend(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
        fn_vSend(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR);
        if (g_stStateCache.lStippledAlpha == 1) fn_vSetStippledAlpha(0);
        if (fn_bFogWanted() && g_stStateCache.lFogEnable != 1) fn_vSetFogEnable(1);
    }
    // The last view ends the frame. Its clear is left to the next scene, and it gets no depth quad
    // because no view follows.
    if (v.ulFlags & k_ulViewLast) {
        if (v.ulFlags & k_ulViewBoardInfo) {
            D3D_fn_vHiddenModeFrame(f.bHiddenModeActive != 0);
            f.bHiddenModeActive = 1;
        } else if (f.bHiddenModeActive) {
            // Runs once, on the first last view without the board-info flag, to rebuild the colour
            // tables after that mode.
            fn_vInitColorTables();
            f.bHiddenModeActive = 0;
        }
        D3D_fn_lPresent();
        f.bClearPending = 1;
        return;
    }
    if (v.ulFlags & k_ulViewClearDepth) fn_vDrawBackgroundQuad(p_stViewport, (v.ulFlags & k_ulViewMaskQuad) != 0);
}

// ---- 2D page ------------------------------------------------------------------------

void AffichePageEcran(const uint16_t* p_uwSource, int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight,
                      int32_t lMode, int32_t lFlip, int32_t lPresent)
{
    if (g_bPrismDead) return;
    std::lock_guard lock(fn_rPrismMutex());
    if (!g_ucDeviceReady || !D3D_gpBackBuffer) return;
    // A call without a picture only asks for full clears, at least two, and never lowers a count
    // already pending.
    if (!p_uwSource) {
        g_stPrism.lFullClearCounter = std::max(g_stPrism.lFullClearCounter, std::max(g_stPrism.lFlipChainCount, 2));
        return;
    }
    if (g_stPrism.lFullClearCounter != 0) D3D_fn_vClearViewport(true);
    uint16_t* p_uwBack = D3D_fn_pLockBackBuffer();
    if (!p_uwBack) return;
    // The pitch is in bytes, while the rows below are addressed in 16-bit pixels.
    const int32_t lPitch = g_stPrism.lBackPitch / 2;
    const int32_t lBufferWidth = g_stPrism.lCurrentWidth, lBufferHeight = g_stPrism.lCurrentHeight;
    // A negative mode draws every second row and leaves the others as they are. Its low bit still
    // selects the format: -1 is 5-6-5, -2 is 5-5-5.
    const bool bInterlace = lMode < 0;
    const int32_t lSourceFormat = (lMode & 1) ? 1 : 2; // 1 = 5-6-5, 2 = 5-5-5
    const int32_t lDisplay = int32_t(g_stPrism.ulFlagWord & (k_ulFlag565 | k_ulFlag555));
    // The test relies on k_ulFlag565 and k_ulFlag555 having the values 1 and 2, like the source
    // formats.
    const bool bSame = (lSourceFormat & lDisplay) != 0;
    // Cut to the back buffer; the source keeps its own rows.
    int32_t lCutX = lX, lCutY = lY, lCutWidth = lWidth, lCutHeight = lHeight;
    // With lX at -10 and a width of 640, the cut starts at 0, is 630 wide and skips 10 source
    // pixels.
    if (lCutX < 0) lCutWidth += lCutX, lCutX = 0;
    if (lCutY < 0) lCutHeight += lCutY, lCutY = 0;
    lCutWidth = std::min(lCutWidth, lBufferWidth - lCutX);
    lCutHeight = std::min(lCutHeight, lBufferHeight - lCutY);
    const int32_t lSkipX = lCutX - lX, lSkipY = lCutY - lY;
    if (lCutWidth > 0 && lCutHeight > 0 && lWidth > 0) {
        for (int32_t r = 0; r < lCutHeight; r += bInterlace ? 2 : 1) {
            const int32_t lRow = r + lSkipY;
            // Flipping counts from the uncut height, so screen row 0 of the picture takes source
            // row lHeight - 1 even when the picture is cut.
            const int32_t lSourceRow = lFlip ? lHeight - 1 - lRow : lRow;
            const uint16_t* p_uwFrom = p_uwSource + size_t(lSourceRow) * size_t(lWidth) + size_t(lSkipX);
            uint16_t* p_uwTo = p_uwBack + size_t(lCutY + r) * size_t(lPitch) + size_t(lCutX);
            if (bSame) {
                std::memcpy(p_uwTo, p_uwFrom, size_t(lCutWidth) * 2);
            } else if (lSourceFormat == 1) {
                // 5-6-5 to 5-5-5: blue stays, red and green move down one bit and green loses its
                // lowest, so 0xFFFF becomes 0x7FFF.
                for (int32_t i = 0; i < lCutWidth; ++i)
                    p_uwTo[i] = uint16_t((p_uwFrom[i] & 0x1F) | ((p_uwFrom[i] >> 1) & 0x7FE0));
            } else {
                // 5-5-5 to 5-6-5: red and green move up one bit and green's new lowest bit stays
                // 0, so 0x7FFF becomes 0xFFDF.
                for (int32_t i = 0; i < lCutWidth; ++i)
                    p_uwTo[i] = uint16_t((p_uwFrom[i] & 0x1F) | ((p_uwFrom[i] & 0x7FE0) << 1));
            }
        }
    }
    D3D_fn_vUnlockBackBuffer();
    // Zero presents as well; only a negative value leaves the picture in the back buffer.
    if (lPresent >= 0 && g_ucDeviceReady) D3D_fn_lPresent();
}

void fn_vScreenCapture(const char* szFile)
{
    if (g_bPrismDead || !szFile) return;
    std::lock_guard lock(fn_rPrismMutex());
    // Nothing is written when the picture cannot be read.
    const uint16_t* p_uwBack = D3D_fn_pLockBackBuffer();
    if (!p_uwBack) return;
    FILE* p_stFile = w32_fopen(szFile, "wb");
    if (!p_stFile) {
        // The buffer is already locked here, so this exit has to unlock it too.
        D3D_fn_vUnlockBackBuffer();
        return;
    }
    const int32_t w = g_stPrism.lCurrentWidth, h = g_stPrism.lCurrentHeight, lPitch = g_stPrism.lBackPitch / 2;
    // An uncompressed true-colour TGA header: width and height low byte first, 32 bits per pixel,
    // 8 of them alpha.
    const uint8_t a_ucHeader[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 32, 8};
    std::fwrite(a_ucHeader, 1, sizeof a_ucHeader, p_stFile);
    const bool b555 = (g_stPrism.ulFlagWord & k_ulFlag555) != 0;
    std::vector<uint8_t> a_ucRow(size_t(w) * 4);
    // The header's descriptor puts the origin at the bottom left, so the lowest row is written
    // first.
    for (int32_t y = h - 1; y >= 0; --y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t c = p_uwBack[size_t(y) * size_t(lPitch) + size_t(x)];
            uint8_t* p = &a_ucRow[size_t(x) * 4];
            // TGA stores blue, green, red, alpha. Shifting fills the low bits with zeros, so a
            // full 5-bit channel of 31 becomes 248.
            p[0] = uint8_t((c & 0x1F) << 3);
            p[1] = b555 ? uint8_t(((c >> 5) & 0x1F) << 3) : uint8_t(((c >> 5) & 0x3F) << 2);
            p[2] = b555 ? uint8_t(((c >> 10) & 0x1F) << 3) : uint8_t((c >> 11) << 3);
            p[3] = 0;
        }
        std::fwrite(a_ucRow.data(), 1, a_ucRow.size(), p_stFile);
    }
    D3D_fn_vUnlockBackBuffer();
    std::fclose(p_stFile);
}

void TraceLigne(int32_t lX1, int32_t lY1, int32_t lX2, int32_t lY2, uint32_t ulColor1, uint32_t ulColor2, int32_t)
{
    if (g_bPrismDead) return;
    std::lock_guard lock(fn_rPrismMutex());
    if (!D3D_gpD3DDevice) return;
    fn_vSetTextureGroup(2);
    // A driver without line support draws nothing, but the untextured group has been set by then.
    if (!(D3D_g_stDisplaySettings.stDriver.ulFlags & k_ulDriverLineCaps)) return;
    g_a_stLineVertices[0].sx = float(lX1), g_a_stLineVertices[0].sy = float(lY1);
    g_a_stLineVertices[0].color = ulColor1;
    g_a_stLineVertices[1].sx = float(lX2), g_a_stLineVertices[1].sy = float(lY2);
    g_a_stLineVertices[1].color = ulColor2;
    D3D_gpD3DDevice->DrawPrimitive(D3DPT_LINESTRIP, D3DVT_TLVERTEX, g_a_stLineVertices, 2,
                                   D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS);
}

// The far sides lie at lX + lWidth and lY + lHeight: an lX of 10 with a width of 20 puts the
// vertical sides at 10 and 30.
void TraceRectangle(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint32_t ulColor)
{
    const int32_t lRight = lX + lWidth, lBottom = lY + lHeight;
    TraceLigne(lX, lY, lRight, lY, ulColor, ulColor, 0);
    TraceLigne(lRight, lY, lRight, lBottom, ulColor, ulColor, 0);
    TraceLigne(lRight, lBottom, lX, lBottom, ulColor, ulColor, 0);
    TraceLigne(lX, lBottom, lX, lY, ulColor, ulColor, 0);
}

// Draws nothing; the entry fills slot 8 of the export list.
void Trace_Cercle(int32_t, int32_t, int32_t, int32_t) {}

void fn_vClearFrame()
{
    fn_vResetStateCache();
    g_stPrismFrame = tdstPrismFrame{};
    // A ratio of 1 keeps the full height of letterboxed views drawn before the first last view has
    // set it; zero would flatten them.
    g_stPrismFrame.fLetterboxRatio = 1.0f;
    g_stPrismFog = tdstPrismFog{};
    std::memset(g_a_stLineVertices, 0, sizeof g_a_stLineVertices);
    std::memset(g_a_stQuadVertices, 0, sizeof g_a_stQuadVertices);
}
