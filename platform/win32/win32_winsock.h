// platform/win32/win32_winsock.h — what callers of "Wsock32.dll" need: the
// Winsock 1.1 records, constants and error codes, and the signatures of the
// functions the built-in module exports by their plain names. Sockets are
// reached through GetProcAddress only, so nothing here clashes with the host's
// own socket names.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"

#include <cstdint>

// Fixes the binary interface between programs written for Winsock 1.1 and the built-in socket
// module. Records and constants carry the Windows layouts and values under a WS_ prefix, so code
// that includes the host's socket headers must convert between the two and cannot cast or pass
// them through. DM_WINSOCK_FUNCTIONS holds each function once as name, result and parameters, and
// a user expands it with its own X to make declarations or tables that stay in step. A program
// calls WSAStartup first, makes sockets next and reads failures through WSAGetLastError. The w32
// functions at the end set the addresses the module works with.
typedef UINT_PTR SOCKET;
// All bits set, because SOCKET is unsigned: a test such as s < 0 can't succeed, so a failed accept
// or socket has to be found by comparing with this value.
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int WS_AF_INET = 2;
// Host numbers differ for several of these constants. Linux uses 4 for the IPX family, so a family
// has to be translated by name on its way to a host call.
constexpr int WS_AF_IPX = 6;
constexpr int WS_SOCK_STREAM = 1;
constexpr int WS_SOCK_DGRAM = 2;
constexpr int WS_NSPROTO_IPX = 1000;
constexpr int WS_IPPROTO_TCP = 6;
constexpr int WS_TCP_NODELAY = 1;
// Levels and options need translating too: Linux has 1 for the socket level and 2 for
// SO_REUSEADDR, where Winsock has 0xFFFF and 4.
constexpr int WS_SOL_SOCKET = 0xFFFF;
constexpr int WS_SO_REUSEADDR = 0x0004;
constexpr int WS_SO_BROADCAST = 0x0020;
constexpr int WS_SO_SNDBUF = 0x1001;
constexpr int WS_SO_RCVBUF = 0x1002;
constexpr int WS_SO_ERROR = 0x1007;
constexpr int WS_MSG_PEEK = 2;
// The top bit of 0x8004667E is set, so in a 32-bit LONG the value is negative. The cast lets it
// compare equal to the cmd argument of ioctlsocket, which is a LONG as well.
constexpr LONG WS_FIONBIO = LONG(0x8004667Eu);
constexpr LONG WS_FIONREAD = 0x4004667F;
// Equal to WS_INADDR_BROADCAST, so an inet_addr result of this value can mean either text that
// didn't parse or the valid address 255.255.255.255.
constexpr uint32_t WS_INADDR_NONE = 0xFFFFFFFFu;
constexpr uint32_t WS_INADDR_BROADCAST = 0xFFFFFFFFu;
// Counts slots in WS_FD_SET, not the highest socket number: a set holds up to 64 sockets whatever
// their values are.
constexpr unsigned WS_FD_SETSIZE = 64;

// The socket codes follow the BSD numbering plus 10000, which is not the host's errno: a blocked
// call is 10035 here and 11 on Linux. The enum has int as its base and no name, so its values pass
// straight to WSASetLastError and compare with WSAGetLastError.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    // Name lookups report from a separate range starting at 11001, as their failures come from the
    // resolver and not from a socket.
    WSAHOST_NOT_FOUND = 11001,
    WSANO_DATA = 11004,
};

// Every multi-byte field of the addresses is in network order.
struct WS_IN_ADDR {
    uint32_t s_addr;
};
// Generic form that the calls take by pointer. The family in the first two bytes tells which
// concrete record follows, so it has to be read before the rest is interpreted.
struct WS_SOCKADDR {
    uint16_t sa_family;
    char sa_data[14];
};
struct WS_SOCKADDR_IN {
    int16_t sin_family;
    uint16_t sin_port;
    WS_IN_ADDR sin_addr;
    // Padding that brings the record to the 16 bytes of WS_SOCKADDR.
    char sin_zero[8];
};
struct WS_SOCKADDR_IPX {
    int16_t sa_family;
    // Held as bytes, which keeps the record's alignment at 2. A uint32_t here would add two bytes
    // of padding after the family and make the size 16.
    uint8_t sa_netnum[4];
    uint8_t sa_nodenum[6];
    // Has to be put into host order before k_uwIpxPortBase is added. Socket number 100 gives UDP
    // port 20100, and 45535 is the highest number whose port still fits in 16 bits.
    uint16_t sa_socket;
};
// Programs pass these sizes as namelen and addrlen, so the layouts must not drift: 2 + 2 + 4 + 8 =
// 16 and 2 + 4 + 6 + 2 = 14.
static_assert(sizeof(WS_SOCKADDR_IN) == 16 && sizeof(WS_SOCKADDR_IPX) == 14);

// A counted list of sockets, unlike the bit mask of the host's fd_set. Only the first fd_count
// entries mean anything, so membership is found by searching them, not by indexing with the
// socket.
struct WS_FD_SET {
    UINT fd_count;
    SOCKET fd_array[WS_FD_SETSIZE];
};
// LONG has 32 bits on Windows, while 64-bit Linux uses 64-bit fields in its timeval, so the two
// must be copied field by field. A wait of 1.5 seconds is 1 and 500000.
struct WS_TIMEVAL {
    LONG tv_sec;
    LONG tv_usec;
};
// The type and length are SHORT where the host's hostent has int, which shifts the layout. Both
// pointer lists end with a null entry.
struct WS_HOSTENT {
    char* h_name;
    char** h_aliases;
    SHORT h_addrtype;
    SHORT h_length;
    char** h_addr_list;
};
struct WS_SERVENT {
    char* s_name;
    char** s_aliases;
    // Carries the port in network order, as getservbyname does elsewhere, so it can go into
    // sin_port without swapping.
    SHORT s_port;
    char* s_proto;
};
struct WS_PROTOENT {
    char* p_name;
    char** p_aliases;
    SHORT p_proto;
};
// Filled in by WSAStartup. The two text arrays have fixed sizes, 256 and 128 characters plus the
// terminator, and the fields after them depend on those sizes.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;
typedef BOOL(WINAPI* WS_BLOCKINGHOOK)();

// The 48 functions, in the order the network library binds them.
#define DM_WINSOCK_FUNCTIONS(X)                                                                                        \
    X(accept, SOCKET, (SOCKET s, WS_SOCKADDR * addr, int* addrlen))                                                   \
    X(bind, int, (SOCKET s, const WS_SOCKADDR* name, int namelen))                                                    \
    X(closesocket, int, (SOCKET s))                                                                                    \
    X(connect, int, (SOCKET s, const WS_SOCKADDR* name, int namelen))                                                 \
    X(ioctlsocket, int, (SOCKET s, LONG cmd, ULONG * argp))                                                           \
    X(getpeername, int, (SOCKET s, WS_SOCKADDR * name, int* namelen))                                                 \
    X(getsockname, int, (SOCKET s, WS_SOCKADDR * name, int* namelen))                                                 \
    X(getsockopt, int, (SOCKET s, int level, int optname, char* optval, int* optlen))                                 \
    X(htonl, ULONG, (ULONG hostlong))                                                                                  \
    X(htons, USHORT, (USHORT hostshort))                                                                               \
    X(inet_addr, ULONG, (const char* cp))                                                                              \
    X(inet_ntoa, char*, (WS_IN_ADDR in))                                                                               \
    X(listen, int, (SOCKET s, int backlog))                                                                            \
    X(ntohl, ULONG, (ULONG netlong))                                                                                   \
    X(ntohs, USHORT, (USHORT netshort))                                                                                \
    X(recv, int, (SOCKET s, char* buf, int len, int flags))                                                           \
    X(recvfrom, int, (SOCKET s, char* buf, int len, int flags, WS_SOCKADDR* from, int* fromlen))                      \
    X(select, int, (int nfds, WS_FD_SET * readfds, WS_FD_SET * writefds, WS_FD_SET * exceptfds,                       \
                    const WS_TIMEVAL* timeout))                                                                        \
    X(send, int, (SOCKET s, const char* buf, int len, int flags))                                                     \
    X(sendto, int, (SOCKET s, const char* buf, int len, int flags, const WS_SOCKADDR* to, int tolen))                 \
    X(setsockopt, int, (SOCKET s, int level, int optname, const char* optval, int optlen))                            \
    X(shutdown, int, (SOCKET s, int how))                                                                              \
    X(socket, SOCKET, (int af, int type, int protocol))                                                                \
    X(gethostbyaddr, WS_HOSTENT*, (const char* addr, int len, int type))                                              \
    X(gethostbyname, WS_HOSTENT*, (const char* name))                                                                  \
    X(gethostname, int, (char* name, int namelen))                                                                     \
    X(getservbyport, WS_SERVENT*, (int port, const char* proto))                                                      \
    X(getservbyname, WS_SERVENT*, (const char* name, const char* proto))                                              \
    X(getprotobynumber, WS_PROTOENT*, (int proto))                                                                     \
    X(getprotobyname, WS_PROTOENT*, (const char* name))                                                                \
    X(WSAStartup, int, (WORD wVersionRequired, LPWSADATA lpWSAData))                                                   \
    X(WSACleanup, int, ())                                                                                             \
    X(WSASetLastError, void, (int iError))                                                                             \
    X(WSAGetLastError, int, ())                                                                                        \
    X(WSAIsBlocking, BOOL, ())                                                                                         \
    X(WSAUnhookBlockingHook, int, ())                                                                                  \
    X(WSASetBlockingHook, WS_BLOCKINGHOOK, (WS_BLOCKINGHOOK lpBlockFunc))                                              \
    X(WSACancelBlockingCall, int, ())                                                                                  \
    X(WSAAsyncGetServByName, HANDLE, (HWND hWnd, UINT wMsg, const char* name, const char* proto, char* buf, int buflen)) \
    X(WSAAsyncGetServByPort, HANDLE, (HWND hWnd, UINT wMsg, int port, const char* proto, char* buf, int buflen))       \
    X(WSAAsyncGetProtoByName, HANDLE, (HWND hWnd, UINT wMsg, const char* name, char* buf, int buflen))                \
    X(WSAAsyncGetProtoByNumber, HANDLE, (HWND hWnd, UINT wMsg, int number, char* buf, int buflen))                    \
    X(WSAAsyncGetHostByName, HANDLE, (HWND hWnd, UINT wMsg, const char* name, char* buf, int buflen))                 \
    X(WSAAsyncGetHostByAddr, HANDLE, (HWND hWnd, UINT wMsg, const char* addr, int len, int type, char* buf, int buflen)) \
    X(WSACancelAsyncRequest, int, (HANDLE hAsyncTaskHandle))                                                           \
    X(WSAAsyncSelect, int, (SOCKET s, HWND hWnd, UINT wMsg, LONG lEvent))                                             \
    X(WSARecvEx, int, (SOCKET s, char* buf, int len, int* flags))                                                     \
    X(__WSAFDIsSet, int, (SOCKET fd, WS_FD_SET * set))

namespace w32 {
// Which address this process answers as its own (dotted text, network
// order), and the loopback peers a broadcast reaches. Read from the
// environment on first use: DASHMOOR_NET_ADDRESS, DASHMOOR_NET_PEERS
// (comma-separated dotted addresses). Tests may set them directly.
void fn_vSetWinsockLocalAddress(uint32_t ulNetOrder);
// Binary counterpart of DASHMOOR_NET_PEERS: the list carries no end marker, so its length is
// passed beside it.
void fn_vSetWinsockBroadcastPeers(const uint32_t* a_ulNetOrder, size_t ulCount);
// IPX socket number n travels as UDP port k_uwIpxPortBase + n.
constexpr uint16_t k_uwIpxPortBase = 20000;
} // namespace w32

#pragma GCC visibility pop
