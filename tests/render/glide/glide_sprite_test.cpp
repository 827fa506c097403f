// 3D sprites and streaks of the Glide 3 renderer, on its core with their
// texture put straight into the slot table.
#include "falcon_core_fixture.h"

namespace {

// Draws sprites and streaks through the renderer's core and checks the pixels left in the back
// buffer. A test sets the near and far distances in m_stView, fills a sprite with Sprite() and
// hands it to Draw() with its points. Draw() projects the points and displays the sprites inside
// one frame, after which the test reads single pixels or the brightest green. Coordinates are
// 16.16 fixed point, so k_lOne is 1.0.
constexpr int32_t k_lOne = 65536;

class FalconSprites : public FalconCoreTest {
protected:
    void SetUp() override
    {
        FalconCoreTest::SetUp();
        Open();
        Start();
        m_stView.lNear = 2 * k_lOne;
    }
    // Projects the points, then draws the sprites (or streaks) in one view.
    void Draw(std::vector<tdstVertex3D> a_stPoints, tdstSprite3D* p_stSprites, int32_t lCount,
              std::function<void()> fnAfter = nullptr)
    {
        // The points must be projected before the sprites are displayed, both within one frame.
        // fnAfter runs last but still inside the frame, so it sees the buffer before the scene is
        // closed.
        Frame([&] {
            tdstProjectionParams st{};
            st.lCount = int32_t(a_stPoints.size());
            st.p_stVertices = a_stPoints.data();
            // Unit rows with everything else zero leave the points unchanged, so a test gives them
            // directly in view space.
            st.stRowX = {k_lOne, 0, 0};
            st.stRowY = {0, k_lOne, 0};
            st.stRowZ = {0, 0, k_lOne};
            st.lFlags = 7;
            m_st.ComputeProjections(st);
            m_st.fn_vDisplaySprites3D(p_stSprites, lCount, 0);
            if (fnAfter) fnAfter();
        });
    }
    // Green and blue stay zero from the initialisation, so an opaque sprite is pure red. Slot -1
    // means no texture.
    static tdstSprite3D Sprite(uint32_t ulFlags, float fSize, float fAlpha = 255.0f)
    {
        tdstSprite3D st{};
        st.fSizeX = st.fSizeY = fSize;
        for (int32_t k = 0; k < 5; ++k) {
            st.a_fRed[k] = 255.0f;
            st.a_fAlpha[k] = fAlpha;
        }
        st.a_fAlpha[0] = fAlpha;
        st.lTextureSlot = -1;
        st.ulFlags = ulFlags;
        return st;
    }
    static int32_t MaxGreen()
    {
        const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_BACKBUFFER);
        int32_t lMax = 0;
        // Green sits in bits 5 to 10, so the result runs from 0 to 63: 0x07E0 gives 63.
        for (uint16_t uw : st.a_uwPixels) lMax = std::max(lMax, int32_t((uw >> 5) & 0x3F));
        return lMax;
    }
};

TEST_F(FalconSprites, SpritesAreCulledByDepthAlphaSizeAndKind)
{
    constexpr uint32_t k_ulScreen = k_ulSpriteScreenUnits;
    struct Case {
        const char* szName;
        int32_t lZ;
        uint32_t ulFlags;
        float fSize, fAlpha;
        bool bDrawn;
    };
    // In screen units the size is half the side: 0.5 makes one pixel and is dropped, 1.0 makes two
    // by two and is drawn. The world-size row lacks that flag, so its 0.1 is scaled by the
    // projection.
    const Case k_aCases[] = {
        {"at near", 2 * k_lOne, 1 | k_ulScreen, 4.0f, 255.0f, true},
        {"one unit nearer", k_lOne, 1 | k_ulScreen, 4.0f, 255.0f, false},
        {"invisible", 4 * k_lOne, 1 | k_ulScreen, 4.0f, 0.0f, false},
        {"one square pixel", 4 * k_lOne, 1 | k_ulScreen, 0.5f, 255.0f, false},
        {"two by two", 4 * k_lOne, 1 | k_ulScreen, 1.0f, 255.0f, true},
        {"kind 3", 4 * k_lOne, 3 | k_ulScreen, 4.0f, 255.0f, false},
        {"kind 5", 4 * k_lOne, 5 | k_ulScreen, 4.0f, 255.0f, false},
        {"textured without slot", 4 * k_lOne, 4 | k_ulScreen, 4.0f, 255.0f, false},
        {"world size", 4 * k_lOne, 1, 0.1f, 255.0f, true},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        // Without the clear, red left by an earlier case would count as drawn.
        grBufferClear(0, 0, 0xFFFF);
        tdstSprite3D st = Sprite(c.ulFlags, c.fSize, c.fAlpha);
        Draw({{0, 0, c.lZ}}, &st, 1);
        EXPECT_EQ(LitPixels() > 0, c.bDrawn);
        if (c.bDrawn) {
            EXPECT_EQ(Back(320, 240), fn_uwRgb565(255, 0, 0));
        }
    }
}

// A sprite over the screen's corner is cut at the window's far edges: its
// colour reaches the last column and row.
TEST_F(FalconSprites, SpriteCutAtTheCornerFillsTheLastColumnAndRow)
{
    tdstSprite3D st = Sprite(1 | k_ulSpriteScreenUnits, 40.0f);
    // Centred near (625, 465), 80 pixels across: it overhangs both edges.
    Draw({{-172590, -127320, 4 * k_lOne}}, &st, 1);
    for (const auto& [x, y] : {std::pair{625, 465}, std::pair{639, 465}, std::pair{625, 479}, std::pair{639, 479}})
        EXPECT_EQ(Back(x, y), fn_uwRgb565(255, 0, 0)) << x << "," << y;
}

TEST_F(FalconSprites, TransparentSpritesWaitForTheEndOfTheScene)
{
    tdstSprite3D st = Sprite(1 | k_ulSpriteTransparent | k_ulSpriteScreenUnits, 4.0f);
    // Starts as a value neither check expects, so a callback that never ran fails the test.
    uint16_t uwDuringScene = 0xFFFF;
    Draw({{0, 0, 4 * k_lOne}}, &st, 1, [&] { uwDuringScene = Back(320, 240); });
    EXPECT_EQ(uwDuringScene, 0);
    EXPECT_EQ(Back(320, 240), fn_uwRgb565(255, 0, 0));
    // Drawn at once with bit 7.
    grBufferClear(0, 0, 0xFFFF);
    st.ulFlags |= k_ulSpriteAtOnce;
    Draw({{0, 0, 4 * k_lOne}}, &st, 1, [&] { uwDuringScene = Back(320, 240); });
    EXPECT_EQ(uwDuringScene, fn_uwRgb565(255, 0, 0));
}

TEST_F(FalconSprites, SubdividedSpriteMirrorsItsTextureIntoFourQuadrants)
{
    // 64x64 texture: left half red, right half blue.
    std::vector<uint16_t> a_uw(64 * 64);
    for (int32_t i = 0; i < 64 * 64; ++i) a_uw[size_t(i)] = (i % 64) < 32 ? 0xF800 : 0x001F;
    GrTexInfo stInfo{6, 6, 0, GR_TEXFMT_RGB_565, a_uw.data()};
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &stInfo);
    tdstTextureDescriptor stDescriptor{};
    stDescriptor.lRight = stDescriptor.lBottom = 63;
    fn_vPlaceTextureSlot(0, {&stDescriptor, 0, 0, -1, stInfo});
    // Half size 32 covers columns 288 to 351. Each 32-pixel quadrant holds the whole 64-texel
    // texture, so column 291 samples about texel 7 (red) and 317 about texel 59 (blue).
    tdstSprite3D st = Sprite(4 | k_ulSpriteSubdivided | k_ulSpriteScreenUnits, 32.0f);
    // White vertices let the texture's colours through unchanged.
    for (int32_t k = 0; k < 5; ++k) st.a_fGreen[k] = st.a_fBlue[k] = 255.0f;
    st.lTextureSlot = 0;
    Draw({{0, 0, 4 * k_lOne}}, &st, 1);
    for (const int32_t y : {212, 268}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(Back(291, y), 0xF800); // outer columns: the texture's left side
        EXPECT_EQ(Back(348, y), 0xF800);
        EXPECT_EQ(Back(317, y), 0x001F); // next to the centre: its right side
        EXPECT_EQ(Back(322, y), 0x001F);
    }
}

TEST_F(FalconSprites, StreaksFadeWithDistanceAndNeedBothEndsInside)
{
    m_stView.lNear = k_lOne;
    m_stView.lFar = 100 * k_lOne;
    struct Case {
        const char* szName;
        tdstVertex3D stApex, stBase;
        int32_t lMaxGreen; // 200 x alpha / 255 in the 6-bit field; -1 not drawn
    };
    // The second row is the first scaled by eight, so both have the same outline on screen and
    // differ only in alpha. They expect 50 >> 2 = 12 and 6 >> 2 = 1.
    const Case k_aCases[] = {
        {"base at near", {0, 4 * k_lOne / 10, 4 * k_lOne}, {0, 0, k_lOne}, (200 * 64 / 255) >> 2},
        {"base eight times as far", {0, 32 * k_lOne / 10, 32 * k_lOne}, {0, 0, 8 * k_lOne}, (200 * 8 / 255) >> 2},
        {"base beyond far", {0, 4 * k_lOne / 10, 4 * k_lOne}, {0, 0, 200 * k_lOne}, -1},
        {"apex off the screen", {0, 4 * k_lOne, 2 * k_lOne}, {0, 0, k_lOne}, -1},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        grBufferClear(0, 0, 0xFFFF);
        // With no sprite array, the count of 1 asks for one streak, taken from the two projected
        // points: apex first, then base.
        Draw({c.stApex, c.stBase}, nullptr, 1);
        if (c.lMaxGreen < 0) {
            EXPECT_EQ(LitPixels(), 0);
        } else {
            EXPECT_EQ(MaxGreen(), c.lMaxGreen);
        }
    }
}

} // namespace
