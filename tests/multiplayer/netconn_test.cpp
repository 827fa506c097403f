// tests/multiplayer/netconn_test.cpp — the NetLib transport in one process:
// the library started with a wire that records what it sends, players
// added on it, and the transport's slots, tasks and callbacks.
#include <cstring>
#include <memory>
#include <tuple>

#include "drivers.h"
#include "racetables.h"
#include "menudll.h"
#include "menusettings.h"
#include "mpfixture.h"
#include "netconn.h"
#include "netheader.h"
#include "netns.h"
#include "netmenu.h"
#include "netmem.h"
#include "netplayer.h"
#include "netstartsync.h"
#include "netsession.h"
#include "nettransport.h"
#include "netqueue.h"
#include "framestate.h"
#include "silent_wire.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace netconn_test {

namespace {

// The clock stands still unless a test moves it, so exact times can be expected. It starts well
// above zero so that stamps set back by thousands of milliseconds, such as clock - 6000, stay
// positive. It is not reset between tests, so they compare against its current value and not
// against 50000.
uint32_t g_ulClock = 50000;
uint32_t fn_ulClock() { return g_ulClock; }

std::vector<uint16_t> g_a_uwRemoved;

// Each test runs as player 5 of a library with 8 places. The silent wire stands in for the
// network, so remote players exist because fn_vAdd enters them and nothing answers on their
// behalf. The clock and most session state are globals, which is why set-up clears them and
// TearDown puts the clock back.
class NetConnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetGame_ClearSession();
        fn_vResetRaceValues();
        // The game mode, start step and race end of no race.
        g_stGameMode = tdstGameMode{};
        g_ucStartIntroPhase = 0;
        g_stRaceEnd.lRaceOver = 0;
        fn_vResetRacerTable();
        g_a_uwRemoved.clear();
        m_pfnGameClock = g_pfnGetTimeMs;
        g_pfnGetTimeMs = fn_ulClock;
        // The library comes first, since the clock, ids, player limit and wire below are set on
        // it. A fatal failure here makes gtest skip the test body but still run TearDown.
        ASSERT_EQ(NetLib_eInitializeGlobalData(256 * 1024, 0, 0, 0), 0);
        NetLib_vSetClockCallback(fn_ulClock, 1000);
        NetLib_vSetLocalId(5);
        NetLib_vSetSessionId(5);
        NetLib_eSetMaxPlayers(8);
        tdstNetTransport* t = silentwire::fn_p_stAdd();
        ASSERT_NE(t, nullptr);
        // The scheduler, handler table and pending lists are made before the connection layer is
        // attached, so its tasks have a scheduler to be registered on.
        NetMsg_CreateScheduler();
        NetMsg_CreateHandlerTable();
        NetMsg_CreatePendingLists();
        NetConn_UseTransport();
        NetConn_RegisterTasks();
        // This callback is how a removal inside NetLib reaches the game's own state: the tests
        // call NetLib_eRemovePlayer and then look at the id table and the master id.
        NetLib_vSetPlayerRemovedCallback(NetConn_OnPlayerRemoved);
        g_bNetOpen = true;
    }
    void TearDown() override
    {
        NetMsg_DestroyHandlerTable();
        NetMsg_DestroyScheduler();
        NetMsg_DeletePendingLists();
        NetLib_vDesInitializeGlobalData();
        g_bNetOpen = false;
        NetGame_ClearSession();
        // The game's clock goes back last. Left in place, fn_ulClock would hand later tests a time
        // that does not advance.
        g_pfnGetTimeMs = m_pfnGameClock;
    }
    tdfn_ulGetTimeMs m_pfnGameClock = nullptr;
    // Enters a remote player as the library would know it, with the name packed by the game's own
    // encoder so that NetConn_GetPlayerInfo can unpack it again. An ASSERT in a helper ends only
    // the helper: the calling test goes on after a failed add.
    static void fn_vAdd(uint8_t ucId, const char* szName)
    {
        tdstNetGamePlayerInfo st{};
        std::snprintf(st.szName, sizeof st.szName, "%s", szName);
        uint8_t a[k_iNetPlayerInfoSize];
        NetGame_EncodePlayerInfo(&st, a);
        tdstNetAddPlayer r{ucId, a, k_iNetPlayerInfoSize, NETL0_TEN, ucId, 0, 0, nullptr};
        ASSERT_EQ(NetLib_eAddPlayer(&r), 0) << int(ucId);
    }
    // The local player is already in the library as id 5, so its name takes another path than
    // fn_vAdd: into the local info, then published from there.
    static void fn_vMe(const char* szName)
    {
        std::snprintf(g_stNetLocalInfo.szName, sizeof g_stNetLocalInfo.szName, "%s", szName);
        NetConn_PublishMyInfo();
    }
};

// Per-player state is kept in parallel arrays indexed by the player's place in the sorted id
// table. When 3 joins 5 and 7, 5 moves from index 0 to 1 and 7 from 1 to 2, and every array
// checked here has to move with them, or one player's state would pass to another.
TEST_F(NetConnTest, RefreshPlayersSortsIdsAndMovesTheirState)
{
    fn_vAdd(7, "Gil");
    fn_vAdd(3, "Cy");
    // Before: 5 (own), 7 at indices 0, 1 with state to follow them.
    g_a_uwNetPlayerIds[0] = 5;
    g_a_uwNetPlayerIds[1] = 7;
    // 255 marks a free place in the id table. It is also the highest value a byte id can have, so
    // free places stay behind the real ids after sorting.
    for (int i = 2; i < 8; ++i)
        g_a_uwNetPlayerIds[i] = 255;
    g_a_lNetLastHeard[0] = 111;
    g_a_lNetLastHeard[1] = 777;
    // The front of this array is indexed by player, while the NETTIME_ names index other values in
    // the same array. A refresh has to move the per-player entries.
    g_a_lNetTiming[1] = 0x70000;
    g_a_bNetSyncFlags[1] = 1;
    g_a_bNetSettingsAckFlags[0] = 1;
    const int32_t a_lRows[] = {50, 70, 900, 901};   // 5, 7, then two opponents
    std::memcpy(g_a_a_lNetRaceResults[1], a_lRows, sizeof a_lRows);
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_CHAT, "x", 1, -1);
    g_bNetSessionActive = true;
    // Leaves one unacknowledged message waiting for player 7 in the pending list at its old index
    // 1. After the refresh it must be found at index 2, where 7 then sits.
    ASSERT_EQ(NetMsg_SendReliable(7, &g_stNetSendMessage, 15, 10000, 5000, NetMsg_AckDrop, 0), k_iNetOk);
    // The argument is an id to leave out, and 255 leaves out nobody.
    NetConn_RefreshPlayers(255);
    EXPECT_EQ(std::vector<uint16_t>(g_a_uwNetPlayerIds, g_a_uwNetPlayerIds + 8),
              (std::vector<uint16_t>{3, 5, 7, 255, 255, 255, 255, 255}));
    // A new player counts as heard at the moment it enters the table. With a zero here the silence
    // check would see 50000 ms without a word and could drop it at once.
    EXPECT_EQ(g_a_lNetLastHeard[0], int32_t(g_ulClock));   // new: heard now
    EXPECT_EQ(g_a_lNetLastHeard[1], 111);
    EXPECT_EQ(g_a_lNetLastHeard[2], 777);
    EXPECT_EQ(g_a_lNetTiming[2], 0x70000);
    EXPECT_EQ(g_a_lNetTiming[0], 0);
    EXPECT_EQ(g_a_bNetSyncFlags[2], 1);
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);
    EXPECT_EQ(g_a_bNetSettingsAckFlags[1], 1);
    EXPECT_EQ(g_a_pNetPendingLists[2]->m_ulNbr, 1);
    EXPECT_EQ(g_a_pNetPendingLists[0]->m_ulNbr, 0);
    // The row holds the players' values first and the opponents' after them, so the new player at
    // index 0 gets a 0 and everything behind moves up by one: 50, 70, 900, 901 become 0, 50, 70,
    // 900, 901.
    EXPECT_EQ(std::vector<int32_t>(g_a_a_lNetRaceResults[1], g_a_a_lNetRaceResults[1] + 5),
              (std::vector<int32_t>{0, 50, 70, 900, 901}));
    // Dropping an id leaves it out.
    NetConn_RefreshPlayers(3);
    // Player 3 is still in NetLib at this point; the argument alone keeps it out of the table. The
    // others close up, and 7's waiting message returns to index 1 with it.
    EXPECT_EQ(std::vector<uint16_t>(g_a_uwNetPlayerIds, g_a_uwNetPlayerIds + 4),
              (std::vector<uint16_t>{5, 7, 255, 255}));
    EXPECT_EQ(g_a_pNetPendingLists[1]->m_ulNbr, 1);
}

// Checks the silence rule from both sides: peers are dropped when they have been quiet too long,
// but not while this machine has itself sent nothing for a while. What follows when the last peer
// goes quiet depends on who is master.
TEST_F(NetConnTest, SilentPeers)
{
    fn_vAdd(7, "Gil");
    fn_vAdd(3, "Cy");
    fn_vMe("Me");
    g_bNetSessionActive = true;
    g_uwNetMasterId = 5;
    g_ucNetGameState = 3;
    g_eNetGameMode = eNetGameMode::Lan;
    NetConn_RefreshPlayers(255);   // 3, 5, 7
    NetGame_SetPhase(1);
    // The limit is 1000 ms, so a peer last heard 1001 ms ago is just past it. In the sorted table
    // 3 has index 0, this machine index 1 and 7 index 2.
    g_a_lNetTiming[NETTIME_SILENT] = 1000;
    // 3 silent, 7 heard: removed only while we keep sending.
    g_a_lNetLastHeard[0] = int32_t(g_ulClock) - 1001;
    g_a_lNetLastHeard[2] = int32_t(g_ulClock);
    // With our own last send 6000 ms back, the check still returns k_iNetOk but removes nobody.
    // With it 10 ms back, the same silent peer goes.
    g_lNetLastSend = int32_t(g_ulClock) - 6000;
    EXPECT_EQ(NetConn_CheckSilentPeers(0), k_iNetOk);
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 3);
    g_lNetLastSend = int32_t(g_ulClock) - 10;
    EXPECT_EQ(NetConn_CheckSilentPeers(0), k_iNetOk);
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 2);
    EXPECT_EQ(std::vector<uint16_t>(g_a_uwNetPlayerIds, g_a_uwNetPlayerIds + 3), (std::vector<uint16_t>{5, 7, 255}));
    // Nobody silent.
    EXPECT_EQ(NetConn_CheckSilentPeers(0), k_iNetNotDone);
    // Alone with one silent peer: the master removes it...
    g_a_lNetLastHeard[1] = int32_t(g_ulClock) - 1001;
    // With 3 gone, 7 has moved to index 1. Removing the last peer returns k_iNetNotDone although a
    // player was dropped, so the return value does not tell whether a removal took place; the
    // player count does.
    EXPECT_EQ(NetConn_CheckSilentPeers(0), k_iNetNotDone);
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 1);
    EXPECT_TRUE(g_bNetSessionActive);
    // ...a machine that is not the master reports the lost connection.
    fn_vAdd(9, "Ida");
    NetConn_RefreshPlayers(255);
    // With 9 as master, this machine has no right to go on alone: the session ends and the phase
    // becomes 14, whereas as master it kept its session above.
    g_uwNetMasterId = 9;
    g_a_lNetLastHeard[1] = int32_t(g_ulClock) - 1001;
    EXPECT_EQ(NetConn_CheckSilentPeers(0), k_iNetNotDone);
    EXPECT_FALSE(g_bNetSessionActive);
    EXPECT_EQ(g_uwNetPhase, 14);
}

TEST_F(NetConnTest, StartExchangeRemovesAJoinerThatNeverAnswers)
{
    fn_vAdd(7, "Gil");
    fn_vMe("Me");
    g_bNetSessionActive = true;
    g_uwNetMasterId = 5;
    g_ucNetGameState = 4;
    NetConn_RefreshPlayers(255);   // 5, 7
    NetGame_SetPhase(3);
    NetConn_RegisterSyncHandlers();
    // Each turn of the exchange's waits moves the test clock on.
    g_pfnNetIdle = [] { g_ulClock += 250; };
    const uint32_t ulT0 = g_ulClock;
    EXPECT_EQ(NetConn_SyncStart(), k_iNetOk);
    // The hook is global and would go on moving the clock in later tests.
    g_pfnNetIdle = nullptr;
    // 7 never answered: gone after 45 s; the machine alone starts 4 s after it sent its start time.
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 1);
    EXPECT_EQ(g_a_uwNetPlayerIds[1], 255);
    const int32_t lStart = g_a_lNetTiming[NETTIME_START];
    // 45000 ms of waiting for player 7 plus 4000 ms of lead make 49000. The upper bound allows two
    // more steps of 250 ms, since a limit is noticed only on the turn after it has passed. From a
    // clock of 50000 the start falls between 99000 and 99500.
    EXPECT_GE(lStart - int32_t(ulT0), 45000 + 4000);
    EXPECT_LE(lStart - int32_t(ulT0), 45000 + 4000 + 500);
    // The exchange returns on the first turn at or after the start time, so it overshoots by less
    // than one step of 250 ms.
    EXPECT_GE(int32_t(g_ulClock) - lStart, 0);
    EXPECT_LT(int32_t(g_ulClock) - lStart, 250);
    EXPECT_EQ(g_uwNetPhase, k_uwNetPhaseAfter);
    EXPECT_EQ(g_a_ucNetSyncTimeAcks[0], 1);
}

TEST_F(NetConnTest, RemovedMasterIsReplacedByTheFirstRemainingId)
{
    fn_vAdd(9, "Ida");
    fn_vAdd(3, "Cy");
    fn_vMe("Me");
    g_bNetSessionActive = true;
    g_ucNetGameState = 3;
    g_uwNetMasterId = 3;
    NetConn_RefreshPlayers(255);   // 3, 5, 9
    NetMenu_SetLobbyDataPart(0);
    NetMenu_SetLobbyDataPart(1);
    // The removal callback does the work checked below: 3 leaves the sorted table 3, 5, 9, and the
    // first id left, 5, becomes master. As each machine can apply the same rule to its own table,
    // no vote is needed.
    NetLib_eRemovePlayer(3);
    EXPECT_EQ(g_uwNetMasterId, 5);
    EXPECT_TRUE(NetConn_IsMaster());
    // The new master leaves a gap of 1000000 above the highest sequence number it knows, which
    // keeps its numbers clear of those the old master gave out.
    EXPECT_EQ(g_a_lNetTiming[NETTIME_NEXT_SEQUENCE], g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] + 1000000);
    EXPECT_EQ(std::vector<uint16_t>(g_a_uwNetPlayerIds, g_a_uwNetPlayerIds + 3), (std::vector<uint16_t>{5, 9, 255}));
    // Our republished session data names us.
    uint8_t a[255], n = 255;
    ASSERT_EQ(NetLib_eGetSessionData(&n, a), 0);
    // Byte 18 of the encoded session data holds the master's id.
    EXPECT_EQ(a[18], 5);
    // A removed non-master changes no master.
    NetLib_eRemovePlayer(9);
    EXPECT_EQ(g_uwNetMasterId, 5);
    EXPECT_EQ(g_a_uwNetPlayerIds[1], 255);
}

// Checks which found sessions are listed. The filter also writes to what it is given: it marks a
// session of another protocol by changing the name inside the encoded data, so each case decodes
// the buffer again afterwards.
TEST_F(NetConnTest, SessionFilter)
{
    std::snprintf(g_szNetSessionKey, sizeof g_szNetSessionKey, "Dashmoor11");
    tdstNetPlayer a_stPlayers[8];
    for (auto& p : a_stPlayers) {
        p = tdstNetPlayer{};
        p.ucId = 255;
    }
    a_stPlayers[0].ucId = 40;
    a_stPlayers[1].ucId = 41;
    // The key has a game part and a protocol number at its end. Another number is still listed,
    // with a mark, even when the master is not among the players; another game part is refused.
    // Seven players of eight leave one place, enough for one local player but not for two.
    struct Case {
        const char* szKey;
        uint16_t uwMaster;
        uint16_t uwPlayers;
        bool bTwoLocal;
        uint8_t ucAnswer;
        const char* szName;
    } k_a[] = {
        {"Dashmoor11", 40, 2, false, NETLIB_YES, "Race"},
        {"Dashmoor11", 99, 2, false, NETLIB_NO, "Race"},      // master not among its players
        {"Dashmoor12", 99, 2, false, NETLIB_YES, "Race ???"}, // other protocol: listed, marked
        {"Otherkey11", 40, 2, false, NETLIB_NO, "Race"},
        {"Dashmoor11", 40, 7, false, NETLIB_YES, "Race"},
        {"Dashmoor11", 40, 7, true, NETLIB_NO, "Race"},       // no room for two local players
    };
    for (const Case& c : k_a) {
        tdstNetGameSessionData d{};
        std::snprintf(d.szKey, sizeof d.szKey, "%s", c.szKey);
        std::snprintf(d.szName, sizeof d.szName, "Race");
        d.uwMasterId = c.uwMaster;
        uint8_t a[k_iNetSessionDataSize];
        NetGame_EncodeSessionData(&d, a);
        tdstNetSession s{1, a_stPlayers, a, 8, c.uwPlayers, -1, k_iNetSessionDataSize, 66};
        g_stNetLocalInfo.ucTwoPlayers = c.bTwoLocal;
        EXPECT_EQ(NetConn_FilterSession(&s), c.ucAnswer) << c.szKey << " " << c.uwPlayers;
        NetGame_DecodeSessionData(&d, a);
        EXPECT_STREQ(d.szName, c.szName);
    }
    // A long name keeps the mark within its 20 bytes.
    tdstNetGameSessionData d{};
    std::snprintf(d.szKey, sizeof d.szKey, "Dashmoor9");
    // The 19 letters and the end byte fill the 20 bytes exactly. To fit the four characters of the
    // mark, the name is cut to 15 letters: 15 + 4 + 1 = 20.
    std::snprintf(d.szName, sizeof d.szName, "ABCDEFGHIJKLMNOPQRS");
    uint8_t a[k_iNetSessionDataSize];
    NetGame_EncodeSessionData(&d, a);
    tdstNetSession s{1, a_stPlayers, a, 8, 2, -1, k_iNetSessionDataSize, 66};
    NetConn_FilterSession(&s);
    NetGame_DecodeSessionData(&d, a);
    EXPECT_STREQ(d.szName, "ABCDEFGHIJKLMNO ???");
    // Without data: skipped.
    tdstNetSession e{1, a_stPlayers, nullptr, 8, 2, -1, 0, 66};
    EXPECT_EQ(NetConn_FilterSession(&e), NETLIB_NO);
    // The last case of the table left this global set for two local players.
    g_stNetLocalInfo.ucTwoPlayers = 0;
}

// Each refusal carries a reason: 1 when the session cannot be joined or the joiner sent no data, 2
// when there is no room, 3 when a name is already taken.
TEST_F(NetConnTest, JoinRequestReasons)
{
    fn_vAdd(7, "Gil");
    fn_vMe("Me");
    g_bNetSessionActive = true;
    NetConn_RefreshPlayers(255);
    g_stNetSessionData.ucOpen = 1;
    g_stNetSessionData.ucMaxPlayers = 3;
    g_stNetSessionData.ucPlayers = 2;
    // The player record points into the caller's vector, so that vector has to outlive the record;
    // this is why it is passed in and not made here.
    auto fn_stJoiner = [](const char* szName, bool bTwo, const char* szSecond, std::vector<uint8_t>& a) {
        tdstNetGamePlayerInfo st{};
        st.ucTwoPlayers = bTwo;
        std::snprintf(st.szName, sizeof st.szName, "%s", szName);
        std::snprintf(st.szSecondName, sizeof st.szSecondName, "%s", szSecond);
        a.assign(k_iNetPlayerInfoSize, 0);
        NetGame_EncodePlayerInfo(&st, a.data());
        tdstNetPlayer p{};
        p.ucId = 50;
        p.p_ucData = a.data();
        p.ucDataSize = k_iNetPlayerInfoSize;
        return p;
    };
    // With two players in, a limit of 3 leaves one place, so a pair is refused with reason 2. The
    // last row raises the limit to 4 so that the pair fits and its second name, the same as the
    // local player's, is what refuses it. In state 6 a limit of 0 does not keep a joiner out.
    struct Case {
        uint8_t ucState, ucOpen, ucMax;
        const char *szName, *szSecond;
        bool bTwo, bNoInfo;
        uint8_t ucAnswer;
        int32_t lReason;
    } k_a[] = {
        {3, 1, 3, "New", "", false, false, NETLIB_YES, 0},
        {6, 1, 0, "New", "", false, false, NETLIB_YES, 0},
        {3, 1, 3, "New", "", false, true, NETLIB_NO, 1},
        {3, 2, 3, "New", "", false, false, NETLIB_NO, 1},
        {4, 1, 3, "New", "", false, false, NETLIB_NO, 1},
        {3, 1, 3, "New", "Two", true, false, NETLIB_NO, 2},
        {3, 1, 3, "Gil", "", false, false, NETLIB_NO, 3},
        {3, 1, 4, "New", "Me", true, false, NETLIB_NO, 3},
    };
    for (const Case& c : k_a) {
        g_ucNetGameState = c.ucState;
        g_stNetSessionData.ucOpen = c.ucOpen;
        g_stNetSessionData.ucMaxPlayers = c.ucMax;
        std::vector<uint8_t> a;
        tdstNetPlayer p = fn_stJoiner(c.szName, c.bTwo, c.szSecond, a);
        // The size stays set, so the refusal has to come from the missing pointer.
        if (c.bNoInfo)
            p.p_ucData = nullptr;
        int32_t lReason = 0;
        EXPECT_EQ(NetConn_OnJoinRequest(&p, &lReason), c.ucAnswer) << c.szName << int(c.ucState);
        EXPECT_EQ(lReason, c.lReason) << c.szName << int(c.ucState);
    }
}

TEST_F(NetConnTest, SendsStampTheTimeAndRefuseNobody)
{
    fn_vAdd(7, "Gil");
    g_bNetSessionActive = true;
    NetConn_RefreshPlayers(255);
    g_lNetLastSend = 0;
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_ALIVE, "3", 1, -1);
    EXPECT_EQ(NetConn_SendToAll(&g_stNetSendMessage, 0, 0), k_iNetOk);
    EXPECT_EQ(g_stNetSendMessage.lTimeStamp, int32_t(g_ulClock));
    EXPECT_EQ(g_lNetLastSend, int32_t(g_ulClock));
    // Set back to zero to show the difference: a send to everyone updates the last send time,
    // which the silence check reads, and a send to one player leaves it alone.
    g_lNetLastSend = 0;
    EXPECT_EQ(NetConn_SendToOne(7, &g_stNetSendMessage, 0, 0), k_iNetOk);
    EXPECT_EQ(g_lNetLastSend, 0);
    EXPECT_EQ(NetConn_SendToOne(255, &g_stNetSendMessage, 0, 0), k_iNetNotDone);
    // Too long for NetLib: refused before it.
    g_stNetSendMessage.uwLength = 510;
    EXPECT_EQ(NetConn_SendToAll(&g_stNetSendMessage, 0, 0), k_iNetBadArgument);
    // Nothing waiting: the receive says so.
    tdstNetGameMessage m;
    EXPECT_EQ(NetConn_Receive(&m), k_iNetNotDone);
    tdstNetGamePlayerInfo st;
    EXPECT_TRUE(NetConn_GetPlayerInfo(7, &st));
    EXPECT_STREQ(st.szName, "Gil");
    EXPECT_FALSE(NetConn_GetPlayerInfo(44, &st));
}

TEST(NetConnCalls, CallStateTexts)
{
    // The reason is shown only in state 9: state 5 with reason 3 gives no reason text. Reason 13
    // and state 10 have no text and give empty strings, not null. The state text ends in a colon
    // and a space so that the reason can follow it directly.
    struct Case {
        uint8_t ucState, ucReason;
        const char *szState, *szReason;
    } k_a[] = {
        {0, 0, "IDLE", ""},         {5, 3, "DIALING", ""},           {8, 0, "CONNECTED", ""},
        {9, 0, "DISCONNECTED: ", "NORMAL"}, {9, 5, "DISCONNECTED: ", "BUSY"}, {9, 12, "DISCONNECTED: ", "NODIALTONE"},
        {9, 13, "DISCONNECTED: ", ""}, {10, 0, "", ""},
    };
    // Static because the callback is a plain function pointer: its lambda cannot capture, but it
    // can reach a static local.
    static uint8_t s_ucSeen = 255;
    NetConn_SetCallStateCallback([](uint8_t s, uint8_t) { s_ucSeen = s; });
    for (const Case& c : k_a) {
        NetConn_OnCallState(c.ucState, c.ucReason);
        EXPECT_STREQ(NetConn_CallStateText(), c.szState) << int(c.ucState);
        EXPECT_STREQ(NetConn_CallReasonText(), c.szReason) << int(c.ucReason);
        EXPECT_EQ(s_ucSeen, c.ucState);
        uint8_t s, r;
        NetConn_LastCallState(&s, &r);
        EXPECT_EQ(s, c.ucState);
    }
    NetConn_SetCallStateCallback(nullptr);
}

TEST(NetConnSessions, StatusToErrorTextAndNameSwitch)
{
    // One status means different things on each kind of connection: 17 is text 24 on serial, 32 on
    // a modem and nothing on UDP. Zero means that the kind has no text for the status. UDP's
    // statuses here are character codes, '3' being 51 and ':' 58.
    struct Case {
        uint8_t e;
        int iSerial, iUdp, iModem;
    } k_a[] = {{17, 24, 0, 32}, {53, 22, 0, 33}, {54, 23, 0, 0}, {52, 0, 0, 34}, {'3', 0, 20, 0}, {':', 0, 21, 0}, {5, 0, 0, 0}};
    for (const Case& c : k_a) {
        EXPECT_EQ(NetConn_SerialError(c.e), c.iSerial) << int(c.e);
        EXPECT_EQ(NetConn_UdpError(c.e), c.iUdp) << int(c.e);
        EXPECT_EQ(NetConn_ModemError(c.e), c.iModem) << int(c.e);
    }
    // A final 1 becomes 2 and a final 2 becomes 1. Any other last character is overwritten with 1,
    // so Ann turns into An1 and the length stays the same; only the empty name grows, to a single
    // 1.
    struct Name {
        const char *szIn, *szOut;
    } k_b[] = {{"Ann1", "Ann2"}, {"Ann2", "Ann1"}, {"Ann", "An1"}, {"", "1"}, {"1", "2"}};
    for (const Name& n : k_b) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%s", n.szIn);
        NetConn_SwitchNameEnding(sz);
        EXPECT_STREQ(sz, n.szOut);
    }
}

TEST(NetConnSessions, JoiningRefusesBadIndicesAndForeignKeys)
{
    // The list and its checks need no library: an index past the list, a
    // session without data and a foreign key are refused.
    g_uwNetSessionCount = 1;
    g_a_stNetSessions[0] = tdstNetFoundSession{};
    EXPECT_EQ(NetConn_JoinSession(16), 0);
    EXPECT_EQ(NetConn_JoinSession(0), 0);
    g_a_stNetSessions[0].bHasData = true;
    std::snprintf(g_a_stNetSessions[0].stData.szKey, k_iNetSessionKeySize, "Dashmoor12");
    std::snprintf(g_szNetSessionKey, sizeof g_szNetSessionKey, "Dashmoor11");
    std::snprintf(g_a_stNetSessions[0].stData.szName, k_iNetSessionNameSize, "Room");
    // Cleared first so that the 7 below can only come from the refusal of the foreign key.
    g_iNetError = 0;
    EXPECT_EQ(NetConn_JoinSession(0), 0);
    EXPECT_EQ(g_iNetError, 7);
    // Zero is a valid index here, the first session, and 255 means not found. In
    // NetConn_JoinSession zero means refused, so the two results must not be tested alike.
    EXPECT_EQ(NetConn_FindSessionByName("Room"), 0);
    EXPECT_EQ(NetConn_FindSessionByName("Hall"), 255);
    g_uwNetSessionCount = 0;
}

}  // namespace

namespace {

// The real start-up: NetLib started by NetInit, the connection opened by
// the set-up's kind, inside the test's private network namespace.
class NetConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetGame_ClearSession();
        setenv("DASHMOOR_NET_ADDRESS", "127.0.0.1", 1);
        setenv("DASHMOOR_NET_PEERS", "127.0.0.1", 1);
        // The set-up outlives a single test and is reused when it exists, so the fields a test
        // depends on are set again here and TearDown puts the kind back to None.
        m_p_stSetup = NetSetup_Get() ? NetSetup_Get() : NetSetup_Create();
        ASSERT_NE(m_p_stSetup, nullptr);
        // -1 means that the set-up names no period of its own, which lets the kind's default
        // through: 50 for UDP, 20 for serial.
        m_p_stSetup->lTimeBetweenMsgs = -1;
        m_p_stSetup->ucPlayerType = 2;
    }
    void TearDown() override
    {
        NetGame_Close();
        NetGame_ClearSession();
        m_p_stSetup->eKind = eNetSetupKind::None;
        unsetenv("DASHMOOR_NET_ADDRESS");
        unsetenv("DASHMOOR_NET_PEERS");
    }
    tdstNetGameSetup* m_p_stSetup = nullptr;
};

TEST_F(NetConnect, ConnectByKind)
{
    DM_REQUIRE_NET_NAMESPACE();
    // A failed connect still leaves the library open, with the kind and its timing set, as the
    // serial row shows, so NetGame_Close is needed after a failure too. Kind None connects without
    // a transport and keeps the period at -1.
    struct Case {
        eNetSetupKind eKind;
        int iResult;
        eNetConnKind eConn;
        int32_t lEnumWait, lPoll, lPeriod;
    } k_a[] = {
        {eNetSetupKind::Udp, 1, eNetConnKind::Udp, 400, 4000, 50},
        {eNetSetupKind::Serial, 0, eNetConnKind::Serial, 100, 1000, 20},   // no cable on COM1
        {eNetSetupKind::None, 1, eNetConnKind::None, 400, 4000, -1},
    };
    for (const Case& c : k_a) {
        m_p_stSetup->eKind = c.eKind;
        m_p_stSetup->ucComPort = 0;
        EXPECT_EQ(NetGame_Connect(), c.iResult) << int(c.eKind);
        EXPECT_TRUE(g_bNetOpen) << int(c.eKind);
        EXPECT_EQ(g_eNetConnKind, c.eConn) << int(c.eKind);
        EXPECT_EQ(g_a_lNetTiming[NETTIME_ENUM_WAIT], c.lEnumWait) << int(c.eKind);
        EXPECT_EQ(g_a_lNetTiming[NETTIME_ENUM_POLL], c.lPoll) << int(c.eKind);
        EXPECT_EQ(g_a_lNetTiming[NETTIME_CARSTATE_PERIOD], c.lPeriod) << int(c.eKind);
        EXPECT_EQ(std::string(g_szNetSessionKey), "Dashmoor11");
        EXPECT_EQ(g_uwNetNoPlayer, 255);
        NetGame_Close();
        EXPECT_FALSE(g_bNetOpen);
        EXPECT_EQ(NetMsg_GetScheduler(), nullptr);
    }
    // The set-up's own period wins.
    m_p_stSetup->eKind = eNetSetupKind::Udp;
    m_p_stSetup->lTimeBetweenMsgs = 70;
    EXPECT_EQ(NetGame_Connect(), 1);
    EXPECT_EQ(g_a_lNetTiming[NETTIME_CARSTATE_PERIOD], 70);
    // Hosting makes us the master of a session of one.
    g_eNetGameMode = eNetGameMode::Internet;
    g_stNetLocalInfo = tdstNetGamePlayerInfo{0, 0, "Solo", ""};
    EXPECT_EQ(NetGame_HostOrJoin(true, 0), 1);
    EXPECT_TRUE(g_bNetSessionActive);
    EXPECT_TRUE(NetConn_IsMaster());
    EXPECT_EQ(g_uwNetPhase, 13);
    EXPECT_EQ(NetGame_HostOrJoin(true, 0), 0);   // already in a session
    NetGame_LeaveSession();
    EXPECT_FALSE(g_bNetSessionActive);
}

TEST_F(NetConnect, OpeningAnotherTransportClosesTheOpenOne)
{
    DM_REQUIRE_NET_NAMESPACE();
    m_p_stSetup->eKind = eNetSetupKind::Udp;
    ASSERT_EQ(NetGame_Open(), 1);
    EXPECT_EQ(NetGame_Open(), 1);   // the same transport: kept
    EXPECT_NE(NetMsg_GetScheduler(), nullptr);
    // The switch does not fall back on the UDP connection when the new kind fails: that one is
    // closed first, and its scheduler goes with it.
    m_p_stSetup->eKind = eNetSetupKind::OnlineService;
    EXPECT_EQ(NetGame_Open(), 0);   // closed, and the service is not in this build
    EXPECT_FALSE(g_bNetOpen);
    EXPECT_EQ(NetMsg_GetScheduler(), nullptr);
}

}  // namespace

namespace {

TEST_F(NetConnTest, OnlyTheMasterRepublishesWhenThePlayersChange)
{
    fn_vAdd(7, "Gil");
    fn_vMe("Me");
    g_bNetSessionActive = true;
    g_ucNetGameState = 3;
    // Reads the track id back from what NetLib publishes, at byte 52 of the encoded data, not from
    // the local copy. A failed read gives 0, which matches neither track expected below.
    auto fn_ucTrack = [] {
        uint8_t a[255], n = 255;
        return NetLib_eGetSessionData(&n, a) == 0 && n >= k_iNetSessionDataSize ? a[52] : uint8_t(0);
    };
    g_stNetSessionData.ucTrackId = 9;
    NetConn_PublishSession();
    // A joiner's stale copy stays its own.
    g_uwNetMasterId = 7;
    g_stNetSessionData.ucTrackId = 255;
    EXPECT_EQ(NetConn_WatchPlayerCount(0), k_iNetOk);
    EXPECT_EQ(g_stNetParticipants.lNbRemote, 1);
    EXPECT_EQ(fn_ucTrack(), 9);
    // The master's goes out.
    g_uwNetMasterId = 5;
    // The count is already 1 from the call above. Putting it back to 0 gives the watch a change to
    // notice.
    g_stNetParticipants.lNbRemote = 0;
    g_stNetSessionData.ucTrackId = 4;
    NetConn_WatchPlayerCount(0);
    EXPECT_EQ(fn_ucTrack(), 4);
}

// A message as the wire hands it to NetLib: from a player, to this machine.
void fn_vArrive(uint8_t ucType, uint8_t ucFrom, const uint8_t* p_ucPayload, uint16_t uwSize)
{
    // The 5 is this machine's id, the receiver. The header is finished last, once the sender and
    // the payload are in place.
    uint8_t* m = NetMsg_pNew(ucType, uwSize, 5, 15);
    ASSERT_NE(m, nullptr);
    NetMsg_vSetSource(m, ucFrom);
    if (uwSize) std::memcpy(NetMsg_pPayload(m), p_ucPayload, uwSize);
    NetLib_vFinishHeader(m);
    ASSERT_EQ(NetLib_eReceiveFromTransport(m, NETL0_TEN, 1), 0);
}

// The master leaves the results for its lobby and quits at once: its end
// of race and its leave reach a player between two of its frames. The
// player still follows it out of the race, and the machine next in the
// table takes the session over. Its leave alone (a master that vanished)
// ends no race: the player leaves the results through the pause menu.
TEST_F(NetConnTest, TheMastersEndOfRaceIsHeardBeforeTheLeaveThatCameWithIt)
{
    // The end of race arrives as a game message and has an effect only through its registered
    // handler.
    NetGame_RegisterHandlers();
    for (const bool bEndOfRace : {true, false}) {
        SCOPED_TRACE(bEndOfRace ? "end of race, then leave" : "leave alone");
        fn_vAdd(3, "Cy");
        fn_vAdd(9, "Ida");
        fn_vMe("Me");
        g_bNetSessionActive = true;
        g_uwNetMasterId = 3;
        g_eNetGameMode = eNetGameMode::Lan;
        g_stGameMode.bNetwork = 1;
        NetConn_RefreshPlayers(255);   // 3, 5, 9
        NetMenu_SetLobbyDataPart(0);
        NetMenu_SetLobbyDataPart(1);
        g_ucGameState = GAME_STATE_RACE;
        if (bEndOfRace) {
            tdstNetGameMessage stEnd;
            NetMsg_Clear(&stEnd);
            NetMsg_Build(&stEnd, NETMSG_ENDRACE, nullptr, 0, 0);
            uint8_t a[k_uwNetWireMax];
            const size_t ulSize = NetMsg_Encode(&stEnd, a, sizeof a);
            ASSERT_GT(ulSize, 0u);
            fn_vArrive(NETL1_TYPE_USER, 3, a, uint16_t(ulSize));
        }
        // Both messages are in before the single pump below, so the player meets them in one
        // frame. The end of race has to be acted on while 3 still counts as master.
        fn_vArrive(NETL1_TYPE_LEAVE, 3, nullptr, 0);
        NetGame_Pump(GAME_STATE_RACE);
        EXPECT_EQ(int(g_ucGameState), int(bEndOfRace ? GAME_STATE_RACE_LEAVE : GAME_STATE_RACE));
        EXPECT_EQ(g_uwNetMasterId, 5);
        EXPECT_EQ(std::vector<uint16_t>(g_a_uwNetPlayerIds, g_a_uwNetPlayerIds + 3), (std::vector<uint16_t>{5, 9, 255}));
        // 3 has gone through its own leave, so forgetting 9 is enough for the next pass to add
        // both ids again.
        NetLib_eForgetPlayer(9);
    }
    g_stGameMode.bNetwork = 0;
    g_ucGameState = GAME_STATE_NONE;
}

}  // namespace

namespace {
// The first connection family is offered when the menus listed input
// devices (none listed, or no menus: not offered).
TEST(NetConnKinds, FirstFamilyFollowsTheListedInputDevices)
{
    tdstMenuSettings* p_stOld = g_p_stMenuSettings;
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    std::memset(p_stSettings.get(), 0, sizeof(tdstMenuSettings));
    for (const auto& [bMenus, lDevices, bOffered] : {std::tuple{true, 2, true}, {true, 0, false}, {false, 2, false}}) {
        p_stSettings->lNbInputDevices = lDevices;
        g_p_stMenuSettings = bMenus ? p_stSettings.get() : nullptr;
        // Set to the opposite of what is expected, so that the check passes only if the probe
        // itself wrote the value.
        g_a_bNetKindAvailable[0] = !bOffered;
        NetConn_ProbeKinds();
        EXPECT_EQ(g_a_bNetKindAvailable[0] != 0, bOffered) << bMenus << " " << lDevices;
    }
    // The settings made here are freed at the end of the test, and the global must not be left
    // pointing to them.
    g_p_stMenuSettings = p_stOld;
}
}  // namespace

} // namespace netconn_test
