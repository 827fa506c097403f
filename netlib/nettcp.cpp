// netlib/nettcp.cpp — the TCP transport over the library's Winsock table.
#include "nettcp.h"

#include <cstring>

#include "netclock.h"
#include "netdefs.h"
#include "netheader.h"
#include "netmem.h"
#include "nettransport.h"
#include "netwinsock.h"

namespace {
// Flags of one connection record. IN_USE lasts from the moment a socket is stored until the close.
// CONNECTED is set at once for an accepted socket, and for an outgoing one when the update sees it
// writable with no pending error. BROADCAST goes to accepted connections and to connects made with
// mode 0; NEW goes to the other connects and stays until the channel poll reports them.
enum : uint8_t { TCP_BROADCAST = 1, TCP_NEW = 2, TCP_IN_USE = 4, TCP_CONNECTED = 8 };
// State of the whole protocol, kept in g_ucTcpFlags. INITIALISED is set at the end of a successful
// start, and several entry points answer NETLIB_CHANNEL_UNKNOWN without it.
enum : uint8_t { TCP_INITIALISED = 1, TCP_ADDRESS_KNOWN = 2, TCP_LISTENING = 4 };
// Counted from the start of the send call, not from the last byte that went out, and tested only
// when part of a message is already in the stream.
constexpr uint32_t k_ulSendGiveUpMs = 2000;

// The index of a record in g_a_stTcp is its channel number. Reception has two phases: while
// p_ucMessage is null the header gathers in a_ucHeader, afterwards the rest goes straight into the
// allocated message. The record owns that buffer until the message is complete.
struct tdstL0TCPConnection {
    SOCKET hSocket;
    WS_SOCKADDR_IN stAddress;
    uint8_t* p_ucMessage;
    // Counts from the first header byte through both phases, so it is also the offset at which the
    // next read continues.
    uint32_t ulReceived;
    uint32_t ulMissing;
    uint8_t ucFlags;
    uint8_t a_ucHeader[NETL1_HEADER_SIZE];  // the next message's header as it arrives
};

// One entry of the connection list. uwChannel stays at NETL0_NO_CHANNEL until a connect succeeds
// in starting, and ucConfirmed is set later through the channel hook; the list is finished when
// each entry has both a connected channel and the confirmation.
struct tdstTcpPeer {
    uint32_t ulPort;
    uint32_t ulAddress;  // network order
    uint16_t uwChannel;
    uint8_t ucConfirmed;
    tdstTcpPeer* p_stNext;
};

tdstL0TCPConnection g_a_stTcp[NETL0_TCP_CHANNELS];
SOCKET g_hTcpListen = INVALID_SOCKET;
uint32_t g_ulTcpLocal = 0;  // network order
uint8_t g_ucTcpFlags = 0;
tdstNetWinsockTable* g_p_stTcpWinsock = nullptr;
// Pairs the taking of the Winsock table with its release: however many calls ask for the table, it
// is taken once and given back once.
bool g_bTcpTableTaken = false;
// Remembered so that a connection list that runs out of time can close the port opened for it.
uint16_t g_uwTcpListPort = 0;
tdstTcpPeer* g_p_stTcpPeers = nullptr;
// While this is set, no peer can be added and each update that reaches its end checks the list.
uint8_t g_ucTcpConnecting = 0;
uint32_t g_ulTcpListStart = 0;
tdfnTcpPeersDone g_pfnTcpPeersDone = nullptr;

tdstNetWinsockTable* W() { return g_p_stTcpWinsock; }

uint8_t fn_eTakeTable()
{
    if (g_bTcpTableTaken) return NETLIB_OK;
    uint8_t e = NetLib_eWinsockGetTable(&g_p_stTcpWinsock);
    if (e == NETLIB_OK) g_bTcpTableTaken = true;
    return e;
}

// Asks again on each call until a nonzero address comes back, then keeps it; zero stands for not
// known yet.
bool fn_bLearnAddress()
{
    if (!(g_ucTcpFlags & TCP_ADDRESS_KNOWN) && W()) {
        g_ulTcpLocal = NetLib_ulWinsockLocalAddress(W());
        if (g_ulTcpLocal) g_ucTcpFlags |= TCP_ADDRESS_KNOWN;
    }
    return g_ucTcpFlags & TCP_ADDRESS_KNOWN;
}

// Non-blocking mode is essential here: the accept loop, the reads and the sends all rely on
// WSAEWOULDBLOCK to come back. On a blocking socket they would stall the pump.
uint8_t eL0PCWin95TCPSetSocketOptions(SOCKET s)
{
    ULONG ulOn = 1;
    int iOn = 1, iBuffer = 666;
    if (W()->pfn_ioctlsocket(s, WS_FIONBIO, &ulOn) != 0 ||
        W()->pfn_setsockopt(s, WS_IPPROTO_TCP, WS_TCP_NODELAY, reinterpret_cast<char*>(&iOn), 4) != 0 ||
        W()->pfn_setsockopt(s, WS_SOL_SOCKET, WS_SO_SNDBUF, reinterpret_cast<char*>(&iBuffer), 4) != 0)
        return NETLIB_SOCKET_ERROR;
    return NETLIB_OK;
}

// The address must already be in network order and is stored as it is; the port comes in host
// order and is swapped here.
WS_SOCKADDR_IN fn_stAddress(uint32_t ulNetAddress, uint16_t uwPort)
{
    WS_SOCKADDR_IN a{};
    a.sin_family = WS_AF_INET;
    a.sin_port = W()->pfn_htons(uwPort);
    a.sin_addr.s_addr = ulNetAddress;
    return a;
}

// Returns 0 when there is no listener or its name cannot be read. Listen refuses ports below 1024,
// so 0 does not clash with a port opened here.
uint16_t fn_uwListeningPort()
{
    WS_SOCKADDR_IN a{};
    int n = sizeof a;
    if (g_hTcpListen == INVALID_SOCKET ||
        W()->pfn_getsockname(g_hTcpListen, reinterpret_cast<WS_SOCKADDR*>(&a), &n) != 0)
        return 0;
    return W()->pfn_ntohs(a.sin_port);
}

uint16_t fn_uwFreeRecord()
{
    for (uint16_t i = 0; i < NETL0_TCP_CHANNELS; ++i)
        if (!(g_a_stTcp[i].ucFlags & TCP_IN_USE)) return i;
    return NETL0_NO_CHANNEL;
}

// Finds the highest channel at or below ulFrom that has all the bits of ucNeed. The signed counter
// matters: an unsigned one would never drop below 0 and the loop would run off the array.
uint16_t fn_uwScan(uint32_t ulFrom, uint8_t ucNeed)
{
    for (int32_t i = int32_t(ulFrom); i >= 0; --i)
        if ((g_a_stTcp[i].ucFlags & ucNeed) == ucNeed) return uint16_t(i);
    return NETL0_NO_CHANNEL;
}
uint16_t fn_uwFirstOpen(tdstNetTransport*) { return fn_uwScan(NETL0_TCP_CHANNELS - 1, TCP_IN_USE); }
// The walk goes downwards and keeps no state but the channel number, so the current channel may be
// closed between two steps. After channel 5 the scan resumes at 4; after channel 0 it ends, as c -
// 1 would wrap.
uint16_t fn_uwNextOpen(uint16_t c) { return c == 0 ? NETL0_NO_CHANNEL : fn_uwScan(c - 1u, TCP_IN_USE); }
uint16_t fn_uwFirstBroadcast(tdstNetTransport*)
{
    return fn_uwScan(NETL0_TCP_CHANNELS - 1, TCP_IN_USE | TCP_BROADCAST);
}
uint16_t fn_uwNextBroadcast(uint16_t c) { return c == 0 ? NETL0_NO_CHANNEL : fn_uwScan(c - 1u, TCP_IN_USE | TCP_BROADCAST); }
void fn_vShutDown(tdstNetTransport*) { vL0PCWin95TCPCloseProtocol(); }

void fn_vReleasePeers()
{
    while (tdstTcpPeer* p = g_p_stTcpPeers) {
        g_p_stTcpPeers = p->p_stNext;
        NetLib_vFree(p);
    }
}

// Ends the connection list in success or by timeout. An empty list counts as complete, so its
// completion function gets 1 at the next check.
void fn_vCheckPeers()
{
    if (!g_ucTcpConnecting) return;
    bool bAll = true;
    for (tdstTcpPeer* p = g_p_stTcpPeers; p; p = p->p_stNext)
        if (p->uwChannel >= NETL0_TCP_CHANNELS || !(g_a_stTcp[p->uwChannel].ucFlags & TCP_CONNECTED) ||
            !p->ucConfirmed)
            bAll = false;
    if (bAll) {
        // The list is emptied and the flag cleared before the callback, so the callback can
        // already add peers for another round.
        fn_vReleasePeers();
        g_ucTcpConnecting = 0;
        if (g_pfnTcpPeersDone) g_pfnTcpPeersDone(1);
        return;
    }
    // The unsigned difference stays right when the tick count wraps: a start at 0xFFFFFF00 and a
    // present of 0x100 give 512 ms.
    if (NetLib_ulSystemTickCount() - g_ulTcpListStart <= 5000) return;
    // The peers' channels must be closed before the list is released, since the list is what holds
    // their numbers.
    for (tdstTcpPeer* p = g_p_stTcpPeers; p; p = p->p_stNext)
        if (p->uwChannel < NETL0_TCP_CHANNELS) vL0PCWin95TCPCloseConnection(p->uwChannel);
    fn_vReleasePeers();
    vL0PCWin95TCPClosePort(g_uwTcpListPort);
    g_uwTcpListPort = 0;
    g_ucTcpConnecting = 0;
    // Running out of time is a failure, and the caller is told so.
    if (g_pfnTcpPeersDone) g_pfnTcpPeersDone(0);
}

// Session hooks.
void fn_vAnnounce(uint16_t uwPort, uint32_t ulHostAddress)
{
    // The hook delivers the address in host order, while the records and the connect use network
    // order.
    uint32_t ulAddress = W() ? W()->pfn_htonl(ulHostAddress) : 0;
    // An address that already has a record, connected or still connecting, accepted or outgoing,
    // gets no second connection. The port plays no part in the comparison.
    for (const tdstL0TCPConnection& c : g_a_stTcp)
        if ((c.ucFlags & TCP_IN_USE) && c.stAddress.sin_addr.s_addr == ulAddress) return;
    uint16_t uwChannel;
    // Mode 1 marks the record as new, so the channel poll reports it once the connection stands; a
    // connect that fails at once is simply dropped.
    eL0PCWin95TCPConnect(uwPort, ulAddress, 1, &uwChannel);
}

// Supplies port and address in host order. A port of 0 tells that nothing is listening, which is
// still a successful answer.
uint8_t fn_ePostJoinQuery(uint16_t* p_uwPort, uint32_t* p_ulAddress)
{
    if (!(g_ucTcpFlags & TCP_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!fn_bLearnAddress()) return NETLIB_SOCKET_ERROR;
    *p_uwPort = 0;
    if (g_hTcpListen != INVALID_SOCKET) {
        WS_SOCKADDR_IN a{};
        int n = sizeof a;
        if (W()->pfn_getsockname(g_hTcpListen, reinterpret_cast<WS_SOCKADDR*>(&a), &n) != 0) return NETLIB_FAILED;
        *p_uwPort = W()->pfn_ntohs(a.sin_port);
    }
    *p_ulAddress = W()->pfn_ntohl(g_ulTcpLocal);
    return NETLIB_OK;
}

void fn_vChannelConfirmed(uint16_t uwChannel)
{
    for (tdstTcpPeer* p = g_p_stTcpPeers; p; p = p->p_stNext)
        if (p->uwChannel == uwChannel) p->ucConfirmed = 1;
}

// Hands out each finished outgoing connection once, the highest channel first, by clearing its NEW
// flag. Accepted connections do not carry that flag and are not reported.
uint16_t fn_uwChannelPoll()
{
    for (int32_t i = NETL0_TCP_CHANNELS - 1; i >= 0; --i) {
        tdstL0TCPConnection& c = g_a_stTcp[i];
        if ((c.ucFlags & (TCP_IN_USE | TCP_CONNECTED | TCP_NEW)) == (TCP_IN_USE | TCP_CONNECTED | TCP_NEW)) {
            c.ucFlags &= uint8_t(~TCP_NEW);
            return uint16_t(i);
        }
    }
    return NETL0_NO_CHANNEL;
}

// Does not look for duplicates, so a caller adds a socket once per set; a socket that no longer
// fits is left out.
void fn_vSetAdd(WS_FD_SET& s, SOCKET h)
{
    if (s.fd_count < WS_FD_SETSIZE) s.fd_array[s.fd_count++] = h;
}

// Reads what the stream holds, up to the count, into the buffer and counts it
// as received (and no longer missing, for a message in progress). A hang-up
// or a broken connection closes the record.
uint8_t fn_eRead(uint16_t uwChannel, uint8_t* p_ucInto, uint32_t ulCount)
{
    tdstL0TCPConnection& c = g_a_stTcp[uwChannel];
    int r = W()->pfn_recv(c.hSocket, reinterpret_cast<char*>(p_ucInto), int(ulCount), 0);
    if (r == SOCKET_ERROR) {
        int iError = W()->pfn_WSAGetLastError();
        // Nothing to read now is no failure: the counters are untouched and the next call resumes
        // at the same offset.
        if (iError == WSAEWOULDBLOCK || iError == WSAEINTR) return NETLIB_EMPTY;
        vL0PCWin95TCPCloseConnection(uwChannel);
        return iError == WSAECONNRESET ? NETLIB_CONNECTION_LOST : NETLIB_FAILED;
    }
    // Zero bytes means the peer has closed its side. Callers must ask for at least one byte,
    // because a read of length zero also returns 0 and would be taken for a hang-up.
    if (r == 0) {
        vL0PCWin95TCPCloseConnection(uwChannel);
        return NETLIB_CONNECTION_LOST;
    }
    c.ulReceived += uint32_t(r);
    if (c.p_ucMessage) c.ulMissing -= uint32_t(r);
    return NETLIB_OK;
}

// The close function takes no transport pointer, so the table reaches it through fn_vShutDown.
constexpr tdstNetTransport k_stTransport = {
    .ucId = NETL0_TCP,
    .pfnFirstOpenChannel = fn_uwFirstOpen, .pfnFirstBroadcastChannel = fn_uwFirstBroadcast,
    .pfnNextOpenChannel = fn_uwNextOpen, .pfnNextBroadcastChannel = fn_uwNextBroadcast,
    .pfnReceive = eL0PCWin95TCPReceive, .pfnSend = eL0PCWin95TCPSend, .pfnChannelStatus = eL0PCWin95TCPChannelStatus,
    .pfnUpdate = vL0PCWin95TCPUpdate, .pfnShutDown = fn_vShutDown,
    .ucAddressable = 1,
};
}  // namespace

uint8_t eL0PCWin95TCPInitProtocol()
{
    tdstNetTransportHooks* h = NetLib_pGetTransportHooks();
    h->pfnAnnounce = fn_vAnnounce;
    h->pfnPostJoinQuery = fn_ePostJoinQuery;
    h->pfnChannel = fn_vChannelConfirmed;
    h->pfnChannelPoll = fn_uwChannelPoll;
    g_ucTcpFlags = 0;
    uint8_t e = fn_eTakeTable();
    if (e) return e;
    if (uint8_t e = NetLib_eRegisterTransport(k_stTransport)) return e;
    for (tdstL0TCPConnection& c : g_a_stTcp) {
        // A zeroed handle is not the same as INVALID_SOCKET, so the handle has to be set
        // separately after the reset.
        c = tdstL0TCPConnection{};
        c.hSocket = INVALID_SOCKET;
        c.stAddress.sin_family = WS_AF_INET;
        c.stAddress.sin_addr.s_addr = WS_INADDR_BROADCAST;
    }
    g_ucTcpFlags |= TCP_INITIALISED;
    g_pfnTcpPeersDone = nullptr;
    return NETLIB_OK;
}

// Starts a connection and returns without waiting for it: NETLIB_OK means under way, and the
// update adds CONNECTED later. The port is in host order, the address in network order. On failure
// the channel is NETL0_NO_CHANNEL and the socket is closed.
uint8_t eL0PCWin95TCPConnect(uint16_t uwPort, uint32_t ulAddress, uint8_t ucMode, uint16_t* p_uwChannel)
{
    *p_uwChannel = NETL0_NO_CHANNEL;
    if (!W()) return NETLIB_SOCKET_ERROR;
    SOCKET s = W()->pfn_socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return NETLIB_SOCKET_ERROR;
    uint16_t i = fn_uwFreeRecord();
    if (eL0PCWin95TCPSetSocketOptions(s) != NETLIB_OK || i == NETL0_NO_CHANNEL) {
        W()->pfn_closesocket(s);
        return NETLIB_SOCKET_ERROR;
    }
    tdstL0TCPConnection& c = g_a_stTcp[i];
    // Marked in use before the connect is tried, because the close on the failure path ignores
    // records without this flag and would leave the socket open.
    c.ucFlags = TCP_IN_USE;
    c.hSocket = s;
    c.p_ucMessage = nullptr;
    c.ulReceived = c.ulMissing = 0;
    *p_uwChannel = i;
    c.stAddress = fn_stAddress(ulAddress, uwPort);
    // On a non-blocking socket WSAEWOULDBLOCK is the normal answer to a connect; any other error
    // ends the attempt.
    if (W()->pfn_connect(s, reinterpret_cast<WS_SOCKADDR*>(&c.stAddress), sizeof c.stAddress) != 0 &&
        W()->pfn_WSAGetLastError() != WSAEWOULDBLOCK) {
        vL0PCWin95TCPCloseConnection(i);
        *p_uwChannel = NETL0_NO_CHANNEL;
        return NETLIB_SOCKET_ERROR;
    }
    c.ucFlags |= ucMode == 0 ? TCP_BROADCAST : TCP_NEW;
    return NETLIB_OK;
}

// Opens the listening socket, replacing an earlier one, and optionally connects to a master on the
// same port. If the connect to the master cannot be started, the new listener is closed too, so
// the call succeeds or fails as a whole.
uint8_t eL0PCWin95TCPListen(uint16_t uwPort, uint32_t ulMaster)
{
    if (uwPort < 1024) return NETLIB_BAD_PORT;
    if (!(g_ucTcpFlags & TCP_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!fn_bLearnAddress()) return NETLIB_SOCKET_ERROR;
    // The old listener goes first so that the same port can be bound again.
    if (g_hTcpListen != INVALID_SOCKET) W()->pfn_closesocket(g_hTcpListen);
    g_hTcpListen = W()->pfn_socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    if (g_hTcpListen == INVALID_SOCKET) return NETLIB_SOCKET_ERROR;
    WS_SOCKADDR_IN a = fn_stAddress(g_ulTcpLocal, uwPort);
    uint8_t e = NETLIB_OK;
    if (eL0PCWin95TCPSetSocketOptions(g_hTcpListen) != NETLIB_OK ||
        W()->pfn_bind(g_hTcpListen, reinterpret_cast<WS_SOCKADDR*>(&a), sizeof a) != 0 ||
        W()->pfn_listen(g_hTcpListen, 5) != 0)
        e = NETLIB_SOCKET_ERROR;
    uint16_t uwChannel;
    if (e == NETLIB_OK && ulMaster != 0xFFFFFFFFu) e = eL0PCWin95TCPConnect(uwPort, ulMaster, 0, &uwChannel);
    if (e != NETLIB_OK) {
        W()->pfn_closesocket(g_hTcpListen);
        g_hTcpListen = INVALID_SOCKET;
        return e;
    }
    g_ucTcpFlags |= TCP_LISTENING;
    return NETLIB_OK;
}

uint8_t eL0PCWin95TCPListenAny(uint16_t uwPort) { return eL0PCWin95TCPListen(uwPort, 0xFFFFFFFFu); }

// Takes a numeric address only; a host name is not looked up and ends in an error. The converted
// value is already in network order, as Listen expects.
uint8_t eL0PCWin95TCPListenSym(uint16_t uwPort, const char* szMaster)
{
    if (!W() || !szMaster) return NETLIB_SOCKET_ERROR;
    uint32_t a = W()->pfn_inet_addr(szMaster);
    if (a == WS_INADDR_NONE) return NETLIB_SOCKET_ERROR;
    return eL0PCWin95TCPListen(uwPort, a);
}

// May be called repeatedly or with a channel out of range: a record not in use is left alone. A
// partly received message is freed with the record, whereas a completed one has already been
// handed over by the receive.
void vL0PCWin95TCPCloseConnection(uint16_t uwChannel)
{
    if (uwChannel >= NETL0_TCP_CHANNELS) return;
    tdstL0TCPConnection& c = g_a_stTcp[uwChannel];
    if (!(c.ucFlags & TCP_IN_USE)) return;
    c.ucFlags = 0;
    if (W() && c.hSocket != INVALID_SOCKET) W()->pfn_closesocket(c.hSocket);
    c.hSocket = INVALID_SOCKET;
    c.stAddress.sin_addr.s_addr = WS_INADDR_BROADCAST;
    NetLib_vFree(c.p_ucMessage);
    c.p_ucMessage = nullptr;
    c.ulReceived = c.ulMissing = 0;
}

// Acts only if the port is the one being listened on, and then closes every connection, outgoing
// ones included.
void vL0PCWin95TCPClosePort(uint16_t uwPort)
{
    if (!(g_ucTcpFlags & TCP_LISTENING) || g_hTcpListen == INVALID_SOCKET || fn_uwListeningPort() != uwPort) return;
    W()->pfn_closesocket(g_hTcpListen);
    g_hTcpListen = INVALID_SOCKET;
    for (uint16_t i = 0; i < NETL0_TCP_CHANNELS; ++i) vL0PCWin95TCPCloseConnection(i);
    g_ucTcpFlags &= uint8_t(~TCP_LISTENING);
}

void vL0PCWin95TCPCloseProtocol()
{
    if (W() && g_hTcpListen != INVALID_SOCKET) W()->pfn_closesocket(g_hTcpListen);
    g_hTcpListen = INVALID_SOCKET;
    // The connections are closed before the table is released, since closing a socket goes through
    // the table.
    for (uint16_t i = 0; i < NETL0_TCP_CHANNELS; ++i) vL0PCWin95TCPCloseConnection(i);
    fn_vReleasePeers();
    g_ucTcpConnecting = 0;
    if (g_bTcpTableTaken) NetLib_vWinsockRelease();
    g_bTcpTableTaken = false;
    g_p_stTcpWinsock = nullptr;
    g_ucTcpFlags = 0;
    NetLib_vClearTransportHooks();
    NetLib_vRemoveTransport(NETL0_TCP);
}

// One pass of the pump: a select with zero timeout, then the accepts, then the outcome of pending
// connects and errors, and finally the connection list. Incoming data is not read here but in the
// receive.
void vL0PCWin95TCPUpdate(tdstNetTransport*)
{
    if (!W()) return;
    WS_FD_SET stRead{}, stWrite{}, stError{};
    if (g_hTcpListen != INVALID_SOCKET) fn_vSetAdd(stRead, g_hTcpListen);
    for (const tdstL0TCPConnection& c : g_a_stTcp) {
        if (!(c.ucFlags & TCP_IN_USE)) continue;
        // Writability matters only until the connection stands; it is the sign that a pending
        // connect has ended.
        if (!(c.ucFlags & TCP_CONNECTED)) fn_vSetAdd(stWrite, c.hSocket);
        fn_vSetAdd(stError, c.hSocket);
    }
    // Winsock's select fails when it is given no socket at all, so empty sets skip it.
    if (stRead.fd_count + stWrite.fd_count + stError.fd_count) {
        WS_TIMEVAL stZero{0, 0};
        if (W()->pfn_select(0, &stRead, &stWrite, &stError, &stZero) == SOCKET_ERROR) return;
        if (g_hTcpListen != INVALID_SOCKET && W()->pfn___WSAFDIsSet(g_hTcpListen, &stRead)) {
            // Takes all waiting connections in one go, until accept reports that it would block.
            for (;;) {
                SOCKET s = W()->pfn_accept(g_hTcpListen, nullptr, nullptr);
                if (s == INVALID_SOCKET) {
                    if (W()->pfn_WSAGetLastError() != WSAEWOULDBLOCK) return;
                    break;
                }
                uint16_t i = fn_uwFreeRecord();
                // With the table full the caller is accepted and closed at once, so it is not left
                // waiting in the queue. The rest of this pass is skipped.
                if (i == NETL0_NO_CHANNEL) {
                    W()->pfn_closesocket(s);
                    return;
                }
                tdstL0TCPConnection& c = g_a_stTcp[i];
                c.hSocket = s;
                c.ucFlags = TCP_IN_USE | TCP_CONNECTED | TCP_BROADCAST;
                c.p_ucMessage = nullptr;
                c.ulReceived = c.ulMissing = 0;
                int n = sizeof c.stAddress;
                // Besides validating the socket, this fills in the peer's address, which the
                // announce hook compares to avoid a second connection.
                if (eL0PCWin95TCPSetSocketOptions(s) != NETLIB_OK ||
                    W()->pfn_getpeername(s, reinterpret_cast<WS_SOCKADDR*>(&c.stAddress), &n) != 0)
                    vL0PCWin95TCPCloseConnection(i);
            }
        }
        for (uint16_t i = 0; i < NETL0_TCP_CHANNELS; ++i) {
            tdstL0TCPConnection& c = g_a_stTcp[i];
            if (!(c.ucFlags & TCP_IN_USE)) continue;
            bool bWritable = !(c.ucFlags & TCP_CONNECTED) && W()->pfn___WSAFDIsSet(c.hSocket, &stWrite);
            // The error set also reports out-of-band data, so a hit here closes the record only if
            // a pending error is found.
            bool bError = W()->pfn___WSAFDIsSet(c.hSocket, &stError);
            if (!bWritable && !bError) continue;
            // A connect that failed also shows as writable here: its pending error tells.
            int iError = 0, n = 4;
            W()->pfn_getsockopt(c.hSocket, WS_SOL_SOCKET, WS_SO_ERROR, reinterpret_cast<char*>(&iError), &n);
            if (iError) vL0PCWin95TCPCloseConnection(i);
            else if (bWritable) c.ucFlags |= TCP_CONNECTED;
        }
    }
    // Also reached when there was no socket to select on, so a list whose connects all failed
    // still runs into its time limit.
    fn_vCheckPeers();
}

// Delivers at most one message per call and resumes where the last call stopped. If 14 bytes
// follow the header and 10 arrive, ulMissing drops to 4 and the answer is NETLIB_EMPTY; the next
// call appends the last 4. On NETLIB_OK the caller owns the message.
uint8_t eL0PCWin95TCPReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage)
{
    *pp_ucMessage = nullptr;
    uint16_t uwChannel = *p_uwChannel;
    if (uwChannel >= NETL0_TCP_CHANNELS) return NETLIB_BAD_CHANNEL;
    tdstL0TCPConnection& c = g_a_stTcp[uwChannel];
    if ((c.ucFlags & (TCP_IN_USE | TCP_CONNECTED)) != (TCP_IN_USE | TCP_CONNECTED)) return NETLIB_CHANNEL_CLOSED;
    if (!c.p_ucMessage) {
        // The header is taken out of the stream as it comes, so a peer that
        // hangs up after part of one is noticed by the next read.
        if (c.ulReceived < NETL1_HEADER_SIZE) {
            // Asks for no more than the rest of the header, so no body byte is taken before the
            // buffer for it exists.
            uint8_t e = fn_eRead(uwChannel, c.a_ucHeader + c.ulReceived, NETL1_HEADER_SIZE - c.ulReceived);
            if (e != NETLIB_OK) return e;
            if (c.ulReceived < NETL1_HEADER_SIZE) return NETLIB_EMPTY;
        }
        // Checked on a copy (the check swaps it); the message keeps the sender's bytes.
        uint8_t a_ucHeader[NETL1_HEADER_SIZE];
        std::memcpy(a_ucHeader, c.a_ucHeader, sizeof a_ucHeader);
        if (!NetLib_bAcceptReceivedHeader(a_ucHeader) || NetMsg_ucType(a_ucHeader) == NETL1_TYPE_USER0 ||
            NetMsg_ucType(a_ucHeader) == NETL1_TYPE_INVALID) {
            // Nothing after a refused header can be framed: the connection is dropped.
            vL0PCWin95TCPCloseConnection(uwChannel);
            return NETLIB_FAILED;
        }
        uint32_t ulSize = uint32_t(NetMsg_ulTotal(a_ucHeader));
        c.p_ucMessage = static_cast<uint8_t*>(NetLib_pAlloc(ulSize));
        if (!c.p_ucMessage) return NETLIB_NO_MEMORY;  // the header waits for another try
        std::memcpy(c.p_ucMessage, c.a_ucHeader, NETL1_HEADER_SIZE);
        // The total includes the header. A message without payload gives 0 here and skips the body
        // read.
        c.ulMissing = ulSize - NETL1_HEADER_SIZE;
    }
    if (c.ulMissing) {
        uint8_t e = fn_eRead(uwChannel, c.p_ucMessage + c.ulReceived, c.ulMissing);
        if (e != NETLIB_OK) return e;
        if (c.ulMissing) return NETLIB_EMPTY;
    }
    // The header was swapped when checked; the stored bytes are the sender's.
    NetLib_bAcceptReceivedHeader(c.p_ucMessage);
    *pp_ucMessage = c.p_ucMessage;
    // The record lets go of the buffer, otherwise closing the connection would free a message the
    // caller now holds. The zeroed counters start the next header.
    c.p_ucMessage = nullptr;
    c.ulReceived = c.ulMissing = 0;
    return NETLIB_OK;
}

// Whole messages only: once the first byte has gone, the rest follows (the
// stream would be broken otherwise); a line that takes nothing more for a
// while counts as lost, never as sent.
uint8_t eL0PCWin95TCPSend(uint16_t uwChannel, uint8_t* m)
{
    // The message is freed only when it was sent whole; after any other result it still belongs to
    // the caller.
    if (uwChannel >= NETL0_TCP_CHANNELS) return NETLIB_BAD_CHANNEL;
    tdstL0TCPConnection& c = g_a_stTcp[uwChannel];
    if ((c.ucFlags & (TCP_IN_USE | TCP_CONNECTED)) != (TCP_IN_USE | TCP_CONNECTED)) return NETLIB_CHANNEL_CLOSED;
    int iTotal = int(NetMsg_ulTotal(m)), iSent = 0;
    uint32_t ulStart = NetLib_ulSystemTickCount();
    while (iSent < iTotal) {
        int r = W()->pfn_send(c.hSocket, reinterpret_cast<const char*>(m) + iSent, iTotal - iSent, 0);
        if (r != SOCKET_ERROR) {
            iSent += r;
            continue;
        }
        int iError = W()->pfn_WSAGetLastError();
        if (iError == WSAECONNRESET) {
            vL0PCWin95TCPCloseConnection(uwChannel);
            return NETLIB_CONNECTION_LOST;
        }
        // Separates a stream cut in the middle of a message from one that took nothing.
        if (iError != WSAEWOULDBLOCK) return iSent ? NETLIB_PARTIAL_SEND : NETLIB_NETWORK_DOWN;
        // Nothing has gone out yet, so the caller can keep the message and try it again from its
        // first byte.
        if (iSent == 0) return NETLIB_WOULD_BLOCK;
        if (NetLib_ulSystemTickCount() - ulStart > k_ulSendGiveUpMs) {
            vL0PCWin95TCPCloseConnection(uwChannel);
            return NETLIB_CONNECTION_LOST;
        }
        WS_FD_SET stWrite{};
        fn_vSetAdd(stWrite, c.hSocket);
        // Waits up to 10 ms for room instead of spinning. The result of the select is not needed,
        // as the next send shows whether there was room.
        WS_TIMEVAL stWait{0, 10000};
        W()->pfn_select(0, nullptr, &stWrite, nullptr, &stWait);
    }
    NetLib_vFree(m);
    return NETLIB_OK;
}

uint8_t eL0PCWin95TCPChannelStatus(uint16_t uwChannel)
{
    if (uwChannel >= NETL0_TCP_CHANNELS) return NETLIB_BAD_CHANNEL;
    tdstL0TCPConnection& c = g_a_stTcp[uwChannel];
    if (!(c.ucFlags & TCP_IN_USE)) return NETLIB_CHANNEL_CLOSED;
    // A connection still being made is busy, not closed: what waits for it stays queued.
    if (!(c.ucFlags & TCP_CONNECTED)) return NETLIB_WOULD_BLOCK;
    int iError = 0, n = 4;
    if (W()->pfn_getsockopt(c.hSocket, WS_SOL_SOCKET, WS_SO_ERROR, reinterpret_cast<char*>(&iError), &n) != 0)
        return NETLIB_FAILED;
    if (iError == 0) return NETLIB_OK;
    if (iError == WSAECONNRESET) {
        vL0PCWin95TCPCloseConnection(uwChannel);
        return NETLIB_CONNECTION_LOST;
    }
    return NETLIB_FAILED;
}

// Tries the port by binding a temporary socket and closing it again, so nothing stays reserved. It
// takes the Winsock table itself and therefore also works before the protocol is started.
uint8_t eL0PCWin95TCPTestPort(uint16_t uwPort)
{
    if (fn_eTakeTable() != NETLIB_OK) return NETLIB_SOCKET_ERROR;
    if (uwPort < 1024) return NETLIB_BAD_PORT;
    SOCKET s = W()->pfn_socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return NETLIB_SOCKET_ERROR;
    uint8_t e = NETLIB_YES;
    // If the address is still unknown it stays 0, and the bind below then covers all local
    // interfaces.
    fn_bLearnAddress();
    WS_SOCKADDR_IN a = fn_stAddress(g_ulTcpLocal, uwPort);
    if (eL0PCWin95TCPSetSocketOptions(s) != NETLIB_OK) e = NETLIB_SOCKET_ERROR;
    else if (W()->pfn_bind(s, reinterpret_cast<WS_SOCKADDR*>(&a), sizeof a) != 0)
        // A taken port says so, so that the search goes on to the next.
        e = W()->pfn_WSAGetLastError() == WSAEADDRINUSE ? NETLIB_ADDRESS_IN_USE : NETLIB_SOCKET_ERROR;
    W()->pfn_closesocket(s);
    return e;
}

uint8_t eL0PCWin95TCPFindFreePort()
{
    uint8_t e = NETLIB_ADDRESS_IN_USE;
    // Goes from 2024 to 2124 and stops at the first answer other than a taken port, be it free or
    // an error. If all 101 are taken, the result stays NETLIB_ADDRESS_IN_USE.
    for (uint16_t p = 2024; p <= 2124 && e == NETLIB_ADDRESS_IN_USE; ++p) e = eL0PCWin95TCPTestPort(p);
    return e;
}

uint8_t eL0PCWin95TCPIsListening(uint16_t uwPort)
{
    if (g_hTcpListen == INVALID_SOCKET) return NETLIB_NO;
    if (!(g_ucTcpFlags & TCP_LISTENING)) return NETLIB_NOT_READY;
    WS_SOCKADDR_IN a{};
    int n = sizeof a;
    if (W()->pfn_getsockname(g_hTcpListen, reinterpret_cast<WS_SOCKADDR*>(&a), &n) != 0) return NETLIB_FAILED;
    return W()->pfn_ntohs(a.sin_port) == uwPort ? NETLIB_YES : NETLIB_NO;
}

uint8_t eL0PCWin95TCPGetLocalAddress(char* szBuffer, uint32_t ulSize)
{
    if (!(g_ucTcpFlags & TCP_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!fn_bLearnAddress()) return NETLIB_SOCKET_ERROR;
    return NetLib_eWinsockAddressText(W(), g_ulTcpLocal, szBuffer, ulSize);
}

uint8_t eL0PCWin95TCPState()
{
    if (!(g_ucTcpFlags & TCP_INITIALISED)) return NETLIB_CHANNEL_UNKNOWN;
    if (!fn_bLearnAddress()) return NETLIB_SOCKET_ERROR;
    return g_ucTcpFlags & TCP_LISTENING ? NETLIB_OK : NETLIB_NOT_READY;
}

void vL0PCWin95TCPStartListening(uint16_t uwPort)
{
    // The port is noted only after success, so a failed start leaves the earlier value.
    if (eL0PCWin95TCPListenAny(uwPort) == NETLIB_OK) g_uwTcpListPort = uwPort;
}

void vL0PCWin95TCPAddPeer(uint16_t uwPort, const char* szAddress)
{
    if (g_ucTcpConnecting || !W() || !szAddress) return;
    auto* p = static_cast<tdstTcpPeer*>(NetLib_pAlloc(sizeof(tdstTcpPeer)));
    if (!p) return;
    *p = tdstTcpPeer{uwPort, W()->pfn_inet_addr(szAddress), NETL0_NO_CHANNEL, 0, nullptr};
    // Walking the links rather than the entries makes an empty list no special case, and keeps the
    // peers in the order they were added.
    tdstTcpPeer** pp = &g_p_stTcpPeers;
    while (*pp) pp = &(*pp)->p_stNext;
    *pp = p;
}

void vL0PCWin95TCPConnectPeers()
{
    g_ulTcpListStart = NetLib_ulSystemTickCount();
    // Results are not checked here: a connect that fails leaves the peer without a channel, so the
    // list cannot complete and ends with 0 after the time limit.
    for (tdstTcpPeer* p = g_p_stTcpPeers; p; p = p->p_stNext)
        eL0PCWin95TCPConnect(uint16_t(p->ulPort), p->ulAddress, 1, &p->uwChannel);
    g_ucTcpConnecting = 1;
}

// Must follow the protocol's start, which resets the function to null.
void vL0PCWin95TCPSetPeersDone(tdfnTcpPeersDone pfnDone) { g_pfnTcpPeersDone = pfnDone; }
