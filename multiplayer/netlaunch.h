// multiplayer/netlaunch.h — launches from an outside lobby ("WONStart") and
// the online service's start message ("LodestarStart"). The window
// procedure only notes them; the game thread applies them at its next
// network-menu step, so the window thread never writes game state.
#pragma once
#include "win32_types.h"

#include <cstdint>

// The window procedure's registered messages: "WONStart" (wParam bit 0 =
// host) and "LodestarStart" (its number registered by the start-up).
extern UINT g_uiLodestarStartMsg;
void NetMenu_OnWONStart(bool bHost);
LRESULT NetMenu_OnKQServiceStart(UINT ulMessage, WPARAM wParam, LPARAM lParam);

// What the command line asked (the start-up reads it; the network menus
// clear a launch once it is served).
extern bool g_bLodestarLaunch;      // the whole line is "-lodestar"
extern bool g_bNetLobbyLaunch;
extern bool g_bNetLobbyHost;
extern bool g_bNetLobbyCommandLine; // either lobby switch seen
// The start-up's word on them: the lobby switches, then the launches and
// the start message's number; cleared, none of them.
void NetLaunch_SetLobbySwitches(bool bHost, bool bCommandLine);
void NetLaunch_SetLaunches(bool bLodestar, bool bLobby, UINT uiLodestarStartMsg);
void NetLaunch_ClearCommandLine();

// 0 normal lobby; 1 choose the connection of a lobby launch; 2 connect to
// the master; 3 wait for the master's session.
extern uint8_t g_ucNetLobbyLaunchState;
// The built-in defaults of a "WONStart" launch.
constexpr const char* k_szNetLaunchName = "Player";
constexpr const char* k_szNetLaunchAddress = "127.0.0.1";
// The host address a joining launch connects to, and whether this machine
// joins (1) or hosts (0).
extern char g_szNetLaunchAddress[16];
extern int32_t g_lNetLaunchJoiner;

// Applies what the window procedure noted (game thread); returns the menu
// requests posted (0 when nothing was pending).
int NetMenu_RunWindowRequests();
