// Object drawing through the entry table: light fills, the descriptor's
// flags, call order, view culling, the ground light and model instances.
#include "camera.h"
#include "mesh_fixture.h"
#include "lighting.h"
#include "objdisplay.h"
#include "options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Eye at the origin looking along +y with a 90-degree pyramid.
tdstCameraFrame fn_stForwardFrame()
{
    tdstCameraFrame st{};
    // The third row picks world y as depth, so an object at (0, 10, 0) ends up with a translation
    // of 10 in z.
    st.stOrientation = {{{FIX_ONE, 0, 0}, {0, 0, FIX_ONE}, {0, FIX_ONE, 0}}};
    return st;
}
void fn_vForwardPyramid()
{
    constexpr int32_t h = 46341;   // 1 / sqrt 2
    g_stCurrentCamera.stPyramid = {{{0, -h, h}, {h, -h, 0}, {0, -h, -h}, {-h, -h, 0}}};
}

// One triangle and one quad over four shared vertices, ten units ahead of the eye, so both face
// kinds are sent unless a test moves the object or changes its kind.
class ObjDisplayTest : public WorldMeshTest {
protected:
    Mesh m;
    tdstCameraFrame stFrame = fn_stForwardFrame();
    void SetUp() override
    {
        // The base wires the recorders and initialises the world first; the camera and light
        // values are then written on top of that state.
        WorldMeshTest::SetUp();
        fn_vForwardPyramid();
        m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {0, 0, F(1)}, {F(1), 0, F(1)}};
        m.Tri(0, 1, 2);
        // Corners 0, 1, 3, 2 go round the square; 0, 1, 2, 3 would cross it.
        m.Quad(0, 1, 3, 2);
        m.Bind();
        // Set by hand because fn_vInitObject3D, which would work out the radius, is not called
        // here; it would also put the position back to zero.
        m.stObject.lRadius = F(1);
        m.stObject.stPosition = {0, F(10), 0};
        // Every component differs, so a value read back shows which colour and which channel it
        // came from.
        g_a_stLightColours[0] = {100, 200, 300};
        g_a_stLightColours[1] = {400, 500, 600};
        g_stCarLightColour = {7, 8, 9};
    }
};

// Checks vertex 1 for each kind. Only kind 1 adds the vertex's own offsets to the chosen colour;
// kinds 4 and 64 take the colour its light entry selects and ignore the offsets, so 400 stays 400.
// Without lights, kinds 1, 4 and 128 fall back to colour 0. Kind 2 takes the car's colour, and
// kinds 8 and 16 write nothing.
TEST_F(ObjDisplayTest, LightFillByKind)
{
    const tdstVertexColor k_stUntouched = {-5, -5, -5};
    struct Case {
        int32_t lKind;
        bool bLights;
        tdstVertexColor stVertex1;
    };
    const Case k_a_stCases[] = {
        {1, true, {1023, 0, 650}},     // second colour + (900, -600, 50), clamped
        {1, false, {100, 200, 300}},
        {2, false, {7, 8, 9}},
        {4, false, {100, 200, 300}},
        {4, true, {400, 500, 600}},
        {64, true, {400, 500, 600}},
        {128, false, {100, 200, 300}},
        {8, true, k_stUntouched},
        {16, false, k_stUntouched},
    };
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(testing::Message() << st.lKind << (st.bLights ? " with lights" : ""));
        m.stObject.lKind = st.lKind;
        // Cleared each time round, or a case without lights would inherit the pointer from the
        // case before.
        m.stObject.p_stVertexLights = nullptr;
        if (st.bLights) m.Lights({{0, 0, 0, 0}, {1, 900, -600, 50}, {0, -200, 0, 0}, {0, 0, 0, 0}});
        // Four entries for the vertices and a fifth as a guard, which shows a fill that runs one
        // too far.
        std::fill_n(g_a_stVertexColours, 5, k_stUntouched);
        fn_vComputeObjectLight(&m.stObject, &stFrame);
        EXPECT_EQ(g_a_stVertexColours[1].lRed, st.stVertex1.lRed);
        EXPECT_EQ(g_a_stVertexColours[1].lGreen, st.stVertex1.lGreen);
        EXPECT_EQ(g_a_stVertexColours[1].lBlue, st.stVertex1.lBlue);
        EXPECT_EQ(g_a_stVertexColours[4].lRed, -5) << "nothing past the object's vertices";
        if (st.lKind == 1 && st.bLights) {
            // Vertex 2 uses colour 0 with a red offset of -200, so 100 - 200 = -100 before
            // clamping.
            EXPECT_EQ(g_a_stVertexColours[2].lRed, 0) << "clamped at 0";
        }
    }
}

TEST_F(ObjDisplayTest, ProjectionThenTrianglesThenQuadsWithTheObjectsTransform)
{
    // The object carries bits 1 and 4, and with no track options set neither may reach the
    // descriptor.
    m.stObject.ulFlags = 0x2 | 0x10;
    g_ulTrackOptions = 0;
    fn_vDisplayObject3D(&m.stObject, &stFrame, nullptr, 1);
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"ComputeProjections", "DisplayTriangles", "DisplayQuadrilateres"}));
    const tdstProjectionParams& stP = g_a_stRendererCalls[0].stProjection;
    EXPECT_EQ(stP.lFlags, 7);
    EXPECT_EQ(stP.lCount, 4);
    EXPECT_EQ(stP.stTranslation.z, F(10)) << "depth along the viewing direction";
    const tdstDisplayObject& stD = g_a_stRendererCalls[1].stObject;
    EXPECT_EQ(stD.ulFlags, 0u) << "bit 1 cleared, bit 4 from the reflections option";
    // The matrix transforms land one unit below the exact value.
    EXPECT_EQ(stD.stEyeOffset, (tdstVector3D{-1, F(10) - 1, -1}));
    EXPECT_EQ(stD.stViewDirection, (tdstVector3D{0, FIX_ONE, 0}));
    EXPECT_EQ(g_a_stRendererCalls[1].a_stColours[0].lGreen, 200);

    // Emptied so that index 1 is again the triangles call, this time of the second run.
    g_a_stRendererCalls.clear();
    g_ulTrackOptions = 1u << 2;
    fn_vDisplayObject3D(&m.stObject, &stFrame, nullptr, 1);
    // With option bit 2 set, bit 4 arrives in the descriptor while bit 1 stays cleared.
    EXPECT_EQ(g_a_stRendererCalls.at(1).stObject.ulFlags, 0x10u);
}

TEST_F(ObjDisplayTest, NothingIsSentForAnObjectOutsideThePyramidOrWithoutFlag0)
{
    // Against the plane {-h, -h, 0} this centre lies (30 - 10) / sqrt 2, about 14.1, on the outer
    // side, far more than the radius of 1.0.
    m.stObject.stPosition = {F(-30), F(10), 0};
    fn_vDisplayObject3D(&m.stObject, &stFrame, nullptr, 1);
    m.stObject.stPosition = {0, F(-10), 0};
    fn_vDisplayObject3D(&m.stObject, &stFrame, nullptr, 1);
    m.stObject.stPosition = {0, F(10), 0};
    // The object is back in view here, so only the missing bit 0 in the last argument (2) can stop
    // the draw.
    fn_vDisplayObject3D(&m.stObject, &stFrame, nullptr, 2);
    EXPECT_TRUE(g_a_stRendererCalls.empty());

    // Sector and menu objects are never culled here.
    m.stObject.stPosition = {0, F(-10), 0};
    for (int32_t lKind : {1, 8}) {
        m.stObject.lKind = lKind;
        fn_vDisplayObject3D(&m.stObject, &stFrame, nullptr, 1);
    }
    // Two kinds, each sending a projection, the triangles and the quads.
    EXPECT_EQ(g_a_stRendererCalls.size(), 6u);
}

TEST_F(ObjDisplayTest, ObjectsOverTheVertexLimitAreSkipped)
{
    Mesh big;
    big.a_stVertices.assign(NB_MAX_POINTS + 1, {0, 0, 0});
    // The sector kind is not culled by fn_vDisplayObject3D, so there the vertex count is what
    // stops the draw and not the view test.
    big.Bind(k_lObjectSector);
    fn_vDisplayObject3D(&big.stObject, &stFrame, nullptr, 1);
    fn_vDisplayObject3DMapped(&big.stObject, &stFrame, nullptr, true, true, 0);
    fn_vDisplayQuadObject(&big.stObject, &stFrame, nullptr);
    EXPECT_TRUE(g_a_stRendererCalls.empty());
}

// Each case removes bits from the object's 0x2E. Bit 1 goes when bTransparency is true. Bit 2
// needs bChrome and a chrome texture other than -1, bit 3 needs an environment texture other than
// -1, and bit 5 needs bit 0 of the caller's flags. So true, true, 3, -1, 0 leaves only bit 2,
// 0x04.
TEST_F(ObjDisplayTest, MappedDrawFlagTable)
{
    struct Case {
        bool bChrome, bTransparency;
        int32_t lChrome, lEnv;
        uint32_t ulCallerFlags;
        uint32_t ulExpected;
    };
    // The object carries bits 1, 2, 3 and 5.
    const Case k_a_stCases[] = {
        {true, true, 3, 4, 0, 0x0C},  {true, false, 3, 4, 0, 0x0E}, {false, true, 3, 4, 0, 0x08},
        {true, true, -1, 4, 0, 0x08}, {true, true, 3, -1, 0, 0x04}, {true, true, 3, 4, 1, 0x2C},
        {false, false, -1, -1, 1, 0x22},
    };
    // Length 2.0 on purpose: the draw must normalise it, and the check after the loop shows that
    // the global itself is changed.
    g_stLightDirection = {0, 0, F(-2)};
    m.stObject.lKind = k_lObjectCarPart;
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(testing::Message() << st.bChrome << st.bTransparency << st.lChrome << st.lEnv << st.ulCallerFlags);
        g_a_stRendererCalls.clear();
        m.stObject.ulFlags = 0x2E;
        m.stObject.lChromeTexture = st.lChrome;
        m.stObject.lEnvTexture = st.lEnv;
        fn_vDisplayObject3DMapped(&m.stObject, &stFrame, nullptr, st.bChrome, st.bTransparency, st.ulCallerFlags);
        ASSERT_EQ(CallNames(),
                  (std::vector<std::string>{"ComputeProjections", "DisplayTrianglesCar", "DisplayQuadrilateresCar"}));
        const tdstDisplayObject& stD = g_a_stRendererCalls[1].stObject;
        EXPECT_EQ(stD.ulFlags, st.ulExpected);
        EXPECT_EQ(stD.lChromeTexture, st.lChrome);
        // The descriptor holds the address of the object's matrix, not a copy, so the object must
        // stay in place while the descriptor is in use.
        EXPECT_EQ(stD.p_stOrientation, &m.stObject.stOrientation);
        // Plain position shifted down by five: 655360 >> 5 is 20480.
        EXPECT_EQ(stD.a_lPositionBy32[1], F(10) >> 5);
        // The orientation is the identity, so the result should be -FIX_ONE; the matrix transform
        // lands one unit below it.
        EXPECT_EQ(stD.a_lGameWords[8], -FIX_ONE - 1) << "the light in the object's axes, normalised";
        EXPECT_EQ(g_a_stRendererCalls[1].a_stColours[3].lRed, 7) << "car parts take the car's light";
    }
    EXPECT_EQ(g_stLightDirection, (tdstVector3D{0, 0, -FIX_ONE}));
}

TEST_F(ObjDisplayTest, QuadObjectUsesItsOwnColoursAndSkipsTheTestForSkids)
{
    const tdstVertexColor a_stOwn[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Behind the eye, where the view test would reject it; a skid is drawn all the same, and the
    // mesh's triangle is not sent.
    m.stObject.stPosition = {0, F(-10), 0};
    m.stObject.lKind = k_lObjectSkid;
    fn_vDisplayQuadObject(&m.stObject, &stFrame, a_stOwn);
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"ComputeProjections", "DisplayQuadrilateres"}));
    EXPECT_EQ(g_a_stRendererCalls[1].a_stColours[3].lBlue, 12);
    g_a_stRendererCalls.clear();
    // Same place, but a car part does go through the view test, so nothing is sent.
    m.stObject.lKind = k_lObjectCarPart;
    fn_vDisplayQuadObject(&m.stObject, &stFrame, nullptr);
    EXPECT_TRUE(g_a_stRendererCalls.empty());
}

// A ground object: one quad 0..4 x 0..4 and one triangle, with baked light.
class GroundLightTest : public ObjDisplayTest {
protected:
    // Vertices 0 to 3 are the quad in the plane z = 0; vertex 4 stands above corner 0 and serves
    // only the triangle.
    Mesh g;
    void SetUp() override
    {
        ObjDisplayTest::SetUp();
        g.a_stVertices = {{0, 0, 0}, {F(4), 0, 0}, {F(4), F(4), 0}, {0, F(4), 0}, {0, 0, F(4)}};
        g.Quad(0, 1, 2, 3, k_ulFaceGround | FLAT | k_ulFaceDrawn);
        g.Tri(0, 1, 4, FLAT | k_ulFaceDrawn);   // vertical in plan
        g.Bind(k_lObjectSector);
        // Preparation computes the normals and also clears the light pointer, so each test calls
        // g.Lights after this and not before.
        fn_vInitObject3D(&g.stObject);
    }
};

TEST_F(GroundLightTest, FlatColouredFaceGivesItsColour)
{
    // All four corners come to 400 + 10, 500 + 20 and 600 + 30, so every point inside must give
    // exactly that. The points lie on the diagonal and on either side of it.
    g.Lights({{1, 10, 20, 30}, {1, 10, 20, 30}, {1, 10, 20, 30}, {1, 10, 20, 30}, {0, 0, 0, 0}});
    for (const tdstVector3D& p : {tdstVector3D{F(1), F(1), 0}, {F(3.9), F(0.2), 0}, {F(0.3), F(3.1), 0}}) {
        tdstVertexColor st{};
        // k_lGroundFaceQuad marks the number as a quad index; without it, 0 would mean the first
        // triangle.
        ASSERT_TRUE(fn_bComputeGroundFaceLight(&g.stObject, k_lGroundFaceQuad | 0, p, &st));
        EXPECT_EQ(st.lRed, 410);
        EXPECT_EQ(st.lGreen, 520);
        EXPECT_EQ(st.lBlue, 630);
    }
}

TEST_F(GroundLightTest, ColourIsContinuousAcrossTheQuadsDiagonal)
{
    // With a base red of 100 the corners become 100, 500, 1000 and -200, so the two halves have
    // very different slopes and one corner lies below the range.
    g.Lights({{0, 0, 0, 0}, {0, 400, 0, 0}, {0, 900, 0, 0}, {0, -300, 0, 0}, {0, 0, 0, 0}});
    g_a_stLightColours[0] = {100, 0, 0};
    // Steps across the diagonal from (0,0) to (4,4), on a line across it.
    int32_t lPrevious = -1;
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0;
        // x + y stays 4 while x goes from 1 to 3, so the path meets the diagonal at (2, 2), at i =
        // 20. Using the wrong half's corners on either side would show as a jump there.
        const tdstVector3D p = {F(1 + 2 * t), F(3 - 2 * t), 0};
        tdstVertexColor st{};
        ASSERT_TRUE(fn_bComputeGroundFaceLight(&g.stObject, k_lGroundFaceQuad | 0, p, &st));
        EXPECT_GE(st.lRed, 0);
        EXPECT_LE(st.lRed, 1023);
        if (lPrevious >= 0) {
            EXPECT_LE(std::abs(st.lRed - lPrevious), 30) << i;
        }
        lPrevious = st.lRed;
    }
}

TEST_F(GroundLightTest, BadFacesAndVerticalFacesKeepTheStoredColour)
{
    g.Lights({{0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}});
    tdstVertexColor st{55, 66, 77};
    // Triangle 0 is seen edge-on from above, so its area in x and y is zero and there is nothing
    // to divide by.
    EXPECT_FALSE(fn_bComputeGroundFaceLight(&g.stObject, 0, {F(1), 0, F(1)}, &st)) << "D = 0";
    // The object has one quad and one triangle, so quad 1, triangle 5 and -1 are all out of range.
    EXPECT_FALSE(fn_bComputeGroundFaceLight(&g.stObject, k_lGroundFaceQuad | 1, {F(1), F(1), 0}, &st));
    EXPECT_FALSE(fn_bComputeGroundFaceLight(&g.stObject, 5, {F(1), F(1), 0}, &st));
    EXPECT_FALSE(fn_bComputeGroundFaceLight(&g.stObject, -1, {F(1), F(1), 0}, &st));
    // On failure the output must be left as it was, so a caller can go on using its previous
    // colour.
    EXPECT_EQ(st.lRed, 55);
    EXPECT_EQ(st.lBlue, 77);
}

TEST_F(ObjDisplayTest, ModelInstancesOwnTheirCopiesAndStopAt27)
{
    ASSERT_EQ(fn_p_stAllocModelInstances(), &g_a_stModelInstances);
    std::array<uint8_t, 60> stBlock{};
    stBlock[59] = 9;
    tdstFrame3D stFrameBlock{{1, 2, 3}, k_stIdentityMatrix};
    // The record points at locals of this test, which are what registration has to copy.
    tdstModelInstance stRecord{5, &stBlock, &stFrameBlock, {}};
    tdstModelInstance* p_stFirst = fn_p_stRegisterModelInstance(&stRecord);
    ASSERT_NE(p_stFirst, nullptr);
    // Changing the source after registration shows whether the slot shares the block: its copy
    // must still hold 9.
    stBlock[59] = 0;
    EXPECT_NE(p_stFirst->p_stBlock, &stBlock);
    EXPECT_EQ((*p_stFirst->p_stBlock)[59], 9);
    EXPECT_EQ(p_stFirst->p_stFrame->stPosition.z, 3);
    // Starts at 1 because the first slot is already taken; after the loop all k_lMaxModelInstances
    // are in use and the next request returns null.
    for (int i = 1; i < k_lMaxModelInstances; ++i) EXPECT_NE(fn_p_stRegisterModelInstance(&stRecord), nullptr);
    EXPECT_EQ(fn_p_stRegisterModelInstance(&stRecord), nullptr);
    fn_vClearModelInstances();
    // Clearing makes the slots available again from the first one.
    EXPECT_EQ(fn_p_stRegisterModelInstance(&stRecord), &g_a_stModelInstances.a_stSlot[0]);
}

} // namespace
