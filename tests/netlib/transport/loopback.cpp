// tests/netlib/transport/loopback.cpp — in-process loopback helpers.
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "netheader.h"
#include "netmem.h"
#include "netns.h"
#include "win32_winsock.h"

// The text may hold at most 65535 bytes, since its size is passed as 16 bits. The library block is
// freed after copying, so the caller owns plain bytes.
std::vector<uint8_t> fn_a_ucMessage(const std::string& szText)
{
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_USER, uint16_t(szText.size()), 254, 5);
    std::memcpy(NetMsg_pPayload(m), szText.data(), szText.size());
    NetLib_vFinishHeader(m);
    std::vector<uint8_t> a(m, m + NetMsg_ulTotal(m));
    NetLib_vFree(m);
    return a;
}

uint8_t* fn_pMessageBlock(const std::vector<uint8_t>& a_ucBytes)
{
    auto* p = static_cast<uint8_t*>(NetLib_pAlloc(a_ucBytes.size()));
    std::memcpy(p, a_ucBytes.data(), a_ucBytes.size());
    return p;
}

// Null gives "", so a missing message and an empty payload look the same to the caller.
std::string fn_szTakeText(uint8_t* m)
{
    if (!m) return "";
    std::string s(reinterpret_cast<char*>(NetMsg_pPayload(m)), NetMsg_uwSize(m));
    NetLib_vFree(m);
    return s;
}

// Binding to one address makes it the source that the process under test sees. A failed bind fails
// the test but does not stop it.
tdstHostPeer::tdstHostPeer(const char* szAddress, uint16_t uwPort)
{
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uwPort);
    inet_pton(AF_INET, szAddress, &a.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
}

tdstHostPeer::~tdstHostPeer() { close(fd); }

void tdstHostPeer::Send(const std::vector<uint8_t>& a_ucBytes, uint16_t uwPort) const
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uwPort);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    sendto(fd, a_ucBytes.data(), a_ucBytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// Does not wait: an empty result means nothing was there to read. Datagrams longer than 2048 bytes
// are cut.
std::vector<uint8_t> tdstHostPeer::Receive() const
{
    std::vector<uint8_t> a(2048);
    ssize_t n = recv(fd, a.data(), a.size(), MSG_DONTWAIT);
    a.resize(n < 0 ? 0 : size_t(n));
    return a;
}

void LoopbackTest::SetUp()
{
    DM_REQUIRE_NET_NAMESPACE();
    ASSERT_EQ(NetLib_eInitMemory(256 * 1024), 0);
    w32::fn_vSetWinsockLocalAddress(inet_addr("127.0.0.1"));
    uint32_t a_ulPeers[] = {inet_addr("127.0.0.1"), inet_addr("127.0.0.2")};
    w32::fn_vSetWinsockBroadcastPeers(a_ulPeers, 2);
    // Set last, because GoogleTest calls TearDown even when the assertion above ends SetUp early,
    // and library memory that was not set up must not be closed.
    m_bReady = true;
}

void LoopbackTest::TearDown()
{
    if (m_bReady) NetLib_vCloseMemory();
}
