// tests/race/collision/movstep_test.cpp — knocked objects: their step on the ground,
// rest, and the faces under them.
#include "fixmath.h"
#include "fixed_one.h"
#include "geometry.h"
#include "movable.h"
#include "movstep.h"
#include "object3d.h"
#include "sector.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr int32_t k_lSixtieth = 1092;

// A flat ground of 20 x 20 around the origin at height 0, in one sector.
struct FlatGround {
    std::array<tdstVertex3D, 4> a_stV = {{{-10 * k_lOne, -10 * k_lOne, 0},
                                          {10 * k_lOne, -10 * k_lOne, 0},
                                          {10 * k_lOne, 10 * k_lOne, 0},
                                          {-10 * k_lOne, 10 * k_lOne, 0}}};
    tdstQuadrilatere stQuad{};
    tdstObject3D stGround{};
    tdstSector stSector{};
    FlatGround()
    {
        stQuad.stNormal = {0, 0, k_lOne};
        stQuad.ulFlags = k_ulFaceGround | (3u << 23);
        stQuad.a_uwVertex[0] = 0, stQuad.a_uwVertex[1] = 1, stQuad.a_uwVertex[2] = 2, stQuad.a_uwVertex[3] = 3;
        stGround.wNbVertices = 4;
        stGround.p_stVertices = a_stV.data();
        stGround.wNbQuads = 1;
        stGround.p_stQuads = &stQuad;
        stSector.p_stObject = &stGround;
        stSector.stMin = {-10 * k_lOne, -10 * k_lOne, -2 * k_lOne};
        stSector.stMax = {10 * k_lOne, 10 * k_lOne, 10 * k_lOne};
    }
};

class MovableObjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fn_vBuildFixedTables(); }
    void SetUp() override { fn_vInitCarObjects(); }
    void TearDown() override { fn_vInitCarObjects(); }

    // An object at height z with n contact points at its centre's height
    // (radius 0.6), the mass shared evenly, in the array at index 0.
    tdstObject3D& Object(int32_t lContacts, int32_t z)
    {
        m_a_stContacts.assign(size_t(lContacts), tdstMovableContact{});
        for (int32_t i = 0; i < lContacts; ++i) {
            m_a_stContacts[size_t(i)].lRadius = 39322;
            m_a_stContacts[size_t(i)].stLocal = {(i - 1) * k_lOne / 4, 0, 0};
            m_a_stContacts[size_t(i)].lMassShare = k_lOne / lContacts;
        }
        m_a_stContacts[0].p_stSector = &m_stGround.stSector;
        m_a_stObjects.assign(2, tdstObject3D{});
        tdstObject3D& st = m_a_stObjects[0];
        st.stOrientation = k_stIdentityMatrix;
        st.stPosition = {0, 0, z};
        st.a_lMovable[k_iMovableMass] = k_lOne;
        st.a_lMovable[k_iMovableFriction] = 0;
        st.a_lMovable[k_iMovableInertiaX] = st.a_lMovable[k_iMovableInertiaX + 1] =
            st.a_lMovable[k_iMovableInertiaX + 2] = k_lOne;
        st.lNbContacts = lContacts;
        st.p_stContacts = m_a_stContacts.data();
        m_stBox = {k_lOne / 4, k_lOne / 4, k_lOne / 4, k_lOne, 0, 0, 0};
        st.p_stPrisme = &m_stBox;
        g_p_stMovableObjects = m_a_stObjects.data();
        g_lNbMovableObjects = 1;
        g_a_bMovableActive[0] = 1;
        return st;
    }

    FlatGround m_stGround;
    std::vector<tdstMovableContact> m_a_stContacts;
    std::vector<tdstObject3D> m_a_stObjects;
    Prisme m_stBox{};
};

} // namespace

TEST_F(MovableObjectTest, BounceOffTheGroundLeavesAtHalfTheSpeed)
{
    // One contact carrying the whole mass meets the ground at 2.0: the step
    // turns it around by 3.0, less the step's gravity.
    tdstObject3D& st = Object(1, k_lOne / 2);
    st.stVelocity = {0, 0, -2 * k_lOne};
    fn_vStepMovableObject(&st, k_lSixtieth);
    EXPECT_EQ(m_a_stContacts[0].ulFlags, 1u);
    // Forces are whole units: the push and the gravity each lose a fraction.
    const int32_t lExpected = k_lOne - 10 * k_lSixtieth;
    EXPECT_NEAR(st.stVelocity.z, lExpected, 64);
    EXPECT_EQ(st.stVelocity.x, 0);
    EXPECT_EQ(st.p_stGroundNormal, &m_stGround.stQuad.stNormal);
    // Seated by the overlap (0.6 - 0.5) then moved by the new velocity.
    EXPECT_NEAR(st.stPosition.z, k_lOne / 2 + (39322 - k_lOne / 2) + fn_lFixMul(st.stVelocity.z, k_lSixtieth), 4);
}

TEST_F(MovableObjectTest, AContactExactlyAtItsRadiusDoesNotTouch)
{
    // The transform lands one unit below the nearest value: 39322 exactly.
    tdstObject3D& st = Object(1, 39323);
    fn_vStepMovableObject(&st, k_lSixtieth);
    EXPECT_EQ(m_a_stContacts[0].ulFlags, 0u);
    // Free fall for one step.
    EXPECT_NEAR(st.stVelocity.z, -10 * k_lSixtieth, 10);
    EXPECT_EQ(g_a_bMovableActive[0], 1);
}

TEST_F(MovableObjectTest, SlowObjectStopsAndRestsOnlyWhenWellSupported)
{
    constexpr int32_t k_lStep = k_lSixtieth / 2;
    // Four points, one of them low enough to touch: it stops but stays active.
    tdstObject3D& st = Object(4, 3 * k_lOne / 4);
    for (tdstMovableContact& c : m_a_stContacts) c.stLocal.z = 0;
    m_a_stContacts[1].stLocal.z = -k_lOne / 2;
    st.stVelocity = {32113, 0, 0};   // 0.49
    st.stAngularVelocity = {0, 0, k_lOne};
    fn_vStepMovableObject(&st, k_lStep);
    EXPECT_EQ(st.stVelocity, (tdstVector3D{0, 0, 0}));
    EXPECT_NE(st.stAngularVelocity, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(g_a_bMovableActive[0], 1);

    // Three touching points: at rest, and no longer stepped.
    tdstObject3D& st3 = Object(4, 3 * k_lOne / 4);
    for (tdstMovableContact& c : m_a_stContacts) c.stLocal.z = -k_lOne / 2;
    m_a_stContacts[3].stLocal.z = 0;
    st3.stVelocity = {32113, 0, 0};
    st3.stAngularVelocity = {0, 0, k_lOne};
    fn_vStepMovableObject(&st3, k_lStep);
    EXPECT_EQ(st3.stVelocity, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(st3.stAngularVelocity, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(g_a_bMovableActive[0], 0);
}

TEST_F(MovableObjectTest, KnockedObjectComesToRest)
{
    tdstObject3D& st = Object(4, k_lOne);
    const tdstVector3D a_stCorners[4] = {{k_lOne / 4, k_lOne / 4, -k_lOne / 4}, {-k_lOne / 4, k_lOne / 4, -k_lOne / 4},
                                         {-k_lOne / 4, -k_lOne / 4, -k_lOne / 4}, {k_lOne / 4, -k_lOne / 4, -k_lOne / 4}};
    for (int i = 0; i < 4; ++i) m_a_stContacts[size_t(i)].stLocal = a_stCorners[i];
    st.a_lMovable[k_iMovableFriction] = 6554;
    st.stVelocity = {3 * k_lOne, k_lOne, 0};
    int32_t lSteps = 0;
    while (g_a_bMovableActive[0] && lSteps < 3000) {
        fn_vStepMovableObject(&st, k_lSixtieth);
        ++lSteps;
    }
    EXPECT_LT(lSteps, 3000);
    EXPECT_EQ(st.stVelocity, (tdstVector3D{0, 0, 0}));
    // Resting on its contact points: their radius above the ground.
    EXPECT_NEAR(st.stPosition.z, k_lOne / 4 + 39322, k_lOne / 20);
    EXPECT_GT(st.stPosition.x, k_lOne / 4);
}

TEST_F(MovableObjectTest, MasslessObjectDoesNotDivideByZero)
{
    tdstObject3D& st = Object(1, k_lOne / 2);
    st.a_lMovable[k_iMovableMass] = 0;
    st.a_lMovable[k_iMovableInertiaX] = 0;
    st.stVelocity = {0, 0, -k_lOne};
    st.stTorqueSum = {k_lOne, 0, 0};
    fn_vStepMovableObject(&st, k_lSixtieth);
    EXPECT_EQ(st.stVelocity.z, -k_lOne);
}

TEST_F(MovableObjectTest, GroundFaceGivesItsSurfaceKindAndCurrentSector)
{
    tdstObject3D& st = Object(1, k_lOne / 2);
    m_a_stContacts[0].p_stSector = nullptr;
    tdstSectorsAtPoint stList{1, {&m_stGround.stSector}};
    tdstObjectFaceContact stGround, stWall;
    EXPECT_EQ(fn_ucFindObjectGroundAndWall(&st, stList, stGround, stWall), 3);
    EXPECT_EQ(stGround.p_stNormal, &m_stGround.stQuad.stNormal);
    EXPECT_EQ(stGround.stPoint, m_stGround.a_stV[0]);
    EXPECT_EQ(stWall.p_stNormal, nullptr);
    EXPECT_EQ(m_a_stContacts[0].p_stSector, &m_stGround.stSector);

    // Above the probe length: nothing.
    st.stPosition.z = 5 * k_lOne;
    EXPECT_EQ(fn_ucFindObjectGroundAndWall(&st, stList, stGround, stWall), 0);
    EXPECT_EQ(stGround.p_stNormal, nullptr);
}


TEST_F(MovableObjectTest, LargeFrictionStopsTheSlideWithoutThrowingItBack)
{
    tdstObject3D& st = Object(1, k_lOne / 2);
    st.a_lMovable[k_iMovableFriction] = 5 * k_lOne;
    st.stVelocity = {3 * k_lOne, 0, 0};
    fn_vStepMovableObject(&st, k_lSixtieth);
    EXPECT_GE(st.stVelocity.x, 0);
    EXPECT_LT(st.stVelocity.x, k_lOne / 2);
}
