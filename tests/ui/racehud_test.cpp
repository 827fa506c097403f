// tests/ui/racehud_test.cpp — the in-race HUD through the recording
// renderer: what is drawn, in which order, by game mode; the gauges, the gap
// display and the time texts.
#include "laps.h"
#include "hud_fixture.h"
#include "events.h"
#include "hudelements.h"
#include "hudhooks.h"
#include "raceevents.h"
#include "hudscript.h"
#include "pause.h"
#include "racehud.h"
#include "startintro.h"
#include "hudrace.h"
#include "transitions.h"
#include "timing.h"

#include <algorithm>

namespace {

const char* const k_a_szElements[] = {
    "Xst_ModeArcade_PosBox", "Xst_ModeArcade_LapBox1", "Xst_ModeArcade_LapBox2", "Xst_ModeArcade_MapBox",
    "Xst_ModeArcade_CheckPointBox", "Xst_ModeArcade_Pos", "Xst_ModeArcade_Position", "Xst_ModeArcade_Lap",
    "Xst_ModeArcade_Tour", "Xst_Commun_Lap", "Xst_Commun_Speedometre", "Xst_Commun_RPMometre", "Xst_Commun_Gear",
    "Xst_Commun_Mirror", "Xst_ModeArcade_RadarBox", "Xst_ModeArcade_RadarBox2", "Xst_ModeArcade_LastRadarSpeed",
    "Xst_ModeArcade_NextRadarSpeed", "Xst_ModeArcade_ThisRadarSpeed", "Xst_ModeArcade_RadarBoxMph",
    "Xst_ModeGhost_LapTime1", "Xst_ModeGhost_LapTime2", "Xst_ModeGhost_LapTime3", "Xst_ModeGhost_LapTime4",
    "Xst_Commun_TempsFirst", "Xst_Commun_TempsNext", "Xst_Commun_TempsPrev",
};

class RaceHudTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        InstallFonts();
        for (const char* sz : {"Fad_TempsFirst_Fade", "Fad_TempsNext_Fade", "Fad_TempsPrev_Fade"})
            ASSERT_GE(fn_lReadHudElementLine((std::string("fade ") + sz + " 10 0 0 0 1").c_str()), 0);
        int32_t y = 10;
        for (const char* sz : k_a_szElements) {
            // Each item shows the last part of its name (its dial glyph for the gauges).
            std::string szLabel = std::strrchr(sz, '_') + 1;
            std::string szFade = "[nofade]";
            if (szLabel.rfind("Temps", 0) == 0) szFade = "Fad_" + szLabel + "_Fade";
            ASSERT_GE(fn_lReadHudElementLine((std::string("xstring ") + sz + " +100 +" + std::to_string(y += 12) +
                                              " left Typo014 " + szLabel + " " + szFade + " [noframe]").c_str()), 0)
                << sz;
        }
        fn_vLayoutHudViews();
        for (auto& uc : g_a_ucKeyState) uc = 0;
        g_stHudRace.lRacerCount = 6;
        g_stHudRace.lPosition = 2;
        g_stHudRace.lTrackLaps = 3;
        g_stHudRace.lLap = -1;
        g_stHudRace.lEngineMax = 600 * 65536;
        fn_vInitHudForRace();
        fn_vInitRaceHud();
        g_lFrameDelta = 65536 / 16;
        ClearLog();
    }
    void TearDown() override
    {
        g_bRaceRunning = false;
        g_lFrameDelta = 0;
        HudTest::TearDown();
    }
    // A race frame as the HUD sees it: the fades advance, then the HUD draws.
    std::vector<std::string> Frame()
    {
        ClearLog();
        fn_vStartIntroFades(1);
        fn_vDisplayHud(0, 0);
        return DrawnTexts();
    }
    static bool Has(const std::vector<std::string>& a_sz, const std::string& sz)
    {
        return std::find(a_sz.begin(), a_sz.end(), sz) != a_sz.end();
    }
};

TEST_F(RaceHudTest, SingleRaceOrderWithThePulsingCheckpointCountdown)
{
    g_stHudRace.lCheckpointTimeLeft = 3 * 65536 + 49152;   // 3.75 s: in the pulse
    g_stHudRace.lRaceTime = 10 * 65536;
    g_stHudRace.lLapStartTime = 4 * 65536;
    const std::vector<std::string> a_sz = Frame();
    const std::vector<std::string> k_a_szOrder = {
        "PosBox", "LapBox1", "LapBox2", "MapBox", "CheckPointBox", "3", "0:06:00", "Pos", "3/6", "Lap", "1/3",
        "a", "RPMometre", "N", "Lap"};
    EXPECT_EQ(a_sz, k_a_szOrder);
    auto a_p = Named("fn_vDisplayForGrndPoliceRot");
    ASSERT_EQ(a_p.size(), 1u);
    EXPECT_EQ(a_p[0]->a_lInts[1], 10);              // x, y
    EXPECT_EQ(a_p[0]->a_lInts[2], 20);
    EXPECT_EQ(a_p[0]->a_lInts[6], 98304);           // scale 1.5
    EXPECT_EQ(uint32_t(a_p[0]->a_lInts[7]), 0xFFB0E0B0u);
    g_stHudRace.lCheckpointTimeLeft = 3 * 65536 + 16384;   // 3.25 s: the first half of the second
    Frame();
    EXPECT_EQ(Named("fn_vDisplayForGrndPoliceRot")[0]->a_lInts[6], 65536);
    g_stHudRace.lCheckpointTimeLeft = 5 * 65536 + 49152;   // above 4.99 s: no pulse
    Frame();
    EXPECT_EQ(Named("fn_vDisplayForGrndPoliceRot")[0]->a_lInts[6], 65536);
}

TEST_F(RaceHudTest, TimeAttackLapItemsAndOnePlace)
{
    g_stHudRace.lGameMode = 1;
    g_stHudRace.lLap = 2;
    g_stHudRace.lRaceTime = 100 * 65536;
    g_stHudRace.lLapStartTime = 90 * 65536;
    const std::vector<std::string> a_sz = Frame();
    EXPECT_TRUE(Has(a_sz, "LapTime1") && Has(a_sz, "LapTime2"));
    EXPECT_TRUE(Has(a_sz, "0:10:00"));               // the third item: this lap so far
    EXPECT_FALSE(Has(a_sz, "LapTime4"));
    EXPECT_EQ(std::count(a_sz.begin(), a_sz.end(), "1/1"), 2);   // place and lap
}

TEST_F(RaceHudTest, ChampionshipRadarsAndTheTimedTrack)
{
    g_stHudRace.lGameMode = 3;
    fn_vSetRadarHudTexts(0, 150, 90, 1, 0);
    std::vector<std::string> a_sz = Frame();
    EXPECT_TRUE(Has(a_sz, "RadarBox") && Has(a_sz, "RadarBox2"));
    EXPECT_TRUE(Has(a_sz, "150") && Has(a_sz, "90"));
    EXPECT_EQ(std::count(a_sz.begin(), a_sz.end(), "150"), 2);   // last and this radar
    // The blink: 0.42 s on, 0.42 s off.
    for (int32_t i = 0; i < 7; ++i) a_sz = Frame();
    EXPECT_FALSE(Has(a_sz, "RadarBox2"));
    g_stHudRace.bMiles = true;
    fn_vSetRadarHudTexts(0, 100, 50, 0, 0);
    a_sz = Frame();
    EXPECT_TRUE(Has(a_sz, "RadarBoxMph"));
    EXPECT_TRUE(Has(a_sz, "62") && Has(a_sz, "31"));

    g_stHudRace.lTrackId = 7;                        // 80 seconds to go round
    g_stHudRace.lRaceTime = 20 * 65536;
    a_sz = Frame();
    EXPECT_TRUE(Has(a_sz, "1:00:00"));
    EXPECT_FALSE(Has(a_sz, "RadarBox"));
}

TEST_F(RaceHudTest, LapBeforeTheFirstLineAndCappedAtTheLaps)
{
    EXPECT_TRUE(Has(Frame(), "1/3"));
    g_stHudRace.lLap = 5;
    EXPECT_TRUE(Has(Frame(), "3/3"));
}

TEST_F(RaceHudTest, MilesNeedleStopsAt180)
{
    g_stHudRace.bMiles = true;
    auto NeedleAt = [&](int32_t lMetresASecond) {
        fn_vResetHudState();
        g_stHudRace.lSpeed = lMetresASecond * 65536;
        for (int32_t i = 0; i < 60; ++i) Frame();
        auto a_p = Named("fn_vDisplayPoliceQuadrilatere");
        EXPECT_FALSE(a_p.empty());
        return a_p.empty() ? tdstPoliceQuad{} : *a_p[0]->stPoliceQuad;
    };
    const tdstPoliceQuad stFast = NeedleAt(100), stFaster = NeedleAt(130), stSlow = NeedleAt(60);
    EXPECT_EQ(stFast.a_stCorner[0].lX, stFaster.a_stCorner[0].lX);   // 225 and 292 mph: both at 180
    EXPECT_EQ(stFast.a_stCorner[0].lY, stFaster.a_stCorner[0].lY);
    EXPECT_NE(stSlow.a_stCorner[0].lX, stFast.a_stCorner[0].lX);     // 135 mph
    g_stHudRace.lGear = 8;
    EXPECT_TRUE(Has(Frame(), "R"));
}

TEST_F(RaceHudTest, FirstGapRequestAfterAResetIsIgnored)
{
    // The player passes at 30 s, the leader passed at 27.5 s and the car
    // ahead at 29 s; the car behind has not passed yet.
    g_stHudRace.lCheckpointTime = 30 * 65536;
    g_stHudRace.lLeaderTime = 27 * 65536 + 32768;
    g_stHudRace.lAheadTime = 29 * 65536;
    g_stHudRace.lBehindTime = -1;
    fn_vFlashCheckpointHud();
    Frame();
    EXPECT_EQ(fn_lIsHudFadeOn(g_stRaceHudElements.a_lGapFades[0], 0), -1);
    fn_vFlashCheckpointHud();
    Frame();                                        // the fades start from alpha 0
    const std::vector<std::string> a_sz = Frame();
    EXPECT_EQ(fn_lIsHudFadeOn(g_stRaceHudElements.a_lGapFades[0], 0), 0);
    EXPECT_TRUE(Has(a_sz, "+0:02:50"));
    EXPECT_TRUE(Has(a_sz, "+0:01:00"));
    EXPECT_EQ(fn_lIsHudFadeOn(g_stRaceHudElements.a_lGapFades[2], 0), -1);   // the car behind: not yet
    g_stHudRace.lBehindTime = 31 * 65536 + 16384;
    Frame();
    EXPECT_TRUE(Has(Frame(), "-0:01:25"));
    for (int32_t i = 0; i < 90; ++i) Frame();       // past the five seconds: fading out, then off
    EXPECT_EQ(fn_lIsHudFadeOn(g_stRaceHudElements.a_lGapFades[0], 0), -1);
}

// What one race call told the HUD shows as if told at the time: the
// overlay reset first (a flash then counts as the first after it), every
// checkpoint flash, the last radar texts with a blink asked by any of them.
TEST_F(RaceHudTest, TheRacesNewsShowAsIfToldAsTheyHappened)
{
    g_stHudRace.lGameMode = 3;
    g_stHudRace.lCheckpointTime = 30 * 65536;
    g_stHudRace.lLeaderTime = 27 * 65536 + 32768;
    g_stHudRace.lAheadTime = 29 * 65536;
    g_stHudRace.lBehindTime = -1;
    const int32_t lGap = g_stRaceHudElements.a_lGapFades[0];
    auto fn_bGapsShown = [&] {
        Frame();
        Frame();
        return fn_lIsHudFadeOn(lGap, 0) == 0;
    };
    struct Case {
        const char* szWhat;
        bool bReset;
        int32_t lFlashes;
        bool bShownNow;     // after the news
        bool bShownNext;    // after one more flash
    };
    const Case k_a_stCases[] = {
        {"one flash after a reset is ignored", true, 1, false, true},
        {"two flashes: the second asks for the gaps", true, 2, true, true},
        {"no reset: a flash of a step asks for the gaps", false, 1, true, true},
    };
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.szWhat);
        fn_vResetTransitions();
        fn_vFlashCheckpointHud();   // the first call of the last race is behind
        if (c.bReset) fn_vResetRaceTransitions();
        for (int32_t i = 0; i < c.lFlashes; ++i) fn_vFlashRaceCheckpointHud();
        fn_vApplyRaceHudEvents();
        EXPECT_EQ(fn_bGapsShown(), c.bShownNow);
        fn_vFlashCheckpointHud();
        EXPECT_EQ(fn_bGapsShown(), c.bShownNext);
        fn_vStopHudFades();
    }

    fn_vShowRadarHudTexts(0, 150, 90, 1, 1);
    fn_vShowRadarHudTexts(0, 120, 60, 0, 0);
    fn_vApplyRaceHudEvents();
    std::vector<std::string> a_sz = Frame();
    EXPECT_TRUE(Has(a_sz, "120") && Has(a_sz, "60"));
    EXPECT_FALSE(Has(a_sz, "150"));
    for (int32_t i = 0; i < 7; ++i) a_sz = Frame();
    EXPECT_FALSE(Has(a_sz, "RadarBox2")) << "the first texts' blink still runs";
    const tdstRaceHudEvents& st = fn_stRaceEvents().stHud;
    EXPECT_FALSE(st.bRaceStarted || st.bRadarTexts || st.lCheckpointFlashes) << "the news are taken";
}

TEST_F(RaceHudTest, HiddenHudOnlyRunsThePause)
{
    g_bHudOverlay = 0;
    EXPECT_TRUE(Frame().empty());
    g_a_ucKeyState[1] = 1;
    Frame();
    EXPECT_TRUE(g_stPause.bPaused);
}

TEST_F(RaceHudTest, TimeTexts)
{
    struct Case {
        int32_t lTime;
        const char* szSigned;
        const char* szPlain;
    };
    const Case k_a_stCases[] = {
        {3277, "+0:00:05", "0:050"},                    // 0.05 s
        {-65536, "-0:01:00", "1:000"},
        {59 * 65536 + 65535, "+1:00:00", "1:00:000"},   // 59.99998 s carries into the minute
        {61 * 65536 + 32768, "+1:01:50", "1:01:500"},
        {0, "+0:00:00", "0:000"},
    };
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.lTime);
        char sz[32];
        fn_vFormatSignedTime(sz, sizeof sz, "%u:%02u:%02u", c.lTime);
        EXPECT_STREQ(sz, c.szSigned);
        fn_vFormatTime(sz, sizeof sz, "%u:%02u:%03u", "%u:%03u", c.lTime);
        EXPECT_STREQ(sz, c.szPlain);
    }
    char szSmall[4];
    fn_vFormatSignedTime(szSmall, sizeof szSmall, "%u:%02u:%02u", 3277);
    EXPECT_STREQ(szSmall, "+0:");                   // bounded
    char sz[32];
    fn_vFormatLapTime(sz, sizeof sz, 3277);
    EXPECT_STREQ(sz, "0:00:05");                    // no sign
    fn_vFormatSignedTimeInParentheses(sz, sizeof sz, -65536);
    EXPECT_STREQ(sz, "(-0:01:00)");
    fn_vFormatLapsOrTime(sz, sizeof sz, 1, 0);
    EXPECT_STREQ(sz, "1 LAP");
    fn_vFormatLapsOrTime(sz, sizeof sz, 3, 0);
    EXPECT_STREQ(sz, "3 LAPS");
    fn_vFormatLapsOrTime(sz, sizeof sz, -1, 65 * 65536);
    EXPECT_STREQ(sz, "1:05.000");
    fn_vFormatClock(sz, sizeof sz, 3725, true);
    EXPECT_STREQ(sz, "1:02:05");
    fn_vFormatClock(sz, sizeof sz, 125, false);
    EXPECT_STREQ(sz, "2:05");
    fn_vUpperCopy(sz, sizeof sz, "go!");
    EXPECT_STREQ(sz, "GO!");
    fn_vFormatSignedTimeNegativeOnly(sz, sizeof sz, "%u:%02u:%02u", 65536);
    EXPECT_STREQ(sz, "0:01:00");
}

TEST_F(RaceHudTest, CameraFinMarksTheRacer)
{
    fn_vInitRaceRanking();
    EXPECT_EQ(fn_lEventCameraFin(0x55, 4), 0x55);
    EXPECT_EQ(g_a_stRaceProgress[4].lEndCamera, 1);
    EXPECT_EQ(g_a_stRaceProgress[3].lEndCamera, 0);
}

} // namespace

namespace {

TEST_F(RaceHudTest, NitroBarByTheCarsFractionEmptyWithoutCapacity)
{
    auto Bars = [&]() {
        Frame();
        std::vector<tdstPoliceQuad> a_st;
        for (const tdstRecordedCall* p : Named("fn_vDisplayPoliceQuadrilatere"))
            // The picture glyphs of Typo014 sit on slot 21; the bar is the
            // upright one among them (the needles are turned).
            if (p->stPoliceQuad->lTextureSlot == 21 && p->stPoliceQuad->a_stCorner[0].lY == p->stPoliceQuad->a_stCorner[1].lY &&
                p->stPoliceQuad->a_stCorner[0].lY != p->stPoliceQuad->a_stCorner[2].lY)
                a_st.push_back(*p->stPoliceQuad);
        return a_st;
    };
    g_stHudRace.lNitroAmount = 50 * 65536;
    g_stHudRace.lNitroCapacity = 0;
    EXPECT_TRUE(Bars().empty());                     // no capacity: an empty bar
    g_stHudRace.lNitroCapacity = 100 * 65536;
    const std::vector<tdstPoliceQuad> a_st = Bars();
    ASSERT_EQ(a_st.size(), 1u);
    int32_t x = 0, y = 0;
    fn_vGetHudTextPos(g_stRaceHudElements.lSpeedometre, 0, &x, &y);
    EXPECT_EQ(a_st[0].a_stCorner[0].lX, x - 43);
    EXPECT_EQ(a_st[0].a_stCorner[1].lX, x - 43 + 43);   // half of 86
    EXPECT_EQ(a_st[0].a_stCorner[0].lY, y - 64 + 21);
    EXPECT_EQ(a_st[0].a_stCorner[2].lY, y - 64 + 53);
    EXPECT_FLOAT_EQ(a_st[0].a_stCorner[1].fS, 0.5f);     // half the glyph shown
}

} // namespace
