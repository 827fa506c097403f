// ui/minimap.cpp — mini-map and road signs.
#include "minimap.h"
#include "ui_internal.h"

#include "datafile.h"
#include "enginedll.h"
#include "hudconst.h"
#include "hudfonts.h"
#include "renderchoice.h"
#include "hudrace.h"
#include "frametime.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Draws the turning mini-map with its racer dots, and the road signs that fade in and out.
// Building the map measures the route points once into a centre and scale kept in g_stMiniMap, and
// can also write a picture of the route; the per-frame display uses the same centre and scale to
// place the dots. Signs depend on their setup finding nine font glyphs, after which each drawing
// call advances the fade and copies the glyph data afresh. Both parts end in the same textured
// quad helper.
tdstMiniMap g_stMiniMap = {};

namespace {

constexpr uint32_t k_ulMiniMapOption = 1u << 4;
constexpr uint32_t k_ulQuadTextured = 6;
constexpr int32_t k_lMapImage = 256;
constexpr int32_t k_lSignFadeStep = 16;

// Corners run clockwise from the top left, so a_fU and a_fV must be given in that order. lColour
// fills all three colour components, which makes the tint a grey level.
void fn_vDrawGlyphQuad(int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom, int32_t lSlot, const float a_fU[4],
                       const float a_fV[4], int32_t lColour, int32_t lAlpha)
{
    tdstPoliceQuad stQuad{};
    stQuad.ulFlags = k_ulQuadTextured;
    stQuad.lTextureSlot = lSlot;
    const int32_t a_lX[4] = {lLeft, lRight, lRight, lLeft}, a_lY[4] = {lTop, lTop, lBottom, lBottom};
    for (int32_t c = 0; c < 4; ++c)
        stQuad.a_stCorner[c] = {a_lX[c], a_lY[c], lColour, lColour, lColour, lAlpha, a_fU[c], a_fV[c]};
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &stQuad);
}

void fn_vDrawDot(const tdstDesSprite* p_stGlyph, int32_t lX, int32_t lY, int32_t lAlpha)
{
    if (!p_stGlyph) return;
    const float a_fU[4] = {p_stGlyph->fLeftU, p_stGlyph->fRightU, p_stGlyph->fRightU, p_stGlyph->fLeftU};
    const float a_fV[4] = {p_stGlyph->fTopV, p_stGlyph->fTopV, p_stGlyph->fBottomV, p_stGlyph->fBottomV};
    // The glyph is centred by integer halves: a width of 7 at lX 61 spans 58 to 65.
    const int32_t lLeft = lX - p_stGlyph->lWidth / 2, lTop = lY - p_stGlyph->lHeight / 2;
    fn_vDrawGlyphQuad(lLeft, lTop, lLeft + p_stGlyph->lWidth, lTop + p_stGlyph->lHeight, p_stGlyph->lTextureSlot, a_fU,
                      a_fV, 255, lAlpha);
}

} // namespace

// Steps pixel by pixel along the longer axis, both ends included. Clipping is done for each pixel,
// so the ends may lie outside the image, but steps outside it still take time. A null buffer draws
// nothing.
void fn_vDrawMapLine(int32_t lX0, int32_t lY0, int32_t lX1, int32_t lY1, uint8_t ucValue, uint8_t* p_ucBuffer)
{
    if (!p_ucBuffer) return;
    const int64_t llDx = int64_t(lX1) - lX0, llDy = int64_t(lY1) - lY0;
    const int64_t llSteps = std::max(std::llabs(llDx), std::llabs(llDy));
    auto Plot = [&](int64_t x, int64_t y) {
        if (x >= 0 && x < k_lMapImage && y >= 0 && y < k_lMapImage) p_ucBuffer[y * k_lMapImage + x] = ucValue;
    };
    if (llSteps == 0) {
        Plot(lX0, lY0);
        return;
    }
    // Along the longer axis one pixel a step, the other with a 16.16 slope.
    const bool bAlongX = std::llabs(llDx) >= std::llabs(llDy);
    // From (0,0) to (4,2) there are 4 steps with a slope of 32768, or half a pixel, so the rows
    // plotted are 0, 1, 1, 2, 2.
    const int64_t llSlope = (bAlongX ? llDy : llDx) * 65536 / llSteps;
    const int64_t llDir = (bAlongX ? llDx : llDy) < 0 ? -1 : 1;
    // The added 32768 is half a pixel, so the later shift rounds to the nearest one.
    int64_t llOther = int64_t(bAlongX ? lY0 : lX0) * 65536 + 32768;
    for (int64_t i = 0; i <= llSteps; ++i, llOther += llSlope) {
        const int64_t llMain = (bAlongX ? lX0 : lY0) + i * llDir;
        // The shift rounds down, so positions just below zero stay negative and are clipped; a
        // division would pull them onto row or column 0.
        const int64_t llCross = llOther >> 16;
        if (bAlongX) Plot(llMain, llCross);
        else Plot(llCross, llMain);
    }
}

void fn_vBuildMiniMap(const char* szFile)
{
    tdstMiniMap& st = g_stMiniMap;
    st = tdstMiniMap{};
    // A negative texture makes the display function return at once, so every early exit below
    // leaves the map off.
    st.lTexture = -1;
    st.lMinX = st.lMinY = INT32_MAX;
    st.lMaxX = st.lMaxY = INT32_MIN;
    st.bEnabled = (g_stHudRace.ulDisplayOptions & k_ulMiniMapOption) != 0;
    if (!st.bEnabled) return;
    std::string szProject(g_stHudRace.szTrackFile, strnlen(g_stHudRace.szTrackFile, sizeof g_stHudRace.szTrackFile));
    // Keeps the name up to its first dot; without a dot, find gives npos and the whole name stays.
    szProject = szProject.substr(0, szProject.find('.'));
    st.lTexture = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szProject.c_str(), "dummymap");
    if (st.lTexture < 0 || !g_stHudRace.p_lRoutePoints || g_stHudRace.lRoutePointCount <= 0) {
        st.lTexture = -1;
        return;
    }
    const int32_t* p = g_stHudRace.p_lRoutePoints;
    const int32_t n = g_stHudRace.lRoutePointCount;
    for (int32_t i = 0; i < n; ++i) {
        st.lMinX = std::min(st.lMinX, p[2 * i]), st.lMaxX = std::max(st.lMaxX, p[2 * i]);
        st.lMinY = std::min(st.lMinY, p[2 * i + 1]), st.lMaxY = std::max(st.lMaxY, p[2 * i + 1]);
    }
    // Summed in 64 bits, since two large coordinates of the same sign could overflow 32.
    st.lCentreX = int32_t((int64_t(st.lMinX) + st.lMaxX) / 2);
    st.lCentreY = int32_t((int64_t(st.lMinY) + st.lMaxY) / 2);
    const int64_t llSide = std::max(int64_t(st.lMaxX) - st.lMinX, int64_t(st.lMaxY) - st.lMinY);
    // Half the longer side plus a margin, used for both axes so the route keeps its shape. The
    // margin also keeps this divisor above zero when all the points coincide.
    st.lScale = int32_t(std::min<int64_t>(llSide / 2 + 100 * k_lHudOne, INT32_MAX));
    if (szFile) {
        std::vector<uint8_t> a_ucImage(size_t(k_lMapImage) * k_lMapImage, 0);
        // The centre lands on pixel 128, and an offset of half lScale gives 32768 / 512 + 128 =
        // 192. A full lScale would give 256, just outside the image, which the margin prevents.
        auto Map = [&](int32_t lValue, int32_t lCentre) {
            return int32_t((int64_t(lValue) - lCentre) * 65536 / st.lScale / 512 + 128);
        };
        // Joins each point to the one before it; the last is not joined back to the first, and a
        // single point draws nothing.
        for (int32_t i = 1; i < n; ++i)
            fn_vDrawMapLine(Map(p[2 * i - 2], st.lCentreX), Map(p[2 * i - 1], st.lCentreY), Map(p[2 * i], st.lCentreX),
                            Map(p[2 * i + 1], st.lCentreY), 255, a_ucImage.data());
        // The picture is put in place whole, as every file the game writes.
        std::vector<uint8_t> a_ucPicture;
        a_ucPicture.reserve(size_t(k_lMapImage / 2) * size_t(k_lMapImage / 2) * 4);
        for (int32_t y = 0; y < k_lMapImage; y += 2)
            for (int32_t x = 0; x < k_lMapImage; x += 2) {
                // Halves the picture to 128 by 128 by averaging blocks of 2 by 2, which softens
                // the line: one lit pixel of four gives 63, two give 127. The result is repeated
                // in all four bytes of the output pixel.
                const int32_t lSum = a_ucImage[size_t(y) * k_lMapImage + x] + a_ucImage[size_t(y) * k_lMapImage + x + 1] +
                                     a_ucImage[size_t(y + 1) * k_lMapImage + x] +
                                     a_ucImage[size_t(y + 1) * k_lMapImage + x + 1];
                a_ucPicture.insert(a_ucPicture.end(), 4, uint8_t(lSum / 4));
            }
        fn_bReplaceGameFile(szFile, a_ucPicture.data(), a_ucPicture.size());
    }
    st.lWidth = 98;
    st.lHeight = 100;
    st.lScreenX = 61;
    st.lScreenY = g_lScreenHeight - 85;
}

void fn_vDisplayMiniMap(int32_t lPlayerX, int32_t lPlayerY, int32_t lZoom, int32_t lForwardX, int32_t lForwardY)
{
    (void)lPlayerX, (void)lPlayerY;
    const tdstMiniMap& st = g_stMiniMap;
    if (!st.bEnabled || st.lTexture < 0 || st.lScale <= 0) return;
    const int32_t lAlpha = int32_t(255);
    const int32_t y = g_lScreenHeight - 85;
    const double dLength = std::hypot(double(lForwardX), double(lForwardY));
    // A zero heading falls back to (0, -1), which gives angle 0 and an unturned map.
    const double fx = dLength > 0 ? lForwardX / dLength : 0.0, fy = dLength > 0 ? lForwardY / dLength : -1.0;
    // acos covers only half a turn, so headings with negative x are reflected below: (1, 0) gives
    // a quarter turn, (-1, 0) three quarters. The clamp keeps rounding errors from producing NaN.
    double dAngle = std::acos(std::clamp(-fy, -1.0, 1.0));
    if (fx < 0) dAngle = 2 * M_PI - dAngle;
    // With lZoom equal to k_lHudOne the half extent is 0.5, so an unturned map shows the texture
    // exactly from 0 to 1.
    const double c = std::cos(dAngle), s = std::sin(dAngle), dHalfZoom = double(lZoom) / k_lHudOne / 2;
    const bool bMirror = g_stHudRace.bMirrorTrack;
    const double a_dOx[4] = {-1, 1, 1, -1}, a_dOy[4] = {-1, -1, 1, 1};
    float a_fU[4], a_fV[4];
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t i = bMirror ? (k ^ 1) : k;   // mirrored: left and right corners change places
        a_fU[k] = float(0.5 + dHalfZoom * (a_dOx[i] * c - a_dOy[i] * s));
        a_fV[k] = float(0.5 + dHalfZoom * (a_dOx[i] * s + a_dOy[i] * c));
    }
    fn_vDrawGlyphQuad(13, y - 49, 109, y + 51, st.lTexture, a_fU, a_fV, 0, lAlpha);

    const tdstPolice* p_stFont = fn_p_stHudFontNamed("Typo014");
    const bool bHideOthers = (g_stHudRace.lGameMode == 1 && g_stHudRace.bGhostVariant) ||
                             (g_stHudRace.bNetwork && g_stHudRace.bSpectatorHidesOpponents);
    int32_t lLocal = -1, lLocalX = 0, lLocalY = 0;
    const int32_t lCount = std::clamp(g_stHudRace.lDotCount, 0, k_lHudRaceMaxRacers);
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstHudRacerDot& stDot = g_stHudRace.a_stDots[i];
        const double rx = (double(stDot.lX) - st.lCentreX) / st.lScale, ry = (double(stDot.lY) - st.lCentreY) / st.lScale;
        const double tx = rx * c - ry * s, ty = rx * s + ry * c;
        // Tested after the rotation, so a dot outside the turned square is dropped rather than
        // held at its edge.
        if (!(tx > -1.0 && tx < 1.0 && ty > -1.0 && ty < 1.0)) continue;
        const int32_t lX = 61 + int32_t(49 * (bMirror ? tx : -tx)), lY = y + int32_t(50 * ty);
        // In a replay dot 0 counts as the local racer, whatever its flag says.
        const bool bLocal = g_stHudRace.bReplay ? i == 0 : stDot.bLocal;
        if (bLocal && lLocal < 0) {
            // Kept back and drawn after the loop so that no other dot covers it. This comes before
            // the hidden test, so bHidden does not affect it.
            lLocal = i, lLocalX = lX, lLocalY = lY;
            continue;
        }
        if (stDot.bHidden || bHideOthers) continue;
        fn_vDrawDot(fn_p_stHudGlyph(p_stFont, 'K'), lX, lY, lAlpha);
    }
    if (lLocal >= 0) fn_vDrawDot(fn_p_stHudGlyph(p_stFont, 'J'), lLocalX, lLocalY, lAlpha);
}

void fn_vSetupSignGlyphs()
{
    g_stRoadSigns = tdstRoadSigns{};
    const tdstPolice* p_stFont = fn_p_stHudFontNamed("typo014");
    // All nine glyphs must exist; if one is missing bOn stays false, and both refreshing and
    // drawing do nothing.
    for (char cSign : {'2', '1', '5', '3', '4', '6', '7', '8', '9'})
        if (!fn_p_stHudGlyph(p_stFont, uint8_t(cSign))) return;
    g_stRoadSigns.bOn = true;
    fn_vRefreshSignTextures();
}

void fn_vRefreshSignTextures()
{
    if (!g_stRoadSigns.bOn) return;
    const tdstPolice* p_stFont = fn_p_stHudFontNamed("typo014");
    for (int32_t i = 0; i < 9; ++i) {
        // Entry 0 holds glyph '1' and entry 8 glyph '9'. A glyph not found leaves its entry as it
        // was.
        const tdstDesSprite* p_stGlyph = fn_p_stHudGlyph(p_stFont, uint8_t('1' + i));
        if (!p_stGlyph) continue;
        g_stRoadSigns.a_lTexture[i] = p_stGlyph->lTextureSlot;
        g_stRoadSigns.a_fU1[i] = p_stGlyph->fLeftU, g_stRoadSigns.a_fV1[i] = p_stGlyph->fTopV;
        g_stRoadSigns.a_fU2[i] = p_stGlyph->fRightU, g_stRoadSigns.a_fV2[i] = p_stGlyph->fBottomV;
        g_stRoadSigns.a_lWidth[i] = p_stGlyph->lWidth, g_stRoadSigns.a_lHeight[i] = p_stGlyph->lHeight;
    }
}

void fn_vDrawRoadSigns(float fHudAlpha)
{
    tdstRoadSigns& st = g_stRoadSigns;
    if (!st.bOn || !g_stHudRace.bRacerSignsOn) return;
    if (st.lTimeLeft > 0) {
        st.lTimeLeft -= g_lFrameDelta;
        // The fade moves by calls, not by elapsed time: 16 calls take it from 0 to 255, and 16
        // more back to 0.
        st.lAlpha = std::min(st.lAlpha + k_lSignFadeStep, 255);
    } else {
        st.lAlpha = std::max(st.lAlpha - k_lSignFadeStep, 0);
        // lShown is cleared only once the sign has faded out completely.
        if (st.lAlpha == 0) st.lShown = 0;
    }
    // lFading counts from 1, so 0 gives index -1 and draws nothing.
    const int32_t i = st.lFading - 1;
    if (i < 0 || i > 8 || st.lAlpha <= 0) return;
    fn_vRefreshSignTextures();
    const float a_fU[4] = {st.a_fU1[i], st.a_fU2[i], st.a_fU2[i], st.a_fU1[i]};
    const float a_fV[4] = {st.a_fV1[i], st.a_fV1[i], st.a_fV2[i], st.a_fV2[i]};
    const int32_t lLeft = 320 - st.a_lWidth[i] / 2, lTop = 60;
    // The sign's own fade is scaled by the HUD's, which runs from 0 to 255: 160 with fHudAlpha
    // 127.5 gives 80.
    fn_vDrawGlyphQuad(lLeft, lTop, lLeft + st.a_lWidth[i], lTop + st.a_lHeight[i], st.a_lTexture[i], a_fU, a_fV, 255,
                      int32_t(st.lAlpha * std::clamp(fHudAlpha, 0.0f, 255.0f) / 255.0f));
}

void fn_vClearMiniMapAndSigns()
{
    g_stMiniMap = tdstMiniMap{};
    // Zero would pass the display's test for a negative texture, so -1 is set explicitly.
    g_stMiniMap.lTexture = -1;
    g_stRoadSigns = tdstRoadSigns{};
}
