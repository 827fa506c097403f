// race/setup/handover.cpp — the menus' choice handed to the race set-up.
#include "race.h"

#include "carcatalogue.h"
#include "drivers.h"
#include "menusettings.h"
#include "menudll.h"
#include "racemenu.h"
#include "raceinit.h"
#include "records.h"

#include <algorithm>
#include <cstdio>

// What the menu results chose, turned into the racer table's counts, the
// car's catalogue index and the track's folder; every value held to what the
// tables take.
void fn_vHandOverRace()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (!p_stMenu) return;
    const int32_t lRacers = std::clamp<int32_t>(g_stMenuRaceChoice.lNbRacers, 1, k_lMaxRacers);
    // A network race's racers are the session's players and its opponents.
    const int32_t lHumans =
        g_stGameMode.bNetwork ? lRacers - std::clamp<int32_t>(p_stMenu->stSession.ucOpponents, 0, lRacers - 1) : 1;
    Table_Joueurs.ucHumans = uint8_t(lHumans);
    Table_Joueurs.ucComputers = uint8_t(g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK ? 0 : lRacers - lHumans);
    // Time attack races the local player and the ghost's slot.
    Table_Joueurs.ucTotal =
        uint8_t(g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK ? 2 : lHumans + Table_Joueurs.ucComputers);

    // The car stays a catalogue index: the menus read it back after the race.
    if (g_stCarCatalogue.ucNbCars > 0)
        p_stMenu->lChosenCar = std::clamp<int32_t>(p_stMenu->lChosenCar, 0, g_stCarCatalogue.ucNbCars - 1);
    const int32_t lNbTracks = fn_lMenuTrackCount();
    if (lNbTracks > 0) {
        const int32_t lTrack = std::clamp<int32_t>(g_stMenuRaceChoice.lTrack, 0, lNbTracks - 1);
        std::snprintf(g_szRaceTrackName, sizeof g_szRaceTrackName, "%s", fn_szMenuTrackFolder(lTrack));
    }
}
