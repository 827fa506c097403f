// tests/race/collision/stagedwall_test.cpp — on the staged default track a car driven
// into a wall stops at it (no step leaves a body point more than 0.4 inside
// the wall) and a knocked cone comes to rest on the road. The body moves by the tests' plain integrator; the wall
// pushes it out through the penetrations it records.
#include "carbhv.h"
#include "carmodel_rig.h"
#include "envfile.h"
#include "loaders_fixture.h"
#include "movable.h"
#include "movstep.h"
#include "penetration.h"
#include "sector.h"
#include "standing_wall.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "track_generator.h"
#include "trackgeom.h"

#include <algorithm>

namespace {

class StagedWallTest : public TrackLoaderTest {
protected:
    void TearDown() override
    {
        fn_vClearCarRecords();
        TrackLoaderTest::TearDown();
    }
};

} // namespace

TEST_F(StagedWallTest, ACarDrivenIntoTheWallStopsAtIt)
{
    UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / fn_stOvalTrack().szName);
    ASSERT_TRUE(fn_vReadTrackGeometry());
    // A collidable wall face of a road sector, standing up.
    const tdstSector* p_stSector = nullptr;
    const tdstQuadrilatere* p_stWall = nullptr;
    fn_bFindStandingWall(p_stSector, p_stWall);
    ASSERT_NE(p_stWall, nullptr) << "the default track's walls are collidable";
    const tdstVertex3D* a_stV = p_stSector->p_stObject->p_stVertices;
    tdstVector3D C = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) C[a] += a_stV[p_stWall->a_uwVertex[i]][a] / 4;
    const tdstVector3D N = p_stWall->stNormal;

    // The car 3.0 out from the wall's middle, nose towards it, driving in at 10.
    fn_vBuildFixedTables();
    fn_vClearCarRecords();
    CarModelRig stRig;
    tdstCarBehaviour stBehaviour{};
    const tdstVector3D P = {C.x + fn_lFixMul(N.x, 3 * k_lOne), C.y + fn_lFixMul(N.y, 3 * k_lOne), C.z - Fx(0.5)};
    tdstJoueur& st = fn_stPlaceRigCar(stRig, 0, P, {fn_lFixMul(N.x, -10 * k_lOne), fn_lFixMul(N.y, -10 * k_lOne), 0},
                                      &stBehaviour);
    tdstCarDynamics& D = st.p_stCar->stDynamics;
    D.stAxisX = {-N.x, -N.y, 0};
    D.stAxisZ = {0, 0, k_lOne};
    fn_vCrossProduct(D.stAxisZ, D.stAxisX, D.stAxisY);
    fn_vUpdateCarWorldTransform(st.p_stCar);
    tdstSectorList stList{};
    stList.a_p_stSector[stList.lCount++] = const_cast<tdstSector*>(p_stSector);
    for (int32_t i = 0; i < fn_lNeighbourCount(p_stSector) && stList.lCount < k_lSectorListSize; ++i)
        if (tdstSector* p = fn_p_stLinkedSector(p_stSector->p_stNeighbours[i])) stList.a_p_stSector[stList.lCount++] = p;

    constexpr int32_t k_lStep = 1092;   // one base physics step
    const tdstCarBodyBox stBody = fn_stCarBodyBox(&stRig.stModel);
    int32_t lDeepest = 0, lHits = 0;
    for (int32_t n = 0; n < 90; ++n) {
        fn_vMoveRigCars(k_lStep);
        for (tdstWheelDynamics& W : D.a_stWheel) W.lPenetration = 0;
        lHits += fn_vCollideBodyWithFaces(st.p_stCar, &stList, 0, k_lStep);
        fn_vApplyPenetrationCorrection(&D);
        fn_vUpdateCarWorldTransform(st.p_stCar);
        // The front body points' depth behind the wall's plane.
        for (int32_t lSide : {-1, 1}) {
            tdstVector3D stPoint;
            fn_vTransformPoint(st.p_stCar->a_lWorldMatrix, st.p_stCar->stWorldPosition,
                               {stBody.lHalfX - Fx(0.4), lSide * (stBody.lHalfY - Fx(0.4)), stBody.stCentre.z}, stPoint);
            const int32_t lDepth = -fn_lDotProduct({stPoint.x - C.x, stPoint.y - C.y, stPoint.z - C.z}, N);
            lDeepest = std::max(lDeepest, lDepth);
        }
    }
    EXPECT_GT(lHits, 0);
    EXPECT_LE(lDeepest, Fx(0.4));
    // Stopped at the wall, not through it.
    EXPECT_GT(fn_lDotProduct({D.stPosition.x - C.x, D.stPosition.y - C.y, 0}, N), k_lOne);
}

TEST_F(StagedWallTest, AKnockedConeComesToRestOnTheRoad)
{
    UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / fn_stOvalTrack().szName);
    ASSERT_TRUE(fn_vReadTrackGeometry());
    ASSERT_EQ(fn_bReadEnvBin(false), k_lDecorRead);
    ASSERT_GT(g_lNbCollidables, 0);
    tdstObject3D& stCone = g_p_stMovableObjects[0];
    ASSERT_NE(stCone.p_stContacts, nullptr);
    const int32_t lStartZ = stCone.stPosition.z;
    // On the road sector under it (the point location at load may name a
    // sector with no road face under the cone).
    for (int32_t s = 0; s < g_lNbSectors; ++s) {
        const tdstObject3D* p_stGround = g_a_stSectors[s].p_stObject;
        bool bRoad = false;
        for (int32_t q = 0; p_stGround && q < p_stGround->wNbQuads; ++q)
            bRoad = bRoad || (p_stGround->p_stQuads[q].ulFlags & k_ulFaceGround);
        if (bRoad && fn_bPointInSectorBox(&g_a_stSectors[s], stCone.stPosition, 0)) {
            stCone.p_stContacts[0].p_stSector = &g_a_stSectors[s];
            break;
        }
    }
    constexpr int32_t k_lStep = 1092;   // one base physics step
    stCone.stVelocity = {3 * k_lOne, k_lOne, 2 * k_lOne};
    g_a_bMovableActive[0] = 1;
    int32_t n = 0;
    for (; n < 600 && g_a_bMovableActive[0]; ++n) {
        fn_vStepMovableObject(&stCone, k_lStep);
    }
    EXPECT_LT(n, 600) << "the cone comes to rest";
    EXPECT_EQ(stCone.stVelocity, (tdstVector3D{0, 0, 0}));
    EXPECT_NE(stCone.p_stGroundNormal, nullptr);
    // On the road, near where it stood: neither sunk nor floating.
    EXPECT_NEAR(stCone.stPosition.z, lStartZ, Fx(0.3));
}
