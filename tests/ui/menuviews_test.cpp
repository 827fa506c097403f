// tests/ui/menuviews_test.cpp — the menu views against a recording renderer:
// the draw pass with and without views, the car views of the two exclusive
// types, and the idle turning that snaps back after 900 seconds.
#include "menu_fixture.h"
#include "carcatalogue.h"
#include "car.h"
#include "frametime.h"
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
    ASSERT_TRUE(fn_vCreateMenuView(10, 10, 100, 100, 2));
    ASSERT_TRUE(fn_vCreateMenuView(200, 10, 100, 100, 1));
    const tdstViewport& stFirst = g_a_stViewports[g_a_stMenuViews[0].lViewport];
    EXPECT_EQ(stFirst.lLeft, 10);
    EXPECT_EQ(stFirst.lRight, 110);
    EXPECT_EQ(stFirst.lScale, 0xFFFF);
    fn_vDrawMenuViews();
    ASSERT_EQ(s_a_stDraws.size(), 2u);
    EXPECT_EQ(s_a_stDraws[0].lViewport, g_a_stMenuViews[0].lViewport);
    EXPECT_FALSE(s_a_stDraws[0].bLast);
    EXPECT_TRUE(s_a_stDraws[1].bLast);
    EXPECT_TRUE(s_a_stDraws[0].bCallback && s_a_stDraws[1].bCallback);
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
