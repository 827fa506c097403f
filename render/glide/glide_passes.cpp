// render/glide/glide_passes.cpp — the per-polygon callback: deferral of
// transparent polygons, the device state of each polygon kind, the texture
// units' passes (detail, second map) and the fan.
#include <algorithm>

#include "glide_clip.h"
#include "glide_frame.h"
#include "glide_internal.h"
#include "glide_poly.h"
#include "glide_texlink.h"

namespace {

// Flags of the last polygon that was really drawn. The next opaque polygon uses them to see
// whether a transparent blend is still set.
uint32_t g_ulPreviousFlags = 0;
// Set while a keyed transparent polygon is drawn as opaque. It lasts for that one polygon and
// keeps the chroma range from being switched on for it.
bool g_bKeySuppressed = false;

// The unit outputs its own texel and ignores what comes from the unit before it.
void fn_vUnitPassesThrough(int32_t lTmu)
{
    fn_vCacheTexCombine(lTmu, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                        GR_COMBINE_FACTOR_ZERO);
}

int32_t fn_lLevel(float f)
{
    // Levels index the ramp and the curve: keep them inside.
    return std::clamp(fn_lVertexInt(f), 0, k_lRampSize - 1);
}

// Levels to channels through the ramp; the alpha field carries the extra
// brightness that the Gouraud combines add as white.
void fn_vVertexColours(tdstRenderVertex* p_stVertices, int32_t lCount, bool bChromeAlpha)
{
    // The vertices are rewritten in place, levels becoming channel values, so this may run only
    // once on a polygon. A caller that needs the levels must read them first.
    const tdstFalconDevice& d = g_stFalconDevice;
    for (int32_t k = 0; k < lCount; ++k) {
        tdstRenderVertex& v = p_stVertices[k];
        const int32_t r = fn_lLevel(v.r), g = fn_lLevel(v.g), b = fn_lLevel(v.b);
        // The average is taken before the channels are overwritten. Levels 90, 120 and 60 give
        // index 90; as each level is inside the ramp, the average is too.
        const int32_t i = (r + g + b) / 3;
        v.a = d.a_fRamp[i][1];
        v.r = d.a_fRamp[r][0];
        v.g = d.a_fRamp[g][0];
        v.b = d.a_fRamp[b][0];
        // g_a_rChromeAlpha holds k_lClipVertices entries, so a caller that passes true must limit
        // lCount to that.
        if (bChromeAlpha) g_a_rChromeAlpha[k] = d.a_fIntensity[i];
    }
}

// The alpha comes from the constant colour, whose top byte the caller sets. An alpha of 64 gives
// about a quarter polygon and three quarters frame buffer.
void fn_vTransparentBlend()
{
    fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
    fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_CONSTANT, FXFALSE);
}

// lPasses is the result of fn_lDrawDetailFirstPass: 1 blends the base over the detail already
// drawn, 2 multiplies the two, and 0 changes nothing.
void fn_vBasePassStates(int32_t lPasses)
{
    if (lPasses == 1) {
        grTexDetailControl(GR_TMU0, 5, 4, 0.8f);
        fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                              GR_COMBINE_OTHER_TEXTURE, FXFALSE);
        // The texture alpha, scaled by the detail factor, weighs what is in the frame buffer, and
        // the base gets the rest. An alpha of 0.25 keeps a quarter of the detail and adds three
        // quarters of the base.
        fn_vCacheAlphaBlend(GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
        fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO,
                            GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL, GR_COMBINE_FACTOR_ONE_MINUS_DETAIL_FACTOR);
    } else if (lPasses == 2) {
        // The base texture multiplies the detail pass.
        fn_vCacheAlphaBlend(GR_BLEND_DST_COLOR, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
}

// Fills s1 and t1 according to the mode fn_vSetTextureStages chose, so it must run after it. In
// other modes both are left as they are.
void fn_vUnitOneCoordinates(tdstRenderVertex* p_stVertices, int32_t lCount)
{
    const int32_t lMode = g_lTexturePassMode;
    if (lMode == 2 || lMode == 4) {
        const tdstDetailScales& k = g_stDetailScales;
        for (int32_t i = 0; i < lCount; ++i) {
            tdstRenderVertex& v = p_stVertices[i];
            const float s0 = v.s0, t0 = v.t0;
            // s0 and t0 are already multiplied by oow, so the results are too. With s0 = 2, t0 =
            // 3, fS = 4 and fT = 5 the pair is (8, 15), or (15, 8) when swapped.
            v.s1 = k.bSwap ? t0 * k.fT : s0 * k.fS;
            v.t1 = k.bSwap ? s0 * k.fS : t0 * k.fT;
        }
    } else if (lMode == 8) {
        for (int32_t i = 0; i < lCount; ++i) {
            tdstRenderVertex& v = p_stVertices[i];
            // The second-map coordinates are stored unscaled and get their oow factor here. Extras
            // and vertices must be in the same order.
            v.s1 = g_p_stVertexExtras[i].fSecondU * v.oow;
            v.t1 = g_p_stVertexExtras[i].fSecondV * v.oow;
        }
    }
}

} // namespace

void fn_vDrawFan(const tdstRenderVertex* p_stVertices, int32_t lCount)
{
    if (lCount < 3 || lCount > k_lMaxPolyVertices) return;
    // The fan goes from its last triangle to its first, all sharing vertex 0: four vertices give
    // (0, 2, 3) and then (0, 1, 2), with the winding kept.
    for (int32_t n = lCount; n >= 3; --n) grDrawTriangle(&p_stVertices[0], &p_stVertices[n - 2], &p_stVertices[n - 1]);
}

// Chooses how the units work together and records it in g_lTexturePassMode: 1 is the base alone, 2
// blended detail, 4 multiplied detail and 8 the second map. The combine states of a mode are sent
// only when it changes.
void fn_vSetTextureStages(int32_t lSlot, uint32_t ulFlags)
{
    const tdstTextureDescriptor* p_stDescriptor = fn_p_stSlotDescriptor(lSlot);
    if (p_stDescriptor == nullptr) return;
    const tdstFalconDevice& d = g_stFalconDevice;
    int32_t& lMode = g_lTexturePassMode;

    if (ulFlags & k_ulFaceTransparent) {
        const int32_t lFormat = fn_lSlotTextureFormat(lSlot);
        // These formats carry alpha in the texture, so the face's own alpha byte is not used for
        // them.
        if (lFormat == GR_TEXFMT_AP_88 || lFormat == GR_TEXFMT_ARGB_4444) {
            fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                                  GR_COMBINE_OTHER_TEXTURE, FXFALSE);
            fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
        } else {
            // Bits 8 to 15 hold the face's alpha. Zero does not mean invisible here: it selects
            // the multiplying blend.
            if ((ulFlags >> 8) & 0xFF)
                fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
            else // the texture multiplies the frame buffer
                fn_vCacheAlphaBlend(GR_BLEND_DST_COLOR, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
            fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                                  GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        }
    }
    fn_vCacheTexClamp(GR_TMU0, (ulFlags & k_ulFaceWrapS) ? GR_TEXTURECLAMP_WRAP : GR_TEXTURECLAMP_CLAMP,
                      (ulFlags & k_ulFaceWrapT) ? GR_TEXTURECLAMP_WRAP : GR_TEXTURECLAMP_CLAMP);
    // fn_vDrawPolygonCallback switches the range off again after the fan.
    if ((ulFlags & k_ulFaceKeyed) && !g_bKeySuppressed) fn_vCacheChromaRangeMode(1);
    // The Glide 2 renderer does not ask: one-unit boards take the modes too.
    if (!k_bGlide2 && d.lTmuCount < 2) return;

    const int32_t lDetail = fn_lSlotDetailSlot(lSlot);
    // The second map takes precedence over a detail texture when a slot has both.
    if (g_bEnvPass && (p_stDescriptor->ulFlags & k_ulTexSecondMap)) {
        if (lMode != 8) {
            fn_vCacheTexClamp(GR_TMU1, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
            fn_vSendStwHint(k_ulStwOwnTmu1Coordinates);
            // The base texture where its alpha is 1, the second map where it is 0.
            fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_BLEND, GR_COMBINE_FACTOR_ONE_MINUS_LOCAL_ALPHA,
                                GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE);
            fn_vUnitPassesThrough(GR_TMU1);
            fn_vBindTextureSlot(g_lEnvSlot, 0);
            lMode = 8;
        }
    } else if (g_stFalconFrame.bLargeTextures && lDetail >= 0) {
        // Bound even when the mode stays the same, because two faces in one mode may have
        // different detail slots.
        fn_vBindTextureSlot(lDetail, 0);
        if (p_stDescriptor->ulFlags & k_ulTexDetailBlend) {
            if (lMode != 2) {
                grTexDetailControl(GR_TMU0, 5, 4, 0.8f);
                fn_vSendStwHint(k_ulStwOwnTmu1Coordinates);
                fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_BLEND, GR_COMBINE_FACTOR_DETAIL_FACTOR,
                                    GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL, GR_COMBINE_FACTOR_DETAIL_FACTOR);
                fn_vUnitPassesThrough(GR_TMU1);
                fn_vCacheTexMipMap(GR_TMU1, GR_MIPMAP_DISABLE);
                lMode = 2;
            }
        } else if (lMode != 4) {
            grTexDetailControl(GR_TMU1, 8, 4, 0.8f);
            fn_vSendStwHint(k_ulStwOwnTmu1Coordinates);
            grTexLodBiasValue(GR_TMU1, -7.5f);
            // Base times detail.
            fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL,
                                GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL, GR_COMBINE_FACTOR_DETAIL_FACTOR);
            fn_vUnitPassesThrough(GR_TMU1);
            fn_vCacheTexMipMap(GR_TMU1, GR_MIPMAP_NEAREST);
            lMode = 4;
        }
    } else if (lMode != 1) {
        // Back to the base texture alone: unit 0 stops taking in unit 1, and the hint for separate
        // unit 1 coordinates is withdrawn.
        fn_vUnitPassesThrough(GR_TMU0);
        fn_vSendStwHint(0);
        lMode = 1;
    }
}

// For one-unit boards: draws the polygon with its detail texture, then gives the vertices back
// their coordinates. The result tells fn_vBasePassStates how to lay the base on top; 0 means
// nothing was drawn.
int32_t fn_lDrawDetailFirstPass(tdstRenderVertex* p_stVertices, int32_t lSlot, int32_t lCount)
{
    const tdstTextureDescriptor* p_stDescriptor = fn_p_stSlotDescriptor(lSlot);
    const int32_t lDetail = fn_lSlotDetailSlot(lSlot);
    if (p_stDescriptor == nullptr || lDetail < 0) return 0;
    const float ks = p_stDescriptor->fDetailScaleS, kt = p_stDescriptor->fDetailScaleT;
    fn_vBindTextureSlot(lDetail, 0);
    fn_vCacheTexClamp(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
    fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                          GR_COMBINE_OTHER_TEXTURE, FXFALSE);
    // The clamp protects a_fKept. It loses nothing, since fn_vDrawFan draws no polygon with more
    // vertices than that.
    const int32_t lKept = std::clamp(lCount, 0, k_lMaxPolyVertices);
    float a_fKept[k_lMaxPolyVertices][2];
    const bool bSwap = g_stDetailScales.bSwap;
    for (int32_t i = 0; i < lKept; ++i) {
        tdstRenderVertex& v = p_stVertices[i];
        a_fKept[i][0] = v.s0;
        a_fKept[i][1] = v.t0;
        v.s0 = a_fKept[i][0] * (bSwap ? kt : ks);
        v.t0 = a_fKept[i][1] * (bSwap ? ks : kt);
    }
    fn_vDrawFan(p_stVertices, lCount);
    for (int32_t i = 0; i < lKept; ++i) {
        // The base pass uses the same vertices, so the kept values are copied back. Dividing by
        // the scale would lose precision and fail on a scale of zero.
        p_stVertices[i].s0 = a_fKept[i][0];
        p_stVertices[i].t0 = a_fKept[i][1];
    }
    fn_vCacheTexMipMap(GR_TMU0, GR_MIPMAP_DISABLE);
    return (p_stDescriptor->ulFlags & k_ulTexDetailBlend) ? 1 : 2;
}

// A polygon is either put aside for later or drawn now: states for its kind, then the fan, then
// the states that must not leak into the next polygon are undone.
void fn_vDrawPolygonCallback(tdstRenderVertex* p_stVertices, int32_t lSlotOrColor, int32_t lCount, uint32_t ulFlags)
{
    const tdstFalconDevice& d = g_stFalconDevice;
    const uint32_t ulKind = ulFlags & k_ulFaceKindMask;
    int32_t lPasses = 0;
    uint32_t ulAlpha = 0;

    // The transparent flag must go before the tests below, so that the polygon is neither deferred
    // nor blended.
    if (g_bObjectOpaque && (ulFlags & k_ulFaceTransparent)) {
        ulFlags &= ~k_ulFaceTransparent;
        if (ulFlags & k_ulFaceKeyed) g_bKeySuppressed = true;
    }
    // The Glide 2 renderer has no detail first pass.
    if (!k_bGlide2 && d.lTmuCount < 2 && g_stFalconFrame.bLargeTextures && (ulKind & 4) &&
        !(ulFlags & (k_ulFaceTransparent | k_ulFaceKeyed)))
        lPasses = fn_lDrawDetailFirstPass(p_stVertices, lSlotOrColor, lCount);

    if (ulFlags & k_ulFaceTransparent) {
        // While the deferred polygons are being flushed they must be drawn, not appended again.
        // k_ulFaceAtOnce skips the deferral as well.
        if (!g_bFlushing && !(ulFlags & k_ulFaceAtOnce)) {
            const bool bExtras = (fn_ulSlotDescriptorFlags(lSlotOrColor) & k_ulTexSecondMap) != 0 && (ulKind & 4);
            fn_vAppendTransparentPoly(p_stVertices, lSlotOrColor, lCount, ulFlags, g_pfnPolygonCallback, g_bEnvPass,
                                      bExtras ? g_p_stVertexExtras : nullptr);
            // Nothing was drawn, so g_ulPreviousFlags keeps describing the last drawn polygon. The
            // vertices still hold levels, not channel values.
            return;
        }
        ulAlpha = (ulFlags >> 8) & 0xFF;
    } else if (g_ulPreviousFlags & k_ulFaceTransparent) {
        // The first opaque polygon after a transparent one puts back the plain overwrite; further
        // opaque ones need no change.
        fn_vCacheAlphaBlend(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    }

    if (ulFlags & k_ulFaceDecal) {
        // The decal leaves the depth buffer as it was. Mask and bias are both put back after the
        // fan.
        fn_vCacheDepthMask(FXFALSE);
        fn_vCacheDepthBias(-256);
    }

    const bool bTransparent = (ulFlags & k_ulFaceTransparent) != 0;
    const uint32_t ulColor = uint32_t(lSlotOrColor);
    switch (ulKind) {
    case 1:
        if (bTransparent) fn_vTransparentBlend();
        // The alpha goes into the top byte above the colour: 0x80 with 0x00FF00 gives 0x8000FF00.
        // The colour's own top byte must be zero, or it would be added in.
        grConstantColorValue((ulAlpha << 24) + ulColor);
        fn_vCacheColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                              GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        break;
    case 2:
        grConstantColorValue((ulAlpha << 24) + ulColor);
        if (bTransparent) fn_vTransparentBlend();
        fn_vVertexColours(p_stVertices, lCount, false);
        // Face colour times vertex light, plus the extra brightness as white.
        fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_LOCAL,
                              GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        break;
    case 4:
    case 6: {
        grConstantColorValue(ulAlpha << 24);
        fn_vSetTextureStages(lSlotOrColor, ulFlags);
        fn_vBindTextureSlot(lSlotOrColor, ulFlags);
        if (ulKind == 6) {
            const bool bChrome = g_bChromePass && (fn_ulSlotDescriptorFlags(lSlotOrColor) & k_ulTexChrome);
            // The limit keeps the chrome alphas inside their array.
            fn_vVertexColours(p_stVertices, std::min(lCount, k_lClipVertices), bChrome);
        }
        // lPasses is non-zero only for opaque faces, so the blend set here does not replace a
        // transparent one.
        fn_vBasePassStates(lPasses);
        fn_vUnitOneCoordinates(p_stVertices, std::min(lCount, k_lClipVertices));
        if (ulKind == 4)
            fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                                  GR_COMBINE_OTHER_TEXTURE, FXFALSE);
        else
            fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_LOCAL,
                                  GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_TEXTURE, FXFALSE);
        break;
    }
    default: // 3 and 5: the states the previous polygon left
        break;
    }

    g_ulPreviousFlags = ulFlags;
    fn_vDrawFan(p_stVertices, lCount);

    if (ulFlags & k_ulFaceDecal) {
        fn_vCacheDepthMask(FXTRUE);
        fn_vCacheDepthBias(0);
    }
    if (ulFlags & k_ulFaceKeyed) {
        // A suppressed key never switched the range on for this polygon, so there is only the flag
        // to clear for the next one.
        if (!g_bKeySuppressed) fn_vCacheChromaRangeMode(0);
        else g_bKeySuppressed = false;
    }
    // The blend of the two-pass drawing must be undone here, because the test on g_ulPreviousFlags
    // resets it only after a transparent polygon.
    if (lPasses != 0) {
        fn_vUnitPassesThrough(GR_TMU0);
        fn_vCacheAlphaBlend(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
}

void fn_vBeginViewPolygons()
{
    // The first polygon of a view must not react to the last one of the view before.
    g_ulPreviousFlags = 0;
    fn_vBeginViewDeferred();
}

void fn_vClearPassState()
{
    g_ulPreviousFlags = 0;
    g_bKeySuppressed = false;
}
