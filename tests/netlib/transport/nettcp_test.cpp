// The TCP transport on loopback: three machines mesh through the master's
// connections and the session layer's announcements; messages arriving in
// pieces; a peer closing its end; the connection list's time-out.
#include <gtest/gtest.h>

#include "loopback.h"
#include "machines.h"
#include "netdefs.h"
#include "netheader.h"
#include "netmem.h"
#include "netns.h"
#include "nettcp.h"
#include "nettransport.h"

TEST(NetTcp, ThreeMachinesOnLoopbackAddressesFindJoinAndTalk)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir("nettcp");
    fn_vRunThreeMachineScenario(dir, {"--transport", "tcp"}, true, {"tcpmaster 127.0.0.1"},
                                {"pump 1500"});  // the direct connections between joiners settle
}

TEST(NetTcp, AKilledMachineDoesNotHoldUpTheOthersBroadcasts)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir("nettcpdead");
    // Each in turn broadcasts more than the send queue holds while the other
    // takes them: copies for the dead machine's closed connection must not
    // stay behind.
    // A port of its own: the other scenario's connections may still linger on 1617.
    auto r = fn_a_stRunWithThirdKilled(dir, {"--transport", "tcp", "--port", "1618"}, {"tcpmaster 127.0.0.1 1618"},
                                       {"pump 1500"},
                                       {"sendmany all once 250 flood-A", "recvall B flood-B 250 30000 hosted"},
                                       {"recvall A flood-A 250 30000 hosted", "sendmany all once 250 flood-B"});
    // refused=0 means no send was turned away, and 250/250 with dups=0 means that every broadcast
    // arrived exactly once. B is checked for the same two things in the opposite order, because
    // the two take turns.
    fn_vExpectInOrder(r[0], {"players 3", "sendmany flood-A refused=0", "recvall flood-B got=250/250 dups=0", "done"},
                      "A");
    fn_vExpectInOrder(r[1], {"players 3", "recvall flood-A got=250/250 dups=0", "sendmany flood-B refused=0", "done"},
                      "B");
    fn_vDumpOnFailure(r);
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "win32_kernel.h"

namespace {
// Puts the base fixture's set-up outermost: the protocol starts after it and closes before its
// tear-down.
class NetTcpLocal : public LoopbackTest {
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the protocol would still be started here.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(eL0PCWin95TCPInitProtocol(), 0);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp was skipped or failed, hence the condition on
        // the close.
        if (m_bReady) vL0PCWin95TCPCloseProtocol();
        // Done after every test, so a test that switched to the manual clock and stopped half way
        // cannot leave time frozen for the next one.
        w32::fn_vUseRealClock();
        LoopbackTest::TearDown();
    }
    static void Update() { vL0PCWin95TCPUpdate(nullptr); }
};

// -1 stands for "not called yet". It must differ from 0, which is the result the time-out test
// waits for.
int32_t g_lPeersDone = -1;
void fn_vPeersDone(int32_t l) { g_lPeersDone = l; }
}  // namespace

// Follows one connection through its life: accepted, a message sent in two parts, then the peer's
// close seen as a lost connection and a closed channel.
TEST_F(NetTcpLocal, PiecesMakeOneMessageAndAClosedPeerIsLost)
{
    EXPECT_EQ(eL0PCWin95TCPListen(1023, 0xFFFFFFFFu), NETLIB_BAD_PORT);
    ASSERT_EQ(eL0PCWin95TCPListenAny(3000), NETLIB_OK);
    EXPECT_EQ(eL0PCWin95TCPIsListening(3000), NETLIB_YES);
    // The port is taken by the transport's own listener from two lines above.
    EXPECT_EQ(eL0PCWin95TCPTestPort(3000), NETLIB_ADDRESS_IN_USE);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3000);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    uint16_t uwChannel = NETL0_NO_CHANNEL;
    tdstNetTransport* t = NetLib_pFindTransport(NETL0_TCP);
    // Accepting happens during updates, so this loop gives the connection up to 200 rounds of at
    // least a millisecond to show up as a channel.
    for (int i = 0; i < 200 && uwChannel == NETL0_NO_CHANNEL; ++i) {
        Update();
        uwChannel = t->pfnFirstBroadcastChannel(t);
        if (uwChannel == NETL0_NO_CHANNEL) usleep(1000);
    }
    ASSERT_NE(uwChannel, NETL0_NO_CHANNEL);  // accepted connections carry broadcasts

    std::vector<uint8_t> m = fn_a_ucMessage("in-two-pieces");
    uint8_t* p = nullptr;
    // Goes in as the channel to read and comes back as the channel the message came from.
    uint16_t uwFrom = uwChannel;
    // Five bytes end inside the header; even seven are still part of one, as fn_a_a_ucBadOpenings
    // uses them.
    ASSERT_EQ(send(fd, m.data(), 5, 0), 5);
    // Gives the first piece time to arrive, so that the empty answer below is about an unfinished
    // message and not about bytes still on their way.
    usleep(2000);
    EXPECT_EQ(eL0PCWin95TCPReceive(&uwFrom, &p), NETLIB_EMPTY);
    ASSERT_EQ(send(fd, m.data() + 5, m.size() - 5, 0), ssize_t(m.size() - 5));
    uint8_t e = NETLIB_EMPTY;
    for (int i = 0; i < 200 && e == NETLIB_EMPTY; ++i) {
        e = eL0PCWin95TCPReceive(&uwFrom, &p);
        if (e == NETLIB_EMPTY) usleep(1000);
    }
    ASSERT_EQ(e, NETLIB_OK);
    EXPECT_EQ(fn_szTakeText(p), "in-two-pieces");
    EXPECT_EQ(uwFrom, uwChannel);

    close(fd);
    e = NETLIB_EMPTY;
    // The close may take a few rounds to be noticed. The loop ends on the first answer other than
    // empty, which has to be the loss.
    for (int i = 0; i < 200 && e == NETLIB_EMPTY; ++i) {
        e = eL0PCWin95TCPReceive(&uwFrom, &p);
        if (e == NETLIB_EMPTY) usleep(1000);
    }
    EXPECT_EQ(e, NETLIB_CONNECTION_LOST);
    EXPECT_EQ(eL0PCWin95TCPChannelStatus(uwChannel), NETLIB_CHANNEL_CLOSED);
}

TEST_F(NetTcpLocal, AConnectionListThatTimesOutIsReportedAsFailed)
{
    // Time now moves only when the test advances it, so the limit can be checked to a single tick.
    w32::fn_vUseManualClock(1000);
    vL0PCWin95TCPStartListening(3001);
    EXPECT_EQ(eL0PCWin95TCPIsListening(3001), NETLIB_YES);
    vL0PCWin95TCPSetPeersDone(fn_vPeersDone);
    vL0PCWin95TCPAddPeer(3002, "127.0.0.3");  // nobody listens there
    // The variable is global, so it is reset before the attempt starts.
    g_lPeersDone = -1;
    vL0PCWin95TCPConnectPeers();
    Update();
    w32::fn_vAdvanceManualClock(5000);
    Update();
    // Exactly 5000 ticks after the start is still within the limit; the one further tick below
    // passes it and brings the report of 0.
    EXPECT_EQ(g_lPeersDone, -1);
    w32::fn_vAdvanceManualClock(1);
    Update();
    EXPECT_EQ(g_lPeersDone, 0);
    // Giving up on the list also ends the listening begun with it.
    EXPECT_EQ(eL0PCWin95TCPIsListening(3001), NETLIB_NO);
}

namespace {
// A stream peer on loopback that connects to port 3000 of this process.
int fn_iConnectPeer(uint16_t uwPort)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uwPort);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The caller
    // gets the descriptor even after a failed connect and has to close it.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// Builds a message whose header is properly finished, so that its type is the reason for refusing
// it. The bytes are copied out before the library's block is freed.
std::vector<uint8_t> fn_a_ucOfType(uint8_t ucType)
{
    uint8_t* m = NetMsg_pNew(ucType, 3, 254, 5);
    NetLib_vFinishHeader(m);
    std::vector<uint8_t> a(m, m + NetMsg_ulTotal(m));
    NetLib_vFree(m);
    return a;
}

// What peers that send these bytes and hang up leave behind: a header the
// transport refuses (bad sum, type 0, type 31) or part of one.
std::vector<std::vector<uint8_t>> fn_a_a_ucBadOpenings()
{
    std::vector<uint8_t> a_ucBadSum = fn_a_ucMessage("abc");
    a_ucBadSum[7] ^= 0x01;  // the source, under the header sum
    std::vector<uint8_t> a_ucShort = fn_a_ucMessage("abc");
    // Seven bytes never complete a header, so this case is settled by the hang-up and not by a
    // check of the contents.
    a_ucShort.resize(7);
    // The flood test takes entries 0 to 3 by index, so this list must keep at least four.
    return {a_ucBadSum, fn_a_ucOfType(NETL1_TYPE_USER0), fn_a_ucOfType(NETL1_TYPE_INVALID), a_ucShort};
}

// One library update: the transport's, then every open channel drained.
// What arrived whole, as text.
std::vector<std::string> fn_a_szPump(tdstNetTransport* t)
{
    std::vector<std::string> a;
    vL0PCWin95TCPUpdate(nullptr);
    for (uint16_t c = t->pfnFirstOpenChannel(t); c != NETL0_NO_CHANNEL; c = t->pfnNextOpenChannel(c)) {
        // Receive writes to its channel argument, so it gets a copy; c has to stay unchanged for
        // the step to the next channel.
        uint16_t uwFrom = c;
        uint8_t* m = nullptr;
        while (eL0PCWin95TCPReceive(&uwFrom, &m) == NETLIB_OK) a.push_back(fn_szTakeText(m));
    }
    return a;
}

uint32_t fn_ulOpenChannels(tdstNetTransport* t)
{
    uint32_t n = 0;
    for (uint16_t c = t->pfnFirstOpenChannel(t); c != NETL0_NO_CHANNEL; c = t->pfnNextOpenChannel(c)) ++n;
    return n;
}
}  // namespace

TEST_F(NetTcpLocal, APeerThatSendsARefusedOrPartHeaderAndHangsUpLosesItsChannel)
{
    ASSERT_EQ(eL0PCWin95TCPListenAny(3000), NETLIB_OK);
    tdstNetTransport* t = NetLib_pFindTransport(NETL0_TCP);
    int iCase = 0;
    for (const std::vector<uint8_t>& a : fn_a_a_ucBadOpenings()) {
        int fd = fn_iConnectPeer(3000);
        ASSERT_EQ(send(fd, a.data(), a.size(), 0), ssize_t(a.size()));
        uint16_t uwChannel = NETL0_NO_CHANNEL;
        for (int i = 0; i < 500 && uwChannel == NETL0_NO_CHANNEL; ++i) {
            vL0PCWin95TCPUpdate(nullptr);
            uwChannel = t->pfnFirstOpenChannel(t);
            if (uwChannel == NETL0_NO_CHANNEL) usleep(1000);
        }
        ASSERT_NE(uwChannel, NETL0_NO_CHANNEL) << iCase;
        // Hangs up only after the channel has been seen, so the test can follow that channel to
        // its end.
        close(fd);
        uint8_t e = NETLIB_EMPTY;
        // The loop stops once the channel is no longer OK, which leaves in e the answer of the
        // last receive, the one that ended it.
        for (int i = 0; i < 500 && eL0PCWin95TCPChannelStatus(uwChannel) == NETLIB_OK; ++i) {
            uint16_t uwFrom = uwChannel;
            uint8_t* m = nullptr;
            e = eL0PCWin95TCPReceive(&uwFrom, &m);
            EXPECT_EQ(m, nullptr);
            usleep(1000);
        }
        EXPECT_EQ(eL0PCWin95TCPChannelStatus(uwChannel), NETLIB_CHANNEL_CLOSED) << iCase;
        // Either verdict will do: the header was refused, or the connection was found lost.
        EXPECT_TRUE(e == NETLIB_FAILED || e == NETLIB_CONNECTION_LOST) << iCase << " " << int(e);
        // The next case depends on this too: it takes the first open channel as its own, so one
        // left over would be mistaken for the new peer.
        EXPECT_EQ(fn_ulOpenChannels(t), 0u) << iCase;
        ++iCase;
    }
}

TEST_F(NetTcpLocal, MorePeersThatHangUpThanChannelsStillLeaveRoomForAGoodOne)
{
    ASSERT_EQ(eL0PCWin95TCPListenAny(3000), NETLIB_OK);
    tdstNetTransport* t = NetLib_pFindTransport(NETL0_TCP);
    std::vector<std::vector<uint8_t>> a_a_ucBad = fn_a_a_ucBadOpenings();
    // Twenty of them, in waves the listening queue can hold.
    for (int iWave = 0; iWave < 5; ++iWave) {
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint8_t>& a = a_a_ucBad[size_t(k)];
            int fd = fn_iConnectPeer(3000);
            ASSERT_EQ(send(fd, a.data(), a.size(), 0), ssize_t(a.size()));
            // Closed without waiting for the accept, so the transport may meet a connection that
            // has already ended.
            close(fd);
        }
        // Twenty rounds let each wave be accepted and dropped before the next one queues. No bad
        // opening may come out as a message.
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(fn_a_szPump(t).empty());
            usleep(1000);
        }
    }
    int fd = fn_iConnectPeer(3000);
    std::vector<uint8_t> a_ucGood = fn_a_ucMessage("heard");
    ASSERT_EQ(send(fd, a_ucGood.data(), a_ucGood.size(), 0), ssize_t(a_ucGood.size()));
    std::vector<std::string> a_szGot;
    for (int i = 0; i < 500 && a_szGot.empty(); ++i) {
        a_szGot = fn_a_szPump(t);
        if (a_szGot.empty()) usleep(1000);
    }
    EXPECT_EQ(a_szGot, std::vector<std::string>{"heard"});
    // One channel, the good peer's: the twenty that hung up have left none open.
    EXPECT_EQ(fn_ulOpenChannels(t), 1u);
    close(fd);
}
