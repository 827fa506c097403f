// multiplayer/netstandins.h — stand-ins for the lobby routines the
// session core calls; each does the least its caller needs. Also brings in
// the race modules the session calls.
#pragma once
#include <cstdint>

#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"

void NetMenu_OwnCarStep();
extern uint8_t g_a_ucNetGrid[8];

// Stand-in for the online service's race results, until the race's
// championship results are reachable: nothing is sent.
void NetKQServer_SendRaceResults();
