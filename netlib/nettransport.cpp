// netlib/nettransport.cpp — transport registry, polling and hook messages.
#include "nettransport.h"

#include "netdefs.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netqueue.h"
#include "netroute.h"

// Keeps the registered transports in one heap array and drives them: the pump runs their updates,
// drains received messages channel by channel into level 1, then flushes the send queue. An add
// may move the array and a removal shifts it, so the id is the lasting handle to a transport and a
// pointer is not. A separate table of optional callbacks is tied to system messages: a polled
// channel number goes to the other side, whose handler reroutes a known sender over that channel
// and answers if asked.
const char* const g_a_szNetProtocolNames[11] = {"Serial", "Modem", "UDP", "IPX", "TCP", "SharedMem",
                                               "TEN", "KQQUENBY", "DPlay", "NumberOfProtocols",
                                               "InvalidProtocol"};

namespace {
tdstNetTransport* g_p_stNetTransports = nullptr;
uint16_t g_uwNetTransportCount = 0;
tdstNetTransportHooks g_stNetTransportHooks = {};

// Polling calls pfnFirstOpenChannel without a null check, so a new slot starts with this callback,
// which ends the walk at once.
uint16_t fn_uwNoChannel(tdstNetTransport*) { return NETL0_NO_CHANNEL; }
uint8_t fn_ucChannelUnknown(uint16_t) { return 51; }
}  // namespace

tdstNetTransport* NetLib_pAddTransport()
{
    auto* p = static_cast<tdstNetTransport*>(
        NetLib_pRealloc(g_p_stNetTransports, sizeof(tdstNetTransport) * (g_uwNetTransportCount + 1u)));
    if (!p) return nullptr;
    g_p_stNetTransports = p;
    tdstNetTransport& t = p[g_uwNetTransportCount++];
    // Grown memory holds no valid contents, so the slot is reset before use, which makes the
    // remaining callbacks null.
    t = tdstNetTransport{};
    // A zeroed id would match NETL0_SERIAL, so the slot holds 255 until the caller fills it.
    t.ucId = NETL0_UNFILLED;
    t.pfnFirstOpenChannel = fn_uwNoChannel;
    t.pfnFirstBroadcastChannel = fn_uwNoChannel;
    t.pfnChannelStatus = fn_ucChannelUnknown;
    return &t;
}

void NetLib_vRemoveTransport(uint8_t ucId)
{
    for (uint16_t i = 0; i < g_uwNetTransportCount; ++i) {
        if (g_p_stNetTransports[i].ucId != ucId) continue;
        // Later entries move down one place and keep their order: removing 4 from ids 2, 4, 5
        // leaves 2, 5.
        for (uint16_t j = i; j + 1 < g_uwNetTransportCount; ++j) g_p_stNetTransports[j] = g_p_stNetTransports[j + 1];
        if (--g_uwNetTransportCount == 0) {
            NetLib_vFree(g_p_stNetTransports);
            g_p_stNetTransports = nullptr;
        }
        return;
    }
}

uint8_t NetLib_eRegisterTransport(const tdstNetTransport& stNew)
{
    // stNew must live outside the registry, since this shifts the array and the add may move it
    // before stNew is copied.
    NetLib_vRemoveTransport(stNew.ucId);
    tdstNetTransport* t = NetLib_pAddTransport();
    if (!t) return NETLIB_NO_MEMORY;
    *t = stNew;
    return NETLIB_OK;
}

tdstNetTransport* NetLib_pFindTransport(uint8_t ucId)
{
    for (uint16_t i = 0; i < g_uwNetTransportCount; ++i)
        if (g_p_stNetTransports[i].ucId == ucId) return &g_p_stNetTransports[i];
    return nullptr;
}

uint16_t NetLib_uwCountTransports() { return g_uwNetTransportCount; }
tdstNetTransport* NetLib_pGetTransport(uint16_t uwIndex)
{
    return uwIndex < g_uwNetTransportCount ? &g_p_stNetTransports[uwIndex] : nullptr;
}

void NetLib_vFreeTransports()
{
    NetLib_vFree(g_p_stNetTransports);
    NetLib_vClearTransports();
}

// Forgets the array without freeing it, so call it alone only when the memory is already gone.
void NetLib_vClearTransports()
{
    g_p_stNetTransports = nullptr;
    g_uwNetTransportCount = 0;
}

void NetLib_vShutdownTransports()
{
    // A transport's shut-down removes it from the registry, which moves the
    // others: walk the ids as they were, finding each again.
    uint8_t a_ucIds[256];
    uint16_t n = 0;
    for (uint16_t i = 0; i < g_uwNetTransportCount && n < 256; ++i) a_ucIds[n++] = g_p_stNetTransports[i].ucId;
    for (uint16_t i = 0; i < n; ++i) {
        tdstNetTransport* t = NetLib_pFindTransport(a_ucIds[i]);
        if (t && t->pfnShutDown) t->pfnShutDown(t);
    }
}

void NetLib_vPollTransports()
{
    for (uint16_t i = 0; i < g_uwNetTransportCount; ++i) {
        // The registry may not move while polling: receive paths never add transports.
        tdstNetTransport* t = &g_p_stNetTransports[i];
        if (!t->pfnReceive) continue;
        uint16_t uwChannel = t->pfnFirstOpenChannel(t);
        while (uwChannel != NETL0_NO_CHANNEL) {
            for (;;) {
                // The transport may overwrite uwFrom with the channel the message came on, as UDP
                // does for a new peer, so the walk keeps its own place in uwChannel.
                uint16_t uwFrom = uwChannel;
                uint8_t* m = nullptr;
                if (t->pfnReceive(&uwFrom, &m) != 0) break;
                if (m) NetLib_eReceiveFromTransport(m, t->ucId, uwFrom);
            }
            if (!t->pfnNextOpenChannel) break;
            uwChannel = t->pfnNextOpenChannel(uwChannel);
        }
    }
}

uint8_t NetLib_vPumpLevel1()
{
    // Updates run before polling, and the queue is flushed last so that replies queued while
    // receiving can leave in the same pump.
    for (uint16_t i = 0; i < g_uwNetTransportCount; ++i)
        if (g_p_stNetTransports[i].pfnUpdate) g_p_stNetTransports[i].pfnUpdate(&g_p_stNetTransports[i]);
    NetLib_vPollTransports();
    NetLib_vFlushSendQueue();
    return 0;
}

tdstNetTransportHooks* NetLib_pGetTransportHooks() { return &g_stNetTransportHooks; }
void NetLib_vClearTransportHooks() { g_stNetTransportHooks = {}; }

namespace {
uint8_t fn_eSendChannelMessage(uint16_t uwChannel, uint8_t ucAnswer)
{
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_SYS_CHANNEL, 2, 255, 15);
    if (!m) return 17;
    m[NETL1_HEADER_SIZE] = g_ucNetL1LocalId;
    m[NETL1_HEADER_SIZE + 1] = ucAnswer;
    uint8_t e = NetLib_eRouteMessage(m, NETL0_TCP, uwChannel);
    // A non-zero result means routing did not take the message, so it is freed here.
    if (e) NetLib_vFree(m);
    return e;
}
}  // namespace

uint8_t NetLib_ePollTransportHooks()
{
    if (g_stNetTransportHooks.pfnChannelPoll) {
        uint16_t uwChannel = g_stNetTransportHooks.pfnChannelPoll();
        if (uwChannel != NETL0_NO_CHANNEL) fn_eSendChannelMessage(uwChannel, 1);
    }
    return 0;
}

void NetLib_vAnnounceAfterJoin()
{
    if (!g_stNetTransportHooks.pfnPostJoinQuery) return;
    uint16_t uwChannel = 0;
    uint32_t ulValue = 0;
    // Channel 0 counts as nothing to announce.
    if (g_stNetTransportHooks.pfnPostJoinQuery(&uwChannel, &ulValue) != 0 || uwChannel == 0) return;
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_SYS_ANNOUNCE, 6, 254, 15);
    if (!m) return;
    fn_vPutU32(m, NETL1_HEADER_SIZE, ulValue);
    fn_vPutU16(m, NETL1_HEADER_SIZE + 4, uwChannel);
    if (NetLib_eRouteMessage(m, 255, 0xFFFF)) NetLib_vFree(m);
}

uint8_t NetLib_eHandleSysAnnounce(uint8_t* m, uint8_t, uint16_t)
{
    uint8_t e = 25;
    if (NetMsg_uwSize(m) >= 6 && g_stNetTransportHooks.pfnAnnounce &&
        !NetLib_bIsInGroup(g_ucNetL1LocalId, NetMsg_ucSource(m))) {
        g_stNetTransportHooks.pfnAnnounce(fn_uwGetU16(m, NETL1_HEADER_SIZE + 4), fn_ulGetU32(m, NETL1_HEADER_SIZE));
        e = 0;
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleSysChannel(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (!g_stNetTransportHooks.pfnChannel || NetMsg_uwSize(m) < 2) {
        NetLib_vFree(m);
        return 25;
    }
    // The sender and the answer flag are read out before the message is freed.
    uint8_t ucSender = NetMsg_ucSource(m);
    uint8_t ucAnswer = m[NETL1_HEADER_SIZE + 1];
    NetLib_vFree(m);
    if (NetLib_iFindRoute(ucSender) >= 0) {
        NetLib_eSetRouteOf(ucSender, ucTransport, uwChannel);
        NetLib_pAddToGroup(g_ucNetL1LocalId, ucSender);
        if (uint8_t* u = NetMsg_pNew(NETL1_TYPE_SYS_UNGROUP, 2, 254, 15)) {
            u[NETL1_HEADER_SIZE] = g_ucNetL1LocalId;
            u[NETL1_HEADER_SIZE + 1] = ucSender;
            if (NetLib_eRouteMessage(u, 255, 0xFFFF)) NetLib_vFree(u);
        }
    }
    // The reply carries 0, so the exchange stops after one round: a request with 1 gets a 0 back,
    // and that 0 gets no reply.
    if (ucAnswer) fn_eSendChannelMessage(uwChannel, 0);
    if (g_ucNetL1Mode == 2) g_stNetTransportHooks.pfnChannel(uwChannel);
    return 0;
}

uint8_t NetLib_eHandleSysUngroup(uint8_t* m, uint8_t, uint16_t)
{
    if (NetMsg_uwSize(m) >= 2) NetLib_pRemoveFromGroup(m[NETL1_HEADER_SIZE], m[NETL1_HEADER_SIZE + 1]);
    NetLib_vFree(m);
    return 0;
}
