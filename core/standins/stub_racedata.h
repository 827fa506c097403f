// core/standins/stub_racedata.h — what the track and car loaders ask of the
// race set-up before it is built: the track catalogue, the direction and the
// drivers' route picks. Stand-ins that do the least their callers need.
#pragma once
#include <cstdint>
#include <vector>

void fn_vResetRacerTable();
void fn_vLoadTrackCatalogue();
// The game mode's reverse bit and the route picks of the drivers the race
// loaded; until the racer table exists, forward and no picks.
bool fn_bTrackReversed();
std::vector<int32_t> fn_a_lLoadedRoutePicks();

// Skid marks are left out while a recorded race plays back every car (the
// live ghost header's all-cars-playback and loaded bits) or while the HUD's
// in-race overlay state is 1. No recordings or overlay yet: never.
bool fn_bReplayingAllCars();
int32_t fn_lHudRaceOverlayState();
