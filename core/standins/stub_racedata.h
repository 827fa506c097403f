// core/standins/stub_racedata.h — what the track and car loaders ask of the
// race set-up before it is built: the track catalogue and what the race
// scene asks of recordings and the HUD. Stand-ins that do the least their callers need.
#pragma once
#include <cstdint>

// Built by the race records (race/records.h).
void fn_vLoadTrackCatalogue();

// Skid marks are left out while the HUD's in-race overlay state is 1. No
// overlay state yet: never.
int32_t fn_lHudRaceOverlayState();
