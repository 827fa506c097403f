// tests/core/race_worldviews_test.cpp — what the world sees of the race
// through the views the game gives it, in a race run in process on the
// staged default data: the start line's animated objects (listed for the
// grid's sectors, not always visible) show while the followed car stands
// in one of those sectors, and not once it is moved away from them.
#include "race_harness.h"

#include "anim3d.h"
#include "camera.h"
#include "sector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> fn_a_lVisibleAnims()
{
    std::vector<int32_t> a_l;
    for (int32_t i = 0; i < g_lNbAnims3D; ++i)
        if (g_a_stAnims3D[i].pp_stObjects && (g_a_stAnims3D[i].ulFlags & k_ulAnimVisible)) a_l.push_back(i);
    return a_l;
}

TEST(RaceWorldViews, TheStartLinesAnimatedObjectsShowFromTheGridOnly)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace("set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n"));
    RaceHarness::RunUntil([] { return false; }, 20);
    ASSERT_GE(g_lNbAnims3D, 2) << "the data set's marshal and barrier";
    for (int32_t i = 0; i < g_lNbAnims3D; ++i)
        ASSERT_EQ(g_a_stAnims3D[i].p_stPlacement ? g_a_stAnims3D[i].p_stPlacement->lAlwaysVisible : 0, 0) << i;
    EXPECT_EQ(fn_a_lVisibleAnims().size(), size_t(g_lNbAnims3D)) << "seen from the followed car's sector";

    // The followed car put far off the start line: its sector lists nothing.
    const int32_t lCar = g_a_stCameras[0].lFollowedCar;
    ASSERT_GE(lCar, 0);
    const int32_t lPoints = g_a_stRoutes[0].lNbPoints;
    ASSERT_GT(lPoints, 4);
    tdstCarDynamics& D = g_a_stJoueurs[lCar].p_stCar->stDynamics;
    D.stPosition = g_a_stRoutes[0].p_stPoints[lPoints / 2].stPosition;
    // Held there by the script; the sector is the one under that point.
    RaceHarness::DriveAlongRoute(lCar, 0.0);
    const tdstSector* p_stFar = fn_p_stFindSectorAtPoint(D.stPosition);
    ASSERT_NE(p_stFar, nullptr);
    D.lSectorIndex = int32_t(p_stFar - g_a_stSectors);
    RaceHarness::RunUntil([] { return false; }, 5);
    EXPECT_TRUE(fn_a_lVisibleAnims().empty()) << "half a lap away from the start line";
    RaceHarness::QuitRace();
}

} // namespace
