// netlib/netplayer.cpp — players, session data, removal and leaving.
#include "netplayer.h"

#include <cstring>

#include "netheader.h"
#include "netjoin.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsend.h"
#include "netsession.h"

namespace {
// Keeps the session's players in one heap array, where id 255 marks a free slot and
// g_uwNetLocalIndex selects this machine's own record. NetLib_eInitPlayers starts with a table of
// one player; resizing it or adopting a joined session swaps in another array, so player pointers
// must not be kept across either call. Data setters store locally, then broadcast on request, and
// the handlers at the end apply such broadcasts from other machines. A handler owns its message
// and frees it or passes it to NetLib_eRelayOrNotify. Forgetting a player also clears its groups,
// route and directly addressed queued messages.
tdstNetPlayer* g_p_stNetPlayers = nullptr;
uint16_t g_uwNetMaxPlayers = 0;
uint16_t g_uwNetPlayerCount = 0;
// 0xFFFF stands for no local player: NetLib_pGetPlayerSlot compares it with a 16-bit table size,
// so it yields null.
uint16_t g_uwNetLocalIndex = 0xFFFF;
uint8_t g_ucNetSessionId = 255;
uint8_t* g_p_ucNetSessionData = nullptr;
uint8_t g_ucNetSessionDataSize = 0;
uint8_t g_ucNetAutoAccept = 0;
uint32_t g_ulNetJoinTimeOut = 0;

// Filter for NetLib_vPurgeSendQueue, where 32 means yes and 7 no. It compares the destination byte
// alone, so a broadcast queued for 254 survives the purge of one player.
uint8_t fn_eAddressedTo(const uint8_t* m, uint32_t ulId) { return NetMsg_ucDest(m) == ulId ? 32 : 7; }

// Overwrites the record without freeing its blocks, so the caller must have released them or moved
// them elsewhere first. The id has to become 255 because the search for a free slot looks for that
// value.
void fn_vFreeSlot(tdstNetPlayer& p)
{
    p = tdstNetPlayer{};
    p.ucId = 255;
}

// The library's own reliable broadcasts of player and session data.
uint8_t fn_eBroadcast(uint8_t ucType, const uint8_t* p_ucPayload, uint16_t uwSize, bool bReliable)
{
    tdstNetSendRequest r{};
    // 254 addresses the sender's group; NetLib_eRouteMessage turns it into one address per
    // distinct channel.
    r.ucDestination = 254;
    r.p_vData = p_ucPayload;
    r.uwSize = uwSize;
    r.ucReliability = bReliable ? 1 : 255;
    // Both times scale with the clock rate: at a rate of 1000 the message is given up after 2000
    // ticks and the resend interval is 500.
    r.lGiveUpTime = int32_t(2 * g_ulNetClockRate);
    r.lResendInterval = int32_t(g_ulNetClockRate / 2);
    r.ucTag = ucType;
    return NetLib_eSendTypedMessage(&r, ucType);
}

// After a broadcast arrives, NetLib_eReceiveFromTransport rewrites its destination to the local
// id, so broadcasts pass this test too.
bool fn_bForLocal(const uint8_t* m) { return NetMsg_ucDest(m) == g_ucNetL1LocalId; }
}  // namespace

// Forgets the pointers without freeing anything. A live table has to go through
// NetLib_vReleasePlayers first, or its memory is lost.
void NetLib_vClearPlayers()
{
    g_p_stNetPlayers = nullptr;
    g_uwNetMaxPlayers = g_uwNetPlayerCount = 0;
    g_uwNetLocalIndex = 0xFFFF;
    g_ucNetSessionId = 255;
    g_p_ucNetSessionData = nullptr;
    g_ucNetSessionDataSize = 0;
    g_ucNetAutoAccept = 0;
    g_ulNetJoinTimeOut = 0;
}

// Builds a table holding just the local player, whose id also becomes the session id and the level
// 1 id. Returns 17 when memory fails.
uint8_t NetLib_eInitPlayers(uint8_t ucId)
{
    g_p_ucNetSessionData = nullptr;
    g_ucNetSessionDataSize = 0;
    g_p_stNetPlayers = static_cast<tdstNetPlayer*>(NetLib_pAlloc(sizeof(tdstNetPlayer)));
    if (!g_p_stNetPlayers) return 17;
    fn_vFreeSlot(g_p_stNetPlayers[0]);
    g_p_stNetPlayers[0].ucId = ucId;
    g_p_stNetPlayers[0].ucByteOrder = NetLib_ucGetByteOrder();
    g_uwNetMaxPlayers = 1;
    g_uwNetPlayerCount = 1;
    g_uwNetLocalIndex = 0;
    NetLib_vSetSessionId(ucId);
    NetLib_vSetLevel1Id(ucId);
    return 0;
}

// Frees the three blocks a record owns but leaves its id, so the slot still counts as taken.
// NetLib_vFreePlayerSlot goes on to mark it free.
void NetLib_vClearPlayerRecord(tdstNetPlayer* p)
{
    NetLib_vFree(p->p_ucData);
    NetLib_vFree(p->szDescription);
    NetLib_vFree(p->p_ucExchange);
    p->p_ucData = nullptr;
    p->szDescription = nullptr;
    p->p_ucExchange = nullptr;
    p->ucDataSize = p->ucExchangeSize = 0;
}

void NetLib_vFreePlayerSlot(tdstNetPlayer* p)
{
    NetLib_vClearPlayerRecord(p);
    fn_vFreeSlot(*p);
}

void NetLib_vReleasePlayers()
{
    NetLib_vSetSessionId(255);
    NetLib_vFree(g_p_ucNetSessionData);
    g_p_ucNetSessionData = nullptr;
    g_ucNetSessionDataSize = 0;
    // The records' own blocks must go before the array, which holds the sole pointers to them.
    for (uint16_t i = 0; i < g_uwNetMaxPlayers; ++i) NetLib_vClearPlayerRecord(&g_p_stNetPlayers[i]);
    NetLib_vFree(g_p_stNetPlayers);
    g_p_stNetPlayers = nullptr;
    g_uwNetMaxPlayers = g_uwNetPlayerCount = 0;
    g_uwNetLocalIndex = 0xFFFF;
}

// Frees the old block before it copies, so p_vData must not point into the block being replaced.
// When memory fails the old bytes are gone as well and the size stays 0.
uint8_t NetLib_eReplaceBytes(uint8_t** pp, uint8_t* p_ucSize, const void* p_vData, uint8_t ucSize)
{
    NetLib_vFree(*pp);
    *pp = nullptr;
    *p_ucSize = 0;
    // Size 0 is a plain clear: null pointer, size 0, success.
    if (ucSize == 0) return 0;
    *pp = static_cast<uint8_t*>(NetLib_pAlloc(ucSize));
    if (!*pp) return 17;
    NetLib_vCopy(*pp, p_vData, ucSize);
    *p_ucSize = ucSize;
    return 0;
}

// Changes the capacity by building a new array and packing the present players into it. Refuses 0
// and anything below the current player count, since the copy loops rely on everyone fitting.
uint8_t NetLib_eResizePlayerTable(uint16_t n)
{
    if (n < g_uwNetPlayerCount || n == 0) return 1;
    if (n == g_uwNetMaxPlayers) return 0;
    // The local player needs no route, so a table for 8 players asks for 7 routes. This comes
    // before the allocation so that a refusal leaves the player table untouched.
    uint8_t e = NetLib_eSetRouteTableSize(uint16_t(n - 1));
    if (e) return e;
    auto* p = static_cast<tdstNetPlayer*>(NetLib_pAlloc(sizeof(tdstNetPlayer) * n));
    if (!p) {
        // Puts the route table back to the size matching the old player table, which stays in use.
        NetLib_eSetRouteTableSize(uint16_t(g_uwNetMaxPlayers ? g_uwNetMaxPlayers - 1 : 0));
        return 17;
    }
    for (uint16_t i = 0; i < n; ++i) fn_vFreeSlot(p[i]);
    uint16_t k = 0;
    // The local record goes to slot 0 and the others follow in order: slots A, free, local, B
    // resized to 3 become local, A, B.
    if (g_uwNetLocalIndex < g_uwNetMaxPlayers) p[k++] = g_p_stNetPlayers[g_uwNetLocalIndex];
    for (uint16_t i = 0; i < g_uwNetMaxPlayers; ++i)
        if (i != g_uwNetLocalIndex && g_p_stNetPlayers[i].ucId != 255) p[k++] = g_p_stNetPlayers[i];
    // Only the array is freed, because the copied records now own the data, description and
    // exchange blocks.
    NetLib_vFree(g_p_stNetPlayers);
    g_p_stNetPlayers = p;
    g_uwNetMaxPlayers = n;
    g_uwNetLocalIndex = 0;
    return 0;
}

// Resizes here first and then tells the other players. With nobody else present there is nothing
// to send.
uint8_t NetLib_eSetMaxPlayers(uint16_t n)
{
    if (n < g_uwNetPlayerCount) return 1;
    if (n == g_uwNetMaxPlayers) return 0;
    uint8_t e = NetLib_eResizePlayerTable(n);
    if (e) return e;
    if (g_uwNetPlayerCount > 1) {
        uint8_t a_ucPayload[2];
        fn_vPutU16(a_ucPayload, 0, n);
        // Of the send errors only 17 is reported, as 22. The local table already has its new size
        // by then.
        if (fn_eBroadcast(NETL1_TYPE_TABLE_SIZE, a_ucPayload, 2, true) == 17) return 22;
    }
    return 0;
}

uint16_t NetLib_uwGetMaxPlayers() { return g_uwNetMaxPlayers; }
uint16_t NetLib_uwGetNumberOfPlayers() { return g_uwNetPlayerCount; }
uint16_t NetLib_uwGetLocalIndex() { return g_uwNetLocalIndex; }
uint8_t NetLib_ucGetMyPlayerId()
{
    tdstNetPlayer* p = NetLib_pGetMyPlayer();
    return p ? p->ucId : 255;
}
uint8_t NetLib_ucGetSessionId() { return g_ucNetSessionId; }
void NetLib_vSetSessionId(uint8_t ucId)
{
    g_ucNetSessionId = ucId;
    NetLib_vSetSessionByte(ucId);
}
// The id lives in two places, the player record and the level 1 id that fn_bForLocal compares
// destinations with, and both must change together.
void NetLib_vSetLocalId(uint8_t ucId)
{
    if (tdstNetPlayer* p = NetLib_pGetMyPlayer()) p->ucId = ucId;
    NetLib_vSetLevel1Id(ucId);
}

// Searches from the top slot down. Asking for 255 therefore finds the highest free slot, which is
// why callers after a real player test for 255 themselves.
int NetLib_iFindPlayer(uint8_t ucId)
{
    for (int i = int(g_uwNetMaxPlayers) - 1; i >= 0; --i)
        if (g_p_stNetPlayers[i].ucId == ucId) return i;
    return -1;
}
// The pointer leads into the table itself and goes stale when NetLib_eResizePlayerTable or
// NetLib_eAdoptSession replaces the array.
tdstNetPlayer* NetLib_pGetPlayer(uint8_t ucId)
{
    int i = NetLib_iFindPlayer(ucId);
    return i < 0 ? nullptr : &g_p_stNetPlayers[i];
}
tdstNetPlayer* NetLib_pGetPlayerSlot(uint16_t i) { return i < g_uwNetMaxPlayers ? &g_p_stNetPlayers[i] : nullptr; }
tdstNetPlayer* NetLib_pGetMyPlayer() { return NetLib_pGetPlayerSlot(g_uwNetLocalIndex); }

// *p_uwCount brings in the room in the list and is cut down to the player count. The local id
// comes first, then the others in slot order.
uint8_t NetLib_eGetPlayerIds(uint8_t* p_ucList, uint16_t* p_uwCount)
{
    uint8_t e = *p_uwCount < g_uwNetPlayerCount ? 19 : 0;
    if (*p_uwCount > g_uwNetPlayerCount) *p_uwCount = g_uwNetPlayerCount;
    uint16_t k = 0;
    if (k < *p_uwCount) p_ucList[k++] = NetLib_ucGetMyPlayerId();
    for (uint16_t i = 0; i < g_uwNetMaxPlayers && k < *p_uwCount; ++i)
        if (i != g_uwNetLocalIndex && g_p_stNetPlayers[i].ucId != 255) p_ucList[k++] = g_p_stNetPlayers[i].ucId;
    return k == *p_uwCount ? 20 : e;
}

uint8_t NetLib_ucGetPlayerByteOrder(uint8_t ucId)
{
    tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    // An unknown player is taken to share this machine's byte order. The test for 255 keeps a free
    // slot's record from answering.
    return p && ucId != 255 ? p->ucByteOrder : NetLib_ucGetByteOrder();
}

// Answers 32 for yes, 7 for no and 35 for an unknown player; id 255 asks about the players as a
// whole.
uint8_t NetLib_eIsAddressablePlayer(uint8_t ucId)
{
    if (ucId == 255) {
        for (uint16_t i = 0; i < g_uwNetPlayerCount && i < g_uwNetMaxPlayers; ++i)
            if (g_p_stNetPlayers[i].ucAddressable) return 32;
        return 7;
    }
    tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    if (!p) return 35;
    return p->ucAddressable ? 32 : 7;
}

// Copies the text between the first two apostrophes after the key: from name='Bob' the key name
// gives Bob, and a buffer of 3 gets Bo. With a missing key or quote the result is an empty string.
void NetLib_pGetDescriptionValue(const char* szText, const char* szKey, char* szBuffer, uint32_t ulSize)
{
    if (ulSize == 0) return;  // no room even for the terminator
    szBuffer[0] = 0;
    if (!szText || !szKey) return;
    const char* k = std::strstr(szText, szKey);
    if (!k) return;
    const char* a = std::strchr(k + std::strlen(szKey), '\'');
    if (!a) return;
    const char* b = std::strchr(a + 1, '\'');
    if (!b) return;
    size_t n = size_t(b - a - 1);
    // One byte stays reserved for the terminator, so a long value is cut rather than refused.
    if (n > ulSize - 1) n = ulSize - 1;
    std::memcpy(szBuffer, a + 1, n);
    szBuffer[n] = 0;
}

uint8_t NetLib_eGetPlayerName(uint8_t ucId, char* szBuffer, uint32_t ulSize)
{
    tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    if (!p || ucId == 255) return 35;
    NetLib_pGetDescriptionValue(p->szDescription, "name", szBuffer, ulSize);
    return 0;
}

void NetLib_vGetLocalName(char* szBuffer, uint32_t ulSize)
{
    NetLib_pGetDescriptionValue(nullptr, "name", szBuffer, ulSize);
}

// Registers a player. A local one rewrites the existing own record and leaves the count alone; a
// remote one takes a free slot, needs a route and raises the count.
uint8_t NetLib_eAddPlayer(const tdstNetAddPlayer* r)
{
    if (!g_bNetInitialised) return 18;
    tdstNetPlayer* p;
    if (r->wIsLocal) {
        p = NetLib_pGetMyPlayer();
        if (!p) return 18;
        NetLib_vSetLocalId(r->ucId);
        p->uwAdded = 0;
    } else {
        // Looking up id 255 finds a free slot; none left means the table is full.
        p = NetLib_pGetPlayer(255);
        if (!p) return 1;
        p->ucId = r->ucId;
        uint8_t e = NetLib_eOpenRouteToAddress(r->ucId, r->ucTransport, r->ulAddress);
        if (e) {
            // No route, no player: the slot is given back before the count has been raised. It
            // owns no blocks yet, so nothing needs freeing.
            fn_vFreeSlot(*p);
            return e;
        }
        p->ucByteOrder = NetLib_ucGetByteOrder();
        p->uwAdded = 1;
        ++g_uwNetPlayerCount;
    }
    // From here on a memory failure is returned as 17, but the player stays registered with
    // whatever could be stored.
    uint8_t e = NetLib_eReplaceBytes(&p->p_ucData, &p->ucDataSize, r->p_vData, r->ucDataSize);
    p->uwKind = uint16_t(r->wKind);
    // The local record may already own a description from an earlier call.
    NetLib_vFree(p->szDescription);
    p->szDescription = nullptr;
    if (r->szDescription) {
        size_t n = std::strlen(r->szDescription) + 1;
        p->szDescription = static_cast<char*>(NetLib_pAlloc(n));
        if (p->szDescription) std::memcpy(p->szDescription, r->szDescription, n);
        else e = 17;
    }
    return e;
}

// Stores the data here, then sends it if asked. p_vData is read again for the broadcast, so it
// must stay valid after the store.
uint8_t NetLib_eSetSessionData(uint8_t ucSize, const void* p_vData, uint8_t ucBroadcast)
{
    uint8_t e = NetLib_eReplaceBytes(&g_p_ucNetSessionData, &g_ucNetSessionDataSize, p_vData, ucSize);
    if (e || !ucBroadcast) return e;
    // One size byte plus at most 255 data bytes fill this exactly.
    uint8_t a_ucPayload[256];
    a_ucPayload[0] = ucSize;
    if (ucSize) std::memcpy(a_ucPayload + 1, p_vData, ucSize);
    // Sent reliably only in mode 0; in other modes it goes out once without that guarantee.
    return fn_eBroadcast(NETL1_TYPE_SESSION_DATA, a_ucPayload, uint16_t(1 + ucSize), g_ucNetMode == 0);
}

namespace {
// *p_ucSize is the buffer's room on entry. If it suffices it becomes the stored size; otherwise
// the first bytes are copied, it stays as it was and 17 comes back. With 10 bytes stored and room
// for 4, 4 are copied.
uint8_t fn_eGetBytes(const uint8_t* p_ucData, uint8_t ucDataSize, uint8_t* p_ucSize, void* p_vBuffer)
{
    if (*p_ucSize >= ucDataSize) {
        if (ucDataSize) std::memcpy(p_vBuffer, p_ucData, ucDataSize);
        *p_ucSize = ucDataSize;
        return 0;
    }
    if (*p_ucSize) std::memcpy(p_vBuffer, p_ucData, *p_ucSize);
    return 17;
}
}  // namespace

uint8_t NetLib_eGetSessionData(uint8_t* p_ucSize, void* p_vBuffer)
{
    return fn_eGetBytes(g_p_ucNetSessionData, g_ucNetSessionDataSize, p_ucSize, p_vBuffer);
}
uint8_t NetLib_ucGetSessionDataSize() { return g_ucNetSessionDataSize; }

uint8_t NetLib_eSetPlayerData(uint8_t ucId, uint8_t ucSize, const void* p_vData, uint8_t ucBroadcast)
{
    tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    if (!p || ucId == 255) return 35;
    uint8_t e = NetLib_eReplaceBytes(&p->p_ucData, &p->ucDataSize, p_vData, ucSize);
    if (e || !ucBroadcast) return e;
    // Id and size come before the data, at most 2 + 255 bytes. NetLib_eHandlePlayerData reads the
    // same layout.
    uint8_t a_ucPayload[257];
    a_ucPayload[0] = ucId;
    a_ucPayload[1] = ucSize;
    if (ucSize) std::memcpy(a_ucPayload + 2, p_vData, ucSize);
    return fn_eBroadcast(NETL1_TYPE_PLAYER_DATA, a_ucPayload, uint16_t(2 + ucSize), g_ucNetMode == 0);
}

// Without a local player the id is 255, which NetLib_eSetPlayerData answers with 35.
uint8_t NetLib_eSetMyPlayerData(uint8_t ucSize, const void* p_vData, uint8_t ucBroadcast)
{
    return NetLib_eSetPlayerData(NetLib_ucGetMyPlayerId(), ucSize, p_vData, ucBroadcast);
}

uint8_t NetLib_eGetPlayerData(uint8_t* p_ucSize, void* p_vBuffer, uint8_t ucId)
{
    tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    if (!p || ucId == 255) return 35;
    return fn_eGetBytes(p->p_ucData, p->ucDataSize, p_ucSize, p_vBuffer);
}

// 0 can mean no data or no such player.
uint8_t NetLib_ucGetPlayerDataSize(uint8_t ucId)
{
    tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    return p && ucId != 255 ? p->ucDataSize : 0;
}

void NetLib_vSetAutoAcceptPlayers(uint8_t ucValue) { g_ucNetAutoAccept = ucValue; }
// 0 reads back as 7, 1 as 32 and anything else as 33.
uint8_t NetLib_eGetAutoAccept() { return g_ucNetAutoAccept == 0 ? 7 : g_ucNetAutoAccept == 1 ? 32 : 33; }
void NetLib_vSetJoinTimeOut(uint32_t ulTicks) { g_ulNetJoinTimeOut = ulTicks; }
uint32_t NetLib_ulGetJoinTimeOut() { return g_ulNetJoinTimeOut; }

// Drops a remote player without telling anyone. Group cleanup comes before the id checks, so it
// happens even when the answer is 35.
uint8_t NetLib_eForgetPlayer(uint8_t ucId)
{
    NetLib_vRemoveFromAllGroups(ucId);
    NetLib_vDeleteGroup(ucId);
    if (ucId == NetLib_ucGetMyPlayerId() || ucId == 255) return 35;
    tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    if (!p) return 35;
    // Frees the slot in place and moves no other record, which lets NetLib_vForgetAllPlayers call
    // this while walking the table.
    NetLib_vFreePlayerSlot(p);
    --g_uwNetPlayerCount;
    NetLib_eDropRoute(ucId);
    // What still waits for a gone player would only fill the send queue.
    if (g_stNetSendQueue.p_stHead) NetLib_vPurgeSendQueue(fn_eAddressedTo, ucId);
    return 0;
}

// The callback comes first, while the player's record and route still exist. Reason 0 removes
// silently.
uint8_t NetLib_eRemovePlayerLocally(uint8_t ucId, uint8_t ucReason)
{
    if (ucReason && g_pfnNetPlayerRemoved) g_pfnNetPlayerRemoved(ucId, ucReason);
    return NetLib_eForgetPlayer(ucId);
}

uint8_t NetLib_eRemovePlayer(uint8_t ucId)
{
    if (ucId == NetLib_ucGetMyPlayerId()) return 12;
    if (ucId == 255 || !NetLib_pGetPlayer(ucId)) return 35;
    // The broadcast is queued while the player still has its route; if it fails, nothing is
    // removed and the error is returned.
    uint8_t e = fn_eBroadcast(NETL1_TYPE_REMOVE_PLAYER, &ucId, 1, false);
    if (e) return e;
    return NetLib_eRemovePlayerLocally(ucId, 1);
}

void NetLib_vForgetAllPlayers()
{
    uint8_t ucLocal = NetLib_ucGetMyPlayerId();
    for (uint16_t i = 0; i < g_uwNetMaxPlayers; ++i)
        if (i != g_uwNetLocalIndex && g_p_stNetPlayers[i].ucId != 255)
            NetLib_eRemovePlayerLocally(g_p_stNetPlayers[i].ucId, 0);
    // In mode 0 this machine falls back to a session under its own id.
    if (g_ucNetMode == 0) NetLib_vSetSessionId(ucLocal);
}

// The order matters: the leave message needs the routes that forgetting the players drops, so the
// send queue gets time to drain in between.
void NetLib_vLeaveSession()
{
    fn_eBroadcast(NETL1_TYPE_LEAVE, nullptr, 0, false);
    NetLib_eWaitForSendQueue(500);
    NetLib_vForgetAllPlayers();
}

// Moves the count alone; no slot is filled here.
void NetLib_vAddPresentPlayer() { ++g_uwNetPlayerCount; }

// Takes over the table and data of a found session and places the local player in it. On success
// the old table is freed and the session gives up its blocks, which must come from NetLib_pAlloc
// because this code later frees them.
uint8_t NetLib_eAdoptSession(tdstNetSession* s)
{
    if (s->uwPlayerCount >= s->uwMaxPlayers) return 1;
    tdstNetPlayer* p_stMine = NetLib_pGetMyPlayer();
    // The record is lifted out and its slot blanked, so that clearing the old table below does not
    // free blocks the copy now owns.
    tdstNetPlayer stLocal = *p_stMine;
    *p_stMine = tdstNetPlayer{};  // its owned blocks move with the record
    p_stMine->ucId = 255;
    stLocal.ucAddressable = 0;
    // Slots below the player count are skipped. With 3 of 8 players the search starts at slot 3
    // and the new count is 4.
    uint16_t uwSlot = s->uwPlayerCount;
    while (uwSlot < s->uwMaxPlayers && s->p_stPlayers[uwSlot].ucId != 255) ++uwSlot;
    if (uwSlot >= s->uwMaxPlayers) {
        *p_stMine = stLocal;
        return 1;
    }
    for (uint16_t i = 0; i < g_uwNetMaxPlayers; ++i) NetLib_vClearPlayerRecord(&g_p_stNetPlayers[i]);
    NetLib_vFree(g_p_stNetPlayers);
    s->p_stPlayers[uwSlot] = stLocal;
    g_p_stNetPlayers = s->p_stPlayers;
    g_uwNetMaxPlayers = s->uwMaxPlayers;
    g_uwNetPlayerCount = uint16_t(s->uwPlayerCount + 1);
    g_uwNetLocalIndex = uwSlot;
    NetLib_vFree(g_p_ucNetSessionData);
    g_p_ucNetSessionData = s->p_ucData;
    g_ucNetSessionDataSize = s->ucDataSize;
    NetLib_vSetSessionId(s->ucId);
    // Ownership has passed to the globals; clearing the session's pointers keeps its cleanup from
    // freeing the same blocks again.
    s->p_stPlayers = nullptr;
    s->p_ucData = nullptr;
    s->ucDataSize = 0;
    return 0;
}

// ---- handlers ----

uint8_t NetLib_eHandleTableSize(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    // A message for someone else is relayed, and from here on it belongs to NetLib_eRelayOrNotify.
    if (!fn_bForLocal(m)) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    uint8_t e = 25;
    if (NetMsg_uwSize(m) >= 2) {
        uint16_t n = fn_uwGetU16(m, NETL1_HEADER_SIZE);
        // Only a table a session can have: 1 to 255 players.
        if (n >= 1 && n <= 255) {
            e = NetLib_eResizePlayerTable(n);
            // Acknowledged only once the resize has worked, so a table that could not be changed
            // is not confirmed to the sender.
            if (e == 0) NetLib_eAcknowledge(m);
        }
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleSessionData(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    // Checked before the destination, so messages of another session are dropped and not relayed.
    if (NetMsg_ucSession(m) != g_ucNetSessionId) {
        NetLib_vFree(m);
        return 25;
    }
    if (!fn_bForLocal(m)) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    uint8_t e = 25;
    const uint8_t* p = NetMsg_pPayload(m);
    // The size byte comes from the network and must fit the payload: a value of 10 needs at least
    // 11 bytes.
    if (NetMsg_uwSize(m) >= 1 && 1u + p[0] <= NetMsg_uwSize(m)) {
        NetLib_eAcknowledge(m);
        // p points into the message, so the copy has to be made before the message is freed.
        e = NetLib_eReplaceBytes(&g_p_ucNetSessionData, &g_ucNetSessionDataSize, p + 1, p[0]);
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandlePlayerData(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucSession(m) != g_ucNetSessionId) {
        NetLib_vFree(m);
        return 25;
    }
    // A local message from a sender without a route also goes there and is answered with an
    // unknown sender notice.
    if (!fn_bForLocal(m) || NetLib_iFindRoute(NetMsg_ucSource(m)) < 0)
        return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    uint8_t e = 25;
    const uint8_t* p = NetMsg_pPayload(m);
    if (NetMsg_uwSize(m) >= 2 && 2u + p[1] <= NetMsg_uwSize(m)) {
        // Acknowledged before the player is looked up, so an unknown id returns 35 here but is
        // still confirmed to the sender.
        NetLib_eAcknowledge(m);
        tdstNetPlayer* pl = p[0] == 255 ? nullptr : NetLib_pGetPlayer(p[0]);
        e = pl ? NetLib_eReplaceBytes(&pl->p_ucData, &pl->ucDataSize, p + 2, p[1]) : 35;
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleRemovePlayer(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (!fn_bForLocal(m)) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    // Source and payload must be read before the message is freed.
    uint8_t ucSource = NetMsg_ucSource(m);
    uint8_t e = 25;
    // Only a present remote player may remove someone, and never this machine's player.
    if (NetMsg_uwSize(m) >= 1 && ucSource != 255 && ucSource != NetLib_ucGetMyPlayerId() &&
        NetLib_pGetPlayer(ucSource)) {
        uint8_t ucRemoved = NetMsg_pPayload(m)[0];
        if (ucRemoved == NetLib_ucGetMyPlayerId()) e = 25;
        else if (ucRemoved == 255 || !NetLib_pGetPlayer(ucRemoved)) e = 35;
        else e = NetLib_eRemovePlayerLocally(ucRemoved, 1);
    }
    NetLib_vFree(m);
    return e;
}

uint8_t NetLib_eHandleLeave(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucSession(m) != g_ucNetSessionId || NetMsg_ucType(m) != NETL1_TYPE_LEAVE) {
        NetLib_vFree(m);
        return 25;
    }
    if (!fn_bForLocal(m)) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    uint8_t ucSource = NetMsg_ucSource(m);
    NetLib_vFree(m);
    // A joiner still pending is dropped on its own path, without the removal callback being called
    // from here.
    if (NetLib_bIsPendingJoiner(ucSource)) {
        NetLib_vDropPendingJoiner();
        return 0;
    }
    if (ucSource != 255 && ucSource != NetLib_ucGetMyPlayerId() && NetLib_pGetPlayer(ucSource))
        return NetLib_eRemovePlayerLocally(ucSource, 1);
    return 25;
}
