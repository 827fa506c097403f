// netlib/netjoin.cpp — the join handshake on both sides.
#include "netjoin.h"

#include <cstring>

#include "netclock.h"
#include "netenum.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsend.h"
#include "netsession.h"
#include "nettransport.h"

namespace {
// Joining machine.
tdstNetSession g_stNetJoined = {};
bool g_bNetJoining = false;
// 1: no answer yet, 2: its member list matches ours, 3: it accepted us, 4: it refused, 5: its list
// differs, 6: busy. The message handlers write these while NetLib_eJoinSession waits and the phase
// tests read them.
uint8_t* g_p_ucNetJoinStates = nullptr;  // by slot of the joined session's players
// Set by the latest refusal and handed to the caller when the join fails.
uint32_t g_ulNetRefusalReason = 0;
uint32_t g_ulNetJoinTimeOutNow = 0;
uint32_t g_ulNetJoinLastSent = 0;
bool g_bNetJoinSent = false;

// Member.
tdstNetPlayer g_stNetPending = {};
bool g_bNetHasPending = false;
// 0: no joiner, 1: request taken, 2: the joiner confirmed and can be accepted.
uint8_t g_ucNetJoinState = 0;
uint32_t g_ulNetPendingStart = 0;

// Id 255 is turned away because it marks empty slots and would match one of them.
int fn_iJoinedSlot(uint8_t ucId)
{
    if (!g_bNetJoining || ucId == 255) return -1;
    for (uint16_t i = 0; i < g_stNetJoined.uwMaxPlayers; ++i)
        if (g_stNetJoined.p_stPlayers[i].ucId == ucId) return i;
    return -1;
}

bool fn_bIsJoinedMember(uint16_t i) { return g_stNetJoined.p_stPlayers[i].ucId != 255; }

// Spaces repeats a third of the time-out apart: 3000 gives 1000. The unsigned difference stays
// right when the clock wraps. Returning true also starts the next interval, so call it only when
// about to send.
bool fn_bSendDue()
{
    uint32_t ulNow = NetLib_ulNow();
    // The first round always sends.
    if (g_bNetJoinSent && ulNow - g_ulNetJoinLastSent < g_ulNetJoinTimeOutNow / 3) return false;
    g_bNetJoinSent = true;
    g_ulNetJoinLastSent = ulNow;
    return true;
}

// With the default transport and channel the message goes by the known route. Replies to a machine
// without a route name the transport and channel its request came from. The message is freed here
// on failure and belongs to the send layer on success. A null payload is fine with size 0.
uint8_t fn_eSendSimple(uint8_t ucType, uint8_t ucDest, uint8_t ucPriority, const uint8_t* p_ucPayload,
                       uint16_t uwSize, uint8_t ucTransport = 255, uint16_t uwChannel = 0xFFFF)
{
    uint8_t* m = NetMsg_pNew(ucType, uwSize, ucDest, ucPriority);
    if (!m) return 17;
    if (uwSize) std::memcpy(NetMsg_pPayload(m), p_ucPayload, uwSize);
    uint8_t e = ucTransport == 255 && uwChannel == 0xFFFF ? NetLib_eSendOut(m)
                                                          : NetLib_eRouteMessage(m, ucTransport, uwChannel);
    if (e) NetLib_vFree(m);
    return e;
}

// The field order must match what NetLib_eHandleJoinRequest reads. The largest payload is 1 + 255
// + 1 + 1 + 1 + 255 = 514 bytes, which fits the buffer of 515.
uint8_t fn_eSendJoinRequest(uint8_t ucMember)
{
    const tdstNetPlayer* me = NetLib_pGetMyPlayer();
    uint8_t a_uc[2 + 255 + 3 + 255];
    ByteWriter w(a_uc, sizeof a_uc);
    w.u8(me->ucDataSize);
    w.bytes(me->p_ucData, me->ucDataSize);
    w.u8(me->ucByteOrder);
    w.u8(NetLib_bIsAddressable(ucMember) == 1 ? 1 : 0);
    w.u8(me->ucExchangeSize);
    w.bytes(me->p_ucExchange, me->ucExchangeSize);
    return fn_eSendSimple(NETL1_TYPE_JOIN_REQUEST, ucMember, 15, a_uc, uint16_t(w.pos()));
}

// Done when each member has state 2 or 3. The lowest undecided slot gives the result: state 1
// keeps the wait going with 21, while 4, 5 or 6 becomes the error code itself. A refusal in a
// later slot is therefore reported only once the slots before it have settled.
uint8_t fn_ePhase1(uint32_t)
{
    if (fn_bSendDue())
        for (uint16_t i = 0; i < g_stNetJoined.uwMaxPlayers; ++i)
            if (fn_bIsJoinedMember(i) && g_p_ucNetJoinStates[i] != 2 && g_p_ucNetJoinStates[i] != 3)
                fn_eSendJoinRequest(g_stNetJoined.p_stPlayers[i].ucId);
    for (uint16_t i = 0; i < g_stNetJoined.uwMaxPlayers; ++i) {
        if (!fn_bIsJoinedMember(i)) continue;
        uint8_t s = g_p_ucNetJoinStates[i];
        if (s == 2 || s == 3) continue;
        if (s == 1) return 21;
        if (s == 0) return 33;
        return s;
    }
    return 0;
}

// Repeats the confirmation to each member that has not accepted yet. States 4 to 6 do not end this
// phase early; they count as not accepted until the time-out.
uint8_t fn_ePhase2(uint32_t)
{
    bool bAll = true;
    for (uint16_t i = 0; i < g_stNetJoined.uwMaxPlayers; ++i)
        bAll &= !fn_bIsJoinedMember(i) || g_p_ucNetJoinStates[i] == 3;
    if (bAll) return 0;
    if (fn_bSendDue()) {
        // 0 means not relayed; a machine passing the message on changes it to 1.
        uint8_t ucFlag = 0;
        for (uint16_t i = 0; i < g_stNetJoined.uwMaxPlayers; ++i)
            if (fn_bIsJoinedMember(i) && g_p_ucNetJoinStates[i] != 3)
                fn_eSendSimple(NETL1_TYPE_JOIN_CONFIRM, g_stNetJoined.p_stPlayers[i].ucId, 15, &ucFlag, 1);
    }
    return 21;
}

void fn_vReleaseJoined()
{
    NetLib_vClearSession(&g_stNetJoined);
    NetLib_vFree(g_p_ucNetJoinStates);
    g_p_ucNetJoinStates = nullptr;
    g_bNetJoining = false;
}

// Id 255 keeps the empty record from matching a real player.
void fn_vForgetPending()
{
    NetLib_vClearPlayerRecord(&g_stNetPending);
    g_stNetPending = tdstNetPlayer{};
    g_stNetPending.ucId = 255;
    g_bNetHasPending = false;
    g_ucNetJoinState = 0;
}

// The payload is a 16-bit count, the ids and the echo byte. For members 3, 7 and 9 the count is 3,
// the echo sits at offset 5 and the size is 6.
uint8_t fn_eSendMemberList(uint8_t ucTo, uint8_t ucEcho)
{
    uint8_t a_uc[2 + 256 + 1];
    uint16_t n = 0;
    for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers() && n < 256; ++i) {
        const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
        if (p->ucId != 255) a_uc[2 + n++] = p->ucId;
    }
    fn_vPutU16(a_uc, 0, n);
    a_uc[2 + n] = ucEcho;
    return fn_eSendSimple(NETL1_TYPE_MEMBER_LIST, ucTo, 15, a_uc, uint16_t(3 + n));
}

// Accepting proper: the pending joiner takes a free slot.
uint8_t fn_eAcceptConfirmed(tdstNetAcceptRequest* r)
{
    // Empty slots carry id 255, so looking up 255 finds a free one.
    tdstNetPlayer* slot = NetLib_pGetPlayer(255);
    if (!slot) return 25;
    uint8_t ucFlag = 0;
    // Sent before the record moves, so a failed send leaves the joiner pending and accepting can
    // be tried again.
    uint8_t e = fn_eSendSimple(NETL1_TYPE_JOIN_ACCEPTED, g_stNetPending.ucId, 0, &ucFlag, 1);
    if (e) return e;
    *slot = g_stNetPending;  // its owned blocks move with it
    slot->uwAdded = 0;
    // A plain reset instead of fn_vForgetPending, because the data blocks now belong to the slot.
    g_stNetPending = tdstNetPlayer{};
    g_stNetPending.ucId = 255;
    g_bNetHasPending = false;
    g_ucNetJoinState = 0;
    NetLib_vAddPresentPlayer();
    r->ucPlayer = slot->ucId;
    r->ucDataSize = slot->ucDataSize;
    // The caller's buffer must hold the player's data, up to 255 bytes. The pointer is set to null
    // when nothing was copied.
    if (slot->ucDataSize && r->p_ucData) std::memcpy(r->p_ucData, slot->p_ucData, slot->ucDataSize);
    else r->p_ucData = nullptr;
    return 0;
}

uint8_t fn_eConfirmedTest(uint32_t) { return g_bNetHasPending && g_ucNetJoinState == 2 ? 0 : 16; }

// Confirm and accept messages: a relaying machine marks them relayed and
// lets the addressee relay the sender's broadcasts through it; for us the
// message is consumed and its relayed flag answered. -1: nothing more to do.
int fn_iTakeRelayedFlag(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel, uint8_t* p_e)
{
    uint8_t S = NetMsg_ucSource(m), D = NetMsg_ucDest(m);
    if (NetMsg_uwSize(m) < 1) {
        NetLib_vFree(m);
        *p_e = 25;
        return -1;
    }
    if (D != NetLib_ucGetMyPlayerId()) {
        // Tells the addressee that the sender did not reach it directly, so it will not add the
        // sender to its own group.
        NetMsg_pPayload(m)[0] = 1;
        NetLib_pAddToGroup(S, D);
        *p_e = NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
        return -1;
    }
    int iRelayed = NetMsg_pPayload(m)[0];
    NetLib_vFree(m);
    return iRelayed;
}
}  // namespace

// Overwrites the state without freeing, so it is meant for a moment when no join data is held;
// NetLib_vReleaseJoin is the one that releases.
void NetLib_vClearJoin()
{
    g_stNetJoined = {};
    g_stNetJoined.ucId = 255;
    g_bNetJoining = false;
    g_p_ucNetJoinStates = nullptr;
    g_ulNetRefusalReason = 0;
    g_ulNetJoinTimeOutNow = 0;
    g_ulNetJoinLastSent = 0;
    g_bNetJoinSent = false;
    g_stNetPending = {};
    g_stNetPending.ucId = 255;
    g_bNetHasPending = false;
    g_ucNetJoinState = 0;
    g_ulNetPendingStart = 0;
}

tdstNetSession* NetLib_pGetJoinedSession() { return g_bNetJoining ? &g_stNetJoined : nullptr; }
uint8_t NetLib_ucGetJoinState() { return g_ucNetJoinState; }
bool NetLib_bIsPendingJoiner(uint8_t ucId) { return g_bNetHasPending && ucId != 255 && g_stNetPending.ucId == ucId; }

// Undoes what the request and its confirmation set up: the route, the group memberships and the
// joiner's own group, and then the record.
void NetLib_vDropPendingJoiner()
{
    if (!g_bNetHasPending) return;
    uint8_t ucId = g_stNetPending.ucId;
    NetLib_eDropRoute(ucId);
    NetLib_vRemoveFromAllGroups(ucId);
    NetLib_vDeleteGroup(ucId);
    fn_vForgetPending();
}

// Unlike NetLib_vDropPendingJoiner this leaves routes and groups alone.
void NetLib_vReleaseJoin()
{
    fn_vForgetPending();
    if (g_bNetJoining) fn_vReleaseJoined();
    g_ulNetRefusalReason = 0;
}

// Returns 16 without a joiner, 30 while it still has time and 29 once it is overdue. Without a
// clock, or with a time-out of 0, a joiner never becomes overdue.
uint8_t NetLib_eCheckPendingJoiner(uint8_t ucDrop)
{
    if (!g_bNetHasPending) return 16;
    uint32_t ulTimeOut = NetLib_ulGetJoinTimeOut();
    if (!NetLib_bHasClock() || ulTimeOut == 0 || !NetLib_bElapsed(NetLib_ulNow(), g_ulNetPendingStart, ulTimeOut))
        return 30;
    if (ucDrop) NetLib_vDropPendingJoiner();
    return 29;
}

// Runs the joining side from start to end: take the found session, ask each member, confirm to
// each member, then adopt the session. Both phases get the full time-out, so 5000 allows up to
// 10000 in total. The answers arrive through the handlers below while NetLib_eWait runs. Any
// failure after the route set is tried ends in the common clean-up at the bottom.
uint8_t NetLib_eJoinSession(tdstNetJoinRequest* r)
{
    if (!g_bNetInitialised) return 18;
    if (g_bNetJoining) fn_vReleaseJoined();
    uint8_t e = NetLib_eTakeSessionForJoin(r->ucSession, &g_stNetJoined);
    if (e) return e;
    g_bNetJoining = true;
    g_ulNetRefusalReason = 0;
    // Our id must differ from those of the members, so new ones are drawn until no slot matches.
    // In mode 0 the session id follows our own id.
    while (fn_iJoinedSlot(NetLib_ucGetMyPlayerId()) >= 0) {
        uint8_t ucId = NetLib_ucRandomSessionId();
        NetLib_vSetLocalId(ucId);
        if (g_ucNetMode == 0) NetLib_vSetSessionId(ucId);
    }
    g_p_ucNetJoinStates = static_cast<uint8_t*>(NetLib_pAlloc(g_stNetJoined.uwMaxPlayers));
    if (!g_p_ucNetJoinStates) {
        fn_vReleaseJoined();
        NetLib_vReleaseRouteSets();
        return 17;
    }
    std::memset(g_p_ucNetJoinStates, 1, g_stNetJoined.uwMaxPlayers);
    // The requests sent in the first phase need the routes of this session.
    e = NetLib_eSelectRouteSet(g_stNetJoined.ucId);
    if (e == 0) {
        NetLib_vCallJoinHooks();
        g_ulNetJoinTimeOutNow = r->ulTimeOut;
        g_bNetJoinSent = false;
        tdstNetWaitRequest w{r->ulTimeOut, fn_ePhase1, 0, 21};
        e = NetLib_eWait(&w);
    }
    if (e == 0) {
        // Makes the second phase send at once instead of waiting out the interval of the first.
        g_bNetJoinSent = false;
        tdstNetWaitRequest w{r->ulTimeOut, fn_ePhase2, 0, 21};
        e = NetLib_eWait(&w);
    }
    if (e == 0) e = NetLib_eAdoptSession(&g_stNetJoined);
    if (e == 0) {
        fn_vReleaseJoined();
        r->ulRefusalReason = 0;
        NetLib_vAnnounceAfterJoin();
        return 0;
    }
    // Tell every member we give up: those that accepted us see us leave.
    // The notices carry the joined session's byte, or its members ignore a leave.
    uint8_t ucOwnSession = NetLib_ucGetSessionId();
    NetLib_vSetSessionByte(g_stNetJoined.ucId);
    for (uint16_t i = 0; i < g_stNetJoined.uwMaxPlayers; ++i)
        if (fn_bIsJoinedMember(i))
            fn_eSendSimple(g_p_ucNetJoinStates[i] == 3 ? NETL1_TYPE_LEAVE : NETL1_TYPE_JOIN_CANCEL,
                           g_stNetJoined.p_stPlayers[i].ucId, 15, nullptr, 0);
    NetLib_vSetSessionByte(ucOwnSession);
    // The notices need the routes that are dropped just below, so the queue gets time to empty
    // first.
    NetLib_eWaitForSendQueue(r->ulTimeOut);
    for (uint16_t i = 0; i < g_stNetJoined.uwMaxPlayers; ++i) {
        if (!fn_bIsJoinedMember(i)) continue;
        uint8_t ucId = g_stNetJoined.p_stPlayers[i].ucId;
        NetLib_eDropRoute(ucId);
        NetLib_vRemoveFromAllGroups(ucId);
        NetLib_vDeleteGroup(ucId);
    }
    fn_vReleaseJoined();
    r->ulRefusalReason = g_ulNetRefusalReason;
    g_ulNetRefusalReason = 0;
    NetLib_vReleaseRouteSets();
    uint16_t uwMax = NetLib_uwGetMaxPlayers();
    // Back to the size for our own session, which needs no route to ourselves: 8 players give 7.
    // The test for 0 avoids wrapping to 65535.
    NetLib_eSetRouteTableSize(uint16_t(uwMax ? uwMax - 1 : 0));
    return e;
}

// In a mode other than 0, reports one newly added player per call and clears its mark, so repeated
// calls walk through them until 16 comes back. In mode 0 it admits the pending joiner once that
// has confirmed.
uint8_t NetLib_eAcceptPlayer(tdstNetAcceptRequest* r)
{
    if (g_ucNetMode != 0) {
        for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
            tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
            if (p->ucId == 255 || !p->uwAdded) continue;
            p->uwAdded = 0;
            r->ucPlayer = p->ucId;
            r->ucDataSize = p->ucDataSize;
            if (p->ucDataSize && r->p_ucData) std::memcpy(r->p_ucData, p->p_ucData, p->ucDataSize);
            else r->p_ucData = nullptr;
            return 0;
        }
        return 16;
    }
    // No time-out: one test, without pumping (the type-10 handler accepts
    // from inside the dispatcher).
    uint8_t e = fn_eConfirmedTest(0);
    if (r->ulTimeOut != 0) {
        tdstNetWaitRequest w{r->ulTimeOut, fn_eConfirmedTest, 0, 16};
        e = NetLib_eWait(&w);
    }
    if (e) return e;
    return fn_eAcceptConfirmed(r);
}

// ---- member side ----

uint8_t NetLib_eHandleJoinRequest(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint8_t S = NetMsg_ucSource(m), D = NetMsg_ucDest(m);
    uint8_t ucLocal = NetLib_ucGetMyPlayerId();
    ByteReader rd(NetMsg_pPayload(m), NetMsg_uwSize(m));
    uint8_t ucData = rd.u8();
    size_t ulDataAt = rd.pos();
    rd.skip(ucData);
    uint8_t ucOrder = rd.u8();
    // The position is kept so that a relaying member can raise the flag inside the message.
    size_t ulFlagAt = rd.pos();
    uint8_t ucAddressable = rd.u8();
    // Ids 254 and 255 are not accepted for a joiner.
    if (!rd.ok() || S >= 254) {
        NetLib_vFree(m);
        return 25;
    }
    uint8_t ucExchange = rd.u8();
    size_t ulExchangeAt = rd.pos();
    if (!rd.ok() || rd.remaining() < ucExchange) ucExchange = 0;  // the exchange part may be absent

    if (g_bNetHasPending && g_stNetPending.ucId != S && NetLib_eCheckPendingJoiner(1) == 29) {
        // the silent joiner was dropped; handled below as a fresh request
    }
    if (g_bNetHasPending) {
        uint8_t e = 0;
        if (g_stNetPending.ucId == S && D == ucLocal) {
            // A joiner repeats its request until answered, so a repeat renews the route, sends the
            // list again and restarts the time-out.
            NetLib_eAddRoute(m, ucTransport, uwChannel);
            fn_eSendMemberList(S, g_stNetPending.ucAddressable);
            g_ulNetPendingStart = NetLib_ulNow();
        } else if (g_stNetPending.ucId == S) {
            // Our joiner is asking another member through us; the flag is raised when we can
            // address that member. The function returns here because the message has been handed
            // on and must not be freed below.
            if (NetLib_bIsAddressable(D) == 1) NetMsg_pPayload(m)[ulFlagAt] = 1;
            return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
        } else {
            // Only one joiner is handled at a time. The answer uses the incoming channel, since no
            // route to this machine has been added.
            e = fn_eSendSimple(NETL1_TYPE_JOIN_BUSY, S, 0, nullptr, 0, ucTransport, uwChannel);
        }
        NetLib_vFree(m);
        return e;
    }
    uint8_t e = 0;
    if (D != ucLocal) {
        e = fn_eSendSimple(NETL1_TYPE_NOT_ADDRESSEE, S, 0, nullptr, 0, ucTransport, uwChannel);
    } else if (NetLib_pGetPlayer(S) && S != ucLocal) {
        // The sender is already a player, so its request is a repeat and the acceptance is sent
        // again.
        uint8_t ucFlag = 0;
        e = fn_eSendSimple(NETL1_TYPE_JOIN_ACCEPTED, S, 15, &ucFlag, 1);
    } else {
        tdstNetPlayer& p = g_stNetPending;
        p = tdstNetPlayer{};
        p.ucId = S;
        p.ucByteOrder = ucOrder;
        p.ucAddressable = ucAddressable;
        g_bNetHasPending = true;
        e = NetLib_eReplaceBytes(&p.p_ucData, &p.ucDataSize, NetMsg_pPayload(m) + ulDataAt, ucData);
        if (!e) e = NetLib_eReplaceBytes(&p.p_ucExchange, &p.ucExchangeSize, NetMsg_pPayload(m) + ulExchangeAt,
                                         ucExchange);
        int32_t lReason = 0;
        if (e) {
            fn_vForgetPending();
        } else if (g_pfnNetJoinRequest && g_pfnNetJoinRequest(&p, &lReason) != 32) {
            fn_vForgetPending();
            uint8_t a_uc[4];
            fn_vPutU32(a_uc, 0, uint32_t(lReason));
            e = fn_eSendSimple(NETL1_TYPE_JOIN_REFUSED, S, 0, a_uc, 4, ucTransport, uwChannel);
        } else {
            g_ucNetJoinState = 1;
            g_ulNetPendingStart = NetLib_ulNow();
            // The route must exist before the member list is sent, because the list travels by it.
            // Result 39 counts as success here.
            e = NetLib_eAddRoute(m, ucTransport, uwChannel);
            if (e == 39) e = 0;
            if (e) {
                NetLib_eDropRoute(S);
                fn_vForgetPending();
            } else if ((e = fn_eSendMemberList(S, ucAddressable)) != 0) {
                // Takes back the route as well, so the joiner's next request starts afresh.
                NetLib_eDropRoute(S);
                fn_vForgetPending();
            }
        }
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleJoinCancel(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId()) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    // Read now because the message is freed on the next line.
    uint8_t S = NetMsg_ucSource(m);
    NetLib_vFree(m);
    if (NetLib_bIsPendingJoiner(S)) {
        NetLib_vDropPendingJoiner();
        return 0;
    }
    // The sender may already have been accepted here while its join failed elsewhere; then it is
    // removed as a player.
    if (S != 255 && S != NetLib_ucGetMyPlayerId() && NetLib_pGetPlayer(S)) return NetLib_eRemovePlayerLocally(S, 1);
    return 25;
}

uint8_t NetLib_eHandleJoinConfirm(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint8_t S = NetMsg_ucSource(m), e;
    int iRelayed = fn_iTakeRelayedFlag(m, ucTransport, uwChannel, &e);
    if (iRelayed < 0) return e;
    uint8_t ucRelayed = uint8_t(iRelayed);
    if (!NetLib_bIsPendingJoiner(S)) return 25;
    g_ucNetJoinState = 2;
    // The confirmation came directly, so the joiner can receive our broadcasts without a relay.
    if (ucRelayed == 0) NetLib_pAddToGroup(NetLib_ucGetMyPlayerId(), S);
    if (NetLib_eGetAutoAccept() == 32) {
        // Large enough for any player data, whose size is held in 8 bits.
        uint8_t a_ucData[255];
        tdstNetAcceptRequest stAccept{0, 255, a_ucData, 0};
        return NetLib_eAcceptPlayer(&stAccept);
    }
    return 0;
}

// ---- joining machine side ----

uint8_t NetLib_eHandleJoinAccepted(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint8_t S = NetMsg_ucSource(m), e;
    int iRelayed = fn_iTakeRelayedFlag(m, ucTransport, uwChannel, &e);
    if (iRelayed < 0) return e;
    uint8_t ucRelayed = uint8_t(iRelayed);
    if (!g_bNetJoining) return 25;
    int i = fn_iJoinedSlot(S);
    // An acceptance from a machine outside the session being joined is answered with 35.
    if (i < 0) return 35;
    if (ucRelayed == 0) NetLib_pAddToGroup(NetLib_ucGetMyPlayerId(), S);
    // Set whatever the state was before, which is why the first phase also takes 3 as settled.
    g_p_ucNetJoinStates[i] = 3;
    return 0;
}

uint8_t NetLib_eHandleMemberList(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId()) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    uint8_t e = 33;
    int i = fn_iJoinedSlot(NetMsg_ucSource(m));
    uint16_t uwSize = NetMsg_uwSize(m);
    const uint8_t* p = NetMsg_pPayload(m);
    // The count is read only when two bytes are present, and the ids and echo byte must fit: a
    // count of 3 needs at least 6 bytes.
    if (i >= 0 && uwSize >= 2 && 3u + fn_uwGetU16(p, 0) <= uwSize) {
        uint16_t n = fn_uwGetU16(p, 0);
        // Both sides must know the same members. If we know 3 and 7 and the list has 3, 7 and 9,
        // the counts differ and the state becomes 5, which ends the first phase.
        bool bSame = n == g_stNetJoined.uwPlayerCount;
        for (uint16_t k = 0; k < n && bSame; ++k) bSame = fn_iJoinedSlot(p[2 + k]) >= 0;
        if (bSame) {
            g_p_ucNetJoinStates[i] = 2;
            g_stNetJoined.p_stPlayers[i].ucAddressable = p[2 + n];
        } else {
            g_p_ucNetJoinStates[i] = 5;
        }
        e = 0;
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleJoinRefused(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId()) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    uint8_t e = 25;
    if (NetMsg_uwSize(m) >= 4) {
        // Stored before the message is freed; a later refusal replaces it.
        g_ulNetRefusalReason = fn_ulGetU32(m, NETL1_HEADER_SIZE);
        int i = fn_iJoinedSlot(NetMsg_ucSource(m));
        if (g_bNetJoining) e = 0;
        if (i >= 0) g_p_ucNetJoinStates[i] = 4;
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleNotAddressee(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId()) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    NetLib_vFree(m);
    // The message changes no state: the member stays at 1 and is asked again at the next interval.
    return g_bNetJoining ? 0 : 25;
}

uint8_t NetLib_eHandleJoinBusy(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId()) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    NetLib_vFree(m);
    if (!g_bNetJoining) return 25;
    // One busy member ends the attempt, so each slot gets 6 and the first phase fails whichever
    // slot it looks at first. Earlier acceptances are overwritten too; those members then get a
    // cancel instead of a leave, and NetLib_eHandleJoinCancel removes us there as a player.
    std::memset(g_p_ucNetJoinStates, 6, g_stNetJoined.uwMaxPlayers);
    return 0;
}
