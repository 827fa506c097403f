// render/glide/glide_overlay.cpp — the statistics and board-information texts.
#include "glide_overlay.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "glide_device.h"
#include "glide_font.h"
#include "glide_frame.h"
#include "glide_texture.h"
#include "text_extent.h"

namespace {

// A counter shown with %d: one past INT_MAX would print as a negative count.
int32_t fn_lShown(uint32_t ul)
{
    // A count of 3000000000 is shown as 2147483647, and a count up to that limit passes through
    // unchanged.
    return int32_t(std::min<uint32_t>(ul, uint32_t(INT_MAX)));
}

// Line k is drawn at lFirstY + k * lHeight. An empty line is not drawn but still takes up its row,
// so the lines after it keep their place.
void fn_vDrawLines(const char a_szLines[][k_ulOverlayLine], int32_t lCount, int32_t lFirstY)
{
    tdstPolice* p_stFont = g_stFalconDevice.p_stOverlayFont;
    // Without a font this returns quietly, so fn_vDrawPixelStatistics still goes on to restart its
    // counters.
    if (p_stFont == nullptr) return;
    int32_t lWidth = 0, lHeight = 0;
    // The height of one letter serves as the step between all rows. The width is asked for with it
    // but plays no part in the layout.
    fn_vGetTextExtent(p_stFont, "A", 0, &lWidth, &lHeight);
    for (int32_t k = 0; k < lCount; ++k)
        if (a_szLines[k][0] != '\0')
            fn_vDisplayForGrndPoliceRot(p_stFont, k_lOverlayX, lFirstY + k * lHeight, 0, 0, a_szLines[k], 0, 65536,
                                        k_ulOverlayColour);
}

} // namespace

const char* fn_szPaletteVerdict(uint32_t ulDownloads)
{
    return ulDownloads < 20 ? "GOOD" : ulDownloads < 40 ? "OK" : "BAD";
}

// Each of the eleven rows must be written on every path, because the caller's array starts
// uninitialised and fn_vDrawLines looks at the first character of each row.
void fn_vFormatStatistics(const tdstPixelStatistics& st, char a[k_lStatisticsLines][k_ulOverlayLine])
{
    const size_t n = k_ulOverlayLine;
    std::snprintf(a[0], n, "PIXELS PROCESSED MINUS BUFFER CLEARS %d", fn_lShown(st.ulIn));
    std::snprintf(a[1], n, "PIXELS NOT DRAWN DUE TO CHROMAKEY %d", fn_lShown(st.ulChromaFail));
    std::snprintf(a[2], n, "PIXELS NOT DRAWN DUE TO Z COMPARISON %d", fn_lShown(st.ulDepthFail));
    std::snprintf(a[3], n, "PIXELS NOT DRAWN DUE TO ALPHA COMPARISON %d", fn_lShown(st.ulAlphaFail));
    std::snprintf(a[4], n, "PIXELS DRAWN INCLUDING BUFFER CLEARS %d", fn_lShown(st.ulOut));
    // No screen yet: no coverage rather than a division by zero.
    const double dCover = st.ulScreenPixels != 0 ? double(st.ulIn) / double(st.ulScreenPixels) : 0.0;
    // Coverage is how often the screen was filled on average: 614400 pixels on a 640 x 480 screen
    // (307200) gives 2.00.
    std::snprintf(a[5], n, "TAUX DE RECOUVREMENT %02.2f", dCover);
    a[6][0] = '\0';
    // Bytes become whole KB, rounded down, so 2047 bytes show as 1 KB.
    std::snprintf(a[7], n, "NB TEXTURES IN MEMORY %d %d KB", st.lSlotCount, fn_lShown(st.ulNextFree / 1024));
    std::snprintf(a[8], n, "TOTAL TEXTURE DOWNLOAD %d KB", fn_lShown(st.ulDownloadBytes / 1024));
    if (k_bGlide2) {
        std::snprintf(a[9], n, "TOTAL TRANSPARENT POLYS %d (%d SPRITES)", st.lTransparent, st.lSprites);
        std::snprintf(a[10], n, "TOTAL PALETTE DOWNLOADED %d %s", fn_lShown(st.ulPaletteDownloads),
                      fn_szPaletteVerdict(st.ulPaletteDownloads));
    } else {
        std::snprintf(a[9], n, "TOTAL TRANSPARENT POLYS %d", st.lTransparent);
        a[10][0] = '\0';
    }
}

// The counters are read before the text is drawn, so the pixels of the overlay are not part of the
// figures it shows.
void fn_vDrawPixelStatistics()
{
    tdstFalconTextures& T = g_stFalconTextures;
    tdstFalconFrame& f = g_stFalconFrame;
    fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    tdstPixelStatistics st{};
#ifdef DM_TESSEL_HERON
    // The counters are complete only once the board has finished the polygons already sent to it,
    // so wait for that before reading.
    grSstIdle();
    GrSstPerfStats_t stPerf{};
    grSstPerfStats(&stPerf);
    st.ulIn = stPerf.pixelsIn;
    st.ulChromaFail = stPerf.chromaFail;
    st.ulDepthFail = stPerf.zFuncFail;
    st.ulAlphaFail = stPerf.aFuncFail;
    st.ulOut = stPerf.pixelsOut;
    st.ulScreenPixels = grSstScreenWidth() * grSstScreenHeight();
#else
    grFinish();
    auto fn_ulGet = [](FxU32 ulName) {
        // Starting from zero gives a defined count even when the query writes nothing.
        FxI32 l = 0;
        grGet(ulName, sizeof(l), &l);
        return uint32_t(l);
    };
    st.ulIn = fn_ulGet(GR_STATS_PIXELS_IN);
    st.ulChromaFail = fn_ulGet(GR_STATS_PIXELS_CHROMA_FAIL);
    st.ulDepthFail = fn_ulGet(GR_STATS_PIXELS_DEPTHFUNC_FAIL);
    st.ulAlphaFail = fn_ulGet(GR_STATS_PIXELS_AFUNC_FAIL);
    st.ulOut = fn_ulGet(GR_STATS_PIXELS_OUT);
    FxI32 a_lViewport[4] = {0, 0, 0, 0};
    grGet(GR_VIEWPORT, sizeof(a_lViewport), a_lViewport);
    // Entries 2 and 3 are the width and height. A negative one counts as 0, which makes the
    // product 0 and the coverage 0.00.
    st.ulScreenPixels = uint32_t(std::max(a_lViewport[2], 0)) * uint32_t(std::max(a_lViewport[3], 0));
#endif
    st.lSlotCount = T.lSlotCount;
    st.ulNextFree = T.a_ulNextFree[0];
    st.ulDownloadBytes = T.ulBindBytes;
    st.lTransparent = f.lTransparentCount;
    st.lSprites = f.lDeferredSprites;
    st.ulPaletteDownloads = T.ulPaletteDownloads;
    char a_szLines[k_lStatisticsLines][k_ulOverlayLine];
    fn_vFormatStatistics(st, a_szLines);
    fn_vDrawLines(a_szLines, k_lStatisticsLines, 20);
#ifdef DM_TESSEL_HERON
    grSstResetPerfStats();
#else
    grReset(GR_STATS_PIXELS);
#endif
    // The filter is set to bilinear outright, not put back to what it was on entry.
    fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    // These totals build up between two calls and start again here. The slot count and
    // lTransparentCount are read above but not cleared.
    T.ulBindBytes = 0;
    T.ulPaletteDownloads = 0;
    f.lDeferredSprites = 0;
}

void fn_vDrawBoardInformation()
{
#ifndef DM_TESSEL_HERON
    const tdstFalconDevice& d = g_stFalconDevice;
    fn_vCacheChromaRangeMode(1);
    fn_vSendChromaRange(0xFF00FF, 0xFF00FF, 0);
    fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    char a[9][k_ulOverlayLine];
    const size_t n = k_ulOverlayLine;
    auto fn_szString = [](FxU32 ulName) {
        const char* sz = grGetString(ulName);
        // A null pointer must not reach the %s conversions below, so it becomes an empty string,
        // which leaves a blank row.
        return sz ? sz : "";
    };
    std::snprintf(a[0], n, "%s", "DASHMOOR GLIDE3X Ver 1.0");
    // The board's strings go through "%s" so that a percent sign in them is not taken as a format.
    // Anything beyond 95 characters is cut.
    std::snprintf(a[1], n, "%s", fn_szString(GR_RENDERER));
    std::snprintf(a[2], n, "%s", fn_szString(GR_VERSION));
    std::snprintf(a[3], n, "%s", fn_szString(GR_VENDOR));
    std::snprintf(a[4], n, "%s", fn_szString(GR_HARDWARE));
    std::snprintf(a[5], n, "TMU %d", d.lTmuCount);
    std::snprintf(a[6], n, "TMURAM %d", fn_lShown(d.ulTextureMemory));
    std::snprintf(a[7], n, "FBRAM %d", d.lFrameBufferMemory);
    FxI32 a_lViewport[4] = {0, 0, 0, 0};
    grGet(GR_VIEWPORT, sizeof(a_lViewport), a_lViewport);
    std::snprintf(a[8], n, "WIDTH %d HEIGHT %d", a_lViewport[2], a_lViewport[3]);
    // The statistics start at 20 and have eleven rows, so with a row height of up to 18 they end
    // at 218, before this block begins.
    fn_vDrawLines(a, 9, 220);
    fn_vCacheTexFilter(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    fn_vCacheChromaRangeMode(0);
#endif
}
