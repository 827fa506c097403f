// race/racequit.cpp — leaving a race, from the race frame or on the network
// master's word.
#include "racequit.h"

#include "framestate.h"
#include "inputops.h"
#include "racerecords.h"
#include "racestart.h"

void fn_vEndRace()
{
    fn_vEndRaceRecords();
    fn_vCloseRaceView();
    g_ucGameState = GAME_STATE_RACE_LEAVE;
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
