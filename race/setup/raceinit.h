// race/setup/raceinit.h — a race's initialisation once its racers are
// chosen: the previous race's memory freed, the track level, the
// trajectories, every racer's skin and 3D model, the clocks' start values.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

constexpr int32_t k_lMaxCarModels = 22;

// The track the coming race runs on (its folder under Databin\Tracks).
extern char g_szRaceTrackName[32];
// Car models loaded so far into the car table.
extern int32_t g_lNbCarModels;
// Per racer, four words the race frame keeps; cleared at every initialisation.
extern int32_t g_a_a_lRacerFrameWords[22][4];

// Returns 0; 1 when the track's level cannot be loaded: the data error
// naming the track is shown and no race runs on missing data.
int32_t fn_vInitRace();
void fn_vLoadRacerCars();
// The track's event lists emptied before its level is read: no chain is
// left pointing into the previous race's memory.
void fn_vClearTrackEventLists();
// The car's 3D model into the next car slot; the 23rd is fatal.
void fn_vLoadCarModel(const char* szCarName, const char* szSkinName);
// Every sector's ground faces made ready for the wheels: the border faces
// flagged afresh and each ground face linked to the one that follows it
// along the main trajectory (the trajectories are loaded first).
void fn_vPrepareSectorFaces();
