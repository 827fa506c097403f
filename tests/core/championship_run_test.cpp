// tests/core/championship_run_test.cpp — a championship of two races run in
// process through the game's states on the staged data set: the first race
// pays its prize, the shop's purchase (the menus' preparation level) goes
// into the second race, and between the races the savegame is written, the
// game's state cleared as after a restart and the championship continued
// from the file.
#include "race_harness.h"

#include "championship.h"
#include "drivers.h"
#include "laps.h"
#include "options.h"
#include "racecore.h"
#include "raceend.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr double k_dScriptedSpeed = 40.0;           // m/s
constexpr int32_t k_lMaxRaceFrames = 50 * 60 * 8;   // eight minutes of race

int32_t fn_lLocalSlot()
{
    return Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
}

// The local car driven round main trajectory 0 until the race is over.
bool fn_bDriveToTheEnd()
{
    RaceHarness::DriveAlongRoute(fn_lLocalSlot(), k_dScriptedSpeed);
    RaceHarness::RunUntil([] { return g_stRaceEnd.lRaceOver != 0; }, k_lMaxRaceFrames);
    return g_stRaceEnd.lRaceOver != 0;
}

} // namespace

TEST(ChampionshipRun, TwoRacesWithThePrizeTheShopAndTheSavegameBetween)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    // The menus begin a new championship and its first race; before the
    // second the shop fits preparation level 1, as the menus' shop page does.
    const std::string szScript = "set ucGameKind 5\nset lNbOpponents 3\nset szPlayerName Tester\n"
                                 "set ucAutomaticGearbox 1\npost 100016\npost 100001\nleave\n"
                                 "set ucPreparationLevel 1\npost 100001\nleave\n";
    ASSERT_TRUE(stRace.EnterRace(szScript));
    ASSERT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
    EXPECT_EQ(fn_ucGetChampionshipRace(), 0);
    ASSERT_NE(g_a_stTracks.p_stCurrentTrack, nullptr);
    EXPECT_EQ(g_a_stTracks.p_stCurrentTrack->lId, 4) << "the championship order's first track";
    const int32_t lLocal = fn_lLocalSlot();
    EXPECT_EQ(Table_Joueurs.a_stRacer[lLocal].ucPreparationLevel, 0);
    ASSERT_TRUE(fn_bDriveToTheEnd());

    // The first race pays: the prize is the radar bonuses times the winner's
    // factor, and the driver's money grows by it.
    const tdstChampionshipResult stFirst = g_stChampionship.a_a_stResults[0][lLocal];
    EXPECT_EQ(stFirst.ucFinished, RESULT_FINISHED);
    EXPECT_EQ(stFirst.lPosition, 0);
    EXPECT_EQ(stFirst.lPoints, 10);
    EXPECT_EQ(stFirst.lPrize, fn_lRacerBonusTotal(lLocal));
    ASSERT_NE(g_p_stLocalPilot, nullptr);
    EXPECT_EQ(g_p_stLocalPilot->lMoney, 36000 + stFirst.lPrize);
    ASSERT_NE(g_p_stLocalPilot->p_stCar, nullptr);
    EXPECT_EQ(stFirst.lCarId, int32_t(g_p_stLocalPilot->p_stCar->ulCarId)) << "the result names the car, not the track";
    EXPECT_GT(stFirst.lAverageSpeed, 100 << 16) << "three laps of the oval at 144 km/h";
    EXPECT_LT(stFirst.lAverageSpeed, 150 << 16);
    RaceHarness::QuitRace();

    // The menus go on to the next race; the savegame keeps the championship.
    ASSERT_TRUE(fn_bIsNextRaceOpen());
    fn_vNextChampionshipRace();
    ASSERT_EQ(fn_ucGetChampionshipRace(), 1);
    std::filesystem::remove("DataBin/savegame1.sav");
    ASSERT_TRUE(fn_bSaveChampionship(nullptr));
    const tdstChampionship stSaved = g_stChampionship;

    // A restart: the block and the race end are as at a new start.
    fn_vNewChampionship();
    fn_vResetRaceEndState();
    ASSERT_EQ(fn_ucGetChampionshipRace(), 0);
    ASSERT_TRUE(fn_bLoadChampionship(nullptr));
    EXPECT_EQ(std::memcmp(&g_stChampionship, &stSaved, sizeof stSaved), 0) << "the block read back is the one written";

    // The second race is the championship's second, on its second track,
    // with the part bought in the shop.
    ASSERT_TRUE(stRace.EnterRace());
    EXPECT_EQ(fn_ucGetChampionshipRace(), 1);
    ASSERT_NE(g_a_stTracks.p_stCurrentTrack, nullptr);
    EXPECT_EQ(g_a_stTracks.p_stCurrentTrack->lId, 5) << "the championship order's second track";
    EXPECT_EQ(Table_Joueurs.a_stRacer[fn_lLocalSlot()].ucPreparationLevel, 1);
    ASSERT_TRUE(fn_bDriveToTheEnd());
    const tdstChampionshipResult& stSecond = g_stChampionship.a_a_stResults[1][fn_lLocalSlot()];
    EXPECT_EQ(stSecond.ucFinished, RESULT_FINISHED);
    EXPECT_EQ(stSecond.lPoints, 10);
    // The standings hold both races: the first kept through the savegame.
    const tdstStanding& stStanding = g_stChampionship.a_stStandings[fn_lLocalSlot()];
    EXPECT_EQ(stStanding.lRaces, 2);
    EXPECT_EQ(stStanding.lPoints, 20);
    EXPECT_EQ(stStanding.lFirsts, 2);
    EXPECT_EQ(stStanding.lPrize, stFirst.lPrize + stSecond.lPrize);
    EXPECT_EQ(stStanding.lRank, 0);
    EXPECT_EQ(std::memcmp(&g_stChampionship.a_a_stResults[0], &stSaved.a_a_stResults[0], sizeof stSaved.a_a_stResults[0]), 0)
        << "the first race's results come from the savegame";
    RaceHarness::QuitRace();
    // The next test in this process starts without a championship under way.
    fn_vNewChampionship();
    fn_vResetRaceEndState();
    std::filesystem::remove("DataBin/savegame1.sav");
}
