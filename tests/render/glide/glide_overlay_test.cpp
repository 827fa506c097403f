// The statistics overlay's text, in both Glide renderers (this file is built
// into each core's tests): the lines a known frame's counts make, bounded
// lines and clamped counters, and the palette verdict of the Glide 2 build.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "glide_board.h"
#include "glide_overlay.h"

namespace {

// Checks the text of the statistics overlay from hand-filled counters, with no device or drawing
// involved. This frame is the shared baseline: one test compares its lines word for word, another
// overwrites some counters with extremes before formatting, so changing a value here means
// changing the expected strings too.
tdstPixelStatistics KnownFrame()
{
    tdstPixelStatistics st{};
    st.ulIn = 460800;            // the screen covered one and a half times
    st.ulChromaFail = 1200;
    st.ulDepthFail = 34000;
    st.ulAlphaFail = 0;
    st.ulOut = 733200;
    st.ulScreenPixels = 640 * 480;
    st.lSlotCount = 42;
    // The odd 512 bytes show that kilobytes are rounded down: 3146240 / 1024 is 3072.5, printed as
    // 3072.
    st.ulNextFree = 3 * 1024 * 1024 + 512;
    st.ulDownloadBytes = 65536;
    st.lTransparent = 17;
    st.lSprites = 5;
    st.ulPaletteDownloads = 25;
    return st;
}

TEST(GlideStatisticsOverlay, AKnownFrameGivesItsLines)
{
    char a[k_lStatisticsLines][k_ulOverlayLine];
    fn_vFormatStatistics(KnownFrame(), a);
    EXPECT_STREQ(a[0], "PIXELS PROCESSED MINUS BUFFER CLEARS 460800");
    EXPECT_STREQ(a[1], "PIXELS NOT DRAWN DUE TO CHROMAKEY 1200");
    EXPECT_STREQ(a[2], "PIXELS NOT DRAWN DUE TO Z COMPARISON 34000");
    EXPECT_STREQ(a[3], "PIXELS NOT DRAWN DUE TO ALPHA COMPARISON 0");
    EXPECT_STREQ(a[4], "PIXELS DRAWN INCLUDING BUFFER CLEARS 733200");
    // 460800 pixels processed over 640 x 480 = 307200 on the screen.
    EXPECT_STREQ(a[5], "TAUX DE RECOUVREMENT 1.50");
    EXPECT_STREQ(a[6], "");
    EXPECT_STREQ(a[7], "NB TEXTURES IN MEMORY 42 3072 KB");
    EXPECT_STREQ(a[8], "TOTAL TEXTURE DOWNLOAD 64 KB");
    if (k_bGlide2) {
        EXPECT_STREQ(a[9], "TOTAL TRANSPARENT POLYS 17 (5 SPRITES)");
        EXPECT_STREQ(a[10], "TOTAL PALETTE DOWNLOADED 25 OK");
    } else {
        EXPECT_STREQ(a[9], "TOTAL TRANSPARENT POLYS 17");
        EXPECT_STREQ(a[10], "");
    }
}

TEST(GlideStatisticsOverlay, PaletteVerdictByCount)
{
    struct Case {
        uint32_t ulCount;
        const char* szWord;
    };
    // Both sides of each limit: GOOD up to 19, OK from 20 to 39, BAD from 40. The largest count
    // must stay unsigned, since read as -1 it would pass for GOOD.
    for (const Case& c : {Case{0, "GOOD"}, Case{19, "GOOD"}, Case{20, "OK"}, Case{25, "OK"}, Case{39, "OK"},
                          Case{40, "BAD"}, Case{0xFFFFFFFFu, "BAD"}})
        EXPECT_STREQ(fn_szPaletteVerdict(c.ulCount), c.szWord) << c.ulCount;
}

TEST(GlideStatisticsOverlay, WrappedCountersShowClampedAndLinesStayBounded)
{
    tdstPixelStatistics st = KnownFrame();
    // Above INT_MAX, so printed as 2147483647; as a signed number it would show as -16.
    st.ulIn = st.ulOut = st.ulPaletteDownloads = 0xFFFFFFF0u;
    // Divided while still unsigned, this gives 4194303 KB and needs no clamp.
    st.ulNextFree = 0xFFFFFFFFu;
    st.ulScreenPixels = 0; // no screen: no division by zero
    // INT_MIN prints as eleven characters, the longest an int can give.
    st.lSlotCount = INT_MIN;
    st.lTransparent = st.lSprites = INT_MIN;
    char a[k_lStatisticsLines][k_ulOverlayLine];
    // With no zero byte beforehand, a line left unwritten or unterminated fails the length check
    // below.
    std::memset(a, 'x', sizeof a);
    fn_vFormatStatistics(st, a);
    for (int k = 0; k < k_lStatisticsLines; ++k)
        EXPECT_LT(std::strlen(a[k]), k_ulOverlayLine) << k;
    EXPECT_STREQ(a[0], "PIXELS PROCESSED MINUS BUFFER CLEARS 2147483647");
    EXPECT_STREQ(a[4], "PIXELS DRAWN INCLUDING BUFFER CLEARS 2147483647");
    EXPECT_STREQ(a[5], "TAUX DE RECOUVREMENT 0.00");
    EXPECT_STREQ(a[7], "NB TEXTURES IN MEMORY -2147483648 4194303 KB");
    if (k_bGlide2) {
        EXPECT_STREQ(a[10], "TOTAL PALETTE DOWNLOADED 2147483647 BAD");
    }
}

} // namespace
