// netlib/netqueue.cpp — routing, the three queues, relaying and notices.
#include "netqueue.h"

#include <cstring>

#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netroute.h"
#include "nettransport.h"

namespace {
// Moves messages between the transports and three queues. NetLib_eRouteMessage resolves a
// destination into transport and channel addresses and queues the message; NetLib_vFlushSendQueue
// later hands a copy to each address. Arrivals pass NetLib_eReceiveFromTransport, which forwards
// them or puts them in the user or system queue for the take calls. A queued entry owns its
// message and address list until it is released or a take call hands the message on. A routing
// call that returns 0 has taken the message; on any other code the caller still owns it.
void fn_vReleaseEntry(tdstNetQueueEntry* e)
{
    NetLib_vFree(e->p_ucMessage);
    NetLib_vFree(e->p_stAddresses);
    e->p_ucMessage = nullptr;
    e->p_stAddresses = nullptr;
}

// A busy or briefly unusable channel keeps its copies for the next pump; a
// closed, lost or unknown one never takes them, so they are dropped rather
// than left to fill the queue.
bool fn_bIsHoldCode(uint8_t e) { return e == 8 || e == 62 || e == 63; }
bool fn_bIsDeadChannel(uint8_t e) { return e == 47 || e == 49 || e == 50; }

bool fn_bHasAddress(const tdstNetQueueEntry* e, const tdstNetAddress& a)
{
    for (uint16_t i = 0; i < e->uwCount; ++i)
        if (e->p_stAddresses[i].ucTransport == a.ucTransport && e->p_stAddresses[i].wChannel == a.wChannel) return true;
    return false;
}

// Tells whether a new message may replace a waiting one. The old one must be marked replaceable,
// agree in source, destination, type and class, and still wait for every address the new one
// needs. If the old one waits for A alone and the new one wants A and B, both stay queued.
bool fn_bSupersedes(const tdstNetQueueEntry* old, const tdstNetQueueEntry* neu)
{
    const uint8_t* o = old->p_ucMessage;
    const uint8_t* n = neu->p_ucMessage;
    if (!NetMsg_ucReplaceable(o) || NetMsg_ucDest(o) == 255) return false;
    if (NetMsg_ucSource(o) != NetMsg_ucSource(n) || NetMsg_ucDest(o) != NetMsg_ucDest(n)) return false;
    if (NetMsg_ucType(o) != NetMsg_ucType(n) || NetMsg_ucClass(o) != NetMsg_ucClass(n)) return false;
    for (uint16_t i = 0; i < neu->uwCount; ++i)
        if (!fn_bHasAddress(old, neu->p_stAddresses[i])) return false;
    return true;
}

// Wraps a whole message into a new one of the given type addressed back to
// its source. Null when it would not fit a payload or memory fails; the
// wrapped message is released either way.
uint8_t* fn_pWrap(uint8_t ucType, uint8_t* m)
{
    size_t ulTotal = NetMsg_ulTotal(m);
    uint8_t* w = nullptr;
    // The wrapped message becomes a payload, whose size field has 16 bits.
    if (ulTotal <= 0xFFFF) {
        w = NetMsg_pNew(ucType, uint16_t(ulTotal), NetMsg_ucSource(m), 15);
        if (w) std::memcpy(NetMsg_pPayload(w), m, ulTotal);
    }
    NetLib_vFree(m);
    return w;
}
}  // namespace

// Keeps the queue sorted by falling priority, with equal priorities in order of arrival. On
// success the queue takes over the entry's message and address list; on an error both remain the
// caller's.
uint8_t NetLib_eQueueMessage(tdstNetList* q, const tdstNetQueueEntry* p_stEntry)
{
    tdstNetListCursor c;
    NetLib_pListBegin(&c, q);
    uint32_t ulCount = NetLib_uwListCount(q);
    uint8_t ucPrio = NetMsg_ucPriority(p_stEntry->p_ucMessage);
    uint32_t ulInsert = 0;
    bool bFound = false;
    // Scans from the tail for the last entry of at least this priority: among 9, 5, 5, 2 a new 5
    // goes to index 3. The scan runs on after that, since an entry to replace may sit further
    // forward.
    for (uint32_t i = ulCount; i-- > 0;) {
        auto* e = static_cast<tdstNetQueueEntry*>(NetLib_pListSeek(&c, i));
        if (fn_bSupersedes(e, p_stEntry)) {
            // The new message takes the old one's place in the queue, so frequent updates do not
            // pile up or lose their turn.
            fn_vReleaseEntry(e);
            *e = *p_stEntry;
            return 0;
        }
        if (!bFound && NetMsg_ucPriority(e->p_ucMessage) >= ucPrio) {
            ulInsert = i + 1;
            bFound = true;
        }
    }
    if (ulCount >= g_ulNetL1QueueLimit) {
        // In a full queue a message that would go last is refused with 10; otherwise the last
        // entry makes room for it.
        if (ulInsert >= ulCount) return 10;
        auto* last = static_cast<tdstNetQueueEntry*>(NetLib_pListToLast(&c));
        fn_vReleaseEntry(last);
        NetLib_pListRemove(&c);
    }
    NetLib_pListSeek(&c, ulInsert);
    if (!NetLib_pListInsertCopy(&c, p_stEntry, sizeof(tdstNetQueueEntry))) return 17;
    return 0;
}

uint8_t NetLib_eRouteByTable(uint8_t* m) { return NetLib_eRouteMessage(m, 255, 0xFFFF); }

uint8_t NetLib_eRouteMessage(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    // Transport 255 with channel 0xFFFF asks for the route table; any other pair is used as given,
    // for example to answer on the channel a message came from.
    bool bByTable = ucTransport == 255 && uwChannel == 0xFFFF;
    uint8_t ucDest = NetMsg_ucDest(m);
    tdstNetQueueEntry stEntry{m, nullptr, 0};
    if (ucDest == 254) {
        const uint8_t* p_ucMembers;
        uint8_t ucMembers;
        NetLib_vGetGroup(NetMsg_ucSource(m), &p_ucMembers, &ucMembers);
        // An empty group counts as success, so the message is consumed here.
        if (ucMembers == 0) {
            NetLib_vFree(m);
            return 0;
        }
        stEntry.p_stAddresses = static_cast<tdstNetAddress*>(NetLib_pAlloc(sizeof(tdstNetAddress) * ucMembers));
        if (!stEntry.p_stAddresses) return 17;
        uint8_t a_ucOrder[256];
        NetLib_vShuffle(ucMembers, a_ucOrder);
        // In mode 2 one member on TCP changes how the NETL0_KQQUENBY members are addressed, so
        // this must be known before the first address is made.
        bool bTcpMember = false;
        if (g_ucNetL1Mode == 2)
            for (uint8_t i = 0; i < ucMembers; ++i) {
                const tdstNetRoute* r = NetLib_pGetRoute(NetLib_iFindRoute(p_ucMembers[i]));
                bTcpMember |= r && r->ucTransport == NETL0_TCP;
            }
        for (uint8_t k = 0; k < ucMembers; ++k) {
            uint8_t ucMember = p_ucMembers[a_ucOrder[k]];
            const tdstNetRoute* r = NetLib_pGetRoute(NetLib_iFindRoute(ucMember));
            if (!r) continue;
            tdstNetAddress a{r->ucTransport, r->wChannel};
            if (a.ucTransport == NETL0_IPX && g_ucNetL1BroadcastFanOut) {
                tdstNetTransport* t = NetLib_pFindTransport(NETL0_IPX);
                // Every IPX member gets the same broadcast channel, and the duplicate check below
                // then leaves a single address for them all.
                if (t) a.wChannel = int16_t(t->pfnFirstBroadcastChannel(t));
            } else if (g_ucNetL1Mode == 2 && bTcpMember && a.ucTransport == NETL0_KQQUENBY) {
                // The channel comes from the member's id instead of its route: member 3 gets
                // channel 5.
                a.wChannel = int16_t(ucMember + 2);
            }
            // Members reached over the same channel share one copy. The list has room for one
            // address per member, so it cannot overflow.
            if (!fn_bHasAddress(&stEntry, a)) stEntry.p_stAddresses[stEntry.uwCount++] = a;
        }
        if (stEntry.uwCount == 0) {  // nobody of the group is reachable
            NetLib_vFree(stEntry.p_stAddresses);
            NetLib_vFree(m);
            return 0;
        }
    } else {
        tdstNetAddress a{ucTransport, int16_t(uwChannel)};
        if (bByTable) {
            const tdstNetRoute* r = NetLib_pGetRoute(NetLib_iFindRoute(ucDest));
            // Neither the message nor anything else has been touched yet; the caller frees it.
            if (!r || ucDest == 255) return 35;
            a = {r->ucTransport, r->wChannel};
        }
        stEntry.p_stAddresses = static_cast<tdstNetAddress*>(NetLib_pAlloc(sizeof(tdstNetAddress)));
        if (!stEntry.p_stAddresses) return 17;
        stEntry.p_stAddresses[0] = a;
        stEntry.uwCount = 1;
    }
    // Type, destination and urgency must be set before routing, as the callers here do, so that
    // the finished header covers them.
    NetLib_vFinishHeader(m);
    uint8_t e = NetLib_eQueueMessage(&g_stNetSendQueue, &stEntry);
    if (e) NetLib_vFree(stEntry.p_stAddresses);
    return e;
}

// Offers each waiting message to its addresses. Delivered and dead ones are struck off, busy ones
// stay for the next call, and an entry goes once no address is left.
void NetLib_vFlushSendQueue()
{
    // One flag per transport type. After a failed send that transport is left alone for the rest
    // of this pass, so later messages do not overtake the one that failed.
    uint8_t a_bBusy[256] = {};
    tdstNetListCursor c;
    auto* e = static_cast<tdstNetQueueEntry*>(NetLib_pListBegin(&c, &g_stNetSendQueue));
    while (e) {
        for (uint16_t i = 0; i < e->uwCount;) {
            tdstNetAddress a = e->p_stAddresses[i];
            tdstNetTransport* t = NetLib_pFindTransport(a.ucTransport);
            if (a_bBusy[a.ucTransport] || !t || !t->pfnSend) {
                ++i;
                continue;
            }
            uint8_t ucStatus = t->pfnChannelStatus(uint16_t(a.wChannel));
            if (fn_bIsDeadChannel(ucStatus)) {
                // The last address fills the gap and i stays put to look at it next: striking A
                // from A, B, C leaves C, B.
                e->p_stAddresses[i] = e->p_stAddresses[--e->uwCount];
                continue;
            }
            if (fn_bIsHoldCode(ucStatus)) {
                ++i;
                continue;
            }
            // A successful send takes the buffer, while the entry may need the message for further
            // addresses, so each send gets its own copy.
            uint8_t* p_ucCopy = NetMsg_pCopy(e->p_ucMessage);
            // Out of memory: the remaining addresses wait for a later flush.
            if (!p_ucCopy) break;
            if (t->pfnSend(uint16_t(a.wChannel), p_ucCopy) != 0) {
                NetLib_vFree(p_ucCopy);
                a_bBusy[a.ucTransport] = 1;
                ++i;
                continue;
            }
            e->p_stAddresses[i] = e->p_stAddresses[--e->uwCount];
        }
        if (e->uwCount == 0) {
            fn_vReleaseEntry(e);
            e = static_cast<tdstNetQueueEntry*>(NetLib_pListRemove(&c));
        } else {
            e = static_cast<tdstNetQueueEntry*>(NetLib_pListNext(&c));
        }
    }
}

// Takes ownership of m on every path. Messages with a bad sum or header are dropped, user messages
// for others are forwarded, and the rest is queued.
uint8_t NetLib_eReceiveFromTransport(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    // Every path checks the header sum, whatever its transport did.
    if ((NetMsg_ulChecksum(m) & 0xFFFF) != NetLib_uwHeaderSum(m)) {
        NetLib_vFree(m);
        return 13;
    }
    if (NetLib_bCheckHeader(m) != 0) {
        NetLib_vFree(m);
        return 0;
    }
    uint8_t ucType = NetMsg_ucType(m);
    // Types 0 and 1 go to the user queue, higher ones to the system queue.
    bool bUser = ucType <= 1;
    if (NetMsg_ucDest(m) == 254) {
        // In mode 0 this machine passes a group broadcast on to the sender's group, using a copy
        // because the original is delivered here as well.
        if (g_ucNetL1Mode == 0) {
            const uint8_t* p_ucMembers;
            uint8_t ucMembers;
            NetLib_vGetGroup(NetMsg_ucSource(m), &p_ucMembers, &ucMembers);
            if (ucMembers) {
                uint8_t* p_ucCopy = NetMsg_pCopy(m);
                if (p_ucCopy && NetLib_eRouteByTable(p_ucCopy) != 0) NetLib_vFree(p_ucCopy);
            }
        }
        // Readdressed to this machine so that handlers treat the broadcast as their own and do not
        // relay it again.
        NetMsg_vSetDest(m, g_ucNetL1LocalId);
    } else if (bUser && NetMsg_ucDest(m) != g_ucNetL1LocalId) {
        if (NetMsg_ucDest(m) == 255 || NetLib_iFindRoute(NetMsg_ucDest(m)) < 0 || NetLib_eRouteByTable(m) != 0)
            NetLib_vFree(m);
        return 0;
    }
    tdstNetQueueEntry stEntry{m, static_cast<tdstNetAddress*>(NetLib_pAlloc(sizeof(tdstNetAddress))), 1};
    if (!stEntry.p_stAddresses) {
        NetLib_vFree(m);
        return 17;
    }
    // Here the address records where the message came from; NetLib_eTakeSystemMessage returns it
    // so that a handler can answer on the same channel.
    stEntry.p_stAddresses[0] = {ucTransport, int16_t(uwChannel)};
    uint8_t e = NetLib_eQueueMessage(bUser ? &g_stNetUserQueue : &g_stNetSystemQueue, &stEntry);
    if (e) {
        // Bouncing releases m in every case, so only the address list is left to free.
        NetLib_eBounceMessage(NETL1_TYPE_BOUNCED, ucTransport, uwChannel, m);
        NetLib_vFree(stEntry.p_stAddresses);
    }
    return e;
}

// Finds the first message from a sender, or from anyone with 254. With ucTake set the caller must
// free it; without it the queue keeps ownership and the pointer is just a look. Returns 9 when
// nothing matches.
uint8_t NetLib_eTakeUserMessage(uint8_t ucSender, uint8_t** pp_ucMessage, uint8_t ucTake)
{
    tdstNetListCursor c;
    for (auto* e = static_cast<tdstNetQueueEntry*>(NetLib_pListBegin(&c, &g_stNetUserQueue)); e;
         e = static_cast<tdstNetQueueEntry*>(NetLib_pListNext(&c))) {
        if (ucSender != 254 && NetMsg_ucSource(e->p_ucMessage) != ucSender) continue;
        *pp_ucMessage = e->p_ucMessage;
        if (ucTake) {
            NetLib_vFree(e->p_stAddresses);
            NetLib_pListRemove(&c);
        }
        return 0;
    }
    *pp_ucMessage = nullptr;
    return 9;
}

// Takes the head of the system queue; the message then belongs to the caller. The channel is
// copied out before the address list is freed.
uint8_t NetLib_eTakeSystemMessage(uint8_t** pp_ucMessage, uint8_t* p_ucTransport, uint16_t* p_uwChannel)
{
    tdstNetListCursor c;
    auto* e = static_cast<tdstNetQueueEntry*>(NetLib_pListBegin(&c, &g_stNetSystemQueue));
    if (!e) return 9;
    *pp_ucMessage = e->p_ucMessage;
    *p_ucTransport = 255;
    *p_uwChannel = 255;
    if (e->uwCount && e->p_stAddresses) {
        *p_ucTransport = e->p_stAddresses[0].ucTransport;
        *p_uwChannel = uint16_t(e->p_stAddresses[0].wChannel);
    }
    NetLib_vFree(e->p_stAddresses);
    NetLib_pListRemove(&c);
    return 0;
}

// Removes each waiting message for which the filter returns 32, together with its address list.
void NetLib_vPurgeSendQueue(tdfnNetPurgeFilter pfnFilter, uint32_t ulUser)
{
    tdstNetListCursor c;
    auto* e = static_cast<tdstNetQueueEntry*>(NetLib_pListBegin(&c, &g_stNetSendQueue));
    while (e) {
        if (pfnFilter(e->p_ucMessage, ulUser) == 32) {
            fn_vReleaseEntry(e);
            e = static_cast<tdstNetQueueEntry*>(NetLib_pListRemove(&c));
        } else {
            e = static_cast<tdstNetQueueEntry*>(NetLib_pListNext(&c));
        }
    }
}

uint8_t NetLib_bSendQueueEmpty() { return NetLib_uwListCount(&g_stNetSendQueue) == 0 ? 32 : 7; }
uint8_t NetLib_eGetPlayerQueueState(uint8_t) { return 0; }

void NetLib_vReleaseQueue(tdstNetList* q)
{
    if (!q->p_stHead) return;
    tdstNetListCursor c;
    // The messages and address lists hang off the entries, so they are released before the list
    // itself is destroyed.
    for (auto* e = static_cast<tdstNetQueueEntry*>(NetLib_pListBegin(&c, q)); e;
         e = static_cast<tdstNetQueueEntry*>(NetLib_pListNext(&c)))
        fn_vReleaseEntry(e);
    NetLib_vListDestroy(q);
}

// Sends m back wrapped in a message of the given type. m is gone on every return, including
// errors.
uint8_t NetLib_eBounceMessage(uint8_t ucType, uint8_t ucTransport, uint16_t uwChannel, uint8_t* m)
{
    uint8_t* w = fn_pWrap(ucType, m);
    if (!w) return 17;
    uint8_t e = NetLib_eRouteMessage(w, ucTransport, uwChannel);
    if (e) NetLib_vFree(w);
    return e;
}

// Handles a message that its handler did not accept, and consumes it in every case: it is
// forwarded, answered with a notice or dropped.
uint8_t NetLib_eRelayOrNotify(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint8_t ucDest = NetMsg_ucDest(m), ucSource = NetMsg_ucSource(m);
    if (ucDest == g_ucNetL1LocalId) {
        if (ucSource != 255 && NetLib_iFindRoute(ucSource) < 0) {
            // The message itself becomes the notice. Its source stays unchanged, so source and
            // destination now both name the original sender. It returns on the arrival channel
            // because there is no route to that sender.
            NetMsg_vSetType(m, NETL1_TYPE_UNKNOWN_SENDER);
            NetMsg_vSetDest(m, ucSource);
            uint8_t e = NetLib_eRouteMessage(m, ucTransport, uwChannel);
            if (e) NetLib_vFree(m);
            return e;
        }
        NetLib_vFree(m);
        return 25;
    }
    if (ucDest != 255 && NetLib_iFindRoute(ucDest) >= 0) {
        uint8_t e = NetLib_eRouteByTable(m);
        if (e) NetLib_vFree(m);
        return e;
    }
    // The source has to be checked now, since wrapping frees m.
    bool bSourceRouted = ucSource != 255 && NetLib_iFindRoute(ucSource) >= 0;
    uint8_t* w = fn_pWrap(NETL1_TYPE_UNKNOWN_DEST, m);
    if (!w) return 0;
    if ((bSourceRouted ? NetLib_eRouteByTable(w) : NetLib_eRouteMessage(w, ucTransport, uwChannel)) != 0)
        NetLib_vFree(w);
    return 0;
}

uint8_t NetLib_eHandleUnknownSender(uint8_t* m, uint8_t, uint16_t)
{
    if (NetMsg_ucDest(m) == g_ucNetL1LocalId) {
        uint8_t ucSource = NetMsg_ucSource(m);
        NetLib_vFree(m);
        return ucSource == 255 || NetLib_iFindRoute(ucSource) < 0 ? 37 : 0;
    }
    // A notice for another machine is passed along with its urgency set afresh.
    NetMsg_vSetUrgency(m, 15, 0, 0);
    uint8_t e = NetLib_eRouteByTable(m);
    if (e) NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleUnknownDest(uint8_t* m, uint8_t, uint16_t)
{
    uint8_t ucDest = NetMsg_ucDest(m);
    if (ucDest == g_ucNetL1LocalId) {
        uint8_t e = 34;
        // The payload should be the whole undelivered message; its source can only be read if at
        // least a full header is there.
        if (NetMsg_uwSize(m) >= NETL1_HEADER_SIZE) {
            uint8_t ucWrappedSource = NetMsg_ucSource(NetMsg_pPayload(m));
            e = ucWrappedSource == 255 || NetLib_iFindRoute(ucWrappedSource) < 0 ? 34 : 0;
        }
        NetLib_vFree(m);
        return e;
    }
    if (ucDest == 255 || NetLib_iFindRoute(ucDest) < 0) {
        NetLib_vFree(m);
        return 36;
    }
    NetMsg_vSetUrgency(m, 15, 0, 0);
    if (NetLib_eRouteByTable(m) != 0) {
        NetLib_vFree(m);
        return 10;
    }
    return 0;
}

// A bounced message that reaches its addressee from a routed sender is simply dropped, not sent
// again. Anything else is relayed or answered.
uint8_t NetLib_eHandleBounced(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != g_ucNetL1LocalId || NetLib_iFindRoute(NetMsg_ucSource(m)) < 0)
        return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    NetLib_vFree(m);
    return 0;
}
