// multiplayer/netmenusession.h — the network menus' connection and session
// commands. Each posts what the menus show: 100100 connection ready, 100101
// session created or joined, 100111 connection failed, 100102 session
// failed (with the error text number set first where there is one).
#pragma once
#include <cstdint>

#include "stub_multiplayer.h"

// The connection choice: variant -1 from the menus, 3 from a lobby launch
// (TCP/IP only). 1 success.
int32_t NetMenu_ChooseConnection(int32_t lCode, int32_t lVariant);
