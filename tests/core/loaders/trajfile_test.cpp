// tests/core/loaders/trajfile_test.cpp — trajectories: the staged tracks,
// drivers that skip a trajectory, branches to what was and was not kept,
// links to main trajectory 0, damaged counts and indices, a missing file.
#include "loaders_fixture.h"

#include "byteio.h"
#include "fixture_tree.h"
#include "race_writer.h"
#include "routes.h"
#include "track_generator.h"
#include "trajfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Checks the trajectory reader by comparing what it leaves in the global route slots with the
// specs a file was generated from. A test either points the fixture at a staged track folder or
// builds specs, writes them as a trajectory file and reads that back. The reader fills
// g_a_stRoutes by trajectory number, with the shortcut at slot 20, and resolves block and branch
// indices into pointers between slots. Those slots are process-wide, so they are cleared after
// each test, before the base fixture tears down.
class TrajFileTest : public TrackLoaderTest {
protected:
    void TearDown() override
    {
        fn_vClearRoutes();
        TrackLoaderTest::TearDown();
    }
    static tdstRaceData Oval() { return fn_stGenerateRaceData(fn_stOvalTrack(), fn_stGenerateTrack(fn_stOvalTrack())); }
    // Compares one loaded slot with its spec. The count checks come first because a fatal failure
    // returns from here before the loops could index past the loaded arrays; it leaves only this
    // helper, so the calling test goes on.
    static void ExpectRoute(int32_t lSlot, const tdstRouteSpec& st)
    {
        const tdstRoute& stRoute = g_a_stRoutes[lSlot];
        ASSERT_EQ(stRoute.lNbPoints, int32_t(st.a_a_ucPoints.size()));
        ASSERT_EQ(stRoute.lNbBlocks, int32_t(st.a_stBlocks.size()));
        EXPECT_EQ(stRoute.uwLength, st.uwLength);
        // The expected values are read out of the spec's raw point bytes: x as 32 bits at offset
        // 0, the distance as 16 bits at offset 54.
        for (size_t p = 0; p < st.a_a_ucPoints.size(); ++p) {
            EXPECT_EQ(stRoute.p_stPoints[p].stPosition.x, fn_lGetS32(st.a_a_ucPoints[p].data(), 0));
            EXPECT_EQ(stRoute.p_stPoints[p].uwDistance, fn_uwGetU16(st.a_a_ucPoints[p].data(), 54));
        }
        for (size_t b = 0; b < st.a_stBlocks.size(); ++b) {
            const tdstRouteBlock& stBlock = stRoute.p_stBlocks[b];
            const tdstRouteBlockSpec& stSpec = st.a_stBlocks[b];
            EXPECT_EQ(stBlock.p_stFirst, &stRoute.p_stPoints[stSpec.lFirst]);
            // The last point is inclusive: a block of 3 points from point 4 ends at point 6.
            EXPECT_EQ(stBlock.p_stLast, &stRoute.p_stPoints[stSpec.lFirst + stSpec.ucNbPoints - 1]);
            // A negative next index stands for no following block and must load as null.
            EXPECT_EQ(stBlock.p_stNext, stSpec.lNext < 0 ? nullptr : &stRoute.p_stBlocks[stSpec.lNext]);
            // The class is stored one bit up, so class 3 is expected as kind 6.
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
            const tdstTrackDescription stTrack = szTrack[0] == 'O' ? fn_stOvalTrack() : fn_stHillsTrack();
            const tdstRaceData st = fn_stGenerateRaceData(stTrack, fn_stGenerateTrack(stTrack));
            UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
            // The same path is passed for both tracks; the folder set just above decides which one
            // is read.
            ASSERT_TRUE(fn_bReadTrajectories("Data\\Tracks\\x\\", r == 1, {0, 1, 2}));
            EXPECT_TRUE(g_bRoutesLoaded);
            EXPECT_EQ(g_lNbMainRoutes, 3);
            EXPECT_EQ(g_lNbShortcuts, 1);
            for (int32_t t = 0; t < 3; ++t) ExpectRoute(t, st.a_stMains[r][size_t(t)]);
            ExpectRoute(20, st.a_stShortcuts[r][0]);
            // Six entries: one out of each of the three mains and three back from the shortcut,
            // one per main.
            EXPECT_EQ(g_ucNbBranchEntries, 6);
            const tdstBranchEntry* p_stOut = g_a_stRoutes[1].p_stBlocks[1].p_stBranches;
            ASSERT_NE(p_stOut, nullptr);
            EXPECT_EQ(p_stOut->p_stTarget, &g_a_stRoutes[20].p_stBlocks[0]);
            const tdstBranchEntry* p_stBack = g_a_stRoutes[20].p_stBlocks[1].p_stBranches;
            for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(p_stBack[t].p_stTarget, &g_a_stRoutes[t].p_stBlocks[3]);
            EXPECT_EQ(g_a_stRoutes[0].p_stPoints[5].uwLink, 5);
            EXPECT_EQ(g_a_stRoutes[2].p_stPoints[5].uwLink, 5);   // the lane beside it
        }
}

TEST_F(TrajFileTest, DriversSkippingTheFirstTrajectoryGetTheOtherTwoExactly)
{
    const tdstRaceData st = Oval();
    ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile(st.a_stMains[0], st.a_stShortcuts[0])));
    // The picks are given out of order, yet each trajectory must land in the slot of its own
    // number.
    ASSERT_TRUE(fn_bReadTrajectories("x\\", false, {2, 1}));
    EXPECT_EQ(g_a_stRoutes[0].lNbPoints, 0);
    ExpectRoute(1, st.a_stMains[0][1]);
    ExpectRoute(2, st.a_stMains[0][2]);
    ExpectRoute(20, st.a_stShortcuts[0][0]);
    // The way back to trajectory 0, not loaded, is none; the others stand.
    const tdstBranchEntry* p_stBack = g_a_stRoutes[20].p_stBlocks[1].p_stBranches;
    EXPECT_EQ(p_stBack[0].p_stTarget, nullptr);
    EXPECT_EQ(p_stBack[2].p_stTarget, &g_a_stRoutes[2].p_stBlocks[3]);
    // One fewer than the six of a full load: trajectory 0's own branch is gone, but the shortcut's
    // unresolved way back to it still takes an entry.
    EXPECT_EQ(g_ucNbBranchEntries, 5);
    for (int32_t i = 0; i < k_lMaxRoutes; ++i) EXPECT_EQ(g_a_lRouteNumbers[i], i);
}

TEST_F(TrajFileTest, PointsLinkToTheNearestPointOfTrajectoryZero)
{
    tdstRouteSpec stMain, stOther;
    for (int32_t x : {0, 10, 20}) stMain.a_a_ucPoints.push_back(fn_a_ucRoutePoint({x << 16, 0, 0}, {1 << 16, 0, 0}, 0, 0));
    stMain.a_stBlocks.push_back({});
    stMain.a_stBlocks[0].ucNbPoints = 3;
    // The copy takes the block with it, so the other trajectory also needs exactly three points.
    stOther = stMain;
    stOther.lNumber = 1;
    // Against x = 0, 10 and 20, the first point is 14, 4 and 6 away, so it links to index 1. The
    // third only fills out the block; its link is not checked.
    stOther.a_a_ucPoints = {fn_a_ucRoutePoint({14 << 16, 3 << 16, 0}, {}, 0, 0), fn_a_ucRoutePoint({15 << 16, 50 << 16, 0}, {}, 0, 0),
                            fn_a_ucRoutePoint({20000 << 10, 0, 0}, {}, 0, 0)};
    ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile({stMain, stOther}, {})));
    ASSERT_TRUE(fn_bReadTrajectories("x\\", false, {0, 1}));
    EXPECT_EQ(g_a_stRoutes[0].p_stPoints[2].uwLink, 2);
    EXPECT_EQ(g_a_stRoutes[1].p_stPoints[0].uwLink, 1);   // max(|dx|, |dy|): 4 against 6
    EXPECT_EQ(g_a_stRoutes[1].p_stPoints[1].uwLink, 0);   // 50 from all three: the first
}

TEST_F(TrajFileTest, DamagedCountsAndIndicesRefuseTheFile)
{
    const tdstRaceData st = Oval();
    struct Case { const char* szWhat; std::function<void(std::vector<tdstRouteSpec>&, std::vector<tdstRouteSpec>&)> fn; };
    // Indices are set equal to the count, the first value out of range. In the last case 250
    // branches join the six already there, and 256 no longer fits the 8-bit entry count.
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
        // Fresh copies for each case, so that one case's damage cannot be what refuses the next.
        auto a_stMains = st.a_stMains[0];
        auto a_stShortcuts = st.a_stShortcuts[0];
        c.fn(a_stMains, a_stShortcuts);
        ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile(a_stMains, a_stShortcuts)));
        EXPECT_FALSE(fn_bReadTrajectories("x\\", false, {0, 1, 2}));
        EXPECT_FALSE(g_bRoutesLoaded);
        // Slot 0 must be empty even when the damage sits in a later main or in the shortcut: a
        // refused file leaves no part of itself loaded.
        EXPECT_EQ(g_a_stRoutes[0].lNbPoints, 0);
        EXPECT_EQ(g_ucNbBranchEntries, 0);
    }
    // A branch to a block outside its trajectory is none; the rest loads.
    auto a_stMains = st.a_stMains[0];
    // Slot 20 is loaded but has no block 9. Unlike a bad next-block index, this costs only the
    // branch its target.
    a_stMains[0].a_stBlocks[1].a_stBranches = {{20, 9, 1}};
    ASSERT_TRUE(Write(k_lTrajectoriesKind, fn_a_ucTrajectoryFile(a_stMains, st.a_stShortcuts[0])));
    ASSERT_TRUE(fn_bReadTrajectories("x\\", false, {0, 1, 2}));
    EXPECT_EQ(g_a_stRoutes[0].p_stBlocks[1].p_stBranches->p_stTarget, nullptr);
    EXPECT_EQ(g_a_stRoutes[1].p_stBlocks[1].p_stBranches->p_stTarget, &g_a_stRoutes[20].p_stBlocks[0]);
}

TEST_F(TrajFileTest, CutShortAnywhereLoadsNothing)
{
    const tdstRaceData st = Oval();
    const std::vector<uint8_t> a_uc = fn_a_ucTrajectoryFile(st.a_stMains[0], st.a_stShortcuts[0]);
    // Cuts at 0, 37, 74 and so on, starting with an empty file and stopping short of the full
    // length, so every read must fail.
    for (size_t n = 0; n < a_uc.size(); n += 37) {
        ASSERT_TRUE(Write(k_lTrajectoriesKind, {a_uc.begin(), a_uc.begin() + long(n)}));
        EXPECT_FALSE(fn_bReadTrajectories("x\\", false, {0, 1, 2})) << n;
        EXPECT_FALSE(g_bRoutesLoaded);
    }
}

TEST_F(TrajFileTest, MissingFileIsTheOpenError)
{
    // A missing file ends the process instead of returning false as a damaged one does, so the
    // call runs in a child process whose exit code is checked.
    EXPECT_EXIT(fn_bReadTrajectories("Data\\Tracks\\Oval\\", false, {0}), testing::ExitedWithCode(255), "");
}

} // namespace
