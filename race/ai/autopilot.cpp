// race/ai/autopilot.cpp — side target, rest check, take-out and freezes.
#include "autopilot.h"
#include "ai_internal.h"
#include "curves.h"

#include "carparams.h"
#include "options.h"
#include "cursors.h"
#include "damagemodel.h"
#include "laps.h"
#include "racenetnews.h"
#include "racesound.h"

namespace {

// Steers a car that has left the race to the roadside, brings it to rest and freezes it. The start
// call sets the autopilot bit; the side target then supplies a point to aim at and keeps its
// manoeuvre state in ulDriveFlags. The stop check brakes and, once the car rests, goes through the
// take-out to the parking function, which replaces the physics and secondary callbacks. Parking at
// the race end is a separate path that leaves those callbacks in place.
void fn_vNothing(tdstJoueur*) {}

} // namespace

void fn_vAIStartSideTarget(tdstJoueur* p_stPlayer)
{
    p_stPlayer->ulDriveFlags |= k_ulDriveAutopilot;
    fn_vRacerOut(p_stPlayer->p_stCar ? p_stPlayer->p_stCar->lCarIndex : int32_t(p_stPlayer - g_a_stJoueurs));
}

void fn_vAISideTarget(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut)
{
    tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    *p_stOut = st.stPosition;
    const tdstRouteCursor& stCursor = p_stPlayer->stRouteCursor;
    // Without a route position the target stays the car's own position.
    if (!stCursor.p_stBlock || !stCursor.p_stPoint) return;
    const int32_t lSpeed = st.lSpeed < 0 ? 0 : st.lSpeed;
    const int32_t b = fn_lAIBrakeCurve(p_stPlayer, lSpeed, st.lRating, g_lCurveGripWeight);
    uint32_t& ulFlags = p_stPlayer->ulDriveFlags;
    bool bForward = true;
    const int32_t lClass = (stCursor.p_stBlock->ucKind >> 1) & 3;
    const auto fn_vDriveOn = [&] {
        ulFlags = (ulFlags & ~(1u | 2u | 0x200u)) | 1u;
        st.ucGear = 1;
    };
    if (p_stPlayer->lRouteAlignment >= 0) {
        if (ulFlags & 0x200) fn_vDriveOn();
    } else if (lClass >= 2) {
        ulFlags &= ~0x400u;
    } else if (ulFlags & 0x400) {
        // The manoeuvre is already chosen. A reversing car faces backward yet moves along the
        // route, so the look-ahead runs forward for it.
        bForward = ulFlags & 0x200;
    } else {
        // Facing backward, the car drives on against the route while it is 20.0 or more from the
        // block's first point; nearer than that it reverses. Bit 0x400 then holds the choice.
        const int32_t D = fn_lAIManhattan(stCursor.p_stBlock->p_stFirst->stPosition, st.stPosition);
        if (D >= 20 * k_lAIOne) {
            bForward = false;
            if (ulFlags & 0x200) fn_vDriveOn();
        } else if (!(ulFlags & 0x200)) {
            ulFlags = (ulFlags & ~(0xFu | 0x200u)) | 2u | 0x200u;   // reverse, keeping the traffic command
        }
        ulFlags |= 0x400;
    }
    int32_t L = b >> 1;
    // The look-ahead takes a squared distance: 181 squared is 32761, just below the 32768 limit of
    // signed 16.16.
    if (L > 181 * k_lAIOne) L = 181 * k_lAIOne;
    const tdstVector3D Q = *fn_p_stLookAhead(p_stPlayer, bForward ? fn_vStepRouteCursor : fn_vStepRouteCursorBack,
                                          (int64_t(L) * L) >> 16);
    const tdstRoutePoint* p = p_stPlayer->stLookAheadCursor.p_stPoint ? p_stPlayer->stLookAheadCursor.p_stPoint
                                                                     : stCursor.p_stPoint;
    const tdstVector3D s = fn_stAISide(p->stDirection);
    // The bytes count quarter units: 4 becomes 1.0.
    const int32_t RL = int32_t(p->ucLeftRoad) << 14, RR = int32_t(p->ucRightRoad) << 14;
    const int32_t VL = int32_t(p->ucLeftVerge) << 14, VR = int32_t(p->ucRightVerge) << 14;
    const int32_t dL = VL - RL, dR = VR - RR;
    const int32_t o = p_stPlayer->lLateralOffset;
    const int32_t k6 = 6 * k_lAIOne;
    bool bLeft;
    // A car at least 1.0 to the left prefers the left verge if it is 6.0 wide, then the right one
    // if that is, then the side reaching further out.
    if (o >= k_lAIOne)
        bLeft = dL >= k6 ? true : dR >= k6 ? false : VL >= VR;
    else if (o > -k_lAIOne)
        bLeft = p_stPlayer->lRoomLeft < p_stPlayer->lRoomRight ? (dL >= k6 ? true : dR >= k6 ? false : VL >= VR) : !(dR >= k6);
    else
        bLeft = VR > k6 ? false : dL >= k6 ? true : VL >= VR;
    const int32_t lCross = p_stPlayer->lCrossWidth;
    bool bInside = p_stPlayer->a_ucRoadFlags[k_iOnRoad];
    // Off the road still counts as inside while the car's outer edge, plus about 0.3, lies within
    // the verge.
    if (!bInside) {
        if (o > 0)
            bInside = -(lCross + 2 * k_lAIOne) <= p_stPlayer->lRoomLeft && o + lCross / 2 + 0x4CCC <= VL;
        else
            bInside = -(lCross + 2 * k_lAIOne) <= p_stPlayer->lRoomRight && lCross / 2 - o + 0x4CCC <= VR;
    }
    const int32_t a = fn_lDotProduct(st.stAxisX, s);
    // Positive k lies left. With the road edge at 5.0 and the verge ending at 12.0, the target is
    // 11.0; with the verge ending at 9.0 it is 7.5, which is 1.5 short of the end.
    int32_t k;
    if (!bInside)
        k = o > 0 ? VL - 2 * k_lAIOne - 2 * a : -VR + 2 * k_lAIOne + 2 * a;
    else if (bLeft)
        k = dL > 0x64CCC ? RL + k6 : VL - 0x18000;
    else
        k = dR > 0x64CCC ? -RR - k6 : -VR + 0x18000;
    *p_stOut = fn_stAIAdd(Q, fn_stAIScaled(s, k));
}

void fn_vAIStopCheck(tdstJoueur* p_stPlayer)
{
    p_stPlayer->ulActiveActions = k_ulPedalFullBrake;
    tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    // Speeds below 1.0 count as rest, and contact on entry 4 postpones the take-out.
    if ((st.lSpeed >> 16) > 0 || st.a_stWheel[4].bContact) return;
    for (int w = 0; w < 4; ++w)
        if (!st.a_stWheel[w].bContact) return;
    // Stopped here because parking replaces the physics step.
    for (int w = 0; w < 4; ++w) st.a_stWheel[w].lSpinRate = 0;
    fn_vTakeCarOutOfRace(p_stPlayer);
}

void fn_vTakeCarOutOfRace(tdstJoueur* p_stPlayer)
{
    // A remote car is not parked locally; in a network game the message goes out for either kind.
    if (!(p_stPlayer->ulInitialFlags & k_ulParticipantRemote)) fn_vParkCarOutOfRace(p_stPlayer);
    if (g_stGameMode.bNetwork) fn_vPostNetAutopilot(p_stPlayer->p_stCar->lCarIndex, 0);
}

void fn_vParkCarOutOfRace(tdstJoueur* p_stPlayer)
{
    const int32_t lCar = p_stPlayer->p_stCar ? p_stPlayer->p_stCar->lCarIndex : int32_t(p_stPlayer - g_a_stJoueurs);
    fn_bRemoveEngineVoice(p_stPlayer);
    p_stPlayer->pfnPhysicsStep = fn_vEmptyPhysicsStep;
    p_stPlayer->ulLeftFlags |= 4;
    p_stPlayer->pfnSecondary = fn_vNothing;
    // Overwrites the whole word, so autopilot and manoeuvre bits end here.
    p_stPlayer->ulDriveFlags = k_ulDriveFinished;
    fn_vRacerOut(lCar);
}

void fn_vParkCarAtEnd(tdstJoueur* p_stPlayer)
{
    fn_bRemoveEngineVoice(p_stPlayer);
    p_stPlayer->ulLeftFlags |= 3;
    p_stPlayer->ulDriveFlags = k_ulDriveFinished;
    fn_vResetCarDamage(p_stPlayer);
    if (!p_stPlayer->p_stCar) return;
    for (int w = 0; w < 4; ++w) {
        // Wheels without a tyre keep their wear value.
        tdstWheelDynamics& stWheel = p_stPlayer->p_stCar->stDynamics.a_stWheel[w];
        if (stWheel.p_stTyre) stWheel.lTyreWear = stWheel.p_stTyre->a_lValue[2];
    }
}
