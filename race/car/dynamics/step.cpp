// race/car/dynamics/step.cpp — one physics step of a car: the order of the force
// stages, the sums between them (slope hold, normal reactions, contact
// fade-in, gravity in flight, acceleration smoothing), the suspension
// sub-steps and the landing of the watched car.
#include "dynamics.h"
#include "dynamics_internal.h"
#include "dynconst.h"
#include "dynmath.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "racesound.h"
#include "careffects.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "beacons.h"
#include "controls.h"
#include "animsector.h"
#include "camera.h"
#include "sector.h"
#include "frametime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace dyn;

// Finds the owner by address: the record must be the stDynamics embedded in an entry of
// g_a_stCars, so a copy of a dynamics record gives null.
tdstCar* fn_p_stCarOfDynamics(tdstCarDynamics* p_stDyn)
{
    for (tdstCar& stCar : g_a_stCars.a_stCar)
        if (&stCar.stDynamics == p_stDyn) return &stCar;
    return nullptr;
}

tdstJoueur* fn_p_stPlayerOfCar(const tdstCar* p_stCar)
{
    if (!p_stCar) return nullptr;
    // The slot with the car's own index is tried first, but taken only if that participant points
    // back to this car. Otherwise the whole table is searched, so a stale or out-of-range index
    // costs time and not correctness.
    const int32_t i = p_stCar->lCarIndex;
    if (i >= 0 && i < k_lMaxCars && g_a_stJoueurs[i].p_stCar == p_stCar) return &g_a_stJoueurs[i];
    for (tdstJoueur& stPlayer : g_a_stJoueurs)
        if (stPlayer.p_stCar == p_stCar) return &stPlayer;
    return nullptr;
}

bool fn_bHasForceFeedback(const tdstJoueur* p_stPlayer)
{
    return p_stPlayer && p_stPlayer->p_tdstGCDPlayer && p_stPlayer->p_tdstGCDPlayer->lFFActive != 0;
}

uint32_t fn_ulStepActions()
{
    // The working record holds the car now being stepped. fn_vCarPhysicsCallback clears it
    // afterwards, so outside a step this and the accessors below give 0 or null.
    const tdstCarBehaviour* p_stB = CAR_g_tdstCmptVariables.p_stBehaviour;
    return p_stB ? p_stB->ulActions : 0;
}

int32_t fn_lStepBrake()
{
    const tdstCarBehaviour* p_stB = CAR_g_tdstCmptVariables.p_stBehaviour;
    return p_stB ? p_stB->lBrake : 0;
}

uint32_t fn_ulStepNitroFlags()
{
    const tdstCarBehaviour* p_stB = CAR_g_tdstCmptVariables.p_stBehaviour;
    return p_stB ? p_stB->ulNitroFlags : 0;
}

const tdstCarDriveState* fn_p_stStepDriveState()
{
    const tdstCarBehaviour* p_stB = CAR_g_tdstCmptVariables.p_stBehaviour;
    return p_stB && p_stB->p_stLink ? p_stB->p_stLink->p_stDriveState : nullptr;
}

int32_t fn_lStepWheelDrive(int32_t k) { return k >= 0 && k < 4 ? CAR_g_tdstCmptVariables.a_lWheelDrive[k] : 0; }

int32_t fn_lStepPostBoostDrag() { return CAR_g_tdstCmptVariables.lPostBoostDrag; }

void fn_vCarPhysicsCallback(tdstJoueur* p_stPlayer, int32_t lStep)
{
    // Full physics is given only to participants bound to the car library.
    if (!p_stPlayer || !p_stPlayer->p_stCar || !p_stPlayer->p_stCarBehaviour) return;
    fn_vComputeWheelFrames(p_stPlayer);
    // The library's physics handler fills the working record, runs the
    // drivetrain and ends with the dynamics step.
    CAR_g_a_pfnFrameHandlers[1](p_stPlayer, lStep);
    // The participant has to be read here, before the record that holds it is cleared below.
    tdstJoueur* p_stComputed = CAR_g_tdstCmptVariables.pJoueur;
    if (fn_bHasForceFeedback(p_stComputed)) {
        FFB_fn_vCommitImpactEffects(p_stComputed);
        FFB_fn_vSyncEffectToggles(p_stComputed);
    }
    // Clearing the record keeps one car's pedals, wheel drive and nitro flags from reaching the
    // next car through the fn_..Step.. accessors.
    std::memset(&CAR_g_tdstCmptVariables, 0, sizeof CAR_g_tdstCmptVariables);
}

// Moves the four wheels along the body's Z axis in short sub-steps, computing the spring and
// damper forces anew in each one because they depend on the travel and speed just changed. The
// forces passed in are overwritten.
void fn_vIntegrateSuspension(tdstJoueur* p_stPlayer, tdstVector3D a_stSuspForce[4], int32_t dt)
{
    tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    // The count is rounded up, so no sub-step is longer than k_lSuspensionSubStep. If that were
    // 100, a dt of 250 would give 3 sub-steps of 83.
    const int32_t lCount = (dt + k_lSuspensionSubStep - 1) / k_lSuspensionSubStep;
    // A dt of zero or less leaves the wheels alone and keeps the division below from dividing by
    // zero.
    if (lCount <= 0) return;
    const int32_t lStep = dt / lCount;
    const int32_t lMass = D.a_stWheel[0].lMass;
    const bool bEqual = D.a_stWheel[1].lMass == lMass && D.a_stWheel[2].lMass == lMass &&
                        D.a_stWheel[3].lMass == lMass && (lMass >> 8) != 0;
    // With four equal masses the quotient of step and mass is worked out once. Force 100, step 655
    // (0.01) and mass 20.0 give q = 2146304 and a speed gain of 3275, about 0.05. A q of 0 selects
    // the division per wheel.
    const int32_t q = bEqual ? (int32_t)(((int64_t)lStep << 24) / (lMass >> 8)) : 0;
    for (int32_t i = 0; i < lCount; ++i) {
        fn_vComputeSuspensionForces(p_stPlayer, a_stSuspForce);
        for (int k = 0; k < 4; ++k) {
            tdstWheelDynamics& W = D.a_stWheel[k];
            // The weight goes in again in each sub-step, since fn_vComputeSuspensionForces has
            // just overwritten the vector. The shift turns 16.16 into the whole units of the
            // forces.
            a_stSuspForce[k].z += W.lWeight >> 16;
            const int32_t a = Dot(a_stSuspForce[k], D.stAxisZ);
            const int32_t lOld = W.lTravelSpeed;
            if (q)
                W.lTravelSpeed += Mul(a, q);
            else if ((W.lMass >> 8) != 0)
                W.lTravelSpeed += (int32_t)(((int64_t)a * (lStep << 8)) / (W.lMass >> 8));
            // The travel advances by the mean of the old and new speed, which is why lOld is kept
            // before the speed changes.
            W.stAnchorLocal.z += Mul((lOld + W.lTravelSpeed) >> 1, lStep);
        }
    }
}

// Takes out of the grip the part of the weight that pulls the car along the ground, so a nearly
// still car does not creep down a slope. Each contact carries a quarter of the weight.
void fn_vSlopeHold(const tdstCarDynamics& D, tdstVector3D a_stGrip[5], uint32_t ulActions)
{
    // With the foot brake on, the whole pull is held, unless the car is rising faster than 6000
    // (about 0.09). Otherwise only its sideways part is held and the car may still roll.
    const bool bAllDirections = (ulActions & k_ulActionBrake) && D.stVelocity.z <= 6000;
    const int32_t w4 = D.lBodyWeight >> 2;
    for (int k = 0; k < 5; ++k) {
        const tdstWheelDynamics& W = D.a_stWheel[k];
        if (!W.bContact) continue;
        const tdstVector3D& n = W.stGroundNormal;
        // The weight less its part along the normal leaves the part in the ground plane. For n =
        // (0.6, 0, 0.8) that is w4 times (-0.48, 0, 0.36), of length 0.6 w4; on flat ground it is
        // zero.
        tdstVector3D V = Sub({0, 0, w4}, Times(Mul(n.z, w4), n));
        if (!bAllDirections) {
            // U lies in the ground plane across the wheel's rolling direction. Projecting V on it
            // drops the pull along that direction.
            tdstVector3D U = Cross(n, W.stFrameX);
            V = Scale(U, Dot(V, U));
        }
        a_stGrip[k] = Sub(a_stGrip[k], V);
    }
}

// Turns the velocity change of one step into an acceleration and blends it into stSmoothedAccel,
// which the centring force and the display tilt read. With nitro above the upshift speed the old
// value stays as it is.
void fn_vSmoothAcceleration(tdstCarDynamics& D, tdstVector3D Q, uint32_t ulActions, int32_t lStep)
{
    const bool bOverRev = D.lEngineSpeed > D.lUpshiftSpeed;
    if ((ulActions & k_ulActionNitro) && bOverRev) return;
    // A step of no time has no acceleration.
    if (lStep == 0) return;
    const int32_t lLen = Length(Q);
    // The length of the change is capped before the division by time, keeping its direction, so a
    // collision cannot throw the smoothed value far off.
    if (lLen > k_lAccelStepCap) {
        const double f = (double)k_lAccelStepCap / (double)lLen;
        Q = {(int32_t)(Q.x * f), (int32_t)(Q.y * f), (int32_t)(Q.z * f)};
    }
    // The reciprocal of the step in 16.16. A change of 655 in a step of 655 comes out as 65535,
    // about 1.0. The clamp below stops a very short step from wrapping the 32-bit result.
    const int64_t llInv = ((int64_t)1 << 32) / lStep;
    for (int i = 0; i < 3; ++i) Q[i] = (int32_t)std::clamp<int64_t>(((int64_t)Q[i] * llInv) >> 16, INT32_MIN, INT32_MAX);
    // Above the upshift speed the sample is replaced by minus a quarter of the smoothed value, so
    // the value shrinks to about 0.79 of itself per step whatever the car does.
    if (bOverRev) Q = Scale(D.stSmoothedAccel, -16384);
    // The weights are 5/6 for the old value and 1/6 for the new one and add up to 65536, so a
    // steady acceleration is reproduced without gain.
    D.stSmoothedAccel = Add(Scale(D.stSmoothedAccel, 54614), Scale(Q, 10922));
}

int32_t fn_lContactFade(const tdstCarDynamics& D)
{
    // Airborne wheels have negative counters and count as 0. Four wheels at 16 give 16, two wheels
    // at 16 give 8, and a sum below 4 gives 0.
    int32_t n = 0;
    for (int k = 0; k < 4; ++k) n += std::max(0, D.a_stWheel[k].lContactCounter);
    return n >> 2;
}

void fn_vFadeContactForces(int32_t n, const tdstVector3D a_stNormal[5], const tdstVector3D a_stGrip[5],
                           tdstVector3D a_stOut[5])
{
    for (int k = 0; k < 5; ++k) {
        a_stOut[k] = a_stNormal[k];
        if (n == 16 || k == 4)
            a_stOut[k] = Add(a_stOut[k], a_stGrip[k]);
        else if (n > 0)
            a_stOut[k] = Add(a_stOut[k], Times(n << 12, a_stGrip[k]));
    }
}

double fn_dStepWeight(tdstCarDynamics& D, int32_t n, int32_t lStep)
{
    // The flight clock is reset only when wheels have carried the car and the body itself does not
    // touch. A car lying on its body therefore counts as in flight here.
    if (n > 0 && !D.a_stWheel[k_lBodyContact].bContact) {
        D.lAirTime = 0;
        return D.lBodyWeight;
    }
    D.lAirTime += lStep;
    if (D.lAirTime >= k_lFullFlightTime) return D.lBodyWeight;
    // Until k_lFullFlightTime the weight drops with forward speed: u = 0 gives the full weight, u
    // = 0.5 gives 0.8 of it and u = 1 gives 0.6. As u is not clamped, flying backwards gives more
    // than the full weight.
    const int32_t u = (int32_t)(((int64_t)Dot(D.stVelocity, D.stAxisX) << 16) / k_lFlightSpeedScale);
    const double f = (1.0 - (double)u / 65536.0) * 0.4 + 0.6;
    return (double)D.lBodyWeight * f;
}

// Counts steps since the last change of contact, positive on the ground and negative in the air,
// up to 16 either way. A change restarts at 1 or -1, so a wheel that lifts off at 16 loses its
// share of the fade at once.
void fn_vUpdateContactCounters(tdstCarDynamics& D)
{
    for (tdstWheelDynamics& W : D.a_stWheel) {
        int32_t& c = W.lContactCounter;
        if (W.bContact)
            c = c <= 0 ? 1 : std::min(c + 1, 16);
        else
            c = c >= 0 ? -1 : std::max(c - 1, -16);
    }
}

namespace {

// Keeps bit 0x08 of ucSoundState as the mark of a flight, for the car camera 0 follows. The
// contacts are those just found, while n comes from the counters before this step's update, so the
// mark waits until n has fallen to 0 and a short hop gives no landing sound.
void fn_vTakeOffAndLanding(tdstJoueur* p_stPlayer, int32_t n)
{
    const tdstCar* p_stCar = p_stPlayer->p_stCar;
    const int32_t lCar = p_stCar->lCarIndex;
    const bool bDevice = fn_bHasForceFeedback(p_stPlayer);
    if (lCar < 0 || lCar >= 22 || lCar != g_a_stCameras[0].lFollowedCar) return;
    const tdstCarDynamics& D = p_stCar->stDynamics;
    bool bAny = false;
    for (const tdstWheelDynamics& W : D.a_stWheel) bAny = bAny || W.bContact;
    if (!p_stPlayer->p_stCarBehaviour) return;
    uint8_t& ucState = p_stPlayer->p_stCarBehaviour->ucSoundState;
    if (bAny) {
        if (ucState & 0x08) {
            // Clearing the mark first makes the landing sound play once per flight.
            ucState &= ~0x08;
            // The landing: entry 1 of the car's sound-event table on its object.
            const int32_t* p_lSounds = p_stPlayer->p_stCarBehaviour->p_stCarSounds;
            fn_lRequestSoundId(SNDOBJ_CAR | lCar, g_lSndTypeAmbience, p_lSounds ? p_lSounds[1] : 0);
            if (bDevice) FFB_fn_vSetEffectKind(p_stPlayer, 0), FFB_fn_vUpdateCrashEffect(p_stPlayer);
        } else if (bDevice)
            FFB_fn_vSetEffectKind(p_stPlayer, 0);
    } else if (!(ucState & 0x08) && n == 0) {
        ucState |= 0x08;
        if (bDevice) FFB_fn_vSetEffectKind(p_stPlayer, 1);
    }
}

}   // namespace

// Runs one step in a fixed order: forces from the contacts of the last step, integration, then the
// search for new contacts. It has to run while the working record is filled, because the actions,
// brake and wheel drive are read from there.
void fn_vStepCarDynamics(tdstJoueur* p_stPlayer, int32_t lStep)
{
    tdstCar* p_stCar = p_stPlayer->p_stCar;
    tdstCarDynamics& D = p_stCar->stDynamics;
    const uint32_t ulActions = fn_ulStepActions();
    // 1.
    fn_vComputeWheelFrames(p_stPlayer);
    // The body anchor before anything moves, kept as the start of the path tested against the
    // beacons in stage 16.
    tdstVector3D stPrevAnchor = D.a_stWheel[k_lBodyContact].stAnchorWorld;
    int32_t nContact = 0;
    for (int k = 0; k < 4; ++k) nContact += D.a_stWheel[k].bContact;
    // 2.
    tdstVector3D a_stGrip[5] = {}, a_stSusp[5] = {}, a_stNormal[5] = {}, a_stContact[5] = {};
    int32_t a_lBrake[4] = {}, a_lWheelTorque[5] = {};
    fn_vComputeBrakeTorques(p_stPlayer, a_lBrake, 0, ulActions);
    tdstVector3D stAeroForce, stAeroTorque;
    fn_vComputeAeroForces(p_stCar, stAeroForce, stAeroTorque);
    fn_vComputeGripLimitForces(&D, a_stGrip, lStep);
    for (int k = 0; k < 4; ++k) a_lWheelTorque[k] = a_lBrake[k] + fn_lStepWheelDrive(k);
    fn_vAddWheelTorqueForces(&D, a_stGrip, a_lWheelTorque, nContact);
    // 3.
    if (std::abs(D.lSpeed) < k_lSlopeHoldSpeed) fn_vSlopeHold(D, a_stGrip, ulActions);
    // 4.
    fn_vComputeSuspensionForces(p_stPlayer, a_stSusp);
    for (int k = 0; k < 4; ++k) {
        const tdstWheelDynamics& W = D.a_stWheel[k];
        // Only a suspension force pressing into the ground (d < 0) gives a reaction, equal and
        // opposite along the normal. A suspension pulling the wheel up gives none.
        const int32_t d = Dot(a_stSusp[k], W.stGroundNormal);
        if (W.bContact && d < 0) a_stNormal[k] = Times(-d, W.stGroundNormal);
    }
    if (const tdstWheelDynamics& B = D.a_stWheel[k_lBodyContact]; B.bContact)
        a_stNormal[4] = Times(-Mul(B.stGroundNormal.z, D.lBodyWeight), B.stGroundNormal);
    // 5.
    fn_vComputeTyreForces(p_stCar, a_stGrip, a_stNormal, a_lBrake);
    // The body's reaction is there for the tyre forces only. Without this line the fade would hand
    // it on to the body integration as well.
    a_stNormal[4] = {};
    // 6.
    const int32_t n = fn_lContactFade(D);
    fn_vFadeContactForces(n, a_stNormal, a_stGrip, a_stContact);
    // 7.
    tdstVector3D stForce = stAeroForce;
    stForce.z = (int32_t)((double)stForce.z + fn_dStepWeight(D, n, lStep));
    // 8.
    tdstVector3D stVelocityChange = {-D.stVelocity.x, -D.stVelocity.y, -D.stVelocity.z};
    fn_vIntegrateCarBody(p_stPlayer, stForce, stAeroTorque, a_stContact, ulActions, p_stPlayer->ulFlags == 1 ? 1 : 0,
                         lStep);
    // Started as minus the old velocity, so adding the new one leaves the change over the step,
    // used by the smoothing and passed to the wheel spin.
    stVelocityChange = Add(stVelocityChange, D.stVelocity);
    // 9.
    fn_vSmoothAcceleration(D, stVelocityChange, ulActions, lStep);
    // 10.
    if (fn_bHasForceFeedback(p_stPlayer)) FFB_fn_vUpdateCentringEffect(p_stPlayer, Dot(D.stAxisX, D.stSmoothedAccel));
    // 11.
    fn_vIntegrateSuspension(p_stPlayer, a_stSusp, lStep);
    // The body and the wheel travel have both moved, so the world anchors must be renewed before
    // contacts are searched.
    fn_vComputeWheelPositions(&D);
    // 12.
    for (tdstWheelDynamics& W : D.a_stWheel) W.stImpulse = {}, W.lPenetration = 0;
    D.stExternalForce = D.stExternalTorque = {};
    // 13.
    fn_vFindWheelContacts(p_stCar, lStep);
    uint8_t a_bSpinBackward[4];
    // The spin directions are saved before stage 14 overwrites the rates, as the surface effects
    // are given the old ones.
    for (int k = 0; k < 4; ++k) a_bSpinBackward[k] = D.a_stWheel[k].lSpinRate < 0;
    // 14.
    fn_vUpdateWheelSpin(&D, a_lWheelTorque, a_lBrake, a_stGrip, stVelocityChange, lStep);
    fn_vUpdateDrivenWheelSpin(&D, 0, lStep);
    fn_vUpdateSurfaceEffects(p_stPlayer, a_bSpinBackward, lStep);
    fn_vApplyTravelLimits(&D);
    fn_vApplyPenetrationCorrection(&D);
    // 15.
    fn_vUpdateContactCounters(D);
    // 16.
    if (!((p_stPlayer->ulFlags & k_ulParticipantRemote) && p_stPlayer->eControlMode != CONTROL_MODE_SIMPLIFIED)) {
        const tdstSector* p_stSector = fn_p_stGetSector(D.lSectorIndex);
        if (p_stSector && p_stSector->p_stAnimation) {
            // While a key of the sector's animation runs, the start of the path is shifted by that
            // key's rate times the step. A key index out of range or a duration of 0 leaves it
            // alone.
            const tdstAnimatedSector& A = *p_stSector->p_stAnimation;
            if (A.lCurrentKey >= 0 && A.lCurrentKey < A.lNbKeys) {
                const tdstSectorAnimKey& K = A.a_stKey[A.lCurrentKey];
                const int32_t a_lDelta[3] = {K.lDx, K.lDy, K.lDz};
                for (int i = 0; i < 3; ++i)
                    if (K.lDuration != 0)
                        stPrevAnchor[i] -= Mul(10 * Div(a_lDelta[i], K.lDuration), lStep);
            }
        }
        fn_vCheckBeaconCrossings(p_stCar, stPrevAnchor, D.a_stWheel[k_lBodyContact].stAnchorWorld);
    }
    // 17.
    fn_vTakeOffAndLanding(p_stPlayer, n);
    // 18.
    fn_vCheckCarUpsideDown(p_stCar, lStep);
}
