// tests/race/staged_steer_test.cpp — one default car, bound through the car
// library and settled on a flat road, run up to speed by its own drivetrain
// and then held at a fixed steering angle: lock to either side turns it by
// mirror-equal amounts, for the local human's car and an opponent's.
#include "racestart.h"
#include "racestep.h"

#include "car.h"
#include "carbhv.h"
#include "drivers.h"
#include "fixmath.h"
#include "frametime.h"
#include "grid.h"
#include "options.h"
#include "physics_ground.h"
#include "sector.h"
#include "simchoice.h"
#include "staged_cars.h"
#include "staged_ground.h"
#include "surfaces.h"
#include "trackgeom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace staged_steer_test {

namespace {

constexpr int32_t F(double x) { return int32_t(x * 65536.0); }

struct tdstTurn {
    double dSpeedBefore;    // m/s as the steering is applied
    double dHeadingChange;  // radians over the steered second, left positive
};

class StagedSteer : public StagedGroundTest<ePhysicsGround::Flat> {
protected:

    // One physics step of car 0 at full throttle with the front wheels at
    // lSteer, shifting up at the drivetrain's shift speed.
    static void fn_vStep(tdstJoueur& P, int32_t lSteer)
    {
        tdstCarBehaviour* p_stB = P.p_stCarBehaviour;
        const tdstCarDriveState* p_stD = p_stB->p_stLink->p_stDriveState;
        tdstCarDynamics& D = P.p_stCar->stDynamics;
        if (D.ucGear == 0 || (D.ucGear < p_stD->ucGearCount && D.lEngineSpeed > p_stD->lUpShiftSpeed)) ++D.ucGear;
        p_stB->lThrottle = FIX_ONE;
        p_stB->ulActions = k_ulCarAccelerate;
        D.a_stWheel[0].lSteerAngle = D.a_stWheel[2].lSteerAngle = lSteer;
        P.pfnPhysicsStep(&P, g_lPhysicsStepBase);
        fn_vUpdateCarWorldTransform(P.p_stCar);
    }

    static double fn_dHeading(const tdstCarDynamics& D) { return std::atan2(double(D.stAxisX.y), double(D.stAxisX.x)); }

    // A car of the kind from the grid: straight on until dSpeed, then a
    // second with the wheels at lSteer.
    tdstTurn fn_stTurn(uint8_t ucKind, double dSpeed, int32_t lSteer)
    {
        fn_vStartStagedRace();
        StagedCars stCars;
        // Racer 0 is the local human; an opponent is racer 1, the human
        // parked behind it.
        const int32_t lCar = ucKind == k_ucRacerHuman ? 0 : 1;
        g_lNbStartPositions = 2;
        g_a_stStartPositions[lCar] = {{0, 0, 0}, {FIX_ONE, 0, 0}, {}};
        g_a_stStartPositions[1 - lCar] = {{-30 * FIX_ONE, 0, 0}, {FIX_ONE, 0, 0}, {}};
        stCars.Racer(0, k_ucRacerHuman);
        stCars.Racer(1, k_ucRacerOpponent);
        StagedCars::Bind();
        fn_vSettleRaceStart();
        tdstJoueur& P = g_a_stJoueurs[lCar];
        const tdstCarDynamics& D = P.p_stCar->stDynamics;
        const int32_t lStepsPerSecond = FIX_ONE / g_lPhysicsStepBase;
        int32_t s = 0;
        for (; s < 20 * lStepsPerSecond && D.lSpeed < F(dSpeed); ++s) fn_vStep(P, 0);
        tdstTurn st{D.lSpeed / 65536.0, 0.0};
        const double dStart = fn_dHeading(D);
        for (s = 0; s < lStepsPerSecond; ++s) fn_vStep(P, lSteer);
        st.dHeadingChange = std::remainder(fn_dHeading(D) - dStart, 2 * M_PI);
        return st;
    }

};

TEST_F(StagedSteer, LockToEitherSideTurnsTheCarByMirrorEqualAmounts)
{
    struct {
        uint8_t ucKind;
        double dSpeed;
        double dAngle;
    } const a_stCase[] = {
        {k_ucRacerHuman, 12.0, 0.42}, {k_ucRacerOpponent, 12.0, 0.42}, {k_ucRacerOpponent, 12.0, 0.1},
        {k_ucRacerOpponent, 6.0, 0.42},
    };
    for (const auto& c : a_stCase) {
        const tdstTurn stRight = fn_stTurn(c.ucKind, c.dSpeed, F(c.dAngle));
        const tdstTurn stLeft = fn_stTurn(c.ucKind, c.dSpeed, -F(c.dAngle));
        // Both run-ups reached the speed on the car's own drivetrain.
        EXPECT_GE(stRight.dSpeedBefore, c.dSpeed);
        EXPECT_GE(stLeft.dSpeedBefore, c.dSpeed);
        // Negative steering is to the left: the heading grows.
        EXPECT_GT(stLeft.dHeadingChange, 0.2) << int(c.ucKind) << " " << c.dSpeed << " " << c.dAngle;
        EXPECT_LT(stRight.dHeadingChange, -0.2) << int(c.ucKind) << " " << c.dSpeed << " " << c.dAngle;
        EXPECT_NEAR(stLeft.dHeadingChange, -stRight.dHeadingChange, 0.05 * std::fabs(stRight.dHeadingChange))
            << int(c.ucKind) << " " << c.dSpeed << " " << c.dAngle;
    }
}

}  // namespace

} // namespace staged_steer_test
