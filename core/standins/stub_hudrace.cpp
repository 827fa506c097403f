// core/standins/stub_hudrace.cpp — stand-ins for what the HUD reads of the race:
// the record starts empty (no racer, no car) and the operations count.
#include "stub_hudrace.h"

tdstHudRaceState g_stHudRace = {};
tdstHudRaceCalls g_stHudRaceCalls = {};

void fn_vRaceContinue() { ++g_stHudRaceCalls.lContinue; }
void fn_vRaceRestart() { ++g_stHudRaceCalls.lRestart; }
void fn_vRaceEnd() { ++g_stHudRaceCalls.lEndRace; }
void fn_vRaceReplay() { ++g_stHudRaceCalls.lReplay; }
void fn_vStartRaceIntro() { ++g_stHudRaceCalls.lStartIntro; }
void fn_vPageRaceResults(int32_t) { ++g_stHudRaceCalls.lResultsPage; }

void fn_vWatchNeighbourRacer(int32_t lDirection)
{
    ++(lDirection < 0 ? g_stHudRaceCalls.lWatchAhead : g_stHudRaceCalls.lWatchBehind);
}

void fn_vToggleLocalGearbox() { ++g_stHudRaceCalls.lGearbox; }
void fn_vShowDamageAgain() { ++g_stHudRaceCalls.lDamageShown; }

void fn_vClearHudRaceState()
{
    g_stHudRace = tdstHudRaceState{};
    g_stHudRace.lLap = -1;
    g_stHudRace.lCheckpointTimeLeft = -1;
    g_stHudRace.lAheadTime = -1;
    g_stHudRace.lRacerCount = 1;
    g_stHudRaceCalls = tdstHudRaceCalls{};
}
