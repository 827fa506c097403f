// render/d3d/d3dfont.cpp — the HUD's bitmap-font texts (plain, turned and
// scaled) and its 2D quads: one textured or coloured quad each, clipped to
// the view and drawn during the 2D pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d_internal.h"
#include "text_extent.h"

// Texts and quads share one path: a routine fills this four-vertex buffer with screen-space
// corners, then fn_hDrawQuad copies, letterboxes, clips and draws them as a fan. The text routines
// do so once per glyph while a pen moves along the string, so the buffer holds a single quad at a
// time and the next one overwrites it. The public routines return early when the renderer is
// marked dead or the font or quad pointer is null.
tdstRenderVertex g_a_stFontVertices[4];

namespace {

// The four corners in g_a_stFontVertices, letterboxed, clipped and drawn.
HRESULT fn_hDrawQuad()
{
    const tdstPrismFrame& f = g_stPrismFrame;
    tdstRenderVertex a_stPolygon[k_lMaxPolyVertices] = {};
    // Clipping can add corners, so the work is done in a larger local copy; the shared buffer
    // keeps the corners as they were before letterboxing.
    std::memcpy(a_stPolygon, g_a_stFontVertices, sizeof g_a_stFontVertices);
    if (f.bLetterbox)
        for (int32_t k = 0; k < 4; ++k) a_stPolygon[k].stTL.sy = f.fLetterboxRatio * a_stPolygon[k].stTL.sy + f.fTop;
    const int32_t n = fn_lClipPolygonToView(a_stPolygon, 4, 0xFFFF);
    // Fewer than three corners enclose no area. A quad wholly outside the view returns 0, the same
    // as success.
    if (n < 3) return 0;
    // The watcher gets the polygon after letterboxing and clipping, just as it is about to be
    // drawn.
    if (g_pfnPolygonWatcher) g_pfnPolygonWatcher(a_stPolygon, n, 0, -1);
    return fn_hDrawFan(a_stPolygon, n);
}

// One glyph's corners (x, y) in the order top-left, top-right,
// bottom-right, bottom-left, all in one colour.
void fn_vGlyphCorners(const tdstDesSprite& G, const float (*a_fXY)[2], uint32_t ulColour)
{
    // U runs left, right, right, left and V top, top, bottom, bottom, matching the corner order of
    // a_fXY. Changing one order without the other would twist or mirror the glyph.
    const float a_fU[4] = {G.fLeftU, G.fRightU, G.fRightU, G.fLeftU};
    const float a_fV[4] = {G.fTopV, G.fTopV, G.fBottomV, G.fBottomV};
    for (int32_t k = 0; k < 4; ++k) {
        D3DTLVERTEX& t = g_a_stFontVertices[k].stTL;
        t.sx = a_fXY[k][0], t.sy = a_fXY[k][1];
        t.sz = 0.0f, t.rhw = 1.0f, t.specular = 0;
        t.tu = a_fU[k], t.tv = a_fV[k];
        t.color = ulColour;
    }
}

// A glyph without a texture takes its room and draws nothing.
void fn_vDrawGlyph(const tdstDesSprite& G)
{
    if (G.lTextureSlot < 0) return;
    fn_vSetTextureGroup(6);
    fn_vSetCurrentTexture(G.lTextureSlot, 0x10);
    fn_hDrawQuad();
}

} // namespace

// lY is the bottom edge of the glyphs. Alignment 1 runs right from lX, 2 runs left from lX and 3
// is centred on it; with other values the pen stays put. The return value is the pen after the
// last character.
int32_t fn_vDisplayForGrndPolice(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lAlign, const char* szText,
                                 float fAlpha, int32_t lSizeShift)
{
    if (g_bPrismDead || !p_stFont || !p_stFont->a_p_stGlyph) return 0;
    if (!szText) return lX;
    int32_t lPen = lX;
    if (lAlign == 3) {
        int32_t lWidth = 0;
        fn_vGetTextExtent(p_stFont, szText, lSizeShift, &lWidth, nullptr);
        // Centring becomes left alignment from a shifted start: with lX 320 and a width of 101 the
        // pen starts at 320 - 50 = 270.
        lPen = lX - (lWidth >> 1);
        lAlign = 1;
    }
    // fAlpha is on a 0 to 255 scale and loses its fraction: 127.9 gives 0x7FFFFFFF, white at alpha
    // 127.
    const uint32_t ulColour = uint32_t(std::clamp(int32_t(fAlpha), 0, 255)) << 24 | 0xFFFFFFu;
    const int32_t lLength = int32_t(std::strlen(szText));
    for (int32_t k = 0; k < lLength; ++k) {
        // Alignment 2 takes the last character first and works leftwards, so the text still reads
        // forwards. The cast keeps codes above 127 from turning negative.
        const uint8_t uc = uint8_t(szText[lAlign == 2 ? lLength - 1 - k : k]);
        if (uc == ' ') {
            lPen += lAlign == 1 ? 16 : lAlign == 2 ? -16 : 0;
            continue;
        }
        const tdstDesSprite* p_stGlyph = fn_p_stFontGlyph(p_stFont, uc);
        if (!p_stGlyph) continue;
        const int32_t w = p_stGlyph->lWidth, h = p_stGlyph->lHeight;
        // Here the pen marks the right edge, so it moves before drawing: pen 600 and width 20
        // cover 580 to 600. Alignment 1 moves after drawing.
        if (lAlign == 2) lPen -= w;
        const float a_fXY[4][2] = {{float(lPen), float(lY - h)},
                                   {float(lPen + w), float(lY - h)},
                                   {float(lPen + w), float(lY)},
                                   {float(lPen), float(lY)}};
        fn_vGlyphCorners(*p_stGlyph, a_fXY, ulColour);
        fn_vDrawGlyph(*p_stGlyph);
        if (lAlign == 1) lPen += w;
    }
    return lPen;
}

void fn_vDisplayForGrndPoliceRot(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lPivotX, int32_t lPivotY,
                                 const char* szText, int32_t lAngle, int32_t lScale, uint32_t ulColor)
{
    if (g_bPrismDead || !p_stFont || !p_stFont->a_p_stGlyph || !szText) return;
    // The angle is in degrees as 16.16 fixed point: 90 degrees is 5898240. lScale uses the same
    // format, so 65536 is full size.
    const double dTheta = double(lAngle) / 65536.0 * 3.141592654 / 180.0;
    const float c = float(std::cos(dTheta)), s = float(std::sin(dTheta));
    const float k = float(lScale) / 65536.0f;
    // A pivot X of -1 asks for the middle of the text, half its unscaled width.
    if (lPivotX == -1) {
        int32_t lWidth = 0;
        fn_vGetTextExtent(p_stFont, szText, 0, &lWidth, nullptr);
        lPivotX = lWidth >> 1;
    }
    float fPenX = float(lX), fPenY = float(lY);
    float fStepX = 0.0f, fStepY = 0.0f; // the last glyph's top edge
    for (const char* p = szText; *p; ++p) {
        if (*p == ' ') {
            // A space moves on by half the previous glyph's step, so a space before the first
            // glyph takes no room.
            fPenX += 0.5f * fStepX, fPenY += 0.5f * fStepY;
            continue;
        }
        const tdstDesSprite* p_stGlyph = fn_p_stFontGlyph(p_stFont, uint8_t(*p));
        if (!p_stGlyph) continue;
        const float w = float(p_stGlyph->lWidth), h = float(p_stGlyph->lHeight);
        const float a_fA[2] = {-w / 2 - float(lPivotX), w / 2 - float(lPivotX)};
        const float a_fB[2] = {-h / 2 - float(lPivotY), h / 2 - float(lPivotY)};
        const int32_t a_a_lCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        float a_fXY[4][2];
        for (int32_t i = 0; i < 4; ++i) {
            const float a = a_fA[a_a_lCorner[i][0]], b = a_fB[a_a_lCorner[i][1]];
            // The offset from the pivot is scaled and turned, then the unscaled half size is added
            // back. With angle 0, full scale, pivot 0 and width 20, the left corner is pen + 10 -
            // 10, the pen itself.
            a_fXY[i][0] = fPenX + w / 2 + k * (a * c - b * s);
            a_fXY[i][1] = fPenY + h / 2 + k * (a * s + b * c);
        }
        fn_vGlyphCorners(*p_stGlyph, a_fXY, ulColor);
        fn_vDrawGlyph(*p_stGlyph);
        // The turned and scaled top edge is the step to the next glyph, which keeps the line on
        // its slope: width 20 at double scale and angle 0 steps 40.
        fStepX = a_fXY[1][0] - a_fXY[0][0], fStepY = a_fXY[1][1] - a_fXY[0][1];
        fPenX += fStepX, fPenY += fStepY;
    }
}

void fn_vDisplayPoliceQuadrilatere(tdstPoliceQuad* p_stQuad)
{
    if (g_bPrismDead || !p_stQuad) return;
    const tdstPoliceQuad& q = *p_stQuad;
    const uint32_t ulKind = q.ulFlags & k_ulPolyKindMask;
    auto fn_ul = [](int32_t l) { return uint32_t(std::clamp(l, 0, 255)); };
    // The first corner's alpha serves the whole quad; the alpha of the other three is not read.
    const uint32_t ulAlpha = fn_ul(q.a_stCorner[0].lAlpha) << 24;
    for (int32_t k = 0; k < 4; ++k) {
        const tdstPoliceCorner& C = q.a_stCorner[k];
        D3DTLVERTEX& t = g_a_stFontVertices[k].stTL;
        t.sx = float(C.lX), t.sy = float(C.lY);
        t.sz = 0.0f, t.rhw = 1.0f, t.specular = 0;
        // In the kind, 4 turns on texture coordinates and 2 turns on corner colours; without 2 the
        // quad is white.
        t.tu = (ulKind & 4) ? C.fS : 0.0f;
        t.tv = (ulKind & 4) ? C.fT : 0.0f;
        t.color = (ulKind & 2) ? ulAlpha | fn_ul(C.lRed) << 16 | fn_ul(C.lGreen) << 8 | fn_ul(C.lBlue)
                               : ulAlpha | 0xFFFFFFu;
    }
    switch (ulKind) {
    case 1: fn_vSetTextureGroup(1); break;
    case 2: fn_vSetTextureGroup(2); break;
    case 4:
    case 6:
        fn_vSetTextureGroup(6);
        fn_vSetCurrentTexture(q.lTextureSlot, 0x10);
        break;
    // Other combinations draw nothing, though the shared vertices have been overwritten by then.
    default: return;
    }
    fn_vSetBlendGroup(1);
    fn_hDrawQuad();
}
