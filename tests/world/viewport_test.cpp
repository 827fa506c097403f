// The viewport pool, the main race view, the camera-space transform and
// the sphere test against the view pyramid.
#include "camera.h"
#include "fixed_one.h"
#include "options.h"
#include "viewport.h"
#include "world.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t k_lHalfRoot2 = 46341;   // 0.7071 in 16.16

// The viewport pool and g_stGameMode are globals. Setting up the world for each test makes
// allocation start at index 0, and the mode is cleared on both sides because some tests switch
// mirror mode on.
class ViewportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vInitWorld();
        g_stGameMode = {};
    }
    void TearDown() override
    {
        g_stGameMode = {};
        fn_vCloseWorld();
    }
};

// Eye at the origin looking along +y, z up.
tdstCameraFrame fn_stLookAlongY()
{
    tdstCameraFrame st{};
    // The rows are the camera's right, vertical and viewing axes, so world y becomes depth. The
    // matrix equals its own transpose, so this frame alone cannot tell rows from columns.
    st.stOrientation = {{{k_lOne, 0, 0}, {0, 0, k_lOne}, {0, k_lOne, 0}}};
    return st;
}

// A 90-degree pyramid around +y: top, right side, bottom, left side.
tdstViewPyramid fn_stRightAnglePyramid()
{
    // The normals point out of the pyramid, have unit length and are in world axes, so a point's
    // dot product with one is its distance outside that plane. The point (10, 10, 0) gives 0 on
    // the right plane.
    tdstViewPyramid st{};
    st.a_stNormal[0] = {0, -k_lHalfRoot2, k_lHalfRoot2};
    st.a_stNormal[1] = {k_lHalfRoot2, -k_lHalfRoot2, 0};
    st.a_stNormal[2] = {0, -k_lHalfRoot2, -k_lHalfRoot2};
    st.a_stNormal[3] = {-k_lHalfRoot2, -k_lHalfRoot2, 0};
    return st;
}

TEST_F(ViewportTest, PoolHandsOutTenIndicesAndKeepsContentsOverAFree)
{
    for (int32_t i = 0; i < k_lMaxViewports; ++i)
        EXPECT_EQ(fn_lAllocViewport(), i);
    EXPECT_EQ(fn_lAllocViewport(), -1);
    EXPECT_EQ(g_lNbViewports, 10);

    fn_p_stSelectViewport(0)->lFar = 1234;
    // Freeing gives back the indices but leaves the records alone: slot 0 returns with its old
    // lFar, so whoever takes a viewport has to fill in the fields it relies on.
    fn_vFreeAllViewports();
    EXPECT_EQ(fn_lAllocViewport(), 0);
    EXPECT_EQ(g_a_stViewports[0].lFar, 1234);
}

TEST_F(ViewportTest, SelectionOutsideThePoolKeepsTheCurrentViewport)
{
    tdstViewport* p_stThree = fn_p_stSelectViewport(3);
    ASSERT_EQ(p_stThree, &g_a_stViewports[3]);
    // 10 is the first index past the pool. After these failures the setters below still have to
    // act on viewport 3.
    for (int32_t lBad : {10, -1, 1000})
        EXPECT_EQ(fn_p_stSelectViewport(lBad), nullptr) << lBad;
    fn_vSetViewportFov(110000);
    EXPECT_EQ(g_a_stViewports[3].lFieldOfView, 110000);
    EXPECT_EQ(fn_lGetViewportFov(), 110000);
    fn_vSetViewportNear(2 * k_lOne);
    EXPECT_EQ(g_a_stViewports[3].lNear, 2 * k_lOne);
}

TEST_F(ViewportTest, RaceViewIsFullScreenWithInclusiveEdgesAndMirrorBitsInMirrorMode)
{
    for (bool bMirror : {false, true}) {
        SCOPED_TRACE(bMirror);
        g_stGameMode.bMirror = bMirror;
        tdstViewport st{};
        st.ulFlags = 0xFFFFFFFFu;   // a record taken from the pool keeps old bits
        fn_vFillRaceViewport(&st, 640, 480, 300 * k_lOne, nullptr);
        EXPECT_EQ(st.lFieldOfView, 110000);
        EXPECT_EQ(st.lRight, 639);
        EXPECT_EQ(st.lBottom, 479);
        EXPECT_EQ(st.lClipRight, 639);
        EXPECT_EQ(st.lClipBottom, 479);
        EXPECT_EQ(st.lNear, k_lOne);
        EXPECT_EQ(st.lFar, 300 * k_lOne);
        EXPECT_TRUE(st.ulFlags & k_ulViewLast);
        EXPECT_TRUE(st.ulFlags & (1u << 6));
        // Starting from all ones, these bits are clear only if the fill cleared them; merely
        // setting the wanted flags would leave them on.
        for (int iBit : {2, 3, 4, 9, 12})
            EXPECT_FALSE(st.ulFlags & (1u << iBit)) << iBit;
        EXPECT_EQ((st.ulFlags & k_ulViewReverseCull) != 0, bMirror);
        EXPECT_EQ((st.ulFlags & k_ulViewMirrorTextures) != 0, bMirror);
    }
}

TEST_F(ViewportTest, ObjectAheadLiesAtItsDepthAndMirrorModeNegatesTheRightAxis)
{
    const tdstCameraFrame stFrame = fn_stLookAlongY();
    for (bool bMirror : {false, true}) {
        SCOPED_TRACE(bMirror);
        g_stGameMode.bMirror = bMirror;
        tdstProjectionParams st{};
        fn_vObjectToCameraSpace(k_stIdentityMatrix, {3 * k_lOne, 10 * k_lOne, 0}, stFrame, st);
        EXPECT_EQ(st.stTranslation.z, 10 * k_lOne);
        EXPECT_EQ(st.stTranslation.y, 0);
        // Mirror mode turns 3 into -3 while depth and height stay put; the right axis below
        // changes sign with it, so position and orientation mirror together.
        EXPECT_EQ(st.stTranslation.x, (bMirror ? -3 : 3) * k_lOne);
        // The matrix transforms land one unit below the exact value.
        const int32_t lRight = bMirror ? -k_lOne : k_lOne;
        EXPECT_NEAR(st.stRowX.x, lRight, 1);
        EXPECT_NEAR(st.stRowX.y, 0, 1);
        EXPECT_NEAR(st.stRowX.z, 0, 1);
        EXPECT_NEAR(st.stRowY.z, k_lOne, 1);
        EXPECT_NEAR(st.stRowZ.y, k_lOne, 1);
    }
}

TEST_F(ViewportTest, CameraRowsAreExpressedInTheObjectsAxes)
{
    // The object turned a quarter about z: its x axis (first column) is the
    // world's y.
    const tdstMatrix3D stTurned = {{{0, -k_lOne, 0}, {k_lOne, 0, 0}, {0, 0, k_lOne}}};
    tdstProjectionParams st{};
    fn_vObjectToCameraSpace(stTurned, {0, 5 * k_lOne, 0}, fn_stLookAlongY(), st);
    // The viewing direction (world y) is the object's x axis.
    EXPECT_NEAR(st.stRowZ.x, k_lOne, 1);
    // Each row entry is a camera axis dotted with a column of stTurned. The second column is (-1,
    // 0, 0): the viewing axis (0, 1, 0) gives 0 with it, the right axis (1, 0, 0) gives -1.
    EXPECT_NEAR(st.stRowZ.y, 0, 1);
    // The right axis (world x) is the object's minus y.
    EXPECT_NEAR(st.stRowX.y, -k_lOne, 1);
    EXPECT_EQ(st.stTranslation.z, 5 * k_lOne);
}

TEST_F(ViewportTest, SphereTestAgainstThePyramidForwardAndBackward)
{
    g_stCurrentCamera.stPyramid = fn_stRightAnglePyramid();
    const tdstCameraFrame stFrame = fn_stLookAlongY();
    struct Case {
        const char* szWhat;
        int32_t x, y, z, lRadius;
        uint32_t ulFlags;
        uint32_t ulResult;
    };
    // Flag bit 0 asks for the pyramid ahead, bit 1 for the one behind, and the result uses the
    // same bits. The centre (20, 10) lies (20 - 10) * 0.7071 = 7.07 outside the right plane, so
    // radius 1 misses and radius 8 reaches in.
    const Case a_stCases[] = {
        {"straight ahead", 0, 10, 0, 1, 1, 1},
        {"straight ahead, backward asked too", 0, 10, 0, 1, 3, 1},
        {"straight ahead, backward only", 0, 10, 0, 1, 2, 0},
        {"on the right plane, radius 0", 10, 10, 0, 0, 1, 1},
        {"outside on the right", 20, 10, 0, 1, 1, 0},
        {"outside but reaching in", 20, 10, 0, 8, 1, 1},
        {"above the top plane", 0, 10, 20, 1, 1, 0},
        {"straight behind", 0, -10, 0, 1, 3, 2},
        {"straight behind, forward only", 0, -10, 0, 1, 1, 0},
        {"around the eye", 0, 0, 0, 1, 3, 3},
        {"nothing asked", 0, 10, 0, 1, 0, 0},
        {"far ahead: no far plane", 0, 30000, 0, 1, 1, 1},
    };
    // The table is in whole units and scaled to 16.16 here, so its values have to stay below
    // 32768; 30000 still fits.
    for (const Case& c : a_stCases)
        EXPECT_EQ(fn_bSphereInViewPyramid(c.x * k_lOne, c.y * k_lOne, c.z * k_lOne, c.lRadius * k_lOne, &stFrame,
                                          c.ulFlags),
                  c.ulResult)
            << c.szWhat;
}

TEST_F(ViewportTest, PointInAFramesAxes)
{
    tdstFrame3D stFrame{};
    stFrame.stPosition = {10 * k_lOne, 0, 0};
    stFrame.stOrientation = {{{0, -k_lOne, 0}, {k_lOne, 0, 0}, {0, 0, k_lOne}}};
    tdstVector3D st{};
    // The offset (0, 4, 2) is dotted with the frame's columns: the first, (0, 1, 0), gives 4, the
    // second, (-1, 0, 0), gives 0 and the third gives 2.
    fn_vPointToFrameAxes(stFrame, {10 * k_lOne, 4 * k_lOne, 2 * k_lOne}, st);
    EXPECT_NEAR(st.x, 4 * k_lOne, 1);
    EXPECT_NEAR(st.y, 0, 1);
    EXPECT_NEAR(st.z, 2 * k_lOne, 1);
}

TEST_F(ViewportTest, SplitVertexAveragesTwoValuesAndInterpolatesFour)
{
    fn_vBuildFixedTables();
    struct Case {
        const char* szWhat;
        int32_t a_lA[6], a_lB[6];
        int32_t a_lOut[6];
    };
    // The first two values are averaged; the others move from A to B by t = A[5] / (A[5] + B[5]).
    // With 1.0 and 3.0, t is 0.25, so 40 to 0 gives 30 and the sixth value becomes 1.0 + 0.25 *
    // 2.0 = 1.5.
    const Case a_stCases[] = {
        // t = 1 / (1 + 3) through the reciprocal table.
        {"quarter way", {0, 4, 0, 100, 40, k_lOne}, {2, 8, 400, 100, 0, 3 * k_lOne},
         {1, 6, 100, 100, 30, 3 * k_lOne / 2}},
        // Both sixth values 0: half way.
        {"zero sum", {0, 0, 0, 0, 0, 0}, {10, 20, 200, 400, -200, 0}, {5, 10, 100, 200, -100, 0}},
        // Sum 64.0: beyond the table, an exact division gives 0.25.
        {"large sum", {0, 0, 0, 0, 0, 16 * k_lOne}, {0, 0, 400, 0, 0, 48 * k_lOne},
         {0, 0, 100, 0, 0, 24 * k_lOne}},
    };
    for (const Case& c : a_stCases) {
        int32_t a_lOut[6] = {};
        fn_vSplitVertex6(c.a_lA, c.a_lB, a_lOut);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(a_lOut[i], c.a_lOut[i]) << c.szWhat << " value " << i;
    }
}

} // namespace
