// platform/win32/wsock.cpp — the built-in "Wsock32.dll": Winsock 1.1 over the
// host's sockets. A socket is its host descriptor. Each process answers one
// configurable address as its own, so several game processes can share one
// host on 127.0.0.x; a broadcast goes to a configured list of peers instead
// of the wire. IPX sockets are carried as UDP: node = IPv4 address + 00 00,
// socket number n = UDP port 20000 + n, node FF x 6 = every peer.
#include "win32_winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "exports.h"
#include "win32_module.h"

namespace {
// Serves Winsock calls by translating sockets, addresses, options and error codes to the host's
// and back. ws_socket and ws_accept record a descriptor's family in g_mapFamilies, ws_closesocket
// removes it, and the family decides which address layout fn_bToHost and fn_iFromHost use.
// Failures pass through fn_iFail into the last-error value that ws_WSAGetLastError reads. One
// mutex guards the map, the address settings and the startup count; it is not recursive, so
// fn_iFamily, fn_ulLocal and fn_a_ulPeers must not be called while it is held. A static object at
// the end registers the export table.
std::mutex g_mWinsock;
// Doubles as the list of descriptors this module owns: one that is missing here is answered with
// WSAENOTSOCK by the calls that look it up.
std::unordered_map<int, int> g_mapFamilies;  // descriptor -> Winsock family
bool g_bConfigRead = false;
// Stays 0 until fn_vReadConfig has run, so read it through fn_ulLocal.
uint32_t g_ulLocal = 0;                      // network order
std::vector<uint32_t> g_a_ulPeers;           // network order
int g_iStartups = 0;

uint32_t fn_ulParse(const std::string& s)
{
    in_addr a{};
    return inet_pton(AF_INET, s.c_str(), &a) == 1 ? a.s_addr : 0;
}

uint32_t fn_ulFirstHostAddress()
{
    uint32_t ulFound = htonl(INADDR_LOOPBACK);
    ifaddrs* p_stList = nullptr;
    if (getifaddrs(&p_stList) != 0) return ulFound;
    // An interface can be listed without an address, so ifa_addr is tested before its family is
    // read.
    for (ifaddrs* p = p_stList; p; p = p->ifa_next)
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_INET) {
            uint32_t a = reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr;
            if ((ntohl(a) >> 24) != 127) {
                ulFound = a;
                break;
            }
        }
    freeifaddrs(p_stList);
    return ulFound;
}

// Under g_mWinsock.
void fn_vReadConfig()
{
    // The environment is read once per process. A second pass would append the peers again and
    // undo an address set through fn_vSetWinsockLocalAddress.
    if (g_bConfigRead) return;
    g_bConfigRead = true;
    const char* szAddress = std::getenv("DASHMOOR_NET_ADDRESS");
    g_ulLocal = szAddress ? fn_ulParse(szAddress) : 0;
    // An unset, malformed or all-zero DASHMOOR_NET_ADDRESS ends up here and takes the host's
    // address.
    if (!g_ulLocal) g_ulLocal = fn_ulFirstHostAddress();
    if (const char* szPeers = std::getenv("DASHMOOR_NET_PEERS")) {
        std::string s = szPeers;
        size_t i = 0;
        while (i <= s.size()) {
            size_t j = s.find(',', i);
            if (j == std::string::npos) j = s.size();
            if (uint32_t a = fn_ulParse(s.substr(i, j - i))) g_a_ulPeers.push_back(a);
            i = j + 1;
        }
    }
}

uint32_t fn_ulLocal()
{
    std::lock_guard<std::mutex> l(g_mWinsock);
    fn_vReadConfig();
    return g_ulLocal;
}

// Hands out a copy, so ws_sendto can walk the peers without holding the lock during its sends.
std::vector<uint32_t> fn_a_ulPeers()
{
    std::lock_guard<std::mutex> l(g_mWinsock);
    fn_vReadConfig();
    return g_a_ulPeers;
}

// Returns -1 for a descriptor that is not registered; callers use that as their validity test
// before touching the host socket.
int fn_iFamily(SOCKET s)
{
    std::lock_guard<std::mutex> l(g_mWinsock);
    auto it = g_mapFamilies.find(int(s));
    return it == g_mapFamilies.end() ? -1 : it->second;
}

// Several host codes fold into one Winsock code, and unlisted ones become WSAEINVAL. That includes
// 0, so this must be called only with a real error.
int fn_iWsaError(int e)
{
    switch (e) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // A non-blocking connect in progress is EINPROGRESS on the host but WSAEWOULDBLOCK in Winsock,
    // hence the shared case.
    case EAGAIN: case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    // EPIPE appears because sends suppress SIGPIPE; the program sees it as a reset connection.
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Records the Winsock code and returns SOCKET_ERROR, so int functions can fail in one statement.
// Functions returning a SOCKET or a pointer call it only for the recorded code and return their
// own failure value.
int fn_iFail(int iWsa)
{
    SetLastError(DWORD(iWsa));
    return SOCKET_ERROR;
}
// Must directly follow the failed host call, since any call in between may overwrite errno.
int fn_iFailErrno() { return fn_iFail(fn_iWsaError(errno)); }

// Winsock address -> host address. An IPX node carries the IPv4 address.
bool fn_bToHost(int iFamily, const WS_SOCKADDR* p, int n, sockaddr_in& out, bool& bAllPeers)
{
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    bAllPeers = false;
    if (!p) return false;
    if (iFamily == WS_AF_IPX) {
        if (n < int(sizeof(WS_SOCKADDR_IPX))) return false;
        WS_SOCKADDR_IPX a;
        // Copied rather than cast, so the caller's buffer needs no particular alignment.
        std::memcpy(&a, p, sizeof a);
        static const uint8_t k_a_ucAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        bAllPeers = std::memcmp(a.sa_nodenum, k_a_ucAll, 6) == 0;
        std::memcpy(&out.sin_addr.s_addr, a.sa_nodenum, 4);
        // With the base of 20000, IPX socket 1234 becomes UDP port 21234. The sum is held in 32
        // bits so that overflow can be seen: 45535 still maps to 65535, while 45536 is refused.
        uint32_t ulPort = w32::k_uwIpxPortBase + ntohs(a.sa_socket);
        if (ulPort > 0xFFFF) return false;
        out.sin_port = htons(uint16_t(ulPort));
        return true;
    }
    if (n < int(sizeof(WS_SOCKADDR_IN))) return false;
    WS_SOCKADDR_IN a;
    std::memcpy(&a, p, sizeof a);
    if (a.sin_family != WS_AF_INET) return false;
    // Port and address are in network order on both sides, so they are copied without swapping.
    out.sin_port = a.sin_port;
    out.sin_addr.s_addr = a.sin_addr.s_addr;
    bAllPeers = a.sin_addr.s_addr == WS_INADDR_BROADCAST;
    return true;
}

// The reverse of fn_bToHost. A missing buffer or length means the caller does not want the address
// and counts as success; a buffer that is too short gives WSAEFAULT and is left untouched.
int fn_iFromHost(int iFamily, const sockaddr_in& in, WS_SOCKADDR* p, int* n)
{
    if (!p || !n) return 0;
    if (iFamily == WS_AF_IPX) {
        if (*n < int(sizeof(WS_SOCKADDR_IPX))) return fn_iFail(WSAEFAULT);
        // Zeroing the structure supplies the two zero bytes that follow the IPv4 address in the
        // node number.
        WS_SOCKADDR_IPX a{};
        a.sa_family = WS_AF_IPX;
        std::memcpy(a.sa_nodenum, &in.sin_addr.s_addr, 4);
        // Undoes the port offset: UDP port 21234 is reported as IPX socket 1234.
        a.sa_socket = htons(uint16_t(ntohs(in.sin_port) - w32::k_uwIpxPortBase));
        std::memcpy(p, &a, sizeof a);
        *n = sizeof a;
        return 0;
    }
    if (*n < int(sizeof(WS_SOCKADDR_IN))) return fn_iFail(WSAEFAULT);
    WS_SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_port = in.sin_port;
    a.sin_addr.s_addr = in.sin_addr.s_addr;
    std::memcpy(p, &a, sizeof a);
    *n = sizeof a;
    return 0;
}

// Accepts IP datagram and stream sockets and IPX datagram sockets; an IPX socket is an ordinary
// UDP socket whose map entry says IPX. Any other type or protocol of a known family gives
// WSAEPROTONOSUPPORT, an unknown family WSAEAFNOSUPPORT.
SOCKET ws_socket(int af, int type, int protocol)
{
    int iType, iProto = 0;
    if (af == WS_AF_INET && type == WS_SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) iType = SOCK_DGRAM;
    else if (af == WS_AF_INET && type == WS_SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)) iType = SOCK_STREAM;
    else if (af == WS_AF_IPX && type == WS_SOCK_DGRAM && protocol == WS_NSPROTO_IPX) iType = SOCK_DGRAM;
    else {
        SetLastError(af == WS_AF_INET || af == WS_AF_IPX ? WSAEPROTONOSUPPORT : WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    // iProto stays 0, which lets the host pick UDP or TCP from the type. SOCK_CLOEXEC keeps the
    // descriptor from leaking into programs this process executes.
    int fd = ::socket(AF_INET, iType | SOCK_CLOEXEC, iProto);
    if (fd < 0) {
        fn_iFailErrno();
        return INVALID_SOCKET;
    }
    std::lock_guard<std::mutex> l(g_mWinsock);
    g_mapFamilies[fd] = af;
    return SOCKET(fd);
}

int ws_closesocket(SOCKET s)
{
    {
        std::lock_guard<std::mutex> l(g_mWinsock);
        // The entry goes before the descriptor is closed. The host may reuse the number at once,
        // and erasing afterwards could remove the entry of a socket another thread has just
        // opened. A second close of the same socket stops here with WSAENOTSOCK.
        if (!g_mapFamilies.erase(int(s))) return fn_iFail(WSAENOTSOCK);
    }
    return ::close(int(s)) == 0 ? 0 : fn_iFailErrno();
}

// Binds to one address instead of all interfaces, which lets processes with different local
// addresses use the same port on one host.
int ws_bind(SOCKET s, const WS_SOCKADDR* name, int namelen)
{
    int iFamily = fn_iFamily(s);
    if (iFamily < 0) return fn_iFail(WSAENOTSOCK);
    sockaddr_in a;
    bool bAll;
    if (!fn_bToHost(iFamily, name, namelen, a, bAll)) return fn_iFail(WSAEFAULT);
    // "Any address" and an IPX node 0 mean this process's own address.
    if (a.sin_addr.s_addr == 0) a.sin_addr.s_addr = fn_ulLocal();
    // IPX socket 0 asks for any free number, but the mapping turned it into the base port itself.
    // Port 0 makes the host choose; ws_getsockname then reports the choice less the base.
    if (iFamily == WS_AF_IPX && a.sin_port == htons(w32::k_uwIpxPortBase)) a.sin_port = 0;
    return ::bind(int(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : fn_iFailErrno();
}

int ws_connect(SOCKET s, const WS_SOCKADDR* name, int namelen)
{
    int iFamily = fn_iFamily(s);
    if (iFamily < 0) return fn_iFail(WSAENOTSOCK);
    sockaddr_in a;
    bool bAll;
    if (!fn_bToHost(iFamily, name, namelen, a, bAll)) return fn_iFail(WSAEFAULT);
    return ::connect(int(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : fn_iFailErrno();
}

SOCKET ws_accept(SOCKET s, WS_SOCKADDR* addr, int* addrlen)
{
    int iFamily = fn_iFamily(s);
    if (iFamily < 0) {
        fn_iFail(WSAENOTSOCK);
        return INVALID_SOCKET;
    }
    sockaddr_in a{};
    socklen_t n = sizeof a;
    int fd = ::accept4(int(s), reinterpret_cast<sockaddr*>(&a), &n, SOCK_CLOEXEC);
    if (fd < 0) {
        fn_iFailErrno();
        return INVALID_SOCKET;
    }
    {
        std::lock_guard<std::mutex> l(g_mWinsock);
        // The accepted descriptor is new to the map and takes the listener's family; without this
        // entry later calls on it would fail with WSAENOTSOCK.
        g_mapFamilies[fd] = iFamily;
    }
    // The result is not checked: if the address does not fit the caller's buffer, the accepted
    // connection is still returned.
    fn_iFromHost(iFamily, a, addr, addrlen);
    return SOCKET(fd);
}

int ws_listen(SOCKET s, int backlog) { return ::listen(int(s), backlog) == 0 ? 0 : fn_iFailErrno(); }

int ws_ioctlsocket(SOCKET s, LONG cmd, ULONG* argp)
{
    if (fn_iFamily(s) < 0) return fn_iFail(WSAENOTSOCK);
    if (!argp) return fn_iFail(WSAEFAULT);
    if (cmd == WS_FIONBIO) {
        // The current flags are read first so that only O_NONBLOCK changes. A non-zero argument
        // switches to non-blocking, zero back to blocking.
        int f = fcntl(int(s), F_GETFL);
        if (f < 0 || fcntl(int(s), F_SETFL, *argp ? f | O_NONBLOCK : f & ~O_NONBLOCK) < 0) return fn_iFailErrno();
        return 0;
    }
    if (cmd == WS_FIONREAD) {
        // The host answers the size of the next datagram on a datagram socket.
        int n = 0;
        if (::ioctl(int(s), FIONREAD, &n) < 0) return fn_iFailErrno();
        *argp = ULONG(n);
        return 0;
    }
    return fn_iFail(WSAEINVAL);
}

// Shared by the peer and local name calls. The host is asked before the output pointers are
// checked, so an unconnected socket reports WSAENOTCONN even when name is null.
int fn_iName(SOCKET s, WS_SOCKADDR* name, int* namelen, bool bPeer)
{
    int iFamily = fn_iFamily(s);
    if (iFamily < 0) return fn_iFail(WSAENOTSOCK);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    int r = bPeer ? ::getpeername(int(s), reinterpret_cast<sockaddr*>(&a), &n)
                  : ::getsockname(int(s), reinterpret_cast<sockaddr*>(&a), &n);
    if (r != 0) return fn_iFailErrno();
    if (!name || !namelen) return fn_iFail(WSAEFAULT);
    return fn_iFromHost(iFamily, a, name, namelen);
}
int ws_getpeername(SOCKET s, WS_SOCKADDR* name, int* namelen) { return fn_iName(s, name, namelen, true); }
int ws_getsockname(SOCKET s, WS_SOCKADDR* name, int* namelen) { return fn_iName(s, name, namelen, false); }

// Maps a Winsock option to the host's level and name. The outputs are set only when it returns
// true, so callers must test the result before reading them.
bool fn_bOption(int level, int optname, int& iLevel, int& iName)
{
    if (level == WS_SOL_SOCKET) {
        iLevel = SOL_SOCKET;
        switch (optname) {
        case WS_SO_BROADCAST: iName = SO_BROADCAST; return true;
        case WS_SO_REUSEADDR: iName = SO_REUSEADDR; return true;
        case WS_SO_SNDBUF: iName = SO_SNDBUF; return true;
        case WS_SO_RCVBUF: iName = SO_RCVBUF; return true;
        case WS_SO_ERROR: iName = SO_ERROR; return true;
        default: return false;
        }
    }
    if (level == WS_IPPROTO_TCP && optname == WS_TCP_NODELAY) {
        iLevel = IPPROTO_TCP;
        iName = TCP_NODELAY;
        return true;
    }
    return false;
}

int ws_setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
{
    if (fn_iFamily(s) < 0) return fn_iFail(WSAENOTSOCK);
    int iLevel, iName;
    // SO_ERROR can be read but not set, so it is refused here although fn_bOption knows it.
    if (!fn_bOption(level, optname, iLevel, iName) || iName == SO_ERROR) return fn_iFail(WSAEINVAL);
    if (!optval || optlen < 1) return fn_iFail(WSAEFAULT);
    int v = 0;
    // Options may be passed in fewer than four bytes. v starts at 0, so on a little-endian host a
    // single byte 1 reads as 1; bytes beyond the fourth are ignored.
    std::memcpy(&v, optval, size_t(optlen < 4 ? optlen : 4));
    // Windows counts payload bytes in a socket buffer, the host whole packets
    // with their bookkeeping: scale so a buffer holds about as many messages.
    if ((iName == SO_SNDBUF || iName == SO_RCVBUF) && v > 0 && v < (1 << 20)) v *= 16;
    return ::setsockopt(int(s), iLevel, iName, &v, sizeof v) == 0 ? 0 : fn_iFailErrno();
}

int ws_getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen)
{
    if (fn_iFamily(s) < 0) return fn_iFail(WSAENOTSOCK);
    int iLevel, iName;
    if (!fn_bOption(level, optname, iLevel, iName)) return fn_iFail(WSAEINVAL);
    if (!optval || !optlen || *optlen < 4) return fn_iFail(WSAEFAULT);
    int v = 0;
    socklen_t n = sizeof v;
    if (::getsockopt(int(s), iLevel, iName, &v, &n) != 0) return fn_iFailErrno();
    // The pending error is a host code and needs translating, for example after a non-blocking
    // connect. Zero means no error and must skip the translation, which would turn it into
    // WSAEINVAL.
    if (iName == SO_ERROR && v) v = fn_iWsaError(v);
    std::memcpy(optval, &v, 4);
    *optlen = 4;
    return 0;
}

ULONG ws_htonl(ULONG v) { return htonl(v); }
USHORT ws_htons(USHORT v) { return htons(v); }
ULONG ws_ntohl(ULONG v) { return ntohl(v); }
USHORT ws_ntohs(USHORT v) { return ntohs(v); }

// Four dotted decimal parts, each 0-255; anything else is no address.
ULONG ws_inet_addr(const char* cp)
{
    if (!cp) return WS_INADDR_NONE;
    uint32_t a_ul[4];
    int k = 0;
    const char* p = cp;
    while (k < 4) {
        if (*p < '0' || *p > '9') return WS_INADDR_NONE;
        uint32_t v = 0;
        int iDigits = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + uint32_t(*p++ - '0');
            // The limit of three digits also keeps v from overflowing. Leading zeros do not mean
            // octal: "010" is 10.
            if (++iDigits > 3) return WS_INADDR_NONE;
        }
        if (v > 255) return WS_INADDR_NONE;
        a_ul[k++] = v;
        // A dot is required after the first three parts only; after the fourth, p stays put so
        // that the check below can reject trailing text.
        if (k < 4 && *p++ != '.') return WS_INADDR_NONE;
    }
    if (*p) return WS_INADDR_NONE;
    return htonl((a_ul[0] << 24) | (a_ul[1] << 16) | (a_ul[2] << 8) | a_ul[3]);
}

char* ws_inet_ntoa(WS_IN_ADDR in)
{
    static thread_local char s_a_cText[16];
    // Network order puts the first octet at the lowest address, so the bytes print in order on any
    // host.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&in.s_addr);
    std::snprintf(s_a_cText, sizeof s_a_cText, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return s_a_cText;
}

// Common to ws_recv, ws_recvfrom and ws_WSARecvEx. WS_MSG_PEEK is the one flag carried over to the
// host; p_stFrom may be null when the sender is not wanted.
int fn_iRecv(SOCKET s, char* buf, int len, int flags, sockaddr_in* p_stFrom)
{
    if (fn_iFamily(s) < 0) return fn_iFail(WSAENOTSOCK);
    // A negative length must be stopped before the cast to size_t, where it would become a huge
    // count. A null buffer is accepted only with length 0.
    if (len < 0 || (!buf && len)) return fn_iFail(WSAEFAULT);
    int iFlags = (flags & WS_MSG_PEEK) ? MSG_PEEK : 0;
    int iType = 0;
    socklen_t n = sizeof iType;
    ::getsockopt(int(s), SOL_SOCKET, SO_TYPE, &iType, &n);
    // MSG_TRUNC makes the host return a datagram's full length: 600 bytes arriving for a 512-byte
    // buffer return 600, which exposes the loss. It is kept off stream sockets, where Linux TCP
    // would discard the data instead of delivering it.
    if (iType == SOCK_DGRAM) iFlags |= MSG_TRUNC;
    socklen_t ulFrom = sizeof(sockaddr_in);
    ssize_t r = ::recvfrom(int(s), buf, size_t(len), iFlags, reinterpret_cast<sockaddr*>(p_stFrom),
                           p_stFrom ? &ulFrom : nullptr);
    if (r < 0) return fn_iFailErrno();
    // A datagram longer than the buffer: the buffer is filled and the rest is
    // lost (unless peeking), and the caller is told.
    if (iType == SOCK_DGRAM && r > len) return fn_iFail(WSAEMSGSIZE);
    return int(r);
}

int ws_recv(SOCKET s, char* buf, int len, int flags) { return fn_iRecv(s, buf, len, flags, nullptr); }

int ws_recvfrom(SOCKET s, char* buf, int len, int flags, WS_SOCKADDR* from, int* fromlen)
{
    sockaddr_in a{};
    int r = fn_iRecv(s, buf, len, flags, &a);
    if (from && fromlen) {
        // The sender's address is written even after a failure, because an oversized datagram
        // still has one. Converting it can record a new error, so the receive error is saved and
        // put back.
        int iSaved = int(GetLastError());
        fn_iFromHost(fn_iFamily(s), a, from, fromlen);
        if (r == SOCKET_ERROR) SetLastError(DWORD(iSaved));
    }
    return r;
}

int ws_send(SOCKET s, const char* buf, int len, int flags)
{
    (void)flags;
    if (fn_iFamily(s) < 0) return fn_iFail(WSAENOTSOCK);
    if (len < 0 || (!buf && len)) return fn_iFail(WSAEFAULT);
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process.
    ssize_t r = ::send(int(s), buf, size_t(len), MSG_NOSIGNAL);
    return r < 0 ? fn_iFailErrno() : int(r);
}

int ws_sendto(SOCKET s, const char* buf, int len, int flags, const WS_SOCKADDR* to, int tolen)
{
    (void)flags;
    int iFamily = fn_iFamily(s);
    if (iFamily < 0) return fn_iFail(WSAENOTSOCK);
    if (len < 0 || (!buf && len)) return fn_iFail(WSAEFAULT);
    sockaddr_in a;
    bool bAll;
    if (!fn_bToHost(iFamily, to, tolen, a, bAll)) return fn_iFail(WSAEFAULT);
    if (!bAll) {
        ssize_t r = ::sendto(int(s), buf, size_t(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return r < 0 ? fn_iFailErrno() : int(r);
    }
    // A broadcast never reaches the wire: each configured peer gets a copy.
    int iSent = 0, iError = 0;
    // Only the address is replaced; the port from the caller's broadcast address is kept for every
    // peer.
    for (uint32_t ulPeer : fn_a_ulPeers()) {
        a.sin_addr.s_addr = ulPeer;
        // MSG_DONTWAIT keeps a full send buffer from holding up the remaining peers, even on a
        // blocking socket.
        ssize_t r = ::sendto(int(s), buf, size_t(len), MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a),
                             sizeof a);
        if (r >= 0) iSent = int(r);
        else iError = errno;
    }
    // One successful copy makes the broadcast a success. When none went out, the last error is
    // reported unless it is ECONNREFUSED, which only tells that nobody listens at a peer. With no
    // peers configured the full length is returned, as for a real broadcast that nobody hears.
    if (iSent == 0 && iError && iError != ECONNREFUSED) return fn_iFail(fn_iWsaError(iError));
    return iSent ? iSent : len;
}

int ws_shutdown(SOCKET s, int how)
{
    if (fn_iFamily(s) < 0) return fn_iFail(WSAENOTSOCK);
    // 0 stops receiving and 1 stops sending; any other value stops both.
    return ::shutdown(int(s), how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR) == 0 ? 0 : fn_iFailErrno();
}

// Flattens the three sets into one poll list, waits, then trims each set in place to its ready
// sockets. The first argument is ignored. A failure leaves the sets unchanged, while a timeout
// empties them and returns 0.
int ws_select(int, WS_FD_SET* readfds, WS_FD_SET* writefds, WS_FD_SET* exceptfds, const WS_TIMEVAL* timeout)
{
    std::vector<pollfd> a_stPoll;
    WS_FD_SET* a_pSets[3] = {readfds, writefds, exceptfds};
    const short k_a_wEvents[3] = {POLLIN, POLLOUT, POLLPRI};
    for (int k = 0; k < 3; ++k) {
        if (!a_pSets[k]) continue;
        if (a_pSets[k]->fd_count > WS_FD_SETSIZE) return fn_iFail(WSAEINVAL);
        for (UINT i = 0; i < a_pSets[k]->fd_count; ++i) {
            if (fn_iFamily(a_pSets[k]->fd_array[i]) < 0) return fn_iFail(WSAENOTSOCK);
            // A socket in two sets gets two entries. The order, set by set and index by index, is
            // what the second pass relies on to match results to sockets.
            a_stPoll.push_back({int(a_pSets[k]->fd_array[i]), k_a_wEvents[k], 0});
        }
    }
    if (a_stPoll.empty()) return fn_iFail(WSAEINVAL);
    // Without a timeout, -1 makes poll wait indefinitely. 1 s and 500000 us become 1500 ms; a
    // remainder below one millisecond is dropped, so 500 us becomes a check that does not wait.
    int iMs = -1;
    if (timeout) iMs = int(timeout->tv_sec * 1000 + timeout->tv_usec / 1000);
    int r = ::poll(a_stPoll.data(), a_stPoll.size(), iMs);
    if (r < 0) return fn_iFailErrno();
    int iReady = 0;
    size_t j = 0;
    for (int k = 0; k < 3; ++k) {
        if (!a_pSets[k]) continue;
        UINT n = 0;
        // j runs on across the sets to stay in step with a_stPoll, while n restarts for each. As n
        // never passes i, compacting cannot overwrite a socket that is still to be checked.
        for (UINT i = 0; i < a_pSets[k]->fd_count; ++i, ++j) {
            short w = a_stPoll[j].revents;
            // Errors and hang-ups count as readable and writable, as on Windows.
            bool bReady = k == 2 ? (w & POLLPRI) : (w & (k_a_wEvents[k] | POLLERR | POLLHUP));
            if (bReady) a_pSets[k]->fd_array[n++] = a_pSets[k]->fd_array[i];
        }
        a_pSets[k]->fd_count = n;
        // A socket ready in two sets counts twice.
        iReady += int(n);
    }
    return iReady;
}

int ws___WSAFDIsSet(SOCKET fd, WS_FD_SET* set)
{
    if (!set) return 0;
    // The second bound stops the scan at WS_FD_SETSIZE entries even if fd_count claims more.
    for (UINT i = 0; i < set->fd_count && i < WS_FD_SETSIZE; ++i)
        if (set->fd_array[i] == fd) return 1;
    return 0;
}

// Builds the result in thread-local storage: the caller frees nothing, and the next host look-up
// on the same thread overwrites it. Names are cut to 255 characters, and the address list holds
// one entry and a null terminator.
WS_HOSTENT* fn_p_stHostEntry(uint32_t ulAddress, const char* szName)
{
    static thread_local char s_a_cName[256];
    static thread_local uint32_t s_ulAddress;
    static thread_local char* s_a_pAddresses[2];
    static thread_local char* s_a_pAliases[1];
    static thread_local WS_HOSTENT s_stEntry;
    std::snprintf(s_a_cName, sizeof s_a_cName, "%s", szName);
    s_ulAddress = ulAddress;
    s_a_pAddresses[0] = reinterpret_cast<char*>(&s_ulAddress);
    s_a_pAddresses[1] = nullptr;
    s_a_pAliases[0] = nullptr;
    s_stEntry = {s_a_cName, s_a_pAliases, WS_AF_INET, 4, s_a_pAddresses};
    return &s_stEntry;
}

constexpr const char* k_szHostName = "dashmoor-host";

int ws_gethostname(char* name, int namelen)
{
    // The name has 13 characters, so a buffer of 13 is refused and 14 is enough, the last byte
    // being for the terminator.
    if (!name || namelen <= int(std::strlen(k_szHostName))) return fn_iFail(WSAEFAULT);
    std::strcpy(name, k_szHostName);
    return 0;
}

// The host's own name answers this process's address; dotted text answers
// itself. No name service is asked.
WS_HOSTENT* ws_gethostbyname(const char* name)
{
    if (!name) {
        fn_iFail(WSAEFAULT);
        return nullptr;
    }
    if (!strcasecmp(name, k_szHostName) || !strcasecmp(name, "localhost") || !*name)
        return fn_p_stHostEntry(fn_ulLocal(), k_szHostName);
    ULONG a = ws_inet_addr(name);
    if (a != WS_INADDR_NONE || !std::strcmp(name, "255.255.255.255")) return fn_p_stHostEntry(a, name);
    fn_iFail(WSAHOST_NOT_FOUND);
    return nullptr;
}

WS_HOSTENT* ws_gethostbyaddr(const char* addr, int len, int type)
{
    if (!addr || len != 4 || type != WS_AF_INET) {
        fn_iFail(WSAEFAULT);
        return nullptr;
    }
    uint32_t a;
    std::memcpy(&a, addr, 4);
    // Only this process's own address has a name here; every other one gives WSAHOST_NOT_FOUND.
    if (a != fn_ulLocal()) {
        fn_iFail(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    return fn_p_stHostEntry(a, k_szHostName);
}

// This and the next three look-ups have no service or protocol table behind them, so they answer
// WSANO_DATA whatever is asked.
WS_SERVENT* ws_getservbyport(int, const char*)
{
    fn_iFail(WSANO_DATA);
    return nullptr;
}
WS_SERVENT* ws_getservbyname(const char*, const char*)
{
    fn_iFail(WSANO_DATA);
    return nullptr;
}
WS_PROTOENT* ws_getprotobynumber(int)
{
    fn_iFail(WSANO_DATA);
    return nullptr;
}
WS_PROTOENT* ws_getprotobyname(const char*)
{
    fn_iFail(WSANO_DATA);
    return nullptr;
}

// Errors are returned directly and not recorded as the last error, as Winsock prescribes for this
// call.
int ws_WSAStartup(WORD wVersionRequired, LPWSADATA lpWSAData)
{
    if (!lpWSAData) return WSAEFAULT;
    // The low byte is the major version. Any major version from 1 up is accepted and answered with
    // 1.1, so a request for 2.0 (0x0002) succeeds and the caller must check wVersion.
    if ((wVersionRequired & 0xFF) < 1) return WSAVERNOTSUPPORTED;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = 0x0101;
    lpWSAData->wHighVersion = 0x0101;
    std::strcpy(lpWSAData->szDescription, "Dashmoor sockets");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = 256;
    lpWSAData->iMaxUdpDg = 65467;
    std::lock_guard<std::mutex> l(g_mWinsock);
    ++g_iStartups;
    return 0;
}

int ws_WSACleanup()
{
    std::lock_guard<std::mutex> l(g_mWinsock);
    // Each successful startup allows one cleanup; a surplus one fails with WSANOTINITIALISED and
    // the count never drops below zero.
    if (g_iStartups <= 0) {
        SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    --g_iStartups;
    return 0;
}

// Winsock errors share storage with the Win32 last error, so a later SetLastError replaces them.
void ws_WSASetLastError(int iError) { SetLastError(DWORD(iError)); }
int ws_WSAGetLastError() { return int(GetLastError()); }
BOOL ws_WSAIsBlocking() { return FALSE; }
int ws_WSAUnhookBlockingHook() { return 0; }
WS_BLOCKINGHOOK ws_WSASetBlockingHook(WS_BLOCKINGHOOK) { return nullptr; }
int ws_WSACancelBlockingCall() { return 0; }

// Asynchronous look-ups and socket messages need a window thread and a name
// service; neither is offered, which the caller learns at once.
HANDLE fn_hNoAsync()
{
    SetLastError(WSAEOPNOTSUPP);
    return nullptr;
}
HANDLE ws_WSAAsyncGetServByName(HWND, UINT, const char*, const char*, char*, int) { return fn_hNoAsync(); }
HANDLE ws_WSAAsyncGetServByPort(HWND, UINT, int, const char*, char*, int) { return fn_hNoAsync(); }
HANDLE ws_WSAAsyncGetProtoByName(HWND, UINT, const char*, char*, int) { return fn_hNoAsync(); }
HANDLE ws_WSAAsyncGetProtoByNumber(HWND, UINT, int, char*, int) { return fn_hNoAsync(); }
HANDLE ws_WSAAsyncGetHostByName(HWND, UINT, const char*, char*, int) { return fn_hNoAsync(); }
HANDLE ws_WSAAsyncGetHostByAddr(HWND, UINT, const char*, int, int, char*, int) { return fn_hNoAsync(); }
int ws_WSACancelAsyncRequest(HANDLE) { return fn_iFail(WSAEINVAL); }
int ws_WSAAsyncSelect(SOCKET, HWND, UINT, LONG) { return fn_iFail(WSAEOPNOTSUPP); }

// flags is read as input and then cleared, even when the receive fails; null counts as 0. A cut
// datagram is reported as WSAEMSGSIZE, as in ws_recv.
int ws_WSARecvEx(SOCKET s, char* buf, int len, int* flags)
{
    int r = fn_iRecv(s, buf, len, flags ? *flags : 0, nullptr);
    if (flags) *flags = 0;
    return r;
}

// Builds an export entry from a bare name: __WSAFDIsSet is exported under that text and bound to
// ws___WSAFDIsSet. A name in DM_WINSOCK_FUNCTIONS therefore needs a ws_ function spelled to match,
// or the build fails.
#define DM_WS_EXPORT(name, ret, args) DM_EXPORT(#name, ws_##name)
DM_EXPORTS_BEGIN
DM_WINSOCK_FUNCTIONS(DM_WS_EXPORT)
DM_EXPORTS_END
#undef DM_WS_EXPORT

const tdstModuleExports g_stWinsockModule = {s_a_stDmExports, sizeof s_a_stDmExports / sizeof s_a_stDmExports[0],
                                             nullptr, nullptr, 0};

// The constructor of g_stRegisterWinsock runs during static initialisation, so the module
// registers itself without an explicit call.
struct tdstRegisterWinsock {
    tdstRegisterWinsock() { w32::fn_vRegisterBuiltinModule("Wsock32.dll", &g_stWinsockModule); }
} g_stRegisterWinsock;
}  // namespace

namespace w32 {
void fn_vSetWinsockLocalAddress(uint32_t ulNetOrder)
{
    std::lock_guard<std::mutex> l(g_mWinsock);
    // The environment is read first on purpose: otherwise the first later use would read it and
    // overwrite the address set here. Sockets already bound keep their old address.
    fn_vReadConfig();
    g_ulLocal = ulNetOrder;
}

void fn_vSetWinsockBroadcastPeers(const uint32_t* a_ulNetOrder, size_t ulCount)
{
    std::lock_guard<std::mutex> l(g_mWinsock);
    fn_vReadConfig();
    // Replaces the whole list, including peers from the environment, and copies the values, so the
    // caller's array may go away. A count of 0 leaves broadcasts with no receiver.
    g_a_ulPeers.assign(a_ulNetOrder, a_ulNetOrder + ulCount);
}
} // namespace w32
