// netlib/netudp.cpp — the UDP transport over the library's Winsock table.
#include "netudp.h"

#include <cstdio>
#include <cstring>

#include "byteio.h"
#include "netdefs.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netlog.h"
#include "netmem.h"
#include "netplayer.h"
#include "netroute.h"
#include "netsession.h"
#include "nettransport.h"
#include "netwinsock.h"

namespace {
// Carries level-1 messages over a single UDP socket and sorts incoming datagrams into per-peer
// channels by sender address. Once a port is added, channel 0 is the broadcast channel, and its
// queue holds numbers of channels newly opened for unknown senders instead of messages. Receiving
// on channel 0 makes such a channel readable and returns its first message under the peer's
// number. Initialisation must come first and adding a port second, because the port call creates
// the socket that sending and receiving share. Players also swap an eight-byte address and port
// block through the join hooks, which opens a peer's channel and sets its route without waiting
// for a datagram.
constexpr int32_t k_lLogUdp = 4;
constexpr int32_t k_lLogChannels = 5;

// UDP_IN_USE marks a taken slot. UDP_READABLE also lets the slot be walked, received on and sent
// on; a peer found through a datagram lacks it until channel 0 has announced the peer.
enum : uint8_t { UDP_BROADCAST = 1, UDP_IN_USE = 2, UDP_READABLE = 4 };
enum : uint8_t { UDP_INITIALISED = 1, UDP_ADDRESS_KNOWN = 2, UDP_PORT_BOUND = 4 };

// A queued entry: a message on a peer's channel, a channel number on channel 0.
struct tdstUdpNode {
    tdstUdpNode* p_stNext;
    uint8_t* p_ucMessage;
    uint16_t uwChannel;
};

struct tdstL0UDPChannel {
    WS_SOCKADDR_IN stAddress;
    tdstUdpNode* p_stQueue;  // newest first
    uint8_t ucFlags;
};

tdstL0UDPChannel g_a_stUdpChannels[NETL0_UDP_CHANNELS];
SOCKET g_hUdpSocket = INVALID_SOCKET;
uint8_t g_a_ucUdpExchange[8];  // address (network order), port (u32, little-endian)
uint8_t g_ucUdpFlags = 0;
tdstNetWinsockTable* g_p_stUdpWinsock = nullptr;
// True while this transport holds the Winsock table, so that one take is matched by one release.
bool g_bUdpTableTaken = false;

uint32_t fn_ulLocalNet()
{
    uint32_t a;
    std::memcpy(&a, g_a_ucUdpExchange, 4);
    return a;
}
// Gives 0 between initialisation and the first successful port call, as the port half of the block
// is cleared at start.
uint16_t fn_uwBoundPort() { return uint16_t(fn_ulGetU32(g_a_ucUdpExchange, 4)); }

// Repeated calls keep the table already held, so initialising after a port test does not take it
// twice.
uint8_t fn_eTakeTable()
{
    if (g_bUdpTableTaken) return NETLIB_OK;
    uint8_t e = NetLib_eWinsockGetTable(&g_p_stUdpWinsock);
    if (e == NETLIB_OK) g_bUdpTableTaken = true;
    return e;
}

// Resetting the handle makes a second call harmless and lets the read and send paths see that
// there is no socket.
void fn_vCloseSocket()
{
    if (g_hUdpSocket != INVALID_SOCKET && g_p_stUdpWinsock) g_p_stUdpWinsock->pfn_closesocket(g_hUdpSocket);
    g_hUdpSocket = INVALID_SOCKET;
}

void fn_vLogChannels()
{
    NetLib_vLogText(k_lLogChannels, "+=+=+=+= Channels +=+=+=+=");
    NetLib_vLogText(k_lLogChannels, "num read_ brdcst ip_.___.___.___ port_");
    for (uint16_t i = 0; i < NETL0_UDP_CHANNELS; ++i) {
        const tdstL0UDPChannel& c = g_a_stUdpChannels[i];
        if (!(c.ucFlags & UDP_IN_USE)) continue;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&c.stAddress.sin_addr.s_addr);
        NetLib_vLogPrintf(k_lLogChannels, "%3d %5d %5d  %03d.%03d.%03d.%03d %05ld", i, (c.ucFlags >> 2) & 1,
                          c.ucFlags & 1, b[0], b[1], b[2], b[3], long(c.stAddress.sin_port));
    }
}

// Takes ownership of m even on failure, when it is freed, so the caller must not touch m
// afterwards. uwAnnounced matters just for entries on channel 0.
uint8_t fn_ePush(uint16_t uwChannel, uint8_t* m, uint16_t uwAnnounced)
{
    auto* n = static_cast<tdstUdpNode*>(NetLib_pAlloc(sizeof(tdstUdpNode)));
    if (!n) {
        NetLib_vFree(m);
        return NETLIB_NO_MEMORY;
    }
    n->p_ucMessage = m;
    n->uwChannel = uwAnnounced;
    n->p_stNext = g_a_stUdpChannels[uwChannel].p_stQueue;
    g_a_stUdpChannels[uwChannel].p_stQueue = n;
    return NETLIB_OK;
}

// The oldest entry is the last of the list.
bool fn_bTake(uint16_t uwChannel, uint8_t** pp_ucMessage, uint16_t* p_uwAnnounced)
{
    // Walking by the address of each link lets the last node be cut off the same way whether or
    // not it is the head. After pushes A, B, C the list is C, B, A, and this takes A.
    tdstUdpNode** pp = &g_a_stUdpChannels[uwChannel].p_stQueue;
    if (!*pp) return false;
    while ((*pp)->p_stNext) pp = &(*pp)->p_stNext;
    tdstUdpNode* n = *pp;
    *pp = nullptr;
    // The message passes to the caller here; just the node is freed below. Callers reading channel
    // 0 pass null, since its entries carry no message.
    if (pp_ucMessage) *pp_ucMessage = n->p_ucMessage;
    if (p_uwAnnounced) *p_uwAnnounced = n->uwChannel;
    NetLib_vFree(n);
    return true;
}

void fn_vDrain(uint16_t uwChannel)
{
    // Drops whatever is still queued, messages included, so a reused slot does not deliver data
    // meant for its previous peer.
    while (tdstUdpNode* n = g_a_stUdpChannels[uwChannel].p_stQueue) {
        g_a_stUdpChannels[uwChannel].p_stQueue = n->p_stNext;
        NetLib_vFree(n->p_ucMessage);
        NetLib_vFree(n);
    }
}

uint16_t fn_uwFindChannel(uint32_t ulNetAddress)
{
    for (uint16_t i = 0; i < NETL0_UDP_CHANNELS; ++i) {
        const tdstL0UDPChannel& c = g_a_stUdpChannels[i];
        // Peers are told apart by address alone, without the port. The broadcast channel is
        // skipped so that its destination address is never taken for a peer.
        if ((c.ucFlags & UDP_IN_USE) && !(c.ucFlags & UDP_BROADCAST) && c.stAddress.sin_addr.s_addr == ulNetAddress)
            return i;
    }
    return NETL0_NO_CHANNEL;
}

uint8_t fn_ePoll()
{
    WS_FD_SET stRead{};
    stRead.fd_count = 1;
    stRead.fd_array[0] = g_hUdpSocket;
    // A zero timeout makes select return at once, so polling never blocks the caller.
    WS_TIMEVAL stZero{0, 0};
    int r = g_p_stUdpWinsock->pfn_select(0, &stRead, nullptr, nullptr, &stZero);
    if (r == SOCKET_ERROR) return NETLIB_SELECT_FAILED;
    if (r == 0) return NETLIB_NO;
    return g_p_stUdpWinsock->pfn___WSAFDIsSet(g_hUdpSocket, &stRead) ? NETLIB_YES : NETLIB_NO;
}

void fn_vDiscardDatagram()
{
    char c;
    // Even with a zero-length buffer, Winsock removes the waiting datagram from the queue and
    // drops its contents.
    g_p_stUdpWinsock->pfn_recvfrom(g_hUdpSocket, &c, 0, 0, nullptr, nullptr);
}

// Reads datagrams until one is handed to a queue, and returns the channel whose queue the caller
// should look at: the peer's own for a known sender, 0 for a new one. NETL0_NO_CHANNEL means the
// pass is over, because nothing is waiting, the socket failed, a header was refused or there was
// no room.
uint16_t uwL0PCWin95UDPReadDatagram()
{
    tdstNetWinsockTable* w = g_p_stUdpWinsock;
    for (;;) {
        if (g_hUdpSocket == INVALID_SOCKET || fn_ePoll() != NETLIB_YES) return NETL0_NO_CHANNEL;
        uint8_t a_ucHeader[NETL1_HEADER_SIZE];
        WS_SOCKADDR_IN stFrom{};
        int iFromSize = sizeof stFrom;
        // Peeking leaves the datagram in place, so the header can be checked and the full size
        // learned before a buffer is allocated.
        int r = w->pfn_recvfrom(g_hUdpSocket, reinterpret_cast<char*>(a_ucHeader), sizeof a_ucHeader, WS_MSG_PEEK,
                                reinterpret_cast<WS_SOCKADDR*>(&stFrom), &iFromSize);
        // A message with a payload is longer than this buffer, so WSAEMSGSIZE is the normal
        // outcome here and the header has still been filled in.
        if (r == SOCKET_ERROR && w->pfn_WSAGetLastError() != WSAEMSGSIZE) return NETL0_NO_CHANNEL;
        if ((r != SOCKET_ERROR && r < int(NETL1_HEADER_SIZE)) || !NetLib_bAcceptReceivedHeader(a_ucHeader) ||
            NetMsg_ucType(a_ucHeader) == NETL1_TYPE_USER0 || NetMsg_ucType(a_ucHeader) == NETL1_TYPE_INVALID) {
            // The peek did not consume the datagram; left in place, it would be met again on the
            // next read and block those behind it.
            fn_vDiscardDatagram();
            return NETL0_NO_CHANNEL;
        }
        size_t ulTotal = NetMsg_ulTotal(a_ucHeader);
        auto* m = static_cast<uint8_t*>(NetLib_pAlloc(ulTotal));
        if (!m) {
            fn_vDiscardDatagram();
            return NETL0_NO_CHANNEL;
        }
        // A datagram longer or shorter than its header says is not a message.
        r = w->pfn_recvfrom(g_hUdpSocket, reinterpret_cast<char*>(m), int(ulTotal), 0,
                            reinterpret_cast<WS_SOCKADDR*>(&stFrom), &iFromSize);
        // On any mismatch the buffer is dropped. If the datagram was merely too long or short it
        // has already been consumed, and the loop goes on to the next one; other socket errors end
        // the pass.
        if (r != int(ulTotal) || !NetLib_bAcceptReceivedHeader(m)) {
            NetLib_vFree(m);
            if (r == SOCKET_ERROR && w->pfn_WSAGetLastError() != WSAEMSGSIZE) return NETL0_NO_CHANNEL;
            continue;
        }
        NetLib_vLogThreeTextLongs(k_lLogUdp, "Receive Type", NetMsg_ucType(m), "Size", NetMsg_uwSize(m), "Source",
                                  NetMsg_ucSource(m));
        // A broadcast can come back to the machine that sent it, so datagrams from the local
        // address are ignored.
        if (stFrom.sin_addr.s_addr == fn_ulLocalNet()) {
            NetLib_vFree(m);
            continue;
        }
        uint16_t uwChannel = fn_uwFindChannel(stFrom.sin_addr.s_addr);
        uint16_t uwResult = uwChannel;
        if (uwChannel == NETL0_NO_CHANNEL) {
            // The new channel sends to our own bound port number at the peer's address, whatever
            // port the datagram came from, so peers are expected to share one port.
            uwChannel = uwL0PCWin95UDPOpenChannel(&stFrom, fn_uwBoundPort());
            if (uwChannel == NETL0_NO_CHANNEL) {
                NetLib_vFree(m);
                return NETL0_NO_CHANNEL;
            }
            // The new channel's number is queued on channel 0, where the next receive finds it. If
            // that fails the channel is closed again, as it could not be announced.
            if (fn_ePush(0, nullptr, uwChannel) != NETLIB_OK) {
                vL0PCWin95UDPCloseChannel(uwChannel);
                NetLib_vFree(m);
                return NETL0_NO_CHANNEL;
            }
            // Opening a slot leaves this bit as it was, and closing does not clear it, so a reused
            // slot could still have it. Cleared, the channel stays out of the walk until it is
            // announced.
            g_a_stUdpChannels[uwChannel].ucFlags &= uint8_t(~UDP_READABLE);
            uwResult = 0;
        }
        // If the push fails it frees m, and the receiver then finds an empty queue.
        fn_ePush(uwChannel, m, 0);
        return uwResult;
    }
}

uint16_t fn_uwNextChannel(uint16_t uwFrom, uint8_t ucNeed)
{
    // Every bit in ucNeed must be set. uwFrom may equal the table size, as it does after the last
    // channel, and then the walk ends.
    for (uint32_t i = uwFrom; i < NETL0_UDP_CHANNELS; ++i)
        if ((g_a_stUdpChannels[i].ucFlags & ucNeed) == ucNeed) return uint16_t(i);
    return NETL0_NO_CHANNEL;
}
uint16_t fn_uwFirstOpen(tdstNetTransport*) { return fn_uwNextChannel(0, UDP_IN_USE | UDP_READABLE); }
uint16_t fn_uwNextOpen(uint16_t c) { return fn_uwNextChannel(uint16_t(c + 1), UDP_IN_USE | UDP_READABLE); }
uint16_t fn_uwFirstBroadcast(tdstNetTransport*)
{
    return fn_uwNextChannel(0, UDP_IN_USE | UDP_READABLE | UDP_BROADCAST);
}
uint16_t fn_uwNextBroadcast(uint16_t c)
{
    return fn_uwNextChannel(uint16_t(c + 1), UDP_IN_USE | UDP_READABLE | UDP_BROADCAST);
}
void fn_vShutDown(tdstNetTransport*) { vL0PCWin95UDPCloseProtocol(); }

// The update and open-by-address callbacks stay null: the pump skips the missing update, and new
// peers come in through datagrams or the join hooks.
constexpr tdstNetTransport k_stTransport = {
    .ucId = NETL0_UDP,
    .pfnFirstOpenChannel = fn_uwFirstOpen, .pfnFirstBroadcastChannel = fn_uwFirstBroadcast,
    .pfnNextOpenChannel = fn_uwNextOpen, .pfnNextBroadcastChannel = fn_uwNextBroadcast,
    .pfnReceive = eL0PCWin95UDPReceive, .pfnSend = eL0PCWin95UDPSend, .pfnChannelStatus = eL0PCWin95UDPChannelStatus,
    .pfnCloseChannel = vL0PCWin95UDPCloseChannel, .pfnShutDown = fn_vShutDown,
    .ucAddressable = 1,
};
}  // namespace

uint8_t eL0PCWin95UDPInitProtocol()
{
    NetLib_vLogTruncate(k_lLogUdp);
    NetLib_vLogWriteLine(k_lLogUdp, "Netlib - Level 0 - UDP WIN95 : Log file");
    g_ucUdpFlags = 0;
    uint8_t e = fn_eTakeTable();
    if (e) return e;
    uint32_t ulAddress = NetLib_ulWinsockLocalAddress(g_p_stUdpWinsock);
    if (!ulAddress) return NETLIB_SOCKET_ERROR;
    std::memcpy(g_a_ucUdpExchange, &ulAddress, 4);
    // The port is unknown until one is bound, so the block starts with 0 there.
    fn_vPutU32(g_a_ucUdpExchange, 4, 0);
    g_ucUdpFlags |= UDP_ADDRESS_KNOWN;
    if (uint8_t e = NetLib_eRegisterTransport(k_stTransport)) return e;
    for (uint16_t i = 0; i < NETL0_UDP_CHANNELS; ++i) {
        // Initialising again discards old queues before the slots are overwritten; otherwise the
        // nodes would be lost.
        fn_vDrain(i);
        g_a_stUdpChannels[i] = tdstL0UDPChannel{};
        g_a_stUdpChannels[i].stAddress.sin_family = WS_AF_INET;
        g_a_stUdpChannels[i].stAddress.sin_addr.s_addr = WS_INADDR_BROADCAST;
    }
    fn_vCloseSocket();
    NetLib_vClearJoinHooks();
    NetLib_vSetJoinHooks(vL0PCWin95UDPSetupLocalInfo, vL0PCWin95UDPUseInfo);
    // Set last, so that adding a port is refused after an initialisation that stopped early.
    g_ucUdpFlags |= UDP_INITIALISED;
    return NETLIB_OK;
}

// Binds the socket and turns channel 0 into the broadcast channel. Both arguments are in host
// order and are converted here; ulDestination is where sends on channel 0 go.
uint8_t eL0PCWin95UDPDirectAddPort(uint16_t uwPort, uint32_t ulDestination)
{
    NetLib_vLogTwoTextLongs(k_lLogUdp, "DirectAddPort Num", uwPort, "Adress", long(ulDestination));
    if (uwPort < 1024) return NETLIB_BAD_PORT;
    if (!(g_ucUdpFlags & UDP_INITIALISED) || !g_p_stUdpWinsock) return NETLIB_SOCKET_ERROR;
    tdstNetWinsockTable* w = g_p_stUdpWinsock;
    // There is one socket, so adding a port replaces the previous one.
    fn_vCloseSocket();
    g_hUdpSocket = w->pfn_socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    if (g_hUdpSocket == INVALID_SOCKET) return NETLIB_SOCKET_ERROR;
    WS_SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_port = w->pfn_htons(uwPort);
    a.sin_addr.s_addr = fn_ulLocalNet();
    // Winsock refuses sends to a broadcast address unless this option is switched on.
    int iOn = 1;
    if (w->pfn_bind(g_hUdpSocket, reinterpret_cast<WS_SOCKADDR*>(&a), sizeof a) != 0 ||
        w->pfn_setsockopt(g_hUdpSocket, WS_SOL_SOCKET, WS_SO_BROADCAST, reinterpret_cast<char*>(&iOn), sizeof iOn) !=
            0) {
        fn_vCloseSocket();
        return NETLIB_SOCKET_ERROR;
    }
    tdstL0UDPChannel& c = g_a_stUdpChannels[0];
    // Announcements left from an earlier port are dropped before the channel is opened afresh.
    fn_vDrain(0);
    c.ucFlags = UDP_BROADCAST | UDP_IN_USE | UDP_READABLE;
    c.stAddress.sin_family = WS_AF_INET;
    c.stAddress.sin_port = w->pfn_htons(uwPort);
    c.stAddress.sin_addr.s_addr = w->pfn_htonl(ulDestination);
    // From here on the port is part of what the join hook hands to other players, and is the port
    // used for channels opened on a first datagram.
    fn_vPutU32(g_a_ucUdpExchange, 4, uwPort);
    g_ucUdpFlags |= UDP_PORT_BOUND;
    return NETLIB_OK;
}

uint8_t eL0PCWin95UDPAddPort(uint16_t uwPort)
{
    NetLib_vLogTextLong(k_lLogUdp, "AddPort", uwPort);
    return eL0PCWin95UDPDirectAddPort(uwPort, 0xFFFFFFFFu);
}

uint8_t eL0PCWin95UDPAddPortSym(uint16_t uwPort, const char* szAddress)
{
    NetLib_vLogTextLong(k_lLogUdp, "AddPortSym Num", uwPort);
    NetLib_vLogTwoTexts(k_lLogUdp, "AddPortSym Adress : ", szAddress ? szAddress : "");
    if (!g_p_stUdpWinsock || !szAddress) return NETLIB_SOCKET_ERROR;
    uint32_t a = g_p_stUdpWinsock->pfn_inet_addr(szAddress);
    if (a == WS_INADDR_NONE) return NETLIB_SOCKET_ERROR;
    // inet_addr gives network order while the callee expects host order, hence the conversion
    // back.
    return eL0PCWin95UDPDirectAddPort(uwPort, g_p_stUdpWinsock->pfn_ntohl(a));
}

void vL0PCWin95UDPClosePort(uint16_t uwPort)
{
    NetLib_vLogTextLong(k_lLogUdp, "Close port", uwPort);
    if (!(g_ucUdpFlags & UDP_PORT_BOUND) || !g_p_stUdpWinsock) return;
    // A port other than the bound one is ignored, so a stale close does not take down the current
    // socket.
    if (g_a_stUdpChannels[0].stAddress.sin_port != g_p_stUdpWinsock->pfn_htons(uwPort)) return;
    fn_vCloseSocket();
    // Clears all three flags of channel 0; peer channels keep their slots, though sending fails
    // while there is no socket.
    g_a_stUdpChannels[0].ucFlags &= uint8_t(~7);
    fn_vDrain(0);
    g_ucUdpFlags &= uint8_t(~UDP_PORT_BOUND);
}

void vL0PCWin95UDPCloseProtocol()
{
    NetLib_vLogText(k_lLogUdp, "Close protocol");
    // The socket has to go first, because closing it needs the table pointer that is cleared
    // below.
    fn_vCloseSocket();
    for (uint16_t i = 0; i < NETL0_UDP_CHANNELS; ++i) fn_vDrain(i);
    if (g_bUdpTableTaken) NetLib_vWinsockRelease();
    g_bUdpTableTaken = false;
    g_p_stUdpWinsock = nullptr;
    g_ucUdpFlags = 0;
    NetLib_vRemoveTransport(NETL0_UDP);
}

// Tries the port with a temporary socket and leaves the transport's own socket alone. It works
// before initialisation too, but the Winsock table it takes then stays held until the protocol is
// closed.
uint8_t eL0PCWin95UDPTestPort(uint16_t uwPort)
{
    if (fn_eTakeTable() != NETLIB_OK) return NETLIB_SOCKET_ERROR;
    if (uwPort < 1024) return NETLIB_BAD_PORT;
    tdstNetWinsockTable* w = g_p_stUdpWinsock;
    SOCKET s = w->pfn_socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return NETLIB_SOCKET_ERROR;
    WS_SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_port = w->pfn_htons(uwPort);
    // Before initialisation the exchange block has no address yet, so it is looked up.
    a.sin_addr.s_addr = (g_ucUdpFlags & UDP_ADDRESS_KNOWN) ? fn_ulLocalNet() : NetLib_ulWinsockLocalAddress(w);
    uint8_t e = NETLIB_YES;
    int iOn = 1;
    if (w->pfn_bind(s, reinterpret_cast<WS_SOCKADDR*>(&a), sizeof a) != 0)
        e = w->pfn_WSAGetLastError() == WSAEADDRINUSE ? NETLIB_ADDRESS_IN_USE : NETLIB_NO;
    else if (w->pfn_setsockopt(s, WS_SOL_SOCKET, WS_SO_BROADCAST, reinterpret_cast<char*>(&iOn), sizeof iOn) != 0)
        e = NETLIB_NO;
    w->pfn_closesocket(s);
    return e;
}

uint8_t eL0PCWin95UDPFindFreePort()
{
    uint8_t e = NETLIB_ADDRESS_IN_USE;
    // Tries up to 101 ports, 2024 to 2124, going on just while a port is in use; success or
    // another error stops the search. The result is the last status, not a port number.
    for (uint16_t p = 2024; p <= 2124 && e == NETLIB_ADDRESS_IN_USE; ++p) e = eL0PCWin95UDPTestPort(p);
    return e;
}

uint8_t eL0PCWin95UDPGetLocalAddress(char* szBuffer, uint32_t ulSize)
{
    if (!(g_ucUdpFlags & UDP_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!(g_ucUdpFlags & UDP_ADDRESS_KNOWN)) return NETLIB_SOCKET_ERROR;
    return NetLib_eWinsockAddressText(g_p_stUdpWinsock, fn_ulLocalNet(), szBuffer, ulSize);
}

// Takes the lowest free slot for the address in p_stAddress; the port in that structure is ignored
// in favour of uwPort, given in host order. The caller must set or clear UDP_READABLE itself.
uint16_t uwL0PCWin95UDPOpenChannel(const WS_SOCKADDR_IN* p_stAddress, uint16_t uwPort)
{
    for (uint16_t i = 0; i < NETL0_UDP_CHANNELS; ++i) {
        tdstL0UDPChannel& c = g_a_stUdpChannels[i];
        if (c.ucFlags & UDP_IN_USE) continue;
        c.ucFlags |= UDP_IN_USE;
        c.stAddress.sin_family = WS_AF_INET;
        c.stAddress.sin_addr.s_addr = p_stAddress->sin_addr.s_addr;
        // Swaps the two bytes into network order without needing the Winsock table: 2024 is 0x07E8
        // and is stored as 0xE807.
        c.stAddress.sin_port = uint16_t((uwPort >> 8) | (uwPort << 8));
        fn_vDrain(i);
        fn_vLogChannels();
        return i;
    }
    NetLib_vLogText(k_lLogChannels, "!!!ERROR!!! No more channels available: uwL0PCWin95UDPOpenChannel");
    return NETL0_NO_CHANNEL;
}

void vL0PCWin95UDPCloseChannel(uint16_t uwChannel)
{
    if (uwChannel >= NETL0_UDP_CHANNELS) return;
    tdstL0UDPChannel& c = g_a_stUdpChannels[uwChannel];
    // The broadcast channel is not closed here; that is the job of vL0PCWin95UDPClosePort.
    if (c.ucFlags & UDP_BROADCAST) return;
    c.ucFlags &= uint8_t(~UDP_IN_USE);
    c.stAddress.sin_addr.s_addr = WS_INADDR_BROADCAST;
    fn_vDrain(uwChannel);
    fn_vLogChannels();
}

uint8_t eL0PCWin95UDPReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage)
{
    *pp_ucMessage = nullptr;
    uint16_t uwChannel = *p_uwChannel;
    if (uwChannel >= NETL0_UDP_CHANNELS) return NETLIB_BAD_CHANNEL;
    tdstL0UDPChannel& c = g_a_stUdpChannels[uwChannel];
    if ((c.ucFlags & (UDP_IN_USE | UDP_READABLE)) != (UDP_IN_USE | UDP_READABLE)) return NETLIB_CHANNEL_CLOSED;
    if (c.ucFlags & UDP_BROADCAST) {
        uint16_t uwAnnounced = 0;
        // An announcement may already be waiting from a read made for another channel. Otherwise
        // datagrams are read until one comes from a new peer, and those from known peers land in
        // their own queues on the way.
        if (!fn_bTake(uwChannel, nullptr, &uwAnnounced)) {
            uint16_t r;
            do r = uwL0PCWin95UDPReadDatagram();
            while (r != uwChannel && r != NETL0_NO_CHANNEL);
            if (r == NETL0_NO_CHANNEL || !fn_bTake(uwChannel, nullptr, &uwAnnounced)) return NETLIB_EMPTY;
        }
        // From now on the walk visits the peer's channel directly. If an unknown sender was given
        // slot 3, this call returns its first message with *p_uwChannel set to 3, and later ones
        // are received on 3.
        g_a_stUdpChannels[uwAnnounced].ucFlags |= UDP_READABLE;
        if (!fn_bTake(uwAnnounced, pp_ucMessage, nullptr)) return NETLIB_NOT_HANDLED;
        *p_uwChannel = uwAnnounced;
        return NETLIB_OK;
    }
    if (fn_bTake(uwChannel, pp_ucMessage, nullptr)) return NETLIB_OK;
    uint16_t r;
    // Reading for one peer also fills the queues of others, which are served when their channels
    // are polled.
    do r = uwL0PCWin95UDPReadDatagram();
    while (r != uwChannel && r != NETL0_NO_CHANNEL);
    return fn_bTake(uwChannel, pp_ucMessage, nullptr) ? NETLIB_OK : NETLIB_EMPTY;
}

// Frees the message after a complete send; on every error return the caller still owns it and must
// free or retry it.
uint8_t eL0PCWin95UDPSend(uint16_t uwChannel, uint8_t* m)
{
    if (uwChannel >= NETL0_UDP_CHANNELS) return NETLIB_BAD_CHANNEL;
    tdstL0UDPChannel& c = g_a_stUdpChannels[uwChannel];
    if ((c.ucFlags & (UDP_IN_USE | UDP_READABLE)) != (UDP_IN_USE | UDP_READABLE) || g_hUdpSocket == INVALID_SOCKET)
        return NETLIB_CHANNEL_CLOSED;
    NetLib_vLogThreeTextLongs(k_lLogUdp, "Send Type", NetMsg_ucType(m), "Size", NetMsg_uwSize(m), "Dest",
                              NetMsg_ucDest(m));
    int iTotal = int(NetMsg_ulTotal(m));
    int r = g_p_stUdpWinsock->pfn_sendto(g_hUdpSocket, reinterpret_cast<const char*>(m), iTotal, 0,
                                         reinterpret_cast<const WS_SOCKADDR*>(&c.stAddress), sizeof c.stAddress);
    if (r == SOCKET_ERROR)
        return g_p_stUdpWinsock->pfn_WSAGetLastError() == WSAENETDOWN ? NETLIB_NETWORK_DOWN : NETLIB_FAILED;
    if (r < iTotal) return NETLIB_PARTIAL_SEND;
    NetLib_vFree(m);
    return NETLIB_OK;
}

uint8_t eL0PCWin95UDPChannelStatus(uint16_t uwChannel)
{
    if (uwChannel >= NETL0_UDP_CHANNELS) return NETLIB_BAD_CHANNEL;
    uint8_t f = g_a_stUdpChannels[uwChannel].ucFlags;
    return (f & (UDP_IN_USE | UDP_READABLE)) == (UDP_IN_USE | UDP_READABLE) ? NETLIB_OK : NETLIB_CHANNEL_CLOSED;
}

uint8_t eL0PCWin95UDPState()
{
    // The checks follow the order of set-up, so the result names the first step still missing.
    if (!(g_ucUdpFlags & UDP_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!(g_ucUdpFlags & UDP_ADDRESS_KNOWN)) return NETLIB_SOCKET_ERROR;
    if (!(g_ucUdpFlags & UDP_PORT_BOUND)) return NETLIB_NOT_READY;
    return NETLIB_YES;
}

uint8_t eL0PCWin95UDPIsPortBound(uint16_t uwPort)
{
    if (!(g_ucUdpFlags & UDP_PORT_BOUND)) return NETLIB_NOT_READY;
    return g_a_stUdpChannels[0].stAddress.sin_port == uint16_t((uwPort >> 8) | (uwPort << 8)) ? NETLIB_YES
                                                                                             : NETLIB_NO;
}

void vL0PCWin95UDPSetupLocalInfo(tdstNetPlayer* p)
{
    // If the block cannot be stored, pointer and size are cleared together, and
    // vL0PCWin95UDPUseInfo then skips such a player.
    if (NetLib_eReplaceBytes(&p->p_ucExchange, &p->ucExchangeSize, g_a_ucUdpExchange, 8) != NETLIB_OK) {
        NetLib_vFree(p->p_ucExchange);
        p->p_ucExchange = nullptr;
        p->ucExchangeSize = 0;
    }
    const uint8_t* b = g_a_ucUdpExchange;
    NetLib_vLogPrintf(k_lLogChannels, "^^^UDP PSI---Info setup for local: %d.%d.%d.%d, %ld", b[0], b[1], b[2], b[3],
                      long(fn_ulGetU32(b, 4)));
}

void vL0PCWin95UDPUseInfo(tdstNetPlayer* p)
{
    // Shorter blocks lack the address or port and are ignored, leaving the player's route
    // unchanged.
    if (!p->p_ucExchange || p->ucExchangeSize < 8) return;
    const uint8_t* b = p->p_ucExchange;
    uint32_t ulPort = fn_ulGetU32(b, 4);
    NetLib_vLogPrintf(k_lLogChannels, "^^^UDP PSI---Using Info: (%d) %d.%d.%d.%d, %ld", p->ucId, b[0], b[1], b[2],
                      b[3], long(ulPort));
    WS_SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    std::memcpy(&a.sin_addr.s_addr, b, 4);
    // A channel already open for this address is reused and keeps its stored port; a new one takes
    // the port from the block.
    uint16_t uwChannel = fn_uwFindChannel(a.sin_addr.s_addr);
    if (uwChannel == NETL0_NO_CHANNEL) {
        uwChannel = uwL0PCWin95UDPOpenChannel(&a, uint16_t(ulPort));
        if (uwChannel == NETL0_NO_CHANNEL) return;
    }
    // The join itself identifies the peer, so the channel becomes readable without an announcement
    // on channel 0, and the player's route can point at it at once.
    g_a_stUdpChannels[uwChannel].ucFlags |= UDP_READABLE;
    NetLib_eSetRouteOf(p->ucId, NETL0_UDP, uwChannel);
}

// The address is in network order. An out-of-range channel gives 0, while a closed peer slot gives
// the broadcast address.
uint32_t ulL0PCWin95UDPChannelAddress(uint16_t uwChannel)
{
    return uwChannel < NETL0_UDP_CHANNELS ? g_a_stUdpChannels[uwChannel].stAddress.sin_addr.s_addr : 0;
}
