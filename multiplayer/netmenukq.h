// multiplayer/netmenukq.h — the online service's way into the lobby (menu
// request 100203, then the connect and wait hooks of the lobby frame), the
// lobby launch's states 1-3, and what the menu start asks of the session.
#pragma once
#include <cstdint>

// The next join retry of launch state 3 (millisecond clock), -1 none.
extern int32_t g_lNetJoinRetryTime;

// 1 when the service's transport is open and connecting; else 100111.
int32_t NetMenu_StartKQSession();
// Lobby hooks: connect to the service's game (every second at most), then
// wait for its players (the expected count or 20 s, the master known, two
// players) before the master's start check takes over.
void NetMenu_KQConnectHook();
void NetMenu_KQWaitHook();
bool NetMenu_KQWaitOver(uint32_t ulNow);
// The service's game description "%s %i %i %i %s" into the menus: track,
// mirrored, race kind, reversed, weather word.
void NetMenu_ApplyServiceDescription(const char* szDescription);
void NetMenu_ClearServiceLobby();

// Launch states 1 (choose the connection), 2 (connect to the master) and 3
// (wait for its session), run by the lobby frame instead of the normal one.
void NetMenu_RunLobbyLaunchStep();
void NetMenu_SetLobbyLaunchState(int32_t lState);
// 0 no launch waiting, 1 to host, 2 to join.
int32_t NetMenu_LobbyLaunchWaiting();
bool NetMenu_LaunchedByKQClient();
void NetMenu_StartKQClient();

// The menu start: in a session; the own player refreshed, the list rebuilt,
// phase 1; on the master after a race the acknowledgements reset, the end
// of race sent, the settings refresh on.
bool NetMenu_InSession();
void NetMenu_PrepareMenuSession();
void NetMenu_MasterAfterRace();
// The local player's racer slot (its player index), 0 outside a session.
int32_t NetMenu_LocalRacerSlot();
// The transport's player count, 1 without a network.
int32_t NetMenu_PlayerCount();
// Master, not on the service: every human racer listed, none marked left.
bool NetMenu_AllPlayersFinished();
