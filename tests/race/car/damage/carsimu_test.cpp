// A remote car's prediction: received samples taken once and checked
// against the loaded routes, old states stepped along the route and young
// ones extrapolated, the time factor's cases and cap, the look-ahead cap
// and the steering target's choice.
#include "carsimu.h"

#include "aidriver.h"
#include "car.h"
#include "object3d.h"
#include "sector.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "racestart.h"
#include "startgrid.h"
#include "netcar.h"
#include "netgame.h"
#include "fixmath.h"
#include "routehelpers.h"
#include "simplifiedmotion.h"
#include "timing.h"

#include "fixed_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Route 0: 100 points one unit apart along +x in one looping block, the
// distance index falling along the way; participant 1 drives it.
struct SimuRoute : ::testing::Test {
    std::vector<tdstRoutePoint> a_stPoints;
    tdstRouteBlock stBlock{};
    tdstJoueur stSavedPlayer = g_a_stJoueurs[1];
    tdstCarSimuParams stSavedParams = g_stCarSimuParams;
    tdstCar& C = g_a_stCars.a_stCar[1];
    tdstJoueur& J = g_a_stJoueurs[1];
    tdstCarSimu& S = g_a_stCarSimu[1];

    void SetUp() override
    {
        // The network layer started: the prediction reads the car's ring.
        NetGame_ClearSession();
        fn_vBuildFixedTables();
        const int32_t n = 100;
        a_stPoints.assign(size_t(n), tdstRoutePoint{});
        for (int32_t i = 0; i < n; ++i) {
            tdstRoutePoint& p = a_stPoints[size_t(i)];
            p.stPosition = {F(i), 0, 0};
            p.stDirection = {F(1), 0, 0};
            p.uwDistance = uint16_t(n - i);
            p.ucLeftRoad = p.ucRightRoad = 40;
            p.stLeftBorder = {F(i), F(10), 0};
            p.stRightBorder = {F(i), F(-10), 0};
        }
        stBlock = {};
        stBlock.ucNbPoints = uint8_t(n);
        stBlock.p_stFirst = a_stPoints.data();
        stBlock.p_stLast = a_stPoints.data() + n - 1;
        stBlock.p_stNext = stBlock.p_stPrevious = &stBlock;
        stBlock.ucKind = 2 << 1;
        g_a_stRoutes[0] = {1, 1, uint16_t(n), &stBlock, a_stPoints.data(), n};
        g_bRoutesLoaded = true;
        C = tdstCar{};
        C.lCarIndex = 1;
        C.stDynamics.stAxisX = {F(1), 0, 0};
        C.stDynamics.stAxisY = {0, F(1), 0};
        C.stDynamics.stAxisZ = {0, 0, F(1)};
        J = tdstJoueur{};
        J.p_stCar = &C;
        J.lRouteIndex = 0;
        J.stRouteCursor = At(0);
        fn_vInitCarSimu();
        NetCar_RingReset(&g_a_stNetCarRing[1]);
    }
    void TearDown() override
    {
        g_a_stRoutes[0] = {};
        g_bRoutesLoaded = false;
        g_a_stJoueurs[1] = stSavedPlayer;
        g_stCarSimuParams = stSavedParams;
        NetCar_RingReset(&g_a_stNetCarRing[1]);
        fn_vResetCarSimu(&S);
        C = tdstCar{};
    }
    tdstRouteCursor At(int32_t i) { return {&stBlock, a_stPoints.data() + i}; }
    // A state of the car received over the network, heading along x.
    void Feed(uint32_t ulReceive, int32_t lSend, double x, double y, int32_t lPoint, double dSpeed = 10.0,
              int32_t lBlock = 0)
    {
        tdstNetCarSample s{};
        s.lSenderTime = lSend;
        s.lReceiveTime = int32_t(ulReceive);
        s.lX = F(x);
        s.lY = F(y);
        s.lSpeed = F(dSpeed < 0 ? -dSpeed : dSpeed);
        s.lSpeedNegative = dSpeed < 0;
        s.a_lHeadingVector[0] = F(1);
        s.stRouteCursor = {lBlock, lPoint};
        NetCar_RingPush(&g_a_stNetCarRing[1], &s);
        NetCar_FeedCarSimu(1);
    }
};

TEST_F(SimuRoute, SamplesAreTakenOnceAndOnlyWithKnownRoutePoints)
{
    int32_t lRatio = 0;
    EXPECT_EQ(fn_lCarSimuPredict(1, F(1), &lRatio, k_lStep), k_lCarSimuNoState);
    Feed(100, 1000, 5, 0, 5);
    EXPECT_EQ(S.bActive, 1);
    EXPECT_EQ(S.stReceived.stPosition.x, F(5));
    EXPECT_EQ(S.stReceived.stCursor.p_stPoint, &a_stPoints[5]);
    EXPECT_EQ(S.stReceived.lTime, F(1.0));
    EXPECT_EQ(S.ulLastSampleTime, 100u);
    // The same receive time again: ignored.
    Feed(100, 1100, 9, 0, 9);
    EXPECT_EQ(S.stReceived.stPosition.x, F(5));
    // A point or a block the loaded route does not hold: ignored.
    Feed(101, 1100, 9, 0, 100);
    EXPECT_EQ(S.stReceived.stPosition.x, F(5));
    Feed(101, 1100, 9, 0, 9, 10.0, 3);
    EXPECT_EQ(S.stReceived.stPosition.x, F(5));
    EXPECT_EQ(S.ulLastSampleTime, 100u);
    Feed(102, 1100, 9, 0, 9);
    EXPECT_EQ(S.stReceived.stPosition.x, F(9));
    EXPECT_EQ(S.ulLastSampleTime, 102u);
    EXPECT_EQ(fn_lCarSimuPredict(1, F(1.2), &lRatio, k_lStep), k_lCarSimuOk);
    EXPECT_EQ(lRatio, S.lTimeRatio);
}

TEST_F(SimuRoute, YoungStatesAreExtrapolatedOldOnesSteppedAlongTheRoute)
{
    struct Case {
        int32_t lAge;
        bool bStepped;
    } a_stCases[] = {{F(1.0), false}, {F(1.0) + 66, true}};
    for (const Case& c : a_stCases) {
        fn_vResetCarSimu(&S);
        S.p_stJoueur = &J;
        Feed(200 + uint32_t(c.lAge & 0xFF), 0, 10, 0.5, 10);
        ASSERT_EQ(S.bActive, 1);
        int32_t lRatio = 0;
        ASSERT_EQ(fn_lCarSimuPredict(1, S.stReceived.lTime + c.lAge, &lRatio, k_lStep), k_lCarSimuOk);
        const tdstVector3D& P = S.stReceived.stPosition;
        const bool bOnAPoint = P.y == 0 && P.x % F(1) == 0;
        EXPECT_EQ(bOnAPoint, c.bStepped) << c.lAge;
        EXPECT_GT(P.x, F(15)) << c.lAge;   // about 10.0 units a second on
        EXPECT_LT(P.x, F(25)) << c.lAge;
        EXPECT_EQ(S.stReceived.lTime, S.lNow + k_lStep);
    }
}

TEST_F(SimuRoute, TimeFactorCasesAndCap)
{
    const int32_t lStep = F(1);
    g_stCarSimuParams.ucNbDeltaT = 0;
    J.stRouteCursor = At(0);
    S.stReceived.stCursor = At(20);   // a gap of 20
    struct Case {
        double r;
        bool bBehind;
        double dFactor;
    } a_stCases[] = {
        {1.0, true, 1.0},     {1.5, false, 1.3},          {1.05, true, 1.05 * 1.183333}, {1.05, false, 1.05},
        {0.75, true, 0.75},   {0.5, true, 1.0},           {2.0, true, 1.0},              {0.0, false, 1.0},
        {1.9, true, 1.3},
    };
    for (const Case& c : a_stCases) {
        S.lTimeRatio = F(c.r);
        S.bCarBehind = c.bBehind;
        fn_vCarSimuTimeFactor(&S, lStep);
        EXPECT_NEAR(S.lTimeFactor / 65536.0, c.dFactor, 2e-4) << c.r << " " << c.bBehind;
        EXPECT_EQ(S.lAdjustedStep, S.lTimeFactor);
    }
    // The built-in speed-up by route gap.
    struct Gap {
        int32_t G;
        double d;
    } a_stGaps[] = {{5, 1.0}, {6, 1.05}, {15, 1.14}, {20, 1.183333}, {39, 1.341667}, {40, 1.35}};
    for (const Gap& g : a_stGaps) EXPECT_NEAR(fn_dBuiltInSpeedUp(g.G), g.d, 1e-5) << g.G;
    // A DELTA_T table replaces it: gap 3 on the 1..5 segment gives 1.05.
    fn_vParseDeltaTFunctions("1 5 1.0 1.1 5 40 1.1 1.3", &g_stCarSimuParams);
    S.stReceived.stCursor = At(3);
    S.lTimeRatio = F(1.1);
    S.bCarBehind = 1;
    fn_vCarSimuTimeFactor(&S, lStep);
    EXPECT_NEAR(S.lTimeFactor / 65536.0, 1.1 * 1.05, 2e-4);
}

TEST_F(SimuRoute, LookAheadGrowsWithSpeedUpToSixty)
{
    tdstCarSimuState st{};
    st.stCursor = At(0);
    st.lRoute = 0;
    st.stDirection = {F(1), 0, 0};
    struct Case {
        double dSpeed;
        int32_t lPoint;
    } a_stCases[] = {{0.0, 4}, {60.0, 6}, {10000.0, 60}, {-5.0, 4}};
    for (const Case& c : a_stCases) {
        st.lSpeed = F(c.dSpeed);
        tdstRouteCursor K{};
        ASSERT_EQ(fn_lCarSimuLookAhead(&st, &K, k_lStep), k_lCarSimuOk);
        // Kind 2: 2 dt |v| + 4.0, the first point at least that far.
        EXPECT_EQ(K.p_stPoint, &a_stPoints[size_t(c.lPoint)]) << c.dSpeed;
    }
    EXPECT_EQ(fn_lCarSimuLookAhead(nullptr, nullptr, k_lStep), k_lCarSimuMissingArgument);
}

TEST_F(SimuRoute, SteeringTargetIsTheReceivedPositionOnlyWithinReachAndCone)
{
    const tdstCarSimuSteerParams P{F(1), F(0.5), F(0.5), 0};
    const tdstVector3D stOwn{F(1), F(2), 0};
    tdstVector3D stOut{};
    EXPECT_EQ(fn_lCarSimuSteerTarget(1, stOwn, &stOut, P, k_lStep), k_lCarSimuNoState);
    Feed(300, 0, 3, 0, 3);
    // Not asked to steer to the received state: the own target.
    EXPECT_EQ(fn_lCarSimuSteerTarget(1, stOwn, &stOut, P, k_lStep), k_lCarSimuOk);
    EXPECT_EQ(stOut, stOwn);
    S.bSteerToReceived = 1;
    struct Case {
        double x;
        bool bReceived;
    } a_stCases[] = {{3.0, true}, {5.0, false}};   // look-ahead 4.0 at rest on a kind-2 block
    for (const Case& c : a_stCases) {
        S.stReceived.stPosition = {F(c.x), 0, 0};
        fn_vCarSimuMeasureOffsets(&S);
        ASSERT_EQ(fn_lCarSimuSteerTarget(1, stOwn, &stOut, P, k_lStep), k_lCarSimuOk);
        EXPECT_EQ(stOut == S.stReceived.stPosition, c.bReceived) << c.x;
        EXPECT_EQ(S.bChasingOwnTarget, c.bReceived ? 0 : 1) << c.x;
        EXPECT_EQ(S.stLastTarget, stOut);
    }
    // Outside the cone (heading against the car): the own side.
    S.stReceived.stPosition = {F(3), 0, 0};
    S.stReceived.stDirection = {F(-1), 0, 0};
    fn_vCarSimuMeasureOffsets(&S);
    fn_lCarSimuSteerTarget(1, stOwn, &stOut, P, k_lStep);
    EXPECT_EQ(S.bChasingOwnTarget, 1);
    // On a straight block the choice also moves the offset of the point
    // beside the route, by at most 30000 a call; on a curve it leaves it.
    for (const uint8_t ucKind : {uint8_t(2 << 1), uint8_t(0)}) {
        stBlock.ucKind = ucKind;
        S.lLateralOffset = 0;
        const tdstVector3D stChosen = stOut;
        fn_lCarSimuSteerTarget(1, stOwn, &stOut, P, k_lStep);
        EXPECT_EQ(std::abs(S.lLateralOffset), ucKind ? 0 : 30000) << int(ucKind);
        EXPECT_EQ(stOut, stChosen) << "the point is not the target";
    }
    stBlock.ucKind = 2 << 1;
}

TEST_F(SimuRoute, LateralTargetKeepsOneUnitInsideTheNarrowestWidth)
{
    // Half-widths of 10.0 (border points); one point narrows the left to 4.0.
    a_stPoints[12].stLeftBorder = {F(12), F(4), 0};
    const tdstRouteCursor c = At(10);
    struct Case {
        double dOffset;
        double dLimited;
    } a_stCases[] = {{2.0, 2.0}, {6.0, 3.0}, {-12.0, -9.0}, {0.0, 0.0}};
    for (const Case& k : a_stCases) {
        tdstVector3D stOut{};
        EXPECT_EQ(fn_lRouteLateralTarget(0, &c, F(k.dOffset), &stOut, 20), F(k.dLimited)) << k.dOffset;
        EXPECT_EQ(stOut, (tdstVector3D{F(10), F(k.dLimited), 0})) << k.dOffset;
    }
}

TEST_F(SimuRoute, ArrivalAtNetworkTimeZeroGivesARatioOfOne)
{
    // A received state at time 0 standing so close to its next point that
    // its arrival there rounds to time 0.
    S.p_stJoueur = &J;
    S.stReceived.stCursor = At(10);
    S.stReceived.lRoute = 0;
    S.stReceived.stPosition = a_stPoints[11].stPosition;
    S.stReceived.lSpeed = INT32_MAX;
    S.stReceived.lTime = 0;
    S.lNow = F(5);
    J.stRouteCursor = At(10);
    C.stDynamics.lSpeed = F(10);
    tdstCarSimuState M{};
    ASSERT_EQ(fn_lProjectReceivedToMeeting(0, &J.stRouteCursor, &S.stReceived, &M), k_lCarSimuOk);
    ASSERT_EQ(M.lTime, 0);
    EXPECT_EQ(fn_lCarSimuTimeRatio(&S), F(1));
    // Too slow to arrive: no arrival time.
    S.stReceived.lSpeed = F(0.49);
    fn_lProjectReceivedToMeeting(0, &J.stRouteCursor, &S.stReceived, &M);
    EXPECT_EQ(M.lTime, 0x7FFFFFFF);
    EXPECT_EQ(fn_lProjectFromState(&S.stReceived, &S.stReceived, &M), k_lCarSimuOk);
    EXPECT_EQ(fn_lProjectFromState(nullptr, &S.stReceived, &M), k_lCarSimuMissingArgument);
}

TEST_F(SimuRoute, ShortcutsAreTakenNearTheirEntryAndLeftByTheMainRoutesExit)
{
    // Shortcut 20: four points from (10, 3) along +x; the main route's
    // block 0 leads back through its exit list.
    std::vector<tdstRoutePoint> a_stShort(4);
    for (int i = 0; i < 4; ++i) {
        a_stShort[size_t(i)].stPosition = {F(10 + i), F(3), 0};
        a_stShort[size_t(i)].stDirection = {F(1), 0, 0};
        a_stShort[size_t(i)].uwDistance = uint16_t(4 - i);
    }
    tdstRouteBlock stShortBlock{};
    stShortBlock.ucNbPoints = 4;
    stShortBlock.p_stFirst = a_stShort.data();
    stShortBlock.p_stLast = a_stShort.data() + 3;
    stShortBlock.p_stNext = stShortBlock.p_stPrevious = &stShortBlock;
    g_a_stRoutes[20] = {1, 1, 4, &stShortBlock, a_stShort.data(), 4};
    g_lNbShortcuts = 1;
    tdstAIDriver stAI{};
    J.p_stAIDriver = &stAI;
    J.ulFlags = k_ulParticipantAI;
    C.stDynamics.stPosition = {F(9), F(3), 0};
    S.stReceived.stPosition = {F(20), F(3), 0};
    struct Case {
        int32_t lTake;
        uint16_t uwFlags;
        bool bTaken;
    } a_stCases[] = {
        {0, uint16_t(20 << 3), false},            // the decision is off
        {1, uint16_t(5 << 3), false},             // last seen on a main route
        {1, uint16_t(20 << 3), true},
    };
    for (const Case& c : a_stCases) {
        g_stCarSimuParams.lTakeShortcut = c.lTake;
        S.uwFlags = c.uwFlags;
        J.lRouteIndex = 0;
        J.stRouteCursor = At(9);
        // The shortcut is taken through the twin taking the participant
        // index: it steps the same record.
        EXPECT_EQ(c.bTaken ? fn_bCarSimuShortcutStepByIndex(1) : fn_bCarSimuShortcutStep(&S), c.bTaken)
            << c.lTake << " " << c.uwFlags;
        EXPECT_EQ((S.uwFlags & k_uwSimuOnShortcut) != 0, c.bTaken);
        EXPECT_EQ(J.lRouteIndex, c.bTaken ? 20 : 0);
    }
    EXPECT_FALSE(fn_bCarSimuShortcutStepByIndex(-1));
    EXPECT_FALSE(fn_bCarSimuShortcutStepByIndex(22));
    EXPECT_EQ((S.uwFlags >> 8) & 31, 20);
    // On the shortcut's block with an exit to main route 0: back onto it.
    tdstBranchEntry a_stExit[1] = {{&stBlock, 30, 0}};
    J.stRouteCursor.p_stBlock->p_stBranches = a_stExit;
    EXPECT_FALSE(fn_bCarSimuShortcutStep(&S));
    EXPECT_EQ(S.uwFlags & k_uwSimuOnShortcut, 0);
    EXPECT_EQ(J.lRouteIndex, 0);
    stShortBlock.p_stBranches = nullptr;
    g_a_stRoutes[20] = {};
    g_lNbShortcuts = 0;
    J.p_stAIDriver = nullptr;
}

TEST_F(SimuRoute, LesserRoutinesAnswerAsDescribed)
{
    EXPECT_EQ(fn_lCarSimuUnused(), k_lCarSimuUnused);
    fn_vSetTimeFactorFromFloat(1.25f);
    EXPECT_EQ(g_lCarSimuSharedTimeFactor, F(1.25));
    EXPECT_EQ(fn_lDifferenceLength({F(3), F(4), 0}, {0, 0, 0}), F(5));
    EXPECT_EQ(fn_p_stNearestRouteBlock(0, {F(50), F(2), 0}), &stBlock);
    EXPECT_EQ(fn_p_stNearestRouteBlock(29, {0, 0, 0}), nullptr);
    EXPECT_TRUE(fn_bUnsignedLess(1, 0xFFFFFFFFu));
    EXPECT_TRUE(fn_bUnsignedGreaterEqual(0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_FALSE(fn_bUnsignedGreater(1, 2));
    EXPECT_TRUE(fn_bUnsignedLessEqual(2, 2));
    // A quarter turn in the plan view, in place as into another vector.
    tdstVector3D stTurned{}, stInPlace{F(1), F(2), F(3)};
    fn_vRotate2D(stInPlace, 102944, stTurned);   // pi / 2
    fn_vRotate2DInPlace(stInPlace, 102944);
    EXPECT_EQ(stInPlace.x, stTurned.x);
    EXPECT_EQ(stInPlace.y, stTurned.y);
    EXPECT_NEAR(stInPlace.x, F(2), 2);
    EXPECT_NEAR(stInPlace.y, -F(1), 2);
    EXPECT_EQ(stInPlace.z, F(3));
    // A target 90 degrees off a fast car's motion is turned to within 20.
    C.stDynamics.lSpeed = F(10);
    C.stDynamics.stVelocity = {F(10), 0, 0};
    tdstVector3D stTarget{0, F(10), 0};
    EXPECT_TRUE(fn_lClampTargetToHeading(&J, &stTarget));
    EXPECT_NEAR(std::atan2(double(stTarget.y), double(stTarget.x)) * 180 / 3.14159265, 20.0, 0.5);
    C.stDynamics.lSpeed = F(4);
    stTarget = {0, F(10), 0};
    EXPECT_FALSE(fn_lClampTargetToHeading(&J, &stTarget));
    // The unused lateral point moves the offset by at most 30000 a call.
    S.p_stJoueur = &J;
    S.stReceived.stCursor = At(5);
    S.lLateralOffset = 0;
    const tdstVector3D stPoint = fn_lCarSimuLateralPoint(&S);
    EXPECT_EQ(std::abs(S.lLateralOffset), 30000);
    EXPECT_EQ(stPoint.x, F(5));
}

TEST(RouteObstacle, AWallFaceInTheWayWithinReach)
{
    fn_vBuildFixedTables();
    // One sector whose object is a wall at x = 3.0 facing -x.
    tdstVertex3D a_stV[4] = {{F(3), F(-5), 0}, {F(3), F(5), 0}, {F(3), F(5), F(2)}, {F(3), F(-5), F(2)}};
    tdstQuadrilatere stWall{};
    stWall.stNormal = {F(-1), 0, 0};
    stWall.a_uwVertex[0] = 0, stWall.a_uwVertex[1] = 3, stWall.a_uwVertex[2] = 2, stWall.a_uwVertex[3] = 1;
    tdstObject3D stObject{};
    stObject.p_stVertices = a_stV;
    stObject.wNbVertices = 4;
    stObject.p_stQuads = &stWall;
    stObject.wNbQuads = 1;
    tdstSector stSector{};
    stSector.p_stObject = &stObject;
    stSector.stMin = {F(-10), F(-10), F(-2)};
    stSector.stMax = {F(10), F(10), F(10)};
    tdstSector* p_stSavedSectors = g_a_stSectors;
    const int32_t lSavedCount = g_lNbSectors;
    g_a_stSectors = &stSector;
    g_lNbSectors = 1;
    const tdstVector3D P{0, 0, F(1)};
    struct Case {
        uint32_t ulFlags;
        tdstVector3D u;
        double r;
        bool bWall;
    } a_stCases[] = {
        {0x10, {F(1), 0, 0}, 5.0, true},   {0x80, {F(1), 0, 0}, 5.0, true},
        {0x10, {F(1), 0, 0}, 2.0, false},  // out of reach
        {0x10, {F(-1), 0, 0}, 5.0, false}, // driving away from it
        {0x08, {F(1), 0, 0}, 5.0, false},  // not an obstacle face
    };
    for (const Case& c : a_stCases) {
        stWall.ulFlags = c.ulFlags;
        EXPECT_EQ(fn_bWallBetween(P, c.u, F(c.r)), c.bWall) << std::hex << c.ulFlags << " " << c.r;
    }
    // Outside every sector: nothing in the way.
    stWall.ulFlags = 0x10;
    EXPECT_FALSE(fn_bWallBetween({F(50), 0, 0}, {F(1), 0, 0}, F(5)));
    g_a_stSectors = p_stSavedSectors;
    g_lNbSectors = lSavedCount;
}

TEST_F(SimuRoute, MotionHelpersTurnWeighAndPredict)
{
    tdstCarDynamics& D = C.stDynamics;
    D.lMass = F(1000);
    D.lSpeed = F(20);
    D.fDragCoef = 0.3f, D.fWingDragCoef = 0.1f;
    EXPECT_NEAR(fn_lSimplifiedWeight(D) / 65536.0, 9810.0, 0.5);
    EXPECT_NEAR(fn_lSimplifiedDragForce(D) / 65536.0, -0.4 * 400.0, 0.01);
    EXPECT_NEAR(fn_lSimplifiedLongitudinalForce(D, F(0.01)) / 65536.0, -160.0 - 98.1, 0.1);   // the 0.01 in 16.16 is 655
    D.lSpeed = F(-20);
    EXPECT_NEAR(fn_lSimplifiedLongitudinalForce(D, F(0.01)) / 65536.0, 160.0 + 98.1, 0.1);
    // Yaw: speed / curve x dt; none at 65530; a third of it at a speed of 2.0.
    struct Case {
        double dSpeed;
        int32_t lCurve;
        double dAngle;
    } a_stCases[] = {{10.0, F(0.5), 20.0 * 0.1}, {10.0, -F(0.5), -2.0}, {10.0, 65530, 0.0}, {2.0, F(0.5), 4.0 * 0.1 / 3.0}};
    for (const Case& c : a_stCases) {
        D.stAxisX = {F(1), 0, 0}, D.stAxisY = {0, F(1), 0}, D.stAxisZ = {0, 0, F(1)};
        D.lSpeed = F(c.dSpeed);
        fn_vSimplifiedYawStep(&D, c.lCurve, F(0.1));
        EXPECT_NEAR(std::atan2(double(D.stAxisX.y), double(D.stAxisX.x)), c.dAngle, 2e-3) << c.dSpeed << " " << c.lCurve;
        EXPECT_EQ(D.stAxisZ, (tdstVector3D{0, 0, F(1)}));
    }
    // The route's height between two points, clamped to the segment.
    a_stPoints[11].stPosition.z = F(2);
    EXPECT_EQ(fn_lRouteHeightUnder(At(10), {F(10.5), F(3), 0}), F(1));
    EXPECT_EQ(fn_lRouteHeightUnder(At(10), {F(15), 0, 0}), F(2));
    EXPECT_EQ(fn_lRouteHeightUnder(At(10), {F(5), 0, 0}), 0);
    // A quarter turn about z takes x to y.
    tdstMatrix3D M = k_stIdentityMatrix;
    fn_vRotateFrameAboutAxis(M, {0, 0, F(1)}, 102944);
    EXPECT_NEAR(M.a_stRow[0].y, F(1), 2);
    EXPECT_NEAR(M.a_stRow[0].x, 0, 2);
    // The predictor fills its ring and leaves the car as it was.
    static int32_t s_lCalls;
    s_lCalls = 0;
    J.pfnPhysicsStep = [](tdstJoueur* p, int32_t lStep) {
        ++s_lCalls;
        p->p_stCar->stDynamics.stPosition.x += lStep;
    };
    D.stPosition = {F(3), 0, 0};
    tdstPredictedPose a_stRing[4];
    EXPECT_EQ(fn_lPredictCarPoses(&J, 6, F(1), a_stRing, 4), 4);
    EXPECT_EQ(s_lCalls, 6);
    EXPECT_EQ(a_stRing[1].stPosition.x, F(3 + 6));   // the sixth pose overwrote the second
    EXPECT_EQ(a_stRing[2].stPosition.x, F(3 + 3));
    EXPECT_EQ(D.stPosition.x, F(3));
    J.pfnPhysicsStep = nullptr;
}

} // namespace
