// The Glide 3 renderer drawing faces on the software board, loaded as the
// game loads it: culling, near-plane and screen-edge clipping, the polygon
// kinds, transparent faces replayed back to front, fog and the state cache.
#include "falcon_polygons.h"

namespace {

TEST_F(FalconPolygons, DepthRangeDecidesWhatIsDrawn)
{
    struct Case {
        const char* szName;
        double z0, z1, z2;  // depths of a triangle around the screen centre
        bool bCar;
        bool bDrawn;
    };
    const Case k_aCases[] = {
        {"in range", 5, 5, 5, false, true},
        {"behind the camera", -5, -5, -5, false, false},
        {"at the eye", 0, 0, 0, false, false},
        {"nearer than near", 0.5, 0.5, 0.5, false, false},
        {"beyond far, scenery", 200, 200, 200, false, true},
        {"beyond far, car", 200, 200, 200, true, false},
        {"nearer than near, car", 0.5, 0.5, 0.5, true, false},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        Mesh m;
        // The same screen triangle whatever the depth (for positive depths).
        const double z = std::abs(c.z0) > 0 ? std::abs(c.z0) : 1.0;
        tdstVertex3D a = At(300, 200, z), b = At(300, 280, z), d = At(340, 240, z);
        a.z = b.z = d.z = int32_t(c.z0 * 65536);
        m.Triangle(m.Add(a), m.Add(b), m.Add(d), k_ulFlat, 0xFF0000);
        Frame([&] { c.bCar ? DrawCar(m) : DrawWorld(m); });
        EXPECT_EQ(CountNotBlack() > 0, c.bDrawn);
    }
}

TEST_F(FalconPolygons, TriangleCrossingTheNearPlaneIsCutThere)
{
    // A floor triangle below the eye running from in front of the camera,
    // through the near plane (1.0), to depth 3.
    Mesh m;
    const uint16_t a = m.Add(Camera(0, -1, 0.5)), b = m.Add(Camera(-1, -1, 3)), c = m.Add(Camera(1, -1, 3));
    m.Triangle(a, b, c, k_ulGouraud | k_ulDoubleSided, 0xFFFFFF, {0, 65536, 0});
    m.a_stColors[a] = {1000, 0, 0};
    m.a_stColors[b] = m.a_stColors[c] = {200, 200, 200};
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });

    // The near part lies below the screen: what shows runs from the far
    // edge at depth 3 down to the bottom of the window.
    const double fFarY = 240.0 + Focal() / 3.0;
    const std::array<int, 4> box = Box();
    EXPECT_NEAR(box[1], fFarY, 1.5);
    EXPECT_EQ(box[3], 479); // the window's last row is drawn up to the cut edge
    // Every vertex reaching the device lies inside the window (its last
    // column and row included, to their far edges), and the cut vertices
    // sit at depth near (q = 1).
    const std::vector<tdstSwGlideVertex>& a_st = fn_rSwGlideTriangleLog();
    ASSERT_FALSE(a_st.empty());
    for (const tdstSwGlideVertex& v : a_st) {
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.x, 640.0f);
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.y, 480.0f);
        EXPECT_LE(v.q, 1.0f + 1e-6f);
    }
    // Brighter toward the near vertex, whose level was cut part way.
    EXPECT_GT(Pixel(320, 478).r, Pixel(320, box[1] + 1).r);
}

TEST_F(FalconPolygons, PolygonsCrossingAScreenEdgeAreCutAtTheEdge)
{
    Mesh m;
    ScreenRect(m, 100, 100, 200, 200, 5, k_ulFlat, 0x00FF00);  // inside: one polygon of four
    ScreenTriangle(m, 550, 250, 550, 350, 700, 300, 5, k_ulFlat, 0x0000FF);
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    const std::vector<tdstSwGlideVertex>& a_st = fn_rSwGlideTriangleLog();
    // The triangle crossing the right edge became a quadrilateral (two
    // triangles), the inside quadrilateral two triangles as well.
    ASSERT_EQ(a_st.size(), 12u);
    int lOnEdge = 0;
    for (const tdstSwGlideVertex& v : a_st) {
        EXPECT_LE(v.x, 640.0f);
        lOnEdge += v.x == 640.0f;
    }
    EXPECT_GT(lOnEdge, 0);
    // The window's last column is part of it.
    EXPECT_EQ(Pixel(638, 300), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(639, 300), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(150, 150), (Rgb{0, 255, 0}));

    // A cut vertex takes 1/w linearly and its light perspective-correct:
    // levels 0 at q 0.5 and 1000 at q 0.25, cut half way, give q 0.375 and
    // level 333 (half the channel of 333 is 166.5).
    fn_vSwGlideClearCallLog();
    Mesh mLeft;
    const uint16_t a = mLeft.Add(At(-100, 240, 2), {0, 0, 0});
    const uint16_t b = mLeft.Add(At(100, 300, 4), {1000, 1000, 1000});
    const uint16_t c = mLeft.Add(At(100, 180, 4), {1000, 1000, 1000});
    mLeft.Triangle(a, b, c, k_ulGouraud, 0xFFFFFF);
    Frame([&] { DrawWorld(mLeft); });
    int lCut = 0;
    for (const tdstSwGlideVertex& v : fn_rSwGlideTriangleLog()) {
        if (v.x != 0.0f || v.y != 270.0f) continue;
        ++lCut;
        EXPECT_FLOAT_EQ(v.q, 0.375f);
        EXPECT_FLOAT_EQ(v.r, 166.5f);
    }
    EXPECT_GT(lCut, 0);

    // Wholly right of the window: no call reaches the device.
    fn_vSwGlideClearCallLog();
    Mesh mOut;
    ScreenRect(mOut, 700, 100, 800, 200, 5, k_ulFlat, 0xFFFFFF);
    Frame([&] { DrawWorld(mOut); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 0u);
}

TEST_F(FalconPolygons, BackFacesFollowTheCullSenseAndDoubleSidedFacesAlwaysShow)
{
    struct Case {
        bool bViewReverse, bObjectReverse, bClockwise, bDoubleSided;
        bool bDrawn;
    };
    const Case k_aCases[] = {
        {false, false, false, false, true},  {false, false, true, false, false},
        {true, false, false, false, false},  {true, false, true, false, true},
        {false, true, true, false, true},    {true, true, true, false, false},
        {false, false, true, true, true},    {true, false, false, true, true},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(::testing::Message() << c.bViewReverse << c.bObjectReverse << c.bClockwise << c.bDoubleSided);
        m_stView = View(k_ulViewLast | k_ulViewClearColour | (c.bViewReverse ? k_ulViewReverseCull : 0));
        Mesh m;
        const uint32_t ulFlags = k_ulFlat | (c.bDoubleSided ? k_ulDoubleSided : 0);
        if (c.bClockwise) ScreenTriangle(m, 300, 200, 340, 240, 300, 280, 5, ulFlags, 0xFFFFFF);
        else ScreenTriangle(m, 300, 200, 300, 280, 340, 240, 5, ulFlags, 0xFFFFFF);
        // Quadrilaterals follow the same sense.
        if (c.bClockwise) {
            const uint16_t a = m.Add(At(400, 200, 5)), b = m.Add(At(440, 200, 5)), d = m.Add(At(440, 240, 5)),
                           e = m.Add(At(400, 240, 5));
            m.Quad(a, b, d, e, ulFlags, 0xFFFFFF);
        } else {
            ScreenRect(m, 400, 200, 440, 240, 5, ulFlags, 0xFFFFFF);
        }
        Frame([&] { DrawWorld(m, c.bObjectReverse ? 1u << 5 : 0u); });
        EXPECT_EQ(Pixel(310, 240) == (Rgb{255, 255, 255}), c.bDrawn);
        EXPECT_EQ(Pixel(420, 220) == (Rgb{255, 255, 255}), c.bDrawn);
    }
}

TEST_F(FalconPolygons, FlatAndGouraudColoursComeFromTheRamp)
{
    struct Case {
        uint32_t ulFlags;
        uint32_t ulColour;
        tdstVertexColor stLevels;
        Rgb stExpected;
    };
    const Case k_aCases[] = {
        {k_ulFlat, 0xFF8040, {0, 0, 0}, {255, 128, 64}},
        // Level 512 is full channel; 600 adds (600 - 512) / 4 = 22 of white.
        {k_ulGouraud, 0x808080, {600, 600, 600}, {150, 150, 150}},
        // 256 is half the channel, no white.
        {k_ulGouraud, 0xFF0000, {256, 256, 256}, {128, 0, 0}},
        // 1200 on red alone: full red, the mean 400 brings no white.
        {k_ulGouraud, 0xFFFFFF, {1200, 0, 0}, {255, 0, 0}},
        // Levels outside the ramp are held at its ends.
        {k_ulGouraud, 0xFFFFFF, {-40, 999999, 0}, {42, 255, 42}},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.ulColour);
        Mesh m;
        ScreenTriangle(m, 200, 100, 200, 380, 440, 240, 5, c.ulFlags, c.ulColour, c.stLevels);
        Frame([&] { DrawWorld(m); });
        const Rgb st = Pixel(260, 240);
        EXPECT_NEAR(st.r, c.stExpected.r, 8) << st;
        EXPECT_NEAR(st.g, c.stExpected.g, 8) << st;
        EXPECT_NEAR(st.b, c.stExpected.b, 8) << st;
    }
}

TEST_F(FalconPolygons, TransparentFacesWaitForTheOpaqueOnesAndGoFarthestFirst)
{
    // Submitted near to far, transparent before opaque.
    const uint32_t ulHalf = k_ulFlat | k_ulTransparent | (128u << 8);
    Mesh m;
    ScreenRect(m, 100, 100, 300, 300, 5, ulHalf, 0xFF0000);   // nearest
    ScreenRect(m, 100, 100, 300, 300, 10, ulHalf, 0x0000FF);  // middle
    ScreenRect(m, 100, 100, 300, 300, 20, k_ulFlat, 0x00FF00); // opaque, farthest
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    // Green under blue under red, each half over what was there.
    const Rgb st = Pixel(200, 200);
    EXPECT_NEAR(st.r, 128, 8) << st;
    EXPECT_NEAR(st.b, 64, 8) << st;
    EXPECT_NEAR(st.g, 64, 8) << st;
    // Replayed with their alpha, farthest first, then blending off again for
    // the next opaque face.
    EXPECT_EQ(ConstantColours(), (std::vector<std::string>{"grConstantColorValue(0x0000FF00)",
                                                      "grConstantColorValue(0x800000FF)",
                                                      "grConstantColorValue(0x80FF0000)"}));
}

TEST_F(FalconPolygons, TransparentTiesKeepTheirOrderAndAnOpaqueObjectDrawsThemAtOnce)
{
    // Mean 1/w of 0.5, 0.25 and 0.25: replayed second, third, first.
    const uint32_t ulHalf = k_ulFlat | k_ulTransparent | (128u << 8);
    Mesh m;
    ScreenRect(m, 10, 10, 20, 20, 2, ulHalf, 0x000001);
    ScreenRect(m, 30, 10, 40, 20, 4, ulHalf, 0x000002);
    ScreenRect(m, 50, 10, 60, 20, 4, ulHalf, 0x000003);
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(ConstantColours(), (std::vector<std::string>{"grConstantColorValue(0x80000002)",
                                                      "grConstantColorValue(0x80000003)",
                                                      "grConstantColorValue(0x80000001)"}));

    // Object flag bit 1: drawn in submission order, opaque.
    fn_vSwGlideClearCallLog();
    Frame([&] { DrawWorld(m, 1u << 1); });
    EXPECT_EQ(ConstantColours(), (std::vector<std::string>{"grConstantColorValue(0x00000001)",
                                                      "grConstantColorValue(0x00000002)",
                                                      "grConstantColorValue(0x00000003)"}));
}

TEST_F(FalconPolygons, AFullTransparentListDrawsTheRestAtOnce)
{
    // 520 transparent triangles in one view: the list holds 512, the others
    // are drawn when submitted instead of ending the game or being lost.
    const uint32_t ulHalf = k_ulFlat | k_ulTransparent | (128u << 8);
    Mesh m;
    for (int i = 0; i < 520; ++i)
        ScreenTriangle(m, 10 + i % 26 * 20, 10 + i / 26 * 20, 10 + i % 26 * 20, 25 + i / 26 * 20,
                       25 + i % 26 * 20, 17 + i / 26 * 20, 5, ulHalf, 0xFFFFFF);
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 520u);
    EXPECT_TRUE(s_a_szFatal.empty());
}

TEST_F(FalconPolygons, FogTintsFarPolygonsTowardItsColour)
{
    const tdstFogColor stFog = {200, 100, 0};
    m_st.fn_vSetFogSettings(50, 1000, &stFog); // fog from depth 1 to 20
    m_st.fn_vEnableFog(1);
    Mesh m;
    ScreenRect(m, 100, 100, 200, 200, 1.5, k_ulFlat, 0x0000FF);
    ScreenRect(m, 300, 100, 400, 200, 40, k_ulFlat, 0x0000FF);
    Frame([&] { DrawWorld(m); });
    const Rgb stNear = Pixel(150, 150), stFar = Pixel(350, 150);
    EXPECT_LT(stNear.r, 30) << stNear;
    EXPECT_GT(stNear.b, 220) << stNear;
    EXPECT_NEAR(stFar.r, 200, 8) << stFar;
    EXPECT_NEAR(stFar.g, 100, 8) << stFar;
    EXPECT_LT(stFar.b, 8) << stFar;

    // A range with near at or beyond far is refused: the table stays.
    fn_vSwGlideEnableCallLog(true);
    m_st.fn_vSetFogSettings(1000, 1000, &stFog);
    m_st.fn_vSetFogSettings(1000, 50, &stFog);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grFogTable("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("guFogGenerateLinear("), 0u);
}

TEST_F(FalconPolygons, AStateIsSentOnceForARunOfPolygonsOfOneKind)
{
    Mesh m;
    for (int i = 0; i < 10; ++i) ScreenRect(m, 10 + 30 * i, 10, 30 + 30 * i, 30, 5, k_ulGouraud, 0xFFFFFF);
    for (int i = 0; i < 10; ++i) ScreenRect(m, 10 + 30 * i, 50, 30 + 30 * i, 70, 5, k_ulFlat | k_ulTransparent | (64u << 8), 0xFFFFFF);
    Frame([&] { DrawWorld(m); });
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 40u);
    // Gouraud combine, then the flat one: each once.
    EXPECT_EQ(fn_ulSwGlideCountCalls("grColorCombine("), 2u);
    // The blend: on for the transparent run, off again at the next frame.
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaBlendFunction("), 2u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaCombine("), 0u);
}

TEST_F(FalconPolygons, EnvironmentCoordinatesAreWrittenIntoTheFace)
{
    Mesh m;
    tdstFaceUV stUV{};
    stUV.lTextureSlot = -1;
    ScreenTriangle(m, 300, 200, 300, 280, 340, 240, 5, k_ulTextured | (1u << 6), reinterpret_cast<uintptr_t>(&stUV));
    m.o.stViewDirection = {0, 0, 65536};
    Frame([&] { DrawWorld(m, 1u << 4); });
    // The face normal is parallel to the viewing direction: U = V = 0.
    EXPECT_FLOAT_EQ(stUV.a_fUV[0][0], 0.0f);
    EXPECT_FLOAT_EQ(stUV.a_fUV[0][1], 0.0f);
    EXPECT_FLOAT_EQ(stUV.a_fUV[1][1], 256.0f);
    EXPECT_FLOAT_EQ(stUV.a_fUV[2][0], 256.0f);
    EXPECT_EQ(m.a_stTriangles[0].ulFlags & (3u << 17), 3u << 17);
}

TEST_F(FalconPolygons, FacesNamingAVertexBeyondTheArraysAreSkipped)
{
    Mesh m;
    ScreenTriangle(m, 300, 200, 300, 280, 340, 240, 5, k_ulFlat, 0xFFFFFF);
    m.a_stTriangles[0].a_uwVertex[2] = uint16_t(NB_MAX_POINTS + 5);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(CountNotBlack(), 0);
}

} // namespace
