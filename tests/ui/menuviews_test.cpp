// tests/ui/menuviews_test.cpp — the menu views against a recording renderer:
// the draw pass with and without views, the car views of the two exclusive
// types, and the idle turning that snaps back after 900 seconds.
#include "menu_fixture.h"
#include "carcatalogue.h"
#include "car.h"
#include "fixmath.h"
#include "frametime.h"
#include "lighting.h"
#include "menustates.h"
#include "menuviews.h"
#include "object3d.h"
#include "shop.h"
#include "viewport.h"

namespace {

struct tdstDrawCall {
    int32_t lViewport;
    bool bLast;
    bool bCallback;
};
std::vector<tdstDrawCall> s_a_stDraws;
void fn_vRecordDraw(tdstViewport* p_stViewport, void*, tdfn_vViewCallback pfnScene, tdfn_vViewCallback,
                    tdfn_vViewCallback, tdfn_vViewCallback, tdfn_v2DCallback)
{
    s_a_stDraws.push_back({int32_t(p_stViewport - g_a_stViewports), (p_stViewport->ulFlags & k_ulViewLast) != 0,
                           pfnScene != nullptr});
}

class MenuViewTest : public MenuEngineTest {
protected:
    void SetUp() override
    {
        MenuEngineTest::SetUp();
        s_a_stDraws.clear();
        g_st3DEngineDll.Affichage3D = fn_vRecordDraw;
        g_stCarCatalogue = {};
        g_stCarCatalogue.ucNbCars = 2;
        for (tdstCarCatalogueEntry& stCar : g_stCarCatalogue.a_stCars) stCar.ucNbSkins = 2;
        fn_vResetMenu3D();
    }
    void TearDown() override
    {
        fn_vClearMenuViews();
        g_st3DEngineDll.Affichage3D = nullptr;
        g_stCarCatalogue = {};
        MenuEngineTest::TearDown();
    }
    static const uint8_t* Zeros()
    {
        static const uint8_t a_uc[12] = {};
        return a_uc;
    }
};

TEST_F(MenuViewTest, WithoutViewsOneFrameIsDrawnWithoutCallbacksAndWithViewsTheLastClosesTheFrame)
{
    fn_vDrawMenuViews();
    ASSERT_EQ(s_a_stDraws.size(), 1u);
    EXPECT_TRUE(s_a_stDraws[0].bLast);
    EXPECT_FALSE(s_a_stDraws[0].bCallback);

    s_a_stDraws.clear();
    ASSERT_TRUE(fn_vCreateMenuView(10, 20, 200, 100, 2));
    ASSERT_TRUE(fn_vCreateMenuView(200, 10, 100, 100, 1));
    const tdstViewport& stFirst = g_a_stViewports[g_a_stMenuViews[0].lViewport];
    // Right and bottom are the last pixels inside, for the view and its clip.
    EXPECT_EQ(stFirst.lLeft, 10);
    EXPECT_EQ(stFirst.lTop, 20);
    EXPECT_EQ(stFirst.lRight, 209);
    EXPECT_EQ(stFirst.lBottom, 119);
    EXPECT_EQ(stFirst.lClipLeft, 10);
    EXPECT_EQ(stFirst.lClipTop, 20);
    EXPECT_EQ(stFirst.lClipRight, 209);
    EXPECT_EQ(stFirst.lClipBottom, 119);
    EXPECT_EQ(stFirst.lScale, 0xFFFF);
    fn_vDrawMenuViews();
    ASSERT_EQ(s_a_stDraws.size(), 2u);
    EXPECT_EQ(s_a_stDraws[0].lViewport, g_a_stMenuViews[0].lViewport);
    EXPECT_FALSE(s_a_stDraws[0].bLast);
    EXPECT_TRUE(s_a_stDraws[1].bLast);
    EXPECT_TRUE(s_a_stDraws[0].bCallback && s_a_stDraws[1].bCallback);
}

// The menu start sets up the whole screen's view, the last pixels inside
// (639, 479), and lights the menu car its own way whatever the last race's
// track left in the light.
tdstViewport s_stStarted{};
int32_t fn_lRecordStart(tdstViewport* p_stViewport)
{
    s_stStarted = *p_stViewport;
    return 0;
}

TEST_F(MenuViewTest, TheMenuStartTakesTheWholeScreenAndLightsTheCarItsOwnWay)
{
    fn_vBuildFixedTables();   // as the game's start-up does
    const tdstVector3D stOldLight = g_stLightDirection;
    g_stLightDirection = {FIX_ONE, FIX_ONE / 2, FIX_ONE};   // the last race's
    g_st3DEngineDll.Start3DEngine = fn_lRecordStart;
    s_stStarted = {};
    fn_vMenuStart();
    g_st3DEngineDll.Start3DEngine = nullptr;
    EXPECT_EQ(s_stStarted.lLeft, 0);
    EXPECT_EQ(s_stStarted.lTop, 0);
    EXPECT_EQ(s_stStarted.lRight, 639);
    EXPECT_EQ(s_stStarted.lBottom, 479);
    EXPECT_EQ(s_stStarted.lClipRight, 639);
    EXPECT_EQ(s_stStarted.lClipBottom, 479);
    // (-0.5, 0.5, -0.5) made a unit vector: each part 1/sqrt(3).
    EXPECT_NEAR(g_stLightDirection.x, -37837, 2);
    EXPECT_NEAR(g_stLightDirection.y, 37837, 2);
    EXPECT_NEAR(g_stLightDirection.z, -37837, 2);
    g_stLightDirection = stOldLight;
}

TEST_F(MenuViewTest, ACarInOneCarTypeEmptiesTheOtherTypeButNotTypeFive)
{
    ASSERT_TRUE(fn_vCreateMenuView(0, 0, 50, 50, 2));
    ASSERT_TRUE(fn_vCreateMenuView(0, 0, 50, 50, 3));
    ASSERT_TRUE(fn_vCreateMenuView(0, 0, 50, 50, 5));
    const uint8_t a_ucLevels[12] = {1, 2, 3};
    fn_vShowCarInMenuViews(2, 1, 0, Zeros(), a_ucLevels);
    fn_vShowCarInMenuViews(5, 0, 1, Zeros(), Zeros());
    EXPECT_EQ(g_a_stMenuViews[0].lSubject, 1);
    EXPECT_EQ(g_a_stMenuViews[0].a_ucPartLevels[2], 3);
    fn_vShowCarInMenuViews(3, 0, 1, Zeros(), Zeros());
    EXPECT_EQ(g_a_stMenuViews[0].lSubject, -1) << "type 3 empties type 2";
    EXPECT_EQ(g_a_stMenuViews[1].lSubject, 0);
    EXPECT_EQ(g_a_stMenuViews[2].lSubject, 0) << "type 5 is left alone";
    fn_vShowCarInMenuViews(2, -1, 0, Zeros(), Zeros());
    EXPECT_EQ(g_a_stMenuViews[1].lSubject, 0) << "car -1 changes nothing";
}

TEST_F(MenuViewTest, AnIdleModelTurnsUntilNineHundredSecondsThenSnapsBack)
{
    ASSERT_TRUE(fn_vCreateMenuView(0, 0, 50, 50, 1));
    tdstMenuView& stView = g_a_stMenuViews[0];
    stView.ucReset = 0;
    tdstMatrix3D stOrientation = k_stIdentityMatrix;
    const int32_t lSavedDelta = g_lFrameDelta;
    g_lFrameDelta = FIX_ONE / 10;
    fn_vMenuViewMouse(&stView, &stOrientation);
    EXPECT_NE(stOrientation, k_stIdentityMatrix) << "turned by the spin";
    EXPECT_EQ(stView.ucReset, 0);
    // 900 seconds still turn; past them the model goes back to its start.
    g_lFrameDelta = (900 << 16) - FIX_ONE / 10;
    fn_vMenuViewMouse(&stView, &stOrientation);
    EXPECT_EQ(stView.ucReset, 0);
    g_lFrameDelta = 1;
    fn_vMenuViewMouse(&stView, &stOrientation);
    EXPECT_EQ(stView.ucReset, 1);
    g_lFrameDelta = lSavedDelta;
}

TEST_F(MenuViewTest, AnUpgradeItemKeepsTheTurnOfTheItemBeforeIt)
{
    fn_vClearUpgrades();
    tdstObject3D a_stObjects[2] = {};
    const int32_t lFirst = fn_lUpgradePlace(1, 1), lSecond = fn_lUpgradePlace(1, 2);
    ASSERT_GE(lFirst, 0);
    ASSERT_GE(lSecond, 0);
    g_a_stUpgrades[lFirst].p_stObject = &a_stObjects[0];
    g_a_stUpgrades[lSecond].p_stObject = &a_stObjects[1];
    ASSERT_TRUE(fn_vCreateMenuView(0, 0, 50, 50, 4));
    tdstMenuView& stView = g_a_stMenuViews[0];
    EXPECT_EQ(stView.lDistance, 220);
    fn_vShowUpgradeInMenuViews(0, 1);
    ASSERT_EQ(stView.p_stItem, &a_stObjects[0]);
    a_stObjects[0].stOrientation = {{{0, FIX_ONE, 0}, {-FIX_ONE, 0, 0}, {0, 0, FIX_ONE}}};
    fn_vShowUpgradeInMenuViews(1, 1);
    ASSERT_EQ(stView.p_stItem, &a_stObjects[1]);
    EXPECT_EQ(a_stObjects[1].stOrientation, a_stObjects[0].stOrientation);
    for (int32_t lKind : {0, 4, 6}) {
        fn_vShowUpgradeInMenuViews(0, lKind);
        EXPECT_EQ(stView.p_stItem, &a_stObjects[1]) << "kind " << lKind << " changes nothing";
    }
    fn_vClearUpgrades();
}

} // namespace

// The menu car's own geometry and looks, apart from any view.
#include "car3d.h"
#include "cardamage.h"
#include "carparams.h"
#include "damagemodel.h"
#include "fixmath.h"

#include <cmath>
#include <cstring>

namespace {

// Wheels sit where the parameter set puts them, taken from the reference
// point under the body (each product truncated), and the ride height lowers
// them: entry 1 of the height table for a lowered car.
TEST(MenuCarGeometry, WheelOffsetsRideHeightAndPlacement)
{
    tdstCarParameters stParameters{};
    tdstCarProperties& stProperties = stParameters.a_stMechanics[0].stProperties;
    stProperties.a_stWheel[0] = {1.4f, -0.85f, 0.0f, 0, 0};
    stProperties.a_stWheel[3] = {-1.25f, 0.85f, 0.1f, 0, 0};
    stProperties.a_stWheel[4] = {0.5f, 0.25f, 9.0f, 0, 0};   // the reference point: x and y only
    stParameters.a_lHeight[0] = 30;
    stParameters.a_lHeight[1] = 25;
    struct Case {
        int32_t lWheel;
        tdstVector3D stOffset;
    };
    for (const Case& c : {Case{0, {91750 - 32768, -55705 - 16384, 0}}, Case{3, {-81920 - 32768, 55705 - 16384, 6553}},
                          Case{1, {-32768, -16384, 0}}, Case{4, {0, 0, 0}}, Case{-1, {0, 0, 0}}}) {
        EXPECT_EQ(fn_stMenuWheelOffset(stParameters, c.lWheel), c.stOffset) << "wheel " << c.lWheel;
    }
    EXPECT_EQ(fn_lMenuCarRideHeight(stParameters, false), 19660);
    EXPECT_EQ(fn_lMenuCarRideHeight(stParameters, true), 16384);

    // Turned a quarter about the vertical and moved: the offset less the
    // ride height turned with the car, from its position.
    tdstCar stCar{};
    stCar.stOrientation = {{{0, -FIX_ONE, 0}, {FIX_ONE, 0, 0}, {0, 0, FIX_ONE}}};
    stCar.stPosition = {FIX_ONE, 2 * FIX_ONE, 3 * FIX_ONE};
    const tdstVector3D stAt = fn_stMenuWheelPosition(stCar, {2 * FIX_ONE, FIX_ONE, 0}, FIX_ONE / 2);
    const tdstVector3D stWanted = {0, 4 * FIX_ONE, 3 * FIX_ONE - FIX_ONE / 2};
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(stAt[a], stWanted[a], 2) << "axis " << a;
}

// Appearance bytes 0-5 are the five special parts then the tyres; 6 and 7
// change nothing.
TEST(MenuCarGeometry, AppearanceBytesSetThePartVariants)
{
    struct Case {
        int iByte;
        uint8_t ucValue;
        int32_t lPart;                  // a part whose variant the byte sets
        int16_t wVariant;
        uint8_t ucLight, ucTrunk;
    };
    const Case k_a_stCases[] = {
        {0, 1, 8, 0, 1, 0},  {1, 1, 6, 3, 0, 1},  {2, 2, 0, 2, 0, 0},  {2, 2, 9, 2, 0, 0},
        {3, 1, 4, 1, 0, 0},  {3, 1, 12, 1, 0, 0}, {4, 2, 2, 2, 0, 0},  {5, 1, 14, 1, 0, 0},
        {5, 1, 17, 1, 0, 0}, {6, 7, 0, 0, 0, 0},  {7, 7, 14, 0, 0, 0},
    };
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(testing::Message() << "byte " << c.iByte << " part " << c.lPart);
        uint8_t a_ucAppearance[8] = {};
        a_ucAppearance[c.iByte] = c.ucValue;
        tdstCarDamage stDamage{};
        fn_vApplyTyreLevels(a_ucAppearance, nullptr, &stDamage);
        EXPECT_EQ(stDamage.a_stPart[c.lPart].wVariant, c.wVariant);
        EXPECT_EQ(stDamage.ucHasLightParts, c.ucLight);
        EXPECT_EQ(stDamage.ucEnlargedTrunk, c.ucTrunk);
    }
}

// A model whose light parts 11, 12, 9, 10 name light and bearing parts.
class MenuCarHaloTest : public MenuEngineTest {
protected:
    static constexpr int32_t k_lFlare = 7;
    static int32_t fn_lTexture(const char* szSet, const char* szTexture)
    {
        return s_bFlare && std::strcmp(szSet, "red") == 0 && std::strcmp(szTexture, "flare") == 0 ? k_lFlare : -1;
    }
    static inline bool s_bFlare = true;

    void SetUp() override
    {
        MenuEngineTest::SetUp();
        fn_vBuildSqrtTable();   // as the renderer's start builds it
        fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
        m_pfnSavedTexture = g_st3DEngineDll.Material2IdTextureDll;
        g_st3DEngineDll.Material2IdTextureDll = fn_lTexture;
        s_bFlare = true;
        m_a_ucData.assign(k_lCarDataBlockSize, 0);
        for (int32_t lPart : {9, 10, 11, 12})
            for (int32_t g = 0; g < 6; ++g)
                for (int32_t p = 0; p < 4; ++p) Entry(lPart, g, p, -1, -1);
        m_a_stParts.resize(8);
        m_a_stVertices.resize(m_a_stParts.size());
        m_a_stFaces.resize(m_a_stParts.size());
        for (size_t i = 0; i < m_a_stParts.size(); ++i) m_a_p_stParts.push_back(&m_a_stParts[i]);
        m_st3D.lNbParts = int32_t(m_a_stParts.size());
        m_st3D.pp_stStructure = m_a_p_stParts.data();
        m_st3D.p_ucData = m_a_ucData.data();
        m_stCar.p_st3DCar = &m_st3D;
        std::snprintf(m_stCar.szTextureSet, sizeof m_stCar.szTextureSet, "red");
    }
    void TearDown() override
    {
        g_st3DEngineDll.Material2IdTextureDll = m_pfnSavedTexture;
        MenuEngineTest::TearDown();
    }
    void Entry(int32_t lPart, int32_t g, int32_t p, int16_t wLight, int16_t wBearer)
    {
        const size_t ul = size_t(k_lCarDamageBodyEntries + lPart * k_lDamageEntrySize + 16 + 52 * g + 12 * p);
        std::memcpy(&m_a_ucData[ul], &wLight, 2);
        std::memcpy(&m_a_ucData[ul + 4], &wBearer, 2);
    }
    // Light part i: a triangle centred at (x, 0, z) reaching 0.5 from it,
    // coloured 0x00RRGGBB.
    void Light(int32_t i, int32_t x, int32_t z, uint32_t ulColour)
    {
        m_a_stVertices[size_t(i)] = {{{x - FIX_ONE / 2, 0, z}, {x + FIX_ONE / 4, 0, z}, {x + FIX_ONE / 4, 0, z}}};
        m_a_stFaces[size_t(i)].ulMapping = ulColour;
        m_a_stParts[size_t(i)].p_stVertices = m_a_stVertices[size_t(i)].data();
        m_a_stParts[size_t(i)].wNbVertices = 3;
        m_a_stParts[size_t(i)].p_stTriangles = &m_a_stFaces[size_t(i)];
        m_a_stParts[size_t(i)].wNbTriangles = 1;
    }
    const tdstObject3D& Part(int32_t i) const { return m_a_stParts[size_t(i)]; }

    tdstCar m_stCar{};
    tdst3DCar m_st3D{};
    std::vector<uint8_t> m_a_ucData;
    std::vector<tdstObject3D> m_a_stParts;
    std::vector<tdstObject3D*> m_a_p_stParts;
    std::vector<std::array<tdstVertex3D, 3>> m_a_stVertices;
    std::vector<tdstTriangle> m_a_stFaces;
    decltype(g_st3DEngineDll.Material2IdTextureDll) m_pfnSavedTexture = nullptr;
};

TEST_F(MenuCarHaloTest, LampsGiveTheirBearerOneFlareACentreAtMostFour)
{
    // Lights 1 to 6 at six places, borne by part 0; light 1 named twice;
    // part 7 has no face (no light record); part 6 bears light 2.
    for (int32_t i = 1; i <= 6; ++i) Light(i, i * FIX_ONE, FIX_ONE, 0x00C08040);
    m_a_stParts[7].wNbVertices = 3;
    Entry(11, 0, 0, 1, 0);
    Entry(11, 0, 1, 1, 0);
    Entry(12, 2, 3, 7, 0);
    Entry(9, 5, 0, 2, 0);
    Entry(9, 5, 1, 3, 0);
    Entry(10, 1, 2, 4, 0);
    Entry(10, 3, 0, 5, 0);
    Entry(10, 4, 0, 2, 6);
    fn_vCreateMenuCarHalos(&m_stCar);
    ASSERT_EQ(Part(0).lNbHalos, 4) << "a fifth centre is not added";
    // In table order 11, 12, 9, 10: lights 1, 2, 3, 4 (5 is the fifth).
    for (int32_t h = 0; h < 4; ++h) EXPECT_EQ(Part(0).p_stHaloPositions[h].x, (h + 1) * FIX_ONE) << h;
    EXPECT_EQ(Part(6).lNbHalos, 1);
    const tdstSprite3D& st = Part(0).p_stHaloSprites[0];
    EXPECT_EQ(st.lTextureSlot, k_lFlare);
    EXPECT_EQ(st.ulFlags, 0x0809002Eu);
    // The farthest corner is 0.5 from the centre: sprite 2 x 0.5 units.
    EXPECT_NEAR(st.fSizeX, 1.0f, 0.01f);
    EXPECT_EQ(st.fSizeX, st.fSizeY);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(st.a_fRed[k], 192.0f);
        EXPECT_EQ(st.a_fGreen[k], 128.0f);
        EXPECT_EQ(st.a_fBlue[k], 64.0f);
        EXPECT_EQ(st.a_fAlpha[k], 255.0f);
    }
    // Facing out along its centre: (1, 0, 1) normalised.
    EXPECT_NEAR(st.a_lUnused2[0], 46341, 64);
    EXPECT_EQ(st.a_lUnused2[1], 0);
    EXPECT_NEAR(st.a_lUnused2[2], 46341, 64);

    // Built again (the same car shown anew), the bearer starts from none.
    fn_vCreateMenuCarHalos(&m_stCar);
    EXPECT_EQ(Part(0).lNbHalos, 4);
}

TEST_F(MenuCarHaloTest, WithoutAFlareTextureTheBearersKeepNoFlare)
{
    Light(1, FIX_ONE, 0, 0xFFFFFF);
    Entry(12, 0, 0, 1, 0);
    fn_vCreateMenuCarHalos(&m_stCar);
    ASSERT_EQ(Part(0).lNbHalos, 1);
    s_bFlare = false;
    fn_vCreateMenuCarHalos(&m_stCar);
    EXPECT_EQ(Part(0).lNbHalos, 0);
}

} // namespace
