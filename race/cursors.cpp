// race/cursors.cpp — following cars along their routes, on-road order and
// the wrong-way check.
#include "cursors.h"
#include "laps.h"
#include "raceend.h"
#include "options.h"
#include "car.h"
#include "camera.h"
#include "aidriver.h"
#include "fixmath.h"
#include "racesound.h"
#include "soundoptions.h"

#include <algorithm>
#include <cstdlib>

// Keeps a cursor on the route point each car has reached and uses it to order the racers and
// detect driving the wrong way. The wrong-way check is the driver: from heading and velocity it
// steps the racer's route cursor back or forward, and a step can move that racer in the ranking.
// Point distances fall as a car advances and jump up at the start line, so a smaller distance
// means further ahead, and both walks rely on that jump. Crossing the line is a separate step on
// the same cursor. Ranking array and stored positions are changed together, so each can be looked
// up from the other.
int32_t g_bWrongWaySound = 0;

namespace {

// One unit in 16.16 fixed point; distance limits below are multiples of it.
constexpr int32_t k_lOne = 1 << 16;
constexpr int32_t k_lWrongWayDot = -45875;   // -0.7

int64_t fn_llManhattan(const tdstVector3D& P, const tdstRoutePoint* p)
{
    // Height is ignored, and the 64-bit widening keeps differences between far-apart 16.16
    // coordinates from overflowing.
    return std::llabs(int64_t(P.x) - p->stPosition.x) + std::llabs(int64_t(P.y) - p->stPosition.y);
}

bool fn_bWheelOnGround(const tdstJoueur* J)
{
    if (!J->p_stCar) return false;
    // One touching wheel out of the first four is enough; a participant without a car counts as
    // airborne.
    for (int32_t w = 0; w < 4; ++w)
        if (J->p_stCar->stDynamics.a_stWheel[w].bContact) return true;
    return false;
}

tdstRoutePoint* fn_p_stPointBefore(const tdstRouteCursor& c)
{
    // Steps a copy, so the caller's cursor stays where it is.
    tdstRouteCursor st = c;
    fn_vStepRouteCursorBack(&st);
    return st.p_stPoint;
}

// Followed by the first camera, or by the second in split screen.
bool fn_bWatched(int32_t lRacer)
{
    return g_a_stCameras[0].lFollowedCar == lRacer || (fn_bSplitScreen() && g_a_stCameras[1].lFollowedCar == lRacer);
}

// The block's branch bits (shortcut branches start or end on it).
constexpr uint8_t k_ucBranchBits = 0x60;

// The branch choice stays when the new block links to another trajectory
// and it and its link belong to the same branch as the old block.
bool fn_bKeepsBranchChoice(const tdstRouteBlock* p_stOld, const tdstRouteBlock* p_stNew)
{
    if (!p_stOld || !p_stNew || !p_stNew->p_stAlternative) return false;
    const uint8_t ucNew = p_stNew->ucKind & k_ucBranchBits;
    // The old block needs some branch bit set, while the equality is between the new block and its
    // alternative: 0x20 against 0x20 keeps the choice, 0x20 against 0x40 drops it.
    return (p_stOld->ucKind & k_ucBranchBits) && ucNew && ucNew == (p_stNew->p_stAlternative->ucKind & k_ucBranchBits);
}

bool fn_bLastPointOfRoute(const tdstRouteCursor& c, int32_t lRoute)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return false;
    const tdstRoute& R = g_a_stRoutes[lRoute];
    return R.p_stBlocks && R.lNbBlocks > 0 && c.p_stPoint == R.p_stBlocks[R.lNbBlocks - 1].p_stLast;
}

// Squared planar distance in 16.16 units (from 24.8 differences); above
// INT32_MAX it no longer fits the 16.16 value the walk compares.
int64_t fn_llPlanarDistance2(const tdstVector3D& a, const tdstVector3D& b)
{
    // Dropping 8 bits first makes the squares land in 16.16: a difference of 3.0 becomes 768, and
    // 768 * 768 = 589824, which is 9.0.
    const int64_t dx = (int64_t(a.x) - b.x) >> 8, dy = (int64_t(a.y) - b.y) >> 8;
    return dx * dx + dy * dy;
}

// An index out of range gives null, which callers must test before use.
tdstJoueur* fn_p_stPlayer(int32_t lRacer) { return lRacer >= 0 && lRacer < k_lMaxCars ? &g_a_stJoueurs[lRacer] : nullptr; }

void fn_vSwap(int32_t a, int32_t b)
{
    // The order array and each racer's own position mirror one another; updating one without the
    // other would break the walks, which start from the stored position.
    std::swap(g_a_p_stRanking.a_p_stOrder[a], g_a_p_stRanking.a_p_stOrder[b]);
    g_a_p_stRanking.a_p_stOrder[a]->lOnRoadPosition = a;
    g_a_p_stRanking.a_p_stOrder[b]->lOnRoadPosition = b;
}

// R ahead of Q by laps and checkpoints, or on the road.
bool fn_bRacerAhead(const tdstRaceProgress& R, const tdstRaceProgress& Q)
{
    // Laps decide first, then the checkpoint, and the road comparison is reached only when both
    // are equal.
    if (R.lLaps != Q.lLaps) return R.lLaps > Q.lLaps;
    if (R.lLastCheckpoint != Q.lLastCheckpoint) return R.lLastCheckpoint > Q.lLastCheckpoint;
    return fn_bIsAheadOnRoad(R.lIndex, Q.lIndex);
}

// The walk stops at a racer R cannot pass: one more lap, or a later
// checkpoint in the same lap.
bool fn_bBlocks(const tdstRaceProgress& R, const tdstRaceProgress& Q)
{
    return R.lLaps < Q.lLaps || (R.lLaps == Q.lLaps && Q.lLastCheckpoint > R.lLastCheckpoint);
}

} // namespace

int32_t fn_lViewportFollowedRacer(int32_t lViewport)
{
    return lViewport == 0 || lViewport == 1 ? g_a_stCameras[lViewport].lFollowedCar : -1;
}

bool fn_bStepCursorForward(tdstJoueur* J, tdstRouteCursor* p_stCursor, const tdstVector3D& P)
{
    if (!g_bRoutesLoaded || !J || !p_stCursor->p_stPoint) return false;
    // The index comes from pointer subtraction, so J must point into the global player array.
    const int32_t lRacer = int32_t(J - g_a_stJoueurs);
    const tdstRouteCursor stOld = *p_stCursor;
    const bool bMain = J->lRouteIndex >= 0 && J->lRouteIndex < k_lFirstShortcut;
    // An exact match: a human who also carries another flag, such as remote, takes the non-human
    // path.
    const bool bHuman = J->ulFlags == k_ulParticipantHuman;
    bool bMoved = false;
    if (bHuman && fn_llManhattan(P, stOld.p_stPoint) > 60 * int64_t(k_lOne) && J->stProgressCursor.p_stPoint &&
        J->stProgressCursor.p_stPoint->uwDistance >= 200 && J->lRouteIndex >= 0 && J->lRouteIndex < k_lMaxRoutes) {
        // Far from its cursor (put back, or cut across): seated afresh.
        const tdstRoute& R = g_a_stRoutes[J->lRouteIndex];
        if (fn_lFindNearestRoutePoint(P, p_stCursor, R.p_stBlocks, R.lNbBlocks)) {
            const tdstRoutePoint* p_stBefore = fn_p_stPointBefore(*p_stCursor);
            // A new seat counts as movement only if the point behind it has a larger distance; a
            // smaller one means the start line lies between them.
            bMoved = p_stCursor->p_stPoint != stOld.p_stPoint && p_stBefore &&
                     p_stBefore->uwDistance > p_stCursor->p_stPoint->uwDistance;
        }
    } else {
        const bool bShortcut = J->lRouteIndex >= k_lFirstShortcut;
        tdstRouteCursor st = stOld;
        int64_t llPrevious = fn_llManhattan(P, st.p_stPoint);
        // The walk stops on the first point the car has not reached; the
        // cursor stays one point before it.
        for (int32_t lSteps = 0; lSteps < 4096; ++lSteps) {
            tdstRouteCursor stNext = st;
            fn_vStepRouteCursor(&stNext);
            if (stNext.p_stPoint == st.p_stPoint || !stNext.p_stPoint) break;
            const int64_t llD = fn_llManhattan(P, stNext.p_stPoint);
            // Points within 3 units are accepted even when they are farther than the last one.
            // Beyond that, distances of 10, 6, 8 stop at the 8 and leave the cursor on the 6.
            if (llD > 3 * int64_t(k_lOne) && llD > llPrevious) break;
            // Distances fall along the way, so one not below the starting point's means the line
            // was crossed: from 2 the walk may take 1 and 0 but not 900.
            if (stNext.p_stPoint->uwDistance >= stOld.p_stPoint->uwDistance) break;   // the start line
            // The cursor is held short of a shortcut's last point.
            if (bShortcut && fn_bLastPointOfRoute(stNext, J->lRouteIndex)) break;
            st = stNext;
            llPrevious = llD;
        }
        bMoved = st.p_stPoint != stOld.p_stPoint;
        // The progress cursor trails by taking the old position, on a main route with a wheel
        // down. A human needs the old point within 20 units, moved or not; others need to have
        // moved.
        if (bMain && fn_bWheelOnGround(J) &&
            (bHuman ? fn_llManhattan(P, stOld.p_stPoint) <= 20 * int64_t(k_lOne) : bMoved))
            J->stProgressCursor = stOld;
        *p_stCursor = st;
        if (bHuman) {
            // Never left on the first point after the start line.
            tdstRouteCursor stBack = *p_stCursor;
            fn_vStepRouteCursorBack(&stBack);
            if (stBack.p_stPoint && stBack.p_stPoint != p_stCursor->p_stPoint &&
                stBack.p_stPoint->uwDistance < p_stCursor->p_stPoint->uwDistance)
                *p_stCursor = stBack;
            // Worked out again because the step back may have undone the walk.
            bMoved = p_stCursor->p_stPoint != stOld.p_stPoint;
        }
    }
    // Entering another block reopens the AI driver's branch decision unless the branch choice
    // carries over.
    if (p_stCursor->p_stBlock != stOld.p_stBlock && J->p_stAIDriver &&
        !fn_bKeepsBranchChoice(stOld.p_stBlock, p_stCursor->p_stBlock))
        J->p_stAIDriver->bBranchDecided = 0;
    // The order is left alone when the old point is within 49 of the line. A watched car is
    // compared even without a cursor move, since its ranking can depend on its exact position
    // between points.
    if (stOld.p_stPoint->uwDistance > 49 && (bMoved || fn_bWatched(lRacer))) fn_vRaceOrderMoveUp(lRacer);
    return bMoved;
}

// The wanted distance is squared, in 16.16, and J must have a car. The walk starts from a copy of
// the route cursor, so only the look-ahead cursor changes.
const tdstVector3D* fn_p_stLookAhead(tdstJoueur* J, tdfn_vStepCursor pfnStep, int64_t llDistance2)
{
    tdstRouteCursor st = J->stRouteCursor;
    const tdstVector3D& stCar = J->p_stCar->stDynamics.stPosition;
    const bool bShortcut = J->lRouteIndex >= k_lFirstShortcut;
    int64_t llReached = st.p_stPoint ? fn_llPlanarDistance2(stCar, st.p_stPoint->stPosition) : 0;
    tdstRouteCursor stPrevious = st;
    for (int32_t i = 0; st.p_stPoint && i < 4096; ++i) {
        if (llReached >= llDistance2 || llReached > INT32_MAX) break;
        if (bShortcut && fn_bLastPointOfRoute(st, J->lRouteIndex)) break;
        stPrevious = st;
        pfnStep(&st);
        if (st.p_stPoint == stPrevious.p_stPoint) break;
        llReached = fn_llPlanarDistance2(stCar, st.p_stPoint->stPosition);
    }
    J->stLookAheadCursor = st;
    // Without a route point the car's own position is returned, so the result is not null.
    if (!st.p_stPoint) return &stCar;
    // The AI target is written only for a forward walk with an AI driver; otherwise it keeps its
    // former value.
    if (pfnStep != fn_vStepRouteCursor || !J->p_stAIDriver) return &st.p_stPoint->stPosition;
    // Pulled back along the previous point's direction onto the wanted
    // distance.
    const int32_t lOver = int32_t(fn_llISqrt(std::min<int64_t>(llReached, INT32_MAX) << 16) -
                                  fn_llISqrt(std::clamp<int64_t>(llDistance2, 0, INT32_MAX) << 16));
    const tdstVector3D& D = stPrevious.p_stPoint->stDirection;
    tdstVector3D& T = J->p_stAIDriver->stTarget;
    T = st.p_stPoint->stPosition;
    // The overshoot is the difference of the two square roots: reached 144.0 against wanted 100.0
    // gives 12 - 10 = 2 units to pull back. If the first point was already far enough there is no
    // previous point, and the target stays on it.
    if (lOver > 0 && stPrevious.p_stPoint != st.p_stPoint) {
        T.x -= fn_lFixMul(D.x, lOver);
        T.y -= fn_lFixMul(D.y, lOver);
        T.z -= fn_lFixMul(D.z, lOver);
    }
    // The caller gets the unadjusted route point; the pulled-back position is in the driver's
    // target.
    return &st.p_stPoint->stPosition;
}

bool fn_bStepCursorBackward(tdstJoueur* J, tdstRouteCursor* p_stCursor, const tdstVector3D& P)
{
    if (!g_bRoutesLoaded || !J || !p_stCursor->p_stPoint) return false;
    const tdstRouteCursor stOld = *p_stCursor;
    const bool bShortcut = J->lRouteIndex >= k_lFirstShortcut;
    tdstRouteCursor st = *p_stCursor;
    bool bMoved = false;
    for (int32_t lSteps = 0; lSteps < 4096; ++lSteps) {
        // A shortcut's first point has nothing before it, so the cursor cannot back out of the
        // branch.
        if (bShortcut && st.p_stBlock && st.p_stPoint == st.p_stBlock->p_stFirst && !st.p_stBlock->p_stPrevious) break;
        tdstRouteCursor stBack = st;
        fn_vStepRouteCursorBack(&stBack);
        if (stBack.p_stPoint == st.p_stPoint || !stBack.p_stPoint) break;
        const int64_t dBack = fn_llManhattan(P, stBack.p_stPoint);
        // Goes on while the point behind is within 3 units or nearer than the current one, the
        // mirror of the forward rule.
        if (!(dBack < 3 * int64_t(k_lOne) || dBack < fn_llManhattan(P, st.p_stPoint))) break;
        st = stBack;
        bMoved = true;
    }
    // Without a step, the progress cursor, branch decision and order stay untouched.
    if (!bMoved) return false;
    if (!bShortcut) {
        const tdstRoute& R = g_a_stRoutes[J->lRouteIndex];
        // The progress cursor follows backwards only when it is less than 60 from the new point
        // along the route and a wheel is down.
        if (J->stProgressCursor.p_stPoint &&
            fn_lWrappedIndexDistance(J->stProgressCursor.p_stPoint->uwDistance, st.p_stPoint->uwDistance, R.uwLength) < 60 &&
            fn_bWheelOnGround(J))
            J->stProgressCursor = stOld;
        if (J->p_stAIDriver) J->p_stAIDriver->bBranchDecided = 0;
    }
    *p_stCursor = st;
    fn_vRaceOrderMoveDown(int32_t(J - g_a_stJoueurs));
    return true;
}

// Carries the route cursor over the line, which the forward walk refuses to do. Only the forward
// crossing then renews the racer's place in the order.
void fn_vOnRoadStartLine(int32_t lRacer, bool bForward)
{
    tdstJoueur* J = fn_p_stPlayer(lRacer);
    if (!g_bRoutesLoaded || !J || !J->stRouteCursor.p_stPoint || J->lRouteIndex < 0 || J->lRouteIndex >= k_lMaxRoutes) return;
    tdstRouteCursor& c = J->stRouteCursor;
    const tdstRoute& R = g_a_stRoutes[J->lRouteIndex];
    const int32_t lIndex = c.p_stPoint->uwDistance;
    if (bForward) {
        if (lIndex >= 1000) return;
        // Steps until the distance rises above the starting one: from 3 it passes 2, 1 and 0 and
        // stops on the high value beyond the line. The point count bounds the loop.
        for (int32_t i = 0; i < R.lNbPoints && c.p_stPoint->uwDistance <= lIndex; ++i) {
            const tdstRoutePoint* p_stOld = c.p_stPoint;
            fn_vStepRouteCursor(&c);
            if (c.p_stPoint == p_stOld) break;
        }
        fn_vRaceOrderMoveUp(lRacer);
    } else {
        if (std::abs(int32_t(R.uwLength) - lIndex) > 500) return;
        // On a 900-long route, a cursor at 898 steps back through 899 to 0, which is below half
        // the length and so lies before the line.
        for (int32_t i = 0; i < R.lNbPoints && c.p_stPoint->uwDistance > R.uwLength / 2; ++i) {
            const tdstRoutePoint* p_stOld = c.p_stPoint;
            fn_vStepRouteCursorBack(&c);
            if (c.p_stPoint == p_stOld) break;
        }
    }
}

bool fn_bIsAheadOnRoad(int32_t lR, int32_t lQ)
{
    const tdstJoueur* R = fn_p_stPlayer(lR);
    const tdstJoueur* Q = fn_p_stPlayer(lQ);
    if (!R || !Q || !R->stRouteCursor.p_stPoint || !Q->stRouteCursor.p_stPoint) return false;
    // Both points are converted to main-route distances, so a car on a shortcut can be compared
    // with one on the main route.
    const int32_t dR = fn_lMainDistanceOf(R->stRouteCursor.p_stPoint);
    const int32_t dQ = fn_lMainDistanceOf(Q->stRouteCursor.p_stPoint);
    // Equal distances put neither racer ahead. In network play, both distances must also lie
    // within the first route's length.
    auto ByIndex = [&] {
        if (g_stGameMode.bNetwork) return dR <= g_a_stRoutes[0].uwLength && dQ <= g_a_stRoutes[0].uwLength && dQ - dR >= 1;
        return dR < dQ;
    };
    // Positions decide only for a close pair with at least one watched car; a difference of 200
    // still qualifies, 201 does not.
    if ((!fn_bWatched(lR) && !fn_bWatched(lQ)) || std::abs(dR - dQ) >= 201 || !R->p_stCar || !Q->p_stCar) return ByIndex();
    const tdstVector3D& PR = R->p_stCar->stDynamics.stPosition;
    const tdstVector3D& PQ = Q->p_stCar->stDynamics.stPosition;
    const int64_t dx = int64_t(PR.x) - PQ.x, dy = int64_t(PR.y) - PQ.y;
    if (std::llabs(dx) + std::llabs(dy) > 60 * int64_t(k_lOne)) return ByIndex();
    const tdstVector3D& DR = R->stRouteCursor.p_stPoint->stDirection;
    const tdstVector3D& DQ = Q->stRouteCursor.p_stPoint->stDirection;
    if (((int64_t(DR.x) * DQ.x + int64_t(DR.y) * DQ.y) >> 16) < 1) return false;   // pointing apart
    // Projects the offset from Q to R onto R's route direction; a positive result puts R in front.
    return int64_t(DR.x) * dx + int64_t(DR.y) * dy > 0;
}

// Expects the rest of the order to be sorted by laps and checkpoints, as it stops at the first
// racer that blocks.
void fn_vRaceOrderMoveUp(int32_t lRacer)
{
    if (lRacer < 0 || lRacer >= k_lProgressRacers) return;
    tdstRaceProgress& R = g_a_stRaceProgress[lRacer];
    int32_t k = R.lOnRoadPosition;
    for (int32_t i = k - 1; i >= 0 && k < g_a_p_stRanking.lNbRacers; --i) {
        tdstRaceProgress* Q = g_a_p_stRanking.a_p_stOrder[i];
        if (!Q || fn_bBlocks(R, *Q)) break;
        // A racer neither passed nor blocking is skipped and the scan goes on, so a swap can span
        // places: from 4, failing against 3 but beating 2, R trades with 2.
        if (fn_bRacerAhead(R, *Q)) {
            fn_vSwap(i, k);
            k = i;
        }
    }
}

void fn_vRaceOrderMoveDown(int32_t lRacer)
{
    if (lRacer < 0 || lRacer >= k_lProgressRacers) return;
    tdstRaceProgress& R = g_a_stRaceProgress[lRacer];
    int32_t k = R.lOnRoadPosition;
    for (int32_t i = k + 1; i < g_a_p_stRanking.lNbRacers && k >= 0; ++i) {
        tdstRaceProgress* B = g_a_p_stRanking.a_p_stOrder[i];
        // Roles are reversed here: the walk ends at a racer behind who has fewer laps or an
        // earlier checkpoint and so cannot have passed R.
        if (!B || fn_bBlocks(*B, R)) break;
        if (fn_bRacerAhead(*B, R)) {
            fn_vSwap(k, i);
            k = i;
        }
    }
}

int32_t fn_lRacerAtNextPosition(int32_t k)
{
    const int32_t n = g_a_p_stRanking.lNbRacers;
    // Wraps past the last place: with 4 racers, position 3 leads to 0. If no racer holds the
    // wanted place, the result is racer 0.
    const int32_t lWanted = k + 1 == n ? 0 : k + 1;
    for (int32_t i = 0; i < n; ++i)
        if (g_a_stRaceProgress[i].lOnRoadPosition == lWanted) return i;
    return 0;
}

int32_t fn_lRacerAtPreviousPosition(int32_t k)
{
    const int32_t n = g_a_p_stRanking.lNbRacers;
    // Wraps the other way: with 4 racers, position 0 leads to 3.
    const int32_t lWanted = k == 0 ? n - 1 : k - 1;
    for (int32_t i = 0; i < n; ++i)
        if (g_a_stRaceProgress[i].lOnRoadPosition == lWanted) return i;
    return 0;
}

int32_t fn_lGetRacerPosition(int32_t lRacer)
{
    // An invalid racer also yields 0, which is the leader's position, so the result alone does not
    // show the error.
    return lRacer >= 0 && lRacer < k_lProgressRacers ? g_a_stRaceProgress[lRacer].lOnRoadPosition : 0;
}

void fn_vCheckWrongWay(int32_t lRacer)
{
    auto SetSound = [](int32_t bOn) {
        // The warning or the music is asked for only when the warning changes.
        if (g_bWrongWaySound == bOn) return;
        g_bWrongWaySound = bOn;
        // The flag changes even with music off, so turning music back on does not by itself
        // request the track.
        if (!fn_bMusicOff()) fn_bRequestTrackSound(bOn ? TRACK_SOUND_WRONG_WAY : TRACK_SOUND_GLOBAL);
    };
    if (fn_bRaceEndBegun()) {
        // Cleared directly, so no track is requested once the race end has begun.
        g_bWrongWaySound = 0;
        return;
    }
    tdstJoueur* J = fn_p_stPlayer(lRacer);
    if (!g_stGameMode.bWrongWayOption || !J || !J->p_stCar) return;
    // A count of -1 switches the check off for this racer: the warning ends and the cursor is not
    // stepped.
    if (J->lWrongWay == -1) {
        SetSound(0);
        return;
    }
    if (!g_bRoutesLoaded || !J->stRouteCursor.p_stPoint) return;
    const tdstVector3D& D = J->stRouteCursor.p_stPoint->stDirection;
    const tdstVector3D stForward = {J->p_stCar->stOrientation.at(0, 0), J->p_stCar->stOrientation.at(0, 1), J->p_stCar->stOrientation.at(0, 2)};
    tdstVector3D stVelocity = J->p_stCar->stDynamics.stVelocity;
    fn_lNormalizeVector(stVelocity);
    // Heading and travel must both point over about 134 degrees from the route direction.
    // Reversing while facing along the route, or spinning while still moving forward, raises no
    // warning.
    const bool bWrong = fn_lDotProduct(stForward, D) < k_lWrongWayDot && fn_lDotProduct(stVelocity, D) < k_lWrongWayDot;
    const tdstVector3D& P = J->p_stCar->stDynamics.stPosition;
    if (bWrong) {
        if (fn_bStepCursorBackward(J, &J->stRouteCursor, P)) {
            J->p_stLastPassedPoint = J->stRouteCursor.p_stPoint;
            // Counts backward cursor moves, not calls, so it can stay at 0 while the warning is
            // already on.
            ++J->lWrongWay;
        }
        SetSound(1);
    } else {
        SetSound(0);
        if (J->lWrongWay > 0) J->lWrongWay = 0;
        // Normal driving advances the route cursor here, so leaving this function early also
        // leaves the racer's cursor where it was.
        if (fn_bStepCursorForward(J, &J->stRouteCursor, P)) J->p_stLastPassedPoint = J->stRouteCursor.p_stPoint;
    }
}
