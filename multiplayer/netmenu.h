// multiplayer/netmenu.h — what the session core shows through the network
// menus: disconnection reasons, the version-mismatch chat line, the player
// name, and whether the lobby data arrived whole.
#pragma once
#include <cstdint>

constexpr int32_t k_lNetMenuShowDisconnection = 100113;
constexpr int32_t k_lNetMenuSetPlayerName = 101000;
extern char g_szNetPlayerName[256];
// The two parts of the lobby data: player cars and results; race settings
// and opponents.
extern uint8_t g_a_bNetLobbyParts[2];
extern int32_t g_lNetLobbyDataComplete;

void NetMenu_ShowDisconnection(int iReason);
void NetMenu_ShowVersionMismatch(uint16_t uwId, int32_t lBuild);
void NetMenu_SetPlayerName(const char* szName);
void NetMenu_MarkLobbyPart(int iPart);
bool NetMenu_LobbyDataComplete();
void NetMenu_ClearLobbyParts();
const char* NetMenu_DisconnectionKey(int iReason);
// A text of the "NETWORK" section, the key itself when missing.
const char* NetMenu_Text(const char* szKey);
// Both parts and the menus' complete mark.
void NetMenu_SetLobbyDataComplete(int32_t lValue);
