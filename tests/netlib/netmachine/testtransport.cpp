// tests/netlib/netmachine/testtransport.cpp — local datagram transport.
#include "testtransport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "netclock.h"
#include "netdefs.h"
#include "netheader.h"
#include "netmem.h"
#include "nettransport.h"

namespace {
// A datagram held until its due tick. The bytes are a copy for one peer, so the sender's message
// block can be freed as soon as it is queued.
struct tdstOutgoing {
    uint32_t ulDue;
    uint16_t uwPeer;
    std::vector<uint8_t> a_ucBytes;
};

int g_iSocket = -1;
std::string g_szFolder;
uint16_t g_uwSelf = 0;
std::vector<uint16_t> g_a_uwPeers;
// Checked both when queueing and when receiving. Nothing takes a peer out again, so a cut lasts as
// long as the process.
std::set<uint16_t> g_setCut;
std::vector<tdstOutgoing> g_a_stOutgoing;
tdstTestLinkSettings g_stLink;
uint32_t g_ulRandom = 1;
uint32_t g_ulLost = 0;

// A linear congruential step whose unsigned overflow wraps by design. It returns bits 16 to 30, a
// value from 0 to 32767, because the low bits of such a generator repeat quickly. Loss and jitter
// share this one sequence, so the same seed with the same sends and settings gives the same draws.
uint32_t fn_ulRandom()
{
    g_ulRandom = g_ulRandom * 1103515245u + 12345u;
    return (g_ulRandom >> 16) & 0x7FFF;
}

sockaddr_un fn_stAddress(uint16_t uwMachine)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string p = g_szFolder + "/m" + std::to_string(uwMachine) + ".sock";
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
}

bool fn_bKnownPeer(uint16_t uwPeer)
{
    return std::find(g_a_uwPeers.begin(), g_a_uwPeers.end(), uwPeer) != g_a_uwPeers.end();
}

// A cut peer is skipped before any random draw and does not count as lost. With a loss setting of
// 20, a draw of 32745 gives 45 and the datagram is kept, while 32710 gives 10 and it is dropped
// and counted.
void fn_vQueue(uint16_t uwPeer, const uint8_t* m)
{
    if (g_setCut.count(uwPeer)) return;
    if (g_stLink.ulLossPercent && fn_ulRandom() % 100 < g_stLink.ulLossPercent) {
        ++g_ulLost;
        return;
    }
    // The added 1 makes the full jitter reachable: delay 50 and jitter 10 give 50 to 60 ms from
    // now. Without jitter no number is drawn.
    uint32_t ulDue = NetLib_ulSystemTickCount() + g_stLink.ulDelayMs +
                     (g_stLink.ulJitterMs ? fn_ulRandom() % (g_stLink.ulJitterMs + 1) : 0);
    g_a_stOutgoing.push_back({ulDue, uwPeer, std::vector<uint8_t>(m, m + NetMsg_ulTotal(m))});
}

// Ticks are compared through a signed difference, so the order survives the counter's wrap: with
// now at 0xFFFFFFFE and due at 5 the difference is -7, not yet due. The stable sort keeps sending
// order among equal due times.
void fn_vSendDue()
{
    uint32_t ulNow = NetLib_ulSystemTickCount();
    // Due datagrams leave in due order, so jitter reorders them.
    std::stable_sort(g_a_stOutgoing.begin(), g_a_stOutgoing.end(),
                     [](const tdstOutgoing& a, const tdstOutgoing& b) { return int32_t(a.ulDue - b.ulDue) < 0; });
    size_t n = 0;
    while (n < g_a_stOutgoing.size() && int32_t(ulNow - g_a_stOutgoing[n].ulDue) >= 0) {
        sockaddr_un a = fn_stAddress(g_a_stOutgoing[n].uwPeer);
        // A peer that has not bound yet or has gone: the datagram is lost, as on a wire.
        sendto(g_iSocket, g_a_stOutgoing[n].a_ucBytes.data(), g_a_stOutgoing[n].a_ucBytes.size(), MSG_DONTWAIT,
               reinterpret_cast<sockaddr*>(&a), sizeof a);
        ++n;
    }
    g_a_stOutgoing.erase(g_a_stOutgoing.begin(), g_a_stOutgoing.begin() + long(n));
}

uint16_t fn_uwFirstOpen(tdstNetTransport*) { return 0; }
uint16_t fn_uwFirstBroadcast(tdstNetTransport*) { return 0; }
uint16_t fn_uwNextNone(uint16_t) { return NETL0_NO_CHANNEL; }

// Returns NETLIB_INCOMPLETE when nothing could be read. A return of 0 may still come with a null
// message, when a datagram was read but dropped, so callers must look at the pointer. The channel
// is set only together with a message, whose block passes to the caller.
uint8_t fn_eReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage)
{
    *pp_ucMessage = nullptr;
    uint8_t a_ucBuffer[65536 + 16];
    sockaddr_un a{};
    socklen_t len = sizeof a;
    ssize_t n = recvfrom(g_iSocket, a_ucBuffer, sizeof a_ucBuffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return NETLIB_INCOMPLETE;
    const char* szName = std::strrchr(a.sun_path, '/');
    // The sender is known by its socket file: "/tmp/x/m3.sock" gives 3. The test below checks the
    // minimum size before it reads the length field, so that field lies within the received bytes.
    uint16_t uwFrom = szName && szName[1] == 'm' ? uint16_t(std::atoi(szName + 2)) : 0;
    // Only whole messages from known, connected peers.
    if (!fn_bKnownPeer(uwFrom) || g_setCut.count(uwFrom) || n < ssize_t(NETL1_HEADER_SIZE) ||
        size_t(n) != NETL1_HEADER_SIZE + fn_uwGetU16(a_ucBuffer, 4))
        return 0;
    auto* m = static_cast<uint8_t*>(NetLib_pAlloc(size_t(n)));
    if (!m) return 0;
    std::memcpy(m, a_ucBuffer, size_t(n));
    if (!NetLib_bAcceptReceivedHeader(m) || NetMsg_ucType(m) == NETL1_TYPE_INVALID) {
        NetLib_vFree(m);
        return 0;
    }
    *p_uwChannel = uwFrom;
    *pp_ucMessage = m;
    return 0;
}

// Takes over the message: every peer's queue entry has its own copy, then the block is freed.
// Nothing reaches the socket until fn_vUpdate runs, even with no delay set.
uint8_t fn_eSend(uint16_t uwChannel, uint8_t* m)
{
    if (uwChannel == 0) {
        for (uint16_t p : g_a_uwPeers)
            if (p != g_uwSelf) fn_vQueue(p, m);
    } else {
        fn_vQueue(uwChannel, m);
    }
    NetLib_vFree(m);
    return 0;
}

uint8_t fn_eStatus(uint16_t uwChannel) { return uwChannel == 0 || fn_bKnownPeer(uwChannel) ? 0 : NETLIB_BAD_CHANNEL; }

void fn_vUpdate(tdstNetTransport*)
{
    fn_vSendDue();
    // Waits in the library spin on the pump: give the processor back briefly.
    pollfd p{g_iSocket, POLLIN, 0};
    poll(&p, 1, 1);
}
}  // namespace

bool fn_bOpenTestTransport(const std::string& szFolder, uint16_t uwSelf, const std::vector<uint16_t>& a_uwPeers,
                           uint32_t ulSeed)
{
    g_szFolder = szFolder;
    g_uwSelf = uwSelf;
    g_a_uwPeers = a_uwPeers;
    g_ulRandom = ulSeed;
    g_iSocket = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (g_iSocket < 0) return false;
    sockaddr_un a = fn_stAddress(uwSelf);
    // A socket file left by an earlier run would make bind fail, so it is removed first.
    unlink(a.sun_path);
    if (bind(g_iSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    tdstNetTransport* t = NetLib_pAddTransport();
    if (!t) return false;
    t->ucId = NETL0_UDP;
    t->pfnFirstOpenChannel = fn_uwFirstOpen;
    t->pfnFirstBroadcastChannel = fn_uwFirstBroadcast;
    t->pfnNextOpenChannel = fn_uwNextNone;
    t->pfnNextBroadcastChannel = fn_uwNextNone;
    t->pfnReceive = fn_eReceive;
    t->pfnSend = fn_eSend;
    t->pfnChannelStatus = fn_eStatus;
    t->pfnUpdate = fn_vUpdate;
    t->ucAddressable = 1;
    return true;
}

void fn_vCloseTestTransport()
{
    if (g_iSocket >= 0) {
        sockaddr_un a = fn_stAddress(g_uwSelf);
        close(g_iSocket);
        unlink(a.sun_path);
    }
    g_iSocket = -1;
}

// Hands out the live settings. A change affects messages queued afterwards; those already waiting
// keep their due time.
tdstTestLinkSettings& fn_stTestLink() { return g_stLink; }
void fn_vCutTestLink(uint16_t uwPeer) { g_setCut.insert(uwPeer); }
uint32_t fn_ulTestDatagramsLost() { return g_ulLost; }
