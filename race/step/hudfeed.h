// race/step/hudfeed.h — what the HUD shows, taken from the race: the
// track's part at race start (mini-map route, track file, unit and mode),
// the watched car and the racers' progress once a frame before the HUD draws.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

void fn_vFeedHudRaceState();

struct tdstRaceProgress;
// The racer's finished lap times (16.16 s) from its start-line passes, the
// first nine; 0 for a lap not finished.
void fn_vFeedLapTimes(const tdstRaceProgress& stProgress, int32_t a_lLapTimes[9]);
