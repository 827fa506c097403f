// race/sound/menusndevents.cpp — the menu sound events.
#include "menusndevents.h"

tdstMenuSoundEvent g_a_stMenuSoundEvents[k_lMaxMenuSoundEvents] = {};
int32_t g_lNbMenuSoundEvents = 0;

void fn_vClearMenuSoundEvents()
{
    for (tdstMenuSoundEvent& st : g_a_stMenuSoundEvents) st = tdstMenuSoundEvent{};
    g_lNbMenuSoundEvents = 0;
}
