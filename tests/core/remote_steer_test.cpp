// tests/core/remote_steer_test.cpp — a race entered in process on the staged
// data set, its opponent then taken as another machine's car driven on the
// simplified simulation: its received states come through the network
// layer's sample ring, as the other machine's would, and the race frames
// steer it. A copy left ahead of a received state that stays on the grid
// waits for it and, after the parameter time, pulls over to the road's
// edge; one whose received state runs just ahead keeps its own line.
#include "race_harness.h"

#include "carsimu.h"
#include "netcar.h"
#include "racestep.h"
#include "routes.h"
#include "startintro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace remote_steer_test {

constexpr const char* k_szOneOpponent = "set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n";

// The state the other machine sends of the car: at P with heading H, on
// route cursor C, standing still, sent at the race's time.
tdstNetCarSample fn_stSample(const tdstJoueur& J, const tdstVector3D& P, const tdstVector3D& H,
                             const tdstRouteCursor& C)
{
    tdstNetCarSample s{};
    s.lSenderTime = int32_t(int64_t(g_lRaceClock) * 1000 / 65536);
    s.lReceiveTime = s.lSenderTime + 1;
    s.lX = P.x, s.lY = P.y, s.lZ = P.z;
    s.a_lHeadingVector[0] = H.x;
    s.a_lHeadingVector[1] = H.y;
    s.stRouteCursor = {fn_lRouteBlockIndex(J.lRouteIndex, C.p_stBlock), int32_t(C.p_stPoint - C.p_stBlock->p_stFirst)};
    return s;
}

// How far the car stands from the road's border on its own side of its
// route point, in metres.
double fn_dGapToEdge(const tdstJoueur& J)
{
    const tdstRoutePoint* p = J.stRouteCursor.p_stPoint;
    if (!p) return 1e9;
    const tdstVector3D& C = J.p_stCar->stDynamics.stPosition;
    const double sx = -p->stDirection.y / 65536.0, sy = p->stDirection.x / 65536.0;
    const double dOffset = ((C.x - p->stPosition.x) * sx + (C.y - p->stPosition.y) * sy) / 65536.0;
    const tdstVector3D& B = dOffset >= 0 ? p->stLeftBorder : p->stRightBorder;
    const double dHalf = std::hypot((B.x - p->stPosition.x) / 65536.0, (B.y - p->stPosition.y) / 65536.0);
    return dHalf - std::fabs(dOffset);
}

// Race frames with the copy's received state sent anew before each, as the
// network side takes it once a frame; the last frame's gap to the edge.
double fn_dRun(int32_t lCopy, int32_t lFrames, const tdstNetCarSample& stState)
{
    for (int32_t f = 0; f < lFrames && g_ucGameState == GAME_STATE_RACE; ++f) {
        tdstNetCarSample s = stState;
        s.lSenderTime = int32_t(int64_t(g_lRaceClock) * 1000 / 65536);
        s.lReceiveTime = s.lSenderTime + 1;
        NetCar_RingPush(&g_a_stNetCarRing[lCopy], &s);
        fn_vCarSimuReceivePosition(lCopy);
        // The network race clock, which the network side keeps.
        g_lNetRaceClock = g_lRaceClock;
        RaceHarness::Step();
    }
    return fn_dGapToEdge(g_a_stJoueurs[lCopy]);
}

// The opponent handed to the other machine: a remote car on the simplified
// simulation, without a received state yet.
int32_t fn_lMakeRemoteCopy()
{
    const int32_t lCopy = 1 - fn_lLocalSlot();
    tdstJoueur& J = g_a_stJoueurs[lCopy];
    J.ulFlags = (J.ulFlags & ~3u) | k_ulParticipantRemote;
    J.eControlMode = CONTROL_MODE_SIMPLIFIED;
    fn_vInitCarSimu();
    NetCar_RingReset(&g_a_stNetCarRing[lCopy]);
    return lCopy;
}

TEST(RemoteCarSteering, ACopyWaitingAheadOfItsReceivedStatePullsOverToTheRoadsEdge)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.EnterRace(k_szOneOpponent));
    RaceHarness::RunUntil([] { return g_lStartSequenceState == 0; }, 400);
    ASSERT_EQ(g_lStartSequenceState, 0);
    const int32_t lCopy = fn_lMakeRemoteCopy();
    const tdstJoueur& J = g_a_stJoueurs[lCopy];
    ASSERT_NE(J.p_stCar, nullptr);
    // The other machine's car stays on its grid place.
    const tdstCarDynamics& D = J.p_stCar->stDynamics;
    const tdstNetCarSample stStill = fn_stSample(J, D.stPosition, D.stAxisX, J.stRouteCursor);
    // Within the parameter time (3.5 s) the copy drives its own line; past
    // it, waiting ahead of the received state, it goes to the edge.
    const double dBefore = fn_dRun(lCopy, 150, stStill);
    const double dAfter = fn_dRun(lCopy, 200, stStill);
    EXPECT_GT(dBefore, 1.5) << "still on its own line at 3.0 s";
    EXPECT_LT(dAfter, 1.0) << "at the road's edge at 7.0 s";
}

// A copy whose received state runs on its own line a few metres ahead
// (the other machine's car a little in front) follows the road on its own
// line beside the route, not the opponents' racing line.
TEST(RemoteCarSteering, ACopyFollowingItsReceivedStateKeepsItsOwnLine)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.EnterRace(k_szOneOpponent));
    RaceHarness::RunUntil([] { return g_lStartSequenceState == 0; }, 400);
    const int32_t lCopy = fn_lMakeRemoteCopy();
    const tdstJoueur& J = g_a_stJoueurs[lCopy];
    ASSERT_NE(J.p_stCar, nullptr);
    const double dStart = fn_dGapToEdge(J);
    double dLeast = dStart, dMost = dStart;
    for (int32_t f = 0; f < 150 && g_ucGameState == GAME_STATE_RACE; ++f) {
        const tdstCarDynamics& D = J.p_stCar->stDynamics;
        const tdstVector3D P = {D.stPosition.x + 6 * D.stAxisX.x, D.stPosition.y + 6 * D.stAxisX.y, D.stPosition.z};
        tdstNetCarSample s = fn_stSample(J, P, D.stAxisX, J.stRouteCursor);
        s.lSpeed = std::abs(D.lSpeed);
        fn_dRun(lCopy, 1, s);
        const double dGap = fn_dGapToEdge(J);
        dLeast = std::min(dLeast, dGap), dMost = std::max(dMost, dGap);
    }
    EXPECT_LT(dMost - dLeast, 1.5) << "from " << dStart << " it stayed between " << dLeast << " and " << dMost;
}

} // namespace remote_steer_test
