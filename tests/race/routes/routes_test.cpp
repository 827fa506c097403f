// tests/race/routes/routes_test.cpp — walking the trajectories: cursor steps across
// block ends both ways, cursors seated from outside indices, the bounded
// block search, and the track tools' shortcut geometry.
#include "route_fixture.h"
#include "routes.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a cursor, a pair of block and point pointers, moves along trajectories, and how
// shortcuts are tied to the main trajectory. RouteTables fills the global route tables with
// straight lines and clears them when it goes out of scope, so the pointers a test takes from them
// hold only while it lives. The shortcut tests share a fixture with one main line and one
// shortcut, already linked point to point. There, distance indices are derived from the last
// point's link, and the links can then be derived again from those indices.
TEST(RouteCursor, StepsAcrossBlockEndsBothWays)
{
    RouteTables stTables;
    tdstRoute& st = stTables.Line(0, 10, 4, 0, 0, 1, 0, 4, true);   // blocks of 4, 4, 2 in a loop
    tdstRouteCursor stCursor{&st.p_stBlocks[0], &st.p_stPoints[0]};
    std::vector<int32_t> a_lPoints, a_lBlocks;
    for (int i = 0; i < 12; ++i) {
        fn_vStepRouteCursor(&stCursor);
        a_lPoints.push_back(fn_lRoutePointIndex(0, stCursor.p_stPoint));
        a_lBlocks.push_back(fn_lRouteBlockIndex(0, stCursor.p_stBlock));
    }
    EXPECT_EQ(a_lPoints, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));
    // The block changes on the step that leaves its last point: 3 to 4 enters block 1, and 9 to 0
    // follows the loop back to block 0.
    EXPECT_EQ(a_lBlocks, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 2, 2, 0, 0, 0}));
    a_lPoints.clear(), a_lBlocks.clear();
    // The cursor starts from point 2. Going back over a block start must land on the last point of
    // the previous block: 0 to 9, then 8 to 7.
    for (int i = 0; i < 5; ++i) {
        fn_vStepRouteCursorBack(&stCursor);
        a_lPoints.push_back(fn_lRoutePointIndex(0, stCursor.p_stPoint));
        a_lBlocks.push_back(fn_lRouteBlockIndex(0, stCursor.p_stBlock));
    }
    EXPECT_EQ(a_lPoints, (std::vector<int32_t>{1, 0, 9, 8, 7}));
    EXPECT_EQ(a_lBlocks, (std::vector<int32_t>{0, 0, 2, 2, 1}));
}

TEST(RouteCursor, StaysAtTheEndsOfAnOpenRouteAndWithoutAPlace)
{
    RouteTables stTables;
    // Without the loop flag the first block has no previous and the last no next, so a step past
    // either end has nowhere to go.
    tdstRoute& st = stTables.Line(20, 6, 3, 0, 0, 1, 0);
    tdstRouteCursor stCursor{&st.p_stBlocks[1], &st.p_stPoints[5]};
    fn_vStepRouteCursor(&stCursor);
    EXPECT_EQ(stCursor.p_stPoint, &st.p_stPoints[5]);
    EXPECT_EQ(stCursor.p_stBlock, &st.p_stBlocks[1]);
    stCursor = {&st.p_stBlocks[0], &st.p_stPoints[0]};
    fn_vStepRouteCursorBack(&stCursor);
    EXPECT_EQ(stCursor.p_stPoint, &st.p_stPoints[0]);
    tdstRouteCursor stEmpty{};
    fn_vStepRouteCursor(&stEmpty);
    fn_vStepRouteCursorBack(&stEmpty);
    EXPECT_EQ(stEmpty.p_stBlock, nullptr);
    EXPECT_EQ(stEmpty.p_stPoint, nullptr);
    // A null cursor must simply return; there is no state to compare afterwards.
    fn_vStepRouteCursor(nullptr);
}

TEST(RouteCursor, OutsideIndicesOnlySeatOnLoadedPoints)
{
    RouteTables stTables;
    tdstRoute& st = stTables.Line(0, 10, 4, 0, 0, 1, 0);
    // Route 20 stays empty below a loaded 21, so a count taken from the highest number cannot show
    // that 20 has no points.
    stTables.Line(21, 5, 5, 0, 8, 1, 0);
    // The point is counted within its block: block 1, point 3 is 4 + 3 = 7. Block 2 holds just
    // points 8 and 9, so point 2 there is refused although the other blocks have one.
    const struct {
        int32_t lRoute, lBlock, lPoint;
        bool bSeated;
        int32_t lPointIndex;
    } a_stCases[] = {
        {0, 0, 0, true, 0},   {0, 1, 3, true, 7},    {0, 2, 1, true, 9},   {0, 2, 2, false, -1},
        {0, 3, 0, false, -1}, {0, -1, 0, false, -1}, {0, 0, -1, false, -1}, {1, 0, 0, false, -1},
        {20, 0, 0, false, -1}, {21, 0, 4, true, 4},  {30, 0, 0, false, -1}, {-1, 0, 0, false, -1},
    };
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(std::to_string(c.lRoute) + "/" + std::to_string(c.lBlock) + "/" + std::to_string(c.lPoint));
        // Seated on point 1 beforehand, so that a refused call can be seen to leave the cursor as
        // it was.
        tdstRouteCursor stCursor{&st.p_stBlocks[0], &st.p_stPoints[1]};
        EXPECT_EQ(fn_bSetRouteCursor(&stCursor, c.lRoute, c.lBlock, c.lPoint), c.bSeated);
        if (c.bSeated) {
            EXPECT_EQ(fn_lRoutePointIndex(c.lRoute, stCursor.p_stPoint), c.lPointIndex);
            EXPECT_EQ(fn_lRouteBlockIndex(c.lRoute, stCursor.p_stBlock), c.lBlock);
        } else {
            EXPECT_EQ(stCursor.p_stPoint, &st.p_stPoints[1]);   // untouched
        }
    }
    EXPECT_EQ(fn_lRoutePointIndex(21, &st.p_stPoints[0]), -1);   // a point of another trajectory
}

TEST(RouteBlockSearch, BoundedSearchKeepsToItsBlocks)
{
    RouteTables stTables;
    stTables.Line(0, 20, 4, 0, 0, 1, 0);   // first points 0, 4, 8, 12, 16
    // The answer is the last block in the range whose first point is not beyond lPoint: 9 gives
    // block 2, which starts at 8. If even the lowest block starts later, that lowest block is
    // returned (9 in 3..4 gives 3). Bounds outside the route are cut to it, and a range with low
    // above high gives -1.
    const struct {
        int32_t lPoint, lLow, lHigh, lBlock;
    } a_stCases[] = {
        {9, 0, 4, 2}, {8, 0, 4, 2}, {19, 0, 4, 4}, {9, 3, 4, 3}, {9, 0, 1, 1},
        {0, 2, 4, 2}, {9, -5, 99, 2}, {9, 3, 2, -1}, {5, 1, 1, 1},
    };
    for (const auto& c : a_stCases)
        EXPECT_EQ(fn_lBlockFromPointIndexIn(c.lPoint, c.lLow, c.lHigh), c.lBlock)
            << c.lPoint << " in " << c.lLow << ".." << c.lHigh;
    EXPECT_EQ(fn_lBlockFromPointIndex(9), 2);
}

// A straight main trajectory along x and a shortcut 2.0 beside it from
// x = 20 to x = 44.
class ShortcutGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_p_stMain = &m_stTables.Line(0, 30, 5, 0, 0, 1, 0);   // x = 0, 4, .. 116
        m_p_stShortcut = &m_stTables.Line(20, 7, 4, 20, 2, 1, 0);   // x = 20 .. 44
        // Linking compares the two lines, so both must be installed first; the distance test
        // relies on the resulting uwLink values.
        for (int32_t r : {0, 20}) fn_vLinkRoutePoints(r);
        m_p_stEntries = m_stTables.Branches(1);
        // Seven points in blocks of 4 make two blocks; the entry hangs on the second, where the
        // shortcut rejoins the main line.
        m_p_stShortcut->p_stBlocks[1].p_stBranches = m_p_stEntries;
        m_p_stEntries[0] = {nullptr, 0, 0};
        // Boxes are collected as caption, colon, text and answered with OK, so tests can check
        // what was reported.
        w32::fn_vSetMessageBoxHook([this](const w32::tdstMessageBox& st) {
            m_a_szBoxes.push_back(st.szCaption + ": " + st.szText);
            return IDOK;
        });
    }
    // The hook captured this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { w32::fn_vSetMessageBoxHook(nullptr); }

    RouteTables m_stTables;
    tdstRoute* m_p_stMain = nullptr;
    tdstRoute* m_p_stShortcut = nullptr;
    tdstBranchEntry* m_p_stEntries = nullptr;
    std::vector<std::string> m_a_szBoxes;
};

TEST_F(ShortcutGeometry, BranchesAreTheNearestMainPointsBehindAndAhead)
{
    tdstShortcutBranch a_st[k_lMaxMainRoutes];
    fn_vCalculateShortcutBranchPoints(20, a_st);
    // Behind x = 20: x = 16 (point 4, block 0); ahead of x = 44: x = 48
    // (point 12, block 2, third point).
    EXPECT_EQ(a_st[0].p_stOutBlock, &m_p_stMain->p_stBlocks[0]);
    EXPECT_EQ(a_st[0].lOutPoint, 4);
    EXPECT_EQ(a_st[0].p_stInBlock, &m_p_stMain->p_stBlocks[2]);
    EXPECT_EQ(a_st[0].lInPoint, 2);
    // The rejoin place is also written into the shortcut's own branch entry, with the point
    // counted inside the block: 12 - 2 * 5 = 2.
    EXPECT_EQ(m_p_stEntries[0].p_stTarget, &m_p_stMain->p_stBlocks[2]);
    EXPECT_EQ(m_p_stEntries[0].ucPoint, 2);
    EXPECT_TRUE(m_a_szBoxes.empty());
    for (int32_t m = 1; m < k_lMaxMainRoutes; ++m) EXPECT_EQ(a_st[m].p_stOutBlock, nullptr);
}

TEST_F(ShortcutGeometry, AShortcutBeyondTheMainEndsSaysSo)
{
    // Moved past the main trajectory's far end: nothing lies ahead of it.
    for (int32_t i = 0; i < m_p_stShortcut->lNbPoints; ++i) m_p_stShortcut->p_stPoints[i].stPosition.x += 200 * k_lFix;
    tdstShortcutBranch a_st[k_lMaxMainRoutes];
    fn_vCalculateShortcutBranchPoints(20, a_st);
    EXPECT_NE(a_st[0].p_stOutBlock, nullptr);
    EXPECT_EQ(a_st[0].p_stInBlock, nullptr);
    EXPECT_EQ(m_p_stEntries[0].p_stTarget, nullptr);
    // An assertion that stops the test, since the next line indexes the first box.
    ASSERT_EQ(m_a_szBoxes.size(), 1u);
    EXPECT_EQ(m_a_szBoxes[0], "Graphe_t: fn_vCalculateShortcutBranchPoints did not find an inBranch for a shortcut!!");
    fn_vCalculateShortcutBranchPoints(25, a_st);   // not loaded: nothing found, nothing said
    EXPECT_EQ(m_a_szBoxes.size(), 1u);
}

TEST_F(ShortcutGeometry, DistancesCountBackFromTheRejoinAndRelink)
{
    // The shortcut's last point (x = 44) links to main point 11, index 19.
    ASSERT_EQ(m_p_stShortcut->p_stPoints[6].uwLink, 11);
    // The last point takes the index of its linked main point, 30 - 11 = 19, and each point before
    // it adds one, up to 25.
    fn_vRecomputeShortcutDistances(20);
    std::vector<int32_t> a_lDistances, a_lLinks;
    for (int32_t i = 0; i < 7; ++i) a_lDistances.push_back(m_p_stShortcut->p_stPoints[i].uwDistance);
    EXPECT_EQ(a_lDistances, (std::vector<int32_t>{25, 24, 23, 22, 21, 20, 19}));
    // Each point links to the main point with the same index, so 25 gives main point 30 - 25 = 5.
    // The indices must therefore be recomputed before relinking.
    fn_vRelinkShortcutByDistance(20);
    for (int32_t i = 0; i < 7; ++i) a_lLinks.push_back(m_p_stShortcut->p_stPoints[i].uwLink);
    EXPECT_EQ(a_lLinks, (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11}));
    // Near the start line the indices wrap by the main trajectory's length.
    m_p_stShortcut->p_stPoints[6].uwLink = 28;   // index 2
    fn_vRecomputeShortcutDistances(20);
    a_lDistances.clear();
    for (int32_t i = 0; i < 7; ++i) a_lDistances.push_back(m_p_stShortcut->p_stPoints[i].uwDistance);
    EXPECT_EQ(a_lDistances, (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2}));
    m_p_stShortcut->p_stPoints[6].uwLink = 29;   // index 1
    fn_vRecomputeShortcutDistances(20);
    EXPECT_EQ(m_p_stShortcut->p_stPoints[0].uwDistance, 7);
    // Just the length changes, so main point 29 keeps index 1. Counting back from there, 4 is
    // followed by 1, never 0, and six steps end on 3.
    m_p_stMain->uwLength = 4;
    fn_vRecomputeShortcutDistances(20);
    EXPECT_EQ(m_p_stShortcut->p_stPoints[0].uwDistance, 3);   // 1, 2, 3, 4, 1, 2, 3
}

TEST_F(ShortcutGeometry, RebuildRunsOverTheLoadedShortcuts)
{
    // One call must give the same branch target, distances and links as the separate steps tested
    // above.
    fn_vRebuildShortcutGeometry();
    EXPECT_EQ(m_p_stEntries[0].p_stTarget, &m_p_stMain->p_stBlocks[2]);
    EXPECT_EQ(m_p_stShortcut->p_stPoints[0].uwDistance, 25);
    EXPECT_EQ(m_p_stShortcut->p_stPoints[0].uwLink, 5);
}

} // namespace
