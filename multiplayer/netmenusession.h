// multiplayer/netmenusession.h — the network menus' connection and session
// commands. Each posts what the menus show: 100100 connection ready, 100101
// session created or joined, 100111 connection failed, 100102 session
// failed (with the error text number set first where there is one).
#pragma once
#include <cstdint>

#include "netmenukq.h"
#include "netmenulobby.h"

// The connection choice: variant -1 from the menus, 3 from a lobby launch
// (TCP/IP only). 1 success.
int32_t NetMenu_ChooseConnection(int32_t lCode, int32_t lVariant);
int32_t NetMenu_ChooseCreateSession();
int32_t NetMenu_HostSession();
int32_t NetMenuJoinSession();
void NetMenu_LeaveSession();
void NetMenu_CloseNetwork();
void NetMenu_RechooseConnection();
int32_t NetMenu_JoinInternetSession();
void NetMenu_QuitGame();
void NetMenu_ResetLobbyLaunch();
void NetMenu_JoinFirstSession();
void NetMenu_ShowModemSpeed();
