// The race HUD drawn on TesselFalcon over a default track's race view, from
// the staged HUD dressing: the position and lap texts in our font's pixels
// where the layout puts them, the speed needle along its angle, and the
// pause menu's box when the race is paused.
#include "ambience_writer.h"
#include "dictionary.h"
#include "events.h"
#include "hudelements.h"
#include "huddressing.h"
#include "hudfonts.h"
#include "pause.h"
#include "racehud.h"
#include "scene_fixture.h"
#include "hudrace.h"
#include "timing.h"
#include "ui.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class HudPictureTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        fn_vInitUi();
    }
    void TearDown() override
    {
        for (auto& uc : g_a_ucKeyState) uc = 0;
        g_bRaceRunning = false;
        g_lFrameDelta = 0;
        fn_vCloseUi();
        fn_vFreeDictionnary(&g_stGameDictionnary);
        std::snprintf(g_szLanguage, sizeof g_szLanguage, "%s", m_szLanguage.c_str());
        SceneTest::TearDown();
    }
    // The track, then the HUD dressing read as the race set-up reads it, the
    // mode started again on the textures of both.
    void LoadTrackAndHud()
    {
        std::snprintf(g_szLanguage, sizeof g_szLanguage, "English");
        const std::filesystem::path stHere = std::filesystem::current_path();
        std::filesystem::current_path(fn_GetStagedGameDir());
        const bool bDictionary = fn_bReadDictionnaryBin(&g_stGameDictionnary, "DIC_GAM");   // the pause menu's words
        std::filesystem::current_path(stHere);
        ASSERT_TRUE(bDictionary);
        LoadTrack("Oval", E_AMBIENCE_DAY);
        PlaceCamera(0);
        fn_vLoadHudBinary("habille");
        ASSERT_EQ(g_lNbHudFonts, 3);
        g_st3DEngineDll.Start3DEngine(&m_stView);
        fn_vLayoutHudViews();
        g_stHudRace.lRacerCount = 6;
        g_stHudRace.lPosition = 2;
        g_stHudRace.lTrackLaps = 3;
        g_stHudRace.lEngineMax = 600 * 65536;
        fn_vInitHudForRace();
        fn_vInitRaceHud();
        g_lFrameDelta = 65536 / 30;
    }
    std::string m_szLanguage = g_szLanguage;
    tdstPicture DrawWithHud()
    {
        m_stView.ulFlags |= k_ulViewClearColour;
        g_st3DEngineDll.fn_vCalculNormalesPyramideVisionDll(&g_stCurrentCamera.stFrame, &g_stCurrentCamera.stPyramid);
        g_st3DEngineDll.Affichage3D(&m_stView, &g_stCurrentCamera.stFrame, fn_vDrawSceneSectors,
                                    fn_vDrawSceneBackground, fn_vDrawSceneCars, nullptr, [] { fn_vDisplayHud(0, 0); });
        return {fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER)};
    }
    // White pixels (every channel above 200) in a rectangle, right and bottom excluded.
    static int32_t WhiteIn(const tdstPicture& st, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const tdstRgb c = st.At(x, y);
                n += c.r > 200 && c.g > 200 && c.b > 200;
            }
        return n;
    }
};

TEST_F(HudPictureTest, PositionLapAndNeedleWhereTheLayoutPutsThem)
{
    LoadTrackAndHud();
    const tdstPicture stPicture = DrawWithHud();
    int32_t x = 0, y = 0;
    // "3/6" in Typo018 (glyphs 12 x 18 over the baseline), 14 x 2 dots of a '3'
    // at least: white where the text lies, left of it the race view.
    ASSERT_EQ(fn_vGetHudTextPos(g_stRaceHudElements.lPosition, 0, &x, &y), 0);
    EXPECT_STREQ(fn_pGetHudTextBuffer(g_stRaceHudElements.lPosition, 0), "3/6");
    EXPECT_GT(WhiteIn(stPicture, x, y - 18, x + 12, y), 40);
    EXPECT_GT(WhiteIn(stPicture, x + 24, y - 18, x + 36, y), 40);   // the '6'
    ASSERT_EQ(fn_vGetHudTextPos(g_stRaceHudElements.lTour, 0, &x, &y), 0);
    EXPECT_STREQ(fn_pGetHudTextBuffer(g_stRaceHudElements.lTour, 0), "1/3");
    EXPECT_GT(WhiteIn(stPicture, x, y - 18, x + 36, y), 60);
    // The speed needle at rest points to the dial's zero at the lower left:
    // white along that line inside the dial, none on the opposite side.
    ASSERT_EQ(fn_vGetHudTextPos(g_stRaceHudElements.lSpeedometre, 0, &x, &y), 0);
    const int32_t cx = x, cy = y - 64;
    const double d = std::sqrt(0.5);
    int32_t lAlong = 0, lOpposite = 0;
    // (The needle of radius 20 has its tail 10 behind the centre.)
    for (int32_t r = 4; r <= 16; r += 2)
        lAlong += WhiteIn(stPicture, cx - int32_t(r * d) - 1, cy + int32_t(r * d) - 1, cx - int32_t(r * d) + 2,
                          cy + int32_t(r * d) + 2) > 0;
    for (int32_t r = 14; r <= 24; r += 2)
        lOpposite += WhiteIn(stPicture, cx + int32_t(r * d) - 1, cy - int32_t(r * d) - 1, cx + int32_t(r * d) + 2,
                             cy - int32_t(r * d) + 2) > 0;
    EXPECT_GE(lAlong, 5);
    EXPECT_EQ(lOpposite, 0);
}

TEST_F(HudPictureTest, EscapeShowsThePauseMenuAndTheRaceStandsStill)
{
    LoadTrackAndHud();
    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(fn_vGetHudFrameRect(g_stRaceHudElements.lPauseFrame, 0, &l, &t, &r, &b), 0);
    const tdstRgb stBefore = DrawWithHud().Mean(l + 4, t + 4, r - 4, t + 20);
    g_a_ucKeyState[1] = 1;                     // Escape
    DrawWithHud();
    EXPECT_TRUE(g_stPause.bPaused);
    EXPECT_FALSE(g_bRaceRunning);              // the race time stands still
    const tdstPicture stPaused = DrawWithHud();
    const tdstRgb stBox = stPaused.Mean(l + 4, t + 4, r - 4, t + 20);
    EXPECT_LT(stBox.Luma(), stBefore.Luma());  // the dark box over the race
    // The title "PAUSE" in Typo018 over the box.
    int32_t x = 0, y = 0;
    ASSERT_EQ(fn_vGetHudTextPos(g_stRaceHudElements.lPauseTitle, 0, &x, &y), 0);
    EXPECT_STREQ(fn_pGetHudTextBuffer(g_stRaceHudElements.lPauseTitle, 0), "PAUSE");
    EXPECT_GT(WhiteIn(stPaused, x - 40, y - 18, x + 40, y), 60);
}

} // namespace
