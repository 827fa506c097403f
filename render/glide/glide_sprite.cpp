// render/glide/glide_sprite.cpp — 3D sprites and streaks.
#include "glide_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "glide_deferred.h"
#include "glide_fog.h"
#include "glide_frame.h"
#include "glide_internal.h"
#include "glide_texlink.h"

namespace {

// Turns projected points into screen-space polygons and hands them to Glide. fn_vDisplaySprites3D
// sizes, textures and rotates sprite i around projected point i, then passes four-vertex polygons
// to fn_vSubmitSpritePolygon, which either queues them or clips them to the window, sets the
// cached device state and draws a fan. The queue receives that same function as its replay
// routine, and g_bFlushing makes it draw instead of queueing again. Without sprites, pairs of
// points become streaks. Window limits and points come from g_stFalconFrame and g_stFalconArrays,
// so projection has to run first; the last angle's sine and cosine persist between calls.
struct tdstSpriteAngle {
    bool bKnown = false; // none seen since load
    float fAngle = 0.0f, fCos = 1.0f, fSin = 0.0f;
};
// Shared by successive sprites and calls, so a run of sprites at one angle computes the sine and
// cosine once.
tdstSpriteAngle g_stLastAngle;

const tdstProjectionFrame& fn_rFrame()
{
    return g_stFalconFrame.stProjection;
}

// Draws points 2j and 2j+1 as a thin triangle: the apex on the first, a base two pixels wide on
// the second. Nothing is clipped, so a pair with either point outside the view is dropped whole.
void fn_vStreaks(int32_t lPairs)
{
    const tdstProjectionFrame& p = fn_rFrame();
    const tdstProjectionArrays& A = g_stFalconArrays;
    fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_ITERATED, FXFALSE);
    fn_vCacheColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    // Additive: the streak's colour times its alpha is added to the picture. Depth writes stay off
    // until the loop ends, so streaks do not hide what is drawn after them.
    fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ZERO);
    fn_vCacheDepthMask(FXFALSE);
    // Both points of the last pair must lie inside the arrays.
    lPairs = std::min(lPairs, NB_MAX_POINTS / 2);
    auto fn_bInside = [&](int32_t i) {
        return A.a_lZ3D[i] >= p.lNear && A.a_lZ3D[i] < p.lFar && A.a_fX2D[i] >= p.fClipLeft &&
               A.a_fX2D[i] <= p.fClipRight && A.a_fY2D[i] >= p.fClipTop && A.a_fY2D[i] <= p.fClipBottom;
    };
    for (int32_t j = 0; j < lPairs; ++j) {
        const int32_t a = 2 * j, b = 2 * j + 1;
        if (!fn_bInside(a) || !fn_bInside(b)) continue;
        // Fades with the depth of the second point: 64 at the near plane, and with lNear 100 and a
        // depth of 400, 100 * 64 / 400 = 16. The product is 64-bit because lNear * 64 can overflow
        // 32 bits.
        const float fAlpha = std::min(float(int64_t(p.lNear) * 64 / A.a_lZ3D[b]), 64.0f);
        auto fn_stVertex = [&](int32_t i, float fDx) {
            tdstRenderVertex st{};
            st.x = A.a_fX2D[i] + fDx;
            st.y = A.a_fY2D[i];
            st.r = st.g = st.b = 200.0f;
            st.a = fAlpha;
            st.oow = A.a_fInvZ[i];
            return st;
        };
        const tdstRenderVertex stApex = fn_stVertex(a, 0.0f);
        const tdstRenderVertex stBase1 = fn_stVertex(b, 1.0f);
        const tdstRenderVertex stBase2 = fn_stVertex(b, -1.0f);
        grDrawTriangle(&stApex, &stBase1, &stBase2);
    }
    fn_vCacheDepthMask(FXTRUE);
}

void fn_vSetColour(tdstRenderVertex& st, const tdstSprite3D& s, int32_t k)
{
    st.r = s.a_fRed[k], st.g = s.a_fGreen[k], st.b = s.a_fBlue[k], st.a = s.a_fAlpha[k];
}

// Colour for the middle of a side between corners k and m, so the quadrants of a subdivided sprite
// agree along their shared edges.
void fn_vSetMean(tdstRenderVertex& st, const tdstSprite3D& s, int32_t k, int32_t m)
{
    st.r = (s.a_fRed[k] + s.a_fRed[m]) * 0.5f;
    st.g = (s.a_fGreen[k] + s.a_fGreen[m]) * 0.5f;
    st.b = (s.a_fBlue[k] + s.a_fBlue[m]) * 0.5f;
    st.a = (s.a_fAlpha[k] + s.a_fAlpha[m]) * 0.5f;
}

} // namespace

// The comparisons are strict, so a vertex exactly on a line counts as outside. With fClipRight at
// 639, x = 639.5 is inside and x = 640 is not.
bool fn_bSpriteVertexInside(const tdstRenderVertex& st, int32_t lLine)
{
    const tdstProjectionFrame& p = fn_rFrame();
    switch (lLine) {
    case 0: return st.x > p.fClipLeft;
    // Right and bottom are the window's last column and row, covered to
    // their far edges.
    case 1: return st.y < p.fClipBottom + 1.0f;
    case 2: return st.x < p.fClipRight + 1.0f;
    default: return st.y > p.fClipTop;
    }
}

void fn_vSpriteEdgeIntersect(const tdstRenderVertex& a, const tdstRenderVertex& b, int32_t lLine,
                             tdstRenderVertex& stOut)
{
    const tdstProjectionFrame& p = fn_rFrame();
    const bool bVertical = lLine == 0 || lLine == 2;
    const float fLine =
        lLine == 0 ? p.fClipLeft : lLine == 1 ? p.fClipBottom + 1.0f : lLine == 2 ? p.fClipRight + 1.0f : p.fClipTop;
    const float fFrom = bVertical ? a.x : a.y, fTo = bVertical ? b.x : b.y;
    // The divisor cannot be zero: the clipper calls this only when one end is inside and the other
    // is not, so the two coordinates differ. From x = -10 to x = 30 against a left line at 0, t is
    // 0.25.
    const float t = (fLine - fFrom) / (fTo - fFrom);
    auto fn_f = [t](float f0, float f1) { return f0 + t * (f1 - f0); };
    stOut = tdstRenderVertex{};
    if (bVertical) {
        // The coordinate on the line is assigned, not interpolated, so rounding cannot leave the
        // new vertex off the line.
        stOut.x = fLine;
        stOut.y = fn_f(a.y, b.y);
    } else {
        stOut.x = fn_f(a.x, b.x);
        stOut.y = fLine;
    }
    stOut.r = fn_f(a.r, b.r), stOut.g = fn_f(a.g, b.g), stOut.b = fn_f(a.b, b.b), stOut.a = fn_f(a.a, b.a);
    stOut.s0 = fn_f(a.s0, b.s0), stOut.t0 = fn_f(a.t0, b.t0);
    // Copied rather than interpolated, because the vertices of one sprite share a single oow. That
    // is also why s0 and t0 can be interpolated linearly; vertices of differing depth would need
    // more here.
    stOut.oow = a.oow;
}

// Walks the edges from previous to current vertex, emitting the crossing point where the edge
// changes side and the current vertex when it is inside. Input and output must be different
// buffers, since an entering edge writes two vertices for one read.
int32_t fn_lClipSpriteEdge(const tdstRenderVertex* p_stIn, int32_t lCount, tdstRenderVertex* p_stOut, int32_t lLine)
{
    int32_t n = 0;
    auto fn_vPut = [&](const tdstRenderVertex& st) {
        // A convex quad gains at most one vertex per line, so four lines give at most 4 + 4 = 8;
        // the test protects the buffer for other input.
        if (n < k_lSpriteVertices) p_stOut[n++] = st;
    };
    for (int32_t i = 0; i < lCount; ++i) {
        // Vertex 0 is paired with the last one, which closes the polygon.
        const tdstRenderVertex& stPrevious = p_stIn[i == 0 ? lCount - 1 : i - 1];
        const tdstRenderVertex& stCurrent = p_stIn[i];
        const bool bCurrent = fn_bSpriteVertexInside(stCurrent, lLine);
        const bool bPrevious = fn_bSpriteVertexInside(stPrevious, lLine);
        tdstRenderVertex stCut;
        if (bCurrent) {
            if (!bPrevious) {
                fn_vSpriteEdgeIntersect(stPrevious, stCurrent, lLine, stCut);
                fn_vPut(stCut);
            }
            fn_vPut(stCurrent);
        } else if (bPrevious) {
            fn_vSpriteEdgeIntersect(stPrevious, stCurrent, lLine, stCut);
            fn_vPut(stCut);
        }
    }
    return n;
}

// The passes alternate between the caller's buffer and the scratch one. Their number is even, so
// the result ends in p_stVertices, which needs room for 8 vertices even when only 4 go in. A
// polygon emptied by one pass stays empty through the rest.
int32_t fn_lClipSpritePolygon(tdstRenderVertex* p_stVertices, int32_t lCount)
{
    tdstRenderVertex a_stScratch[k_lSpriteVertices];
    lCount = std::min(lCount, k_lSpriteVertices);
    lCount = fn_lClipSpriteEdge(p_stVertices, lCount, a_stScratch, 0);
    lCount = fn_lClipSpriteEdge(a_stScratch, lCount, p_stVertices, 1);
    lCount = fn_lClipSpriteEdge(p_stVertices, lCount, a_stScratch, 2);
    return fn_lClipSpriteEdge(a_stScratch, lCount, p_stVertices, 3);
}

void fn_vSubmitSpritePolygon(tdstRenderVertex* P, int32_t lSlot, int32_t n, uint32_t ulFlags)
{
    if (P == nullptr || n < 3) return;
    // Transparent polygons wait for the deferred pass unless flagged at-once. During the flush
    // they fall through to the drawing below; without the g_bFlushing test a replayed polygon
    // would be queued again.
    if ((ulFlags & k_ulSpriteTransparent) && !(ulFlags & k_ulSpriteAtOnce) && !g_bFlushing) {
        ++g_stFalconFrame.lDeferredSprites;
        fn_vAppendTransparentPoly(P, lSlot, std::min(n, k_lSpriteVertices), ulFlags, fn_vSubmitSpritePolygon, 0,
                                  nullptr);
        return;
    }
    // Packed before clipping, which may replace P[0] by an interpolated vertex. Alpha 128, red
    // 255, green 64, blue 0 give 0x80FF4000. Components must lie in 0..255, as nothing masks them
    // before the shifts.
    const uint32_t K = uint32_t(int32_t(P[0].a)) << 24 | uint32_t(int32_t(P[0].r)) << 16 |
                       uint32_t(int32_t(P[0].g)) << 8 | uint32_t(int32_t(P[0].b));
    n = fn_lClipSpritePolygon(P, n);
    if (n == 0) return;
    float x0 = P[0].x, x1 = P[0].x, y0 = P[0].y, y1 = P[0].y;
    for (int32_t i = 1; i < n; ++i) {
        x0 = std::min(x0, P[i].x), x1 = std::max(x1, P[i].x);
        y0 = std::min(y0, P[i].y), y1 = std::max(y1, P[i].y);
    }
    // Less than a pixel wide or high after clipping: dropped before any device state is touched.
    if (x1 - x0 < 1.0f || y1 - y0 < 1.0f) return;

    int32_t& lPass = g_lTexturePassMode;
    // The combine and the hint are sent only when another mode was active. Code that changes the
    // TMU0 combine must also change g_lTexturePassMode, or sprites would be drawn with the wrong
    // setup.
    if (lPass != 1) {
        fn_vCacheTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                            GR_COMBINE_FACTOR_ZERO);
        fn_vSendStwHint(0);
        lPass = 1;
    }
    fn_vCacheTexClamp(GR_TMU0, GR_TEXTURECLAMP_CLAMP, GR_TEXTURECLAMP_CLAMP);
    // Alpha comes from the constant colour, so it is uniform over the polygon and vertex alphas
    // other than P[0]'s have no effect on it.
    fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                          GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    switch (ulFlags & k_ulSpriteKindMask) {
    case 1:
        grConstantColorValue(K);
        fn_vCacheColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                              GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        break;
    case 2:
        grConstantColorValue(K & 0xFF000000u);
        fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_LOCAL,
                              GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        break;
    case 4:
    case 6:
        // Texture times iterated vertex colour. The two kinds differ only in the constant's colour
        // bytes, which this combine does not read; its alpha byte is used by both.
        grConstantColorValue((ulFlags & k_ulSpriteKindMask) == 4 ? K : K & 0xFF000000u);
        fn_vBindTextureSlot(lSlot, ulFlags);
        fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                              GR_COMBINE_OTHER_TEXTURE, FXFALSE);
        break;
    // Other kinds draw nothing.
    default: return;
    }
    const bool bFog = g_stFalconFog.ucOn != 0;
    if (ulFlags & k_ulSpriteTransparent) {
        // GR_FOG_ADD2 leaves out the fog colour and only dims the source. The background already
        // carries its own fog, so an additive sprite would otherwise add fog colour on top of it.
        if (bFog) fn_vCacheFogMode(GR_FOG_WITH_TABLE_ON_Q | GR_FOG_ADD2);
        if (ulFlags & k_ulSpriteMultiply) {
            fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_ONE,
                                  GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE, FXFALSE);
            // The combine adds this alpha to the texture, and the blend multiplies the picture by
            // the sum. At sprite alpha 255 nothing is added and the texture darkens fully; at 0
            // the sum saturates to white and the picture stays unchanged.
            grConstantColorValue(uint32_t(int32_t(255.0f - P[0].a)) << 24 | 0xFFFFFFu);
            fn_vCacheAlphaBlend(GR_BLEND_ZERO, GR_BLEND_SRC_COLOR, GR_BLEND_ZERO, GR_BLEND_ZERO);
        } else {
            fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ZERO);
        }
    } else {
        if (bFog) fn_vCacheFogMode(GR_FOG_WITH_TABLE_ON_Q);
        fn_vCacheAlphaBlend(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ZERO, GR_BLEND_ZERO);
    }
    fn_vCacheDepthBias((ulFlags & k_ulSpriteDepthBias) ? -512 : 0);
    fn_vCacheDepthMask((ulFlags & k_ulSpriteNoDepthWrite) ? FXFALSE : FXTRUE);
    // Fan around P[0], last triangle first: five vertices give (0,3,4), (0,2,3), (0,1,2).
    for (int32_t k = n; k >= 3; --k) {
        const tdstRenderVertex &a = P[0], &b = P[k - 2], &c = P[k - 1];
        // Twice the triangle's area, whatever its winding. Truncated, it must reach 3: legs of 2
        // and 1 pixels give 2 and are skipped, legs of 3 and 1 are drawn.
        const float fArea = std::fabs((c.y - b.y) * (a.x - b.x) - (c.x - b.x) * (a.y - b.y));
        if (int32_t(fArea) > 2) grDrawTriangle(&a, &b, &c);
    }
    // Fog, bias and depth mask go back to the values other polygons expect; the early returns
    // above come before any of them is changed.
    if (bFog) fn_vCacheFogMode(GR_FOG_WITH_TABLE_ON_Q);
    fn_vCacheDepthBias(0);
    fn_vCacheDepthMask(FXTRUE);
}

void fn_vDisplaySprites3D(tdstSprite3D* p_stSprites, int32_t lCount, int32_t lUnused)
{
    (void)lUnused;
    if (lCount <= 0) return;
    if (p_stSprites == nullptr) {
        fn_vStreaks(lCount);
        return;
    }
    const tdstProjectionFrame& p = fn_rFrame();
    const tdstProjectionArrays& A = g_stFalconArrays;
    lCount = std::min(lCount, NB_MAX_POINTS);
    // The negative sizes match no texture, so the first textured sprite computes its limits; later
    // ones of the same size reuse them.
    float fLastW = -1.0f, fLastH = -1.0f, fSMax = 255.5f, fTMax = 255.5f;
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstSprite3D& s = p_stSprites[i];
        // Only corner 0's alpha decides visibility. Written as a negated comparison, the test also
        // rejects NaN.
        if (A.a_lZ3D[i] < p.lNear || A.a_lZ3D[i] <= 0 || !(s.a_fAlpha[0] > 0.0f)) continue;
        const float q = A.a_fInvZ[i];
        float hx, hy;
        // In screen units the size is a half extent on a 640 by 480 screen: size 10 in a window
        // 320 wide gives hx = 5. Otherwise it is the full extent in world units, hence the 0.5
        // below: size 2, q 0.01 and focal 500 also give 5.
        if (s.ulFlags & k_ulSpriteScreenUnits) {
            const float W = float(int32_t(p.fClipRight - p.fClipLeft)), H = float(int32_t(p.fClipBottom - p.fClipTop));
            hx = s.fSizeX * W / 640.0f;
            hy = s.fSizeY * H / 480.0f;
        } else {
            const float h = q * 0.5f;
            hx = h * s.fSizeX * p.fFocalX;
            hy = h * s.fSizeY * p.fFocalY;
        }
        const float x0 = A.a_fX2D[i] - hx, x1 = A.a_fX2D[i] + hx, y0 = A.a_fY2D[i] - hy, y1 = A.a_fY2D[i] + hy;
        if (x0 > p.fClipRight || x1 < p.fClipLeft || y0 > p.fClipBottom || y1 < p.fClipTop ||
            (x1 - x0) * (y1 - y0) < 1.25f)
            continue;
        float sLo = 0.0f, tLo = 0.0f, sHi = 0.0f, tHi = 0.0f;
        if (s.ulFlags & 6) {
            const tdstTextureDescriptor* p_D = fn_p_stSlotDescriptor(s.lTextureSlot);
            if (s.lTextureSlot == -1 || p_D == nullptr) continue;
            const float w = float(p_D->lRight - p_D->lLeft), h = float(p_D->lBottom - p_D->lTop);
            if (w != fLastW || h != fLastH) {
                fLastW = w, fLastH = h;
                // The longer side spans up to 255.5 and the shorter one in proportion: w 200 and h
                // 100 give fTMax = 127.5 + 0.5 = 128.
                if (w > h) {
                    fSMax = 255.5f;
                    fTMax = 255.0f * h / w + 0.5f;
                } else if (h > 0.0f) {
                    fSMax = 255.0f * w / h + 0.5f;
                    fTMax = 255.5f;
                } else {
                    fSMax = fTMax = 255.5f; // a one-texel texture
                }
            }
            // Glide takes texture coordinates already multiplied by 1/w, hence q. The half unit
            // keeps sampling off the texture's outer edge.
            sLo = tLo = 0.5f * q;
            sHi = fSMax * q;
            tHi = fTMax * q;
        }
        // Angles are in degrees. bKnown is tested first so that nothing is taken from the cache
        // before an angle has been stored.
        if (!g_stLastAngle.bKnown || s.fAngle != g_stLastAngle.fAngle) {
            g_stLastAngle.bKnown = true;
            g_stLastAngle.fAngle = s.fAngle;
            g_stLastAngle.fCos = float(std::cos(s.fAngle * 0.017453292));
            g_stLastAngle.fSin = float(std::sin(s.fAngle * 0.017453292));
        }
        const float xm = (x0 + x1) * 0.5f, ym = (y0 + y1) * 0.5f;
        const float c = g_stLastAngle.fCos, sn = g_stLastAngle.fSin;
        auto fn_stAt = [&](float x, float y, float fS, float fT, bool bRotate) {
            tdstRenderVertex st{};
            // Rotation about the sprite's centre. Screen y grows downwards, so at 90 degrees a
            // point 10 to the right of the centre moves to 10 below it.
            st.x = bRotate ? xm + (x - xm) * c - (y - ym) * sn : x;
            st.y = bRotate ? ym + (x - xm) * sn + (y - ym) * c : y;
            st.oow = q;
            st.s0 = fS;
            st.t0 = fT;
            return st;
        };
        tdstRenderVertex P[k_lSpriteVertices];
        if (!(s.ulFlags & k_ulSpriteSubdivided)) {
            const bool bRotate = s.fAngle != 0.0f;
            // Corners run top left, bottom left, bottom right, top right, the order of the
            // sprite's colours 0 to 3.
            P[0] = fn_stAt(x0, y0, sLo, tLo, bRotate);
            P[1] = fn_stAt(x0, y1, sLo, tHi, bRotate);
            P[2] = fn_stAt(x1, y1, sHi, tHi, bRotate);
            P[3] = fn_stAt(x1, y0, sHi, tLo, bRotate);
            for (int32_t k = 0; k < 4; ++k) fn_vSetColour(P[k], s, k);
            fn_vSubmitSpritePolygon(P, s.lTextureSlot, 4, s.ulFlags);
            continue;
        }
        // Four quadrants of one mirrored texture quarter. Per corner: the
        // column and row among (x0, xm, x1) and (y0, ym, y1), and its colour:
        // a corner's own, the mean of two corners', or the centre's (-1).
        const float X[3] = {x0, xm, x1}, Y[3] = {y0, ym, y1};
        // For example {1, 0, 0, 3} is the middle of the top side: x = xm, y = y0, colour the mean
        // of corners 0 and 3. Neighbouring quadrants must repeat the same entry for a shared
        // point, or a seam shows.
        constexpr int32_t k_a_lQuadrant[4][4][4] = {
            {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, -1, -1}, {1, 0, 0, 3}},
            {{1, 0, 0, 3}, {1, 1, -1, -1}, {2, 1, 2, 3}, {2, 0, 3, 3}},
            {{0, 1, 0, 1}, {0, 2, 1, 1}, {1, 2, 1, 2}, {1, 1, -1, -1}},
            {{1, 1, -1, -1}, {1, 2, 1, 2}, {2, 2, 2, 2}, {2, 1, 2, 3}},
        };
        for (const auto& a_lQuad : k_a_lQuadrant) {
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t xi = a_lQuad[k][0], yi = a_lQuad[k][1];
                // Texture coordinates mirror about the centre lines: the
                // centre column or row takes hi, the outer ones lo.
                P[k] = fn_stAt(X[xi], Y[yi], xi == 1 ? sHi : sLo, yi == 1 ? tHi : tLo, true);
                if (a_lQuad[k][2] < 0) fn_vSetColour(P[k], s, 4);
                else if (a_lQuad[k][2] == a_lQuad[k][3]) fn_vSetColour(P[k], s, a_lQuad[k][2]);
                else fn_vSetMean(P[k], s, a_lQuad[k][2], a_lQuad[k][3]);
            }
            // Submission may clip P in place, so the loop above rebuilds the four vertices for the
            // next quadrant.
            fn_vSubmitSpritePolygon(P, s.lTextureSlot, 4, s.ulFlags);
        }
    }
}

// Back to the load state: the next sprite that gets as far as its rotation computes its sine and
// cosine afresh.
void fn_vClearSpriteAngle()
{
    g_stLastAngle = tdstSpriteAngle{};
}
