// tests/race/racestep_staged_test.cpp — eight default cars bound through the
// car library, settled on the grid and stepped through the whole race
// stepping: the same frames from the same start give the same car bytes.
#include "racestart.h"
#include "racestep.h"

#include "car.h"
#include "drivers.h"
#include "fixmath.h"
#include "frametime.h"
#include "grid.h"
#include "one_sector_race.h"
#include "options.h"
#include "sector.h"
#include "simchoice.h"
#include "staged_cars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class StagedRaceStep : public OneSectorRace {
protected:
    // A race from a reset: eight cars on two grid columns, settled, then
    // lFrames frames of 5000 units (three sub-steps each), the human held
    // at full throttle. The cars' dynamics, as bytes.
    std::vector<uint8_t> fn_a_ucRun(int32_t lFrames, int32_t* p_lSubSteps)
    {
        fn_vStartStagedRace();
        StagedCars stCars;
        g_lNbStartPositions = 8;
        for (int32_t i = 0; i < 8; ++i) {
            g_a_stStartPositions[i] = {{-i * 6 * FIX_ONE, (i % 2 ? 3 : -3) * FIX_ONE, 0}, {FIX_ONE, 0, 0}, {}};
            stCars.Racer(i, i == 0 ? k_ucRacerHuman : k_ucRacerOpponent);
        }
        StagedCars::Bind();
        fn_vSettleRaceStart();
        *p_lSubSteps = 0;
        for (int32_t f = 0; f < lFrames; ++f) {
            g_lFrameDelta = 5000;
            *p_lSubSteps += fn_stSplitFrame(g_lFrameDelta, g_lNbSimplifiedCars, 8).lNbSteps;
            fn_vStepRaceSimulation(false);
            EXPECT_EQ(g_lFrameDelta, 5000) << "the frame time comes back after the sub-steps";
        }
        std::vector<uint8_t> a_uc;
        for (int32_t i = 0; i < 8; ++i) {
            const tdstCarDynamics& D = g_a_stCars.a_stCar[i].stDynamics;
            const auto* p = reinterpret_cast<const uint8_t*>(&D.stPosition);
            a_uc.insert(a_uc.end(), p, p + sizeof D.stPosition);
            const auto* q = reinterpret_cast<const uint8_t*>(&D.stVelocity);
            a_uc.insert(a_uc.end(), q, q + sizeof D.stVelocity);
            const auto* r = reinterpret_cast<const uint8_t*>(&g_a_stCars.a_stCar[i].stOrientation);
            a_uc.insert(a_uc.end(), r, r + sizeof g_a_stCars.a_stCar[i].stOrientation);
        }
        return a_uc;
    }
};

TEST_F(StagedRaceStep, EightCarsTwiceFromAResetGiveTheSameCarBytes)
{
    int32_t lFirst = 0, lSecond = 0;
    const std::vector<uint8_t> a_ucFirst = fn_a_ucRun(60, &lFirst);
    const tdstVector3D stAfter = g_a_stCars.a_stCar[3].stDynamics.stPosition;
    const std::vector<uint8_t> a_ucSecond = fn_a_ucRun(60, &lSecond);
    EXPECT_EQ(lFirst, 180);
    EXPECT_EQ(lSecond, lFirst);
    ASSERT_EQ(a_ucFirst.size(), a_ucSecond.size());
    EXPECT_TRUE(a_ucFirst == a_ucSecond) << "the same frames from the same start diverged";
    // Nobody drove them: the cars stand within a unit of their grid place.
    EXPECT_NEAR(stAfter.x / 65536.0, -18.0, 1.0);
    EXPECT_NEAR(stAfter.y / 65536.0, 3.0, 1.0);
}

} // namespace
