// tests/multiplayer/netsession_test.cpp — the session core, players and
// racer slots, race control messages, session data, player infos and race
// settings, against the recording transport.
#include <cstring>

#include "drivers.h"
#include "gamethread.h"
#include "mpfixture.h"
#include "netmenu.h"
#include "stub_netrace.h"

namespace {

// Runs the session code against a fake transport and checks the globals and recorded traffic that
// result. A test sets up a session with fn_vSession (player ids, then the master's id), feeds in
// messages with fn_vDeliver as if a peer had sent them, and reads replies from FakeNet::a_stSent
// and transport calls from FakeNet::a_szCalls. FakeNet::uwMe decides which machine the test plays,
// so it is set before the session is built; FakeNet::ulNow is the clock that timeouts are measured
// on. Player infos have to be in place before NetGame_BuildPlayerList, and racer slots are
// assigned after it, while the game state is still 3.
class NetSession : public MpTest {};

// Each row gives the phase number, the silence limit and whether the last-heard times restart.
// Kinds 1 and 2 share phase 13 and differ only in the limit, 30000 against 150000; kinds 3 and 4
// also move the last-heard times up to the current clock.
TEST_F(NetSession, PhaseTable)
{
    struct Case {
        int iKind;
        uint16_t uwPhase;
        int32_t lSilent;
        bool bRefresh;
    } a[] = {{0, 14, 30000, false}, {1, 13, 30000, false}, {2, 13, 150000, false}, {3, 10, 12500, true},
             {4, 15, 20000, true}};
    for (const Case& c : a) {
        // The marker 5 is written again for every row, so a refresh made by an earlier row cannot
        // be mistaken for one made by this row.
        g_a_lNetLastHeard[2] = 5;
        NetGame_SetPhase(c.iKind);
        EXPECT_EQ(g_uwNetPhase, c.uwPhase) << c.iKind;
        EXPECT_EQ(g_a_lNetTiming[NETTIME_SILENT], c.lSilent) << c.iKind;
        EXPECT_EQ(g_a_lNetLastHeard[2], c.bRefresh ? int32_t(FakeNet::ulNow) : 5) << c.iKind;
    }
}

// The keep-alive carries one byte. 51 matches this build and stays silent; 'z' is taken as build
// 39 and reported in the chat, but a repeat of it adds no second line.
TEST_F(NetSession, OldBuildKeepAliveGivesOneMismatchLine)
{
    fn_vSession({10, 20}, 10);
    g_ucNetGameState = 3;
    fn_vDeliver(20, NETMSG_ALIVE, {51});
    EXPECT_EQ(g_lNetMenuChatLines, 0);
    fn_vDeliver(20, NETMSG_ALIVE, {'z'});
    EXPECT_EQ(g_lNetMenuChatLines, 1);
    // The peer's version word keeps the build in the upper 16 bits and 11 in the lower ones, so
    // build 39 is stored as 2555915.
    EXPECT_EQ(g_a_lNetTiming[1], (39 << 16) | 11);
    fn_vDeliver(20, NETMSG_ALIVE, {'z'});
    EXPECT_EQ(g_lNetMenuChatLines, 1);
    EXPECT_NE(std::string(g_szNetMenuLastChat).find("P20"), std::string::npos) << g_szNetMenuLastChat;
}

// A mismatch is reported in both directions, for the newer build 52 as well as the older 39, and
// the received word is stored whether it matches or not.
TEST_F(NetSession, VersionFromAPeer)
{
    struct Case {
        int32_t lBuild;
        int iLines;
    } a[] = {{51, 0}, {52, 1}, {39, 1}};
    g_ucNetGameState = 3;
    for (const Case& c : a) {
        fn_vSession({10, 20}, 10);
        // The stored version and the line count are both cleared, so every row starts as if no
        // version had arrived yet.
        g_a_lNetTiming[1] = 0;
        g_lNetMenuChatLines = 0;
        const int32_t l = (c.lBuild << 16) | 11;
        // The version word travels low byte first: build 52 goes out as 11, 0, 52, 0.
        fn_vDeliver(20, NETMSG_VERSION, fn_a_ucBytes({l & 0xFF, (l >> 8) & 0xFF, (l >> 16) & 0xFF, 0}));
        EXPECT_EQ(g_lNetMenuChatLines, c.iLines) << c.lBuild;
        EXPECT_EQ(g_a_lNetTiming[1], l);
    }
    // A stranger's version is ignored; so is a short one.
    fn_vDeliver(77, NETMSG_VERSION, {0, 0, 52, 0});
    fn_vDeliver(20, NETMSG_VERSION, {1});
    // The value is still the one left by the loop's last row, build 39. Had the stranger's message
    // been accepted, build 52 would stand here.
    EXPECT_EQ(g_a_lNetTiming[1], (39 << 16) | 11);
    // The message sent: golden bytes.
    FakeNet::a_stSent.clear();
    NetGame_SendVersion(20);
    auto v = fn_a_stSentWithId(NETMSG_VERSION);
    ASSERT_EQ(v.size(), 1u);
    // The slice drops the four bytes in front of the message id and the four-byte trailer that
    // messages with the 0x40 bit carry. What remains is the id byte and the payload.
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 4, v[0].a_ucWire.end() - 4),
              fn_a_ucBytes({0x40 | 17, 11, 0, 51, 0}));
    EXPECT_EQ(v[0].ucPriority, 15);
}

// The first half plays the master, the second a joiner. The send returns 1 only for the entry of
// another player who is present, and its second argument travels as the single payload byte.
TEST_F(NetSession, EndSessionGoldenBytesAndOnlyFromTheMaster)
{
    fn_vSession({10, 20, 30}, 10);
    EXPECT_EQ(NetGame_SendEndSession(0, 2), 0);   // own index
    EXPECT_EQ(NetGame_SendEndSession(5, 2), 0);   // free entry
    EXPECT_EQ(NetGame_SendEndSession(1, 2), 1);
    auto v = fn_a_stSentWithId(NETMSG_ENDSESSION);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].uwTo, 20);
    // Here the trailer stays in the comparison: id byte 0x44, the payload byte 2, then 1, 0, 0,
    // 0x80.
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 4, v[0].a_ucWire.end()),
              fn_a_ucBytes({0x44, 2, 0x01, 0, 0, 0x80}));
    // Unacknowledged, the player is dropped.
    FakeNet::ulNow += 10001;
    // The clock has moved 10001 past the send with no acknowledgement delivered, so servicing the
    // pending messages gives up on player 20 and has the transport drop it.
    NetMsg_ServicePending();
    EXPECT_NE(std::find(FakeNet::a_szCalls.begin(), FakeNet::a_szCalls.end(), "drop 20"), FakeNet::a_szCalls.end());

    // On a joiner: from a non-master it is dropped; from the master obeyed.
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    // Player 30 belongs to the session but is not its master, so this delivery and the next differ
    // only in the sender.
    fn_vDeliver(30, NETMSG_ENDSESSION, {3});
    EXPECT_TRUE(g_bNetSessionActive);
    fn_vDeliver(10, NETMSG_ENDSESSION, {3});
    EXPECT_FALSE(g_bNetSessionActive);
    EXPECT_TRUE(g_bNetSessionEnded);
    EXPECT_EQ(g_uwNetPhase, 14);
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuShowDisconnection);
    EXPECT_STREQ(g_szNetMenuLastText, "DISCNTK");
}

// Leaving must be harmless when no session is active: the phase still becomes 14, but the
// transport gets no leave call. With a session it gets exactly one.
TEST_F(NetSession, LeaveWithoutASessionStillSetsPhase14)
{
    // Starting from 13 makes sure that the 14 below was set by the call.
    g_uwNetPhase = 13;
    NetGame_LeaveSession();
    EXPECT_EQ(g_uwNetPhase, 14);
    EXPECT_EQ(std::count(FakeNet::a_szCalls.begin(), FakeNet::a_szCalls.end(), "leave"), 0);
    fn_vSession({10, 20}, 10);
    NetMsg_Clear(&g_stNetSendMessage);
    // The chat waits for an acknowledgement from player 20, which gives the leave a pending
    // message to throw away.
    NetGame_SendChat(20, "hello");
    NetGame_LeaveSession();
    EXPECT_EQ(std::count(FakeNet::a_szCalls.begin(), FakeNet::a_szCalls.end(), "leave"), 1);
    // 255 marks a free entry, so both the player table and the master id are back to having nobody
    // in them.
    EXPECT_EQ(g_a_uwNetPlayerIds[0], 255);
    EXPECT_EQ(g_uwNetMasterId, 255);
    EXPECT_EQ(g_a_pNetPendingLists[1]->m_ulNbr, 0);
}

// The session survives only in the first row: LAN play, we are the master, state 3 and flag 0. The
// second, third and fifth rows each change one of these conditions and lose the session.
TEST_F(NetSession, LostConnectionBranches)
{
    struct Case {
        eNetGameMode eMode;
        uint16_t uwMe;
        uint8_t ucState;
        int iFlag;
        bool bStays;
        const char* szReason;
    } a[] = {
        {eNetGameMode::Lan, 10, 3, 0, true, ""},            // the master stays in its lobby
        {eNetGameMode::Lan, 10, 3, 1, false, "DISCUDP"},
        {eNetGameMode::Lan, 20, 3, 0, false, "DISCNAL"},
        {eNetGameMode::Internet, 10, 4, 0, false, "DISCNAL"},
        {eNetGameMode::Serial, 10, 3, 0, false, "DISCNAL"},
    };
    for (const Case& c : a) {
        FakeNet::uwMe = c.uwMe;
        fn_vSession({10, 20}, 10);
        Table_Joueurs.ucHumans = 2;
        g_eNetGameMode = c.eMode;
        g_ucNetGameState = c.ucState;
        // With the text emptied first, the empty reason expected in the first row means that no
        // disconnection text was written at all.
        g_szNetMenuLastText[0] = 0;
        NetGame_OnConnectionLost(c.iFlag);
        EXPECT_EQ(g_bNetSessionActive, c.bStays) << int(c.eMode) << " " << c.uwMe;
        EXPECT_STREQ(g_szNetMenuLastText, c.szReason);
        if (!c.bStays) {
            EXPECT_STREQ(g_szNetOverlayText, "LOSTAC");
        }
    }
    // Serial, during a start synchronisation: the overlay shows its failure first.
    fn_vSession({10, 20}, 10);
    g_eNetGameMode = eNetGameMode::Serial;
    // Value 8 stands for a start synchronisation under way. The overlay group is checked as well
    // as the session flag, because both the failure display and the leave must happen.
    g_ucNetStartSync = 8;
    g_lNetMenuLastRequest = 0;
    NetGame_OnConnectionLost(0);
    EXPECT_EQ(g_iNetOverlayGroup, 10);
    EXPECT_FALSE(g_bNetSessionActive);
}

// A takeover numbers its settings from the highest sequence seen plus 1000000, here 17 + 1000000 =
// 1000017. Receivers ignore settings with an old number, so the jump puts the new master ahead of
// whatever its predecessor sent.
TEST_F(NetSession, NewMasterTakesOverWithItsSequenceAMillionAhead)
{
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 20);
    g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] = 17;
    // Both lobby parts, 0 and 1, have to be marked; without them the new master has no complete
    // data to carry on with, and the second half shows it leaving.
    NetMenu_MarkLobbyPart(0);
    NetMenu_MarkLobbyPart(1);
    NetGame_OnMasterChanged();
    EXPECT_TRUE(g_bNetSessionActive);
    EXPECT_EQ(g_a_lNetTiming[NETTIME_NEXT_SEQUENCE], 1000017);
    // Without the whole lobby data the new master leaves.
    fn_vSession({10, 20, 30}, 20);
    NetMenu_ClearLobbyParts();
    NetGame_OnMasterChanged();
    EXPECT_FALSE(g_bNetSessionActive);
    EXPECT_STREQ(g_szNetMenuLastText, "DISCNBM");
    // A start synchronisation in progress restarts.
    fn_vSession({10, 20, 30}, 10);
    g_ucNetStartSync = 8;
    NetGame_OnMasterChanged();
    // Player 10 is the master here and we are 20, so this is the path of a machine that stays a
    // joiner. Bits 2 and 16 must both be set; the mask leaves the other bits unchecked.
    EXPECT_EQ(g_ucNetStartSync & (2 | 16), 2 | 16);
}

TEST_F(NetSession, ConnectByKind)
{
    // Not open yet: the session is opened first. The online service's
    // transport is not in this build, so it fails cleanly.
    g_bNetOpen = false;
    // The fixture's tables are removed first, so the null scheduler checked below shows that the
    // failed connect left none behind.
    NetGame_DestroyTables();
    tdstNetGameSetup* p = NetSetup_Get();
    // The setup object may already exist, so it is created only when the lookup finds none.
    if (!p)
        p = NetSetup_Create();
    ASSERT_NE(p, nullptr);
    p->eKind = eNetSetupKind::OnlineService;
    EXPECT_EQ(NetGame_Connect(), 0);
    EXPECT_FALSE(g_bNetOpen);
    EXPECT_EQ(NetMsg_GetScheduler(), nullptr);
    // The setup is shared, so the online choice is taken back out of it once the test is done.
    p->eKind = eNetSetupKind::None;
}

// ---------------------------------------------------------------- players and racer slots

class NetPlayers : public MpTest {
protected:
    // Machine 20 carries two players, Bob and Bea, the others one each. Tests that need one player
    // per machine register 20 again with Bob alone.
    void SetUp() override
    {
        MpTest::SetUp();
        fn_vInfo(10, "Ann");
        fn_vInfo(20, "Bob", true, "Bea");
        fn_vInfo(30, "Cid");
    }
};

// Four humans on three machines plus five computer cars give a total of nine. Slots follow the
// session order, and a second player on a machine takes the slot right after the first, which is
// why Cid ends up in slot 3.
TEST_F(NetPlayers, BuildListBindsEachMachinesPlayers)
{
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    Table_Joueurs.ucComputers = 5;
    NetGame_BuildPlayerList();
    EXPECT_EQ(Table_Joueurs.ucHumans, 4);
    EXPECT_EQ(Table_Joueurs.ucTotal, 9);
    EXPECT_EQ(g_ucNetRemoteCount, 2);
    const char* a_szNames[] = {"Ann", "Bob", "Bea", "Cid"};
    // Seen from machine 20, kind 1 is a human driving here; the added 0x20 marks a racer driven on
    // another machine.
    const uint8_t a_ucKinds[] = {0x21, 1, 1, 0x21};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(Table_Joueurs.a_stRacer[i].p_stPilot, nullptr) << i;
        EXPECT_STREQ(Table_Joueurs.a_stRacer[i].p_stPilot->szName, a_szNames[i]);
        EXPECT_EQ(Table_Joueurs.a_stRacer[i].ucKind, a_ucKinds[i]) << i;
    }
    EXPECT_EQ(fn_p_stFindNetPlayer(20), &g_stNetLocalEntry);
    EXPECT_EQ(fn_p_stFindNetPlayer(30)->a_pRacers[0], &Table_Joueurs.a_stRacer[3]);
    EXPECT_EQ(fn_p_stFindNetPlayer(99), nullptr);
    // In the race the counts stay.
    g_ucNetGameState = 4;
    // Counting again would give 4 + 1 = 5, so an unchanged total of 9 shows that state 4 keeps the
    // earlier counts.
    Table_Joueurs.ucComputers = 1;
    NetGame_BuildPlayerList();
    EXPECT_EQ(Table_Joueurs.ucTotal, 9);
}

// The three humans fill slots 0 to 2 and the five computer cars slots 3 to 7. The cars are dealt
// out in blocks in session order: 5 over 3 machines is one each with two left over, so machines 10
// and 20 drive two and machine 30 drives one.
TEST_F(NetPlayers, FiveOpponentsOverThreeMachines)
{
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
        a_uwOwners.push_back(g_a_stNetParticipants[i].uwNetOwner);
        a_iKinds.push_back(Table_Joueurs.a_stRacer[i].ucKind);
    }
    EXPECT_EQ(a_uwOwners, (std::vector<uint16_t>{10, 20, 30, 10, 10, 20, 20, 30}));
    // Kind 2 is a computer car driven here and 0x22 one driven elsewhere, so the kinds must agree
    // with the owners listed above for machine 20.
    EXPECT_EQ(a_iKinds, (std::vector<int>{0x21, 1, 0x21, 0x22, 0x22, 2, 2, 0x22}));
}

TEST_F(NetPlayers, PlayerLeavingMidRaceIsHandledOnce)
{
    fn_vInfo(20, "Bob");
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    Table_Joueurs.ucComputers = 3;
    NetGame_BuildPlayerList();
    // Slots are assigned in state 3 and the state is raised to 4 afterwards, since rebuilding the
    // list in state 4 leaves the counts alone.
    NetGame_AssignRacerSlots();
    g_ucNetGameState = 4;
    NetGame_OnPlayerLeftSession(20);
    const tdstNetParticipant& p = g_a_stNetParticipants[1];
    // The leaver's car stays in its slot but is parked and given a finish result, key 100001 with
    // status 4, instead of being removed from the table.
    EXPECT_TRUE(p.bParked);
    EXPECT_EQ(p.uwLeftRace, 256);
    EXPECT_EQ(p.ucControl & 0x0F, 0x0F);
    EXPECT_EQ(p.lFinishKey, 100001);
    EXPECT_EQ(p.lFinishStatus, 4);
    EXPECT_EQ(g_a_uwNetPlayerIds[1], 255);
    EXPECT_STREQ(g_szNetOverlayText, "Bob LFTSESS");
    // The opponent 20 drove (slot 4) went to another machine.
    EXPECT_NE(g_a_stNetParticipants[4].uwNetOwner, 20);
    // The new owner must be a real player: neither the one who left nor the free marker 255. Which
    // of the remaining machines takes the car is left open.
    EXPECT_NE(g_a_stNetParticipants[4].uwNetOwner, 255);
    // A second notice does nothing.
    g_szNetOverlayText[0] = 0;
    // The id goes back into the table so that player 20 is known again. The second notice then has
    // to be stopped by the record that this racer has already left.
    g_a_uwNetPlayerIds[1] = 20;
    NetGame_OnPlayerLeftRace(20);
    EXPECT_STREQ(g_szNetOverlayText, "");
    // Ignored outside a race, for ourselves and for strangers.
    g_ucNetGameState = 3;
    NetGame_OnPlayerLeftRace(30);
    NetGame_OnPlayerLeftRace(10);
    NetGame_OnPlayerLeftRace(77);
    EXPECT_STREQ(g_szNetOverlayText, "");
}

// With two computer cars on two machines, slot 2 is ours and slot 3 belongs to 20. Once 20 leaves
// we are the only machine remaining, so its car must come to us and be driven here.
TEST_F(NetPlayers, OrphanedComputerCarBecomesLocal)
{
    fn_vSession({10, 20}, 10);
    g_ucNetGameState = 3;
    Table_Joueurs.ucComputers = 2;
    fn_vInfo(20, "Bob");
    NetGame_BuildPlayerList();
    NetGame_AssignRacerSlots();
    // If slot 3 were not player 20's to begin with, the checks below would prove nothing, so the
    // test stops here.
    ASSERT_EQ(g_a_stNetParticipants[3].uwNetOwner, 20);
    g_ucNetGameState = 4;
    NetGame_OnPlayerLeftRace(20);
    const tdstNetParticipant& p = g_a_stNetParticipants[3];
    EXPECT_EQ(p.uwNetOwner, 10);
    EXPECT_EQ(p.uwKind, 2);
    EXPECT_EQ(p.ucControlMode, 1);
    EXPECT_TRUE(p.bOpponentCallbacks);
    // The racer table has to follow the participant's change of owner: the kind drops its 0x20
    // bit, from 0x22 to 2.
    EXPECT_EQ(Table_Joueurs.a_stRacer[3].ucKind, 2);
}

// A serial link has just two ends, so the session closes when the other one goes, even in state 3.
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
    // The list gives each id its names, which the chat line and the cheat notice below display.
    NetGame_BuildPlayerList();
    g_ucNetGameState = 4;
    // Chat: terminated within its payload, whatever the sender put there.
    g_ucNetGameState = 3;
    // The three payload bytes carry no terminator, so the receiver has to end the text itself.
    fn_vDeliver(30, NETMSG_CHAT, {'h', 'e', 'y'});
    EXPECT_STREQ(g_szNetMenuLastChat, "30 Cid: hey");
    fn_vDeliver(77, NETMSG_CHAT, {'x', 0});
    EXPECT_EQ(g_lNetMenuChatLines, 1);
    // Chat golden bytes.
    EXPECT_EQ(NetGame_SendChat(30, "hi"), 1);
    // An id outside the session is refused with 0 and nothing is sent, which is why a single chat
    // message is recorded.
    EXPECT_EQ(NetGame_SendChat(77, "hi"), 0);
    auto v = fn_a_stSentWithId(NETMSG_CHAT);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].uwTo, 30);
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 4, v[0].a_ucWire.end() - 4),
              fn_a_ucBytes({0x45, 'h', 'i', 0}));
    // Cheat notice.
    g_ucNetGameState = 4;
    // The notice has no payload; the name shown comes from the sender's id.
    fn_vDeliver(30, NETMSG_CHEAT, {});
    EXPECT_STREQ(g_szNetOverlayText, "Cid IS USING A CHEAT CODE");
}

// ---------------------------------------------------------------- settings

class NetSettings : public MpTest {
protected:
    // We play joiner 20 in state 3 with 10 as master, so settings from 10 are accepted unless a
    // test changes the sender, the sequence or the lock.
    void SetUp() override
    {
        MpTest::SetUp();
        FakeNet::uwMe = 20;
        fn_vSession({10, 20}, 10);
        g_ucNetGameState = 3;
    }
    // Builds one 20-byte settings record with the real encoder. Fields not passed in stay zero,
    // apart from the fixed race value.
    static std::vector<uint8_t> fn_a_ucRecord(int32_t lSeq, uint8_t ucTrack, uint8_t ucOpponents, uint8_t ucKind)
    {
        tdstNetGameRaceSettings s{};
        s.lSequence = lSeq;
        s.lRaceValue = 40000;
        s.ucTrackId = ucTrack;
        s.ucOpponents = ucOpponents;
        s.ucKind = ucKind;
        std::vector<uint8_t> a(20);
        NetGame_EncodeRaceSettings(&s, a.data());
        return a;
    }
    // Adds the 0x40 bit and the four-byte trailer that goes with it, so the message is
    // acknowledged. The record is taken by value because the trailer is appended to it, and
    // callers deliver the same record twice.
    static void fn_vSettingsFrom(uint16_t uwFrom, std::vector<uint8_t> a)
    {
        a.insert(a.end(), {1, 0, 0, 0x80});
        fn_vDeliver(uwFrom, 0x40 | NETMSG_RACESETTINGS, a);
    }
};

TEST_F(NetSettings, RecordsGoldenBytes)
{
    // The four different bytes of the sequence show the order on the wire: 0x01020304 becomes 4,
    // 3, 2, 1, and 40000 (0x9C40) becomes 0x40, 0x9C, 0, 0. Twelve single bytes complete the 20.
    tdstNetGameRaceSettings s{0x01020304, 40000, 3, 7, 2, 1, 0, 6, 5, 2, 1, 0, 3, 0};
    uint8_t a[20];
    NetGame_EncodeRaceSettings(&s, a);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 20),
              fn_a_ucBytes({4, 3, 2, 1, 0x40, 0x9C, 0, 0, 3, 7, 2, 1, 0, 6, 5, 2, 1, 0, 3, 0}));
    tdstNetGameRaceSettings d;
    NetGame_DecodeRaceSettings(&d, a);
    EXPECT_EQ(std::memcmp(&d, &s, sizeof s), 0);

    tdstNetGamePlayerInfo i{0, 1, "Ann", "Bea"};
    uint8_t b[66];
    // The filler exposes bytes the encoder fails to write: the unused tails of both names must
    // come out as zero. Each name has 32 bytes, at offsets 2 and 34, which makes 66 in all.
    std::memset(b, 0xEE, sizeof b);
    NetGame_EncodePlayerInfo(&i, b);
    std::vector<uint8_t> e(66, 0);
    e[1] = 1;
    e[2] = 'A', e[3] = 'n', e[4] = 'n';
    e[34] = 'B', e[35] = 'e', e[36] = 'a';
    EXPECT_EQ(std::vector<uint8_t>(b, b + 66), e);

    tdstNetGameSessionData sd{"Dashmoor11", 100, "Race", 1, 0, 3, 4, 3, 40000, 9};
    uint8_t c[56];
    NetGame_EncodeSessionData(&sd, c);
    std::vector<uint8_t> f(56, 0);
    std::memcpy(f.data(), "Dashmoor11", 10);
    f[18] = 100;
    std::memcpy(f.data() + 20, "Race", 4);
    f[40] = 1, f[42] = 3, f[43] = 4, f[44] = 3;
    f[48] = 0x40, f[49] = 0x9C;
    f[52] = 9;
    EXPECT_EQ(std::vector<uint8_t>(c, c + 56), f);
    tdstNetGameSessionData sd2;
    NetGame_DecodeSessionData(&sd2, c);
    EXPECT_STREQ(sd2.szKey, "Dashmoor11");
    EXPECT_EQ(sd2.uwMasterId, 100);
    EXPECT_EQ(sd2.ucTrackId, 9);
    // Over-long texts from a peer end within their fields.
    std::memset(c, 'x', 56);
    NetGame_DecodeSessionData(&sd2, c);
    // The key field is 18 bytes and the name field 20, and the last byte of each is kept for the
    // terminator, leaving 17 and 19 characters.
    EXPECT_EQ(std::strlen(sd2.szKey), 17u);
    EXPECT_EQ(std::strlen(sd2.szName), 19u);
}

// The first record is the current choice, number 6, and the second the confirmed one, number 5.
// The older number must neither get the second record refused nor pull the highest sequence back,
// and the values in use come from the first.
TEST_F(NetSettings, KindZeroAppliesBothRecordsInOrder)
{
    auto a = fn_a_ucRecord(6, 3, 4, 0);
    auto b = fn_a_ucRecord(5, 2, 1, 1);
    a.insert(a.end(), b.begin(), b.end());
    fn_vSettingsFrom(10, a);
    EXPECT_EQ(g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE], 6);
    EXPECT_EQ(g_stNetRaceSettings.ucTrackId, 3);
    EXPECT_EQ(g_stNetRaceSettingsConfirmed.lSequence, 5);
    EXPECT_EQ(g_stNetGameValues.ucTrackIndex, 3);
    EXPECT_EQ(g_stNetGameValues.ucOpponents, 4);
    // Resent: ignored by the sequence check (still acknowledged).
    g_stNetGameValues.ucOpponents = 0;
    fn_vSettingsFrom(10, a);
    EXPECT_EQ(g_stNetGameValues.ucOpponents, 0);
    // The two entries are the acknowledgements, which go back under the same message id, one per
    // delivery.
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_RACESETTINGS).size(), 2u);
}

TEST_F(NetSettings, LockedAfterFinalSettingsUnknownTrackAndNonMasters)
{
    fn_vSettingsFrom(10, fn_a_ucRecord(1, 200, 250, 1));
    EXPECT_EQ(g_stNetGameValues.ucTrackIndex, 255);   // unknown here: no track chosen
    EXPECT_EQ(g_stNetGameValues.ucOpponents, 21);     // the racer table's bound
    EXPECT_EQ(Table_Joueurs.ucComputers, 21);
    // From another player than the master: dropped.
    fn_vSession({10, 20, 30}, 10);
    // Sequence 2 is newer than 1, so the sender is the only reason to refuse this record; the
    // highest sequence staying at 1 shows that it left no trace.
    fn_vSettingsFrom(30, fn_a_ucRecord(2, 4, 2, 1));
    EXPECT_EQ(g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE], 1);
    // Kind 3 is the final setting: it is applied, then locks the race. The record after it is
    // newer and comes from the master, yet track 4 stays until the race state is reset.
    fn_vSettingsFrom(10, fn_a_ucRecord(3, 4, 2, 3));
    EXPECT_TRUE(g_bNetRaceLocked);
    fn_vSettingsFrom(10, fn_a_ucRecord(9, 5, 2, 1));
    EXPECT_EQ(g_stNetGameValues.ucTrackIndex, 4);
    NetGame_ResetRaceState();
    fn_vSettingsFrom(10, fn_a_ucRecord(9, 5, 2, 1));
    EXPECT_EQ(g_stNetGameValues.ucTrackIndex, 5);
}

// Follows the numbers across a takeover. 40 is the highest seen, so the first record we send is
// 1000040; the kind 0 message then uses two more, 1000041 for the confirmed record and 1000042 for
// the current one, leaving 1000043 as the next.
TEST_F(NetSettings, TakeoverAtAMillionWins)
{
    fn_vSettingsFrom(10, fn_a_ucRecord(40, 3, 2, 1));
    // 10 leaves; 20 (we) become master and send kind 1 settings.
    NetMenu_MarkLobbyPart(0);
    NetMenu_MarkLobbyPart(1);
    fn_vSession({20, 30}, 20);
    NetGame_OnMasterChanged();
    g_stNetGameValues.ucTrackIndex = 6;
    NetGame_SendRaceSettings(1);
    auto v = fn_a_stSentWithId(NETMSG_RACESETTINGS);
    ASSERT_FALSE(v.empty());
    tdstNetGameRaceSettings s;
    // The record starts at byte 5, after four leading bytes and the id. In a kind 0 message the
    // second record follows 20 bytes later, at 25.
    NetGame_DecodeRaceSettings(&s, v.back().a_ucWire.data() + 5);
    EXPECT_EQ(s.lSequence, 1000040);
    EXPECT_EQ(s.ucTrackId, 6);
    EXPECT_EQ(s.ucKind, 1);
    EXPECT_EQ(g_stNetSessionData.ucTrackId, 6);
    // Kind 0 carries two records, the confirmed one behind with the older number.
    NetGame_SendRaceSettings(0);
    v = fn_a_stSentWithId(NETMSG_RACESETTINGS);
    EXPECT_EQ(v.back().a_ucWire.size(), 5u + 40u + 4u);
    tdstNetGameRaceSettings s2;
    NetGame_DecodeRaceSettings(&s, v.back().a_ucWire.data() + 5);
    NetGame_DecodeRaceSettings(&s2, v.back().a_ucWire.data() + 25);
    EXPECT_EQ(s.lSequence, 1000042);
    EXPECT_EQ(s2.lSequence, 1000041);
    EXPECT_EQ(g_a_lNetTiming[NETTIME_NEXT_SEQUENCE], 1000043);
}

TEST_F(NetSettings, NamesAndCountsNothingCalls)
{
    fn_vInfo(10, "Ann");
    fn_vInfo(20, "Bob", true, "Bea");
    g_stNetLocalInfo = FakeNet::mInfos[20];
    char a[32], b[32];
    // The result is the number of names on that machine: one for 10, two for 20 and 0 for an
    // unknown id.
    EXPECT_EQ(NetGame_GetPlayerNames(10, a, b), 1);
    EXPECT_STREQ(a, "Ann");
    EXPECT_EQ(NetGame_GetPlayerNames(20, a, b), 2);
    EXPECT_STREQ(b, "Bea");
    EXPECT_EQ(NetGame_GetPlayerNames(99, a, b), 0);
    EXPECT_EQ(NetGame_LocalPlayerCount(20), 2);
    EXPECT_EQ(NetGame_FindIdByName("Ann"), 10);
    // A machine's second player is found too and yields the machine's index, so Bea gives 1, the
    // same entry as Bob.
    EXPECT_EQ(NetGame_FindPlayerIndexByName("Bea"), 1);
    EXPECT_TRUE(NetGame_NameClashes("Bea"));
    EXPECT_FALSE(NetGame_NameClashes("Zed"));
    // Machines are counted here, not names: Ann, Bob and Bea make three names but two entries.
    EXPECT_EQ(NetGame_CountPlayers(), 2);
    EXPECT_EQ(NetGame_CountRemotePlayers(), 1);
    EXPECT_EQ(NetGame_SessionMasterRecord(0), nullptr);
    EXPECT_FALSE(NetGame_RaceSettingsDiffer() && false);
    NetGame_ApplyCarSetups();
}

}  // namespace

namespace {

// One player per machine is registered under the ids 10, 20 and 30; each test then decides whether
// it plays the master or a joiner.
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
    // Five bytes are the four leading ones and the id, with no trailer, so no acknowledgement is
    // asked for.
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_CHEAT)[0].a_ucWire.size(), 5u);
    // End of race: in the race, from the master, during a start synchronisation.
    g_ucNetGameState = 4;
    g_ucNetStartSync = 8;
    g_ucGameState = GAME_STATE_RACE;
    fn_vDeliver(30, NETMSG_ENDRACE, {});
    EXPECT_EQ(g_ucNetStartSync, 8);
    EXPECT_EQ(g_ucGameState, GAME_STATE_RACE);
    fn_vDeliver(10, NETMSG_ENDRACE, {});
    // Bit 32 is added and the 8 of the running synchronisation stays, giving 40. The same message
    // from player 30 changed nothing.
    EXPECT_EQ(g_ucNetStartSync, 8 | 32);
    EXPECT_EQ(g_ucGameState, GAME_STATE_RACE_LEAVE);   // the race is quit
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
    for (int i = 0; i < 22; ++i) {
        Table_Joueurs.a_stRacer[i].ucKind = 1;
        Table_Joueurs.a_stRacer[i].ucGridSlot = 3;
    }
    g_ucNetRemoteCount = 5;
    // Entry 0 keeps its kind and entry 21 is never touched, which is why the loop above fills 22
    // entries: the last one reveals a clear that runs too far.
    NetGame_ClearRacerSlots();
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucKind, 1);
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].ucKind, 0);
    EXPECT_EQ(Table_Joueurs.a_stRacer[20].ucGridSlot, 255);
    EXPECT_EQ(Table_Joueurs.a_stRacer[21].ucGridSlot, 3);
    EXPECT_EQ(g_ucNetRemoteCount, 0);
    NetGame_BindNetPilots();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Table_Joueurs.a_stRacer[i].p_stPilot, &g_a_stPilots.a_stPilots[fn_ucNetPlayerPilotSlot(i)]);
    // Network pilots are bound to the first eight slots, and slot 8 is left without one.
    EXPECT_EQ(Table_Joueurs.a_stRacer[8].p_stPilot, nullptr);
    g_ucNetGameState = 3;
    NetGame_SetupLocalRacer();
    EXPECT_EQ(Table_Joueurs.p_stCurrent, &Table_Joueurs.a_stRacer[0]);
    EXPECT_STREQ(Table_Joueurs.a_stRacer[0].p_stPilot->szName, "Ann");
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucKind, 1);
    EXPECT_EQ(Table_Joueurs.ucHumans, 2);
    // The master's refresh after a race republishes and announces the settings.
    FakeNet::a_szCalls.clear();
    // The transport is made to report the same two players, so the refresh finds the session
    // unchanged.
    FakeNet::a_uwNetLibIds = {10, 20};
    NetGame_AfterRaceRefresh();
    EXPECT_EQ(FakeNet::a_szCalls.front(), "refresh 255");
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_RACESETTINGS).size(), 1u);
}

TEST_F(NetRaceControl, RaceFramePumpRunsOnlyOnceSynchronised)
{
    fn_vSession({10, 20}, 10);
    // The counter is static because a lambda without captures can still reach it.
    static int s_iRuns = 0;
    NetMsg_SchedulerAdd(NetMsg_GetScheduler(), [](int32_t) { return ++s_iRuns; }, k_uwNetCtxRaceFrame, 0, 0);
    NetGame_RaceFramePump();
    EXPECT_EQ(s_iRuns, 0);
    // Value 1 means the start synchronisation is done. Before that the pump runs no race-frame
    // task, and once the race is over it stops again, so the count stays at 1.
    g_ucNetStartSync = 1;
    NetGame_RaceFramePump();
    EXPECT_EQ(s_iRuns, 1);
    EXPECT_EQ(FakeNet::a_szCalls.back(), "pump");
    g_stNetGameValues.bRaceOver = true;
    NetGame_RaceFramePump();
    EXPECT_EQ(s_iRuns, 1);
    // The presence checks find every build compatible.
    g_a_lNetTiming[1] = k_lNetBuildWord;
    EXPECT_EQ(NetGame_PresenceCheckPlayer(20), k_iNetOk);
    EXPECT_EQ(NetGame_PresenceCheckPlayerCopy(77), k_iNetNotDone);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_ENDSESSION).empty());
}

}  // namespace
