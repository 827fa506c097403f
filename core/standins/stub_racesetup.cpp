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

bool fn_bNetSessionOpen() { return g_stRaceSetupStandIn.bSessionOpen; }
bool fn_bNetIsHost() { return g_stRaceSetupStandIn.bHost; }
bool NetMenu_IsKQRaceKind3() { return g_stRaceSetupStandIn.bKQRaceKind3; }
int32_t fn_lNetSendRestart()
{
    ++g_stRaceSetupStandIn.lRestartsSent;
    return g_stRaceSetupStandIn.lSendResult;
}

void fn_vPrepareSectorFaces() {}
void fn_vCheckOpponentsStart() {}

bool fn_bTwoLocalPlayers() { return g_stRaceSetupStandIn.bTwoLocalPlayers; }
uint8_t g_bHudOverlay = 1;
uint8_t g_bHudOverlayToggle = 1;
uint8_t g_bCameraPullBack = 0;
tdstRaceCameraKey g_a_stRaceCameraKeys[2] = {{0x3C, 1}, {0, 0}};

