// multiplayer/netstandins.h — stand-ins for the multiplayer routines of the
// next issues (start synchronisation, remote cars, race events, the lobby)
// that this session core calls; each does the least its caller needs.
#pragma once
#include <cstdint>

int NetGame_StartSyncStep();
void NetGame_ResetStartSync();
int NetConn_SyncStart();
int NetConn_RegisterSyncHandlers();
void NetEvent_ClearQueue();
struct tdstNetGameMessage;
void NetCar_OnStates(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetCar_ResetControls();
int NetMenu_RegisterHandlers();
void NetMenu_TakeOverLobby();
void NetMenu_OnRaceSettingsKind(uint8_t ucKind);
void NetMenu_OwnCarStep();
void NetMenu_ClearLobbyCarChoices();
extern uint8_t g_a_ucNetGrid[8];
