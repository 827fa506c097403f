// netlib/netplayer.h — the session's player table, its id, the session data
// and each player's data with their broadcasts, removal and leaving.
#pragma once
#include <cstdint>

#include "netdefs.h"

// Declares the calls that keep the session's player table, ids and shared data, and the
// registration that NetLib_eAddPlayer reads. Data and description are copied, so the caller keeps
// its own buffers. With wIsLocal set, the existing own record is updated, and transport and
// address are not used; otherwise a free slot is filled and a route opened to that address.
struct tdstNetAddPlayer {
    uint8_t ucId;
    const void* p_vData;
    uint8_t ucDataSize;
    uint8_t ucTransport;
    uint32_t ulAddress;
    int16_t wIsLocal;
    int16_t wKind;
    // May be null, which leaves the player without a description.
    const char* szDescription;
};

uint8_t NetLib_eSetMaxPlayers(uint16_t uwMax);
// Local change only; NetLib_eSetMaxPlayers is the one that also informs the other players.
uint8_t NetLib_eResizePlayerTable(uint16_t uwMax);
uint16_t NetLib_uwGetMaxPlayers();
uint16_t NetLib_uwGetNumberOfPlayers();
uint16_t NetLib_uwGetLocalIndex();
uint8_t NetLib_ucGetMyPlayerId();
uint8_t NetLib_ucGetSessionId();
void NetLib_vSetSessionId(uint8_t ucId);
void NetLib_vSetLocalId(uint8_t ucId);
int NetLib_iFindPlayer(uint8_t ucId);
tdstNetPlayer* NetLib_pGetPlayer(uint8_t ucId);
tdstNetPlayer* NetLib_pGetPlayerSlot(uint16_t uwIndex);
tdstNetPlayer* NetLib_pGetMyPlayer();
// The count is the list's room on entry and the number of ids on return.
uint8_t NetLib_eGetPlayerIds(uint8_t* p_ucList, uint16_t* p_uwCount);
uint8_t NetLib_ucGetPlayerByteOrder(uint8_t ucId);
uint8_t NetLib_eIsAddressablePlayer(uint8_t ucId);
void NetLib_pGetDescriptionValue(const char* szText, const char* szKey, char* szBuffer, uint32_t ulSize);
uint8_t NetLib_eGetPlayerName(uint8_t ucId, char* szBuffer, uint32_t ulSize);
void NetLib_vGetLocalName(char* szBuffer, uint32_t ulSize);
uint8_t NetLib_eAddPlayer(const tdstNetAddPlayer* p_stRegistration);

uint8_t NetLib_eSetSessionData(uint8_t ucSize, const void* p_vData, uint8_t ucBroadcast);
uint8_t NetLib_eGetSessionData(uint8_t* p_ucSize, void* p_vBuffer);
uint8_t NetLib_ucGetSessionDataSize();
uint8_t NetLib_eSetPlayerData(uint8_t ucId, uint8_t ucSize, const void* p_vData, uint8_t ucBroadcast);
uint8_t NetLib_eSetMyPlayerData(uint8_t ucSize, const void* p_vData, uint8_t ucBroadcast);
uint8_t NetLib_eGetPlayerData(uint8_t* p_ucSize, void* p_vBuffer, uint8_t ucId);
uint8_t NetLib_ucGetPlayerDataSize(uint8_t ucId);

void NetLib_vSetAutoAcceptPlayers(uint8_t ucValue);
uint8_t NetLib_eGetAutoAccept();
void NetLib_vSetJoinTimeOut(uint32_t ulTicks);
uint32_t NetLib_ulGetJoinTimeOut();

// Neither calls the removal callback nor sends anything; the two calls below add these steps in
// turn.
uint8_t NetLib_eForgetPlayer(uint8_t ucId);
uint8_t NetLib_eRemovePlayerLocally(uint8_t ucId, uint8_t ucReason);
uint8_t NetLib_eRemovePlayer(uint8_t ucId);
void NetLib_vForgetAllPlayers();
void NetLib_vLeaveSession();
