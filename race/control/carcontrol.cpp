// race/control/carcontrol.cpp — the control step: one table of routines, a row per
// kind of command and a column per control mode, run in a fixed order; the
// local player's analog and digital inputs shaped into steering, throttle
// and brake.
#include "carbhv.h"
#include "carbhv_internal.h"

#include "controls.h"
#include "dinput_records.h"
#include "fixmath.h"
#include "options.h"
#include "cheats.h"
#include "startintro.h"
#include "replay.h"
#include "vector3d.h"
#include "aidriver.h"
#include "aidrive.h"
#include "racesound.h"
#include "laps.h"
#include "camera.h"
#include "sndobj.h"
#include "sectors.h"
#include "carsimu.h"
#include "autopilot.h"
#include "recovery.h"
#include "racestep.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The control routines take no arguments. They all reach the car being stepped through
// CAR_g_tdstCmptVariables, which has to hold its behaviour, its player and the step length before
// any of them runs.
tdstCarBehaviour* fn_p_stB() { return CAR_g_tdstCmptVariables.p_stControlBehaviour; }
tdstJoueur* fn_p_stPlayer() { return CAR_g_tdstCmptVariables.pJoueur; }
// Follows the behaviour's link without a test, so the callers need a linked car; CAR_fn_vGearAI,
// which allows for none, checks the link itself.
tdstCarDriveState* fn_p_stDrive() { return fn_p_stB()->p_stLink->p_stDriveState; }
int32_t fn_lStep() { return CAR_g_tdstCmptVariables.lTime; }
int32_t fn_lClamp(int32_t l, int32_t lLow, int32_t lHigh) { return std::min(std::max(l, lLow), lHigh); }

// The per-step scratch values of the AI cells (mode 1) and of the remote
// cells (mode 4).
struct tdstAIScratch {
    // Filled by the steering routine and read by the brake routine of the same step, which is why
    // steering has to run before braking.
    uint32_t ulDriveCommand;
    int32_t lThrottleTarget;
    int32_t lBrakeTarget;
};
// One record per mode, not per car: the cars of a mode use it one after another. The steering
// routines reset the drive command before filling it, so one car's braking does not reach the
// next.
tdstAIScratch g_stAIScratch, g_stRemoteScratch;

// What a remote car's steering keeps between steps: how long it has been
// ahead of its received state (the catch-up timer) and its smoothed
// sideways offset from its route. The catch-up flag holds for one step.
struct tdstRemoteSteerState {
    int32_t lCatchUpTimer;
    tdstRouteLateral stLateral;
};
tdstRemoteSteerState g_a_stRemoteSteer[k_lMaxCars];
// A single flag for all remote cars; CAR_fn_vReadRemoteInput clears it for each car before it may
// be set.
bool g_bRemoteCatchUp = false;

// An action word carries two 12-bit pedal values above its low byte of action bits: bits 20 to 31
// are the throttle and bits 8 to 19 the brake, each moved up to end just below 1.0. The word
// 0xFFF10 gives throttle 0 and brake 0xFFF0.
int32_t fn_lThrottleSide(uint32_t ulWord) { return int32_t((ulWord >> 16) & 0xFFF0u); }
int32_t fn_lBrakeSide(uint32_t ulWord) { return int32_t((ulWord >> 4) & 0xFFF0u); }

// The first action carrying exactly this bit, or null when there is no control player, no action
// table or no match. The callers treat null as "not bound".
const tdstControlAction* fn_p_stAction(uint32_t ulBit)
{
    const tdstGCDPlayer* p_stGCD = fn_p_stPlayer()->p_tdstGCDPlayer;
    if (!p_stGCD || !p_stGCD->p_stActions) return nullptr;
    for (int i = 0; i < k_lNbControlActions; ++i)
        if (p_stGCD->p_stActions[i].ulActionBit == ulBit) return &p_stGCD->p_stActions[i];
    return nullptr;
}

// The object kind is checked before the cast, because p_vState points to an axis state only for
// axis objects.
const tdstDInputAxisState* fn_p_stAxis(const tdstControlAction* p_stAction)
{
    if (!p_stAction || !p_stAction->p_stAxisObj || p_stAction->p_stAxisObj->lKind != k_lDInputObjAxis) return nullptr;
    return static_cast<const tdstDInputAxisState*>(p_stAction->p_stAxisObj->p_vState);
}

int32_t fn_lDeviceCategory(const tdstControlAction* p_stAction)
{
    if (!p_stAction || !p_stAction->p_stAxisObj || !p_stAction->p_stAxisObj->p_stDevice) return 0;
    const tdstDInputDevice* p_stDev = p_stAction->p_stAxisObj->p_stDevice;
    return p_stDev->p_stInfo ? p_stDev->p_stInfo->lCategory : 0;
}

bool fn_bAxisOfKind(const tdstControlAction* p_stAction, int32_t lKind)
{
    return fn_p_stAxis(p_stAction) && fn_lDeviceCategory(p_stAction) == lKind;
}

// The steering deflection and range of an axis.
void fn_vSteerAxis(int32_t* p_lD, int32_t* p_lR)
{
    // One axis normally serves both directions, so the left action is asked first and the right
    // one only if it has no axis. The reversed flag is then taken from the action that supplied
    // the axis.
    const tdstControlAction* p_stAction = fn_p_stAction(k_ulCarLeft);
    const tdstDInputAxisState* p_stAxis = fn_p_stAxis(p_stAction);
    if (!p_stAxis) {
        p_stAction = fn_p_stAction(k_ulCarRight);
        p_stAxis = fn_p_stAxis(p_stAction);
    }
    *p_lD = *p_lR = 0;
    if (!p_stAxis) return;
    // The distance from centre to maximum serves as the range on both sides. Without an axis,
    // deflection and range both stay 0, which the callers read as a centred control.
    const int32_t c = p_stAxis->lCentre >> 8, v = p_stAxis->lValue >> 8, e = p_stAxis->lMax >> 8;
    int32_t d = (v - c) << 8;
    if (p_stAction->ulFlags & k_ulActionAxisReversed) d = -d;
    *p_lD = d;
    *p_lR = std::abs(e - c) << 8;
}

// Pedal travel and span of an action's axis; bBrakeSide reads the other half.
bool fn_bPedal(uint32_t ulBit, bool bBrakeSide, int32_t* p_lTravel, int32_t* p_lSpan)
{
    const tdstControlAction* p_stAction = fn_p_stAction(ulBit);
    const tdstDInputAxisState* p_stAxis = fn_p_stAxis(p_stAction);
    *p_lTravel = *p_lSpan = 0;
    if (!p_stAxis) return false;
    const int32_t c = p_stAxis->lCentre >> 8, l = p_stAxis->lMin >> 8, h = p_stAxis->lMax >> 8,
                  v = p_stAxis->lValue >> 8;
    const bool bReversed = p_stAction->ulFlags & k_ulActionAxisReversed;
    // Without this flag the two pedals share an axis: the throttle owns the part below the centre
    // and the brake the part above. With it a pedal uses the whole axis. For an axis of 0 to
    // 0x10000 centred on 0x8000 and a value of 0x4000, the shared throttle has travelled 0x4000 of
    // 0x8000 and a whole-axis one 0xC000 of 0x10000. A shared pedal on the other's side gets a
    // negative travel, which fn_lAnalogPedal takes as released.
    if (!(p_stAction->ulFlags & k_ulActionAxisInverted)) {
        int32_t lTravel = bBrakeSide ? (v - c) << 8 : (c - v) << 8;
        if (bReversed) lTravel = -lTravel;
        *p_lTravel = lTravel;
        *p_lSpan = bBrakeSide ? (h - c) << 8 : (c - l) << 8;
    } else {
        *p_lTravel = bReversed ? (v - l) << 8 : (h - v) << 8;
        *p_lSpan = (h - l) << 8;
    }
    return true;
}

bool fn_bPedalIsDigital(uint32_t ulBit)
{
    const tdstGCDPlayer* p_stGCD = fn_p_stPlayer()->p_tdstGCDPlayer;
    const tdstControlAction* p_stAction = fn_p_stAction(ulBit);
    if (!p_stGCD || !p_stAction) return true;
    // Every condition must hold for the analog path. If one fails, the pedal falls back to the
    // timed ramp driven by its action bit.
    const bool bAnalog = p_stGCD->lDeviceKind != 2 && p_stAction->lActiveInput == k_lActiveAxis &&
                         (p_stAction->ulFlags & k_ulActionAxisBound) && p_stAction->p_stAxisObj &&
                         p_stAction->p_stAxisObj->lKind == k_lDInputObjAxis && p_stAction->p_stAxisObj->lEnabled;
    return !bAnalog;
}

// Moves the steering toward the wanted value by at most the speed-dependent bound per call,
// whatever the length of the step. At rest the bound is 32768, so going from 0 to 50000 takes two
// calls: 32768, then 50000.
void fn_vApplySteer(int32_t lWanted)
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    const int32_t b = CAR_fn_lAISteerBound(p_stB->lSpeed);
    const int32_t d = lWanted - p_stB->lSteer;
    if (d > b) p_stB->lSteer += b;
    else if (d < -b) p_stB->lSteer -= b;
    else p_stB->lSteer = lWanted;
}

// The AI's steering sign: negated when the car moves backward (with the
// backward flag: when it does not).
int32_t fn_lSteerSign(int32_t lSteer)
{
    const bool bNegative = fn_p_stB()->lSpeed < 0;
    const bool bBackward = fn_p_stPlayer()->ulDriveFlags & k_ulDriveBackward;
    return bNegative != bBackward ? -lSteer : lSteer;
}

bool fn_bFinished() { return fn_p_stPlayer()->ulDriveFlags & k_ulDriveFinished; }

// Only whether the target is above zero matters here: it sets the accelerate bit, and
// CAR_fn_vThrottleDigital makes the actual throttle out of it over time.
void fn_vThrottleFromScratch(tdstAIScratch& stS)
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstJoueur* p_stP = fn_p_stPlayer();
    const uint32_t ulWord = p_stP->ulActiveActions;
    // Bit 0 of the word gates the throttle value; with the bit clear the upper twelve bits are
    // ignored.
    stS.lThrottleTarget = (ulWord & 1u) ? fn_lThrottleSide(ulWord) : 0;
    if (p_stP->ulDriveFlags & (0x400u | k_ulDriveAutopilot)) {
        // Under these drive flags the target is not used. The car is held near a speed of 30.0 by
        // pressing the accelerator below it and releasing it at or above it.
        if (p_stB->lSpeed < 0x1E0000) p_stB->ulActions |= k_ulCarAccelerate;
        else p_stB->ulActions &= ~k_ulCarAccelerate;
        CAR_fn_vThrottleDigital();
        return;
    }
    if (stS.lThrottleTarget > 0) p_stB->ulActions |= k_ulCarAccelerate;
    CAR_fn_vThrottleDigital();
}

// Brakes if either the pedal rule's word or the drive command from the steering routine asks for
// it. As with the throttle, the amount only decides the action bit and the ramp does the rest.
void fn_vBrakeFromScratch(tdstAIScratch& stS)
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstJoueur* p_stP = fn_p_stPlayer();
    // Replaces the word while the start sequence runs. Its brake side reads 0xFFF0, so the brake
    // bit is set whatever the drive command holds.
    if (fn_lGetStartSequenceState() != 0) p_stP->ulActiveActions = 0xFFFFFF11u;
    stS.lBrakeTarget = std::max(fn_lBrakeSide(p_stP->ulActiveActions), fn_lBrakeSide(stS.ulDriveCommand));
    if (stS.lBrakeTarget > 0) p_stB->ulActions |= k_ulCarBrake;
    CAR_fn_vBrakeDigital();
}

}  // namespace

void CAR_vClearControlScratch()
{
    g_stAIScratch = {};
    g_stRemoteScratch = {};
    for (tdstRemoteSteerState& st : g_a_stRemoteSteer) st = {};
    g_bRemoteCatchUp = false;
}

void CAR_fn_vNoControlStep() {}

// Rows by kind: read, steer, gear, throttle, brake, stamp, display; columns by control mode. The
// row numbers are indices used by CAR_fn_vRunControlSteps, not the order of execution. The table
// is not const because the empty cells of the fourth column are filled at program start.
tdfn_vControlStep CAR_g_a_pfnControlSteps[7][5] = {
    {CAR_fn_vReadLocalInput, CAR_fn_vReadAIInput, CAR_fn_vReadSampleInput, nullptr, CAR_fn_vReadRemoteInput},
    {CAR_fn_vSteerLocal, CAR_fn_vSteerAI, CAR_fn_vNoControlStep, nullptr, CAR_fn_vSteerRemote},
    {CAR_fn_vGearLocal, CAR_fn_vGearAI, CAR_fn_vNoControlStep, nullptr, CAR_fn_vGearRemote},
    {CAR_fn_vThrottleLocal, CAR_fn_vThrottleAI, CAR_fn_vNoControlStep, nullptr, CAR_fn_vThrottleRemote},
    {CAR_fn_vBrakeLocal, CAR_fn_vBrakeAI, CAR_fn_vBrakeSample, nullptr, CAR_fn_vBrakeRemote},
    {CAR_fn_vStampStepTime, CAR_fn_vStampStepTime, CAR_fn_vStampStepTime, nullptr, CAR_fn_vStampStepTime},
    {CAR_fn_vUpdateDisplayValues, CAR_fn_vUpdateDisplayValues, CAR_fn_vApplySample, CAR_fn_vApplySample,
     CAR_fn_vApplyRemote},
};

namespace {
// The ghost column's empty cells, filled once at program start.
const bool g_bGhostCellsFilled = [] {
    // Stops before row 6, where that column already has CAR_fn_vApplySample.
    for (int r = 0; r < 6; ++r) CAR_g_a_pfnControlSteps[r][CONTROL_MODE_NONE] = CAR_fn_vNoControlStep;
    return true;
}();
}  // namespace

// Runs one car's step. The read row comes first because it rebuilds the action bits that later
// rows test and add to. Steering precedes the brake, which uses the drive command it leaves
// behind, and the display row comes last to copy the finished values. The gear row is skipped
// while the start sequence runs.
void CAR_fn_vRunControlSteps()
{
    tdstJoueur* p_stP = fn_p_stPlayer();
    int32_t m = p_stP->eControlMode;
    // A local car without a control player is driven by the AI.
    if (m == CONTROL_MODE_LOCAL && !p_stP->p_tdstGCDPlayer) m = CONTROL_MODE_AI;
    // The mode is used as a column of the table, so a value outside 0 to 4 ends the step here with
    // nothing changed.
    if (m < 0 || m > 4) return;
    tdstCarBehaviour* p_stB = fn_p_stB();
    auto run = [&](int r) {
        if (tdfn_vControlStep pfn = CAR_g_a_pfnControlSteps[r][m]) pfn();
    };
    run(0);
    run(3);
    if (fn_lGetStartSequenceState() == 0) {
        // Placed after the throttle row, whose result it replaces, and before the gear row, which
        // then sees the changed throttle and action bits.
        if (fn_bCheatFullThrottle()) {
            p_stB->lThrottle = FIX_ONE;
            p_stB->ulActions |= k_ulCarAccelerate | k_ulCarNitro;
        }
        run(2);
    }
    run(1);
    run(4);
    if (fn_bCheatFullThrottle()) p_stB->lBrake = 0;
    // Follows the cheat's release of the brake, so during the start sequence the car is held by a
    // full brake even with the cheat on.
    if (fn_lGetStartSequenceState() != 0) {
        p_stB->lBrake = FIX_ONE;
        p_stB->ulActions |= k_ulCarBrake;
    }
    run(5);
    run(6);
}

// ---- Choice of input ----

uint8_t CAR_fn_ucChooseSteerInput()
{
    // The result selects the shaping in CAR_fn_vSteerLocal: 0 wheel, 1 joystick, 2 digital.
    // Anything missing or not bound to an axis, in either direction, ends up digital.
    const tdstGCDPlayer* p_stGCD = fn_p_stPlayer()->p_tdstGCDPlayer;
    const tdstControlAction* p_stLeft = fn_p_stAction(k_ulCarLeft);
    const tdstControlAction* p_stRight = fn_p_stAction(k_ulCarRight);
    if (!p_stGCD || !p_stLeft || !p_stRight) return 2;
    if (!(p_stLeft->ulFlags & k_ulActionAxisBound) || !(p_stRight->ulFlags & k_ulActionAxisBound)) return 2;
    // Here the player's device kind or the device of either axis is enough. The joystick case
    // below needs both the player's kind and an axis from such a device.
    if (p_stGCD->lDeviceKind == 3 || fn_bAxisOfKind(p_stLeft, 3) || fn_bAxisOfKind(p_stRight, 3)) return 0;
    if (p_stGCD->lDeviceKind == 1 && (fn_bAxisOfKind(p_stLeft, 1) || fn_bAxisOfKind(p_stRight, 1))) return 1;
    return 2;
}

bool CAR_fn_bThrottleIsDigital() { return fn_bPedalIsDigital(k_ulCarAccelerate); }
bool CAR_fn_bBrakeIsDigital() { return fn_bPedalIsDigital(k_ulCarBrake); }

// ---- Shaping ----

void CAR_fn_vSteerDigital()
{
    // Left is negative and right positive. While a key is held the angle grows by lSteerSpeed per
    // second up to lMaxSteer; with both keys down, left wins.
    tdstCarBehaviour* p_stB = fn_p_stB();
    const int32_t t = fn_lStep();
    const uint32_t a = p_stB->ulActions;
    if (a & k_ulCarLeft) {
        // Turning the other way starts from the centre at once instead of first unwinding the old
        // angle.
        if (p_stB->lSteer > 0) p_stB->lSteer = 0;
        if (std::abs(p_stB->lSteer) < p_stB->lMaxSteer) p_stB->lSteer -= fn_lFixMul(p_stB->lSteerSpeed, t);
        if (p_stB->lSteer < -p_stB->lMaxSteer) p_stB->lSteer = -p_stB->lMaxSteer;
    } else if (a & k_ulCarRight) {
        if (p_stB->lSteer < 0) p_stB->lSteer = 0;
        if (std::abs(p_stB->lSteer) < p_stB->lMaxSteer) p_stB->lSteer += fn_lFixMul(p_stB->lSteerSpeed, t);
        if (p_stB->lSteer > p_stB->lMaxSteer) p_stB->lSteer = p_stB->lMaxSteer;
    } else {
        const int32_t lReturn = fn_lFixMul(p_stB->lSteerReturnSpeed, t);
        // Snaps to the centre when the remaining angle is smaller than this step's return, which
        // would otherwise carry it past zero and back again.
        if (std::abs(p_stB->lSteer) <= lReturn) p_stB->lSteer = 0;
        else p_stB->lSteer += p_stB->lSteer > 0 ? -lReturn : lReturn;
    }
}

// Two ranges: a curve near the centre, shaped by the sensitivity, and a straight proportion
// further out. lSteerLinearZone is the outer share of the range that is straight; 0.5 keeps the
// curve to the inner half.
void CAR_fn_vSteerWheel()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    int32_t d = 0, r = 0;
    fn_vSteerAxis(&d, &r);
    const int32_t M = p_stB->lMaxSteer;
    // No axis or an axis without range: the steering is centred, and the divisions below never see
    // a zero range.
    if (r == 0) {
        p_stB->lSteer = 0;
        return;
    }
    int32_t lSteer;
    if (std::abs(d) < fn_lFixMul(r, FIX_ONE - p_stB->lSteerLinearZone)) {
        // The curve is k x (d x d + |d|), and a lower sensitivity enlarges the divisor. With r =
        // 1.0 and d = 0.25, sensitivity 1.0 gives k = M and 0.3125 M; sensitivity 0.8 doubles the
        // divisor and gives about 0.156 M.
        const int32_t lDen = r + fn_lFixMul(r * 5, FIX_ONE - p_stB->lSteerSensitivity);
        const int32_t k = fn_lFixDiv(M, lDen);
        // Worked out on the magnitude, because the square loses the sign; the sign of d is put
        // back afterwards.
        const int64_t llValue = int64_t(fn_lFixMul(k, fn_lFixMul(d, d))) + fn_lFixMul(k, std::abs(d));
        lSteer = int32_t(d < 0 ? -llValue : llValue);
    } else {
        lSteer = fn_lFixMul(std::abs(fn_lFixDiv(M, r)), d);
    }
    p_stB->lSteer = fn_lClamp(lSteer, -M, M);
}

// The fourth power makes the stick gentle around the centre: half deflection squares to 0.25 and
// then to 0.0625, so it steers only a sixteenth of the maximum. The final clamp matters when an
// axis reaches further on one side of its centre than the range measured on the other.
void CAR_fn_vSteerJoystick()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    int32_t d = 0, r = 0;
    fn_vSteerAxis(&d, &r);
    const int32_t M = p_stB->lMaxSteer;
    // M x (d / r)^4: the fourth powers of a full axis do not fit 16.16.
    int64_t q = r ? (int64_t(std::abs(d)) << 16) / r : 0;
    q = (q * q) >> 16;
    q = (q * q) >> 16;
    const int64_t llValue = (int64_t(M) * q) >> 16;
    p_stB->lSteer = int32_t(std::clamp<int64_t>(d < 0 ? -llValue : llValue, -M, M));
}

namespace {

// A pedal's value 0 .. 1.0 from its axis: nothing up to a travel of 1024,
// full at span / factor; pressing it sets its action bit.
int32_t fn_lAnalogPedal(uint32_t ulBit, bool bBrakeSide, int32_t lFactor)
{
    int32_t lTravel = 0, lSpan = 0;
    fn_bPedal(ulBit, bBrakeSide, &lTravel, &lSpan);
    // Also covers a pedal without an axis, whose travel and span are both 0, and keeps a zero span
    // out of the division.
    if (lTravel <= 1024 || lSpan <= 0) return 0;
    fn_p_stB()->ulActions |= ulBit;
    return int32_t(std::min<int64_t>(int64_t(lTravel) * lFactor / lSpan, FIX_ONE));
}

}  // namespace

// The factor is 1.05, so full throttle is reached at about 95 percent of the travel and half
// travel gives 0.525. The brake below needs its full span.
void CAR_fn_vThrottleAnalog() { fn_p_stB()->lThrottle = fn_lAnalogPedal(k_ulCarAccelerate, false, 68812); }

void CAR_fn_vBrakeAnalog() { fn_p_stB()->lBrake = fn_lAnalogPedal(k_ulCarBrake, true, FIX_ONE); }

// Ramps up while the accelerate bit is set and down otherwise, each at its own rate. The sum is
// kept in 64 bits so that it cannot overflow before the clamp to 0 .. 1.0.
void CAR_fn_vThrottleDigital()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    const int32_t t = fn_lStep();
    int64_t ll = p_stB->lThrottle;
    if (p_stB->ulActions & k_ulCarAccelerate) ll += fn_lFixMul(p_stB->lThrottleRise, t);
    else ll -= fn_lFixMul(p_stB->lThrottleFall, t);
    p_stB->lThrottle = int32_t(std::clamp<int64_t>(ll, 0, FIX_ONE));
}

// The brake follows the time the bit has been held, as a fraction of lBrakeRamp; letting go drops
// both to zero at once, without a ramp down.
void CAR_fn_vBrakeDigital()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    if (!(p_stB->ulActions & k_ulCarBrake)) {
        p_stB->lBrakeTime = 0;
        p_stB->lBrake = 0;
        return;
    }
    // Keeps the held time from growing without end. With a ramp of 1000 and steps of 400 it runs
    // 400, 800, 1200, 1000, 1400, and the brake is 0.4, 0.8, then 1.0 throughout.
    if (p_stB->lBrakeTime > p_stB->lBrakeRamp) p_stB->lBrakeTime = p_stB->lBrakeRamp;
    else p_stB->lBrakeTime += fn_lStep();
    // A ramp of zero takes the second branch, giving a full brake at once and no division by zero.
    p_stB->lBrake = p_stB->lBrakeTime < p_stB->lBrakeRamp ? fn_lFixDiv(p_stB->lBrakeTime, p_stB->lBrakeRamp) : FIX_ONE;
}

// ---- Mode 0: local input ----

void CAR_fn_vReadLocalInput()
{
    tdstJoueur* p_stP = fn_p_stPlayer();
    uint32_t a = p_stP->p_tdstGCDPlayer ? fn_ulGetActiveActions(p_stP->p_tdstGCDPlayer) : 0;
    // In reverse gear the reverse key acts as the accelerator, so the key that asked for the gear
    // also drives the car backward while it is held.
    if ((a & k_ulCarReverseKey) && fn_p_stDrive()->ucGear == k_ucGearReverse)
        a = (a & ~k_ulCarReverseKey) | k_ulCarAccelerate;
    fn_p_stB()->ulActions = a;
    p_stP->ulActiveActions = a;
}

// The choice is made anew on every step, so a changed binding or device takes effect on the next
// one.
void CAR_fn_vSteerLocal()
{
    switch (CAR_fn_ucChooseSteerInput()) {
    case 0: CAR_fn_vSteerWheel(); break;
    case 1: CAR_fn_vSteerJoystick(); break;
    default: CAR_fn_vSteerDigital(); break;
    }
}

// Gear handling belongs to the control function of the car's link, which the AI and remote
// routines also reach through here after setting their own gear bits. Without a link or function
// nothing happens.
void CAR_fn_vGearLocal()
{
    if (tdstCarLink* p_stLink = fn_p_stB()->p_stLink; p_stLink && p_stLink->pfnControl) p_stLink->pfnControl();
}

void CAR_fn_vThrottleLocal()
{
    if (CAR_fn_bThrottleIsDigital()) CAR_fn_vThrottleDigital();
    else CAR_fn_vThrottleAnalog();
}

void CAR_fn_vBrakeLocal()
{
    if (CAR_fn_bBrakeIsDigital()) CAR_fn_vBrakeDigital();
    else CAR_fn_vBrakeAnalog();
}

void CAR_fn_vStampStepTime() { fn_p_stB()->lLastStepTime = fn_lStep(); }

// Copies the finished state into the display fields. The sample and remote routines call it first
// and then overwrite what they know better.
void CAR_fn_vUpdateDisplayValues()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    const tdstCarDriveState* p_stD = fn_p_stDrive();
    const uint32_t a = p_stB->ulActions;
    uint8_t uc = 0;
    if (a & k_ulCarBrake) uc |= k_ucDisplayBrake;
    if (a & k_ulCarAccelerate) uc |= k_ucDisplayAccelerate;
    if (a & k_ulCarKey400) uc |= k_ucDisplayKey400;
    // Shown from the nitro's state and not from its key, so a press that starts nothing is not
    // displayed.
    if (p_stB->ucNitroState == 2) uc |= k_ucDisplayNitro;
    if (a & k_ulCarGearUp) uc |= 0x10;
    else if (a & k_ulCarGearDown) uc |= 0x20;
    p_stB->ucDisplayFlags = uc;
    p_stB->lDisplaySpeed = p_stB->lSpeed;
    // Fill level as a 16.16 fraction, 25 of 100 giving 16384. A car without nitro capacity shows 0
    // instead of dividing by zero.
    p_stB->lDisplayNitroFill =
        p_stD->lNitroCapacity > 0 ? int32_t(int64_t(p_stD->lNitroAmount) * FIX_ONE / p_stD->lNitroCapacity) : 0;
    p_stB->lDisplayNitroAmount = p_stD->lNitroAmount;
    p_stB->lDisplayEngineSpeed = p_stD->lEngineSpeed;
    p_stB->lDisplayGear = p_stD->ucGear;
    int64_t llTyre = 0;
    const tdstCar* p_stCar = fn_p_stPlayer()->p_stCar;
    for (int32_t w = 0; w < k_lWheels; ++w) llTyre += p_stCar->stDynamics.a_stWheel[w].lTyreWear;
    // The sum over the wheels divided by 400: four wheels at 5000 each add up to 20000 and show
    // 50.
    p_stB->lDisplayTyre = int32_t(llTyre / 400);
}

// ---- Mode 1: AI driver ----

int32_t CAR_fn_lAISteerBound(int32_t lSpeed)
{
    // The faster the car, the less its steering may change per call. A speed of 10.0 is 655360,
    // and 32768 - 10240 leaves 22528. The floor of 8182 is reached at a speed of about 24.0, and
    // the sign of the speed does not matter.
    const int64_t llBound = 32768 - (std::llabs(int64_t(lSpeed)) >> 6);
    return int32_t(std::max<int64_t>(8182, llBound));
}

namespace {

// The AI record's own actions: a step of its handbrake count (the command
// word cleared meanwhile) and its nitro.
uint32_t fn_ulAIRecordActions(tdstJoueur* p_stP)
{
    tdstAIDriver* p_stAI = p_stP->p_stAIDriver;
    if (!p_stAI) return 0;
    uint32_t ulBits = 0;
    // The count sits in the flag word from bit 9 upward. It is taken out, lowered by one and
    // written back without touching the other flags.
    const uint32_t ulCount = (p_stAI->ulAIFlags & k_ulAIHandbrakeSteps) >> 9;
    if (ulCount > 0) {
        p_stAI->ulAIFlags = (p_stAI->ulAIFlags & ~k_ulAIHandbrakeSteps) | ((ulCount - 1) << 9);
        ulBits |= k_ulCarHorn;
        // Clears throttle and brake for this step, so this has to run after fn_ulAIPedalRule has
        // written the word and before the low byte is merged into the action bits.
        p_stP->ulActiveActions = 0;
    }
    if (p_stAI->ulAIFlags & k_ulAINitro) ulBits |= k_ulCarNitro;
    return ulBits;
}

}  // namespace

// Pedals come from fn_ulAIPedalRule in the packed word, the remaining actions from the AI record.
// On autopilot the AI record is not consulted; only the stop check runs.
void CAR_fn_vReadAIInput()
{
    tdstJoueur* p_stP = fn_p_stPlayer();
    tdstAIDriver* p_stAI = p_stP->p_stAIDriver;
    p_stP->ulActiveActions = fn_ulAIPedalRule(p_stP);
    uint32_t ulBits = 0;
    if (p_stP->ulDriveFlags & k_ulDriveAutopilot) {
        fn_vAIStopCheck(p_stP);
    } else if (p_stAI) {
        ulBits = fn_ulAIRecordActions(p_stP);
        if (p_stAI->ulAIFlags & k_ulAIHorn) ulBits |= k_ulCarKey400;
        // The stuck check, once the race has run two seconds.
        if ((p_stP->ulFlags == k_ulParticipantAI || (p_stP->ulFlags & k_ulParticipantRemote)) &&
            g_lRaceClock > 2 * FIX_ONE && fn_lGetStartSequenceState() == 0 && p_stP->p_stCar) {
            const tdstVector3D stNow = p_stP->p_stCar->stDynamics.a_stWheel[4].stAnchorWorld;
            // Receives the position stored by the previous check along with the current one, so
            // the stored position may be replaced only after this call.
            fn_vAIUnstick(p_stP, p_stAI->stPrevRefPos, stNow, fn_lStep());
            p_stAI->stPrevRefPos = stNow;
        }
    }
    // Only the low byte holds action bits; the bits above it are the packed pedal values and must
    // not leak into the actions.
    fn_p_stB()->ulActions = ulBits | (p_stP->ulActiveActions & 0xFFu);
}

namespace {

void fn_vEdgeTarget(const tdstJoueur* p_stPlayer, tdstRouteCursor stCursor, tdstVector3D* p_stTarget)
{
    // The cursor is a copy, so stepping it moves the target one point on without disturbing the
    // cursor the caller holds.
    fn_vStepRouteCursor(&stCursor);
    const tdstRoutePoint* p_stPoint = stCursor.p_stPoint;
    // Without a route point the car's own position becomes the target.
    if (!p_stPoint) {
        *p_stTarget = p_stPlayer->p_stCar->stDynamics.stPosition;
        return;
    }
    const tdstVector3D& P = p_stPoint->stPosition;
    const tdstVector3D& C = p_stPlayer->p_stCar->stDynamics.stPosition;
    // The side vector points left.
    const int32_t lSideX = -p_stPoint->stDirection.y, lSideY = p_stPoint->stDirection.x;
    // The sign tells the car's side of the route; a car exactly on the line counts as left.
    const int64_t llSide = int64_t(C.x - P.x) * lSideX + int64_t(C.y - P.y) * lSideY;
    const tdstVector3D& B = llSide >= 0 ? p_stPoint->stLeftBorder : p_stPoint->stRightBorder;
    const int64_t dx = int64_t(B.x) - P.x, dy = int64_t(B.y) - P.y;
    int32_t lDistance = int32_t(std::min<int64_t>(fn_llISqrt(dx * dx + dy * dy), INT32_MAX));
    // The distance to the border is laid along the side vector, negative toward the right. With
    // the route running along +x from the origin, the right border 4.0 away and the car on the
    // right, the target is (0, -4.0) at the height of the route point.
    if (llSide < 0) lDistance = -lDistance;
    *p_stTarget = {P.x + fn_lFixMul(lSideX, lDistance), P.y + fn_lFixMul(lSideY, lDistance), P.z};
}

}  // namespace

// The autopilot and the remote cars share one calculation under two names, so a change in
// fn_vEdgeTarget affects both modes.
void CAR_fn_vRouteEdgeTarget(const tdstJoueur* p_stPlayer, tdstRouteCursor stCursor, tdstVector3D* p_stTarget)
{
    fn_vEdgeTarget(p_stPlayer, stCursor, p_stTarget);
}

void CAR_fn_vRemoteEdgeTarget(const tdstJoueur* p_stPlayer, tdstRouteCursor stCursor, tdstVector3D* p_stTarget)
{
    fn_vEdgeTarget(p_stPlayer, stCursor, p_stTarget);
}

// Shifts the AI's target sideways by a smoothed offset, so that the car keeps its own line beside
// the route instead of converging on it. The offset lives in p_stLateral between calls. Without a
// route point the side vector is zero and the AI's target is returned unchanged.
void CAR_fn_vSteerToRoute(const tdstJoueur* p_stPlayer, const tdstVector3D* p_stAITarget,
                          tdstRouteLateral* p_stLateral, tdstVector3D* p_stTarget)
{
    const tdstRoutePoint* p_stPoint = p_stPlayer->stRouteCursor.p_stPoint;
    const int32_t lSideX = p_stPoint ? -p_stPoint->stDirection.y : 0;
    const int32_t lSideY = p_stPoint ? p_stPoint->stDirection.x : 0;
    // Stays zero when the car is off the route, so the smoothed offset is led back toward the AI's
    // own target rather than dropped at once.
    int32_t lWanted = 0;
    if (p_stLateral->bOnRoute && p_stPoint) {
        const tdstVector3D& C = p_stPlayer->p_stCar->stDynamics.stPosition;
        const int64_t llOffset =
            (int64_t(C.x - p_stPoint->stPosition.x) * lSideX + int64_t(C.y - p_stPoint->stPosition.y) * lSideY) >> 16;
        // Half-widths in quarter units.
        const int64_t llLeft = int64_t(p_stPoint->ucLeftRoad) * FIX_ONE / 4;
        const int64_t llRight = int64_t(p_stPoint->ucRightRoad) * FIX_ONE / 4;
        // Limited to the road on each side, left being positive: a ucLeftRoad of 10 allows 2.5
        // units.
        lWanted = int32_t(std::clamp<int64_t>(llOffset, -llRight, llLeft));
    }
    int32_t& lSmoothed = p_stLateral->lSmoothedOffset;
    // Differences within the tolerance are ignored, so small jitter does not move the target.
    // Beyond it the offset advances by lStep per call without overshooting: with a step of 0.25
    // and a tolerance of 0.1, going from 0 to 1.0 takes four calls.
    if (std::abs(int64_t(lWanted) - lSmoothed) > p_stLateral->lTolerance) {
        if (lWanted > lSmoothed) lSmoothed = std::min(lWanted, lSmoothed + p_stLateral->lStep);
        else lSmoothed = std::max(lWanted, lSmoothed - p_stLateral->lStep);
    }
    *p_stTarget = {p_stAITarget->x + fn_lFixMul(lSideX, lSmoothed), p_stAITarget->y + fn_lFixMul(lSideY, lSmoothed),
                   p_stAITarget->z};
}

// Produces both the steering and, through the scratch record, the braking wish read later by the
// brake routine. A finished car keeps its last steering; during the start sequence the wheels are
// set straight.
void CAR_fn_vSteerAI()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    tdstJoueur* p_stP = fn_p_stPlayer();
    if (fn_bFinished()) return;
    if (fn_lGetStartSequenceState() != 0) {
        p_stB->lSteer = 0;
        return;
    }
    g_stAIScratch.ulDriveCommand = 0;
    int32_t lSteer;
    if (p_stP->ulDriveFlags & k_ulDriveAutopilot) {
        // Toward the route's edge on the car's side, two points ahead.
        tdstRouteCursor stCursor = p_stP->stRouteCursor;
        // One step here and another inside the edge calculation make up the two points.
        fn_vStepRouteCursor(&stCursor);
        tdstVector3D stTarget;
        CAR_fn_vRouteEdgeTarget(p_stP, stCursor, &stTarget);
        const tdstCarDynamics& stDyn = p_stP->p_stCar->stDynamics;
        lSteer = fn_lSteerTowardPoint(stTarget, stDyn.stPosition, stDyn.stAxisX, stDyn.stAxisY, stDyn.lSteerLimit, false);
    } else {
        // Also fills the drive command. On autopilot the command stays 0, so only the car's active
        // action word can then ask for the brake.
        lSteer = fn_lAIDrive(p_stP, &g_stAIScratch.ulDriveCommand);
        // A car working itself free steers toward its recovery target.
        fn_vAIRecoveryTarget(p_stP, &lSteer);
    }
    const int32_t lWanted = fn_lSteerSign(lSteer);
    g_stAIScratch.lBrakeTarget =
        std::max(fn_lBrakeSide(g_stAIScratch.ulDriveCommand), fn_lBrakeSide(p_stP->ulActiveActions));
    fn_vApplySteer(lWanted);
}

void CAR_fn_vGearAI()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    if (fn_bFinished()) return;
    // lDisplayGear still holds the gear copied by the previous step's display row, as that row
    // runs after this one.
    if (fn_p_stPlayer()->ulDriveFlags & k_ulDriveReverseWanted) p_stB->ulActions |= k_ulCarReverseKey;
    else if (p_stB->lDisplayGear == k_ucGearReverse) p_stB->ulActions |= k_ulCarGearUp;
    // The computer shifts as the automatic gearbox does. A player's car with
    // the manual gearbox, handed over by the demo key, would otherwise stay
    // in neutral: the computer never asks for a gear. The player's choice
    // stays for when the car is handed back.
    tdstCarDriveState* p_stDrive = p_stB->p_stLink ? p_stB->p_stLink->p_stDriveState : nullptr;
    // Saved before the switch is forced on and restored after the gear call, so the player's
    // setting is changed only for the length of that call.
    const uint8_t ucAutomatic = p_stDrive ? p_stDrive->ucAutomatic : 1;
    if (p_stDrive) p_stDrive->ucAutomatic = 1;
    CAR_fn_vGearLocal();
    if (p_stDrive) p_stDrive->ucAutomatic = ucAutomatic;
}

void CAR_fn_vThrottleAI()
{
    if (fn_bFinished()) return;
    fn_vThrottleFromScratch(g_stAIScratch);
}

void CAR_fn_vBrakeAI()
{
    if (fn_bFinished()) return;
    fn_vBrakeFromScratch(g_stAIScratch);
}

// ---- Mode 2: samples ----

void CAR_fn_vReadSampleInput() { fn_p_stB()->ulActions = fn_p_stPlayer()->ulActiveActions; }

// Adds only the action bit from the recorded sample; lBrake itself is not computed in this mode.
void CAR_fn_vBrakeSample()
{
    const tdstCarSample* p_stSample = fn_p_stGetCarSample(fn_p_stB()->lCarIndex);
    if (p_stSample && (p_stSample->ucFlags & 0x40)) fn_p_stB()->ulActions |= k_ulCarBrake;
}

// The ordinary display values are written first and remain in place when the car has no sample.
void CAR_fn_vApplySample()
{
    CAR_fn_vUpdateDisplayValues();
    tdstCarBehaviour* p_stB = fn_p_stB();
    const tdstCarSample* p_stSample = fn_p_stGetCarSample(p_stB->lCarIndex);
    if (!p_stSample) return;
    const uint8_t ucState = p_stSample->ucFlags;
    uint8_t uc = 0;
    if (ucState & 0x40) uc |= k_ucDisplayBrake;
    if (ucState & 0x80) uc |= k_ucDisplayNitro;
    uc |= ucState & k_ucDisplayShiftMask;
    if (p_stSample->ucFlags2 & 1) uc |= k_ucDisplayKey400;
    p_stB->ucDisplayFlags = uc;
    const tdstVector3D stVelocity = {p_stSample->a_lVelocity[0], p_stSample->a_lVelocity[1], p_stSample->a_lVelocity[2]};
    // The length of the velocity vector, so unlike the simulated display speed it is never
    // negative, even for a car rolling backward.
    p_stB->lDisplaySpeed = Norme(stVelocity);
    p_stB->lDisplayEngineSpeed = p_stSample->lEngineSpeed;
    p_stB->lDisplayGear = ucState & 0x0F;
    // The two shift bits of the sample also trigger the sound of entry 9, for cars that have a
    // sound table.
    if ((ucState & 0x30) && p_stB->p_stCarSounds)
        fn_lPlayCarSoundIdIfAudible(p_stB->lCarIndex, SNDOBJ_CAR | p_stB->lCarIndex, g_lSndTypeAmbience,
                                    p_stB->p_stCarSounds[9]);
}

// ---- Mode 4: remote car on the simplified simulation ----

namespace {

// Also the index into the simulation and remote steering tables, which is why a participant
// outside the player table gets -1 and the callers test for it.
int32_t fn_lParticipantIndex(const tdstJoueur* p_stP)
{
    return p_stP >= g_a_stJoueurs && p_stP < g_a_stJoueurs + k_lMaxCars ? int32_t(p_stP - g_a_stJoueurs) : -1;
}

// The steering-target choice of a remote car: the plain look-ahead, cones
// of about 30 degrees, the obstacle test on.
constexpr tdstCarSimuSteerParams k_stRemoteSteerParams{FIX_ONE, 34315, 34315, 1};

}  // namespace

namespace {

// The catch-up state after a prediction of ratio lRatio: a car that arrives
// first at the meeting point while its received state has no lead on it, or
// one within the parameter distance, is ahead and waits for it; its timer
// grows while it does. A car arriving later has none.
void fn_vRemoteCatchUp(const tdstCarSimu& stSimu, tdstRemoteSteerState* p_stState, int32_t lStep)
{
    if (stSimu.lTimeRatio > FIX_ONE) {
        p_stState->lCatchUpTimer = 0;
        return;
    }
    g_bRemoteCatchUp = !stSimu.bCarBehind || stSimu.lDistance <= g_stCarSimuParams.lOverTimedTrigger;
    if (g_bRemoteCatchUp) p_stState->lCatchUpTimer += lStep;
    else p_stState->lCatchUpTimer = std::max(0, p_stState->lCatchUpTimer - lStep);
}

}  // namespace

// Adds the network state to the AI's reading: the pedal rule gives the normal word, and the
// received state may replace it by a braking one. The catch-up flag and timer set here decide
// later in the step whether CAR_fn_vSteerRemote aims at the road's edge.
void CAR_fn_vReadRemoteInput()
{
    tdstJoueur* p_stP = fn_p_stPlayer();
    g_bRemoteCatchUp = false;
    if (fn_lGetStartSequenceState() != 0) {
        // Brake side 0xFFF0 and throttle side 0: full braking while the start sequence runs.
        p_stP->ulActiveActions = 0xFFF10u;
    } else {
        p_stP->ulActiveActions = fn_ulAIPedalRule(p_stP);
        // The received state brought to the network time: the shortcut
        // decision, then (off a shortcut) the prediction and time factor.
        const int32_t i = fn_lParticipantIndex(p_stP);
        if (i >= 0) {
            tdstCarSimu& stSimu = g_a_stCarSimu[i];
            // A car without a received state yet (a new race) starts afresh.
            if (!stSimu.bActive) g_a_stRemoteSteer[i] = {};
            // On a shortcut neither prediction nor catch-up runs, so the flag stays clear and the
            // timer keeps its value.
            if (!fn_bCarSimuShortcutStep(&stSimu) && !(stSimu.uwFlags & k_uwSimuOnShortcut)) {
                int32_t lRatio = FIX_ONE;
                if (fn_lCarSimuPredict(i, g_lNetRaceClock, &lRatio, fn_lStep()) == k_lCarSimuOk) {
                    fn_vCarSimuTimeFactor(&stSimu, fn_lStep());
                    fn_vRemoteCatchUp(stSimu, &g_a_stRemoteSteer[i], fn_lStep());
                    // A car ahead of its received state brakes and waits for it.
                    if (g_bRemoteCatchUp) p_stP->ulActiveActions = 0xFFF10u;
                }
            }
            // The simulation's adjusted step is used only when positive; otherwise the AI runs on
            // the plain step.
            if (p_stP->p_stAIDriver)
                p_stP->p_stAIDriver->lTimeStep = stSimu.lAdjustedStep > 0 ? stSimu.lAdjustedStep : fn_lStep();
        }
    }
    uint32_t ulBits = 0;
    // Placed after the braking word has been chosen, so a running handbrake count clears even that
    // word for its step.
    if (p_stP->ulDriveFlags & k_ulDriveAutopilot) fn_vAIStopCheck(p_stP);
    else ulBits = fn_ulAIRecordActions(p_stP);
    fn_p_stB()->ulActions = ulBits | (p_stP->ulActiveActions & 0xFFu);
}

namespace {

// Whether the simulation's received state lies on the participant's route
// block, or (the level's curve kinds at most) on another block with a
// route-distance gap below the parameter gap. A level of -1 takes the first
// case away.
bool fn_bSimuOnOwnRoute(const tdstCarSimu& stSimu, const tdstJoueur& stP)
{
    const tdstRouteCursor& stOwn = stP.stRouteCursor;
    const tdstRouteCursor& stReceived = stSimu.stReceived.stCursor;
    if (!stOwn.p_stBlock || !stOwn.p_stPoint || !stReceived.p_stBlock || !stReceived.p_stPoint) return false;
    // Read as a signed byte so that 0xFF means -1. That level also rules out different blocks,
    // since the curve kind below is never less than 0.
    const int32_t lLevel = int8_t(g_stCarSimuParams.ucMinimumCurveType);
    if (stReceived.p_stBlock == stOwn.p_stBlock) return lLevel != -1;
    // Takes bits 1 and 2 of the block's kind: 4 or 5 gives 2, 6 or 7 gives 3.
    const int32_t lKind = (stOwn.p_stBlock->ucKind >> 1) & 3;
    if (lKind > lLevel) return false;
    const int32_t lRoute = stP.lRouteIndex;
    const int32_t lLength = lRoute >= 0 && lRoute < k_lMaxRoutes ? g_a_stRoutes[lRoute].uwLength : 0;
    return fn_lWrappedIndexDistance(stOwn.p_stPoint->uwDistance, stReceived.p_stPoint->uwDistance, lLength) <
           g_stCarSimuParams.lMaxDistForLatTarget;
}

// A remote car's own steering target, when it has one: the road's edge on
// its side once it has waited ahead of its received state beyond the
// parameter time (unless it is passing to the plaqued mode below the ratio
// 1.0); else the AI's target kept on the car's own line beside the route,
// with the lateral option on and a received state.
bool fn_bRemoteTarget(int32_t i, tdstVector3D* p_stTarget)
{
    tdstJoueur* p_stP = fn_p_stPlayer();
    const tdstCarSimu& stSimu = g_a_stCarSimu[i];
    tdstRemoteSteerState& stState = g_a_stRemoteSteer[i];
    if (g_bRemoteCatchUp && stState.lCatchUpTimer > g_stCarSimuParams.lOverTimedCounter &&
        (!fn_bPlaquedTransition(i) || stSimu.lTimeRatio >= FIX_ONE)) {
        // The cursor is passed without stepping it first, so the edge target lies one point ahead,
        // against two for the autopilot.
        CAR_fn_vRemoteEdgeTarget(p_stP, p_stP->stRouteCursor, p_stTarget);
        return true;
    }
    if (g_stCarSimuParams.lLateralStep > 0 && stSimu.bActive && p_stP->p_stAIDriver) {
        // Step and tolerance are copied from the parameters each time, so changing them takes
        // effect at once; only the smoothed offset carries over between steps.
        stState.stLateral.lStep = g_stCarSimuParams.lLateralStep;
        stState.stLateral.lTolerance = g_stCarSimuParams.lLateralGranularity;
        stState.stLateral.bOnRoute = fn_bSimuOnOwnRoute(stSimu, *p_stP);
        CAR_fn_vSteerToRoute(p_stP, &p_stP->p_stAIDriver->stTarget, &stState.stLateral, p_stTarget);
        return true;
    }
    return false;
}

}  // namespace

// Steers in layers: the AI's target is first updated from the simulation, the AI then drives, and
// the car's own target, if it has one, replaces the resulting steering.
void CAR_fn_vSteerRemote()
{
    tdstJoueur* p_stP = fn_p_stPlayer();
    g_stRemoteScratch.ulDriveCommand = 0;
    // The AI's target point from the simulation's, while it has one.
    const int32_t i = fn_lParticipantIndex(p_stP);
    if (i >= 0 && p_stP->p_stAIDriver && g_a_stCarSimu[i].bActive)
        fn_lCarSimuSteerTarget(i, p_stP->p_stAIDriver->stTarget, &p_stP->p_stAIDriver->stTarget, k_stRemoteSteerParams,
                               fn_lStep());
    // Runs even when the steering is replaced below, because it also supplies the drive command
    // that the brake routine needs.
    int32_t lSteer = fn_lAIDrive(p_stP, &g_stRemoteScratch.ulDriveCommand);
    tdstVector3D stTarget{};
    if (i >= 0 && p_stP->p_stCar && fn_bRemoteTarget(i, &stTarget)) {
        const tdstCarDynamics& stDyn = p_stP->p_stCar->stDynamics;
        lSteer = fn_lSteerTowardPoint(stTarget, stDyn.stPosition, stDyn.stAxisX, stDyn.stAxisY, stDyn.lSteerLimit, false);
    }
    int32_t lWanted = fn_lSteerSign(lSteer);
    fn_vAIRecoveryTarget(p_stP, &lWanted);
    g_stRemoteScratch.lBrakeTarget =
        std::max(fn_lBrakeSide(g_stRemoteScratch.ulDriveCommand), fn_lBrakeSide(p_stP->ulActiveActions));
    // Written directly, without the per-call limit that fn_vApplySteer puts on the AI's steering.
    fn_p_stB()->lSteer = lWanted;
}

void CAR_fn_vGearRemote()
{
    tdstCarBehaviour* p_stB = fn_p_stB();
    // Looks at the gear of the drive state, where the AI's routine uses the displayed one, and
    // presses gear up to leave a reverse gear that is no longer wanted.
    if (!(fn_p_stPlayer()->ulDriveFlags & k_ulDriveReverseWanted) && fn_p_stDrive()->ucGear == k_ucGearReverse)
        p_stB->ulActions |= k_ulCarGearUp;
    CAR_fn_vGearLocal();
}

// Unlike the AI's routine this has no test for a finished car, so throttle handling goes on after
// the finish.
void CAR_fn_vThrottleRemote() { fn_vThrottleFromScratch(g_stRemoteScratch); }

// Computer cars take a path of their own during the start sequence, letting fn_vAIThrottleWander
// act on them. Humans, and everyone once the sequence has ended, brake in the usual way.
void CAR_fn_vBrakeRemote()
{
    tdstJoueur* p_stP = fn_p_stPlayer();
    if (fn_lGetStartSequenceState() == 0 || (p_stP->ulFlags & k_ulParticipantHuman)) {
        fn_vBrakeFromScratch(g_stRemoteScratch);
        return;
    }
    fn_vAIThrottleWander(p_stP);
    // State 5 leaves the active action word as it is. The car is still held, because
    // CAR_fn_vRunControlSteps sets the brake and its action bit after this routine in every state
    // but 0.
    if (fn_lGetStartSequenceState() != 5) {
        p_stP->ulActiveActions = (p_stP->ulActiveActions & 0xFFFF0000u) | (0xFFu << 4) | k_ulCarBrake;
        fn_p_stB()->ulActions |= k_ulCarBrake;
    }
}

// Rebuilds the display flags from those just written: accelerate and shift bits are kept, the
// brake and nitro are decided again and the rest is dropped.
void CAR_fn_vApplyRemote()
{
    CAR_fn_vUpdateDisplayValues();
    tdstCarBehaviour* p_stB = fn_p_stB();
    uint8_t uc = p_stB->ucDisplayFlags & (k_ucDisplayAccelerate | k_ucDisplayShiftMask);
    // The brake is shown only once it has been held for the whole ramp, so the short taps of
    // computer driving do not make it flicker.
    if (p_stB->lBrakeTime >= p_stB->lBrakeRamp && p_stB->lBrakeRamp > 0) uc |= k_ucDisplayBrake;
    if (p_stB->ucNitroState == 2) uc |= k_ucDisplayNitro;
    p_stB->ucDisplayFlags = uc;
}
