// multiplayer/netstandins.h — stand-ins for the lobby routines the
// session core calls; each does the least its caller needs. Also brings in
// the race modules the session calls.
#pragma once
#include <cstdint>

#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"

int NetMenu_RegisterHandlers();
void NetMenu_TakeOverLobby();
void NetMenu_OnRaceSettingsKind(uint8_t ucKind);
void NetMenu_OwnCarStep();
void NetMenu_ClearLobbyCarChoices();
extern uint8_t g_a_ucNetGrid[8];

// Stand-ins for the online service's race results and the menus' name copy,
// until the race results and the menus' settings are reachable: nothing is
// sent or restored.
void NetKQServer_SendRaceResults();
void NetMenu_RestorePlayerName();
