// tests/ui/hudelements_test.cpp — views and frame layout, fade timelines on
// injected frame times, drawing by fade alpha, language columns.
#include "hud_fixture.h"
#include "datafile.h"
#include "datapath.h"
#include "hudelements.h"
#include "hudscript.h"
#include "hudtables.h"
#include "camera.h"
#include "hudrace.h"
#include "timing.h"

#include <cmath>

namespace {

class HudElementsTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        InstallFonts();
    }
    void TearDown() override
    {
        g_lFrameDelta = 0;
        std::snprintf(g_szLanguage, sizeof g_szLanguage, "%s", m_szLanguage.c_str());
        HudTest::TearDown();
    }
    std::string m_szLanguage = g_szLanguage;
};

TEST_F(HudElementsTest, FrameWithBracketWidthsAndSplitViews)
{
    ASSERT_GE(fn_lReadHudElementLine("frame Frm_A_B +0.5 -10 [+100] [+20]"), 0);
    ASSERT_GE(fn_lReadHudElementLine("frame Frm_A_C -0.25 +0.5 +10 -1"), 0);
    ASSERT_GE(fn_lReadHudElementLine("xstring Xst_A_B -5 +0.5 left Typo010 Hi [nofade] Frm_A_B"), 0);
    fn_vLayoutHudViews();
    int32_t l, t, r, b;
    fn_vGetHudFrameRect(0, 0, &l, &t, &r, &b);
    EXPECT_EQ(l, 320);                            // half the view's width
    EXPECT_EQ(t, 470);                            // 10 above the bottom
    EXPECT_EQ(r, 320 + 99);
    EXPECT_EQ(b, 470 + 19);
    fn_vGetHudFrameRect(1, 0, &l, &t, &r, &b);
    EXPECT_EQ(l, 10);                             // edges put in order
    EXPECT_EQ(r, 640 - 159);                      // -160.0 + 0.5 truncated to -159, as the layout rounds
    EXPECT_EQ(t, 240);
    EXPECT_EQ(b, 479);
    int32_t x, y;
    fn_vGetHudTextPos(0, 0, &x, &y);
    EXPECT_EQ(x, 419 - 5);                        // from the frame's right
    EXPECT_EQ(y, 470 + 10);
    EXPECT_EQ(fn_vGetHudFrameRect(-1, 0, &l, &t, &r, &b), -2);
    EXPECT_EQ(fn_vGetHudTextPos(-3, 0, &x, &y), -2);

    // Two players share the screen: one view above the other.
    g_stHudRace.bTwoLocalPlayers = true;
    fn_vLayoutHudViews();
    EXPECT_EQ(g_a_stHudViews[0].lBottom, 239);
    EXPECT_EQ(g_a_stHudViews[1].lTop, 241);
    EXPECT_EQ(g_a_stHudViews[1].lHeight, 238);
    fn_vGetHudFrameRect(0, 1, &l, &t, &r, &b);
    EXPECT_EQ(t, 469);                            // 10 above view 1's bottom
    fn_vGetHudFrameRect(0, 0, &l, &t, &r, &b);
    EXPECT_EQ(t, 229);
    EXPECT_EQ(fn_lHudViewOfPlayer(1), 1);
    g_stHudRace.bTwoLocalPlayers = false;
    EXPECT_EQ(fn_lHudViewOfPlayer(1), -1);
}

struct FadeCase {
    const char* szName;
    const char* szLine;            // fields after the name
    int32_t lState;
    int32_t lFrameMs;              // a whole number of 1/8 s, exact in 16.16
    std::vector<std::pair<int32_t, float>> a_stAtMs;   // (time, alpha); alpha -1: off
};

TEST_F(HudElementsTest, FadeTimelinesOverInjectedFrameTimes)
{
    const FadeCase k_a_stCases[] = {
        {"in hold out", "5 0 1 1 1", 1, 125,
         {{500, 127.5f}, {1000, 255.0f}, {4000, 255.0f}, {4500, 127.5f}, {5000, -1.0f}}},
        {"delay then in and stay", "5 1 1 1 1", 0, 250, {{1000, 0.0f}, {1500, 127.5f}, {2000, 255.0f}, {9000, 255.0f}}},
        {"zero times change at once", "2 0 0 0 0.5", 1, 125, {{125, 127.5f}, {1875, 127.5f}, {2000, -1.0f}}},
        {"shown", "2 0 1 1 1", 2, 125, {{125, 255.0f}, {5000, 255.0f}}},
    };
    for (const FadeCase& c : k_a_stCases) {
        SCOPED_TRACE(c.szName);
        fn_vResetHudFades();
        ASSERT_GE(fn_lReadHudElementLine((std::string("fade Fad_T_A ") + c.szLine).c_str()), 0);
        ASSERT_EQ(fn_vSetHudFadeState(0, 0, c.lState), 0);
        g_lFrameDelta = c.lFrameMs * 65536 / 1000;
        int32_t lNow = 0;
        for (const auto& [lAt, fAlpha] : c.a_stAtMs) {
            while (lNow < lAt) {
                fn_vUpdateHudFades(1);
                lNow += c.lFrameMs;
            }
            SCOPED_TRACE(lAt);
            float f = -2;
            fn_lGetHudFadeAlpha(0, 0, &f);
            if (fAlpha < 0) {
                EXPECT_EQ(fn_lIsHudFadeOn(0, 0), -1);
                EXPECT_EQ(f, 0.0f);
            } else {
                EXPECT_EQ(fn_lIsHudFadeOn(0, 0), 0);
                EXPECT_NEAR(f, fAlpha, 0.6f);
            }
        }
        EXPECT_EQ(fn_lGetHudFadeState(0, 1), 4);  // the other view was left alone
    }
}

TEST_F(HudElementsTest, FadingOutMidFadeInKeepsTheAlpha)
{
    ASSERT_GE(fn_lReadHudElementLine("fade Fad_T_A 5 0 1 2 1"), 0);
    fn_vSetHudFadeState(0, 0, 0);
    g_lFrameDelta = 65536 / 4;
    fn_vUpdateHudFades(1);
    fn_vUpdateHudFades(1);                         // half way in: 127.5
    float fBefore = 0, fAfter = 0;
    fn_lGetHudFadeAlpha(0, 0, &fBefore);
    fn_vSetHudFadeState(0, 0, 3);
    g_lFrameDelta = 0;
    fn_vUpdateHudFades(1);
    fn_lGetHudFadeAlpha(0, 0, &fAfter);
    EXPECT_NEAR(fAfter, fBefore, 0.5f);
    EXPECT_NEAR(fAfter, 127.5f, 0.5f);
    g_lFrameDelta = 65536 / 2;                     // half the fade-out's remaining second
    fn_vUpdateHudFades(1);
    fn_lGetHudFadeAlpha(0, 0, &fAfter);
    EXPECT_NEAR(fAfter, 63.75f, 0.5f);
    g_lFrameDelta = 65536;
    fn_vUpdateHudFades(1);
    EXPECT_EQ(fn_lGetHudFadeState(0, 0), 4);

    // State 4 is not taken; negative indices answer -2.
    fn_vSetHudFadeState(0, 0, 2);
    EXPECT_EQ(fn_vSetHudFadeState(0, 0, 4), -1);
    EXPECT_EQ(fn_lGetHudFadeState(0, 0), 2);
    EXPECT_EQ(fn_vSetHudFadeState(-1, 0, 1), -2);
    EXPECT_EQ(fn_lIsHudFadeOn(-1, 0), -2);
    fn_vStopHudFades();
    EXPECT_EQ(fn_lGetHudFadeState(0, 0), 4);
}

TEST_F(HudElementsTest, TextsDrawnByTheirFadeAlpha)
{
    ASSERT_GE(fn_lReadHudElementLine("fade Fad_T_A 5 0 1 1 1"), 0);
    ASSERT_GE(fn_lReadHudElementLine("xstring Xst_T_Faded +10 +20 middle Typo014 Faded Fad_T_A [noframe]"), 0);
    ASSERT_GE(fn_lReadHudElementLine("xstring Xst_T_Plain +30 +40 right Typo014 Plain [nofade] [noframe]"), 0);
    ASSERT_GE(fn_lReadHudElementLine("xstring Xst_T_Lost +30 +40 right Typo014 Lost Fad_No_Such [noframe]"), 0);
    fn_vLayoutHudViews();
    fn_vSetHudFadeState(0, 0, 0);                  // alpha 0 at its start
    fn_vDrawHudText(0, 255.0f, 0);
    fn_vDrawHudText(1, 99.0f, 0);
    fn_vDrawHudText(2, 77.0f, 0);                  // a missing fade: drawn as without
    fn_vDrawHudText(-1, 255.0f, 0);
    fn_vDrawHudText(5, 255.0f, 0);
    auto a_p = Named("fn_vDisplayForGrndPolice");
    ASSERT_EQ(a_p.size(), 2u);
    EXPECT_EQ(a_p[0]->a_szTexts[0], "Plain");
    EXPECT_EQ(a_p[0]->a_lInts[1], 30);             // x, y, alignment after the font
    EXPECT_EQ(a_p[0]->a_lInts[2], 40);
    EXPECT_EQ(a_p[0]->a_lInts[3], 2);
    EXPECT_EQ(a_p[0]->a_fFloats[0], 99.0f);
    EXPECT_EQ(a_p[1]->a_fFloats[0], 77.0f);
    g_lFrameDelta = 65536;
    fn_vUpdateHudFades(1);
    ClearLog();
    fn_vDrawHudText(0, 10.0f, 0);
    a_p = Named("fn_vDisplayForGrndPolice");
    ASSERT_EQ(a_p.size(), 1u);
    EXPECT_EQ(a_p[0]->a_fFloats[0], 255.0f);       // the fade's, not the given one

    // The box behind a text: dark blue, alpha 32 at full fade, up by the text's height.
    ClearLog();
    fn_vDrawHudTextBox(0, 5, 50, 3);
    auto a_q = Named("fn_vDisplayPoliceQuadrilatere");
    ASSERT_EQ(a_q.size(), 1u);
    const tdstPoliceQuad& q = *a_q[0]->stPoliceQuad;
    EXPECT_EQ(q.a_stCorner[0].lBlue, 128);
    EXPECT_EQ(q.a_stCorner[0].lAlpha, 32);
    EXPECT_EQ(q.a_stCorner[0].lY, 20 + 3 - 10);
    EXPECT_EQ(q.a_stCorner[2].lY, 23);
    EXPECT_EQ(q.a_stCorner[1].lX, 50);
}

TEST_F(HudElementsTest, LanguageColumns)
{
    ASSERT_GE(fn_lReadHudElementLine("langage Lng_T_A \"fr\" \"en\" \"it\" \"es\" \"de\""), 0);
    const std::pair<const char*, const char*> k_a_stCases[] = {
        {"English", "en"}, {"French", "fr"}, {"German", "de"}, {"Spanish", "es"},
        {"Italian", "it"}, {"Japanese", "en"}, {"Klingon", "en"},
    };
    for (const auto& [szFolder, szText] : k_a_stCases) {
        SCOPED_TRACE(szFolder);
        fn_vInitUi();                              // the column is found again on first use
        ASSERT_GE(fn_lReadHudElementLine("langage Lng_T_A \"fr\" \"en\" \"it\" \"es\" \"de\""), 0);
        std::snprintf(g_szLanguage, sizeof g_szLanguage, "%s", szFolder);
        EXPECT_STREQ(fn_szHudLangageText(0), szText);
    }
    EXPECT_STREQ(fn_szHudLangageText(-1), "DEFAULT");
}

} // namespace

namespace {

// The element routines the race does not call, one row each.
TEST_F(HudElementsTest, RoutinesTheRaceDoesNotCall)
{
    ASSERT_GE(fn_lReadHudElementLine("fade Fad_U_A 5 0 0 0 0.5"), 0);
    ASSERT_GE(fn_lReadHudElementLine("frame Frm_U_A +10 +20 +30 +40"), 0);
    ASSERT_GE(fn_lReadHudElementLine("frame Frm_U_B +50 +60 +70 +80"), 0);
    ASSERT_GE(fn_lReadHudElementLine("focabox Box_U_A [nofade] Frm_U_A"), 0);
    ASSERT_GE(fn_lReadHudElementLine("focabox Box_U_B Fad_U_A Frm_U_A"), 0);
    ASSERT_GE(fn_lReadHudElementLine("winclip Win_U_A Fad_U_A Frm_U_A"), 0);
    ASSERT_GE(fn_lReadHudElementLine("xstring Xst_U_A +2 +3 right Typo010 ABC [nofade] Frm_U_A"), 0);
    fn_vLayoutHudViews();
    EXPECT_EQ(fn_lFindHudFocusBox("box_u_b"), 1);
    EXPECT_EQ(fn_lFindHudWinclip("WIN_U_A"), 0);
    EXPECT_EQ(fn_lFindHudWinclip("Win_U_B"), -1);

    // Focus boxes: grey, 55 without a fade, 255 minus the fade's alpha with one.
    fn_vSetHudFadeState(0, 0, 2);
    fn_vUpdateHudFades(1);
    fn_vDrawHudFocusBox(0, 0);
    fn_vDrawHudFocusBox(1, 0);
    auto a_q = Named("fn_vDisplayPoliceQuadrilatere");
    ASSERT_EQ(a_q.size(), 2u);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].lAlpha, 55);
    EXPECT_EQ(a_q[1]->stPoliceQuad->a_stCorner[0].lAlpha, 255 - 127);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[2].lX, 30);
    fn_vSetHudFocusBoxFrame(0, 0, 1);
    ClearLog();
    fn_vDrawHudFocusBox(0, 0);
    EXPECT_EQ(Named("fn_vDisplayPoliceQuadrilatere")[0]->stPoliceQuad->a_stCorner[0].lX, 50);

    // Winclip phases wrap after 5.
    fn_vSetHudWinclipPhase(0, 0, 5);
    fn_vStepHudWinclip(0, 0);
    EXPECT_EQ(g_stHudWinclips.a_stView[0][0].lPhase, 0);
    fn_vSetHudWinclipPhase(0, 0, 6);
    EXPECT_EQ(g_stHudWinclips.a_stView[0][0].lPhase, 0);

    // A text's alignment, width and drawing with another text, place or one character.
    EXPECT_EQ(fn_lGetHudTextAlign(0, 0), 2);
    EXPECT_EQ(fn_lHudTextAlignedWidth(0, 0), -24);
    int32_t x = 0, y = 0;
    fn_vGetHudTextPos(0, 0, &x, &y);
    EXPECT_EQ(x, 12);
    ClearLog();
    fn_vDrawHudTextString(0, "XY", 200.0f, 0);
    fn_vDrawHudTextAt(0, 7, 8, 200.0f, 0);
    fn_vDrawHudTextChar(0, 1, 200.0f, 0);
    fn_vDrawHudTextChar(0, 3, 200.0f, 0);          // past the text: nothing
    EXPECT_EQ(DrawnTexts(), (std::vector<std::string>{"XY", "ABC", "B"}));
    EXPECT_EQ(Named("fn_vDisplayForGrndPolice")[1]->a_lInts[1], 7);
    // The frame moved: the text follows when re-resolved.
    g_stHudTexts.a_stView[0][0].lFrame = 1;
    fn_vResolveHudText(0, 0);
    fn_vGetHudTextPos(0, 0, &x, &y);
    EXPECT_EQ(x, 52);
    EXPECT_EQ(y, 63);
    EXPECT_STREQ(fn_pGetHudTextBuffer(-1, 0), "");   // the spare buffer

    // The views of cars and players: view 1 only in split screen.
    g_a_stCameras[0].lFollowedCar = 3;
    g_a_stCameras[1].lFollowedCar = 5;
    EXPECT_EQ(fn_lHudViewOfCar(3), 0);
    EXPECT_EQ(fn_lHudViewOfCar(5), -1);
    EXPECT_EQ(fn_lHudViewOfPlayer(0), 0);
    g_stHudRace.bTwoLocalPlayers = true;
    EXPECT_EQ(fn_lHudViewOfCar(5), 1);
    g_stHudRace.bTwoLocalPlayers = false;
}

} // namespace

namespace {

// The layout tables of a HUD dressing file as the binary form stores them.
struct HudTableBytes {
    std::vector<uint8_t> a_uc;
    HudTableBytes& S32(int32_t l)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&l);
        a_uc.insert(a_uc.end(), p, p + 4);
        return *this;
    }
    HudTableBytes& F32(float f)
    {
        int32_t l;
        std::memcpy(&l, &f, 4);
        return S32(l);
    }
    HudTableBytes& Name(const char* sz)
    {
        const std::string szStored = fn_szEncodeDataString(sz);
        a_uc.insert(a_uc.end(), szStored.begin(), szStored.end());
        return *this;
    }
    // Value, real, kind (1 pixels, 0 a share of the size), reference edge.
    HudTableBytes& Coord(float f, int32_t lKind, int32_t lRef) { return S32(0).F32(f).S32(lKind).S32(lRef); }
};

} // namespace

TEST_F(HudElementsTest, OutOfRangeLayoutValuesOfTheBinaryFormStayOnTheScreensRange)
{
    // A swapped dressing file: coordinates of 1e23 and widths of 5e29, in
    // pixels and as shares of the view.
    HudTableBytes st;
    st.S32(0);                                                       // no fade
    st.S32(2)
        .Name("Frm_A_B").Coord(1e23f, 1, 1).Coord(-1e23f, 1, -1).Coord(5e29f, 1, 1).Coord(-5e29f, 1, 1).S32(1).S32(1)
        .Name("Frm_A_C").Coord(1e23f, 0, 1).Coord(0.5f, 0, 1).Coord(5e29f, 0, 1).Coord(5e29f, 0, -1).S32(1).S32(0);
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), "hud.bin", 5, st.a_uc));
    fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path()).c_str());
    ASSERT_TRUE(fn_bOpenDataFileByName("hud.bin", 5));
    EXPECT_EQ(fn_lReadHudFadesBinary(), 0);
    EXPECT_EQ(fn_lReadHudFramesBinary(), 2);
    fn_vCloseDataFile();
    ASSERT_GE(fn_lReadHudElementLine("xstring Xst_A_B -5 +0.5 left Typo010 Hi [nofade] Frm_A_B"), 0);
    fn_vLayoutHudViews();
    for (int32_t lFrame = 0; lFrame < 2; ++lFrame) {
        int32_t l, t, r, b;
        ASSERT_EQ(fn_vGetHudFrameRect(lFrame, 0, &l, &t, &r, &b), 0);
        for (int32_t v : {l, t, r, b}) EXPECT_LE(std::abs(int64_t(v)), int64_t(1) << 22) << lFrame;
        EXPECT_LE(l, r);
        EXPECT_LE(t, b);
    }
    int32_t x, y;
    fn_vGetHudTextPos(0, 0, &x, &y);
    EXPECT_LE(std::abs(int64_t(x)), int64_t(1) << 23);
    EXPECT_LE(std::abs(int64_t(y)), int64_t(1) << 23);
}

TEST_F(HudElementsTest, FadeTimesNearTheirLimitSaturateInsteadOfWrapping)
{
    ASSERT_GE(fn_lReadHudElementLine("fade Fad_T_A 5 0 1 2 1"), 0);
    // Delay and fade-in of 2^30 each, as the binary form may hold them.
    for (auto& a_stView : g_stHudFades.a_stView) a_stView[0].lDelay = a_stView[0].lFadeIn = 1 << 30;
    g_lFrameDelta = 1 << 30;                       // frames as long as the fade's times
    for (int32_t lState : {0, 1, 2, 3}) {
        ASSERT_EQ(fn_vSetHudFadeState(0, 0, lState), 0);
        for (int i = 0; i < 3; ++i) fn_vUpdateHudFades(1);
        float f = -1.0f;
        fn_lGetHudFadeAlpha(0, 0, &f);
        EXPECT_GE(f, 0.0f) << lState;
        EXPECT_LE(f, 255.0f) << lState;
    }
}
