// core/stub_race.cpp — the championship's track list stand-in, until the
// championship's tracks are built.
#include "stub_race.h"

tdstChampionshipStandIn g_stChampionshipStandIn = {};

int32_t fn_lChampionshipTrack(int32_t lRace)
{
    return lRace >= 0 && lRace < 8 ? g_stChampionshipStandIn.a_lTracks[lRace] : 0;
}
