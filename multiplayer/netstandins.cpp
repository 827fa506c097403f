// multiplayer/netstandins.cpp — stand-ins for the start synchronisation,
// remote cars, race events and the lobby.
#include "netstandins.h"

#include "netgame.h"

uint8_t g_a_ucNetGrid[8] = {0, 1, 2, 3, 4, 5, 6, 7};

int NetGame_StartSyncStep() { return k_iNetOk; }
void NetGame_ResetStartSync() { g_ucNetStartSync = 0; }
int NetConn_SyncStart() { return k_iNetNotDone; }
int NetConn_RegisterSyncHandlers() { return k_iNetOk; }
void NetEvent_ClearQueue() {}
void NetCar_OnStates(tdstNetGameMessage*, int32_t) {}
void NetCar_ResetControls() {}
int NetMenu_RegisterHandlers() { return k_iNetOk; }
void NetMenu_TakeOverLobby() {}
void NetMenu_OnRaceSettingsKind(uint8_t) {}
void NetMenu_OwnCarStep() {}
void NetMenu_ClearLobbyCarChoices() {}
