// tests/race/car/dynamics_body_test.cpp — the body's two regimes: the road-frame
// coordinates at rest and going backwards, the roll past 90 degrees, the
// angles read back from the body, and the free body's spin limit.
#include "dynamics_fixture.h"

using namespace dynfix;

namespace {

using BodyIntegration = SettledCar;

TEST_F(BodyIntegration, AnglesReadBackFromTheBodyTheyBuilt)
{
    // (heading, roll, pitch) through the road-frame build and back.
    struct Row { int32_t h, r, p; };
    for (const Row& w : {Row{0, 0, -18000}, Row{F(1), 3000, 9000}, Row{-F(2.5), -20000, 1000}, Row{F(3), 0, 0},
                         Row{12, -5, 40000}}) {
        tdstCarDynamics& D = Dyn();
        D.lHeading = w.h, D.lRoll = w.r, D.lPitch = w.p;
        D.lYawRate = D.lRollRate = D.lPitchRate = D.lHeaveSpeed = D.lSpeed = D.lSideslip = 0;
        tdstVector3D X, Y, Z;
        fn_vBuildHeadingFrame(&D, X, Y, Z);
        fn_vBuildBodyFromAngles(&D, X, Y, Z, k_lStep);
        EXPECT_GT(D.stAxisZ.z, 0) << w.h;
        int32_t h, r, p;
        fn_vExtractEulerAngles(D.stAxisX, D.stAxisY, h, r, p);
        // The build turns by roll then pitch, the reading assumes pitch then
        // roll: they differ by about roll x pitch.
        const int32_t lSlack = 300 + (int32_t)(((int64_t)std::abs(w.r) * std::abs(w.p)) >> 16);
        EXPECT_NEAR(h, w.h, lSlack) << w.h;
        EXPECT_NEAR(r, w.r, lSlack) << w.h;
        EXPECT_NEAR(p, w.p, lSlack) << w.h;
    }
}

TEST_F(BodyIntegration, AParkedCarInTheRoadFrameHasNoDivisionByZero)
{
    tdstVector3D a_stContact[5] = {};
    Dyn().lSpeed = 0, Dyn().lSideslip = 12345;
    fn_vIntegrateCarBody(&Player(), {0, 0, Dyn().lBodyWeight}, {}, a_stContact, 0, 1, k_lStep);
    EXPECT_EQ(Dyn().lSideslip, 0);   // |speed| below 1.0: taken as +-1 with no sideslip
}

TEST_F(BodyIntegration, GoingBackwardsFlipsTheSideslipAndTheSpeed)
{
    tdstCarDynamics& D = Dyn();
    D.stVelocity = {-F(5), F(0.2), 0};
    fn_vComputeBodyAngles(&D);
    EXPECT_LT(D.lSpeed, 0);
    EXPECT_LT(std::abs(D.lSideslip), 102943);
}

TEST_F(BodyIntegration, ARollPastNinetyDegreesIsReexpressed)
{
    tdstCarDynamics& D = Dyn();
    D.lHeading = F(0.5), D.lRoll = 110000, D.lPitch = 1000;
    D.lYawRate = D.lRollRate = D.lPitchRate = D.lHeaveSpeed = D.lSpeed = D.lSideslip = 0;
    tdstVector3D X, Y, Z;
    fn_vBuildHeadingFrame(&D, X, Y, Z);
    fn_vBuildBodyFromAngles(&D, X, Y, Z, k_lStep);
    EXPECT_LE(std::abs(D.lRoll), 102943);
    EXPECT_LT(D.stAxisZ.z, 0);   // the body is still past its side
}

TEST_F(BodyIntegration, ACarOnItsSideRunsAsAFreeBodyAndItsSpinIsClamped)
{
    tdstCarDynamics& D = Dyn();
    D.stAxisY = {0, 0, F(1)};
    D.stAxisZ = {0, -F(1), 0};
    fn_vComputeBodyAngles(&D);
    D.stAngularVelocity = {F(40), -F(40), F(10)};
    D.stExternalTorque = {F(100), 0, 0};
    tdstVector3D a_stContact[5] = {};
    fn_vIntegrateCarBody(&Player(), {}, {}, a_stContact, 0, 1, k_lStep);
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(D.stAngularVelocity[c]), 2000000) << c;
    // The free body moved the axes by the spin (the road frame would not
    // keep a car on its side).
    EXPECT_NE(D.stAxisY, (tdstVector3D{0, 0, F(1)}));
}

TEST_F(BodyIntegration, HeadingFrameAndItsOrthonormalisation)
{
    tdstVector3D X, Y, Z;
    Dyn().lHeading = F(0.75);
    EXPECT_EQ(fn_vBuildHeadingFrame(&Dyn(), X, Y, Z), 1);
    EXPECT_EQ(X, (tdstVector3D{fn_lFixCos(F(0.75)), fn_lFixSin(F(0.75)), 0}));
    EXPECT_EQ(Y, (tdstVector3D{-fn_lFixSin(F(0.75)), fn_lFixCos(F(0.75)), 0}));
    EXPECT_EQ(Dyn().stHeadingZ, (tdstVector3D{0, 0, F(1)}));
    // A skewed frame comes back square.
    Dyn().stHeadingX = {F(2), F(0.1), 0};
    Dyn().stHeadingY = {F(0.2), F(1), F(0.1)};
    fn_vOrthonormalizeHeadingFrame(&Dyn());
    const auto D = [](const tdstVector3D& a, const tdstVector3D& b) {
        return (int32_t)(((int64_t)a.x * b.x + (int64_t)a.y * b.y + (int64_t)a.z * b.z) >> 16);
    };
    EXPECT_NEAR(D(Dyn().stHeadingX, Dyn().stHeadingX), F(1), 64);
    EXPECT_NEAR(D(Dyn().stHeadingZ, Dyn().stHeadingZ), F(1), 64);
    EXPECT_NEAR(D(Dyn().stHeadingX, Dyn().stHeadingY), 0, 64);
    EXPECT_NEAR(D(Dyn().stHeadingZ, Dyn().stHeadingY), 0, 64);
    EXPECT_GT(Dyn().stHeadingZ.z, F(0.9));
}

}   // namespace
