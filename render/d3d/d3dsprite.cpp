// render/d3d/d3dsprite.cpp — camera-facing sprites (plain and rotated 3 x 3
// grids, glowing ones added to the picture) and the thin streaks of sparks,
// all at points the game has just projected, clipped and drawn at once.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d_internal.h"

// Draws sprites at points whose screen position and depth already stand in g_stPrismArrays, so
// projection must come first and sprite i belongs to point i. fn_vDisplaySprites3D skips what is
// too near, off the view or tiny, sets render states, builds one quad or a rotated grid of four,
// and hands each quad to fn_vEmitSpriteQuad, which clips it with fn_lClipSpriteToView and draws it
// as a fan. Called without a sprite array, it draws streaks between pairs of points. The vertex
// buffers are static and shared by all calls, so two threads must not draw at once.
tdstSpriteRotation g_stSpriteRotation;

namespace {

constexpr uint32_t k_ulSpriteGlow = 1u << 5;
constexpr uint32_t k_ulSpriteDepthBias = 1u << 3;
constexpr uint32_t k_ulSpriteGrid = 1u << 16;
constexpr uint32_t k_ulSpriteNoDepthWrite = 1u << 19;
constexpr uint32_t k_ulSpriteScreenSize = 1u << 22;

tdstRenderVertex g_a_stSpriteQuad[k_lMaxPolyVertices + 8];
tdstRenderVertex g_a_stSpriteScratch[k_lMaxPolyVertices + 8];

void fn_vSetFogColour(uint32_t ulColour)
{
    if (D3D_gpD3DDevice) D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_FOGCOLOR, ulColour);
}

// Blend group 3: added where the device blends textures, keyed and stippled
// where it does not.
void fn_vGlowBlend()
{
    if (g_stStateCache.lBlendGroup != 3)
        fn_vSetBlendOrKeyedAlpha(3, g_stPrism.ucTransparentBlend == 1, D3DBLEND_ONE, D3DBLEND_ONE);
}

// Alpha scales the colour itself and the top byte stays zero: red 200 with a = 128/255 gives
// 100.39, cut to 100. The clamp keeps a channel from spilling into its neighbour's bits.
uint32_t fn_ulSpriteColour(const tdstSprite3D& s, int32_t lCorner, float a)
{
    auto fn_ul = [a](float c) { return uint32_t(std::clamp(int32_t(c * a), 0, 255)); };
    return fn_ul(s.a_fRed[lCorner]) << 16 | fn_ul(s.a_fGreen[lCorner]) << 8 | fn_ul(s.a_fBlue[lCorner]);
}

uint32_t fn_ulAverage(uint32_t a, uint32_t b)
{
    uint32_t ul = 0;
    for (int32_t lShift = 0; lShift < 24; lShift += 8)
        ul |= uint32_t(float(((a >> lShift) & 0xFF) + ((b >> lShift) & 0xFF)) * 0.5f) << lShift;
    return ul;
}

// Streak i joins points 2i and 2i + 1 as a thin triangle with its tip at A and its base at B. It
// is dropped, not clipped, when either end leaves the view or the depth range.
void fn_vStreaks(int32_t lCount)
{
    const tdstPrismFrame& f = g_stPrismFrame;
    const tdstProjectionArrays& a = g_stPrismArrays;
    const bool bFog = g_stPrismFog.lOn != 0;
    fn_vSetTextureGroup(1);
    fn_vSetBlendGroup(1);
    fn_vSetDepthTest(0);
    // Streak vertices leave specular at zero, which Direct3D vertex fog reads as full fog, so fog
    // has to be off while they are drawn.
    if (bFog && g_stStateCache.lFogEnable == 1) fn_vSetFogEnable(0);
    lCount = std::min(lCount, NB_MAX_POINTS / 2);
    for (int32_t i = 0; i < lCount; ++i) {
        const int32_t A = 2 * i, B = 2 * i + 1;
        const int32_t zA = a.a_lZ3D[A], zB = a.a_lZ3D[B];
        if (zA < f.lNear || zB < f.lNear || zA >= f.lFar || zB >= f.lFar || zA <= 0 || zB <= 0) continue;
        auto fn_bInView = [&](int32_t p) {
            return a.a_fX2D[p] >= f.fLeft && a.a_fX2D[p] <= f.fRight && a.a_fY2D[p] >= f.fTop && a.a_fY2D[p] <= f.fBottom;
        };
        if (!fn_bInView(A) || !fn_bInView(B)) continue;
        // Opacity falls with the depth of B: 64 at the near plane, 16 at four times that distance.
        // The test above keeps zB above zero for the division.
        const int64_t llAlpha = std::min<int64_t>(64, int64_t(f.lNear) * 64 / zB);
        const uint32_t ulColour = uint32_t(llAlpha) << 24 | 0xC8C8C8u;
        tdstRenderVertex v[3] = {};
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t p = k == 0 ? A : B;
            D3DTLVERTEX& t = v[k].stTL;
            t.sx = std::clamp(a.a_fX2D[p], f.fLeft, f.fRight);
            t.sy = std::clamp(a.a_fY2D[p], f.fTop, f.fBottom);
            t.rhw = a.a_fInvZ[p];
            t.sz = 1.0f - t.rhw;
            t.color = ulColour;
        }
        v[2] = v[1];
        // Both base corners start at B and part by one pixel each way; without this the triangle
        // would have no area. A corner already on the view's edge stays there.
        if (v[1].stTL.sx != f.fRight) v[1].stTL.sx += 1.0f;
        if (v[2].stTL.sx != f.fLeft) v[2].stTL.sx -= 1.0f;
        if (g_pfnPolygonWatcher) g_pfnPolygonWatcher(v, 3, 0, -1);
        fn_hDrawFan(v, 3);
    }
    fn_vSetDepthTest(1);
    if (bFog && g_stStateCache.lFogEnable != 1 && g_stPrismFog.lNear < g_stPrismFog.lFar) fn_vSetFogEnable(1);
}

} // namespace

// Clips a convex polygon in place, one view edge after another, and returns the new vertex count,
// or 0 when nothing is left. The array must have room for lCount + 4 vertices and must not be the
// scratch buffer.
int32_t fn_lClipSpriteToView(tdstRenderVertex* p_stVertices, int32_t lCount)
{
    // Each edge adds at most one vertex: room for the caller's count + 4.
    if (!p_stVertices || lCount < 2 || lCount > k_lMaxPolyVertices + 4) return 0;
    const tdstPrismFrame& f = g_stPrismFrame;
    tdstRenderVertex* p_stFrom = p_stVertices;
    tdstRenderVertex* p_stTo = g_a_stSpriteScratch;
    int32_t n = lCount;
    for (int32_t lEdge = 0; lEdge < 4; ++lEdge) {
        const bool bY = lEdge >= 2;
        const float fAt = lEdge == 0 ? f.fLeft : lEdge == 1 ? f.fRight : lEdge == 2 ? f.fTop : f.fBottom;
        auto fn_fAt = [bY](const tdstRenderVertex& v) { return bY ? v.stTL.sy : v.stTL.sx; };
        // The test is strict, so a vertex exactly on an edge counts as outside and gives way to
        // crossing points on that edge.
        auto fn_bInside = [&](const tdstRenderVertex& v) { return (lEdge & 1) ? fn_fAt(v) < fAt : fn_fAt(v) > fAt; };
        int32_t m = 0;
        for (int32_t k = 0; k < n; ++k) {
            const tdstRenderVertex& p = p_stFrom[(k + n - 1) % n];
            const tdstRenderVertex& c = p_stFrom[k];
            const bool bPrevious = fn_bInside(p), bCurrent = fn_bInside(c);
            // Just one of the two is inside, so their coordinates differ and the divisor is not
            // zero. For an edge at 100 between x = 90 and 130, h is 0.25.
            if (bPrevious != bCurrent) {
                // On the edge; u and v along it, the rest from the walk's previous vertex.
                const float h = (fAt - fn_fAt(p)) / (fn_fAt(c) - fn_fAt(p));
                tdstRenderVertex& v = p_stTo[m++];
                v = p;
                v.stTL.sx = bY ? p.stTL.sx + h * (c.stTL.sx - p.stTL.sx) : fAt;
                v.stTL.sy = bY ? fAt : p.stTL.sy + h * (c.stTL.sy - p.stTL.sy);
                v.stTL.tu = p.stTL.tu + h * (c.stTL.tu - p.stTL.tu);
                v.stTL.tv = p.stTL.tv + h * (c.stTL.tv - p.stTL.tv);
            }
            if (bCurrent) p_stTo[m++] = c;
        }
        if (m < 2) return 0;
        n = m;
        // Each pass reads the output of the one before. Four passes swap an even number of times,
        // so the result ends in the caller's array.
        std::swap(p_stFrom, p_stTo);
    }
    if (p_stFrom != p_stVertices) std::memcpy(p_stVertices, p_stFrom, sizeof(tdstRenderVertex) * size_t(n));
    return n;
}

void fn_vEmitSpriteQuad(const tdstRenderVertex* p_stVertices)
{
    std::memcpy(g_a_stSpriteQuad, p_stVertices, sizeof(tdstRenderVertex) * 4);
    const int32_t n = fn_lClipSpriteToView(g_a_stSpriteQuad, 4);
    if (n >= 3) {
        if (g_pfnPolygonWatcher) g_pfnPolygonWatcher(g_a_stSpriteQuad, n, 0, -1);
        fn_hDrawFan(g_a_stSpriteQuad, n);
    }
}

void fn_vDisplaySprites3D(tdstSprite3D* p_stSprites, int32_t lCount, int32_t)
{
    if (g_bPrismDead || lCount <= 0) return;
    lCount = std::min(lCount, NB_MAX_POINTS);
    if (!p_stSprites) {
        fn_vStreaks(lCount);
        return;
    }
    const tdstPrismFrame& f = g_stPrismFrame;
    tdstProjectionArrays& a = g_stPrismArrays;
    const bool bFog = g_stPrismFog.lOn != 0;
    bool bFogBlack = false;
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstSprite3D& s = p_stSprites[i];
        if (a.a_lZ3D[i] < f.lNear || a.a_lZ3D[i] <= 0) continue;
        if (s.ulFlags & k_ulSpriteGlow) {
            fn_vGlowBlend();
            if (!g_stPrism.bGouraudAlpha || g_stPrism.ucTransparentBlend != 1) continue;
            // Fog blends a pixel towards the fog colour, and a sprite added to the picture would
            // add that colour too. With black fog it fades to nothing instead.
            if (bFog && !bFogBlack) fn_vSetFogColour(0), bFogBlack = true;
        } else if (bFogBlack) {
            fn_vSetFogColour(g_stPrismFog.ulColor);
            bFogBlack = false;
        }
        float r = a.a_fInvZ[i];
        float hw, hh;
        // A screen-size sprite ignores depth: its size is a half extent on a 640 x 480 view, so
        // fSizeX 16 gives hw = 32 in a view 1280 wide. Otherwise the size is a full extent, hence
        // the 0.5.
        if (s.ulFlags & k_ulSpriteScreenSize) {
            hw = std::trunc(f.fRight - f.fLeft) * s.fSizeX / 640.0f;
            hh = std::trunc(f.fBottom - f.fTop) * s.fSizeY / 480.0f;
        } else {
            hw = 0.5f * r * s.fSizeX * f.fFocalX;
            hh = 0.5f * r * s.fSizeY * f.fFocalY;
        }
        // Done after the size is worked out, so the sprite comes nearer without growing: r 0.5
        // becomes 0.55 and sz drops from 0.5 to 0.45. The raised value also goes back into the
        // shared array.
        if (s.ulFlags & k_ulSpriteDepthBias) r = a.a_fInvZ[i] = a.a_fInvZ[i] * 1.1f;
        const float x = a.a_fX2D[i], y = a.a_fY2D[i];
        const float fLeft = x - hw, fRight = x + hw, fTop = y - hh, fBottom = y + hh;
        if (fLeft > f.fRight || fRight < f.fLeft || fTop > f.fBottom || fBottom < f.fTop) continue;
        if ((fBottom - fTop) * (fRight - fLeft) < 1.25f) continue;
        switch (s.ulFlags & k_ulPolyKindMask) {
        case 1: fn_vSetTextureGroup(1); break;
        case 2: fn_vSetTextureGroup(2); break;
        case 4:
        case 6:
            fn_vSetTextureGroup(6);
            fn_vSetCurrentTexture(s.lTextureSlot, s.ulFlags);
            break;
        // This continue belongs to the for loop, so any other kind skips the whole sprite.
        default: continue;
        }
        fn_vSetDepthWrite((s.ulFlags & k_ulSpriteNoDepthWrite) ? 0 : 1);
        const float fA = s.a_fAlpha[0] / 255.0f;
        tdstRenderVertex stBase{};
        stBase.stTL.sz = 1.0f - r;
        stBase.stTL.rhw = r;
        stBase.stTL.specular = uint32_t(fn_ucVertexFog(stBase.stTL.sz)) << 24;
        if (!(s.ulFlags & k_ulSpriteGrid)) {
            tdstRenderVertex v[4] = {stBase, stBase, stBase, stBase};
            const float a_fX[4] = {fLeft, fLeft, fRight, fRight}, a_fY[4] = {fTop, fBottom, fBottom, fTop};
            const float a_fU[4] = {0, 0, 1, 1}, a_fV[4] = {0, 1, 1, 0};
            for (int32_t k = 0; k < 4; ++k) {
                v[k].stTL.sx = a_fX[k], v[k].stTL.sy = a_fY[k];
                v[k].stTL.tu = a_fU[k], v[k].stTL.tv = a_fV[k];
                v[k].stTL.color = fn_ulSpriteColour(s, k, fA);
            }
            fn_vEmitSpriteQuad(v);
            continue;
        }
        tdstSpriteRotation& R = g_stSpriteRotation;
        // Sine and cosine are kept between calls and worked out again only when the angle, in
        // degrees, changes.
        if (s.fAngle != R.fAngle) {
            R.fAngle = s.fAngle;
            R.fCos = std::cos(s.fAngle * 0.0174532924f);
            R.fSin = std::sin(s.fAngle * 0.0174532924f);
        }
        // Grid position (column, row) of the corners 0 to 3.
        const uint32_t c0 = fn_ulSpriteColour(s, 0, fA), c1 = fn_ulSpriteColour(s, 1, fA);
        const uint32_t c2 = fn_ulSpriteColour(s, 2, fA), c3 = fn_ulSpriteColour(s, 3, fA);
        const uint32_t a_a_ulColour[3][3] = {// [row][column]
                                             {c0, fn_ulAverage(c0, c3), c3},
                                             {fn_ulAverage(c0, c1), fn_ulSpriteColour(s, 4, fA), fn_ulAverage(c3, c2)},
                                             {c1, fn_ulAverage(c1, c2), c2}};
        tdstRenderVertex g[3][3];
        for (int32_t lRow = 0; lRow < 3; ++lRow)
            for (int32_t lColumn = 0; lColumn < 3; ++lColumn) {
                tdstRenderVertex& v = g[lRow][lColumn];
                v = stBase;
                // Offsets from the centre are turned in screen space, where y grows downwards: at
                // 90 degrees the top left offset (-hw, -hh) becomes (hh, -hw), a clockwise turn.
                const float dx = (float(lColumn) - 1.0f) * hw, dy = (float(lRow) - 1.0f) * hh;
                v.stTL.sx = x + dx * R.fCos - dy * R.fSin;
                v.stTL.sy = y + dx * R.fSin + dy * R.fCos;
                v.stTL.tu = 0.5f * float(lColumn), v.stTL.tv = 0.5f * float(lRow);
                v.stTL.color = a_a_ulColour[lRow][lColumn];
            }
        // Four separate quads let the centre have its own colour; a single quad could only blend
        // its corners.
        for (int32_t lRow = 0; lRow < 2; ++lRow)
            for (int32_t lColumn = 0; lColumn < 2; ++lColumn) {
                const tdstRenderVertex v[4] = {g[lRow][lColumn], g[lRow + 1][lColumn], g[lRow + 1][lColumn + 1],
                                               g[lRow][lColumn + 1]};
                fn_vEmitSpriteQuad(v);
            }
    }
    // A glowing sprite at the end of the list leaves the fog black, and later drawing needs the
    // real colour.
    if (bFogBlack) fn_vSetFogColour(g_stPrismFog.ulColor);
}

void fn_vClearSprites()
{
    g_stSpriteRotation = tdstSpriteRotation{};
    std::memset(g_a_stSpriteQuad, 0, sizeof g_a_stSpriteQuad);
    std::memset(g_a_stSpriteScratch, 0, sizeof g_a_stSpriteScratch);
    std::memset(g_a_stFontVertices, 0, sizeof g_a_stFontVertices);
}
