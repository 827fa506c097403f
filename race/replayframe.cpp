// race/replayframe.cpp — the recording and playback frames: each race frame
// packs the racers into samples and damage events; a playback unpacks them,
// interpolates every played-back car between its two samples and places the
// car there through its physics step.
#include "replay.h"
#include "beacons.h"
#include "drivers.h"
#include "laps.h"
#include "records.h"

#include "car3d.h"
#include "carbhv.h"
#include "damagemodel.h"
#include "dynamics.h"
#include "frametime.h"
#include "options.h"
#include "object3d.h"
#include "racepause.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Turns race frames into a packed recording and a packed recording back into moving cars.
// Recording appends a timestamp and then one sample per recorded car, in car order, and playback
// deals the samples out again by that order alone. The playback frame advances its clock, unpacks
// what has come due, and leaves an interpolated sample per played-back participant; the replay
// physics step later places the car from that sample, so the playback frame has to run first for
// the step to see fresh data. Lap crossings fill the recording's lap slots, and in time attack
// they decide whether the recording becomes the ghost.
constexpr uint32_t k_ulActionBrake = 0x10;
// Either this bit or the brake bit above is enough to mark a sample as braking.
constexpr uint32_t k_ulActionBrakeLights = 0x200;
// In 16.16 units, so the lift is 128/65536, about 0.002.
constexpr int32_t k_lSampleLift = 128;              // z raised when a car is placed
// Bounds the wheels' spin on a played-back car; the car's own speed is stored without this limit.
constexpr int32_t k_lForwardSpeedLimit = 100 << 16;
// Floor of the played-back engine speed. It also lifts a lower car maximum, so the clamps that use
// both always get ordered bounds.
constexpr int32_t k_lIdleEngineSpeed = 158 << 16;
// Largest velocity change between two samples that feeds the smoothed acceleration, taken as a
// vector length.
constexpr int32_t k_lAccelerationLimit = 5 << 16;

bool fn_bTimeAttack()
{
    return g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK;
}

// A header count of 0 is read as one car, which also keeps the division by this value in the
// playback frame from dividing by zero.
int32_t fn_lRecordedCars(const tdstReplayBlock& st)
{
    return std::max<int32_t>(st.stHeader.ucCars, 1);
}

// A participant placed from the playback: the replay step and the ghost flags.
bool fn_bPlayedBack(const tdstJoueur& st)
{
    // The flags are compared as a whole, not masked: a participant with one further flag set no
    // longer counts as played back and gets no new sample.
    return st.pfnPhysicsStep == fn_vReplayCarControl && st.ulFlags == k_ulParticipantGhost;
}

int32_t fn_lSteeringLimit(const tdstJoueur* p_stPlayer)
{
    // Without a car the limit is 0, which makes fn_vClampSampleSteering centre the steering.
    return p_stPlayer && p_stPlayer->p_stCar ? p_stPlayer->p_stCar->stDynamics.lSteerLimit : 0;
}

// The car sample arrays of the playback: previous and current per recorded car.
tdstCarSample g_a_stPreviousSamples[k_lGhostMaxCars];
// Both arrays are indexed by recorded car, not by participant: a single ghost uses slot 0 here
// although it is shown as participant 1.
tdstCarSample g_a_stCurrentSamples[k_lGhostMaxCars];

void fn_vApplyEvent(const tdstGhostEvent& stEvent)
{
    // The car number sits in the low four bits. Both indices come from stored data, so they are
    // checked before they reach the damage tables.
    const int32_t lCar = stEvent.ucParticipantLevel & 15;
    const int32_t lPart = stEvent.ucPart;
    if (lCar >= k_lMaxCars || lPart >= k_lDamageParts) return;
    fn_vRaiseCarPartDamageStep(lCar, lPart);
}

} // namespace

void fn_vRecordCarSample(tdstJoueur* p_stPlayer)
{
    tdstReplayBlock& st = g_stReplayRecord;
    // Two limits hold: the fixed sample count and the size the buffer was given. The timestamp is
    // already stored when this returns early; playback copes by counting complete rounds of
    // samples. With 4 cars, 47,999 samples make 11,999 usable stamps.
    if (!p_stPlayer || !p_stPlayer->p_stCar || st.stHeader.lNbSamples >= k_lMaxReplaySamples ||
        st.ulSampleCursor >= st.a_stSamples.size())
        return;
    const tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    tdstSampleSource stSource{};
    for (int i = 0; i < 3; ++i) {
        stSource.a_lPosition[i] = D.stPosition[i];
        stSource.a_lForward[i] = D.stAxisX[i];
    }
    // Wheel 0 stands for the steering as a whole; playback writes the one angle back to wheels 0
    // and 2.
    stSource.lSteering = D.a_stWheel[0].lSteerAngle;
    stSource.lSteeringLimit = D.lSteerLimit;
    stSource.lPitch = D.lPitch;
    stSource.lRoll = D.lRoll;
    stSource.ucGear = D.ucGear;
    // Without a behaviour record both flags stay false from the initialisation above.
    if (const tdstCarBehaviour* p_stBehaviour = p_stPlayer->p_stCarBehaviour) {
        stSource.bBrakeLights = (p_stBehaviour->ulActions & (k_ulActionBrake | k_ulActionBrakeLights)) != 0;
        stSource.bNitro = p_stBehaviour->ucNitroState == 2;
    }
    st.a_stSamples[st.ulSampleCursor++] = fn_stPackGhostSample(stSource);
    ++st.stHeader.lNbSamples;
}

void fn_vRecordReplayFrame()
{
    tdstReplayBlock& st = g_stReplayRecord;
    // No timestamp buffer means nothing is being recorded, so the clocks stand still as well.
    if (st.a_lTimestamps.empty()) return;
    g_lReplayRecordClock += g_lFrameDelta;
    g_lReplaySampleTimer += g_lFrameDelta;
    st.stHeader.lTotalTime += g_lFrameDelta;
    const int32_t lCars = fn_lRecordedCars(st);
    const int32_t lPeriod = fn_lReplaySamplePeriod(st.stHeader.ucLaps, lCars);
    // The first frame is always due. After that the timer must exceed the period: with a period of
    // 0.05 s and frames of 0.02 s, the samples fall at every third frame, 0.06 s apart.
    const bool bDue = g_lReplaySampleTimer > lPeriod || st.ulTimestampCursor == 0;
    if (bDue && st.ulTimestampCursor < st.a_lTimestamps.size()) {
        // Reset to zero instead of reduced by the period, so the overshoot is dropped. Playback
        // does not suffer, since it goes by the stored timestamps and not by the nominal period.
        g_lReplaySampleTimer = 0;
        // The first stamp is 0 whatever the clock says, so playback takes it as soon as its own
        // clock is above 0.
        st.a_lTimestamps[st.ulTimestampCursor] = st.ulTimestampCursor == 0 ? 0 : g_lReplayRecordClock;
        ++st.ulTimestampCursor;
        const bool bSingle = (st.stHeader.ulFlags & REPLAY_FLAG_SINGLE_GHOST) != 0;
        for (int32_t c = 0; c < (bSingle ? 1 : lCars) && c < k_lMaxCars; ++c) fn_vRecordCarSample(&g_a_stJoueurs[c]);
    }
    // Runs on every recorded frame, not just when a sample is due, so a damage event is not held
    // back until the next sample.
    fn_vRecordDamageEvents();
}

void fn_vPlayReplayFrame(int32_t lForce)
{
    tdstReplayBlock& st = g_stReplayPlayback;
    // A paused race freezes playback unless lForce asks for a frame anyway.
    if (st.a_lTimestamps.empty() || (g_stPause.bPaused && !lForce)) return;
    const bool bTimeAttack = fn_bTimeAttack();
    const bool bSingle = (st.stHeader.ulFlags & REPLAY_FLAG_SINGLE_GHOST) != 0;
    const bool bBeforeStart = bTimeAttack && g_stTimeAttack.lLaps < 0;
    // Start of the first lap of recorded car 0, or 0 when the block holds no car or no lap.
    const int32_t lLapStart = !st.a_stCars.empty() && !st.a_stCars[0].a_stLaps.empty() ? st.a_stCars[0].a_stLaps[0].lStart : 0;
    // A time-attack ghost waits on its lap's start until the player's first
    // start-line crossing, then runs from there.
    if (bTimeAttack && bSingle && bBeforeStart) g_lReplayPlayClock = lLapStart;
    else if (bTimeAttack && bSingle && g_lReplayPlayClock < lLapStart) g_lReplayPlayClock = lLapStart + g_lFrameDelta;
    else g_lReplayPlayClock += g_lFrameDelta;

    const int32_t lCars = std::min(fn_lRecordedCars(st), k_lGhostMaxCars);
    // Counts stamps that have a sample for every car: 10 samples of 4 cars give 2 stamps, and the
    // 2 left over are not played. A negative count gives none.
    const size_t ulStamps = std::min(size_t(std::max(st.stHeader.lNbSamples, 0) / lCars), st.a_lTimestamps.size());
    // At the end the last two samples stay in place and the cars are still interpolated from them
    // below. Time attack does not report the end.
    if (st.ulTimestampCursor >= ulStamps) {
        if (!bTimeAttack) g_bReplayEnded = true;
    } else {
        bool bUnpacked = false;
        // A long frame can pass several stamps, so this loops until the next stamp is no longer
        // below the clock. The sample cursor must move one whole round per stamp, or the cars
        // would swap samples.
        while (st.ulTimestampCursor < ulStamps && st.a_lTimestamps[st.ulTimestampCursor] < g_lReplayPlayClock) {
            const int32_t lStamp = st.a_lTimestamps[st.ulTimestampCursor++];
            for (int32_t c = 0; c < lCars; ++c) {
                // Shifted before the bounds check: if the samples run out, both slots hold the
                // same last sample.
                g_a_stPreviousSamples[c] = g_a_stCurrentSamples[c];
                if (st.ulSampleCursor >= st.a_stSamples.size()) continue;
                // Steering is stored as a level relative to a limit, so it is unpacked with the
                // limit of the car that will show it.
                const tdstJoueur* p_stTarget = &g_a_stJoueurs[bSingle ? 1 : c];
                fn_vUnpackGhostSample(st.a_stSamples[st.ulSampleCursor++], lStamp, fn_lSteeringLimit(p_stTarget),
                                      g_a_stPreviousSamples[c], bBeforeStart, &g_a_stCurrentSamples[c]);
            }
            bUnpacked = true;
        }
        // A previous sample with time 0 counts as not yet filled. Copying the current one over it
        // keeps a car from being interpolated out of a zeroed position.
        if (bUnpacked)
            for (int32_t c = 0; c < lCars; ++c)
                if (g_a_stPreviousSamples[c].ulTime == 0) g_a_stPreviousSamples[c] = g_a_stCurrentSamples[c];
    }

    for (int32_t c = 0; c < lCars; ++c) {
        const int32_t lParticipant = bSingle ? 1 : c;
        // Participants under other control are skipped here, after their samples were consumed
        // above, so the stream stays in step.
        if (lParticipant >= k_lMaxCars || !fn_bPlayedBack(g_a_stJoueurs[lParticipant])) continue;
        tdstCarSample& stOut = g_a_stCarSamples[lParticipant];
        // The same record goes in as the previous output and comes out as the new one, so smoothed
        // values carry over from frame to frame.
        fn_vInterpolateCarSamples(&g_a_stJoueurs[lParticipant], g_lReplayPlayClock, g_a_stPreviousSamples[c],
                                  g_a_stCurrentSamples[c], stOut, &stOut, g_lFrameDelta);
        if (bSingle) break;
    }

    if (st.stHeader.ulFlags & REPLAY_FLAG_ALL_CARS) {
        while (st.ulEventCursor < st.a_stEvents.size()) {
            const tdstGhostEvent& stEvent = st.a_stEvents[st.ulEventCursor];
            // Events are taken in stored order and the first one not yet due stops the loop, so
            // they have to be sorted by time. A time of 0 ends the list.
            if (stEvent.lTime == 0 || stEvent.lTime >= g_lReplayPlayClock) break;
            fn_vApplyEvent(stEvent);
            ++st.ulEventCursor;
        }
    }
}

void fn_vClearPlaybackSamples()
{
    // The zeroed times matter: the playback frame reads them as slots not yet filled.
    std::memset(g_a_stPreviousSamples, 0, sizeof g_a_stPreviousSamples);
    std::memset(g_a_stCurrentSamples, 0, sizeof g_a_stCurrentSamples);
}

void fn_vClampSampleSteering(const tdstJoueur* p_stPlayer, tdstCarSample* p_stSample)
{
    // The absolute value keeps the lower bound of the clamp from passing the upper one.
    const int32_t lLimit = std::abs(fn_lSteeringLimit(p_stPlayer));
    p_stSample->lSteering = std::clamp(p_stSample->lSteering, -lLimit, lLimit);
}

// Engine speed is not stored in a sample but worked out from the spin of wheel 3 and the sample's
// gear. A spin of 50.0 with a ratio of 4.0 gives 200.0; with nitro and a limit of 800.0, a fifth
// of the limit is added for 360.0. The result stays between idle and the limit.
int32_t fn_lSampleEngineSpeed(const tdstJoueur* p_stPlayer, const tdstCarSample& stSample)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar) return k_lIdleEngineSpeed;
    const tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    const bool bNitro = (stSample.ucFlags & 0x80u) != 0;
    const int32_t lLimit = std::max(D.lMaxEngineSpeed, k_lIdleEngineSpeed);
    int32_t lEngine;
    if (D.lSpeed != 0) {
        const int32_t lGear = stSample.ucFlags & 15;
        // A gear beyond the table gives ratio 0, which the clamp below turns into idle speed.
        const int32_t lRatio = lGear < k_lGearSlots ? D.a_lGearRatio[lGear] : 0;
        const int64_t llSpin = (int64_t(D.a_stWheel[3].lSpinRate) * lRatio) >> 16;
        lEngine = int32_t(std::clamp<int64_t>(std::abs(llSpin), k_lIdleEngineSpeed, lLimit));
    } else {
        // A standing car has no useful wheel spin, so it keeps its present engine speed, raised to
        // idle if lower.
        lEngine = std::max(D.lEngineSpeed, k_lIdleEngineSpeed);
    }
    if (bNitro) lEngine += lLimit / 5;
    return std::clamp(lEngine, k_lIdleEngineSpeed, lLimit);
}

void fn_vSmoothSampleAcceleration(const tdstJoueur* p_stPlayer, tdstCarSample* p_stSample, int32_t lFrameTime)
{
    // The change in velocity is divided by the frame time below, so a zero-length frame clears the
    // acceleration instead.
    if (lFrameTime == 0) {
        std::memset(p_stSample->a_lAcceleration, 0, sizeof p_stSample->a_lAcceleration);
        return;
    }
    const tdstCarDynamics* p_stDyn = p_stPlayer && p_stPlayer->p_stCar ? &p_stPlayer->p_stCar->stDynamics : nullptr;
    const int32_t lThreshold = p_stDyn ? p_stDyn->lMaxEngineSpeed : 0;
    const bool bAbove = p_stDyn && lThreshold > 0 && p_stDyn->lEngineSpeed > lThreshold;
    // With nitro on and the engine above its maximum, the acceleration is left as it was.
    if ((p_stSample->ucFlags & 0x80u) && bAbove) return;
    double a_dInput[3];
    if (bAbove) {
        // Above the maximum engine speed the input is a quarter of the car's smoothed
        // acceleration, reversed, which pulls the value back.
        for (int i = 0; i < 3; ++i) a_dInput[i] = -0.25 * double(p_stDyn->stSmoothedAccel[i]);
    } else {
        double a_dChange[3], dLength2 = 0;
        for (int i = 0; i < 3; ++i) {
            a_dChange[i] = double(p_stSample->a_lVelocity[i]) - double(p_stSample->a_lPreviousVelocity[i]);
            dLength2 += a_dChange[i] * a_dChange[i];
        }
        const double dLength = std::sqrt(dLength2);
        // Scaling the whole vector keeps its direction: a change of (6, 8, 0) has length 10 and
        // becomes (3, 4, 0).
        const double dScale = dLength > k_lAccelerationLimit ? k_lAccelerationLimit / dLength : 1.0;
        for (int i = 0; i < 3; ++i) a_dInput[i] = a_dChange[i] * dScale * 65536.0 / double(lFrameTime);
    }
    for (int i = 0; i < 3; ++i) {
        // The two weights are about 1/6 and 5/6 and add up to exactly 65536. A steady input
        // therefore settles at five times its value: an input of 20.0 starting from 0 gives about
        // 16.7, then 30.6, and approaches 100.
        const int64_t llNew = int64_t(a_dInput[i] * 5.0) * 0x2AAA / 65536;
        const int64_t llOld = int64_t(p_stSample->a_lAcceleration[i]) * 0xD556 / 65536;
        p_stSample->a_lAcceleration[i] = int32_t(std::clamp<int64_t>(llNew + llOld, INT32_MIN, INT32_MAX));
    }
}

void fn_vInterpolateCarSamples(tdstJoueur* p_stPlayer, int32_t lTime, const tdstCarSample& stEarlier,
                               const tdstCarSample& stLater, const tdstCarSample& stPreviousOut, tdstCarSample* p_stOut,
                               int32_t lFrameTime)
{
    // Has to come first: the three steps below read the flags, steering and velocities it writes.
    fn_vInterpolateCarSamples(lTime, stEarlier, stLater, stPreviousOut, p_stOut, fn_lSteeringLimit(p_stPlayer));
    fn_vClampSampleSteering(p_stPlayer, p_stOut);
    p_stOut->lEngineSpeed = fn_lSampleEngineSpeed(p_stPlayer, *p_stOut);
    fn_vSmoothSampleAcceleration(p_stPlayer, p_stOut, lFrameTime);
}

void fn_vApplySampleToCar(tdstJoueur* p_stPlayer, const tdstCarSample& stSample, int32_t lSpeed, int32_t lStep)
{
    // Taken without a check, so the caller must make sure there is a car; fn_vReplayCarControl
    // does.
    tdstCar* p_stCar = p_stPlayer->p_stCar;
    tdstCarDynamics& D = p_stCar->stDynamics;
    D.lSpeed = lSpeed;
    for (int i = 0; i < 3; ++i) D.stVelocity[i] = stSample.a_lVelocity[i];
    D.lHeading = stSample.lHeading;
    // The drift cosine leaves the part of the speed that turns the wheels. A speed of 60.0 with a
    // cosine of 0.5 gives 30.0, and a radius of 0.5 then gives a spin rate of 60.0.
    const int32_t lForward =
        std::clamp(int32_t((int64_t(lSpeed) * stSample.lDriftCosine) >> 16), -k_lForwardSpeedLimit, k_lForwardSpeedLimit);
    for (int32_t w = 0; w < k_lWheels; ++w) {
        tdstWheelDynamics& W = D.a_stWheel[w];
        W.lSpinRate = W.lRadius ? int32_t((int64_t(lForward) << 16) / W.lRadius) : 0;
    }
    // Holds only until fn_vReplayCarControl writes all three rows from heading, pitch and roll.
    for (int i = 0; i < 3; ++i) D.stAxisX[i] = stSample.a_lDirection[i];
    const int32_t lLimit = std::max(D.lMaxEngineSpeed, 1);
    const uint32_t ulRatio = uint32_t((int64_t(stSample.lEngineSpeed) << 16) / lLimit);
    // The upper half carries the engine speed as a share of its limit, in the upper part of a
    // 16-bit range: 0 gives 0x7FF0, half gives 0xBFF0 and full gives 0xFFF0. The lowest bit is set
    // in any case.
    p_stPlayer->ulActiveActions = 1u | ((((ulRatio / 2) + 0x7FF8u) & 0xFFF0u) << 16);
    // Forces, torque and spin are wiped because the sample alone decides the motion; leftovers
    // would act on the car once physics reads them.
    D.stExternalForce = D.stExternalTorque = tdstVector3D{};
    D.stAngularVelocity = tdstVector3D{};
    for (int32_t w = 0; w < k_lCarContacts; ++w) {
        tdstWheelDynamics& W = D.a_stWheel[w];
        W.lContactCounter = 0;
        W.stImpulse = tdstVector3D{};
        W.lPenetration = 0;
        W.lImpactFactor = 0;
        // Contact points past the wheels have no spin angle to advance. The step is speed times
        // time: 32.0 over 1/64 s adds 0.5.
        if (w < k_lWheels) W.lSpinAngle += int32_t((int64_t(lSpeed) * lStep) >> 16);
    }
    D.ulUpsideDownTimer = 0;
    fn_vComputeWheelPositions(&D);
    if (p_stCar->p_st3DCar) fn_vFindWheelContacts(p_stCar, lStep);
    // Speed and target are set alike, and fn_lSampleEngineSpeed reads this value back while the
    // car stands.
    D.lEngineSpeed = D.lTargetEngineSpeed = stSample.lEngineSpeed;
}

void fn_vReplayCarControl(tdstJoueur* p_stPlayer, int32_t lStep)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar) return;
    // The index comes from pointer distance, so the participant must be an element of
    // g_a_stJoueurs.
    const int32_t lParticipant = int32_t(p_stPlayer - g_a_stJoueurs);
    tdstCarSample* p_stSample = fn_p_stGetCarSample(lParticipant);
    if (!p_stSample) return;
    tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    // Kept before the position is overwritten, because the beacon check at the end needs both ends
    // of the movement.
    const tdstVector3D stFrom = D.stPosition;
    D.stPosition = {p_stSample->a_lPosition[0], p_stSample->a_lPosition[1], p_stSample->a_lPosition[2] + k_lSampleLift};
    // Must precede applying the sample: a speed over the limit zeroes the sample's velocity, which
    // is then copied to the car.
    const int32_t lSpeed = fn_lReplaySampleSpeed(p_stSample);
    fn_vApplySampleToCar(p_stPlayer, *p_stSample, lSpeed, lStep);
    D.a_stWheel[0].lSteerAngle = D.a_stWheel[2].lSteerAngle = p_stSample->lSteering;
    D.lPitch = p_stSample->lPitch;
    D.lRoll = p_stSample->lRoll;
    // Builds the orientation from heading, pitch and roll. All zero gives the identity; a heading
    // of a quarter turn gives rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
    const double h = p_stSample->lHeading / 65536.0, p = p_stSample->lPitch / 65536.0, r = p_stSample->lRoll / 65536.0;
    const double a_dRow0[3] = {std::cos(h) * std::cos(p), std::sin(h) * std::cos(p), -std::sin(p)};
    const double a_dRow1[3] = {std::cos(h) * std::sin(p) * std::sin(r) - std::sin(h) * std::cos(r),
                               std::sin(h) * std::sin(p) * std::sin(r) + std::cos(h) * std::cos(r), std::cos(p) * std::sin(r)};
    // The cross product of the first two rows, which keeps the three at right angles.
    const double a_dRow2[3] = {a_dRow0[1] * a_dRow1[2] - a_dRow0[2] * a_dRow1[1], a_dRow0[2] * a_dRow1[0] - a_dRow0[0] * a_dRow1[2],
                               a_dRow0[0] * a_dRow1[1] - a_dRow0[1] * a_dRow1[0]};
    for (int i = 0; i < 3; ++i) {
        D.stAxisX[i] = int32_t(a_dRow0[i] * 65536.0);
        D.stAxisY[i] = int32_t(a_dRow1[i] * 65536.0);
        D.stAxisZ[i] = int32_t(a_dRow2[i] * 65536.0);
    }
    for (int i = 0; i < 3; ++i) D.stSmoothedAccel[i] = p_stSample->a_lAcceleration[i];
    // Played-back cars cross the beacons too, so their laps count.
    fn_vCheckBeaconCrossings(p_stPlayer->p_stCar, stFrom, D.stPosition);
}

// Put in place of the ordinary steps so that nothing but the replay step moves the car.
void fn_vNoReplayStep(tdstJoueur*) {}

void fn_vMakeCarsSampleDriven()
{
    const int32_t lRacers = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    for (int32_t r = 0; r < lRacers; ++r) {
        tdstJoueur& st = g_a_stJoueurs[r];
        st.pfnPhysicsStep = fn_vReplayCarControl;
        st.pfnPreStep = st.pfnSecondary = fn_vNoReplayStep;
        st.eControlMode = CONTROL_MODE_NONE;
        // Exactly this value and no other bit, since fn_bPlayedBack compares for equality.
        st.ulInitialFlags = st.ulFlags = k_ulParticipantGhost;
    }
    // Every car of the replay is drawn from its samples.
    g_bShowGhostCar = true;
}

void fn_vReplayLapCrossing(int32_t lRacer, int32_t lLap, int32_t lCheckpoint, int32_t lRaceClock)
{
    tdstReplayBlock& st = g_stReplayRecord;
    if (!g_stGameMode.bGhostRacer || lRacer < 0 || size_t(lRacer) >= st.a_stCars.size()) return;
    std::vector<tdstGhostLap>& a_stLaps = st.a_stCars[size_t(lRacer)].a_stLaps;
    if (fn_bTimeAttack()) {
        // Time attack records participant 0 in a single lap slot; start-line crossings are left to
        // fn_bTimeAttackLapCrossed.
        if (lRacer != 0 || a_stLaps.empty()) return;
        if (lCheckpoint > 0) a_stLaps[0].a_lCheckpoints[lCheckpoint % 3] = g_lReplayRecordClock;
        return;
    }
    if (lLap < 0 || lCheckpoint < 0) return;
    if (lCheckpoint == 0) {
        // One crossing opens a lap and closes the one before with the same clock: reaching lap 2
        // at 95.0 s sets the start of slot 2 and the end of slot 1.
        if (size_t(lLap) < a_stLaps.size()) a_stLaps[size_t(lLap)].lStart = lRaceClock;
        if (lLap > 0 && size_t(lLap - 1) < a_stLaps.size()) a_stLaps[size_t(lLap - 1)].lEnd = lRaceClock;
    } else if (size_t(lLap) < a_stLaps.size()) {
        // Checkpoints wrap over three slots, so 1 and 2 keep their number and 3 goes to slot 0.
        a_stLaps[size_t(lLap)].a_lCheckpoints[lCheckpoint % 3] = lRaceClock;
    }
}

bool fn_bTimeAttackLapCrossed(bool bLapsRisen)
{
    tdstReplayBlock& st = g_stReplayRecord;
    if (st.a_stCars.empty() || st.a_stCars[0].a_stLaps.empty()) return false;
    // No lap has been completed yet, so the crossing just marks where the recorded lap begins.
    if (!bLapsRisen || g_stTimeAttack.lLaps < 1) {
        st.a_stCars[0].a_stLaps[0].lStart = g_lReplayRecordClock;
        return false;
    }
    // Written before the comparison, so that the lap is complete when it is judged.
    st.a_stCars[0].a_stLaps[0].lEnd = g_lReplayRecordClock;
    const bool bKept = fn_bRecordedLapBeatsGhost();
    if (bKept) {
        fn_vKeepLapAsGhost();
    } else {
        fn_vRewindReplay(0);
        fn_vRewindReplay(1);
    }
    // A new lap is under way.
    if (!g_stReplayRecord.a_stCars.empty() && !g_stReplayRecord.a_stCars[0].a_stLaps.empty())
        g_stReplayRecord.a_stCars[0].a_stLaps[0].lStart = 1;
    // On this track the counters return to their state before the start, and the ghost waits at
    // its lap start until the next crossing.
    if (g_a_stTracks.p_stCurrentTrack && g_a_stTracks.p_stCurrentTrack->lId == 7)
        g_stTimeAttack.lLaps = g_stTimeAttack.lLastCheckpoint = -1;
    return bKept;
}

void fn_vMakeGhostSeeThrough()
{
    const tdstCar* p_stCar = g_a_stJoueurs[1].p_stCar;
    const tdst3DCar* p_st3D = p_stCar ? p_stCar->p_st3DCar : nullptr;
    if (!p_st3D || !p_st3D->pp_stStructure) return;
    // Sets the fixed bits and replaces bits 8 to 15 with 0x40: 0x1234 becomes 0x240B4. Doing it
    // twice changes nothing more.
    auto SeeThrough = [](uint32_t ulFlags) { return ((ulFlags | 0xA0u | 0x020000u) & ~0xFF00u) | 0x4000u; };
    for (int32_t p = 0; p < p_st3D->lNbParts; ++p) {
        // The whole name is compared without regard to case, and never past the end of its field.
        tdstObject3D* p_stPart = p_st3D->pp_stStructure[p];
        // The ground shadow stays as it is.
        if (!p_stPart || strncasecmp(p_stPart->szName, "shadow", sizeof p_stPart->szName) == 0) continue;
        for (int32_t i = 0; i < p_stPart->wNbTriangles && p_stPart->p_stTriangles; ++i)
            p_stPart->p_stTriangles[i].ulFlags = SeeThrough(p_stPart->p_stTriangles[i].ulFlags);
        for (int32_t i = 0; i < p_stPart->wNbQuads && p_stPart->p_stQuads; ++i)
            p_stPart->p_stQuads[i].ulFlags = SeeThrough(p_stPart->p_stQuads[i].ulFlags);
    }
}
