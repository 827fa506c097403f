// race/racepause.cpp — the race's pause record.
#include "racepause.h"

tdstPauseState g_stPause = {};

bool fn_bRaceDisplayFrozen()
{
    return g_stPause.bPaused;
}
