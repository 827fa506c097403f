// tests/core/hudactions_test.cpp — the race operations the pause menu and
// the race keys run: a restart asked of the race frame only once the other
// machines could be told, the racer watched one ranking place away, the
// start sequence started again.
#include "hudactions.h"
#include "cursors.h"

#include "camera.h"
#include "championship.h"
#include "drivers.h"
#include "events.h"
#include "hudrace.h"
#include "laps.h"
#include "options.h"
#include "pause.h"
#include "timing.h"
#include "ui.h"
#include "racekeys.h"
#include "startintro.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include "net_restart.h"

namespace {

class HudActionsTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override
    {
        Clear();
        g_stHudRaceOps = {};
    }
    static void Clear()
    {
        fn_vResetNetParticipants();
        g_bRestartRequested = 0;
        g_stGameMode = {};
        for (tdstRaceProgress& R : g_a_stRaceProgress) R = tdstRaceProgress{};
        g_a_stCameras[0].lFollowedCar = 0;
        Table_Joueurs.ucTotal = 0;
    }

private:
    // A restart or replay saves the current track's records by a relative
    // path; an earlier test in the process may have left a track current.
    TempWorkDir m_stWorkDir{"hudactions"};
};

TEST_F(HudActionsTest, RestartAndReplayAskTheRaceFrameOnlyOnceTheOthersCouldBeTold)
{
    struct Case {
        const char* szWhat;
        bool bSession, bHost, bKind3;
        int32_t lSendResult;
        uint8_t ucRequested;
        int32_t lSent;
    };
    constexpr Case k_a_stCases[] = {
        {"local race", false, false, false, 0, 1, 0},
        {"network guest", true, false, false, 0, 0, 0},
        {"host of a kind-3 race", true, true, true, 0, 0, 0},
        {"host, sent", true, true, false, 0, 1, 1},
        {"host, the send failed", true, true, false, -1, 0, 1},
    };
    fn_vInstallHudRaceOps();
    for (void (*pfnEntry)() : {fn_vRaceRestart, fn_vRaceReplay}) {
        for (const Case& c : k_a_stCases) {
            SCOPED_TRACE(c.szWhat);
            Clear();
            g_a_stCameras[0].lFollowedCar = 3;
            NetRestartSession::Set(c.bSession, c.bHost, c.bKind3, c.lSendResult);
            pfnEntry();
            EXPECT_EQ(g_bRestartRequested, c.ucRequested);
            EXPECT_EQ(NetRestartSession::iSent, c.lSent);
            NetRestartSession::Clear();
            // The replay watches the first racer; the restart keeps the view.
            if (pfnEntry == fn_vRaceReplay && c.ucRequested) {
                EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 0);
            } else {
                EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 3);
            }
        }
    }
}

TEST_F(HudActionsTest, WatchKeysFollowTheRacerOnePlaceAheadOrBehindOnTheRoad)
{
    // Slots 0-3 in on-road places 2, 0, 3, 1; the ranking's places differ.
    constexpr int32_t k_a_lPlace[] = {2, 0, 3, 1};
    struct Case {
        int32_t lWatched, lDirection, lExpected;
    };
    constexpr Case k_a_stCases[] = {
        {0, -1, 3}, {0, 1, 2}, {3, -1, 1},
        {1, -1, 2} /* ahead of the first: the last */, {2, 1, 1} /* behind the last: the first */,
    };
    fn_vInstallHudRaceOps();
    for (const Case& c : k_a_stCases) {
        Clear();
        Table_Joueurs.ucTotal = 4;
        g_a_p_stRanking.lNbRacers = 4;
        for (int32_t i = 0; i < 4; ++i) {
            g_a_stRaceProgress[i].lOnRoadPosition = k_a_lPlace[i];
            g_a_stRaceProgress[i].lPosition = 3 - i;
        }
        g_a_stCameras[0].lFollowedCar = c.lWatched;
        fn_vWatchNeighbourRacer(c.lDirection);
        EXPECT_EQ(g_a_stCameras[0].lFollowedCar, c.lExpected) << c.lWatched << " " << c.lDirection;
    }
    // A view following no racer in the table stays as it is.
    g_a_stCameras[0].lFollowedCar = 7;
    fn_vWatchNeighbourRacer(1);
    EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 7);
    g_a_p_stRanking.lNbRacers = 0;
}

TEST_F(HudActionsTest, TheStartIntroStartsTheSequenceAgain)
{
    fn_vInstallHudRaceOps();
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    g_stStartCountdown = {};
    g_lStartSequenceState = 3;
    const int32_t lTexture = g_lStartIntroTexture;
    g_lStartIntroTexture = -1;
    fn_vStartRaceIntro();
    EXPECT_TRUE(g_stStartCountdown.bFinished) << "time attack has no countdown";
    EXPECT_EQ(g_lStartSequenceState, 0) << "no overlay texture: no sequence holds the cars";
    g_lStartIntroTexture = 0;
    fn_vStartRaceIntro();
    EXPECT_EQ(g_lStartSequenceState, 1);
    fn_vResetStartIntro();
    g_lStartSequenceState = 0;
    g_lStartIntroTexture = lTexture;
}

// END RACE in a local championship race gives the racers still racing their
// result; a network championship and a single race leave the results alone.
TEST_F(HudActionsTest, EndingAChampionshipRaceEarlyClosesItsResults)
{
    struct Case {
        const char* szWhat;
        int8_t eMode;
        bool bNetwork;
        uint8_t ucFinished;
    };
    const Case k_a_stCases[] = {
        {"local championship", GAMEMODE_CHAMPIONSHIP, false, RESULT_FINISHED},
        {"network championship", GAMEMODE_CHAMPIONSHIP, true, RESULT_NONE},
        {"single race", GAMEMODE_ARCADE, false, RESULT_NONE},
    };
    fn_vInstallHudRaceOps();
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.szWhat);
        Clear();
        fn_vNewChampionship();
        g_stGameMode.eGameMode = decltype(g_stGameMode.eGameMode)(c.eMode);
        g_stGameMode.bNetwork = c.bNetwork ? 1 : 0;
        Table_Joueurs.ucTotal = 2;
        fn_vRaceEnd();
        for (int32_t r = 0; r < 2; ++r) {
            ASSERT_NE(fn_p_stCurrentResult(r), nullptr);
            EXPECT_EQ(fn_p_stCurrentResult(r)->ucFinished, c.ucFinished) << r;
        }
    }
    fn_vNewChampionship();
}

// Escape, Down to the second entry, Enter: the single race's "RESTR" asks
// the race frame for the restart and the race runs again.
TEST_F(HudActionsTest, ThePauseMenusRestartEntryAsksTheRaceFrameForTheRestart)
{
    fn_vInitUi();
    fn_vInstallHudRaceOps();
    fn_vInitRaceHud();
    ASSERT_TRUE(g_bRaceRunning);
    auto Press = [](uint8_t ucCode) {
        g_a_ucKeyState[ucCode] = 1;
        fn_vHandlePause(1);
        g_a_ucKeyState[ucCode] = 0;
        fn_vHandlePause(1);
    };
    Press(1);
    ASSERT_TRUE(g_stPause.bPaused && g_stPause.bMenu);
    EXPECT_FALSE(g_bRaceRunning);
    Press(208);
    ASSERT_EQ(g_stPause.lSelected, 1);
    EXPECT_STREQ(g_stPause.a_szEntryKey[1], "RESTR");
    EXPECT_EQ(g_bRestartRequested, 0);
    Press(28);
    EXPECT_EQ(g_bRestartRequested, 1);
    EXPECT_FALSE(g_stPause.bPaused);
    EXPECT_TRUE(g_bRaceRunning);
    fn_vCloseUi();
    g_bRaceRunning = false;
}

} // namespace
