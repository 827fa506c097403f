// race/laps.h — every racer's progress round the track: laps, checkpoints
// and their pass times, best lap and splits, the ranking and the gaps, and
// whether it is still racing; the simpler lap state of time attack.
#pragma once
#include "eventactions.h"

#include <cstdint>

constexpr int32_t k_lProgressRacers = 22;
constexpr int32_t k_lProgressPassRows = 90;
constexpr int32_t k_lLapCheckpoints = 4;
constexpr int32_t k_lNoBestTime = 14400 << 16;   // 14400.0 s
constexpr int32_t k_lRaceOverClock = 7200 << 16;

constexpr int32_t k_lStateFinished = 1, k_lStateOut = 2, k_lStateRacing = 3;

// The race clock (16.16 s): every crossing is stamped with it; the race
// frame advances it.
extern int32_t g_lRaceClock;
void fn_vSetRaceClock(int32_t lClock);
extern int32_t g_lRaceLaps;
extern int32_t g_lRacersRacing;
extern int32_t g_lLocalRacer;

struct tdstRaceProgress {
    int32_t lIndex;
    int32_t lEndCamera;
    int32_t lLaps;                      // -1 before the first start-line crossing
    int32_t lPreviousPosition;
    int32_t lPosition;                  // 0 the leader
    int32_t lLastCheckpoint;            // 0 start line, 1..3
    int32_t lState;
    int32_t lLapStart;
    int32_t lOnRoadPosition;
    int32_t a_lBest[k_lLapCheckpoints];   // [0] lap, [1..3] splits
    int32_t a_lPass[k_lProgressPassRows][k_lLapCheckpoints];   // -1 not passed
    int32_t lFinishKey;
    int32_t lGapAhead, lLapsBehind, lRacerAhead;
    int32_t lPreviousGapAhead, lPreviousLapsBehind, lPreviousRacerAhead;
    tdstRaceProgress* p_stAhead;
    tdstRaceProgress* p_stBehind;
};
extern tdstRaceProgress g_a_stRaceProgress[k_lProgressRacers];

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

constexpr int32_t k_lLapRecordRows = 8;
struct tdstLapRecord {
    int32_t a_lPass[k_lLapRecordRows][k_lLapCheckpoints];   // -1 not yet seen
    int32_t a_lLapEnd[8];
    int32_t a_lRadarSpeed[3];
    int32_t a_lRadarBonus[3];
    int32_t lSpare;
    int32_t lArcadeTime;                // 16.16 s, -1 no clock
    int32_t lCurrentLap;
    int32_t lCurrentCheckpoint;
    int32_t lHudValue;
};
static_assert(sizeof(tdstLapRecord) == 51 * 4);
extern tdstLapRecord g_a_stLapRecords[k_lProgressRacers];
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
void fn_vApplyRemoteCheckpoint(int32_t lRacer, int32_t lIgnored, int32_t k, int32_t lTime);
int32_t fn_lGetRaceProgress(int32_t lRacer, int32_t* p_lLaps, int32_t* p_lCheckpoint, int32_t* p_lTime, int32_t* p_lFinished);
void fn_vResortRanking(int32_t lRacer);
// Every racer inserted anew in slot order: the order then follows from the
// racers' values alone, ties in slot order, whatever order they came in.
void fn_vRebuildRanking();
void fn_vRemoveFromRanking(tdstRaceProgress* p_stRacer);
void fn_vInsertInRanking(tdstRaceProgress* p_stRacer);
void fn_vComputeGap(const tdstRaceProgress* p_stRacer, const tdstRaceProgress* p_stOther, int32_t k, int32_t* p_lTime, int32_t* p_lLaps);
void fn_vResetLeaderGaps();
void fn_vRacerOut(int32_t lRacer);
void fn_vReadmitRacer(int32_t lRacer);
void fn_vSetEndCameraReached(int32_t lRacer, int32_t lFlag);
int32_t fn_lFindEndCameraRacer();

tdstEventNode* fn_p_stEventCheckpoint(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventStartLine(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventCheckpointBack(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventStartLineBack(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_p_stEventEndCamera(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
