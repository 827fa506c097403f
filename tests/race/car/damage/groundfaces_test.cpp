// The ground face under a car: the wheels' faces first when they agree on a
// sector, else the whole given sector; placement on the face.
#include "groundfaces.h"

#include "car.h"
#include "fixmath.h"
#include "object3d.h"
#include "sector.h"

#include "fixed_values.h"

#include <gtest/gtest.h>

#include <vector>

void fn_vCarPhysicsCallback(tdstJoueur* p_stPlayer, int32_t lStep);

namespace {

// Two quads side by side at height 0: 0..10 and 10..20 along x.
struct GroundFixture : ::testing::Test {
    std::vector<tdstVertex3D> a_stV{{0, 0, 0}, {F(10), 0, 0}, {F(10), F(10), 0}, {0, F(10), 0},
                                   {F(20), 0, 0}, {F(20), F(10), 0}};
    std::vector<tdstQuadrilatere> a_stQ = std::vector<tdstQuadrilatere>(2);
    tdstObject3D stGround{};
    tdstSector stSector{}, stOther{};
    void SetUp() override
    {
        fn_vBuildFixedTables();
        fn_vClearCarRecords();
        const uint16_t q0[4] = {0, 1, 2, 3}, q1[4] = {1, 4, 5, 2};
        std::copy(q0, q0 + 4, a_stQ[0].a_uwVertex);
        std::copy(q1, q1 + 4, a_stQ[1].a_uwVertex);
        for (auto& q : a_stQ) q.stNormal = {0, 0, F(1)};
        stGround.p_stVertices = a_stV.data();
        stGround.wNbVertices = int16_t(a_stV.size());
        stGround.p_stQuads = a_stQ.data();
        stGround.wNbQuads = 2;
        stSector.p_stObject = &stGround;
        stOther.p_stObject = &stGround;
        tdstCar& C = g_a_stCars.a_stCar[0];
        C.lCarIndex = 0;
        C.a_lWorldMatrix = k_stIdentityMatrix;
        C.stDynamics.stAxisX = {F(1), 0, 0};
        C.stDynamics.stAxisY = {0, F(1), 0};
        C.stDynamics.stAxisZ = {0, 0, F(1)};
        g_a_stJoueurs[0].p_stCar = &C;
        g_a_stJoueurs[0].pfnPhysicsStep = fn_vCarPhysicsCallback;
    }
    void TearDown() override { fn_vClearCarRecords(); }
    tdstCar& Car() { return g_a_stCars.a_stCar[0]; }
};

TEST_F(GroundFixture, TwoSectorWheelsFallBackToTheWholeSector)
{
    tdstCar& C = Car();
    C.stWorldPosition = {F(15), F(5), F(0.5)};
    // Wheels touching quad 0 in two different sectors: no shortcut, the
    // whole sector finds quad 1 under the car.
    C.stDynamics.a_stWheel[0] = {};
    C.stDynamics.a_stWheel[0].bContact = 1, C.stDynamics.a_stWheel[0].bQuadFace = 1;
    C.stDynamics.a_stWheel[0].p_stSector = &stSector;
    C.stDynamics.a_stWheel[1] = C.stDynamics.a_stWheel[0];
    C.stDynamics.a_stWheel[1].p_stSector = &stOther;
    fn_vFindWheelGroundFaces(&C, &stSector);
    EXPECT_EQ(g_a_stCarGroundSlots[0].lQuad, 1);
    EXPECT_EQ(C.lGroundFace, 1 | k_lGroundFaceQuad);
    EXPECT_EQ(C.p_stGroundSector, &stSector);
    // A full car's ground point sits just above the plane under it.
    EXPECT_EQ(C.stGroundContact.z, 1300);
    EXPECT_EQ(C.stGroundMatrix.at(2, 2), F(1));
    // Wheels agreeing on one sector search only their own faces: quad 0 is
    // not under the car, so the whole sector answers.
    C.stDynamics.a_stWheel[1].p_stSector = &stSector;
    fn_vFindWheelGroundFaces(&C, &stSector);
    EXPECT_EQ(g_a_stCarGroundSlots[0].lQuad, 1);
    C.stWorldPosition = {F(5), F(5), F(0.5)};
    fn_vFindWheelGroundFaces(&C, &stSector);
    EXPECT_EQ(g_a_stCarGroundSlots[0].lQuad, 0);
    // Over no face: the ground point follows x and y, the frame the world's.
    C.stWorldPosition = {F(50), F(5), F(0.5)};
    C.stGroundContact.z = 77;
    fn_vFindWheelGroundFaces(&C, &stSector);
    EXPECT_EQ(C.stGroundContact.x, F(50));
    EXPECT_EQ(C.stGroundContact.z, 77);
    fn_vFindWheelGroundFaces(&C, nullptr);   // nothing without a sector
    EXPECT_EQ(C.stGroundContact.x, F(50));
}

TEST_F(GroundFixture, ASampleDrivenCarIsSetOnTheFace)
{
    tdstCar& C = Car();
    g_a_stJoueurs[0].eControlMode = CONTROL_MODE_SAMPLES;
    g_a_lCarRideHeight[0] = F(0.5);
    C.stWorldPosition = {F(5), F(5), F(-0.2)};
    C.stDynamics.stPosition = {F(5), F(5), F(-0.2)};
    for (int w = 0; w < 4; ++w) C.stDynamics.a_stWheel[w].lRadius = F(0.3);
    fn_vFindWheelGroundFaces(&C, &stSector);
    EXPECT_EQ(C.stGroundContact.z, 1300);
    EXPECT_EQ(C.stDynamics.stPosition.z, 1300 + F(0.5) - 1300);
    EXPECT_EQ(C.stDynamics.a_stWheel[2].stAnchorLocal.z, F(0.3) - F(0.5));
    EXPECT_TRUE(C.stDynamics.a_stWheel[3].bContact);
    EXPECT_EQ(C.stDynamics.a_stWheel[3].p_stGroundObject, &stGround);
    EXPECT_EQ(C.bGroundPlaced, 1);
    g_a_lCarRideHeight[0] = 0;
}

TEST_F(GroundFixture, ASimplifiedBodyAtRestKeepsItsAttitude)
{
    tdstCar& C = Car();
    for (int w = 0; w < 4; ++w) C.stDynamics.a_stWheel[w].lSpringRate = F(100);
    C.stDynamics.lSpeed = 0;
    C.stDynamics.stPosition.z = F(1);
    fn_vSettleSimplifiedBody(&C);
    EXPECT_EQ(C.stDynamics.stPosition.z, F(1));
    EXPECT_EQ(C.stDynamics.stAxisZ, (tdstVector3D{0, 0, F(1)}));
    // At speed with lift the body rises.
    C.stDynamics.lSpeed = F(30);
    C.stDynamics.fLiftCoef = -0.5f;
    fn_vSettleSimplifiedBody(&C);
    EXPECT_GT(C.stDynamics.stPosition.z, F(1));
}

} // namespace
