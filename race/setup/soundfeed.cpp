// race/setup/soundfeed.cpp — fills the race sound set-up from the racer
// table, the car catalogue and the race's track; see the header.
#include "soundfeed.h"

#include "carcatalogue.h"
#include "drivers.h"
#include "raceinit.h"
#include "racesound.h"

#include <cstdio>
#include <strings.h>

void fn_vFillRaceSoundSetup()
{
    tdstRaceSoundSetup& st = g_stRaceSoundSetup;
    st = tdstRaceSoundSetup{"", "", false, "", -1, {}};
    const tdstRacer* p_stRacer = Table_Joueurs.p_stCurrentRacer;
    const tdstCarCatalogueEntry* p_stCar = p_stRacer && p_stRacer->p_stPilot ? p_stRacer->p_stPilot->p_stCar : nullptr;
    if (!p_stCar && g_stCarCatalogue.ucNbCars > 0) p_stCar = &g_stCarCatalogue.a_stCars[0];
    // The car information names no sound file of its own: the load takes
    // its replacement.
    if (p_stCar) std::snprintf(st.szMainCarFolder, sizeof st.szMainCarFolder, "%.*s", int(sizeof p_stCar->szFolder), p_stCar->szFolder);
    for (int32_t i = 0; i < g_stCarCatalogue.ucNbCars && i < k_lMaxCatalogueCars; ++i)
        if (strncasecmp(g_stCarCatalogue.a_stCars[i].szFolder, "special", sizeof g_stCarCatalogue.a_stCars[i].szFolder) == 0)
            st.bSpecialCarInCatalogue = true;
    std::snprintf(st.szTrackFolder, sizeof st.szTrackFolder, "%s", g_szRaceTrackName);
}
