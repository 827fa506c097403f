// The TCP transport on loopback: three machines mesh through the master's
// connections and the session layer's announcements; messages arriving in
// pieces; a peer closing its end; the connection list's time-out.
#include <gtest/gtest.h>

#include "loopback.h"
#include "machines.h"
#include "netdefs.h"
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "win32_kernel.h"

namespace {
class NetTcpLocal : public LoopbackTest {
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(eL0PCWin95TCPInitProtocol(), 0);
    }
    void TearDown() override
    {
        if (m_bReady) vL0PCWin95TCPCloseProtocol();
        w32::fn_vUseRealClock();
        LoopbackTest::TearDown();
    }
    static void Update() { vL0PCWin95TCPUpdate(nullptr); }
};

int32_t g_lPeersDone = -1;
void fn_vPeersDone(int32_t l) { g_lPeersDone = l; }
}  // namespace

TEST_F(NetTcpLocal, PiecesMakeOneMessageAndAClosedPeerIsLost)
{
    EXPECT_EQ(eL0PCWin95TCPListen(1023, 0xFFFFFFFFu), NETLIB_BAD_PORT);
    ASSERT_EQ(eL0PCWin95TCPListenAny(3000), NETLIB_OK);
    EXPECT_EQ(eL0PCWin95TCPIsListening(3000), NETLIB_YES);
    EXPECT_EQ(eL0PCWin95TCPTestPort(3000), NETLIB_ADDRESS_IN_USE);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3000);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    uint16_t uwChannel = NETL0_NO_CHANNEL;
    tdstNetTransport* t = NetLib_pFindTransport(NETL0_TCP);
    for (int i = 0; i < 200 && uwChannel == NETL0_NO_CHANNEL; ++i) {
        Update();
        uwChannel = t->pfnFirstBroadcastChannel(t);
        if (uwChannel == NETL0_NO_CHANNEL) usleep(1000);
    }
    ASSERT_NE(uwChannel, NETL0_NO_CHANNEL);  // accepted connections carry broadcasts

    std::vector<uint8_t> m = fn_a_ucMessage("in-two-pieces");
    uint8_t* p = nullptr;
    uint16_t uwFrom = uwChannel;
    ASSERT_EQ(send(fd, m.data(), 5, 0), 5);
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
    for (int i = 0; i < 200 && e == NETLIB_EMPTY; ++i) {
        e = eL0PCWin95TCPReceive(&uwFrom, &p);
        if (e == NETLIB_EMPTY) usleep(1000);
    }
    EXPECT_EQ(e, NETLIB_CONNECTION_LOST);
    EXPECT_EQ(eL0PCWin95TCPChannelStatus(uwChannel), NETLIB_CHANNEL_CLOSED);
}

TEST_F(NetTcpLocal, AConnectionListThatTimesOutIsReportedAsFailed)
{
    w32::fn_vUseManualClock(1000);
    vL0PCWin95TCPStartListening(3001);
    EXPECT_EQ(eL0PCWin95TCPIsListening(3001), NETLIB_YES);
    vL0PCWin95TCPSetPeersDone(fn_vPeersDone);
    vL0PCWin95TCPAddPeer(3002, "127.0.0.3");  // nobody listens there
    g_lPeersDone = -1;
    vL0PCWin95TCPConnectPeers();
    Update();
    w32::fn_vAdvanceManualClock(5000);
    Update();
    EXPECT_EQ(g_lPeersDone, -1);
    w32::fn_vAdvanceManualClock(1);
    Update();
    EXPECT_EQ(g_lPeersDone, 0);
    EXPECT_EQ(eL0PCWin95TCPIsListening(3001), NETLIB_NO);
}
