// core/standins/stub_racesetup.cpp — stand-ins for the championship, the
// shop, the records and the network layer as the race set-up reaches them.
#include "stub_racesetup.h"
#include "standins_internal.h"

#include "championship.h"
#include "drivers.h"
#include "raceend.h"
#include "routes.h"

#include <cstring>

int32_t fn_lChampionshipRaceIndex() { return 0; }


bool fn_bRacerRaceOver(int32_t lRacer) { return fn_bRacerGameOver(lRacer); }
int32_t fn_lViewportFollowedRacer(int32_t lViewport) { return lViewport; }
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

void fn_vClearTrackEventLists() {}
void fn_vPrepareSectorFaces() {}
void fn_vCheckOpponentsStart() {}
bool fn_bSpeedCurvesIncomplete() { return true; }

int32_t* fn_p_lArcadeTimeLeft(int32_t lRacer)
{
    static int32_t s_a_lTimeLeft[22] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    return lRacer >= 0 && lRacer < 22 ? &s_a_lTimeLeft[lRacer] : nullptr;
}

void fn_vRequestTimeWarningSound() { ++g_stRaceSetupStandIn.lTimeWarnings; }
bool fn_bRaceOver() { return g_stRaceSetupStandIn.bRaceOver || g_stRaceEnd.lRaceOver; }

bool fn_bLocalRaceOver()
{
    return g_stRaceSetupStandIn.bLocalRaceOver || g_stRaceEnd.lLocalRaceOver || g_stRaceEnd.lLocalFinished;
}
bool fn_bDemoKeyCheatOn() { return g_stRaceSetupStandIn.bDemoKeyCheat; }
bool fn_bTwoLocalPlayers() { return g_stRaceSetupStandIn.bTwoLocalPlayers; }
uint8_t g_bHudOverlay = 1;
uint8_t g_bHudOverlayToggle = 1;
uint8_t g_bCameraPullBack = 0;
tdstRaceCameraKey g_a_stRaceCameraKeys[2] = {{0x3C, 1}, {0, 0}};

