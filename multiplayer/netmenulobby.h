// multiplayer/netmenulobby.h — the lobby page's side of the session: the
// switches the lobby frame runs, the players' list, ready marks, kicks and
// chat lines, and the reset of the lobby between races.
#pragma once
#include <cstdint>

constexpr int32_t k_lNetMenuPlayersChanged = 100106;
constexpr int32_t k_lNetMenuSessionFailed = 100102;
constexpr int32_t k_lNetMenuAllAcknowledged = 100115;

// The function every lobby frame runs first, or none.
extern void (*g_pfnNetLobbyHook)();
struct tdstNetLobbySwitches {
    bool bSessionPolling;
    bool bPlayerListRefresh;
    bool bSettingsRefresh;
    bool bCapacityCheck;
    uint32_t ulSessionListTime;
    uint32_t ulPlayerListTime;
};
extern tdstNetLobbySwitches g_stNetLobbySwitches;
// When a joiner asks the master for the lobby data (millisecond clock).
extern uint32_t g_ulNetLobbyDataRequestTime;

void NetMenu_InitMenuSettings();
void NetMenu_ResetLobby(int32_t lStartPage);
void NetMenu_LobbyFrame();
void NetMenu_SetSessionPolling(int32_t lOn);
void NetMenu_SetPlayerListRefresh(int32_t lOn);
void NetMenu_CopyPlayerName();
void NetMenu_Nothing();
void NetMenu_SetReady();
void NetMenu_ClearReady(int32_t lValue);
void NetMenu_KickPlayer();
void NetMenu_SendChat();
void NetMenu_RefreshPlayerList();
int NetMenu_PlayerListChanged();
void NetMenu_CheckCapacity();
void NetMenu_SettingsRefresh();
void NetMenu_ResetReadyAndNotify();
// The weather the master draws when it marks itself ready: never 2 (night).
int32_t NetMenu_DrawWeather(uint32_t ulSeed);
// The session record into the game's race configuration; with lChanged
// the race settings record is rebuilt and, from the master in the lobby,
// sent (kind 2 with a change text, which resets the lobby; else kind 1).
void NetMenu_ApplyRaceSettings(int32_t lChanged, const char* szChange);
// The received race settings back into the session record (kinds 0-5).
void NetMenu_OnRaceSettingsReceived(uint8_t ucKind);
void NetMenu_OnMasterChanged();
// A chat line for the menus from the sender's lobby entry (255 none).
void NetMenu_ShowChatLine(uint16_t uwPlayerId, const char* szName, const char* szText);
// Restarts the session enumeration every 6 s and copies what it found into
// the menus' list; true when the list changed.
bool NetMenu_RefreshSessionList();
struct tdstMenuSession;
struct tdstNetFoundSession;
void NetMenu_FillSessionEntry(tdstMenuSession* p_stEntry, const tdstNetFoundSession* p_stFound);

// Per-player start marks: start prepared (the kind 3 settings
// acknowledged), opponents acknowledged, car choice received and
// acknowledged. The "all" checks skip the own id and free indices.
void NetMenu_ClearStartFlags();
bool NetMenu_AllStartPrepared();
bool NetMenu_AllOpponentsAcked();
bool NetMenu_AllCarChoicesAcked();
// Opponent records from the given one to the last: none, filled, no
// damage or upgrades, the session's race value as money.
void NetMenu_ResetOpponents(int iFrom);
// Master: the opponents to all, each acknowledgement marked.
int NetMenu_SendOpponents();
struct tdstNetGamePending;
struct tdstNetGameMessage;
uint8_t NetMenu_OnOpponentsAck(uint8_t ucKind, tdstNetGamePending* p_stPending, int32_t lUser,
                               tdstNetGameMessage* p_stAck);
// A joiner without the whole lobby data asks the master every 5 s.
void NetMenu_RequestLobbyData();
// Once every car choice is acknowledged: the network pumped for the
// start's grace time, then the menus left for the race.
void NetMenu_RaceStartCountdown();

// The own car choice: the chosen car (else the first car and its first
// skin), damage, nitro, parts, levels, skin and second name; sent to all,
// each acknowledgement marked; the own marks set.
struct tdstNetCarChoice;
void NetMenu_BuildCarChoice(tdstNetCarChoice* p_stChoice);
int NetMenu_SendCarChoice();
void NetMenu_OnCarChoiceAck(uint16_t uwPlayerId);

// The master's lobby hook: once everyone is ready with a track and two
// players, the final settings and the opponents go out; once all have
// acknowledged them, the own car, the start and the countdown.
void NetMenu_MasterStartCheck();

// An earlier form of the lobby frame, kept though nothing calls it: the
// hook, the lobby-data request, polling on any network kind, the player
// list and the settings refresh, without the capacity check.
void NetMenu_LobbyFrameOld();
// The menus' session list differs in count or in a name from what the
// session enumeration found.
bool NetMenu_SessionListDiffers();
