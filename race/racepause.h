// race/racepause.h — the race's pause: the pause menu's record, whose pause
// flag the race reads to hold its effects, replay samples and records. The
// pause menu and the race keys (ui/pause) drive it.
#pragma once
#include "racescreen.h"   // the part the rooms above use

// The race display stands still: the pause holds the race (the car effects
// then lay nothing).
bool fn_bRaceDisplayFrozen();
