// race/ai/recovery.cpp — stuck detection and the recovery legs.
#include "recovery.h"
#include "ai_internal.h"
#include "curves.h"
#include "sectors.h"

#include "dynamics.h"
#include "frametime.h"
#include "cursors.h"

namespace {

// The still-step distance, 0.1, is the movement of one base physics step
// (1/60 s) at 6.0. A shorter step (a frame rate above 60) moves a car at
// that speed in proportion: it counts as moving at every frame rate.
constexpr int32_t k_lStillDistance = 0x199A, k_lBaseStep = 1092;

int32_t fn_lStillDistance(int32_t lStep)
{
    if (lStep <= 0 || lStep >= k_lBaseStep) return k_lStillDistance;
    return int32_t(int64_t(k_lStillDistance) * lStep / k_lBaseStep);
}

// A car gathering speed the way it is driven (at least 1.0 per second,
// forward, or backward with the reverse wanted) is on its way, however slow
// it still is: from rest (after a reset, or a reverse leg that left it
// rolling backward) no car reaches the still speed within the 50 steps, and
// counting those steps would send it back into the recovery legs for good.
// A car pinned against a wall or a car does not gather speed.
constexpr int32_t k_lGatheringAccel = 0x10000;

bool fn_bGatheringSpeed(const tdstJoueur* p_stPlayer, const tdstCarDynamics& st)
{
    int32_t lAccel = fn_lDotProduct(st.stSmoothedAccel, st.stAxisX);
    if (p_stPlayer->ulDriveFlags & k_ulDriveReverseWanted) lAccel = -lAccel;
    return lAccel >= k_lGatheringAccel;
}

// The pull of wheels against a wall reads as acceleration too: a car below
// the still distance at every step for this long is stuck however it
// pulls. From rest a car is past the still speed well within it.
constexpr int32_t k_lSlowLimit = 5 << 16;

// Times the run of steps below the still distance; true once it is overdue.
bool fn_bSlowTooLong(tdstAIDriver* p_stAI, bool bMoving, int32_t lStep)
{
    if (bMoving) p_stAI->lSlowTime = 0;
    else if (lStep > 0 && p_stAI->lSlowTime < k_lSlowLimit) p_stAI->lSlowTime += lStep;
    return p_stAI->lSlowTime >= k_lSlowLimit;
}

// Last resort: the car is put back at its progress cursor two points on.
void fn_vFullReset(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI)
{
    p_stPlayer->ulDriveFlags = 0;
    p_stAI->lRecoveryCount = 0;
    p_stAI->lRecoveryAttempts = 0;
    // A car that never moved on with a wheel down has no progress cursor; it
    // starts from its route cursor, else every reset would put it back on
    // the spot where it stuck.
    if (!p_stPlayer->stProgressCursor.p_stPoint) p_stPlayer->stProgressCursor = p_stPlayer->stRouteCursor;
    fn_vStepRouteCursor(&p_stPlayer->stProgressCursor);
    fn_vStepRouteCursor(&p_stPlayer->stProgressCursor);
    fn_vReplaceCarOnTrack(p_stPlayer->p_stCar);
}

void fn_vReseatCursor(tdstJoueur* p_stPlayer)
{
    const tdstVector3D& stPosition = fn_stAICarDynamics(p_stPlayer).stPosition;
    tdstRouteCursor st{};
    tdstRouteBlock* p_stHint = p_stPlayer->stRouteCursor.p_stBlock;
    fn_vSeatCursorNearBlock(&st, stPosition.x, stPosition.y, &p_stHint, p_stPlayer->lRouteIndex);
    if (!st.p_stPoint && !fn_bFindNearestRoutePoint(stPosition, &st, p_stPlayer->lRouteIndex)) return;
    fn_vStepRouteCursor(&st);
    p_stPlayer->stRouteCursor = st;
}

// A failed leg: another attempt, or the reset after the third.
void fn_vLegFailed(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI, uint32_t ulNext)
{
    if (p_stAI->lRecoveryAttempts > 2) {
        fn_vFullReset(p_stPlayer, p_stAI);
        return;
    }
    p_stPlayer->ulDriveFlags = ulNext;
    p_stAI->lRecoveryCount = 0;
    ++p_stAI->lRecoveryAttempts;
}

} // namespace

void fn_vAIUnstick(tdstJoueur* p_stPlayer, const tdstVector3D& stPrevious, const tdstVector3D& stCurrent, int32_t lStep)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    if (p_stPlayer->ulDriveFlags & (k_ulRecoverSteerBack | k_ulRecoverPrepareReverse)) p_stAI->lSlowTime = 0;
    if (p_stPlayer->ulDriveFlags & k_ulRecoverSteerBack) {
        if (p_stAI->lRecoveryAttempts > 2) fn_vFullReset(p_stPlayer, p_stAI);
        return;
    }
    if (p_stPlayer->ulDriveFlags & k_ulRecoverPrepareReverse) {
        if (p_stAI->lRecoveryCount < 15) {
            p_stPlayer->ulActiveActions = k_ulPedalCoast;
            ++p_stAI->lRecoveryCount;
            return;
        }
        p_stPlayer->ulDriveFlags = k_ulRecoverReverse;
        p_stPlayer->ulActiveActions = 3;
        p_stAI->stRecoveryStart = st.stPosition;
        tdstRouteCursor stBack{};
        if (fn_bFindNearestRoutePoint(st.stPosition, &stBack, p_stPlayer->lRouteIndex)) {
            for (int i = 0; i < 3; ++i) fn_vStepRouteCursorBack(&stBack);
            p_stAI->stRecoveryTarget = stBack.p_stPoint->stPosition;
        } else {
            p_stAI->stRecoveryTarget = st.stPosition;
        }
        ++p_stAI->lRecoveryCount;
        return;
    }
    // A car braking for the traffic it would cross waits, it is not stuck:
    // the recovery legs would only fight that brake until the car is put
    // back on the road.
    const bool bMoving =
        fn_lAIManhattan(stCurrent, stPrevious) >= fn_lStillDistance(lStep) || p_stAI->bHeldForTraffic;
    if (!fn_bSlowTooLong(p_stAI, bMoving, lStep)) {
        if (bMoving || fn_bGatheringSpeed(p_stPlayer, st)) {
            p_stAI->lRecoveryCount = 0;   // only still steps in a row count
            return;
        }
        if (p_stAI->lRecoveryCount < 50) ++p_stAI->lRecoveryCount;
        if (p_stAI->lRecoveryCount < 50) return;
    }
    p_stAI->lSlowTime = 0;
    p_stAI->lRecoveryCount = 0;
    p_stAI->stRecoveryStart = st.stPosition;
    const tdstRoutePoint* p = p_stPlayer->stRouteCursor.p_stPoint;
    const tdstVector3D stAside = fn_stAIScaled(st.stAxisY, p_stPlayer->lLateralOffset);
    const bool bAlong = p && fn_lDotProduct(st.stAxisX, p->stDirection) > 0;
    p_stAI->stRecoveryTarget = bAlong ? fn_stAISub(st.stPosition, stAside) : fn_stAIAdd(st.stPosition, stAside);
    p_stPlayer->ulDriveFlags |= k_ulRecoverSteerBack;
}

void fn_vAIRecoveryTarget(tdstJoueur* p_stPlayer, int32_t* p_lSteer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI || !(p_stPlayer->ulDriveFlags & k_ulRecoverSteerBack)) return;
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    ++p_stAI->lRecoveryCount;
    const int32_t dS = fn_lAIManhattan(st.a_stWheel[4].stAnchorWorld, p_stAI->stRecoveryStart);
    const bool bInTime = p_stAI->lRecoveryCount < 100;
    const auto fn_lSteer = [&] {
        return fn_lSteerTowardPoint(p_stAI->stRecoveryTarget, st.stPosition, st.stAxisX, st.stAxisY, st.lSteerLimit, false);
    };
    if (p_stPlayer->ulDriveFlags & k_ulDriveReverseWanted) {
        if (!bInTime) {
            fn_vLegFailed(p_stPlayer, p_stAI, 0);
        } else if (dS <= 3 * k_lAIOne) {
            *p_lSteer = fn_lSteer() >> 1;
        } else {
            p_stPlayer->ulDriveFlags = 0;
            p_stAI->lRecoveryCount = 0;
            ++p_stAI->lRecoveryAttempts;
            fn_vReseatCursor(p_stPlayer);
        }
        return;
    }
    if (!bInTime) {
        fn_vLegFailed(p_stPlayer, p_stAI, k_ulRecoverPrepareReverse);
    } else if (fn_lAIAbs(p_stPlayer->lLateralOffset) >= 2 * k_lAIOne) {
        *p_lSteer = fn_lSteer();
    } else if (dS > 2 * k_lAIOne) {
        p_stPlayer->ulDriveFlags = 0;
        p_stAI->lRecoveryCount = 0;
        p_stAI->lRecoveryAttempts = 0;
        fn_vReseatCursor(p_stPlayer);
    } else {
        p_stPlayer->ulDriveFlags = k_ulRecoverPrepareReverse;
        p_stAI->lRecoveryCount = 0;
        ++p_stAI->lRecoveryAttempts;
    }
}

bool fn_bAIClearAhead(tdstJoueur* p_stPlayer, int32_t lDistance, bool bLeft)
{
    for (const tdstConeEntry* E = g_a_stConeEntries; E->p_stPlayer; ++E)
        if ((E->ulFlags & k_ucConeAhead) && (E->ulFlags & k_ucConeNear) && E->lForward < lDistance) return false;
    return (bLeft ? p_stPlayer->lRoomLeft : p_stPlayer->lRoomRight) > 0;
}

bool fn_bAIClearBehind(tdstJoueur* p_stPlayer)
{
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    int32_t lBrake = fn_lAIBrakeCurve(p_stPlayer, st.lSpeed, st.lRating, g_lCurveGripWeight);
    if (lBrake < 8 * k_lAIOne) lBrake = 8 * k_lAIOne;
    for (const tdstConeEntry* E = g_a_stConeEntries; E->p_stPlayer; ++E)
        if ((E->ulFlags & k_ucConeBehind) && -E->lForward < lBrake && fn_lAIAbs(E->lLateral) < 0x20800) return false;
    return true;
}
