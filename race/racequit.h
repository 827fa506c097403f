// race/racequit.h — leaving a race: the race end's game state (13), asking
// for it, and the close of the race's records and view.
#pragma once
#include "race.h"   // the part the rooms above use

void fn_vRequestRaceQuit();    // selects state 13
void fn_vEndRace();
