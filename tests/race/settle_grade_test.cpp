// tests/race/settle_grade_test.cpp — two default cars bound through the car
// library and settled on a 20-degree grade, one facing up it and one down:
// the start controls hold each on its brake, so neither rolls away from its
// place; the hold is let go when the settling ends.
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

namespace {

using SettleOnAGrade = StagedGroundTest<ePhysicsGround::Slope20>;

TEST_F(SettleOnAGrade, EveryCarSettlesOnItsPlaceAndIsLetGoAfter)
{
    fn_vStartStagedRace();
    StagedCars stCars;
    const int32_t lX = 100 * FIX_ONE, lZ = fn_lPhysicsGroundHeight(ePhysicsGround::Slope20, lX);
    g_lNbStartPositions = 2;
    g_a_stStartPositions[0] = {{lX, -3 * FIX_ONE, lZ}, {FIX_ONE, 0, 0}, {}};    // up the grade
    g_a_stStartPositions[1] = {{lX, 3 * FIX_ONE, lZ}, {-FIX_ONE, 0, 0}, {}};    // down it
    stCars.Racer(0, k_ucRacerHuman);
    stCars.Racer(1, k_ucRacerOpponent);
    StagedCars::Bind();
    fn_vSettleRaceStart();
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "facing up the grade" : "facing down the grade");
        const tdstJoueur& P = g_a_stJoueurs[i];
        const tdstCarDynamics& D = P.p_stCar->stDynamics;
        const tdstVector3D& stPlace = g_a_stStartPositions[i].stPosition;
        // Free on this grade a car rolls some 24 m in the four seconds of
        // settling and leaves at 12 m/s; braked it creeps a metre or two.
        EXPECT_LT(std::hypot(double(D.stPosition.x - stPlace.x), double(D.stPosition.y - stPlace.y)) / FIX_ONE, 3.0);
        EXPECT_LT(std::abs(D.lSpeed), FIX_ONE) << "held, not rolling";
        EXPECT_GT(D.stAxisZ.z, FIX_ONE * 9 / 10) << "on its wheels";
        EXPECT_EQ(P.a_lStartControls[0], 16);
        EXPECT_EQ(P.a_lStartControls[1], -10 * FIX_ONE);
        ASSERT_NE(P.p_stCarBehaviour, nullptr);
        EXPECT_EQ(P.p_stCarBehaviour->ulActions, 0u) << "the brake let go for the control steps";
        EXPECT_EQ(P.p_stCarBehaviour->lBrake, 0);
    }
}

} // namespace
