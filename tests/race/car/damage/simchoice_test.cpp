// The full or simplified choice (every car stays on the full dynamics) and
// the ground face under a point.
#include "simchoice.h"

#include "car.h"
#include "drivers.h"
#include "object3d.h"

#include "fixed_values.h"

#include <gtest/gtest.h>

#include <vector>

void fn_vCarPhysicsCallback(tdstJoueur* p_stPlayer, int32_t lStep);

namespace {

struct ChoiceFixture : ::testing::Test {
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        Table_Joueurs.ucTotal = 6;
        Table_Joueurs.ucHumans = 2;
        for (int32_t i = 0; i < 6; ++i) g_a_stJoueurs[i].pfnPhysicsStep = fn_vCarPhysicsCallback;
        g_lNbSimulationViewports = 1;
        g_a_lViewportFollowedCar[0] = 0;
    }
    void TearDown() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        g_lNbSimulationViewports = 1;
        g_a_lViewportFollowedCar[0] = g_a_lViewportFollowedCar[1] = 0;
    }
};

TEST_F(ChoiceFixture, EveryCarEndsOnTheFullDynamicsWithTheCountsRight)
{
    struct Case {
        int32_t lViewports, lFollowed0, lFollowed1, lRequested;
    } a_stCases[] = {{1, 0, 0, 0}, {1, 3, 0, 5}, {2, 1, 4, 2}, {2, 2, 5, 0}};
    for (const Case& c : a_stCases) {
        // A car left in the simplified state comes back, followed or not.
        g_a_stJoueurs[3].pfnPhysicsStep = fn_vNoPhysicsStep;
        g_a_stJoueurs[3].p_stCar = &g_a_stCars.a_stCar[3];
        g_a_stCars.a_stCar[3].stDynamics.lSpeed = F(2);
        g_a_stCars.a_stCar[3].stDynamics.stAxisX = {F(1), 0, 0};
        g_lNbSimulationViewports = c.lViewports;
        g_a_lViewportFollowedCar[0] = c.lFollowed0;
        g_a_lViewportFollowedCar[1] = c.lFollowed1;
        fn_vSelectFullSimulationCars(c.lRequested);
        for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(g_a_stJoueurs[i].pfnPhysicsStep, fn_vCarPhysicsCallback) << i;
        EXPECT_EQ(g_lNbSimplifiedCars, 0);
        // Humans, plus each followed opponent, plus the other opponents.
        EXPECT_EQ(g_lNbFullSimulationCars, 2 + 4) << c.lFollowed0;
        EXPECT_EQ(g_a_stCars.a_stCar[3].stDynamics.stVelocity.x, F(2));
    }
    EXPECT_FALSE(fn_bSwitchToSimplifiedSimulation(&g_a_stJoueurs[4]));
    EXPECT_FALSE(fn_bMayUseSimplifiedSimulation(&g_a_stJoueurs[4]));
    const tdstSimulationCandidate a{k_lNotNeighbour, 1}, b{-5, 2};
    EXPECT_GT(fn_lCompareCandidateDistance(&a, &b), 0);
    EXPECT_LT(fn_lCompareCandidateDistance(&b, &a), 0);
}

// A 10 x 10 quad at height 0 from (0, 0), and a triangle over the same place.
struct GroundMesh {
    std::vector<tdstVertex3D> a_stV{{0, 0, 0}, {F(10), 0, 0}, {F(10), F(10), 0}, {0, F(10), 0}};
    std::vector<tdstQuadrilatere> a_stQuads = std::vector<tdstQuadrilatere>(1);
    std::vector<tdstTriangle> a_stTris = std::vector<tdstTriangle>(1);
    tdstObject3D stMesh{};
    GroundMesh()
    {
        // Counter-clockwise seen from above, so inside points give >= 0.
        const uint16_t q[4] = {0, 1, 2, 3};
        std::copy(q, q + 4, a_stQuads[0].a_uwVertex);
        const uint16_t t[3] = {0, 1, 2};
        std::copy(t, t + 3, a_stTris[0].a_uwVertex);
        stMesh.p_stVertices = a_stV.data();
        stMesh.wNbVertices = 4;
        stMesh.p_stQuads = a_stQuads.data();
        stMesh.wNbQuads = 1;
        stMesh.p_stTriangles = a_stTris.data();
        stMesh.wNbTriangles = 1;
    }
};

TEST(GroundFaceSearch, EdgesHeightsAndQuadsBeforeTriangles)
{
    GroundMesh g;
    struct Case {
        tdstVector3D P;
        int32_t lQuad;
    } a_stCases[] = {
        {{F(5), F(5), F(1)}, 0},          // inside
        {{F(5), 0, F(1)}, 0},             // on an edge
        {{F(5), F(5), 0x500000}, -1},     // exactly 80.0 above: off
        {{F(5), F(5), 0x4FFFFF}, 0},
        {{F(5), F(5), -0xA0000}, 0},      // exactly 10.0 below: on
        {{F(5), F(5), -0xA0001}, -1},
        {{F(11), F(5), 0}, -1},           // beside it
    };
    for (const Case& c : a_stCases) {
        tdstGroundFaceSlots s;
        fn_vFindGroundFaceUnderObject(c.P, &g.stMesh, &s);
        EXPECT_EQ(s.lQuad, c.lQuad) << c.P.x << " " << c.P.z;
        // The triangle under the same point is never taken over the quad.
        if (c.lQuad == 0) {
            EXPECT_EQ(s.lTriangle, -1);
        }
    }
    // Without the quad the triangle is found; a filled slot is kept.
    g.stMesh.wNbQuads = 0;
    tdstGroundFaceSlots s;
    fn_vFindGroundFaceUnderObject({F(8), F(2), 0}, &g.stMesh, &s);
    EXPECT_EQ(s.lTriangle, 0);
    s = {};
    s.lQuad = 7;
    fn_vFindGroundFaceUnderObject({F(8), F(2), 0}, &g.stMesh, &s);
    EXPECT_EQ(s.lTriangle, -1);
    // A face naming a vertex the mesh lacks is skipped.
    g.a_stTris[0].a_uwVertex[2] = 9;
    s = {};
    fn_vFindGroundFaceUnderObject({F(8), F(2), 0}, &g.stMesh, &s);
    EXPECT_EQ(s.lTriangle, -1);
}

} // namespace
