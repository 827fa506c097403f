// tests/race/car/dynamics_scenario_test.cpp — a car driven on the synthetic
// grounds: it settles, holds on a slope, accelerates, brakes, turns, flies
// off a ramp and is put back when it lies on its roof or falls.
#include "dynamics_fixture.h"
#include "sound_request_probe.h"

#include <cmath>

using namespace dynfix;

namespace {

struct DrivingScenario : CarWorld {
    void Drive(double dSeconds, int32_t lTorque)
    {
        for (int s = 0; s < (int)(dSeconds * 60.0 + 0.5); ++s) {
            SetDrive(0, lTorque);
            Step();
        }
        stInputs = {};
    }
    void Settle(ePhysicsGround eGround, int32_t lHeading = 0)
    {
        stGround.Build(fn_stPhysicsGround(eGround));
        MakeCar(0, {F(10), 0, fn_lPhysicsGroundHeight(eGround, F(10)) - F(0.5)}, lHeading);
    }
};

// The grip force floors (-q) x u, and the wheel's roll and frame are floored
// products too: the one-unit slip they leave at rest is met by a one-unit
// push every step, so a car left alone creeps back a little (0.17 in 10 s
// here) while it stays on its four wheels.
TEST_F(DrivingScenario, ADroppedCarSettlesOnFourWheelsWithoutDrift)
{
    Settle(ePhysicsGround::Flat);
    Run(2.0);
    const tdstVector3D stStart = Dyn().stPosition;
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Dyn().a_stWheel[k].bContact) << k;
    EXPECT_FALSE(Dyn().a_stWheel[k_lBodyContact].bContact);
    Run(10.0);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Dyn().a_stWheel[k].bContact) << k;
    EXPECT_LT(std::abs(Dyn().stPosition.x - stStart.x), F(0.5));
    EXPECT_LT(std::abs(Dyn().stPosition.y - stStart.y), F(0.5));
    EXPECT_LT(std::abs(Dyn().stPosition.z - stStart.z), F(0.01));
    EXPECT_GT(Dyn().stAxisZ.z, F(0.99));
}

TEST_F(DrivingScenario, ABrakedCarHoldsOnATwentyDegreeSlope)
{
    // Across the slope both ways, up it and down it; the brake held.
    for (int32_t lHeading : {102944, -102944, 0, 205887}) {
        Settle(ePhysicsGround::Slope20, lHeading);
        stInputs.ulActions = k_ulActionBrake;
        stInputs.lBrake = F(1);
        Run(2.0);
        const tdstVector3D stStart = Dyn().stPosition;
        Run(10.0);
        EXPECT_LT(std::abs(Dyn().stPosition.x - stStart.x), F(0.05)) << lHeading;
        EXPECT_LT(std::abs(Dyn().stPosition.y - stStart.y), F(0.05)) << lHeading;
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(Dyn().a_stWheel[k].bContact) << k;
    }
}

TEST_F(DrivingScenario, ThrottleAcceleratesThroughTheGearsAndTheBrakeStops)
{
    Settle(ePhysicsGround::Flat);
    Run(1.0);
    Drive(12.0, 330);
    const int32_t lTop = Dyn().lSpeed;
    EXPECT_GT(lTop, F(30.0));
    EXPECT_GE(Dyn().ucGear, 4);
    EXPECT_NEAR(Dyn().stPosition.y, 0, F(1.0));   // straight on
    EXPECT_LT(BrakeToRest(), 60 * 12);
    Run(2.0);
    EXPECT_LT(std::abs(Dyn().lSpeed), F(0.1));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Dyn().a_stWheel[k].bContact) << k;
}

TEST_F(DrivingScenario, SteeringTurnsTheCarTheWayTheWheelsPoint)
{
    // A positive angle turns the rolling direction toward -y: to the right.
    for (int32_t lSign : {1, -1}) {
        Settle(ePhysicsGround::Flat);
        Run(1.0);
        Drive(4.0, 250);
        const int32_t lHeading = Dyn().lHeading;
        Dyn().a_stWheel[0].lSteerAngle = Dyn().a_stWheel[2].lSteerAngle = lSign * F(0.1);
        Run(1.0);
        const int32_t lTurn = Dyn().lHeading - lHeading;
        EXPECT_LT(lSign * lTurn, -F(0.05)) << lSign;
    }
}

TEST_F(DrivingScenario, TheRampAtSeventyGivesOneLandingSoundForTheWatchedCar)
{
    // The landing is entry 1 of the car's sound-event table: bank 0's event 5.
    SoundRequestProbe stProbe;
    ASSERT_TRUE(stProbe.ready());
    static const int32_t k_a_lCarSounds[17] = {0, 5};
    constexpr int32_t k_lLanding = 5;
    stGround.Build(fn_stPhysicsGround(ePhysicsGround::Ramp));
    MakeCar(0, {F(40), 0, -F(0.5)});
    Player().p_stCarBehaviour->p_stCarSounds = k_a_lCarSounds;
    Run(1.0);
    const int32_t lBefore = stProbe.plays(k_lLanding);
    const auto fn_lLandings = [&] { return stProbe.plays(k_lLanding) - lBefore; };
    // Launched at 70.0 along the road.
    Dyn().lSpeed = F(70);
    Dyn().stVelocity = {F(70), 0, 0};
    fn_vComputeWheelPositions(&Dyn());
    // One sound per landing: none in the air, one at the touchdown, and
    // never more than the times the car was wholly in the air.
    int lAirborneEpisodes = 0, lFirstLandingSounds = -1;
    bool bWasAirborne = false;
    for (int s = 0; s < 60 * 6; ++s) {
        Step();
        bool bAny = false;
        for (const tdstWheelDynamics& W : Dyn().a_stWheel) bAny = bAny || W.bContact;
        if (!bAny && !bWasAirborne) ++lAirborneEpisodes;
        if (bAny && bWasAirborne && lFirstLandingSounds < 0) lFirstLandingSounds = fn_lLandings();
        if (!bAny) {
            EXPECT_EQ(fn_lLandings(), lAirborneEpisodes - 1) << s;
        }
        bWasAirborne = !bAny;
    }
    EXPECT_GE(lAirborneEpisodes, 1);
    EXPECT_EQ(lFirstLandingSounds, 1);
    EXPECT_LE(fn_lLandings(), lAirborneEpisodes);
    EXPECT_GT(Dyn().stPosition.x, F(150));
    // Another car than the watched one makes no landing sound.
    g_a_stCameras[0].lFollowedCar = 1;
    MakeCar(0, {F(40), 0, -F(0.5)});
    Player().p_stCarBehaviour->p_stCarSounds = k_a_lCarSounds;
    Run(1.0);
    const int32_t lOther = stProbe.plays(k_lLanding);
    Dyn().lSpeed = F(70);
    Dyn().stVelocity = {F(70), 0, 0};
    Run(6.0);
    EXPECT_EQ(stProbe.plays(k_lLanding), lOther);
}

TEST_F(DrivingScenario, ACarOnItsRoofIsPutBackAfterFiveSeconds)
{
    Settle(ePhysicsGround::Flat);
    Run(1.0);
    // Turned over where it stands.
    tdstCarDynamics& D = Dyn();
    D.stAxisY = {-D.stAxisY.x, -D.stAxisY.y, -D.stAxisY.z};
    D.stAxisZ = {-D.stAxisZ.x, -D.stAxisZ.y, -D.stAxisZ.z};
    D.stPosition.z += F(0.5);
    fn_vComputeBodyAngles(&D);
    fn_vComputeWheelPositions(&D);
    int s = 0;
    for (; s < 60 * 8 && Dyn().stAxisZ.z < 0; ++s) Step();
    EXPECT_GT(s, 60 * 4);
    EXPECT_LT(s, 60 * 6);
    EXPECT_GT(Dyn().stAxisZ.z, F(0.99));
    // Without routes: on the centre of the face under wheel 0.
    EXPECT_NEAR(Dyn().stPosition.x, F(12.5), F(13));
    EXPECT_EQ(Dyn().ulUpsideDownTimer, 0u);
}

TEST_F(DrivingScenario, ACarBelowItsSectorBoxIsPutBackOnItsRoutePastTheNoResetPoints)
{
    Settle(ePhysicsGround::Flat);
    Run(1.0);
    // Two blocks; the cursor's point and the rest of its block are no reset
    // points, so the car goes to the next block's first point.
    tdstRoutePoint a_stPoints[4] = {};
    for (int i = 0; i < 4; ++i) {
        a_stPoints[i].stPosition = {F(20 + 10 * i), F(2), 0};
        a_stPoints[i].stDirection = {0, F(1), 0};
        a_stPoints[i].uwFlags = i < 3 ? (1u << 10) : 0;
    }
    tdstRouteBlock a_stBlocks[2] = {};
    for (int b = 0; b < 2; ++b) {
        a_stBlocks[b].ucNbPoints = 2;
        a_stBlocks[b].p_stFirst = &a_stPoints[2 * b];
        a_stBlocks[b].p_stLast = &a_stPoints[2 * b + 1];
    }
    a_stBlocks[0].p_stNext = &a_stBlocks[1];
    a_stBlocks[1].p_stPrevious = &a_stBlocks[0];
    Player().stRouteCursor = {&a_stBlocks[0], &a_stPoints[0]};
    g_bRoutesLoaded = true;
    // Fallen through: no face under any contact, 15.0 below the ground.
    Dyn().stPosition.z -= F(15);
    for (tdstWheelDynamics& W : Dyn().a_stWheel) W.p_stGroundObject = nullptr;
    fn_vComputeWheelPositions(&Dyn());
    Step();
    g_bRoutesLoaded = false;
    EXPECT_NEAR(Dyn().stPosition.x, F(50), F(0.5));
    EXPECT_NEAR(Dyn().stPosition.y, F(2), F(0.5));
    EXPECT_GT(Dyn().stPosition.z, -F(1));
    EXPECT_GT(Dyn().stAxisX.y, F(0.99));   // facing along the route
    Run(2.0);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Dyn().a_stWheel[k].bContact) << k;
}

TEST_F(DrivingScenario, WithoutRouteOrFaceTheResetKeepsPositionAndDirection)
{
    Settle(ePhysicsGround::Flat);
    Run(1.0);
    for (tdstWheelDynamics& W : Dyn().a_stWheel) W.p_stGroundObject = nullptr;
    const tdstVector3D stAt = Dyn().stPosition;
    const tdstVector3D stX = Dyn().stAxisX;
    fn_vReplaceCarOnTrack(&Car());
    EXPECT_NEAR(Dyn().stPosition.x, stAt.x, 2);
    EXPECT_NEAR(Dyn().stPosition.y, stAt.y, 2);
    EXPECT_NEAR(Dyn().stPosition.z, stAt.z, 2);
    EXPECT_NEAR(Dyn().stAxisX.x, stX.x, 64);
    EXPECT_EQ(Car().bSearchAllSectors, 1);
}

}   // namespace
