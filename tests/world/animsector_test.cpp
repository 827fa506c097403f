// Animated sectors: key profiles, exact key ends, the move of geometry,
// objects and carried cars, and the save and restore around a race.
#include "anim3d.h"
#include "animsector.h"
#include "mesh_fixture.h"
#include "particles.h"
#include "sector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Car {
    tdstVector3D stBody{};
    tdstVector3D a_stWheel[5]{};
    int32_t a_lSector[5]{-1, -1, -1, -1, -1};
    int32_t lHeading = 0;
};
// SetUp points this at the fixture's own vector before registering fn_lCars, which reads it
// without a null test.
std::vector<Car>* g_p_a_stCars = nullptr;
// Fills at most lMax records and returns how many it filled, 0 when there are no cars. The records
// point into the Car elements, so a move made through them lands directly in the data the tests
// check. The vector must not be resized while such records are in use.
int32_t fn_lCars(tdstCarriedCar* a_st, int32_t lMax)
{
    int32_t n = 0;
    for (Car& c : *g_p_a_stCars) {
        if (n >= lMax) break;
        tdstCarriedCar& st = a_st[n++];
        st.p_stBody = &c.stBody;
        // The comma joins two assignments into one loop body. Anchors are handed over as pointers
        // so that they can be moved, while the sector index is copied.
        for (int w = 0; w < 5; ++w) st.a_p_stWheelAnchor[w] = &c.a_stWheel[w], st.a_lWheelSector[w] = c.a_lSector[w];
        st.p_lHeading = &c.lHeading;
    }
    return n;
}

class AnimSectorTest : public WorldMeshTest {
protected:
    Mesh m;
    Prisme stBox{};
    std::vector<tdstSector> a_stSectors;
    tdstAnimatedSector stBlock{};
    std::vector<Car> a_stCars;
    tdstVector3D a_stHalos[2] = {{F(1), F(1), 0}, {F(2), 0, F(1)}};
    tdstParticleEmitter stEmitter{};

    void SetUp() override
    {
        WorldMeshTest::SetUp();
        // A square of side 4 centred on the origin at height 0. Vertex 0 is the corner (-2, -2)
        // and vertex 2 the corner (2, 2), the two that most tests follow.
        m.a_stVertices = {{-F(2), -F(2), 0}, {F(2), -F(2), 0}, {F(2), F(2), 0}, {-F(2), F(2), 0}};
        m.Quad(0, 1, 2, 3);
        m.Bind(k_lObjectSector);
        m.stObject.p_stPrisme = &stBox;
        m.stObject.lNbHalos = 2;
        m.stObject.p_stHaloPositions = a_stHalos;
        stEmitter.lPointCount = 1;
        stEmitter.a_stPoint[0].stTemplate.stPosition = {0, F(2), F(3)};
        m.stObject.lNbEmitters = 1;
        m.stObject.p_stEmitters = &stEmitter;
        // The vector gets its final size before data() is taken below, since a later resize could
        // leave g_a_stSectors dangling. Sector 0 stays without object or animation, so the
        // animated sector has index 1, and a wheel with sector -1 is on neither.
        a_stSectors.resize(2);
        a_stSectors[1].p_stObject = &m.stObject;
        a_stSectors[1].stMin = {-F(2), -F(2), -F(2)};
        a_stSectors[1].stMax = {F(2), F(2), F(10)};
        a_stSectors[1].p_stAnimation = &stBlock;
        g_a_stSectors = a_stSectors.data();
        g_lNbSectors = 2;
        stBlock.lRunning = 1;
        stBlock.lMovesGeometry = 1;
        g_p_a_stCars = &a_stCars;
        fn_vSetCarriedCarSource(fn_lCars);
    }
    // The globals are cleared here because the sectors they point to are destroyed with the
    // fixture.
    void TearDown() override
    {
        g_a_stSectors = nullptr;
        g_lNbSectors = 0;
        WorldMeshTest::TearDown();
    }
    // Overwrites the whole key, so its progress fields go back to zero along with the new move.
    // The key count only grows: rewriting key 0 of a two-key block leaves two keys.
    void Key(int32_t k, int32_t lDx, int32_t lAngle, uint32_t ulFlags, int32_t lDuration)
    {
        stBlock.a_stKey[k] = {lDx, 0, 0, lAngle, 0, 0, 0, 0, ulFlags, lDuration, 0};
        stBlock.lNbKeys = std::max(stBlock.lNbKeys, k + 1);
    }
};

} // namespace

// Steps cut to 16.16 would drift, so the end is compared exactly. At 1/60 s a frame is 1092 units
// and the 2 s key 131072, which takes 121 updates with the last one cut short. The 2.5 s frame
// overshoots the key in a single update and must still move 10.0, from -2 to 8.
TEST_F(AnimSectorTest, ALinearKeyEndsExactlyOnItsMoveWhateverTheFrameTimes)
{
    for (int32_t lFrame : {F(1.0 / 60), F(1.0 / 7), F(0.3), 1234, F(2.5)}) {
        // The previous pass left this vertex at 8, so it is put back. The other vertices keep
        // drifting, which is harmless because they are not checked.
        m.a_stVertices[0] = {-F(2), -F(2), 0};
        stBlock.lRunning = 1, stBlock.lCurrentKey = 0, stBlock.lLoop = 0;
        Key(0, F(10), 0, k_ulKeyLinear, F(2));
        // The cap turns a key that never ends into a failed check instead of a hang; the shortest
        // frame time needs about 121 updates.
        int32_t lFrames = 0;
        while (stBlock.lRunning && lFrames++ < 100000) fn_vUpdateSectorAnims(lFrame);
        EXPECT_EQ(m.a_stVertices[0].x, F(8)) << lFrame;
        EXPECT_EQ(stBlock.lCurrentKey, 0) << "a block that does not loop stops back on its first key";
        EXPECT_EQ(stBlock.a_stKey[0].lMovedDx, 0);
    }
}

// The linear step here is 1.0 for a 0.25 s frame. An accelerating key moves 0.25, 0.5, 1.25 and
// 2.0 in the four quarters, factors of 1/4, 1/2, 5/4 and 2. Its sixteenths, 1 + 2 + 5 + 8, add up
// to 16, so the whole key still covers its full move. The raw profile value 3 must behave as
// linear.
TEST_F(AnimSectorTest, AcceleratingAndDeceleratingKeysMoveByQuarters)
{
    struct Case {
        uint32_t ulProfile;
        int32_t a_lSixteenths[4];
    };
    // One short frame in each quarter of a 4-second key moving 16.0: the step
    // is the quarter's factor times the linear step.
    for (const Case& c : {Case{k_ulKeyAccelerating, {1, 2, 5, 8}}, Case{k_ulKeyDecelerating, {8, 5, 2, 1}},
                          Case{k_ulKeyLinear, {4, 4, 4, 4}}, Case{3, {4, 4, 4, 4}}}) {
        for (int q = 0; q < 4; ++q) {
            Key(0, F(16), 0, c.ulProfile, F(4));
            // Starts the frame at the beginning of quarter q, so its 0.25 s stays inside that
            // quarter and never reaches the key's end. The vertex is not reset between frames,
            // hence the comparison with lBefore.
            stBlock.a_stKey[0].lElapsed = q * F(1);
            stBlock.lRunning = 1, stBlock.lCurrentKey = 0;
            const int32_t lBefore = m.a_stVertices[0].x;
            fn_vUpdateSectorAnims(F(0.25));
            // A quarter moves its sixteenths of 16.0 over 1 s: a quarter of that here.
            EXPECT_EQ(m.a_stVertices[0].x - lBefore, c.a_lSixteenths[q] * F(1) / 4) << c.ulProfile << " quarter " << q;
        }
    }
}

TEST_F(AnimSectorTest, TheMoveCarriesGeometryHalosEmittersObjectsAndTheBox)
{
    tdstAnimPlacement stPlace{};
    stPlace.stPosition = {F(1), 0, 0};
    tdstAnim3D stAnim{};
    stAnim.p_stPlacement = &stPlace;
    // Slots 0 to 2 stay null, so the move has to get past empty slots to reach this object.
    stBlock.a_p_stAnims[3] = &stAnim;
    // The key supplies the axis; the offset and angle come from the arguments of the call below,
    // so the key's own zero move does not matter.
    Key(0, 0, 0, k_ulKeyAxisZ, F(1));
    fn_vMoveAnimatedSector(&a_stSectors[1], F(1), 0, F(2), 0);
    EXPECT_EQ(m.a_stVertices[2], (tdstVector3D{F(3), F(2), F(2)}));
    EXPECT_EQ(a_stHalos[0], (tdstVector3D{F(2), F(1), F(2)}));
    EXPECT_EQ(stEmitter.a_stPoint[0].stTemplate.stPosition, (tdstVector3D{F(1), F(2), F(5)}));
    EXPECT_EQ(stPlace.stPosition, (tdstVector3D{F(2), 0, F(2)}));
    EXPECT_EQ(stBox.lCentreX, F(1));
    EXPECT_EQ(a_stSectors[1].stMin, (tdstVector3D{-F(1), -F(2), 0}));
    EXPECT_EQ(a_stSectors[1].stMax, (tdstVector3D{F(3), F(2), F(12)}));

    stBlock.lMovesGeometry = 0;
    fn_vMoveAnimatedSector(&a_stSectors[1], F(1), 0, 0, 0);
    EXPECT_EQ(m.a_stVertices[2].x, F(3)) << "a block that moves no geometry leaves it";
}

// A quarter turn about z takes (x, y) to (-y, x): the body goes from (2, 0) to (0, 2) and the
// anchors from (2, 1) to (-1, 2). Positions get a tolerance of 8 units of 1/65536 for rounding,
// while the heading is a plain addition and must match exactly. Wheel 4 is checked because its own
// sector is -1: a carried car moves as a whole.
TEST_F(AnimSectorTest, ATurningSectorTurnsTheCarsOnItAndTheirHeadingAlike)
{
    fn_vBuildFixedTables();
    stBlock.lCarriesCars = 1;
    a_stCars.resize(3);
    for (Car& c : a_stCars) {
        c.stBody = {F(2), 0, 0};
        for (tdstVector3D& w : c.a_stWheel) w = {F(2), F(1), 0};
        c.lHeading = F(0.5);
    }
    a_stCars[0].a_lSector[0] = 1;                                        // first wheel record here
    a_stCars[1].a_lSector[1] = 1;                                        // second wheel record here
    a_stCars[2].a_lSector[2] = a_stCars[2].a_lSector[3] = a_stCars[2].a_lSector[4] = 1;   // wheels 2-4 only
    const int32_t lQuarter = 102944;   // pi / 2
    Key(0, 0, lQuarter, k_ulKeyAxisZ, F(1));
    fn_vMoveAnimatedSector(&a_stSectors[1], 0, 0, 0, lQuarter);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(a_stCars[i].stBody.x, 0, 8) << i;
        EXPECT_NEAR(a_stCars[i].stBody.y, F(2), 8) << i;
        EXPECT_NEAR(a_stCars[i].a_stWheel[4].x, -F(1), 8) << i;
        EXPECT_EQ(a_stCars[i].lHeading, F(0.5) + lQuarter) << i;
        // The sector turned the same way: its corner (2, 2) went to (-2, 2).
    }
    EXPECT_NEAR(m.a_stVertices[2].x, -F(2), 8);
    EXPECT_EQ(a_stCars[2].stBody, (tdstVector3D{F(2), 0, 0})) << "a car held only by wheels 2 to 4 stays";
    EXPECT_EQ(a_stCars[2].lHeading, F(0.5));

    Key(0, 0, lQuarter, k_ulKeyAxisX, F(1));
    fn_vMoveAnimatedSector(&a_stSectors[1], 0, 0, 0, lQuarter);
    EXPECT_EQ(a_stCars[0].lHeading, F(0.5) + lQuarter) << "only a turn about z changes the heading";
}

// Key 0 must apply its 3.0 in one update, taking x from -2 to 1, without dividing by its zero
// duration. Key 1 moves nothing for 10 s, so time passed on to it cannot disturb the result.
TEST_F(AnimSectorTest, AKeyOfNoDurationMovesItsWholeMoveOnce)
{
    Key(0, F(3), 0, k_ulKeyLinear, 0);
    Key(1, 0, 0, k_ulKeyLinear, F(10));
    fn_vUpdateSectorAnims(F(0.1));
    EXPECT_EQ(m.a_stVertices[0].x, F(1));
    EXPECT_EQ(stBlock.lCurrentKey, 1);
}

// Turns about two axes round at every step, so moving back by the opposite amount would not give
// the same bits. The 37 frames cover about 1.74 s, past the 1.3 s of key 0 and into key 1, so the
// restore has to undo moves from both.
TEST_F(AnimSectorTest, SaveMoveRestoreIsBitExact)
{
    fn_vBuildFixedTables();
    tdstAnimPlacement stPlace{};
    stPlace.stPosition = {F(1), F(0.3), 0};
    tdstAnim3D stAnim{};
    stAnim.p_stPlacement = &stPlace;
    stBlock.a_p_stAnims[0] = &stAnim;
    stBlock.lLoop = 1;
    Key(0, F(3), 77777, k_ulKeyAxisZ | k_ulKeyAccelerating, F(1.3));
    Key(1, -F(1), -5555, k_ulKeyAxisX, F(0.7));
    const std::vector<tdstVertex3D> a_stVertices = m.a_stVertices;
    const tdstVector3D stHalo = a_stHalos[1], stPoint = stEmitter.a_stPoint[0].stTemplate.stPosition;
    const tdstSector stSector = a_stSectors[1];
    const Prisme stBoxBefore = stBox;
    fn_vSaveSectorAnims();
    for (int i = 0; i < 37; ++i) fn_vUpdateSectorAnims(F(0.047));
    // Stopped by hand so that the check for 1 below proves the restore brings the running state
    // back too.
    stBlock.lRunning = 0;
    // Without a real change here, the equality checks after the restore would prove nothing.
    ASSERT_NE(m.a_stVertices, a_stVertices);
    fn_vRestoreSectorAnims();
    EXPECT_EQ(m.a_stVertices, a_stVertices);
    EXPECT_EQ(a_stHalos[1], stHalo);
    EXPECT_EQ(stEmitter.a_stPoint[0].stTemplate.stPosition, stPoint);
    EXPECT_EQ(stPlace.stPosition, (tdstVector3D{F(1), F(0.3), 0}));
    EXPECT_EQ(a_stSectors[1].stMin, stSector.stMin);
    EXPECT_EQ(a_stSectors[1].stMax, stSector.stMax);
    EXPECT_EQ(std::memcmp(&stBox, &stBoxBefore, sizeof stBox), 0);
    EXPECT_EQ(stBlock.lRunning, 1);
    EXPECT_EQ(stBlock.lCurrentKey, 0);
    EXPECT_EQ(stBlock.a_stKey[0].lElapsed, 0);
    EXPECT_EQ(stBlock.a_stKey[0].lMovedDx, 0);
}

TEST_F(AnimSectorTest, SavingMoreThan1024PositionsIsRefused)
{
    m.a_stVertices.assign(1100, {F(1), 0, 0});
    // Bound again because the vertex vector has grown from 4 to 1100 elements and its storage has
    // moved.
    m.Bind(k_lObjectSector);
    m.stObject.p_stPrisme = &stBox;
    Key(0, F(1), 0, k_ulKeyLinear, 0);
    fn_vSaveSectorAnims();
    fn_vUpdateSectorAnims(F(0.1));
    fn_vRestoreSectorAnims();
    EXPECT_EQ(m.a_stVertices[1099].x, F(2)) << "nothing was saved, so nothing is put back";
    // This holds without a restore: the single key ends within the update, and a block that does
    // not loop stops back on key 0.
    EXPECT_EQ(stBlock.lCurrentKey, 0);
}
