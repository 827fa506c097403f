// tests/multiplayer/netlobbyracers_test.cpp — the lobby data a newcomer gets
// (the championship so far, the settings and opponents), the players' car
// choices and the opponents in the racer slots, and the race-end check of
// the master, over the recording transport.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byteio.h"
#include "car.h"
#include "carcatalogue.h"
#include "cmdline.h"
#include "championship.h"
#include "damagemodel.h"
#include "drivers.h"
#include "racetables.h"
#include "laps.h"
#include "lobby_fixture.h"
#include "multiplayer_internal.h"
#include "netlaunch.h"
#include "netlobbydata.h"
#include "netmenu.h"
#include "netmenukq.h"
#include "netmenulobby.h"
#include "records.h"

namespace {

// Runs the lobby data, the racer slots and the master's race-end check on one machine that plays
// both ends. A test usually builds a message or record as master 10, clears or changes the
// globals, switches FakeNet::uwMe to a joiner and delivers the same bytes, so what it then finds
// must have come through the message. The fixture swaps in a catalogue of three cars and three
// human players and puts the old catalogue back afterwards. Messages sent are read from the
// recording transport. The last test compares the two lobby frame functions.
class LobbyRacers : public LobbyTest {
protected:
    void SetUp() override
    {
        LobbyTest::SetUp();
        m_stCars = g_stCarCatalogue;
        g_stCarCatalogue = {};
        // Three cars: ids 5, 7, 9 with ranks 2, 0, 1.
        const uint32_t a_ulIds[3] = {5, 7, 9};
        // The ranks differ from the catalogue order on purpose: car 7, the second entry, has the
        // lowest rank, so a choice by rank cannot be mistaken for a choice of the first entry.
        const uint8_t a_ucRanks[3] = {2, 0, 1};
        g_stCarCatalogue.ucNbCars = 3;
        for (int i = 0; i < 3; ++i) {
            tdstCarCatalogueEntry& e = g_stCarCatalogue.a_stCars[i];
            e.ulCarId = a_ulIds[i];
            e.a_ucBytes[0] = a_ucRanks[i];
            e.ucNbSkins = 2;
            std::snprintf(e.a_stSkins[0].szFile, sizeof e.a_stSkins[0].szFile, "red");
            std::snprintf(e.a_stSkins[1].szFile, sizeof e.a_stSkins[1].szFile, "blue");
        }
        Table_Joueurs.ucHumans = 3;
        // Drops whatever the setup sent, so the tests see their own messages alone.
        FakeNet::a_stSent.clear();
    }
    void TearDown() override
    {
        // Tests that fill the racer slots give the pilots cars. The pointers are dropped before
        // the catalogue changes, so no pilot stays tied to a car of this fixture.
        for (tdstPilot& p : g_a_stPilots.a_stPilots)
            p.p_stCar = nullptr;
        g_stCarCatalogue = m_stCars;
        LobbyTest::TearDown();
    }
    // Skips the four bytes of time stamp and the message id. The tag at the end of a reliable
    // message stays, so callers should use offsets from the front and not the size.
    static std::vector<uint8_t> Payload(const tdstSent& st)
    {
        return std::vector<uint8_t>(st.a_ucWire.begin() + 5, st.a_ucWire.end());
    }
    tdstCarCatalogue m_stCars{};
};

TEST_F(LobbyRacers, ResultsGoToANewcomerAndLandOnItsOwnPlayerIndices)
{
    // The master's championship: player 20 (index 1) and one opponent.
    s().stSession.ucOpponents = 1;
    tdstChampionshipResult& r = g_stChampionship.a_a_stResults[0][1];
    // The first ten values are r0 to r9 of the result block; the large ones (0x10000 and up) need
    // a four-byte field to survive.
    r = {1, 8, 30000, 7, 2, 9, 0x10000, 0x20000, 0x30000, 3, 0};
    g_stChampionship.a_stStandings[1] = {2, 8, 30000, 2, 4, 3, 77, 1, 0, 0};
    g_stChampionship.a_a_stResults[0][3].lPrize = 555;   // the opponent after the three humans
    uint8_t a[k_iNetLobbyDataSize];
    NetMenu_BuildLobbyResults(a);
    EXPECT_EQ(fn_uwGetU16(a, 0), 10);
    EXPECT_EQ(fn_uwGetU16(a, 2), 20);
    // The first 16 bytes hold eight two-byte player ids. With three players, the fourth id at
    // offset 6 is already the mark for a free place.
    EXPECT_EQ(fn_uwGetU16(a, 6), g_uwNetNoPlayer);
    // Eight result blocks of 28 bytes start at 16, so player index 1 has its block at 44 and the
    // standing blocks begin at 16 + 8 * 28 = 240.
    const uint8_t* b = a + 16 + 28;   // result block 1: r2, r6, r7, r3, r8, r5, r0, r1, r4, r9
    EXPECT_EQ(fn_lGetS32(b, 0), 30000);
    EXPECT_EQ(fn_lGetS32(b, 4), 0x10000);
    EXPECT_EQ(fn_lGetS32(b, 12), 7);
    EXPECT_EQ(fn_uwGetU16(b, 20), 9);
    EXPECT_EQ(b[22], 1);
    EXPECT_EQ(b[25], 3);
    EXPECT_EQ(a[240 + 12 + 7], 4);   // standing block 1: s4 at 7
    // Eight standing blocks of 12 bytes end at 336, where the number of opponents stands. Offset
    // 340 tells the parts apart: 0 for the results, 1 for the settings, 2 for a request.
    EXPECT_EQ(a[336], 1);
    EXPECT_EQ(a[340], 0);

    // A joiner (30) whose table holds the same players takes them, the
    // opponent's from the block after the listed players; the network race
    // counter is the highest race count.
    FakeNet::uwMe = 30;
    // Sender and receiver share these globals, so the championship is emptied first; the 9 shows
    // later whether a message was taken.
    g_stChampionship = {};
    g_stChampionship.ucNetworkRaces = 9;
    fn_vDeliver(20, NETMSG_LOBBYDATA, std::vector<uint8_t>(a, a + sizeof a));
    EXPECT_EQ(g_stChampionship.ucNetworkRaces, 9) << "only the master's lobby data counts";
    EXPECT_EQ(g_a_bNetLobbyParts[0], 0);
    fn_vDeliver(10, NETMSG_LOBBYDATA, std::vector<uint8_t>(a, a + sizeof a));
    EXPECT_EQ(g_stChampionship.a_a_stResults[0][1].lPrize, 30000);
    EXPECT_EQ(g_stChampionship.a_a_stResults[0][1].lAverageSpeed, 0x30000);
    EXPECT_EQ(g_stChampionship.a_stStandings[1].lRaces, 4);
    // The opponent has no id in the list. Its results travel in block 3, right after the three
    // listed players, and land at the same index.
    EXPECT_EQ(g_stChampionship.a_a_stResults[0][3].lPrize, 555);
    // The 9 gives way to 4, the race count in player 20's standing.
    EXPECT_EQ(g_stChampionship.ucNetworkRaces, 4);
    EXPECT_EQ(g_a_bNetLobbyParts[0], 1);
    // The results are one part of two; without the settings part the lobby data is not complete.
    EXPECT_EQ(NetMenu_IsLobbyDataComplete(), 0);
}

TEST_F(LobbyRacers, SettingsPartCompletesTheLobbyDataAndARequestIsAnsweredOnlyByTheMaster)
{
    s().stSession.ucOpponents = 2;
    g_stChampionship.ucNetworkRaces = 1;   // a championship under way sends its opponents
    g_a_stNetOpponent[0] = {7, 0x5, 40, 9000, 1, 0x23, 0x14, "Ivo"};
    g_a_stNetOpponent[1] = {9, 0, 60, 8000, 1, 0, 0, "Uma"};
    g_stRaceValues.ucTrackIndex = 6;
    Table_Joueurs.ucComputers = 2;
    s().lNetChosenTrack = 6;
    uint8_t a[k_iNetLobbyDataSize];
    NetMenu_BuildLobbySettings(a);
    EXPECT_EQ(a[18], 4) << "kind 4 in the settings record";
    EXPECT_EQ(a[164], 2);
    EXPECT_EQ(a[336], 2);
    EXPECT_EQ(a[340], 1);
    // Opponent entries of 36 bytes start at offset 20 with the money 12 bytes in, so 20 + 36 + 12
    // is the second opponent's money.
    EXPECT_EQ(fn_lGetS32(a, 20 + 36 + 12), 8000);

    FakeNet::uwMe = 20;
    g_a_stNetOpponent[0] = {};
    g_a_stNetOpponent[1] = {};
    // The machine is about to receive a message it built itself, so the highest sequence number
    // goes back to -1 along with the other values the message must bring.
    g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] = -1;
    Table_Joueurs.ucComputers = 0;
    g_stRaceValues.ucTrackIndex = 255;
    Table_Joueurs.ucComputers = 0;
    // Marks the results part as received, so the settings part alone has to complete the lobby
    // data.
    NetMenu_SetLobbyDataPart(0);
    fn_vDeliver(10, NETMSG_LOBBYDATA, std::vector<uint8_t>(a, a + sizeof a));
    EXPECT_EQ(g_a_stNetOpponent[1].lCarId, 9);
    EXPECT_EQ(g_a_stNetOpponent[1].lMoney, 8000) << "the lobby data carries the money";
    EXPECT_STREQ(g_a_stNetOpponent[0].szName, "Ivo");
    EXPECT_EQ(Table_Joueurs.ucComputers, 2);
    EXPECT_EQ(g_stRaceValues.ucTrackIndex, 6) << "the settings record applied";
    EXPECT_EQ(NetMenu_IsLobbyDataComplete(), 1);
    EXPECT_EQ(s().lLobbyDataComplete, 1);

    // Sub-kind 2: the master answers with both parts; a joiner stays quiet.
    std::vector<uint8_t> stAsk(k_iNetLobbyDataSize, 0);
    // Byte 340 set to 2 turns the otherwise empty record into a request for both parts.
    stAsk[340] = 2;
    FakeNet::a_stSent.clear();
    fn_vDeliver(30, NETMSG_LOBBYDATA, stAsk);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_LOBBYDATA).empty());
    FakeNet::uwMe = 10;
    fn_vDeliver(30, NETMSG_LOBBYDATA, stAsk);
    const auto v = fn_a_stSentWithId(NETMSG_LOBBYDATA);
    ASSERT_EQ(v.size(), 2u);
    // The answers go to the asking player 30, results first and settings second.
    EXPECT_EQ(v[0].uwTo, 30);
    EXPECT_EQ(Payload(v[0])[340], 0);
    EXPECT_EQ(Payload(v[1])[340], 1);
}

TEST_F(LobbyRacers, AJoinerTakesEachLobbyDataPartOnceAndNeverAfterTheStart)
{
    // The master's two answers as a joiner (20) gets them: a championship
    // under way (its settings carry the opponent) with no race counted yet.
    s().stSession.ucOpponents = 1;
    // A count above 0 makes the settings part carry the opponent. The standings hold no races, so
    // a joiner that takes the results ends with a count of 0.
    g_stChampionship.ucNetworkRaces = 1;
    g_a_stNetOpponent[0] = {7, 0, 40, 9000, 1, 0, 0, "Ivo"};
    uint8_t a_ucResults[k_iNetLobbyDataSize];
    uint8_t a_ucSettings[k_iNetLobbyDataSize];
    NetMenu_BuildLobbyResults(a_ucResults);
    NetMenu_BuildLobbySettings(a_ucSettings);
    FakeNet::uwMe = 20;

    struct tdstCase {
        const char* szWhen;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on globals.
        void (*pfnBefore)();
        uint8_t ucGameState;
        bool bTaken;
    };
    const tdstCase a_stCases[] = {
        {"just joined, nothing received", [] {}, 3, true},
        {"both parts already received", [] { NetMenu_SetLobbyDataPart(0), NetMenu_SetLobbyDataPart(1); }, 3, false},
        {"lobby data complete in the menus' settings", [] { g_p_stMenuSettings->lLobbyDataComplete = 1; }, 3, false},
        {"race start received", [] { fn_vDeliver(10, NETMSG_STARTRACE, fn_a_ucBytes({3, 2, 1, 3})); }, 3, false},
        {"racing", [] {}, 4, false},
    };
    for (const tdstCase& c : a_stCases) {
        SCOPED_TRACE(c.szWhen);
        // Each row starts from nothing received, no start and no hook, so the row before cannot
        // decide this one.
        NetMenu_SetLobbyDataComplete(0);
        NetMenu_ClearRaceStartFlag();
        g_pfnNetLobbyHook = nullptr;
        g_ucNetGameState = 3;
        // Runs while the state is still 3, so that a row can receive a race start as in the lobby;
        // the row's own state is set afterwards.
        c.pfnBefore();
        g_ucNetGameState = c.ucGameState;
        // The same settings bytes are delivered in every round, so the highest sequence number is
        // put back before each delivery.
        g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] = -1;
        g_a_stNetOpponent[0] = {};
        // The 9, the emptied opponent and the sync marks of 1 are values the master's data would
        // change, which makes a refusal visible.
        g_stChampionship.ucNetworkRaces = 9;
        g_ucNetStartSync = 1;
        for (uint8_t& b : g_a_bNetSyncFlags)
            b = 1;
        // Read after pfnBefore, because a received race start may have put its own hook in place,
        // and that one has to stay.
        void (*pfnHook)() = g_pfnNetLobbyHook;

        fn_vDeliver(10, NETMSG_LOBBYDATA, std::vector<uint8_t>(a_ucResults, a_ucResults + sizeof a_ucResults));
        fn_vDeliver(10, NETMSG_LOBBYDATA, std::vector<uint8_t>(a_ucSettings, a_ucSettings + sizeof a_ucSettings));
        if (c.bTaken) {
            EXPECT_EQ(g_stChampionship.ucNetworkRaces, 0) << "a new championship from the master's";
            EXPECT_STREQ(g_a_stNetOpponent[0].szName, "Ivo");
            EXPECT_EQ(g_a_bNetSyncFlags[0], 0) << "new settings clear the ready marks";
            EXPECT_EQ(NetMenu_IsLobbyDataComplete(), 1);
        } else {
            EXPECT_EQ(g_stChampionship.ucNetworkRaces, 9) << "the championship so far kept";
            EXPECT_STREQ(g_a_stNetOpponent[0].szName, "") << "the opponents left as they were";
            EXPECT_EQ(g_a_bNetSyncFlags[0], 1) << "ready marks kept";
            EXPECT_EQ(g_ucNetStartSync, 1) << "the start kept";
            EXPECT_EQ(g_pfnNetLobbyHook, pfnHook) << "the countdown kept";
        }
    }
    // The rows can leave a hook and a received start behind; both are cleared so they do not reach
    // the next test.
    g_pfnNetLobbyHook = nullptr;
    NetMenu_ClearRaceStartFlag();
}

TEST_F(LobbyRacers, CarChoicesAndOpponentsFillTheRacerSlots)
{
    // Player 20 chose an unknown car, player 30 car 9 in blue; one opponent.
    Table_Joueurs.ucComputers = 1;
    Table_Joueurs.ucTotal = 4;
    s().stSession.ucOpponents = 1;
    // Grid entries are indexed by player: index 1 starts from slot 3 and index 2 from slot 1.
    g_a_ucNetGrid[1] = 3;
    g_a_ucNetGrid[2] = 1;
    tdstNetCarChoice& c1 = g_a_stNetCarChoice[1];
    c1 = {};
    c1.uwSender = 20;
    c1.lCarId = 99;
    tdstNetCarChoice& c2 = g_a_stNetCarChoice[2];
    c2 = {};
    c2.uwSender = 30;
    c2.lCarId = 9;
    // 0x11 has bits 0 and 4 set, which become upgrade levels 0 and 4 in the racer slot, while
    // level 1 stays 0.
    c2.ucParts = 0x11;
    c2.ucTyreLevel = 2;
    c2.lNitroLevel = 45;
    std::snprintf(c2.szSkin, sizeof c2.szSkin, "blue");
    // In the levels byte 0x2D, bits 2 and 3 give preparation 3, and bits 4 and 5 give nitro level
    // 2.
    g_a_stNetOpponent[0] = {5, 0, 60, 7000, 1, 0x81, 0x2D, "Ivo"};
    NetMenu_SetupRacers(3);

    const tdstRacer& r1 = Table_Joueurs.a_stRacer[1];
    ASSERT_NE(r1.p_stPilot, nullptr);
    EXPECT_EQ(r1.p_stPilot, &g_a_stPilots.a_stPilots[15]);
    ASSERT_NE(r1.p_stPilot->p_stCar, nullptr);
    EXPECT_EQ(r1.p_stPilot->p_stCar->ulCarId, 7u) << "an unknown car gives the lowest-ranked car";
    // The car choice carries no first name, so the pilot's name is the one the session knows for
    // player 20.
    EXPECT_STREQ(r1.p_stPilot->szName, "P20");
    EXPECT_EQ(r1.ucGridSlot, 3);
    const tdstRacer& r2 = Table_Joueurs.a_stRacer[2];
    EXPECT_EQ(r2.p_stPilot->p_stCar->ulCarId, 9u);
    EXPECT_STREQ(r2.szSkinName, "blue");
    EXPECT_EQ(r2.a_ucUpgradeLevels[0], 1);
    EXPECT_EQ(r2.a_ucUpgradeLevels[4], 1);
    EXPECT_EQ(r2.a_ucUpgradeLevels[1], 0);
    EXPECT_EQ(r2.ucTyreLevel, 2);
    EXPECT_EQ(r2.lNitroAmount, 45);
    EXPECT_EQ(r2.ucGridSlot, 1);
    // Opponents follow the humans, so the first one is racer 3 after indices 0 to 2. It gets the
    // skin name default, since an opponent's record has no skin.
    const tdstRacer& o = Table_Joueurs.a_stRacer[3];
    EXPECT_EQ(o.ucKind & k_ucRacerKindMask, RACER_AI);
    EXPECT_EQ(o.p_stPilot->p_stCar->ulCarId, 5u);
    EXPECT_STREQ(o.szSkinName, "default");
    EXPECT_EQ(o.ucGridSlot, 4);
    EXPECT_EQ(o.p_stPilot->lMoney, 7000);
    EXPECT_EQ(o.ucPreparationLevel, 3);
    EXPECT_EQ(o.ucNitroLevel, 2);
}

TEST_F(LobbyRacers, OpponentRecordsSurviveTheRoundTripThroughTheRacerSlots)
{
    s().stSession.ucOpponents = 2;
    Table_Joueurs.ucComputers = 2;
    Table_Joueurs.ucTotal = 5;
    uint8_t a_ucLevels[k_lDamageLevelBytes] = {3, 0, 1, 2, 0, 0, 0, 0, 1, 1, 2, 3};
    // The first record sets bits in many fields; the second has -1, no car, which must come back
    // as -1 and not as some catalogue car.
    const tdstNetOpponent a_stIn[2] = {{9, fn_ulPackDamageLevels(a_ucLevels), 33, 12345, 1, 0xB5, 0x3E, "Ivo"},
                                       {-1, 0, 0, 500, 1, 0, 0, "Uma"}};
    g_a_stNetOpponent[0] = a_stIn[0];
    g_a_stNetOpponent[1] = a_stIn[1];
    NetMenu_OpponentsToRacers();
    // Emptied between the two calls, so the second one has to rebuild the records from the racer
    // slots.
    g_a_stNetOpponent[0] = {};
    g_a_stNetOpponent[1] = {};
    NetMenu_RacersToOpponents();
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const tdstNetOpponent& o = g_a_stNetOpponent[j];
        EXPECT_EQ(o.lCarId, a_stIn[j].lCarId);
        EXPECT_EQ(o.ulDamageLevels, a_stIn[j].ulDamageLevels);
        EXPECT_EQ(o.lNitroLevel, a_stIn[j].lNitroLevel);
        EXPECT_EQ(o.lMoney, a_stIn[j].lMoney);
        EXPECT_EQ(o.ucParts, a_stIn[j].ucParts);
        // The top two bits of ucLevels are left out of the comparison, as they are not sent in an
        // opponent's entry either.
        EXPECT_EQ(o.ucLevels & 0x3F, a_stIn[j].ucLevels & 0x3F);
        EXPECT_STREQ(o.szName, a_stIn[j].szName);
        EXPECT_EQ(o.ucFlags & 1, 1);
    }
    // A fresh session's records have no names: the drivers keep theirs from
    // the drivers' file, and the records take them on the way back.
    std::snprintf(g_a_stPilots.a_stPilots[0].szName, sizeof g_a_stPilots.a_stPilots[0].szName, "Ada");
    std::snprintf(g_a_stPilots.a_stPilots[1].szName, sizeof g_a_stPilots.a_stPilots[1].szName, "Bruno");
    NetMenu_ResetOpponents(0);
    // An empty name in a record must not overwrite the pilot's; otherwise Ada and Bruno would be
    // lost on the way to the slots.
    g_a_stNetOpponent[0].szName[0] = g_a_stNetOpponent[1].szName[0] = 0;
    NetMenu_OpponentsToRacers();
    NetMenu_RacersToOpponents();
    EXPECT_STREQ(g_a_stNetOpponent[0].szName, "Ada");
    EXPECT_STREQ(g_a_stNetOpponent[1].szName, "Bruno");
}

// Only bit 3 of a human's left-race bits counts: it is set, with bits 0-2,
// when that player's machine left; a car parked at its end sets bits 0-2.
TEST_F(LobbyRacers, AllPlayersFinishedOnlyOnTheMasterOffTheServiceWithNoHumanLeft)
{
    fn_vRaceOf(3);
    struct Case {
        uint32_t ulLeftFlags;
        bool bAll;
    } k_a[] = {{0, true}, {3, true}, {4, true}, {7, true}, {8, false}, {0x0F, false}};
    for (const Case& c : k_a) {
        // The flags go to the third human. 7 still counts as finished, while 8 and 0x0F, which
        // have bit 3 set, do not.
        g_a_stJoueurs[2].ulLeftFlags = c.ulLeftFlags;
        EXPECT_EQ(NetMenu_AllPlayersFinished(), c.bAll) << c.ulLeftFlags;
    }
    g_a_stJoueurs[2].ulLeftFlags = 0;
    g_eNetGameMode = eNetGameMode::OnlineService;
    EXPECT_FALSE(NetMenu_AllPlayersFinished());
    g_eNetGameMode = eNetGameMode::Internet;
    FakeNet::uwMe = 20;
    EXPECT_FALSE(NetMenu_AllPlayersFinished()) << "only the master decides";
    FakeNet::uwMe = 10;
    // The race still has three humans but the session lists two, so the check refuses although no
    // flag is set.
    fn_vSession({10, 20}, 10);
    EXPECT_FALSE(NetMenu_AllPlayersFinished()) << "the third human is not listed";
}

TEST_F(LobbyRacers, TracksAreFoundByTheirIdentifierInTheGamesTable)
{
    g_a_stTracks.a_stTracks[4].lId = 40;
    EXPECT_EQ(NetMenu_FindTrack(40), 4);
    EXPECT_EQ(fn_ucNetTrackIdOfIndex(4), 40);
    // 4 is the index of that track, not its identifier, so the search fails; 255 stands for no
    // track in both directions.
    EXPECT_EQ(NetMenu_FindTrack(4), 255);
    EXPECT_EQ(NetMenu_FindTrack(-1), 255);
    EXPECT_EQ(fn_ucNetTrackIdOfIndex(16), 255) << "past the table";
    EXPECT_EQ(fn_ucNetTrackIdOfIndex(255), 255);
}

TEST_F(LobbyRacers, LaunchStateAndWaitingLaunch)
{
    struct Case { bool bLaunch, bHost; int32_t lWaiting; };
    // No launch gives 0, a launch as host 1 and a launch as joiner 2; the host flag matters only
    // together with the launch flag.
    for (const Case& c : {Case{false, false, 0}, Case{true, true, 1}, Case{true, false, 2}}) {
        g_bNetLobbyLaunch = c.bLaunch;
        g_bNetLobbyHost = c.bHost;
        EXPECT_EQ(NetMenu_LobbyLaunchWaiting(), c.lWaiting);
    }
    // Setting a state also ends the waiting launch. A state of 2 is kept, while 7 is out of range
    // and stored as 0.
    NetMenu_SetLobbyLaunchState(2);
    EXPECT_EQ(NetMenu_LobbyLaunchWaiting(), 0) << "served";
    EXPECT_EQ(g_ucNetLobbyLaunchState, 2);
    NetMenu_SetLobbyLaunchState(7);
    EXPECT_EQ(g_ucNetLobbyLaunchState, 0);
    g_bNetLobbyHost = false;
}

} // namespace

namespace {

// Lives outside the test because the hook is a plain function pointer and its lambda cannot
// capture a local counter.
int s_iHookRuns = 0;

TEST_F(LobbyRacers, TheEarlierLobbyFrameRunsTheHookAndTheListButNoCapacityCheck)
{
    g_bNetOpen = true;
    s_iHookRuns = 0;
    g_pfnNetLobbyHook = [] { ++s_iHookRuns; };
    g_stNetLobbySwitches = {};
    g_stNetLobbySwitches.bPlayerListRefresh = true;
    // Switched on so that the older frame has the chance to run the check. With three players of
    // six, a check would change ucOpen from 2 to 1.
    g_stNetLobbySwitches.bCapacityCheck = true;
    s().stSession.ucMaxPlayers = 6;
    g_stNetSessionData.ucOpen = 2;
    s().stSession.ucLobbyPlayers = 0;   // the transport has three: the list changed
    g_lNetMenuLastRequest = 0;
    NetMenu_LobbyFrameOld();
    EXPECT_EQ(s_iHookRuns, 1);
    EXPECT_EQ(s().stSession.ucLobbyPlayers, 3);
    // The changed list, 0 players shown against three in the session, makes the frame post this
    // request.
    EXPECT_EQ(g_lNetMenuLastRequest, 100106);
    EXPECT_EQ(g_stNetSessionData.ucOpen, 2) << "no capacity check";
    // The current frame opens the session to joiners.
    NetMenu_LobbyFrame();
    EXPECT_EQ(s_iHookRuns, 2);
    EXPECT_EQ(g_stNetSessionData.ucOpen, 1);
    g_pfnNetLobbyHook = nullptr;
    g_bNetOpen = false;
}

} // namespace
