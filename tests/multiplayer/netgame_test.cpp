// tests/multiplayer/netgame_test.cpp — the session core against the recording
// transport: phases, versions, end of session, leaving, lost connections, a
// new master, connecting.
#include <cstring>

#include "car.h"
#include "multiplayer_internal.h"
#include "drivers.h"
#include "gamethread.h"
#include "mpfixture.h"
#include "netmenu.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {

class NetSession : public MpTest {};

// Pins what NetGame_SetPhase does for kinds 0 to 4: the phase number, the silence limit in
// g_a_lNetTiming and whether the last-heard times start afresh.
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
        // The 5 marks an untouched entry: kinds 3 and 4 must replace it with FakeNet::ulNow, kinds
        // 0 to 2 must leave it. It is written again for each case, as the case before may have
        // replaced it.
        g_a_lNetLastHeard[2] = 5;
        NetGame_SetPhase(c.iKind);
        EXPECT_EQ(g_uwNetPhase, c.uwPhase) << c.iKind;
        EXPECT_EQ(g_a_lNetTiming[NETTIME_SILENT], c.lSilent) << c.iKind;
        EXPECT_EQ(g_a_lNetLastHeard[2], c.bRefresh ? int32_t(FakeNet::ulNow) : 5) << c.iKind;
    }
}

TEST_F(NetSession, OldBuildKeepAliveGivesOneMismatchLine)
{
    fn_vSession({10, 20}, 10);
    g_ucNetGameState = 3;
    fn_vDeliver(20, NETMSG_ALIVE, {51});
    EXPECT_EQ(g_lNetMenuChatLines, 0);
    fn_vDeliver(20, NETMSG_ALIVE, {'z'});
    EXPECT_EQ(g_lNetMenuChatLines, 1);
    // The build lies in the upper 16 bits and 11 in the lower, so this word is 2555915. A
    // keep-alive byte of 'z' is thus noted as build 39, the same word a version message of 11, 0,
    // 39, 0 leaves.
    EXPECT_EQ(g_a_lNetTiming[1], (39 << 16) | 11);
    fn_vDeliver(20, NETMSG_ALIVE, {'z'});
    EXPECT_EQ(g_lNetMenuChatLines, 1);
    EXPECT_NE(std::string(g_szNetMenuLastChat).find("P20"), std::string::npos) << g_szNetMenuLastChat;
}

TEST_F(NetSession, VersionFromAPeer)
{
    struct Case {
        int32_t lBuild;
        int iLines;
    } a[] = {{51, 0}, {52, 1}, {39, 1}};
    g_ucNetGameState = 3;
    for (const Case& c : a) {
        fn_vSession({10, 20}, 10);
        // Line count and stored version start from zero in each case; otherwise the line of build
        // 52 could still be counted when build 39 is checked.
        g_a_lNetTiming[1] = 0;
        g_lNetMenuChatLines = 0;
        // Build 52 gives 0x0034000B, which goes out low byte first as 11, 0, 52, 0.
        const int32_t l = (c.lBuild << 16) | 11;
        fn_vDeliver(20, NETMSG_VERSION, fn_a_ucBytes({l & 0xFF, (l >> 8) & 0xFF, (l >> 16) & 0xFF, 0}));
        EXPECT_EQ(g_lNetMenuChatLines, c.iLines) << c.lBuild;
        EXPECT_EQ(g_a_lNetTiming[1], l);
    }
    // A stranger's version is ignored; so is a short one.
    fn_vDeliver(77, NETMSG_VERSION, {0, 0, 52, 0});
    fn_vDeliver(20, NETMSG_VERSION, {1});
    // This is still the word of the loop's last case, so neither message wrote to it.
    EXPECT_EQ(g_a_lNetTiming[1], (39 << 16) | 11);
    // The message sent: golden bytes.
    FakeNet::a_stSent.clear();
    NetGame_SendVersion(20);
    auto v = fn_a_stSentWithId(NETMSG_VERSION);
    ASSERT_EQ(v.size(), 1u);
    // The first four and the last four wire bytes are left out of the comparison. What stays is
    // the type, 17 with bit 0x40, and the version (51 << 16) | 11 in little-endian order.
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 4, v[0].a_ucWire.end() - 4),
              fn_a_ucBytes({0x40 | 17, 11, 0, 51, 0}));
    EXPECT_EQ(v[0].ucPriority, 15);
}

TEST_F(NetSession, EndSessionGoldenBytesAndOnlyFromTheMaster)
{
    fn_vSession({10, 20, 30}, 10);
    EXPECT_EQ(NetGame_SendEndSession(0, 2), 0);   // own index
    EXPECT_EQ(NetGame_SendEndSession(5, 2), 0);   // free entry
    EXPECT_EQ(NetGame_SendEndSession(1, 2), 1);
    auto v = fn_a_stSentWithId(NETMSG_ENDSESSION);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].uwTo, 20);
    // Just the first four bytes are skipped here, so the trailing word counts too: 01 00 00 80 is
    // 0x80000001. The 2 is the second argument given to NetGame_SendEndSession.
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 4, v[0].a_ucWire.end()),
              fn_a_ucBytes({0x44, 2, 0x01, 0, 0, 0x80}));
    // Unacknowledged, the player is dropped.
    FakeNet::ulNow += 10001;
    // The clock was moved 10001 ms on, but it is the servicing that drops the player; the
    // transport records the call as "drop 20".
    NetMsg_ServicePending();
    EXPECT_NE(std::find(FakeNet::a_szCalls.begin(), FakeNet::a_szCalls.end(), "drop 20"), FakeNet::a_szCalls.end());

    // On a joiner: from a non-master it is dropped; from the master obeyed.
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    fn_vDeliver(30, NETMSG_ENDSESSION, {3});
    EXPECT_TRUE(g_bNetSessionActive);
    fn_vDeliver(10, NETMSG_ENDSESSION, {3});
    EXPECT_FALSE(g_bNetSessionActive);
    EXPECT_TRUE(g_bNetSessionEnded);
    EXPECT_EQ(g_uwNetPhase, 14);
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuShowDisconnection);
    EXPECT_STREQ(g_szNetMenuLastText, "DISCNTK");
}

TEST_F(NetSession, LeaveWithoutASessionStillSetsPhase14)
{
    g_uwNetPhase = 13;
    NetGame_LeaveSession();
    EXPECT_EQ(g_uwNetPhase, 14);
    EXPECT_EQ(std::count(FakeNet::a_szCalls.begin(), FakeNet::a_szCalls.end(), "leave"), 0);
    fn_vSession({10, 20}, 10);
    NetMsg_Clear(&g_stNetSendMessage);
    // The chat goes to player 20, index 1 of the session, whose pending list must be empty once
    // the session has been left.
    NetGame_SendChat(20, "hello");
    NetGame_LeaveSession();
    EXPECT_EQ(std::count(FakeNet::a_szCalls.begin(), FakeNet::a_szCalls.end(), "leave"), 1);
    EXPECT_EQ(g_a_uwNetPlayerIds[0], 255);
    EXPECT_EQ(g_uwNetMasterId, 255);
    EXPECT_EQ(g_a_pNetPendingLists[1]->m_ulNbr, 0);
}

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
        // The first case expects no reason at all, so a text left by an earlier call must go
        // before the loss is reported.
        g_szNetMenuLastText[0] = 0;
        NetGame_OnConnectionLost(c.iFlag);
        EXPECT_EQ(g_bNetSessionActive, c.bStays) << int(c.eMode) << " " << c.uwMe;
        EXPECT_STREQ(g_szNetMenuLastText, c.szReason);
        if (!c.bStays) {
            EXPECT_EQ(fn_szOverlay(k_iNetOverlayNews), "LOSTAC");
        }
    }
    // Serial, during a start synchronisation: the overlay shows its failure first.
    fn_vSession({10, 20}, 10);
    g_eNetGameMode = eNetGameMode::Serial;
    g_ucNetStartSync = 8;
    g_lNetMenuLastRequest = 0;
    NetGame_OnConnectionLost(0);
    EXPECT_EQ(fn_szOverlay(k_iNetOverlaySync), "SYNCF");
    EXPECT_EQ(fn_szOverlay(k_iNetOverlayNews), "LOSTAC");
    EXPECT_FALSE(g_bNetSessionActive);
}

TEST_F(NetSession, NewMasterTakesOverWithItsSequenceAMillionAhead)
{
    FakeNet::uwMe = 20;
    fn_vSession({10, 20, 30}, 20);
    g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] = 17;
    NetMenu_SetLobbyDataPart(0);
    NetMenu_SetLobbyDataPart(1);
    NetGame_OnMasterChanged();
    EXPECT_TRUE(g_bNetSessionActive);
    // The next number is the highest one seen plus a million, 17 + 1000000, which puts the new
    // master's messages above those already heard. Lobby parts 0 and 1 were both marked present
    // before, which the take-over needs.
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
    // Bits 2 and 16 must both be set; the mask of 18 leaves the other bits of the synchronisation
    // state open.
    EXPECT_EQ(g_ucNetStartSync & (2 | 16), 2 | 16);
}

TEST_F(NetSession, ConnectByKind)
{
    // Not open yet: the session is opened first. Without the online
    // service's client library its transport fails cleanly.
    g_bNetOpen = false;
    // With the tables gone and g_bNetOpen false, NetGame_Connect has to open the session itself.
    // After the failure neither the open flag nor a scheduler may be left behind.
    NetGame_DestroyTables();
    tdstNetGameSetup* p = NetSetup_Get();
    if (!p)
        p = NetSetup_Create();
    ASSERT_NE(p, nullptr);
    p->eKind = eNetSetupKind::OnlineService;
    EXPECT_EQ(NetGame_Connect(), 0);
    EXPECT_FALSE(g_bNetOpen);
    EXPECT_EQ(NetMsg_GetScheduler(), nullptr);
    p->eKind = eNetSetupKind::None;
}

TEST_F(NetSession, SynchronisationAndAcknowledgementFlags)
{
    fn_vSession({10, 20, 30}, 10);
    NetGame_ClearSyncFlags();
    NetGame_MarkSynced(20);
    NetGame_MarkSynced(77);
    // Player 77 is not in the session and marks nothing, so 10 and 30 are still outstanding. The
    // own id 10 has to be marked as well before the answer turns true.
    EXPECT_FALSE(NetGame_CountSynced());
    NetGame_MarkSynced(10);
    NetGame_MarkSynced(30);
    EXPECT_TRUE(NetGame_CountSynced());
    NetGame_SetAllAcks(0);
    NetGame_MarkOwnAck(10);
    EXPECT_FALSE(NetGame_AllAcked());
    // Acknowledgements of the end of race mark the others.
    for (uint16_t u : {20, 30}) {
        tdstNetGameMessage ack;
        NetMsg_Clear(&ack);
        ack.uwPeer = u;
        EXPECT_EQ(NetGame_AckMark(1, nullptr, 0, &ack), k_ucNetAckDrop);
    }
    EXPECT_TRUE(NetGame_AllAcked());
    // With 0 and no acknowledgement message, the callbacks must get by without their last pointer:
    // the two marking ones ask for a resend, the start reply is dropped.
    EXPECT_EQ(NetGame_AckMark(0, nullptr, 0, nullptr), k_ucNetAckResendNow);
    EXPECT_EQ(NetGame_AckMarkSettings(0, nullptr, 0, nullptr), k_ucNetAckResendNow);
    EXPECT_EQ(NetGame_AckStartReply(0, nullptr, 0, nullptr), k_ucNetAckDrop);
    // Names by index, counts.
    char sz[8];
    EXPECT_TRUE(NetGame_CopyPlayerNameByIndex(2, sz, sizeof sz));
    EXPECT_STREQ(sz, "P30");
    EXPECT_FALSE(NetGame_CopyPlayerNameByIndex(5, sz, sizeof sz));
    EXPECT_FALSE(NetGame_CopyPlayerNameByIndex(9, sz, sizeof sz));
    EXPECT_EQ(NetGame_CountRemotePlayers(), 2);
    Table_Joueurs.ucTotal = 3;
    g_a_stJoueurs[0].ulFlags = k_ulParticipantHuman;
    g_a_stJoueurs[1].ulFlags = k_ulParticipantHuman | k_ulParticipantRemote;
    g_a_stJoueurs[2].ulFlags = k_ulParticipantAI;
    // Entries 0 and 1 carry the human bit and count, the remote bit making no difference; entry 2
    // is an AI and does not.
    EXPECT_EQ(NetGame_CountHumanParticipants(), 2);
}

}  // namespace
