// tests/race/autopilot_recovery_test.cpp — a finished car driven aside and
// parked; an opponent freeing itself when stuck and put back on the track
// after three failures.
#include "sector.h"
#include "laps.h"
#include "autopilot.h"
#include "aidrive.h"
#include "car_fixture.h"
#include "carparams.h"
#include "recovery.h"
#include "sectors.h"

#include "frametime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Autopilot : public ::testing::Test {
protected:
    void SetUp() override { m_p_stMain = &m_stRoutes.Line(0, 100, 4, 0, 0, 1, 0); }
    tdstJoueur& OnMain(int32_t i, int32_t lPoint, double dSide = 0, int32_t lSpeed = 0, double dx = 1, double dy = 0)
    {
        tdstJoueur& J = m_stCars.Car(i, 4.0 * lPoint, dSide, dx, dy, lSpeed);
        J.stRouteCursor = {&m_p_stMain->p_stBlocks[lPoint / 4], &m_p_stMain->p_stPoints[lPoint]};
        J.stProgressCursor = J.stRouteCursor;
        return J;
    }
    static void OnWheels(tdstJoueur& J, bool bBody)
    {
        for (int w = 0; w < 4; ++w) {
            J.p_stCar->stDynamics.a_stWheel[w].bContact = 1;
            J.p_stCar->stDynamics.a_stWheel[w].lSpinRate = 1234;
        }
        J.p_stCar->stDynamics.a_stWheel[4].bContact = bBody;
    }
    RouteTables m_stRoutes;
    AICars m_stCars;
    tdstRoute* m_p_stMain = nullptr;
};

TEST_F(Autopilot, AFinishedCarBrakesFullyFromTheFirstStep)
{
    tdstJoueur& J = OnMain(0, 20, 0, 30);
    fn_vInitRaceRanking();
    fn_vAIStartSideTarget(&J);
    EXPECT_EQ(J.ulDriveFlags & k_ulDriveAutopilot, k_ulDriveAutopilot);
    EXPECT_EQ(g_a_stRaceProgress[0].lState, k_lStateOut);
    OnWheels(J, false);
    fn_vAIStopCheck(&J);
    EXPECT_EQ(J.ulActiveActions, 0xFFF10u);
    EXPECT_NE(J.ulDriveFlags, k_ulDriveFinished);   // still moving
    EXPECT_EQ(J.p_stCar->stDynamics.a_stWheel[0].lSpinRate, 1234);
}

TEST_F(Autopilot, TheSideTargetIsBeyondTheRoadOrInsideTheVerge)
{
    const struct {
        uint8_t ucRoad, ucVerge;   // both sides, 1/4 units
        double dOffset;
        double dSide;              // along the side vector from the route point
    } a_stCases[] = {
        {20, 32, 0, 6.5},          // verge 3.0 wider: 1.5 inside its edge, left on a tie
        {20, 48, 0, -11.0},        // 7.0 wider: 6.0 beyond the road edge, right when both are wide
        {20, 48, 1.5, 11.0},       // offset left: left
        {20, 48, -1.5, -11.0},
        {20, 24, -1.5, 4.5},       // right verge not above 6.0, left verge not 6.0 wider: the wider, left on a tie
    };
    for (const auto& c : a_stCases) {
        for (int32_t p = 0; p < m_p_stMain->lNbPoints; ++p) {
            m_p_stMain->p_stPoints[p].ucLeftRoad = m_p_stMain->p_stPoints[p].ucRightRoad = c.ucRoad;
            m_p_stMain->p_stPoints[p].ucLeftVerge = m_p_stMain->p_stPoints[p].ucRightVerge = c.ucVerge;
        }
        tdstJoueur& J = OnMain(0, 20, c.dOffset, 0);
        J.ulDriveFlags |= k_ulDriveAutopilot;
        fn_vAIDriverStep(&J);
        ASSERT_TRUE(J.a_ucRoadFlags[k_iOnRoad]);
        const tdstVector3D& T = J.p_stAIDriver->stTarget;
        EXPECT_EQ(T.x, 80 * k_lFix) << c.ucVerge << " " << c.dOffset;
        EXPECT_EQ(T.y, AICars::Fix(c.dSide)) << c.ucVerge << " " << c.dOffset;
    }
}

TEST_F(Autopilot, ACarOffTheRoadAimsBackInsideTheVerge)
{
    tdstJoueur& J = OnMain(0, 20, 9.0, 0);   // beyond the verge on the left
    J.ulDriveFlags |= k_ulDriveAutopilot;
    fn_vAIDriverStep(&J);
    ASSERT_FALSE(J.a_ucRoadFlags[k_iOnRoad]);
    // VL - 2.0 - 2a with a = forward . side = 0.
    EXPECT_EQ(J.p_stAIDriver->stTarget.y, 6 * k_lFix);
}

TEST_F(Autopilot, ARestingCarIsTakenOutUnlessItsBodyTouches)
{
    for (bool bBody : {true, false}) {
        tdstJoueur& J = OnMain(0, 20, 0, 0);
        J.ulDriveFlags = k_ulDriveAutopilot;
        J.p_stCar->stDynamics.lSpeed = k_lFix - 1;   // below 1.0
        OnWheels(J, bBody);
        fn_vAIStopCheck(&J);
        EXPECT_EQ(J.ulDriveFlags, bBody ? k_ulDriveAutopilot : k_ulDriveFinished);
        EXPECT_EQ(J.pfnPhysicsStep == fn_vEmptyPhysicsStep, !bBody);
        EXPECT_EQ(J.p_stCar->stDynamics.a_stWheel[1].lSpinRate, bBody ? 1234 : 0);
        EXPECT_EQ(J.ulLeftFlags & 4, bBody ? 0u : 4u);
    }
    // A wheel in the air, or a speed of 1.0: not yet.
    tdstJoueur& J = OnMain(0, 20, 0, 0);
    OnWheels(J, false);
    J.p_stCar->stDynamics.a_stWheel[3].bContact = 0;
    fn_vAIStopCheck(&J);
    EXPECT_NE(J.ulDriveFlags, k_ulDriveFinished);
    OnWheels(J, false);
    J.p_stCar->stDynamics.lSpeed = k_lFix;
    fn_vAIStopCheck(&J);
    EXPECT_NE(J.ulDriveFlags, k_ulDriveFinished);
}

TEST_F(Autopilot, ARemoteCarIsNeverFrozen)
{
    tdstJoueur& J = OnMain(0, 20, 0, 0);
    fn_vInitRaceRanking();
    J.ulInitialFlags = k_ulParticipantHuman | k_ulParticipantRemote;
    J.ulDriveFlags = k_ulDriveAutopilot;
    fn_vTakeCarOutOfRace(&J);
    EXPECT_EQ(J.ulDriveFlags, k_ulDriveAutopilot);
    EXPECT_EQ(g_a_stRaceProgress[0].lState, k_lStateRacing);
    J.ulInitialFlags = k_ulParticipantAI;
    fn_vTakeCarOutOfRace(&J);
    EXPECT_EQ(J.ulDriveFlags, k_ulDriveFinished);
    EXPECT_EQ(g_a_stRaceProgress[0].lState, k_lStateOut);
}

TEST_F(Autopilot, ParkedAtTheEndWithFreshTyres)
{
    tdstJoueur& J = OnMain(0, 20, 0, 0);
    fn_vInitRaceRanking();
    tdstWheelBlock stTyre{};
    stTyre.a_lValue[0] = 1, stTyre.a_lValue[1] = 2, stTyre.a_lValue[2] = 77 * k_lFix, stTyre.a_lValue[3] = 4;
    for (int w = 0; w < 4; ++w) {
        J.p_stCar->stDynamics.a_stWheel[w].p_stTyre = &stTyre;
        J.p_stCar->stDynamics.a_stWheel[w].lTyreWear = 5;
    }
    const tdfn_vPhysicsStep pfnPhysics = J.pfnPhysicsStep;
    fn_vParkCarAtEnd(&J);
    EXPECT_EQ(J.ulDriveFlags, k_ulDriveFinished);
    EXPECT_EQ(J.ulLeftFlags & 3, 3u);
    EXPECT_EQ(J.pfnPhysicsStep, pfnPhysics);
    EXPECT_EQ(J.p_stCar->stDynamics.a_stWheel[2].lTyreWear, 77 * k_lFix);
    EXPECT_EQ(g_a_stRaceProgress[0].lState, k_lStateRacing);
}

TEST_F(Autopilot, ABackwardCarNearABlockStartReversesAndFarWalksBack)
{
    // Block 5 starts at point 20 (x = 80); class 0. The distance to it is
    // taken in x plus y.
    for (double dSide : {0.0, 25.0}) {
        tdstJoueur& J = OnMain(0, 20, 0, 0, -1, 0);
        AICars::Place(J, 82, dSide, -1, 0, 0);
        J.ulDriveFlags = k_ulDriveAutopilot;
        fn_vAIDriverStep(&J);
        ASSERT_LT(J.lRouteAlignment, 0);
        ASSERT_EQ(J.stRouteCursor.p_stBlock, &m_p_stMain->p_stBlocks[5]);
        if (dSide < 20) {
            EXPECT_EQ(J.ulDriveFlags & (2u | 0x200u | 0x400u), 0x602u) << "reverse with reversed steering";
        } else {
            EXPECT_EQ(J.ulDriveFlags & (2u | 0x200u | 0x400u), 0x400u) << "walks the route backwards";
        }
    }
    // Facing along the route again: forward, in first gear.
    tdstJoueur& J = OnMain(0, 22, 0, 0);
    J.ulDriveFlags = k_ulDriveAutopilot | 0x200 | 2;
    J.p_stCar->stDynamics.ucGear = 8;
    fn_vAIDriverStep(&J);
    EXPECT_EQ(J.ulDriveFlags, k_ulDriveAutopilot | 1u);
    EXPECT_EQ(J.p_stCar->stDynamics.ucGear, 1);
}

class Recovery : public Autopilot {
protected:
    // n control steps of the stuck check with the car moved by dStep in x;
    // the steps are the base step's length unless a test says otherwise.
    static void Checks(tdstJoueur& J, int n, double dStep, int32_t lStep = 1092)
    {
        for (int i = 0; i < n; ++i) {
            const tdstVector3D stPrevious = J.p_stAIDriver->stPrevRefPos;
            tdstVector3D stNow = stPrevious;
            stNow.x += AICars::Fix(dStep);
            fn_vAIUnstick(&J, stPrevious, stNow, lStep);
            J.p_stAIDriver->stPrevRefPos = stNow;
        }
    }
};

TEST_F(Recovery, MovingATenthEveryStepIsNeverStuckFiftyStillStepsAre)
{
    tdstJoueur& J = OnMain(0, 20, 3.0, 0);
    fn_vAIDriverStep(&J);
    Checks(J, 500, 0.1);
    EXPECT_EQ(J.ulDriveFlags, 0u);
    Checks(J, 49, 0.05);
    Checks(J, 1, 0.5);   // one step moving: the count starts again
    Checks(J, 49, 0.0);
    EXPECT_EQ(J.ulDriveFlags, 0u);
    Checks(J, 1, 0.0);
    EXPECT_EQ(J.ulDriveFlags, k_ulRecoverSteerBack);
    // The target is the line beside the car.
    EXPECT_EQ(J.p_stAIDriver->stRecoveryTarget.y, 0);
    EXPECT_EQ(J.p_stAIDriver->stRecoveryTarget.x, 80 * k_lFix);
    int32_t lSteer = 0;
    fn_vAIRecoveryTarget(&J, &lSteer);
    EXPECT_EQ(lSteer, 28595);   // straight to the right: full lock
}

// The still distance, 0.1, is the base step's (1/60 s): a shorter step (a
// frame rate above 60) moves a car at the same speed in proportion, so a
// car at 7.0 is not standing at 100 frames a second either. Longer steps
// keep 0.1.
TEST_F(Recovery, StandingIsASpeedAtEveryStepLength)
{
    const struct {
        int32_t lStep;
        double dSpeed;
        bool bStuck;
    } a_stCases[] = {
        {1092, 5.0, true}, {1092, 7.0, false},   // 1/60 s: 0.1 a step
        {655, 5.0, true},  {655, 7.0, false},    // 10 ms: 0.06
        {2184, 2.5, true}, {2184, 5.0, false},   // 1/30 s: 0.1
    };
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(std::to_string(c.lStep) + " at " + std::to_string(c.dSpeed));
        tdstJoueur& J = OnMain(0, 20, 3.0, 0);
        J.ulDriveFlags = 0;
        J.p_stAIDriver->lRecoveryCount = 0;
        fn_vAIDriverStep(&J);
        Checks(J, 200, c.dSpeed * c.lStep / 65536.0, c.lStep);
        EXPECT_EQ(J.ulDriveFlags == k_ulRecoverSteerBack, c.bStuck);
    }
}

// A car gathering speed the way it is driven, from rest or out of a roll
// the other way, is on its way however slow it still is; one pinned in
// place, or gathering speed against its way, stands.
TEST_F(Recovery, GatheringSpeedTheWayItIsDrivenIsNotStanding)
{
    const struct {
        double dAccel;        // along the car's forward axis
        bool bReverseWanted;
        bool bStuck;
    } a_stCases[] = {
        {2.0, false, false},   // pulling away
        {0.5, false, true},    // pinned, wheels pushing
        {-2.0, false, true},   // rolling back down, forward wanted
        {-2.0, true, false},   // backing out, reverse wanted
        {2.0, true, true},
    };
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(std::to_string(c.dAccel) + (c.bReverseWanted ? " reverse wanted" : ""));
        tdstJoueur& J = OnMain(0, 20, 3.0, 0);
        fn_vAIDriverStep(&J);
        J.ulDriveFlags = c.bReverseWanted ? k_ulDriveReverseWanted : 0;
        J.p_stAIDriver->lRecoveryCount = 0;
        tdstCarDynamics& D = J.p_stCar->stDynamics;
        D.stSmoothedAccel = {fn_lFixMul(D.stAxisX.x, AICars::Fix(c.dAccel)), fn_lFixMul(D.stAxisX.y, AICars::Fix(c.dAccel)), 0};
        Checks(J, 200, 0.02);
        EXPECT_EQ((J.ulDriveFlags & k_ulRecoverSteerBack) != 0, c.bStuck);
    }
}

// Wheels pulling against a wall read as acceleration as well: a car below
// the still distance at every step for five seconds is stuck however it
// pulls; one step moving starts the time again.
TEST_F(Recovery, PullingWithoutGatheringSpeedForFiveSecondsIsStanding)
{
    const struct {
        int iSlow;        // steps below the still distance, then
        int iMoving;      // steps moving, then
        int iSlowAgain;   // steps below it again
        bool bStuck;
    } a_stCases[] = {
        {290, 0, 0, false},    // 4.8 s
        {301, 0, 0, true},     // 5.0 s
        {250, 1, 250, false},  // moved once in between
        {250, 1, 301, true},
    };
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(std::to_string(c.iSlow) + " " + std::to_string(c.iMoving) + " " + std::to_string(c.iSlowAgain));
        tdstJoueur& J = OnMain(0, 20, 3.0, 0);
        fn_vAIDriverStep(&J);
        J.ulDriveFlags = 0;
        J.p_stAIDriver->lRecoveryCount = 0;
        J.p_stAIDriver->lSlowTime = 0;
        tdstCarDynamics& D = J.p_stCar->stDynamics;
        D.stSmoothedAccel = {fn_lFixMul(D.stAxisX.x, AICars::Fix(2.0)), fn_lFixMul(D.stAxisX.y, AICars::Fix(2.0)), 0};
        Checks(J, c.iSlow, 0.06);
        Checks(J, c.iMoving, 0.5);
        Checks(J, c.iSlowAgain, 0.06);
        EXPECT_EQ(J.ulDriveFlags == k_ulRecoverSteerBack, c.bStuck);
    }
}

// A car turned across the road brakes for the traffic it would cross: it
// waits for it, it is not stuck, however long the traffic takes. The same
// car with nothing moving near it is stuck after fifty still steps.
TEST_F(Recovery, WaitingForTheTrafficItWouldCrossIsNotStanding)
{
    for (int32_t lTraffic : {30, 3}) {
        SCOPED_TRACE("traffic at " + std::to_string(lTraffic));
        AICars::Clear();
        tdstJoueur& P = m_stCars.Car(0, 40, 0, 0, 1, 0);   // facing left across the road
        P.stRouteCursor = {&m_p_stMain->p_stBlocks[2], &m_p_stMain->p_stPoints[10]};
        tdstJoueur& B = OnMain(1, 7, 0, lTraffic);          // 12.0 back along the road, to P's left
        AICars::Neighbours(P, 0, B, 1);
        P.ulDriveFlags = 0;
        P.p_stAIDriver->lRecoveryCount = 0;
        P.p_stAIDriver->lSlowTime = 0;
        for (int i = 0; i < 400; ++i) {
            fn_vAIDriverStep(&P);
            uint32_t ulCommand = 0;
            fn_lAIDrive(&P, &ulCommand);
            Checks(P, 1, 0.0);
        }
        EXPECT_EQ(P.ulDriveFlags == k_ulRecoverSteerBack, lTraffic <= 5);
    }
}

TEST_F(Recovery, OnTheLineAndUnableToMoveItCoastsThenReverses)
{
    tdstJoueur& J = OnMain(0, 20, 0.5, 0);
    fn_vAIDriverStep(&J);
    Checks(J, 50, 0);
    ASSERT_EQ(J.ulDriveFlags, k_ulRecoverSteerBack);
    int32_t lSteer = 99;
    fn_vAIRecoveryTarget(&J, &lSteer);
    EXPECT_EQ(J.ulDriveFlags, k_ulRecoverPrepareReverse);
    EXPECT_EQ(J.p_stAIDriver->lRecoveryAttempts, 1);
    EXPECT_EQ(lSteer, 99);
    for (int i = 0; i < 15; ++i) {
        Checks(J, 1, 0);
        EXPECT_EQ(J.ulActiveActions, k_ulPedalCoast) << i;
    }
    EXPECT_EQ(J.ulDriveFlags, k_ulRecoverPrepareReverse);
    Checks(J, 1, 0);
    EXPECT_EQ(J.ulDriveFlags, k_ulRecoverReverse);
    EXPECT_EQ(J.ulActiveActions, 3u);
    // Three route points behind the nearest (point 20): point 17.
    EXPECT_EQ(J.p_stAIDriver->stRecoveryTarget.x, 68 * k_lFix);
    // While reversing the steering toward it is halved.
    AICars::Place(J, 80, 0.5, 1, 0, 0);
    AICars::Place(J, 80, 0.5, 0.6, -0.8, 0);   // turned: the point lies behind and to the left
    fn_vAIRecoveryTarget(&J, &lSteer);
    const tdstCarDynamics& D = J.p_stCar->stDynamics;
    EXPECT_EQ(lSteer, fn_lSteerTowardPoint(J.p_stAIDriver->stRecoveryTarget, D.stPosition, D.stAxisX, D.stAxisY,
                                           D.lSteerLimit, false) >> 1);
    // Moved more than 3.0: success, the cursor seated again (the search runs
    // from the cursor's block on: point 20) and one point on.
    AICars::Place(J, 76, 0.5, 1, 0, 0);
    fn_vAIRecoveryTarget(&J, &lSteer);
    EXPECT_EQ(J.ulDriveFlags, 0u);
    EXPECT_EQ(J.p_stAIDriver->lRecoveryAttempts, 2);   // a reverse success keeps the count
    EXPECT_EQ(J.stRouteCursor.p_stPoint, &m_p_stMain->p_stPoints[21]);
}

TEST_F(Recovery, ThreeFailuresPutTheCarBackTwoPointsPastItsProgressCursor)
{
    // One sector round the whole track: the placement finds the wheels in it.
    tdstSector stSector{};
    stSector.stMin = {-1000 * k_lFix, -1000 * k_lFix, -100 * k_lFix};
    stSector.stMax = {1000 * k_lFix, 1000 * k_lFix, 100 * k_lFix};
    g_a_stSectors = &stSector;
    g_lNbSectors = 1;
    struct Restore { ~Restore() { g_a_stSectors = nullptr; g_lNbSectors = 0; } } stRestore;
    struct Case {
        int32_t lProgress;   // the progress cursor's point, -1 none
        int32_t lPutBack;    // the point the car is put back on
    } a_stCases[] = {
        {15, 17},   // the last point of block 3: on into block 4
        // Never moved on with a wheel down: from its route cursor (point
        // 20), so a car stuck again and again is not put back on one spot.
        {-1, 22},
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.lProgress);
        tdstJoueur& J = OnMain(0, 20, 0.5, 0);
        J.stProgressCursor = c.lProgress < 0 ? tdstRouteCursor{}
                                             : tdstRouteCursor{&m_p_stMain->p_stBlocks[c.lProgress / 4],
                                                               &m_p_stMain->p_stPoints[c.lProgress]};
        fn_vAIDriverStep(&J);
        J.p_stAIDriver->stRecoveryStart = J.p_stCar->stDynamics.stPosition;   // it has not moved
        int32_t lSteer = 0;
        for (int iLeg = 0; iLeg < 3; ++iLeg) {
            J.ulDriveFlags = k_ulRecoverSteerBack;
            J.p_stAIDriver->lRecoveryCount = 0;
            for (int i = 0; i < 100 && J.ulDriveFlags == k_ulRecoverSteerBack; ++i) fn_vAIRecoveryTarget(&J, &lSteer);
        }
        EXPECT_EQ(J.p_stAIDriver->lRecoveryAttempts, 3);
        J.ulDriveFlags = k_ulRecoverSteerBack;
        Checks(J, 1, 0);   // the next check resets
        EXPECT_EQ(J.ulDriveFlags, 0u);
        EXPECT_EQ(J.p_stAIDriver->lRecoveryAttempts, 0);
        EXPECT_EQ(J.stProgressCursor.p_stPoint, &m_p_stMain->p_stPoints[c.lPutBack]);
        EXPECT_EQ(J.stProgressCursor.p_stBlock, &m_p_stMain->p_stBlocks[c.lPutBack / 4]);
        // Put back on that point by the dynamics' own replacement: the body 1.0 above it.
        const tdstVector3D& stPoint = m_p_stMain->p_stPoints[c.lPutBack].stPosition;
        ASSERT_GT(g_lNbSectors, 0) << "the placement finds the wheels' sectors";
        EXPECT_EQ(J.p_stCar->stDynamics.stPosition, (tdstVector3D{stPoint.x, stPoint.y, stPoint.z + k_lFix}));
    }
}

TEST_F(Recovery, ALegThatRunsOutOfTimeCountsAsAFailure)
{
    tdstJoueur& J = OnMain(0, 20, 3.0, 0);
    fn_vAIDriverStep(&J);
    J.ulDriveFlags = k_ulRecoverSteerBack;
    int32_t lSteer = 0;
    for (int i = 0; i < 99; ++i) fn_vAIRecoveryTarget(&J, &lSteer);
    EXPECT_EQ(J.ulDriveFlags, k_ulRecoverSteerBack);
    fn_vAIRecoveryTarget(&J, &lSteer);
    EXPECT_EQ(J.ulDriveFlags, k_ulRecoverPrepareReverse);
    EXPECT_EQ(J.p_stAIDriver->lRecoveryAttempts, 1);
    // Freed by steering back (moved more than 2.0 and near the line): attempts cleared.
    J.ulDriveFlags = k_ulRecoverSteerBack;
    J.p_stAIDriver->lRecoveryCount = 0;
    J.p_stAIDriver->stRecoveryStart = {0, 0, 0};
    J.lLateralOffset = k_lFix;
    fn_vAIRecoveryTarget(&J, &lSteer);
    EXPECT_EQ(J.ulDriveFlags, 0u);
    EXPECT_EQ(J.p_stAIDriver->lRecoveryAttempts, 0);
}

TEST_F(Recovery, ClearanceTestsAheadAndBehind)
{
    tdstJoueur& P = OnMain(0, 20, 0, 20);
    tdstJoueur& B = OnMain(1, 18, 0.5, 25);   // 8.0 behind
    AICars::Neighbours(P, 0, B, 1);
    fn_vAIDriverStep(&P);
    Determine_Cone_Visibilite(&P);
    EXPECT_FALSE(fn_bAIClearBehind(&P));
    EXPECT_TRUE(fn_bAIClearAhead(&P, 10 * k_lFix, true));
    AICars::Place(B, 60, 3, 1, 0, 25);   // 20.0 behind, beside
    AICars::Neighbours(P, 0, B, 1);
    Determine_Cone_Visibilite(&P);
    EXPECT_TRUE(fn_bAIClearBehind(&P));
    AICars::Place(B, 90, 0, 1, 0, 5);    // 10.0 ahead
    AICars::Neighbours(P, 0, B, 1);
    Determine_Cone_Visibilite(&P);
    EXPECT_FALSE(fn_bAIClearAhead(&P, 12 * k_lFix, true));
    EXPECT_TRUE(fn_bAIClearAhead(&P, 8 * k_lFix, true));
}

} // namespace
