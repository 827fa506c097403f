// tests/race/car/dynamics_track_test.cpp — the default car set-up on the default
// data set's oval, as its generator makes it: down the start straight, up
// through the gears, braked to rest on the road.
#include "dynamics_fixture.h"
#include "track_generator.h"

using namespace dynfix;

namespace {

struct DefaultTrackDrive : CarWorld {
    tdstPhysicsTrack stTrack;
};

TEST_F(DefaultTrackDrive, TheCarDrivesDownTheStartStraightThroughTheGearsAndBrakesToRest)
{
    stTrack.Build(fn_stGenerateTrack(fn_stOvalTrack()));
    MakeCar(0, {F(10), 0, -F(0.5)});
    Run(1.0);
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(Dyn().a_stWheel[k].bContact) << k;
    int32_t lTopGear = 1;
    for (int s = 0; s < 60 * 5; ++s) {
        SetDrive(0, 350);
        lTopGear = std::max<int32_t>(lTopGear, Dyn().ucGear);
        Step();
    }
    stInputs = {};
    EXPECT_GE(lTopGear, 3);
    EXPECT_GT(Dyn().lSpeed, F(25));
    EXPECT_LT(BrakeToRest(), 60 * 12);
    Run(1.0);
    EXPECT_LT(std::abs(Dyn().lSpeed), F(0.1));
    EXPECT_LT(Dyn().stPosition.x, F(200));   // still on the straight
    EXPECT_NEAR(Dyn().stPosition.y, 0, F(4));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Dyn().a_stWheel[k].bContact) << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Dyn().a_stWheel[k].p_stSurface, &g_a_stGroundKinds[0]) << k;   // on the road
}

}   // namespace
