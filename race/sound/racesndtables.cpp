// race/sound/racesndtables.cpp — the track's sound tables.
#include "racesndtables.h"

// Holds the current track's sound tables for the code that plays them. Names, points and the event
// list are kept as the caller's pointers, so those arrays must outlive their use here, while the
// slot pairs are copied. Points and events are set separately, and clearing the events leaves the
// points alone.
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

void fn_vSetTrackSoundPoints(char (*a_szNames)[k_lTrackSoundNameSize], tdstTrackSoundPoint* a_stPoints, int32_t lCount)
{
    g_a_szTrackSoundNames = a_szNames;
    g_a_stTrackSoundPoints = a_stPoints;
    g_lNbTrackSoundPoints = lCount;
}

void fn_vSetTrackSoundEvents(const int32_t a_a_lSlots[k_lTrackSoundEventSlots][2], int32_t* a_lList, int32_t lCount)
{
    for (int32_t s = 0; s < k_lTrackSoundEventSlots; ++s) {
        g_a_a_lTrackSoundEvents[s][0] = a_a_lSlots[s][0];
        g_a_a_lTrackSoundEvents[s][1] = a_a_lSlots[s][1];
    }
    g_a_lTrackSoundEventList = a_lList;
    g_lNbTrackSoundEventList = lCount;
}
