// race/car/dynamics/tyres.cpp — the wheel frames, the force that would stop each
// contact sliding in one step, the drive and brake torque forces, and the
// tyre model limiting them by load, grip, slip angle and slip ratio, with
// the skid and wheelspin flags, the tyre sounds of the watched car and the
// tyre wear.
#include "dynamics.h"
#include "dynamics_internal.h"
#include "forcefeedback.h"
#include "racesound.h"
#include "sndobj.h"
#include "dynconst.h"
#include "dynmath.h"
#include "carbhv.h"
#include "carsimu.h"
#include "racestart.h"
#include "camera.h"
#include "frametime.h"
#include "options.h"
#include "trackgeom.h"

#include <algorithm>
#include <cmath>

using namespace dyn;

namespace {

// The body axes turned about the up axis by an angle given by its sine and
// cosine.
void fn_vTurnedFrame(const tdstCarDynamics& D, int32_t c, int32_t s, tdstWheelDynamics& W)
{
    // The turn is c = cos, s = sin, so a positive angle swings the rolling axis X away from the
    // body's Y axis. At 90 degrees X becomes minus body Y, and Y becomes body X. The up axis is
    // copied, and contacts tilt it later in fn_vComputeWheelFrames.
    W.stFrameX = Sub(Scale(D.stAxisX, c), Scale(D.stAxisY, s));
    W.stFrameY = Add(Scale(D.stAxisX, s), Scale(D.stAxisY, c));
    W.stFrameZ = D.stAxisZ;
}

void fn_vSteeredFrame(const tdstCarDynamics& D, int32_t lAngle, tdstWheelDynamics& W)
{
    // An unsteered wheel takes the body axes exactly, with no rounding from the fixed-point
    // products.
    if (lAngle == 0) {
        W.stFrameX = D.stAxisX, W.stFrameY = D.stAxisY, W.stFrameZ = D.stAxisZ;
        return;
    }
    fn_vTurnedFrame(D, fn_lFixCos(lAngle), fn_lFixSin(lAngle), W);
}

// f(x) = 1.1875 - 0.9375 x: the lateral grip left at slip ratio x.
int32_t fn_lLateralLeft(int32_t x) { return Mul(x, -61439) + 77823; }

// Product of a force with a 16.16 factor kept in 32 bits.
int32_t fn_lScaleForce(int32_t lForce, int32_t lFactor)
{
    // The product is formed in 64 bits and clamped, so a large force with a factor above 1.0
    // saturates instead of changing sign.
    return (int32_t)std::clamp<int64_t>(((int64_t)lForce * lFactor) >> 16, INT32_MIN, INT32_MAX);
}

// What the steering effect needs from the front wheels: entry 0 is wheel 0, entry 1 is wheel 2.
// The defaults hold for a front wheel that leaves the tyre loop early: no load, no slip and a
// lateral factor of 1.0 (65536).
struct tdstSteeringFeedback {
    int32_t a_lSlip[2] = {0, 0};
    float a_fAngle[2] = {0.0f, 0.0f};
    int32_t a_lLoad[2] = {0, 0};
    int32_t a_lFactor[2] = {65536, 65536};
};

// Keeps one running sound per front wheel. The slot remembers the start event in force and the
// matching stop event, so requests go out on a change of surface or state. lSqueal is the highest
// level found so far in the caller's wheel loop.
void fn_vTyreSound(const tdstCar* p_stCar, int32_t k, int32_t lSqueal)
{
    const int32_t lCar = p_stCar->lCarIndex;
    // Only wheels 0 and 2 of the camera's car own sound slots. The index 2 - k below depends on
    // this, as it gives the other front wheel.
    if (lCar < 0 || lCar >= 22 || lCar != (int32_t)g_ucCurrentCameraCar || (k != 0 && k != 2)) return;
    const tdstJoueur* p_stPlayer = fn_p_stPlayerOfCar(p_stCar);
    tdstCarBehaviour* p_stB = p_stPlayer ? p_stPlayer->p_stCarBehaviour : nullptr;
    if (!p_stB) return;
    const tdstCarDynamics& D = p_stCar->stDynamics;
    const tdstWheelDynamics& W = D.a_stWheel[k];
    int32_t& lSlot = p_stB->a_lTyreSoundEvent[k];
    int32_t& lStop = p_stB->a_lTyreSoundStop[k];
    const int32_t lObject = SNDOBJ_CAR_PART | (lCar << 16) | k;
    const auto fn_vRequest = [&](int32_t lEvent) { fn_lPlayCarSoundIdIfAudible(lCar, lObject, g_lSndTypeCarEffect, lEvent); };
    // Sound needs ground, a surface record and a speed above 5.0. Otherwise the running event is
    // stopped and the slot emptied.
    if (W.bContact && W.p_stSurface && Length(W.stAnchorVelocity) > 5 * 65536) {
        int32_t iPair = 0;   // rolling
        // Spin of a rear wheel outranks squeal. The rear flags are read while the caller is still
        // in its wheel loop: wheel 1 has been updated when k is 2, but wheel 3 has not been
        // reached in either call.
        if ((D.a_stWheel[1].ucWheelFlags | D.a_stWheel[3].ucWheelFlags) & k_ucWheelFreeSpin)
            iPair = 2;
        else if (lSqueal) {
            iPair = 1;
            p_stB->ucSquealLevel = (uint8_t)lSqueal;
        }
        // Events lie in start and stop pairs: 0 and 1 for rolling, 2 and 3 for squeal, 4 and 5 for
        // spin.
        const int32_t lStart = W.p_stSurface->a_a_lEvents[2 * iPair][0];
        const int32_t lPairStop = W.p_stSurface->a_a_lEvents[2 * iPair + 1][0];
        // The old sound is stopped with its own stop event before lStop is overwritten, because a
        // new surface may have a different one.
        if (lStart != lSlot) {
            fn_vRequest(lStop);
            lStop = lPairStop;
            // When the other front wheel already plays this event, this one stays silent with an
            // empty slot. The empty slot differs from lStart, so the test is made again on the
            // next call and this wheel can take over once the other lets go.
            if (p_stB->a_lTyreSoundEvent[2 - k] == lStart)
                lSlot = 0, lStop = 0;
            else {
                fn_vRequest(lStart);
                lSlot = lStart;
            }
        }
    } else {
        fn_vRequest(lStop);
        lSlot = 0, lStop = 0;
    }
}

}   // namespace

// Gives each wheel a frame from the body axes, its steering angle and its damage, then tilts the
// frames of touching contacts to the ground. Wheels i and i + 2 form an axle.
void fn_vComputeWheelFrames(tdstJoueur* p_stPlayer)
{
    tdstCar* p_stCar = p_stPlayer->p_stCar;
    tdstCarDynamics& D = p_stCar->stDynamics;
    for (int i = 0; i < 2; ++i) {
        const int32_t L0 = fn_lWheelDamageLevel(p_stCar, i), L2 = fn_lWheelDamageLevel(p_stCar, i + 2);
        // With both wheels of the axle at damage level 1 or less, they share the angle of wheel i.
        // Once either is worse, each wheel is handled alone with its own angle.
        if (L0 <= 1 && L2 <= 1) {
            fn_vSteeredFrame(D, D.a_stWheel[i].lSteerAngle, D.a_stWheel[i]);
            fn_vSteeredFrame(D, D.a_stWheel[i].lSteerAngle, D.a_stWheel[i + 2]);
            continue;
        }
        for (int k : {i, i + 2}) {
            const int32_t L = fn_lWheelDamageLevel(p_stCar, k);
            if (L <= 1)
                fn_vSteeredFrame(D, D.a_stWheel[k].lSteerAngle, D.a_stWheel[k]);
            else if (L == 2) {
                // At level 2 the steering angle is replaced by a fixed toe angle, negative for
                // wheels 0 and 3 and positive for 1 and 2, so the wheels of one axle point
                // opposite ways. From level 3 the wheel just follows the body.
                const int32_t t = (k == 0 || k == 3) ? -k_lToeAngle : k_lToeAngle;
                fn_vSteeredFrame(D, t, D.a_stWheel[k]);
            } else
                fn_vSteeredFrame(D, 0, D.a_stWheel[k]);
        }
    }
    fn_vSteeredFrame(D, 0, D.a_stWheel[k_lBodyContact]);
    for (tdstWheelDynamics& W : D.a_stWheel) {
        if (!W.bContact) continue;
        // Removing the part of the normal along Y keeps the wheel's axle direction unchanged. X,
        // the cross product of Y and Z, is then at right angles to the ground normal, so the
        // rolling direction lies in the ground plane.
        tdstVector3D Z = Sub(W.stGroundNormal, Scale(W.stFrameY, Dot(W.stGroundNormal, W.stFrameY)));
        // The result is zero when the normal runs along the axle, as with a car on its side. It
        // cannot be normalised then, so the untilted frame stays.
        if (IsZero(Z)) continue;
        Normalize(Z);
        W.stFrameZ = Z;
        W.stFrameX = Cross(W.stFrameY, W.stFrameZ);
    }
}

// Finds the force that would cancel each contact's sliding velocity in one step, sharing the car's
// mass equally among the touching contacts. No friction limit is applied here;
// fn_vComputeTyreForces does that.
void fn_vComputeGripLimitForces(tdstCarDynamics* p_stDyn, tdstVector3D a_stOut[5], int32_t lStep)
{
    tdstCarDynamics& D = *p_stDyn;
    int32_t n = 0;
    for (const tdstWheelDynamics& W : D.a_stWheel) n += W.bContact ? 1 : 0;
    for (int k = 0; k < 5; ++k) a_stOut[k] = {};
    // No contact, or a step of no time: nothing to stop.
    if (n == 0 || lStep == 0) return;
    // The quotient q is mass / (step * n) as a plain integer. For mass 1000.0, a step of 0.01
    // (655) and four contacts it is 25013, so a sliding speed of 2.0 gives a force of about
    // -50026.
    const int64_t llDivisor = ((int64_t)lStep << 8) * n;
    const int64_t q = std::clamp<int64_t>(((int64_t)(D.lMass >> 8) << 16) / llDivisor, INT32_MIN, INT32_MAX);
    const tdstCar* p_stCar = fn_p_stCarOfDynamics(&D);
    const tdstJoueur* p_stPlayer = p_stCar ? fn_p_stPlayerOfCar(p_stCar) : nullptr;
    // Picks which sliding is resisted. With bSlip it is the slip of the tyre surface over the
    // ground, along and across the wheel. Without it only sideways motion is resisted, and the
    // wheel rolls freely along X.
    const bool bSlip = p_stPlayer && p_stPlayer->ulFlags == 1 && !(fn_ulStepActions() & k_ulActionHandbrake);
    for (int k = 0; k < 5; ++k) {
        const tdstWheelDynamics& W = D.a_stWheel[k];
        if (!W.bContact) continue;
        tdstVector3D u = W.stAnchorVelocity;
        if (bSlip) {
            // A wheel rolling without slip has a forward speed equal to spin rate times radius, so
            // this leaves nothing along X. The body contact does not spin and keeps its full
            // velocity.
            if (k < 4) u = Sub(u, Scale(W.stFrameX, Mul(W.lSpinRate, W.lRadius)));
            u = Sub(u, Scale(W.stGroundNormal, Dot(u, W.stGroundNormal)));
        } else {
            u = Sub(u, Scale(W.stGroundNormal, Dot(u, W.stGroundNormal)));
            u = Sub(u, Scale(W.stFrameX, Dot(u, W.stFrameX)));
        }
        a_stOut[k] = {(int32_t)((-q * u.x) >> 16), (int32_t)((-q * u.y) >> 16), (int32_t)((-q * u.z) >> 16)};
    }
}

// Adds torque over radius along the rolling axis to the forces already in a_stForce. A torque of
// 900 on a radius of 0.3 gives about 3000. Wheels in the air or without torque are left as they
// are.
void fn_vAddWheelTorqueForces(tdstCarDynamics* p_stDyn, tdstVector3D a_stForce[5], const int32_t a_lTorque[4], int32_t)
{
    tdstCarDynamics& D = *p_stDyn;
    for (int k = 0; k < 4; ++k) {
        const tdstWheelDynamics& W = D.a_stWheel[k];
        const int32_t T = a_lTorque[k];
        if (!W.bContact || T == 0) continue;
        // A 16.16 reciprocal gets coarser as the radius grows: at 32.0 it is only 2048. Larger
        // radii are therefore divided directly.
        const int32_t F = (W.lRadius >= -32 * 65536 && W.lRadius <= 32 * 65536) ? Mul(T, Inverse(W.lRadius))
                                                                                 : Div(T, W.lRadius);
        a_stForce[k] = Add(a_stForce[k], Times(F, W.stFrameX));
    }
}

// Returns 1 minus the smaller over the larger of ground speed and rim speed, so wheelspin and
// locking both run from 0 to 1. Ground speed 20 with rim speed 10 gives 0.5, and 10 with 40 gives
// 0.75. The sign carries a separate meaning, set below.
int32_t fn_lWheelSlipRatio(const tdstCarDynamics* p_stDyn, const tdstWheelDynamics* p_stWheel)
{
    const tdstCarDynamics& D = *p_stDyn;
    const tdstWheelDynamics& W = *p_stWheel;
    const int32_t u = std::abs(Dot(W.stAnchorVelocity, W.stFrameX));
    const int32_t w = Mul(std::abs(W.lSpinRate), W.lRadius);
    int32_t rho;
    if (u > w)
        rho = 65536 - Div(w, u);
    else
        rho = w == 0 ? 0 : 65536 - Div(u, w);
    const int32_t ratio = D.a_lGearRatio[D.ucGear < k_lGearSlots ? D.ucGear : 0];
    // A negative result marks a car moving faster than the top engine speed allows in this gear.
    // The shifts by 14 shrink the factors, and the unsigned products keep any overflow defined
    // before the signed comparison.
    if ((int32_t)((uint32_t)(D.lSpeed >> 14) * (uint32_t)ratio) >
        (int32_t)((uint32_t)(D.lMaxEngineSpeed >> 14) * (uint32_t)W.lRadius))
        rho = -rho;
    return rho;
}

// Grip factor over wear, in percent as 16.16: it rises from g0 to 1.0 at w1, holds until w2, then
// falls to g100 at 100. With w1 = 10 and g0 = 0.9, wear 5 gives 0.95. With w2 = 60 and g100 = 0.7,
// wear 80 gives 0.85.
int32_t fn_lTyreWearGrip(const tdstWheelDynamics* p_stWheel)
{
    const tdstWheelBlock* P = p_stWheel->p_stTyre;
    if (!P) return 65536;
    const int64_t w = p_stWheel->lTyreWear;
    const int64_t g0 = P->a_lValue[2], w1 = P->a_lValue[3], w2 = P->a_lValue[4], g100 = P->a_lValue[5];
    // The strict comparisons also guard the divisions: with wear at or above zero, this branch
    // needs w1 above zero, and the falling branch needs w2 below 100.
    if (w < w1) return (int32_t)(g0 + (w * (65536 - g0)) / w1);
    if (w < w2) return 65536;
    if (w < 100 * 65536) return (int32_t)(65536 - ((w - w2) * (65536 - g100)) / (100 * 65536 - w2));
    return (int32_t)g100;
}

// Wears all four tyres by the same amount, the rate of wheel 0's tyre times the step times the
// mean surface grip under the slipping wheels. With rate times step at 0.01 and two wheels
// slipping on grips 1.0 and 0.6, each tyre gains 0.008.
void fn_vUpdateTyreWear(tdstWheelDynamics* a_stWheels, int32_t lStep)
{
    if (g_bRaceSettling || !a_stWheels[0].p_stTyre) return;
    const int32_t lRate = Mul(a_stWheels[0].p_stTyre->a_lValue[1], lStep);
    int64_t llSum = 0;
    int32_t n = 0;
    for (int k = 0; k < 4; ++k) {
        const tdstWheelDynamics& W = a_stWheels[k];
        if (!W.bContact || !((W.ucWheelFlags & (k_ucWheelFreeSpin | k_ucWheelSkid)) || (W.ucSlideFlags & k_ucWheelSliding)))
            continue;
        llSum += fn_lSurfaceGrip(W);
        ++n;
    }
    // With no wheel slipping there is no wear, and no mean to divide for.
    if (n == 0) return;
    const int32_t m = (int32_t)(llSum / n);
    for (int k = 0; k < 4; ++k) {
        int32_t& lWear = a_stWheels[k].lTyreWear;
        if (lWear < 100 * 65536) lWear += Mul(lRate, m);
        if (lWear >= 100 * 65536) lWear = 100 * 65536;
    }
}

// On entry a_stForce holds the force wanted at each contact; on return, what the tyre can give.
// The wheel frames must be current, since the split into rolling and sideways parts uses them.
// Wheel flags persist between calls, so each path sets or clears them.
void fn_vComputeTyreForces(tdstCar* p_stCar, tdstVector3D a_stForce[5], const tdstVector3D a_stNormal[5],
                           const int32_t a_lBrake[4])
{
    tdstCarDynamics& D = p_stCar->stDynamics;
    const tdstJoueur* p_stPlayer = fn_p_stPlayerOfCar(p_stCar);
    const bool H = p_stPlayer && p_stPlayer->ulFlags == 1;
    const uint32_t ulActions = fn_ulStepActions();
    tdstSteeringFeedback stFeedback;
    int32_t lSqueal = 0;
    for (int k = 0; k < 5; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        tdstVector3D& A = a_stForce[k];
        const bool bBody = k == k_lBodyContact;
        const bool bFront = k == 0 || k == 2;
        const int iSide = k == 0 ? 0 : 1;
        const tdstVector3D& v = W.stAnchorVelocity;
        const tdstVector3D& n = W.stGroundNormal;
        // The single-pass loop lets the early cases break out and still reach the sound update
        // after it.
        do {
            if (!W.bContact) {
                A = {}, W.ucWheelFlags = W.ucSlideFlags = 0;
                break;
            }
            // From damage level 3 the wheel gives plain drag against its velocity, with no load or
            // grip limit. The body contact uses the same drag but goes on to be limited below.
            if (!bBody && fn_lWheelDamageLevel(p_stCar, k) >= 3) {
                A = Times(-100, v);
                W.ucWheelFlags = W.ucSlideFlags = 0;
                break;
            }
            if (bBody) A = Times(-100, v);
            // The load is the normal force along the ground normal less the wheel's own weight. At
            // zero or below nothing presses the tyre down, so it gives no force.
            const int32_t N = Dot(a_stNormal[k], n) - (W.lWeight >> 16);
            if (N <= 0) {
                A = {}, W.ucWheelFlags = W.ucSlideFlags = 0;
                break;
            }
            const tdstVector3D Xw = W.stFrameX;
            const tdstVector3D Lw = Cross(n, Xw);
            int32_t Flon = Dot(A, Xw), Flat = Dot(A, Lw);
            int32_t mu = fn_lSurfaceGrip(W);
            bool bChanged = false;
            const tdstWheelBlock* P = W.p_stTyre;
            const int32_t lMaxEntry = P ? (bFront ? P->lMaxCurve13 : P->lMaxCurve24) : 65536;
            int32_t lim, latLim;
            int32_t a = 0;   // slip sine; 0 on the slow path
            const int32_t lSpeedV = Length(v);
            // At a speed of about 0.92 or less the direction of travel is too uncertain for a slip
            // angle, so the limit uses the curve maximum instead. The slip sine stays 0, which
            // keeps the skid tests below from firing.
            if (bBody || lSpeedV <= 60000) {
                lim = Mul(N, mu);
                latLim = bBody ? 32768 : Mul(lim, lMaxEntry);
                // On ground with mu under about 0.76 the steering load is scaled by mu a second
                // time. A load of 3000 with mu 0.5 gives a limit of 1500 and a feedback load of
                // 750.
                if (bFront)
                    stFeedback.a_lSlip[iSide] = 0, stFeedback.a_fAngle[iSide] = 0.0f,
                    stFeedback.a_lLoad[iSide] = mu < 50000 ? Mul(lim, mu) : lim;
            } else {
                // Sideways speed over total speed is the sine of the slip angle. The angle is
                // taken as the sine itself when small, with a cubic term up to about 0.34, and
                // from asin beyond. Rounding can push the ratio past 1.0, where asin has no value,
                // so that case becomes a right angle.
                const int32_t r = Div(Dot(v, W.stFrameY), lSpeedV);
                a = std::abs(r);
                const float fr = (float)r / 65536.0f;
                float alpha;
                if (a < 11438)
                    alpha = fr;
                else if (a < 22000)
                    alpha = fr * (1.0f + fr * fr / 6.0f);
                else if (a <= 65536)
                    alpha = std::asin(fr);
                else
                    alpha = r < 0 ? -1.5707964f : 1.5707964f, a = 65536;
                const float fAbs = std::fabs(alpha);
                // Squeal starts at 7 degrees of slip on a front wheel and 5 on a rear one, both at
                // level 0. It reaches the cap of 126 at about 25 degrees in front but already at 7
                // behind.
                if (W.p_stSurface && W.p_stSurface->bSquealEvents) {
                    float s = 0.0f;
                    if (bFront && fAbs > 0.122173f)
                        s = fAbs * 401.07f - 49.0f;
                    else if (!bFront && !bBody && fAbs > 0.087266f)
                        s = fAbs * 3609.63f - 315.0f;
                    s = std::min(s, 126.0f);
                    if (s > 0.0f) lSqueal = std::max(lSqueal, (int32_t)(uint8_t)s);
                }
                if (g_stGameMode.eGameMode != GAMEMODE_TIMEATTACK) mu = Mul(mu, fn_lTyreWearGrip(&W));
                lim = Mul(N, mu);
                if (bFront)
                    stFeedback.a_lSlip[iSide] = a, stFeedback.a_fAngle[iSide] = fAbs,
                    stFeedback.a_lLoad[iSide] = mu < 50000 ? Mul(lim, mu) : lim;
                float c = 1.0f;
                if (P) {
                    // The sine selects the curve before or after the tyre's changeover point, with
                    // separate pairs for front and rear.
                    const tdstCarCurve& C = bFront ? (a < P->lSineEnd1 ? P->stCurve1 : P->stCurve3)
                                                   : (a < P->lSineEnd2 ? P->stCurve2 : P->stCurve4);
                    const float t = (alpha - C.fStart) * C.fScale * 0.9846153846f;
                    // The index stops at 62 so that entry i + 1 exists. The fraction is not
                    // clamped, so angles outside the table extend the line through its end
                    // entries, which can give a negative limit; hence the floor at zero below.
                    const int i = std::clamp((int)t, 0, 62);
                    const float f = t - (float)i;
                    c = (1.0f - f) * C.a_fEntry[i] + f * C.a_fEntry[i + 1];
                }
                latLim = (int32_t)((float)lim * c);
                if (latLim < 0) latLim = 0;
            }
            if (std::abs(Flat) > latLim) {
                // Exceeding the limit is not enough to count as sliding: the slip must also pass
                // about 10 degrees at the rear or 20 in front. The skid flag needs about 22
                // degrees on any contact.
                W.ucSlideFlags = (!bFront && !bBody) ? (a > 11500) : (a > 22800);
                if (a > 25000)
                    W.ucWheelFlags |= k_ucWheelSkid;
                else
                    W.ucWheelFlags &= ~k_ucWheelSkid;
                Flat = Flat < 0 ? -latLim : latLim;
                bChanged = true;
            } else {
                W.ucSlideFlags = 0;
                W.ucWheelFlags &= ~k_ucWheelSkid;
            }
            if (H && !bBody) {
                const int32_t gain = bFront ? D.lCamberGainFront : D.lCamberGainRear;
                int32_t x = Mul(W.lRadius - D.lCentreHeight - W.stAnchorLocal.z, gain) + D.a_lCamberOffset[k];
                // Folds the value back at -9.0, so the effect peaks there and then weakens: -12.0
                // becomes -6.0. At -56 per unit that is a side force of 336, with opposite signs
                // for wheels 0 and 1 and wheels 2 and 3.
                if (x <= -9 * 65536) x = -18 * 65536 - x;
                const int32_t t = Mul(-56, x);
                Flat += (k == 0 || k == 1) ? t : -t;
            }
            if (ulActions & k_ulActionHandbrake)
            {
                const tdstCarDriveState* p_stDrive = fn_p_stStepDriveState();
                const int32_t lGripFront = p_stDrive ? p_stDrive->lHandbrakeGripFront : 0;
                const int32_t lGripRear = p_stDrive ? p_stDrive->lHandbrakeGripRear : 0;
                Flat = fn_lScaleForce(Flat, (bFront || bBody) ? lGripFront : lGripRear);
            }
            // The rolling limit is a quarter above the peak grip: 4000 becomes 5000. It is tested
            // apart from the sideways limit, so the two only affect each other through the spin
            // handling below.
            int32_t lonLim = bBody ? lim >> 1 : Mul(lim, lMaxEntry);
            lonLim += lonLim >> 2;
            if (std::abs(Flon) > lonLim) {
                // The spin flag is set only if the excess force acts the same way as the wheel's
                // entry in a_lBrake. If it does not, an earlier flag stays until the force is back
                // within the limit.
                if (H && !bBody && a_lBrake[k] != 0 && ((a_lBrake[k] < 0) == (Flon < 0)))
                    W.ucWheelFlags |= k_ucWheelFreeSpin;
                Flon = Flon < 0 ? -lonLim : lonLim;
                bChanged = true;
            } else
                W.ucWheelFlags &= ~k_ucWheelFreeSpin;
            if (W.ucWheelFlags & k_ucWheelFreeSpin) {
                const int32_t rho = fn_lWheelSlipRatio(&D, &W);
                if (std::abs(rho) > 32768) W.ucSlideFlags |= k_ucWheelSliding;
                const int32_t lAbsSpeed = std::abs(D.lSpeed);
                // Beyond a slip ratio of 0.2 the rolling force is scaled by 1.025 - 0.125 rho,
                // from 1.0 at 0.2 to 0.9 at 1.0. The sideways factor also starts at 1.0 but drops
                // to 0.25.
                if (rho > 13107) {
                    Flon = fn_lScaleForce(Flon, Mul(rho, -8192) + 67174);
                    const int32_t f = fn_lLateralLeft(rho);
                    // A wheel that hardly turns loses side grip by the full factor, whatever the
                    // car's speed. For one still turning, the loss fades out as the car nears
                    // 6.94: with f = 0.25 and half that speed the factor is 0.625.
                    if (std::abs(W.lSpinRate) < 11438) {
                        Flat = fn_lScaleForce(Flat, f);
                        W.ucWheelFlags |= k_ucWheelSkid;
                        if (bFront) stFeedback.a_lFactor[iSide] = f;
                    } else if (lAbsSpeed < 455081) {
                        const int32_t lFade = (int32_t)(((int64_t)(65536 - f) * lAbsSpeed) / 455081);
                        Flat = fn_lScaleForce(Flat, f + lFade);
                        W.ucWheelFlags |= k_ucWheelSkid;
                    } else if (Flon > 0)
                        W.ucWheelFlags |= k_ucWheelSkid;
                } else if (rho < 0) {
                    if (-rho > 13107 && std::abs(W.lSpinRate) < 11438) {
                        const int32_t f = fn_lLateralLeft(-rho);
                        Flat = fn_lScaleForce(Flat, f);
                        W.ucWheelFlags |= k_ucWheelSkid;
                        if (bFront) stFeedback.a_lFactor[iSide] = f;
                    }
                    Flon = 0;
                    bChanged = true;
                }
            }
            if (bChanged) A = Add(Times(Flon, D.stAxisX), Times(Flat, Lw));
        } while (false);
        fn_vTyreSound(p_stCar, k, lSqueal);
    }
    tdstJoueur* p_stComputed = CAR_g_tdstCmptVariables.pJoueur;
    // Sent after the loop because wheel 2 fills the second entries.
    if (fn_bHasForceFeedback(p_stComputed))
        // Loads, slip angles as the curve inputs and lateral factors as the
        // multipliers, of wheels 0 and 2; the slip sines are not passed.
        FFB_fn_vUpdateSteeringEffect(p_stComputed, stFeedback.a_lLoad[0], stFeedback.a_lLoad[1], stFeedback.a_fAngle[0],
                                     stFeedback.a_fAngle[1], float(stFeedback.a_lFactor[0]) / 65536.0f,
                                     float(stFeedback.a_lFactor[1]) / 65536.0f);
}
