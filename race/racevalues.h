// race/racevalues.h — the race values a network race's settings carry beside
// the game mode (options.h) and the racer table's opponent count, and the
// per-racer result rows a network race fills.
#pragma once
#include <cstdint>

#include "drivers.h"

// The damage mode (2 on, 0 off), the most players of a session, the race
// value, the weather, the chosen track's catalogue index (255 none) and the
// second name the network set-up gives the local racer.
struct tdstRaceValues {
    uint8_t ucDamageMode;
    uint8_t ucMaxPlayers;
    int32_t lRaceValue;
    uint8_t ucWeather;
    uint8_t ucTrackIndex;
    char szSecondName[256];
};
extern tdstRaceValues g_stRaceValues;

// Per racer, two result values of a network race (the finishing crossing's
// result value in the first); the human players' rows, then the opponents'.
extern int32_t g_a_a_lNetRaceResults[2][k_lMaxRacers];

// No damage, no track, race value 40000, every row zero.
void fn_vResetRaceValues();
