// netlib/netenum.cpp — session enumeration and session descriptions.
#include "netenum.h"

#include <cstring>

#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsession.h"
#include "nettransport.h"

namespace {
// Finds sessions by broadcasting requests and collecting the answers in a table, and answers such
// requests from others. In state 1 the idle function fn_eRepeater repeats the request, while
// NetLib_eHandleSessionDescription parses, filters and stores the answers together with their
// route sets. Building and parsing a description share one byte layout and must change together.
// Stopping keeps the table readable; it lasts until it is freed or NetLib_eTakeSessionForJoin
// moves one session out and drops the rest.
uint8_t g_ucNetEnumState = 2;
uint16_t g_uwNetEnumCapacity = 0;
// Kept apart from the capacity, which stopping sets to 0, because fn_vReleaseTable still needs the
// true length of the table.
uint16_t g_uwNetEnumAllocated = 0;
uint16_t g_uwNetEnumFound = 0;
tdstNetSession* g_p_stNetEnumTable = nullptr;
uint8_t g_ucNetEnumLimit = 0;
uint32_t g_ulNetEnumInterval = 0;
uint32_t g_ulNetEnumLast = 0;

void fn_vEmptySession(tdstNetSession* s)
{
    *s = tdstNetSession{};
    s->ucId = 255;
    s->wReserved = -1;
}

uint8_t fn_eRepeater()
{
    if (g_ucNetEnumState != 1) return 0;
    uint32_t ulNow = NetLib_ulNow();
    if (ulNow - g_ulNetEnumLast < g_ulNetEnumInterval) return 0;
    // A full table sends no more requests. The time moves on only after a successful broadcast, so
    // a failed one is tried again at the next idle run.
    if (g_uwNetEnumFound < g_uwNetEnumCapacity && NetLib_eBroadcastEnumRequest(g_ucNetEnumLimit) == 0)
        g_ulNetEnumLast = ulNow;
    return 0;
}

uint8_t fn_ePurgeType(const uint8_t* m, uint32_t ulType) { return NetMsg_ucType(m) == ulType ? 32 : 7; }

// 11 is the value NetLib_eEnumerateSessions passes as ucContinue; 0 reports a full table.
uint8_t fn_eFullTest(uint32_t) { return g_uwNetEnumFound >= g_uwNetEnumCapacity ? 0 : 11; }

void fn_vReleaseTable()
{
    for (uint16_t i = 0; i < g_uwNetEnumAllocated; ++i) NetLib_vClearSession(&g_p_stNetEnumTable[i]);
    NetLib_vFree(g_p_stNetEnumTable);
    g_p_stNetEnumTable = nullptr;
    g_uwNetEnumAllocated = 0;
    g_uwNetEnumFound = 0;
}

// Compares the ids without regard to order, so {1, 2} equals {2, 1}; ids within a session are
// taken to be distinct.
bool fn_bSamePlayers(const tdstNetSession* a, const tdstNetSession* b)
{
    if (a->uwPlayerCount != b->uwPlayerCount) return false;
    for (uint16_t i = 0; i < a->uwPlayerCount; ++i) {
        bool bFound = false;
        for (uint16_t k = 0; k < b->uwPlayerCount; ++k) bFound |= b->p_stPlayers[k].ucId == a->p_stPlayers[i].ucId;
        if (!bFound) return false;
    }
    return true;
}

// Route set of a known session after an answer: update the sender, merge
// when it is missing, create when there is none.
uint8_t fn_eRefreshRouteSet(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel, bool bMergeFirst)
{
    uint8_t e = bMergeFirst ? NetLib_eMergeRouteSet(m, ucTransport, uwChannel)
                            : NetLib_eUpdateRouteSet(m, ucTransport, uwChannel);
    // The order matters: an update may give 37, the merge after it 38, and the route set is then
    // still added.
    if (e == 37) e = NetLib_eMergeRouteSet(m, ucTransport, uwChannel);
    if (e == 38) e = NetLib_eAddRouteSet(m, ucTransport, uwChannel);
    return e;
}
}  // namespace

void NetLib_vClearEnumeration()
{
    g_ucNetEnumState = 2;
    g_uwNetEnumCapacity = g_uwNetEnumAllocated = g_uwNetEnumFound = 0;
    g_p_stNetEnumTable = nullptr;
    g_ucNetEnumLimit = 0;
    g_ulNetEnumInterval = g_ulNetEnumLast = 0;
}

uint8_t NetLib_ucGetEnumerationState() { return g_ucNetEnumState; }

// Goes through uwMaxPlayers records, not uwPlayerCount, so a half-parsed session whose count is
// still 0 is released too. The record is left empty and can be filled again.
void NetLib_vClearSession(tdstNetSession* s)
{
    NetLib_vFree(s->p_ucData);
    if (s->p_stPlayers)
        for (uint16_t i = 0; i < s->uwMaxPlayers; ++i) NetLib_vClearPlayerRecord(&s->p_stPlayers[i]);
    NetLib_vFree(s->p_stPlayers);
    fn_vEmptySession(s);
}

uint8_t NetLib_eStartSessionEnumeration(uint16_t uwCapacity, uint32_t ulInterval, uint8_t ucLimit)
{
    if (uwCapacity == 0) return 25;
    NetLib_vFreeSessionEnumeration();
    // Has to follow the freeing above, which sets the state to 0.
    g_ucNetEnumState = 1;
    if (NetLib_eAddIdle(fn_eRepeater) != 0) return 17;
    g_p_stNetEnumTable = static_cast<tdstNetSession*>(NetLib_pAlloc(sizeof(tdstNetSession) * uwCapacity));
    if (!g_p_stNetEnumTable) {
        NetLib_vFreeSessionEnumeration();
        return 17;
    }
    g_uwNetEnumAllocated = g_uwNetEnumCapacity = uwCapacity;
    for (uint16_t i = 0; i < uwCapacity; ++i) fn_vEmptySession(&g_p_stNetEnumTable[i]);
    g_uwNetEnumFound = 0;
    g_ucNetEnumLimit = ucLimit;
    NetLib_eBroadcastEnumRequest(ucLimit);
    g_ulNetEnumInterval = ulInterval;
    g_ulNetEnumLast = NetLib_ulNow();
    return 0;
}

// With a table the answer is 11, however many sessions were found. The table stays owned here, so
// the pointer is good only until the next release.
uint8_t NetLib_eGetEnumeratedSessions(uint16_t* p_uwCount, tdstNetSession** pp_stTable)
{
    if (!g_p_stNetEnumTable) {
        *p_uwCount = 0;
        *pp_stTable = nullptr;
        return 33;
    }
    *p_uwCount = g_uwNetEnumFound;
    *pp_stTable = g_p_stNetEnumTable;
    return 11;
}

// Leaves the table and the found count alone, so results can still be fetched; requests still
// queued are dropped.
void NetLib_vStopSessionEnumeration()
{
    NetLib_vRemoveIdle(fn_eRepeater);
    g_ucNetEnumState = 0;
    g_uwNetEnumCapacity = 0;
    if (g_stNetSendQueue.p_stHead) NetLib_vPurgeSendQueue(fn_ePurgeType, NETL1_TYPE_ENUM_REQUEST);
}

void NetLib_vFreeSessionEnumeration()
{
    fn_vReleaseTable();
    NetLib_vReleaseRouteSets();
    NetLib_vStopSessionEnumeration();
    if (g_stNetSendQueue.p_stHead) NetLib_vPurgeSendQueue(fn_ePurgeType, NETL1_TYPE_SESSION_DESC);
    g_uwNetEnumFound = 0;
}

// On entry *p_uwCount is the table capacity, on return the number found. Sessions found are handed
// out even when the wait fails, and the table stays allocated until
// NetLib_vFreeSessionEnumeration.
uint8_t NetLib_eEnumerateSessions(uint16_t* p_uwCount, tdstNetSession** pp_stTable, uint32_t ulTimeOut,
                                  uint8_t ucLimit)
{
    uint8_t e = NetLib_eStartSessionEnumeration(*p_uwCount, 500, ucLimit);
    if (e) return e;
    tdstNetWaitRequest w{ulTimeOut, fn_eFullTest, 0, 11};
    e = NetLib_eWait(&w);
    NetLib_eGetEnumeratedSessions(p_uwCount, pp_stTable);
    NetLib_vStopSessionEnumeration();
    return e;
}

uint8_t NetLib_eBroadcastEnumRequest(uint8_t ucLimit)
{
    for (uint16_t i = 0; i < NetLib_uwCountTransports(); ++i) {
        tdstNetTransport* t = NetLib_pGetTransport(i);
        uint8_t ucId = t->ucId;
        for (uint16_t ch = t->pfnFirstBroadcastChannel(t); ch != NETL0_NO_CHANNEL;) {
            uint8_t* m = NetMsg_pNew(NETL1_TYPE_ENUM_REQUEST, 1, 255, 0);
            if (!m) return 17;
            NetMsg_pPayload(m)[0] = ucLimit;
            // On failure the message still belongs to this function and is freed; after success it
            // must not be touched.
            if (NetLib_eRouteMessage(m, ucId, ch) != 0) {
                NetLib_vFree(m);
                return 10;
            }
            t = NetLib_pGetTransport(i);
            if (!t->pfnNextBroadcastChannel) break;
            ch = t->pfnNextBroadcastChannel(ch);
        }
    }
    return 0;
}

// Returns a new message, or null when it would be too large or memory is short. The caller sets
// destination and source and owns it.
uint8_t* NetLib_eBuildSessionDescription(uint8_t ucLimit)
{
    // Present players in table order.
    const tdstNetPlayer* a_pPlayers[256];
    uint16_t c = 0;
    for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers() && c < 256; ++i) {
        const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
        if (p->ucId != 255) a_pPlayers[c++] = p;
    }
    uint8_t s = NetLib_ucGetSessionDataSize();
    // Seven fixed bytes (id, maximum 2, count 2, data size, limit) and four per player (id, data
    // size, byte order, exchange size). Two players with 20 and 5 bytes, limit 8, 10 bytes of
    // session data and no exchange data give 7 + 10 + 8 + 8 + 5 = 38.
    size_t ulSize = 7u + s + 4u * c;
    for (uint16_t i = 0; i < c; ++i)
        ulSize += (a_pPlayers[i]->ucDataSize < ucLimit ? a_pPlayers[i]->ucDataSize : ucLimit) +
                  a_pPlayers[i]->ucExchangeSize;
    if (ulSize > 0xFFFF) return nullptr;
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_SESSION_DESC, uint16_t(ulSize), 255, 0);
    if (!m) return nullptr;
    ByteWriter w(NetMsg_pPayload(m), ulSize);
    w.u8(NetLib_ucGetSessionId());
    w.u16(NetLib_uwGetMaxPlayers());
    w.u16(c);
    for (uint16_t i = 0; i < c; ++i) w.u8(a_pPlayers[i]->ucId);
    w.u8(s);
    uint8_t a_ucData[256];
    uint8_t ucGot = s;
    NetLib_eGetSessionData(&ucGot, a_ucData);
    w.bytes(a_ucData, s);
    w.u8(ucLimit);
    for (uint16_t i = 0; i < c; ++i) {
        const tdstNetPlayer* p = a_pPlayers[i];
        // The full size is written though at most ucLimit bytes follow: size 20 with limit 8
        // writes 20 and then 8 bytes. The parser takes the same minimum.
        w.u8(p->ucDataSize);
        w.bytes(p->p_ucData, p->ucDataSize < ucLimit ? p->ucDataSize : ucLimit);
        w.u8(p->ucByteOrder);
    }
    // Kept in a pass of its own at the end, since the parser accepts a description that stops
    // before it.
    for (uint16_t i = 0; i < c; ++i) {
        w.u8(a_pPlayers[i]->ucExchangeSize);
        w.bytes(a_pPlayers[i]->p_ucExchange, a_pPlayers[i]->ucExchangeSize);
    }
    return m;
}

// On success the caller owns the buffers in s and releases them with NetLib_vClearSession; on
// failure s is empty.
uint8_t NetLib_eParseSessionDescription(const uint8_t* m, tdstNetSession* s)
{
    fn_vEmptySession(s);
    ByteReader r(NetMsg_pPayload(m), NetMsg_uwSize(m));
    uint8_t ucId = r.u8();
    uint16_t uwMax = r.u16(), c = r.u16();
    if (!r.ok() || uwMax == 0 || c > uwMax || r.remaining() < c) return 33;
    s->p_stPlayers = static_cast<tdstNetPlayer*>(NetLib_pAlloc(sizeof(tdstNetPlayer) * uwMax));
    if (!s->p_stPlayers) return 17;
    s->uwMaxPlayers = uwMax;
    for (uint16_t i = 0; i < uwMax; ++i) {
        s->p_stPlayers[i] = tdstNetPlayer{};
        s->p_stPlayers[i].ucId = 255;
    }
    for (uint16_t i = 0; i < c; ++i) s->p_stPlayers[i].ucId = r.u8();
    uint8_t ucDataSize = r.u8();
    uint8_t e = 0;
    // Checked before the copy, which reads the payload directly and not through the reader.
    if (r.remaining() < ucDataSize) e = 33;
    if (!e) e = NetLib_eReplaceBytes(&s->p_ucData, &s->ucDataSize, NetMsg_pPayload(m) + r.pos(), ucDataSize);
    r.skip(ucDataSize);
    uint8_t ucLimit = r.u8();
    for (uint16_t i = 0; i < c && !e; ++i) {
        tdstNetPlayer* p = &s->p_stPlayers[i];
        uint8_t g = r.u8();
        uint8_t ucCarried = g < ucLimit ? g : ucLimit;
        // The one extra byte is the byte order behind the data: size 20 with limit 8 needs 9
        // bytes.
        if (!r.ok() || r.remaining() < ucCarried + 1u) {
            e = 33;
            break;
        }
        e = NetLib_eReplaceBytes(&p->p_ucData, &p->ucDataSize, NetMsg_pPayload(m) + r.pos(), ucCarried);
        r.skip(ucCarried);
        p->ucByteOrder = r.u8();
    }
    if (!e && r.ok() && r.remaining() > 0) {
        for (uint16_t i = 0; i < c && !e; ++i) {
            tdstNetPlayer* p = &s->p_stPlayers[i];
            uint8_t n = r.u8();
            if (!r.ok() || r.remaining() < n) {
                e = 33;
                break;
            }
            e = NetLib_eReplaceBytes(&p->p_ucExchange, &p->ucExchangeSize, NetMsg_pPayload(m) + r.pos(), n);
            r.skip(n);
        }
    }
    // Catches a short read that the loops did not test, such as a missing limit byte when there
    // are no players.
    if (!e && !r.ok()) e = 33;
    if (e) {
        NetLib_vClearSession(s);
        return e;
    }
    s->ucId = ucId;
    s->uwPlayerCount = c;
    s->ucPlayerDataLimit = ucLimit;
    s->wReserved = -1;
    return 0;
}

uint8_t NetLib_eHandleEnumRequest(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    // A full session gives no answer; the size test guards the read of the limit byte.
    if (NetLib_uwGetNumberOfPlayers() >= NetLib_uwGetMaxPlayers() || NetMsg_uwSize(m) < 1) {
        NetLib_vFree(m);
        return 25;
    }
    // Both values are taken out before the request is freed.
    uint8_t ucRequester = NetMsg_ucSource(m);
    uint8_t ucLimit = NetMsg_pPayload(m)[0];
    NetLib_vFree(m);
    uint8_t* d = NetLib_eBuildSessionDescription(ucLimit);
    if (!d) return 17;
    NetMsg_vSetDest(d, ucRequester);
    NetMsg_vSetSource(d, g_ucNetL1LocalId);
    uint8_t e = NetLib_eRouteMessage(d, ucTransport, uwChannel);
    if (e) NetLib_vFree(d);
    return e;
}

uint8_t NetLib_eHandleSessionDescription(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    // With no enumeration running, a description merely renews the route to a sender already
    // known.
    if (g_ucNetEnumState != 1 || !g_p_stNetEnumTable) {
        if (NetLib_iFindRoute(NetMsg_ucSource(m)) >= 0) NetLib_eSetRoute(m, ucTransport, uwChannel);
        NetLib_vFree(m);
        return 0;
    }
    tdstNetSession stParsed;
    uint8_t e = NetLib_eParseSessionDescription(m, &stParsed);
    if (e) {
        NetLib_vFree(m);
        return e;
    }
    if (g_pfnNetSessionFilter && g_pfnNetSessionFilter(&stParsed) != 32) {
        NetLib_vClearSession(&stParsed);
        NetLib_vFree(m);
        return 0;
    }
    tdstNetSession* found = nullptr;
    for (uint16_t i = 0; i < g_uwNetEnumFound; ++i)
        if (g_p_stNetEnumTable[i].ucId == stParsed.ucId) found = &g_p_stNetEnumTable[i];
    // Same players: the stored entry stays as it is and only the routes are refreshed.
    if (found && fn_bSamePlayers(found, &stParsed)) {
        NetLib_vClearSession(&stParsed);
        e = fn_eRefreshRouteSet(m, ucTransport, uwChannel, false);
    } else if (found) {
        // The struct copy hands the parsed buffers to the table, so the old ones go first and
        // stParsed must not be cleared afterwards.
        NetLib_vClearSession(found);
        *found = stParsed;
        e = fn_eRefreshRouteSet(m, ucTransport, uwChannel, true);
    } else if (g_uwNetEnumFound >= g_uwNetEnumCapacity || g_uwNetEnumFound >= g_uwNetEnumAllocated) {
        NetLib_vClearSession(&stParsed);
    } else {
        tdstNetSession* slot = &g_p_stNetEnumTable[g_uwNetEnumFound];
        *slot = stParsed;
        // The entry counts only once its route set is in place; on failure the slot is cleared and
        // used again. 44 means that the set already exists.
        e = NetLib_eAddRouteSet(m, ucTransport, uwChannel);
        if (e == 44) e = fn_eRefreshRouteSet(m, ucTransport, uwChannel, false);
        if (e) NetLib_vClearSession(slot);
        else ++g_uwNetEnumFound;
    }
    NetLib_vFree(m);
    return e;
}

// Hands the chosen session and its buffers to the caller and ends the enumeration; on an error
// p_stOut is left untouched.
uint8_t NetLib_eTakeSessionForJoin(uint8_t ucSession, tdstNetSession* p_stOut)
{
    NetLib_vStopSessionEnumeration();
    int iFound = -1;
    for (uint16_t i = 0; i < g_uwNetEnumFound; ++i)
        if (g_p_stNetEnumTable[i].ucId == ucSession) iFound = i;
    // 38 when the session is not in the table, 24 when there are already two or more players here.
    uint8_t e = iFound < 0 ? 38 : NetLib_uwGetNumberOfPlayers() >= 2 ? 24 : 0;
    if (e) {
        fn_vReleaseTable();
        // Released on failure alone; after success the route sets stay.
        NetLib_vReleaseRouteSets();
        return e;
    }
    *p_stOut = g_p_stNetEnumTable[iFound];
    // Emptied first, or releasing the table would free the buffers that p_stOut now holds.
    fn_vEmptySession(&g_p_stNetEnumTable[iFound]);
    fn_vReleaseTable();
    return 0;
}
