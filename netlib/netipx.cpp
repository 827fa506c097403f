// netlib/netipx.cpp — the IPX transport over the library's Winsock table.
#include "netipx.h"

#include <cstring>

#include "netdefs.h"
#include "netheader.h"
#include "netmem.h"
#include "nettransport.h"
#include "netwinsock.h"

namespace {
// Carries level-1 messages as datagrams over one non-blocking IPX socket, with a table of channels
// that each stand for one node. uwL0PCWin95IPXReadDatagram takes datagrams from the socket,
// filters them and queues them on the sender's channel. A node heard for the first time gets a new
// channel whose number is queued on channel 0, and eL0PCWin95IPXReceive on channel 0 then hands
// out that number with the first message. Sending uses the address stored in the channel.
// eL0PCWin95IPXInitProtocol must succeed before eL0PCWin95IPXOpenSocket, and closing the socket
// empties the channels in use.
enum : uint8_t { IPX_BROADCAST = 1, IPX_IN_USE = 2, IPX_READABLE = 4 };
// Start-up progress: the probe sets the address bit, the end of initialisation the first bit, and
// opening the socket the last.
enum : uint8_t { IPX_INITIALISED = 1, IPX_ADDRESS_KNOWN = 2, IPX_SOCKET_OPEN = 4 };

// One node's address and its ring of received messages. Equal read and write positions mean empty,
// so a ring of 20 holds at most 19 entries. Queued messages belong to the channel until they are
// taken.
struct tdstL0IPXChannel {
    WS_SOCKADDR_IPX stAddress;
    uint8_t* a_pRing[NETL0_IPX_RING];  // messages; channel numbers (as values) on channel 0
    uint8_t ucWrite;
    uint8_t ucRead;
    uint8_t ucFlags;
};

tdstL0IPXChannel g_a_stIpxChannels[NETL0_IPX_CHANNELS];
SOCKET g_hIpxSocket = INVALID_SOCKET;
WS_SOCKADDR_IPX g_stIpxLocal;
uint8_t g_ucIpxFlags = 0;
// Send attempts since the last fn_vUpdate; eL0PCWin95IPXSend allows five.
uint32_t g_ulIpxSendCount = 0;
tdstNetWinsockTable* g_p_stIpxWinsock = nullptr;
bool g_bIpxTableTaken = false;

// Takes the Winsock table once and answers later calls from the flag, so the single release in
// vL0PCWin95IPXCloseProtocol balances it.
uint8_t fn_eTakeTable()
{
    if (g_bIpxTableTaken) return NETLIB_OK;
    uint8_t e = NetLib_eWinsockGetTable(&g_p_stIpxWinsock);
    if (e == NETLIB_OK) g_bIpxTableTaken = true;
    return e;
}

// Socket numbers are stored in network byte order. 1500 is 0x05DC and becomes 0xDC05; a second
// swap restores it.
uint16_t fn_uwSwap(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// An IPX datagram socket bound to (network 0, node 0, n); broadcasts on.
// INVALID_SOCKET and the Winsock error when any step fails.
SOCKET fn_hOpen(uint16_t uwSocket, int* p_iError)
{
    tdstNetWinsockTable* w = g_p_stIpxWinsock;
    *p_iError = 0;
    SOCKET s = w->pfn_socket(WS_AF_IPX, WS_SOCK_DGRAM, WS_NSPROTO_IPX);
    if (s == INVALID_SOCKET) {
        *p_iError = -1;
        // The -1 set here differs from WSAEADDRINUSE, so eL0PCWin95IPXTestSocket answers NETLIB_NO
        // and the search for a free socket ends.
        return s;
    }
    WS_SOCKADDR_IPX a{};
    a.sa_family = WS_AF_IPX;
    a.sa_socket = fn_uwSwap(uwSocket);
    int iOn = 1;
    if (w->pfn_bind(s, reinterpret_cast<WS_SOCKADDR*>(&a), sizeof a) != 0 ||
        w->pfn_setsockopt(s, WS_SOL_SOCKET, WS_SO_BROADCAST, reinterpret_cast<char*>(&iOn), sizeof iOn) != 0) {
        *p_iError = w->pfn_WSAGetLastError();
        // The error was fetched before this call, because closing the socket may replace it.
        w->pfn_closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Refuses when advancing would reach the read position: with read 0 and write 19, (19 + 1) % 20 is
// 0, so the ring is full. On false the caller still owns the message.
bool fn_bPush(uint16_t uwChannel, uint8_t* p)
{
    tdstL0IPXChannel& c = g_a_stIpxChannels[uwChannel];
    if ((c.ucWrite + 1) % NETL0_IPX_RING == c.ucRead) return false;
    c.a_pRing[c.ucWrite] = p;
    c.ucWrite = uint8_t((c.ucWrite + 1) % NETL0_IPX_RING);
    return true;
}

// Removes the oldest entry; ownership of a message passes to the caller. On false the output is
// left untouched.
bool fn_bTake(uint16_t uwChannel, uint8_t** pp)
{
    tdstL0IPXChannel& c = g_a_stIpxChannels[uwChannel];
    if (c.ucRead == c.ucWrite) return false;
    *pp = c.a_pRing[c.ucRead];
    c.ucRead = uint8_t((c.ucRead + 1) % NETL0_IPX_RING);
    return true;
}

// Empties the ring before giving up the channel. Entries of channel 0 are channel numbers stored
// as pointers and must not be freed.
void fn_vCloseChannel(uint16_t uwChannel)
{
    tdstL0IPXChannel& c = g_a_stIpxChannels[uwChannel];
    if (!(c.ucFlags & IPX_IN_USE)) return;
    uint8_t* p;
    while (fn_bTake(uwChannel, &p))
        if (uwChannel != 0) NetLib_vFree(p);
    c.ucFlags &= uint8_t(~IPX_IN_USE);
    std::memset(c.stAddress.sa_netnum, 0, 4);
    std::memset(c.stAddress.sa_nodenum, 0, 6);
    c.stAddress.sa_socket = 0;
}

// Compares the node number only, so datagrams from different sockets on one node share a channel.
uint16_t fn_uwFindNode(const uint8_t* a_ucNode)
{
    for (uint16_t i = 0; i < NETL0_IPX_CHANNELS; ++i)
        if ((g_a_stIpxChannels[i].ucFlags & IPX_IN_USE) &&
            std::memcmp(g_a_stIpxChannels[i].stAddress.sa_nodenum, a_ucNode, 6) == 0)
            return i;
    return NETL0_NO_CHANNEL;
}

// Polls with a zero time-out, so a receive call does not wait for traffic.
bool fn_bReadable()
{
    WS_FD_SET stRead{};
    stRead.fd_count = 1;
    stRead.fd_array[0] = g_hIpxSocket;
    WS_TIMEVAL stZero{0, 0};
    int r = g_p_stIpxWinsock->pfn_select(0, &stRead, nullptr, nullptr, &stZero);
    return r > 0 && g_p_stIpxWinsock->pfn___WSAFDIsSet(g_hIpxSocket, &stRead);
}

// Returns the channel that got a message, 0 when a new node was announced, or NETL0_NO_CHANNEL
// when nothing is waiting or a step failed. Rejected datagrams are freed and the loop goes on to
// the next.
uint16_t uwL0PCWin95IPXReadDatagram()
{
    tdstNetWinsockTable* w = g_p_stIpxWinsock;
    while (g_hIpxSocket != INVALID_SOCKET && fn_bReadable()) {
        ULONG ulWaiting = 0; 
        if (w->pfn_ioctlsocket(g_hIpxSocket, WS_FIONREAD, &ulWaiting) != 0) return NETL0_NO_CHANNEL;
        WS_SOCKADDR_IPX stFrom{};
        int iFromSize = sizeof stFrom;
        if (ulWaiting == 0) {
            // An empty datagram would otherwise stay at the head for ever.
            char c;
            w->pfn_recvfrom(g_hIpxSocket, &c, 0, 0, reinterpret_cast<WS_SOCKADDR*>(&stFrom), &iFromSize);
            continue;
        }
        auto* m = static_cast<uint8_t*>(NetLib_pAlloc(ulWaiting));
        if (!m) return NETL0_NO_CHANNEL;
        int r = w->pfn_recvfrom(g_hIpxSocket, reinterpret_cast<char*>(m), int(ulWaiting), 0,
                                reinterpret_cast<WS_SOCKADDR*>(&stFrom), &iFromSize);
        if (r == SOCKET_ERROR) {
            NetLib_vFree(m);
            return NETL0_NO_CHANNEL;
        }
        // The length test comes first because the later tests read header fields. Datagrams from
        // our own node are dropped, which discards our broadcasts coming back. The total is
        // compared only after the header was accepted, as that may swap the size; a payload of 4
        // needs exactly 16 bytes.
        if (r < int(NETL1_HEADER_SIZE) || std::memcmp(stFrom.sa_nodenum, g_stIpxLocal.sa_nodenum, 6) == 0 ||
            !NetLib_bAcceptReceivedHeader(m) || NetMsg_ucType(m) == NETL1_TYPE_USER0 ||
            NetMsg_ucType(m) == NETL1_TYPE_INVALID || NetMsg_ulTotal(m) != size_t(r)) {
            NetLib_vFree(m);
            continue;
        }
        uint16_t uwChannel = fn_uwFindNode(stFrom.sa_nodenum);
        uint16_t uwResult = uwChannel;
        if (uwChannel == NETL0_NO_CHANNEL) {
            // The channel will send to our own socket number at the sender's node, not to the
            // socket the datagram came from. The swap undoes the stored order because
            // uwL0PCWin95IPXOpenChannel swaps again.
            uwChannel = uwL0PCWin95IPXOpenChannel(&stFrom, fn_uwSwap(g_stIpxLocal.sa_socket));
            if (uwChannel == NETL0_NO_CHANNEL) {
                NetLib_vFree(m);
                return NETL0_NO_CHANNEL;
            }
            // The announcement is queued before the message; if channel 0 is full, the new channel
            // is undone, as nobody would learn of it.
            if (!fn_bPush(0, reinterpret_cast<uint8_t*>(uintptr_t(uwChannel)))) {
                fn_vCloseChannel(uwChannel);
                NetLib_vFree(m);
                return NETL0_NO_CHANNEL;
            }
            // The bit may be left from an earlier use, since closing a channel does not clear it.
            // The channel stays hidden until its announcement is taken from channel 0.
            g_a_stIpxChannels[uwChannel].ucFlags &= uint8_t(~IPX_READABLE);
            uwResult = 0;
        }
        // With a full ring the newest message is dropped; the older ones stay queued.
        if (!fn_bPush(uwChannel, m)) NetLib_vFree(m);
        return uwResult;
    }
    return NETL0_NO_CHANNEL;
}

// Finds the first channel from i on that has all the bits in ucNeed.
uint16_t fn_uwNextChannel(uint32_t i, uint8_t ucNeed)
{
    for (; i < NETL0_IPX_CHANNELS; ++i)
        if ((g_a_stIpxChannels[i].ucFlags & ucNeed) == ucNeed) return uint16_t(i);
    return NETL0_NO_CHANNEL;
}
uint16_t fn_uwFirstOpen(tdstNetTransport*) { return fn_uwNextChannel(0, IPX_IN_USE | IPX_READABLE); }
// The sum is 32 bits wide, so c = 65535 gives 65536 and ends the search instead of wrapping to
// channel 0.
uint16_t fn_uwNextOpen(uint16_t c) { return fn_uwNextChannel(c + 1u, IPX_IN_USE | IPX_READABLE); }
uint16_t fn_uwFirstBroadcast(tdstNetTransport*)
{
    return fn_uwNextChannel(0, IPX_IN_USE | IPX_READABLE | IPX_BROADCAST);
}
uint16_t fn_uwNextBroadcast(uint16_t c) { return fn_uwNextChannel(c + 1u, IPX_IN_USE | IPX_READABLE | IPX_BROADCAST); }
// Grants the next five sends.
void fn_vUpdate(tdstNetTransport*) { g_ulIpxSendCount = 0; }
void fn_vShutDown(tdstNetTransport*) { vL0PCWin95IPXCloseProtocol(); }

constexpr tdstNetTransport k_stTransport = {
    .ucId = NETL0_IPX,
    .pfnFirstOpenChannel = fn_uwFirstOpen, .pfnFirstBroadcastChannel = fn_uwFirstBroadcast,
    .pfnNextOpenChannel = fn_uwNextOpen, .pfnNextBroadcastChannel = fn_uwNextBroadcast,
    .pfnReceive = eL0PCWin95IPXReceive, .pfnSend = eL0PCWin95IPXSend, .pfnChannelStatus = eL0PCWin95IPXChannelStatus,
    .pfnCloseChannel = vL0PCWin95IPXCloseChannel, .pfnUpdate = fn_vUpdate, .pfnShutDown = fn_vShutDown,
    .ucAddressable = 0,
};
}  // namespace

// Needs the Winsock table to be taken already. The node number learned here is what later
// identifies our own datagrams.
uint8_t eL0PCWin95IPXProbe()
{
    int iError;
    SOCKET s = fn_hOpen(1500, &iError);
    if (s == INVALID_SOCKET) return NETLIB_SOCKET_ERROR;
    int n = sizeof g_stIpxLocal;
    int r = g_p_stIpxWinsock->pfn_getsockname(s, reinterpret_cast<WS_SOCKADDR*>(&g_stIpxLocal), &n);
    g_p_stIpxWinsock->pfn_closesocket(s);
    if (r != 0) return NETLIB_SOCKET_ERROR;
    g_ucIpxFlags |= IPX_ADDRESS_KNOWN;
    return NETLIB_OK;
}

uint8_t eL0PCWin95IPXInitProtocol()
{
    // Must precede the probe, which sets IPX_ADDRESS_KNOWN.
    g_ucIpxFlags = 0;
    uint8_t e = fn_eTakeTable();
    if (e) return e;
    if (uint8_t e = eL0PCWin95IPXProbe()) return e;
    if (uint8_t e = NetLib_eRegisterTransport(k_stTransport)) return e;
    for (uint16_t i = 0; i < NETL0_IPX_CHANNELS; ++i) {
        // Frees messages still queued before the next line overwrites the ring that holds them.
        fn_vCloseChannel(i);
        g_a_stIpxChannels[i] = tdstL0IPXChannel{};
        g_a_stIpxChannels[i].stAddress.sa_family = WS_AF_IPX;
    }
    if (g_hIpxSocket != INVALID_SOCKET) g_p_stIpxWinsock->pfn_closesocket(g_hIpxSocket);
    g_hIpxSocket = INVALID_SOCKET;
    g_ucIpxFlags |= IPX_INITIALISED;
    return NETLIB_OK;
}

// An already open socket is closed first together with its channels, and it stays closed if
// opening the new one fails.
uint8_t eL0PCWin95IPXOpenSocket(uint16_t uwSocket)
{
    if (!(g_ucIpxFlags & IPX_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!(g_ucIpxFlags & IPX_ADDRESS_KNOWN)) return NETLIB_SOCKET_ERROR;
    if (g_hIpxSocket != INVALID_SOCKET) vL0PCWin95IPXCloseSocket(fn_uwSwap(g_a_stIpxChannels[0].stAddress.sa_socket));
    tdstNetWinsockTable* w = g_p_stIpxWinsock;
    int iError;
    g_hIpxSocket = fn_hOpen(uwSocket, &iError);
    if (g_hIpxSocket == INVALID_SOCKET) return NETLIB_SOCKET_ERROR;
    ULONG ulOn = 1;
    int iBuffer = 1500;
    // Non-blocking mode lets a send that cannot proceed return WSAEWOULDBLOCK instead of stalling
    // the caller.
    if (w->pfn_ioctlsocket(g_hIpxSocket, WS_FIONBIO, &ulOn) != 0 ||
        w->pfn_setsockopt(g_hIpxSocket, WS_SOL_SOCKET, WS_SO_SNDBUF, reinterpret_cast<char*>(&iBuffer), 4) != 0 ||
        w->pfn_setsockopt(g_hIpxSocket, WS_SOL_SOCKET, WS_SO_RCVBUF, reinterpret_cast<char*>(&iBuffer), 4) != 0) {
        w->pfn_closesocket(g_hIpxSocket);
        g_hIpxSocket = INVALID_SOCKET;
        return NETLIB_SOCKET_ERROR;
    }
    tdstL0IPXChannel& c = g_a_stIpxChannels[0];
    // Channel 0 is readable at once, since it has no announcement to wait for.
    c.ucFlags = IPX_BROADCAST | IPX_IN_USE | IPX_READABLE;
    c.stAddress.sa_family = WS_AF_IPX;
    std::memset(c.stAddress.sa_netnum, 0, 4);
    std::memset(c.stAddress.sa_nodenum, 0xFF, 6);
    c.stAddress.sa_socket = fn_uwSwap(uwSocket);
    c.ucRead = c.ucWrite = 0;
    // Channels opened later for new nodes take their socket number from here.
    g_stIpxLocal.sa_socket = fn_uwSwap(uwSocket);
    g_ucIpxFlags |= IPX_SOCKET_OPEN;
    return NETLIB_OK;
}

// Acts only when uwSocket is the number now open; messages waiting on the channels are freed.
void vL0PCWin95IPXCloseSocket(uint16_t uwSocket)
{
    if (g_hIpxSocket == INVALID_SOCKET || g_a_stIpxChannels[0].stAddress.sa_socket != fn_uwSwap(uwSocket)) return;
    g_p_stIpxWinsock->pfn_closesocket(g_hIpxSocket);
    g_hIpxSocket = INVALID_SOCKET;
    for (uint16_t i = 0; i < NETL0_IPX_CHANNELS; ++i) fn_vCloseChannel(i);
    g_ucIpxFlags &= uint8_t(~IPX_SOCKET_OPEN);
}

void vL0PCWin95IPXCloseProtocol()
{
    if (!g_ucIpxFlags) return;
    if (g_hIpxSocket != INVALID_SOCKET) g_p_stIpxWinsock->pfn_closesocket(g_hIpxSocket);
    g_hIpxSocket = INVALID_SOCKET;
    for (uint16_t i = 0; i < NETL0_IPX_CHANNELS; ++i) fn_vCloseChannel(i);
    g_ucIpxFlags = 0;
    if (g_bIpxTableTaken) NetLib_vWinsockRelease();
    g_bIpxTableTaken = false;
    // The next fn_eTakeTable fetches the pointer afresh.
    g_p_stIpxWinsock = nullptr;
    NetLib_vRemoveTransport(NETL0_IPX);
}

// Binds the socket for a moment to see whether it is free, and tells a number in use apart from
// other failures.
uint8_t eL0PCWin95IPXTestSocket(uint16_t uwSocket)
{
    if (fn_eTakeTable() != NETLIB_OK) return NETLIB_SOCKET_ERROR;
    int iError;
    SOCKET s = fn_hOpen(uwSocket, &iError);
    if (s != INVALID_SOCKET) {
        g_p_stIpxWinsock->pfn_closesocket(s);
        return NETLIB_YES;
    }
    return iError == WSAEADDRINUSE ? NETLIB_ADDRESS_IN_USE : NETLIB_NO;
}

// Goes on only while numbers are in use and returns the status of the last test. With 1000 and
// 1001 taken and 1002 free, the third test ends it with NETLIB_YES.
uint8_t eL0PCWin95IPXFindFreeSocket()
{
    uint8_t e = NETLIB_ADDRESS_IN_USE;
    for (uint16_t n = 1000; n <= 1100 && e == NETLIB_ADDRESS_IN_USE; ++n) e = eL0PCWin95IPXTestSocket(n);
    return e;
}

// Claims the lowest unused channel. While the socket is open channel 0 is in use, which leaves 1
// to 14 for nodes. Network number 0 stands for the local network.
uint16_t uwL0PCWin95IPXOpenChannel(const WS_SOCKADDR_IPX* p_stAddress, uint16_t uwSocket)
{
    for (uint16_t i = 0; i < NETL0_IPX_CHANNELS; ++i) {
        tdstL0IPXChannel& c = g_a_stIpxChannels[i];
        if (c.ucFlags & IPX_IN_USE) continue;
        c.ucFlags |= IPX_IN_USE;
        c.stAddress.sa_family = WS_AF_IPX;
        std::memset(c.stAddress.sa_netnum, 0, 4);
        std::memcpy(c.stAddress.sa_nodenum, p_stAddress->sa_nodenum, 6);
        c.stAddress.sa_socket = fn_uwSwap(uwSocket);
        c.ucRead = c.ucWrite = 0;
        return i;
    }
    return NETL0_NO_CHANNEL;
}

// The broadcast channel is refused here; it goes only with the socket or the protocol.
void vL0PCWin95IPXCloseChannel(uint16_t uwChannel)
{
    if (uwChannel >= NETL0_IPX_CHANNELS || (g_a_stIpxChannels[uwChannel].ucFlags & IPX_BROADCAST)) return;
    fn_vCloseChannel(uwChannel);
}

// The channel is both input and output: asking on channel 0 returns the number of the new node's
// channel. The caller owns the returned message.
uint8_t eL0PCWin95IPXReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage)
{
    *pp_ucMessage = nullptr;
    uint16_t uwChannel = *p_uwChannel;
    if (uwChannel >= NETL0_IPX_CHANNELS) return NETLIB_BAD_CHANNEL;
    tdstL0IPXChannel& c = g_a_stIpxChannels[uwChannel];
    if ((c.ucFlags & (IPX_IN_USE | IPX_READABLE)) != (IPX_IN_USE | IPX_READABLE)) return NETLIB_CHANNEL_CLOSED;
    if (c.ucFlags & IPX_BROADCAST) {
        uint8_t* p;
        if (!fn_bTake(uwChannel, &p)) {
            uint16_t r;
            // Datagrams for other channels met on the way are queued there; the loop ends once
            // this channel got something or nothing is left.
            do r = uwL0PCWin95IPXReadDatagram();
            while (r != uwChannel && r != NETL0_NO_CHANNEL);
            if (r == NETL0_NO_CHANNEL || !fn_bTake(uwChannel, &p)) return NETLIB_EMPTY;
        }
        uint16_t uwAnnounced = uint16_t(reinterpret_cast<uintptr_t>(p));
        // From now on fn_uwFirstOpen and fn_uwNextOpen list the channel, and it can be used for
        // sending.
        g_a_stIpxChannels[uwAnnounced].ucFlags |= IPX_READABLE;
        if (!fn_bTake(uwAnnounced, pp_ucMessage)) return NETLIB_NOT_HANDLED;
        *p_uwChannel = uwAnnounced;
        return NETLIB_OK;
    }
    if (fn_bTake(uwChannel, pp_ucMessage)) return NETLIB_OK;
    uint16_t r;
    do r = uwL0PCWin95IPXReadDatagram();
    while (r != uwChannel && r != NETL0_NO_CHANNEL);
    if (r == NETL0_NO_CHANNEL) return NETLIB_EMPTY;
    return fn_bTake(uwChannel, pp_ucMessage) ? NETLIB_OK : NETLIB_NOT_HANDLED;
}

// Frees the message only when returning NETLIB_OK; with any other result the caller still owns it
// and may try again.
uint8_t eL0PCWin95IPXSend(uint16_t uwChannel, uint8_t* m)
{
    if (uwChannel >= NETL0_IPX_CHANNELS) return NETLIB_BAD_CHANNEL;
    tdstL0IPXChannel& c = g_a_stIpxChannels[uwChannel];
    if ((c.ucFlags & (IPX_IN_USE | IPX_READABLE)) != (IPX_IN_USE | IPX_READABLE) || g_hIpxSocket == INVALID_SOCKET)
        return NETLIB_CHANNEL_CLOSED;
    // Failed attempts count too. The sixth call since the last update gets NETLIB_BUSY.
    if (g_ulIpxSendCount++ >= 5) return NETLIB_BUSY;
    int iTotal = int(NetMsg_ulTotal(m));
    int r = g_p_stIpxWinsock->pfn_sendto(g_hIpxSocket, reinterpret_cast<const char*>(m), iTotal, 0,
                                         reinterpret_cast<const WS_SOCKADDR*>(&c.stAddress), sizeof c.stAddress);
    if (r == SOCKET_ERROR) {
        int iError = g_p_stIpxWinsock->pfn_WSAGetLastError();
        return iError == WSAEWOULDBLOCK ? NETLIB_WOULD_BLOCK
               : iError == WSAENETDOWN  ? NETLIB_NETWORK_DOWN
                                        : NETLIB_FAILED;
    }
    if (r < iTotal) return NETLIB_PARTIAL_SEND;
    NetLib_vFree(m);
    return NETLIB_OK;
}

uint8_t eL0PCWin95IPXChannelStatus(uint16_t uwChannel)
{
    if (uwChannel >= NETL0_IPX_CHANNELS) return NETLIB_BAD_CHANNEL;
    uint8_t f = g_a_stIpxChannels[uwChannel].ucFlags;
    return (f & (IPX_IN_USE | IPX_READABLE)) == (IPX_IN_USE | IPX_READABLE) ? NETLIB_OK : NETLIB_CHANNEL_CLOSED;
}

// Tests in start-up order, so the first missing step decides the answer.
uint8_t eL0PCWin95IPXState()
{
    if (!(g_ucIpxFlags & IPX_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!(g_ucIpxFlags & IPX_ADDRESS_KNOWN)) return NETLIB_SOCKET_ERROR;
    if (!(g_ucIpxFlags & IPX_SOCKET_OPEN)) return NETLIB_NOT_READY;
    return NETLIB_YES;
}

uint8_t eL0PCWin95IPXIsSocketOpen(uint16_t uwSocket)
{
    if (!(g_ucIpxFlags & IPX_SOCKET_OPEN)) return NETLIB_NOT_READY;
    return g_a_stIpxChannels[0].stAddress.sa_socket == fn_uwSwap(uwSocket) ? NETLIB_YES : NETLIB_NO;
}
