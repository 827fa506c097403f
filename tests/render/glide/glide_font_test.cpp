// Bitmap-font text and 2D quads of the Glide 3 renderer, on its core with
// the glyph texture put straight into the slot table.
#include "falcon_core_fixture.h"

namespace {

class FalconFont : public FalconCoreTest {
protected:
    void SetUp() override
    {
        FalconCoreTest::SetUp();
        Open();
        Start();
        // One white 16x16 texture in slot 0; glyphs A (10x16) and B (12x16) use it.
        m_a_uwWhite.assign(16 * 16, 0xFFFF);
        GrTexInfo stInfo{4, 4, 0, GR_TEXFMT_RGB_565, m_a_uwWhite.data()};
        grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &stInfo);
        m_stDescriptor.lRight = m_stDescriptor.lBottom = 15;
        m_stDescriptor.ulFlags = 1 | k_ulTexHoldsSlot;
        fn_vPlaceTextureSlot(0, {&m_stDescriptor, 0, 0, -1, stInfo});
        m_st.InitDesSpriteDll(&m_stA, &m_stDescriptor, 0, 0, 9, 15);
        m_st.InitDesSpriteDll(&m_stB, &m_stDescriptor, 0, 0, 11, 15);
    }
    // Columns lit on a row, as [first, last] runs.
    static std::vector<std::pair<int, int>> Runs(int32_t y)
    {
        std::vector<std::pair<int, int>> a;
        for (int32_t x = 0; x < 640; ++x)
            if (Back(x, y) != 0) {
                if (!a.empty() && a.back().second == x - 1) a.back().second = x;
                else a.emplace_back(x, x);
            }
        return a;
    }
    using Runs_t = std::vector<std::pair<int, int>>;

    std::vector<uint16_t> m_a_uwWhite;
    tdstTextureDescriptor m_stDescriptor{};
    tdstDesSprite m_stA{}, m_stB{};
    tdstDesSprite* m_a_p_stGlyph[3] = {&m_stA, &m_stB, nullptr};
    tdstPolice m_stFont{'A', 'C', m_a_p_stGlyph};
};

TEST_F(FalconFont, AlignmentsPlaceGlyphsOnTheBaseline)
{
    struct Case {
        int32_t lAlign, lX;
        const char* szText;
        int32_t lShift, lResult;
        Runs_t aRuns; // on the row just above the baseline
    };
    const Case k_aCases[] = {
        {2, 100, "AB", 0, 78, {{78, 99}}},
        {3, 320, "AAAAA", 0, 345, {{295, 344}}},
        {1, 10, "A BC", 0, 48, {{10, 19}, {36, 47}}},
        {1, 10, "A B", 1, 29, {{10, 14}, {23, 28}}},
        {0, 200, "AB", 0, 200, {{200, 211}}},
        {2, 100, "A B", 0, 62, {{62, 71}, {88, 99}}},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szText);
        grBufferClear(0, 0, 0xFFFF);
        int32_t lResult = -1;
        Frame(nullptr, [&] { lResult = m_st.fn_vDisplayForGrndPolice(&m_stFont, c.lX, 50, c.lAlign, c.szText, 255.0f, c.lShift); });
        EXPECT_EQ(lResult, c.lResult);
        EXPECT_EQ(Runs(49), c.aRuns);
        const int32_t lTop = 50 - (16 >> c.lShift);
        EXPECT_EQ(Runs(lTop), c.aRuns);
        EXPECT_TRUE(Runs(lTop - 1).empty());
        EXPECT_TRUE(Runs(50).empty());
    }
    EXPECT_EQ(m_st.fn_vDisplayForGrndPolice(nullptr, 5, 5, 1, "A", 255.0f, 0), 0);
}

TEST_F(FalconFont, RotatedTextStopsAtAGlyphCutAway)
{
    Frame(nullptr, [&] { m_st.fn_vDisplayForGrndPoliceRot(&m_stFont, 10, 100, 0, 0, "AB", 0, 65536, 0xFFFFFFFF); });
    EXPECT_EQ(Runs(105), (Runs_t{{10, 31}}));
    EXPECT_TRUE(Runs(99).empty());
    EXPECT_FALSE(Runs(115).empty());
    EXPECT_TRUE(Runs(116).empty());

    // The space puts B wholly past the right edge: the text ends there and
    // the A after it is never drawn.
    grBufferClear(0, 0, 0xFFFF);
    Frame(nullptr, [&] { m_st.fn_vDisplayForGrndPoliceRot(&m_stFont, 628, 100, 0, 0, "A BA", 0, 65536, 0xFFFFFFFF); });
    EXPECT_EQ(Runs(105), (Runs_t{{628, 637}}));

    // Upside down about the pivot (5, 8): the corners (-10, -16)..(0, 0)
    // turn to (0, 0)..(10, 16) and move by the pen plus half the glyph.
    grBufferClear(0, 0, 0xFFFF);
    Frame(nullptr,
          [&] { m_st.fn_vDisplayForGrndPoliceRot(&m_stFont, 300, 300, 5, 8, "A", 180 * 65536, 65536, 0xFFFFFFFF); });
    EXPECT_EQ(Runs(310), (Runs_t{{305, 314}}));
    EXPECT_TRUE(Runs(307).empty());
    EXPECT_FALSE(Runs(323).empty());
}

TEST_F(FalconFont, LetterboxMapsTextIntoTheBand)
{
    tdstViewport stView = m_stView;
    stView.ulFlags = k_ulViewLast | k_ulViewLetterbox;
    m_st.Affichage3D(&stView, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); // letterbox from now on
    s_fn2D = [&] { m_st.fn_vDisplayForGrndPolice(&m_stFont, 10, 100, 1, "A", 255.0f, 0); };
    m_st.Affichage3D(&stView, nullptr, nullptr, nullptr, nullptr, nullptr, Run2D);
    // Rows 84..99 at y x 0.7504 + 59.78: 122.8 .. 134.8.
    const tdstSwGlideFrame& st = fn_rSwGlidePresentedFrame();
    auto Lit = [&](int32_t x, int32_t y) { return st.a_uwPixels[size_t(y * 640 + x)] != 0; };
    EXPECT_TRUE(Lit(12, 123));
    EXPECT_TRUE(Lit(12, 134));
    EXPECT_FALSE(Lit(12, 122));
    EXPECT_FALSE(Lit(12, 135));
    EXPECT_FALSE(Lit(12, 90));
}

TEST_F(FalconFont, QuadsNeedFourPixelsEachWayAndDrawByTheirKind)
{
    auto Quad = [](uint32_t ulFlags, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        tdstPoliceQuad st{};
        st.ulFlags = ulFlags;
        const int32_t a_lXY[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int32_t k = 0; k < 4; ++k) {
            st.a_stCorner[k] = {a_lXY[k][0], a_lXY[k][1], 255, 0, 0, 255, float(k & 1) * 256.0f, float(k >> 1) * 256.0f};
        }
        st.lTextureSlot = 0;
        return st;
    };
    struct Case {
        uint32_t ulFlags;
        int32_t x1, y1;
        uint16_t uwCentre;
    };
    const Case k_aCases[] = {
        {2, 13, 20, 0},                       // 3 wide: not drawn
        {2, 14, 20, fn_uwRgb565(255, 0, 0)}, // 4 wide: drawn, vertex colour
        {4 | (1u << 27), 30, 30, 0xFFFF},    // textured
        {3, 30, 30, 0},                       // no such kind
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.ulFlags);
        grBufferClear(0, 0, 0xFFFF);
        tdstPoliceQuad st = Quad(c.ulFlags, 10, 10, c.x1, c.y1);
        Frame(nullptr, [&] { m_st.fn_vDisplayPoliceQuadrilatere(&st); });
        EXPECT_EQ(Back(11, 12), c.uwCentre);
    }
}

// A quad or a rotated glyph cut at the screen's edge keeps its colour and
// its alpha up to the window's last column and row, which are drawn.
TEST_F(FalconFont, CutQuadsAndGlyphsKeepTheirColourToTheEdge)
{
    auto Quad = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g, int32_t b, int32_t a) {
        tdstPoliceQuad st{};
        st.ulFlags = 2;
        const int32_t a_lXY[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int32_t k = 0; k < 4; ++k) st.a_stCorner[k] = {a_lXY[k][0], a_lXY[k][1], r, g, b, a, 0.0f, 0.0f};
        return st;
    };
    struct Case {
        const char* szName;
        tdstPoliceQuad stQuad;
        int32_t lRow;                  // the cut runs across it
        std::vector<int32_t> a_lColumns;
        uint16_t uwColour;             // over black
        bool bAlongColumn = false;     // the cut is the bottom edge: lRow is a column
    };
    const Case k_aCases[] = {
        {"white, cut right", Quad(560, 100, 720, 200, 255, 255, 255, 255), 150, {561, 600, 630, 638, 639}, 0xFFFF},
        {"red at half alpha, cut right", Quad(560, 100, 720, 200, 255, 0, 0, 128), 150, {561, 630, 639},
         fn_uwRgb565(128, 0, 0)},
        {"green, cut at the bottom", Quad(100, 400, 200, 560, 0, 255, 0, 255), 150, {401, 450, 478, 479},
         fn_uwRgb565(0, 255, 0), true},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        grBufferClear(0, 0, 0xFFFF);
        tdstPoliceQuad st = c.stQuad;
        Frame(nullptr, [&] { m_st.fn_vDisplayPoliceQuadrilatere(&st); });
        for (int32_t lAt : c.a_lColumns) {
            SCOPED_TRACE(lAt);
            EXPECT_EQ(c.bAlongColumn ? Back(c.lRow, lAt) : Back(lAt, c.lRow), c.uwColour);
        }
    }

    // Cut at the corner, both edges at once: white to the last pixel.
    grBufferClear(0, 0, 0xFFFF);
    tdstPoliceQuad stCorner = Quad(600, 470, 700, 600, 255, 255, 255, 255);
    Frame(nullptr, [&] { m_st.fn_vDisplayPoliceQuadrilatere(&stCorner); });
    for (const auto& [x, y] : {std::pair{601, 471}, std::pair{639, 471}, std::pair{601, 479}, std::pair{639, 479}})
        EXPECT_EQ(Back(x, y), 0xFFFF) << x << "," << y;

    // A white glyph at half alpha, at 635, runs past the right edge:
    // columns 635..639 are the same grey, the last one too.
    grBufferClear(0, 0, 0xFFFF);
    Frame(nullptr, [&] { m_st.fn_vDisplayForGrndPoliceRot(&m_stFont, 635, 100, 0, 0, "A", 0, 65536, 0x80FFFFFF); });
    EXPECT_EQ(Runs(105), (Runs_t{{635, 639}}));
    for (int32_t x = 635; x <= 639; ++x) EXPECT_EQ(Back(x, 105), fn_uwRgb565(128, 128, 128)) << x;
}

} // namespace
