// race/sound/menusndevents.cpp — the menu sound events.
#include "menusndevents.h"

#include <algorithm>

// Holds the menu sound events in a fixed table with a count; the setter copies the caller's list,
// which must fit in k_lMaxMenuSoundEvents.
tdstMenuSoundEvent g_a_stMenuSoundEvents[k_lMaxMenuSoundEvents] = {};
int32_t g_lNbMenuSoundEvents = 0;

void fn_vClearMenuSoundEvents()
{
    for (tdstMenuSoundEvent& st : g_a_stMenuSoundEvents) st = tdstMenuSoundEvent{};
    g_lNbMenuSoundEvents = 0;
}

void fn_vSetMenuSoundEvents(const tdstMenuSoundEvent* a_stEvents, int32_t lCount)
{
    std::copy(a_stEvents, a_stEvents + lCount, g_a_stMenuSoundEvents);
    g_lNbMenuSoundEvents = lCount;
}
