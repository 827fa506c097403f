// The UDP transport: three machines on 127.0.0.1 to 127.0.0.3 find, join and
// talk to each other; ports are probed; malformed datagrams are dropped.
#include <gtest/gtest.h>

#include "machines.h"
#include "netns.h"

TEST(NetUdp, ThreeMachinesOnLoopbackAddressesFindJoinAndTalk)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir("netudp");
    fn_vRunThreeMachineScenario(dir, {"--transport", "udp"}, true);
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
// A finished level-1 message carrying the text, as bytes.
std::vector<uint8_t> fn_a_ucMessage(const std::string& szText)
{
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_USER, uint16_t(szText.size()), 254, 5);
    std::memcpy(NetMsg_pPayload(m), szText.data(), szText.size());
    NetLib_vFinishHeader(m);
    std::vector<uint8_t> a(m, m + NetMsg_ulTotal(m));
    NetLib_vFree(m);
    return a;
}

std::string fn_szText(uint8_t* m)
{
    std::string s(reinterpret_cast<char*>(NetMsg_pPayload(m)), NetMsg_uwSize(m));
    NetLib_vFree(m);
    return s;
}

// A host socket standing for another machine on 127.0.0.k.
struct tdstPeer {
    int fd = -1;
    explicit tdstPeer(const char* szAddress, uint16_t uwPort = 1617)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uwPort);
        inet_pton(AF_INET, szAddress, &a.sin_addr);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~tdstPeer() { close(fd); }
    void Send(const std::vector<uint8_t>& a_ucBytes) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(1617);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        sendto(fd, a_ucBytes.data(), a_ucBytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::vector<uint8_t> Receive() const
    {
        std::vector<uint8_t> a(2048);
        ssize_t n = recv(fd, a.data(), a.size(), MSG_DONTWAIT);
        a.resize(n < 0 ? 0 : size_t(n));
        return a;
    }
};

class NetUdpLocal : public ::testing::Test {
protected:
    void SetUp() override
    {
        DM_REQUIRE_NET_NAMESPACE();
        ASSERT_EQ(NetLib_eInitMemory(256 * 1024), 0);
        w32::fn_vSetWinsockLocalAddress(inet_addr("127.0.0.1"));
        uint32_t a_ulPeers[] = {inet_addr("127.0.0.1"), inet_addr("127.0.0.2")};
        w32::fn_vSetWinsockBroadcastPeers(a_ulPeers, 2);
        ASSERT_EQ(eL0PCWin95UDPInitProtocol(), 0);
        m_bStarted = true;
    }
    void TearDown() override
    {
        if (!m_bStarted) return;
        vL0PCWin95UDPCloseProtocol();
        NetLib_vCloseMemory();
    }
    // Everything the broadcast channel and the given peer channel hand out.
    static uint8_t Receive(uint16_t uwChannel, uint16_t* p_uwFrom, std::string* p_szText)
    {
        uint8_t* m = nullptr;
        *p_uwFrom = uwChannel;
        uint8_t e = eL0PCWin95UDPReceive(p_uwFrom, &m);
        *p_szText = m ? fn_szText(m) : "";
        return e;
    }
    bool m_bStarted = false;
};
}  // namespace

TEST_F(NetUdpLocal, PortsAreProbedAndBoundOnTheLocalAddress)
{
    EXPECT_EQ(eL0PCWin95UDPTestPort(1023), NETLIB_BAD_PORT);
    EXPECT_EQ(eL0PCWin95UDPTestPort(1024), NETLIB_YES);
    {
        tdstPeer stTaken("127.0.0.1", 2024);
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
    tdstPeer x("127.0.0.2"), y("127.0.0.3");
    std::vector<uint8_t> a_ucLong = fn_a_ucMessage("abc");
    a_ucLong.resize(a_ucLong.size() + 10);  // longer than its header says
    std::vector<uint8_t> a_ucShort = fn_a_ucMessage("abcdef");
    a_ucShort.resize(a_ucShort.size() - 2);
    std::vector<uint8_t> a_ucBadSum = fn_a_ucMessage("abc");
    a_ucBadSum[5] ^= 1;
    for (const auto& a : {a_ucLong, a_ucShort, a_ucBadSum, std::vector<uint8_t>{1, 2, 3}}) x.Send(a);
    x.Send(fn_a_ucMessage("first"));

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
    auto* m = static_cast<uint8_t*>(NetLib_pAlloc(a_ucOut.size()));
    std::memcpy(m, a_ucOut.data(), a_ucOut.size());
    ASSERT_EQ(eL0PCWin95UDPSend(0, m), NETLIB_OK);
    EXPECT_EQ(x.Receive(), a_ucOut);
    EXPECT_EQ(Receive(0, &uwFrom, &s), NETLIB_EMPTY);

    // A known peer's message waits on its channel; a new peer's is handed
    // out on the broadcast channel with its own new channel.
    x.Send(fn_a_ucMessage("second"));
    y.Send(fn_a_ucMessage("from-y"));
    ASSERT_EQ(Receive(0, &uwFrom, &s), NETLIB_OK);
    EXPECT_EQ(s, "from-y");
    EXPECT_NE(uwFrom, uwX);
    EXPECT_EQ(eL0PCWin95UDPChannelStatus(uwFrom), NETLIB_OK);
    ASSERT_EQ(Receive(uwX, &uwFrom, &s), NETLIB_OK);
    EXPECT_EQ(s, "second");
    EXPECT_EQ(uwFrom, uwX);

    // Two sockets on one address are one channel.
    tdstPeer x2("127.0.0.2", 1700);
    x2.Send(fn_a_ucMessage("x-again"));
    ASSERT_EQ(Receive(uwX, &uwFrom, &s), NETLIB_OK);
    EXPECT_EQ(s, "x-again");
}
