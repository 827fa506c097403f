// tests/race/collision/collidefrc_test.cpp — side contacts where a wall cuts the car's
// horizontal plane inside its footprint.
#include "collidefrc.h"
#include "collision_fixture.h"

namespace {

// Checks how a wall crossing the car's horizontal plane becomes a penetration depth, normal and
// impact factor on one wheel. Wall() fills one quad and its object inside the fixture, and the
// face tests pass both with the rig car's box to fn_lCollideCarWithFace. Other tests call the
// recording and plane-crossing functions directly. Each Wall() call overwrites the previous wall.
class SideContactTest : public CollisionTest {
protected:
    // A vertical wall face across x = lX from y0 to y1, z from z0 to z1,
    // facing -x.
    void Wall(int32_t lX, int32_t y0, int32_t y1, int32_t z0, int32_t z1)
    {
        // The corners run round the quad, so its upright sides are the edges 1-2 and 3-0.
        m_a_stV[0] = {lX, y0, z0}, m_a_stV[1] = {lX, y1, z0}, m_a_stV[2] = {lX, y1, z1}, m_a_stV[3] = {lX, y0, z1};
        m_stFace = {};
        m_stFace.stNormal = {-k_lOne, 0, 0};
        m_stFace.ulFlags = k_ulFaceCollision;
        for (uint16_t i = 0; i < 4; ++i) m_stFace.a_uwVertex[i] = i;
        m_stObject = {};
        m_stObject.wNbVertices = 4;
        m_stObject.p_stVertices = m_a_stV;
    }
    tdstVertex3D m_a_stV[4];
    tdstQuadrilatere m_stFace{};
    tdstObject3D m_stObject{};
};

} // namespace

TEST_F(SideContactTest, WallInsideTheFrontLeftQuarterGivesWheelZeroHalfTheDepth)
{
    tdstJoueur& st = Car(0, {0, 0, 0});
    const Prisme& stBox = m_stRig.stCarBox;   // front face at 2.1
    Wall(Fx(2.0), Fx(0.2), Fx(0.8), -k_lOne, k_lOne);
    // The plane z = 0 cuts the upright edges at (2.0, 0.2, 0) and (2.0, 0.8, 0), both inside the
    // footprint.
    EXPECT_EQ(fn_lCollideCarWithFace(stBox, st.p_stCar, m_stFace, m_stObject), 2);
    const tdstWheelDynamics& W = st.p_stCar->stDynamics.a_stWheel[0];
    // The wall lies 2.1 - 2.0 = 0.1 behind the front face, and half of that is 0.05; the tolerance
    // is 2 raw fixed-point units.
    EXPECT_NEAR(W.lPenetration, Fx(0.05), 2);
    EXPECT_EQ(W.stPenetrationNormal, (tdstVector3D{-k_lOne, 0, 0}));
    EXPECT_EQ(W.lImpactFactor, 75366);
    EXPECT_EQ(st.p_stCar->stDynamics.a_stWheel[2].lPenetration, 0);
}

TEST_F(SideContactTest, FacesMissingThePlaneOrTheFootprintGiveNothing)
{
    tdstJoueur& st = Car(0, {0, 0, 0});
    const Prisme& stBox = m_stRig.stCarBox;
    struct Case {
        int32_t lX, y0, y1, z0, z1;
    };
    const Case k_aCases[] = {
        {Fx(2.0), Fx(0.2), Fx(0.8), Fx(0.1), Fx(1)},   // above the plane
        {Fx(2.0), Fx(0.2), Fx(0.8), -Fx(1), -Fx(0.1)},  // below it
        {Fx(2.5), Fx(0.2), Fx(0.8), -Fx(1), Fx(1)},     // beyond the front
        {Fx(2.1), Fx(0.2), Fx(0.8), -Fx(1), Fx(1)},     // exactly on the footprint's edge
    };
    for (const Case& c : k_aCases) {
        Wall(c.lX, c.y0, c.y1, c.z0, c.z1);
        EXPECT_EQ(fn_lCollideCarWithFace(stBox, st.p_stCar, m_stFace, m_stObject), 0) << c.lX;
    }
    // The car is placed once, before the loop, so this one check covers all four walls.
    EXPECT_EQ(st.p_stCar->stDynamics.a_stWheel[0].lPenetration, 0);
}

TEST_F(SideContactTest, TheDeepestContactOfAWheelStays)
{
    tdstWheelDynamics W{};
    const tdstVector3D n = {0, k_lOne, 0};
    fn_vRecordSideContact(&W, Fx(0.1), n, 75366);
    fn_vRecordSideContact(&W, Fx(0.1), {k_lOne, 0, 0}, 1);   // as deep: the first stays
    EXPECT_EQ(W.stPenetrationNormal, n);
    EXPECT_EQ(W.lImpactFactor, 75366);
    fn_vRecordSideContact(&W, Fx(0.2), {k_lOne, 0, 0}, 2);
    EXPECT_EQ(W.lPenetration, Fx(0.2));
    EXPECT_EQ(W.lImpactFactor, 2);
    // Broken preconditions are refused.
    fn_vRecordSideContact(&W, -Fx(1), n, 3);
    // 5.0 is deeper than the stored 0.2, so it is the normal's length of 2.0 that gets this
    // refused.
    fn_vRecordSideContact(&W, Fx(5), {2 * k_lOne, 0, 0}, 3);
    EXPECT_EQ(W.lPenetration, Fx(0.2));
}

TEST_F(SideContactTest, PolygonCrossingsAppend)
{
    const tdstVector3D a_stSquare[4] = {{0, 0, -k_lOne}, {k_lOne, 0, -k_lOne}, {k_lOne, 0, k_lOne}, {0, 0, k_lOne}};
    tdstVector3D a_stOut[4];
    int32_t lCount = 0;
    EXPECT_EQ(fn_bPolygonPlaneCrossings(a_stSquare, 4, {0, 0, k_lOne}, Fx(0.5), a_stOut, lCount), 1);
    ASSERT_EQ(lCount, 2);
    // Edge 1-2 at x = 1 comes before edge 3-0 at x = 0, so the crossings come out in vertex order.
    EXPECT_EQ(a_stOut[0], (tdstVector3D{k_lOne, 0, Fx(0.5)}));
    EXPECT_EQ(a_stOut[1], (tdstVector3D{0, 0, Fx(0.5)}));
    lCount = 0;
    EXPECT_EQ(fn_bPolygonPlaneCrossings(a_stSquare, 4, {0, 0, k_lOne}, Fx(2), a_stOut, lCount), 0);
}
