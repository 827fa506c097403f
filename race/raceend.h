// race/raceend.h — when a race is over and what each racer's result is:
// racers finishing, the 60-second finish countdown, the local end rules
// (clock, wreck, two hours, the short championship track), the results
// lines of the HUD.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstddef>
#include <cstdint>

constexpr int32_t k_lMaxResultRows = 6;
constexpr int32_t k_lTwoHours = 7200 << 16;
constexpr int32_t k_lShortTrackId = 7;
constexpr int32_t k_lShortTrackTime = 80 << 16;
constexpr int32_t k_lArcadeCrawlSpeed = 10 << 16;

// A racer's laps as the race end, the records and the championship read
// them from the track logic (progress and lap record); a slot outside the
// tables reads 0 (its ranking: the slot itself).
// The time from the start to the end of its last lap (16.16 s); 0 until it
// has run them all.
int32_t fn_lRacerRaceTime(int32_t lRacer);
// Laps completed (0 before the first full lap).
int32_t fn_lRacerLapsDone(int32_t lRacer);
// Ranking position, 0 leading.
int32_t fn_lRacerRanking(int32_t lRacer);
// The three radar bonus values of the race, summed.
int32_t fn_lRacerBonusTotal(int32_t lRacer);
void fn_vUpdateFinishCountdown();
void fn_vLocalRaceOver();
void fn_vEndRaceForAll();
void fn_vStoreRacePositions();
bool fn_bRacerGameOver(int32_t lRacer);
// The race end has begun: the finish countdown runs or the race is over for
// this machine (radar bonuses and the wrong-way warning stop).
bool fn_bRaceEndBegun();

// What the local end rules look at.
struct tdstLocalEndState {
    int32_t lArcadeTimeLeft;            // 16.16, -1 without an arcade clock
    int32_t lSpeed;                     // the local car's, 16.16
    int32_t lRaceTime;                  // 16.16
    bool bStartSequenceOver;
    bool bWrecked;
    bool bReplayPlaying;
};
// True when one of the local end rules ends the local race now.
bool fn_bLocalRaceEndDue(const tdstLocalEndState& st);
// The rules checked once a frame: the local race ends when one is due.
void fn_vCheckLocalEndRules(const tdstLocalEndState& st);

// "%u:%02u:%03u", or "%u:%03u" below a minute; lPrefix '+' for a gap.
void fn_vFormatRaceTime(int32_t lTime, const char* szPrefix, char* szDestination, size_t ulSize);
void fn_vShowResultLine(int32_t lRow, int32_t lRacer, bool bRun);
void fn_vShowResults(int32_t lRacer, bool bSound);

// A racer crossed the start line: its lap word, best lap, laps led, the
// lap record table, and its finish on the last lap.
void fn_vOnLapCompleted(int32_t lRacer);

// A new lap (kind 0) or race (kind 1) record on the HUD.
void fn_vShowRecordMessage(int32_t lKind, int32_t lRacer, int32_t lTime);
// Network race: every racer has a result; results, records, standings.
void fn_vAllRacersDone();
// Network race: the countdown ran out; this machine times out its racers.
void fn_vNetworkCountdownOver();
// The car's place on segment A-B in the ground plane: the parameter (16.16,
// 0 at A, 1.0 at B) and 1 before A, 2 past B, 0 inside.
struct tdstVector3D;
int32_t fn_lProjectOnSegment(const tdstVector3D& stPoint, const tdstVector3D& stA, const tdstVector3D& stB,
                             int32_t* p_lParameter);
// The distance a racer has covered along main trajectory 0 (16.16 of the
// trajectory's distance index): the finish key of an unfinished racer.
int32_t fn_lGetRouteProgress(int32_t lRacer);
