// core/standins/stub_racedata.cpp — the race set-up's answers to the loaders.
#include "stub_racedata.h"

int32_t fn_lHudRaceOverlayState()
{
    return 0;
}
