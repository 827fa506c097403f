// tests/ui/menustates_test.cpp — the menu states on our menu engine library,
// driven by its script: how the menus are left, the text-entry states, the
// page copied only while the window is active, and the results each mode
// hands the race.
#include "menu_fixture.h"
#include "drivers.h"
#include "options.h"
#include "random.h"
#include "shop.h"
#include "championship.h"
#include "eventactions.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "cheats.h"

#include <set>

namespace {

using MenuStateTest = MenuEngineTest;

// Run plays one script through the menu states and returns the states passed; the last one tells
// where the menus led. Request 100001 leads to the race and 100002 to quitting, while leaving with
// neither posted enters the menus again.
TEST_F(MenuStateTest, LeavingTheMenusAppliesTheResultsOnceAndPicksTheNextState)
{
    struct Case { const char* szScript; int iLast; };
    const Case k_a_stCases[] = {
        {"wait 1\npost 100001\nleave\n", GAME_STATE_RACE_ENTER},
        {"wait 1\npost 100002\nleave\n", GAME_STATE_QUIT},
        {"wait 1\nleave\n", GAME_STATE_MENU_ENTER},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szScript);
        // GoogleTest has already called SetUp once, so each round tears that down first and builds
        // a fresh engine. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        const std::vector<int> a_iStates = Run(stCase.szScript);
        ASSERT_FALSE(a_iStates.empty());
        EXPECT_EQ(a_iStates.back(), stCase.iLast);
        EXPECT_EQ(g_stMenuRaceChoice.lApplied, 1);
        EXPECT_FALSE(g_bMenuEngineOpened);
    }
}

TEST_F(MenuStateTest, StartPageFollowsTheGameModeAndTheChampionship)
{
    struct Case { int8_t eMode; int32_t lRaceIndex; bool bNextOpen; int32_t lPage, lAdvanced; };
    // Race index 6 moves on by one and lands on page 0 although no next race is open, while index
    // 3 without an open next race stays where it is, also on page 0. Only index 2 with the cheat
    // reaches page 2, moving to 3.
    const Case k_a_stCases[] = {
        {GAMEMODE_ARCADE, 0, false, 1, 0},       {GAMEMODE_TIMEATTACK, 0, false, 1, 0},
        {GAMEMODE_CHAMPIONSHIP, 2, true, 2, 1},  {GAMEMODE_CHAMPIONSHIP, 6, false, 0, 1},
        {GAMEMODE_CHAMPIONSHIP, 3, false, 0, 0},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(int(stCase.eMode) * 100 + stCase.lRaceIndex);
        TearDown();
        SetUp();
        g_stGameMode.eGameMode = stCase.eMode;
        // The local racer finished the race without a result on the
        // podium: only the all-races cheat opens the next race.
        fn_vNewChampionship();
        g_stChampionship.ucCurrentRace = uint8_t(stCase.lRaceIndex);
        g_stRaceEnd.lLocalFinished = 1;
        g_bCheatAllRacesOpen = stCase.bNextOpen;
        fn_vMenuStart();
        EXPECT_EQ(Menu_fn_lGetPageID(), stCase.lPage);
        EXPECT_EQ(g_stChampionship.ucCurrentRace - stCase.lRaceIndex, stCase.lAdvanced);
        EXPECT_EQ(g_ucGameState, GAME_STATE_MENU);
        g_bCheatAllRacesOpen = false;
        fn_vResetRaceEndState();
        fn_vNewChampionship();
    }
}

TEST_F(MenuStateTest, TextEntryGoesThroughStatesFiveAndSixAndBack)
{
    g_bWindowHasFocus = true;   // the edit box is looked at only while the window is active
    const std::vector<int> a_iStates = Run("wait 1\nedit 7 PILOT\nwait 3\nendedit\nwait 2\npost 100002\nleave\n");
    // A state held for several frames is listed once, so the waits do not show. After the text
    // entry the path returns straight to GAME_STATE_MENU, without GAME_STATE_MENU_ENTER: the menus
    // are resumed, not started again.
    EXPECT_EQ(a_iStates, (std::vector<int>{GAME_STATE_MENU_ENTER, GAME_STATE_MENU, GAME_STATE_EDITBOX_ENTER,
                                           GAME_STATE_EDITBOX, GAME_STATE_MENU, GAME_STATE_QUIT}));
}

TEST_F(MenuStateTest, AnInactiveWindowStillDispatchesButCopiesNoPage)
{
    Run("wait 3\npost 100002\nleave\n");
    // Both runs play the same script and differ only in g_bWindowHasFocus. Reaching the quit state
    // without focus shows that the request was handled though no page was copied.
    EXPECT_EQ(s_lPagesCopied, 0);
    EXPECT_EQ(g_ucGameState, GAME_STATE_QUIT);

    TearDown();
    SetUp();
    g_bWindowHasFocus = true;
    Run("wait 3\npost 100002\nleave\n");
    EXPECT_GE(s_lPagesCopied, 3) << "one page a frame while active";
}

TEST_F(MenuStateTest, ResultsHandTheRaceItsModeTrackAndRacers)
{
    struct Case {
        const char* szSettings;
        int8_t eMode, ucVariant, ucDifficulty;
        bool bReverse, bMirror;
        int32_t lRacers, lTrack, lWeather;
        uint8_t ucDamage;
    };
    // The racer count includes the player: 3 opponents give 4, 0 give 1, and 99 is cut to 22.
    // Track -1 comes out as 255, the value of -1 in an unsigned byte. Damage on gives mode 2 and
    // off gives 0; time attack variants 0 and 1 become kinds 1 and 2.
    const Case k_a_stCases[] = {
        {"set ucGameKind 4\nset lNbOpponents 3\nset ucDifficulty 1\nset ucReversed 1\nset lMirrored 1\n"
         "set lWeather 3\nset lDamageOn 1\nset lChosenTrack 2\n",
         GAMEMODE_ARCADE, 0, 1, true, true, 4, 2, 3, 2},
        {"set ucGameKind 6\nset ucTimeAttackVariant 1\nset lNbOpponents 0\nset lDamageOn 0\nset lChosenTrack -1\n",
         GAMEMODE_TIMEATTACK, 2, 0, false, false, 1, 255, 0, 0},
        {"set ucGameKind 6\nset ucTimeAttackVariant 0\nset lNbOpponents 99\n", GAMEMODE_TIMEATTACK, 1, 0, false,
         false, 22, 0, 0, 2},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szSettings);
        TearDown();
        SetUp();
        Run(std::string(stCase.szSettings) + "post 100001\nleave\n");
        EXPECT_EQ(g_stGameMode.eGameMode, stCase.eMode);
        EXPECT_EQ(g_stGameMode.ucTimeAttackKind, stCase.ucVariant);
        EXPECT_EQ(g_stGameMode.ucDifficulty, stCase.ucDifficulty);
        EXPECT_EQ(bool(g_stGameMode.bReverse), stCase.bReverse);
        EXPECT_EQ(bool(g_stGameMode.bMirror), stCase.bMirror);
        EXPECT_EQ(g_stMenuRaceChoice.lNbRacers, stCase.lRacers);
        EXPECT_EQ(g_stMenuRaceChoice.lTrack, stCase.lTrack);
        EXPECT_EQ(g_stMenuRaceChoice.lWeather, stCase.lWeather);
        EXPECT_EQ(g_stMenuRaceChoice.ucDamageMode, stCase.ucDamage);
        EXPECT_TRUE(g_stGameMode.bGhostRacer) << "a race outside network play records its replay and ghost";
    }
}

TEST_F(MenuStateTest, AChampionshipRaceIsNeverRunAtNight)
{
    std::set<int32_t> setWeathers;
    // Forty fixed seeds make the draws repeat from run to run while covering several weathers. The
    // seed is set after SetUp, so nothing drawn there shifts the sequence.
    for (uint32_t ulSeed = 1; ulSeed <= 40; ++ulSeed) {
        TearDown();
        SetUp();
        fn_vSRand(ulSeed);
        // Reverse and difficulty 0 are asked for on purpose: a championship ignores both and runs
        // forward at difficulty 2.
        Run("set ucGameKind 3\nset ucReversed 1\nset ucDifficulty 0\npost 100001\nleave\n");
        EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
        EXPECT_EQ(g_stGameMode.ucDifficulty, 2);
        EXPECT_FALSE(g_stGameMode.bReverse);
        EXPECT_NE(g_stMenuRaceChoice.lWeather, 2);
        setWeathers.insert(g_stMenuRaceChoice.lWeather);
    }
    EXPECT_GE(setWeathers.size(), 4u) << "the weather is drawn, not fixed";
}

TEST_F(MenuStateTest, NitroOfTheRacerSlotFollowsTheModeRules)
{
    const int32_t lPlace = fn_lUpgradePlace(UPGRADE_NITRO_BOTTLE, 2);
    ASSERT_GE(lPlace, 0);
    g_a_stUpgrades[lPlace].lValue = 77;
    struct Case { const char* szSettings; int32_t lAmount, lCapacity; uint8_t ucOptions; };
    // In arcade the level picks both amount and capacity: 77 at level 2, 60 at level 0, and 200 is
    // cut to the last level, whose value the loop sets to 90. The championship takes the amount
    // from the reserve instead, 12 with a capacity of 40.
    const Case k_a_stCases[] = {
        {"set ucGameKind 4\nset ucNitroLevel 2\n", 77, 77, 5},
        {"set ucGameKind 4\nset ucNitroLevel 0\n", 60, 60, 5},
        {"set ucGameKind 4\nset ucNitroLevel 200\n", 90, 90, 5},   // past the levels: the last one
        {"set ucGameKind 3\nset ucNitroLevel 0\nset lNitroReserve 12\n", 12, 40, 0},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szSettings);
        TearDown();
        SetUp();
        // Both table values are written after SetUp, so that nothing it prepares can undo them,
        // and before Run, which reads them when the results are applied.
        g_a_stUpgrades[lPlace].lValue = 77;
        g_a_stUpgrades[fn_lUpgradePlace(UPGRADE_NITRO_BOTTLE, 4)].lValue = 90;
        Run(std::string(stCase.szSettings) + "post 100001\nleave\n");
        const tdstRacer& stRacer = Table_Joueurs.a_stRacer[0];
        EXPECT_EQ(stRacer.lNitroAmount, stCase.lAmount);
        EXPECT_EQ(stRacer.lNitroCapacity, stCase.lCapacity);
        EXPECT_EQ(stRacer.ucOptionBits, stCase.ucOptions);
    }
}

} // namespace
