// tests/multiplayer/netplayers_test.cpp — network players on racer slots,
// opponents shared out, players leaving, and the race control messages,
// against the recording transport.
#include <cstring>
#include <memory>

#include "aidrive.h"
#include "car.h"
#include "multiplayer_internal.h"
#include "drivers.h"
#include "dynamics.h"
#include "gamethread.h"
#include "championship.h"
#include "laps.h"
#include "mpfixture.h"
#include "menudll.h"
#include "menusettings.h"
#include "netmenu.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "racequit.h"
#include "startintro.h"

namespace {

// Drives the network race code step by step against a fake transport: each test registers players,
// opens a session, sets the game state, then calls the game functions or delivers a message by
// hand. Results are read back from the shared racer, participant and overlay globals and from the
// calls and packets the fake recorded. Order matters: player info and session must exist before
// the player list is built, and the list before slots are assigned. State 3 is used for building,
// state 4 for the race itself.
class NetPlayers : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        fn_vInfo(10, "Ann");
        fn_vInfo(20, "Bob", true, "Bea");
        fn_vInfo(30, "Cid");
    }
};

TEST_F(NetPlayers, BuildListBindsEachMachinesPlayers)
{
    // This machine is 20, the one with two players, so Bob and Bea must come out local and the
    // others remote.
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    Table_Joueurs.ucComputers = 5;
    NetGame_BuildPlayerList();
    // Machines 10, 20 and 30 bring 1 + 2 + 1 = 4 humans; the five opponents make 9.
    EXPECT_EQ(Table_Joueurs.ucHumans, 4);
    EXPECT_EQ(Table_Joueurs.ucTotal, 9);
    EXPECT_EQ(g_stNetParticipants.lNbRemote, 2);
    const char* a_szNames[] = {"Ann", "Bob", "Bea", "Cid"};
    // Bit 0x20 marks a racer of another machine: Ann and Cid read 0x21, the two players of machine
    // 20 plain 1.
    const uint8_t a_ucKinds[] = {0x21, 1, 1, 0x21};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(Table_Joueurs.a_stRacer[i].p_stPilot, nullptr) << i;
        EXPECT_STREQ(Table_Joueurs.a_stRacer[i].p_stPilot->szName, a_szNames[i]);
        EXPECT_EQ(Table_Joueurs.a_stRacer[i].ucKind, a_ucKinds[i]) << i;
    }
    EXPECT_EQ(fn_p_stFindNetPlayer(20), &g_stNetParticipants.stLocal);
    // Slots follow session order, so the two players of 20 fill slots 1 and 2 and push Cid to slot
    // 3.
    EXPECT_EQ(fn_p_stFindNetPlayer(30)->a_p_stRacers[0], &Table_Joueurs.a_stRacer[3]);
    EXPECT_EQ(fn_p_stFindNetPlayer(99), nullptr);
    // In the race the counts stay.
    g_ucNetGameState = 4;
    // A recount would now give 4 + 1 = 5, so a total still at 9 proves the list was not counted
    // again.
    Table_Joueurs.ucComputers = 1;
    NetGame_BuildPlayerList();
    EXPECT_EQ(Table_Joueurs.ucTotal, 9);
}

TEST_F(NetPlayers, FiveOpponentsOverThreeMachines)
{
    // Replaces the two-player entry for 20, so three humans take slots 0 to 2 and opponents start
    // at slot 3.
    fn_vInfo(20, "Bob");
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    Table_Joueurs.ucComputers = 5;
    NetGame_BuildPlayerList();
    NetGame_AssignRacerSlots();
    EXPECT_TRUE(g_bNetSlotsAssigned);
    std::vector<uint16_t> a_uwOwners;
    std::vector<int> a_iKinds;
    for (int i = 0; i < 8; ++i) {
        a_uwOwners.push_back(uint16_t(g_a_stJoueurs[i].uwNetCarId));
        a_iKinds.push_back(Table_Joueurs.a_stRacer[i].ucKind);
    }
    // Five opponents over three machines split 2, 2, 1, in blocks by session order: slots 3 and 4
    // to 10, 5 and 6 to 20, 7 to 30.
    EXPECT_EQ(a_uwOwners, (std::vector<uint16_t>{10, 20, 30, 10, 10, 20, 20, 30}));
    // Opponents have kind 2, plus 0x20 when another machine drives them, so only slots 5 and 6
    // read plain 2 here on machine 20.
    EXPECT_EQ(a_iKinds, (std::vector<int>{0x21, 1, 0x21, 0x22, 0x22, 2, 2, 0x22}));
}

TEST_F(NetPlayers, PlayerLeavingMidRaceIsHandledOnce)
{
    fn_vInfo(20, "Bob");
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    // Three opponents over three machines give one each: slot 3 to 10, slot 4 to 20, slot 5 to 30.
    Table_Joueurs.ucComputers = 3;
    NetGame_BuildPlayerList();
    NetGame_AssignRacerSlots();
    g_ucNetGameState = 4;
    NetGame_OnPlayerLeftSession(20);
    const tdstJoueur& J = g_a_stJoueurs[1];
    EXPECT_EQ(g_a_stRaceProgress[1].lState, k_lStateOut) << "parked out of the race";
    EXPECT_EQ(J.ulLeftRace, 256u);
    EXPECT_EQ(J.ulLeftFlags & 0x0F, 0x0Fu);
    EXPECT_EQ(g_a_stRaceProgress[1].lFinishKey, 100001);
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, 4);
    EXPECT_EQ(g_a_uwNetPlayerIds[1], 255);
    EXPECT_EQ(fn_szOverlay(k_iNetOverlayNews), "Bob LFTSESS");
    // The opponent 20 drove (slot 4) went to another machine.
    EXPECT_NE(g_a_stJoueurs[4].uwNetCarId, 20u);
    EXPECT_NE(g_a_stJoueurs[4].uwNetCarId, 255u);
    // A second notice does nothing.
    fn_vNetOverlayShow(-1, "");
    // Puts the cleared id back so the lookup can find slot 1 again; the repeat must then be
    // stopped by what was recorded for the racer, not by a missing id.
    g_a_uwNetPlayerIds[1] = 20;
    NetGame_OnPlayerLeftRace(20);
    EXPECT_EQ(fn_iOverlayGroup(), -1);
    // Ignored outside a race, for ourselves and for strangers.
    g_ucNetGameState = 3;
    NetGame_OnPlayerLeftRace(30);
    NetGame_OnPlayerLeftRace(10);
    NetGame_OnPlayerLeftRace(77);
    EXPECT_EQ(fn_iOverlayGroup(), -1);
}

TEST_F(NetPlayers, OrphanedComputerCarBecomesLocal)
{
    fn_vSession({10, 20}, 10);
    g_ucNetGameState = 3;
    Table_Joueurs.ucComputers = 2;
    fn_vInfo(20, "Bob");
    NetGame_BuildPlayerList();
    NetGame_AssignRacerSlots();
    // Two humans fill slots 0 and 1, and the two opponents go one to each machine, so slot 3
    // starts out with 20.
    ASSERT_EQ(g_a_stJoueurs[3].uwNetCarId, 20u);
    g_ucNetGameState = 4;
    // The takeover rewrites this entry, callbacks included, so a copy is kept and put back once
    // the checks are done.
    const tdstJoueur stSaved = g_a_stJoueurs[3];
    NetGame_OnPlayerLeftRace(20);
    const tdstJoueur& J = g_a_stJoueurs[3];
    // With 20 gone, 10 is the only machine left to inherit the car, which must then be stepped
    // here by the AI and physics callbacks.
    EXPECT_EQ(J.uwNetCarId, 10u);
    EXPECT_EQ(J.ulFlags, k_ulParticipantAI);
    EXPECT_EQ(J.ulInitialFlags, k_ulParticipantAI);
    EXPECT_EQ(J.eControlMode, CONTROL_MODE_AI);
    EXPECT_EQ(g_a_stJoueurs[3].pfnPreStep, fn_vAIDriverStep);
    EXPECT_EQ(g_a_stJoueurs[3].pfnPhysicsStep, fn_vCarPhysicsCallback);
    g_a_stJoueurs[3] = stSaved;
    // The remote bit is gone: 0x22 has become 2. The racer table is separate from the entry just
    // restored, so it still shows the takeover.
    EXPECT_EQ(Table_Joueurs.a_stRacer[3].ucKind, 2);
}

TEST_F(NetPlayers, LastPlayerOfACableGameEndsTheSession)
{
    fn_vSession({10, 20}, 10);
    g_eNetGameMode = eNetGameMode::Serial;
    g_ucNetGameState = 3;
    NetGame_OnPlayerLeftSession(20);
    EXPECT_FALSE(g_bNetSessionActive);
}

TEST_F(NetPlayers, ChatAndCheatNotice)
{
    fn_vInfo(20, "Bob");
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 10);
    NetGame_BuildPlayerList();
    g_ucNetGameState = 4;
    // Chat: terminated within its payload, whatever the sender put there,
    // and shown against the sender's place in the lobby list.
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    std::memset(p_stSettings.get(), 0, sizeof(tdstMenuSettings));
    tdstMenuSettings* p_stOld = g_p_stMenuSettings;
    g_p_stMenuSettings = p_stSettings.get();
    p_stSettings->stSession.ucLobbyPlayers = 3;
    // The lobby list holds 10, 20, 30, so Cid sits at index 2, which is the number in front of the
    // chat line.
    for (int i = 0; i < 3; ++i) p_stSettings->a_stLobbyPlayers[i].lPlayerId = 10 * (i + 1);
    g_ucNetGameState = 3;
    // The payload carries no terminating zero; the receiver has to end the text after three
    // characters itself.
    fn_vDeliver(30, NETMSG_CHAT, {'h', 'e', 'y'});
    // Must come before the settings object is destroyed at the end of the test, or the global
    // would dangle.
    g_p_stMenuSettings = p_stOld;
    EXPECT_STREQ(g_szNetMenuLastChat, "2 Cid: hey");
    fn_vDeliver(77, NETMSG_CHAT, {'x', 0});
    EXPECT_EQ(g_lNetMenuChatLines, 1);
    // Chat golden bytes.
    EXPECT_EQ(NetGame_SendChat(30, "hi"), 1);
    // An unknown recipient returns 0 and sends nothing, which is why exactly one chat packet is
    // expected below.
    EXPECT_EQ(NetGame_SendChat(77, "hi"), 0);
    auto v = fn_a_stSentWithId(NETMSG_CHAT);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].uwTo, 30);
    // Drops four bytes at each end of the packet, leaving the message byte, the text and its
    // terminator.
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 4, v[0].a_ucWire.end() - 4),
              fn_a_ucBytes({0x45, 'h', 'i', 0}));
    // Cheat notice.
    g_ucNetGameState = 4;
    fn_vDeliver(30, NETMSG_CHEAT, {});
    EXPECT_EQ(fn_szOverlay(k_iNetOverlayNews), "Cid IS USING A CHEAT CODE");
}


class NetRaceControl : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        fn_vInfo(10, "Ann");
        fn_vInfo(20, "Bob");
        fn_vInfo(30, "Cid");
    }
};

TEST_F(NetRaceControl, LeftRaceEndRaceRestartAndCheat)
{
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 10);
    NetGame_SendLeftRace();
    auto v = fn_a_stSentWithId(NETMSG_LEFTRACE);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].uwTo, 254);
    EXPECT_EQ(v[0].a_ucWire[4], 0x40 | NETMSG_LEFTRACE);
    EXPECT_EQ(FakeNet::a_szCalls.back(), "raceleft");
    EXPECT_EQ(NetGame_SendEndRace(), 1);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_ENDRACE)[0].ucPriority, 15);
    // The cheat notice goes plainly to all.
    NetGame_SendCheatNotice();
    // Four leading bytes and the message byte, with no payload.
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_CHEAT)[0].a_ucWire.size(), 5u);
    // End of race: in the race, from the master, during a start synchronisation.
    g_ucNetGameState = 4;
    g_ucNetStartSync = 8;
    g_ucGameState = GAME_STATE_RACE;
    // Player 30 is not the master, so the synchronisation value and the race state must both stay
    // as they were.
    fn_vDeliver(30, NETMSG_ENDRACE, {});
    EXPECT_EQ(g_ucNetStartSync, 8);
    EXPECT_EQ(g_ucGameState, GAME_STATE_RACE);
    g_stGameMode.bNetwork = 1;
    // Forgets the left-race message sent at the top of the test, so the count of one below belongs
    // to the race end alone.
    FakeNet::a_stSent.clear();
    fn_vDeliver(10, NETMSG_ENDRACE, {});
    EXPECT_EQ(g_ucGameState, GAME_STATE_RACE_LEAVE);   // the race is quit
    // Staying in the session, the race end tells the others this player left the race.
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_LEFTRACE).size(), 1u);
    // Out of the session, the race end leaves it (phase 14) and announces nothing.
    g_ucGameState = GAME_STATE_RACE;
    FakeNet::a_stSent.clear();
    g_bNetSessionActive = false;
    NetGame_SetPhase(1);
    fn_vQuitRace();
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_ucGameState, GAME_STATE_RACE_LEAVE);
    EXPECT_EQ(g_uwNetPhase, k_uwNetPhaseNone);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_LEFTRACE).empty());
    // These globals are reset by hand so the sends below do not run as if still in a network race.
    g_stGameMode.bNetwork = 0;
    g_ucGameState = GAME_STATE_NONE;
    // The start request and reply, which nothing sends.
    FakeNet::a_stSent.clear();
    EXPECT_EQ(NetGame_SendStartRequest(), k_iNetOk);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_STARTREQUEST)[0].uwTo, 10);
    NetGame_OnStartRequest(nullptr, 0);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_STARTREPLY)[0].uwTo, 254);
}

TEST_F(NetRaceControl, RacerSlotsClearedBoundAndTheLocalRacer)
{
    fn_vSession({10, 20}, 10);
    // Fills one entry past the cleared range: slots 1 to 20 are wiped, while 0 and 21 must keep
    // their values.
    for (int i = 0; i < 22; ++i) {
        Table_Joueurs.a_stRacer[i].ucKind = 1;
        Table_Joueurs.a_stRacer[i].ucGridSlot = 3;
    }
    g_stNetParticipants.lNbRemote = 5;
    NetGame_ClearRacerSlots();
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucKind, 1);
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].ucKind, 0);
    EXPECT_EQ(Table_Joueurs.a_stRacer[20].ucGridSlot, 255);
    EXPECT_EQ(Table_Joueurs.a_stRacer[21].ucGridSlot, 3);
    EXPECT_EQ(g_stNetParticipants.lNbRemote, 0);
    NetGame_BindNetPilots();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Table_Joueurs.a_stRacer[i].p_stPilot, &g_a_stPilots.a_stPilots[fn_ucNetPlayerPilotSlot(i)]);
    // Binding stops after eight pilots.
    EXPECT_EQ(Table_Joueurs.a_stRacer[8].p_stPilot, nullptr);
    g_ucNetGameState = 3;
    NetGame_SetupLocalRacer();
    EXPECT_EQ(Table_Joueurs.p_stCurrentRacer, &Table_Joueurs.a_stRacer[0]);
    EXPECT_STREQ(Table_Joueurs.a_stRacer[0].p_stPilot->szName, "Ann");
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucKind, 1);
    EXPECT_EQ(Table_Joueurs.ucHumans, 2);
    // The master's refresh after a race republishes and announces the settings.
    FakeNet::a_szCalls.clear();
    FakeNet::a_uwNetLibIds = {10, 20};
    NetGame_AfterRaceRefresh();
    EXPECT_EQ(FakeNet::a_szCalls.front(), "refresh 255");
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_RACESETTINGS).size(), 1u);
}

TEST_F(NetRaceControl, RaceFramePumpRunsOnlyOnceSynchronised)
{
    fn_vSession({10, 20}, 10);
    // Static storage lets the callback count its runs without capturing anything.
    static int s_iRuns = 0;
    NetMsg_SchedulerAdd(NetMsg_GetScheduler(), [](int32_t) { return ++s_iRuns; }, k_uwNetCtxRaceFrame, 0, 0);
    NetGame_RaceFramePump();
    EXPECT_EQ(s_iRuns, 0);
    g_ucNetStartSync = 1;
    NetGame_RaceFramePump();
    EXPECT_EQ(s_iRuns, 1);
    EXPECT_EQ(FakeNet::a_szCalls.back(), "pump");
    // The end of the race stops the pump even though the start synchronisation is still set, so
    // the count stays at 1.
    g_stRaceEnd.lRaceOver = 1;
    NetGame_RaceFramePump();
    EXPECT_EQ(s_iRuns, 1);
    // The presence checks find every build compatible.
    g_a_lNetTiming[1] = k_lNetBuildWord;
    // A session member passes, the stranger 77 gives "not done", and neither check may send an end
    // of session.
    EXPECT_EQ(NetGame_PresenceCheckPlayer(20), k_iNetOk);
    EXPECT_EQ(NetGame_PresenceCheckPlayerCopy(77), k_iNetNotDone);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_ENDSESSION).empty());
}

}  // namespace
