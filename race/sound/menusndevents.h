// race/sound/menusndevents.h — the menu sound events (MenuEvt.bin): a bank
// and an event per menu sound, which the menu sound set-up resolves.
#pragma once
#include <cstdint>

struct tdstMenuSoundEvent {
    uint16_t uwBank;
    uint16_t uwEvent;
};
// More than this is a damaged file.
constexpr int32_t k_lMaxMenuSoundEvents = 1024;
extern tdstMenuSoundEvent g_a_stMenuSoundEvents[k_lMaxMenuSoundEvents];
extern int32_t g_lNbMenuSoundEvents;

// No menu sound event.
void fn_vClearMenuSoundEvents();
// The menu sound events read (at most k_lMaxMenuSoundEvents).
void fn_vSetMenuSoundEvents(const tdstMenuSoundEvent* a_stEvents, int32_t lCount);
