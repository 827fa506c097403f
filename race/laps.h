// race/laps.h — every racer's progress round the track: laps, checkpoints
// and their pass times, best lap and splits, the ranking and the gaps, and
// whether it is still racing; the simpler lap state of time attack.
#pragma once
#include "racetables.h"   // the part the rooms above use
#include "eventactions.h"

#include <cstdint>

constexpr int32_t k_lNoBestTime = 14400 << 16;   // 14400.0 s
constexpr int32_t k_lRaceOverClock = 7200 << 16;

extern int32_t g_lRacersRacing;

struct tdstRanking {
    tdstRaceProgress* a_p_stOrder[k_lProgressRacers];   // ranking, then on-road order
    tdstRaceProgress* p_stLeader;
    tdstRaceProgress* p_stBestLap;
    int32_t lSpare;
    int32_t lLastFinisher;
    int32_t bRaceOver;
    int32_t bAllFinished;
    int32_t lNbRacers;
};
extern tdstRanking g_a_p_stRanking;

struct tdstLeaderGaps {
    int32_t a_lTime[6];
    int32_t a_lLaps[6];
    tdstRaceProgress* a_p_stRacer[6];
};
extern tdstLeaderGaps g_stLeaderGaps;

struct tdstEndCameraState {
    int32_t lFirstLocal, lFirstLocalFlag;
    int32_t lFirstOther, lFirstOtherFlag;
    int32_t bOtherFinished;
};
extern tdstEndCameraState g_stEndCamera;

// Race start (and restart): pass rows 0-4 and the arcade clock at -1, the
// rest 0; without it a race would start with an arcade clock run out.
void fn_vClearLapRecords();
// A racer's arcade time left in its lap record (16.16 s, -1 no clock); null
// outside the table.
int32_t* fn_p_lArcadeTimeLeft(int32_t lRacer);

struct tdstTimeAttackState {
    int32_t lLaps, lLastCheckpoint, lLapStart;
    int32_t a_lBest[4];
    int32_t a_lReference[4];
    int32_t a_lPass[4];
    int32_t a_lPreviousPass[4];
    int32_t lLastLap;
    int32_t lDifference;
    int32_t bBestSet, bReferenceInUse, bBeaten, bReferenceReplaceable;
};
static_assert(sizeof(tdstTimeAttackState) == 25 * 4);
extern tdstTimeAttackState g_stTimeAttack;

// Race start: the clock at 0; more than four checkpoints is fatal.
void fn_vResetRaceClock();
// Race start: the time-attack state or the race ranking.
void fn_vResetRanking();
void fn_vInitRaceRanking();
void fn_vInitTimeAttackState();
// 0..3 for the checkpoint list's first four beacons, else -1.
int32_t fn_lGetCheckpointIndex(const void* p_vBeacon);
// One crossing: 0 counted, -1 refused.
int32_t fn_lOnCheckpointCrossed(int32_t lRacer, int32_t k, int32_t lTime, int32_t bRemote);
int32_t fn_lRecordCheckpoint(int32_t lRacer, int32_t k, int32_t lTime);
int32_t fn_lRecordTimeAttackCheckpoint(int32_t lRacer, int32_t k, int32_t lTime);
// Every racer inserted anew in slot order: the order then follows from the
// racers' values alone, ties in slot order, whatever order they came in.
void fn_vRebuildRanking();
void fn_vRemoveFromRanking(tdstRaceProgress* p_stRacer);
void fn_vInsertInRanking(tdstRaceProgress* p_stRacer);
void fn_vComputeGap(const tdstRaceProgress* p_stRacer, const tdstRaceProgress* p_stOther, int32_t k, int32_t* p_lTime, int32_t* p_lLaps);
void fn_vResetLeaderGaps();
void fn_vRacerOut(int32_t lRacer);
void fn_vReadmitRacer(int32_t lRacer);
int32_t fn_lFindEndCameraRacer();

tdstEventNode* fn_p_stEventCheckpoint(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventStartLine(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventCheckpointBack(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventStartLineBack(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventEndCamera(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
