// core/standins/stub_racedata.h — what the track and car loaders ask of the
// race set-up before it is built: the track catalogue and what the race
// scene asks of recordings and the HUD. Stand-ins that do the least their callers need.
#pragma once
#include <cstdint>

// Built by the race records (race/records.h).
void fn_vLoadTrackCatalogue();

// Skid marks are left out while a recorded race plays back every car (the
// live ghost header's all-cars-playback and loaded bits) or while the HUD's
// in-race overlay state is 1. No recordings or overlay yet: never.
bool fn_bReplayingAllCars();
int32_t fn_lHudRaceOverlayState();
