// tests/race/routes/trajfile_test.cpp — trajectories: the staged tracks,
// drivers that skip a trajectory, branches to what was and was not kept,
// links to main trajectory 0, damaged counts and indices, a missing file;
// the race's load by its drivers and direction, the first-point table.
#include "loaders_fixture.h"

#include "byteio.h"
#include "drivers.h"
#include "fixture_tree.h"
#include "gamememory.h"
#include "options.h"
#include "race_writer.h"
#include "routes.h"
#include "track_generator.h"
#include "trajfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Each test loads trajectory files into the global route tables and compares them with the specs
// the files were written from. LoadDrivers sets the picks that fn_bReadTrajBin and
// fn_vLoadTrajectories go by, while fn_bReadTrajectories takes its picks as an argument.
// ExpectRoute checks one loaded slot, and TearDown empties the tables again.
class TrajFileTest : public TrackLoaderTest {
protected:
    void TearDown() override
    {
        // Routes, drivers and game mode are globals that outlive a test, so a pick or reverse bit
        // left here would change what the next test loads.
        fn_vClearRoutes();
        g_a_stPilots = tdstPilotTable{};
        g_stGameMode = {};
        TrackLoaderTest::TearDown();
    }
    // The race's driver records with these route picks A.
    static void LoadDrivers(std::initializer_list<int32_t> a_lPicks)
    {
        // Start from an empty table, so a second call in the same test replaces the earlier picks
        // instead of adding to them.
        g_a_stPilots = tdstPilotTable{};
        // The old count is the index and is then raised: {2, 2, 1} fills records 0 to 2 and leaves
        // the count at 3.
        for (int32_t l : a_lPicks) g_a_stPilots.a_stPilots[g_a_stPilots.ucCount++].lRoutePickA = l;
    }
    static const tdstRaceData& Oval() { return fn_stMadeTrack(false).stRace; }
    // lSlot is the place in the global table, not the number in the spec: a main stands at its own
    // number, the first shortcut at 20. The ASSERTs leave only this helper, so the calling test
    // goes on after a failed count.
    static void ExpectRoute(int32_t lSlot, const tdstRouteSpec& st)
    {
        const tdstRoute& stRoute = g_a_stRoutes[lSlot];
        // Both counts must match before the loops, which index the loaded arrays by the spec's
        // sizes.
        ASSERT_EQ(stRoute.lNbPoints, int32_t(st.a_a_ucPoints.size()));
        ASSERT_EQ(stRoute.lNbBlocks, int32_t(st.a_stBlocks.size()));
        EXPECT_EQ(stRoute.uwLength, st.uwLength);
        for (size_t p = 0; p < st.a_a_ucPoints.size(); ++p) {
            // The spec keeps a point as the raw bytes of the file, so the expected values are read
            // from it by offset: x as signed 32 bits at 0, the distance as unsigned 16 bits at 54.
            EXPECT_EQ(stRoute.p_stPoints[p].stPosition.x, fn_lGetS32(st.a_a_ucPoints[p].data(), 0));
            EXPECT_EQ(stRoute.p_stPoints[p].uwDistance, fn_uwGetU16(st.a_a_ucPoints[p].data(), 54));
        }
        for (size_t b = 0; b < st.a_stBlocks.size(); ++b) {
            const tdstRouteBlock& stBlock = stRoute.p_stBlocks[b];
            const tdstRouteBlockSpec& stSpec = st.a_stBlocks[b];
            EXPECT_EQ(stBlock.p_stFirst, &stRoute.p_stPoints[stSpec.lFirst]);
            // The last point is inclusive: a block starting at point 2 with 2 points ends on point
            // 3.
            EXPECT_EQ(stBlock.p_stLast, &stRoute.p_stPoints[stSpec.lFirst + stSpec.ucNbPoints - 1]);
            // A negative index in the spec means no next block and must load as null; any other
            // index counts within the blocks of the same trajectory.
            EXPECT_EQ(stBlock.p_stNext, stSpec.lNext < 0 ? nullptr : &stRoute.p_stBlocks[stSpec.lNext]);
            // The loaded kind is the spec's class shifted up one bit, so class 3 would read as 6.
            EXPECT_EQ(stBlock.ucKind, uint8_t(stSpec.ucClass << 1));
            EXPECT_EQ(stBlock.lSpeedLimit, stSpec.lSpeedLimit);
        }
    }
};

TEST_F(TrajFileTest, StagedTracksEveryPickedTrajectoryAndTheShortcut)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(std::string(szTrack) + (r ? " reversed" : ""));
            const tdstRaceData& st = fn_stMadeTrack(szTrack[0] == 'H').stRace;
            UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
            ASSERT_TRUE(fn_bReadTrajectories("Data\\Tracks\\x\\", r == 1, {0, 1, 2}));
            EXPECT_TRUE(g_bRoutesLoaded);
            EXPECT_EQ(g_lNbMainRoutes, 3);
            EXPECT_EQ(g_lNbShortcuts, 1);
            // The r picks the direction in the spec as well: 0 holds the forward trajectories, 1
            // the reversed ones.
            for (int32_t t = 0; t < 3; ++t) ExpectRoute(t, st.a_stMains[r][size_t(t)]);
            ExpectRoute(20, st.a_stShortcuts[r][0]);
            // Three entries lead from the mains to the shortcut and three lead back, one for each
            // main.
            EXPECT_EQ(g_ucNbBranchEntries, 6);
            // The way out leaves block 1 of a main for the shortcut's block 0; the way back leaves
            // the shortcut's block 1 for block 3 of each main.
            const tdstBranchEntry* p_stOut = g_a_stRoutes[1].p_stBlocks[1].p_stBranches;
            ASSERT_NE(p_stOut, nullptr);
            EXPECT_EQ(p_stOut->p_stTarget, &g_a_stRoutes[20].p_stBlocks[0]);
            const tdstBranchEntry* p_stBack = g_a_stRoutes[20].p_stBlocks[1].p_stBranches;
            for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(p_stBack[t].p_stTarget, &g_a_stRoutes[t].p_stBlocks[3]);
            // Trajectory 0 is what the links refer to, so its own points link to themselves.
            EXPECT_EQ(g_a_stRoutes[0].p_stPoints[5].uwLink, 5);
            EXPECT_NEAR(g_a_stRoutes[2].p_stPoints[5].uwLink, 5, 1);   // the lane beside it, a point either way
        }
}

TEST_F(TrajFileTest, DriversSkippingTheFirstTrajectoryGetTheOtherTwoExactly)
{
    const tdstRaceData& st = Oval();
    ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile(st.a_stMains[0], st.a_stShortcuts[0])));
    // The picks come in the order 2, 1, yet each trajectory must land in the slot of its own
    // number.
    ASSERT_TRUE(fn_bReadTrajectories("x\\", false, {2, 1}));
    EXPECT_EQ(g_a_stRoutes[0].lNbPoints, 0);
    ExpectRoute(1, st.a_stMains[0][1]);
    ExpectRoute(2, st.a_stMains[0][2]);
    ExpectRoute(20, st.a_stShortcuts[0][0]);
    // The way back to trajectory 0, not loaded, is none; the others stand.
    const tdstBranchEntry* p_stBack = g_a_stRoutes[20].p_stBlocks[1].p_stBranches;
    // The entry for trajectory 0 keeps its place with a null target, so entries 1 and 2 stay at
    // their indices.
    EXPECT_EQ(p_stBack[0].p_stTarget, nullptr);
    EXPECT_EQ(p_stBack[2].p_stTarget, &g_a_stRoutes[2].p_stBlocks[3]);
    // One fewer than the six of a full load: trajectory 0's own way out is gone with it, while the
    // shortcut keeps all three of its entries.
    EXPECT_EQ(g_ucNbBranchEntries, 5);
    // Slot numbers are filled in for the empty slots too, slot 0 among them.
    for (int32_t i = 0; i < k_lMaxRoutes; ++i) EXPECT_EQ(g_a_lRouteNumbers[i], i);
}

TEST_F(TrajFileTest, PointsLinkToTheNearestPointOfTrajectoryZero)
{
    tdstRouteSpec stMain, stOther;
    // Coordinates are 16.16 fixed point, so the three points of trajectory 0 stand at x = 0, 10
    // and 20 on the line y = 0.
    for (int32_t x : {0, 10, 20}) stMain.a_a_ucPoints.push_back(fn_a_ucRoutePoint({x << 16, 0, 0}, {1 << 16, 0, 0}, 0, 0));
    stMain.a_stBlocks.push_back({});
    stMain.a_stBlocks[0].ucNbPoints = 3;
    // The copy brings the block of three points along; the number has to change, and the new list
    // must again hold three points for that block to fit.
    stOther = stMain;
    stOther.lNumber = 1;
    stOther.a_a_ucPoints = {fn_a_ucRoutePoint({14 << 16, 3 << 16, 0}, {}, 0, 0), fn_a_ucRoutePoint({15 << 16, 50 << 16, 0}, {}, 0, 0),
                            fn_a_ucRoutePoint({20000 << 10, 0, 0}, {}, 0, 0)};
    ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile({stMain, stOther}, {})));
    ASSERT_TRUE(fn_bReadTrajectories("x\\", false, {0, 1}));
    EXPECT_EQ(g_a_stRoutes[0].p_stPoints[2].uwLink, 2);
    // The point (14, 3) is max(4, 3) = 4 from the point at x = 10 and max(6, 3) = 6 from the one
    // at x = 20, so it links to index 1.
    EXPECT_EQ(g_a_stRoutes[1].p_stPoints[0].uwLink, 1);   // max(|dx|, |dy|): 4 against 6
    // At y = 50 the y distance outweighs each x distance (15, 5 and 5), so all three tie at 50 and
    // the lowest index wins.
    EXPECT_EQ(g_a_stRoutes[1].p_stPoints[1].uwLink, 0);   // 50 from all three: the first
}

TEST_F(TrajFileTest, DamagedCountsAndIndicesRefuseTheFile)
{
    const tdstRaceData& st = Oval();
    // Each case gets the mains and the shortcuts of a good file and spoils one thing in them.
    struct Case { const char* szWhat; std::function<void(std::vector<tdstRouteSpec>&, std::vector<tdstRouteSpec>&)> fn; };
    const Case a_stCases[] = {
        {"21 mains", [](auto& m, auto&) { m.resize(21, m[0]); }},
        {"11 shortcuts", [](auto&, auto& s) { s.resize(11, s[0]); }},
        {"first point past the points", [](auto& m, auto&) { m[0].a_stBlocks.back().lFirst = int32_t(m[0].a_a_ucPoints.size()); }},
        {"next block past the blocks", [](auto& m, auto&) { m[1].a_stBlocks[0].lNext = int32_t(m[1].a_stBlocks.size()); }},
        {"a block of no points", [](auto&, auto& s) { s[0].a_stBlocks[0].ucNbPoints = 0; }},
        {"search blocks past the blocks", [](auto& m, auto&) { m[2].lSearchBlocks = 1000; }},
        {"256 branches", [](auto& m, auto&) { m[0].a_stBlocks[0].a_stBranches.resize(250); }},
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.szWhat);
        // Copies, so the damage of one case reaches neither the shared track data nor the next
        // case.
        auto a_stMains = st.a_stMains[0];
        auto a_stShortcuts = st.a_stShortcuts[0];
        c.fn(a_stMains, a_stShortcuts);
        ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile(a_stMains, a_stShortcuts)));
        EXPECT_FALSE(fn_bReadTrajectories("x\\", false, {0, 1, 2}));
        // A refused file must leave nothing half loaded: no flag, no points, no branch entries.
        EXPECT_FALSE(g_bRoutesLoaded);
        EXPECT_EQ(g_a_stRoutes[0].lNbPoints, 0);
        EXPECT_EQ(g_ucNbBranchEntries, 0);
    }
    // A branch to a block outside its trajectory is none; the rest loads.
    auto a_stMains = st.a_stMains[0];
    // A branch names a trajectory and then a block in it. Block 9 does not exist in shortcut 20,
    // and unlike the damage above this costs only the one target.
    a_stMains[0].a_stBlocks[1].a_stBranches = {{20, 9, 1}};
    ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile(a_stMains, st.a_stShortcuts[0])));
    ASSERT_TRUE(fn_bReadTrajectories("x\\", false, {0, 1, 2}));
    EXPECT_EQ(g_a_stRoutes[0].p_stBlocks[1].p_stBranches->p_stTarget, nullptr);
    EXPECT_EQ(g_a_stRoutes[1].p_stBlocks[1].p_stBranches->p_stTarget, &g_a_stRoutes[20].p_stBlocks[0]);
}

// A file with every part the reader takes (three mains and a shortcut of
// two blocks each, branches both ways between them), cut at every byte.
TEST_F(TrajFileTest, CutShortAnywhereLoadsNothing)
{
    std::vector<tdstRouteSpec> a_stMains(3), a_stShortcuts(1);
    // The rounds 0 to 2 build the mains and round 3 the shortcut, whose number 0 puts it in slot
    // 20.
    for (size_t r = 0; r < 4; ++r) {
        tdstRouteSpec& stRoute = r < 3 ? a_stMains[r] : a_stShortcuts[0];
        stRoute.lNumber = r < 3 ? int32_t(r) : 0;
        stRoute.uwLength = 4;
        for (int32_t p = 0; p < 4; ++p)
            stRoute.a_a_ucPoints.push_back(fn_a_ucRoutePoint({p << 16, int32_t(r) << 16, 0}, {1 << 16, 0, 0}, 0, uint16_t(p)));
        stRoute.a_stBlocks.resize(2);
        // Two blocks of two points cover the four points exactly: block 0 has points 0 and 1,
        // block 1 has 2 and 3.
        stRoute.a_stBlocks[0].ucNbPoints = stRoute.a_stBlocks[1].ucNbPoints = 2;
        stRoute.a_stBlocks[0].lNext = 1;
        stRoute.a_stBlocks[1].lFirst = 2;
        stRoute.a_stBlocks[1].lPrevious = 0;
    }
    // One way in from main 1 and three ways back, one to block 1 of each main, make the four
    // entries expected below.
    a_stMains[1].a_stBlocks[0].a_stBranches = {{20, 0, 0}};
    a_stShortcuts[0].a_stBlocks[1].a_stBranches = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    const std::vector<uint8_t> a_uc = fn_a_ucTrajectoryFile(a_stMains, a_stShortcuts);
    // Whole, it loads.
    ASSERT_TRUE(Write(k_lTrajectoriesKind, a_uc));
    // The whole file has to load first, or the refusals below could come from a bad file instead
    // of the cut.
    ASSERT_TRUE(fn_bReadTrajectories("x\\", false, {0, 1, 2}));
    ASSERT_EQ(g_ucNbBranchEntries, 4);
    ExpectRoute(1, a_stMains[1]);
    ExpectRoute(20, a_stShortcuts[0]);
    EXPECT_EQ(g_a_stRoutes[1].p_stBlocks[0].p_stBranches->p_stTarget, &g_a_stRoutes[20].p_stBlocks[0]);
    EXPECT_EQ(g_a_stRoutes[20].p_stBlocks[1].p_stBranches[2].p_stTarget, &g_a_stRoutes[2].p_stBlocks[1]);
    // From the empty file up to one that lacks just its last byte. A reader that ignored trailing
    // data would fail at the largest n.
    for (size_t n = 0; n < a_uc.size(); ++n) {
        ASSERT_TRUE(Write(k_lTrajectoriesKind, {a_uc.begin(), a_uc.begin() + long(n)}));
        EXPECT_FALSE(fn_bReadTrajectories("x\\", false, {0, 1, 2})) << n;
        // The whole file set this flag before the loop, so a failed read must also take back an
        // earlier load.
        EXPECT_FALSE(g_bRoutesLoaded);
    }
}

// The race's own reader: the loaded drivers' picks choose the trajectories,
// the game options' reverse bit the file.
TEST_F(TrajFileTest, TheLoadedDriversPicksAndTheReverseBitChooseWhatIsRead)
{
    const tdstRaceData& st = Oval();
    ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile(st.a_stMains[0], st.a_stShortcuts[0])));
    ASSERT_TRUE(Write(k_lTrajectoriesReversedKind, fn_a_ucTrajectoryFile(st.a_stMains[1], st.a_stShortcuts[1])));
    // Two drivers share pick 2, which must load trajectory 2 once and do no harm; nobody picks 0.
    LoadDrivers({2, 2, 1});
    g_a_stPilots.a_stPilots[3].lRoutePickA = 0;      // past the count: not a loaded driver
    ASSERT_TRUE(fn_bReadTrajBin("x\\"));
    EXPECT_EQ(g_a_stRoutes[0].lNbPoints, 0);
    ExpectRoute(1, st.a_stMains[0][1]);
    ExpectRoute(2, st.a_stMains[0][2]);

    LoadDrivers({0, 1});
    g_stGameMode.bReverse = 1;
    EXPECT_TRUE(fn_bReversedTrack());
    ASSERT_TRUE(fn_bReadTrajBin("x\\"));
    ExpectRoute(0, st.a_stMains[1][0]);
    ExpectRoute(1, st.a_stMains[1][1]);
    // The forward read above filled slot 2, so a new read has to empty the slots it does not fill.
    EXPECT_EQ(g_a_stRoutes[2].lNbPoints, 0);
    ExpectRoute(20, st.a_stShortcuts[1][0]);

    // No driver loaded: only the shortcut.
    LoadDrivers({});
    ASSERT_TRUE(fn_bReadTrajBin("x\\"));
    // The read succeeds, yet the flag stays down because it stands for main trajectories. The
    // reverse bit is still set, hence the reversed shortcut.
    EXPECT_FALSE(g_bRoutesLoaded);
    ExpectRoute(20, st.a_stShortcuts[1][0]);
}

// The race initialisation's load on the staged tracks: the first-point
// table of trajectory 0 follows its blocks, and a point index finds its block.
TEST_F(TrajFileTest, LoadTrajectoriesBuildsTheFirstPointTableOfTrajectoryZero)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(std::string(szTrack) + (r ? " reversed" : ""));
            const tdstRouteSpec& stMain = fn_stMadeTrack(szTrack[0] == 'H').stRace.a_stMains[r][0];
            UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
            g_stGameMode.bReverse = r;
            LoadDrivers({0, 1});
            // The load may switch the game memory mode while it works, but must put back the one
            // it found.
            const uint8_t ucMode = fn_ucGetGameMemoryMode();
            fn_vLoadTrajectories(szTrack);
            EXPECT_EQ(fn_ucGetGameMemoryMode(), ucMode);
            ExpectRoute(0, stMain);
            ASSERT_EQ(g_a_uwRouteFirstPoints.size(), stMain.a_stBlocks.size());
            for (size_t b = 0; b < stMain.a_stBlocks.size(); ++b) {
                const int32_t lFirst = stMain.a_stBlocks[b].lFirst;
                EXPECT_EQ(g_a_uwRouteFirstPoints[b], lFirst) << b;
                EXPECT_EQ(fn_lBlockFromPointIndex(lFirst), int32_t(b)) << b;
                // The table holds first points only, so a block's last point must still resolve to
                // that block and not to the next.
                EXPECT_EQ(fn_lBlockFromPointIndex(lFirst + stMain.a_stBlocks[b].ucNbPoints - 1), int32_t(b)) << b;
            }
        }
    // Without trajectory 0 there is no table.
    LoadDrivers({1});
    // The loop above left a filled table; this load has to empty it, or lookups would answer from
    // the earlier track.
    fn_vLoadTrajectories("Oval");
    EXPECT_TRUE(g_a_uwRouteFirstPoints.empty());
    EXPECT_EQ(fn_lBlockFromPointIndex(0), -1);
}

// The search returns the last block whose first point is not above the index. With firsts 0, 4, 9,
// 15, point 8 is in block 1 and point 9 in block 2. An index before the first block gives block 0,
// one past the end gives the last block, and an empty table gives -1.
TEST(RouteBlockSearchTest, PointIndexToBlockOfTrajectoryZero)
{
    struct Case { std::vector<uint16_t> a_uwFirsts; int32_t lPoint, lBlock; };
    const Case a_stCases[] = {
        {{0, 4, 9, 15}, 0, 0},  {{0, 4, 9, 15}, 3, 0},  {{0, 4, 9, 15}, 4, 1},   {{0, 4, 9, 15}, 8, 1},
        {{0, 4, 9, 15}, 9, 2},  {{0, 4, 9, 15}, 14, 2}, {{0, 4, 9, 15}, 15, 3},  {{0, 4, 9, 15}, 900, 3},
        {{2, 4}, 1, 0},         {{2, 4}, 3, 0},         {{7}, 7, 0},             {{7}, 3, 0},
        {{0, 1, 2, 3, 4}, 2, 2}, {{0, 10, 20, 30, 40}, 35, 3}, {{}, 5, -1},
    };
    for (const Case& c : a_stCases) {
        // The table is set directly, so the search is tested without any file.
        g_a_uwRouteFirstPoints = c.a_uwFirsts;
        EXPECT_EQ(fn_lBlockFromPointIndex(c.lPoint), c.lBlock) << c.lPoint << " in " << c.a_uwFirsts.size() << " blocks";
    }
    // This test has no fixture to clean up, so it empties the global table itself.
    fn_vClearRoutes();
    EXPECT_TRUE(g_a_uwRouteFirstPoints.empty());
}

TEST_F(TrajFileTest, MissingFileIsTheOpenError)
{
    // The open error ends the process, so the call runs in a child process and the exit code is
    // checked in place of a return value.
    EXPECT_EXIT(fn_bReadTrajectories("Data\\Tracks\\Oval\\", false, {0}), testing::ExitedWithCode(255), "");
}

} // namespace
