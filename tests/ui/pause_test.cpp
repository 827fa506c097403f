// tests/ui/pause_test.cpp — the race keys' latch, the pause menu's entries
// and keys, pausing and resuming (frame time, force feedback, sounds).
#include "hud_fixture.h"
#include "dictionary.h"
#include "events.h"
#include "hudscript.h"
#include "inputops.h"
#include "pause.h"
#include "racehud.h"
#include "hudrace.h"
#include "gamesound.h"
#include "menusettings.h"
#include "racesound.h"
#include "snd_fake_driver.h"
#include "snd_test_paths.h"
#include "sndfile.h"
#include "sndlib.h"
#include "soundoptions.h"
#include "startup.h"
#include "tempdir.h"
#include "timing.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Plain file-level counters, because the hooks in g_stInputOps are bare function pointers and
// cannot reach a fixture's members. The comma in each return bumps the count first and then hands
// back 0. SetUp zeroes both, so a test sees its own calls alone.
int32_t g_lStopAllFF = 0, g_lStartAllFF = 0;
LONG fn_lStopAllFF() { return ++g_lStopAllFF, 0; }
LONG fn_lStartAllFF() { return ++g_lStartAllFF, 0; }

// The tests play the keyboard by writing bytes into g_a_ucKeyState and calling a handler once per
// simulated frame. They then read the outcome from g_stPause, the counts in g_stHudRaceCalls, the
// recorded draw calls and the fake sound driver's log. Nearly all of this is global state, which
// is why SetUp and TearDown both reset it.
class PauseTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        InstallFonts();
        StartSound();
        // A key byte left at 1 by an earlier test would look like a key held down from the first
        // frame on.
        for (auto& uc : g_a_ucKeyState) uc = 0;
        g_bRaceRunning = false;
        g_stInputOps.p_fn_lStopAllFF = fn_lStopAllFF;
        g_stInputOps.p_fn_lStartAllFF = fn_lStartAllFF;
        g_lStopAllFF = g_lStartAllFF = 0;
        // Four entry lines, Xst_MenuPause_00 to Xst_MenuPause_03, 16 apart at y = 200, 216, 232
        // and 248. Four is also the longest menu that EntriesBySituation expects.
        for (int32_t i = 0; i < 4; ++i)
            ASSERT_GE(fn_lReadHudElementLine(("xstring Xst_MenuPause_0" + std::to_string(i) +
                                              " +200 +" + std::to_string(200 + 16 * i) +
                                              " left Typo014 [nostring] [nofade] [noframe]").c_str()), 0);
        ASSERT_GE(fn_lReadHudElementLine("xstring Xst_MenuPause_Pause +200 +180 left Typo018 [nostring] [nofade] [noframe]"), 0);
        ASSERT_GE(fn_lReadHudElementLine("frame Frm_MenuPause_Box +180 +170 +460 +300"), 0);
    }
    void TearDown() override
    {
        for (auto& uc : g_a_ucKeyState) uc = 0;
        g_bRaceRunning = false;
        g_stInputOps.p_fn_lStopAllFF = nullptr;
        g_stInputOps.p_fn_lStartAllFF = nullptr;
        g_lFrameDelta = 0;
        g_lSndGlobalEventId = 0;
        fn_vCloseGameSound();
        // Still null when an assertion in StartSound failed early: googletest runs TearDown even
        // after a fatal failure in SetUp.
        if (m_p_stPlaying) SND_fn_vDestroyEvent(m_p_stPlaying);
        // The settings belong to this fixture and are freed with it, so the global pointer must
        // not outlive the test.
        g_p_stMenuSettings = nullptr;
        HudTest::TearDown();
    }
    // The game's sound over the recording driver, with the options' volumes
    // (car 90, effects 80), and one sound playing that the library holds
    // paused: a resume of the game's sounds plays it on.
    void StartSound()
    {
        std::memset(m_p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        m_p_stSettings->lMusicVolume = 70;
        m_p_stSettings->lCarVolume = 90;
        m_p_stSettings->lEffectsVolume = 80;
        g_p_stMenuSettings = m_p_stSettings.get();
        // The recording driver and the temporary sound directory with its INI file are put in
        // place before fn_vInitGameSound, so the sound starts on them and not on the machine's own
        // setup.
        g_stFakeDriver.install();
        m_stSndTemp.write("SND_KVX.INI", "[Options]\nSound_ON_OFF=OFF\n");
        SND_fn_vSetSoftDirectory(fn_szWindowsPath(m_stSndTemp.path()).c_str());
        fn_vInitGameSound();
        ASSERT_EQ(g_lSndResult, 1);
        const tdstSndWaveDescription stWave{1, 4, 16, 1, 22050};
        m_p_stPlaying = SND_fn_pCreatePlayEventFromWave(m_a_wWave, &stWave, 1);
        ASSERT_NE(m_p_stPlaying, nullptr);
        ASSERT_GT(SND_fn_lRequestEventOnObject(-1, 0, m_p_stPlaying, 0, nullptr), 0);
        // Leaves the one playing sound paused, so that a resume has something to act on and shows
        // up in the driver's log.
        SND_fn_vPauseAllSounds();
        // Drops the calls made while starting up; Resumes() then counts from the start of the test
        // body.
        g_stFakeDriver.a_stCalls.clear();
    }
    static size_t Resumes() { return g_stFakeDriver.names("resume").size(); }

    std::unique_ptr<tdstMenuSettings> m_p_stSettings = std::make_unique<tdstMenuSettings>();
    TempDir m_stSndTemp{"pausesound"};
    int16_t m_a_wWave[4] = {0, 1000, 2000, 3000};
    tdstSndBinEvent* m_p_stPlaying = nullptr;
    void Key(uint8_t ucCode, bool bDown) { g_a_ucKeyState[ucCode] = bDown ? 1 : 0; }
    // One frame with the key pressed, one with it released.
    void Press(uint8_t ucCode)
    {
        Key(ucCode, true);
        fn_vHandlePause(1);
        Key(ucCode, false);
        // The released frame frees the latch. Without it the following Press would fall into the
        // same hold and be ignored.
        fn_vHandlePause(1);
    }
};

TEST_F(PauseTest, HeldEscapePausesOnceAndTheMenuRunsItsEntry)
{
    // Starts the car line at 0, so the 90 read after fn_vInitRaceHud can only come from the sound
    // options being applied.
    fn_vSetRaceVolumeLines(0);
    fn_vInitRaceHud();
    EXPECT_TRUE(g_bRaceRunning);
    EXPECT_EQ(g_stHudRaceCalls.lStartIntro, 1);
    EXPECT_EQ(fn_lGetCarLineVolume(), 90) << "the sound options applied";
    g_lFrameDelta = 1092;
    Key(1, true);
    // Five frames with the key held count as one press. If each frame acted, the pause would flip
    // back and forth and g_lStopAllFF would pass 1.
    for (int32_t i = 0; i < 5; ++i) fn_vHandlePause(1);
    EXPECT_TRUE(g_stPause.bPaused && g_stPause.bMenu);
    EXPECT_FALSE(g_bRaceRunning);
    EXPECT_EQ(g_lStopAllFF, 1);
    EXPECT_EQ(fn_lGetCarLineVolume(), 0);
    EXPECT_EQ(fn_lGetEffectLineVolume(), 0);
    // Enter while Escape is still held does nothing: the latch holds.
    Key(28, true);
    fn_vHandlePause(1);
    EXPECT_TRUE(g_stPause.bPaused);
    // Both keys go up before the next frame, which sees no key down and lets the latch go. The
    // Enter that follows is then a fresh press.
    Key(1, false), Key(28, false);
    fn_vHandlePause(1);
    // Overwrites the frame time while paused, so the 1092 expected after resuming must be the
    // value remembered from the moment of pausing.
    g_lFrameDelta = 0;                             // the paused frames' time
    Press(28);                                      // "CONTI"
    EXPECT_FALSE(g_stPause.bPaused);
    EXPECT_TRUE(g_bRaceRunning);
    EXPECT_EQ(g_lFrameDelta, 1092);                 // the race goes on at its own frame time
    EXPECT_EQ(g_stHudRaceCalls.lContinue, 1);
    EXPECT_EQ(g_lStartAllFF, 1);
    EXPECT_EQ(Resumes(), 1u);
    EXPECT_EQ(fn_lGetCarLineVolume(), 90) << "the sound options applied again";
    EXPECT_EQ(fn_lGetEffectLineVolume(), 80);
    // The menu's texts went to its elements and it was drawn with its box.
    // The menu's texts are the "HABIL" dictionary's; title and three entries a frame.
    const std::vector<std::string> a_szDrawn = DrawnTexts();
    ASSERT_GE(a_szDrawn.size(), 4u);
    const std::vector<std::string> k_a_szMenu = {
        fn_szGetDictionnaryText(&g_stGameDictionnary, "HABIL", "PAUSE"),
        fn_szGetDictionnaryText(&g_stGameDictionnary, "HABIL", "CONTI"),
        fn_szGetDictionnaryText(&g_stGameDictionnary, "HABIL", "RESTR"),
        fn_szGetDictionnaryText(&g_stGameDictionnary, "HABIL", "ERACE")};
    // The log gathers draws over several frames, so just the last four texts are compared: the
    // title and the three entries of the last menu frame.
    EXPECT_EQ(std::vector<std::string>(a_szDrawn.end() - 4, a_szDrawn.end()), k_a_szMenu);
    auto a_q = Named("fn_vDisplayPoliceQuadrilatere");
    ASSERT_FALSE(a_q.empty());
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].lAlpha, 180);     // the menu's box
    // The box's bottom follows the number of entries: the layout's 300 less 64, plus 16 for each
    // of three entries, gives 284. Four entries would bring it back to 300.
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[2].lY, 300 + 3 * 16 - 64);
}

// The driving keys under the entries stand over the race: the layout's
// frame behind them is darkened as the menu's box is.
TEST_F(PauseTest, TheKeyLinesHaveADarkBoxBehindThem)
{
    ASSERT_GE(fn_lReadHudElementLine("xstring Xst_MenuPause_Keys0 +320 +330 left Typo010 [nostring] [nofade] [noframe]"), 0);
    ASSERT_GE(fn_lReadHudElementLine("frame Frm_MenuPause_Keys +40 +322 +600 +384"), 0);
    fn_vInitRaceHud();
    Key(1, true);
    fn_vHandlePause(1);
    Key(1, false);
    fn_vHandlePause(1);
    ASSERT_TRUE(g_stPause.bMenu);
    const tdstRecordedCall* p_stKeysBox = nullptr;
    // The box is recognised by its left edge, 40 as in the layout line; the menu's own box starts
    // at 180. When several frames drew it, the last one is kept.
    for (const tdstRecordedCall* p_st : Named("fn_vDisplayPoliceQuadrilatere"))
        if (p_st->stPoliceQuad->a_stCorner[0].lX == 40) p_stKeysBox = p_st;
    ASSERT_NE(p_stKeysBox, nullptr) << "a box where the layout's frame is";
    const auto& a_stCorner = p_stKeysBox->stPoliceQuad->a_stCorner;
    EXPECT_EQ(a_stCorner[0].lAlpha, 180);
    // Corner 0 holds the top left and corner 2 the bottom right, so these two cover the whole
    // rectangle of the layout line.
    EXPECT_EQ(a_stCorner[0].lY, 322);
    EXPECT_EQ(a_stCorner[2].lX, 600);
    EXPECT_EQ(a_stCorner[2].lY, 384);
}

TEST_F(PauseTest, AZeroFrameTimeResumesWith2000)
{
    fn_vInitRaceHud();
    g_lFrameDelta = 0;
    fn_vPauseRace();
    // Neither this value nor the 0 found at the pause may come back: a remembered frame time of 0
    // is replaced by 2000.
    g_lFrameDelta = 777;
    fn_vResumeRace();
    EXPECT_EQ(g_lFrameDelta, 2000);
    EXPECT_EQ(Resumes(), 1u);
    // Pauses the library's sounds again, so a second resume would be recorded if it went through.
    // The race is already running, so the count stays at 1.
    SND_fn_vPauseAllSounds();
    fn_vResumeRace();                               // only while not running
    EXPECT_EQ(Resumes(), 1u);
}

TEST_F(PauseTest, MenuKeysWrapWithTwoEntries)
{
    g_stHudRace.bNetwork = true;                    // not the master: "CONTI" and "QUITR"
    fn_vInitRaceHud();
    Press(1);
    ASSERT_EQ(g_stPause.lCount, 2);
    EXPECT_EQ(g_stPause.lSelected, 0);
    // Up from entry 0 wraps to entry 1, the last of two.
    Press(200);
    EXPECT_EQ(g_stPause.lSelected, 1);
    Press(208);
    EXPECT_EQ(g_stPause.lSelected, 0);
    // Two steps down go from 0 to 1 and round to 0 again.
    Press(208);
    Press(208);
    EXPECT_EQ(g_stPause.lSelected, 0);
    // Back to entry 1, so that Enter picks the second entry and not "CONTI".
    Press(200);
    Press(28);                                      // end race
    EXPECT_EQ(g_stHudRaceCalls.lEndRace, 1);
    EXPECT_TRUE(g_stPause.bEndRequest);
    EXPECT_FALSE(g_bRaceRunning);                   // the race end was asked for
}

TEST_F(PauseTest, EntriesBySituation)
{
    struct Case {
        const char* szName;
        void (*pfnSet)(tdstHudRaceState&);
        std::vector<std::string> a_szKeys;
    };
    // The order of the keys matters as well as their presence. Being recorded appends "REPLY" in a
    // single race and in the championship, but not in time attack. A network master gets "RESTR"
    // here with the session and restart flags set, and falls back to "QUITR" without them.
    const Case k_a_stCases[] = {
        {"replay", [](tdstHudRaceState& r) { r.bReplay = true; }, {"CREPL", "RREPL", "EREPL"}},
        {"network master in a session",
         [](tdstHudRaceState& r) { r.bNetwork = r.bMaster = r.bInSession = r.bNetworkRestartAllowed = true; },
         {"CONTI", "NEXTR", "RESTR"}},
        {"network master, no restart", [](tdstHudRaceState& r) { r.bNetwork = r.bMaster = true; }, {"CONTI", "QUITR"}},
        {"network guest", [](tdstHudRaceState& r) { r.bNetwork = r.bInSession = true; }, {"CONTI", "NEXTR"}},
        {"single race", [](tdstHudRaceState&) {}, {"CONTI", "RESTR", "ERACE"}},
        {"single race recorded", [](tdstHudRaceState& r) { r.bRecorded = true; }, {"CONTI", "RESTR", "ERACE", "REPLY"}},
        {"time attack", [](tdstHudRaceState& r) { r.lGameMode = 1, r.bRecorded = true; }, {"CONTI", "RESTR", "ERACE"}},
        {"championship", [](tdstHudRaceState& r) { r.lGameMode = 3, r.bNextRaceOpen = true; }, {"CONTI", "RETRY", "NEXTR"}},
        {"championship, last race recorded", [](tdstHudRaceState& r) { r.lGameMode = 3, r.bRecorded = true; },
         {"CONTI", "RETRY", "QUITR", "REPLY"}},
    };
    fn_vBindRaceHudElements();
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.szName);
        // Cleared before each case, as the setters just switch flags on and would otherwise pile
        // up from one case to the next.
        fn_vClearHudRaceState();
        c.pfnSet(g_stHudRace);
        fn_vBuildPauseEntries();
        std::vector<std::string> a_sz;
        for (int32_t i = 0; i < g_stPause.lCount; ++i) a_sz.push_back(g_stPause.a_szEntryKey[i]);
        EXPECT_EQ(a_sz, c.a_szKeys);
    }
}

TEST_F(PauseTest, PageKeysInertInTimeAttackAndTheViewKeysElsewhere)
{
    g_stHudRace.lGameMode = 1;
    fn_vInitRaceHud();
    for (uint8_t uc : {201, 209}) {
        Key(uc, true);
        fn_vHandleRaceViewKeys();
        Key(uc, false);
        fn_vHandleRaceViewKeys();
    }
    // Counts do not go below 0, so a sum of 0 means that neither was called.
    EXPECT_EQ(g_stHudRaceCalls.lWatchAhead + g_stHudRaceCalls.lWatchBehind, 0);

    g_stHudRace.lGameMode = 0;
    g_stHudRace.ulDisplayOptions = 1u << 3;        // a mirror is allowed
    // The HUD was initialised in time attack, where the page keys do nothing, so the key table is
    // set afresh after the change of mode.
    fn_vSetRaceKeyDefaults();
    for (uint8_t uc : {201, 209, 14, 63}) {
        Key(uc, true);
        fn_vHandleRaceViewKeys();
        fn_vHandleRaceViewKeys();                   // held: once
        Key(uc, false);
        fn_vHandleRaceViewKeys();
    }
    EXPECT_EQ(g_stHudRaceCalls.lWatchAhead, 1);
    EXPECT_EQ(g_stHudRaceCalls.lWatchBehind, 1);
    EXPECT_EQ(g_stHudRaceCalls.lDamageShown, 2);
    EXPECT_EQ(g_stHudRaceCalls.lGearbox, 1);
    EXPECT_TRUE(g_stHudSwitches.bMirror);
    // With the results on screen, key 209 turns their page. The loop released it before, so this
    // is a new press.
    g_stHudRace.bResultsShown = true;
    Key(209, true);
    fn_vHandleRaceViewKeys();
    EXPECT_EQ(g_stHudRaceCalls.lResultsPage, 1);
}

TEST_F(PauseTest, PauseWithoutTheMenuEndsAtTheNextPauseKey)
{
    g_lSndGlobalEventId = 0x170001;
    fn_vInitRaceHud();
    // Binds the pause without a menu to code 25, the one Press sends next.
    g_stRaceKeys.a_ucCode[E_KEY_PAUSE_NO_MENU] = 25;
    Press(25);
    EXPECT_TRUE(g_stPause.bPaused);
    EXPECT_FALSE(g_stPause.bMenu);
    EXPECT_EQ(g_stPause.a_lPauseValues[1][1], 3);
    EXPECT_EQ(g_lSndGlobalEventId, 0x170001) << "the music event is kept";
    // Key 1 opens the menu while racing, but during this kind of pause it ends the pause instead.
    Press(1);
    EXPECT_FALSE(g_stPause.bPaused);
    EXPECT_TRUE(g_bRaceRunning);
    EXPECT_EQ(g_stPause.a_lPauseValues[1][1], 0);

    // A pause asked from outside (the window lost the focus) opens the menu.
    fn_vRequestPause();
    // The request takes effect in the next fn_vHandlePause, with no key down.
    fn_vHandlePause(1);
    EXPECT_TRUE(g_stPause.bPaused && g_stPause.bMenu);
}

TEST_F(PauseTest, AnyKeyAndTheWait)
{
    EXPECT_FALSE(fn_bAnyKeyDown());
    EXPECT_EQ(fn_lWaitAnyKey(0), 0);
    Key(57, true);
    EXPECT_TRUE(fn_bAnyKeyDown());
    // The key is already down when the wait begins, so it has something to find and returns 1.
    EXPECT_EQ(fn_lWaitAnyKey(-1), 1);
    fn_vSetRaceKeyDefaults();
    // Choosing in the menu is switched off while the pause key stays enabled. The defaults are set
    // first, so the result does not depend on an earlier test.
    fn_vDisableRaceKeys();
    EXPECT_FALSE(g_stRaceKeys.a_a_bEnabled[1][E_KEY_MENU_CHOOSE]);
    EXPECT_TRUE(g_stRaceKeys.a_a_bEnabled[1][E_KEY_PAUSE]);
}

TEST_F(PauseTest, NitroReservesAtTheEndOfARace)
{
    g_stHudRace.lRacerCount = 3;
    // The third value is 16.16 fixed point: 7 * 65536 + 100 gives 7 once the fraction is dropped.
    g_stHudRace.a_stNitro[0] = {10, 4, 7 * 65536 + 100, 2, false, true};
    // 10 less the 12 used would be -2, which is held at 0.
    g_stHudRace.a_stNitro[1] = {10, 4, 0, 12, false, false};
    // In a network race this gives 10 - 3 = 7 despite the retired flag. In the championship below,
    // the same racer gets the stored 4.
    g_stHudRace.a_stNitro[2] = {10, 4, 0, 3, true, false};
    g_stHudRace.bNetwork = true;
    fn_vUpdateRacersNitro();
    EXPECT_EQ(g_stHudRace.a_stNitro[0].lReserve, 7);   // the local player: what its car has left
    EXPECT_EQ(g_stHudRace.a_stNitro[1].lReserve, 0);   // never below 0
    EXPECT_EQ(g_stHudRace.a_stNitro[2].lReserve, 7);
    g_stHudRace.bNetwork = false;
    g_stHudRace.lGameMode = 3;
    fn_vUpdateRacersNitro();
    EXPECT_EQ(g_stHudRace.a_stNitro[2].lReserve, 4);   // retired: the stored reserve
}

} // namespace

namespace {

TEST_F(PauseTest, HudSwitchKeysToggleOncePerPress)
{
    fn_vInitRaceHud();
    g_bHudOverlay = g_bHudOverlayToggle = 1;
    g_stHudSwitches = {true, true, false};
    // The second call with the key still down is the real check: without the latch it would toggle
    // the switch straight back, and the expectations below would fail.
    auto Switch = [&](uint8_t ucCode) {
        Key(ucCode, true);
        fn_vHandleHudSwitchKeys();
        fn_vHandleHudSwitchKeys();                  // held: once
        Key(ucCode, false);
        fn_vHandleHudSwitchKeys();
    };
    Switch(65);                                     // F7: checkpoint gaps
    EXPECT_FALSE(g_stHudSwitches.bGaps);
    Switch(64);                                     // F6: lap times
    EXPECT_FALSE(g_stHudSwitches.bLapTimes);
    Switch(62);                                     // F4: the whole HUD
    EXPECT_FALSE(g_bHudOverlay);
    g_bHudOverlayToggle = 0;
    // The HUD is off at this point, so a key that still worked would turn it on.
    Switch(62);
    EXPECT_FALSE(g_bHudOverlay);                    // not switchable now
    g_stRaceKeys.a_a_bEnabled[0][E_KEY_LAP_TIMES] = false;
    Switch(64);
    EXPECT_FALSE(g_stHudSwitches.bLapTimes);        // disabled
    // Turns the gaps on again, which shows that disabling the lap time key left the other switch
    // keys working.
    Switch(65);
    EXPECT_TRUE(g_stHudSwitches.bGaps);
}

} // namespace
