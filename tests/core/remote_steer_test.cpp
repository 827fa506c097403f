// tests/core/remote_steer_test.cpp — a race entered in process on the staged
// data set, its opponent then taken as another machine's car driven on the
// simplified simulation: its received states come through the network
// layer's sample ring, as the other machine's would, and the race frames
// steer it. A copy ahead of a received state that stays on the grid waits
// for it and, after the parameter time, turns toward the road's edge; one
// whose received state runs just ahead keeps to its side of the route.
#include "race_harness.h"

#include "carsimu.h"
#include "laps.h"
#include "carbhv.h"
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

// The car's signed distance to the left of its route point, in metres.
double fn_dLeftOfRoute(const tdstJoueur& J)
{
    const tdstRoutePoint* p = J.stRouteCursor.p_stPoint;
    if (!p) return 0.0;
    const tdstVector3D& C = J.p_stCar->stDynamics.stPosition;
    return ((C.x - p->stPosition.x) * -(p->stDirection.y / 65536.0) + (C.y - p->stPosition.y) * (p->stDirection.x / 65536.0)) /
           65536.0;
}

// Race frames with the copy's received state sent anew before each, as the
// network side takes it once a frame.
void fn_vRun(int32_t lCopy, int32_t lFrames, const tdstNetCarSample& stState)
{
    for (int32_t f = 0; f < lFrames && g_ucGameState == GAME_STATE_RACE; ++f) {
        tdstNetCarSample s = stState;
        s.lSenderTime = int32_t(int64_t(g_lRaceClock) * 1000 / 65536);
        s.lReceiveTime = s.lSenderTime + 1;
        NetCar_RingPush(&g_a_stNetCarRing[lCopy], &s);
        NetCar_FeedCarSimu(lCopy);
        // The network race clock, which the network side keeps.
        g_lNetRaceClock = g_lRaceClock;
        RaceHarness::Step();
    }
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

TEST(RemoteCarSteering, ACopyWaitingAheadOfItsReceivedStateTurnsToTheRoadsEdge)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.EnterRace(k_szOneOpponent));
    RaceHarness::RunUntil([] { return g_lStartSequenceState == 0; }, 400);
    ASSERT_EQ(g_lStartSequenceState, 0);
    const int32_t lCopy = fn_lMakeRemoteCopy();
    const tdstJoueur& J = g_a_stJoueurs[lCopy];
    ASSERT_TRUE(J.p_stCar && J.p_stCarBehaviour);
    // The other machine's car stays on its grid place, just behind the
    // copy's (the copy is placed as the grid stands it, on the road's right
    // half): the copy brakes and waits.
    const tdstCarDynamics& D = J.p_stCar->stDynamics;
    const tdstVector3D stPlace = D.stPosition;
    const tdstVector3D stBehind = {stPlace.x - 2 * D.stAxisX.x, stPlace.y - 2 * D.stAxisX.y, stPlace.z};
    const tdstNetCarSample stStill = fn_stSample(J, stBehind, D.stAxisX, J.stRouteCursor);
    const double dSide = fn_dLeftOfRoute(J);
    ASSERT_NE(dSide, 0.0);
    // Within the parameter time (3.5 s) its wheels point toward the route's
    // line beside it (its own target), away from its edge and not hard;
    // past it they turn hard toward the edge on its side (steering is
    // positive to the left, as the side is).
    fn_vRun(lCopy, 150, stStill);
    const int32_t lSteerBefore = J.p_stCarBehaviour->lSteer;
    fn_vRun(lCopy, 50, stStill);
    const int32_t lSteerAfter = J.p_stCarBehaviour->lSteer;
    const tdstVector3D& stNow = D.stPosition;
    EXPECT_LT(std::hypot((stNow.x - stPlace.x) / 65536.0, (stNow.y - stPlace.y) / 65536.0), 2.0) << "it waits";
    const double dToEdge = dSide > 0 ? 1.0 : -1.0;
    EXPECT_LE(lSteerBefore * dToEdge, 0.0) << lSteerBefore << ", the copy " << dSide << " m left of the route";
    EXPECT_LT(std::abs(lSteerBefore), 16384) << lSteerBefore;
    EXPECT_GT(lSteerAfter * dToEdge, 16384.0) << lSteerAfter << ", the copy " << dSide << " m left of the route";
}

// A copy whose received state runs a few metres ahead of it (the other
// machine's car a little in front) steers toward the driver's target
// shifted toward its own side of the route: from the grid place farthest
// from the route's line it keeps to that side, between the line and its
// place, where the driver's own steering takes it out toward the verge.
TEST(RemoteCarSteering, ACopyFollowingItsReceivedStateKeepsToItsSideOfTheRoute)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.EnterRace("set ucGameKind 4\nset lNbOpponents 3\npost 100001\nleave\n"));
    RaceHarness::RunUntil([] { return g_lStartSequenceState == 0; }, 400);
    // The opponent whose grid place lies farthest from the route's line.
    int32_t lCopy = -1;
    double dWidest = 0.0;
    for (int32_t i = 0; i < 4; ++i)
        if (i != fn_lLocalSlot() && g_a_stJoueurs[i].p_stCar && std::fabs(fn_dLeftOfRoute(g_a_stJoueurs[i])) > dWidest)
            lCopy = i, dWidest = std::fabs(fn_dLeftOfRoute(g_a_stJoueurs[i]));
    ASSERT_GE(lCopy, 0);
    tdstJoueur& J = g_a_stJoueurs[lCopy];
    J.ulFlags = (J.ulFlags & ~3u) | k_ulParticipantRemote;
    J.eControlMode = CONTROL_MODE_SIMPLIFIED;
    fn_vInitCarSimu();
    NetCar_RingReset(&g_a_stNetCarRing[lCopy]);
    const double dStart = fn_dLeftOfRoute(J);
    double dLeast = dStart, dMost = dStart;
    for (int32_t f = 0; f < 150 && g_ucGameState == GAME_STATE_RACE; ++f) {
        const tdstCarDynamics& D = J.p_stCar->stDynamics;
        const tdstVector3D P = {D.stPosition.x + 6 * D.stAxisX.x, D.stPosition.y + 6 * D.stAxisX.y, D.stPosition.z};
        tdstNetCarSample s = fn_stSample(J, P, D.stAxisX, J.stRouteCursor);
        s.lSpeed = std::abs(D.lSpeed);
        fn_vRun(lCopy, 1, s);
        const double d = fn_dLeftOfRoute(J);
        dLeast = std::min(dLeast, d), dMost = std::max(dMost, d);
    }
    // Its side of the route, between the line and its place: the driver's
    // own steering alone takes it out beyond its place, toward the verge.
    const double dSign = dStart < 0 ? -1.0 : 1.0;
    const double dNear = dSign > 0 ? dLeast : -dMost, dFar = dSign > 0 ? dMost : -dLeast;
    EXPECT_GT(dNear, 0.0) << "from " << dStart << " it went between " << dLeast << " and " << dMost;
    EXPECT_LT(dFar, std::fabs(dStart) + 0.5) << "from " << dStart << " it went between " << dLeast << " and " << dMost;
}

} // namespace remote_steer_test
