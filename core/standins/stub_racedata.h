// core/standins/stub_racedata.h — what the track and car loaders ask of the
// race set-up before it is built: the track catalogue, the direction and the
// drivers' route picks. Stand-ins that do the least their callers need.
#pragma once
#include <cstdint>
#include <vector>

void fn_vLoadTrackCatalogue();
// The game mode's reverse bit and the route picks of the drivers the race
// loaded; until the racer table exists, forward and no picks.
bool fn_bTrackReversed();
std::vector<int32_t> fn_a_lLoadedRoutePicks();
