// tests/core/opponent_turnround_test.cpp — a computer-driven car spun round
// off the road, in process on the default tracks: facing against its route,
// rolling on the grass beside the road, it turns back and drives on along its
// route the right way on the road within a few seconds, without a reset.
#include "race_harness.h"

#include "ai_internal.h"
#include "aidriver.h"
#include "car.h"
#include "cheats.h"
#include "grid.h"
#include "racecore.h"
#include "startgrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace turnround {

constexpr int32_t k_lSecond = 1000 / int32_t(RaceHarness::k_ulFrameMs);

struct tdstSpin {
    int32_t lTrack;
    int32_t lPoint;      // of trajectory 0
    double dLeft;        // from the route point, beyond the road's edge
    double dSpeed;       // rolling the wrong way
};

// The car's own route relation, as its driver sees it: on the road and
// heading along its trajectory.
bool fn_bOnItsRouteTheRightWay(const tdstJoueur& J)
{
    return J.a_ucRoadFlags[k_iOnRoad] && J.a_ucRoadFlags[k_iAligned];
}

TEST(OpponentSpunRound, TurnsBackOntoItsRouteTheRightWay)
{
    const tdstSpin a_stCases[] = {
        {0, 120, 25.0, 20.0}, {0, 120, -25.0, 20.0}, {1, 300, 25.0, 20.0}, {1, 300, -25.0, 0.0},
    };
    for (const tdstSpin& c : a_stCases) {
        SCOPED_TRACE("track " + std::to_string(c.lTrack) + " point " + std::to_string(c.lPoint) + " left " +
                     std::to_string(c.dLeft) + " speed " + std::to_string(c.dSpeed));
        RaceHarness stRace;
        ASSERT_TRUE(stRace.ready());
        ASSERT_TRUE(stRace.EnterRace("set ucGameKind 6\nset ucTimeAttackVariant 1\nset szPlayerName Tester\nset lChosenTrack " +
                                     std::to_string(c.lTrack) + "\npost 100001\nleave\n"));
        tdstJoueur& J = g_a_stJoueurs[0];
        ASSERT_NE(J.p_stCar, nullptr);
        fn_vGiveCarToAI(&J);
        g_ucCheatNoTimeOut = 1;
        // Past the start sequence, driving.
        RaceHarness::RunUntil([] { return g_lRaceClock > 3 * FIX_ONE; }, 30 * k_lSecond);
        ASSERT_GT(g_lRaceClock, 3 * FIX_ONE);
        // Spun round beside the road: facing against the route, rolling that way.
        const tdstRoute& stRoute = g_a_stRoutes[0];
        ASSERT_LT(c.lPoint, stRoute.lNbPoints);
        const tdstRoutePoint& P = stRoute.p_stPoints[c.lPoint];
        const tdstVector3D stSide = fn_stAISide(P.stDirection);
        const int32_t lLeft = int32_t(c.dLeft * 65536.0);
        tdstStartPosition stSpun{};
        stSpun.stPosition = fn_stAIAdd(P.stPosition, fn_stAIScaled(stSide, lLeft));
        stSpun.stDirection = {-P.stDirection.x, -P.stDirection.y, 0};
        fn_vPlaceCarOnGrid(J.p_stCar, stSpun, true, FIX_ONE);
        tdstCarDynamics& D = J.p_stCar->stDynamics;
        D.stVelocity = fn_stAIScaled(D.stAxisX, int32_t(c.dSpeed * 65536.0));
        tdstVector3D stLast = D.stPosition;
        int32_t lFrames = 0, lJumps = 0, lBackFor = 0;
        // Back when it has kept to its route the right way for two seconds.
        while (lFrames < 30 * k_lSecond && g_ucGameState == GAME_STATE_RACE && lBackFor < 2 * k_lSecond) {
            RaceHarness::Step();
            ++lFrames;
            // A reset moves the car further in one frame than it drives in one.
            lJumps += std::hypot((double(D.stPosition.x) - stLast.x) / 65536.0, (double(D.stPosition.y) - stLast.y) / 65536.0) > 8.0;
            stLast = D.stPosition;
            lBackFor = fn_bOnItsRouteTheRightWay(J) ? lBackFor + 1 : 0;
        }
        g_ucCheatNoTimeOut = 0;
        EXPECT_GE(lBackFor, 2 * k_lSecond) << "not back on its route after " << lFrames / k_lSecond << " s";
        EXPECT_LT(lFrames, 15 * k_lSecond) << "turning back and on the road";
        EXPECT_EQ(lJumps, 0) << "put back on the track";
        RaceHarness::QuitRace();
    }
}

} // namespace turnround
