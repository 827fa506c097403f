// Projection, clip codes and the view pyramid.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fixmath.h"
#include "projection.h"

namespace {

constexpr int32_t k_lOne = 65536;

// A 640x480 full-screen view: centre (320, 240), focal 100 pixels, near 1.0
// and far 100.0.
tdstProjectionFrame Frame()
{
    tdstProjectionFrame st{};
    st.fClipLeft = 0, st.fClipTop = 0, st.fClipRight = 639, st.fClipBottom = 479;
    st.lNear = k_lOne, st.lFar = 100 * k_lOne;
    st.fCentreX = 320, st.fCentreY = 240;
    st.fFocalX = st.fFocalY = 100;
    st.lFocal = 100 * k_lOne;
    return st;
}

tdstProjectionParams Identity(const tdstVertex3D* p_st, int32_t lCount, int32_t lFlags = 7)
{
    tdstProjectionParams st{};
    st.lCount = lCount;
    st.p_stVertices = p_st;
    st.stRowX = {k_lOne, 0, 0};
    st.stRowY = {0, k_lOne, 0};
    st.stRowZ = {0, 0, k_lOne};
    st.lFlags = lFlags;
    return st;
}

class Projection : public ::testing::Test {
protected:
    std::unique_ptr<tdstProjectionArrays> m_p = std::make_unique<tdstProjectionArrays>();
};

TEST_F(Projection, TransformRoundsToNearestEvenAndAddsTheTranslation)
{
    // Rows of 0.5: 0.5 x 3 units + ... gives exact halves to round.
    const tdstVertex3D a_st[] = {{1, 0, 0}, {3, 0, 0}, {-1, 0, 0}, {2 * k_lOne, k_lOne, 0}};
    tdstProjectionParams st = Identity(a_st, 4, 1);
    st.stRowX = {k_lOne / 2, 0, 0};
    st.stRowY = {0, -k_lOne, 0};
    st.stRowZ = {k_lOne, k_lOne, k_lOne};
    st.stTranslation = {10, 20, 30};
    m_p->a_fX2D[0] = 123.0f;
    fn_vComputeProjections(st, Frame(), *m_p);
    EXPECT_EQ(m_p->a_lX3D[0], 10);         // 0.5 -> 0 (even)
    EXPECT_EQ(m_p->a_lX3D[1], 12);         // 1.5 -> 2
    EXPECT_EQ(m_p->a_lX3D[2], 10);         // -0.5 -> 0
    EXPECT_EQ(m_p->a_lX3D[3], k_lOne + 10);
    EXPECT_EQ(m_p->a_lY3D[3], -k_lOne + 20);
    EXPECT_EQ(m_p->a_lZ3D[3], 3 * k_lOne + 30);
    // Flags 1 alone leaves the projected arrays as they were.
    EXPECT_EQ(m_p->a_fX2D[0], 123.0f);
}

TEST_F(Projection, ProjectsToWholePixelsAgainstTheCameraAxes)
{
    const tdstVertex3D a_st[] = {{k_lOne, k_lOne / 2, 2 * k_lOne}, {-3 * k_lOne, 0, 4 * k_lOne}};
    fn_vComputeProjections(Identity(a_st, 2), Frame(), *m_p);
    EXPECT_EQ(m_p->a_fX2D[0], 320.0f - 50.0f);
    EXPECT_EQ(m_p->a_fY2D[0], 240.0f - 25.0f);
    EXPECT_FLOAT_EQ(m_p->a_fInvZ[0], 0.5f);
    EXPECT_EQ(m_p->a_ulClip[0], k_ulClipInDepth | k_ulClipBeforeFar);
    EXPECT_EQ(m_p->a_fX2D[1], 320.0f + 75.0f);
    EXPECT_EQ(m_p->a_fY2D[1], 240.0f);

    // Flags 6 reprojects what X3D/Y3D/Z3D hold, without transforming.
    m_p->a_lX3D[0] = 0;
    const tdstVertex3D stIgnored = {99 * k_lOne, 0, 0};
    fn_vComputeProjections(Identity(&stIgnored, 1, 6), Frame(), *m_p);
    EXPECT_EQ(m_p->a_fX2D[0], 320.0f);
}

TEST_F(Projection, ClipCodesAtTheDepthAndScreenEdges)
{
    const tdstProjectionFrame stFrame = Frame();
    struct Case {
        const char* szName;
        tdstVertex3D stCamera;
        uint32_t ulCode;
    };
    // With Z3D = 1.0 a camera-space x of -k pixels lands at 320 + k.
    auto fn_stAt = [](int32_t lPixelsRight, int32_t lPixelsDown, int32_t lZ) {
        return tdstVertex3D{int32_t(-int64_t(lPixelsRight) * lZ / 100), int32_t(-int64_t(lPixelsDown) * lZ / 100), lZ};
    };
    const Case k_aCases[] = {
        {"at near", fn_stAt(0, 0, k_lOne), 0x110000},
        {"below near", fn_stAt(0, 0, k_lOne - 1), 0x100000},
        {"behind the eye", fn_stAt(0, 0, -k_lOne), 0x100000},
        {"at far", fn_stAt(0, 0, 100 * k_lOne), 0x110000},
        {"beyond far", fn_stAt(0, 0, 100 * k_lOne + 1), 0},
        {"right edge", fn_stAt(319, 0, k_lOne), 0x110000},
        {"past right edge", fn_stAt(320, 0, k_lOne), 0x110000 | k_ulClipRight},
        {"left edge", fn_stAt(-320, 0, k_lOne), 0x110000},
        {"past left edge", fn_stAt(-321, 0, k_lOne), 0x110000 | k_ulClipLeft},
        {"bottom edge", fn_stAt(0, 239, k_lOne), 0x110000},
        {"past bottom and right", fn_stAt(400, 240, k_lOne), 0x110000 | k_ulClipBottom | k_ulClipRight},
        {"past top", fn_stAt(0, -241, k_lOne), 0x110000 | k_ulClipTop},
        {"far and off screen", fn_stAt(500, 0, 200 * k_lOne), 0},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        m_p->a_fX2D[0] = -7.0f;
        fn_vComputeProjections(Identity(&c.stCamera, 1), stFrame, *m_p);
        EXPECT_EQ(m_p->a_ulClip[0], c.ulCode);
        // A vertex nearer than near keeps its old screen position.
        if (c.ulCode == 0x100000) {
            EXPECT_EQ(m_p->a_fX2D[0], -7.0f);
        }
    }
}

TEST_F(Projection, CountIsCutToTheArrays)
{
    std::vector<tdstVertex3D> a_st(NB_MAX_POINTS + 50, tdstVertex3D{0, 0, 2 * k_lOne});
    fn_vComputeProjections(Identity(a_st.data(), NB_MAX_POINTS + 50), Frame(), *m_p);
    EXPECT_EQ(m_p->a_lZ3D[NB_MAX_POINTS - 1], 2 * k_lOne);
}

class Pyramid : public ::testing::Test {
protected:
    void SetUp() override { fn_vBuildSqrtTable(); }
};

// Signed distance of p from the plane through the eye with normal n.
double Distance(const tdstVector3D& n, double x, double y, double z)
{
    return (n.x * x + n.y * y + n.z * z) / 65536.0;
}

TEST_F(Pyramid, NothingIsWrittenBeforeAViewIsSetUp)
{
    tdstProjectionFrame stFrame = Frame();
    stFrame.lFocal = 0;
    tdstCameraFrame stCamera{{0, 0, 0}, k_stIdentityMatrix};
    tdstViewPyramid st;
    for (tdstVector3D& n : st.a_stNormal) n = {7, 7, 7};
    fn_vCalculNormalesPyramideVision(stCamera, stFrame, 640, 480, st);
    for (const tdstVector3D& n : st.a_stNormal) EXPECT_EQ(n, (tdstVector3D{7, 7, 7}));
}

TEST_F(Pyramid, NormalsAreUnitAndPointOutOfTheVolume)
{
    // A right-handed frame and its mirror (first axis negated).
    for (const int32_t lMirror : {1, -1}) {
        SCOPED_TRACE(lMirror);
        tdstCameraFrame stCamera{{0, 0, 0}, k_stIdentityMatrix};
        stCamera.stOrientation.a_stRow[0].x = lMirror * k_lOne;
        tdstViewPyramid st;
        fn_vCalculNormalesPyramideVision(stCamera, Frame(), 640, 480, st);
        for (const tdstVector3D& n : st.a_stNormal) {
            const double dLength = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
            EXPECT_NEAR(dLength, 65536.0, 80.0); // the square-root table is coarse
            // Straight ahead is inside every plane.
            EXPECT_LT(Distance(n, 0, 0, 10), 0.0);
        }
        // Order: top, the first axis's side (the other side when mirrored),
        // bottom, the opposite side.
        EXPECT_GT(Distance(st.a_stNormal[0], 0, 100, 1), 0.0);
        EXPECT_GT(Distance(st.a_stNormal[1], 100, 0, 1), 0.0);
        EXPECT_GT(Distance(st.a_stNormal[2], 0, -100, 1), 0.0);
        EXPECT_GT(Distance(st.a_stNormal[3], -100, 0, 1), 0.0);
        // Full width over the focal length: the side planes pass 6.4 units
        // off the axis at depth 1 (twice the visible half-width of 3.2).
        EXPECT_LT(Distance(st.a_stNormal[1], 6.3, 0, 1), 0.0);
        EXPECT_GT(Distance(st.a_stNormal[1], 6.5, 0, 1), 0.0);
        EXPECT_LT(Distance(st.a_stNormal[0], 0, 4.7, 1), 0.0);
        EXPECT_GT(Distance(st.a_stNormal[0], 0, 4.9, 1), 0.0);
    }
}

TEST_F(Pyramid, NormalizePlaneKeepsZeroAndScalesToUnit)
{
    tdstVector3D stZero{0, 0, 0};
    EXPECT_EQ(fn_vNormalizePlane(stZero), 0);
    EXPECT_EQ(stZero, (tdstVector3D{0, 0, 0}));
    tdstVector3D st{3 * k_lOne, 4 * k_lOne, 0};
    EXPECT_EQ(fn_vNormalizePlane(st), 5 * k_lOne);
    EXPECT_EQ(st, (tdstVector3D{39321, 52428, 0}));
}

} // namespace
