// race/car/behaviour/carsetup.cpp — a car's physical set-up: its dynamics record filled
// from its chosen parameters, the weights and static spring compressions,
// the wheels re-centred on the centre of gravity, and the motion reset.
#include "carbhv.h"

#include "drivers.h"
#include "fixmath.h"

#include <cstdlib>

// Fills a car's dynamics record from its chosen set-up and brings the car to rest.
// CAR_fn_vCopyParametersToDynamics has to come first, because fn_vInitCarPhysics works from the
// masses, anchors and spring rates it stores. The init takes the static compression off the spring
// rest lengths, clears the motion and then shifts the wheel anchors so that the centre of gravity
// becomes their origin. fn_vResetLocalCarDynamics later puts a car back to rest from the kept base
// values, without a new copy. The four globals hold the results of the latest recentring,
// whichever car it was for.
int32_t CAR_g_lTrackDifference, CAR_g_lWheelbaseDifference, CAR_g_lCentreX, CAR_g_lCentreY;

namespace {

constexpr int32_t k_lNoGroundValue = 0x320000;   // 50.0

// Scales to 16.16 and cuts toward zero: 1.5 gives 98304. NaN and values outside the int32 range
// fail the test and give 0, since the bare cast would be undefined for them.
int32_t fn_lTrunc16(float f)
{
    const double d = double(f) * 65536.0;
    return d > -2147483648.0 && d < 2147483648.0 ? int32_t(d) : 0;
}

int32_t fn_lGravityForce(const tdstCarDynamics* p_stDyn) { return fn_lFixMul(p_stDyn->lGravityScale, FIX_GRAVITY); }

// The weight of the body without its wheels in 16.16 newtons, negative, before
// the last shift: the minus goes on the product before it is floored.
int64_t fn_llBodyWeight16(const tdstCarDynamics* p_stDyn)
{
    int32_t lWheels = 0;
    for (int32_t w = 0; w < k_lWheels; ++w) lWheels += p_stDyn->a_stWheel[w].lMass;
    // The mass drops 8 fraction bits here and the product drops 16 on the next line, so 8 remain
    // for the callers to shift off. A body of 1000.0 under a gravity of 10.0 gives 256000 * 655360
    // >> 16 = 2560000, negated, and -10000 after the last shift.
    const int64_t llMass = int64_t((p_stDyn->lBaseMass - lWheels) >> 8);
    return (-(llMass * fn_lGravityForce(p_stDyn))) >> 16;
}

// The weight of the body without its wheels, integer newtons, negative.
int32_t fn_lBodyWeightOf(const tdstCarDynamics* p_stDyn) { return int32_t(fn_llBodyWeight16(p_stDyn) >> 8); }

// k = 1 - a/2 limited to 100 .. 65436.
int32_t fn_lKnee(int32_t a)
{
    int32_t k = FIX_ONE - a / 2;
    // Both limits stay 100 units away from 0 and from FIX_ONE, because the two curve setters
    // divide by k and by FIX_ONE - k.
    if (k < 100) k = 100;
    if (k > 65436) k = 65436;
    return k;
}

}  // namespace

// Works from lBaseMass, not lMass, so a change to lMass alone does not move the stored weight.
void fn_vComputeBodyWeight(tdstCarDynamics* p_stDyn) { p_stDyn->lBodyWeight = fn_lBodyWeightOf(p_stDyn); }

// Splits a rise of lBrakeMax at the knee k: the low slope over k gives lBrakeMax * (1 - k), the
// high slope over the remaining 1 - k gives lBrakeMax * k, together lBrakeMax. With a = 60000, k
// is 35536 and the slopes are about 0.84 and 1.18 times lBrakeMax. lBrakeMax must be set before
// the call.
void fn_vSetKneeCurveA(tdstCarDynamics* p_stDyn, int32_t a)
{
    const int32_t k = fn_lKnee(a);
    const int32_t lBase = p_stDyn->lBrakeMax;
    p_stDyn->lBrakeKnee = k;
    p_stDyn->lBrakeSlopeLow = fn_lFixDiv(-fn_lFixMul(lBase, k - FIX_ONE), k);
    p_stDyn->lBrakeSlopeHigh = fn_lFixDiv(fn_lFixMul(lBase, k), FIX_ONE - k);
}

// The same split for a total rise of 1: a = 0.5 gives k = 0.75, a low slope of 1/3 and a high
// slope of 3.
void fn_vSetKneeCurveB(tdstCarDynamics* p_stDyn, int32_t a)
{
    const int32_t k = fn_lKnee(a);
    p_stDyn->lKneeB = k;
    p_stDyn->lKneeBSlopeLow = fn_lFixDiv(FIX_ONE - k, k);
    p_stDyn->lKneeBSlopeHigh = fn_lFixDiv(k, FIX_ONE - k);
}

// The record keeps pointers into the set-up (the set-up itself, the tyre block and the grip
// curves), so the set-up must stay in place for as long as the dynamics are used.
void CAR_fn_vCopyParametersToDynamics(tdstCarBehaviour* p_stB, tdstCarDynamics* p_stDyn)
{
    const tdstMechanicsParameters& M = p_stB->p_stSetup->stMechanics;
    const tdstCarProperties& P = M.stProperties;
    const tdstSuspensionParameters& S = M.stSuspension;
    const tdstWheelParameters& W = p_stB->p_stSetup->stWheels;
    const tdstGripBlock& A = W.stGrip;
    p_stDyn->p_stCarSetup = p_stB->p_stSetup;
    p_stDyn->lGravityScale = P.lGravityCoef;
    p_stDyn->lZoomCoef = P.lZoomCoef;
    p_stDyn->ucDriveLayout = uint8_t(P.lTransmission);
    p_stDyn->lBodyHeight = P.lBodyHeight;
    p_stDyn->lCentreHeight = P.lBodyHeight;
    p_stDyn->lCentreOfGravityX = P.lCentreOfGravityX;
    p_stDyn->lCentreOfGravityY = P.lCentreOfGravityY;
    p_stDyn->lInertiaX = P.lJx;
    p_stDyn->lInertiaY = P.lJy;
    p_stDyn->lInertiaZ = P.lJz;
    p_stDyn->lBaseInertiaZ = P.lJz;
    p_stDyn->lInertiaXZ = P.lJxy;
    p_stDyn->lWheelInertia = P.lJm;
    // Mass and the z inertia are stored twice: the base copies let fn_vResetLocalCarDynamics
    // restore the working ones.
    p_stDyn->lBaseMass = P.lTotalMass;
    p_stDyn->lMass = P.lTotalMass;
    for (int32_t w = 0; w < k_lCarContacts; ++w) {
        tdstWheelDynamics& stW = p_stDyn->a_stWheel[w];
        stW.stAnchorLocal.x = fn_lTrunc16(P.a_stWheel[w].fX);
        stW.stAnchorLocal.y = fn_lTrunc16(P.a_stWheel[w].fY);
        stW.lMass = P.a_stWheel[w].lMass;
        stW.lRadius = P.a_stWheel[w].lRadius;
    }
    // Contact 4 alone takes a height from the parameters; the other anchors keep the z they had.
    p_stDyn->a_stWheel[4].stAnchorLocal.z = fn_lTrunc16(P.a_stWheel[4].fZ);
    p_stDyn->lImpactTimer = 0;
    p_stDyn->lHeaveOffset = 0;
    p_stDyn->lAirTime = 0;
    p_stDyn->lBrakeCoefA = P.a_lKeyboardBrake[0];
    p_stDyn->lBrakeCoefB = P.a_lKeyboardBrake[1];
    p_stDyn->lEngineBrakeCoef = P.a_lWheelBrake[2];
    // A brake value times the radius of wheel 0. It has to be ready before the next line, which
    // scales both slopes by it.
    p_stDyn->lBrakeMax = fn_lFixMul(P.a_lKeyboardBrake[2], P.a_stWheel[0].lRadius);
    // The settings are 16.16 percentages: 50.0 is 3276800, divided by 100 gives 32768, which puts
    // the knee at 0.75.
    fn_vSetKneeCurveA(p_stDyn, P.a_lWheelBrake[0] / 100);
    fn_vSetKneeCurveB(p_stDyn, P.a_lWheelBrake[3] / 100);
    p_stDyn->lSteerSpeed = P.lSteerSpeed;
    p_stDyn->lAligningWait = P.lAligningWait;
    p_stDyn->lMaxSteer = P.lMaxSteer;
    p_stDyn->lSteerAligning = P.lSteerAligning;
    for (int32_t w = 0; w < k_lCarContacts; ++w) {
        tdstWheelDynamics& stW = p_stDyn->a_stWheel[w];
        stW.bContact = 0;
        stW.lContactCounter = 0;
        stW.p_stTyre = &W.stWheel;
        stW.lTyreBaseValue = W.stWheel.a_lValueC[0];
    }
    // Slot i takes source number k_a_lCoefOrder[i]: slot 0 gets a_fCoef[2], slot 1 gets
    // a_fCoef[5], slot 4 gets fValue24 and slot 7 gets fValue28. A reader of a_fGripCoef must use
    // this order, not that of the grip block.
    static constexpr int32_t k_a_lCoefOrder[8] = {2, 5, 0, 3, 6, 1, 4, 7};
    const float a_fSource[8] = {A.a_fCoef[0], A.a_fCoef[1], A.a_fCoef[2], A.a_fCoef[3],
                                A.a_fCoef[4], A.a_fCoef[5], A.fValue24, A.fValue28};
    for (int32_t i = 0; i < 8; ++i) p_stDyn->a_fGripCoef[i] = a_fSource[k_a_lCoefOrder[i]];
    p_stDyn->p_stGripCurves = &A.a_stCurve[0];
    p_stDyn->fDragCoef = A.fDragCoef;
    p_stDyn->fLiftCoef = A.fLiftCoef;
    p_stDyn->fLiftArm = A.fLiftArm;
    p_stDyn->fWingDragCoef = A.fWingDragCoef;
    p_stDyn->fWingLiftCoef = A.fWingLiftCoef;
    p_stDyn->fWingLiftArm = A.fWingLiftArm;
    p_stDyn->a_lSuspensionValue[0] = S.a_lValue[0];
    p_stDyn->a_lSuspensionValue[1] = S.a_lValue[1];
    p_stDyn->lAntiRollFront = S.lFrontValue;
    p_stDyn->lAntiRollRear = S.lRearValue;
    // The gains come from the same two numbers as a_lSuspensionValue above, so one change to the
    // set-up moves both pairs.
    p_stDyn->lAntiRollFrontGain = S.a_lValue[0];
    p_stDyn->lAntiRollRearGain = S.a_lValue[1];
    // Listed in wheel order: 0 and 2 are the front wheels, 1 and 3 the rear ones.
    const int32_t a_lFixed[4] = {S.lFrontFixed, S.lRearFixed, S.lFrontFixed2, S.lRearFixed2};
    for (int32_t w = 0; w < k_lWheels; ++w) {
        tdstWheelDynamics& stW = p_stDyn->a_stWheel[w];
        stW.lSpringRest = S.a_lRest[w];
        stW.lSpringRate = S.a_a_lRow[0][w];
        stW.lTravelMin = S.a_a_lRow[1][w];
        stW.lTravelMax = S.a_a_lRow[2][w];
        stW.lBumpLength = S.a_a_lRow[3][w];
        stW.lBumpRate = S.a_a_lRow[4][w];
        p_stDyn->a_lCamberOffset[w] = a_lFixed[w];
        stW.lDampBump = S.a_a_lDamper[0][w];
        stW.lDampBumpHigh = S.a_a_lDamper[1][w];
        stW.lDampRebound = S.a_a_lDamper[2][w];
        stW.lDampReboundHigh = S.a_a_lDamper[3][w];
        stW.lReboundSpeedMax = S.a_a_lDamperLimit[0][w];
        stW.lBumpSpeedMax = S.a_a_lDamperLimit[1][w];
        stW.lBumpKnee = S.a_a_lDamperLimit[2][w];
        stW.lReboundKnee = S.a_a_lDamperLimit[3][w];
        // A second copy of the rest length, because fn_vInitCarPhysics shortens it and
        // fn_vResetCarDynamics then restores lSpringRest from it.
        p_stDyn->a_lRestLength[w] = S.a_lRest[w];
    }
}

// Gives the length by which each spring is pressed in at rest, not a force. A weight of 10000,
// axles at x = 1.5 and -1.5, wheels at y = -0.75 and 0.75 and four rates of 25000 give F = (15000
// << 16) / 150000 * 2 = 13106, and half of it, 6553 or about 0.1, for each front wheel.
void fn_vComputeStaticWheelLoads(int32_t a_lOut[4], const tdstCarDynamics* p_stDyn)
{
    const int64_t W = std::llabs(fn_llBodyWeight16(p_stDyn)) >> 8;
    const tdstWheelDynamics* a_stW = p_stDyn->a_stWheel;
    const int64_t x0 = a_stW[0].stAnchorLocal.x, x1 = a_stW[1].stAnchorLocal.x;
    const int32_t y0 = a_stW[0].stAnchorLocal.y, y1 = a_stW[1].stAnchorLocal.y;
    const int32_t y2 = a_stW[2].stAnchorLocal.y, y3 = a_stW[3].stAnchorLocal.y;
    const int32_t k0 = a_stW[0].lSpringRate, k1 = a_stW[1].lSpringRate;
    const int32_t k2 = a_stW[2].lSpringRate, k3 = a_stW[3].lSpringRate;
    // Cleared first, so that the early return or a skipped axle leaves zeros for the caller to
    // subtract.
    for (int32_t w = 0; w < 4; ++w) a_lOut[w] = 0;
    // Refused at load; a record filled by hand gets no compression.
    const int64_t llFrontDen = ((int64_t(k0) + k2) * (x0 - x1)) >> 16;
    const int64_t llRearDen = ((int64_t(k1) + k3) * (x0 - x1)) >> 16;
    if (llFrontDen == 0 || llRearDen == 0) return;
    // Moments about the anchors' origin: the front axle's part grows with the distance of the rear
    // axle, and the other way round for R. The factor 2 makes up for the split between two wheels
    // below.
    const int64_t F = (((W * std::llabs(x1)) >> 16) << 16) / llFrontDen * 2;
    const int64_t R = (((W * std::llabs(x0)) >> 16) << 16) / llRearDen * 2;
    // The left and right terms are crossed: wheel 0 receives the share built from wheel 2's rate
    // and y. The minus signs expect wheels 0 and 1 at negative y.
    const int64_t a = fn_lFixMul(k2, y2), b = fn_lFixMul(-y0, k0);
    const int64_t c = fn_lFixMul(k3, y3), e = fn_lFixMul(-y1, k1);
    if (a + b != 0) {
        a_lOut[0] = int32_t(F * a / (a + b));
        a_lOut[2] = int32_t(F * b / (a + b));
    }
    if (c + e != 0) {
        a_lOut[1] = int32_t(R * c / (c + e));
        a_lOut[3] = int32_t(R * e / (c + e));
    }
}

void fn_vResetGearState(tdstCarDynamics* p_stDyn)
{
    p_stDyn->lEngineSpeed = k_lResetEngineSpeed;
    p_stDyn->ucShiftFlags = 0;
    p_stDyn->ucGear = 0;
}

// Clears motion, timers, contacts and gearbox but keeps the masses, inertias and anchors. It reads
// the anchors, a_lRestLength, the tyre pointers and the set-up, so those have to be filled
// beforehand.
void fn_vResetCarDynamics(tdstCarDynamics* p_stDyn)
{
    p_stDyn->stExternalForce = {};
    p_stDyn->stExternalTorque = {};
    p_stDyn->stVelocity = {};
    p_stDyn->stAngularVelocity = {};
    p_stDyn->ucDynState = 6;
    p_stDyn->stSmoothedAccel = {};
    p_stDyn->lHeading = p_stDyn->lYawRate = p_stDyn->lRoll = p_stDyn->lRollRate = 0;
    p_stDyn->lSideslip = p_stDyn->lHeaveSpeed = p_stDyn->lPitch = p_stDyn->lPitchRate = p_stDyn->lSpeed = 0;
    p_stDyn->lImpactTimer = 0;
    p_stDyn->ulUpsideDownTimer = 0;
    p_stDyn->lAirTime = p_stDyn->lFlightTime = p_stDyn->lHeaveOffset = 0;
    const int32_t lFront = p_stDyn->a_stWheel[2].stAnchorLocal.y - p_stDyn->a_stWheel[0].stAnchorLocal.y;
    const int32_t lRear = p_stDyn->a_stWheel[3].stAnchorLocal.y - p_stDyn->a_stWheel[1].stAnchorLocal.y;
    // 2^32 divided by a 16.16 width is its 16.16 inverse: 1.5 is 98304 and gives 43690, about
    // 0.667. A zero width gives 0 instead of a division by zero. Being differences, the widths are
    // the same before and after recentring.
    p_stDyn->lInverseFrontTrack = lFront ? int32_t((int64_t(1) << 32) / lFront) : 0;
    p_stDyn->lInverseRearTrack = lRear ? int32_t((int64_t(1) << 32) / lRear) : 0;
    p_stDyn->stAxisX = {FIX_ONE, 0, 0};
    p_stDyn->stAxisY = {0, FIX_ONE, 0};
    p_stDyn->stAxisZ = {0, 0, FIX_ONE};
    p_stDyn->lTargetEngineSpeed = 0;
    p_stDyn->lEngineSpeed = 0;
    p_stDyn->ucGear = 0;
    p_stDyn->ucShiftFlags = 0;
    p_stDyn->lShiftDelay = 0;
    for (int32_t w = 0; w < k_lCarContacts; ++w) {
        tdstWheelDynamics& stW = p_stDyn->a_stWheel[w];
        stW.lSpinRate = stW.lFreeSpinRate = 0;
        stW.bContact = 0;
        stW.lContactCounter = 0;
        stW.stAnchorVelocity = {};
        stW.lTravelSpeed = 0;
        // The body contact has no spring rest length or tyre value to restore.
        if (w == k_lBodyContact) continue;
        stW.lSpringRest = p_stDyn->a_lRestLength[w];
        stW.lTyreBaseValue = stW.p_stTyre ? stW.p_stTyre->a_lValueC[0] : k_lNoGroundValue;
    }
    if (const tdstCarSetup* p_stSetup = p_stDyn->p_stCarSetup) {
        const tdstEngineParameters& stE = p_stSetup->stMechanics.a_stEngine[0];
        // The shift points come from engine block 0, the normal engine, even when a nitro engine
        // is present. Without a set-up the four thresholds keep their old values.
        p_stDyn->lUpshiftSpeed = stE.lMaxSpeed - stE.lUpShiftMargin;
        p_stDyn->lDownshiftSpeed = stE.lIdleSpeed + stE.lDownShiftMargin;
        // The product needs 64 bits: 60 times a large speed can pass the int32 range.
        p_stDyn->lEngineSpeed30 = int32_t(int64_t(stE.lMaxSpeed) * 30 / 100);
        p_stDyn->lEngineSpeed60 = int32_t(int64_t(stE.lMaxSpeed) * 60 / 100);
    }
    p_stDyn->a_lResetWords[0] = 40000;
    p_stDyn->a_lResetWords[1] = 40000;
    p_stDyn->a_lResetWords[2] = 0;
}

void fn_vRecentreOnGravityCentre(tdstJoueur* p_stPlayer)
{
    tdstCar* p_stCar = p_stPlayer->p_stCar;
    tdstCarDynamics* p_stDyn = &p_stCar->stDynamics;
    // Takes off the shift of an earlier call first, so that repeated calls do not add up.
    for (tdstWheelDynamics& stW : p_stDyn->a_stWheel) {
        stW.stAnchorLocal.x -= p_stCar->stGravityCentreOffset.x;
        stW.stAnchorLocal.y -= p_stCar->stGravityCentreOffset.y;
        stW.stAnchorLocal.z -= p_stCar->stGravityCentreOffset.z;
    }
    const tdstWheelDynamics* a_stW = p_stDyn->a_stWheel;
    CAR_g_lWheelbaseDifference = std::abs(a_stW[2].stAnchorLocal.x - a_stW[3].stAnchorLocal.x);
    CAR_g_lTrackDifference = std::abs(a_stW[0].stAnchorLocal.y - a_stW[2].stAnchorLocal.y);
    // Measured from wheel 3 as fractions of wheelbase and track. With axles at 1.5 and -1.5 and a
    // fraction of 0.6, the centre is 3 * 0.6 - 1.5 = 0.3, and the axles end at 1.2 and -1.8.
    CAR_g_lCentreX = fn_lFixMul(CAR_g_lWheelbaseDifference, p_stDyn->lCentreOfGravityX) + a_stW[3].stAnchorLocal.x;
    CAR_g_lCentreY = a_stW[3].stAnchorLocal.y - fn_lFixMul(CAR_g_lTrackDifference, p_stDyn->lCentreOfGravityY);
    p_stCar->stGravityCentreOffset = {-CAR_g_lCentreX, -CAR_g_lCentreY, 0};
    for (tdstWheelDynamics& stW : p_stDyn->a_stWheel) {
        stW.stAnchorLocal.x += p_stCar->stGravityCentreOffset.x;
        stW.stAnchorLocal.y += p_stCar->stGravityCentreOffset.y;
    }
}

// To be run once after each copy of the parameters. The static loads need the anchors as the
// parameters give them, so recentring comes last.
void fn_vInitCarPhysics(tdstCarDynamics* p_stDyn, tdstJoueur* p_stPlayer)
{
    fn_vResetGearState(p_stDyn);
    fn_vComputeBodyWeight(p_stDyn);
    int32_t a_lLoad[4];
    fn_vComputeStaticWheelLoads(a_lLoad, p_stDyn);
    for (int32_t w = 0; w < k_lWheels; ++w) {
        // Shortened in place: a second run without a fresh copy would take the compression off
        // twice.
        p_stDyn->a_lRestLength[w] -= a_lLoad[w];
        p_stDyn->a_stWheel[w].lSpringRest = p_stDyn->a_lRestLength[w];
    }
    const int32_t lGravity = fn_lGravityForce(p_stDyn);
    for (tdstWheelDynamics& stW : p_stDyn->a_stWheel) stW.lWeight = -fn_lFixMul(stW.lMass, lGravity);
    fn_vResetCarDynamics(p_stDyn);
    // The anchors still stand where the parameters put them, so an old offset must not be taken
    // off by the recentring.
    p_stPlayer->p_stCar->stGravityCentreOffset = {};
    fn_vRecentreOnGravityCentre(p_stPlayer);
}

// Restarts a car that is already initialised: the shortened rest lengths and recentred anchors
// stay as they are. An index out of range or a slot without a car is ignored.
void fn_vResetLocalCarDynamics(int32_t lCar)
{
    if (lCar < 0 || lCar >= k_lMaxCars) return;
    tdstCar* p_stCar = g_a_stJoueurs[lCar].p_stCar;
    if (!p_stCar) return;
    tdstCarDynamics* p_stDyn = &p_stCar->stDynamics;
    p_stDyn->lMass = p_stDyn->lBaseMass;
    p_stDyn->lInertiaZ = p_stDyn->lBaseInertiaZ;
    fn_vComputeBodyWeight(p_stDyn);
    p_stDyn->ucTyreModelFlags = 7;
    // Replaces the knee taken from the set-up with k = 65536 - 30000 = 35536; knee B and lBrakeMax
    // stay.
    fn_vSetKneeCurveA(p_stDyn, 60000);
    fn_vResetCarDynamics(p_stDyn);
}

void fn_vResetLocalCars()
{
    fn_vResetLocalCarDynamics(0);
    // The second car is reset just when the low bit of the local participant's flags is set.
    if (g_stNetParticipants.stLocal.ucFlags & 1u) fn_vResetLocalCarDynamics(1);
}

void fn_vEmptyCarHook() {}

// Solid disc, m * r * r / 2: a mass of 20.0 and a radius of 0.3 give about 0.9.
void fn_vComputeWheelInertia(const tdstCarDynamics* p_stDyn, int32_t a_lOut[k_lCarContacts])
{
    for (int32_t w = 0; w < k_lCarContacts; ++w) {
        const tdstWheelDynamics& stW = p_stDyn->a_stWheel[w];
        a_lOut[w] = fn_lFixMul(stW.lMass, fn_lFixMul(stW.lRadius, stW.lRadius)) / 2;
    }
}

// Solid box, m / 12 times the sum of two squared full sides. Half sizes 2, 1 and 0.5 with a mass
// of 1200.0 give 100 * (4 + 1) = 500 and 100 * (16 + 1) = 1700. The third result is a fixed 866.0,
// whatever the box.
void fn_vComputeBoxInertia(int32_t lMass, const int32_t a_lHalfSize[3], int32_t a_lOut[3])
{
    const int32_t x = 2 * a_lHalfSize[0], y = 2 * a_lHalfSize[1], z = 2 * a_lHalfSize[2];
    const int32_t lTwelfth = lMass / 12;
    a_lOut[0] = fn_lFixMul(lTwelfth, fn_lFixMul(y, y) + fn_lFixMul(z, z));
    a_lOut[1] = fn_lFixMul(lTwelfth, fn_lFixMul(x, x) + fn_lFixMul(z, z));
    a_lOut[2] = 866 * FIX_ONE;
}

int32_t fn_lCountWheels()
{
    int32_t n = 0;
    while (n < k_lCarContacts) ++n;
    return n;
}

bool fn_bCarSetupFalse() { return false; }
