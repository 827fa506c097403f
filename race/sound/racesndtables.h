// race/sound/racesndtables.h — a track's sound tables: the localised sounds
// (hp.bin: names and seven values each, which the sound beacons name by
// number) and the track sound event table (sndev.bin).
#pragma once
#include <cstdint>

struct tdstTrackSoundPoint {
    int32_t a_lValues[7];
};
constexpr int32_t k_lTrackSoundNameSize = 52;   // the name's room in the file record
extern char (*g_a_szTrackSoundNames)[k_lTrackSoundNameSize];
extern tdstTrackSoundPoint* g_a_stTrackSoundPoints;
extern int32_t g_lNbTrackSoundPoints;
// The level's localised sounds from now on (none: null and 0).
void fn_vSetTrackSoundPoints(char (*a_szNames)[k_lTrackSoundNameSize], tdstTrackSoundPoint* a_stPoints, int32_t lCount);

// Six slots of three words; the third is not read.
constexpr int32_t k_lTrackSoundEventSlots = 6;
extern int32_t g_a_a_lTrackSoundEvents[k_lTrackSoundEventSlots][3];
extern int32_t* g_a_lTrackSoundEventList;
extern int32_t g_lNbTrackSoundEventList;

// No track sound events; the localised sounds read with the level stay.
void fn_vClearTrackSoundEvents();
// The track's event table: each slot's first two words (the third stays 0)
// and the list.
void fn_vSetTrackSoundEvents(const int32_t a_a_lSlots[k_lTrackSoundEventSlots][2], int32_t* a_lList, int32_t lCount);
