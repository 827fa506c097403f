// tests/core/computer_lap_test.cpp — the demo key's computer driver in a
// time attack on each default track, in process: handed the player's car on
// the grid, it drives the first lap from the start line round the track on
// the road, never put back by a reset, and the lap is kept as the ghost,
// beginning where the car crossed the start line.
#include "race_harness.h"

#include "aidriver.h"
#include "car.h"
#include "cheats.h"
#include "ghostfile.h"
#include "laps.h"
#include "racecore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

double fn_dApart(const tdstVector3D& a, const tdstVector3D& b)
{
    return std::hypot((double(a.x) - b.x) / 65536.0, (double(a.y) - b.y) / 65536.0);
}

TEST(ComputerDrivenTimeAttack, TheFirstLapIsDrivenOnTheRoadFromTheStartLineAndKeptAsTheGhost)
{
    constexpr int32_t k_lFramesPerSecond = 1000 / int32_t(RaceHarness::k_ulFrameMs);
    for (int32_t lTrack : {0, 1}) {
        SCOPED_TRACE("track " + std::to_string(lTrack));
        RaceHarness stRace;
        ASSERT_TRUE(stRace.ready());
        ASSERT_TRUE(stRace.EnterRace("set ucGameKind 6\nset ucTimeAttackVariant 1\nset szPlayerName Tester\nset lChosenTrack " +
                                     std::to_string(lTrack) + "\npost 100001\nleave\n"));
        tdstJoueur& J = g_a_stJoueurs[0];
        ASSERT_NE(J.p_stCar, nullptr);
        fn_vGiveCarToAI(&J);
        g_ucCheatNoTimeOut = 1;
        tdstVector3D stLast = J.p_stCar->stDynamics.stPosition;
        int32_t lFrames = 0, lJumps = 0, lOffRoad = 0;
        // A reset moves the car further in one frame than it drives in one.
        while (lFrames < 120 * k_lFramesPerSecond && g_ucGameState == GAME_STATE_RACE && !g_bNewGhostLap) {
            RaceHarness::Step();
            ++lFrames;
            const tdstVector3D& stNow = J.p_stCar->stDynamics.stPosition;
            lJumps += fn_dApart(stNow, stLast) > 8.0;
            lOffRoad += !J.a_ucRoadFlags[0];
            stLast = stNow;
        }
        g_ucCheatNoTimeOut = 0;
        ASSERT_TRUE(g_bNewGhostLap) << "no lap after " << lFrames / k_lFramesPerSecond << " s";
        EXPECT_LT(lFrames, 100 * k_lFramesPerSecond) << "the start and one lap";
        EXPECT_EQ(lJumps, 0) << "put back on the track";
        EXPECT_EQ(lOffRoad, 0) << "frames off the road";
        // The kept lap's first sample: at the start line (trajectory 0's first
        // point), not where a reset put the car.
        const tdstReplayBlock& stGhost = g_stReplayPlayback;
        ASSERT_FALSE(stGhost.a_stCars.empty());
        ASSERT_FALSE(stGhost.a_stCars[0].a_stLaps.empty());
        const int32_t lStart = stGhost.a_stCars[0].a_stLaps[0].lStart;
        size_t i = 0;
        while (i + 1 < stGhost.a_lTimestamps.size() && i + 1 < stGhost.a_stSamples.size() && stGhost.a_lTimestamps[i] < lStart) ++i;
        ASSERT_LT(i, stGhost.a_stSamples.size());
        const tdstVector3D stLine = g_a_stRoutes[0].p_stPoints[0].stPosition;
        const tdstVector3D stFirst{stGhost.a_stSamples[i].lX, stGhost.a_stSamples[i].lY, 0};
        EXPECT_LT(fn_dApart(stFirst, stLine), 10.0) << "the lap begins at the start line";
        RaceHarness::QuitRace();
    }
}

} // namespace
