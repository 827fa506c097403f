// race/sound/racesndtables.cpp — the track's sound tables.
#include "racesndtables.h"

char (*g_a_szTrackSoundNames)[k_lTrackSoundNameSize] = nullptr;
tdstTrackSoundPoint* g_a_stTrackSoundPoints = nullptr;
int32_t g_lNbTrackSoundPoints = 0;
int32_t g_a_a_lTrackSoundEvents[k_lTrackSoundEventSlots][3] = {};
int32_t* g_a_lTrackSoundEventList = nullptr;
int32_t g_lNbTrackSoundEventList = 0;

void fn_vClearTrackSoundEvents()
{
    for (auto& a_l : g_a_a_lTrackSoundEvents) a_l[0] = a_l[1] = a_l[2] = 0;
    g_a_lTrackSoundEventList = nullptr;
    g_lNbTrackSoundEventList = 0;
}
