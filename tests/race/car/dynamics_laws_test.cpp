// tests/race/car/dynamics_laws_test.cpp — the force laws and sums of the car
// dynamics as tables: suspension, brakes, wheel spin, tyres, wear, the step's
// sub-steps, fade-in, flight weight and smoothing, the upside-down timer and
// the wheel display.
#include "dynamics_fixture.h"
#include "dynamics_internal.h"
#include "sound_request_probe.h"
#include "car3d.h"
#include "dynmath.h"

#include <cmath>

using namespace dynfix;

namespace {

struct DynamicsLaws : SettledCar {
    tdstWheelDynamics& Wheel(int k) { return Dyn().a_stWheel[k]; }
    // Wheel k's suspension force along the up axis.
    int32_t SuspensionForce(int k)
    {
        tdstVector3D a[4];
        fn_vComputeSuspensionForces(&Player(), a);
        return a[k].z;
    }
};

TEST_F(DynamicsLaws, SpringBumpStopAndDamperFollowTheirSlopesAndClamps)
{
    Dyn().lAntiRollFrontGain = Dyn().lAntiRollRearGain = 0;
    tdstWheelDynamics& W = Wheel(0);
    const int32_t L = W.lTravelMax - W.lBumpLength;
    const auto Spring = [&](int32_t x) {
        return x < L ? (int32_t)(((int64_t)(W.lSpringRest - x) * W.lSpringRate) >> 16)
                     : (int32_t)(((int64_t)(W.lSpringRest - L) * W.lSpringRate) >> 16) -
                           (int32_t)(((int64_t)(x - L) * W.lBumpRate) >> 16);
    };
    struct Row { int32_t x, v; int32_t lExpectedDamper; };
    const Row a_stRows[] = {
        {W.lSpringRest, 0, 0},
        {L, 0, 0},                                   // exactly at the bump stop: the spring alone
        {L + F(0.02), 0, 0},                         // the bump stop adds linearly
        {0, F(0.1), -600},                           // compression below the knee
        {0, F(2), (int32_t)((int64_t)-F(0.3) * 6000 >> 16) - (int32_t)((int64_t)(F(2) - F(0.3)) * 3000 >> 16)},
        {0, F(5), (int32_t)((int64_t)-F(0.3) * 6000 >> 16) - (int32_t)((int64_t)(F(2) - F(0.3)) * 3000 >> 16)},
        {0, -F(0.1), 700},                           // extension above the knee
        {0, -F(9), (int32_t)((int64_t)F(0.3) * 7000 >> 16) - (int32_t)((int64_t)(-F(2) + F(0.3)) * 4000 >> 16)},
    };
    for (const Row& r : a_stRows) {
        W.stAnchorLocal.z = r.x, W.lTravelSpeed = r.v;
        Wheel(2).stAnchorLocal.z = r.x;
        EXPECT_NEAR(SuspensionForce(0), Spring(r.x) + r.lExpectedDamper, 1) << r.x << " " << r.v;
    }
    // The damper beyond its speed limit gives the force at the limit.
    W.stAnchorLocal.z = 0;
    W.lTravelSpeed = W.lBumpSpeedMax;
    const int32_t lAtLimit = SuspensionForce(0);
    W.lTravelSpeed = W.lBumpSpeedMax * 3;
    EXPECT_EQ(SuspensionForce(0), lAtLimit);
}

TEST_F(DynamicsLaws, AntiRollPushesTheAxleTowardLevel)
{
    Wheel(0).stAnchorLocal.z = F(0.05), Wheel(2).stAnchorLocal.z = F(-0.05);
    Wheel(0).lTravelSpeed = Wheel(2).lTravelSpeed = 0;
    Dyn().lAntiRollFrontGain = 0;
    const int32_t lF0 = SuspensionForce(0), lF2 = SuspensionForce(2);
    Dyn().lAntiRollFrontGain = 8000;
    EXPECT_LT(SuspensionForce(0), lF0);
    EXPECT_GT(SuspensionForce(2), lF2);
}

TEST_F(DynamicsLaws, BrakeTorquesByPedalHandbrakeAndSpin)
{
    Run(0.5);
    int32_t a[4];
    struct Row { int32_t lPedal; uint32_t ulActions; int32_t lSpeed; int32_t lSpin; bool bZero; };
    const Row a_stRows[] = {
        {6553, k_ulActionBrake, F(20), -F(3), true},     // 0.1 or less: nothing
        {6554, k_ulActionBrake, F(20), -F(3), false},
        {F(1), k_ulActionBrake, F(0.5), 0, true},        // parked, no spin difference: no jitter
        {F(1), k_ulActionBrake, F(0.5), F(2), false},
        {0, k_ulActionHandbrake, F(20), F(3), false},    // the handbrake alone brakes
    };
    stInputs.lHandbrakeTorque = 2000;
    for (const Row& r : a_stRows) {
        stInputs.lBrake = r.lPedal;
        fn_vFillPhysicsInputs(&Player(), stInputs, k_lStep);
        Dyn().lSpeed = r.lSpeed;
        for (int k = 0; k < 4; ++k) Wheel(k).lSpinRate = r.lSpin, Wheel(k).lFreeSpinRate = 0;
        fn_vComputeBrakeTorques(&Player(), a, 0, r.ulActions);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k] == 0, r.bZero) << r.lPedal << " " << k;
    }
    // Moving, the torque opposes the wheel's turning; full pedal, the front share.
    stInputs.lBrake = F(1);
    fn_vFillPhysicsInputs(&Player(), stInputs, k_lStep);
    Dyn().lSpeed = F(20);
    for (int k = 0; k < 4; ++k) Wheel(k).lSpinRate = F(50);
    fn_vComputeBrakeTorques(&Player(), a, 0, k_ulActionBrake);
    EXPECT_EQ(a[0], (int32_t)(((int64_t)-F(0.6) * 3000) >> 16));
    EXPECT_EQ(a[1], (int32_t)(((int64_t)-(F(1) - F(0.6)) * 3000) >> 16));
    fn_vClearPhysicsInputs();
}

TEST_F(DynamicsLaws, AWheelInTheAirSpinsUpFromItsTorqueAndNeutralHasNoLimit)
{
    int32_t a_lTorque[4] = {500, 500, 500, 500}, a_lBrake[4] = {};
    tdstVector3D a_stGrip[4] = {};
    for (int k = 0; k < 4; ++k) Wheel(k).bContact = 0, Wheel(k).lSpinRate = 0, Wheel(k).lFreeSpinRate = 0;
    Dyn().ucGear = 0;   // neutral: ratio 0
    for (int s = 0; s < 600; ++s) fn_vUpdateWheelSpin(&Dyn(), a_lTorque, a_lBrake, a_stGrip, {}, k_lStep);
    EXPECT_GT(Wheel(0).lSpinRate, 100 * 314 * 656);   // beyond 100 pi, no limit in the air
    // In gear the spin stops at the engine's limit.
    Dyn().ucGear = 1;
    for (int k = 0; k < 4; ++k) Wheel(k).lSpinRate = 0;
    for (int s = 0; s < 600; ++s) fn_vUpdateWheelSpin(&Dyn(), a_lTorque, a_lBrake, a_stGrip, {}, k_lStep);
    EXPECT_LE(Wheel(0).lSpinRate, (int32_t)(((int64_t)(Dyn().lMaxEngineSpeed + 500) << 16) / Dyn().a_lGearRatio[1]));
    EXPECT_EQ(Dyn().a_stWheel[k_lBodyContact].lSpinRate, 0);
    // A wheel without inertia takes no torque (no division by zero).
    Dyn().lWheelInertia = 0;
    for (int k = 0; k < 4; ++k) Wheel(k).lSpinRate = 0;
    fn_vUpdateWheelSpin(&Dyn(), a_lTorque, a_lBrake, a_stGrip, {}, k_lStep);
    EXPECT_EQ(Wheel(0).lSpinRate, 0);
}

// One wheel's tyre forces for a given velocity, load and grip force.
struct TyreModel : DynamicsLaws {
    tdstVector3D a_stForce[5]{}, a_stNormal[5]{};
    int32_t a_lBrake[4]{};
    void Prepare(int k, const tdstVector3D& v, const tdstVector3D& stGrip)
    {
        Run(1.0);
        for (int j = 0; j < 5; ++j) a_stForce[j] = {}, a_stNormal[j] = {};
        tdstWheelDynamics& W = Wheel(k);
        W.stAnchorVelocity = v;
        a_stForce[k] = stGrip;
        a_stNormal[k] = {0, 0, 3000};
        W.ucWheelFlags = W.ucSlideFlags = 0;
    }
};

TEST_F(TyreModel, SlideFlagsNeedMoreSlipAtTheFrontThanAtTheRear)
{
    // A slip sine of 0.2: the rear wheel slides, the front one does not.
    for (int k : {0, 1}) {
        Prepare(k, {F(10 * 0.9798), F(10 * 0.2), 0}, {0, -F(1) / 4 * 0 - 100000, 0});
        fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
        EXPECT_EQ(Wheel(k).ucSlideFlags, k == 1 ? 1 : 0) << k;
    }
}

TEST_F(TyreModel, AnUnclampedForceIsLeftAsItWasAndAClampedOneFollowsTheBody)
{
    Prepare(1, {F(10), 0, 0}, {100, 50, 0});
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_EQ(a_stForce[1], (tdstVector3D{100, 50, 0}));
    Prepare(1, {F(10), 0, 0}, {100000, 0, 0});
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_LT(a_stForce[1].x, 100000);
    EXPECT_GT(a_stForce[1].x, 0);
}

TEST_F(TyreModel, NoLoadNoForceAndADestroyedWheelDrags)
{
    Prepare(1, {F(10), 0, 0}, {1000, 0, 0});
    a_stNormal[1] = {0, 0, -5000};
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_EQ(a_stForce[1], (tdstVector3D{0, 0, 0}));
    Prepare(1, {F(10), 0, 0}, {1000, 0, 0});
    stDamage.a_stPart[k_lFirstWheelDamagePart + 1].wLevel = 3;
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    stDamage.a_stPart[k_lFirstWheelDamagePart + 1].wLevel = 0;
    EXPECT_EQ(a_stForce[1], (tdstVector3D{-1000, 0, 0}));   // -100 per unit of speed
}

TEST_F(TyreModel, ALockedWheelKeepsAQuarterOfItsSideGripAndNinetyPercentAlong)
{
    // Locked under braking at speed: free-spin bit from a clamped force with
    // the brake's sign; slip ratio 1.0.
    Player().ulFlags = 1;
    Prepare(1, {F(30), F(0.3), 0}, {-100000, -50000, 0});
    Dyn().lSpeed = F(30);
    Dyn().ucGear = 6;
    Wheel(1).lSpinRate = 0;
    a_lBrake[1] = -2000;
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_TRUE(Wheel(1).ucWheelFlags & k_ucWheelFreeSpin);
    EXPECT_TRUE(Wheel(1).ucWheelFlags & k_ucWheelSkid);
    EXPECT_EQ(fn_lWheelSlipRatio(&Dyn(), &Wheel(1)), F(1));
    // The locked wheel's force compared with the same wheel rolling free.
    const tdstVector3D stLocked = a_stForce[1];
    Prepare(1, {F(30), F(0.3), 0}, {-100000, -50000, 0});
    Dyn().lSpeed = F(30);
    Dyn().ucGear = 6;
    Wheel(1).lSpinRate = F(30) * 100 / 33;
    a_lBrake[1] = 0;
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    const tdstVector3D stFree = a_stForce[1];
    EXPECT_NEAR((double)stLocked.x / stFree.x, 0.9, 0.01);
    EXPECT_NEAR((double)stLocked.y / stFree.y, 0.25, 0.01);
}

TEST_F(TyreModel, ANegativeSlipRatioDropsTheLongitudinalForce)
{
    Player().ulFlags = 1;
    Prepare(1, {F(100), 0, 0}, {-100000, 0, 0});
    // Road speed beyond what the engine can turn in this gear.
    Dyn().lSpeed = F(100);
    Dyn().ucGear = 1;
    Wheel(1).lSpinRate = F(10);
    a_lBrake[1] = -2000;
    EXPECT_LT(fn_lWheelSlipRatio(&Dyn(), &Wheel(1)), 0);
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_EQ(a_stForce[1].x, 0);
}

TEST_F(TyreModel, WearGripCurveAndWearCapsAtOneHundredAndStopsWhileSettling)
{
    struct Row { int32_t lWear, lGrip; };
    const Row a_stRows[] = {{0, F(0.9)}, {F(5), F(1)}, {F(30), F(1)}, {F(60), F(1)}, {F(80), F(1) - (int32_t)(((int64_t)F(20) * (F(1) - F(0.7))) / F(40))}, {F(100), F(0.7)}};
    for (const Row& r : a_stRows) {
        Wheel(0).lTyreWear = r.lWear;
        EXPECT_EQ(fn_lTyreWearGrip(&Wheel(0)), r.lGrip) << r.lWear;
    }
    for (int k = 0; k < 4; ++k)
        Wheel(k).lTyreWear = F(99.99), Wheel(k).bContact = 1, Wheel(k).p_stSurface = &g_a_stGroundKinds[0];
    Wheel(0).ucSlideFlags = 1;
    g_bRaceSettling = 1;
    fn_vUpdateTyreWear(Dyn().a_stWheel, k_lStep);
    EXPECT_EQ(Wheel(0).lTyreWear, F(99.99));
    g_bRaceSettling = 0;
    for (int s = 0; s < 100; ++s) fn_vUpdateTyreWear(Dyn().a_stWheel, k_lStep);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Wheel(k).lTyreWear, F(100)) << k;
}

TEST_F(TyreModel, WornTyresLoseSideGripExceptInTimeAttack)
{
    // Worn to 100.0 the grip is the tyre's 0.7; time attack keeps it whole.
    int32_t a_lLimit[2];
    for (int iMode : {0, 1}) {
        g_stGameMode = {};
        if (iMode) g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
        Prepare(1, {F(10), 0, 0}, {0, -100000, 0});
        Wheel(1).lTyreWear = F(100);
        fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
        a_lLimit[iMode] = -a_stForce[1].y;
    }
    g_stGameMode = {};
    EXPECT_NEAR((double)a_lLimit[0] / a_lLimit[1], 0.7, 0.01);
}

TEST_F(TyreModel, AStraightWheelReadsItsFirstCurveAtAngleZero)
{
    // Curve 2 (rear, below its end angle) at angle 0 halved: the side limit halves.
    tdstCarCurve& stCurve2 = stSetup.stWheels.stWheel.stCurve2;
    stCurve2.a_fEntry[32] = 0.5f;
    stCurve2.a_fEntry[31] = 0.5f;
    stCurve2.fStart = -1.6f;
    Prepare(1, {F(10), 0, 0}, {0, -100000, 0});
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    const int32_t lHalf = -a_stForce[1].y;
    stCurve2.a_fEntry[32] = stCurve2.a_fEntry[31] = 1.0f;
    Prepare(1, {F(10), 0, 0}, {0, -100000, 0});
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_NEAR((double)lHalf / -a_stForce[1].y, 0.5, 0.02);
}

TEST_F(DynamicsLaws, SuspensionSubStepsOfAtMostOneSixtieth)
{
    // 2184 runs as two of 1092, 1093 as two of 546, 1092 as one: the same
    // bytes as those steps run one by one. The frame's time is not touched.
    struct Row { int32_t lDelta, lSub, lCount; };
    for (const Row& r : {Row{2184, 1092, 2}, Row{1093, 546, 2}, Row{1092, 1092, 1}}) {
        Wheel(0).stAnchorLocal.z = F(0.09);
        Wheel(0).lTravelSpeed = F(0.5);
        const tdstCarDynamics stStart = Dyn();
        tdstVector3D a[4];
        const int32_t lFrame = g_lFrameDelta;
        fn_vIntegrateSuspension(&Player(), a, r.lDelta);
        EXPECT_EQ(g_lFrameDelta, lFrame);
        const tdstWheelDynamics stOnce = Wheel(0);
        Dyn() = stStart;
        for (int i = 0; i < r.lCount; ++i) fn_vIntegrateSuspension(&Player(), a, r.lSub);
        EXPECT_EQ(Wheel(0).stAnchorLocal.z, stOnce.stAnchorLocal.z) << r.lDelta;
        EXPECT_EQ(Wheel(0).lTravelSpeed, stOnce.lTravelSpeed) << r.lDelta;
    }
}

TEST_F(DynamicsLaws, GripFadesInWithTheContactCounters)
{
    tdstVector3D a_stNormal[5] = {{0, 0, 100}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}, {}};
    tdstVector3D a_stGrip[5] = {{1600, 0, 0}, {1600, 0, 0}, {1600, 0, 0}, {1600, 0, 0}, {800, 0, 0}};
    tdstVector3D a_stOut[5];
    for (int k = 0; k < 4; ++k) Wheel(k).lContactCounter = 8;
    Wheel(4).lContactCounter = -3;
    EXPECT_EQ(fn_lContactFade(Dyn()), 8);
    fn_vFadeContactForces(fn_lContactFade(Dyn()), a_stNormal, a_stGrip, a_stOut);
    EXPECT_EQ(a_stOut[0], (tdstVector3D{800, 0, 100}));   // half after 8 steps
    EXPECT_EQ(a_stOut[4], (tdstVector3D{800, 0, 0}));     // the body contact in full
    fn_vFadeContactForces(0, a_stNormal, a_stGrip, a_stOut);
    EXPECT_EQ(a_stOut[0], (tdstVector3D{0, 0, 100}));
    fn_vFadeContactForces(16, a_stNormal, a_stGrip, a_stOut);
    EXPECT_EQ(a_stOut[0], (tdstVector3D{1600, 0, 100}));
}

TEST_F(DynamicsLaws, AFlightAtSeventyWeighsNinetyTwoPercentForTwoSeconds)
{
    Dyn().stVelocity = {F(70), 0, 0};
    Dyn().lAirTime = 0;
    for (tdstWheelDynamics& W : Dyn().a_stWheel) W.bContact = 0;
    const double dWeight = Dyn().lBodyWeight;
    int s = 0;
    for (; Dyn().lAirTime + k_lStep < 0x20000; ++s)
        EXPECT_NEAR(fn_dStepWeight(Dyn(), 0, k_lStep) / dWeight, 0.92, 1e-4) << s;
    EXPECT_EQ(fn_dStepWeight(Dyn(), 0, k_lStep), dWeight);
    // On the ground with wheels counting: full weight and the air time cleared.
    EXPECT_EQ(fn_dStepWeight(Dyn(), 4, k_lStep), dWeight);
    EXPECT_EQ(Dyn().lAirTime, 0);
}

TEST_F(DynamicsLaws, AVelocityChangeEntersTheSmoothingCappedAtFive)
{
    struct Row { int32_t lChange, lExpected; };
    for (const Row& r : {Row{F(8), F(5)}, Row{F(2), F(2)}}) {
        Dyn().stSmoothedAccel = {};
        Dyn().lEngineSpeed = 0;
        fn_vSmoothAcceleration(Dyn(), {r.lChange, 0, 0}, 0, k_lStep);
        const double dAccel = (double)r.lExpected / 65536.0 / (1092.0 / 65536.0);
        EXPECT_NEAR(Dyn().stSmoothedAccel.x / 65536.0, dAccel * 10922.0 / 65536.0, 0.05) << r.lChange;
    }
    // A step of no time leaves the smoothing alone (no division by zero).
    const tdstVector3D stBefore = Dyn().stSmoothedAccel;
    fn_vSmoothAcceleration(Dyn(), {F(8), 0, 0}, 0, 0);
    EXPECT_EQ(Dyn().stSmoothedAccel, stBefore);
    tdstVector3D a[5];
    fn_vComputeGripLimitForces(&Dyn(), a, 0);
    for (const tdstVector3D& v : a) EXPECT_EQ(v, (tdstVector3D{0, 0, 0}));
}

TEST_F(DynamicsLaws, ContactCountersStayWithinSixteen)
{
    for (int s = 0; s < 40; ++s) {
        for (tdstWheelDynamics& W : Dyn().a_stWheel) W.bContact = s < 20;
        fn_vUpdateContactCounters(Dyn());
        for (const tdstWheelDynamics& W : Dyn().a_stWheel) {
            EXPECT_LE(std::abs(W.lContactCounter), 16);
            EXPECT_NE(W.lContactCounter, 0);
        }
    }
    EXPECT_EQ(Wheel(0).lContactCounter, -16);
}

TEST_F(DynamicsLaws, UpsideDownTimerCountsGraceAndResets)
{
    // (steps upside down, steps upright, steps upside down) -> put back?
    struct Row { int a, b, c; bool bReset; uint32_t ulLow; };
    const Row a_stRows[] = {
        {60 * 4, 0, 0, false, 0},            // 4.0 s: not yet
        {262, 0, 0, false, 0},               // 0.6 s grace + 4.37 s: not yet
        {270, 0, 0, true, 0},                // 0.6 s grace + 4.5 s
        {150, 30, 120, true, 0},             // rocking 0.5 s keeps the count
        {150, 60, 120, false, 0},            // 1.0 s upright starts again
    };
    for (const Row& r : a_stRows) {
        Dyn().ulUpsideDownTimer = 0;
        bool bReset = false;
        const auto Run = [&](int n, bool bUpside) {
            for (int s = 0; s < n && !bReset; ++s) {
                Dyn().a_stWheel[k_lBodyContact].bContact = bUpside;
                Dyn().stAxisZ = {0, 0, F(1)};
                const bool bCounting = Dyn().ulUpsideDownTimer != 0 || bUpside;
                fn_vCheckCarUpsideDown(&Car(), k_lStep);
                // The put-back clears the timer of a car still upside down.
                if (bCounting && bUpside && Dyn().ulUpsideDownTimer == 0) bReset = true;
            }
        };
        Run(r.a, true);
        Run(r.b, false);
        Run(r.c, true);
        EXPECT_EQ(bReset, r.bReset) << r.a << " " << r.b << " " << r.c;
    }
    // An up axis below -0.5 counts too.
    Dyn().ulUpsideDownTimer = 0;
    Dyn().a_stWheel[k_lBodyContact].bContact = 0;
    Dyn().stAxisZ = {0, 0, -F(0.6)};
    fn_vCheckCarUpsideDown(&Car(), k_lStep);
    EXPECT_EQ(Dyn().ulUpsideDownTimer >> 16, 0x999u);
}

TEST_F(DynamicsLaws, WheelFramesFollowSteeringToeAndGround)
{
    Wheel(0).lSteerAngle = F(0.2);
    Wheel(2).lSteerAngle = -F(0.5);   // the axle follows wheel 0 while both are whole
    for (tdstWheelDynamics& W : Dyn().a_stWheel) W.bContact = 0;
    fn_vComputeWheelFrames(&Player());
    EXPECT_EQ(Wheel(2).stFrameX, Wheel(0).stFrameX);
    EXPECT_LT(Wheel(0).stFrameX.y, 0);   // a positive angle turns toward -y
    // Wheel 2 bent (damage 2): the fixed toe; wheel 0 its own angle.
    stDamage.a_stPart[k_lFirstWheelDamagePart + 2].wLevel = 2;
    fn_vComputeWheelFrames(&Player());
    EXPECT_NEAR(Wheel(2).stFrameX.y, -fn_lFixSin(25736), 2);
    stDamage.a_stPart[k_lFirstWheelDamagePart + 2].wLevel = 3;
    fn_vComputeWheelFrames(&Player());
    EXPECT_EQ(Wheel(2).stFrameX, Dyn().stAxisX);
    stDamage.a_stPart[k_lFirstWheelDamagePart + 2].wLevel = 0;
    // A touching wheel's frame follows the ground, keeping its axle.
    Wheel(1).bContact = 1;
    Wheel(1).stGroundNormal = {fn_lFixSin(F(0.2)), 0, fn_lFixCos(F(0.2))};
    fn_vComputeWheelFrames(&Player());
    EXPECT_NEAR(Wheel(1).stFrameZ.x, fn_lFixSin(F(0.2)), 8);
    EXPECT_NEAR(Wheel(1).stFrameX.z, -fn_lFixSin(F(0.2)), 8);
    EXPECT_EQ(Wheel(1).stFrameY, Dyn().stAxisY);
}

TEST_F(DynamicsLaws, GripLimitStopsTheSlipInOneStepAndTheHandbrakeOnlySideways)
{
    for (tdstWheelDynamics& W : Dyn().a_stWheel) W.bContact = 0;
    Wheel(1).bContact = 1;
    Wheel(1).stGroundNormal = {0, 0, F(1)};
    Wheel(1).stFrameX = {F(1), 0, 0};
    Wheel(1).stAnchorVelocity = {F(2), F(1), 0};
    Wheel(1).lSpinRate = 0;
    tdstVector3D a[5];
    // The local human: the whole slip of the patch; q = mass / (step x 1).
    Player().ulFlags = 1;
    fn_vClearPhysicsInputs();
    fn_vComputeGripLimitForces(&Dyn(), a, k_lStep);
    const int64_t q = ((int64_t)(Dyn().lMass >> 8) << 16) / ((int64_t)1092 << 8);
    EXPECT_EQ(a[1].x, (int32_t)-((q * F(2)) >> 16));
    EXPECT_EQ(a[1].y, (int32_t)-((q * F(1)) >> 16));
    EXPECT_EQ(a[0], (tdstVector3D{0, 0, 0}));
    // The handbrake held: only the sideways slide.
    stInputs.ulActions = k_ulActionHandbrake;
    fn_vFillPhysicsInputs(&Player(), stInputs, k_lStep);
    fn_vComputeGripLimitForces(&Dyn(), a, k_lStep);
    EXPECT_EQ(a[1].x, 0);
    EXPECT_EQ(a[1].y, (int32_t)-((q * F(1)) >> 16));
    fn_vClearPhysicsInputs();
}

// The grip-limit force is (-q) x u, floored: the sign on q, not on the
// product, so a fraction rounds down, never towards zero.
TEST_F(DynamicsLaws, GripLimitForceFloorsWithTheSignOnQ)
{
    struct Row { int32_t q; tdstVector3D u, stExpected; };
    const Row a_stRows[] = {
        {7201, {65536, -65536, 12345}, {-7201, 7201, -1357}},
        {7000, {-3, 3, 0}, {0, -1, 0}},
        {7000, {0, 0, 0}, {0, 0, 0}},
    };
    for (tdstWheelDynamics& W : Dyn().a_stWheel) W.bContact = 0;
    tdstWheelDynamics& W = Wheel(2);
    W.bContact = 1;
    // No ground normal or rolling direction to take out: u is the velocity.
    W.stGroundNormal = W.stFrameX = {0, 0, 0};
    Player().ulFlags = 0;
    for (const Row& r : a_stRows) {
        // One contact over a step of 1 s: q = mass / 65536.
        Dyn().lMass = r.q << 16;
        W.stAnchorVelocity = r.u;
        tdstVector3D a[5];
        fn_vComputeGripLimitForces(&Dyn(), a, 65536);
        EXPECT_EQ(a[2], r.stExpected) << r.q << " " << r.u.z;
    }
}

// The sign belongs to the first factor: with products that floor, minus
// (a x b) and (-a) x b part by one whenever the product has a fraction.
TEST_F(DynamicsLaws, SpringAndDamperFloorWithTheSignOnTheFirstFactor)
{
    Dyn().lAntiRollFrontGain = Dyn().lAntiRollRearGain = 0;
    tdstWheelDynamics& W = Wheel(0);
    W.lSpringRate = 30000, W.lDampBump = 6000, W.lDampRebound = 7000;
    W.lBumpKnee = F(0.3), W.lReboundKnee = -F(0.3);
    W.lBumpLength = W.lTravelMax - (W.lSpringRest + F(0.5));   // the bump stop out of reach
    struct Row { int32_t lOffset, v, lExpected; };
    const Row a_stRows[] = {
        {3, 0, -2},       // -(3 x 30000) / 65536 = -1.37
        {-3, 0, 1},       // 1.37
        {0, 100, -10},    // -(100 x 6000) / 65536 = -9.16
        {0, -100, 10},    // 10.68
        {0, 0, 0},
    };
    for (const Row& r : a_stRows) {
        W.stAnchorLocal.z = W.lSpringRest + r.lOffset, W.lTravelSpeed = r.v;
        Wheel(2).stAnchorLocal.z = W.stAnchorLocal.z;
        EXPECT_EQ(SuspensionForce(0), r.lExpected) << r.lOffset << " " << r.v;
    }
}

TEST_F(DynamicsLaws, WheelTorqueBecomesAForceAlongTheRollingDirection)
{
    tdstVector3D a[5] = {};
    int32_t a_lTorque[4] = {330, 0, -660, 100};
    for (int k = 0; k < 4; ++k) Wheel(k).stFrameX = {F(1), 0, 0}, Wheel(k).bContact = k != 3;
    fn_vAddWheelTorqueForces(&Dyn(), a, a_lTorque, 3);
    // Over the radius through the reciprocal table (1/256 steps): near 1000.
    const int32_t lInverse = fn_lInverseOf(Wheel(0).lRadius);
    EXPECT_EQ(a[0].x, (int32_t)(((int64_t)330 * lInverse) >> 16));
    EXPECT_EQ(a[2].x, (int32_t)(((int64_t)-660 * lInverse) >> 16));
    EXPECT_NEAR(a[0].x, 1000, 10);
    EXPECT_EQ(a[1].x, 0);
    EXPECT_EQ(a[3].x, 0);   // in the air
}

TEST_F(DynamicsLaws, TravelLimitsClampAndLiftTheBodyByTheTouchingExcess)
{
    const int32_t lZ = Dyn().stPosition.z;
    for (int k = 0; k < 4; ++k) Wheel(k).stAnchorLocal.z = Wheel(k).lTravelMax + F(0.04), Wheel(k).bContact = 1;
    fn_vApplyTravelLimits(&Dyn());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Wheel(k).stAnchorLocal.z, Wheel(k).lTravelMax);
    EXPECT_NEAR(Dyn().stPosition.z - lZ, F(0.04), 8);
    // A wheel in the air is clamped and stops.
    Wheel(1).bContact = 0;
    Wheel(1).stAnchorLocal.z = Wheel(1).lTravelMin - F(0.1);
    Wheel(1).lTravelSpeed = -F(1);
    const int32_t lZ2 = Dyn().stPosition.z;
    fn_vApplyTravelLimits(&Dyn());
    EXPECT_EQ(Wheel(1).stAnchorLocal.z, Wheel(1).lTravelMin);
    EXPECT_EQ(Wheel(1).lTravelSpeed, 0);
    EXPECT_EQ(Dyn().stPosition.z, lZ2);
}

TEST_F(DynamicsLaws, AerodynamicDragOpposesTheForwardSpeedAndPressesDown)
{
    Dyn().stVelocity = dyn::Scale(Dyn().stAxisX, F(40));
    tdstVector3D stForce, stTorque;
    fn_vComputeAeroForces(&Car(), stForce, stTorque);
    const double q = 40.0 * 40.0;
    EXPECT_NEAR(stForce.x, -q * (0.19 + 0.15), 3);
    EXPECT_NEAR(stForce.z, -q * (0.03 + 0.05), 3);
    // Backwards, the drag turns round; the downforce does not.
    Dyn().stVelocity = dyn::Scale(Dyn().stAxisX, -F(40));
    fn_vComputeAeroForces(&Car(), stForce, stTorque);
    EXPECT_NEAR(stForce.x, q * (0.19 + 0.15), 3);
    EXPECT_NEAR(stForce.z, -q * (0.03 + 0.05), 3);
}

TEST_F(TyreModel, TyreSoundsOfTheWatchedCarFollowTheSurfacePairs)
{
    // Bank 0's events 11 and 12 are the rolling pair; the car is audible.
    SoundRequestProbe stProbe;
    ASSERT_TRUE(stProbe.ready());
    g_ucCurrentCameraCar = 0;
    g_a_stGroundKinds[0].a_a_lEvents[0][0] = 11;   // rolling start, stop
    g_a_stGroundKinds[0].a_a_lEvents[1][0] = 12;
    Prepare(0, {F(10), 0, 0}, {0, 0, 0});
    stProbe.audible(&Player());
    Wheel(0).p_stSurface = &g_a_stGroundKinds[0];
    tdstCarBehaviour& B = *Player().p_stCarBehaviour;
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_EQ(B.a_lTyreSoundEvent[0], 11);
    EXPECT_EQ(B.a_lTyreSoundStop[0], 12);
    EXPECT_EQ(stProbe.plays(11), 1);
    EXPECT_EQ(stProbe.plays(12), 0);
    // Slower than 5.0: stopped and emptied.
    Wheel(0).stAnchorVelocity = {F(2), 0, 0};
    fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
    EXPECT_EQ(B.a_lTyreSoundEvent[0], 0);
    EXPECT_EQ(stProbe.plays(12), 1);
    EXPECT_EQ(stProbe.plays(11), 1);
}

TEST_F(TyreModel, ASlipSineOf11438AlreadyTakesTheCubicSeries)
{
    // The squeal level of the watched car's front wheel reads the slip angle:
    // |a| x 401.07 - 49 gives 20 for the angle 0.17452 (a sine of 11437 taken
    // as it is) and 21 for the series' 0.17539 at 11438.
    g_ucCurrentCameraCar = 0;
    g_a_stGroundKinds[0].bSquealEvents = 1;
    for (int32_t lSine : {11437, 11438}) {
        // A velocity of about 10.0 whose slip sine comes out exactly lSine.
        tdstVector3D v{};
        for (int32_t vx = 640000; vx < 660000; ++vx) {
            const int32_t vy = (int32_t)((int64_t)lSine * 10);
            const int32_t L = (int32_t)std::sqrt((double)vx * vx + (double)vy * vy);
            if ((int32_t)(((int64_t)vy << 16) / L) == lSine) {
                v = {vx, vy, 0};
                break;
            }
        }
        ASSERT_NE(v.x, 0);
        Prepare(0, v, {0, 0, 0});
        Wheel(0).p_stSurface = &g_a_stGroundKinds[0];
        Wheel(0).stFrameX = {F(1), 0, 0};
        Wheel(0).stFrameY = {0, F(1), 0};
        Player().p_stCarBehaviour->ucSquealLevel = 0;
        fn_vComputeTyreForces(&Car(), a_stForce, a_stNormal, a_lBrake);
        EXPECT_EQ(Player().p_stCarBehaviour->ucSquealLevel, lSine == 11437 ? 20 : 21) << lSine;
    }
    g_a_stGroundKinds[0].bSquealEvents = 0;
}

}   // namespace
