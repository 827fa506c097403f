// race/car/dynamics/suspension.cpp — the force laws of a car: spring, bump stop,
// two-slope damper and anti-roll coupling; travel limits; brake torques;
// aerodynamic drag, downforce and ground effect; the spin of each wheel.
#include "dynamics.h"
#include "dynamics_internal.h"
#include "dynconst.h"
#include "dynmath.h"
#include "carbhv.h"
#include "carsimu.h"
#include "car3d.h"
#include "frametime.h"

#include <algorithm>
#include <cmath>

using namespace dyn;

namespace dyn {

int32_t Length(const tdstVector3D& v)
{
    // The squares are summed in double because they would overflow 32 bits even for small 16.16
    // values. The root is cut to a whole number.
    const double x = v.x, y = v.y, z = v.z;
    return (int32_t)std::sqrt(x * x + y * y + z * z);
}

void Normalize(tdstVector3D& v)
{
    // A zero vector has no direction and stays zero.
    if (IsZero(v)) return;
    fn_lNormalizeVectorSafe(v);
}

}   // namespace dyn

namespace {

// Spring and damper of one wheel along its travel. Each leading minus
// belongs to the first factor: the product floors, so the sign goes in first.
int32_t fn_lWheelSuspensionForce(const tdstWheelDynamics& W)
{
    const int32_t x = W.stAnchorLocal.z;
    int32_t v = W.lTravelSpeed;
    // The travel at which the bump stop begins to act, lBumpLength before the upper end.
    const int32_t L = W.lTravelMax - W.lBumpLength;
    int32_t lSpring;
    // Past L the spring stays at its force for L and the bump stop adds its own, steeper or
    // softer, so the force has no jump. With rest 1, rate 2, L 3 and bump rate 5, x = 2 gives -2
    // and x = 4 gives -4 - 5 = -9.
    if (x < L)
        lSpring = Mul(W.lSpringRest - x, W.lSpringRate);
    else
        lSpring = Mul(W.lSpringRest - L, W.lSpringRate) - Mul(x - L, W.lBumpRate);
    int32_t lDamper;
    // The damper opposes the travel speed with one slope up to the knee, a second beyond it, and a
    // constant force from the maximum speed on. With knee 2, slopes 3 and 1 and maximum 5, speeds
    // 1, 4 and 9 give -3, -8 and -9.
    if (v > 0) {
        if (v < W.lBumpKnee)
            lDamper = Mul(-v, W.lDampBump);
        else {
            v = std::min(v, W.lBumpSpeedMax);
            lDamper = Mul(-W.lBumpKnee, W.lDampBump) - Mul(v - W.lBumpKnee, W.lDampBumpHigh);
        }
    } else {
        // The rebound side mirrors this with a knee and a limit that are themselves negative: with
        // knee -2 and slopes 3 and 1, a speed of -4 gives 6 + 2 = 8.
        if (v > W.lReboundKnee)
            lDamper = Mul(-v, W.lDampRebound);
        else {
            v = std::max(v, W.lReboundSpeedMax);
            lDamper = Mul(-W.lReboundKnee, W.lDampRebound) - Mul(v - W.lReboundKnee, W.lDampReboundHigh);
        }
    }
    return lSpring + lDamper;
}

}   // namespace

// Computes each wheel's force alone, then couples the wheels of an axle, and returns the forces
// along the body's Z axis. It changes no state, so the step and the sub-steps can both call it.
void fn_vComputeSuspensionForces(tdstJoueur* p_stPlayer, tdstVector3D a_stOut[4])
{
    tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    int32_t F[4];
    for (int k = 0; k < 4; ++k) F[k] = fn_lWheelSuspensionForce(D.a_stWheel[k]);
    // The difference in travel between wheels 0 and 2 moves force from one to the other. What one
    // loses the other gains, so the axle's total stays the same. The bar value enters twice, so
    // doubling it makes the coupling four times as strong.
    const int32_t a = Mul(Mul(Mul(D.a_stWheel[0].stAnchorLocal.z - D.a_stWheel[2].stAnchorLocal.z, D.lAntiRollFront),
                              D.lAntiRollFrontGain),
                          D.lAntiRollFront);
    F[0] -= a, F[2] += a;
    const int32_t b = Mul(Mul(Mul(D.a_stWheel[1].stAnchorLocal.z - D.a_stWheel[3].stAnchorLocal.z, D.lAntiRollRear),
                              D.lAntiRollRearGain),
                          D.lAntiRollRear);
    F[1] -= b, F[3] += b;
    for (int k = 0; k < 4; ++k) a_stOut[k] = Times(F[k], D.stAxisZ);
}

// Brings wheels back inside their travel. A wheel in the air simply stops at the limit, but one on
// the ground cannot give way, so its excess moves and tilts the body instead.
void fn_vApplyTravelLimits(tdstCarDynamics* p_stDyn)
{
    tdstCarDynamics& D = *p_stDyn;
    int32_t e[4] = {};
    bool bClamped = false, bExcess = false;
    for (int k = 0; k < 4; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        const int32_t x = W.stAnchorLocal.z;
        int32_t lLimit;
        if (x > W.lTravelMax)
            lLimit = W.lTravelMax;
        else if (x < W.lTravelMin)
            lLimit = W.lTravelMin;
        else
            continue;
        bClamped = true;
        W.stAnchorLocal.z = lLimit;
        if (W.bContact) {
            e[k] = x - lLimit;
            bExcess = bExcess || e[k] != 0;
        } else
            W.lTravelSpeed = 0;
    }
    if (bExcess) {
        // The body moves along its Z axis by the mean excess: one wheel 4 units past its limit
        // moves it by 1.
        D.stPosition = Add(D.stPosition, Scale(D.stAxisZ, (e[0] + e[1] + e[2] + e[3]) >> 2));
        const int32_t r = Inverse(D.a_stWheel[0].stAnchorLocal.x);
        // The excess of wheels 0 and 2 against 1 and 3 tilts the X axis, scaled by wheel 0's
        // distance along X. With both 0 and 2 over by d, the tilt is a quarter of d over that
        // distance.
        D.stAxisX = Add(D.stAxisX, Scale(D.stAxisZ, Mul(e[0] + e[2] - e[1] - e[3], r) >> 3));
        Normalize(D.stAxisX);
        const int32_t q = Inverse(-D.a_stWheel[0].stAnchorLocal.y);
        D.stAxisY = Add(D.stAxisY, Scale(D.stAxisZ, Mul(e[2] + e[3] - e[0] - e[1], q) >> 3));
        Normalize(D.stAxisY);
        // X and Y were tilted separately and need no longer be at right angles. Z is rebuilt from
        // both and Y again from Z and X, so X keeps its direction and the three axes are square
        // again.
        D.stAxisZ = Cross(D.stAxisX, D.stAxisY);
        Normalize(D.stAxisZ);
        D.stAxisY = Cross(D.stAxisZ, D.stAxisX);
        Normalize(D.stAxisY);
    }
    // Needed even without an excess, because the clamped anchors have changed and the world
    // positions are derived from them.
    if (bClamped) fn_vComputeWheelPositions(&D);
}

void fn_vComputeBrakeTorques(tdstJoueur* p_stPlayer, int32_t a_lOut[4], int32_t, uint32_t ulActions)
{
    const tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    const int32_t p = fn_lStepBrake();
    const bool bHand = (ulActions & k_ulActionHandbrake) && !(ulActions & k_ulActionBrake);
    // A brake value up to a tenth of full (6553.6 of 65536) is ignored unless the handbrake is on.
    if ((double)p <= 6553.6 && !(ulActions & k_ulActionHandbrake)) {
        std::fill(a_lOut, a_lOut + 4, 0);
        return;
    }
    const int32_t s = bHand ? 58982 : D.lBrakeFrontShare;
    int32_t d;
    // Two straight pieces: from zero up to the knee, then a line counted back from lBrakeMax at
    // full pedal. With a maximum of 3.0 and a high slope of 2.0, a pedal at 0.75 gives 3.0 - 0.5 =
    // 2.5.
    if (p < D.lBrakeKnee)
        d = Mul(D.lBrakeSlopeLow, p);
    else if (p == 65536)
        d = D.lBrakeMax;
    else
        d = D.lBrakeMax - Mul(D.lBrakeSlopeHigh, 65536 - p);
    for (int k = 0; k < 4; ++k) {
        const tdstWheelDynamics& W = D.a_stWheel[k];
        int32_t g = (k == 0 || k == 2) ? s : 65536 - s;
        // Above a speed of 1.0 the torque is full and only its sign follows the wheel's rolling,
        // taken without the free spin so that wheelspin does not turn the brake round.
        if (std::abs(D.lSpeed) > 65536) {
            if (W.lSpinRate - W.lFreeSpinRate > 0) g = -g;
        } else {
            // At low speed the torque fades with the rolling rate and is zero at rest, so the
            // brake does not push a stopped wheel back and forth. A rate of 8.0 gives a factor of
            // about -1, 4.0 about -0.32 and 0 gives 0. The clamp keeps the divisors well above
            // zero.
            const int32_t w = std::clamp(W.lSpinRate - W.lFreeSpinRate, -8 * 65536, 8 * 65536);
            const int32_t t = Mul(-34492, w >> 3);
            const int32_t l = w > 0 ? 58984 + (int32_t)(((int64_t)-58984 << 16) / (65536 + t))
                                    : -58984 + (int32_t)(((int64_t)58984 << 16) / (65536 - t));
            g = Mul(g, l);
        }
        const int32_t mu = fn_lSurfaceGrip(W);
        if (!bHand)
            a_lOut[k] = W.bContact ? Mul(Mul(g, d), mu) : Mul(g, d);
        else {
            const tdstCarDriveState* p_stDrive = fn_p_stStepDriveState();
            const int32_t h = p_stDrive ? p_stDrive->lHandbrakeTorque : 0;
            a_lOut[k] = W.bContact ? Mul(Mul(h, g), mu) : Mul(h, g);
        }
    }
}

void fn_vComputeAeroForces(tdstCar* p_stCar, tdstVector3D& stForce, tdstVector3D& stTorque)
{
    const tdstCarDynamics& D = p_stCar->stDynamics;
    float u = (float)Dot(D.stVelocity, D.stAxisX) / 65536.0f;
    const tdstJoueur* p_stPlayer = fn_p_stPlayerOfCar(p_stCar);
    // Slipstream is given only to human participants. At a gap of zero the air speed is multiplied
    // by S, at fSlipstreamDistance by 1: with S = 0.8, half the distance gives 0.9 and so 0.81 of
    // the drag, which goes with the square.
    if (p_stPlayer && (p_stPlayer->ulFlags & k_ulParticipantHuman) && D.p_stCarSetup) {
        // The gap the cone tests of the cars ahead left in the participant.
        const int32_t lGap = p_stPlayer->lBehindDistance;
        const tdstGripBlock& G = D.p_stCarSetup->stWheels.stGrip;
        const float fD = G.fSlipstreamDistance, fGap = (float)lGap / 65536.0f;
        if (fD > 0.0f && fGap < fD) {
            const float S = G.fSlipstreamFactor;
            u *= S + (1.0f - S) * fGap / fD;
        }
    }
    // q is signed against the motion and gives the drag; qa is never positive, so lift
    // coefficients above zero press the car down in either direction.
    const float q = -u * std::fabs(u);
    const float qa = -std::fabs(q);
    float Fx = q * (0.19f + D.fDragCoef + D.fWingDragCoef);
    float Fz = qa * (0.03f + D.fLiftCoef + D.fWingLiftCoef);
    const float Ty = -qa * (D.fLiftCoef * D.fLiftArm + D.fWingLiftCoef * D.fWingLiftArm);
    const tdst3DCar* p_st3DCar = p_stCar->p_st3DCar;
    if (D.p_stCarSetup && p_st3DCar && p_st3DCar->lNbParts > 0 && p_st3DCar->pp_stStructure &&
        p_st3DCar->pp_stStructure[0] && p_st3DCar->pp_stStructure[0]->p_stPrisme) {
        const Prisme& B = *p_st3DCar->pp_stStructure[0]->p_stPrisme;
        int64_t llMean = 0;
        for (int k = 0; k < 4; ++k)
            llMean += p_stCar->a_stWheelDisplay[k].stOffset.z - D.a_stWheel[k].lRadius;
        // The height of the underside of the body's box over the mean lowest point of the wheels,
        // taken from the display offsets as last stored. Outside 0 to 20 after scaling, the ground
        // effect is left out.
        const int32_t c = (B.lCentreZ - B.lHalfZ) - (int32_t)(llMean / 4);
        const float g = (float)c * 0.1f / 65536.0f;
        if (g > 0.0f && g < 20.0f) {
            const tdstCarCurve& L = D.p_stCarSetup->stWheels.stGrip.a_stCurve[k_lGroundLiftCurve];
            const tdstCarCurve& R = D.p_stCarSetup->stWheels.stGrip.a_stCurve[k_lGroundDragCurve];
            // The index is clamped to the 64 entries, so a height beyond the curve uses its end
            // value. With start 1 and scale 8, g = 3.5 reads entry 20.
            const int iLift = std::clamp((int)((g - L.fStart) * L.fScale), 0, 63);
            const int iDrag = std::clamp((int)((g - R.fStart) * R.fScale), 0, 63);
            Fz += L.a_fEntry[iLift] * qa;
            Fx += R.a_fEntry[iDrag] * q;
        }
    }
    stForce = Add(Times((int32_t)Fx, D.stAxisX), Times((int32_t)Fz, D.stAxisZ));
    stTorque = Times((int32_t)Ty, D.stAxisY);
}

// On the ground a wheel's rate follows from the road speed plus any free spin; in the air it
// follows from the torque, within the limits of the gear.
void fn_vUpdateWheelSpin(tdstCarDynamics* p_stDyn, const int32_t a_lWheelTorque[4], const int32_t a_lBrakeTorque[4],
                         const tdstVector3D a_stGrip[4], const tdstVector3D&, int32_t lStep)
{
    tdstCarDynamics& D = *p_stDyn;
    const int32_t ratio = D.a_lGearRatio[D.ucGear < k_lGearSlots ? D.ucGear : 0];
    int32_t lMax = INT32_MAX, lMin = INT32_MIN;
    // In gear the wheel may go as fast as the maximum engine speed plus 500 allows, and only 10.0
    // the other way. A ratio of 0 sets no limit.
    if (ratio > 0)
        lMax = Div(D.lMaxEngineSpeed + 500, ratio), lMin = -10 * 65536;
    else if (ratio < 0)
        lMax = 10 * 65536, lMin = Div(D.lMaxEngineSpeed + 500, ratio);
    // A wheel without inertia would spin up without bound: it takes no torque.
    const int32_t lInertia = D.lWheelInertia >> 8;
    const int32_t ks = lInertia ? (int32_t)(((int64_t)lStep << 24) / lInertia) : 0;
    const int32_t lR = D.a_stWheel[0].lRadius;
    const bool bSame = lR != 0 && D.a_stWheel[1].lRadius == lR && D.a_stWheel[2].lRadius == lR &&
                       D.a_stWheel[3].lRadius == lR;
    // With four equal radii one reciprocal serves them all: a radius of 0.5 gives 2.0. Otherwise
    // ir is 0 and each wheel is divided by its own radius.
    const int32_t ir = bSame ? (int32_t)(((int64_t)1 << 32) / lR) : 0;
    for (int k = 0; k < 4; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        const int32_t T = a_lWheelTorque[k], B = a_lBrakeTorque[k];
        if (W.bContact) {
            if (W.ucWheelFlags & k_ucWheelFreeSpin) {
                // The drive torque less what the ground's grip takes up at the radius speeds up
                // the free spin, in 64 bits and within k_lFreeSpinLimit.
                const int64_t llGrip = Mul(Dot(a_stGrip[k], W.stFrameX), W.lRadius);
                const int64_t llAdd = ((int64_t)(T - llGrip) * ks) >> 16;
                W.lFreeSpinRate = (int32_t)std::clamp<int64_t>(W.lFreeSpinRate + llAdd, -k_lFreeSpinLimit,
                                                               k_lFreeSpinLimit);
            } else
                W.lFreeSpinRate = 0;
            const int32_t lRoll = Dot(W.stAnchorVelocity, W.stFrameX);
            int32_t r = ir ? Mul(lRoll, ir) : Div(lRoll, W.lRadius);
            if (D.stAxisZ.z <= 0) r = -r;
            W.lSpinRate = r;
            if (W.lFreeSpinRate != 0) {
                if (B == 0)
                    W.lSpinRate += W.lFreeSpinRate;
                else if (std::abs(r) <= std::abs(W.lFreeSpinRate) && ((r < 0) != (W.lFreeSpinRate < 0) || r == 0)) {
                    W.lSpinRate = 0;
                    W.lFreeSpinRate = -r;
                } else
                    W.lSpinRate += W.lFreeSpinRate;
            }
        } else {
            // On leaving the ground the free spin becomes part of the wheel's own rate, so the
            // wheel goes on turning as fast as it did.
            W.lSpinRate += W.lFreeSpinRate;
            W.lFreeSpinRate = 0;
            if (T != 0) {
                const int64_t e = (int64_t)W.lSpinRate * ratio;
                const int64_t llNew = (int64_t)W.lSpinRate + (((int64_t)T * ks) >> 16);
                W.lSpinRate = (int32_t)std::clamp<int64_t>(llNew, lMin, lMax);
                if (W.lSpinRate != 0 && ratio != 0) {
                    const int64_t t = (int64_t)D.lTargetEngineSpeed << 16;
                    const int64_t n = (int64_t)W.lSpinRate * ratio;
                    // If the torque carried the wheel across the target engine speed within this
                    // step, it is set exactly there and does not swing around it. With ratio 2.0
                    // and target 1000, going from 490 to 510 ends at 500.
                    if ((e < t && n > t) || (e > t && n < t)) W.lSpinRate = Div(D.lTargetEngineSpeed, ratio);
                }
            }
        }
    }
    D.a_stWheel[k_lBodyContact].lSpinRate = 0;
}
