// multiplayer/netlobbyready.h — the lobby's ready marks: a joiner tells the
// master it is (not) ready, the master keeps every player's value and sends
// the list to all. Values live in the per-player ready flags and, for the
// menus, in bits 0-1 of each lobby entry.
#pragma once
#include <cstdint>

#include "netmsg.h"

constexpr int32_t k_lNetMenuLobbyChanged = 100222;
constexpr int32_t k_lNetMenuOwnReadyChanged = 100119;

int NetMenu_RegisterHandlers();
// Every listed player has its ready mark.
bool NetMenu_AllPlayersReady();
void NetMenu_SetPlayerReady(uint16_t uwPlayerId, uint8_t ucValue);
// Master only: n (the racers' human count), then n x {id, 32-bit value}.
int NetMenu_SendReadyList();
size_t NetMenu_BuildReadyList(uint8_t* p_ucPayload, size_t ulCapacity);
void NetMenu_OnReady(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetMenu_OnNotReady(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetMenu_OnReadyList(tdstNetGameMessage* p_stMsg, int32_t lUser);
