// ui/racerestart.cpp — restarting a race: the race's and the HUD's starts.
#include "racerestart.h"

#include "ambience.h"
#include "race.h"
#include "racecars.h"
#include "racetables.h"
#include "frameclock.h"
#include "pause.h"
#include "racehud.h"

uint32_t g_ulStartTimeStamp = 0;

void fn_vRestartRace()
{
    if (fn_bRaceOver()) fn_vRemoveRaceFromStandings();
    fn_vResetFrameClock();
    g_ulStartTimeStamp = g_pfnGetTimeMs ? g_pfnGetTimeMs() : 0;
    fn_vSettleRaceStart();
    fn_vApplyRaceHudEvents();
    fn_vResetHudState();
    fn_vPrepareRaceStart();
    fn_vSelectAmbience(g_stAmbience.lCurrentIndex);
    // Knocked-over cones and barriers stand where the track put them.
    fn_vRestoreMovableObjects();
    fn_vResetRaceResults();
}
