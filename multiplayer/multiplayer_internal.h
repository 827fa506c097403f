// multiplayer/multiplayer_internal.h — what only the library's own files and
// tests use: the build word this machine announces (another build's peer is
// made by changing it), and each module's clear routine, run when the
// session is cleared.
#pragma once
#include <cstdint>

extern int32_t g_lNetOwnBuildWord;

void NetGame_ClearPlayers();     // machine entries, racer owners, the hand-over rotation
void NetGame_ClearSettings();    // session data, player info, race settings, car set-ups
void NetConn_ClearConnections(); // connection kind, probes, modems, the session list, errors
void NetCar_ClearRemoteCars();   // rings, drive modes, controls, tuning values, the car stand-ins
void NetEvent_ClearEvents();     // the event queue and the reorder buffer
void NetConn_ClearSyncFlags();   // the start exchange's answer and acknowledgement marks
void NetMenu_ClearLobbyData();   // opponents, the grid, the race-start mark
void NetMenu_ClearLaunch();
void NetMenu_ClearLobbyMenus();  // the lobby hook, the lobby frame's switches, the session list's marks      // pending window messages and the lobby-launch state
void NetKQServer_ClearServerState(); // the own record and the pending setting change
void NetKQ_ClearTransport();     // the client library unbound, the service's players and state
void NetGame_InstallRaceHooks(); // the race's questions led to this layer

// The last request and chat line posted to the menus, and a watcher of
// every chat line (the test peers print them).
extern int32_t g_lNetMenuLastRequest;
extern char g_szNetMenuLastText[256];
extern char g_szNetMenuLastChat[600];
extern int32_t g_lNetMenuChatLines;
extern void (*g_pfnNetChatSeen)(const char* szLine);
void NetMenu_ClearMenuTrace();

// Whether the race rules count the racer as finished (its car is then
// driven by every machine itself).
bool fn_bNetRacerFinished(int iRacer);

// Puts the player table in the given order (n listed ids, the rest the
// no-player id); each player's state moves with it, a new id starts afresh.
void NetGame_ApplyPlayerOrder(const uint16_t* a_uwNew, int n);
