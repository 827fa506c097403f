// race/racequit.cpp — leaving a race, from the race frame or on the network
// master's word.
#include "racequit.h"

#include "anitex.h"
#include "cardisplay.h"
#include "controls.h"
#include "framestate.h"
#include "inputops.h"
#include "objdisplay.h"
#include "options.h"
#include "racenet.h"
#include "racenetnews.h"
#include "racerecords.h"
#include "racestart.h"

void fn_vEndRace()
{
    fn_vEndRaceRecords();
    // A mirrored race's cars and steering go back as the next race expects them.
    if (g_stGameMode.bMirror) fn_vMirrorRaceCars();
    fn_vCloseRaceView();
    fn_vFreeAnimatedTextures();
    g_ucGameState = GAME_STATE_RACE_LEAVE;
    fn_vClearModelInstances();
    if (!g_stGameMode.bNetwork) return;
    fn_vPostNetMoment(g_bNetSessionActive ? RACE_NET_LEFT_RACE : RACE_NET_LEAVE_SESSION);
}

void fn_vQuitRace()
{
    fn_vEndRace();
    if (g_stInputOps.p_fn_lStopAllFF) g_stInputOps.p_fn_lStopAllFF();
}

void fn_vRequestRaceQuit()
{
    g_ucGameState = GAME_STATE_RACE_END;
}
