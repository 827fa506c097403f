// race/step/hudracestate.cpp — the HUD's record of the race.
#include "racescreen.h"

tdstHudRaceState g_stHudRace = {};

void fn_vClearHudRaceRecord()
{
    g_stHudRace = tdstHudRaceState{};
    g_stHudRace.lLap = -1;
    g_stHudRace.lCheckpointTimeLeft = -1;
    g_stHudRace.lAheadTime = -1;
    g_stHudRace.lRacerCount = 1;
}
