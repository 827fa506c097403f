// The UDP transport: three machines on 127.0.0.1 to 127.0.0.3 find, join and
// talk to each other; ports are probed; malformed datagrams are dropped.
#include <gtest/gtest.h>

#include "loopback.h"
#include "machines.h"
#include "netns.h"

TEST(NetUdp, ThreeMachinesOnLoopbackAddressesFindJoinAndTalk)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir("netudp");
    fn_vRunThreeMachineScenario(dir, {"--transport", "udp"}, true);
}

TEST(NetUdp, AKilledMachineIsGivenUpAndTheOthersGoOn)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir("netudpdead");
    // The reliable message to the dead machine ends after its give-up time;
    // the living ones still talk, reliably and not.
    auto r = fn_a_stRunWithThirdKilled(dir, {"--transport", "udp"}, {}, {},
                                       {"giveup 1500", "send all rel after-death", "waitacks 1 10000",
                                        "pump 2000", "waitacks 1 0", "recv 1 10000", "send all once still-A"},
                                       {"recv 1 10000", "send all once still-B", "recvuntil still-A 10000"});
    fn_vExpectInOrder(r[0], {"players 3", "send 0", "acks 1 pending=0", "recv B still-B", "done"}, "A");
    // Tag 1: acknowledged by B, given up for C.
    EXPECT_NE(fn_szLineStarting(r[0], "end B 1 2"), "");
    EXPECT_NE(fn_szLineStarting(r[0], "end C 1 0"), "");
    fn_vExpectInOrder(r[1], {"players 3", "recv A after-death", "recv A still-A", "done"}, "B");
    fn_vDumpOnFailure(r);
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "netdefs.h"
#include "netheader.h"
#include "netmem.h"
#include "netudp.h"
#include "nettransport.h"
#include "win32_winsock.h"

namespace {
class NetUdpLocal : public LoopbackTest {
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(eL0PCWin95UDPInitProtocol(), 0);
    }
    void TearDown() override
    {
        if (m_bReady) vL0PCWin95UDPCloseProtocol();
        LoopbackTest::TearDown();
    }
    static uint8_t Receive(uint16_t uwChannel, uint16_t* p_uwFrom, std::string* p_szText)
    {
        uint8_t* m = nullptr;
        *p_uwFrom = uwChannel;
        uint8_t e = eL0PCWin95UDPReceive(p_uwFrom, &m);
        *p_szText = fn_szTakeText(m);
        return e;
    }
};
}  // namespace

TEST_F(NetUdpLocal, PortsAreProbedAndBoundOnTheLocalAddress)
{
    EXPECT_EQ(eL0PCWin95UDPTestPort(1023), NETLIB_BAD_PORT);
    EXPECT_EQ(eL0PCWin95UDPTestPort(1024), NETLIB_YES);
    {
        tdstHostPeer stTaken("127.0.0.1", 2024);
        EXPECT_EQ(eL0PCWin95UDPTestPort(2024), NETLIB_ADDRESS_IN_USE);
        EXPECT_EQ(eL0PCWin95UDPFindFreePort(), NETLIB_YES);  // 2025 is free
    }
    EXPECT_EQ(eL0PCWin95UDPAddPort(1023), NETLIB_BAD_PORT);
    EXPECT_EQ(eL0PCWin95UDPAddPortSym(1617, "10.0.0.300"), NETLIB_SOCKET_ERROR);
    EXPECT_EQ(eL0PCWin95UDPState(), NETLIB_NOT_READY);
    ASSERT_EQ(eL0PCWin95UDPAddPort(1617), NETLIB_OK);
    EXPECT_EQ(eL0PCWin95UDPIsPortBound(1617), NETLIB_YES);
    EXPECT_EQ(eL0PCWin95UDPTestPort(1617), NETLIB_ADDRESS_IN_USE);
    char a_cText[16];
    EXPECT_EQ(eL0PCWin95UDPGetLocalAddress(a_cText, sizeof a_cText), NETLIB_OK);
    EXPECT_STREQ(a_cText, "127.0.0.1");
    char a_cShort[5] = "xxxx";
    EXPECT_EQ(eL0PCWin95UDPGetLocalAddress(a_cShort, sizeof a_cShort), NETLIB_FAILED);
    EXPECT_EQ(std::string(a_cShort, 4), std::string(4, '\0'));
    // Closing keeps nothing bound; binding again starts channel 0 afresh.
    vL0PCWin95UDPClosePort(1617);
    EXPECT_EQ(eL0PCWin95UDPChannelStatus(0), NETLIB_CHANNEL_CLOSED);
    EXPECT_EQ(eL0PCWin95UDPAddPort(1617), NETLIB_OK);
    EXPECT_EQ(eL0PCWin95UDPChannelStatus(0), NETLIB_OK);
}

TEST_F(NetUdpLocal, DatagramsAreCheckedAndSortedIntoPeerChannels)
{
    ASSERT_EQ(eL0PCWin95UDPAddPort(1617), NETLIB_OK);
    tdstHostPeer x("127.0.0.2", 1617), y("127.0.0.3", 1617);
    std::vector<uint8_t> a_ucLong = fn_a_ucMessage("abc");
    a_ucLong.resize(a_ucLong.size() + 10);  // longer than its header says
    std::vector<uint8_t> a_ucShort = fn_a_ucMessage("abcdef");
    a_ucShort.resize(a_ucShort.size() - 2);
    std::vector<uint8_t> a_ucBadSum = fn_a_ucMessage("abc");
    a_ucBadSum[5] ^= 1;
    for (const auto& a : {a_ucLong, a_ucShort, a_ucBadSum, std::vector<uint8_t>{1, 2, 3}}) x.Send(a, 1617);
    x.Send(fn_a_ucMessage("first"), 1617);

    uint16_t uwFrom;
    std::string s;
    // The malformed datagrams are dropped, one per round.
    uint8_t e;
    for (int i = 0; i < 10 && (e = Receive(0, &uwFrom, &s)) == NETLIB_EMPTY; ++i) {
    }
    ASSERT_EQ(e, NETLIB_OK);
    EXPECT_EQ(s, "first");
    uint16_t uwX = uwFrom;
    EXPECT_NE(uwX, 0);
    EXPECT_EQ(ulL0PCWin95UDPChannelAddress(uwX), inet_addr("127.0.0.2"));
    EXPECT_EQ(Receive(0, &uwFrom, &s), NETLIB_EMPTY);

    // Our own broadcast comes back through the fan-out and is dropped; the
    // other peer on the list gets it.
    std::vector<uint8_t> a_ucOut = fn_a_ucMessage("to-all");
    ASSERT_EQ(eL0PCWin95UDPSend(0, fn_pMessageBlock(a_ucOut)), NETLIB_OK);
    EXPECT_EQ(x.Receive(), a_ucOut);
    EXPECT_EQ(Receive(0, &uwFrom, &s), NETLIB_EMPTY);

    // A known peer's message waits on its channel; a new peer's is handed
    // out on the broadcast channel with its own new channel.
    x.Send(fn_a_ucMessage("second"), 1617);
    y.Send(fn_a_ucMessage("from-y"), 1617);
    ASSERT_EQ(Receive(0, &uwFrom, &s), NETLIB_OK);
    EXPECT_EQ(s, "from-y");
    EXPECT_NE(uwFrom, uwX);
    EXPECT_EQ(eL0PCWin95UDPChannelStatus(uwFrom), NETLIB_OK);
    ASSERT_EQ(Receive(uwX, &uwFrom, &s), NETLIB_OK);
    EXPECT_EQ(s, "second");
    EXPECT_EQ(uwFrom, uwX);

    // Two sockets on one address are one channel.
    tdstHostPeer x2("127.0.0.2", 1700);
    x2.Send(fn_a_ucMessage("x-again"), 1617);
    ASSERT_EQ(Receive(uwX, &uwFrom, &s), NETLIB_OK);
    EXPECT_EQ(s, "x-again");
}
