// netlib/nettiming.cpp — timing probes and the delay queue.
#include "nettiming.h"

#include "netclock.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netlist.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netsend.h"
#include "netsession.h"

namespace {
// An entry of the delay queue. ulDue is in ticks of the library clock; the queue holds a copy of
// this record and owns the message it points to.
struct tdstNetDelayed {
    uint32_t ulDue;
    uint8_t* p_ucMessage;
    uint8_t ucDestination;
};

// Result of the last measurement, rebuilt by each new one. While measuring, offset and delay are
// sums; afterwards they are averages.
tdstNetLatency* g_p_stNetLatency = nullptr;
uint16_t g_uwNetLatencyCount = 0;
bool g_bNetMeasuring = false;
uint16_t g_uwNetProbeSequence = 0;
uint32_t g_ulNetLatencyMin = 0;
uint32_t g_ulNetLatencySpread = 0;
bool g_bNetSimulating = false;
tdstNetList g_stNetDelayQueue = {};

// Payload bytes of a probe and its answer: sender's time at 0, answerer's time at 4, answerer's
// clock rate at 8, sequence number at 12, so 4 + 4 + 4 + 2.
constexpr uint16_t k_uwProbeSize = 14;

tdstNetLatency* fn_pEntry(uint8_t ucPlayer)
{
    for (uint16_t i = 0; i < g_uwNetLatencyCount; ++i)
        if (g_p_stNetLatency[i].ucPlayer == ucPlayer) return &g_p_stNetLatency[i];
    return nullptr;
}

uint32_t fn_ulNowMs() { return uint32_t(NetLib_lTicksToMs(int32_t(NetLib_ulNow()), g_ulNetClockRate)); }

// Stands in for the join callback during a measurement, because a player who joined then would
// have no entry in the table.
uint8_t fn_eRefuseDuringMeasure(const tdstNetPlayer*, int32_t* p_lReason)
{
    *p_lReason = -1;
    return 7;
}

// Runs as an idle function and returns 0 to stay in the list. The whole queue is searched, since
// the random spread means that due times need not rise from head to tail.
uint8_t fn_eDelayPump()
{
    if (!g_bNetSimulating || !g_stNetDelayQueue.p_stHead) return 0;
    uint32_t ulNow = NetLib_ulNow();
    tdstNetListCursor c;
    auto* d = static_cast<tdstNetDelayed*>(NetLib_pListBegin(&c, &g_stNetDelayQueue));
    while (d) {
        if (!NetLib_bReached(ulNow, d->ulDue)) {
            d = static_cast<tdstNetDelayed*>(NetLib_pListNext(&c));
            continue;
        }
        // The message pointer is saved before the entry is removed; the removal itself yields the
        // next entry.
        uint8_t* m = d->p_ucMessage;
        d = static_cast<tdstNetDelayed*>(NetLib_pListRemove(&c));
        // A nonzero result leaves the message with this function, which must free it.
        if (NetLib_eRouteByTable(m) != 0) NetLib_vFree(m);
    }
    return 0;
}

// Sends everything still delayed at once, in queue order.
void fn_vFlushDelayQueue()
{
    if (!g_stNetDelayQueue.p_stHead) return;
    tdstNetListCursor c;
    auto* d = static_cast<tdstNetDelayed*>(NetLib_pListBegin(&c, &g_stNetDelayQueue));
    while (d) {
        uint8_t* m = d->p_ucMessage;
        d = static_cast<tdstNetDelayed*>(NetLib_pListRemove(&c));
        if (NetLib_eRouteByTable(m) != 0) NetLib_vFree(m);
    }
}

// The own entry is skipped because it gets no answers. With no other player in the table this is
// true at once.
bool fn_bAllSampled(uint16_t n)
{
    for (uint16_t i = 0; i < g_uwNetLatencyCount; ++i)
        if (g_p_stNetLatency[i].ucPlayer != NetLib_ucGetMyPlayerId() && g_p_stNetLatency[i].uwCount < n) return false;
    return true;
}

void fn_vSendProbe()
{
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_TIME_PROBE, k_uwProbeSize, 254, 15, 0, 1);
    if (!m) return;
    fn_vPutU32(m, NETL1_HEADER_SIZE, fn_ulNowMs());
    fn_vPutU16(m, NETL1_HEADER_SIZE + 12, g_uwNetProbeSequence++);
    if (NetLib_eSendOut(m) != 0) NetLib_vFree(m);
}
}  // namespace

uint8_t NetLib_eInitTiming()
{
    g_ulNetLatencyMin = g_ulNetLatencySpread = 0;
    g_bNetSimulating = false;
    return NetLib_eListCreate(&g_stNetDelayQueue) == 0 ? 0 : 17;
}

void NetLib_vReleaseTiming()
{
    // The entries hold only pointers, so the messages are freed before the list that leads to
    // them.
    if (g_stNetDelayQueue.p_stHead) {
        tdstNetListCursor c;
        for (auto* d = static_cast<tdstNetDelayed*>(NetLib_pListBegin(&c, &g_stNetDelayQueue)); d;
             d = static_cast<tdstNetDelayed*>(NetLib_pListNext(&c)))
            NetLib_vFree(d->p_ucMessage);
        NetLib_vListDestroy(&g_stNetDelayQueue);
    }
    NetLib_vFree(g_p_stNetLatency);
    g_p_stNetLatency = nullptr;
    g_uwNetLatencyCount = 0;
    g_bNetMeasuring = false;
}

// Forgets the pointers without freeing anything, so it belongs before first use or after
// NetLib_vReleaseTiming; elsewhere it would leak.
void NetLib_vClearTiming()
{
    g_p_stNetLatency = nullptr;
    g_uwNetLatencyCount = 0;
    g_bNetMeasuring = false;
    g_uwNetProbeSequence = 0;
    g_ulNetLatencyMin = g_ulNetLatencySpread = 0;
    g_bNetSimulating = false;
    g_stNetDelayQueue = {};
}

// Blocks while it sends probes and runs the pump, until each other player has given n answers or
// ulDuration clock ticks have passed. Running out of time also returns 0, and the sample count
// then shows what was obtained.
uint8_t NetLib_eMeasureLatency(uint16_t n, uint32_t ulDuration)
{
    if (!g_bNetInitialised) return 18;
    uint32_t ulStart = NetLib_ulNow();
    NetLib_vFree(g_p_stNetLatency);
    g_uwNetLatencyCount = 0;
    uint16_t uwMax = NetLib_uwGetMaxPlayers();
    g_p_stNetLatency = static_cast<tdstNetLatency*>(NetLib_pAlloc(sizeof(tdstNetLatency) * uwMax));
    if (!g_p_stNetLatency) return 17;
    tdfnNetJoinRequest pfnSaved = g_pfnNetJoinRequest;
    g_pfnNetJoinRequest = fn_eRefuseDuringMeasure;
    g_p_stNetLatency[g_uwNetLatencyCount++] = {NetLib_ucGetMyPlayerId(), 0.0, 0, 0, 0, 0};
    for (uint16_t i = 0; i < uwMax; ++i) {
        const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
        // Id 255 marks an empty slot, and the local player already has the first entry.
        if (p->ucId != 255 && i != NetLib_uwGetLocalIndex())
            g_p_stNetLatency[g_uwNetLatencyCount++] = {p->ucId, 0.0, 0, 0, 0, 0};
    }
    // Must be set before the pump runs, as answers arriving without it are thrown away.
    g_bNetMeasuring = true;
    g_uwNetProbeSequence = 0;
    uint32_t ulLastProbe = 0;
    for (bool bFirst = true;; bFirst = false) {
        uint32_t ulTick = NetLib_ulSystemTickCount();
        // The first probe goes out at once, later ones when more than 50 ms have passed.
        if (bFirst || ulTick - ulLastProbe > 50) {
            fn_vSendProbe();
            ulLastProbe = ulTick;
        }
        NetLib_vUpdate();
        if (fn_bAllSampled(n)) break;
        if (NetLib_ulNow() - ulStart >= ulDuration) break;
    }
    g_pfnNetJoinRequest = pfnSaved;
    g_bNetMeasuring = false;
    for (uint16_t i = 0; i < g_uwNetLatencyCount; ++i) {
        tdstNetLatency& l = g_p_stNetLatency[i];
        // Players who never answered are left at zero, which also avoids a division by zero.
        if (!l.uwCount) continue;
        l.dOffset /= l.uwCount;
        l.ulDelay /= l.uwCount;
    }
    return 0;
}

int32_t NetLib_lLocalTimeToPlayer(uint8_t ucPlayer, int32_t lLocalTime)
{
    if (ucPlayer == 255 || !g_p_stNetLatency) return 0;
    if (ucPlayer == NetLib_ucGetMyPlayerId()) return lLocalTime;
    const tdstNetLatency* l = fn_pEntry(ucPlayer);
    if (!l) return 0;
    // The offset is local minus remote time in milliseconds. With an offset of -4000, a local 2000
    // ms becomes 6000 ms on the player's clock, then converted at that player's rate. The unsigned
    // subtraction wraps as the clocks do.
    int32_t lMs = int32_t(uint32_t(NetLib_lTicksToMs(lLocalTime, g_ulNetClockRate)) - uint32_t(int32_t(l->dOffset)));
    return NetLib_lMsToTicks(lMs, l->ulRate);
}

int32_t NetLib_lGetPlayerLatency(uint8_t ucPlayer, uint16_t* p_uwCount)
{
    *p_uwCount = 0;
    if (ucPlayer == 255 || ucPlayer == NetLib_ucGetMyPlayerId() || !g_p_stNetLatency) return 0;
    const tdstNetLatency* l = fn_pEntry(ucPlayer);
    if (!l) return 0;
    *p_uwCount = l->uwCount;
    return NetLib_lMsToTicks(int32_t(l->ulDelay), g_ulNetClockRate);
}

// The pump is added or removed only on a change between off and on. New values while it is on
// apply to later messages; those queued keep their due time.
void NetLib_vSetSimulatedLatency(uint32_t ulMinimum, uint32_t ulSpread)
{
    bool bOn = ulMinimum != 0 || ulSpread != 0;
    if (g_bNetSimulating && !bOn) {
        NetLib_vRemoveIdle(fn_eDelayPump);
        // Messages still held back go now rather than never.
        fn_vFlushDelayQueue();
    } else if (!g_bNetSimulating && bOn) {
        NetLib_eAddIdle(fn_eDelayPump);
    }
    g_bNetSimulating = bOn;
    g_ulNetLatencyMin = ulMinimum;
    g_ulNetLatencySpread = ulSpread;
}

bool NetLib_bSimulatingLatency() { return g_bNetSimulating; }
uint32_t NetLib_ulCountDelayed() { return g_stNetDelayQueue.p_stHead ? NetLib_uwListCount(&g_stNetDelayQueue) : 0; }

// On 0 the queue owns the message; on 17 it stays with the caller.
uint8_t NetLib_eDelaySend(uint8_t ucDestination, uint8_t* m)
{
    if (!g_stNetDelayQueue.p_stHead) return 17;
    uint32_t ulRandom = g_pfnNetRandom ? g_pfnNetRandom() : NetLib_ulDefaultRandom();
    // Adding 1 makes the spread inclusive: minimum 100, spread 20 and random 47 give 100 + 47 % 21
    // = 105 ticks. The largest spread wraps to 0, and the test below then avoids a modulo by zero.
    uint32_t ulSpread = g_ulNetLatencySpread + 1;
    tdstNetDelayed d{NetLib_ulNow() + g_ulNetLatencyMin + (ulSpread ? ulRandom % ulSpread : ulRandom), m,
                     ucDestination};
    tdstNetListCursor c;
    NetLib_pListBegin(&c, &g_stNetDelayQueue);
    NetLib_vListToEnd(&c);
    return NetLib_pListInsertCopy(&c, &d, sizeof d) ? 0 : 17;
}

// Turns the received probe into its answer in the same buffer, keeping the sender's time and
// sequence number.
uint8_t NetLib_eHandleTimeProbe(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint8_t S = NetMsg_ucSource(m);
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId() || S == 255 || !NetLib_pGetPlayer(S))
        return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    // Has to come before the writes below, which would otherwise run past a short message.
    if (NetMsg_uwSize(m) < k_uwProbeSize) {
        NetLib_vFree(m);
        return 25;
    }
    fn_vPutU32(m, NETL1_HEADER_SIZE + 4, fn_ulNowMs());
    fn_vPutU32(m, NETL1_HEADER_SIZE + 8, g_ulNetClockRate);
    NetMsg_vSetType(m, NETL1_TYPE_TIME_ANSWER);
    NetMsg_vSetDest(m, S);
    NetMsg_vSetSource(m, g_ucNetL1LocalId);
    NetMsg_vSetUrgency(m, 15, 0, 1);
    NetMsg_vSetTag(m, 255);
    uint8_t e = NetLib_eSendOut(m);
    if (e) NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleTimeAnswer(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint8_t S = NetMsg_ucSource(m);
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId() || S == 255 || !NetLib_pGetPlayer(S))
        return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    tdstNetLatency* l = fn_pEntry(S);
    // Late answers, and those from players outside the table, are dropped.
    if (!g_bNetMeasuring || !l || NetMsg_uwSize(m) < k_uwProbeSize) {
        NetLib_vFree(m);
        return 25;
    }
    const uint8_t* p = NetMsg_pPayload(m);
    uint32_t ulProbe = fn_ulGetU32(p, 0), ulAnswer = fn_ulGetU32(p, 4);
    // Half the round trip counts as the one-way delay. A probe sent at 1000, answered at 5040 and
    // back at 1080 gives d = 40 and an offset of 1000 + 40 - 5040 = -4000.
    uint32_t d = (fn_ulNowMs() - ulProbe) >> 1;
    ++l->uwCount;
    l->ulDelay += d;
    // Differences of wrapping millisecond clocks, taken wrap-safe.
    l->dOffset += double(int32_t(ulProbe + d - ulAnswer));
    l->ulRate = fn_ulGetU32(p, 8);
    l->uwLastSequence = fn_uwGetU16(p, 12);
    NetLib_vFree(m);
    return 0;
}
