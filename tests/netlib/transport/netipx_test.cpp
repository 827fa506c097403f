// The IPX transport over its UDP emulation: three machines find, join and
// talk; socket numbers are probed; the send limit per update; empty and
// malformed datagrams are dropped without stalling reception.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "loopback.h"
#include "machines.h"
#include "netdefs.h"
#include "netheader.h"
#include "netipx.h"
#include "netmem.h"
#include "netns.h"
#include "nettransport.h"
#include "win32_winsock.h"

// Exercises the IPX transport at two levels. This test runs whole machines through the shared
// scenario, while the fixture tests below call the transport directly in this process, with plain
// host sockets on k_uwIpxPortBase plus a socket number playing the other side. There the protocol
// is initialised first, then socket 1617 is opened, and the sender number stored by a receive is
// the address for the sends.
TEST(NetIpx, ThreeMachinesOnLoopbackAddressesFindJoinAndTalk)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir("netipx");
    fn_vRunThreeMachineScenario(dir, {"--transport", "ipx"}, true);
}

namespace {
class NetIpxLocal : public LoopbackTest {
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked here before the protocol starts.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(eL0PCWin95IPXInitProtocol(), 0);
    }
    void TearDown() override
    {
        if (m_bReady) vL0PCWin95IPXCloseProtocol();
        LoopbackTest::TearDown();
    }
};
}  // namespace

TEST_F(NetIpxLocal, SocketNumbersAreProbed)
{
    {
        // Holds the UDP port behind socket 1000 until the block ends; after that the same test
        // must find 1000 free.
        tdstHostPeer stTaken("127.0.0.1", w32::k_uwIpxPortBase + 1000);
        EXPECT_EQ(eL0PCWin95IPXTestSocket(1000), NETLIB_ADDRESS_IN_USE);
        EXPECT_EQ(eL0PCWin95IPXFindFreeSocket(), NETLIB_YES);  // goes on to 1001
    }
    EXPECT_EQ(eL0PCWin95IPXTestSocket(1000), NETLIB_YES);
    EXPECT_EQ(eL0PCWin95IPXProbe(), NETLIB_OK);  // the address probe's socket 1500 was closed again
    {
        tdstHostPeer stTaken("127.0.0.1", w32::k_uwIpxPortBase + 1500);
        EXPECT_EQ(eL0PCWin95IPXProbe(), NETLIB_SOCKET_ERROR);
    }
    EXPECT_EQ(eL0PCWin95IPXState(), NETLIB_NOT_READY);
    ASSERT_EQ(eL0PCWin95IPXOpenSocket(1617), NETLIB_OK);
    EXPECT_EQ(eL0PCWin95IPXIsSocketOpen(1617), NETLIB_YES);
    EXPECT_EQ(eL0PCWin95IPXTestSocket(1617), NETLIB_ADDRESS_IN_USE);
}

TEST_F(NetIpxLocal, BadDatagramsAreDroppedAndSendsAreLimitedPerUpdate)
{
    ASSERT_EQ(eL0PCWin95IPXOpenSocket(1617), NETLIB_OK);
    const uint16_t uwPort = w32::k_uwIpxPortBase + 1617;
    tdstHostPeer x("127.0.0.2", uwPort);
    std::vector<uint8_t> a_ucLong = fn_a_ucMessage(std::string(40, 'x'));
    a_ucLong.resize(a_ucLong.size() + 10);
    x.Send(std::vector<uint8_t>{}, uwPort);  // empty
    x.Send(a_ucLong, uwPort);
    x.Send(std::vector<uint8_t>{1, 2, 3}, uwPort);
    x.Send(fn_a_ucMessage("good"), uwPort);
    uint8_t* m = nullptr;
    uint16_t uwFrom = 0;
    uint8_t e = NETLIB_EMPTY;
    // Only NETLIB_EMPTY keeps the polling going, so an error code reported for a bad datagram
    // would end the loop and fail the assertion.
    for (int i = 0; i < 50 && e == NETLIB_EMPTY; ++i) {
        uwFrom = 0;
        e = eL0PCWin95IPXReceive(&uwFrom, &m);
    }
    ASSERT_EQ(e, NETLIB_OK);
    EXPECT_EQ(fn_szTakeText(m), "good");
    EXPECT_NE(uwFrom, 0);

    // Five sends between updates; the sixth and later are refused until the next update.
    tdstNetTransport* t = NetLib_pFindTransport(NETL0_IPX);
    ASSERT_TRUE(t);
    t->pfnUpdate(t);
    std::vector<uint8_t> a_ucOut = fn_a_ucMessage("out");
    for (int i = 0; i < 7; ++i) {
        uint8_t* p = fn_pMessageBlock(a_ucOut);
        uint8_t r = eL0PCWin95IPXSend(uwFrom, p);
        EXPECT_EQ(r, i < 5 ? NETLIB_OK : NETLIB_BUSY) << i;
        // A refused block still belongs to the caller and is freed here; an accepted one is the
        // transport's. With seven tries, i = 5 and 6 take this path.
        if (r) NetLib_vFree(p);
    }
    t->pfnUpdate(t);
    EXPECT_EQ(eL0PCWin95IPXSend(uwFrom, fn_pMessageBlock(a_ucOut)), NETLIB_OK);
}
