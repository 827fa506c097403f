// render/glide/glide_deferred.cpp — the three deferred lists, the depth
// sort and their flushes.
#include "glide_deferred.h"

#include <algorithm>
#include <cstring>

#include "glide_clip.h"
#include "glide_internal.h"
#include "glide_frame.h"
#include "glide_poly.h"
#include "glide_texlink.h"
#include "radix_sort.h"
#include "win32.h"

// Holds back polygons that must be drawn after the others and draws them when asked. Transparent
// polygons are stored with the routine that will draw them, sorted by depth at the flush and
// replayed through that routine. Chrome and additive polygons are stored with their chrome
// coordinates and drawn directly, unsorted, by one shared routine. Starting a view empties the
// transparent and additive lists, while the chrome list stays until it is emptied separately.
tdstTransparentPoly g_a_stTransparentPolys[NB_MAX_TRANSPARENT_POLYS];
tdstTransparentPoly g_a_stChromePolys[NB_MAX_TRANSPARENT_POLYS];
tdstTransparentPoly g_a_stAdditivePolys[NB_MAX_TRANSPARENT_POLYS];
// Kept apart from the frame's own counts because fn_vBeginViewDeferred does not reset it.
int32_t g_lChromeCount = 0;
// Raised while polygons are replayed. The transparent flush leaves it at 1, and
// fn_vBeginViewDeferred lowers it again.
int32_t g_bFlushing = 0;

namespace {

// Limits the message about a full list to one a view.
bool g_bFullTraced = false;

// Sort keys and order, sized for a full list.
int32_t g_a_lOrder[NB_MAX_TRANSPARENT_POLYS];
// Key i belongs to list entry i; the sort turns the keys into an order of indices, and the large
// entries themselves are not moved.
float g_a_fKeys[NB_MAX_TRANSPARENT_POLYS];

void fn_vAppendChromeEntry(tdstTransparentPoly* a_stList, int32_t& lCount, const tdstRenderVertex* p_stVertices,
                           const tdstVertexExtra* p_stExtras, const float* a_fAlpha, int32_t lVertices)
{
    // No room, or a count the flush would not draw: the chrome pass of this
    // polygon is dropped.
    if (lCount >= NB_MAX_TRANSPARENT_POLYS || lVertices < 3 || lVertices > k_lMaxPolyVertices) return;
    tdstTransparentPoly& e = a_stList[lCount++];
    // Entries are reused from view to view, so the old contents are wiped first. Red, green and
    // blue stay 0, which does no harm because the flush takes its colour from the texture alone.
    e = {};
    for (int32_t k = 0; k < lVertices; ++k) {
        tdstRenderVertex& v = e.a_stVertices[k];
        // Position and 1/w are copied unchanged: the flush tests for equal depth, and a different
        // value would make the chrome miss the face it belongs to.
        v.x = p_stVertices[k].x;
        v.y = p_stVertices[k].y;
        v.oow = p_stVertices[k].oow;
        v.a = a_fAlpha[k];
        // The chrome coordinates take the place of the first texture's, since the flush draws with
        // a single texture.
        v.s0 = p_stExtras[k].fChromeS;
        v.t0 = p_stExtras[k].fChromeT;
    }
    e.lCount = lVertices;
}

void fn_vFlushChromeList(tdstTransparentPoly* a_stList, int32_t lCount)
{
    // The entries share one texture and one set of states, so these are set once before the loop
    // and not for each polygon.
    fn_vBindTextureSlot(g_lChromeSlot, 0);
    fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_LOCAL_ALPHA, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    // Added, weighted by the vertex alpha, only where the car's own faces
    // set the depth.
    fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    fn_vCacheTexClamp(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
    fn_vCacheDepthFunction(GR_CMP_EQUAL);
    fn_vCacheDepthMask(FXTRUE);
    fn_vCacheDepthBias(0);
    fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                          GR_COMBINE_OTHER_TEXTURE, FXFALSE);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstTransparentPoly& e = a_stList[i];
        if (e.lCount == 3)
            grDrawTriangle(&e.a_stVertices[0], &e.a_stVertices[1], &e.a_stVertices[2]);
#ifdef DM_TESSEL_HERON
        // Glide 2 has no vertex arrays: the callback's fan, last triangle first.
        else if (e.lCount >= 4 && e.lCount <= k_lMaxPolyVertices)
            fn_vDrawFan(e.a_stVertices, e.lCount);
#else
        else if (e.lCount >= 4 && e.lCount <= k_lMaxPolyVertices)
            grDrawVertexArrayContiguous(GR_TRIANGLE_FAN, FxU32(e.lCount), e.a_stVertices, sizeof(tdstRenderVertex));
#endif
    }
    // Only the depth test and the blending are put back. The texture, the combines, the clamp and
    // the depth bias stay as set above, so later drawing must choose its own through the cache.
    fn_vCacheDepthFunction(GR_CMP_LEQUAL);
    fn_vCacheAlphaBlend(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
}

} // namespace

void fn_vAppendTransparentPoly(const tdstRenderVertex* p_stVertices, int32_t lSlotOrColor, int32_t lCount,
                               uint32_t ulFlags, tdfn_vPolygonRoutine pfnReplay, int32_t bSecondMap,
                               const tdstVertexExtra* p_stExtras)
{
    // Nothing outside 3..9 vertices would be drawn at replay.
    if (lCount < 3 || lCount > k_lMaxPolyVertices || pfnReplay == nullptr) return;
    // A reference to the frame's count, so the increment below is what adds the polygon to the
    // list.
    int32_t& lListed = g_stFalconFrame.lTransparentCount;
    if (lListed >= NB_MAX_TRANSPARENT_POLYS) {
        if (!g_bFullTraced) {
            OutputDebugStringA("Too many transparent polygons for the game engine\n");
            g_bFullTraced = true;
        }
        // Drawn now, unsorted, rather than lost.
        tdstRenderVertex a_stCopy[k_lClipVertices];
        // The routine takes a writable array while the caller's is const, so it works on a copy.
        // The copy has the full clipping room of 16 vertices, as cutting can add corners.
        std::memcpy(a_stCopy, p_stVertices, sizeof(tdstRenderVertex) * size_t(lCount));
        // The old value is kept because this path may be reached while a flush is already under
        // way; a plain reset to 0 would end that state too early.
        const int32_t bWasFlushing = g_bFlushing;
        g_bFlushing = 1;
        pfnReplay(a_stCopy, lSlotOrColor, lCount, ulFlags);
        g_bFlushing = bWasFlushing;
        return;
    }
    tdstTransparentPoly& e = g_a_stTransparentPolys[lListed++];
    // Copied by value, so the caller may reuse its working arrays at once.
    std::memcpy(e.a_stVertices, p_stVertices, sizeof(tdstRenderVertex) * size_t(lCount));
    e.lSlotOrColor = lSlotOrColor;
    e.lCount = lCount;
    e.ulFlags = ulFlags;
    e.bSecondMap = bSecondMap;
    if (p_stExtras) std::memcpy(e.a_stExtras, p_stExtras, sizeof(tdstVertexExtra) * size_t(lCount));
    e.pfnReplay = pfnReplay;
}

void fn_vAppendChromePoly(const tdstRenderVertex* p_stVertices, const tdstVertexExtra* p_stExtras,
                          const float* a_fAlpha, int32_t lCount)
{
    fn_vAppendChromeEntry(g_a_stChromePolys, g_lChromeCount, p_stVertices, p_stExtras, a_fAlpha, lCount);
}

void fn_vAppendAdditivePoly(const tdstRenderVertex* p_stVertices, const tdstVertexExtra* p_stExtras,
                            const float* a_fAlpha, int32_t lCount)
{
    fn_vAppendChromeEntry(g_a_stAdditivePolys, g_stFalconFrame.lAdditiveCount, p_stVertices, p_stExtras, a_fAlpha,
                          lCount);
}

void fn_vEmptyChromeList()
{
    g_lChromeCount = 0;
}

void fn_vFlushTransparentPolys()
{
    const int32_t lCount = std::min(g_stFalconFrame.lTransparentCount, NB_MAX_TRANSPARENT_POLYS);
    g_bObjectOpaque = 0;
    g_bFlushing = 1;
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstTransparentPoly& e = g_a_stTransparentPolys[i];
        float fSum = 0.0f;
        // With 1/w values of 0.5, 0.25 and 0.25 the key is 1.0 / 3 = 0.333. The append refuses
        // fewer than 3 vertices, so the division is never by zero.
        for (int32_t k = 0; k < e.lCount; ++k) fSum += e.a_stVertices[k].oow;
        // Mean 1/w: larger is nearer, so ascending keys replay far to near.
        g_a_fKeys[i] = fSum / float(e.lCount);
    }
    // Far polygons must be drawn first, since blending mixes each one with what is already behind
    // it.
    fn_vRadixSortDepths(g_a_fKeys, lCount, g_a_lOrder);
    for (int32_t j = 0; j < lCount; ++j) {
        tdstTransparentPoly& e = g_a_stTransparentPolys[g_a_lOrder[j]];
        g_bEnvPass = e.bSecondMap;
        // The extras must be back in the current buffer before the replay, because the car clipper
        // reads them from there and not from the entry.
        if (g_bEnvPass && (fn_ulSlotDescriptorFlags(e.lSlotOrColor) & k_ulTexSecondMap))
            std::memcpy(g_p_stVertexExtras, e.a_stExtras, sizeof(tdstVertexExtra) * size_t(e.lCount));
        // The routine gets the entry's own array and may change it, so an entry is good for one
        // replay.
        e.pfnReplay(e.a_stVertices, e.lSlotOrColor, e.lCount, e.ulFlags);
    }
}

// No sort is needed: these polygons are only added to the picture, and a sum does not depend on
// its order.
void fn_vFlushAdditivePolys()
{
    fn_vFlushChromeList(g_a_stAdditivePolys, std::min(g_stFalconFrame.lAdditiveCount, NB_MAX_TRANSPARENT_POLYS));
}

void fn_vFlushChromePolys()
{
    fn_vFlushChromeList(g_a_stChromePolys, g_lChromeCount);
}

// Needed before the first append of a view, or polygons of the previous view would be drawn again.
// The entries are not wiped; only the counts decide what is valid.
void fn_vBeginViewDeferred()
{
    g_stFalconFrame.lTransparentCount = 0;
    g_stFalconFrame.lAdditiveCount = 0;
    g_bFlushing = 0;
    g_bFullTraced = false;
}

// Empties the chrome list as well, for when nothing may be carried over.
void fn_vClearDeferredLists()
{
    fn_vBeginViewDeferred();
    g_lChromeCount = 0;
}
