// netlib/netroute.cpp — route table, route sets, groups, shuffle.
#include "netroute.h"

#include <cstring>

#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "nettransport.h"

namespace {
// Up to two arrays of routes matter here: the live table, whose slots are free while ucPlayer is
// 255, and the entries of provisional sets, which one call turns into the live table without
// copying. The count below is the table's capacity, not the number of players with a route.
tdstNetRoute* g_p_stNetRoutes = nullptr;
uint16_t g_uwNetRouteCount = 0;
tdstNetRouteSet* g_p_stNetRouteSets = nullptr;
// One contiguous array, reallocated when a group is created and shifted down when one is deleted,
// so a tdstNetGroup pointer goes stale at either event.
tdstNetGroup* g_p_stNetGroups = nullptr;
uint8_t g_ucNetGroupCount = 0;
uint32_t g_ulNetRandomState = 0;

// Marks slots as unused; no memory is released. The player id 255 is what the searches look for,
// the other two values are just neutral filler.
void fn_vFreeEntries(tdstNetRoute* p, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i) p[i] = {255, 255, -1};
}

// Does nothing when the transport is not registered or offers no close function.
void fn_vCallClose(uint8_t ucTransport, int16_t wChannel)
{
    tdstNetTransport* t = NetLib_pFindTransport(ucTransport);
    if (t && t->pfnCloseChannel) t->pfnCloseChannel(uint16_t(wChannel));
}
}  // namespace

void NetLib_vSeedRandom(uint32_t ulSeed) { g_ulNetRandomState = ulSeed; }
uint32_t NetLib_ulDrawRandom()
{
    // A linear congruential step; the result is taken from the upper half of the state, whose bits
    // vary better than the low ones. Seed 1 gives state 1103527590, and the first draw is 16838.
    g_ulNetRandomState = g_ulNetRandomState * 1103515245u + 12345u;
    return (g_ulNetRandomState >> 16) & 0x7FFF;
}

// Forgets the pointers without freeing them, so memory still held through them is lost to this
// module. The random state is left alone.
void NetLib_vClearRouteState()
{
    g_p_stNetRoutes = nullptr;
    g_uwNetRouteCount = 0;
    g_p_stNetRouteSets = nullptr;
    g_p_stNetGroups = nullptr;
    g_ucNetGroupCount = 0;
}

// Frees the memory but closes no channel; a caller that wants channels closed must do so first.
void NetLib_vReleaseRouteTable()
{
    NetLib_vFree(g_p_stNetRoutes);
    g_p_stNetRoutes = nullptr;
    g_uwNetRouteCount = 0;
}

// Scans from the top, so asking for 255 yields the highest free slot, which is how the adding
// functions find room. The local player has no route to itself and gets -1.
int NetLib_iFindRoute(uint8_t ucPlayer)
{
    if (ucPlayer == g_ucNetL1LocalId) return -1;
    for (int i = int(g_uwNetRouteCount) - 1; i >= 0; --i)
        if (g_p_stNetRoutes[i].ucPlayer == ucPlayer) return i;
    return -1;
}

// The pointer leads into the live table and is good until the table is resized, released or
// replaced by a selected set.
const tdstNetRoute* NetLib_pGetRoute(int iIndex)
{
    return iIndex >= 0 && iIndex < g_uwNetRouteCount ? &g_p_stNetRoutes[iIndex] : nullptr;
}

// Creates, resizes or releases the table. Answers 17 when memory runs out and 1 when the routes in
// use would not fit; in both cases an existing table stays as it was.
uint8_t NetLib_eSetRouteTableSize(uint16_t n)
{
    if (!g_p_stNetRoutes) {
        g_uwNetRouteCount = 0;
        if (n == 0) return 0;
        g_p_stNetRoutes = static_cast<tdstNetRoute*>(NetLib_pAlloc(sizeof(tdstNetRoute) * n));
        if (!g_p_stNetRoutes) return 17;
        fn_vFreeEntries(g_p_stNetRoutes, n);
        g_uwNetRouteCount = n;
        return 0;
    }
    if (n == g_uwNetRouteCount) return 0;
    // Tested before the zero case, so a size of 0 releases the table only when no route is in use.
    if (n < NetLib_uwCountRoutes()) return 1;
    if (n == 0) {
        NetLib_vReleaseRouteTable();
        return 0;
    }
    auto* p = static_cast<tdstNetRoute*>(NetLib_pAlloc(sizeof(tdstNetRoute) * n));
    if (!p) return 17;
    fn_vFreeEntries(p, n);
    uint16_t k = 0;
    // Packs the used slots to the front, so indices found earlier are stale afterwards. With
    // players in slots 1 and 3 of four, a resize to 2 puts them in slots 0 and 1. The count check
    // above keeps k within n.
    for (uint16_t i = 0; i < g_uwNetRouteCount; ++i)
        if (g_p_stNetRoutes[i].ucPlayer != 255) p[k++] = g_p_stNetRoutes[i];
    NetLib_vFree(g_p_stNetRoutes);
    g_p_stNetRoutes = p;
    g_uwNetRouteCount = n;
    return 0;
}

uint16_t NetLib_uwCountRoutes()
{
    uint16_t n = 0;
    for (uint16_t i = 0; i < g_uwNetRouteCount; ++i) n += g_p_stNetRoutes[i].ucPlayer != 255;
    return n;
}
uint16_t NetLib_uwGetRouteTableSize() { return g_uwNetRouteCount; }

// Answers 39 when the player already has a route, and 42 when the table is full or the id cannot
// own one: 254, 255 or the local player.
uint8_t NetLib_eAddRouteOf(uint8_t ucPlayer, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetLib_iFindRoute(ucPlayer) >= 0) return 39;
    int i = NetLib_iFindRoute(255);
    if (i < 0 || ucPlayer == 255 || ucPlayer == 254 || ucPlayer == g_ucNetL1LocalId) return 42;
    g_p_stNetRoutes[i] = {ucPlayer, ucTransport, int16_t(uwChannel)};
    return 0;
}

uint8_t NetLib_eSetRouteOf(uint8_t ucPlayer, uint8_t ucTransport, uint16_t uwChannel)
{
    int i = NetLib_iFindRoute(ucPlayer);
    // Looking up 255 would succeed on a free slot, so it is refused separately; otherwise a
    // channel would be written into an unowned entry.
    if (i < 0 || ucPlayer == 255) return 37;
    g_p_stNetRoutes[i].ucTransport = ucTransport;
    g_p_stNetRoutes[i].wChannel = int16_t(uwChannel);
    return 0;
}

uint8_t NetLib_eAddRoute(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    return NetLib_eAddRouteOf(NetMsg_ucSource(m), ucTransport, uwChannel);
}
uint8_t NetLib_eSetRoute(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    return NetLib_eSetRouteOf(NetMsg_ucSource(m), ucTransport, uwChannel);
}

// Closes the channel unless another player in the live table still uses it. ucPlayer is the one
// being ignored, typically because its route is about to go; 255 ignores nobody. Route sets are
// not consulted.
void NetLib_vCloseChannelIfUnused(uint8_t ucTransport, int16_t wChannel, uint8_t ucPlayer)
{
    for (uint16_t i = 0; i < g_uwNetRouteCount; ++i) {
        const tdstNetRoute& r = g_p_stNetRoutes[i];
        if (r.ucPlayer != 255 && r.ucPlayer != ucPlayer && r.ucTransport == ucTransport && r.wChannel == wChannel)
            return;
    }
    fn_vCallClose(ucTransport, wChannel);
}

uint8_t NetLib_eDropRoute(uint8_t ucPlayer)
{
    int i = NetLib_iFindRoute(ucPlayer);
    if (i < 0 || ucPlayer == 255) return 35;
    tdstNetRoute r = g_p_stNetRoutes[i];
    // The slot is still filled at this point; passing ucPlayer keeps its own route from counting
    // as a user of the channel.
    NetLib_vCloseChannelIfUnused(r.ucTransport, r.wChannel, ucPlayer);
    g_p_stNetRoutes[i] = {255, 255, r.wChannel};
    return 0;
}

uint8_t NetLib_eOpenRouteToAddress(uint8_t ucPlayer, uint8_t ucTransport, uint32_t ulAddress)
{
    // The slot is looked for before the transport is asked, so a full table does not leave behind
    // an opened channel that no route refers to.
    int i = NetLib_iFindRoute(255);
    if (i < 0) return 1;
    tdstNetTransport* t = NetLib_pFindTransport(ucTransport);
    if (!t) return 40;
    if (!t->pfnOpenChannelToAddress) return 24;
    uint16_t uwChannel = 0;
    uint8_t e = t->pfnOpenChannelToAddress(&uwChannel, ulAddress);
    if (e) return e;
    g_p_stNetRoutes[i] = {ucPlayer, ucTransport, int16_t(uwChannel)};
    // Membership in the local player's group is what includes the new player in the local fan-out.
    NetLib_pAddToGroup(g_ucNetL1LocalId, ucPlayer);
    return 0;
}

uint8_t NetLib_bIsAddressable(uint8_t ucPlayer)
{
    int i = NetLib_iFindRoute(ucPlayer);
    if (ucPlayer == 255 || i < 0) return 35;
    tdstNetTransport* t = NetLib_pFindTransport(g_p_stNetRoutes[i].ucTransport);
    return t ? t->ucAddressable : 0;
}

// ---- route sets ----

bool NetLib_bReadDescriptionPlayers(const uint8_t* m, uint8_t* p_ucSession, uint16_t* p_uwMax, uint16_t* p_uwCount,
                                    const uint8_t** pp_ucIds)
{
    uint16_t uwSize = NetMsg_uwSize(m);
    // The payload holds the session in byte 0, the maximum in bytes 1 and 2, the count in bytes 3
    // and 4, and the ids from byte 5.
    if (uwSize < 5) return false;
    const uint8_t* p = NetMsg_pPayload(m);
    uint16_t uwMax = fn_uwGetU16(p, 1), uwCount = fn_uwGetU16(p, 3);
    // Keeps later loops over the ids inside the payload: a count of 3 needs 8 bytes, so a payload
    // of 7 is refused. The outputs are written only after this, and the id pointer leads into the
    // message, so it must not outlive it.
    if (uwMax == 0 || uwCount > uwMax || 5u + uwCount > uwSize) return false;
    *p_ucSession = p[0];
    *p_uwMax = uwMax;
    *p_uwCount = uwCount;
    *pp_ucIds = p + 5;
    return true;
}

tdstNetRouteSet* NetLib_pFindRouteSet(uint8_t ucSession)
{
    for (tdstNetRouteSet* s = g_p_stNetRouteSets; s; s = s->p_stNext)
        if (s->ucSession == ucSession) return s;
    return nullptr;
}

namespace {
// As with the live table, searching for 255 finds a free entry. The local id gets no special
// treatment here.
int fn_iFindInSet(const tdstNetRouteSet* s, uint8_t ucPlayer)
{
    for (int i = int(s->uwEntryCount) - 1; i >= 0; --i)
        if (s->p_stEntries[i].ucPlayer == ucPlayer) return i;
    return -1;
}

// The route set of the session a description names: 33 when the description
// is malformed, 38 when there is no set.
uint8_t fn_eSetOfDescription(const uint8_t* m, tdstNetRouteSet** pp_stSet, uint16_t* p_uwCount,
                             const uint8_t** pp_ucIds)
{
    uint8_t ucSession;
    uint16_t uwMax;
    if (!NetLib_bReadDescriptionPlayers(m, &ucSession, &uwMax, p_uwCount, pp_ucIds)) return 33;
    *pp_stSet = NetLib_pFindRouteSet(ucSession);
    return *pp_stSet ? 0 : 38;
}

void fn_vReleaseSet(tdstNetRouteSet* s, bool bCloseChannels)
{
    // Channels that the live table uses stay open, which is why a selected set must be installed
    // before the others are released.
    if (bCloseChannels)
        for (uint16_t i = 0; i < s->uwEntryCount; ++i)
            if (s->p_stEntries[i].ucPlayer != 255)
                NetLib_vCloseChannelIfUnused(s->p_stEntries[i].ucTransport, s->p_stEntries[i].wChannel, 255);
    NetLib_vFree(s->p_stEntries);
    NetLib_vFree(s);
}
}  // namespace

uint8_t NetLib_eAddRouteSet(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint8_t ucSession;
    uint16_t uwMax, uwCount;
    const uint8_t* p_ucIds;
    if (!NetLib_bReadDescriptionPlayers(m, &ucSession, &uwMax, &uwCount, &p_ucIds)) return 33;
    if (NetLib_pFindRouteSet(ucSession)) return 44;
    auto* s = static_cast<tdstNetRouteSet*>(NetLib_pAlloc(sizeof(tdstNetRouteSet)));
    if (!s) return 17;
    // One less than the maximum, since the local player needs no route: a session for 4 gets 3
    // entries, and one for 1 gets none and a null pointer.
    s->uwEntryCount = uint16_t(uwMax - 1);
    s->p_stEntries = nullptr;
    if (s->uwEntryCount) {
        s->p_stEntries = static_cast<tdstNetRoute*>(NetLib_pAlloc(sizeof(tdstNetRoute) * s->uwEntryCount));
        if (!s->p_stEntries) {
            NetLib_vFree(s);
            return 17;
        }
        fn_vFreeEntries(s->p_stEntries, s->uwEntryCount);
    }
    s->ucSession = ucSession;
    s->uwPlayerCount = 0;
    // The players all get the channel the description came in on. Ids 254 and 255 are skipped
    // without using up an entry, and ids beyond the capacity are left out.
    for (uint16_t i = 0; i < uwCount && s->uwPlayerCount < s->uwEntryCount; ++i) {
        if (p_ucIds[i] >= 254) continue;
        s->p_stEntries[s->uwPlayerCount++] = {p_ucIds[i], ucTransport, int16_t(uwChannel)};
    }
    // Linked in last, so the earlier failures leave the list unchanged.
    s->p_stNext = g_p_stNetRouteSets;
    g_p_stNetRouteSets = s;
    return 0;
}

uint8_t NetLib_eUpdateRouteSet(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint16_t uwCount;
    const uint8_t* p_ucIds;
    tdstNetRouteSet* s;
    if (uint8_t e = fn_eSetOfDescription(m, &s, &uwCount, &p_ucIds)) return e;
    // Only the sender's own entry is moved to the new channel; the players it lists keep theirs.
    int i = fn_iFindInSet(s, NetMsg_ucSource(m));
    if (i < 0 || NetMsg_ucSource(m) == 255) return 37;
    s->p_stEntries[i].ucTransport = ucTransport;
    s->p_stEntries[i].wChannel = int16_t(uwChannel);
    return 0;
}

uint8_t NetLib_eMergeRouteSet(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    uint16_t uwCount;
    const uint8_t* p_ucIds;
    tdstNetRouteSet* s;
    if (uint8_t e = fn_eSetOfDescription(m, &s, &uwCount, &p_ucIds)) return e;
    // Players gone from the description free their entries.
    for (uint16_t i = 0; i < s->uwEntryCount; ++i) {
        tdstNetRoute& r = s->p_stEntries[i];
        if (r.ucPlayer == 255) continue;
        bool bListed = false;
        for (uint16_t k = 0; k < uwCount; ++k) bListed |= p_ucIds[k] == r.ucPlayer;
        if (!bListed) r = {255, 255, -1};
    }
    for (uint16_t k = 0; k < uwCount; ++k) {
        uint8_t id = p_ucIds[k];
        if (id >= 254) continue;
        int i = fn_iFindInSet(s, id);
        if (i < 0) i = fn_iFindInSet(s, 255);
        if (i < 0) continue;  // a description listing more players than its table: the rest stay unrouted
        // Players that were already in the set are also pointed at the channel of this
        // description. An id listed twice finds its own entry again.
        s->p_stEntries[i] = {id, ucTransport, int16_t(uwChannel)};
    }
    uint16_t n = 0;
    for (uint16_t i = 0; i < s->uwEntryCount; ++i) n += s->p_stEntries[i].ucPlayer != 255;
    s->uwPlayerCount = n;
    return 0;
}

uint8_t NetLib_eSelectRouteSet(uint8_t ucSession)
{
    // Walking by the address of the link lets the head and a later set be unlinked the same way.
    // An unknown session leaves the live table untouched.
    tdstNetRouteSet** pp = &g_p_stNetRouteSets;
    while (*pp && (*pp)->ucSession != ucSession) pp = &(*pp)->p_stNext;
    if (!*pp) return 38;
    tdstNetRouteSet* s = *pp;
    *pp = s->p_stNext;
    NetLib_vReleaseRouteTable();
    // The entries array changes owner here, so just the set's header is freed below.
    g_p_stNetRoutes = s->p_stEntries;
    g_uwNetRouteCount = s->p_stEntries ? s->uwEntryCount : 0;
    NetLib_vFree(s);
    // Must follow the installation of the new table: closing consults that table, and channels
    // shared with the chosen session would be cut if it were not in place yet.
    NetLib_vReleaseRouteSets();
    return 0;
}

void NetLib_vReleaseRouteSets()
{
    while (g_p_stNetRouteSets) {
        tdstNetRouteSet* s = g_p_stNetRouteSets;
        g_p_stNetRouteSets = s->p_stNext;
        fn_vReleaseSet(s, true);
    }
}

// ---- groups ----

tdstNetGroup* NetLib_pFindGroup(uint8_t ucOwner)
{
    for (uint8_t i = 0; i < g_ucNetGroupCount; ++i)
        if (g_p_stNetGroups[i].ucOwner == ucOwner) return &g_p_stNetGroups[i];
    return nullptr;
}

// Does not look for an existing group of this owner; NetLib_pAddToGroup does that before calling.
// The count is a byte, hence the limit of 255.
tdstNetGroup* NetLib_pCreateGroup(uint8_t ucOwner)
{
    if (g_ucNetGroupCount == 255) return nullptr;
    auto* p = static_cast<tdstNetGroup*>(NetLib_pRealloc(g_p_stNetGroups, sizeof(tdstNetGroup) * (g_ucNetGroupCount + 1u)));
    // The old array is still referenced by the global when reallocation fails, so no group is
    // lost.
    if (!p) return nullptr;
    g_p_stNetGroups = p;
    tdstNetGroup& g = p[g_ucNetGroupCount++];
    g = {ucOwner, 0, nullptr};
    return &g;
}

void NetLib_vDeleteGroup(uint8_t ucOwner)
{
    tdstNetGroup* g = NetLib_pFindGroup(ucOwner);
    if (!g) return;
    NetLib_vFree(g->p_ucMembers);
    size_t i = size_t(g - g_p_stNetGroups);
    // Closes the gap and keeps the order of the remaining groups.
    for (; i + 1 < g_ucNetGroupCount; ++i) g_p_stNetGroups[i] = g_p_stNetGroups[i + 1];
    if (--g_ucNetGroupCount == 0) {
        NetLib_vFree(g_p_stNetGroups);
        g_p_stNetGroups = nullptr;
    }
}

tdstNetGroup* NetLib_pAddToGroup(uint8_t ucOwner, uint8_t ucMember)
{
    // 254 and 255 are never players; as members they would take a free
    // route slot for a route and leave copies no transport ever sends.
    if (ucMember >= 254) return nullptr;
    tdstNetGroup* g = NetLib_pFindGroup(ucOwner);
    if (!g) g = NetLib_pCreateGroup(ucOwner);
    if (!g) return nullptr;
    // Adding a member twice succeeds and changes nothing, so null means that the member could not
    // be added.
    for (uint8_t i = 0; i < g->ucCount; ++i)
        if (g->p_ucMembers[i] == ucMember) return g;
    if (g->ucCount == 255) return nullptr;
    auto* p = static_cast<uint8_t*>(NetLib_pRealloc(g->p_ucMembers, g->ucCount + 1u));
    if (!p) return nullptr;
    g->p_ucMembers = p;
    p[g->ucCount++] = ucMember;
    return g;
}

void NetLib_pRemoveFromGroup(uint8_t ucOwner, uint8_t ucMember)
{
    tdstNetGroup* g = NetLib_pFindGroup(ucOwner);
    if (!g) return;
    for (uint8_t i = 0; i < g->ucCount; ++i) {
        if (g->p_ucMembers[i] != ucMember) continue;
        // Shifts the rest down so the fan-out keeps its order.
        for (uint8_t k = i; k + 1 < g->ucCount; ++k) g->p_ucMembers[k] = g->p_ucMembers[k + 1];
        // The last member takes the group with it. g is invalid after that, which is why the
        // function returns at once.
        if (--g->ucCount == 0) NetLib_vDeleteGroup(ucOwner);
        return;
    }
}

void NetLib_vRemoveFromAllGroups(uint8_t ucMember)
{
    // Removal may delete a group and move the rest down: scan owners first.
    uint8_t a_ucOwners[255];
    // The count is saved because removals may lower it; at 255 it still fits the array.
    uint8_t n = g_ucNetGroupCount;
    for (uint8_t i = 0; i < n; ++i) a_ucOwners[i] = g_p_stNetGroups[i].ucOwner;
    for (uint8_t i = 0; i < n; ++i) NetLib_pRemoveFromGroup(a_ucOwners[i], ucMember);
}

uint8_t NetLib_bIsInGroup(uint8_t ucOwner, uint8_t ucMember)
{
    tdstNetGroup* g = NetLib_pFindGroup(ucOwner);
    if (!g) return 0;
    for (uint8_t i = 0; i < g->ucCount; ++i)
        if (g->p_ucMembers[i] == ucMember) return 1;
    return 0;
}

// Lends out the member array itself; adding or removing members, or releasing the groups, can
// invalidate it. An owner without a group yields null and 0.
void NetLib_vGetGroup(uint8_t ucOwner, const uint8_t** pp_ucMembers, uint8_t* p_ucCount)
{
    tdstNetGroup* g = NetLib_pFindGroup(ucOwner);
    *pp_ucMembers = g ? g->p_ucMembers : nullptr;
    *p_ucCount = g ? g->ucCount : 0;
}

void NetLib_vReleaseGroups()
{
    for (uint8_t i = 0; i < g_ucNetGroupCount; ++i) NetLib_vFree(g_p_stNetGroups[i].p_ucMembers);
    NetLib_vFree(g_p_stNetGroups);
    g_p_stNetGroups = nullptr;
    g_ucNetGroupCount = 0;
}

// A Fisher-Yates shuffle; the entries are bytes, so n may be 256 at most. For n = 3 and draws 4
// and 1, 0 1 2 becomes 0 2 1 (4 % 3 = 1), then the second step swaps slot 1 with itself.
void NetLib_vShuffle(uint16_t n, uint8_t* b)
{
    for (uint16_t i = 0; i < n; ++i) b[i] = uint8_t(i);
    for (int i = int(n) - 1; i >= 1; --i) {
        uint32_t j = NetLib_ulDrawRandom() % uint32_t(i + 1);
        std::swap(b[i], b[j]);
    }
}
