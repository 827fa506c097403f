// A remote car on the default oval driven from another car's samples: the
// samples arrive through the network stand-in (some naming route points
// the loaded routes do not hold), the prediction paces the copy with its
// time factor, and the copy keeps within 20.0 of the car it mirrors over a
// lap after starting two seconds behind it.
#include "aidrive.h"
#include "car_fixture.h"
#include "carsimu.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "racestart.h"
#include "startgrid.h"
#include "netcar.h"
#include "netgame.h"
#include "racenet.h"
#include "cursors.h"
#include "frametime.h"
#include "race_writer.h"
#include "random.h"
#include "recovery.h"
#include "start_line_crossing.h"
#include "track_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t k_lStep = 2184;                // one sub-step, 16.16 s
constexpr double k_dStep = k_lStep / 65536.0;
constexpr int32_t k_lLeader = 0, k_lCopy = 1;
constexpr int32_t k_lHeadStart = 60;             // two seconds

double fn_dDistance(const tdstJoueur& a, const tdstJoueur& b)
{
    const tdstVector3D& p = a.p_stCar->stDynamics.stPosition;
    const tdstVector3D& q = b.p_stCar->stDynamics.stPosition;
    return std::hypot((double(p.x) - q.x) / k_lFix, (double(p.y) - q.y) / k_lFix);
}

// The leader's state as its machine would send it and this one receive it.
tdstNetCarSample fn_stSampleOf(const tdstJoueur& J, int32_t lSendMs, bool bBad)
{
    const tdstCarDynamics& D = J.p_stCar->stDynamics;
    tdstNetCarSample s{};
    s.lSenderTime = lSendMs;
    s.lReceiveTime = lSendMs + 60;
    s.lX = D.stPosition.x;
    s.lY = D.stPosition.y;
    s.lZ = D.stPosition.z;
    s.lSpeed = D.lSpeed < 0 ? -D.lSpeed : D.lSpeed;
    s.lSpeedNegative = D.lSpeed < 0;
    s.a_lHeadingVector[0] = D.stAxisX.x;
    s.a_lHeadingVector[1] = D.stAxisX.y;
    s.stRouteCursor = {fn_lRouteBlockIndex(J.lRouteIndex, J.stRouteCursor.p_stBlock),
                       int32_t(J.stRouteCursor.p_stPoint - J.stRouteCursor.p_stBlock->p_stFirst)};
    if (bBad) s.stRouteCursor = {9999, 250}, s.lX += 500 * k_lFix;
    return s;
}

// One sub-step of an opponent's driving, dt scaled by its time factor.
void fn_vDrive(tdstJoueur& J, double dt, double dTop)
{
    fn_vAIDriverStep(&J);
    int32_t lSteer = 0;
    uint32_t ulCommand = 0;
    lSteer = fn_lAIDrive(&J, &ulCommand);
    // The steer chosen for a remote car is kept for network play; a car of
    // this machine leaves its entry alone.
    EXPECT_EQ(g_stRaceNetOut.a_lRemoteSteer[J.p_stCar->lCarIndex], (J.ulFlags & k_ulParticipantRemote) ? lSteer : 0);
    fn_vAIRecoveryTarget(&J, &lSteer);
    J.ulActiveActions = ulCommand ? ulCommand : fn_ulAIPedalRule(&J);
    AICars::Move(J, lSteer, J.ulActiveActions, dt, dTop);
    // The grid stands behind the start line: the line's crossing moves the
    // cursor past it, as its beacon does in a race.
    fn_vCrossStartLineWithoutBeacons(int32_t(&J - g_a_stJoueurs));
}

// Largest gap between the two over the second half of a lap; bPaced
// false drives the copy without its time factor.
double fn_dLargestGap(const tdstRaceData& stData, bool bPaced)
{
    RouteTables stRoutes;
    AICars stCars;
    stRoutes.FromSpec(0, stData.a_stMains[0][0]);
    fn_vLinkRoutePoints(0);
    fn_vSRand(99);
    const auto& a_lGrid = stData.a_a_lGrid[0][1];
    tdstJoueur& L = stCars.Car(k_lLeader, a_lGrid[0] / 65536.0, a_lGrid[1] / 65536.0, a_lGrid[3], a_lGrid[4], 0);
    tdstJoueur& C = stCars.Car(k_lCopy, a_lGrid[0] / 65536.0, a_lGrid[1] / 65536.0, a_lGrid[3], a_lGrid[4], 0);
    for (tdstJoueur* J : {&L, &C}) {
        J->lRouteIndex = J->p_stAIDriver->lHomeRoute = 0;
        fn_bFindNearestRoutePoint(J->p_stCar->stDynamics.stPosition, &J->stRouteCursor, 0);
        J->stProgressCursor = J->stRouteCursor;
    }
    C.ulFlags = k_ulParticipantRemote;
    C.eControlMode = CONTROL_MODE_SIMPLIFIED;
    g_stRaceNetOut = {};
    fn_vInitCarSimu();
    NetCar_RingReset(&g_a_stNetCarRing[k_lCopy]);
    // A lap: the route's length at the leader's top speed.
    double dLap = 0;
    const tdstRoute& R = g_a_stRoutes[0];
    for (int32_t i = 0; i < R.lNbPoints; ++i) {
        const tdstVector3D& a = R.p_stPoints[i].stPosition;
        const tdstVector3D& b = R.p_stPoints[(i + 1) % R.lNbPoints].stPosition;
        dLap += std::hypot((double(a.x) - b.x) / k_lFix, (double(a.y) - b.y) / k_lFix);
    }
    const int32_t lLapSteps = int32_t(dLap / 40.0 / k_dStep) + k_lHeadStart;
    double dLargest = 0;
    int32_t lSamples = 0;
    for (int32_t lStep = 0; lStep < lLapSteps; ++lStep) {
        g_lRaceClock += k_lStep;
        const int32_t lNowMs = int32_t(int64_t(g_lRaceClock) * 1000 / 65536);
        fn_vDrive(L, k_dStep, 40);
        // A sample every third step, every fifth of them unusable.
        if (lStep % 3 == 0) {
            const tdstNetCarSample s = fn_stSampleOf(L, lNowMs, ++lSamples % 5 == 0);
            NetCar_RingPush(&g_a_stNetCarRing[k_lCopy], &s);
            NetCar_FeedCarSimu(k_lCopy);
        }
        tdstCarSimu& S = g_a_stCarSimu[k_lCopy];
        EXPECT_LT(std::abs(S.stReceived.stPosition.x - L.p_stCar->stDynamics.stPosition.x), 100 * k_lFix)
            << "a bad sample was taken at step " << lStep;
        int32_t lRatio = 0;
        double dt = k_dStep;
        if (!fn_bCarSimuShortcutStep(&S) &&
            fn_lCarSimuPredict(k_lCopy, fn_lNetMsToTime(lNowMs), &lRatio, k_lStep) == 0) {
            fn_vCarSimuTimeFactor(&S, k_lStep);
            if (bPaced) dt = S.lAdjustedStep / 65536.0;
        }
        if (lStep < k_lHeadStart) {
            // The copy waits on the grid while the leader gets away.
            AICars::Place(C, a_lGrid[0] / 65536.0, a_lGrid[1] / 65536.0, a_lGrid[3], a_lGrid[4], 0);
            continue;
        }
        fn_vDrive(C, dt, 40);
        if (lStep > lLapSteps / 2) dLargest = std::max(dLargest, fn_dDistance(L, C));
    }
    return dLargest;
}

TEST(RemoteCar, ACopyPacedByItsPredictionFollowsItsCarOverALap)
{
    // The network layer started: the copy's prediction reads its ring.
    NetGame_ClearSession();
    const tdstTrackDescription stTrack = fn_stOvalTrack();
    const tdstRaceData stData = fn_stGenerateRaceData(stTrack, fn_stGenerateTrack(stTrack));
    const double dPaced = fn_dLargestGap(stData, true);
    const double dUnpaced = fn_dLargestGap(stData, false);
    NetCar_RingReset(&g_a_stNetCarRing[k_lCopy]);
    EXPECT_LT(dPaced, 20.0);
    EXPECT_GT(dUnpaced, 20.0) << "the late copy only catches up through its time factor";
}

} // namespace
