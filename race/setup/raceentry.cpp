// race/setup/raceentry.cpp — entering and leaving a race; see face/race.h.
#include "race.h"

#include "beacons.h"
#include "cameras.h"
#include "carbhv.h"
#include "carcatalogue.h"
#include "carcollide.h"
#include "drivers.h"
#include "options.h"
#include "participants.h"
#include "routes.h"
#include "trackfx.h"
#include "watch.h"

#include <vector>

// Chains the race modules' own calls into the steps of entering and leaving a race; in preparation
// the drivers load first, since fn_vSetupRacers gives their records to the opponents.
void fn_vPrepareRace()
{
    fn_vLoadPilots();
    fn_vSetupRaceOptions();
    fn_vSetupRacers();
}

uint32_t fn_ulRaceMemoryEstimate()
{
    std::vector<tdstRacerCar> a_stCars;
    const int32_t lTotal = Table_Joueurs.ucTotal < k_lMaxRacers ? Table_Joueurs.ucTotal : k_lMaxRacers;
    for (int32_t i = 0; i < lTotal; ++i) {
        const tdstRacer& st = Table_Joueurs.a_stRacer[i];
        // Racers without a driver or a car are left out, while two racers sharing a car and skin
        // are both listed.
        if (st.p_stPilot && st.p_stPilot->p_stCar) a_stCars.push_back({st.p_stPilot->p_stCar->szFolder, st.szSkinName});
    }
    return uint32_t(fn_lEstimateRaceMemory(g_stGameMode.bReverse, 0, 0, a_stCars));
}

void fn_vRaceEntered()
{
    fn_vEmptyCarHook();
    fn_vClearCarNeighbourMasks();
}

void fn_vPlaceRaceCameras()
{
    fn_vPlaceViewCameras();
    fn_vResetDemoCameras();
}

void fn_vLeaveRace()
{
    fn_vClearRoutes();
    fn_vResetBeacons();
}
