// race/racevalues.cpp — the network race's values and result rows.
#include "racetables.h"

tdstRaceValues g_stRaceValues = {0, 0, 40000, 0, 255, ""};
int32_t g_a_a_lNetRaceResults[2][k_lMaxRacers] = {};

void fn_vResetRaceValues()
{
    g_stRaceValues = tdstRaceValues{};
    g_stRaceValues.lRaceValue = 40000;
    g_stRaceValues.ucTrackIndex = 255;
    for (auto& a_l : g_a_a_lNetRaceResults)
        for (int32_t& l : a_l) l = 0;
}
