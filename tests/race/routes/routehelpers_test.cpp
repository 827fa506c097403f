// Route helpers: order along a lap, look-ahead distances, cursor walks that
// end after a lap, the lateral offset held inside the narrowest half-width.
#include "routehelpers.h"
#include "routewidth.h"

#include "fixmath.h"
#include "timing.h"

#include "fixed_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Route 0: n points in one block that loops onto itself, one unit apart
// along +x, distance index falling along the way.
struct LoopRoute : ::testing::Test {
    std::vector<tdstRoutePoint> a_stPoints;
    tdstRouteBlock stBlock{};
    void Make(int32_t n, uint16_t uwLength)
    {
        a_stPoints.assign(size_t(n), tdstRoutePoint{});
        for (int32_t i = 0; i < n; ++i) {
            a_stPoints[size_t(i)].stPosition = {F(i), 0, 0};
            a_stPoints[size_t(i)].stDirection = {F(1), 0, 0};
            a_stPoints[size_t(i)].uwDistance = uint16_t(uwLength - i * uwLength / n);
            a_stPoints[size_t(i)].ucLeftRoad = 16, a_stPoints[size_t(i)].ucRightRoad = 8;
        }
        stBlock = {};
        stBlock.ucNbPoints = uint8_t(n);
        stBlock.p_stFirst = a_stPoints.data();
        stBlock.p_stLast = a_stPoints.data() + n - 1;
        stBlock.p_stNext = stBlock.p_stPrevious = &stBlock;
        stBlock.ucKind = 2 << 1;
        g_a_stRoutes[0] = {1, 1, uwLength, &stBlock, a_stPoints.data(), n};
        g_bRoutesLoaded = true;
    }
    void TearDown() override
    {
        g_a_stRoutes[0] = {};
        g_bRoutesLoaded = false;
    }
    tdstRouteCursor At(int32_t i) { return {&stBlock, a_stPoints.data() + i}; }
};

TEST_F(LoopRoute, OrderAlongALapOfOneThousand)
{
    Make(4, 1000);
    struct Case {
        uint16_t uwP, uwQ;
        uint16_t uwGapPQ, uwGapQP;
        bool bBefore;
    } a_stCases[] = {{20, 10, 10, 990, true}, {10, 990, 20, 980, true}, {990, 10, 980, 20, false}, {10, 10, 0, 0, false}};
    for (const Case& c : a_stCases) {
        a_stPoints[0].uwDistance = c.uwP;
        a_stPoints[1].uwDistance = c.uwQ;
        EXPECT_EQ(fn_uwRouteIndexGap(0, &a_stPoints[0], &a_stPoints[1]), c.uwGapPQ) << c.uwP << " " << c.uwQ;
        EXPECT_EQ(fn_uwRouteIndexGap(0, &a_stPoints[1], &a_stPoints[0]), c.uwGapQP);
        EXPECT_EQ(fn_bIsRoutePointBefore(0, &a_stPoints[0], &a_stPoints[1]), c.bBefore);
        const tdstRouteCursor a = At(0), b = At(1);
        EXPECT_EQ(fn_bIsRoutePositionBefore(0, &a, &b), c.bBefore);
    }
}

TEST_F(LoopRoute, LookAheadByCurveKind)
{
    Make(4, 1000);
    const int32_t lStep = F(0.5);
    struct Case {
        int32_t lKind;
        bool bOff;
        double d;
    } a_stCases[] = {{0, false, 4 * 5.0 + 12}, {0, true, 4 * 5.0 + 17}, {1, true, 2 * 5.0 + 13}, {2, true, 2 * 5.0 + 4},
                     {3, false, 3 * 5.0 + 2}, {4, false, 0}, {-1, true, 0}};
    for (const Case& c : a_stCases)
        EXPECT_EQ(fn_lCurveLookAheadDistance(c.lKind, F(-10), c.bOff, lStep), F(c.d)) << c.lKind;
    const tdstRouteCursor a = At(0);
    EXPECT_EQ(fn_lCursorLookAheadDistance(&a, F(10), false, lStep), F(2 * 5.0 + 4));
}

TEST_F(LoopRoute, WalksStayOnTheRouteAndEndAfterALap)
{
    Make(4, 1000);
    // A step of 0 keeps the cursor's own point.
    const tdstRouteCursor a = At(1);
    tdstRouteCursor out{};
    EXPECT_EQ(fn_lStepRouteByGap(0, &a, &out, 0, true), 0);
    EXPECT_EQ(out.p_stPoint, a.p_stPoint);
    EXPECT_EQ(fn_lStepRouteByGap(0, nullptr, &out, F(1), true), -1);
    // Every point of the tiny loop lies within 100.0: the walk still ends.
    fn_vRouteCursorAtDistance(&a, {0, 0, 0}, &out, F(100), true);
    EXPECT_NE(out.p_stPoint, nullptr);
    // By distance, every point of this loop is within 3.0: a full lap
    // leaves the cursor where it was.
    tdstRouteCursor c = At(0);
    EXPECT_FALSE(fn_bAdvanceRouteCursor(&c, {F(2.2), 0, 0}, 0));
    EXPECT_EQ(c.p_stPoint, &a_stPoints[0]);
    EXPECT_TRUE(fn_bAdvanceRouteCursor(&c, {F(2.5), 0, 0}, 1));
    EXPECT_EQ(c.p_stPoint, &a_stPoints[2]);
    // Lateral room: 16 and 8 quarter units, the position 1.0 to the left.
    int32_t lLeft = 0, lRight = 0, lOffset = 0;
    fn_vGetRouteLateralRoom(&a, {F(1), F(1), 0}, &lLeft, &lRight, &lOffset);
    EXPECT_EQ(lOffset, F(1));
    EXPECT_EQ(lLeft, F(3));
    EXPECT_EQ(lRight, F(3));
    EXPECT_TRUE(fn_bIsLeftOf2D({F(1), 0, 0}, {0, F(1), 0}));
}

TEST_F(LoopRoute, AdvanceByDistanceMovesOnWhileCloseOrCloser)
{
    Make(8, 1000);
    tdstRouteCursor c = At(0);
    EXPECT_TRUE(fn_bAdvanceRouteCursor(&c, {F(2.2), 0, 0}, 0));
    EXPECT_EQ(c.p_stPoint, &a_stPoints[5]);   // 2.8 away, the next 3.8
    g_bRoutesLoaded = false;
    c = At(0);
    EXPECT_FALSE(fn_bAdvanceRouteCursor(&c, {F(2.2), 0, 0}, 0));
}

// 40 points ten distance units apart: a window of 20 holds the cursor's
// point and the two after it. The road is 5.0 to the left and 4.0 to the
// right, narrowed to 3.0 on the left two points ahead, and to 1.0 five
// points ahead, beyond the window.
TEST_F(LoopRoute, TheLateralTargetStaysInsideTheNarrowestSideAhead)
{
    fn_vBuildFixedTables();   // the half-widths are lengths: square roots
    Make(40, 400);
    for (int32_t i = 0; i < 40; ++i) {
        tdstRoutePoint& p = a_stPoints[size_t(i)];
        p.stLeftBorder = {F(i), F(i == 2 ? 3 : i == 5 ? 1 : 5), 0};
        p.stRightBorder = {F(i), F(-4), 0};
    }
    struct Case {
        const char* szWhat;
        int32_t lOffset;
        uint8_t ucLeftEdge;
        int32_t lHeld;
    };
    const Case a_stCases[] = {
        {"left, beyond the narrow point", F(10), 0, F(3) - F(1) - 60000},
        {"left, beside a hard edge", F(10), 0x10, F(3) - F(1) - 100000},
        {"right, beyond the road", F(-10), 0, -(F(4) - F(1) - 60000)},
        {"inside the road", F(0.5), 0, F(0.5)},
        {"on the route", 0, 0, 0},
    };
    const tdstRouteCursor stUnseated{};
    for (const Case& k : a_stCases) {
        a_stPoints[0].ucLeftEdge = k.ucLeftEdge;
        int32_t lOffset = k.lOffset;
        tdstVector3D stOut{};
        EXPECT_TRUE(fn_bClampedLateralTarget(At(0), At(20), 0, 20, {}, &lOffset, &stOut)) << k.szWhat;
        EXPECT_EQ(lOffset, k.lHeld) << k.szWhat;
        // Beside the look-ahead point, not the route cursor's, on its left.
        EXPECT_EQ(stOut.x, 0) << k.szWhat;
        EXPECT_EQ(stOut.y, k.lHeld) << k.szWhat;
    }
    // Without a look-ahead point the route cursor's serves.
    int32_t lOffset = F(10);
    tdstVector3D stOut{};
    EXPECT_TRUE(fn_bClampedLateralTarget(stUnseated, At(20), 0, 20, {}, &lOffset, &stOut));
    EXPECT_EQ(lOffset, F(5) - F(1) - 60000);
    EXPECT_EQ(stOut.x, F(20));
    // Neither seated: the fallback, and the offset as it was.
    const tdstVector3D stCar = {F(7), F(8), F(9)};
    lOffset = F(10);
    EXPECT_FALSE(fn_bClampedLateralTarget(stUnseated, stUnseated, 0, 20, stCar, &lOffset, &stOut));
    EXPECT_EQ(lOffset, F(10));
    EXPECT_EQ(stOut.x, stCar.x);
    EXPECT_EQ(stOut.y, stCar.y);
    EXPECT_EQ(stOut.z, stCar.z);
}

} // namespace
