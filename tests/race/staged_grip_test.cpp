// tests/race/staged_grip_test.cpp — one default opponent's car, bound
// through the car library on a flat road, holds the sideways grip in a
// steady turn and the braking in a straight line that the default
// trajectories' speed limits are worked out from.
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
#include "traj_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int32_t F(double x) { return int32_t(x * 65536.0); }

class StagedGrip : public StagedGroundTest<ePhysicsGround::Flat> {
protected:
    static void fn_vStep(tdstJoueur& P, int32_t lSteer, bool bBrake, bool bThrottle)
    {
        tdstCarBehaviour* p_stB = P.p_stCarBehaviour;
        const tdstCarDriveState* p_stD = p_stB->p_stLink->p_stDriveState;
        tdstCarDynamics& D = P.p_stCar->stDynamics;
        if (D.ucGear == 0 || (D.ucGear < p_stD->ucGearCount && D.lEngineSpeed > p_stD->lUpShiftSpeed)) ++D.ucGear;
        p_stB->lThrottle = bThrottle ? FIX_ONE : 0;
        p_stB->lBrake = bBrake ? FIX_ONE : 0;
        p_stB->ulActions = (bThrottle ? k_ulCarAccelerate : 0) | (bBrake ? k_ulCarBrake : 0);
        D.a_stWheel[0].lSteerAngle = D.a_stWheel[2].lSteerAngle = lSteer;
        P.pfnPhysicsStep(&P, g_lPhysicsStepBase);
        fn_vUpdateCarWorldTransform(P.p_stCar);
    }
    static double fn_dHeading(const tdstCarDynamics& D) { return std::atan2(double(D.stAxisX.y), double(D.stAxisX.x)); }

    // The car from the grid, driven straight on until dSpeed.
    tdstJoueur& fn_stRunUp(double dSpeed)
    {
        fn_vStartStagedRace();
        m_p_stCars = std::make_unique<StagedCars>();
        g_lNbStartPositions = 2;
        g_a_stStartPositions[1] = {{0, 0, 0}, {FIX_ONE, 0, 0}, {}};
        g_a_stStartPositions[0] = {{-30 * FIX_ONE, 0, 0}, {FIX_ONE, 0, 0}, {}};
        m_p_stCars->Racer(0, k_ucRacerHuman);
        m_p_stCars->Racer(1, k_ucRacerOpponent);
        StagedCars::Bind();
        fn_vSettleRaceStart();
        tdstJoueur& P = g_a_stJoueurs[1];
        for (int32_t s = 0; s < 30 * Steps() && P.p_stCar->stDynamics.lSpeed < F(dSpeed); ++s) fn_vStep(P, 0, false, true);
        return P;
    }
    static int32_t Steps() { return FIX_ONE / g_lPhysicsStepBase; }

    // Sideways acceleration over the second second at a fixed steering
    // angle, the speed held on the throttle.
    double fn_dTurn(double dSpeed, double dAngle)
    {
        tdstJoueur& P = fn_stRunUp(dSpeed);
        const tdstCarDynamics& D = P.p_stCar->stDynamics;
        double dSum = 0;
        for (int32_t k = 0; k < 2 * Steps(); ++k) {
            const double h0 = fn_dHeading(D);
            fn_vStep(P, F(dAngle), false, D.lSpeed < F(dSpeed));
            if (k >= Steps()) dSum += std::fabs(std::remainder(fn_dHeading(D) - h0, 2 * M_PI)) * D.lSpeed / 65536.0;
        }
        m_p_stCars.reset();
        return dSum;   // yaw rate x speed, averaged over one second of steps
    }

    // Deceleration of a full brake from dSpeed down to 1.0.
    double fn_dBrake(double dSpeed)
    {
        tdstJoueur& P = fn_stRunUp(dSpeed);
        const tdstCarDynamics& D = P.p_stCar->stDynamics;
        const double v0 = D.lSpeed / 65536.0;
        int32_t k = 0;
        for (; k < 20 * Steps() && D.lSpeed > F(1.0); ++k) fn_vStep(P, 0, true, false);
        m_p_stCars.reset();
        return (v0 - 1.0) * Steps() / k;
    }

    std::unique_ptr<StagedCars> m_p_stCars;
};

// At each speed some steering angle holds the turn at the grip the limits
// assume (more lock only slides the front wheels), and a full brake slows
// the car at least as hard as they assume.
TEST_F(StagedGrip, TheCarHoldsTheCorneringAndBrakingGripTheSpeedLimitsAssume)
{
    for (double dSpeed : {10.0, 15.0, 20.0}) {
        double dBest = 0;
        for (double dAngle : {0.05, 0.1, 0.2}) dBest = std::max(dBest, fn_dTurn(dSpeed, dAngle));
        EXPECT_GE(dBest, k_dCornerGrip) << dSpeed;
    }
    for (double dSpeed : {20.0, 30.0}) EXPECT_GE(fn_dBrake(dSpeed), k_dBrakeGrip) << dSpeed;
}

} // namespace
