// tests/race/car/boxoverlap_test.cpp — points, corners, rectangles and boxes
// against each other.
#include "boxoverlap.h"

#include "fixed_one.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int32_t k_lHalf = k_lOne / 2;

// Lengths and normalisation read the square-root tables.
class BoxOverlapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fn_vBuildFixedTables(); }
};

Prisme fn_stBox(int32_t hx, int32_t hy, int32_t hz, int32_t cx = 0, int32_t cy = 0, int32_t cz = 0)
{
    return {hx, hy, hz, Norme({hx, hy, hz}), cx, cy, cz};
}

} // namespace

TEST_F(BoxOverlapTest, PointInRectangleHasAHundredthOfMargin)
{
    struct Case {
        int32_t x, y;
        int32_t bExpected;
    };
    constexpr int32_t hx = 2 * k_lOne, hy = k_lOne;
    constexpr Case k_aCases[] = {
        {hx + 654, 0, 1},  {hx + 655, 0, 0},  {-(hx + 654), 0, 1}, {-(hx + 655), 0, 0},
        {0, hy + 654, 1},  {0, hy + 655, 0},  {0, -(hy + 655), 0}, {0, 0, 1},
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_bPointInRectXY(c.x, c.y, 12345, hx, hy), c.bExpected) << c.x << "," << c.y;
}

TEST_F(BoxOverlapTest, CornerClassificationAndPushOuts)
{
    struct Case {
        int32_t x, y, rx, ry;
        uint16_t uwOut;
        int32_t dx, dy, bResult;
    };
    constexpr int32_t h = k_lOne;
    constexpr Case k_aCases[] = {
        // x exactly hx is inside; the corner's own rectangle lies to the right.
        {h, 0, 3 * h, 0, 0, 0, h, 0},
        {h, k_lHalf, 3 * h, 2 * h, 0, 0, k_lHalf - h, 0},
        {k_lHalf, k_lHalf, 3 * h, 3 * h, 0, k_lHalf - h, k_lHalf - h, 1},
        {k_lHalf, k_lHalf, -3 * h, -3 * h, 0, k_lHalf + h, k_lHalf + h, 1},
        // At -hx with its rectangle's centre to the left of it: no x push-out.
        {-h, k_lHalf, -2 * h, 0, 0, 0, k_lHalf + h, 0},
        {2 * h, 0, 0, 0, k_uwOutRight, 0, h, 0},
        {-2 * h, 2 * h, 0, 0, k_uwOutLeft | k_uwOutAbove, 0, 0, 0},
        {2 * h, -2 * h, 0, 0, k_uwOutRight | k_uwOutBelow, 0, 0, 0},
    };
    for (const Case& c : k_aCases) {
        int32_t dx = 7, dy = 7;
        uint16_t uwOut = 99;
        EXPECT_EQ(fn_bClassifyCornerInRect(c.x, c.y, c.rx, c.ry, h, h, dx, dy, uwOut), c.bResult);
        EXPECT_EQ(uwOut, c.uwOut);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
}

TEST_F(BoxOverlapTest, RectanglesCrossingLikeAPlusSignUseTheirExtents)
{
    // B lies across A with its x axis backwards: K0 left of A, K2 right of it,
    // no corner of either inside the other.
    int32_t dx = 1, dy = 1, px = 1, py = 1;
    const int32_t x = k_lOne / 5, y = k_lOne / 10;
    ASSERT_EQ(fn_bOverlapOrientedRects(x, y, 2 * k_lOne, k_lHalf, -k_lOne, 0, k_lHalf, 2 * k_lOne, dx, dy, px, py), 1);
    EXPECT_EQ(px, x >> 1);
    EXPECT_EQ(py, y >> 1);
    EXPECT_EQ(dx, -(2 * k_lOne + k_lHalf - x));
    EXPECT_EQ(dy, -(k_lHalf + 2 * k_lOne - y));

    // Far apart: rejected early, the outputs cleared.
    EXPECT_EQ(fn_bOverlapOrientedRects(9 * k_lOne, 0, k_lOne, k_lOne, k_lOne, 0, k_lOne, k_lOne, dx, dy, px, py), 0);
    EXPECT_EQ((std::array<int32_t, 4>{dx, dy, px, py}), (std::array<int32_t, 4>{0, 0, 0, 0}));
}

TEST_F(BoxOverlapTest, DiagonalThroughATestCornerIsNoContact)
{
    // A thin B whose diagonal runs at 45 degrees from above-left of A to
    // below it: the test corner is A's bottom-left one.
    constexpr int32_t k_lDiag = 46341;
    int32_t dx = 5, dy = 6, px = 7, py = 8;
    EXPECT_EQ(fn_bOverlapOrientedRects(-75536, -55536, 3 * k_lOne, 0, -k_lDiag, k_lDiag, k_lOne, k_lOne, dx, dy, px,
                                       py),
              0);
    // A failing test corner leaves the outputs as they were.
    EXPECT_EQ((std::array<int32_t, 4>{dx, dy, px, py}), (std::array<int32_t, 4>{5, 6, 7, 8}));
    // Moved off the corner so the diagonal separates it from the top-right one.
    EXPECT_EQ(fn_bOverlapOrientedRects(-73536, -55536, 3 * k_lOne, 0, -k_lDiag, k_lDiag, k_lOne, k_lOne, dx, dy, px,
                                       py),
              1);
}

TEST_F(BoxOverlapTest, EqualRectanglePushOutsTakeTheYAxis)
{
    // B's lower-left corner is inside A at (0.5, 0.5) and A's upper-right
    // corner inside B: every push-out is 0.5 along both axes.
    int32_t dx = 9, dy = 9, px = 9, py = 9;
    ASSERT_EQ(fn_bOverlapOrientedRects(3 * k_lHalf, 3 * k_lHalf, k_lOne, k_lOne, k_lOne, 0, k_lOne, k_lOne, dx, dy, px,
                                       py),
              1);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, -k_lHalf);
    EXPECT_EQ(px, 3 * k_lOne / 4);
    EXPECT_EQ(py, 3 * k_lOne / 4);
}

TEST_F(BoxOverlapTest, OverlapByExtentsNeverPullsTogether)
{
    struct Case {
        int32_t x, y, ex, ey, hx, hy, dx, dy;
    };
    constexpr Case k_aCases[] = {
        {k_lOne, -k_lOne, k_lOne, k_lOne, k_lOne, k_lOne, -k_lOne, k_lOne},
        {5 * k_lOne, 0, k_lOne, k_lOne, k_lOne, k_lOne, 0, 2 * k_lOne},   // beyond the extents: 0, not negative
        {-k_lHalf, 3 * k_lOne, k_lOne, k_lOne, k_lOne, k_lOne, 3 * k_lHalf, 0},
    };
    for (const Case& c : k_aCases) {
        int32_t dx, dy, px, py;
        fn_vOverlapByExtents(c.x, c.y, c.ex, c.ey, c.hx, c.hy, dx, dy, px, py);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
        EXPECT_EQ(px, c.x >> 1);
        EXPECT_EQ(py, c.y >> 1);
    }
}

TEST_F(BoxOverlapTest, BoxesMeetingEndOnSeparateAlongTheirAxis)
{
    const Prisme stA = fn_stBox(k_lOne, k_lHalf, k_lHalf);
    const Prisme stB = fn_stBox(k_lOne, 26214, 26214);
    tdstContactSet stSet{};
    const int32_t lDepth =
        fn_lCollideBoxes(stA, k_stIdentityMatrix, {0, 0, 0}, stB, k_stIdentityMatrix, {3 * k_lHalf, 0, 0}, stSet, 0);
    // B's four near corners sit 0.5 inside A's end.
    EXPECT_NEAR(lDepth, k_lHalf, 4);
    EXPECT_EQ(stSet.lCount, 4);
    EXPECT_NEAR(stSet.stSeparation.x, k_lOne, 4);
    EXPECT_NEAR(stSet.stSeparation.y, 0, 4);
    EXPECT_NEAR(stSet.stSeparation.z, 0, 4);
    for (int32_t i = 0; i < stSet.lCount; ++i) EXPECT_NEAR(stSet.a_stPoint[i].x, k_lHalf, 4);

    // Apart: nothing, the set untouched.
    tdstContactSet stUntouched{};
    stUntouched.lCount = 3;
    stUntouched.stSeparation = {1, 2, 3};
    EXPECT_EQ(fn_lCollideBoxes(stA, k_stIdentityMatrix, {0, 0, 0}, stB, k_stIdentityMatrix, {50 * k_lOne, 0, 0},
                               stUntouched, 0),
              0);
    EXPECT_EQ(fn_lCollideBoxes(stA, k_stIdentityMatrix, {0, 0, 0}, stB, k_stIdentityMatrix, {0, 0, 3 * k_lOne / 2},
                               stUntouched, 0),
              0);
    EXPECT_EQ(stUntouched.lCount, 3);
    EXPECT_EQ(stUntouched.stSeparation, (tdstVector3D{1, 2, 3}));
}

TEST_F(BoxOverlapTest, PlanarBoxesIgnoreHeight)
{
    const Prisme stA = fn_stBox(k_lOne, k_lOne, k_lHalf);
    const Prisme stB = fn_stBox(k_lHalf, k_lHalf, k_lHalf);
    tdstContactSet stSet{};
    const tdstVector3D stHigh = {k_lOne, 0, 2 * k_lOne};
    EXPECT_EQ(fn_lCollideBoxes(stA, k_stIdentityMatrix, {0, 0, 0}, stB, k_stIdentityMatrix, stHigh, stSet, 0), 0);
    EXPECT_GT(fn_lCollideBoxes(stA, k_stIdentityMatrix, {0, 0, 0}, stB, k_stIdentityMatrix, stHigh, stSet, 1), 0);
    EXPECT_EQ(stSet.stSeparation.z, 0);
}

TEST_F(BoxOverlapTest, PushOutsThatCancelAreNoContact)
{
    // A small box right in the middle of a big one: its corners push out
    // every way and the sum is zero, which cannot be normalised.
    const Prisme stA = fn_stBox(2 * k_lOne, 2 * k_lOne, 2 * k_lOne);
    const Prisme stB = fn_stBox(k_lHalf, k_lHalf, k_lHalf);
    tdstContactSet stSet{};
    // Two units apart, B's centre lands exactly on A's once the transforms
    // have taken their unit off.
    EXPECT_EQ(fn_lCollideBoxes(stA, k_stIdentityMatrix, {0, 0, 0}, stB, k_stIdentityMatrix, {2, 2, 2}, stSet, 0), 0);
    EXPECT_EQ(stSet.lCount, 8);
    EXPECT_EQ(stSet.stSeparation, (tdstVector3D{0, 0, 0}));
}

TEST_F(BoxOverlapTest, MeanContactPoint)
{
    tdstContactSet stSet{};
    stSet.lCount = 4;
    stSet.a_stPoint[0] = {k_lOne, 0, 0};
    stSet.a_stPoint[1] = {3 * k_lOne, 0, 0};
    stSet.a_stPoint[2] = {2 * k_lOne, 2 * k_lOne, 0};
    stSet.a_stPoint[3] = {2 * k_lOne, 2 * k_lOne, 4 * k_lOne};
    fn_vMeanContactPoint(stSet);
    EXPECT_EQ(stSet.a_stPoint[0], (tdstVector3D{2 * k_lOne, k_lOne, k_lOne}));

    // Three points: 1/3 is truncated to 21845/65536.
    stSet.lCount = 3;
    stSet.a_stPoint[0] = {3 * k_lOne, 0, 0};
    stSet.a_stPoint[1] = {0, 0, 0};
    stSet.a_stPoint[2] = {0, 0, 0};
    fn_vMeanContactPoint(stSet);
    EXPECT_EQ(stSet.a_stPoint[0].x, 65535);

    stSet.lCount = 1;
    stSet.a_stPoint[0] = {5, 6, 7};
    fn_vMeanContactPoint(stSet);
    EXPECT_EQ(stSet.a_stPoint[0], (tdstVector3D{5, 6, 7}));
}

TEST_F(BoxOverlapTest, PointInOrientedRectangle)
{
    struct Case {
        int32_t px, py, c, s;
        int32_t bInside, lDistance;
    };
    constexpr Case k_aCases[] = {
        {k_lHalf, 0, k_lOne, 0, 1, k_lOne + k_lHalf},
        {0, k_lHalf, 0, k_lOne, 1, k_lOne + k_lHalf},     // turned a quarter: x along world y
        {0, 3 * k_lHalf, k_lOne, 0, 0, 0},
        {3 * k_lOne, 0, k_lOne, 0, 0, 0},
    };
    for (const Case& c : k_aCases) {
        int32_t lDistance = 0;
        EXPECT_EQ(fn_bPointInOrientedRect(c.px, c.py, 0, 0, c.c, c.s, k_lOne, k_lOne, lDistance), c.bInside);
        if (c.bInside) {
            EXPECT_EQ(lDistance, c.lDistance);
        }
    }
}
