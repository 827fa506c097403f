// ui/hudrace.h — what the HUD reads of the race and the car (the race's
// record, racescreen.h), its in-race overlay state, and the race
// operations behind the pause menu and the race keys. The operations belong
// to the game core above this library: it installs them at race entry; one
// left empty does nothing.
#pragma once
#include "racescreen.h"
#include "racetables.h"

#include <cstdint>

// The HUD's in-race overlay state: while it is 1 the race scene leaves the
// skid marks out. 0 at every race.
extern int32_t g_lHudRaceOverlayState;
int32_t fn_lHudRaceOverlayState();

// The race operations the pause menu and the race keys run.
struct tdstHudRaceOps {
    void (*pfnContinue)();
    void (*pfnRestart)();               // restarts once it could be announced
    void (*pfnEndRace)();
    void (*pfnReplay)();
    void (*pfnStartIntro)();            // the start sequence with a fresh ranking
    void (*pfnPageResults)(int32_t lDirection);     // -1 back, 1 on
    void (*pfnWatchNeighbour)(int32_t lDirection);  // -1 the racer ahead, 1 behind
    void (*pfnToggleGearbox)();         // the local car's automatic gearbox
    void (*pfnShowDamageAgain)();
};
extern tdstHudRaceOps g_stHudRaceOps;
void fn_vSetHudRaceOps(const tdstHudRaceOps& stOps);

void fn_vRaceContinue();
void fn_vRaceRestart();
void fn_vRaceEnd();
void fn_vRaceReplay();
void fn_vStartRaceIntro();
void fn_vPageRaceResults(int32_t lDirection);
void fn_vWatchNeighbourRacer(int32_t lDirection);
void fn_vToggleLocalGearbox();
void fn_vShowDamageAgain();

// Back to the start values (the installed operations stay).
void fn_vClearHudRaceState();
