// ui/hudrace.cpp — the HUD's overlay state and the race operations it runs
// through the installed table.
#include "hudrace.h"

// Hands the race requests of the pause menu and the race keys on to functions installed from
// outside. A forwarder tests its own slot in g_stHudRaceOps and calls it with the direction
// unchanged, so while the table is still all null a request has no effect.
int32_t g_lHudRaceOverlayState = 0;

int32_t fn_lHudRaceOverlayState() { return g_lHudRaceOverlayState; }
tdstHudRaceOps g_stHudRaceOps = {};

// Copies the whole table, so a slot left null in stOps also drops the function installed there
// before.
void fn_vSetHudRaceOps(const tdstHudRaceOps& stOps) { g_stHudRaceOps = stOps; }

void fn_vRaceContinue()
{
    if (g_stHudRaceOps.pfnContinue) g_stHudRaceOps.pfnContinue();
}
void fn_vRaceRestart()
{
    if (g_stHudRaceOps.pfnRestart) g_stHudRaceOps.pfnRestart();
}
void fn_vRaceEnd()
{
    if (g_stHudRaceOps.pfnEndRace) g_stHudRaceOps.pfnEndRace();
}
void fn_vRaceReplay()
{
    if (g_stHudRaceOps.pfnReplay) g_stHudRaceOps.pfnReplay();
}
void fn_vStartRaceIntro()
{
    if (g_stHudRaceOps.pfnStartIntro) g_stHudRaceOps.pfnStartIntro();
}
void fn_vPageRaceResults(int32_t lDirection)
{
    if (g_stHudRaceOps.pfnPageResults) g_stHudRaceOps.pfnPageResults(lDirection);
}
void fn_vWatchNeighbourRacer(int32_t lDirection)
{
    if (g_stHudRaceOps.pfnWatchNeighbour) g_stHudRaceOps.pfnWatchNeighbour(lDirection);
}
void fn_vToggleLocalGearbox()
{
    if (g_stHudRaceOps.pfnToggleGearbox) g_stHudRaceOps.pfnToggleGearbox();
}
void fn_vShowDamageAgain()
{
    if (g_stHudRaceOps.pfnShowDamageAgain) g_stHudRaceOps.pfnShowDamageAgain();
}

void fn_vClearHudRaceState()
{
    fn_vClearHudRaceRecord();
    g_lHudRaceOverlayState = 0;
}
