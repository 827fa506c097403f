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
// One part arrived (0 cars and results, 1 settings and opponents); both:
// the lobby data is complete.
void NetMenu_SetLobbyDataPart(int iPart);
int32_t NetMenu_IsLobbyDataComplete();
void NetMenu_ClearLobbyParts();
const char* NetMenu_DisconnectionKey(int iReason);
// A text of the "NETWORK" section, the key itself when missing.
const char* NetMenu_Text(const char* szKey);
// Both parts and the menus' complete mark.
void NetMenu_SetLobbyDataComplete(int32_t lValue);

// A request to the menus (first argument the text's number, the text at 8)
// and a chat line for the chat box (100107: sender, name, line).
constexpr int32_t k_lNetMenuChatLine = 100107;
void fn_vNetMenuRequest(int32_t lRequest, const char* szText);
void fn_vNetMenuChatLine(uint16_t uwId, const char* szName, const char* szText);

// The game's track table: the index of a track identifier (255 unknown),
// the identifier of an index (255 none).
uint8_t NetMenu_FindTrack(int32_t lTrackId);
uint8_t fn_ucNetTrackIdOfIndex(uint8_t ucIndex);
