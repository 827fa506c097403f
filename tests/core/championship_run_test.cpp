// tests/core/championship_run_test.cpp — a championship run in process
// through the game's states on the staged data set, chosen on the menu pages
// by keys: the first race pays its prize, which the menus' money holds in
// the shop before the second race; the part bought there goes into the
// second race and the rest of the money, with the second prize, reaches the
// third. Then the savegame is written, the game torn down through its
// libraries' shutdown and started again, and the championship continued
// from the file.
#include "race_harness.h"

#include "championship.h"
#include "menucatalogue.h"
#include "drivers.h"
#include "laps.h"
#include "options.h"
#include "racecore.h"
#include "raceend.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The local car driven round main trajectory 0 until the race is over.
bool fn_bDriveToTheEnd()
{
    RaceHarness::DriveAlongRoute(fn_lLocalSlot(), k_dScriptedSpeed);
    RaceHarness::RunUntil([] { return g_stRaceEnd.lRaceOver != 0; }, k_lMaxRaceFrames);
    return g_stRaceEnd.lRaceOver != 0;
}

// What a file holds, byte for byte.
std::vector<char> fn_a_cReadFile(const std::filesystem::path& stPath)
{
    std::ifstream stIn(stPath, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(stIn), {});
}

// The savegame below the tree, whatever case the folders were given.
std::filesystem::path fn_FindSavegame(const std::filesystem::path& stRoot)
{
    for (const auto& st : std::filesystem::recursive_directory_iterator(stRoot))
        if (st.is_regular_file() && st.path().filename() == "savegame1.sav") return st.path();
    return {};
}

// The menu pages' keys. The game starts on the main page: CHAMPIONSHIP, NEW CHAMPIONSHIP (the starting money), then
// NEXT RACE and GO on the start page. Three opponents keep the races short.
constexpr const char* k_szNewChampionship = "wait 1\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"
                                            "set lNbOpponents 3\nset szPlayerName Tester\nset ucAutomaticGearbox 1\n"
                                            "key enter\nwait 1\nkey enter\nwait 1\nkey enter\n";
// After a race the menus open on the championship page: its SHOP, the
// second row (PREPARATION) bought at its first level, back, NEXT RACE, GO.
constexpr const char* k_szShopThenNextRace = "wait 2\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"
                                             "key down\nkey enter\nwait 1\nkey escape\nwait 1\n"
                                             "key down\nkey enter\nwait 1\nkey enter\n";
constexpr const char* k_szNextRace = "wait 2\nkey down\nkey enter\nwait 1\nkey enter\n";

} // namespace

TEST(ChampionshipRun, PrizeShopAndSavegameCarryTheChampionshipFromRaceToRace)
{
    std::vector<char> a_cSavegame;
    tdstChampionship stSaved{};
    int32_t lFirstPrize = 0, lSecondPrize = 0;
    {
        RaceHarness stRace;
        ASSERT_TRUE(stRace.ready());
        ASSERT_TRUE(stRace.EnterRace(std::string(k_szNewChampionship) + k_szShopThenNextRace + k_szNextRace));
        ASSERT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
        EXPECT_EQ(fn_ucGetChampionshipRace(), 0);
        ASSERT_NE(g_a_stTracks.p_stCurrentTrack, nullptr);
        EXPECT_EQ(g_a_stTracks.p_stCurrentTrack->lId, 4) << "the championship order's first track";
        ASSERT_NE(g_p_stMenuSettings, nullptr);
        EXPECT_EQ(g_p_stMenuSettings->lMoney, 36000) << "a new championship's starting money";
        const int32_t lLocal = fn_lLocalSlot();
        EXPECT_EQ(Table_Joueurs.a_stRacer[lLocal].ucPreparationLevel, 0);
        ASSERT_TRUE(fn_bDriveToTheEnd());

        // The first race pays: the prize is the radar bonuses times the
        // winner's factor, and the driver's money grows by it.
        const tdstChampionshipResult stFirst = g_stChampionship.a_a_stResults[0][lLocal];
        lFirstPrize = stFirst.lPrize;
        EXPECT_EQ(stFirst.ucFinished, RESULT_FINISHED);
        EXPECT_EQ(stFirst.lPosition, 0);
        EXPECT_EQ(stFirst.lPoints, 10);
        EXPECT_EQ(stFirst.lPrize, fn_lRacerBonusTotal(lLocal));
        EXPECT_GT(stFirst.lPrize, 0) << "the radar paid the scripted car";
        ASSERT_NE(g_p_stLocalPilot, nullptr);
        EXPECT_EQ(g_p_stLocalPilot->lMoney, 36000 + stFirst.lPrize);
        ASSERT_NE(g_p_stLocalPilot->p_stCar, nullptr);
        EXPECT_EQ(stFirst.lCarId, int32_t(g_p_stLocalPilot->p_stCar->ulCarId)) << "the result names the car, not the track";
        EXPECT_GT(stFirst.lAverageSpeed, 100 << 16) << "three laps of the oval at 144 km/h";
        EXPECT_LT(stFirst.lAverageSpeed, 150 << 16);
        RaceHarness::QuitRace();

        // The menus go on to the championship's second race, on its second
        // track, with the part bought in the shop, paid from the money the
        // prize raised.
        ASSERT_TRUE(stRace.EnterRace());
        EXPECT_EQ(fn_ucGetChampionshipRace(), 1);
        ASSERT_NE(g_a_stTracks.p_stCurrentTrack, nullptr);
        EXPECT_EQ(g_a_stTracks.p_stCurrentTrack->lId, 5) << "the championship order's second track";
        EXPECT_EQ(Table_Joueurs.a_stRacer[fn_lLocalSlot()].ucPreparationLevel, 1);
        const auto* a_stPreparation = static_cast<const tdstMenuUpgradeItem*>(g_p_stMenuSettings->p_stUpgradeType2);
        ASSERT_NE(a_stPreparation, nullptr);
        const int32_t lPrice = a_stPreparation[0].lPrice;
        EXPECT_GT(lPrice, 0);
        EXPECT_EQ(g_p_stMenuSettings->lLastPrize, stFirst.lPrize);
        EXPECT_EQ(g_p_stMenuSettings->lMoney, 36000 + stFirst.lPrize - lPrice) << "the prize reached the shop";
        ASSERT_TRUE(fn_bDriveToTheEnd());
        const tdstChampionshipResult& stSecond = g_stChampionship.a_a_stResults[1][fn_lLocalSlot()];
        lSecondPrize = stSecond.lPrize;
        EXPECT_EQ(stSecond.ucFinished, RESULT_FINISHED);
        EXPECT_EQ(stSecond.lPoints, 10);
        const tdstStanding& stStanding = g_stChampionship.a_stStandings[fn_lLocalSlot()];
        EXPECT_EQ(stStanding.lRaces, 2);
        EXPECT_EQ(stStanding.lPoints, 20);
        EXPECT_EQ(stStanding.lFirsts, 2);
        EXPECT_EQ(stStanding.lPrize, stFirst.lPrize + stSecond.lPrize);
        EXPECT_EQ(stStanding.lRank, 0);
        RaceHarness::QuitRace();

        // The third race starts with what the shop left and the second
        // prize, and keeps the part.
        ASSERT_TRUE(stRace.EnterRace());
        EXPECT_EQ(fn_ucGetChampionshipRace(), 2);
        EXPECT_EQ(g_p_stMenuSettings->lMoney, 36000 + stFirst.lPrize - lPrice + stSecond.lPrize);
        EXPECT_EQ(Table_Joueurs.a_stRacer[fn_lLocalSlot()].ucPreparationLevel, 1);
        RaceHarness::QuitRace();

        // The savegame keeps the championship as it stands.
        const std::filesystem::path stOld = fn_FindSavegame(stRace.tree().root());
        if (!stOld.empty()) std::filesystem::remove(stOld);
        ASSERT_TRUE(fn_bSaveChampionship(nullptr));
        stSaved = g_stChampionship;
        a_cSavegame = fn_a_cReadFile(fn_FindSavegame(stRace.tree().root()));
        ASSERT_FALSE(a_cSavegame.empty());
    }
    // The game is gone; a new process starts with an empty block.
    g_stChampionship = tdstChampionship{};
    fn_vResetRaceEndState();

    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_EQ(fn_ucGetChampionshipRace(), 0);
    std::filesystem::create_directories(stRace.tree().root() / "DataBin");
    std::ofstream(stRace.tree().root() / "DataBin" / "savegame1.sav", std::ios::binary)
        .write(a_cSavegame.data(), std::streamsize(a_cSavegame.size()));
    ASSERT_TRUE(fn_bLoadChampionship(nullptr));
    EXPECT_EQ(std::memcmp(&g_stChampionship, &stSaved, sizeof stSaved), 0) << "the block read back is the one written";

    // The menus ask for a championship race: the third, on its track, with
    // both earlier races in the standings.
    ASSERT_TRUE(stRace.EnterRace("set ucGameKind 5\nset lNbOpponents 3\nset szPlayerName Tester\npost 100001\nleave\n"));
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
    EXPECT_EQ(fn_ucGetChampionshipRace(), 2);
    ASSERT_NE(g_a_stTracks.p_stCurrentTrack, nullptr);
    EXPECT_EQ(g_a_stTracks.p_stCurrentTrack, &g_a_stTracks.a_stTracks[fn_lChampionshipTrack(2)]);
    const tdstStanding& stStanding = g_stChampionship.a_stStandings[fn_lLocalSlot()];
    EXPECT_EQ(stStanding.lRaces, 2);
    EXPECT_EQ(stStanding.lPoints, 20);
    EXPECT_EQ(stStanding.lPrize, lFirstPrize + lSecondPrize);
    EXPECT_EQ(std::memcmp(&g_stChampionship.a_a_stResults[0], &stSaved.a_a_stResults[0], sizeof stSaved.a_a_stResults[0]), 0)
        << "the first race's results come from the savegame";
    RaceHarness::QuitRace();
    // The next test in this process starts without a championship under way.
    fn_vNewChampionship();
    fn_vResetRaceEndState();
}
