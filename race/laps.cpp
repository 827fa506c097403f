// race/laps.cpp — laps, checkpoints and ranking.
#include "laps.h"
#include "beacons.h"
#include "cursors.h"
#include "drivers.h"
#include "racetables.h"
#include "options.h"
#include "fatal.h"
#include "car.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "racenetnews.h"
#include "hudhooks.h"
#include "participants.h"

#include <cstring>

// Turns checkpoint crossings into laps, times and a ranking. The event handlers pass racer,
// checkpoint and race clock to fn_lOnCheckpointCrossed, where remote crossings arrive too; it
// hands them to the race or the time-attack recorder and then notes the time in the lap records.
// Racers form a linked list from the leader back, mirrored in an order array and re-sorted after a
// counted crossing. Checkpoints count only in the order 0, 1, 2, 3, with 0 the start line.
// fn_vResetRanking has to run before the first crossing, since it sets the state that makes the
// start line the first one expected.
int32_t g_lRaceClock = 0;

void fn_vSetRaceClock(int32_t lClock) { g_lRaceClock = lClock; }
int32_t g_lRaceLaps = 0;
// Goes down when a racer finishes or drops out and up when one is readmitted; the state checks
// around those changes keep a racer from being counted twice.
int32_t g_lRacersRacing = 0;
int32_t g_lLocalRacer = -1;
tdstRaceProgress g_a_stRaceProgress[k_lProgressRacers] = {};
tdstRanking g_a_p_stRanking = {};
tdstLeaderGaps g_stLeaderGaps = {};
tdstEndCameraState g_stEndCamera = {};
tdstLapRecord g_a_stLapRecords[k_lProgressRacers] = {};
tdstTimeAttackState g_stTimeAttack = {};

void fn_vClearLapRecords()
{
    for (tdstLapRecord& L : g_a_stLapRecords) {
        std::memset(&L, 0, sizeof L);
        std::memset(L.a_lPass, 0xFF, 5 * sizeof L.a_lPass[0]);
        L.lArcadeTime = -1;
    }
}

// Points into the lap record itself, so writes through it take effect; an index out of range gives
// null, which the caller must test.
int32_t* fn_p_lArcadeTimeLeft(int32_t lRacer)
{
    return lRacer >= 0 && lRacer < k_lProgressRacers ? &g_a_stLapRecords[lRacer].lArcadeTime : nullptr;
}

namespace {
// Before the first race start the records are as a start leaves them: no
// arcade clock, which a car driven outside a race must not see as run out.
[[maybe_unused]] const bool s_bLapRecordsCleared = (fn_vClearLapRecords(), true);
} // namespace
const tdstTrack* g_p_stCurrentTrack = nullptr;

namespace {

bool fn_bTimeAttack() { return g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK; }
bool fn_bValidRacer(int32_t lRacer) { return lRacer >= 0 && lRacer < k_lProgressRacers; }
// After 3 comes 0 again. Records start with 3 as their last checkpoint, so a fresh racer must
// cross the start line first.
int32_t fn_lExpectedCheckpoint(int32_t lLast) { return lLast >= 3 ? 0 : lLast + 1; }

bool fn_bLocalHumanAtSetUp(int32_t lRacer)
{
    const uint32_t ul = g_a_stJoueurs[lRacer].ulInitialFlags;
    return (ul & k_ulParticipantHuman) && !(ul & k_ulParticipantRemote);
}

// R ahead of P in the ranking.
bool fn_bRanksAhead(const tdstRaceProgress& R, const tdstRaceProgress& P)
{
    // Laps decide first, then the last checkpoint, then the finish keys when both are set, with
    // the smaller key ahead. Otherwise the earlier time at the shared checkpoint wins: 61000 ranks
    // ahead of 61500. Equal times answer false, so neither is ahead of the other.
    if (R.lLaps != P.lLaps) return R.lLaps > P.lLaps;
    if (R.lLastCheckpoint != P.lLastCheckpoint) return R.lLastCheckpoint > P.lLastCheckpoint;
    if (R.lFinishKey >= 0 && P.lFinishKey >= 0) return P.lFinishKey > R.lFinishKey;
    if (R.lLaps < 0 || R.lLaps >= k_lProgressPassRows || R.lLastCheckpoint < 0) return false;
    return R.a_lPass[R.lLaps][R.lLastCheckpoint] < P.a_lPass[R.lLaps][R.lLastCheckpoint];
}

// Positions and the order array are derived from the links, so this has to follow a change to the
// list.
void fn_vRenumberRanking()
{
    int32_t i = 0;
    for (tdstRaceProgress* p = g_a_p_stRanking.p_stLeader; p && i < k_lProgressRacers; p = p->p_stBehind, ++i) {
        p->lPosition = p->lOnRoadPosition = i;
        g_a_p_stRanking.a_p_stOrder[i] = p;
    }
}

} // namespace

void fn_vResetRaceClock()
{
    g_lRaceClock = 0;
    if (g_lNbInters > NB_MAX_INTER_PAR_TOUR) fn_vLocalizedFatalError("MEMORY", "STATIC", "NB_MAX_INTER_PAR_TOUR");
}

void fn_vResetRanking()
{
    if (fn_bTimeAttack()) fn_vInitTimeAttackState();
    else fn_vInitRaceRanking();
}

void fn_vResetLeaderGaps()
{
    for (int32_t i = 0; i < 6; ++i) {
        g_stLeaderGaps.a_lTime[i] = -1;
        g_stLeaderGaps.a_lLaps[i] = -1;
        g_stLeaderGaps.a_p_stRacer[i] = nullptr;
    }
}

void fn_vInitRaceRanking()
{
    g_stEndCamera = {-1, 0, -1, 0, 0};
    g_a_p_stRanking = tdstRanking{};
    // Clamped to the size of the progress table, which the loops below index by racer.
    const int32_t lCount = Table_Joueurs.ucTotal > k_lProgressRacers ? k_lProgressRacers : Table_Joueurs.ucTotal;
    g_lRacersRacing = g_a_p_stRanking.lNbRacers = lCount;
    // A missing track or one without a lap count gives a race of 5 laps.
    g_lRaceLaps = g_p_stCurrentTrack && g_p_stCurrentTrack->lLaps > 0 ? g_p_stCurrentTrack->lLaps : 5;
    g_lLocalRacer = -1;
    // With several local humans the last one in the table is kept.
    for (int32_t i = 0; i < lCount; ++i)
        if (fn_bLocalHumanAtSetUp(i)) g_lLocalRacer = i;
    for (int32_t i = 0; i < k_lProgressRacers; ++i) {
        tdstRaceProgress& R = g_a_stRaceProgress[i];
        std::memset(&R, 0, sizeof R);
        R.lIndex = i;
        // Lap -1 with checkpoint 3 is the state before the start: the first crossing of the line
        // makes it lap 0.
        R.lLaps = -1;
        R.lLastCheckpoint = 3;
        R.lState = k_lStateRacing;
        R.lPosition = R.lPreviousPosition = R.lOnRoadPosition = i;
        R.lFinishKey = -1;
        R.lGapAhead = R.lLapsBehind = R.lPreviousGapAhead = R.lPreviousLapsBehind = -1;
        R.lRacerAhead = R.lPreviousRacerAhead = -1;
        // Bytes of 0xFF make each time -1, meaning not passed yet.
        std::memset(R.a_lPass, 0xFF, sizeof R.a_lPass);
        for (int32_t& l : R.a_lBest) l = k_lNoBestTime;
        if (i < lCount) g_a_p_stRanking.a_p_stOrder[i] = &R;
    }
    // The starting order is the table order. Records beyond the count are reset above but stay out
    // of the list.
    for (int32_t i = 0; i < lCount; ++i) {
        g_a_stRaceProgress[i].p_stAhead = i > 0 ? &g_a_stRaceProgress[i - 1] : nullptr;
        g_a_stRaceProgress[i].p_stBehind = i + 1 < lCount ? &g_a_stRaceProgress[i + 1] : nullptr;
    }
    g_a_p_stRanking.p_stLeader = lCount > 0 ? &g_a_stRaceProgress[0] : nullptr;
    fn_vResetLeaderGaps();
}

void fn_vInitTimeAttackState()
{
    tdstTimeAttackState& T = g_stTimeAttack;
    T = tdstTimeAttackState{};
    T.lLaps = -1;
    T.lLastCheckpoint = 3;
    T.lLapStart = -1;
    for (int32_t i = 0; i < 4; ++i) {
        T.a_lBest[i] = T.a_lReference[i] = k_lNoBestTime;
        T.a_lPass[i] = T.a_lPreviousPass[i] = -1;
    }
    T.lLastLap = -1;
    // For this kind, fn_lRecordTimeAttackCheckpoint measures a lap against a_lReference[0] instead
    // of the previous best.
    if (g_stGameMode.ucTimeAttackKind == 2) {
        T.bReferenceInUse = 1;
        T.bReferenceReplaceable = 0;
    }
}

// Matches by address. A null beacon never matches, not even an empty slot, and the -1 it gives is
// refused by both recorders.
int32_t fn_lGetCheckpointIndex(const void* p_vBeacon)
{
    for (int32_t i = 0; i < g_lNbInters && i < NB_MAX_INTER_PAR_TOUR; ++i)
        if (p_vBeacon && g_a_stInters[i].p_stBalise == p_vBeacon) return i;
    return -1;
}

// Joins the two neighbours, moves the leader on if it was this racer, and leaves the racer without
// links, ready for fn_vInsertInRanking.
void fn_vRemoveFromRanking(tdstRaceProgress* R)
{
    if (R->p_stAhead) R->p_stAhead->p_stBehind = R->p_stBehind;
    if (R->p_stBehind) R->p_stBehind->p_stAhead = R->p_stAhead;
    if (g_a_p_stRanking.p_stLeader == R) {
        g_a_p_stRanking.p_stLeader = R->p_stBehind;
        if (R->p_stBehind) R->p_stBehind->p_stAhead = nullptr;
    }
    R->p_stAhead = R->p_stBehind = nullptr;
}

// The racer must not be in the list already. It goes in front of the first one it ranks ahead of,
// so on a tie it lands behind. If it beats nobody it becomes the last, or the leader of an empty
// list.
void fn_vInsertInRanking(tdstRaceProgress* R)
{
    tdstRaceProgress* p_stLast = nullptr;
    for (tdstRaceProgress* P = g_a_p_stRanking.p_stLeader; P; p_stLast = P, P = P->p_stBehind) {
        if (!fn_bRanksAhead(*R, *P)) continue;
        R->p_stAhead = P->p_stAhead;
        R->p_stBehind = P;
        if (P->p_stAhead) P->p_stAhead->p_stBehind = R;
        else g_a_p_stRanking.p_stLeader = R;
        P->p_stAhead = R;
        return;
    }
    R->p_stAhead = p_stLast;
    R->p_stBehind = nullptr;
    if (p_stLast) p_stLast->p_stBehind = R;
    else g_a_p_stRanking.p_stLeader = R;
}

void fn_vResortRanking(int32_t lRacer)
{
    if (g_a_p_stRanking.lNbRacers < 2 || !fn_bValidRacer(lRacer)) return;
    // Only this racer moves; the others are taken to be in order already. fn_vRebuildRanking is
    // the way to sort from scratch.
    fn_vRemoveFromRanking(&g_a_stRaceProgress[lRacer]);
    fn_vInsertInRanking(&g_a_stRaceProgress[lRacer]);
    fn_vRenumberRanking();
}

void fn_vRebuildRanking()
{
    const int32_t n = g_a_p_stRanking.lNbRacers;
    if (n < 2) return;
    g_a_p_stRanking.p_stLeader = nullptr;
    for (int32_t i = 0; i < n && i < k_lProgressRacers; ++i) g_a_stRaceProgress[i].p_stAhead = g_a_stRaceProgress[i].p_stBehind = nullptr;
    // Inserted in table order, so of two equal racers the one with the lower index ends up in
    // front.
    for (int32_t i = 0; i < n && i < k_lProgressRacers; ++i) fn_vInsertInRanking(&g_a_stRaceProgress[i]);
    fn_vRenumberRanking();
}

void fn_vComputeGap(const tdstRaceProgress* R, const tdstRaceProgress* O, int32_t k, int32_t* p_lTime, int32_t* p_lLaps)
{
    *p_lTime = *p_lLaps = -1;
    const int32_t d = O->lLaps - R->lLaps;
    // A time gap holds while the racers are less than a lap apart. If O has just begun lap 3 and R
    // is at checkpoint 3 of lap 2, d is 1 but R's checkpoint is the later one, so the times of lap
    // 2 are compared: 62000 against 60000 gives 2000. If d is 2 in the same situation, the gap is
    // 1 lap. The value that does not apply stays -1.
    if (d == 0 || (d == 1 && R->lLastCheckpoint > O->lLastCheckpoint)) {
        if (R->lLaps >= 0 && R->lLaps < k_lProgressPassRows && k >= 0 && k < k_lLapCheckpoints)
            *p_lTime = R->a_lPass[R->lLaps][k] - O->a_lPass[R->lLaps][k];
    } else {
        *p_lLaps = d - ((d > 1 && R->lLastCheckpoint > O->lLastCheckpoint) ? 1 : 0);
    }
}

int32_t fn_lRecordCheckpoint(int32_t lRacer, int32_t k, int32_t lTime)
{
    if (!fn_bValidRacer(lRacer)) return -1;
    tdstRaceProgress& R = g_a_stRaceProgress[lRacer];
    // A crossing out of order, repeated, or by a racer no longer racing is refused here before
    // anything is changed.
    if (R.lState != k_lStateRacing || k < 0 || k >= k_lLapCheckpoints || k != fn_lExpectedCheckpoint(R.lLastCheckpoint)) return -1;
    int32_t L = R.lLaps;
    if (k == 0) {
        ++L;
        // A network championship's last lap driven on more nitro than the
        // racer brought ends the local race there, unfinished.
        if (g_stGameMode.bNetwork && g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP &&
            Table_Joueurs.p_stCurrentRacer == &Table_Joueurs.a_stRacer[lRacer] && L >= g_lRaceLaps &&
            fn_bLocalNitroOverdrawn()) {
            // L is a local copy and the record is still untouched, so the racer keeps the old lap
            // count.
            fn_vLocalRaceOver();
            return -1;
        }
        R.lEndCamera = 0;
        R.lLapStart = lTime;
        R.lLaps = L;
    }
    if (L < 0 || L >= k_lProgressPassRows) return -1;
    R.a_lPass[L][k] = lTime;
    R.lLastCheckpoint = k;
    // At the line the lap just ended is measured, elsewhere the time since this lap's start.
    // Crossing the line at 10000 and checkpoint 2 at 35000 gives 25000 for a_lBest[2], while
    // a_lBest[0] holds whole laps. The opening lap's splits are left out, but its full time
    // counts.
    if (L > 0) {
        const int32_t lMeasured = k == 0 ? lTime - R.a_lPass[L - 1][0] : lTime - R.a_lPass[L][0];
        if (lMeasured < R.a_lBest[k]) R.a_lBest[k] = lMeasured;
        if (k == 0 && (!g_a_p_stRanking.p_stBestLap || R.a_lBest[0] < g_a_p_stRanking.p_stBestLap->a_lBest[0]))
            g_a_p_stRanking.p_stBestLap = &R;
    }
    // Needs the lap, checkpoint and time stored above, and gives the lPosition that the tests
    // below read.
    fn_vResortRanking(lRacer);
    // The race counts as over once the leader passes checkpoint 3 of the last lap, before the
    // finish line itself, or at any checkpoint 3 after the clock limit. In a 3-lap race that is
    // lap 2, as laps count from 0.
    if (k == 3 && R.lPosition == 0 && (L + 1 >= g_lRaceLaps || g_lRaceClock >= k_lRaceOverClock)) g_a_p_stRanking.bRaceOver = 1;
    if (k == 0) {
        R.lPreviousPosition = R.lPosition;
        // The first crossing of the line starts lap 0, so a 3-lap race ends at the fourth
        // crossing, when lLaps becomes 3.
        if (R.lLaps >= g_lRaceLaps) {
            R.lState = k_lStateFinished;
            g_a_p_stRanking.lLastFinisher = lRacer;
            --g_lRacersRacing;
            if (g_a_p_stRanking.bRaceOver) {
                if (fn_bLocalHumanAtSetUp(lRacer)) {
                    if (g_stEndCamera.lFirstLocal == lRacer) g_stEndCamera.lFirstLocalFlag = 0;
                } else if (g_stEndCamera.lFirstOther == lRacer) {
                    g_stEndCamera.lFirstOtherFlag = 0;
                    g_stEndCamera.bOtherFinished = 1;
                }
            }
        }
        // The old gap is saved before the new one is computed over it.
        R.lPreviousGapAhead = R.lGapAhead;
        R.lPreviousLapsBehind = R.lLapsBehind;
        R.lPreviousRacerAhead = R.lRacerAhead;
        if (R.p_stAhead) {
            R.lRacerAhead = R.p_stAhead->lIndex;
            fn_vComputeGap(&R, R.p_stAhead, 0, &R.lGapAhead, &R.lLapsBehind);
        } else {
            R.lRacerAhead = -1;
        }
        // The leader's crossing wipes the gaps of the lap before; the next five then fill in their
        // own as they reach the line.
        if (R.lPosition == 0) {
            fn_vResetLeaderGaps();
            g_stLeaderGaps.a_p_stRacer[0] = &R;
        } else if (R.lPosition < 6 && g_a_p_stRanking.p_stLeader) {
            g_stLeaderGaps.a_p_stRacer[R.lPosition] = &R;
            fn_vComputeGap(&R, g_a_p_stRanking.p_stLeader, 0, &g_stLeaderGaps.a_lTime[R.lPosition], &g_stLeaderGaps.a_lLaps[R.lPosition]);
        }
    }
    g_a_stLapRecords[lRacer].lCurrentLap = L;
    g_a_stLapRecords[lRacer].lCurrentCheckpoint = k;
    return 0;
}

int32_t fn_lRecordTimeAttackCheckpoint(int32_t lRacer, int32_t k, int32_t lTime)
{
    tdstTimeAttackState& T = g_stTimeAttack;
    // Time attack has a single state, so only racer 0 is accepted.
    if (lRacer != 0 || k < 0 || k >= k_lLapCheckpoints || k != fn_lExpectedCheckpoint(T.lLastCheckpoint)) return -1;
    if (k == 0) {
        ++T.lLaps;
        T.lLapStart = lTime;
    }
    // Just two laps of times are kept; the older one moves over before it is overwritten.
    T.a_lPreviousPass[k] = T.a_lPass[k];
    T.a_lPass[k] = lTime;
    T.lLastCheckpoint = k;
    if (T.lLaps > 0 && k == 0) {
        T.lLastLap = lTime - T.a_lPreviousPass[0];
        // On the first timed lap there is no earlier best, so the lap is compared with itself and
        // the difference is 0.
        const int32_t lPreviousBest = T.bBestSet ? T.a_lBest[0] : T.lLastLap;
        if (!T.bBestSet || T.lLastLap < T.a_lBest[0]) {
            // At the line a_lPass[1] and a_lPass[2] still belong to the lap just ended. With the
            // line at 10000, checkpoints at 25000 and 40000 and the line again at 70000, this
            // stores 15000, 30000 and a lap of 60000. The splits are those of the best lap, not
            // the best splits.
            T.a_lBest[1] = T.a_lPass[1] - T.a_lPreviousPass[0];
            T.a_lBest[2] = T.a_lPass[2] - T.a_lPreviousPass[0];
            T.a_lBest[0] = T.lLastLap;
            T.bBestSet = 1;
        }
        if (T.bReferenceInUse) {
            T.lDifference = T.lLastLap - T.a_lReference[0];
            if (T.lDifference < 0) T.bBeaten = 1;
        } else {
            T.lDifference = T.lLastLap - lPreviousBest;
        }
    }
    g_a_stLapRecords[0].lCurrentLap = T.lLaps;
    g_a_stLapRecords[0].lCurrentCheckpoint = k;
    return 0;
}

int32_t fn_lOnCheckpointCrossed(int32_t lRacer, int32_t k, int32_t lTime, int32_t bRemote)
{
    if (!fn_bValidRacer(lRacer)) return -1;
    tdstLapRecord& stLap = g_a_stLapRecords[lRacer];
    // Time attack has no lap limit, so its lap row is taken modulo the row count and old rows are
    // reused: with 8 rows, lap 9 goes into row 1.
    if (fn_bTimeAttack()) {
        const int32_t lResult = fn_lRecordTimeAttackCheckpoint(lRacer, k, lTime);
        // No row before the first start-line crossing, no column for a beacon that is no checkpoint.
        if (g_stTimeAttack.lLaps >= 0 && k >= 0 && k < k_lLapCheckpoints) stLap.a_lPass[g_stTimeAttack.lLaps % k_lLapRecordRows][k] = lTime;
        return lResult;
    }
    // Has to come first, because a counted start-line crossing moves lCurrentLap, which picks the
    // row below.
    const int32_t lResult = fn_lRecordCheckpoint(lRacer, k, lTime);
    // Lap rows only for laps 0..7: a longer race keeps the words after them.
    if (stLap.lCurrentLap >= 0 && stLap.lCurrentLap < k_lLapRecordRows && k >= 0 && k < k_lLapCheckpoints)
        stLap.a_lPass[stLap.lCurrentLap][k] = lTime;
    // A counted crossing of a car simulated here reaches the other machines.
    if (!bRemote && lResult >= 0 && g_stGameMode.bNetwork) fn_vPostNetCheckpoint(lRacer);
    return lResult;
}

// The remote mark keeps the crossing from being posted back to the network. The lap passed in is
// ignored, as laps are counted here from the order of crossings.
void fn_vApplyRemoteCheckpoint(int32_t lRacer, int32_t, int32_t k, int32_t lTime) { fn_lOnCheckpointCrossed(lRacer, k, lTime, 1); }

// Before the first start-line crossing this answers -1 with lap and checkpoint filled but the time
// untouched, so the time may be read only after a 0.
int32_t fn_lGetRaceProgress(int32_t lRacer, int32_t* p_lLaps, int32_t* p_lCheckpoint, int32_t* p_lTime, int32_t* p_lFinished)
{
    *p_lFinished = 0;
    if (!fn_bValidRacer(lRacer)) return -1;
    const tdstRaceProgress& R = g_a_stRaceProgress[lRacer];
    *p_lLaps = R.lLaps;
    *p_lCheckpoint = R.lLastCheckpoint;
    if (R.lLaps < 0 || R.lLaps >= k_lProgressPassRows || R.lLastCheckpoint < 0 || R.lLastCheckpoint > 3) return -1;
    *p_lTime = R.a_lPass[R.lLaps][R.lLastCheckpoint];
    *p_lFinished = R.lState == k_lStateFinished;
    return 0;
}

// Walks the order array from the front, so it finds the best-placed racer that is not human, still
// racing and marked at the end camera.
int32_t fn_lFindEndCameraRacer()
{
    for (int32_t i = 0; i < g_a_p_stRanking.lNbRacers; ++i) {
        const tdstRaceProgress* p = g_a_p_stRanking.a_p_stOrder[i];
        if (p && p->lState == k_lStateRacing && !(g_a_stJoueurs[p->lIndex].ulInitialFlags & k_ulParticipantHuman) && p->lEndCamera)
            return p->lIndex;
    }
    return -1;
}

void fn_vRacerOut(int32_t lRacer)
{
    if (!fn_bValidRacer(lRacer)) return;
    tdstRaceProgress& R = g_a_stRaceProgress[lRacer];
    // Leaves finished racers as they are and keeps a repeated call from lowering the count again.
    if (R.lState != k_lStateRacing) return;
    R.lState = k_lStateOut;
    --g_lRacersRacing;
    R.lEndCamera = 0;
    if (!g_a_p_stRanking.bRaceOver) return;
    if (g_stEndCamera.lFirstLocal == lRacer) g_stEndCamera.lFirstLocalFlag = 0;
    if (g_stEndCamera.lFirstOther == lRacer) {
        // The state and mark were changed above, so the search cannot return the racer that just
        // dropped out.
        g_stEndCamera.lFirstOther = fn_lFindEndCameraRacer();
        g_stEndCamera.lFirstOtherFlag = g_stEndCamera.lFirstOther >= 0;
    }
}

void fn_vReadmitRacer(int32_t lRacer)
{
    if (!fn_bValidRacer(lRacer)) return;
    tdstRaceProgress& R = g_a_stRaceProgress[lRacer];
    // A finisher is never put back into the race; only a racer that is out returns and is counted
    // again.
    if (R.lState == k_lStateFinished || R.lState == k_lStateRacing) return;
    R.lState = k_lStateRacing;
    ++g_lRacersRacing;
}

void fn_vSetEndCameraReached(int32_t lRacer, int32_t lFlag)
{
    if (!fn_bValidRacer(lRacer)) return;
    tdstRaceProgress& R = g_a_stRaceProgress[lRacer];
    if (R.lState != k_lStateRacing) {
        R.lEndCamera = 0;
        return;
    }
    // Remembered even before the race is over, since fn_lFindEndCameraRacer looks at the mark
    // later.
    R.lEndCamera = lFlag;
    if (!lFlag || !g_a_p_stRanking.bRaceOver) return;
    if (fn_bLocalHumanAtSetUp(lRacer)) {
        // The first local human to arrive after the race is over keeps the place; the fields for
        // the other racer are carried over unchanged.
        if (g_stEndCamera.lFirstLocal < 0) g_stEndCamera = {lRacer, 1, g_stEndCamera.lFirstOther, g_stEndCamera.lFirstOtherFlag, g_stEndCamera.bOtherFinished};
    } else if (g_stEndCamera.lFirstOther < 0 && !g_stEndCamera.bOtherFinished) {
        g_stEndCamera.lFirstOther = lRacer;
        g_stEndCamera.lFirstOtherFlag = 1;
    }
}

tdstEventNode* fn_p_stEventCheckpoint(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (lRacer >= 0 && !(Table_Joueurs.a_stRacer[lRacer].ucKind & RACER_REMOTE)) {
        const int32_t k = fn_lGetCheckpointIndex(p_stContext->p_vSource);
        const tdstLapRecord& stLap = g_a_stLapRecords[lRacer];
        // Read before the crossing is recorded, because recording fills the very slot tested for
        // -1 here.
        const bool bFirst = stLap.lCurrentLap >= 0 && stLap.lCurrentLap < k_lLapRecordRows && k >= 0 &&
                            k < k_lLapCheckpoints && stLap.a_lPass[stLap.lCurrentLap][k] == -1;
        fn_lOnCheckpointCrossed(lRacer, k, g_lRaceClock, 0);
        // The local player's first pass here this lap shows the gaps.
        if (bFirst && fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[lRacer]) && g_a_stRaceProgress[lRacer].lLaps >= 0)
            fn_vFlashRaceCheckpointHud();
    }
    // Handing back the next node lets the event chain go on, whether or not the crossing counted.
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

tdstEventNode* fn_p_stEventStartLine(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (lRacer < 0) return p_stNode ? p_stNode->p_stNext : nullptr;
    if (Table_Joueurs.a_stRacer[lRacer].ucKind & RACER_REMOTE) {
        // A remote racer's crossings come from its machine; its cursor is ours.
        if (g_a_stJoueurs[lRacer].eControlMode == CONTROL_MODE_SIMPLIFIED && g_bRoutesLoaded) fn_vOnRoadStartLine(lRacer, true);
    } else {
        const int32_t lLapBefore = g_a_stLapRecords[lRacer].lCurrentLap;
        fn_lOnCheckpointCrossed(lRacer, 0, g_lRaceClock, 0);
        if (g_bRoutesLoaded) fn_vOnRoadStartLine(lRacer, true);
        // The lap changes only when the crossing was counted, so a refused one shows no gaps on
        // the display.
        if (g_a_stLapRecords[lRacer].lCurrentLap != lLapBefore && fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[lRacer]))
            fn_vFlashRaceCheckpointHud();
    }
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

// Driving back over a checkpoint takes nothing away from laps or times.
tdstEventNode* fn_p_stEventCheckpointBack(void*, tdstEventContext*, tdstEventNode* p_stNode) { return p_stNode ? p_stNode->p_stNext : nullptr; }
tdstEventNode* fn_p_stEventStartLineBack(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    // Going back over the line is told to the road cursor only; the lap count stays, and the next
    // line crossing counts only after checkpoints 1 to 3.
    if (lRacer >= 0 && g_bRoutesLoaded) fn_vOnRoadStartLine(lRacer, false);
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

tdstEventNode* fn_p_stEventEndCamera(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (lRacer >= 0) fn_lRaceEventCameraFin(0, lRacer);
    return p_stNode ? p_stNode->p_stNext : nullptr;
}
