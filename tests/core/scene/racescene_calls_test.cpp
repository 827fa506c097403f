// The scene callbacks' own choices, seen through what reaches the renderer:
// the background light with ground kinds in the normal light, the movable
// objects within 175.0 that are not flying parts, and a followed car whose
// sector index lies outside the track's sectors.
#include "camera.h"
#include "mesh_fixture.h"
#include "movable.h"
#include "objdisplay.h"
#include "racescene.h"
#include "sector.h"
#include "car.h"

#include <gtest/gtest.h>

namespace {

// Builds a three-sector world in memory and checks the scene callbacks through the calls the
// renderer records. SetUp points the engine's globals at the fixture's own arrays and makes car 4,
// standing in sector 0, the followed one; each test then changes a light, an object list or a
// sector index, runs callbacks and reads g_a_stRendererCalls in order. The sector vector must keep
// its size while a test runs, since g_a_stSectors holds its raw data pointer.
class SceneCallbackTest : public WorldMeshTest {
protected:
    tdstCameraFrame m_stFrame{};
    std::vector<tdstSector> m_a_stSectors = std::vector<tdstSector>(3);
    std::vector<tdstSectorLink> m_a_stBackground = {{nullptr, 1}, {nullptr, 2}};
    Mesh m_a_stMesh[3];
    Prisme m_a_stBox[3];

    void SetUp() override
    {
        WorldMeshTest::SetUp();
        m_stFrame = fn_stLookAlongY();
        for (int i = 0; i < 3; ++i) {
            // The meshes stand at y = 10, 20 and 30, so each lies at its own depth along the view.
            fn_vSectorMesh(m_a_stSectors[size_t(i)], m_a_stMesh[i], m_a_stBox[i], {0, F(10 + 10 * i), 0});
            m_a_stSectors[size_t(i)].stMin = {F(-50), F(-50), F(-50)};
            m_a_stSectors[size_t(i)].stMax = {F(50), F(50), F(50)};
        }
        m_a_stSectors[1].ulFlags = 3;   // ground
        m_a_stSectors[2].ulFlags = 2;   // background
        m_a_stSectors[0].p_stBackground = m_a_stBackground.data();
        m_a_stSectors[0].lNbBackground = 2;
        g_a_stSectors = m_a_stSectors.data();
        g_lNbSectors = 3;
        g_ucCurrentCameraCar = 4;
        g_a_stCars.a_stCar[4].lSector = 0;
    }
    void TearDown() override
    {
        fn_vClearCarRecords();
        fn_vInitCarObjects();
        WorldMeshTest::TearDown();
    }
    int32_t Count(const char* szName) const
    {
        int32_t l = 0;
        for (const RendererCall& st : g_a_stRendererCalls) l += st.szName == szName;
        return l;
    }
};

TEST_F(SceneCallbackTest, BackgroundIsLitByTheBackgroundLightExceptGroundKindsAndTheLightIsRestored)
{
    g_a_stLightColours[0] = {11, 12, 13};
    g_a_stLightColours[2] = {71, 72, 73};
    fn_vDrawSceneBackground(&m_stFrame);
    std::vector<int32_t> a_lReds;
    // The first vertex's red tells which light a mesh got: 11 from light 0, 71 from light 2. Call
    // order is kept, so the expected list also fixes the drawing order.
    for (const RendererCall& st : g_a_stRendererCalls)
        if (st.szName == "DisplayTriangles") a_lReds.push_back(st.a_stColours.at(0).lRed);
    EXPECT_EQ(a_lReds, (std::vector<int32_t>{11, 71})) << "the ground sector, then the backdrop";
    EXPECT_EQ(g_a_stLightColours[0].lRed, 11);
    EXPECT_EQ(g_a_stLightColours[0].lBlue, 13);
}

TEST_F(SceneCallbackTest, OnlySceneMovableObjectsNearerThan175AreDrawnWithTheSectors)
{
    m_a_stSectors[0].lNbBackground = 0;
    Mesh m;
    m.a_stVertices = {{F(-1), 0, 0}, {F(1), 0, 0}, {0, 0, F(1)}};
    m.Tri(0, 1, 2);
    m.Bind(k_lObjectDecor);
    m.stObject.lRadius = F(1);
    tdstObject3D a_stObjects[4] = {m.stObject, m.stObject, m.stObject, m.stObject};
    // Just inside the limit; the next object, at exactly 175, must be left out, so the comparison
    // is strict.
    a_stObjects[0].stPosition = {0, F(174.99), 0};
    a_stObjects[1].stPosition = {0, F(175), 0};
    a_stObjects[2].stPosition = {0, F(20), 0};
    a_stObjects[3].stPosition = {0, F(30), 0};   // a flying part: drawn with the sectors' parts, not here
    g_p_stMovableObjects = a_stObjects;
    g_lNbMovableObjects = 4;
    // Takes the last of the four entries out of the movable range, leaving indices 0 to 2 to be
    // tested by distance.
    g_lNbFlyingParts = 1;
    g_ucCurrentCameraCar = 5;   // no sector: only the objects
    g_a_stCars.a_stCar[5].lSector = -1;
    fn_vDrawSceneSectors(&m_stFrame);
    std::vector<int32_t> a_lDepths;
    for (const RendererCall& st : g_a_stRendererCalls)
        if (st.szName == "ComputeProjections") a_lDepths.push_back(st.stProjection.stTranslation.z);
    EXPECT_EQ(a_lDepths, (std::vector<int32_t>{F(174.99), F(20)}));
}

TEST_F(SceneCallbackTest, AFollowedCarOutsideTheSectorsDrawsNoSector)
{
    // With three sectors, 3 is the first index past the end, -1 is below the range and 1 << 20 is
    // far above it.
    for (int32_t lSector : {3, -1, 1 << 20}) {
        SCOPED_TRACE(lSector);
        g_a_stCars.a_stCar[4].lSector = lSector;
        g_a_stRendererCalls.clear();
        EXPECT_EQ(fn_p_stFollowedSector(), nullptr);
        fn_vDrawSceneBackground(&m_stFrame);
        fn_vDrawSceneSectors(&m_stFrame);
        fn_vDrawSceneCars(&m_stFrame);
        EXPECT_TRUE(g_a_stRendererCalls.empty());
    }
    // A valid index draws again, which shows that the empty logs above came from the index and not
    // from the set-up.
    g_a_stCars.a_stCar[4].lSector = 0;
    fn_vDrawSceneSectors(&m_stFrame);
    EXPECT_EQ(Count("ComputeProjections"), 1) << "its own sector; the others are not its neighbours";
}

} // namespace
