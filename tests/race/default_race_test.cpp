// tests/race/default_race_test.cpp — seven opponents from the grid of the
// default oval drive three laps of its trajectories (kinematic cars: no
// dynamics or collisions yet), all within twice the best time and none
// standing still beyond 10 s; the same race twice from a reset, byte for byte.
#include "aidrive.h"
#include "car_fixture.h"
#include "cursors.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "racestart.h"
#include "startgrid.h"
#include "race_writer.h"
#include "random.h"
#include "recovery.h"
#include "start_line_crossing.h"
#include "track_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t k_lOpponents = 7;
constexpr int32_t k_lStep = 2184;             // one sub-step
constexpr double k_dStep = k_lStep / 65536.0;

struct tdstRaceOutcome {
    std::vector<int32_t> a_lFinishStep;          // -1: not finished
    std::vector<int32_t> a_lLongestStill;        // sub-steps
    std::vector<int32_t> a_lOffRoad;             // sub-steps with the car off the road
    std::vector<uint8_t> a_ucState;
};

tdstRaceOutcome fn_stRunRace(const tdstRaceData& stData)
{
    RouteTables stRoutes;
    AICars stCars;
    for (int32_t t = 0; t < 3; ++t) stRoutes.FromSpec(t, stData.a_stMains[0][size_t(t)]);
    for (int32_t t = 0; t < 3; ++t) fn_vLinkRoutePoints(t);
    const int32_t n = g_a_stRoutes[0].lNbPoints;
    fn_vSRand(1234);
    tdstRaceOutcome st;
    std::vector<int32_t> a_lProgress(k_lOpponents, 0), a_lLastLink(k_lOpponents), a_lStill(k_lOpponents, 0);
    st.a_lFinishStep.assign(k_lOpponents, -1);
    st.a_lLongestStill.assign(k_lOpponents, 0);
    st.a_lOffRoad.assign(k_lOpponents, 0);
    for (int32_t i = 0; i < k_lOpponents; ++i) {
        const auto& a_l = stData.a_a_lGrid[0][size_t(i + 1)];   // place 0 is the player's
        tdstJoueur& J = stCars.Car(i, a_l[0] / 65536.0, a_l[1] / 65536.0, a_l[3], a_l[4], 0);
        J.p_stAIDriver->ucAggressiveness = uint8_t(1 + 2 * i % 12);
        J.lRouteIndex = i % 3;
        J.p_stAIDriver->lHomeRoute = i % 3;
        fn_bFindNearestRoutePoint(J.p_stCar->stDynamics.stPosition, &J.stRouteCursor, J.lRouteIndex);
        J.stProgressCursor = J.stRouteCursor;
        a_lLastLink[size_t(i)] = J.stRouteCursor.p_stPoint->uwLink;
    }
    for (int32_t lStep = 0; lStep < 30 * 240; ++lStep) {
        g_lRaceClock += 2184;
        for (int32_t i = 0; i < k_lOpponents; ++i) {
            g_a_stJoueurs[i].ulNeighbourMask = 0;
            for (int32_t j = 0; j < k_lOpponents; ++j)
                if (j != i) AICars::Neighbours(g_a_stJoueurs[i], i, g_a_stJoueurs[j], j);
        }
        for (int32_t i = 0; i < k_lOpponents; ++i) fn_vAIDriverStep(&g_a_stJoueurs[i]);
        bool bAllDone = true;
        for (int32_t i = 0; i < k_lOpponents; ++i) {
            tdstJoueur& J = g_a_stJoueurs[i];
            const tdstVector3D stBefore = J.p_stCar->stDynamics.a_stWheel[4].stAnchorWorld;
            int32_t lSteer = 0;
            uint32_t ulCommand = 0;
            lSteer = fn_lAIDrive(&J, &ulCommand);
            fn_vAIRecoveryTarget(&J, &lSteer);
            J.ulActiveActions = ulCommand ? ulCommand : fn_ulAIPedalRule(&J);
            if (g_lRaceClock > 2 * k_lFix && J.ulDriveFlags == 0)
                fn_vAIUnstick(&J, J.p_stAIDriver->stPrevRefPos, stBefore, k_lStep);
            J.p_stAIDriver->stPrevRefPos = stBefore;
            AICars::Move(J, lSteer, J.ulActiveActions, k_dStep, 40);
            fn_vCrossStartLineWithoutBeacons(i);
            // Progress along main trajectory 0 by the cursor point's link.
            const int32_t lLink = J.stRouteCursor.p_stPoint->uwLink;
            const int32_t d = ((lLink - a_lLastLink[size_t(i)]) % n + n) % n;
            if (d < n / 2) a_lProgress[size_t(i)] += d;
            a_lLastLink[size_t(i)] = lLink;
            if (a_lProgress[size_t(i)] >= 3 * n && st.a_lFinishStep[size_t(i)] < 0) st.a_lFinishStep[size_t(i)] = lStep;
            bAllDone &= st.a_lFinishStep[size_t(i)] >= 0;
            st.a_lOffRoad[size_t(i)] += !J.a_ucRoadFlags[k_iOnRoad];
            a_lStill[size_t(i)] = J.p_stCar->stDynamics.lSpeed < k_lFix ? a_lStill[size_t(i)] + 1 : 0;
            st.a_lLongestStill[size_t(i)] = std::max(st.a_lLongestStill[size_t(i)], a_lStill[size_t(i)]);
        }
        if (bAllDone) break;
    }
    for (int32_t i = 0; i < k_lOpponents; ++i) {
        const tdstJoueur& J = g_a_stJoueurs[i];
        const auto fn_vAdd = [&](const void* p, size_t l) {
            st.a_ucState.insert(st.a_ucState.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + l);
        };
        fn_vAdd(&J.p_stCar->stDynamics.stPosition, sizeof(tdstVector3D));
        fn_vAdd(&J.p_stCar->stDynamics.lSpeed, sizeof(int32_t));
        fn_vAdd(J.p_stAIDriver, sizeof(tdstAIDriver));
    }
    return st;
}

TEST(DefaultRace, SevenOpponentsFromTheGridCompleteThreeLapsOfTheOval)
{
    const tdstTrackDescription stTrack = fn_stOvalTrack();
    const tdstRaceData stData = fn_stGenerateRaceData(stTrack, fn_stGenerateTrack(stTrack));
    const tdstRaceOutcome a_st[2] = {fn_stRunRace(stData), fn_stRunRace(stData)};
    const int32_t lBest = *std::min_element(a_st[0].a_lFinishStep.begin(), a_st[0].a_lFinishStep.end());
    for (int32_t i = 0; i < k_lOpponents; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(a_st[0].a_lFinishStep[size_t(i)], 0) << "three laps";
        EXPECT_LE(a_st[0].a_lFinishStep[size_t(i)], 2 * lBest);
        // A car that swerved round a slower one can stand across the road
        // holding for the traffic; at turn speeds below the slow-car mark
        // (20.0) the stream of seven can hold it until the stuck check puts
        // it back, at 10 s, never longer.
        EXPECT_LE(a_st[0].a_lLongestStill[size_t(i)], 300) << "still beyond 10 s";
        EXPECT_LT(a_st[0].a_lOffRoad[size_t(i)], a_st[0].a_lFinishStep[size_t(i)] / 8) << "mostly on the road (the lanes cut the oval's sharp corners)";
    }
    EXPECT_GT(lBest, 0);
    EXPECT_EQ(a_st[0].a_lFinishStep, a_st[1].a_lFinishStep);
    EXPECT_EQ(a_st[0].a_ucState, a_st[1].a_ucState);
}

} // namespace
