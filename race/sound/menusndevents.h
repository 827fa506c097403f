// race/sound/menusndevents.h — the menu sound events (MenuEvt.bin): a bank
// and an event per menu sound, which the menu sound set-up resolves.
#pragma once
#include <cstdint>

#include "raceaudio.h"   // the part the rooms above use

// No menu sound event.
void fn_vClearMenuSoundEvents();
// The menu sound events read (at most k_lMaxMenuSoundEvents).
void fn_vSetMenuSoundEvents(const tdstMenuSoundEvent* a_stEvents, int32_t lCount);
