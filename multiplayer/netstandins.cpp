// multiplayer/netstandins.cpp — stand-ins for the lobby.
#include "netstandins.h"

#include "netgame.h"

uint8_t g_a_ucNetGrid[8] = {0, 1, 2, 3, 4, 5, 6, 7};

void NetMenu_OwnCarStep() {}

void NetKQServer_SendRaceResults() {}
