// Animated objects: playback and wrap, timed events, holds, variants, the
// per-sector visibility and the drawn copies at their composed placement.
#include "anim3d.h"
#include "camera.h"
#include "mesh_fixture.h"
#include "objdisplay.h"
#include "recorder_fixture.h"
#include "sector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Builds a small model and one animation by hand in the global tables, creates objects on it, and
// advances them one at a time with fn_vUpdateAnim3D or together with fn_vUpdateAnims3D. AnimWorld
// puts object i of frame f at (f, i, 0), so a position tells which frame and which object is
// shown. Small callbacks supply the followed sectors and the race mode, and another records the
// event chains that run. The world must stay alive while its objects are used, because the model
// points into its meshes. The sector tests add boxes of their own, and the last test follows a
// drawn copy into the recorded projection.
std::vector<std::pair<tdstEventNode*, tdstAnim3D*>> g_a_stRun;
// Stores the pointers without following them, which is what lets the tests pass the made-up nodes
// from Node().
void fn_vRecordChain(tdstEventNode* p_stChain, tdstAnim3D* p_stAnim)
{
    g_a_stRun.emplace_back(p_stChain, p_stAnim);
}

int32_t g_a_lFollowed[2] = {-1, -1};
int32_t g_lFollowedCount = 1;
int32_t g_lRaceMode = 0;
// Writes both slots whatever the count is, so a case can leave a valid sector in the second slot
// and check that a count of 1 ignores it.
int32_t fn_lFollowed(int32_t* a_l)
{
    a_l[0] = g_a_lFollowed[0];
    a_l[1] = g_a_lFollowed[1];
    return g_lFollowedCount;
}
int32_t fn_lRaceMode() { return g_lRaceMode; }

// Makes distinct addresses, 16 bytes apart, that serve as names only: Node(1) is 0x1010. Nothing
// may dereference them.
tdstEventNode* Node(int i) { return reinterpret_cast<tdstEventNode*>(uintptr_t(0x1000 + 16 * i)); }

// A model of lObjects meshes and one animation of lFrames frames at 10 fps
// whose frame f puts every object at x = f.
struct AnimWorld {
    std::vector<Mesh> a_stMeshes;
    explicit AnimWorld(int32_t lObjects, int32_t lFrames, int32_t lFps = 10)
    {
        // The vector gets its full size before the addresses of its elements are taken; growing it
        // later could move the meshes and leave the model with dead pointers.
        a_stMeshes.resize(size_t(lObjects));
        tdst3DAnimModel& stModel = g_ax_st3DAnimModels[0];
        stModel.pp_stObjects = static_cast<tdstObject3D**>(std::calloc(size_t(lObjects), sizeof(tdstObject3D*)));
        for (int32_t i = 0; i < lObjects; ++i) {
            Mesh& m = a_stMeshes[size_t(i)];
            m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {0, 0, F(1)}};
            m.Tri(0, 1, 2);
            m.Bind(k_lObjectAnimation);
            m.stObject.lRadius = F(1);
            stModel.pp_stObjects[i] = &m.stObject;
        }
        stModel.lNbObjects = lObjects;
        g_lNb3DAnimModels = 1;
        tdstA3D& stA3D = g_a_stA3D[0];
        stA3D.wNbFrames = int16_t(lFrames);
        // The transforms lie frame after frame in one flat table. With 2 objects, frame 3 of
        // object 1 is entry 3 * 2 + 1 = 7 and holds position (3, 1, 0).
        stA3D.p_stTransforms =
            static_cast<tdstA3DTransform*>(std::calloc(size_t(lFrames * lObjects), sizeof(tdstA3DTransform)));
        for (int32_t f = 0; f < lFrames; ++f)
            for (int32_t i = 0; i < lObjects; ++i)
                stA3D.p_stTransforms[f * lObjects + i] = {{F(f), F(i), 0}, k_stIdentityMatrix};
        g_a_st3DAnimations[0] = {&stModel, &stA3D, 2, fn_lAnimFrameDuration(lFps)};
        g_lNb3DAnimations = 1;
    }
    // Resets the placement's orientation but leaves its position as the test set it. The result is
    // used at once, so a test that expects a null object calls fn_p_stNewAnim3D directly.
    tdstAnim3D* New(uint32_t ulFlags, tdstAnimPlacement* p_stPlace = &g_a_stAnimPlacements[0])
    {
        p_stPlace->stOrientation = k_stIdentityMatrix;
        tdstAnim3D* p_st = fn_p_stNewAnim3D(0, p_stPlace, ulFlags);
        // fn_vRestartAllAnims3D brings the flags back from this copy, so it has to be taken before
        // a test changes them.
        p_st->ulInitialFlags = p_st->ulFlags;
        return p_st;
    }
    // Fixed at 10 frames per second, whatever rate the world was built with.
    int32_t Frame() const { return fn_lAnimFrameDuration(10); }
};

class Anim3DTest : public WorldMeshTest {
protected:
    void SetUp() override
    {
        WorldMeshTest::SetUp();
        // The list is global and would otherwise still hold the chains run by an earlier test.
        g_a_stRun.clear();
        fn_vSetTimedEventRunner(fn_vRecordChain);
    }
};

} // namespace

TEST_F(Anim3DTest, PlaybackWrapsWhenLoopingAndStopsOnItsLastFrameOtherwise)
{
    struct Case {
        uint32_t ulFlags;
        int16_t wFrom;
        int32_t lSteps;
        int16_t wShown;
        bool bStopped;
    };
    // Frames run from 0 to 9. A looping object at 8 moved by 5 reaches 13 and shows 3, and 23
    // steps from 0 also show 3; without the loop flag, 8 + 5 stops at 9, while 2 + 3 stays inside
    // and keeps playing.
    for (const Case& c : {Case{k_ulAnimLoop, 8, 5, 3, false}, Case{0, 8, 5, 9, true}, Case{k_ulAnimLoop, 0, 23, 3, false},
                          Case{0, 2, 3, 5, false}}) {
        fn_vResetAnims3D();
        AnimWorld w(1, 10);
        tdstAnim3D* p_st = w.New(c.ulFlags);
        p_st->wCurrentFrame = c.wFrom;
        // The extra half frame must not advance the object; it has to remain in lTime for the next
        // update.
        fn_vUpdateAnim3D(p_st, w.Frame() * c.lSteps + w.Frame() / 2);
        EXPECT_EQ(p_st->wCurrentFrame, c.wShown) << c.wFrom << " + " << c.lSteps;
        EXPECT_EQ(bool(p_st->ulFlags & k_ulAnimStopped), c.bStopped);
        EXPECT_EQ(p_st->p_stCurrent->stPosition.x, F(c.wShown)) << "the shown frame's transforms";
        EXPECT_NEAR(p_st->lTime, w.Frame() / 2, 2) << "the part of a frame carried over";
    }
}

// A sound on an animated object's point follows the point through the
// frames; a disabled or unknown point stands at the object's placement.
TEST_F(Anim3DTest, ASoundPointFollowsItsObjectOrStandsAtThePlacement)
{
    AnimWorld w(2, 10);
    tdstAnimPlacement& stPlace = g_a_stAnimPlacements[0];
    stPlace.stPosition = {F(100), F(200), F(300)};
    tdstAnim3D* p_st = w.New(k_ulAnimLoop);
    p_st->p_stPoints[1].lEnabled = 1;
    // Only point 1 is enabled. Its offset of 2 along z adds to the object's own (3, 1, 0) at frame
    // 3 and to the placement, giving (103, 201, 302).
    p_st->p_stPoints[1].stOffset = {0, 0, F(2)};
    fn_vUpdateAnim3D(p_st, w.Frame() * 3);
    // The look-up takes an index into g_a_stAnims3D, so the pointer is turned into one.
    const int32_t lObject = int32_t(p_st - g_a_stAnims3D);
    struct Case {
        int32_t lObject, lPoint;
        bool bFound;
        tdstVector3D stAt;
    };
    for (const Case& c : {Case{lObject, 1, true, {F(103), F(201), F(302)}},   // frame 3 puts object 1 at (3, 1, 0)
                          Case{lObject, 0, true, {F(100), F(200), F(300)}},   // disabled point
                          Case{lObject, 7, true, {F(100), F(200), F(300)}},   // no such point
                          Case{lObject + 1, 0, false, {}}, Case{-1, 0, false, {}}}) {
        tdstVector3D st{1, 1, 1};
        EXPECT_EQ(fn_bGetAnimatedPointPosition(c.lObject, c.lPoint, &st), c.bFound) << c.lObject << "/" << c.lPoint;
        // The frame's columns are normalised first: a few units of rounding.
        EXPECT_NEAR(st.x, c.stAt.x, 4) << c.lObject << "/" << c.lPoint;
        EXPECT_NEAR(st.y, c.stAt.y, 4);
        EXPECT_NEAR(st.z, c.stAt.z, 4);
    }
}

TEST_F(Anim3DTest, AStillPoseOrAStoppedObjectNeverMoves)
{
    AnimWorld w(1, 10, 0);
    EXPECT_EQ(g_a_st3DAnimations[0].lFrameDuration, 0) << "no frames per second: a still pose";
    tdstAnim3D* p_st = w.New(k_ulAnimLoop);
    // Five seconds on a looping object: a frame duration of 0 has to mean no movement, not an
    // endless run of frames.
    fn_vUpdateAnim3D(p_st, F(5));
    EXPECT_EQ(p_st->wCurrentFrame, 0);
    EXPECT_EQ(fn_lAnimFrameDuration(-3), 0);
    // 65536 / 10 is 6553.6, cut to 6553, so ten frames take slightly less than a second.
    EXPECT_EQ(fn_lAnimFrameDuration(10), 6553);
}

TEST_F(Anim3DTest, TimedEventsRunAfterThePreviousFrameUpToTheCurrentOneAndNotAcrossAWrap)
{
    AnimWorld w(1, 10);
    tdstAnim3D* p_st = w.New(k_ulAnimLoop);
    // The events go in out of order on purpose: the list is kept sorted by frame, and an event on
    // a frame already present goes behind the earlier one.
    fn_vInsertTimedEvent(p_st, 9, Node(3));
    fn_vInsertTimedEvent(p_st, 2, Node(1));
    fn_vInsertTimedEvent(p_st, 2, Node(2));
    fn_vInsertTimedEvent(p_st, -1, Node(4));   // the last frame
    EXPECT_EQ(p_st->lNbEvents, 4);
    // With no update run yet, the cursor stands on the first event.
    ASSERT_EQ(p_st->p_stEventCursor, p_st->p_stEventHead);
    std::vector<int16_t> a_wFrames;
    for (tdstTimedEvent* p_stE = p_st->p_stEventHead; p_stE; p_stE = p_stE->p_stNext) a_wFrames.push_back(p_stE->wFrame);
    EXPECT_EQ(a_wFrames, (std::vector<int16_t>{2, 2, 9, 9}));

    fn_vUpdateAnim3D(p_st, w.Frame() * 3 + 1);   // 0 -> 3: the events run on the next update
    EXPECT_TRUE(g_a_stRun.empty());
    fn_vUpdateAnim3D(p_st, w.Frame() * 5 + 1);   // (0, 3] runs; 3 -> 8
    ASSERT_EQ(g_a_stRun.size(), 2u);
    EXPECT_EQ(g_a_stRun[0].first, Node(1)) << "equal frames in insertion order";
    EXPECT_EQ(g_a_stRun[1].first, Node(2));
    EXPECT_EQ(g_a_stRun[0].second, p_st) << "the chain runs for the object";
    g_a_stRun.clear();
    fn_vUpdateAnim3D(p_st, w.Frame() * 5 + 1);   // (3, 8]: nothing; 8 -> 3 wraps
    EXPECT_EQ(p_st->wCurrentFrame, 3);
    fn_vUpdateAnim3D(p_st, 0);                    // (8, 3] is empty: frame 9 is skipped at the wrap
    EXPECT_TRUE(g_a_stRun.empty());
}

TEST_F(Anim3DTest, AHeldObjectShowsItsSelectedFrameAndNeverAdvancesUntilReleased)
{
    AnimWorld w(2, 10);
    tdstAnim3D* p_st = w.New(k_ulAnimLoop | k_ulAnimHold);
    // p_wIdxFrames maps the playback frame to the stored frame. Entry 4 now selects transform 7,
    // so the frame counter and the shown pose differ.
    p_st->p_wIdxFrames[4] = 7;
    p_st->wCurrentFrame = 4;
    p_st->p_stPoints[1] = {{}, 1, {F(0.5), 0, 0}, 0, {}};
    g_a_stAnimPlacements[0].stPosition = {F(100), 0, 0};
    // The five updates offer fifteen frames of time. None of it may be saved up: after the
    // release, three frames lead from 4 to 7.
    for (int i = 0; i < 5; ++i) fn_vUpdateAnim3D(p_st, w.Frame() * 3);
    EXPECT_EQ(p_st->wCurrentFrame, 4);
    EXPECT_EQ(p_st->p_stCurrent->stPosition.x, F(7)) << "the stored frame the index selects";
    const tdstVector3D stPoint = p_st->p_stPoints[1].stWorld;   // points follow the held pose
    // The placement's 100, the stored frame's 7 and the offset's 0.5 make 107.5; y is 1 because
    // the point belongs to object 1.
    EXPECT_NEAR(stPoint.x, F(107.5), 2);
    EXPECT_NEAR(stPoint.y, F(1), 2);
    EXPECT_NEAR(stPoint.z, 0, 2);
    // A disabled point's world position is set to -1 in raw units on each axis, not to the
    // placement.
    EXPECT_EQ(p_st->p_stPoints[0].stWorld, (tdstVector3D{-1, -1, -1})) << "a disabled point";
    p_st->ulFlags &= ~k_ulAnimHold;
    fn_vUpdateAnim3D(p_st, w.Frame() * 3);
    EXPECT_EQ(p_st->wCurrentFrame, 7);

    // The restart replaces the flags with those given, and so the object is held again, now
    // through the second hold bit.
    fn_vRestartAnim3D(p_st, k_ulAnimHold2);
    EXPECT_EQ(p_st->wCurrentFrame, 0);
    EXPECT_EQ(p_st->p_stCurrent, g_a_stA3D[0].p_stTransforms) << "frame 0 of the file, not through the index";
    fn_vUpdateAnim3D(p_st, w.Frame() * 3);
    EXPECT_EQ(p_st->wCurrentFrame, 0) << "bit 5 holds as bit 1 does";
    fn_vRestartAllAnims3D();
    EXPECT_EQ(p_st->ulFlags, p_st->ulInitialFlags);
}

TEST_F(Anim3DTest, VariantsTurnModelsOffByRaceMode)
{
    // Rows are the variants and columns the modes: variant 0 is off in modes 0 and 1, variant 1 in
    // modes 1 and 3, and variant 2 in none of the five.
    const bool k_a_bOff[3][5] = {{true, true, false, false, false},
                                 {false, true, false, true, false},
                                 {false, false, false, false, false}};
    for (uint8_t v = 0; v < 3; ++v)
        for (int32_t m = 0; m < 5; ++m) EXPECT_EQ(fn_bAnimVariantOff(v, m), k_a_bOff[v][m]) << int(v) << " " << m;
}

TEST_F(Anim3DTest, VisibilityFollowsTheFollowedCarsSectorListsAndTheAlwaysVisibleValue)
{
    AnimWorld w(1, 10);
    tdstAnim3D* p_stA = w.New(k_ulAnimLoop, &g_a_stAnimPlacements[0]);
    tdstAnim3D* p_stB = w.New(k_ulAnimLoop | k_ulAnimRaceMode1, &g_a_stAnimPlacements[1]);
    tdstAnim3D* p_stC = w.New(k_ulAnimLoop, &g_a_stAnimPlacements[2]);
    tdstAnim3D* p_stD = w.New(k_ulAnimStopped, &g_a_stAnimPlacements[3]);
    // C is in no sector list, so this value alone can make it visible.
    g_a_stAnimPlacements[2].lAlwaysVisible = 1;
    ASSERT_TRUE(fn_bAllocSectorAnimLists(3));
    // The lists share one flat array with k_lAnimsPerSector slots for each sector, hence sector *
    // width + slot.
    g_a_p_stSectorAnims[1 * k_lAnimsPerSector + 0] = p_stA;
    g_a_p_stSectorAnims[1 * k_lAnimsPerSector + 1] = p_stD;
    g_a_p_stSectorAnims[2 * k_lAnimsPerSector + 0] = p_stB;
    fn_vSetAnimRaceView(fn_lFollowed, fn_lRaceMode);

    auto fn_lVisible = [&] {
        int32_t l = 0;
        // Compares with the whole mask, so the test still holds if the mask has more than one bit.
        // Each object shifts the result left, which leaves A in the highest bit.
        for (tdstAnim3D* p : {p_stA, p_stB, p_stC, p_stD}) l = l * 2 + ((p->ulFlags & k_ulAnimVisible) == k_ulAnimVisible);
        return l;
    };
    struct Case {
        int32_t lFirst, lSecond, lCount, lRaceMode, lVisible;   // A B C D as bits 3..0
    };
    // C shows in every case. Sector 1 adds A but not D, which is listed there and stopped. Sector
    // 2 adds B when two are followed. In mode 1, A drops out for want of the mode flag while B
    // stays. Sector 7 is beyond the three allocated and adds nothing.
    for (const Case& c : {Case{0, -1, 1, 0, 0b0010}, Case{1, -1, 1, 0, 0b1010}, Case{1, 2, 1, 0, 0b1010},
                          Case{1, 2, 2, 0, 0b1110}, Case{1, 2, 2, 1, 0b0110}, Case{7, -1, 1, 0, 0b0010}}) {
        g_a_lFollowed[0] = c.lFirst, g_a_lFollowed[1] = c.lSecond, g_lFollowedCount = c.lCount;
        g_lRaceMode = c.lRaceMode;
        // A step of 0 refreshes the visibility without moving the animations.
        fn_vUpdateAnims3D(0);
        EXPECT_EQ(fn_lVisible(), c.lVisible) << c.lFirst << " " << c.lSecond << " mode " << c.lRaceMode;
    }
}

TEST_F(Anim3DTest, AnObjectWhoseModelIsOffIsNeitherPlayedNorDrawn)
{
    AnimWorld w(1, 10);
    // The count has to be zero before the object is created, since creation is where its object
    // table is set up or left null.
    g_ax_st3DAnimModels[0].lNbObjects = 0;
    tdstAnim3D* p_st = w.New(k_ulAnimLoop);
    EXPECT_EQ(p_st->pp_stObjects, nullptr);
    // Rules visibility out as the reason why nothing is played or drawn.
    g_a_stAnimPlacements[0].lAlwaysVisible = 1;
    fn_vUpdateAnims3D(w.Frame() * 3);
    EXPECT_EQ(p_st->wCurrentFrame, 0);
    fn_vDisplayAnims3D(nullptr);
    EXPECT_EQ(fn_lAnimCopyCount(), 0);
}

TEST_F(Anim3DTest, TheTableHoldsAtMost192Objects)
{
    AnimWorld w(1, 2);
    // Each object gets a placement of its own, so the placement table must hold as many entries as
    // the object table.
    for (int32_t i = 0; i < k_lMaxAnims3D; ++i) ASSERT_NE(w.New(0, &g_a_stAnimPlacements[i]), nullptr);
    EXPECT_EQ(fn_p_stNewAnim3D(0, &g_a_stAnimPlacements[0], 0), nullptr);
    EXPECT_EQ(fn_p_stNewAnim3D(5, &g_a_stAnimPlacements[0], 0), nullptr) << "an unknown animation";
}

TEST_F(Anim3DTest, RemovingAnObjectClosesTheGapInBothTablesAndTheSectorLists)
{
    AnimWorld w(1, 4);
    tdstAnim3D* a_p_st[4];
    for (int32_t i = 0; i < 4; ++i) {
        a_p_st[i] = w.New(k_ulAnimLoop, &g_a_stAnimPlacements[i]);
        // The extra byte and the position mark each object, 10 with 100 up to 13 with 103, so it
        // can be recognised after the tables have moved.
        a_p_st[i]->ucExtra = uint8_t(10 + i);
        g_a_stAnimPlacements[i].stPosition.x = F(100 + i);
    }
    fn_vInsertTimedEvent(a_p_st[1], 2, Node(1));   // freed with the object (the leak check would see it)
    ASSERT_TRUE(fn_bAllocSectorAnimLists(2));
    tdstAnim3D** a_p_stList = g_a_p_stSectorAnims;
    // Object 1 is listed in both sectors and object 2 behind it in sector 0, so removing 1 has to
    // clear two entries and close a gap.
    a_p_stList[0] = a_p_st[0], a_p_stList[1] = a_p_st[1], a_p_stList[2] = a_p_st[2];
    a_p_stList[k_lAnimsPerSector] = a_p_st[1];

    struct Case {
        int32_t lIndex;
        bool bRemoved;
        std::vector<uint8_t> a_ucLeft;   // the extra bytes of the objects left, in order
    };
    // The cases build on each other. 4 and -1 are refused and change nothing; removing index 1
    // leaves 10, 12, 13; index 2 is then the object marked 13, which leaves 10, 12.
    for (const Case& c : {Case{4, false, {10, 11, 12, 13}}, Case{-1, false, {10, 11, 12, 13}}, Case{1, true, {10, 12, 13}},
                          Case{2, true, {10, 12}}}) {
        EXPECT_EQ(fn_bRemoveAnim3D(c.lIndex), c.bRemoved) << c.lIndex;
        ASSERT_EQ(g_lNbAnims3D, int32_t(c.a_ucLeft.size()));
        for (int32_t i = 0; i < g_lNbAnims3D; ++i) {
            EXPECT_EQ(g_a_stAnims3D[i].ucExtra, c.a_ucLeft[size_t(i)]) << c.lIndex << " " << i;
            // Both tables close up together, and each moved object must point at its placement's
            // new slot. A pointer kept from before a removal may therefore name a different
            // object.
            ASSERT_EQ(g_a_stAnims3D[i].p_stPlacement, &g_a_stAnimPlacements[i]) << "its placement followed it";
            EXPECT_EQ(g_a_stAnimPlacements[i].stPosition.x, F(100 + c.a_ucLeft[size_t(i)] - 10));
        }
        EXPECT_EQ(g_a_stAnims3D[g_lNbAnims3D].pp_stObjects, nullptr) << "the freed end of the table";
    }
    // Sector 0 listed 0, 1, 2: now 0 and the former 2 (index 1); sector 1 only listed 1.
    EXPECT_EQ(a_p_stList[0], &g_a_stAnims3D[0]);
    ASSERT_EQ(a_p_stList[1], &g_a_stAnims3D[1]);
    // The entry follows the object: the one marked 12 moved from slot 2 to slot 1, and its list
    // entry moved up as well.
    EXPECT_EQ(a_p_stList[1]->ucExtra, 12);
    EXPECT_EQ(a_p_stList[2], nullptr);
    EXPECT_EQ(a_p_stList[k_lAnimsPerSector], nullptr);
    EXPECT_EQ(g_a_stAnimPlacements[3].stPosition.x, 0) << "the placement table's end is cleared";
}

namespace {

class Anim3DSectorTest : public Anim3DTest {
protected:
    std::vector<tdstSector> m_a_stSectors;
    // Serves as a one-entry neighbour list leading to sector 1. As a member it outlives the sector
    // that points at it within a test.
    tdstSectorLink m_stLink{nullptr, 1};
    void Box(tdstVector3D stMin, tdstVector3D stMax, uint32_t ulFlags = 0)
    {
        tdstSector st{};
        st.stMin = stMin, st.stMax = stMax, st.ulFlags = ulFlags;
        m_a_stSectors.push_back(st);
    }
    // Hands out the vector's own storage, so it must come after the last Box: another push_back
    // could move the sectors and leave the global pointing at freed memory.
    void Publish()
    {
        g_a_stSectors = m_a_stSectors.data();
        g_lNbSectors = int32_t(m_a_stSectors.size());
    }
};

} // namespace

TEST_F(Anim3DSectorTest, APlacementTakesTheFirstThreeSectorsHoldingItsPosition)
{
    // Six overlapping boxes around the origin, the fifth excluded; one far off.
    for (int i = 0; i < 6; ++i) Box({-F(10), -F(10), -F(10)}, {F(10), F(10), F(10)}, i == 4 ? k_ulSectorExcluded : 0);
    Box({F(50), 0, 0}, {F(60), F(10), F(10)});
    Publish();
    struct Case {
        tdstVector3D stPosition;
        int16_t wFirst;
        int32_t lFound;
        int16_t a_wExpected[3];
    };
    // The sector already in slot 0 is tried first, so 3 comes before 0 and 1. The result counts
    // all matches, five of the six boxes, though three are stored. At (30, 0, 0) the old sector 2
    // does not hold the point and is dropped.
    for (const Case& c : {Case{{0, 0, 0}, 3, 5, {3, 0, 1}}, Case{{0, 0, 0}, -1, 5, {0, 1, 2}},
                          Case{{F(55), F(5), F(5)}, -1, 1, {6, -1, -1}}, Case{{F(30), 0, 0}, 2, 0, {-1, -1, -1}}}) {
        tdstAnimPlacement stPlace{};
        stPlace.stPosition = c.stPosition;
        stPlace.a_wSector[0] = c.wFirst;
        // Stale values in the other slots show that unused ones are really overwritten with -1.
        stPlace.a_wSector[1] = stPlace.a_wSector[2] = 77;
        EXPECT_EQ(fn_lFillAnimPlacementSectors(&stPlace), c.lFound) << c.wFirst;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(stPlace.a_wSector[i], c.a_wExpected[i]) << c.wFirst << " slot " << i;
    }
    EXPECT_EQ(fn_lFillAnimPlacementSectors(nullptr), 0);
}

TEST_F(Anim3DSectorTest, AnObjectPlacedBeforeTheCameraFacesItAndIsAlwaysVisible)
{
    Box({-F(10), -F(10), -F(10)}, {F(10), F(10), F(10)});
    Box({F(10), -F(10), -F(10)}, {F(20), F(10), F(10)});
    Publish();
    AnimWorld w(1, 4);
    tdstAnim3D* p_st = w.New(0);
    struct Case {
        tdstCameraFrame stEye;
        tdstVector3D stAt;
        int16_t wSector;
    };
    // Rows right, up, viewing direction; z is up.
    const tdstMatrix3D stAlongX = {{{0, -FIX_ONE, 0}, {0, 0, FIX_ONE}, {FIX_ONE, 0, 0}}};
    const tdstMatrix3D stAlongY = {{{FIX_ONE, 0, 0}, {0, 0, FIX_ONE}, {0, FIX_ONE, 0}}};
    // The object goes 2 units along the viewing direction. From x = 9 that is 11, across the
    // border into sector 1, so the sector comes from the new position and not from the eye's. The
    // last eye stands outside both boxes and gives -1.
    for (const Case& c : {Case{{{F(9), 0, 0}, stAlongX}, {F(11), 0, 0}, 1}, Case{{{0, F(1), F(3)}, stAlongY}, {0, F(3), F(3)}, 0},
                          Case{{{0, F(30), 0}, stAlongY}, {0, F(32), 0}, -1}}) {
        g_stCurrentCamera.stFrame = c.stEye;
        // The call sets this value, so it is cleared to make each case prove it anew.
        g_a_stAnimPlacements[0].lAlwaysVisible = 0;
        fn_vPlaceAnim3DBeforeCamera(p_st);
        const tdstAnimPlacement& stPlace = g_a_stAnimPlacements[0];
        EXPECT_EQ(stPlace.stPosition, c.stAt);
        EXPECT_EQ(stPlace.a_wSector[0], c.wSector);
        EXPECT_EQ(stPlace.lAlwaysVisible, 1);
        const tdstMatrix3D& stEyeO = c.stEye.stOrientation;
        // Its own viewing axis points back at the eye; up stays up.
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(stPlace.stOrientation.at(2, a), -stEyeO.at(2, a));
            EXPECT_EQ(stPlace.stOrientation.at(1, a), stEyeO.at(1, a));
            EXPECT_EQ(stPlace.stOrientation.at(0, a), -stEyeO.at(0, a)) << "turned, not mirrored";
        }
    }
}

TEST_F(Anim3DSectorTest, AnObjectIsTestedAgainstItsSectorAndTheNeighbours)
{
    // Three boxes in a row along x, sharing faces, so the middle of each belongs to one sector.
    Box({0, 0, 0}, {F(10), F(10), F(10)});
    Box({F(10), 0, 0}, {F(20), F(10), F(10)});
    Box({F(20), 0, 0}, {F(30), F(10), F(10)});
    m_a_stSectors[0].p_stNeighbours = &m_stLink;   // 0 sees 1, not 2
    m_a_stSectors[0].lNbNeighbours = 1;
    Publish();
    AnimWorld w(1, 4);
    tdstAnim3D* p_st = w.New(0);
    // 5 lies in sector 0 itself and 15 in its neighbour. 25 lies in sector 2, which sector 0 does
    // not link to, so it must fail.
    for (const auto& [lX, bIn] : {std::pair{F(5), true}, std::pair{F(15), true}, std::pair{F(25), false}}) {
        g_a_stAnimPlacements[0].stPosition = {lX, F(5), F(5)};
        EXPECT_EQ(fn_bIsAnim3DInSectorOrNeighbourBox(&m_a_stSectors[0], p_st), bIn) << lX;
    }
    tdstAnim3D stLoose{};
    EXPECT_FALSE(fn_bIsAnim3DInSectorOrNeighbourBox(&m_a_stSectors[0], &stLoose)) << "no placement";
    EXPECT_FALSE(fn_bIsAnim3DInSectorOrNeighbourBox(&m_a_stSectors[0], nullptr));
}

TEST(Anim3DFaceTest, EveryCornerOfAProjectedFaceLiesBelowBothBounds)
{
    const float a_fX[5] = {10, 20, 30, 40, 5};
    const float a_fY[5] = {1, 2, 3, 4, 50};
    tdstQuadrilatere stQuad{};
    tdstTriangle stTri{};
    struct Case {
        uint16_t a_uw[4];
        float fMaxX, fMaxY;
        int32_t lNbPoints;
        bool bQuad, bTri;   // the triangle takes the first three corners
    };
    // The bounds are strict: a corner at x = 40 fails against 40 and passes against 41. Corner
    // indices must be below the point count too, so with 3 points the quad's index 3 fails while
    // the triangle's 0, 1, 2 pass, and index 9 fails however large the bounds are.
    for (const Case& c : {Case{{0, 1, 2, 3}, 41, 5, 5, true, true}, Case{{0, 1, 2, 3}, 40, 5, 5, false, true},
                          Case{{0, 1, 2, 3}, 31, 4, 5, false, true}, Case{{0, 1, 2, 3}, 30, 5, 5, false, false},
                          Case{{0, 1, 2, 4}, 41, 5, 5, false, true}, Case{{0, 1, 4, 3}, 41, 51, 5, true, true},
                          Case{{0, 1, 2, 3}, 41, 5, 3, false, true}, Case{{0, 1, 2, 9}, 1e9f, 1e9f, 5, false, true}}) {
        std::copy(c.a_uw, c.a_uw + 4, stQuad.a_uwVertex);
        std::copy(c.a_uw, c.a_uw + 3, stTri.a_uwVertex);
        EXPECT_EQ(fn_bQuad2DBelow(&stQuad, a_fX, a_fY, c.lNbPoints, c.fMaxX, c.fMaxY), c.bQuad)
            << c.a_uw[3] << " " << c.fMaxX << " " << c.fMaxY;
        EXPECT_EQ(fn_bTriangle2DBelow(&stTri, a_fX, a_fY, c.lNbPoints, c.fMaxX, c.fMaxY), c.bTri)
            << c.a_uw[2] << " " << c.fMaxX << " " << c.fMaxY;
    }
    // A missing face or coordinate array gives false, not a crash.
    EXPECT_FALSE(fn_bQuad2DBelow(nullptr, a_fX, a_fY, 5, 100, 100));
    EXPECT_FALSE(fn_bTriangle2DBelow(&stTri, nullptr, a_fY, 5, 100, 100));
}

namespace {

// Uses the recorder directly, because the drawing is checked through the logged renderer calls.
class Anim3DDrawTest : public RecorderTest {};

} // namespace

TEST_F(Anim3DDrawTest, CopiesAreDrawnAtTheComposedPlacementAndOutliveTheDrawing)
{
    fn_vBuildFixedTables();
    g_a_stRun.clear();
    AnimWorld w(2, 4);
    // The placement turned a quarter about z (x -> y) and moved to (0, 20, 0).
    tdstAnimPlacement& stPlace = g_a_stAnimPlacements[0];
    tdstAnim3D* p_st = w.New(k_ulAnimLoop);
    stPlace.stOrientation = {{{0, -FIX_ONE, 0}, {FIX_ONE, 0, 0}, {0, 0, FIX_ONE}}};
    stPlace.stPosition = {0, F(20), 0};
    stPlace.lAlwaysVisible = 1;
    stPlace.a_wSector[0] = -1;
    p_st->ucLight = 1;
    p_st->p_cIdxObjects[0] = -1;   // slot 0 draws nothing
    fn_vUpdateAnims3D(w.Frame() * 2 + 1);
    ASSERT_EQ(p_st->wCurrentFrame, 2);

    tdstCameraFrame stEye{};
    // The eye stands at the origin with x to the right, z up and y as the viewing direction.
    stEye.stOrientation = {{{FIX_ONE, 0, 0}, {0, 0, FIX_ONE}, {0, FIX_ONE, 0}}};
    // 65536 / √2 rounded, so a plane normal with two components of this size has length one in
    // 16.16.
    constexpr int32_t h = 46341;
    g_stCurrentCamera.stPyramid = {{{0, -h, h}, {h, -h, 0}, {0, -h, -h}, {-h, -h, 0}}};
    ClearLog();
    fn_vDisplayAnims3D(&stEye);
    // The model has two slots and slot 0 is switched off, so a single copy remains.
    ASSERT_EQ(fn_lAnimCopyCount(), 1);
    const tdstObject3D* p_stCopy = fn_p_stAnimCopy(0);
    // Slot 1's transform at frame 2 is (2, 1, 0): turned, (-1, 2, 0), then moved.
    EXPECT_NEAR(p_stCopy->stPosition.x, -F(1), 2);
    EXPECT_NEAR(p_stCopy->stPosition.y, F(22), 2);
    // The frame's own transform is the identity, so the copy's orientation must equal the
    // placement's.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p_stCopy->stOrientation.at(r, c), stPlace.stOrientation.at(r, c), 2) << r << c;
    EXPECT_TRUE(p_stCopy->ucSecondLight) << "the light byte is a flag of its own";
    EXPECT_EQ(p_stCopy->p_stVertexLights, nullptr);
    EXPECT_EQ(w.a_stMeshes[1].stObject.stPosition, (tdstVector3D{})) << "the model object is left alone";

    const auto a_p_stProjections = Named("ComputeProjections");
    ASSERT_EQ(a_p_stProjections.size(), 1u);
    ASSERT_TRUE(a_p_stProjections[0]->stProjection.has_value());
    // In view space z is the depth along world y, so the copy's y of 22 appears here as z.
    const tdstVector3D stT = a_p_stProjections[0]->stProjection->stTranslation;
    EXPECT_NEAR(stT.x, -F(1), 4) << "drawn where the composed placement puts it";
    EXPECT_NEAR(stT.z, F(22), 4);

    // A second view of the frame keeps the first view's copies alive: the
    // halo queue may still point at them. The next frame starts afresh.
    fn_vDisplayAnims3D(&stEye);
    EXPECT_EQ(fn_lAnimCopyCount(), 2);
    // The first copy keeps its address when the second view adds another, so pointers to it stay
    // valid within the frame.
    EXPECT_EQ(fn_p_stAnimCopy(0), p_stCopy);
    // Even an update of zero time empties the copies, so a pointer to one must not be kept past
    // the next update.
    fn_vUpdateAnims3D(0);
    EXPECT_EQ(fn_lAnimCopyCount(), 0);
}
