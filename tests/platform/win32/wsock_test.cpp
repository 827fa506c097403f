// The built-in "Wsock32.dll": bound by name, address text, the process's own
// address, port conflicts and IPX addresses carried as UDP. Nothing is sent.
#include <gtest/gtest.h>

#include <cstring>

#include "win32_module.h"
#include "win32_types.h"
#include "win32_winsock.h"

namespace {
// Loads the socket library by name and calls it only through a table of function pointers. One
// macro list is expanded twice, to declare the fields and to bind them, so both follow the same
// names and signatures. The fixture starts the library before each test and afterwards cleans up
// and unloads it. The tests set the process's local address before they look up names or bind
// sockets, since the expected addresses derive from it.
struct tdstWs {
#define DM_WS_TEST_FIELD(name, ret, args) ret(WINAPI* name) args = nullptr;
    DM_WINSOCK_FUNCTIONS(DM_WS_TEST_FIELD)
#undef DM_WS_TEST_FIELD
};

class WinsockModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h = LoadLibraryA("WSOCK32");
        ASSERT_NE(m_h, nullptr);
// The list entry's name, turned into text, is the export looked up. The first missing export ends
// SetUp and leaves the later pointers null.
#define DM_WS_TEST_BIND(name, ret, args)                                           \
    ws.name = reinterpret_cast<ret(WINAPI*) args>(GetProcAddress(m_h, #name));     \
    ASSERT_NE(ws.name, nullptr) << #name;
        DM_WINSOCK_FUNCTIONS(DM_WS_TEST_BIND)
#undef DM_WS_TEST_BIND
        WSADATA d;
        ASSERT_EQ(ws.WSAStartup(0x0101, &d), 0);
        EXPECT_EQ(d.wVersion, 0x0101);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, hence both tests for null. Cleanup comes before
        // FreeLibrary because its pointer leads into the library.
        if (ws.WSACleanup) ws.WSACleanup();
        if (m_h) FreeLibrary(m_h);
    }
    HMODULE m_h = nullptr;
    tdstWs ws;
};
}  // namespace

TEST_F(WinsockModule, AddressTextAndTheProcesssOwnAddress)
{
    struct {
        const char* sz;
        uint32_t ul;  // network order, as the bytes read
    } k_a[] = {{"127.0.0.2", 0x0200007Fu}, {"10.0.0.300", 0xFFFFFFFFu}, {"1.2.3", 0xFFFFFFFFu},
               {"1.2.3.4.5", 0xFFFFFFFFu}, {" 1.2.3.4", 0xFFFFFFFFu}, {"0.0.0.0", 0u}};
    for (const auto& c : k_a) EXPECT_EQ(ws.inet_addr(c.sz), c.ul) << c.sz;
    WS_IN_ADDR a{0x0300007Fu};
    EXPECT_STREQ(ws.inet_ntoa(a), "127.0.0.3");

    w32::fn_vSetWinsockLocalAddress(0x0200007Fu);
    char a_cName[80];
    ASSERT_EQ(ws.gethostname(a_cName, sizeof a_cName), 0);
    WS_HOSTENT* h = ws.gethostbyname(a_cName);
    ASSERT_NE(h, nullptr);
    uint32_t ul;
    std::memcpy(&ul, h->h_addr_list[0], 4);
    EXPECT_EQ(ul, 0x0200007Fu);
    EXPECT_EQ(ws.gethostbyname("some.other.host"), nullptr);
    // The error is read directly after the failing call, before another call can replace it.
    EXPECT_EQ(ws.WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(ws.closesocket(12345), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(ws.socket(17, WS_SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(WinsockModule, PortsInUseAndIpxAddressesOverUdp)
{
    w32::fn_vSetWinsockLocalAddress(0x0100007Fu);
    SOCKET a = ws.socket(WS_AF_INET, WS_SOCK_DGRAM, 0), b = ws.socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    WS_SOCKADDR_IN sa{};
    sa.sin_family = WS_AF_INET;
    // Port 0 asks for a free port, so the test does not depend on a fixed one.
    sa.sin_port = ws.htons(0);
    ASSERT_EQ(ws.bind(a, reinterpret_cast<WS_SOCKADDR*>(&sa), sizeof sa), 0);
    int n = sizeof sa;
    // Overwrites sa with the address and port a really got; binding b to the same sa must
    // therefore collide.
    ASSERT_EQ(ws.getsockname(a, reinterpret_cast<WS_SOCKADDR*>(&sa), &n), 0);
    EXPECT_EQ(sa.sin_addr.s_addr, 0x0100007Fu);  // "any" is this process's address
    EXPECT_EQ(ws.bind(b, reinterpret_cast<WS_SOCKADDR*>(&sa), sizeof sa), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEADDRINUSE);
    ws.closesocket(a);
    ws.closesocket(b);

    SOCKET x = ws.socket(WS_AF_IPX, WS_SOCK_DGRAM, WS_NSPROTO_IPX);
    ASSERT_NE(x, INVALID_SOCKET);
    WS_SOCKADDR_IPX ia{};
    ia.sa_family = WS_AF_IPX;
    ia.sa_socket = 0;  // any free number
    ASSERT_EQ(ws.bind(x, reinterpret_cast<WS_SOCKADDR*>(&ia), sizeof ia), 0);
    WS_SOCKADDR_IPX got{};
    n = sizeof got;
    ASSERT_EQ(ws.getsockname(x, reinterpret_cast<WS_SOCKADDR*>(&got), &n), 0);
    const uint8_t k_a_ucNode[6] = {127, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(got.sa_nodenum, k_a_ucNode, 6), 0);
    EXPECT_NE(got.sa_socket, 0);
    ws.closesocket(x);
}
