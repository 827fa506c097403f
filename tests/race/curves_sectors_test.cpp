// tests/race/curves_sectors_test.cpp — the speed curves' lookups and blends,
// steering toward a point, the steering sectors and the vision cone.
#include "car_fixture.h"
#include "curves.h"
#include "random.h"
#include "sectors.h"

#include <gtest/gtest.h>

#include <array>

#include <string>

namespace {

// Checks the curve, steering and cone functions through the global state they read and write. The
// curve and sector fixtures reset their globals before each test, and the sector tests call SetUp
// again where they need a fresh list partway through. Those tests weight or remove ranges of
// steering angle, then read the list or let fn_lChooseSteer turn it into an angle and a pedal
// command. The cone tests place cars, mark them as neighbours, run the cone for one car and read
// the shared entry list. Quantities written with k_lFix are 16.16 fixed point; steering angles are
// raw and negative to the left.
class SpeedCurves : public ::testing::Test {
protected:
    // Every table empty and the weight 0, as the game starts them.
    static void ClearCurves()
    {
        for (tdstSpeedCurve& st : g_a_stSpeedCurves) st = tdstSpeedCurve{};
        g_lCurveGripWeight = 0;
    }
    void SetUp() override { ClearCurves(); }
    // Clearing afterwards as well keeps the tables filled here from reaching tests outside this
    // fixture.
    void TearDown() override { ClearCurves(); }
    // Each value doubles the one before, so a result shows which segment was read. All five are
    // stored whatever n is; n alone says how many count.
    static tdstSpeedCurve Table(int32_t n) { return {n, {10 * k_lFix, 20 * k_lFix, 40 * k_lFix, 80 * k_lFix, 160 * k_lFix}}; }
};

TEST_F(SpeedCurves, LookupByStepsOfFourWithTheLastSegmentCarriedOn)
{
    // At x 10.0 the step is 2 with fraction 0.5, so four values give halfway from 40 to 80, which
    // is 60. With three values that segment does not exist, and the same fraction is applied to
    // the last one, 20 to 40, giving 30. Fewer than two values form no segment and give -1.
    const struct {
        int32_t n, x, lValue;
    } a_stCases[] = {
        {4, 10 * k_lFix, 60 * k_lFix},    // between values 3 and 4
        {3, 10 * k_lFix, 30 * k_lFix},    // past the end: values 2 and 3 at the fraction
        {4, -10 * k_lFix, 60 * k_lFix},   // |x|
        {5, 0, 10 * k_lFix},
        {5, 4 * k_lFix, 20 * k_lFix},
        {2, 100 * k_lFix, 10 * k_lFix},   // fraction 0 of step 25
        {1, 10 * k_lFix, -1},
        {0, 10 * k_lFix, -1},
    };
    for (const auto& c : a_stCases)
        EXPECT_EQ(fn_lCurveValue(Table(c.n), c.x), c.lValue) << "n " << c.n << " x " << c.x;
}

TEST_F(SpeedCurves, EmptyTablesGiveMinusOneEverywhere)
{
    // The arguments vary in sign and size to show that -1 does not depend on where the lookup
    // falls.
    for (int32_t x : {0, 30 * k_lFix, -30 * k_lFix})
        for (int32_t y : {0, 640 * k_lFix, 9000 * k_lFix}) {
            EXPECT_EQ(fn_lAIBrakeCurve(nullptr, x, y, 0), -1);
            EXPECT_EQ(fn_lAICurveSpeed(x, y, k_lFix / 2), -1);
            EXPECT_EQ(fn_lAISpareCurve(x, y, 0), -1);
            EXPECT_EQ(fn_lAIPairCurve(x, k_lFix), -1);
        }
}

TEST_F(SpeedCurves, BlendByWeightThenByRating)
{
    // Two equal values make a table flat, so the result at x 0 depends only on how the tables are
    // blended.
    g_a_stSpeedCurves[k_lBrakeCurves + 0] = {2, {100 * k_lFix, 100 * k_lFix}};   // P
    g_a_stSpeedCurves[k_lBrakeCurves + 1] = {2, {200 * k_lFix, 200 * k_lFix}};   // Q
    g_a_stSpeedCurves[k_lBrakeCurves + 2] = {2, {10 * k_lFix, 10 * k_lFix}};     // R
    // S empty: -1 inside the blend.
    EXPECT_EQ(fn_lAIBrakeCurve(nullptr, 0, 640 * k_lFix, 0), 10 * k_lFix);         // r, weight 0
    EXPECT_EQ(fn_lAIBrakeCurve(nullptr, 0, 15360 * k_lFix, 0), 100 * k_lFix);      // p
    // The last argument moves from P to Q: half of the way from 100 to 200 is 150.
    EXPECT_EQ(fn_lAIBrakeCurve(nullptr, 0, 15360 * k_lFix, k_lFix / 2), 150 * k_lFix);
    EXPECT_EQ(fn_lAIBrakeCurve(nullptr, 0, 640 * k_lFix, k_lFix), -1);             // r = S
    // 8000 is the midpoint of 640 and 15360, so the result is halfway between R's 10 and P's 100.
    EXPECT_EQ(fn_lAIBrakeCurve(nullptr, 0, 8000 * k_lFix, 0), 55 * k_lFix);        // halfway
}

TEST_F(SpeedCurves, MeasuringRunAndItsPedals)
{
    // Starts in state 1; the two steps that follow carry it through to state 3, where speeds begin
    // to matter.
    tdstCurveMeasure st{1, 0, 0, 0};
    fn_vAIMeasureStep(&st, 0, 0, 1, 5 * k_lFix);
    fn_vAIMeasureStep(&st, 0, 0, 1, 5 * k_lFix);
    EXPECT_EQ(st.ucState, 3);
    fn_vAIMeasureStep(&st, 2 * k_lFix, 40, 1, 5 * k_lFix);   // slow: remembers
    EXPECT_EQ(st.ucState, 3);
    EXPECT_EQ(st.lSpeed, 2 * k_lFix);
    fn_vAIMeasureStep(&st, 9 * k_lFix, 40, 1, 5 * k_lFix);
    EXPECT_EQ(st.ucState, 4);
    fn_vAIMeasureStep(&st, 100, 40, 1, 5 * k_lFix);
    EXPECT_EQ(st.ucState, 5);
    fn_vAIMeasureStep(&st, 100, 40, 1, 5 * k_lFix);
    EXPECT_EQ(st.ucState, 0);
    EXPECT_EQ(st.lCopies, 3);
    // Begins again in state 3 with 9.0 remembered, to reach the other branch: a drop to 8.0 leads
    // to states 6 and 7 instead of 4 and 5.
    st = {3, 9 * k_lFix, 0, 0};
    fn_vAIMeasureStep(&st, 8 * k_lFix, 10, 2, 5 * k_lFix);   // slower, low byte, in gear
    EXPECT_EQ(st.ucState, 6);
    fn_vAIMeasureStep(&st, 0, 10, 2, 5 * k_lFix);
    EXPECT_EQ(st.ucState, 7);
    EXPECT_EQ(fn_ulAIMeasurePedal(1, 0), 0xFFF10u);
    EXPECT_EQ(fn_ulAIMeasurePedal(2, 0), 0xFFF10u);
    EXPECT_EQ(fn_ulAIMeasurePedal(3, 0), 0xFFF00001u);
    // The amount loses its low four bits and keeps the next twelve: 0x12345 becomes 0x1234, then
    // 0x234, which sits above the low byte 0x10.
    EXPECT_EQ(fn_ulAIMeasurePedal(4, 0x12345), 0x23410u);   // amount 0x234
}

TEST(SteerTowardPoint, AnglesLocksAndReverse)
{
    // X is the forward axis and Y points to the left, so a point with positive y needs a negative
    // angle.
    const tdstVector3D O{0, 0, 0}, X{k_lFix, 0, 0}, Y{0, k_lFix, 0};
    const int32_t L = 28595;
    // Inside the lock the angle is the sideways offset over the forward one in 16.16, not its
    // arctangent: 1/10 of 65536 is 6553 once truncated. A point on the wrong side for the
    // direction of travel gets a full lock, because the bare ratio would give a small angle there.
    const struct {
        double x, y;
        bool bReverse;
        int32_t lAngle;
    } a_stCases[] = {
        {10, 1, false, -6553},    // left is negative
        {10, -1, false, 6553},
        {10, 0, false, 0},
        {1, 5, false, -L},        // clamped
        {0, 2, false, -L},        // straight beside: full lock toward it
        {0, -2, false, L},
        {-10, 1, false, -L},      // behind, to the left
        {-10, -1, false, L},      // behind, to the right
        {-10, 0, false, L},       // dead behind: a full lock all the same
        {-10, 30, false, -L},     // behind, far out to the side: no atan folding
        {-10, 1, true, -6553},    // reversing toward a point behind
        {-10, -1, true, 6553},
        {10, 1, true, L},         // ahead while reversing: full lock
    };
    for (const auto& c : a_stCases)
        EXPECT_EQ(fn_lSteerTowardPoint({AICars::Fix(c.x), AICars::Fix(c.y), 0}, O, X, Y, L, c.bReverse), c.lAngle)
            << c.x << ", " << c.y << (c.bReverse ? " reversing" : "");
}

// The sector list is global, while the dynamics belong to the fixture. With speed 0 the reset
// leaves one sector of weight 1.0 from -28595 to 28595, which the tests then cut up.
class SteerSectors : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stDynamics = tdstCarDynamics{};
        m_stDynamics.lSteerLimit = 28595;
        fn_vResetSteerSectors(&m_stDynamics, false);
    }
    // For use after a merge, when neighbours may overlap and only the rise of their bounds still
    // holds. The size is asserted first so that the loop cannot run past the array; a failed
    // assertion leaves just this helper, so callers must check for failure themselves.
    static void ExpectOrdered()
    {
        ASSERT_LE(g_lNbSteerSectors, k_lMaxSteerSectors);
        for (int32_t i = 0; i < g_lNbSteerSectors; ++i) {
            EXPECT_LE(g_a_stSteerSectors[i].lLow, g_a_stSteerSectors[i].lHigh) << i;
            // Merged neighbours overlap; bounds still rise.
            if (i > 0) {
                EXPECT_LE(g_a_stSteerSectors[i - 1].lLow, g_a_stSteerSectors[i].lLow) << i;
                EXPECT_LE(g_a_stSteerSectors[i - 1].lHigh, g_a_stSteerSectors[i].lHigh) << i;
            }
        }
    }
    tdstCarDynamics m_stDynamics;
};

TEST_F(SteerSectors, ResetNarrowsTheWindowBySpeed)
{
    // The narrowing goes by the size of the speed, not its sign: 100.0 in reverse takes 5700 off
    // the limit, and the new limit is also written back to the dynamics.
    m_stDynamics.lSpeed = -100 * k_lFix;
    fn_vResetSteerSectors(&m_stDynamics, true);
    EXPECT_EQ(m_stDynamics.lSteerLimit, 28595 - 5700);
    ASSERT_EQ(g_lNbSteerSectors, 1);
    EXPECT_EQ(g_a_stSteerSectors[0].lLow, -(28595 - 5700));
    EXPECT_EQ(g_a_stSteerSectors[0].lWeight, k_lFix);
    EXPECT_EQ(fn_lCountWeightedSectors(), 0);
}

TEST_F(SteerSectors, AThinFavouredSectorIsChosenAtItsMiddle)
{
    // The last argument is a power of two: 5 multiplies the weight by 32. Bounds inside a sector
    // split it, so one becomes three.
    fn_vWeightSectors(0, 1, 5);
    ASSERT_EQ(g_lNbSteerSectors, 3);
    const tdstSteerSector a_stExpected[] = {{-28595, 0, k_lFix}, {0, 1, 32 * k_lFix}, {1, 28595, k_lFix}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_a_stSteerSectors[i].lLow, a_stExpected[i].lLow) << i;
        EXPECT_EQ(g_a_stSteerSectors[i].lHigh, a_stExpected[i].lHigh) << i;
        EXPECT_EQ(g_a_stSteerSectors[i].lWeight, a_stExpected[i].lWeight) << i;
    }
    EXPECT_EQ(fn_lCountWeightedSectors(), 1);
    AICars stCars;
    tdstJoueur& J = stCars.Car(0, 0, 0);
    J.p_stAIDriver->lNitroSteps = 9;
    int32_t lCommand = 0;
    // The middle of [0, 1] rounds to 0, and the preferred angle 777 gives way to it. A real car is
    // passed because the choice also updates its driver.
    EXPECT_EQ(fn_lChooseSteer(&J, &lCommand, 777), 0);
    EXPECT_EQ(lCommand, 0);
    EXPECT_EQ(J.p_stAIDriver->lLateralHoldCount, 50);
    EXPECT_EQ(J.p_stAIDriver->lNitroSteps, 0);   // weight 6.0 or more
}

TEST_F(SteerSectors, PenalisedEverywhereBrakesAndKeepsThePreferredAngle)
{
    fn_vWeightSectors(28595, -28595, -5);   // bounds in either order
    ASSERT_EQ(g_lNbSteerSectors, 1);
    EXPECT_EQ(g_a_stSteerSectors[0].lWeight, k_lFix / 32);
    int32_t lCommand = 0;
    EXPECT_EQ(fn_lChooseSteer(nullptr, &lCommand, 1234), 1234);
    EXPECT_EQ(lCommand, 0xFFF10);
    // Packing drops the low four bits of 0xFFF10 and keeps twelve, 0xFF1, then puts 0x10 below
    // them.
    EXPECT_EQ(fn_ulPackPedal(lCommand), 0xFF110u);   // a brake amount of 0xFF1
    // Several sectors all below 0.5, or the best below 1.0, brake too.
    SetUp();
    // The weights become 0.25 and 0.5, so even the better half stays below 1.0 and the preferred
    // angle is kept.
    fn_vWeightSectors(-28595, 0, -2);
    fn_vWeightSectors(0, 28595, -1);
    lCommand = 0;
    EXPECT_EQ(fn_lChooseSteer(nullptr, &lCommand, -55), -55);
    EXPECT_EQ(lCommand, 0xFFF10);
}

TEST_F(SteerSectors, RemovalWeightingAndMergeCoverExactlyTheirBounds)
{
    // Leaves [-10000, 28595]. The next weighting splits that in three, and the last call cuts the
    // right-hand piece at 20000 and drops what lies beyond, so the count is three again.
    fn_vRemoveSectors(-28595, -10000);
    fn_vWeightSectors(-100, 100, 1);
    fn_vWeightSectors(5, 5, 3);                  // empty: nothing
    fn_vWeightSectors(20000, 28595, -17);        // below -16: removed
    ASSERT_EQ(g_lNbSteerSectors, 3);
    EXPECT_EQ(g_a_stSteerSectors[0].lLow, -10000);
    EXPECT_EQ(g_a_stSteerSectors[0].lHigh, -100);
    EXPECT_EQ(g_a_stSteerSectors[1].lWeight, 2 * k_lFix);
    EXPECT_EQ(g_a_stSteerSectors[2].lHigh, 20000);
    int32_t lCommand = 0;
    EXPECT_EQ(fn_lChooseSteer(nullptr, &lCommand, 0), 0);   // middle of [-100, 100]
    // Equal neighbours take each other's outer bounds and both stay.
    SetUp();
    fn_vWeightSectors(-10, 10, 2);
    // A power of 0 leaves the weight at 4.0 but still splits at 0, which makes the two equal
    // neighbours the merge needs.
    fn_vWeightSectors(-10, 0, 0);
    ASSERT_EQ(g_lNbSteerSectors, 4);
    fn_vMergeSectors();
    EXPECT_EQ(g_a_stSteerSectors[1].lHigh, 10);
    EXPECT_EQ(g_a_stSteerSectors[2].lLow, -10);
}

TEST_F(SteerSectors, RandomOperationsKeepTheListOrderedAndWithinFifty)
{
    // The fixed seed makes a failing run repeatable.
    uint32_t ulSeed = 12345;
    for (int iRun = 0; iRun < 40; ++iRun) {
        SetUp();
        for (int k = 0; k < 60; ++k) {
            const int32_t a = fn_lRandomStep(&ulSeed) * 2 - 32768, b = fn_lRandomStep(&ulSeed) * 2 - 32768;
            if (fn_lRandomStep(&ulSeed) % 6 == 0)
                fn_vRemoveSectors(a, b);
            else
                fn_vWeightSectors(a, b, fn_lRandomStep(&ulSeed) % 7 - 3);
            ASSERT_LE(g_lNbSteerSectors, k_lMaxSteerSectors);
            for (int32_t i = 0; i < g_lNbSteerSectors; ++i) {
                // Before a merge the rules are stricter than in ExpectOrdered: no sector is empty
                // and none overlaps the next, though removals may leave gaps.
                ASSERT_LT(g_a_stSteerSectors[i].lLow, g_a_stSteerSectors[i].lHigh) << i;
                if (i > 0) {
                    ASSERT_LE(g_a_stSteerSectors[i - 1].lHigh, g_a_stSteerSectors[i].lLow) << i;
                }
            }
        }
        // The choice merges last: equal neighbours overlap, bounds still rise.
        fn_vMergeSectors();
        ExpectOrdered();
        // An assertion that fails in ExpectOrdered does not end this test, so it stops here before
        // later runs repeat the failure.
        if (HasFailure()) return;
    }
    // Sixty thin sectors: the list stops at fifty.
    SetUp();
    // Each range lies inside a plain sector and adds two entries: 1 + 2 x 24 makes 49, so the 25th
    // finds room for only one more.
    for (int32_t k = 0; k < 60; ++k) fn_vWeightSectors(k * 100, k * 100 + 50, 1);
    EXPECT_EQ(g_lNbSteerSectors, k_lMaxSteerSectors);
    ExpectOrdered();
    EXPECT_TRUE(fn_bInsertSectorCopy(0) == false);
}

TEST_F(SteerSectors, ASectorCopyIsInsertedAfterIt)
{
    fn_vWeightSectors(0, 100, 1);
    ASSERT_TRUE(fn_bInsertSectorCopy(1));
    ASSERT_EQ(g_lNbSteerSectors, 4);
    EXPECT_EQ(g_a_stSteerSectors[2].lLow, 0);
    EXPECT_EQ(g_a_stSteerSectors[2].lWeight, 2 * k_lFix);
    // Four sectors have indices 0 to 3, so 4 is one past the end and is refused.
    EXPECT_FALSE(fn_bInsertSectorCopy(4));
}

TEST(SteerAlongCurve, AStraightLineAimsAsThePointAndABendTurnsMore)
{
    const tdstVector3D O{0, 0, 0}, X{k_lFix, 0, 0}, Y{0, k_lFix, 0};
    const auto P = [](double x, double y) { return tdstVector3D{AICars::Fix(x), AICars::Fix(y), 0}; };
    EXPECT_EQ(fn_lSteerAlongCurve(P(5, 0), P(10, 0), P(15, 0), O, X, Y, 28595), 0);
    EXPECT_LT(fn_lSteerAlongCurve(P(5, 0), P(10, 0), P(14, 3), O, X, Y, 28595), 0);   // bending left
    // The sharp bend asks for more than the lock and is held at it.
    EXPECT_EQ(fn_lSteerAlongCurve(P(5, 0), P(10, 8), P(10, 20), O, X, Y, 28595), -28595);
}

class VisionCone : public ::testing::Test {
protected:
    AICars m_stCars;
};

TEST_F(VisionCone, FlagsByWhereTheOtherCarIs)
{
    // Offsets are from the looking car, x forward and y to the left. Flags of 0 mean the other car
    // must not be listed at all.
    const struct {
        double x, y, z;
        uint32_t ulFlags;
    } a_stCases[] = {
        {40, 0, 0, k_ucConeAhead | k_ucConeMiddle},
        {20, 0, 0, k_ucConeAhead | k_ucConeNear},
        {70, 0, 0, k_ucConeAhead},
        {40, 12, 0, k_ucConeAhead},
        {2, 5, 0, k_ucConeLeft | k_ucConeNear},
        {2, -5, 0, k_ucConeRight | k_ucConeNear},
        {-10, 0, 0, k_ucConeBehind | k_ucConeNear},
        {-20, 0, 0, k_ucConeBehind},
        {-20, 20, 0, 0},
        {20, 0, 6, 0},           // 6.0 above: ignored
        {20, 0, -6, 0},
    };
    for (const auto& c : a_stCases) {
        AICars::Clear();
        tdstJoueur& A = m_stCars.Car(0, 100, 100);
        tdstJoueur& B = m_stCars.Car(1, 100 + c.x, 100 + c.y);
        B.p_stCar->stDynamics.stPosition.z = AICars::Fix(c.z);
        // The cone considers cars already marked as neighbours, so this has to come before it.
        AICars::Neighbours(A, 0, B, 1);
        Determine_Cone_Visibilite(&A);
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z));
        if (c.ulFlags == 0) {
            EXPECT_EQ(g_a_stConeEntries[0].p_stPlayer, nullptr);
            continue;
        }
        ASSERT_EQ(g_a_stConeEntries[0].p_stPlayer, &B);
        EXPECT_EQ(g_a_stConeEntries[0].ulFlags, c.ulFlags);
        // A null player ends the list, so this shows that exactly one car was entered.
        EXPECT_EQ(g_a_stConeEntries[1].p_stPlayer, nullptr);
    }
}

TEST_F(VisionCone, ZeroDistanceCountsAsOneAndTheCarAheadLearnsWhoIsBehind)
{
    tdstJoueur& A = m_stCars.Car(0, 100, 100);
    tdstJoueur& B = m_stCars.Car(1, 103, 100);
    // Bit 1 stands for car 1. Setting the mask by hand skips the call that would also fill in the
    // distance.
    A.ulNeighbourMask = 2;   // its distance left 0: taken as 1.0
    Determine_Cone_Visibilite(&A);
    ASSERT_EQ(g_a_stConeEntries[0].p_stPlayer, &B);
    EXPECT_EQ(g_a_stConeEntries[0].lDistance, k_lFix);
    EXPECT_EQ(g_a_stConeEntries[0].lForward, 3 * k_lFix);
    EXPECT_EQ(g_a_stConeEntries[0].ulFlags, uint32_t(k_ucConeAhead | k_ucConeNear));
    // B 12.0 ahead: its cone gives A, the car right behind it, the distance.
    AICars::Place(B, 112, 100.5, 1, 0, 0);
    AICars::Neighbours(A, 0, B, 1);
    Determine_Cone_Visibilite(&A);
    EXPECT_EQ(A.lBehindDistance, 0x7FFFFFFF);
    EXPECT_EQ(B.lBehindDistance, 0x7FFFFFFF);
    Determine_Cone_Visibilite(&B);
    // The straight-line distance would be about 12.0104, just outside the tolerance, so the value
    // expected here is the forward distance.
    EXPECT_NEAR(double(A.lBehindDistance) / k_lFix, 12.0, 0.01);
    EXPECT_EQ(B.lBehindDistance, 0x7FFFFFFF);
    // The entry list is shared and holds the last caller's view, so A's cone must run again after
    // B's before it is read.
    Determine_Cone_Visibilite(&A);
    ASSERT_EQ(g_a_stConeEntries[0].p_stPlayer, &B);
    EXPECT_NEAR(double(g_a_stConeEntries[0].lLateral) / k_lFix, 0.5, 0.01);
}

// A ghost is only drawn: the cone lists no ghost, ahead or beside, and
// the other cars around it as before.
TEST_F(VisionCone, GhostsAreNotSeen)
{
    // At each of these offsets an ordinary car would be listed, as the flag table above shows.
    for (const auto& a_d : {std::array<double, 2>{20, 0}, {2, 5}, {-10, 0}}) {
        AICars::Clear();
        tdstJoueur& A = m_stCars.Car(0, 100, 100);
        tdstJoueur& B = m_stCars.Car(1, 100 + a_d[0], 100 + a_d[1]);
        tdstJoueur& C = m_stCars.Car(2, 140, 100);
        AICars::Neighbours(A, 0, B, 1);
        AICars::Neighbours(A, 0, C, 2);
        // Set after the cars are marked as neighbours, so leaving B out falls to the cone itself.
        // C must then take entry 0, with no gap left for the ghost.
        B.ulFlags = k_ulParticipantGhost;
        Determine_Cone_Visibilite(&A);
        EXPECT_EQ(g_a_stConeEntries[0].p_stPlayer, &C) << a_d[0] << ", " << a_d[1];
        EXPECT_EQ(g_a_stConeEntries[1].p_stPlayer, nullptr);
    }
}

} // namespace
