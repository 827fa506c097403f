// race/car/behaviour/drivetrain.cpp — the engine, gearbox and drive split of a car, and
// its nitro bottle: the throttle asks an engine speed, the driven wheels'
// spin and the gear give the engine speed, its torque curve the drive force.
#include "carbhv.h"

#include "camera.h"
#include "controls.h"
#include "fixmath.h"
#include "options.h"
#include "damagemodel.h"
#include "cheats.h"
#include "championship.h"
#include "laps.h"
#include "forcefeedback.h"
#include "racesound.h"
#include "replay.h"
#include "sndobj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// These helpers read the current car and player from CAR_g_tdstCmptVariables, so that global must
// point at the car being stepped before one of the functions here that take no parameters is
// called.
tdstCarBehaviour* fn_p_stB() { return CAR_g_tdstCmptVariables.p_stBehaviour; }
tdstCarDriveState* fn_p_stDrive() { return fn_p_stB()->p_stLink->p_stDriveState; }
tdstJoueur* fn_p_stPlayer() { return CAR_g_tdstCmptVariables.pJoueur; }

// Gives 0 for a missing ratio table or a gear outside 0 to 8, so a caller that divides by the
// result has to test it first.
int32_t fn_lRatio(const tdstCarDriveState* p_stD, int32_t lGear)
{
    return p_stD->p_lGearRatios && lGear >= 0 && lGear < 9 ? p_stD->p_lGearRatios[lGear] : 0;
}

bool fn_bNitroEngine(const tdstCarBehaviour* p_stB)
{
    // The count is taken from the low 16 bits as a signed value: 0x10001 gives 1 and 0xFFFF gives
    // -1, and neither passes. CAR_fn_vInitDrivetrain makes the same test before it fills the
    // bottle.
    return int16_t(p_stB->p_stSetup->stMechanics.lEngineCount & 0xFFFF) >= 2;
}

void fn_vPlayShiftSound()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    if (p_stB->lCarIndex == int32_t(g_ucCurrentCameraCar) && p_stB->p_stCarSounds)
        fn_lPlayCarSoundIdIfAudible(p_stB->lCarIndex, SNDOBJ_CAR | p_stB->lCarIndex, g_lSndTypeAmbience,
                                    p_stB->p_stCarSounds[9]);
}

}  // namespace

// Builds a throttle response of two straight lines that meet at throttle k and output 1 - k. With
// a = 1.0 the knee is 0.5 and both slopes are 1, a plain linear pedal. With a = 0.5 the knee is
// 0.75 and the slopes are 1/3 and 3, so half throttle asks for a sixth of the maximum speed.
void CAR_fn_vSetThrottleCurve(tdstCarDriveState* p_stD, int32_t a)
{
    int32_t k = FIX_ONE - a / 2;
    // The clamp keeps both k and FIX_ONE - k at 100 or more, since each is a divisor below.
    if (k < 100) k = 100;
    if (k > 65436) k = 65436;
    p_stD->lThrottleKnee = k;
    p_stD->lThrottleSlopeLow = fn_lFixDiv(FIX_ONE - k, k);
    p_stD->lThrottleSlopeHigh = fn_lFixDiv(k, FIX_ONE - k);
}

// Makes one engine block the active one. Ratios, top speeds and torque curve are kept as pointers
// into the block, so it has to outlive the drive state. The speeds are copied, which also resets
// an lMaxSpeed lowered by CAR_fn_vTopGearDamageLimit.
void CAR_fn_vLoadEngineBlock(tdstCarDriveState* p_stD, tdstEngineParameters* p_stE)
{
    p_stD->lIdleSpeed = p_stE->lIdleSpeed;
    p_stD->lMaxSpeed = p_stE->lMaxSpeed;
    p_stD->lFurtherValue = p_stE->lThirdSpeed;
    p_stD->lUpShiftSpeed = p_stE->lMaxSpeed - p_stE->lUpShiftMargin;
    p_stD->lDownShiftSpeed = p_stE->lIdleSpeed + p_stE->lDownShiftMargin;
    // The product is formed in 64 bits because a 16.16 speed above about 1092 times 30 no longer
    // fits in 32.
    p_stD->lSpeedMark30 = int32_t(int64_t(p_stE->lMaxSpeed) * 30 / 100);
    p_stD->lSpeedMark60 = int32_t(int64_t(p_stE->lMaxSpeed) * 60 / 100);
    p_stD->ucGearCount = uint8_t(p_stE->lGearCount);
    p_stD->p_lGearRatios = p_stE->a_lRatio;
    p_stD->p_lGearTopSpeeds = p_stE->a_lTopSpeed;
    p_stD->p_fEngineCurve = &p_stE->stTorque;
}

const tdstCarCurve* CAR_fn_p_stEngineCurve(const tdstCarDriveState* p_stD) { return p_stD->p_fEngineCurve; }

// Works on the curve in place, so a second call on the same curve subtracts a second ramp. The
// coefficient is 16.16 and is turned into a float to match the entries.
void CAR_fn_vAddTorqueRamp(tdstCarCurve* p_stCurve, int32_t lCoefficient)
{
    // The engine brake grows along the curve: entry i loses i/63 of it.
    const float fBrake = float(lCoefficient) / 65536.0f;
    for (int32_t i = 0; i < 64; ++i) p_stCurve->a_fEntry[i] -= fBrake * float(i) / 63.0f;
}

// Clears the whole drive state, then fills it from the setup. The wheels are filled before the
// gear loop because the top speeds need the radius of wheel 0. It also writes into the setup
// itself: top speeds, the top gear's ratio and the torque curves change there.
void CAR_fn_vInitDrivetrain(tdstCarBehaviour* p_stB, tdstJoueur* p_stPlayer)
{
    tdstCarDriveState* p_stD = p_stB->p_stLink->p_stDriveState;
    tdstMechanicsParameters& M = p_stB->p_stSetup->stMechanics;
    // A car index outside the racer table gives a null racer, and the car then gets no upgrade
    // bonus.
    const tdstRacer* p_stRacer =
        p_stB->lCarIndex >= 0 && p_stB->lCarIndex < k_lMaxRacers ? &Table_Joueurs.a_stRacer[p_stB->lCarIndex] : nullptr;
    const int32_t u = p_stRacer && p_stRacer->a_ucUpgradeLevels[2] ? 5 : 0;
    const int32_t v = p_stRacer && p_stRacer->a_ucUpgradeLevels[4] ? 5 : 0;
    (void)p_stPlayer;
    *p_stD = {};
    p_stB->p_stLink->pfnControl = CAR_fn_vGearboxControl;
    p_stB->p_stLink->pfnUpdate = CAR_fn_vDrivetrainUpdate;
    p_stD->ucNitroCurve = 0;
    p_stD->ucTransmission = uint8_t(M.stProperties.lTransmission);
    const int32_t lGravity = fn_lFixMul(M.stProperties.lGravityCoef, FIX_GRAVITY);
    for (int32_t w = 0; w < k_lCarContacts; ++w) {
        tdstCarBehaviourWheel& stW = p_stB->a_stWheel[w];
        const tdstCarWheelEntry& stE = M.stProperties.a_stWheel[w];
        stW.a_lPosition[0] = int32_t(double(stE.fX) * 65536.0);
        stW.a_lPosition[1] = int32_t(double(stE.fY) * 65536.0);
        stW.a_lPosition[2] = int32_t(double(stE.fZ) * 65536.0);
        stW.lRadius = stE.lRadius;
        stW.lMass = stE.lMass;
        stW.lWeight = -fn_lFixMul(stE.lMass, lGravity);
    }
    p_stD->lEngineBrake = M.stProperties.a_lWheelBrake[2];
    CAR_fn_vSetThrottleCurve(p_stD, FIX_ONE);
    p_stD->lHandbrakeTorque = M.stProperties.lDriveA;
    p_stD->lHandbrakeGripFront = M.stProperties.lDriveB;
    p_stD->lHandbrakeGripRear = M.stProperties.lDriveD;
    tdstEngineParameters& stNormal = M.a_stEngine[0];
    const int32_t lRadius = p_stB->a_stWheel[0].lRadius;
    for (int32_t g = 1; g <= 6; ++g) {
        const float fRatio = stNormal.a_fRatio[g];
        int32_t lTop = 0;
        // Top speed is engine maximum times wheel radius divided by ratio, done as a
        // multiplication by the 16.16 inverse. Maximum 600, radius 0.3 and ratio 4 give 45. A
        // ratio of zero, or one so small that its inverse overflows, leaves the top speed at 0.
        if (fRatio != 0.0f) {
            const double dInverse = 65536.0 / double(fRatio);
            const int32_t lInverse = std::fabs(dInverse) < 2147483647.0 ? int32_t(dInverse) : 0;
            lTop = fn_lFixMul(fn_lFixMul(stNormal.lMaxSpeed, lRadius), lInverse);
        }
        // Each of the two upgrades adds 5 * 0.2778, about 1.39, to the last gear's top speed, and
        // the ratio is then worked back from the new figure. With maximum times radius at 180 and
        // a top speed of 60, both upgrades give 62.78, and the ratio drops from 3 to about 2.87.
        // Both engine blocks receive it, so the gear matches with and without nitro.
        if (g == stNormal.lGearCount && u + v > 0) {
            lTop += int32_t(double(u + v) * 0.2777777777 * 65536.0);
            if (lTop != 0) {
                const int32_t lNew = fn_lFixDiv(fn_lFixMul(stNormal.lMaxSpeed, lRadius), lTop);
                for (tdstEngineParameters* p_stE : {&M.a_stEngine[0], &M.a_stEngine[1]}) {
                    p_stE->a_fRatio[g] = float(lNew) / 65536.0f;
                    p_stE->a_lRatio[g] = lNew;
                }
            }
        }
        stNormal.a_lTopSpeed[g] = lTop;
    }
    CAR_fn_vAddTorqueRamp(&stNormal.stTorque, p_stD->lEngineBrake);
    if (int16_t(M.lEngineCount & 0xFFFF) >= 2) {
        CAR_fn_vAddTorqueRamp(&M.a_stEngine[1].stTorque, p_stD->lEngineBrake);
        // 500 units in 16.16 is 32768000, which fits in 32 bits. With a single engine block the
        // capacity stays 0 from the clearing above, so CAR_fn_vAddNitro cannot raise the amount
        // above 0.
        p_stD->lNitroCapacity = p_stD->lNitroAmount = 500 * FIX_ONE;
    } else {
        p_stD->lNitroAmount = 0;
    }
    // 68000 is about 1.038 in 16.16, the gap CAR_fn_vAutoShiftDecision keeps between shifting down
    // and shifting up.
    p_stD->lDownShiftRatio = 68000;
    CAR_fn_vLoadEngineBlock(p_stD, &stNormal);
    for (int32_t w = 0; w < 4; ++w) p_stD->a_p_stWheelParams[w] = &p_stB->p_stSetup->stWheels;
    p_stD->ucDriveStatus = 0;
}

// Turns the throttle into a requested engine speed. A human player gets the two-line response of
// CAR_fn_vSetThrottleCurve. Other drivers get the signed square, where 0.5 asks for a quarter of
// the maximum and a negative throttle ends at 0 through the clamp.
void CAR_fn_vEngineTarget()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstCarDriveState* p_stD = fn_p_stDrive();
    const int32_t t = p_stB->lThrottle;
    int32_t lTarget;
    if (fn_p_stPlayer()->ulInitialFlags == k_ulParticipantHuman) {
        if (t < p_stD->lThrottleKnee) lTarget = fn_lFixMul(p_stD->lMaxSpeed, fn_lFixMul(p_stD->lThrottleSlopeLow, t));
        else if (t < FIX_ONE)
            lTarget = p_stD->lMaxSpeed - fn_lFixMul(p_stD->lMaxSpeed, fn_lFixMul(p_stD->lThrottleSlopeHigh, FIX_ONE - t));
        else lTarget = p_stD->lMaxSpeed;
    } else {
        lTarget = fn_lFixMul(p_stD->lMaxSpeed, fn_lFixMul(t, std::abs(t)));
    }
    if (lTarget < 0) lTarget = 0;
    if (lTarget > p_stD->lMaxSpeed - 1) lTarget = p_stD->lMaxSpeed - 1;
    p_stD->lEngineTarget = lTarget;
}

// Lowers the maximum engine speed in the last gear according to the car's condition. The start
// value is the block's own maximum, not the one lowered earlier, so repeated calls do not add up.
// ucNitroCurve has to match the loaded block, because it selects which maximum is read.
void CAR_fn_vTopGearDamageLimit()
{
    tdstCarDriveState* p_stD = fn_p_stDrive();
    if (p_stD->ucGear != p_stD->ucGearCount) return;
    const int32_t p = fn_lCarConditionPercent(fn_p_stB()->lCarIndex);
    if (p == 100) return;
    const tdstMechanicsParameters& M = fn_p_stB()->p_stSetup->stMechanics;
    const int32_t lBlockMax = M.a_stEngine[p_stD->ucNitroCurve ? 1 : 0].lMaxSpeed;
    const int64_t r = fn_p_stB()->a_stWheel[0].lRadius;
    const int64_t ratio = fn_lRatio(p_stD, p_stD->ucGear);
    if (ratio == 0 || r == 0) return;
    // The loss is taken off the road speed, 3640 / 65536 or about 0.056 for each percent missing,
    // and converted back to engine speed. At 40 percent the car loses about 3.33 of road speed;
    // with ratio 3 and radius 0.3 that is about 33.3 of engine speed.
    const int64_t llTop = int64_t(lBlockMax) * r / ratio - int64_t(100 - p) * 3640;
    p_stD->lMaxSpeed = int32_t(llTop * ratio / r);
}

// In gear the wheels dictate the engine speed, and the throttle target scales the torque read from
// the curve at that speed. The result goes to lTotalDrive, which CAR_fn_vSplitDriveForce shares
// out, so this has to run first and after the target is set.
void CAR_fn_vEngineSpeedAndTorque()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstCarDriveState* p_stD = fn_p_stDrive();
    tdstCarCmptVariables& C = CAR_g_tdstCmptVariables;
    if (p_stD->ucGear == k_ucGearNeutral) {
        if (fn_p_stPlayer()->ulFlags == k_ulParticipantHuman) {
            const int32_t d = std::abs(p_stD->lEngineSpeed - p_stD->lEngineTarget);
            // 3277 is 0.05 in 16.16: a gap of more than 5 percent of the current engine speed is
            // closed in a single step.
            if (d > fn_lFixMul(3277, p_stD->lEngineSpeed)) p_stD->lEngineSpeed = p_stD->lEngineTarget;
            else
                p_stD->lEngineSpeed += fn_lFixMul(p_stD->lEngineTarget - p_stD->lEngineSpeed,
                                                  fn_lFixMul(fn_lFixDiv(d, p_stD->lMaxSpeed) - 196, 1394469));
            if (p_stD->lEngineSpeed < p_stD->lIdleSpeed) p_stD->lEngineSpeed = p_stD->lIdleSpeed;
        } else {
            p_stD->lEngineSpeed = std::max(p_stD->lEngineTarget, p_stD->lIdleSpeed);
        }
        // No torque reaches the wheels in neutral. Both outputs are zeroed here because the early
        // return would otherwise leave the previous values in the shared variables.
        C.lTotalDrive = 0;
        C.lPostBoostDrag = 0;
        return;
    }
    int32_t w = 0;
    // The engine follows the mean spin of one wheel pair: 0 and 2 for transmission 2, 1 and 3 for
    // 1 and 3, although type 1 drives all four. The sum is 64-bit so two large spins cannot
    // overflow. Another type leaves 0, and the engine idles.
    if (p_stD->ucTransmission == 2) w = int32_t((int64_t(p_stB->a_stWheel[0].lSpin) + p_stB->a_stWheel[2].lSpin) / 2);
    else if (p_stD->ucTransmission == 1 || p_stD->ucTransmission == 3)
        w = int32_t((int64_t(p_stB->a_stWheel[1].lSpin) + p_stB->a_stWheel[3].lSpin) / 2);
    const int32_t ratio = fn_lRatio(p_stD, p_stD->ucGear);
    const int32_t e = fn_lFixMul(w, ratio);
    p_stD->lEngineSpeed = e;
    const int32_t lMax = p_stD->lMaxSpeed;
    if (p_stD->lEngineSpeed >= lMax) {
        // T is the road speed that belongs to the maximum engine speed in this gear. If the car is
        // slower than that, the wheels are slipping and lMax - 2 keeps the torque curve in use.
        // Otherwise lMax - 1 marks the limiter, which the test further down answers with engine
        // braking alone. A negative ratio turns T negative, hence the reversed comparison.
        const int32_t T = ratio ? int32_t(int64_t(lMax) * p_stB->a_stWheel[1].lRadius / ratio) : 0;
        if (T > 0) p_stD->lEngineSpeed = p_stB->lSpeed < T ? lMax - 2 : lMax - 1;
        else p_stD->lEngineSpeed = p_stB->lSpeed > T ? lMax - 2 : lMax - 1;
    }
    if (p_stD->lEngineSpeed <= p_stD->lIdleSpeed) p_stD->lEngineSpeed = p_stD->lIdleSpeed;
    // Negated before the last shift: the shifts floor, so the order sets the rounding.
    const int32_t B = int32_t(-((int64_t(p_stD->lEngineBrake) * (e >> 8)) >> 16) >> 8);
    int32_t Q;
    if (p_stD->lEngineSpeed == lMax - 1 || !p_stD->p_fEngineCurve || lMax == 0) {
        Q = B;
    } else {
        const tdstCarCurve& stC = *p_stD->p_fEngineCurve;
        // Maps engine speed to a position among the 64 entries and interpolates between
        // neighbours. If the offset times scale is 33, x is about 32.49, so entry 32 weighs 0.51
        // and entry 33 weighs 0.49. The cap at 62 keeps entry i + 1 inside the table.
        const double x = (double(p_stD->lEngineSpeed) / 65536.0 - double(stC.fStart)) * double(stC.fScale) *
                         (64.0 / 65.0);
        int32_t i = std::isfinite(x) ? int32_t(x) : 0;
        double f = x - double(i);
        // Outside the curve the nearest end is read.
        if (i < 0 || !std::isfinite(x)) i = 0, f = 0.0;
        if (i > 62) i = 62, f = 1.0;
        const double c = (1.0 - f) * double(stC.a_fEntry[i]) + f * double(stC.a_fEntry[i + 1]);
        // Torque is proportional to the requested speed: a target at half the maximum gives half
        // the curve value, and a target of 0 leaves just the engine brake.
        const double q = c * double(p_stD->lEngineTarget) / double(lMax);
        Q = (std::fabs(q) < 2147483647.0 ? int32_t(q) : 0) + B;
    }
    // Bit 0 of ucDriveStatus is set by CAR_fn_vNitroEnd while the car is still above its gear's
    // top speed after a boost. A quarter of the engine brake, taken through the gear, then acts as
    // extra drag.
    C.lPostBoostDrag = (p_stD->ucDriveStatus & 1) ? fn_lFixMul(ratio, B >> 2) : 0;
    C.lTotalDrive = fn_lFixMul(ratio, Q);
}

// Type 1 gives a quarter to each wheel, type 2 half to wheels 0 and 2, type 3 half to wheels 1 and
// 3, and other types nothing. The shifts floor, so a negative total can grow slightly: -7 split by
// four gives -2 per wheel.
void CAR_fn_vSplitDriveForce()
{
    tdstCarCmptVariables& C = CAR_g_tdstCmptVariables;
    const int32_t T = C.lTotalDrive;
    for (int32_t& l : C.a_lWheelDrive) l = 0;
    switch (fn_p_stDrive()->ucTransmission) {
    case 1:
        for (int32_t& l : C.a_lWheelDrive) l = T >> 2;
        break;
    case 2:
        C.a_lWheelDrive[0] = C.a_lWheelDrive[2] = T >> 1;
        break;
    case 3:
        C.a_lWheelDrive[1] = C.a_lWheelDrive[3] = T >> 1;
        break;
    default:
        break;
    }
}

// Runs one drivetrain step. The order matters: the torque needs the target and the limited
// maximum, and the split needs the total drive.
void CAR_fn_vDrivetrainUpdate()
{
    tdstJoueur* p_stPlayer = fn_p_stPlayer();
    bool bTimedOut = false;
    if (g_stGameMode.eGameMode == GAMEMODE_ARCADE && p_stPlayer->ulInitialFlags == k_ulParticipantHuman) {
        const int32_t lRacer = Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
        const int32_t* p_lLeft = fn_p_lArcadeTimeLeft(lRacer);
        const int32_t lLeft = p_lLeft ? *p_lLeft : -1;
        // The time counts as up once its whole part is 0, so 0.9 left already stops the engine
        // request. A missing counter reads as -1 and does not stop it.
        bTimedOut = lLeft >= 0 && (lLeft >> 16) == 0 && !fn_bCheatNoTimeOut() && !g_stRaceEnd.lLocalFinished;
    }
    if (bTimedOut) fn_p_stDrive()->lEngineTarget = 0;
    else CAR_fn_vEngineTarget();
    CAR_fn_vTopGearDamageLimit();
    CAR_fn_vEngineSpeedAndTorque();
    CAR_fn_vSplitDriveForce();
}

// Expresses its choice as gear bits in ulActions, which CAR_fn_vGearboxControl then handles like
// key presses. The driver's own bits are removed first where they would clash with that choice.
void CAR_fn_vAutoShiftDecision()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstCarDriveState* p_stD = fn_p_stDrive();
    const uint8_t g = p_stD->ucGear;
    if (g >= 2 && g <= 7) p_stB->ulActions &= ~(k_ulCarGearUp | k_ulCarGearDown);
    else if (g == k_ucGearNeutral) p_stB->ulActions &= ~k_ulCarGearUp;
    else if (g == k_ucGearReverse) p_stB->ulActions &= ~k_ulCarGearDown;
    if (p_stD->lShiftDelay != 0) return;
    if ((p_stD->lUpShiftSpeed < p_stD->lEngineSpeed && g > 0 && g < p_stD->ucGearCount) ||
        (g == k_ucGearNeutral && (p_stB->ulActions & k_ulCarAccelerate) && !(p_stB->ulActions & k_ulCarReverseKey))) {
        p_stB->ulActions |= k_ulCarGearUp;
        return;
    }
    if (g >= 2 && g <= 7) {
        // Shifts down once the lower gear would still run below the up-shift speed, so the box
        // does not hunt between two gears. With an up-shift speed of 600 and ratios 2 and 3, the
        // limit is 600 * 2 / (3 * 1.038), about 385; one gear lower that is about 578, still under
        // 600.
        const int32_t lDen = fn_lFixMul(fn_lRatio(p_stD, g - 1), p_stD->lDownShiftRatio);
        const int32_t lLimit = fn_lFixDiv(fn_lFixMul(p_stD->lUpShiftSpeed, fn_lRatio(p_stD, g)), lDen);
        if (lDen != 0 && p_stD->lEngineSpeed < lLimit) p_stB->ulActions |= k_ulCarGearDown;
    }
}

// A shift takes two stages: a request is stored in ucShiftFlags with a delay, and a later call
// carries it out when the delay has run down. The nitro step comes first because it may swap the
// engine block, and with it the ratios and shift speeds used below.
void CAR_fn_vGearboxControl()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstCarDriveState* p_stD = fn_p_stDrive();
    tdstJoueur* p_stPlayer = fn_p_stPlayer();
    const int32_t t = CAR_g_tdstCmptVariables.lTime;
    CAR_fn_vNitroStep();
    if (p_stD->ucAutomatic == 1) CAR_fn_vAutoShiftDecision();
    if (p_stD->lShiftDelay > 0) p_stD->lShiftDelay -= t;
    // A step longer than the remaining delay would leave a negative value, which the non-zero test
    // below would take for a shift still waiting.
    if (p_stD->lShiftDelay < 0) p_stD->lShiftDelay = 0;
    if (p_stD->lShiftDelay != 0) return;
    const bool bFeedback = p_stPlayer->p_tdstGCDPlayer && p_stPlayer->p_tdstGCDPlayer->lFFActive;
    if (p_stD->ucShiftFlags & k_ucShiftUp) {
        p_stD->ucShiftFlags |= k_ucShiftLock;
        fn_vPlayShiftSound();
        if (p_stD->ucGear == k_ucGearNeutral && p_stD->ucAutomatic != 1) {
            p_stD->lEngineTarget = p_stD->lUpShiftSpeed;
            p_stD->ucGear = 1;
        } else if (p_stD->ucGear == k_ucGearNeutral || p_stD->ucGear >= p_stD->ucGearCount) {
            if (p_stD->ucGear == k_ucGearReverse) p_stD->ucGear = k_ucGearNeutral;
        } else {
            // At the same wheel speed the engine speed follows the ratio, so the target is
            // rescaled: 600 going from ratio 3 to 2 becomes 400. CAR_fn_vEngineTarget computes it
            // anew at its next run.
            const int32_t lFrom = fn_lRatio(p_stD, p_stD->ucGear);
            if (lFrom != 0)
                p_stD->lEngineTarget =
                    int32_t(int64_t(p_stD->lEngineTarget) * fn_lRatio(p_stD, p_stD->ucGear + 1) / lFrom);
            ++p_stD->ucGear;
        }
        if (bFeedback && p_stD->ucNitroCurve == 0) FFB_fn_vSetGearShiftEffect(p_stPlayer, 2);
        p_stD->ucShiftFlags &= ~k_ucShiftUp;
    } else if (p_stD->ucShiftFlags & k_ucShiftDown) {
        p_stD->ucShiftFlags |= k_ucShiftLock;
        fn_vPlayShiftSound();
        if (p_stD->ucGear == k_ucGearNeutral || p_stD->ucGear == k_ucGearReverse) {
            p_stD->ucGear = k_ucGearReverse;
        } else if (p_stD->ucGear >= 2 && p_stD->ucGear <= 7) {
            const int32_t lFrom = fn_lRatio(p_stD, p_stD->ucGear);
            if (lFrom != 0)
                p_stD->lEngineTarget =
                    int32_t(int64_t(p_stD->lEngineTarget) * fn_lRatio(p_stD, p_stD->ucGear - 1) / lFrom);
            --p_stD->ucGear;
        } else if (p_stD->ucGear == 1) {
            p_stD->ucGear = k_ucGearNeutral;
        }
        if (bFeedback && p_stD->ucNitroCurve == 0) FFB_fn_vSetGearShiftEffect(p_stPlayer, 3);
        p_stD->ucShiftFlags &= ~k_ucShiftDown;
    }
    const uint32_t a = p_stB->ulActions;
    if (p_stD->ucAutomatic == 1) {
        // With the automatic box the lock stays just for requests that lead nowhere, up in top
        // gear or down in neutral, so a held key does not replay the shift sound. In manual mode
        // the lock lasts until a call brings a gear action.
        const bool bHoldUpTop = (a & k_ulCarGearUp) && p_stD->ucGear == p_stD->ucGearCount;
        const bool bHoldDownNeutral = (a & k_ulCarGearDown) && p_stD->ucGear == k_ucGearNeutral;
        if (!bHoldUpTop && !bHoldDownNeutral) p_stD->ucShiftFlags &= ~k_ucShiftLock;
    } else if (a & (k_ulCarGearUp | k_ulCarGearDown)) {
        p_stD->ucShiftFlags &= ~k_ucShiftLock;
    }
    if (p_stD->ucShiftFlags & k_ucShiftLock) return;
    // No delay is set here, so the next call carries the request out. From first gear it leads to
    // neutral, and reverse needs a further request.
    if ((p_stD->ucGear == k_ucGearNeutral || p_stD->ucGear == 1) && (a & k_ulCarReverseKey)) {
        p_stD->ucShiftFlags |= k_ucShiftDown;
    } else if (a & k_ulCarGearUp) {
        p_stD->ucShiftFlags |= k_ucShiftUp;
        p_stD->lShiftDelay = k_lShiftDelay;
        // The automatic box engages first gear at once and withdraws the request, which would
        // otherwise shift on into second. The delay still holds back the next decision.
        if (p_stD->ucAutomatic == 1 && p_stD->ucGear == k_ucGearNeutral) {
            p_stD->ucGear = 1;
            p_stD->ucShiftFlags &= ~k_ucShiftUp;
            p_stD->lShiftDelay = k_lShiftDelay;
        }
    } else if (a & k_ulCarGearDown) {
        p_stD->ucShiftFlags |= k_ucShiftDown;
        p_stD->lShiftDelay = k_lShiftDelay;
    }
}

void CAR_fn_vBrakeDrag(const tdstCarDynamics* p_stDyn, tdstVector3D* p_stForce, int32_t a, int32_t lStep)
{
    const int32_t s = p_stDyn->lSpeed;
    if (s <= FIX_ONE) return;
    const int32_t k = a < 0x4000 ? fn_lFixDiv(s, 1000 * FIX_ONE)
                      : a < 0x8000 ? fn_lFixDiv(s, 750 * FIX_ONE)
                      : a < 0xC000 ? fn_lFixDiv(s, 500 * FIX_ONE)
                                   : fn_lFixDiv(s, 75 * FIX_ONE);
    const int64_t llG = fn_lFixMul(p_stDyn->lGravityScale, FIX_GRAVITY);
    const int32_t W = int32_t(-((int64_t(p_stDyn->lMass >> 8) * llG) >> 16) >> 8);
    int32_t F = fn_lFixMul(fn_lFixMul(a, W >> 2), k);
    const int32_t t = lStep;
    const int32_t lQuarter = p_stDyn->lMass >> 2;
    const int32_t lLimitA = -fn_lFixMul(lQuarter, fn_lFixMul(t, FIX_ONE / 64));
    const int32_t lLimitB = -fn_lFixMul(lQuarter, fn_lFixMul(s >> 10, t));
    // Both limits are negative, so the maximum picks the weaker one. They meet at speed 16, where
    // s / 1024 equals 1/64; below that the limit shrinks with speed.
    const int32_t lLimit = std::max(lLimitA, lLimitB);
    if (F < lLimit) F = lLimit;
    p_stForce->x += fn_lFixMul(F, p_stDyn->stAxisX.x);
    p_stForce->y += fn_lFixMul(F, p_stDyn->stAxisX.y);
    p_stForce->z += fn_lFixMul(F, p_stDyn->stAxisX.z);
}

void CAR_fn_vToggleAutomaticGearbox(tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer || !p_stPlayer->p_stCarBehaviour || !p_stPlayer->p_stCarBehaviour->p_stLink) return;
    tdstCarDriveState* p_stD = p_stPlayer->p_stCarBehaviour->p_stLink->p_stDriveState;
    p_stD->ucAutomatic = p_stD->ucAutomatic == 0 ? 1 : 0;
}

// ---- Nitro ----

namespace {

// The boost needs status bit 0 clear, a gear other than reverse, something in the bottle or the
// cheat, and both the nitro and accelerate actions. Releasing either key therefore ends it.
bool fn_bNitroUsable()
{
    const tdstCarBehaviour* p_stB = fn_p_stB();
    const tdstCarDriveState* p_stD = fn_p_stDrive();
    const uint32_t ulBoth = k_ulCarNitro | k_ulCarAccelerate;
    return !(p_stB->ulStatus & 1u) && p_stD->ucGear != k_ucGearReverse &&
           (p_stD->lNitroAmount > 0 || fn_bCheatInfiniteNitro()) && (p_stB->ulActions & ulBoth) == ulBoth;
}

void fn_vCentring(int32_t lValue)
{
    tdstJoueur* p_stPlayer = fn_p_stPlayer();
    if (p_stPlayer->p_tdstGCDPlayer && p_stPlayer->p_tdstGCDPlayer->lFFActive)
        FFB_fn_vSuspendCentring(p_stPlayer, lValue);
}

}  // namespace

// Takes whole units and stores them as 16.16. It has to follow CAR_fn_vInitDrivetrain, which sets
// amount and capacity itself.
void CAR_fn_vInitNitro(tdstCarBehaviour* p_stB, int32_t lAmount, int32_t lCapacity)
{
    p_stB->lNitroTime = 0;
    p_stB->lNitroClock = p_stB->lNitroStartSpeed = 0;
    p_stB->ulNitroFlags = 0;
    p_stB->ucNitroState = 0;
    p_stB->lDisplayNitroTime = 0;
    tdstCarDriveState* p_stD = p_stB->p_stLink->p_stDriveState;
    p_stD->lNitroAmount = int32_t(uint32_t(lAmount) << 16);
    p_stD->lNitroCapacity = int32_t(uint32_t(lCapacity) << 16);
}

void CAR_fn_vAddNitro(tdstJoueur* p_stPlayer, int32_t lUnits)
{
    if (!p_stPlayer || !p_stPlayer->p_stCarBehaviour || !p_stPlayer->p_stCarBehaviour->p_stLink) return;
    tdstCarDriveState* p_stD = p_stPlayer->p_stCarBehaviour->p_stLink->p_stDriveState;
    // The sum is 64-bit so it cannot wrap before the cap: 480 plus 50 with a capacity of 500 gives
    // 500.
    const int64_t ll = int64_t(p_stD->lNitroAmount) + (int64_t(lUnits) << 16);
    p_stD->lNitroAmount = int32_t(std::min<int64_t>(ll, p_stD->lNitroCapacity));
}

// State 0 waits for the keys, then loads the second engine block. Flag and block change together
// because CAR_fn_vTopGearDamageLimit picks its block by ucNitroCurve.
void CAR_fn_vNitroIdle()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstCarDriveState* p_stD = fn_p_stDrive();
    if (fn_bNitroUsable() && fn_bNitroEngine(p_stB) && (p_stD->lNitroAmount > 0 || fn_bCheatInfiniteNitro())) {
        p_stD->ucNitroCurve = 1;
        CAR_fn_vLoadEngineBlock(p_stD, &p_stB->p_stSetup->stMechanics.a_stEngine[1]);
        p_stB->ulNitroFlags = 1;
        p_stB->ucNitroState = 1;
    }
}

void CAR_fn_vNitroStart()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    if (fn_bNitroUsable()) {
        p_stB->lNitroTime = 0;
        p_stB->lNitroClock = 0;
        p_stB->lNitroStartSpeed = p_stB->lSpeed;
        fn_vCentring(1);
    }
    // The state advances even if the keys were released meanwhile. CAR_fn_vNitroBoost then notices
    // and restores the normal engine block.
    p_stB->ucNitroState = 2;
}

void CAR_fn_vNitroBoost()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstCarDriveState* p_stD = fn_p_stDrive();
    const int32_t t = CAR_g_tdstCmptVariables.lTime;
    if (!fn_bNitroUsable()) {
        p_stD->ucNitroCurve = 0;
        CAR_fn_vLoadEngineBlock(p_stD, &p_stB->p_stSetup->stMechanics.a_stEngine[0]);
        p_stB->ulNitroFlags &= ~1u;
        p_stB->ucNitroState = 3;
        return;
    }
    const bool bCheat = fn_bCheatInfiniteNitro();
    const bool bKept = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && fn_bChampionshipResultSet(p_stB->lCarIndex);
    if (!bKept) {
        // The bottle is drained by elapsed time, both in 16.16, so one unit lasts one unit of
        // lTime. On the last partial step the display time grows by what was left, not by the
        // whole step. An empty bottle gets here through the cheat, which also skips the
        // subtraction.
        if (p_stD->lNitroAmount < 1) {
            p_stB->lDisplayNitroTime += t;
        } else if (p_stD->lNitroAmount < t) {
            p_stB->lDisplayNitroTime += p_stD->lNitroAmount;
            if (!bCheat) p_stD->lNitroAmount = 0;
        } else {
            if (!bCheat) p_stD->lNitroAmount -= t;
            p_stB->lDisplayNitroTime += t;
        }
    }
    p_stB->lNitroTime += t;
    fn_vCentring(2);
    if (p_stB->lNitroTime > FIX_ONE) p_stB->ulNitroFlags &= ~1u;
}

// State 3 holds the extra drag until the car is back at its gear's top speed. The normal block is
// loaded again by then, so the table read is the normal engine's. A new boost has to wait, as the
// keys are watched for a start in state 0.
void CAR_fn_vNitroEnd()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstCarDriveState* p_stD = fn_p_stDrive();
    const int32_t lTop = p_stD->p_lGearTopSpeeds && p_stD->ucGear < 9 ? p_stD->p_lGearTopSpeeds[p_stD->ucGear] : 0;
    if (p_stD->ucGear == k_ucGearReverse || p_stB->lSpeed <= lTop) {
        p_stD->ucDriveStatus &= ~1u;
        p_stB->ucNitroState = 4;
    } else {
        p_stD->ucDriveStatus |= 1u;
    }
}

void CAR_fn_vNitroReturn()
{
    fn_vCentring(0);
    fn_p_stB()->ulNitroFlags = 0;
    fn_p_stB()->ucNitroState = 0;
}

void CAR_fn_vNitroStep()
{
    // The table index is the state number, so the order must match the values written to
    // ucNitroState. The state is read once, so a change takes effect on the next call.
    static constexpr tdfn_vCarCallback k_a_pfnStates[5] = {CAR_fn_vNitroIdle, CAR_fn_vNitroStart, CAR_fn_vNitroBoost,
                                                           CAR_fn_vNitroEnd, CAR_fn_vNitroReturn};
    const uint8_t ucState = fn_p_stB()->ucNitroState;
    if (ucState < 5) k_a_pfnStates[ucState]();
}
