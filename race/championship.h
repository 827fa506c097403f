// race/championship.h — a series of up to 15 races: each racer's result per
// race, standings, the prize and points tables, which race opens next; the
// race-end state the rules read; the savegame of the block.
#pragma once
#include "racetables.h"   // the part the rooms above use
#include <cstdint>

constexpr int32_t k_lFinishCountdown = 60 << 16;

// Result states of a racer in a race.
enum : uint8_t {
    RESULT_NONE = 0,
    RESULT_FINISHED = 1,
    RESULT_GAME_OVER = 2,
    RESULT_TIME_OUT = 3,
    RESULT_LEFT = 4,
};

// Set by the cheat that opens every race.
extern bool g_bCheatAllRacesOpen;

void fn_vResetRaceEndState();
// The racer's result in the current race is marked finished: its nitro and
// damage stay as they are from then on.
bool fn_bChampionshipResultSet(int32_t lRacer);

void fn_vComputeRacePrize(int32_t lRacer);
void fn_vComputeRacePoints(int32_t lRacer);
void fn_vFillRaceResult(int32_t lRacer);
void fn_vAddResultToStandings(int32_t lRacer);
void fn_vRankStandings();
int32_t fn_lFindRacerByPosition(int32_t lPosition);
void fn_vStartFinishCountdown(int32_t lValue);
void fn_vPlaceUnfinishedRacers();

// The savegame: block file "DataBin\savegame1.sav"; nothing offers it.
bool fn_bSaveChampionship(const char* szPath);
bool fn_bLoadChampionship(const char* szPath);
// The debug dump, to the debug trace.
void fn_vDumpChampionship();
