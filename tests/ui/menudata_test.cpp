// tests/ui/menudata_test.cpp — the menu data fill: the saved-car list held
// to 30, the menus' time texts, the catalogue records with and without
// skins, the fresh selections of every menu start, the race's car damage and the online service's
// car records kept.
#include "menu_fixture.h"
#include "car.h"
#include "carcatalogue.h"
#include "cardamage.h"
#include "fixmath.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "menudata.h"
#include "drivers.h"
#include "eventactions.h"
#include "participants.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "shop.h"
#include "championship.h"
#include "records.h"

#include <fstream>

namespace {

using MenuDataTest = MenuEngineTest;

TEST_F(MenuDataTest, SavedCarsListHoldsThirtyPlainFiles)
{
    TempDir stTemp;
    std::filesystem::create_directories(stTemp.path() / "PlayerData" / "Cars" / "folder.saved car");
    for (int i = 0; i < 31; ++i)
        std::ofstream(stTemp.path() / "PlayerData" / "Cars" / ("car" + std::to_string(i) + ".saved car")) << "x";
    std::ofstream(stTemp.path() / "PlayerData" / "Cars" / "other.txt") << "x";
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(stTemp.path()).c_str());
    fn_vListSavedCars();
    EXPECT_EQ(g_p_stMenuSettings->lNbSavedCars, 30);
    for (int i = 0; i < 30; ++i) {
        const std::string szName = g_p_stMenuSettings->a_szSavedCars[i];
        EXPECT_EQ(szName.rfind("car", 0), 0u) << szName;
    }
}

// Times of 16.16 seconds, rounded to the thousandth as the race shows them.
TEST_F(MenuDataTest, TimesReadAsTheMenusShowThem)
{
    struct Case { int32_t lTime; const char* szText; };
    const Case k_a_stCases[] = {{0, "0:000"},
                                {59 * 65536 + 65470, "59:999"},
                                {59 * 65536 + 65535, "1:00:000"},   // rounds up across the minute
                                {83 * 65536 + 29884, "1:23:456"},
                                {3600 * 65536, "60:00:000"}};
    for (const Case& stCase : k_a_stCases) {
        char sz[13];
        fn_vFormatMenuTime(stCase.lTime, sz, sizeof sz);
        EXPECT_STREQ(sz, stCase.szText) << stCase.lTime;
    }
}

TEST_F(MenuDataTest, FillGivesEveryCarItsRecordAndFreshSelections)
{
    g_stCarCatalogue = {};
    g_stCarCatalogue.ucNbCars = 2;
    std::snprintf(g_stCarCatalogue.a_stCars[0].szFolder, 32, "Bolt");
    std::snprintf(g_stCarCatalogue.a_stCars[0].szTextA, 14, "Bolt gt");
    g_stCarCatalogue.a_stCars[0].a_lValues[0] = 12000;
    g_stCarCatalogue.a_stCars[0].ucNbSkins = 2;
    std::snprintf(g_stCarCatalogue.a_stCars[0].a_stSkins[1].szFile, 32, "blue");
    std::snprintf(g_stCarCatalogue.a_stCars[1].szFolder, 32, "Plain");   // no skins
    g_p_stMenuSettings->ucConnectionKind = 5;
    g_p_stMenuSettings->a_ucKQCarRecords[2][3] = 9;
    g_p_stMenuSettings->lChosenTrack = 7;
    g_p_stMenuSettings->lNbOpponents = 1;

    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    g_p_stMenuSettings->lLobbyLaunched = 1;   // the connection kind stays
    fn_vAllocMenuCatalogues();
    fn_vFillMenuData();

    const auto* a_stCars = static_cast<const tdstMenuCar*>(g_p_stMenuSettings->p_stMenuCars);
    ASSERT_NE(a_stCars, nullptr);
    EXPECT_STREQ(a_stCars[0].szName, "BOLT GT");
    EXPECT_STREQ(a_stCars[0].szPictureC, "Data\\Cars\\Bolt\\Bolt_CImg.MBM");
    EXPECT_EQ(a_stCars[0].lValue64, 40);
    EXPECT_EQ(a_stCars[0].lNbSkins, 2);
    ASSERT_NE(a_stCars[0].p_stSkins, nullptr);
    EXPECT_STREQ(a_stCars[0].p_stSkins[1].szName, "blue");
    EXPECT_EQ(a_stCars[1].lNbSkins, 0);
    EXPECT_EQ(a_stCars[1].p_stSkins, nullptr);
    EXPECT_EQ(g_p_stMenuSettings->lChosenTrack, 0);
    EXPECT_EQ(g_p_stMenuSettings->lNbOpponents, 5);
    EXPECT_EQ(g_p_stMenuSettings->lMenuSelection0, -1);
    EXPECT_EQ(g_p_stMenuSettings->a_ucKQCarRecords[2][3], 9) << "the online service's records are left";
    fn_vFreeMenuCatalogues();
    EXPECT_EQ(a_stCars[0].p_stSkins, nullptr);
    g_stCarCatalogue = {};
}

// Each menu track shows the first entry of its lap and race record tables,
// as the races left them in the catalogue (and in records.bin); an empty
// table reads 0.
TEST_F(MenuDataTest, TracksShowTheirLapAndRaceRecords)
{
    g_a_stTracks = tdstTrackCatalogue{};
    g_a_stTracks.ucCount = 2;
    std::snprintf(g_a_stTracks.a_stTracks[0].szFolderName, 16, "Hills");
    std::snprintf(g_a_stTracks.a_stTracks[1].szFolderName, 16, "Oval");
    auto* a_stLaps = reinterpret_cast<tdstRecordEntry*>(g_a_stTracks.a_stTracks[1].a_ucRecordTables + fn_lRecordTableOffset(0));
    auto* a_stRaces = reinterpret_cast<tdstRecordEntry*>(g_a_stTracks.a_stTracks[1].a_ucRecordTables + fn_lRecordTableOffset(1));
    fn_bInsertRecordEntry("BOB", 75 * 65536 + 29884, a_stLaps, 0);   // 1:15.456
    fn_bInsertRecordEntry("ANN", 74 * 65536, a_stLaps, 0);            // the better one, first
    fn_bInsertRecordEntry("ANN", 230 * 65536 + 6554, a_stRaces, 1);   // 3:50.100
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    fn_vAllocMenuCatalogues();
    fn_vFillMenuData();
    const auto* a_stTracks = static_cast<const tdstMenuTrack*>(g_p_stMenuSettings->p_stMenuTracks);
    ASSERT_NE(a_stTracks, nullptr);
    EXPECT_STREQ(a_stTracks[0].szBestLap, "0:000");
    EXPECT_STREQ(a_stTracks[0].szBestRace, "0:000");
    EXPECT_STREQ(a_stTracks[1].szBestLap, "1:14:000");
    EXPECT_STREQ(a_stTracks[1].szBestRace, "3:50:100");
    fn_vFreeMenuCatalogues();
    g_a_stTracks = tdstTrackCatalogue{};
}

TEST_F(MenuDataTest, RefreshCopiesTheShopPricesTheGameChanged)
{
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    fn_vAllocMenuCatalogues();
    fn_vFillMenuData();
    struct Case { uint8_t ucKind; int32_t lLevel; int32_t lPrice; };
    const Case k_a_stCases[] = {{UPGRADE_WHEEL, 2, 700}, {UPGRADE_SPECIAL, 5, 900}, {UPGRADE_ASSISTANCE, 1, 300},
                                {UPGRADE_REPAIRS, 1, 11}, {UPGRADE_NITRO_REFILL, 1, 22}};
    for (const Case& stCase : k_a_stCases) {
        const int32_t lPlace = fn_lUpgradePlace(stCase.ucKind, uint8_t(stCase.lLevel));
        ASSERT_GE(lPlace, 0) << int(stCase.ucKind);
        g_a_stUpgrades[lPlace].lPrice = stCase.lPrice;
    }
    fn_vRefreshMenuCatalogueData();
    const tdstMenuSettings& st = *g_p_stMenuSettings;
    EXPECT_EQ(static_cast<const tdstMenuUpgradeItem*>(st.p_stUpgradeItems)[3].lPrice, 700) << "wheels, level 2";
    EXPECT_EQ(static_cast<const tdstMenuUpgradeItem*>(st.p_stUpgradeType1)[1].lPrice, 700) << "through the tyres pointer";
    EXPECT_EQ(static_cast<const tdstMenuPart*>(st.p_stCarParts)[4].a_lValues[0], 900);
    EXPECT_EQ(static_cast<const tdstMenuPart*>(st.p_stUpgradeOther)[0].a_lValues[0], 300);
    EXPECT_EQ(st.lRepairPrice, 11);
    EXPECT_EQ(st.lNitroPrice, 22);
    fn_vClearUpgrades();
}

TEST_F(MenuDataTest, ChampionshipOpponentsStopAtFiveRecords)
{
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    fn_vAllocMenuCatalogues();
    fn_vNewChampionship();
    g_stChampionship.ucCurrentRace = 3;
    fn_vResetRacerTable();
    Table_Joueurs.ucTotal = 8;
    Table_Joueurs.a_stRacer[0].ucKind = RACER_HUMAN;
    for (int32_t i = 1; i < 8; ++i) {
        Table_Joueurs.a_stRacer[i].ucKind = RACER_AI;
        Table_Joueurs.a_stRacer[i].ucTyreLevel = uint8_t(i);
        Table_Joueurs.a_stRacer[i].ucOptionBits = 4;
    }
    g_p_stMenuSettings->lChosenGhost = 0x5A5A5A5A;   // the field after the five records
    fn_vFillMenuData();
    for (int32_t i = 0; i < k_lMenuOpponentsMax; ++i) {
        EXPECT_EQ(g_p_stMenuSettings->a_stOpponents[i].ucTyreLevel, i + 1);
        EXPECT_EQ(g_p_stMenuSettings->a_stOpponents[i].ucOption2, 1);
    }
    EXPECT_EQ(g_p_stMenuSettings->lChosenGhost, 0x5A5A5A5A) << "nothing written past the fifth record";
    fn_vResetRacerTable();
    fn_vNewChampionship();
}

} // namespace

namespace {

// Every menu start copies the damage the cars took in the race into the
// menus' records: the local car's part levels, what is left of each part's
// resistance and its tyres' wear (also its racer's tyre condition for the
// next race); each opponent's levels and wear into its championship record.
// Without a local car the records are left as they are.
TEST_F(MenuDataTest, TheRacesCarDamageReachesTheMenusRecords)
{
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    fn_vAllocMenuCatalogues();
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    fn_vNewChampionship();
    g_stChampionship.ucCurrentRace = 1;
    Table_Joueurs.ucTotal = 2;
    Table_Joueurs.a_stRacer[0].ucKind = RACER_HUMAN;
    Table_Joueurs.a_stRacer[1].ucKind = RACER_AI;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
    tdstMenuSettings& st = *g_p_stMenuSettings;
    st.a_lDamageLevels[1] = 3;
    st.a_uwResistance[1] = 9;
    fn_vFillMenuData();
    EXPECT_EQ(st.a_lDamageLevels[1], 3) << "no car, nothing copied";
    EXPECT_EQ(st.a_uwResistance[1], 9);

    for (int32_t i = 0; i < 2; ++i) g_a_stJoueurs[i].p_stCar = &g_a_stCars.a_stCar[i];
    tdstCarDamage& D = g_a_stCarDamage[0];
    D.a_stPart[0] = {{}, 0, 0, 0, 40 * FIX_ONE, 0};
    D.a_stPart[1] = {{}, 2, 0, 0, 12 * FIX_ONE + FIX_ONE / 2, 0};
    D.a_stPart[16] = {{}, 1, 0, 0, 3 * FIX_ONE, 0};
    const int32_t a_lWear[4] = {10, 20, 30, 40};
    for (int32_t w = 0; w < 4; ++w) g_a_stCars.a_stCar[0].stDynamics.a_stWheel[w].lTyreWear = a_lWear[w] * FIX_ONE;
    g_a_stCarDamage[1].a_stPart[4] = {{}, 3, 0, 0, 0, 0};
    g_a_stCarDamage[1].a_stPart[17] = {{}, 2, 0, 0, FIX_ONE, 0};
    for (int32_t w = 0; w < 4; ++w) g_a_stCars.a_stCar[1].stDynamics.a_stWheel[w].lTyreWear = 50 * FIX_ONE;
    fn_vFillMenuData();

    const struct {
        int32_t lStored, lLevel, lWord;
    } a_stLocal[] = {{0, 0, 40}, {1, 2, 12}, {2, 0, 0}, {10, 1, 3}, {11, 0, 0}};
    for (const auto& c : a_stLocal) {
        EXPECT_EQ(st.a_lDamageLevels[c.lStored], c.lLevel) << "stored part " << c.lStored;
        EXPECT_EQ(st.a_uwResistance[c.lStored], c.lWord) << "stored part " << c.lStored;
    }
    EXPECT_EQ(st.lDamageValue, 25 * FIX_ONE) << "the four tyres' mean wear";
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].lTyreCondition, 25 * FIX_ONE);
    const tdstMenuOpponent& stOpponent = st.a_stOpponents[0];
    const uint8_t a_ucLevels[12] = {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(std::memcmp(stOpponent.a_ucDamageLevels, a_ucLevels, sizeof a_ucLevels), 0);
    EXPECT_EQ(stOpponent.lDamageValue, 50 * FIX_ONE) << "its tyres' wear, as the next race gives it back";
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    fn_vNewChampionship();
}

// Driver loading hands the first five driver names to the opponents'
// second-name fields; a name filling its whole record is cut to the field.
TEST_F(MenuDataTest, DriverNamesGoToTheFiveOpponentsSecondNames)
{
    g_a_stPilots = tdstPilotTable{};
    for (int32_t n = 0; n < 6; ++n)
        std::snprintf(g_a_stPilots.a_stPilots[n].szName, sizeof g_a_stPilots.a_stPilots[n].szName, "Driver %d", n);
    std::memset(g_a_stPilots.a_stPilots[2].szName, 'W', sizeof g_a_stPilots.a_stPilots[2].szName);
    tdstMenuOpponent& stAfter = g_p_stMenuSettings->a_stOpponents[4];
    std::memset(&stAfter, 0x5A, sizeof stAfter);
    fn_vCopyDriverNamesToMenu();
    EXPECT_STREQ(g_p_stMenuSettings->a_stOpponents[0].szSecondName, "Driver 0");
    EXPECT_STREQ(g_p_stMenuSettings->a_stOpponents[4].szSecondName, "Driver 4") << "the sixth is not copied";
    EXPECT_EQ(std::string(g_p_stMenuSettings->a_stOpponents[2].szSecondName), std::string(31, 'W'));
    EXPECT_EQ(stAfter.a_ucDamageLevels[0], 0x5A) << "only the name field is written";
    g_a_stPilots = tdstPilotTable{};
}


// The menus' tracks are the catalogue's, in its order, and the
// championship's track is given by that index: a catalogue whose folders
// came Hills before Oval still starts the championship on the oval (the
// order's first id).
TEST_F(MenuDataTest, TracksAreTheCataloguesAndTheChampionshipPointsIntoIt)
{
    const tdstTrackCatalogue stOld = g_a_stTracks;
    g_a_stTracks = tdstTrackCatalogue{};
    g_a_stTracks.ucCount = 2;
    std::snprintf(g_a_stTracks.a_stTracks[0].szFolderName, 16, "Hills");
    std::snprintf(g_a_stTracks.a_stTracks[1].szFolderName, 16, "Oval");
    g_a_ucChampionshipOrder[0] = 1;
    g_a_ucChampionshipOrder[1] = 0;
    fn_vNewChampionship();
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    fn_vAllocMenuCatalogues();
    fn_vFillMenuData();
    const tdstMenuSettings& st = *g_p_stMenuSettings;
    ASSERT_EQ(st.lNbTracks, 2);
    const auto* a_stTracks = static_cast<const tdstMenuTrack*>(st.p_stMenuTracks);
    ASSERT_NE(a_stTracks, nullptr);
    EXPECT_STREQ(a_stTracks[0].szName, "HILLS");
    EXPECT_STREQ(a_stTracks[1].szName, "OVAL");
    EXPECT_EQ(st.lChampionshipTrack, 1);
    EXPECT_EQ(st.lChampionshipFirstTrack, 1);
    EXPECT_STREQ(fn_szMenuTrackFolder(st.lChampionshipTrack), "Oval");
    EXPECT_STREQ(fn_szMenuTrackFolder(2), "") << "past the catalogue";
    g_stChampionship.ucCurrentRace = 1;
    EXPECT_EQ(fn_lChampionshipTrack(1), 0);
    EXPECT_EQ(fn_lChampionshipTrack(-1), 0);
    EXPECT_EQ(fn_lChampionshipTrack(15), 0);
    fn_vFreeMenuCatalogues();
    fn_vNewChampionship();
    std::memset(g_a_ucChampionshipOrder, 0, sizeof g_a_ucChampionshipOrder);
    g_a_stTracks = stOld;
}

} // namespace

namespace {

// The menus keep the player's money between championship races: each menu
// start after a race adds that race's prize to it once, whatever the race
// set-up left in the driver's own money; outside a championship the money
// stays and the starting sum is set.
TEST_F(MenuDataTest, ChampionshipMoneyTakesEachRacePrizeOnce)
{
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    fn_vAllocMenuCatalogues();
    fn_vResetRacerTable();
    g_a_stPilots = tdstPilotTable{};
    tdstPilot& stPilot = g_a_stPilots.a_stPilots[3];
    Table_Joueurs.ucTotal = 2;
    Table_Joueurs.a_stRacer[1].ucKind = RACER_HUMAN;
    Table_Joueurs.a_stRacer[1].p_stPilot = &stPilot;
    Table_Joueurs.a_stRacer[1].lNitroAmount = 30;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[1];
    tdstMenuSettings& st = *g_p_stMenuSettings;

    struct Case {
        const char* szWhen;
        uint8_t ucRace;              // the championship's race index at the menu start
        int32_t lEarnings;           // what the race paid the local driver
        int32_t lMoneyBefore, lMoneyAfter, lLastPrize;
    };
    const Case k_a_stCases[] = {
        {"no championship: the money stays", 0, 700, 5000, 5000, -1},
        {"after race 1", 1, 4200, 36000, 40200, 4200},
        {"the shop spent some", 2, 3100, 100, 3200, 3100},
        {"an unfinished race paid nothing", 2, 0, 3200, 3200, 0},
        {"a sum past the field's range stops at its top", 3, 1000, INT32_MAX - 10, INT32_MAX, 1000},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szWhen);
        fn_vNewChampionship();
        g_stChampionship.ucCurrentRace = stCase.ucRace;
        g_stChampionship.a_a_stResults[stCase.ucRace][1].lPoints = 6;
        g_stChampionship.a_stStandings[1].lPoints = 16;
        stPilot.lMoney = 36000 + stCase.lEarnings;
        stPilot.lRaceEarnings = stCase.lEarnings;
        st.lMoney = stCase.lMoneyBefore;
        st.lLastPrize = st.lChampionshipStartMoney = st.lNitroReserve = -1;
        fn_vFillMenuData();
        EXPECT_EQ(st.lMoney, stCase.lMoneyAfter);
        EXPECT_EQ(st.lLastPrize, stCase.lLastPrize);
        if (stCase.ucRace == 0) {
            EXPECT_EQ(st.lChampionshipStartMoney, 36000);
            EXPECT_EQ(st.lNitroReserve, -1);
            continue;
        }
        EXPECT_EQ(st.lChampionshipStartMoney, -1) << "kept while a championship is under way";
        EXPECT_EQ(st.lChampionshipRaceValue, 6);
        EXPECT_EQ(st.lChampionshipStanding, 16);
        EXPECT_EQ(st.lNitroReserve, 30);
        // The menus start again without a race between: nothing more is paid.
        fn_vFillMenuData();
        EXPECT_EQ(st.lMoney, stCase.lMoneyAfter) << "paid twice";
    }
    fn_vFreeMenuCatalogues();
    fn_vResetRacerTable();
    fn_vNewChampionship();
    g_a_stPilots = tdstPilotTable{};
}

// The routine the game keeps but does not call: the local driver's own
// money into the menus; without a local driver the menus' money stays.
TEST_F(MenuDataTest, LocalDriversMoneyStoredIntoTheMenus)
{
    tdstPilot stPilot{};
    stPilot.lMoney = 12345;
    g_p_stMenuSettings->lMoney = 7;
    g_p_stLocalPilot = nullptr;
    fn_vStoreLocalPilotMoney();
    EXPECT_EQ(g_p_stMenuSettings->lMoney, 7);
    g_p_stLocalPilot = &stPilot;
    fn_vStoreLocalPilotMoney();
    EXPECT_EQ(g_p_stMenuSettings->lMoney, 12345);
    g_p_stLocalPilot = nullptr;
}

} // namespace
