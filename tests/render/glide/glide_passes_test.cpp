// The Glide 3 renderer's texture passes, on its core with texture slots put
// straight into the slot table: chroma keys, blending by texture format,
// chrome, the second map and the detail texture of a one-unit board.
#include "falcon_core_fixture.h"
#include "falcon_polygons.h"

namespace {

class FalconPasses : public FalconOnCore<FalconPolygons> {
protected:
    // Starts again on another board.
    void Reinit(const tdstSwGlideBoard& stBoard)
    {
        m_st.ShutDown3DEngine();
        fn_vSwGlideSetBoard(stBoard);
        ASSERT_NE(m_st.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    }

    // An 8x8 texture in slot lSlot (RGB565 unless said); fnTexel gives each texel.
    void Texture(int32_t lSlot, uint32_t ulFlags, uint32_t ulColorKey, const std::function<uint16_t(int, int)>& fnTexel,
                 uint32_t ulStart = 0, int32_t lUnit = 0, int32_t lFormat = GR_TEXFMT_RGB_565, int32_t lDetail = -1)
    {
        std::vector<uint16_t>& a_uw = m_a_a_uwTexels.emplace_back(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) a_uw[size_t(y * 8 + x)] = fnTexel(x, y);
        GrTexInfo stInfo{3, 3, 0, lFormat, a_uw.data()};
        grTexDownloadMipMap(lUnit, ulStart, GR_MIPMAPLEVELMASK_BOTH, &stInfo);
        tdstTextureDescriptor& d = m_a_stDescriptors[lSlot];
        d = {};
        d.fDetailScaleS = d.fDetailScaleT = 4.0f;
        d.ulFlags = ulFlags;
        d.ulColorKey = ulColorKey;
        tdstPlacedTextureSlot st;
        st.p_stDescriptor = &d;
        st.lStart = int32_t(ulStart);
        st.lUnit = lUnit;
        st.lDetailSlot = lDetail;
        st.stInfo = stInfo;
        fn_vPlaceTextureSlot(lSlot, st);
    }

    std::deque<std::vector<uint16_t>> m_a_a_uwTexels;
    tdstTextureDescriptor m_a_stDescriptors[8] = {};
};

TEST_F(FalconPasses, ChromaKeyedTexelsLeaveTheBufferUntouched)
{
    // Left half magenta (the key), right half green.
    Texture(0, 1, 0xFFFF00FF, [](int x, int) { return uint16_t(x < 4 ? 0xF81F : 0x07E0); });
    Mesh mBack, m;
    ScreenRect(mBack, 100, 100, 300, 300, 20, k_ulFlat, 0x0000FF);
    ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured | (1u << 4), Mapping(0));
    Frame([&] {
        DrawWorld(mBack);
        DrawWorld(m);
    });
    EXPECT_EQ(Pixel(130, 200), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(270, 200), (Rgb{0, 255, 0}));

    // Without the key bit the same texture paints its magenta, and the key
    // stays off afterwards.
    Mesh mPlain;
    ScreenRect(mPlain, 100, 100, 300, 300, 5, k_ulTextured, Mapping(0));
    Frame([&] { DrawWorld(mPlain); });
    EXPECT_EQ(Pixel(130, 200), (Rgb{255, 0, 255}));

    // An object drawn opaque takes its keyed transparent face opaque and
    // unkeyed; the next keyed face is keyed again.
    Mesh mOpaque, mKeyed;
    ScreenRect(mOpaque, 100, 100, 300, 300, 5, k_ulTextured | (1u << 4) | k_ulTransparent, Mapping(0));
    ScreenRect(mKeyed, 350, 100, 550, 300, 5, k_ulTextured | (1u << 4), Mapping(0));
    Frame([&] {
        DrawWorld(mOpaque, 1u << 1);
        DrawWorld(mKeyed);
    });
    EXPECT_EQ(Pixel(130, 200), (Rgb{255, 0, 255}));
    EXPECT_EQ(Pixel(380, 200), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(520, 200), (Rgb{0, 255, 0}));
}

TEST_F(FalconPasses, TransparentTexturedFacesBlendByTheirTextureFormat)
{
    struct Case {
        const char* szName;
        int32_t lFormat;
        uint16_t uwTexel;
        uint32_t ulAlphaByte;
        Rgb stExpected; // over a white background
    };
    const Case k_aCases[] = {
        // No alpha in the texture and none in the face: the texture
        // multiplies what is there.
        {"multiply", GR_TEXFMT_RGB_565, 0x001F, 0, {0, 0, 255}},
        {"face alpha", GR_TEXFMT_RGB_565, 0x0000, 128, {127, 127, 127}},
        // Texture alpha (a quarter) weighs it.
        {"texture alpha", GR_TEXFMT_ARGB_4444, 0x4000, 0, {191, 191, 191}},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        Texture(0, 1, 0, [&](int, int) { return c.uwTexel; }, 0, 0, c.lFormat);
        Mesh mBack, m;
        ScreenRect(mBack, 100, 100, 300, 300, 20, k_ulFlat, 0xFFFFFF);
        ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured | k_ulTransparent | (c.ulAlphaByte << 8), Mapping(0));
        Frame([&] {
            DrawWorld(m);
            DrawWorld(mBack);
        });
        const Rgb st = Pixel(200, 200);
        EXPECT_NEAR(st.r, c.stExpected.r, 6) << st;
        EXPECT_NEAR(st.g, c.stExpected.g, 6) << st;
        EXPECT_NEAR(st.b, c.stExpected.b, 6) << st;
    }
}

TEST_F(FalconPasses, ChromeAddsItsTextureOverTheCarsOwnPixelsOnly)
{
    // Body texture grey in slot 0 (chrome flag), chrome texture white in slot 1.
    Texture(0, 1u << 7, 0, [](int, int) { return uint16_t(0x4208); });
    Texture(1, 0, 0, [](int, int) { return uint16_t(0xFFFF); }, 0x1000);
    Mesh mWall, m;
    ScreenRect(mWall, 100, 100, 300, 300, 20, k_ulFlat, 0x000080);
    // Car quad at depth 5, Gouraud-textured at full light (level 1024 gives
    // the curve's maximum alpha).
    const tdstVertexColor c = {512, 512, 512};
    const uint16_t a = m.Add(At(150, 150, 5), c), b = m.Add(At(150, 250, 5), c), d = m.Add(At(250, 250, 5), c),
                   e = m.Add(At(250, 150, 5), c);
    m.Quad(a, b, d, e, 6 | k_ulDrawn, Mapping(0));
    m.o.lChromeTexture = 1;
    m.o.a_stChromeAxis[0] = {65536, 0, 0};
    m.o.a_stChromeAxis[1] = {0, 65536, 0};
    fn_vSwGlideEnableCallLog(true);
    Frame([&] {
        DrawWorld(mWall);
        DrawCar(m, 1u << 2);
    });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthBufferFunction(2)"), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawVertexArrayContiguous(5, 4, 56)"), 1u);
    // The car is brighter than its grey texture where chrome was added; the
    // wall around it is untouched.
    const Rgb stCar = Pixel(200, 200);
    EXPECT_GT(stCar.r, 0x42 * 255 / 0xFF + 8) << stCar;
    EXPECT_EQ(Pixel(120, 120), (Rgb{0, 0, 132}));
}

TEST_F(FalconPasses, SecondMapShowsWhereTheCarTextureIsClear)
{
    // Car texture: opaque red on the left, clear on the right, with the
    // second-map flag; the environment texture (unit 1) solid green.
    Texture(0, 1u << 8, 0, [](int x, int) { return uint16_t(x < 4 ? 0xFF00 : 0x0F00); }, 0, 0, GR_TEXFMT_ARGB_4444);
    Texture(1, 1u << 4, 0, [](int, int) { return uint16_t(0x07E0); }, 0, 1);
    Mesh m;
    ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured, Mapping(0));
    m.o.p_stOrientation = &k_stIdentityMatrix;
    m.o.lEnvTexture = 1;
    Frame([&] { DrawCar(m, 1u << 3); });
    EXPECT_EQ(Pixel(130, 200), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(270, 200), (Rgb{0, 255, 0}));
}

TEST_F(FalconPasses, OneUnitBoardDrawsTheDetailTextureFirst)
{
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.lTmuCount = 1;
    b.szHardware = "VOODOO BANSHEE";
    b.ulTextureBytes = 8u << 20;
    Reinit(b);
    m_stView.ulFlags |= k_ulViewLargeTextures;
    // White base multiplied by its mid-grey detail texture.
    Texture(0, 1u << 3, 0, [](int, int) { return uint16_t(0xFFFF); }, 0, 0, GR_TEXFMT_RGB_565, 1);
    Texture(1, 0, 0, [](int, int) { return uint16_t(0x8410); }, 0x1000);
    Mesh m;
    ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured, Mapping(0));
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 4u);
    const Rgb st = Pixel(200, 200);
    EXPECT_NEAR(st.r, 132, 4) << st;
    EXPECT_NEAR(st.g, 130, 4) << st;
    // Blending is off again for the next face.
    const std::vector<std::string>& a_sz = fn_rSwGlideCallLog();
    const auto itLast = std::find_if(a_sz.rbegin(), a_sz.rend(),
                                     [](const std::string& sz) { return sz.rfind("grDrawTriangle(", 0) == 0; });
    const std::vector<std::string> a_szAfter(a_sz.end() - (itLast - a_sz.rbegin()), a_sz.end());
    EXPECT_NE(std::find(a_szAfter.begin(), a_szAfter.end(), "grAlphaBlendFunction(5, 0, 5, 0)"), a_szAfter.end());
}

TEST_F(FalconPasses, TransparentChromeFacesAddTheirChromeAfterTheTransparentList)
{
    Texture(0, 1u << 7, 0, [](int, int) { return uint16_t(0x4208); });
    Texture(1, 0, 0, [](int, int) { return uint16_t(0xFFFF); }, 0x1000);
    Mesh m;
    // An opaque chrome face lit at level 48, then a transparent one at 1024:
    // chrome alpha 1 and 128 by the intensity curve, each from its own light.
    auto fn_vFace = [&](double x, int32_t lLevel, uint32_t ulFlags) {
        const tdstVertexColor c = {lLevel, lLevel, lLevel};
        const uint16_t a = m.Add(At(x, 150, 5), c), b = m.Add(At(x, 250, 5), c), d = m.Add(At(x + 100, 250, 5), c),
                       e = m.Add(At(x + 100, 150, 5), c);
        m.Quad(a, b, d, e, 6 | k_ulDrawn | ulFlags, Mapping(0));
    };
    fn_vFace(100, 48, 0);
    fn_vFace(300, 1024, k_ulTransparent | (128u << 8));
    m.o.lChromeTexture = 1;
    m.o.a_stChromeAxis[0] = {65536, 0, 0};
    m.o.a_stChromeAxis[1] = {0, 65536, 0};
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawCar(m, 1u << 2); });

    // Drawn in this order: the opaque face, its chrome, the transparent face
    // at replay, then its chrome from the additive list.
    const std::vector<tdstSwGlideVertex>& a_st = fn_rSwGlideTriangleLog();
    ASSERT_EQ(a_st.size(), 24u);
    for (size_t i = 6; i < 12; ++i) EXPECT_FLOAT_EQ(a_st[i].a, 1.0f) << i;
    for (size_t i = 18; i < 24; ++i) EXPECT_FLOAT_EQ(a_st[i].a, 128.0f) << i;
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthBufferFunction(2)"), 2u);
}

} // namespace
