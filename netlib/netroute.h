// netlib/netroute.h — which transport and channel reach each other player
// (the route table), provisional route sets per enumerated session, and the
// fan-out groups that carry broadcasts.
#pragma once
#include <cstdint>

struct tdstNetRoute {
    uint8_t ucPlayer;     // 255 free
    uint8_t ucTransport;  // 255 none
    int16_t wChannel;
};

struct tdstNetRouteSet {
    tdstNetRouteSet* p_stNext;
    uint8_t ucSession;
    uint16_t uwEntryCount;
    uint16_t uwPlayerCount;
    tdstNetRoute* p_stEntries;
};

struct tdstNetGroup {
    uint8_t ucOwner;
    uint8_t ucCount;
    uint8_t* p_ucMembers;
};

void NetLib_vReleaseRouteTable();  // route table and shuffle buffer

int NetLib_iFindRoute(uint8_t ucPlayer);
const tdstNetRoute* NetLib_pGetRoute(int iIndex);
uint8_t NetLib_eSetRouteTableSize(uint16_t uwSize);
uint16_t NetLib_uwCountRoutes();
uint16_t NetLib_uwGetRouteTableSize();
uint8_t NetLib_eAddRoute(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eSetRoute(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eAddRouteOf(uint8_t ucPlayer, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eSetRouteOf(uint8_t ucPlayer, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eDropRoute(uint8_t ucPlayer);
void NetLib_vCloseChannelIfUnused(uint8_t ucTransport, int16_t wChannel, uint8_t ucPlayer);
uint8_t NetLib_eOpenRouteToAddress(uint8_t ucPlayer, uint8_t ucTransport, uint32_t ulAddress);
uint8_t NetLib_bIsAddressable(uint8_t ucPlayer);

// Route sets built from session descriptions (type 7). A description whose
// player list does not fit its payload answers 33 and changes nothing.
bool NetLib_bReadDescriptionPlayers(const uint8_t* m, uint8_t* p_ucSession, uint16_t* p_uwMax,
                                    uint16_t* p_uwCount, const uint8_t** pp_ucIds);
uint8_t NetLib_eAddRouteSet(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eUpdateRouteSet(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eMergeRouteSet(const uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eSelectRouteSet(uint8_t ucSession);
void NetLib_vReleaseRouteSets();
tdstNetRouteSet* NetLib_pFindRouteSet(uint8_t ucSession);

tdstNetGroup* NetLib_pFindGroup(uint8_t ucOwner);
tdstNetGroup* NetLib_pCreateGroup(uint8_t ucOwner);
void NetLib_vDeleteGroup(uint8_t ucOwner);
tdstNetGroup* NetLib_pAddToGroup(uint8_t ucOwner, uint8_t ucMember);
void NetLib_pRemoveFromGroup(uint8_t ucOwner, uint8_t ucMember);
void NetLib_vRemoveFromAllGroups(uint8_t ucMember);
uint8_t NetLib_bIsInGroup(uint8_t ucOwner, uint8_t ucMember);
void NetLib_vGetGroup(uint8_t ucOwner, const uint8_t** pp_ucMembers, uint8_t* p_ucCount);
void NetLib_vReleaseGroups();

// The fan-out order: buffer[0..n) a random permutation of 0..n-1.
void NetLib_vShuffle(uint16_t uwCount, uint8_t* p_ucBuffer);

// The runtime pseudo-random generator shared by the shuffle and the default
// random callback.
void NetLib_vSeedRandom(uint32_t ulSeed);
uint32_t NetLib_ulDrawRandom();  // 0..0x7FFF
