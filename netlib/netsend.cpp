// netlib/netsend.cpp — send requests, reliable delivery, receiving and the
// system-message dispatcher.
#include "netsend.h"

#include <algorithm>
#include <cstring>

#include "netbarrier.h"
#include "netclock.h"
#include "netenum.h"
#include "netheader.h"
#include "netjoin.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsession.h"
#include "nettiming.h"
#include "nettransport.h"

namespace {
// Reliable sends waiting for an acknowledgement, one entry per addressee, each owning its own copy
// of the message. An entry leaves through NetLib_eHandleAck or when NetLib_eResendPump gives up. A
// null head means the list is not set up.
tdstNetList g_stNetPending = {};

void fn_vSwap16(uint8_t* m, size_t ofs)
{
    // Offsets count from the start of the payload; a field that does not fit completely is left as
    // it is.
    if (ofs + 2 <= NetMsg_uwSize(m)) std::swap(m[NETL1_HEADER_SIZE + ofs], m[NETL1_HEADER_SIZE + ofs + 1]);
}
void fn_vSwap32(uint8_t* m, size_t ofs)
{
    if (ofs + 4 > NetMsg_uwSize(m)) return;
    uint8_t* p = m + NETL1_HEADER_SIZE + ofs;
    std::reverse(p, p + 4);
}
void fn_vSwapDesc(uint8_t* m) { fn_vSwap16(m, 1), fn_vSwap16(m, 3); }
void fn_vSwapFirst16(uint8_t* m) { fn_vSwap16(m, 0); }
void fn_vSwapFirst32(uint8_t* m) { fn_vSwap32(m, 0); }
void fn_vSwapNothing(uint8_t*) {}
void fn_vSwapTime(uint8_t* m) { fn_vSwap32(m, 0), fn_vSwap32(m, 4), fn_vSwap32(m, 8); }
void fn_vSwapBarrier(uint8_t* m) { fn_vSwap32(m, 4); }

// Indexed by message type: which payload fields to reverse when the sender's byte order differs.
// Null and fn_vSwapNothing have the same effect in the dispatcher.
constexpr tdfnNetSwapper k_a_pfnSwappers[31] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fn_vSwapDesc,
    nullptr, nullptr, nullptr, nullptr, fn_vSwapFirst16, fn_vSwapFirst32, nullptr, nullptr,
    nullptr, fn_vSwapNothing, nullptr, fn_vSwapTime, fn_vSwapTime, fn_vSwapNothing, nullptr, nullptr,
    nullptr, nullptr, fn_vSwapFirst16, nullptr, nullptr, nullptr, fn_vSwapBarrier,
};

// Indexed by message type. A handler takes over the message and must release it or pass it on;
// types with a null entry are dropped by the dispatcher.
constexpr tdfnNetHandler k_a_pfnHandlers[31] = {
    nullptr,                         // 0 user
    nullptr,                         // 1 user
    nullptr,                         // 2
    NetLib_eHandleEnumRequest,       // 3
    NetLib_eHandleUnknownSender,     // 4
    NetLib_eHandleUnknownDest,       // 5
    NetLib_eHandleBounced,           // 6
    NetLib_eHandleSessionDescription,  // 7
    NetLib_eHandleJoinRequest,       // 8
    NetLib_eHandleJoinCancel,        // 9
    NetLib_eHandleJoinConfirm,       // 10
    NetLib_eHandleJoinAccepted,      // 11
    NetLib_eHandleMemberList,        // 12
    NetLib_eHandleJoinRefused,       // 13
    NetLib_eHandleNotAddressee,      // 14
    NetLib_eHandleJoinBusy,          // 15
    NetLib_eHandleLeave,             // 16
    NetLib_eHandlePlayerData,        // 17
    NetLib_eHandleSessionData,       // 18
    NetLib_eHandleTimeProbe,         // 19
    NetLib_eHandleTimeAnswer,        // 20
    NetLib_eHandleRemovePlayer,      // 21
    nullptr,                         // 22
    nullptr,                         // 23
    nullptr,                         // 24
    NetLib_eHandleAck,               // 25
    NetLib_eHandleTableSize,         // 26
    NetLib_eHandleSysAnnounce,       // 27
    NetLib_eHandleSysChannel,        // 28
    NetLib_eHandleSysUngroup,        // 29
    NetLib_eHandleBarrier,           // 30
};

// The addressee's own queue state is asked first; it is never kept (0), so
// the wait goes on until the whole send queue is empty.
uint8_t fn_eSendQueueEmptyTest(uint32_t ulPlayer)
{
    if (NetLib_eGetPlayerQueueState(uint8_t(ulPlayer)) != 0) return 0;
    return NetLib_bSendQueueEmpty() == 32 ? 0 : 7;
}
uint8_t fn_eUserMessageTest(uint32_t ulSender)
{
    uint8_t* m;
    // Peeks without taking, so the message is still queued when the receive call fetches it.
    return NetLib_eTakeUserMessage(uint8_t(ulSender), &m, 0) == 0 ? 0 : 9;
}

// Appends a copy addressed to one player. A broadcast needs this per player, because
// acknowledgements are matched against the addressee in the copy.
bool fn_bAddPending(const uint8_t* m, uint8_t ucDest, const tdstNetSendRequest* r, uint32_t ulNow)
{
    tdstNetPending stPending{NetMsg_pCopy(m), ulNow, ulNow, r->lGiveUpTime, r->lResendInterval,
                             r->ucTag, r->ulUserValue, r->pfnEnd};
    if (!stPending.p_ucMessage) return false;
    NetMsg_vSetDest(stPending.p_ucMessage, ucDest);
    tdstNetListCursor c;
    NetLib_pListBegin(&c, &g_stNetPending);
    NetLib_vListToEnd(&c);
    if (!NetLib_pListInsertCopy(&c, &stPending, sizeof stPending)) {
        // The entry was not stored, so the message copy has no other owner.
        NetLib_vFree(stPending.p_ucMessage);
        return false;
    }
    return true;
}
}  // namespace

uint8_t NetLib_eInitSend() { return NetLib_eListCreate(&g_stNetPending) == 0 ? 0 : 17; }

// Frees the messages without calling pfnEnd, so senders get no notice of what was still pending.
void NetLib_vReleaseSend()
{
    if (!g_stNetPending.p_stHead) return;
    tdstNetListCursor c;
    for (auto* p = static_cast<tdstNetPending*>(NetLib_pListBegin(&c, &g_stNetPending)); p;
         p = static_cast<tdstNetPending*>(NetLib_pListNext(&c)))
        NetLib_vFree(p->p_ucMessage);
    NetLib_vListDestroy(&g_stNetPending);
}

// Drops the list without freeing it; NetLib_vReleaseSend is the one that returns the memory.
void NetLib_vClearPendingSends() { g_stNetPending = {}; }
uint32_t NetLib_ulCountPending() { return g_stNetPending.p_stHead ? NetLib_uwListCount(&g_stNetPending) : 0; }
tdfnNetHandler NetLib_pfnGetHandler(uint8_t t) { return t < 31 ? k_a_pfnHandlers[t] : nullptr; }
tdfnNetSwapper NetLib_pfnGetSwapper(uint8_t t) { return t < 31 ? k_a_pfnSwappers[t] : nullptr; }

// On 0 the message has been taken over; on an error the caller still owns it and has to free it.
uint8_t NetLib_eSendOut(uint8_t* m)
{
    if (NetLib_bSimulatingLatency()) return NetLib_eDelaySend(NetMsg_ucDest(m), m);
    return NetLib_eRouteByTable(m);
}

uint8_t NetLib_eSendMessage(const tdstNetSendRequest* r) { return NetLib_eSendTypedMessage(r, NETL1_TYPE_USER); }

uint8_t NetLib_eSendTypedMessage(const tdstNetSendRequest* r, uint8_t ucType)
{
    if (!g_bNetInitialised) return 18;
    uint8_t* m = NetMsg_pNew(ucType, r->uwSize, r->ucDestination, uint8_t(r->uwPriority), uint8_t(r->uwClass),
                             uint8_t(r->uwReplaceable));
    if (!m) return 17;
    if (r->uwSize) NetLib_vCopy(NetMsg_pPayload(m), r->p_vData, r->uwSize);
    if (r->ucReliability == 1) {
        NetMsg_vSetTag(m, r->ucTag);
        // Registered before an entry is added, so that no entry is left without something to
        // resend it or expire it.
        if (NetLib_eAddIdle(NetLib_eResendPump) != 0) {
            NetLib_vFree(m);
            return 17;
        }
        uint32_t ulNow = NetLib_ulNow();
        // 254 addresses everyone: each occupied slot but the local one gets its own pending entry,
        // while a single message goes out.
        if (r->ucDestination == 254) {
            for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
                const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
                if (p->ucId == 255 || i == NetLib_uwGetLocalIndex()) continue;
                if (!fn_bAddPending(m, p->ucId, r, ulNow)) break;
            }
        } else if (!fn_bAddPending(m, r->ucDestination, r, ulNow)) {
            NetLib_vFree(m);
            return 17;
        }
    }
    uint8_t e = NetLib_eSendOut(m);
    if (e) {
        NetLib_vFree(m);
        return e;
    }
    // The wait is for the send queue to drain, not for an acknowledgement, which is reported
    // through pfnEnd.
    if (r->lWaitTime == 0) return 0;
    tdstNetWaitRequest w{uint32_t(r->lWaitTime), fn_eSendQueueEmptyTest, r->ucDestination, 7};
    return NetLib_eWait(&w);
}

// Answers 1 once nothing is pending and 0 while entries remain.
uint8_t NetLib_eResendPump()
{
    if (!g_stNetPending.p_stHead) return 1;
    uint32_t ulNow = NetLib_ulNow();
    tdstNetListCursor c;
    auto* p = static_cast<tdstNetPending*>(NetLib_pListBegin(&c, &g_stNetPending));
    while (p) {
        if (NetLib_bElapsed(ulNow, p->ulFirstSent, uint32_t(p->lGiveUpTime))) {
            // The entry is copied and removed before the callback runs, so pfnEnd no longer finds
            // it in the list. Result 0 means given up; an acknowledgement reports 2.
            tdstNetPending st = *p;
            uint8_t ucDest = NetMsg_ucDest(st.p_ucMessage);
            NetLib_vFree(p->p_ucMessage);
            p = static_cast<tdstNetPending*>(NetLib_pListRemove(&c));
            if (st.pfnEnd) st.pfnEnd(ucDest, st.ucTag, 0, st.ulUserValue);
            continue;
        }
        // An interval of 0 means no resending, just waiting for the give-up time. The unsigned
        // difference survives a clock wrap: now 5 and last sent 0xFFFFFFFB make 10.
        if (p->lResendInterval != 0 && ulNow - p->ulLastSent >= uint32_t(p->lResendInterval)) {
            // Sending gives the message away, so a copy goes out and the stored one remains for
            // the next round.
            uint8_t* m = NetMsg_pCopy(p->p_ucMessage);
            if (m) {
                NetMsg_vSetSource(m, g_ucNetL1LocalId);
                // The time moves on only after a successful send, so a failed one is tried again
                // on the next pass.
                if (NetLib_eSendOut(m) == 0) p->ulLastSent = ulNow;
                else NetLib_vFree(m);
            }
        }
        p = static_cast<tdstNetPending*>(NetLib_pListNext(&c));
    }
    return NetLib_uwListCount(&g_stNetPending) == 0 ? 1 : 0;
}

// Returns the tag as a one-byte payload to the sender. It goes straight to the route table,
// bypassing the simulated latency.
uint8_t NetLib_eAcknowledge(const uint8_t* m)
{
    uint8_t* a = NetMsg_pNew(NETL1_TYPE_ACK, 1, NetMsg_ucSource(m), 15);
    if (!a) return 17;
    NetMsg_pPayload(a)[0] = NetMsg_ucTag(m);
    uint8_t e = NetLib_eRouteByTable(a);
    if (e) NetLib_vFree(a);
    return e;
}

uint8_t NetLib_eHandleAck(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != g_ucNetL1LocalId) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    // Stays 25 when nothing matches, as with a second acknowledgement of the same send.
    uint8_t e = 25;
    if (NetMsg_uwSize(m) >= 1 && g_stNetPending.p_stHead) {
        uint8_t ucTag = NetMsg_pPayload(m)[0], ucFrom = NetMsg_ucSource(m);
        tdstNetListCursor c;
        for (auto* p = static_cast<tdstNetPending*>(NetLib_pListBegin(&c, &g_stNetPending)); p;
             p = static_cast<tdstNetPending*>(NetLib_pListNext(&c))) {
            // Both tag and sender must match: a broadcast tagged 9 to players 2 and 3 has two
            // entries, and an answer from 3 ends just its own. Entries are appended, so among
            // equals the oldest goes first.
            if (p->ucTag != ucTag || NetMsg_ucDest(p->p_ucMessage) != ucFrom) continue;
            tdstNetPending st = *p;
            NetLib_vFree(p->p_ucMessage);
            NetLib_pListRemove(&c);
            if (st.pfnEnd) st.pfnEnd(ucFrom, st.ucTag, 2, st.ulUserValue);
            e = 0;
            break;
        }
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eReceiveMessage(tdstNetReceiveRequest* r)
{
    if (!g_bNetInitialised) return 18;
    if (r->ulWaitTime != 0) {
        tdstNetWaitRequest w{r->ulWaitTime, fn_eUserMessageTest, r->ucSender, 9};
        uint8_t e = NetLib_eWait(&w);
        if (e) return e;
    }
    uint8_t* m;
    if (NetLib_eTakeUserMessage(r->ucSender, &m, r->ucTake) != 0) return 9;
    // Overwrites the requested sender with the actual one; a caller reusing the request must set
    // its filter again.
    r->ucSender = NetMsg_ucSource(m);
    uint16_t uwSize = NetMsg_uwSize(m);
    uint8_t e = 0;
    // A short buffer gets the part that fits: capacity 10 and a message of 25 copy 10 bytes and
    // answer 14, with 25 in ulMessageSize. Capacity 0 copies nothing and answers 0, which serves
    // to ask for the size.
    if (r->ulCapacity < uwSize) e = r->ulCapacity ? 14 : 0;
    else r->ulCapacity = uwSize;
    if (r->p_vBuffer && r->ulCapacity) NetLib_vCopy(r->p_vBuffer, NetMsg_pPayload(m), r->ulCapacity);
    r->ulMessageSize = uwSize;
    // Acknowledged when it is read here, even if it is only peeked at. Tag 255 marks a message
    // that wants no acknowledgement.
    if (NetMsg_ucTag(m) != 255) NetLib_eAcknowledge(m);
    // Without ucTake the queue still owns the message, so it must not be freed.
    if (r->ucTake) NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eWaitForSendQueue(uint32_t ulTimeOut)
{
    tdstNetWaitRequest w{ulTimeOut, [](uint32_t) -> uint8_t { return NetLib_bSendQueueEmpty() == 32 ? 0 : 21; }, 0,
                         21};
    return NetLib_eWait(&w);
}

uint8_t NetLib_eDispatchSystemMessages()
{
    uint8_t* m;
    uint8_t ucTransport;
    uint16_t uwChannel;
    while (NetLib_eTakeSystemMessage(&m, &ucTransport, &uwChannel) == 0) {
        uint8_t ucType = NetMsg_ucType(m);
        // Types below 3 are not system messages and are dropped like those without a handler.
        tdfnNetHandler pfn = ucType >= 3 ? NetLib_pfnGetHandler(ucType) : nullptr;
        if (!pfn) {
            NetLib_vFree(m);
            continue;
        }
        tdfnNetSwapper pfnSwap = NetLib_pfnGetSwapper(ucType);
        // Has to come before the handler, which reads the fields in local byte order.
        if (NetMsg_ucOriginOrder(m) != NetLib_ucGetByteOrder() && pfnSwap) pfnSwap(m);
        // The message belongs to the handler from here on; its result is not used.
        pfn(m, ucTransport, uwChannel);
    }
    // Flushed after the loop so that answers queued by the handlers leave in the same pass.
    NetLib_vFlushSendQueue();
    return 0;
}
