// race/setup/racechoice.h — what the menu results chose for the race beyond
// the game mode: written by the menus, read by the race set-up and the
// network race.
#pragma once
#include <cstdint>

// What the menu results chose beyond the game mode: the race's racer count,
// track, weather and damage mode, and the local racer slot.
struct tdstMenuRaceChoice {
    int32_t lNbRacers;
    int32_t lTrack;                     // index in the track table
    int32_t lWeather;                   // 0-6
    uint8_t ucDamageMode;               // 0 off, 2 on
    int32_t lRacerSlot;
    int32_t lApplied;                   // how often the results were applied
};
extern tdstMenuRaceChoice g_stMenuRaceChoice;
// The menus' results applied.
void fn_vSetRaceChoice(const tdstMenuRaceChoice& stChoice);
