// tests/multiplayer/netracesetup_test.cpp — a network race entered from the
// lobby, as the race entry runs it: the menus' choice becomes the racer
// counts (the session's players and its opponents), the driver table is
// read again, and the race set-up binds every machine's racer, its car and
// the shared opponents to their slots.
#include <gtest/gtest.h>

#include <cstdio>

#include "carcatalogue.h"
#include "drivers.h"
#include "race.h"
#include "lobby_fixture.h"
#include "racemenu.h"
#include "netlobbydata.h"
#include "options.h"
#include "participants.h"

namespace {

class NetRaceSetup : public LobbyTest {
protected:
    void SetUp() override
    {
        LobbyTest::SetUp();
        m_stCars = g_stCarCatalogue;
        g_stCarCatalogue = {};
        // Three cars, ids 5, 7 and 9.
        g_stCarCatalogue.ucNbCars = 3;
        for (int i = 0; i < 3; ++i) {
            tdstCarCatalogueEntry& e = g_stCarCatalogue.a_stCars[i];
            e.ulCarId = uint32_t(5 + 2 * i);
            e.a_ucBytes[0] = uint8_t(i);
            e.ucNbSkins = 1;
            std::snprintf(e.a_stSkins[0].szFile, sizeof e.a_stSkins[0].szFile, "red");
        }
        m_stOldChoice = g_stMenuRaceChoice;
    }
    void TearDown() override
    {
        for (tdstPilot& p : g_a_stPilots.a_stPilots)
            p.p_stCar = nullptr;
        for (tdstNetCarChoice& c : g_a_stNetCarChoice)
            c = {};
        g_a_stNetOpponent[0] = {};
        g_stMenuRaceChoice = m_stOldChoice;
        g_stCarCatalogue = m_stCars;
        LobbyTest::TearDown();
    }
    tdstCarCatalogue m_stCars{};
    tdstMenuRaceChoice m_stOldChoice{};
};

TEST_F(NetRaceSetup, EveryMachinesRacerAndTheSharedOpponentGetTheirCarsAtTheRaceEntry)
{
    // This machine (10, the master) chose the first car; 20 chose car 9,
    // 30 car 7; one opponent on car 9. The menus hand over three players
    // and the opponent.
    g_stGameMode.bNetwork = 1;
    s().lChosenCar = 0;
    s().stSession.ucOpponents = 1;
    g_a_stNetCarChoice[1] = {};
    g_a_stNetCarChoice[1].uwSender = 20;
    g_a_stNetCarChoice[1].lCarId = 9;
    g_a_stNetCarChoice[2] = {};
    g_a_stNetCarChoice[2].uwSender = 30;
    g_a_stNetCarChoice[2].lCarId = 7;
    g_a_stNetOpponent[0] = {9, 0, 60, 7000, 1, 0, 0, "Ivo"};
    g_stMenuRaceChoice.lNbRacers = 4;
    fn_vHandOverRace();
    EXPECT_EQ(Table_Joueurs.ucHumans, 3);
    EXPECT_EQ(Table_Joueurs.ucComputers, 1);
    EXPECT_EQ(Table_Joueurs.ucTotal, 4);

    // The race entry reads the driver table again, which forgets every car.
    g_a_stPilots = tdstPilotTable{};
    fn_vSetupRacers();

    EXPECT_EQ(Table_Joueurs.p_stCurrentRacer, &Table_Joueurs.a_stRacer[0]);
    const uint32_t a_ulCars[4] = {5, 9, 7, 9};
    const bool a_bRemote[4] = {false, true, true, false};   // the one opponent runs on the first machine
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const tdstRacer& r = Table_Joueurs.a_stRacer[i];
        ASSERT_NE(r.p_stPilot, nullptr);
        ASSERT_NE(r.p_stPilot->p_stCar, nullptr) << "a racer without a car cannot start";
        EXPECT_EQ(r.p_stPilot->p_stCar->ulCarId, a_ulCars[i]);
        EXPECT_EQ(r.ucKind & k_ucRacerKindMask, i < 3 ? RACER_HUMAN : RACER_AI);
        EXPECT_EQ((r.ucKind & RACER_REMOTE) != 0, a_bRemote[i]);
    }
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].p_stPilot, &g_a_stPilots.a_stPilots[fn_ucNetPlayerPilotSlot(0)]);
}

// Outside network play the hand-over still counts one human and the rest
// as opponents, and time attack races the player and the ghost's slot.
TEST_F(NetRaceSetup, TheHandOverCountsOneHumanOutsideNetworkPlay)
{
    struct Case {
        int8_t eMode;
        int32_t lRacers;
        uint8_t ucHumans, ucComputers, ucTotal;
    } a_stCases[] = {{GAMEMODE_ARCADE, 4, 1, 3, 4}, {GAMEMODE_TIMEATTACK, 2, 1, 0, 2}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(int(c.eMode));
        g_stGameMode = tdstGameMode{};
        g_stGameMode.eGameMode = c.eMode;
        s().stSession.ucOpponents = 2;   // a network session's: not read here
        g_stMenuRaceChoice.lNbRacers = c.lRacers;
        fn_vHandOverRace();
        EXPECT_EQ(Table_Joueurs.ucHumans, c.ucHumans);
        EXPECT_EQ(Table_Joueurs.ucComputers, c.ucComputers);
        EXPECT_EQ(Table_Joueurs.ucTotal, c.ucTotal);
    }
}

} // namespace
