// render/glide/glide_font.cpp — bitmap-font text and 2D quads.
#include "glide_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "glide_clip.h"
#include "glide_device.h"
#include "glide_frame.h"
#include "glide_poly.h"
#include "glide_texture.h"
#include "text_extent.h"

namespace {

// 640x480-layout y inside the letterbox band.
float fn_fScreenY(float y)
{
    // Scales y about the top and shifts it down by the clip top. In a 640x480 letterbox the scale
    // is about 0.7504 and the clip top 59.78, so y 0 lands on 59.78 and y 479 on 419.22. Both
    // values come from the latest viewport set-up.
    const tdstFalconFrame& f = g_stFalconFrame;
    return f.bLetterbox ? y * f.fLetterboxScale + f.stProjection.fClipTop : y;
}

void fn_vTextureCombine()
{
    // Scaling the texture by one passes its colour through untouched, so text vertices need no
    // red, green or blue.
    fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                          GR_COMBINE_OTHER_TEXTURE, FXFALSE);
}

// Reads p_st[0] before the loop, so n must be at least 1; the caller tests that first.
void fn_vBounds(const tdstRenderVertex* p_st, int32_t n, float& fWidth, float& fHeight)
{
    float x0 = p_st[0].x, x1 = p_st[0].x, y0 = p_st[0].y, y1 = p_st[0].y;
    for (int32_t i = 1; i < n; ++i) {
        x0 = std::min(x0, p_st[i].x), x1 = std::max(x1, p_st[i].x);
        y0 = std::min(y0, p_st[i].y), y1 = std::max(y1, p_st[i].y);
    }
    fWidth = x1 - x0;
    fHeight = y1 - y0;
}

} // namespace

// Draws upright text with lY as the bottom edge of the glyphs. lAlign 1 starts at lX, 2 ends there
// and 3 centres on it; with another value the pen never moves, so the glyphs all land on lX. The
// triangles go straight to Glide without the polygon clipping the other two routines use.
int32_t fn_vDisplayForGrndPolice(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lAlign, const char* szText,
                                 float fAlpha, int32_t lSizeShift)
{
    if (p_stFont == nullptr || p_stFont->a_p_stGlyph == nullptr) return 0;
    fn_vTextureCombine();
    if (szText == nullptr) return lX;
    int32_t lPen = lX;
    // Half the width, rounded down, goes to the left of lX: a 101 pixel text starts 50 pixels
    // before it.
    if (lAlign == 3) {
        int32_t lWidth = 0;
        fn_vGetTextExtent(p_stFont, szText, lSizeShift, &lWidth, nullptr);
        lPen = lX - (lWidth >> 1);
    }
    // Right-aligned text is walked from its last character, and the pen steps back before each
    // glyph is drawn. With lX 100 and "AB" 10 and 12 wide, B covers 88 to 100, A covers 78 to 88,
    // and 78 is returned.
    const bool bBackward = lAlign == 2;
    const bool bForward = lAlign == 1 || lAlign == 3;
    const int32_t lLength = int32_t(std::strlen(szText));
    for (int32_t k = 0; k < lLength; ++k) {
        // The unsigned cast keeps character codes above 127 from turning negative in the glyph
        // lookup.
        const uint8_t uc = uint8_t(szText[bBackward ? lLength - 1 - k : k]);
        if (uc == ' ') {
            // A space has no glyph: it is 16 pixels at shift 0, 8 at shift 1 and 4 at shift 2.
            if (bForward) lPen += 16 >> lSizeShift;
            else if (bBackward) lPen -= 16 >> lSizeShift;
            continue;
        }
        const tdstDesSprite* p_stGlyph = fn_p_stFontGlyph(p_stFont, uc);
        // A character without a glyph takes no room at all.
        if (p_stGlyph == nullptr) continue;
        const int32_t w = p_stGlyph->lWidth >> lSizeShift, h = p_stGlyph->lHeight >> lSizeShift;
        if (bBackward) lPen -= w;
        fn_vBindTextureSlot(p_stGlyph->lTextureSlot, 0);
        // An oow of 1 keeps the texture mapping free of perspective. The alpha is the opacity
        // under the blend that the 2D pass of Affichage3D sets up.
        auto fn_stCorner = [&](int32_t x, int32_t y, float u, float v) {
            tdstRenderVertex st{};
            st.x = float(x);
            st.y = fn_fScreenY(float(y));
            st.a = fAlpha;
            st.oow = 1.0f;
            st.s0 = u + 0.5f;
            st.t0 = v + 0.5f;
            return st;
        };
        const tdstRenderVertex a = fn_stCorner(lPen, lY - h, p_stGlyph->fLeftU, p_stGlyph->fTopV);
        const tdstRenderVertex b = fn_stCorner(lPen + w, lY - h, p_stGlyph->fRightU, p_stGlyph->fTopV);
        const tdstRenderVertex c = fn_stCorner(lPen + w, lY, p_stGlyph->fRightU, p_stGlyph->fBottomV);
        const tdstRenderVertex d = fn_stCorner(lPen, lY, p_stGlyph->fLeftU, p_stGlyph->fBottomV);
        grDrawTriangle(&a, &b, &c);
        grDrawTriangle(&a, &c, &d);
        if (bForward) lPen += w;
    }
    return lPen;
}

// Here lY is the top edge when the angle and lPivotY are 0, not the bottom as in
// fn_vDisplayForGrndPolice. Each glyph is turned about the pivot in layout coordinates and only
// then squeezed into the letterbox band.
void fn_vDisplayForGrndPoliceRot(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lPivotX, int32_t lPivotY,
                                 const char* szText, int32_t lAngle, int32_t lScale, uint32_t ulColor)
{
    if (p_stFont == nullptr || p_stFont->a_p_stGlyph == nullptr || szText == nullptr) return;
    fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_TEXTURE, FXFALSE);
    // The angle is in degrees with 16 fraction bits, so 5898240 is 90 degrees. The scale has the
    // same form: 32768 halves the text.
    const double dAngle = double(lAngle) / 65536.0 * 3.141592654 * (1.0 / 180.0);
    const float fCos = float(std::cos(dAngle)), fSin = float(std::sin(dAngle));
    const float fScale = float(lScale) / 65536.0f;
    float fPivotX = float(lPivotX), fPivotY = float(lPivotY);
    // A pivot of -1 asks for centring on lX. For a text 40 wide the pivot is 20, so at lX 320,
    // angle 0 and scale 1 the first glyph starts at 300.
    if (lPivotX == -1) {
        int32_t lWidth = 0;
        for (const char* p = szText; *p; ++p) {
            if (*p == ' ') lWidth += 16;
            else if (const tdstDesSprite* p_st = fn_p_stFontGlyph(p_stFont, uint8_t(*p))) lWidth += p_st->lWidth;
        }
        fPivotX = float(lWidth >> 1);
    }
    float fPenX = float(lX), fPenY = float(lY);
    float fAdvanceX = 0.0f, fAdvanceY = 0.0f; // of the last glyph
    for (const char* p = szText; *p; ++p) {
        // A space moves the pen by half the previous glyph's advance, so it follows the angle and
        // scale; a leading space moves it by nothing.
        if (*p == ' ') {
            fPenX += fAdvanceX * 0.5f;
            fPenY += fAdvanceY * 0.5f;
            continue;
        }
        const tdstDesSprite* p_stGlyph = fn_p_stFontGlyph(p_stFont, uint8_t(*p));
        if (p_stGlyph == nullptr) continue;
        const float w = float(p_stGlyph->lWidth), h = float(p_stGlyph->lHeight);
        const float a_fCorner[4][2] = {{-w / 2 - fPivotX, -h / 2 - fPivotY},
                                       {w / 2 - fPivotX, -h / 2 - fPivotY},
                                       {w / 2 - fPivotX, h / 2 - fPivotY},
                                       {-w / 2 - fPivotX, h / 2 - fPivotY}};
        const float a_fUV[4][2] = {{p_stGlyph->fLeftU, p_stGlyph->fTopV},
                                   {p_stGlyph->fRightU, p_stGlyph->fTopV},
                                   {p_stGlyph->fRightU, p_stGlyph->fBottomV},
                                   {p_stGlyph->fLeftU, p_stGlyph->fBottomV}};
        // The clipper works in this array and can add corners, so it has k_lClipVertices entries
        // although only four are filled.
        tdstRenderVertex a_stPolygon[k_lClipVertices] = {};
        for (int32_t k = 0; k < 4; ++k) {
            tdstRenderVertex& st = a_stPolygon[k];
            const float cx = a_fCorner[k][0], cy = a_fCorner[k][1];
            st.x = (cx * fCos - cy * fSin) * fScale + fPenX + w / 2;
            st.y = fn_fScreenY((cx * fSin + cy * fCos) * fScale + fPenY + h / 2);
            st.r = float((ulColor >> 16) & 0xFF);
            st.g = float((ulColor >> 8) & 0xFF);
            st.b = float(ulColor & 0xFF);
            st.a = float(ulColor >> 24);
            st.oow = 1.0f;
            st.s0 = a_fUV[k][0] + 0.5f;
            st.t0 = a_fUV[k][1] + 0.5f;
        }
        fn_vBindTextureSlot(p_stGlyph->lTextureSlot, 0);
        const int32_t n = fn_lClip2DPolygonToScreen(a_stPolygon, 4, 0xFFFF);
        float fWidth = 0.0f, fHeight = 0.0f;
        // The size is measured after clipping and scaling: a glyph 6 wide at scale 0.25 spans 1.5,
        // which is below 2, so it and the characters after it are not drawn.
        if (n > 0) fn_vBounds(a_stPolygon, n, fWidth, fHeight);
        // A glyph cut to (almost) nothing ends the text.
        if (n < 3 || fWidth < 2.0f || fHeight < 2.0f) return;
        fn_vDrawFan(a_stPolygon, n);
        // The advance runs along the turned baseline: at 90 degrees the pen moves down the screen
        // instead of to the right.
        fAdvanceX = fScale * fCos * w;
        fAdvanceY = fScale * fSin * w;
        fPenX += fAdvanceX;
        fPenY += fAdvanceY;
    }
}

// The corners must follow the outline in order, since they are drawn as a fan.
void fn_vDisplayPoliceQuadrilatere(tdstPoliceQuad* p_stQuad)
{
    if (p_stQuad == nullptr) return;
    tdstRenderVertex a_stPolygon[k_lClipVertices] = {};
    int32_t lMinX = p_stQuad->a_stCorner[0].lX, lMaxX = lMinX, lMinY = p_stQuad->a_stCorner[0].lY, lMaxY = lMinY;
    for (int32_t k = 0; k < 4; ++k) {
        const tdstPoliceCorner& c = p_stQuad->a_stCorner[k];
        tdstRenderVertex& st = a_stPolygon[k];
        st.x = float(c.lX);
        st.y = fn_fScreenY(float(c.lY));
        st.r = float(c.lRed), st.g = float(c.lGreen), st.b = float(c.lBlue), st.a = float(c.lAlpha);
        st.oow = 1.0f;
        st.s0 = c.fS, st.t0 = c.fT;
        lMinX = std::min(lMinX, c.lX), lMaxX = std::max(lMaxX, c.lX);
        lMinY = std::min(lMinY, c.lY), lMaxY = std::max(lMaxY, c.lY);
    }
    // Measured on the corners as given, before letterbox and clipping: a span from 0 to 3 is
    // dropped, one from 0 to 4 is drawn.
    if (lMaxX - lMinX <= 3 || lMaxY - lMinY <= 3) return;
    // Type 1 draws with whatever colour combine is already set, 2 uses the corner colours alone,
    // and 4 and 6 use the texture. The other values leave here before any state has changed.
    switch (p_stQuad->ulFlags & 7) {
    case 1: break;
    case 2:
        fn_vCacheColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                              GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        break;
    case 4:
    case 6:
        fn_vBindTextureSlot(p_stQuad->lTextureSlot, 0);
        fn_vTextureCombine();
        break;
    default: return;
    }
    const bool bFiltered = (p_stQuad->ulFlags & (1u << 27)) != 0;
    if (bFiltered) fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    const int32_t n = fn_lClip2DPolygonToScreen(a_stPolygon, 4, 0xFFFF);
    if (n >= 3) fn_vDrawFan(a_stPolygon, n);
    // Point sampling is what the 2D pass set up and what later text expects, so it goes back even
    // when clipping left nothing to draw.
    if (bFiltered) fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
}
