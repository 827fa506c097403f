// Software Glide: board queries, window, rasterisation rules, pixel pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "glide3x.h"
#include "fullscreen_host.h"
#include "host_backend.h"
#include "machine_dir.h"
#include "swglide.h"
#include "tempdir.h"

namespace {

// The renderer's 56-byte vertex.
struct Vtx {
    // The field order fixes the byte offsets that Open passes to grVertexLayout: x at 0, r at 12,
    // a at 24, q at 28, s0 at 32 and s1 at 44. The unused floats keep those places.
    float x, y, unused0;
    float r, g, b, a;
    float q, s0, t0, unused1, s1, t1, unused2;
};
// Fourteen floats of four bytes. A field added or removed would shift the offsets given in Open.
static_assert(sizeof(Vtx) == 56);

// Without further arguments the vertex is white, opaque and at w = 1, since q holds 1/w. Texture
// coordinates are zero; TexQuad fills them in itself.
Vtx V(float x, float y, float r = 255, float g = 255, float b = 255, float a = 255, float q = 1.0f)
{
    return Vtx{x, y, 0, r, g, b, a, q, 0, 0, 0, 0, 0, 0};
}

// Cuts the low bits off instead of rounding: (8, 8, 8) becomes 0x0841, and a green of 1 becomes 0.
// Colours that differ only in those bits therefore compare equal.
uint16_t Rgb565(int r, int g, int b)
{
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Each test starts from the default board with an empty call log. Drawing tests call Open first;
// the others set up the library themselves.
class SwGlide : public ::testing::Test {
protected:
    // The board model and the log are the host's; the rest comes back to
    // its start through the library's own shutdown.
    void SetUp() override
    {
        // Tests replace the board model, and a library shutdown leaves it alone, so it has to be
        // reset here.
        fn_vSwGlideSetBoard(fn_stSwGlideDefaultBoard());
        fn_vSwGlideEnableCallLog(false);
        fn_vSwGlideClearCallLog();
    }
    void TearDown() override
    {
        // Also runs after tests that have already shut the library down, so a second shutdown must
        // do no harm.
        grGlideShutdown();
    }

    // Opens 640x480 and sets the renderer's vertex layout and depth mode.
    void Open(GrScreenResolution_t lRes = GR_RESOLUTION_640x480)
    {
        grGlideInit();
        grSstSelect(0);
        // The last two arguments ask for two colour buffers and one auxiliary buffer, which holds
        // the depth.
        m_hContext = grSstWinOpen(1, lRes, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(m_hContext, 0u);
        grCoordinateSpace(GR_WINDOW_COORDS);
        grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_A, 24, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_Q, 28, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_ST0, 32, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_ST1, 44, GR_PARAM_ENABLE);
        // With the units' own q values off, both texture units use the vertex's common q.
        grVertexLayout(GR_PARAM_Q0, 40, GR_PARAM_DISABLE);
        grVertexLayout(GR_PARAM_Q1, 52, GR_PARAM_DISABLE);
        grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
        grDepthBufferFunction(GR_CMP_LEQUAL);
        grDepthMask(FXTRUE);
        // 0xFFFF is the farthest depth, so the first face drawn on any pixel passes the
        // less-or-equal test.
        grBufferClear(0, 0, 0xFFFF);
    }

    // Draws the rectangle as two triangles that share the diagonal from top left to bottom right.
    // Colour and q come from c, whose own position is overwritten.
    void Quad(float x0, float y0, float x1, float y1, const Vtx& c)
    {
        Vtx a = c, b = c, d = c, e = c;
        a.x = x0, a.y = y0;
        b.x = x1, b.y = y0;
        d.x = x1, d.y = y1;
        e.x = x0, e.y = y1;
        grDrawTriangle(&a, &b, &d);
        grDrawTriangle(&a, &d, &e);
    }

    uint16_t Back(int x, int y) { return fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, x, y); }

    // Looks at the whole buffer, so an exact count also shows that nothing was drawn outside the
    // expected area.
    size_t CountBack(uint16_t uw)
    {
        const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_BACKBUFFER);
        return size_t(std::count(st.a_uwPixels.begin(), st.a_uwPixels.end(), uw));
    }

    // Starts from -1, so a query that writes nothing does not pass for an answer of 0.
    FxI32 Get1(FxU32 ulName)
    {
        FxI32 l = -1;
        EXPECT_EQ(grGet(ulName, sizeof(l), &l), sizeof(l));
        return l;
    }

    // Handle from the latest Open; 0 before any.
    GrContext_t m_hContext = 0;
};

TEST_F(SwGlide, BoardQueriesAnswerTheModel)
{
    grGlideInit();
    EXPECT_EQ(Get1(GR_NUM_BOARDS), 1);
    EXPECT_EQ(Get1(GR_NUM_TMU), 2);
    EXPECT_EQ(Get1(GR_MEMORY_FB), 16 << 20);
    FxI32 a_l[2] = {-1, -1};
    EXPECT_EQ(grGet(GR_WDEPTH_MIN_MAX, sizeof(a_l), a_l), sizeof(a_l));
    EXPECT_EQ(a_l[0], 0);
    EXPECT_EQ(a_l[1], 0xFFFF);
    // Too small a buffer is refused, not overrun.
    EXPECT_EQ(grGet(GR_WDEPTH_MIN_MAX, 4, a_l), 0u);
    EXPECT_GT(Get1(GR_GLIDE_STATE_SIZE), 0);
    EXPECT_STREQ(grGetString(GR_HARDWARE), "VOODOO 2");
    EXPECT_NE(std::strstr(grGetString(GR_EXTENSION), "CHROMARANGE"), nullptr);
    EXPECT_NE(grGetProcAddress("grChromaRangeModeExt"), nullptr);
    EXPECT_NE(grGetProcAddress("grChromaRangeExt"), nullptr);
    EXPECT_EQ(grGetProcAddress("grNoSuchCall"), nullptr);
    // The address range of one texture unit is its memory: 4 MB on the default board.
    EXPECT_EQ(grTexMaxAddress(GR_TMU0) - grTexMinAddress(GR_TMU0), 4u << 20);

    // The model is swapped while the library is initialised, and the queries below have to follow
    // it straight away.
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.lTmuCount = 1;
    b.bChromaRange = false;
    b.szHardware = "VOODOO BANSHEE";
    b.bFailTmuQuery = true;
    fn_vSwGlideSetBoard(b);
    FxI32 l = -1;
    // The injected failure wins over the unit count of 1: no bytes are written.
    EXPECT_EQ(grGet(GR_NUM_TMU, sizeof(l), &l), 0u);
    EXPECT_STREQ(grGetString(GR_HARDWARE), "VOODOO BANSHEE");
    EXPECT_EQ(std::strstr(grGetString(GR_EXTENSION), "CHROMARANGE"), nullptr);
    EXPECT_EQ(grGetProcAddress("grChromaRangeExt"), nullptr);
    // A unit that the board does not have reports no memory.
    EXPECT_EQ(grTexMaxAddress(GR_TMU1), 0u);
}

TEST_F(SwGlide, InitAfterShutdownEqualsFirstInit)
{
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    // Differs from the default of two, so the check at the end can tell a kept model from one that
    // was reset.
    b.lTmuCount = 1;
    fn_vSwGlideSetBoard(b);
    // The same quad on a board opened for the first time and on one opened
    // again after a session that changed every kind of state.
    auto fn_stDraw = [&] {
        Open();
        Quad(10, 10, 50, 50, V(0, 0, 0, 255, 255, 255, 255));
        grBufferSwap(0);
        return fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER).a_uwPixels;
    };
    const std::vector<uint16_t> a_uwFirst = fn_stDraw();
    const GrContext_t hFirst = m_hContext;
    ASSERT_EQ(fn_ulSwGlideSwapCount(), 1u);
    // From here on each call changes a setting that would spoil the second picture if it survived:
    // depth test, clip window, colour key, colour combine and fog.
    grDepthBufferFunction(GR_CMP_NEVER);
    grClipWindow(0, 0, 5, 5);
    grChromakeyMode(GR_CHROMAKEY_ENABLE);
    grColorCombine(GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    grFogMode(GR_FOG_WITH_TABLE_ON_Q);
    // Raises the swap count to two, so that the 1 expected after the second session proves the
    // counter began again.
    grBufferSwap(0);
    grGlideShutdown();
    EXPECT_FALSE(fn_bSwGlideWindowOpen());

    // Turned on before the second session so that its first call, grGlideInit, is the first entry
    // in the log.
    fn_vSwGlideEnableCallLog(true);
    EXPECT_EQ(fn_stDraw(), a_uwFirst);
    // Even the handle repeats, so the numbering of contexts starts again as well.
    EXPECT_EQ(m_hContext, hFirst);
    EXPECT_EQ(fn_ulSwGlideSwapCount(), 1u);
    // The host's board model and its call log are left alone.
    EXPECT_EQ(Get1(GR_NUM_TMU), 1);
    EXPECT_EQ(fn_rSwGlideCallLog().front(), "grGlideInit()");
}

TEST_F(SwGlide, ResolutionsOpenAtTheirSizesWhenTheyFitTheFrameBuffer)
{
    struct Case {
        GrScreenResolution_t lRes;
        int32_t lWidth, lHeight;
        // Three buffers of two bytes a pixel: 800x600 needs 2,880,000 bytes and fits into
        // 4,194,304, while 1024x768 needs 4,718,592 and does not.
        bool bFits4MB; // two colour buffers and one depth buffer
    };
    constexpr Case k_aCases[] = {
        {GR_RESOLUTION_640x480, 640, 480, true},     {GR_RESOLUTION_512x384, 512, 384, true},
        {GR_RESOLUTION_640x400, 640, 400, true},     {GR_RESOLUTION_800x600, 800, 600, true},
        {GR_RESOLUTION_856x480, 856, 480, true},     {GR_RESOLUTION_400x300, 400, 300, true},
        {GR_RESOLUTION_1024x768, 1024, 768, false},  {GR_RESOLUTION_1280x1024, 1280, 1024, false},
        {GR_RESOLUTION_1600x1200, 1600, 1200, false},
    };
    grGlideInit();
    // The default board (16 MB) holds every size, 1600x1200 even with three
    // colour buffers; a 4 MB card only the small ones.
    for (const uint32_t ulMB : {16u, 4u}) {
        tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
        b.ulFrameBufferBytes = ulMB << 20;
        fn_vSwGlideSetBoard(b);
        for (const Case& c : k_aCases) {
            SCOPED_TRACE(std::to_string(ulMB) + " MB, resolution " + std::to_string(c.lRes));
            // At 16 MB even 1600x1200 with three colour buffers and depth fits: 4 times 3,840,000
            // is 15,360,000 of 16,777,216 bytes.
            const bool bFits = ulMB == 16 || c.bFits4MB;
            const GrResolution stQuery = {c.lRes, FxI32(GR_QUERY_ANY), 2, 1};
            // Without an output array the query returns the space its list would need, so any
            // value but zero means that the mode is offered.
            EXPECT_EQ(grQueryResolutions(&stQuery, nullptr) != 0, bFits);
            const GrContext_t h = grSstWinOpen(1, c.lRes, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, ulMB == 16 ? 3 : 2, 1);
            ASSERT_EQ(h != 0, bFits);
            // A refused open ends the case here, since the checks below need a window.
            if (!h) continue;
            FxI32 a_l[4];
            // The viewport comes back as four values, with width and height in the last two.
            ASSERT_EQ(grGet(GR_VIEWPORT, sizeof(a_l), a_l), sizeof(a_l));
            EXPECT_EQ(a_l[2], c.lWidth);
            EXPECT_EQ(a_l[3], c.lHeight);
            EXPECT_EQ(fn_stSwGlideReadBuffer(GR_BUFFER_BACKBUFFER).a_uwPixels.size(), size_t(c.lWidth) * c.lHeight);
            // The window must be closed before the next size can open, because a board holds one
            // at a time.
            EXPECT_EQ(grSstWinClose(h), FXTRUE);
        }
    }

    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.ulFrameBufferBytes = 12u << 20;
    // One bit per resolution number. 1280x1024 needs 7,864,320 bytes and would fit into 12 MB, so
    // the cleared bit alone must make the query refuse it.
    b.ulResolutionMask &= ~(1u << GR_RESOLUTION_1280x1024);
    fn_vSwGlideSetBoard(b);
    GrResolution stQuery = {GR_RESOLUTION_1024x768, FxI32(GR_QUERY_ANY), 2, 1};
    EXPECT_NE(grQueryResolutions(&stQuery, nullptr), 0);
    stQuery.resolution = GR_RESOLUTION_1280x1024;
    EXPECT_EQ(grQueryResolutions(&stQuery, nullptr), 0);
}

// The board's memory is its own setting: whole megabytes from 1 to 1024,
// anything else named on standard error and the 16 MB default taken.
TEST_F(SwGlide, BoardMemoryComesFromItsSetting)
{
    struct Case {
        const char* szValue; // nullptr: unset
        uint32_t ulMB;
        bool bSaid;
    };
    // Covers both ends of the range and the first value beyond each. An empty value counts as
    // unset and brings no message; a unit, a sign or a number too long for the type brings the
    // message and the default.
    constexpr Case k_aCases[] = {
        {nullptr, 16, false}, {"", 16, false},     {"4", 4, false},      {"1024", 1024, false},
        {"0", 16, true},      {"1025", 16, true},  {"8MB", 16, true},    {"-4", 16, true},
        {"99999999999999999999", 16, true},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szValue ? c.szValue : "(unset)");
        if (c.szValue) setenv("DASHMOOR_SWGLIDE_MEMORY", c.szValue, 1);
        else unsetenv("DASHMOOR_SWGLIDE_MEMORY");
        // Captures standard error round the one call, so a message from elsewhere cannot be taken
        // for this one.
        testing::internal::CaptureStderr();
        const uint32_t ulBytes = fn_stSwGlideDefaultBoard().ulFrameBufferBytes;
        const std::string szSaid = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ulBytes, c.ulMB << 20);
        EXPECT_EQ(szSaid.find("DASHMOOR_SWGLIDE_MEMORY") != std::string::npos, c.bSaid) << szSaid;
    }
    // The checks in the loop are not fatal, so this line is reached and later tests find the
    // variable unset.
    unsetenv("DASHMOOR_SWGLIDE_MEMORY");
}

TEST_F(SwGlide, WindowOpenFailsCleanly)
{
    // Not initialised, then injected failure, then a second open on one board.
    EXPECT_EQ(grSstWinOpen(1, GR_RESOLUTION_640x480, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1), 0u);
    grGlideInit();
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.bFailWinOpen = true;
    fn_vSwGlideSetBoard(b);
    EXPECT_EQ(grSstWinOpen(1, GR_RESOLUTION_640x480, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1), 0u);
    fn_vSwGlideSetBoard(fn_stSwGlideDefaultBoard());
    // 99 is no known resolution. The board is back to normal here, so the number itself must be
    // the cause of the refusal.
    EXPECT_EQ(grSstWinOpen(1, 99, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1), 0u);
    const GrContext_t h = grSstWinOpen(1, GR_RESOLUTION_640x480, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(grSstWinOpen(1, GR_RESOLUTION_800x600, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1), 0u);
    // A wrong handle is refused and leaves the real window open, as the successful close further
    // down shows.
    EXPECT_EQ(grSstWinClose(h + 1), FXFALSE);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
    grClipWindow(0, 0, 1, 1);
    EXPECT_EQ(grSstWinClose(h), FXTRUE);
    // The vertex layout survives a reopen; the clip window returns to the
    // whole buffer.
    const GrContext_t h2 = grSstWinOpen(1, GR_RESOLUTION_512x384, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1);
    ASSERT_NE(h2, 0u);
    // The centre of pixel (2, 2) lies well inside this triangle but outside the 1x1 clip window
    // set before the close. Red there needs both the kept layout and the reset clip.
    const Vtx a0 = V(0, 0, 255, 0, 0), b0 = V(8, 0, 255, 0, 0), c0 = V(0, 8, 255, 0, 0);
    grDrawTriangle(&a0, &b0, &c0);
    EXPECT_EQ(Back(2, 2), Rgb565(255, 0, 0));
    EXPECT_EQ(grSstWinClose(h2), FXTRUE);
    // Drawing with no window open touches nothing.
    const Vtx a = V(0, 0), c = V(10, 0), d = V(0, 10);
    // Must return without a buffer to draw into; the same goes for the clear below.
    grDrawTriangle(&a, &c, &d);
    grBufferClear(0xFFFFFF, 0, 0);
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
}

TEST_F(SwGlide, FillRuleCoversSharedEdgesExactlyOnce)
{
    Open();
    // Depth testing is off, so coverage alone decides which pixels are drawn.
    grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
    // Additive blending counts how often each pixel is drawn.
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ZERO);
    // A fan of four triangles round an off-grid centre, over a whole-pixel box.
    Vtx a_v[6] = {V(13.3f, 17.6f, 8, 8, 8), V(5, 5, 8, 8, 8),   V(25, 5, 8, 8, 8),
                  V(25, 30, 8, 8, 8),     V(5, 30, 8, 8, 8),  V(5, 5, 8, 8, 8)};
    // The first vertex is the hub and the last repeats the second, which closes the ring.
    grDrawVertexArrayContiguous(GR_TRIANGLE_FAN, 6, a_v, sizeof(Vtx));
    // Each pixel was added to exactly once: one drawn twice would hold 16 per channel and one
    // missed would hold 0, and neither would be counted. The right and bottom sides, 25 and 30,
    // are outside the box.
    EXPECT_EQ(CountBack(Rgb565(8, 8, 8)), size_t(20 * 25));
    EXPECT_EQ(CountBack(0), size_t(640 * 480 - 20 * 25));
    EXPECT_EQ(Back(5, 5), Rgb565(8, 8, 8));
    EXPECT_EQ(Back(24, 29), Rgb565(8, 8, 8));
    EXPECT_EQ(Back(25, 10), 0);
    EXPECT_EQ(Back(10, 30), 0);

    // Pixel centres at +0.5: the hypotenuse of (0,0)-(4,0)-(0,4) passes
    // through centres it does not own (bottom-right edge).
    grBufferClear(0, 0, 0xFFFF);
    const Vtx a = V(100, 100, 8, 8, 8), b = V(104, 100, 8, 8, 8), d = V(100, 104, 8, 8, 8);
    grDrawTriangle(&a, &b, &d);
    // Counted from the corner, pixel (x, y) is inside when x + y is at most 2, which gives 3 + 2 +
    // 1 = 6. Centres with x + y = 3 lie on the slanted edge and are left out, as (103, 100) shows.
    EXPECT_EQ(CountBack(Rgb565(8, 8, 8)), 6u);
    EXPECT_EQ(Back(102, 100), Rgb565(8, 8, 8));
    EXPECT_EQ(Back(103, 100), 0);
}

TEST_F(SwGlide, WildCoordinatesAreClippedOrSkipped)
{
    Open();
    // The cases have different depths, so the depth test is kept from deciding what shows.
    grDepthBufferFunction(GR_CMP_ALWAYS);
    const float fNan = std::nanf(""), fHuge = 1e30f;
    const Vtx a_v[][3] = {
        {V(fNan, 0), V(10, 0), V(0, 10)},
        {V(-fHuge, -fHuge), V(fHuge, -fHuge), V(0, fHuge)},
        {V(0, 0, 255, 255, 255, 255, fNan), V(10, 0), V(0, 10)},
    };
    // Each case goes through the line code too, which meets the same not-a-number and huge ends.
    for (const auto& t : a_v) {
        grDrawTriangle(&t[0], &t[1], &t[2]);
        grDrawLine(&t[0], &t[1]);
        grDrawLine(&t[1], &t[2]);
    }
    // The huge triangle covers the whole window, nothing more.
    EXPECT_EQ(CountBack(Rgb565(255, 255, 255)), 640u * 480u);
}

TEST_F(SwGlide, IdenticalVerticesGiveIdenticalDepthsInAnyOrder)
{
    Open();
    // The three q values differ widely, so depth changes across the face and any dependence on
    // vertex order would show as unequal depths.
    const Vtx a = V(10.25f, 20.5f, 255, 0, 0, 255, 0.9f), b = V(300.75f, 40.0f, 255, 0, 0, 255, 0.013f),
              c = V(120.0f, 400.5f, 255, 0, 0, 255, 0.25f);
    // The window's opening clear counts as drawn pixels too: start from 0.
    grReset(GR_STATS_PIXELS);
    grDrawTriangle(&a, &b, &c);
    const uint32_t ulDrawn = [&] {
        FxI32 l;
        grGet(GR_STATS_PIXELS_OUT, sizeof(l), &l);
        return uint32_t(l);
    }();
    // Makes sure the comparison below rests on a real number of pixels and not on two empty
    // passes.
    ASSERT_GT(ulDrawn, 1000u);
    grReset(GR_STATS_PIXELS);
    // The chrome pass draws the same face again with an equal test.
    grDepthBufferFunction(GR_CMP_EQUAL);
    // The second pass starts from another corner and is yellow instead of red, so each pixel tells
    // which pass wrote it last.
    Vtx a2 = a, b2 = b, c2 = c;
    a2.g = b2.g = c2.g = 255;
    grDrawTriangle(&c2, &a2, &b2);
    // One pixel whose depth came out differently would fail the equal test and be counted here.
    EXPECT_EQ(uint32_t(Get1(GR_STATS_PIXELS_DEPTHFUNC_FAIL)), 0u);
    EXPECT_EQ(uint32_t(Get1(GR_STATS_PIXELS_OUT)), ulDrawn);
    // No red is left, so the second pass replaced every pixel of the first.
    EXPECT_EQ(CountBack(Rgb565(255, 0, 0)), 0u);
}

TEST_F(SwGlide, DepthTestMaskAndBias)
{
    Open();
    // q is 1/w, so these faces lie at w = 4 and w = 64.
    const Vtx stNear = V(0, 0, 255, 0, 0, 255, 0.25f), stFar = V(0, 0, 0, 0, 255, 255, 1.0f / 64.0f);
    // Far drawn after near does not show; depth holds w.
    Quad(10, 10, 20, 20, stNear);
    Quad(10, 10, 20, 20, stFar);
    EXPECT_EQ(Back(15, 15), Rgb565(255, 0, 0));
    EXPECT_EQ(fn_uwSwGlideDepth(15, 15), fn_uwSwGlideEncodeW(4.0));
    // The far quad's 10 x 10 pixels were all rejected; the near one lost none against the cleared
    // buffer.
    EXPECT_EQ(Get1(GR_STATS_PIXELS_DEPTHFUNC_FAIL), 100);

    // A depth mask off draws colour but leaves depth.
    grDepthMask(FXFALSE);
    Quad(30, 10, 40, 20, stNear);
    EXPECT_EQ(Back(35, 15), Rgb565(255, 0, 0));
    // Still the value that Open cleared to.
    EXPECT_EQ(fn_uwSwGlideDepth(35, 15), 0xFFFF);
    grDepthMask(FXTRUE);

    // A negative bias lets a coplanar decal pass a strict test.
    grDepthBufferFunction(GR_CMP_LESS);
    // Same place and depth as the near quad, but green. Under a strict test equal depths fail, so
    // the first attempt changes nothing.
    Vtx stDecal = stNear;
    stDecal.r = 0, stDecal.g = 255;
    Quad(10, 10, 20, 20, stDecal);
    EXPECT_EQ(Back(15, 15), Rgb565(255, 0, 0));
    // Lowers the decal's depth before the comparison, which is enough for it to pass as nearer.
    grDepthBiasLevel(-256);
    Quad(10, 10, 20, 20, stDecal);
    EXPECT_EQ(Back(15, 15), Rgb565(0, 255, 0));
    grDepthBiasLevel(0);

    // Encoding is monotonic over the range the game uses.
    uint16_t uwLast = 0;
    // Steps w up by one per cent at a time. Neighbours may share a code, but a farther w must not
    // get a smaller one, or the depth test would put faces in the wrong order.
    for (double w = 1.0; w < 60000.0; w *= 1.01) {
        const uint16_t uw = fn_uwSwGlideEncodeW(w);
        EXPECT_GE(uw, uwLast);
        uwLast = uw;
    }
    // Values of w outside the range are held at its ends: below 1 gives 0, far beyond it gives
    // 0xFFFF.
    EXPECT_EQ(fn_uwSwGlideEncodeW(0.5), 0);
    EXPECT_EQ(fn_uwSwGlideEncodeW(1e9), 0xFFFF);
}

TEST_F(SwGlide, ClearHonoursClipWindowAndMasks)
{
    Open();
    grClipWindow(10, 20, 30, 25);
    grBufferClear(0xFF0000, 0, 0x1234);
    EXPECT_EQ(Back(10, 20), Rgb565(255, 0, 0));
    EXPECT_EQ(Back(29, 24), Rgb565(255, 0, 0));
    EXPECT_EQ(Back(30, 24), 0); // maximum is exclusive
    EXPECT_EQ(Back(29, 25), 0);
    EXPECT_EQ(Back(9, 20), 0);
    EXPECT_EQ(fn_uwSwGlideDepth(10, 20), 0x1234);
    EXPECT_EQ(fn_uwSwGlideDepth(30, 20), 0xFFFF);
    // 20 columns by 5 rows: the minimum is inside the window and the maximum outside.
    EXPECT_EQ(CountBack(Rgb565(255, 0, 0)), 100u);

    // With colour writing off, the clear must still reach the depth buffer.
    grColorMask(FXFALSE, FXFALSE);
    grBufferClear(0x00FF00, 0, 0);
    EXPECT_EQ(Back(10, 20), Rgb565(255, 0, 0));
    EXPECT_EQ(fn_uwSwGlideDepth(10, 20), 0);
    grColorMask(FXTRUE, FXFALSE);
    grDepthMask(FXFALSE);
    // The reverse case: colour writing is on again and depth writing off, so blue appears and
    // depth keeps the 0 from the clear before.
    grBufferClear(0x0000FF, 0, 0xFFFF);
    EXPECT_EQ(Back(10, 20), Rgb565(0, 0, 255));
    EXPECT_EQ(fn_uwSwGlideDepth(10, 20), 0);

    // Drawing is clipped too, and the clip window is kept inside the buffer.
    grClipWindow(600, 400, 5000, 5000);
    grBufferClear(0xFFFFFF, 0, 0);
    // The maximum of 5000 is cut to the buffer's 640 by 480, which leaves 40 columns and 80 rows.
    EXPECT_EQ(CountBack(Rgb565(255, 255, 255)), 40u * 80u);
    grDepthBufferFunction(GR_CMP_ALWAYS);
    grClipWindow(0, 0, 10, 10);
    // The quad reaches far outside the buffer on all sides, but just the 10 x 10 clip window may
    // turn green.
    Quad(-100, -100, 1000, 1000, V(0, 0, 0, 255, 0));
    EXPECT_EQ(CountBack(Rgb565(0, 255, 0)), 100u);
}

TEST_F(SwGlide, CombineFunctionsGiveTheRendererColours)
{
    Open();
    grDepthBufferFunction(GR_CMP_ALWAYS);
    struct Case {
        const char* szName;
        int32_t lColorFn, lColorFactor, lLocal, lOther;
        uint32_t ulConstant;
        Vtx stVertex;
        uint16_t uwExpected;
    };
    // Constants are read as alpha, red, green, blue from the top byte down. In "lit face" the
    // constant (255, 128, 64) times the light (255, 128, 0) gives (255, 64, 0); adding the alpha
    // of 20 gives (275, 84, 20), and red is held at 255.
    const Case k_aCases[] = {
        {"flat constant", GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
         GR_COMBINE_OTHER_CONSTANT, 0x80123456, V(0, 0, 1, 2, 3), Rgb565(0x12, 0x34, 0x56)},
        {"iterated", GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
         GR_COMBINE_OTHER_CONSTANT, 0, V(0, 0, 200, 100, 50), Rgb565(200, 100, 50)},
        // Face colour times vertex light plus the extra brightness in alpha.
        {"lit face", GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_LOCAL,
         GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0x00FF8040, V(0, 0, 255, 128, 0, 20),
         Rgb565(255, 64 + 20, 0 + 20)},
        {"scale other iterated", GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
         GR_COMBINE_OTHER_ITERATED, 0, V(0, 0, 10, 20, 30), Rgb565(10, 20, 30)},
        // No texture memory yet: textures read black.
        {"texture", GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
         GR_COMBINE_OTHER_TEXTURE, 0, V(0, 0, 10, 20, 30), 0},
    };
    // Selects the vertex alpha as local alpha, which the "lit face" case adds to its colour.
    grAlphaCombine(GR_COMBINE_FUNCTION_LOCAL_ALPHA, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        // Cleared to white, so that the black expected from the texture case cannot come from a
        // quad that was not drawn.
        grBufferClear(0xFFFFFF, 0, 0xFFFF);
        grColorCombine(c.lColorFn, c.lColorFactor, c.lLocal, c.lOther, FXFALSE);
        grConstantColorValue(c.ulConstant);
        Quad(0, 0, 4, 4, c.stVertex);
        EXPECT_EQ(Back(1, 1), c.uwExpected);
    }
    // Gouraud: colour runs linearly across the screen.
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    // Red rises from 0 to 255 over 256 pixels and is taken at pixel centres. At x = 128 it is
    // 128.5 * 255 / 256 = 127.998, which has to round to 128: cut to 127 it would fall one 5-bit
    // step lower.
    const Vtx a = V(0, 0, 0, 0, 0), b = V(256, 0, 255, 0, 0), d = V(0, 256, 0, 0, 0), e = V(256, 256, 255, 0, 0);
    grDrawTriangle(&a, &b, &e);
    grDrawTriangle(&a, &e, &d);
    EXPECT_EQ(Back(0, 10), Rgb565(0, 0, 0));
    EXPECT_EQ(Back(128, 10), Rgb565(128, 0, 0));
    EXPECT_EQ(Back(255, 200), Rgb565(254, 0, 0));
}

TEST_F(SwGlide, BlendPairsOfTheRenderer)
{
    Open();
    grDepthBufferFunction(GR_CMP_ALWAYS);
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    // Hands the vertex alpha to the blender, where the source-alpha factors use it.
    grAlphaCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    struct Case {
        int32_t lSrc, lDst;
        uint16_t uwExpected; // source (0, 128, 255) alpha 64 over destination (255, 255, 0)
    };
    // In the second case the weights are 64/255 and 191/255: red is 255 * 191/255 = 191, green 32
    // + 191 = 223 and blue 64. In the third the old colour keeps its full weight, so green would
    // reach 287 and is held at 255.
    const Case k_aCases[] = {
        {GR_BLEND_ONE, GR_BLEND_ZERO, Rgb565(0, 128, 255)},
        {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, Rgb565(191, 223, 64)},
        {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, Rgb565(255, 255, 64)},
        {GR_BLEND_DST_COLOR, GR_BLEND_ZERO, Rgb565(0, 128, 0)},
        {GR_BLEND_ZERO, GR_BLEND_SRC_COLOR, Rgb565(0, 128, 0)},
        {GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_SRC_ALPHA, Rgb565(64, 160, 191)},
    };
    for (const Case& c : k_aCases) {
        // Gives source and destination factor as one number in the failure message.
        SCOPED_TRACE(c.lSrc * 16 + c.lDst);
        // The destination quad needs plain copying; otherwise the pair left from the previous case
        // would blend it.
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ZERO, GR_BLEND_ZERO);
        Quad(0, 0, 4, 4, V(0, 0, 255, 255, 0));
        grAlphaBlendFunction(c.lSrc, c.lDst, GR_BLEND_ZERO, GR_BLEND_ZERO);
        Quad(0, 0, 4, 4, V(0, 0, 0, 128, 255, 64));
        EXPECT_EQ(Back(2, 2), c.uwExpected);
    }
}

TEST_F(SwGlide, ChromaKeyAndRangeRejectOnlyTheKey)
{
    Open();
    grDepthBufferFunction(GR_CMP_ALWAYS);
    // The mask quad's set-up: the other input carries the key colour.
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_ITERATED, FXFALSE);
    // Every draw starts on a black buffer with its counters at zero, so a check sees its own quad
    // alone. The clear goes first because it counts as drawn pixels too.
    auto fn_vDraw = [&](float r, float g, float b, float a) {
        grBufferClear(0, 0, 0xFFFF);
        grReset(GR_STATS_PIXELS);
        Quad(0, 0, 4, 4, V(0, 0, r, g, b, a));
    };
    // The range calls are an extension that a board model can leave out, so they are looked up by
    // name and checked before use.
    auto* pfnMode = reinterpret_cast<tdfn_vChromaRangeModeExt>(grGetProcAddress("grChromaRangeModeExt"));
    auto* pfnRange = reinterpret_cast<tdfn_vChromaRangeExt>(grGetProcAddress("grChromaRangeExt"));
    ASSERT_NE(pfnMode, nullptr);
    ASSERT_NE(pfnRange, nullptr);
    pfnMode(GR_CHROMARANGE_ENABLE_EXT);
    // Lower and upper bound are equal, so the range holds a single colour.
    pfnRange(0xFF00FF, 0xFF00FF, GR_CHROMARANGE_RGB_ALL_EXT);
    fn_vDraw(255, 0, 255, 0);
    EXPECT_EQ(Back(1, 1), 0);
    // All 4 x 4 pixels were rejected.
    EXPECT_EQ(Get1(GR_STATS_PIXELS_CHROMA_FAIL), 16);
    // A green of 1 vanishes in 565, so this pixel is stored exactly like the key colour. That it
    // is drawn shows the comparison uses the full 8-bit colour.
    fn_vDraw(255, 1, 255, 255);
    EXPECT_EQ(Back(1, 1), Rgb565(255, 1, 255));
    pfnMode(GR_CHROMARANGE_DISABLE_EXT);
    fn_vDraw(255, 0, 255, 0);
    EXPECT_EQ(Back(1, 1), Rgb565(255, 0, 255));

    // The plain key: exact RGB, alpha ignored.
    grChromakeyMode(GR_CHROMAKEY_ENABLE);
    // The top byte differs from the alpha of 10 drawn below, and the key still has to match.
    grChromakeyValue(0x7F00FF00);
    fn_vDraw(0, 255, 0, 10);
    EXPECT_EQ(Back(1, 1), 0);
    // One step off the key. In 565 the two greens are the same, so here too the match must come
    // before the reduction.
    fn_vDraw(0, 254, 0, 10);
    EXPECT_EQ(Back(1, 1), Rgb565(0, 254, 0));
}

TEST_F(SwGlide, FogTableOnQ)
{
    GrFog_t a_uc[GR_FOG_TABLE_SIZE];
    guFogGenerateLinear(a_uc, 5.6f, 20.0f);
    // The three checked values fit w = 2^(3 + i/4) / (8 - i%4) in whole-number division: entry 5
    // gives 16/7, and entry 63 gives 2^18 / 5. The entries therefore lie close together near the
    // eye and far apart in the distance.
    EXPECT_FLOAT_EQ(guFogTableIndexToW(0), 1.0f);
    EXPECT_FLOAT_EQ(guFogTableIndexToW(5), 16.0f / 7.0f);
    EXPECT_FLOAT_EQ(guFogTableIndexToW(63), 262144.0f / 5.0f);
    // No fog up to the near distance, full fog from the far one, and no step down in between.
    for (int i = 0; i < GR_FOG_TABLE_SIZE; ++i) {
        const double w = guFogTableIndexToW(i);
        if (w <= 5.6) {
            EXPECT_EQ(a_uc[i], 0) << i;
        }
        if (w >= 20.0) {
            EXPECT_EQ(a_uc[i], 255) << i;
        }
        if (i > 0) {
            EXPECT_GE(a_uc[i], a_uc[i - 1]);
        }
    }

    Open();
    grDepthBufferFunction(GR_CMP_ALWAYS);
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    grFogTable(a_uc);
    grFogColorValue(0x8080A0);
    grFogMode(GR_FOG_WITH_TABLE_ON_Q);
    Quad(0, 0, 4, 4, V(0, 0, 255, 0, 0, 255, 1.0f / 2.0f));   // before the range
    Quad(10, 0, 14, 4, V(0, 0, 255, 0, 0, 255, 1.0f / 64.0f)); // beyond it
    // w = 12.8 is the middle of 5.6 and 20, so about half of the red and half of the fog colour
    // should remain.
    Quad(20, 0, 24, 4, V(0, 0, 255, 0, 0, 255, 1.0f / 12.8f)); // halfway
    EXPECT_EQ(Back(1, 1), Rgb565(255, 0, 0));
    EXPECT_EQ(Back(11, 1), Rgb565(0x80, 0x80, 0xA0));
    // Shifting back to 8 bits leaves the lost low bits at zero, so a channel can read up to 7 too
    // low; the tolerance of 10 leaves room for that and for the table's steps.
    int r = (Back(21, 1) >> 11) << 3, b = (Back(21, 1) & 0x1F) << 3;
    EXPECT_NEAR(r, (255 + 128) / 2, 10);
    EXPECT_NEAR(b, 160 / 2, 10);
    // Fog on Q with ADD2 darkens towards black.
    grFogMode(GR_FOG_WITH_TABLE_ON_Q | GR_FOG_ADD2);
    // At w = 64 the fog is complete, so nothing of the red is left. With ADD2 the fog colour is
    // not added either, unlike in the second quad above.
    Quad(30, 0, 34, 4, V(0, 0, 255, 0, 0, 255, 1.0f / 64.0f));
    EXPECT_EQ(Back(31, 1), 0);
}

TEST_F(SwGlide, StateSaveRestoreBringsBackEverySetting)
{
    Open();
    // The library states the size of its state block; both buffers must have room for it.
    const size_t ulSize = size_t(Get1(GR_GLIDE_STATE_SIZE));
    std::vector<uint8_t> a_ucSaved(ulSize), a_ucAgain(ulSize);
    grDepthBufferFunction(GR_CMP_ALWAYS);
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    grConstantColorValue(0x00FF0000);
    grClipWindow(0, 0, 8, 8);
    grGlideGetState(a_ucSaved.data());

    // Each change would show in the quad below if the restore missed it: a green constant, a
    // full-size clip window, a depth test that rejects everything, and fog.
    grConstantColorValue(0x0000FF00);
    grClipWindow(0, 0, 640, 480);
    grDepthBufferFunction(GR_CMP_NEVER);
    grFogMode(GR_FOG_WITH_TABLE_ON_Q);
    grGlideSetState(a_ucSaved.data());
    grGlideGetState(a_ucAgain.data());
    // The block saved after the restore must match byte for byte, so saving the same state twice
    // has to give the same bytes.
    EXPECT_EQ(a_ucSaved, a_ucAgain);
    Quad(0, 0, 20, 20, V(0, 0));
    // Red, and 8 x 8 pixels of a 20 x 20 quad: the constant, the clip window and the depth test
    // all came back.
    EXPECT_EQ(CountBack(Rgb565(255, 0, 0)), 64u);
}

TEST_F(SwGlide, SwapPresentsTheBackBufferAndLfbReadsIt)
{
    Open();
    grBufferClear(0x00FF00, 0, 0xFFFF);
    // Filled with a pattern the buffer does not contain, so a read that writes nothing is noticed.
    std::vector<uint16_t> a_uw(3 * 2, 0xAAAA);
    // Three pixels by two at the bottom right corner, the last region that still fits. The 6 is
    // the length of a target row in bytes.
    ASSERT_EQ(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 637, 478, 3, 2, 6, a_uw.data()), FXTRUE);
    EXPECT_EQ(a_uw, std::vector<uint16_t>(6, Rgb565(0, 255, 0)));
    // Past the buffer's edge is refused, not read.
    EXPECT_EQ(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 638, 478, 3, 2, 6, a_uw.data()), FXFALSE);

    GrLfbInfo_t st = {};
    ASSERT_EQ(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                        &st),
              FXTRUE);
    // 640 pixels of two bytes; the write below relies on this when it steps 640 pixels per row.
    EXPECT_EQ(st.strideInBytes, 1280u);
    static_cast<uint16_t*>(st.lfbPtr)[479 * 640 + 3] = 0x1234;
    EXPECT_EQ(grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER), FXTRUE);
    // The first unlock ended the lock, so there is nothing left to release.
    EXPECT_EQ(grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER), FXFALSE);

    grBufferSwap(1);
    EXPECT_EQ(fn_ulSwGlideSwapCount(), 1u);
    EXPECT_EQ(fn_ulSwGlideLastSwapInterval(), 1u);
    // The pixel written through the lock has to travel with the swap, at the same column and row.
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_FRONTBUFFER, 3, 479), 0x1234);
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_FRONTBUFFER, 0, 0), Rgb565(0, 255, 0));
    EXPECT_EQ(Back(0, 0), Rgb565(0, 255, 0)); // presented by copy: the back buffer keeps it
    const tdstSwGlideFrame& stShown = fn_rSwGlidePresentedFrame();
    ASSERT_EQ(stShown.lWidth, 640);
    EXPECT_EQ(stShown.a_uwPixels[479 * 640 + 3], 0x1234);
    // Drawing into the new back buffer leaves the presented frame alone.
    grBufferClear(0xFFFFFF, 0, 0xFFFF);
    EXPECT_EQ(fn_rSwGlidePresentedFrame().a_uwPixels[0], Rgb565(0, 255, 0));

    // The picture dump for failing tests.
    TempDir stDir;
    const std::string szPpm = (stDir / "front.ppm").string();
    ASSERT_TRUE(fn_bSwGlideWritePpm(GR_BUFFER_FRONTBUFFER, szPpm.c_str()));
    const std::string szData = fn_szReadWholeFile(szPpm);
    const std::string szHeader = "P6\n640 480\n255\n";
    ASSERT_EQ(szData.size(), szHeader.size() + 640u * 480u * 3u);
    EXPECT_EQ(szData.substr(0, szHeader.size()), szHeader);
    // The length is given because the text contains zero bytes. Green 63 of 63 widens to 255.
    EXPECT_EQ(szData.substr(szHeader.size(), 3), std::string("\x00\xFF\x00", 3));

    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.bFailLfbLock = true;
    fn_vSwGlideSetBoard(b);
    EXPECT_EQ(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                        &st),
              FXFALSE);
}

// The swap returns while the drawing threads still draw: whatever reads the
// frame it presented, right after it, sees the frame whole, and the next
// frame drawn behind it too, as one thread draws them.
TEST_F(SwGlide, ReadsRightAfterASwapSeeTheFinishedFrame)
{
    using tdfn_a_uwRead = std::vector<uint16_t> (*)();
    // The entries are lambdas without captures, so each turns into a plain function pointer.
    struct tdstReader {
        const char* szName;
        tdfn_a_uwRead fn_a_uwRead;
    };
    const tdstReader k_a_stReaders[] = {
        {"front buffer", [] { return fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER).a_uwPixels; }},
        {"presented frame", [] { return fn_rSwGlidePresentedFrame().a_uwPixels; }},
        {"grLfbReadRegion",
         [] {
             std::vector<uint16_t> a_uw(640 * 480);
             EXPECT_EQ(grLfbReadRegion(GR_BUFFER_FRONTBUFFER, 0, 0, 640, 480, 1280, a_uw.data()), FXTRUE);
             return a_uw;
         }},
        {"grLfbLock",
         [] {
             GrLfbInfo_t st = {};
             std::vector<uint16_t> a_uw;
             // A refused lock returns an empty picture, which then fails the comparison with the
             // reference.
             if (grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_FRONTBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                           &st)) {
                 const uint16_t* p_uw = static_cast<const uint16_t*>(st.lfbPtr);
                 a_uw.assign(p_uw, p_uw + 640 * 480);
                 grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_FRONTBUFFER);
             }
             return a_uw;
         }},
        {"the host's last frame",
         [] {
             w32::tdstFrame st;
             std::vector<uint16_t> a_uw;
             // The same window value that Open passes to grSstWinOpen.
             if (w32::fn_bGetLastFrame(st, reinterpret_cast<HWND>(1))) {
                 // The host's frame is held in bytes, two for each pixel.
                 a_uw.resize(st.a_ucPixels.size() / 2);
                 std::memcpy(a_uw.data(), st.a_ucPixels.data(), a_uw.size() * 2);
             }
             return a_uw;
         }},
    };
    // Busy frames of deep overlapping faces, each read as soon as it is
    // presented.
    auto fn_a_a_uwFrames = [&](const char* szThreads, tdfn_a_uwRead fn_a_uwRead) {
        // Set just for the opening, so the thread count has to be taken up there, and removed at
        // once so that it does not reach other tests.
        setenv("DASHMOOR_RASTER_THREADS", szThreads, 1);
        Open();
        unsetenv("DASHMOOR_RASTER_THREADS");
        // Starts from the same seed on every call, so runs with one and with eight threads draw
        // the same faces.
        uint32_t ul = 7;
        auto fn_f = [&](float fRange) {
            ul = ul * 1664525u + 1013904223u;
            // Uses the upper 24 bits, which a float holds exactly, to get a fraction of fRange.
            return fRange * float(ul >> 8) / float(1u << 24);
        };
        std::vector<std::vector<uint16_t>> a_a_uw;
        for (int32_t lFrame = 0; lFrame < 3; ++lFrame) {
            // Moves the background from blue to green to red, so the three frames differ even
            // where no face lands.
            grBufferClear(0x000040u << (8 * lFrame), 0, 0xFFFF);
            for (int32_t i = 0; i < 1500; ++i) {
                // Corners reach at most 80 beyond x and y, so with x below 560 and y below 400 the
                // faces stay inside 640 x 480.
                const float x = fn_f(560), y = fn_f(400), q = 0.05f + fn_f(0.9f);
                // The compiler chooses the order in which these arguments take their random
                // numbers. The pictures can therefore be compared within one build, but not with
                // stored ones.
                const Vtx a = V(x, y, fn_f(255), fn_f(255), fn_f(255), 255, q);
                const Vtx b = V(x + 20 + fn_f(60), y + fn_f(80), fn_f(255), fn_f(255), fn_f(255), 255, q);
                const Vtx c = V(x + fn_f(40), y + 20 + fn_f(60), fn_f(255), fn_f(255), fn_f(255), 255, q * 0.9f);
                grDrawTriangle(&a, &b, &c);
            }
            grBufferSwap(1);
            // Read straight after the swap with no call in between that could wait for the drawing
            // threads; adding one would defeat the test.
            a_a_uw.push_back(fn_a_uwRead());
        }
        // Closes the library here so that the next call opens it with its own thread count.
        grGlideShutdown();
        return a_a_uw;
    };
    w32::fn_vSetHostBackend(nullptr);
    // The frames drawn by one thread are the reference for all readers.
    const auto a_a_uwOne = fn_a_a_uwFrames("1", k_a_stReaders[0].fn_a_uwRead);
    ASSERT_EQ(a_a_uwOne.size(), 3u);
    ASSERT_EQ(a_a_uwOne[0].size(), 640u * 480u);
    // If these two frames were equal, a reader that returned the previous frame would go
    // unnoticed.
    EXPECT_FALSE(a_a_uwOne[1] == a_a_uwOne[2]);
    for (const tdstReader& st : k_a_stReaders) {
        SCOPED_TRACE(st.szName);
        const auto a_a_uw = fn_a_a_uwFrames("8", st.fn_a_uwRead);
        for (size_t i = 0; i < a_a_uwOne.size(); ++i) EXPECT_TRUE(a_a_uw[i] == a_a_uwOne[i]) << "frame " << i;
    }
}

TEST_F(SwGlide, LinesAndPoints)
{
    Open();
    grDepthBufferFunction(GR_CMP_ALWAYS);
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    const Vtx a = V(10, 5, 255, 0, 0), b = V(20, 5, 255, 0, 0);
    grEnable(GR_AA_ORDERED);
    // Drawn from right to left on purpose: the pixels must still be 10 to 19, with the right end
    // left out.
    grDrawLine(&b, &a);
    grDisable(GR_AA_ORDERED);
    // Exactly ten pixels of pure red, so ordered anti-aliasing must not thin or shade the line.
    EXPECT_EQ(CountBack(Rgb565(255, 0, 0)), 10u);
    EXPECT_EQ(Back(10, 5), Rgb565(255, 0, 0));
    EXPECT_EQ(Back(19, 5), Rgb565(255, 0, 0));
    EXPECT_EQ(Back(20, 5), 0);

    // A steep line steps along y and interpolates its colour.
    const Vtx c = V(50.5f, 100, 255, 0, 0), d = V(52.5f, 200, 255, 0, 200);
    grDrawLine(&c, &d);
    // Blue rises by 2 a row and is taken at the row's centre: 0.5 * 2 = 1 in the first row and
    // 50.5 * 2 = 101 in row 150, where x has moved to 51.51.
    EXPECT_EQ(Back(50, 100), Rgb565(255, 0, 1));
    EXPECT_EQ(Back(51, 150), Rgb565(255, 0, 101));
    // The ten pixels of the flat line and one for each of the steep line's hundred rows;
    // everything else is still black.
    EXPECT_EQ(CountBack(0) + 10u + 100u, 640u * 480u);
}

TEST_F(SwGlide, CallLogRecordsCallsWithArgumentsWhenOn)
{
    grGlideInit();
    // Made while the log is off, so it must not appear in it.
    grDepthMask(FXTRUE);
    EXPECT_TRUE(fn_rSwGlideCallLog().empty());
    fn_vSwGlideEnableCallLog(true);
    grDepthMask(FXFALSE);
    grClipWindow(1, 2, 3, 4);
    grDepthMask(FXTRUE);
    ASSERT_EQ(fn_rSwGlideCallLog().size(), 3u);
    EXPECT_EQ(fn_rSwGlideCallLog()[0], "grDepthMask(0)");
    EXPECT_EQ(fn_rSwGlideCallLog()[1], "grClipWindow(1, 2, 3, 4)");
    // The open bracket keeps longer names with the same beginning out of the count.
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthMask("), 2u);
    fn_vSwGlideClearCallLog();
    EXPECT_TRUE(fn_rSwGlideCallLog().empty());
}

} // namespace

namespace {

// Textures: one unit passes its texel through as the colour combine's other.
class SwGlideTexture : public SwGlide {
protected:
    void SetUp() override
    {
        // The base resets the board first, so the window opens on the default model.
        SwGlide::SetUp();
        Open();
        grDepthBufferFunction(GR_CMP_ALWAYS);
        grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                       GR_COMBINE_OTHER_TEXTURE, FXFALSE);
        // Unit 0 gives its own texel and ignores unit 1, until a test joins them.
        grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                     GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
        // Point sampling returns single texels, so the expected colours are exact.
        grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    }

    // Downloads the levels and makes them the unit's source with the same address and range. The
    // data must have exactly the size the library calculates; a mismatch stops before the
    // download.
    void Load(GrChipID_t lTmu, GrLOD_t lSmall, GrLOD_t lLarge, GrTextureFormat_t lFormat, std::vector<uint8_t> a_uc,
              FxU32 ulStart = 0x100)
    {
        // Kept in the member so that the pointer in the GrTexInfo stays valid after this method
        // returns.
        m_a_uc = std::move(a_uc);
        GrTexInfo st = {lSmall, lLarge, GR_ASPECT_LOG2_1x1, lFormat, m_a_uc.data()};
        ASSERT_EQ(grTexCalcMemRequired(lSmall, lLarge, GR_ASPECT_LOG2_1x1, lFormat), m_a_uc.size());
        grTexDownloadMipMap(lTmu, ulStart, GR_MIPMAPLEVELMASK_BOTH, &st);
        grTexSource(lTmu, ulStart, GR_MIPMAPLEVELMASK_BOTH, &st);
    }

    // A screen rectangle mapped to (s0, t0)-(s1, t1), with 1/w per side.
    void TexQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, float qLeft = 1.0f,
                 float qRight = 1.0f)
    {
        // The vertex colour is black, so any colour seen in these tests must come from a texture.
        Vtx a = V(x0, y0, 0, 0, 0, 255, qLeft), b = V(x1, y0, 0, 0, 0, 255, qRight),
            c = V(x1, y1, 0, 0, 0, 255, qRight), d = V(x0, y1, 0, 0, 0, 255, qLeft);
        // The vertex format carries s and t already multiplied by q. These products and q run
        // linearly across the screen, and dividing them at each pixel gives the perspective. Both
        // units get the same coordinates.
        a.s0 = s0 * qLeft, a.t0 = t0 * qLeft, a.s1 = a.s0, a.t1 = a.t0;
        b.s0 = s1 * qRight, b.t0 = t0 * qRight, b.s1 = b.s0, b.t1 = b.t0;
        c.s0 = s1 * qRight, c.t0 = t1 * qRight, c.s1 = c.s0, c.t1 = c.t0;
        d.s0 = s0 * qLeft, d.t0 = t1 * qLeft, d.s1 = d.s0, d.t1 = d.t0;
        grDrawTriangle(&a, &b, &c);
        grDrawTriangle(&a, &c, &d);
    }

    // Texel bytes of the latest Load.
    std::vector<uint8_t> m_a_uc;
};

// Puts the low byte first, the order in which 16-bit texels lie in memory.
std::vector<uint8_t> Le16(std::initializer_list<uint16_t> a_uw)
{
    std::vector<uint8_t> a_uc;
    for (uint16_t uw : a_uw) a_uc.insert(a_uc.end(), {uint8_t(uw & 0xFF), uint8_t(uw >> 8)});
    return a_uc;
}

TEST_F(SwGlideTexture, MemoryRequiredSumsTheLevels)
{
    struct Case {
        GrLOD_t lSmall, lLarge;
        GrAspectRatio_t lAspect;
        GrTextureFormat_t lFormat;
        FxU32 ulBytes;
    };
    // Sizes are given as powers of two: level 8 is 256 texels, so 565 takes 256 * 256 * 2 = 131072
    // bytes, and all levels down to 0 take 87381 * 2 = 174762. With 8:1 the short side stops at 1:
    // 8192 + 2048 + 512 + 128 + 32 + 8 + 4 + 2 + 1 = 10927.
    constexpr Case k_aCases[] = {
        {8, 8, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, 131072},
        {0, 8, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, 174762},
        {0, 8, GR_ASPECT_LOG2_8x1, GR_TEXFMT_P_8, 10927},
        {0, 8, GR_ASPECT_LOG2_1x8, GR_TEXFMT_INTENSITY_8, 10927},
        {2, 5, -1, GR_TEXFMT_AP_88, 2 * (32 * 16 + 16 * 8 + 8 * 4 + 4 * 2)},
        {5, 2, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, 0}, // levels the wrong way round
        {0, 9, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, 0},
        {0, 8, GR_ASPECT_LOG2_1x1, 7, 0}, // unknown format
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(grTexCalcMemRequired(c.lSmall, c.lLarge, c.lAspect, c.lFormat), c.ulBytes)
            << c.lSmall << " " << c.lLarge << " " << c.lAspect;
}

TEST_F(SwGlideTexture, FormatsWidenByBitReplication)
{
    uint32_t a_ulPalette[256] = {};
    a_ulPalette[3] = 0x00123456;
    a_ulPalette[7] = 0xFF0A0B0C; // top byte ignored
    grTexDownloadTable(GR_TEXTABLE_PALETTE, a_ulPalette);
    struct Case {
        const char* szName;
        GrTextureFormat_t lFormat;
        std::vector<uint8_t> a_ucTexel; // one 1x1 texture
        uint16_t uwExpected;
    };
    // A 4-bit value is repeated: 0xF8C4 has red 8, green 12 and blue 4, which widen to 0x88, 0xCC
    // and 0x44, or 136, 204 and 68. In 0x8007 the low byte is the palette index 7 and the high
    // byte the alpha.
    const Case k_aCases[] = {
        {"565", GR_TEXFMT_RGB_565, Le16({0x07E0}), Rgb565(0, 255, 0)},
        {"4444", GR_TEXFMT_ARGB_4444, Le16({0xF8C4}), Rgb565(136, 204, 68)},
        {"8-bit palette", GR_TEXFMT_P_8, {3}, Rgb565(0x12, 0x34, 0x56)},
        {"alpha and palette", GR_TEXFMT_AP_88, Le16({0x8007}), Rgb565(0x0A, 0x0B, 0x0C)},
        {"intensity", GR_TEXFMT_INTENSITY_8, {0x40}, Rgb565(0x40, 0x40, 0x40)},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        Load(GR_TMU0, 0, 0, c.lFormat, c.a_ucTexel);
        // Coordinates run from 0 to 256 across a square texture whatever its size, so this covers
        // the single texel once.
        TexQuad(0, 0, 4, 4, 0, 0, 256, 256);
        EXPECT_EQ(Back(1, 1), c.uwExpected);
    }
    // A 565 key texel is exactly 0xFF00FF once widened: the mask key hits it.
    grChromakeyMode(GR_CHROMAKEY_ENABLE);
    grChromakeyValue(0xFF00FF);
    grBufferClear(0, 0, 0xFFFF);
    // Three of the four texels have the key colour. The top right one has blue 30, which widens to
    // 247 and so misses the key.
    Load(GR_TMU0, 1, 1, GR_TEXFMT_RGB_565, Le16({0xF81F, 0xF81E, 0xF81F, 0xF81F}));
    TexQuad(0, 0, 4, 4, 0, 0, 256, 256);
    EXPECT_EQ(Back(0, 0), 0);
    EXPECT_EQ(Back(3, 0), 0xF81E);
    // Each texel covers 2 x 2 pixels, so three rejected texels make 12.
    EXPECT_EQ(Get1(GR_STATS_PIXELS_CHROMA_FAIL), 12);
}

TEST_F(SwGlideTexture, WrapClampAndPerspective)
{
    // Two texels across: red then blue.
    Load(GR_TMU0, 1, 1, GR_TEXFMT_RGB_565, Le16({0xF800, 0x001F, 0xF800, 0x001F}));
    const uint16_t uwRed = 0xF800, uwBlue = 0x001F;
    // s from -256 to 512 over 12 pixels: wrap repeats, clamp holds the ends.
    TexQuad(0, 0, 12, 2, -256, 0, 512, 256);
    // A pixel advances s by 64 and a texel is 128 wide. Pixel 0 samples s = -224, which wraps to
    // 32 and is red; pixel 3 samples -32, which wraps to 224 and is blue; pixel 5 samples 96, red
    // again.
    EXPECT_EQ(Back(0, 0), uwRed);
    EXPECT_EQ(Back(3, 0), uwBlue);
    EXPECT_EQ(Back(5, 0), uwRed);
    grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_CLAMP, GR_TEXTURECLAMP_CLAMP);
    TexQuad(0, 0, 12, 2, -256, 0, 512, 256);
    EXPECT_EQ(Back(0, 0), uwRed);
    // The same s = -32 is now held at 0 and shows the first texel, while pixel 11 at s = 480 is
    // held at the last.
    EXPECT_EQ(Back(3, 0), uwRed);
    EXPECT_EQ(Back(11, 0), uwBlue);

    // w 1 on the left, 4 on the right: the texel edge (s = 128) lands at
    // x = 204.8, not at the middle of the screen span.
    TexQuad(0, 10, 256, 12, 0, 0, 256, 256, 1.0f, 0.25f);
    // s*q is x/4 and q is 1 - 0.75x/256, so s reaches 128 where 0.625x = 128, at x = 204.8.
    // Without the division by q the change would come at x = 128, and these two pixels would be
    // blue.
    EXPECT_EQ(Back(150, 10), uwRed);
    EXPECT_EQ(Back(203, 10), uwRed);
    EXPECT_EQ(Back(206, 10), uwBlue);

    // Bilinear filtering blends neighbours half way between texel centres.
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    TexQuad(0, 20, 256, 22, 0, 0, 256, 256);
    // This pixel samples s = 127.5, almost half way between the texel centres at 64 and 192, so
    // red and blue should each be near 15 of 31.
    const uint16_t uwMid = Back(127, 20);
    EXPECT_GT(uwMid >> 11, 10);
    EXPECT_GT(uwMid & 0x1F, 10);
}

TEST_F(SwGlideTexture, MipLevelFollowsTheTexelStep)
{
    // Level 1 (2x2) red, level 0 (1x1) green.
    Load(GR_TMU0, 0, 1, GR_TEXFMT_RGB_565, Le16({0xF800, 0xF800, 0xF800, 0xF800, 0x07E0}));
    // Nearest takes one whole level instead of mixing two, so each pixel is plainly red or green.
    grTexMipMapMode(GR_TMU0, GR_MIPMAP_NEAREST, FXFALSE);
    // s advances 16 a pixel, an eighth of a level 1 texel, so the larger level is used.
    TexQuad(0, 0, 16, 16, 0, 0, 256, 256); // magnified
    EXPECT_EQ(Back(5, 5), 0xF800);
    // 512 over two pixels is 256 a pixel, or two texels of the 2x2 level. That is one level down,
    // to the 1x1 texel.
    TexQuad(20, 0, 22, 2, 0, 0, 512, 512); // two texels a pixel
    EXPECT_EQ(Back(20, 0), 0x07E0);
    // The step alone asks for one level down; with the bias that becomes 1 - 1.5 = -0.5, which
    // leads back to the larger level.
    grTexLodBiasValue(GR_TMU0, -1.5f);
    TexQuad(20, 0, 22, 2, 0, 0, 512, 512);
    EXPECT_EQ(Back(20, 0), 0xF800);
}

TEST_F(SwGlideTexture, SecondUnitFeedsTheFirst)
{
    Load(GR_TMU1, 0, 0, GR_TEXFMT_RGB_565, Le16({0x001F}));
    // Unit 0 now passes on its other input, the output of unit 1. It has no texture of its own in
    // this test.
    grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_FUNCTION_SCALE_OTHER,
                 GR_COMBINE_FACTOR_ONE, FXFALSE, FXFALSE);
    TexQuad(0, 0, 4, 4, 0, 0, 256, 256);
    EXPECT_EQ(Back(1, 1), 0x001F);
    // A download that does not fit the unit is refused.
    std::vector<uint8_t> a_uc = Le16({0xFFFF});
    GrTexInfo st = {0, 0, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, a_uc.data()};
    // One byte is left at this address, but the texel needs two.
    grTexDownloadMipMap(GR_TMU1, grTexMaxAddress(GR_TMU1) - 1, GR_MIPMAPLEVELMASK_BOTH, &st);
    grTexSource(GR_TMU1, grTexMaxAddress(GR_TMU1) - 1, GR_MIPMAPLEVELMASK_BOTH, &st);
    TexQuad(0, 0, 4, 4, 0, 0, 256, 256);
    // Black, so neither the refused white texel nor the blue one loaded before is shown.
    EXPECT_EQ(Back(1, 1), 0);
}

} // namespace

// A program stopped from outside leaves its last frame: each swap replaces
// the named file whole with the frame just shown, nothing left aside.
TEST_F(SwGlide, EachSwapLeavesTheLastFrameShownInTheNamedFile)
{
    TempDir stDir;
    const std::string szLast = (stDir / "last.ppm").string();
    // Set before the window opens, so that it holds for the whole session.
    ASSERT_EQ(setenv("DASHMOOR_SWGLIDE_DUMP_LAST", szLast.c_str(), 1), 0);
    Open();
    for (uint32_t ulColour : {0xFF0000u, 0x0000FFu}) {
        grBufferClear(ulColour, 0, 0xFFFF);
        grBufferSwap(1);
        // Read after each swap and not just at the end, because the file has to be complete every
        // time.
        const std::string szData = fn_szReadWholeFile(szLast);
        const std::string szHeader = "P6\n640 480\n255\n";
        ASSERT_EQ(szData.size(), szHeader.size() + 640u * 480u * 3u);
        const std::string szFirst = szData.substr(szHeader.size(), 3);
        EXPECT_EQ(szFirst, ulColour == 0xFF0000u ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3));
        // Nothing may remain under the .part name once the swap has returned.
        EXPECT_TRUE(fn_szReadWholeFile(szLast + ".part").empty());
    }
    unsetenv("DASHMOOR_SWGLIDE_DUMP_LAST");
}

// A whole program's test picks the presented frames it wants written: a
// range, open or closed, every Nth of it; a bad pick keeps the first four.
TEST(SwapPick, RangesAndStepsPickTheirFrames)
{
    struct tdstCase {
        const char* szPick;
        bool bParsed;
        std::vector<uint32_t> a_ulPicked; // of frames 1..12
    };
    // "3-/4" starts at 3 and takes every fourth frame: 3, 7, 11. Refused are a start or step of 0,
    // an end before the start, a missing dash, start or step, trailing text, and an end beyond 32
    // bits.
    const tdstCase a_stCases[] = {
        {"1-4", true, {1, 2, 3, 4}},
        {"10-", true, {10, 11, 12}},
        {"3-/4", true, {3, 7, 11}},
        {"2-9/3", true, {2, 5, 8}},
        {"5-5", true, {5}},
        {"", false, {1, 2, 3, 4}},
        {"0-3", false, {1, 2, 3, 4}},
        {"5-4", false, {1, 2, 3, 4}},
        {"1-3/0", false, {1, 2, 3, 4}},
        {"1-3/", false, {1, 2, 3, 4}},
        {"7", false, {1, 2, 3, 4}},
        {"-3", false, {1, 2, 3, 4}},
        {"1-3x", false, {1, 2, 3, 4}},
        {"1-99999999999", false, {1, 2, 3, 4}},
    };
    for (const tdstCase& c : a_stCases) {
        SCOPED_TRACE(c.szPick);
        // A new object for each case, so a refused text is seen to leave the default pick and not
        // the previous case's.
        w32::tdstSwapPick stPick;
        EXPECT_EQ(w32::fn_bParseSwapPick(c.szPick, stPick), c.bParsed);
        std::vector<uint32_t> a_ulPicked;
        // Frames are numbered from 1.
        for (uint32_t ul = 1; ul <= 12; ++ul)
            if (stPick.fn_bPicks(ul)) a_ulPicked.push_back(ul);
        EXPECT_EQ(a_ulPicked, c.a_ulPicked);
    }
}

TEST_F(SwGlide, PresentedFramesThePickNamesAreWritten)
{
    TempDir stDir;
    setenv("DASHMOOR_SWGLIDE_DUMP", stDir.path().c_str(), 1);
    // Both variables are set before Open; twelve swaps then offer frames 3, 7 and 11.
    setenv("DASHMOOR_DUMP_SWAPS", "3-/4", 1);
    Open();
    for (int i = 0; i < 12; ++i) {
        grBufferClear(GrColor_t(8 * i), 0, 0xFFFF); // ARGB: blue 8i
        grBufferSwap(0);
    }
    unsetenv("DASHMOOR_SWGLIDE_DUMP");
    unsetenv("DASHMOOR_DUMP_SWAPS");
    std::vector<std::string> a_szWritten;
    for (const auto& stEntry : std::filesystem::directory_iterator(stDir.path()))
        a_szWritten.push_back(stEntry.path().filename().string());
    // A directory is listed in no fixed order. Sorting by text puts swap-11 before swap-3, and the
    // expected list follows that.
    std::sort(a_szWritten.begin(), a_szWritten.end());
    EXPECT_EQ(a_szWritten, (std::vector<std::string>{"swap-11.ppm", "swap-3.ppm", "swap-7.ppm"}));
    // Each holds its own frame: frame n was cleared to blue 8(n-1).
    const std::string szHeader = "P6\n640 480\n255\n";
    for (int iFrame : {3, 7, 11}) {
        const std::string szData = fn_szReadWholeFile(stDir / ("swap-" + std::to_string(iFrame) + ".ppm"));
        ASSERT_EQ(szData.size(), szHeader.size() + 640u * 480u * 3u);
        // Frame 7 was cleared to blue 48, which is 6 in five bits and widens to (6 << 3) | (6 >>
        // 2) = 49. The byte checked is the third of the first pixel, its blue.
        const uint32_t b5 = uint32_t(8 * (iFrame - 1)) >> 3;
        EXPECT_EQ(uint8_t(szData[szHeader.size() + 2]), uint8_t((b5 << 3) | (b5 >> 2))) << iFrame;
    }
}


// A board fills the screen unless the machine folder's DMR.INI asks for a
// window with WINDOWED=1; anything else, or no such file, is full screen.
TEST_F(SwGlide, TheWindowIsFullScreenUnlessTheMachinesSettingsAskForAWindow)
{
    // The last case has the right line in the wrong section, so the section must count as well;
    // "yes" shows that no other value than 1 is taken.
    const struct {
        const char* szIni;   // null: no DMR.INI
        bool bFullScreen;
    } a_stCases[] = {{nullptr, true}, {"[GRAPHICS]\r\nWINDOWED=0\r\n", true}, {"[GRAPHICS]\r\nWINDOWED=1\r\n", false},
                     {"[GRAPHICS]\r\nWINDOWED=yes\r\n", true}, {"[OTHER]\r\nWINDOWED=1\r\n", true}};
    for (const auto& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szIni ? stCase.szIni : "(no DMR.INI)");
        // Made anew for each case, so settings written for one do not reach the next.
        MachineDir stMachine;
        if (stCase.szIni) stMachine.dir().write("DMR.INI", stCase.szIni);
        // Records what it is asked. The test keeps its own share of it and can read the record
        // after the backend has been removed.
        auto pHost = std::make_shared<tdstFullScreenHost>();
        w32::fn_vSetHostBackend(pHost);
        grGlideInit();
        grSstSelect(0);
        // Window 7, unlike the 1 used elsewhere, so the recorded handle must have come from this
        // call.
        const GrContext_t hContext = grSstWinOpen(7, GR_RESOLUTION_640x480, 0, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1);
        ASSERT_NE(hContext, 0u);
        grSstWinClose(hContext);
        grGlideShutdown();
        w32::fn_vSetHostBackend(nullptr);
        // Opening one window has to ask the host exactly once, in a window as well as full screen.
        ASSERT_EQ(pHost->a_stAsked.size(), 1u);
        EXPECT_EQ(pHost->a_stAsked[0].first, reinterpret_cast<HWND>(7));
        EXPECT_EQ(pHost->a_stAsked[0].second, stCase.bFullScreen);
    }
}
