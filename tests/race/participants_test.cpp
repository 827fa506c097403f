// tests/race/participants_test.cpp — the choice of participants: the
// player's slot, the opponents' cars and skins, the ghost, the menu's
// steering settings, the random orders behind them.
#include "participants.h"

#include "drivers.h"
#include "renderchoice.h"

#include "carcatalogue.h"
#include "menudll.h"
#include "menusettings.h"
#include "options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Checks how a race's participants are set up from the menu's choices, the driver records and the
// car catalogue. A test fills the catalogue, then Race writes the mode, the counts and the drivers
// into the globals and runs fn_vSetupRacers, and the test reads the result from the racer table,
// the driver table and the cars' driver counts. The catalogue has to be there before Race, and
// Clear has to come before it is filled afresh, since Catalogue appends. The random sequence and
// the race options are tested by direct calls, without Race.
class ParticipantsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clear();
        m_p_stMenu = std::make_unique<tdstMenuSettings>();
        g_p_stMenuSettings = m_p_stMenu.get();
        std::strcpy(m_p_stMenu->szPlayerName, "ACE");
        std::strcpy(m_p_stMenu->szSecondName, "second");
    }
    void TearDown() override
    {
        // The settings are freed with the fixture, after this, so the global must not go on
        // pointing at them.
        g_p_stMenuSettings = nullptr;
        Clear();
    }
    static void Clear()
    {
        fn_vResetRacerTable();
        g_a_stPilots = tdstPilotTable{};
        g_p_stLocalPilot = nullptr;
        g_stGameMode = {};
        // Catalogue writes at index ucNbCars, so the count has to return to 0 along with the
        // entries. The menu settings are not touched here: what a test puts in them outlives a
        // Clear.
        g_stCarCatalogue.ucNbCars = 0;
        for (tdstCarCatalogueEntry& st : g_stCarCatalogue.a_stCars) st = tdstCarCatalogueEntry{};
    }
    // Cars with ids 100 + index, the given classes and skin counts.
    static void Catalogue(std::initializer_list<std::pair<int, int>> a_stCars)
    {
        for (const auto& [iClass, iSkins] : a_stCars) {
            // The count serves as index, id offset and folder number, so it is raised only once
            // the entry is complete.
            tdstCarCatalogueEntry& st = g_stCarCatalogue.a_stCars[g_stCarCatalogue.ucNbCars];
            st.ulCarId = 100u + g_stCarCatalogue.ucNbCars;
            std::snprintf(st.szFolder, sizeof st.szFolder, "car%d", int(g_stCarCatalogue.ucNbCars));
            st.a_ucBytes[1] = uint8_t(iClass);
            st.ucNbSkins = uint8_t(iSkins);
            for (int s = 0; s < iSkins; ++s) std::snprintf(st.a_stSkins[s].szFile, 32, "skin%d", s);
            ++g_stCarCatalogue.ucNbCars;
        }
    }
    // Takes the numbers of opponents and of drivers in the file separately, so that a test can
    // have too few drivers or a full table. It does not call Clear, and a second call therefore
    // meets the links and records the first one left.
    void Race(int8_t eMode, int iOpponents, int iDrivers, int iChosenCar = 0)
    {
        // Only the mode is written, so a flag such as bGhostRacer set before the call is kept.
        g_stGameMode.eGameMode = eMode;
        Table_Joueurs.ucHumans = 1;
        Table_Joueurs.ucTotal = uint8_t(iOpponents + 1);
        Table_Joueurs.ucComputers = uint8_t(iOpponents);
        g_a_stPilots.ucCount = uint8_t(iDrivers);
        for (int i = 0; i < iDrivers; ++i) {
            g_a_stPilots.a_stPilots[i].lId = i;
            std::snprintf(g_a_stPilots.a_stPilots[i].szName, 32, "driver%d", i);
        }
        m_p_stMenu->lChosenCar = iChosenCar;
        fn_vSetupRacers();
    }
    std::unique_ptr<tdstMenuSettings> m_p_stMenu;
};

TEST_F(ParticipantsTest, RandomSequenceDrawsDistinctValuesOrRefusesATooSmallRange)
{
    uint8_t a_uc[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    // The range 0 to 3 holds four values, too few for five distinct ones.
    EXPECT_FALSE(fn_bRandomSequence(a_uc, 5, 0, 3, -1));
    for (uint8_t uc : a_uc) EXPECT_EQ(uc, 7) << "a refused draw leaves the buffer";
    // The excluded value inside a range just large enough would never let it finish.
    EXPECT_FALSE(fn_bRandomSequence(a_uc, 4, 0, 3, 2));
    // The size is taken before the bounds are swapped: reversed bounds hold nothing.
    EXPECT_FALSE(fn_bRandomSequence(a_uc, 2, 9, 6, -1));
    struct Case { int32_t lCount, lLow, lHigh, lExcluded; };
    // The second case is the tightest with an exclusion: 0 to 3 without 2 leaves just the three
    // values asked for. The fourth asks for none from reversed bounds, whose size is 5 - 6 + 1 =
    // 0, and 0 values fit in it.
    constexpr Case k_a_stCases[] = {{4, 0, 3, -1}, {3, 0, 3, 2}, {5, 10, 14, -1}, {0, 6, 5, -1}, {1, 5, 5, -1}};
    for (const Case& c : k_a_stCases) {
        ASSERT_TRUE(fn_bRandomSequence(a_uc, c.lCount, c.lLow, c.lHigh, c.lExcluded)) << c.lLow << ".." << c.lHigh;
        std::set<int> stSeen;
        const int iLow = std::min(c.lLow, c.lHigh), iHigh = std::max(c.lLow, c.lHigh);
        for (int i = 0; i < c.lCount; ++i) {
            EXPECT_GE(a_uc[i], iLow);
            EXPECT_LE(a_uc[i], iHigh);
            // An exclusion of -1 excludes nothing, as a uint8_t reads as 0 to 255.
            EXPECT_NE(a_uc[i], c.lExcluded);
            stSeen.insert(a_uc[i]);
        }
        EXPECT_EQ(int(stSeen.size()), c.lCount) << "distinct";
    }
}

TEST_F(ParticipantsTest, PlayerTakesSlotZeroAndTheRecordAfterTheFilesDrivers)
{
    Catalogue({{3, 2}, {3, 2}});
    m_p_stMenu->lControlSetting0 = 150;
    m_p_stMenu->lControlSetting1 = -5;
    Race(GAMEMODE_ARCADE, 1, 4);
    const tdstRacer& stLocal = Table_Joueurs.a_stRacer[0];
    EXPECT_EQ(Table_Joueurs.p_stCurrentRacer, &stLocal);
    EXPECT_EQ(stLocal.ucKind, RACER_HUMAN);
    EXPECT_EQ(stLocal.ucGridSlot, 1);
    // The file's four drivers fill records 0 to 3, so the player is put in record 4 and the count
    // grows to 5.
    ASSERT_EQ(stLocal.p_stPilot, &g_a_stPilots.a_stPilots[4]);
    EXPECT_EQ(g_a_stPilots.ucCount, 5);
    EXPECT_EQ(g_p_stLocalPilot, stLocal.p_stPilot);
    EXPECT_EQ(stLocal.p_stPilot->p_stCar, &g_stCarCatalogue.a_stCars[0]);
    EXPECT_EQ(stLocal.p_stPilot->lMoney, 36000);
    EXPECT_STREQ(stLocal.p_stPilot->szName, "ACE");
    EXPECT_STREQ(stLocal.szSecondName, "second");
    EXPECT_EQ(stLocal.p_stPilot->lSteeringSetting1, 65536) << "150 is held to 100";
    EXPECT_EQ(stLocal.p_stPilot->lSteeringSetting2, 0) << "-5 is held to 0";
    const tdstRacer& stOpponent = Table_Joueurs.a_stRacer[1];
    EXPECT_EQ(stOpponent.ucKind, RACER_AI);
    EXPECT_EQ(stOpponent.ucGridSlot, 2);
    EXPECT_EQ(stOpponent.p_stPilot, &g_a_stPilots.a_stPilots[0]);
    EXPECT_EQ(stOpponent.lNitroAmount, 60);
    EXPECT_EQ(stOpponent.lNitroCapacity, 60);
    EXPECT_EQ(stOpponent.lNitroAtStart, 60);
    EXPECT_EQ(stOpponent.p_stPilot->lMoney, 36000);
}

TEST_F(ParticipantsTest, SteeringPercentagesBecomeFractions)
{
    struct Case { int32_t lPercent, lFraction; };
    // The fraction is percent * 65536 / 100 with the remainder dropped, after holding the
    // percentage to 0..100: 1 gives 655.36, stored as 655.
    constexpr Case k_a_stCases[] = {{150, 65536}, {-5, 0}, {50, 32768}, {1, 655}, {100, 65536}};
    Catalogue({{3, 1}});
    for (const Case& c : k_a_stCases) {
        Clear();
        Catalogue({{3, 1}});
        m_p_stMenu->lControlSetting0 = c.lPercent;
        Race(GAMEMODE_ARCADE, 0, 0);
        EXPECT_EQ(g_p_stLocalPilot->lSteeringSetting1, c.lFraction) << c.lPercent;
    }
}

TEST_F(ParticipantsTest, AFullDriverFileLeavesTheLastRecordForThePlayer)
{
    Catalogue({{3, 1}});
    Race(GAMEMODE_ARCADE, 3, 22);
    // With 22 drivers there is no record to add, so the player takes over the last one, 21, and
    // the count stays at 22.
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].p_stPilot, &g_a_stPilots.a_stPilots[21]);
    EXPECT_EQ(g_a_stPilots.ucCount, 22);
}

TEST_F(ParticipantsTest, OpponentsPastTheDriverFileGetTheDefaultDriverNotThePlayers)
{
    Catalogue({{3, 1}});
    // One driver for three opponents: slot 1 takes record 0, and slots 2 and 3 find none left in
    // the file.
    Race(GAMEMODE_ARCADE, 3, 1);
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].p_stPilot, &g_a_stPilots.a_stPilots[0]);
    for (int s = 2; s <= 3; ++s) {
        const tdstPilot* p_st = Table_Joueurs.a_stRacer[s].p_stPilot;
        ASSERT_NE(p_st, nullptr);
        EXPECT_NE(p_st, Table_Joueurs.a_stRacer[0].p_stPilot);
        // This is the text "NULL" as a name, not a null pointer.
        EXPECT_STREQ(p_st->szName, "NULL");
        EXPECT_NE(p_st->p_stCar, nullptr) << "still gets a car";
    }
    // Each default driver has a record of its own; with a shared one, both opponents would have
    // the same car and money.
    EXPECT_NE(Table_Joueurs.a_stRacer[2].p_stPilot, Table_Joueurs.a_stRacer[3].p_stPilot);
}

TEST_F(ParticipantsTest, OpponentsDriveCarsWithinOneClassSpreadOverTheLeastDriven)
{
    // Ids 100.. ; the player's car (100) is class 3; 2, 3, 4 qualify.
    Catalogue({{3, 1}, {1, 1}, {2, 1}, {4, 1}, {5, 1}, {3, 1}, {2, 1}, {0, 1}});
    // The choice is random, so several runs are made to meet different orders.
    for (int iRun = 0; iRun < 5; ++iRun) {
        Clear();
        Catalogue({{3, 1}, {1, 1}, {2, 1}, {4, 1}, {5, 1}, {3, 1}, {2, 1}, {0, 1}});
        Race(GAMEMODE_ARCADE, 4, 5);
        std::map<const tdstCarCatalogueEntry*, int> mapUses;
        for (int s = 1; s <= 4; ++s) {
            const tdstCarCatalogueEntry* p_stCar = Table_Joueurs.a_stRacer[s].p_stPilot->p_stCar;
            ASSERT_NE(p_stCar, nullptr);
            EXPECT_GE(fn_ucCarClass(*p_stCar), 2);
            EXPECT_LE(fn_ucCarClass(*p_stCar), 4);
            ++mapUses[p_stCar];
        }
        // Five qualifying cars, one of them the player's: the four others
        // get one opponent each before any gets a second.
        EXPECT_EQ(mapUses.count(&g_stCarCatalogue.a_stCars[0]), 0u);
        // Four opponents and no car used twice means that all four of the other qualifying cars
        // are driven.
        for (const auto& [p_stCar, iUses] : mapUses) EXPECT_EQ(iUses, 1) << p_stCar->szFolder;
    }
}

TEST_F(ParticipantsTest, NoCarWithinOneClassGivesTheFirstCar)
{
    Catalogue({{5, 1}, {0, 1}});
    // Classes 5 and 0 both lie outside 1 to 3. Choosing either of the two cars would make that car
    // itself qualify, so the fallback needs an index past the catalogue.
    Race(GAMEMODE_ARCADE, 1, 1, 9);   // no such car: class 2 is sought
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].p_stPilot->p_stCar, &g_stCarCatalogue.a_stCars[0]);
}

TEST_F(ParticipantsTest, OpponentsOnOneCarSpreadOverItsSkins)
{
    Catalogue({{3, 3}});
    Race(GAMEMODE_ARCADE, 5, 5);
    std::map<std::string, int> mapUses;
    for (int s = 1; s <= 5; ++s) ++mapUses[Table_Joueurs.a_stRacer[s].szSkinName];
    ASSERT_EQ(mapUses.size(), 3u) << "every skin used";
    for (const auto& [szSkin, iUses] : mapUses) {
        // Five opponents over three skins can only be spread evenly as 2, 2 and 1.
        EXPECT_GE(iUses, 1) << szSkin;
        EXPECT_LE(iUses, 2) << szSkin;
    }
    // The first three opponents each took a skin none before them had.
    std::set<std::string> stFirst;
    for (int s = 1; s <= 3; ++s) stFirst.insert(Table_Joueurs.a_stRacer[s].szSkinName);
    EXPECT_EQ(stFirst.size(), 3u);
}

TEST_F(ParticipantsTest, FirstChampionshipRaceStartsOpponentsWithMoneyAndTheShopGivesTheirCars)
{
    // Catalogue sets no price and the menu settings start at zero, which is why the shop's
    // purchases are free here.
    Catalogue({{3, 2}, {3, 2}});
    Race(GAMEMODE_CHAMPIONSHIP, 3, 5);
    for (int s = 1; s <= 3; ++s) {
        const tdstRacer& st = Table_Joueurs.a_stRacer[s];
        EXPECT_EQ(st.ucKind, RACER_AI);
        // The fixture's cars and nitro cost nothing: the start money stays.
        EXPECT_EQ(st.p_stPilot->lMoney, 36000);
        // The shop, not the single race's pick, gave a catalogue car and nitro.
        const tdstCarCatalogueEntry* p_stCar = st.p_stPilot->p_stCar;
        ASSERT_NE(p_stCar, nullptr) << "the shop gives championship cars";
        EXPECT_TRUE(p_stCar == &g_stCarCatalogue.a_stCars[0] || p_stCar == &g_stCarCatalogue.a_stCars[1]);
        EXPECT_GT(st.lNitroAmount, 0);
    }
}

TEST_F(ParticipantsTest, TimeAttackGhostDrivesThePlayersCarAsTheSecondParticipant)
{
    Catalogue({{3, 2}, {3, 2}});
    // Has to be set before Race, which runs the set-up at its end.
    g_stGameMode.bGhostRacer = 1;
    Race(GAMEMODE_TIMEATTACK, 1, 3, 1);
    EXPECT_EQ(Table_Joueurs.ucTotal, 2);
    const tdstRacer& stGhost = Table_Joueurs.a_stRacer[1];
    EXPECT_EQ(stGhost.ucKind, RACER_GHOST);
    EXPECT_STREQ(stGhost.szSkinName, "ghost");
    EXPECT_EQ(stGhost.lNitroCapacity, 0);
    ASSERT_NE(stGhost.p_stPilot, nullptr);
    EXPECT_EQ(stGhost.p_stPilot->p_stCar, &g_stCarCatalogue.a_stCars[1]);
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].p_stPilot->p_stCar, &g_stCarCatalogue.a_stCars[1]);
    // The ghost's record is on its car's list once and on no other.
    EXPECT_EQ(g_stCarCatalogue.a_stCars[0].ucNbPilots, 0);
    // The two are the player and the ghost, both in the chosen car, index 1.
    EXPECT_EQ(g_stCarCatalogue.a_stCars[1].ucNbPilots, 2);
}

TEST_F(ParticipantsTest, ASecondSetUpUnlinksTheFirstRacesDrivers)
{
    Catalogue({{3, 1}, {3, 1}, {3, 1}});
    Race(GAMEMODE_ARCADE, 2, 2);
    // No Clear in between: the set-up itself has to take the first race's drivers off the cars, or
    // the sum below would be 6.
    Race(GAMEMODE_ARCADE, 2, 2);
    int iLinked = 0;
    // Summed over all the cars, because the second draw may give an opponent a different car.
    for (const tdstCarCatalogueEntry& st : g_stCarCatalogue.a_stCars) iLinked += st.ucNbPilots;
    EXPECT_EQ(iLinked, 3) << "the player and two opponents, once each";
}

// The race options at entry: the graphics words masked by the renderer's
// answer (all on without one), the wrong-way option, the ghost's extra slot
// in a time attack only.
TEST_F(ParticipantsTest, RaceOptionsFollowTheRendererAndTheMode)
{
    // Every bit of the second field is on except those of k_ucCapsCarEffects, so a lost particle
    // option can only come from that mask.
    tdst3DEngineCaps stNoBlending{0, uint8_t(0xFF & ~k_ucCapsCarEffects)};
    struct Case {
        int8_t eMode;
        tdst3DEngineCaps* p_stCaps;
        int32_t lExtraSlots;
        bool bParticles;                // the track word's bit 0, which needs blending
    } const a_stCases[] = {{GAMEMODE_ARCADE, nullptr, 0, true},
                           {GAMEMODE_TIMEATTACK, nullptr, 1, true},
                           {GAMEMODE_CHAMPIONSHIP, &stNoBlending, 0, false}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(int(c.eMode));
        g_stGameMode = {};
        g_stGameMode.eGameMode = c.eMode;
        // A stale 7 shows that the set-up writes the slot count in every mode, including the 0
        // outside a time attack.
        g_lExtraParticipantSlots = 7;
        g_ulTrackOptions = 0;
        g_p_stEngineCaps = c.p_stCaps;
        fn_vSetupRaceOptions();
        EXPECT_EQ(g_stGameMode.bWrongWayOption, 1);
        EXPECT_EQ(g_lExtraParticipantSlots, c.lExtraSlots);
        EXPECT_EQ((g_ulTrackOptions & 1u) != 0, c.bParticles);
        EXPECT_NE(g_ulTrackOptions, 0u) << "the DMR.ini defaults are read";
    }
    // The pointer last held the address of stNoBlending, a local that ends with this test. Clear
    // resets neither this nor the slot count, so both are put back by hand.
    g_p_stEngineCaps = nullptr;
    g_lExtraParticipantSlots = 0;
}

} // namespace
