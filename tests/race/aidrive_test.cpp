// tests/race/aidrive_test.cpp — opponents driving kinematic cars on built
// routes: shortcuts, a human leaving one, the horn, the detour round a slow
// car, braking across the road, crossed road-edge limits, following a line.
#include "anim3d.h"
#include "sector.h"
#include "shortcuts.h"
#include "aidrive.h"
#include "car_fixture.h"
#include "random.h"
#include "routewidth.h"
#include "sectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AIDriving : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_p_stMain = &m_stRoutes.Line(0, 100, 4, 0, 0, 1, 0);   // x = 0, 4, .. 396
        m_p_stShortcut = &m_stRoutes.Line(20, 8, 4, 40, 3, 1, 0);
        tdstBranchEntry* a_st = m_stRoutes.Branches(2);
        a_st[0] = {&m_p_stShortcut->p_stBlocks[0], 1, 20};   // main block 2, its second point (9)
        a_st[1] = {&m_p_stMain->p_stBlocks[6], 2, 0};        // rejoin main at point 26
        m_p_stMain->p_stBlocks[2].p_stBranches = &a_st[0];
        m_p_stShortcut->p_stBlocks[1].p_stBranches = &a_st[1];
        fn_vSRand(1);
    }
    tdstJoueur& OnMain(int32_t i, int32_t lPoint, double dSide = 0, int32_t lSpeed = 0)
    {
        tdstJoueur& J = m_stCars.Car(i, 4.0 * lPoint, dSide, 1, 0, lSpeed);
        J.stRouteCursor = {&m_p_stMain->p_stBlocks[lPoint / 4], &m_p_stMain->p_stPoints[lPoint]};
        J.stProgressCursor = J.stRouteCursor;
        return J;
    }
    RouteTables m_stRoutes;
    AICars m_stCars;
    tdstRoute* m_p_stMain = nullptr;
    tdstRoute* m_p_stShortcut = nullptr;
};

TEST_F(AIDriving, AnOpenShortcutIsTakenByItsPercentageOnly)
{
    const struct {
        int32_t lPercent;
        bool bOpen;
        int32_t lFlags;
        bool bTaken;
    } a_stCases[] = {
        {100, true, k_ulParticipantAI, true},   {0, true, k_ulParticipantAI, false},
        {100, false, k_ulParticipantAI, false}, {100, true, k_ulParticipantAI | k_ulParticipantRemote, false},
    };
    for (const auto& c : a_stCases) {
        for (int iTry = 0; iTry < 20; ++iTry) {
            g_a_bShortcutOpen[20] = c.bOpen;
            tdstJoueur& J = OnMain(0, 9);
            J.ulFlags = uint32_t(c.lFlags);
            J.p_stAIDriver->lShortcutPercent = c.lPercent;
            J.p_stAIDriver->bBranchDecided = 0;
            fn_vAIDriverStep(&J);
            ASSERT_EQ(J.lRouteIndex == 20, c.bTaken) << c.lPercent << "% open " << c.bOpen << " try " << iTry;
            if (!c.bTaken) continue;
            EXPECT_EQ(J.stRouteCursor.p_stPoint, &m_p_stShortcut->p_stPoints[0]);
            EXPECT_EQ(J.stProgressCursor.p_stPoint, &m_p_stMain->p_stPoints[10]);
            EXPECT_EQ(J.p_stAIDriver->lHomeRoute, 0);
            EXPECT_EQ(J.p_stAIDriver->bBranchDecided, 1);
        }
    }
    // The draw is made once per branch point.
    g_a_bShortcutOpen[20] = 1;
    tdstJoueur& J = OnMain(0, 9);
    J.p_stAIDriver->lShortcutPercent = 100;
    J.p_stAIDriver->bBranchDecided = 1;
    fn_vAIDriverStep(&J);
    EXPECT_EQ(J.lRouteIndex, 0);
}

TEST_F(AIDriving, TheShortcutsEndRejoinsTheHomeTrajectory)
{
    tdstJoueur& J = m_stCars.Car(0, 64, 3);
    J.lRouteIndex = 20;
    J.stRouteCursor = {&m_p_stShortcut->p_stBlocks[1], &m_p_stShortcut->p_stPoints[6]};
    J.p_stAIDriver->lHomeRoute = 0;
    J.p_stAIDriver->bBranchDecided = 1;
    fn_vAIDriverStep(&J);
    EXPECT_EQ(J.lRouteIndex, 0);
    EXPECT_EQ(J.stRouteCursor.p_stBlock, &m_p_stMain->p_stBlocks[6]);
    EXPECT_EQ(J.stRouteCursor.p_stPoint, &m_p_stMain->p_stPoints[26]);
    EXPECT_EQ(J.p_stAIDriver->bBranchDecided, 0);
    // A home trajectory with no entry in the list is not jumped to.
    tdstJoueur& K = m_stCars.Car(1, 64, 3);
    K.lRouteIndex = 20;
    K.stRouteCursor = {&m_p_stShortcut->p_stBlocks[1], &m_p_stShortcut->p_stPoints[6]};
    K.p_stAIDriver->lHomeRoute = 1;
    fn_vAIDriverStep(&K);
    EXPECT_EQ(K.lRouteIndex, 20);
}

TEST_F(AIDriving, AHumanFarFromTheShortcutGoesBack)
{
    for (double dAway : {150.0, 250.0}) {
        tdstJoueur& J = m_stCars.Car(0, 48, 3 + dAway);
        J.ulFlags = k_ulParticipantHuman;
        J.lRouteIndex = 20;
        J.stRouteCursor = {&m_p_stShortcut->p_stBlocks[0], &m_p_stShortcut->p_stPoints[2]};
        g_a_cReturnRoute[0] = 0;   // it came from the main trajectory
        fn_vAIDriverStep(&J);
        EXPECT_EQ(J.lRouteIndex, dAway > 200 ? 0 : 20) << dAway;
    }
    fn_vResetReturnRoutes();
}

TEST_F(AIDriving, BlockedBehindAnAcceleratingHumanTheHornSoundsEveryThirtyFirstStep)
{
    tdstJoueur& P = OnMain(0, 20, 0, 90);
    tdstJoueur& H = OnMain(1, 22, 0.5, 85);   // 8.0 ahead
    H.ulFlags = k_ulParticipantHuman;
    H.ulActiveActions = 0xFFF00001;
    AICars::Neighbours(P, 0, H, 1);
    std::vector<int> a_iHorns;
    for (int iStep = 1; iStep <= 62; ++iStep) {
        P.p_stAIDriver->ulAIFlags &= ~k_ulAIHorn;
        uint32_t ulCommand = 0;
        fn_lAIDrive(&P, &ulCommand);
        if (P.p_stAIDriver->ulAIFlags & k_ulAIHorn) a_iHorns.push_back(iStep);
    }
    EXPECT_EQ(a_iHorns, (std::vector<int>{31, 62}));
    // A step in which the car ahead can be passed starts the count again.
    for (int iStep = 0; iStep < 20; ++iStep) {
        uint32_t ulCommand = 0;
        fn_lAIDrive(&P, &ulCommand);
    }
    EXPECT_EQ(P.p_stAIDriver->lHornCounter, 20);
    H.ulActiveActions = 0;   // no longer accelerating: not blocked
    uint32_t ulCommand = 0;
    fn_lAIDrive(&P, &ulCommand);
    EXPECT_EQ(P.p_stAIDriver->lHornCounter, 0);
    // Not for a computer car ahead.
    H.ulFlags = k_ulParticipantAI;
    H.ulActiveActions = 0xFFF00001;
    P.p_stAIDriver->lHornCounter = 40;
    P.p_stAIDriver->ulAIFlags &= ~k_ulAIHorn;
    fn_lAIDrive(&P, &ulCommand);
    EXPECT_EQ(P.p_stAIDriver->ulAIFlags & k_ulAIHorn, 0u);
    EXPECT_EQ(P.p_stAIDriver->lHornCounter, 41);
}

TEST_F(AIDriving, ASlowCarAheadIsPassedFiveAsideThenTheLineHeld)
{
    g_lRaceClock = 3 * k_lFix;
    tdstJoueur& P = OnMain(0, 20, 0, 30);
    tdstJoueur& S = OnMain(1, 25, 0, 15);   // 20.0 ahead at 15.0
    AICars::Neighbours(P, 0, S, 1);
    uint32_t ulCommand = 0;
    fn_lAIDrive(&P, &ulCommand);
    ASSERT_EQ(P.p_stAIDriver->bDetour, 1);
    EXPECT_EQ(P.p_stAIDriver->stDetourPoint.x, S.p_stCar->stDynamics.stPosition.x);
    EXPECT_EQ(P.p_stAIDriver->stDetourPoint.y, 5 * k_lFix);   // left of the car, beside it
    EXPECT_EQ(P.p_stAIDriver->lLateralHoldCount, 150);
    fn_vAIDriverStep(&P);
    EXPECT_EQ(P.p_stAIDriver->stTarget, P.p_stAIDriver->stDetourPoint);
    // Past the point: the detour ends and the line is held for 100 steps.
    P.ulNeighbourMask = 0;
    AICars::Place(P, 101, 0, 1, 0, 30);
    fn_vAIDriverStep(&P);
    EXPECT_EQ(P.p_stAIDriver->bDetour, 0);
    EXPECT_EQ(P.p_stAIDriver->lLateralHoldCount, 99);
    EXPECT_EQ(P.p_stAIDriver->lTargetSteer, P.lLateralTargetSteer);
    for (int i = 0; i < 99; ++i) fn_vAIDriverStep(&P);
    EXPECT_EQ(P.p_stAIDriver->lLateralHoldCount, 0);
    fn_vAIDriverStep(&P);
    EXPECT_EQ(P.p_stAIDriver->lLateralHoldCount, 0);
    // In the first 2 s of the race no detour is made.
    g_lRaceClock = k_lFix;
    tdstJoueur& Q = OnMain(2, 40, 0, 30);
    tdstJoueur& T = OnMain(3, 45, 0, 15);
    AICars::Neighbours(Q, 2, T, 3);
    fn_lAIDrive(&Q, &ulCommand);
    EXPECT_EQ(Q.p_stAIDriver->bDetour, 0);
}

TEST_F(AIDriving, TurnedAcrossTheRoadWithTrafficNearItBrakesFully)
{
    for (int32_t lTraffic : {30, 3}) {
        AICars::Clear();
        tdstJoueur& P = m_stCars.Car(0, 40, 0, 0, 1, 0);   // facing left across the road
        P.stRouteCursor = {&m_p_stMain->p_stBlocks[2], &m_p_stMain->p_stPoints[10]};
        tdstJoueur& B = OnMain(1, 7, 0, lTraffic);          // 12.0 back along the road, to P's left
        AICars::Neighbours(P, 0, B, 1);
        fn_vAIDriverStep(&P);
        ASSERT_TRUE(P.a_ucRoadFlags[k_iAcross]);
        uint32_t ulCommand = 0;
        fn_lAIDrive(&P, &ulCommand);
        if (lTraffic > 5) {
            EXPECT_EQ(ulCommand, 0xFFF10u);
        } else {
            EXPECT_NE(ulCommand, 0xFFF10u);
        }
    }
}

TEST_F(AIDriving, CrossedEdgeLimitsGiveAThinWindow)
{
    const struct {
        double dLeftY, dRightY;   // border points 10.0 ahead
        int32_t lCentre;
    } a_stCases[] = {
        {-1, 1, 0},            // one limit each side of 0: their midpoint
        {-1, -0.5, 3277},      // both right of the car: the right limit
        {0.5, 1, -3277},       // both left of it: the left limit
    };
    for (const auto& c : a_stCases) {
        tdstJoueur& P = OnMain(0, 20, 0, 30);
        tdstRoutePoint& p = m_p_stMain->p_stPoints[21];
        const tdstRoutePoint stSaved = p;
        p.stLeftBorder = {P.p_stCar->stDynamics.stPosition.x + 10 * k_lFix, AICars::Fix(c.dLeftY), 0};
        p.stRightBorder = {P.p_stCar->stDynamics.stPosition.x + 10 * k_lFix, AICars::Fix(c.dRightY), 0};
        P.lLeftSteerLimit = -k_lHalfPi, P.lRightSteerLimit = k_lHalfPi;
        P.lRoomLeft = P.lRoomRight = 3 * k_lFix;
        fn_vAIEdgeSectors(&P);
        p = stSaved;
        EXPECT_TRUE(P.a_ucRoadFlags[k_iEdgeSectorsDone]);
        const int32_t L = P.lLeftSteerLimit, R = P.lRightSteerLimit;
        EXPECT_EQ(R - L, 20) << c.dLeftY;
        EXPECT_NEAR((L + R) / 2, c.lCentre, 2) << c.dLeftY;
    }
}

TEST_F(AIDriving, EdgeLimitsComeFromTheBordersAhead)
{
    tdstJoueur& P = OnMain(0, 20, 0, 30);
    P.lLeftSteerLimit = -k_lHalfPi, P.lRightSteerLimit = k_lHalfPi;
    // Only the first point ahead: borders 5.0 aside, 4.0 ahead.
    fn_vAIEdgeSteerLimits(&P, &P.stRouteCursor, -1);
    EXPECT_NEAR(double(P.lLeftSteerLimit) / k_lFix, -1.25, 0.001);
    EXPECT_NEAR(double(P.lRightSteerLimit) / k_lFix, 1.25, 0.001);
    // A longer walk narrows them to the farthest point's.
    fn_vAIEdgeSteerLimits(&P, &P.stRouteCursor, 5);
    EXPECT_NEAR(double(P.lLeftSteerLimit) / k_lFix, -0.25, 0.001);
    // Too slow for the verges to matter: no limits.
    P.lLeftSteerLimit = -k_lHalfPi;
    P.p_stCar->stDynamics.lSpeed = 5 * k_lFix;
    P.a_ucRoadFlags[k_iEdgeSectorsDone] = 0;
    fn_vAIEdgeSectors(&P);
    EXPECT_EQ(P.lLeftSteerLimit, -k_lHalfPi);
    EXPECT_TRUE(P.a_ucRoadFlags[k_iEdgeSectorsDone]);
}

TEST_F(AIDriving, RoadRelationOfACarBesideItsLine)
{
    tdstJoueur& P = OnMain(0, 20, 2.0, 0);
    fn_vAIDriverStep(&P);
    EXPECT_EQ(P.lLateralOffset, 2 * k_lFix);
    EXPECT_EQ(P.lCrossWidth, 2 * k_lFix);                      // 2.0 wide, along the route
    EXPECT_EQ(P.lRoomLeft, 5 * k_lFix - 2 * k_lFix - k_lFix);   // 5.0 of road, offset, half the width
    EXPECT_EQ(P.lRoomRight, 5 * k_lFix + 2 * k_lFix - k_lFix);
    EXPECT_TRUE(P.a_ucRoadFlags[k_iOnRoad]);
    EXPECT_TRUE(P.a_ucRoadFlags[k_iAligned]);
    EXPECT_FALSE(P.a_ucRoadFlags[k_iAcross]);
    EXPECT_EQ(P.lBehindDistance, 0x7FFFFFFF);
    // A cursor without a point leaves the values as they were.
    int32_t lLeft = 1, lRight = 2, lOffset = 3, lCross = 4;
    const tdstRouteCursor stEmpty{};
    fn_vGetRoadEdges(&stEmpty, &P.p_stCar->stDynamics, &lLeft, &lRight, &lOffset, &lCross);
    EXPECT_EQ(lLeft + lRight + lOffset + lCross, 10);
}

TEST_F(AIDriving, NarrowBordersKeepTheLateralTargetInside)
{
    tdstJoueur& P = OnMain(0, 20, 4.0, 0);
    P.lLateralOffset = 4 * k_lFix;
    P.stLookAheadCursor = P.stRouteCursor;
    tdstVector3D st{};
    EXPECT_EQ(fn_lAISetLateralTarget(&P, &st, 20), 5 * k_lFix - k_lFix - 60000);
    m_p_stMain->p_stPoints[20].ucLeftEdge = 0x10;   // a hard edge keeps further away
    EXPECT_EQ(fn_lAISetLateralTarget(&P, &st, 20), 5 * k_lFix - k_lFix - 100000);
    EXPECT_EQ(st.y, P.lLateralTarget);
    P.lLateralOffset = -k_lFix;
    EXPECT_EQ(fn_lAISetLateralTarget(&P, &st, 20), -k_lFix);
    EXPECT_EQ(fn_lMinLeftHalfWidth(&P.stRouteCursor, 20, 0), 5 * k_lFix);
    const tdstRouteCursor stEmpty{};
    EXPECT_EQ(fn_lMinRightHalfWidth(&stEmpty, 20, 0), 0x7FFFFFFF);
}

TEST_F(AIDriving, AnOpponentFollowsItsLineAtSpeed)
{
    tdstJoueur& P = OnMain(0, 2, 3.0, 10);
    P.p_stAIDriver->ucAggressiveness = 6;
    double dMaxOffset = 0;
    for (int iStep = 0; iStep < 240; ++iStep) {   // 8 s: the line ends at 396.0
        fn_vAIDriverStep(&P);
        uint32_t ulCommand = 0;
        const int32_t lSteer = fn_lAIDrive(&P, &ulCommand);
        const uint32_t ulPedal = ulCommand ? ulCommand : fn_ulAIPedalRule(&P);
        AICars::Move(P, lSteer, ulPedal, 1.0 / 30);
        if (iStep > 90) dMaxOffset = std::max(dMaxOffset, std::fabs(double(P.lLateralOffset) / k_lFix));
        ASSERT_TRUE(P.a_ucRoadFlags[k_iOnRoad]) << iStep;
    }
    EXPECT_LT(dMaxOffset, 1.0);
    EXPECT_GT(P.p_stCar->stDynamics.stPosition.x, 150 * k_lFix);
}

TEST_F(AIDriving, AnObstacleOnTheRouteAheadIsPassedOnTheFarSide)
{
    const struct {
        double x, y, z, r;
        bool bCounted;
        double dDetourY;
    } a_stCases[] = {
        {120, 1, 0, 3, true, -2},      // centre left of the car: passed on the right
        {120, -1, 0, 3, true, 2},
        {120, 1, 7, 3, false, 0},      // 7.0 above its route point
        {120, 6, 0, 3, false, 0},      // the route point is 6.0 from its centre, outside the radius
        {300, 0, 0, 3, false, 0},      // more than 50 index units ahead
        {60, 0, 0, 3, false, 0},       // behind the cursor
        {120, 1, 0, 0, false, 0},      // no radius
    };
    // One animated object listed for the car's sector, its one point the sphere.
    const int32_t lSectors = g_lNbSectors;
    g_lNbSectors = 1;
    ASSERT_TRUE(fn_bAllocSectorAnimLists(1));
    static tdstAnimObjectPoint s_stPoint;
    static tdstAnim3D s_stAnim;
    s_stAnim = {};
    s_stAnim.ucNbObjects = 1;
    s_stAnim.p_stPoints = &s_stPoint;
    g_a_p_stSectorAnims[0] = &s_stAnim;
    for (const auto& c : a_stCases) {
        tdstJoueur& P = OnMain(0, 20, 0, 20);
        P.p_stCar->lSector = 0;
        s_stPoint = {};
        s_stPoint.stWorld = {AICars::Fix(c.x), AICars::Fix(c.y), AICars::Fix(c.z)};
        s_stPoint.lValue = AICars::Fix(c.r);
        // The near search runs from the cursor's block: start it at the obstacle's.
        fn_vAIObjectDetour(&P);
        if (c.x > 100 && c.x < 200) {
            P.stRouteCursor = {&m_p_stMain->p_stBlocks[7], &m_p_stMain->p_stPoints[28]};
            fn_vAIObjectDetour(&P);
        }
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z));
        EXPECT_EQ(P.p_stAIDriver->bObjectAhead, c.bCounted);
        EXPECT_EQ(P.p_stAIDriver->bDetour, c.bCounted);
        if (c.bCounted) {
            EXPECT_EQ(P.p_stAIDriver->stDetourPoint.y, AICars::Fix(c.dDetourY));
            EXPECT_EQ(P.p_stAIDriver->lLateralHoldCount, 0);
        }
    }
    fn_bAllocSectorAnimLists(0);
    g_lNbSectors = lSectors;
}

TEST_F(AIDriving, TheRoutinesTheRaceDoesNotCall)
{
    tdstJoueur& P = OnMain(0, 20, 0, 20);
    tdstJoueur& Q = OnMain(1, 24, 0, 10);
    AICars::Neighbours(P, 0, Q, 1);
    // Near the road: faster than 2.0 and within 2.0 beyond the edge on its side.
    P.lLateralOffset = k_lFix, P.lRoomLeft = -k_lFix;
    EXPECT_TRUE(fn_bNearRoad(&P));
    P.lRoomLeft = -3 * k_lFix;
    EXPECT_FALSE(fn_bNearRoad(&P));
    P.lRoomLeft = k_lFix;
    EXPECT_FALSE(fn_bNearRoad(&P));
    // The near car ahead is marked with its speed.
    Determine_Cone_Visibilite(&P);
    EXPECT_EQ(fn_p_stAIMarkOvertake(&P), &Q);
    EXPECT_EQ(P.p_stAIDriver->lOvertakeSpeed, 10 * k_lFix);
    // The sector the car is seen under is penalised.
    tdstCarDynamics& D = P.p_stCar->stDynamics;
    fn_vResetSteerSectors(&D, false);
    fn_vAIBlockObstacleSector(&P, &g_a_stConeEntries[0]);
    EXPECT_EQ(fn_lCountWeightedSectors(), 1);
    // The traffic pass without the cars behind still weighs a side.
    fn_vResetSteerSectors(&D, false);
    int32_t lCommand = 0;
    fn_vAITrafficPassOld(&P, &lCommand);
    EXPECT_GT(fn_lCountWeightedSectors(), 0);
    // Who reaches the midpoint of the two targets first (120.0).
    P.p_stAIDriver->stTarget = {AICars::Fix(120), 0, 0};
    Q.p_stAIDriver->stTarget = {AICars::Fix(120), 0, 0};
    EXPECT_TRUE(fn_bAIArrivesFirst(&P, &Q));    // 40.0 at 20.0 against 24.0 at 10.0
    Q.p_stCar->stDynamics.lSpeed = 30 * k_lFix;
    EXPECT_FALSE(fn_bAIArrivesFirst(&P, &Q));   // against 24.0 at 30.0
    AICars::Place(Q, 60, 0, 1, 0, 10);
    EXPECT_TRUE(fn_bAIArrivesFirst(&P, &Q));
    // The aim point eight points ahead and the room there.
    tdstVector3D st{};
    int32_t lLeft = 0, lRight = 0;
    fn_vAIAimOffsetOld(&P, &st, &lLeft, &lRight);
    EXPECT_EQ(st, m_p_stMain->p_stPoints[28].stPosition);
    EXPECT_EQ(lLeft, 4 * k_lFix);
    EXPECT_EQ(lRight, 4 * k_lFix);
}

TEST_F(AIDriving, SevenOpponentsDriveTheSameRaceTwiceFromAReset)
{
    std::vector<uint8_t> a_a_ucRuns[2];
    for (auto& a_uc : a_a_ucRuns) {
        AICars::Clear();
        fn_vSRand(99);
        g_a_bShortcutOpen[20] = 1;
        for (int32_t i = 0; i < 7; ++i) {
            tdstJoueur& J = OnMain(i, 2 + (i / 2) * 2, i % 2 ? -2.0 : 2.0, 0);
            J.p_stAIDriver->lShortcutPercent = 50;
            J.p_stAIDriver->ucAggressiveness = uint8_t(2 + i);
        }
        for (int iStep = 0; iStep < 300; ++iStep) {
            g_lRaceClock += 2184;
            for (int32_t i = 0; i < 7; ++i) {
                g_a_stJoueurs[i].ulNeighbourMask = 0;
                for (int32_t j = 0; j < 7; ++j)
                    if (j != i) AICars::Neighbours(g_a_stJoueurs[i], i, g_a_stJoueurs[j], j);
            }
            for (int32_t i = 0; i < 7; ++i) fn_vAIDriverStep(&g_a_stJoueurs[i]);
            for (int32_t i = 0; i < 7; ++i) {
                tdstJoueur& J = g_a_stJoueurs[i];
                uint32_t ulCommand = 0;
                const int32_t lSteer = fn_lAIDrive(&J, &ulCommand);
                AICars::Move(J, lSteer, ulCommand ? ulCommand : fn_ulAIPedalRule(&J), 1.0 / 30, 25);
            }
        }
        for (int32_t i = 0; i < 7; ++i) {
            const tdstJoueur& J = g_a_stJoueurs[i];
            const auto fn_vAdd = [&](const void* p, size_t n) {
                a_uc.insert(a_uc.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
            };
            fn_vAdd(&J.p_stCar->stDynamics.stPosition, sizeof(tdstVector3D));
            fn_vAdd(&J.lRouteIndex, sizeof J.lRouteIndex);
            fn_vAdd(&J.stRouteCursor, sizeof J.stRouteCursor);
            fn_vAdd(J.p_stAIDriver, sizeof(tdstAIDriver));
            EXPECT_GT(J.p_stCar->stDynamics.stPosition.x, 100 * k_lFix) << i;
        }
    }
    EXPECT_EQ(a_a_ucRuns[0], a_a_ucRuns[1]);
}

TEST(AIGeometry, BearingAnglesFoldIntoHalfTurns)
{
    EXPECT_EQ(fn_lBearingAngle(0, 5), k_lHalfPi);
    EXPECT_EQ(fn_lBearingAngle(0x3FF, -5), -k_lHalfPi);
    EXPECT_EQ(fn_lBearingAngle(k_lFix, 0), 0);
    EXPECT_NEAR(fn_lBearingAngle(k_lFix, k_lFix), 51472, 400);      // pi/4
    EXPECT_NEAR(fn_lBearingAngle(-k_lFix, k_lFix), -51472, 400);    // folded
    EXPECT_NEAR(fn_lBearingAngle(k_lFix, 3 * k_lFix), 81900, 700);  // atan 3
    EXPECT_EQ(fn_lWrappedIndexDistance(5, 95, 100), 10);
    EXPECT_EQ(fn_lWrappedIndexDistance(5, 95, 0), 90);
}

} // namespace
