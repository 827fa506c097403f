// core/standins/stub_racesetup.cpp — stand-ins for the championship, the
// shop, the records and the network layer as the race set-up reaches them.
#include "stub_racesetup.h"
#include "standins_internal.h"

#include "championship.h"
#include "drivers.h"
#include "raceend.h"
#include "routes.h"

#include <cstring>







bool fn_bSplitScreen() { return false; }

tdstRaceSetupStandIn g_stRaceSetupStandIn = {};


void fn_vPrepareSectorFaces() {}
void fn_vCheckOpponentsStart() {}

bool fn_bTwoLocalPlayers() { return g_stRaceSetupStandIn.bTwoLocalPlayers; }
uint8_t g_bHudOverlay = 1;
uint8_t g_bHudOverlayToggle = 1;
uint8_t g_bCameraPullBack = 0;
tdstRaceCameraKey g_a_stRaceCameraKeys[2] = {{0x3C, 1}, {0, 0}};

