// Sector drawing and visibility through the entry table: neighbours behind
// the eye, background light, flying parts and the movable-object distance.
#include "mesh_fixture.h"
#include "sectordraw.h"

#include <gtest/gtest.h>

namespace {

// Sets up three sectors for checks on what is drawn or held to be visible from an eye in sector 0.
// Sectors 1 and 2 share one box and differ in where their meshes stand, behind or ahead of the
// eye, so the outcome depends on the view and on link order. Drawing is judged from the calls
// recorded in g_a_stRendererCalls.
class SectorDrawTest : public WorldMeshTest {
protected:
    tdstCameraFrame m_stFrame{};
    // The global sector array points into this vector after SetUp, so a test may change its
    // elements but must not resize it.
    std::vector<tdstSector> m_a_stSectors;
    std::vector<tdstSectorLink> m_a_stLinks;
    Mesh m_a_stMesh[3];
    Prisme m_a_stBox[3];

    void SetUp() override
    {
        WorldMeshTest::SetUp();
        m_stFrame = fn_stLookAlongY();
        // Sector 0 around the eye; 1 behind it and 2 ahead of it, both
        // holding the region x 20..30.
        m_a_stSectors.resize(3);
        const tdstVector3D a_stCentre[3] = {{0, 0, 0}, {F(25), F(-40), 0}, {F(25), F(40), 0}};
        for (int i = 0; i < 3; ++i) fn_vSectorMesh(m_a_stSectors[size_t(i)], m_a_stMesh[i], m_a_stBox[i], a_stCentre[i]);
        // The boxes are written after the meshes are built, so these values are the ones the tests
        // see.
        m_a_stSectors[0].stMin = {F(-10), F(-10), F(-10)};
        m_a_stSectors[0].stMax = {F(10), F(10), F(10)};
        m_a_stSectors[1].stMin = m_a_stSectors[2].stMin = {F(20), F(-100), F(-10)};
        m_a_stSectors[1].stMax = m_a_stSectors[2].stMax = {F(30), F(100), F(10)};
        // The sector behind the eye is linked first, so a search that gives up at the first holder
        // fails where one that goes on finds sector 2.
        m_a_stLinks = {{nullptr, 1}, {nullptr, 2}};
        m_a_stSectors[0].p_stNeighbours = m_a_stLinks.data();
        m_a_stSectors[0].lNbNeighbours = 2;
        g_a_stSectors = m_a_stSectors.data();
        g_lNbSectors = 3;
    }
};

TEST_F(SectorDrawTest, ANeighbourBehindTheEyeEndsTheCarTestButNotThePointSearch)
{
    // The point is ahead of the eye, outside sector 0, which ends at x 10, and inside the boxes of
    // both neighbours.
    const tdstVector3D p = {F(25), F(5), 0};
    EXPECT_TRUE(fn_bIsCarInSectorOrNeighbour(0, {F(1), F(1), 0}, &m_stFrame)) << "inside the sector";
    EXPECT_FALSE(fn_bIsCarInSectorOrNeighbour(0, p, &m_stFrame)) << "the first holder lies behind";
    EXPECT_FALSE(fn_bIsPointInSectorOrNeighbour(0, p, &m_stFrame));
    EXPECT_TRUE(fn_bIsPointVisibleFromSector(&m_a_stSectors[0], p, &m_stFrame)) << "the second lies ahead";
    EXPECT_FALSE(fn_bIsPointVisibleFromSector(&m_a_stSectors[0], {F(50), 0, 0}, &m_stFrame)) << "held by none";
    EXPECT_FALSE(fn_bIsCarInSectorOrNeighbour(3, {F(1), F(1), 0}, &m_stFrame)) << "index outside the sectors";
    EXPECT_FALSE(fn_bIsCarInSectorOrNeighbour(-1, {F(1), F(1), 0}, &m_stFrame));
}

TEST_F(SectorDrawTest, SectorsSeenOnlyBackwardsDrawNothingOfTheirOwn)
{
    fn_vDisplaySectorAndNeighbours(&m_a_stSectors[0], &m_stFrame);
    // Sector 1 is behind (backward only), sector 2 ahead, sector 0 around
    // the eye (both ways): two objects drawn.
    int lProjections = 0;
    // One projection call is taken as one object drawn; the comparison adds 1 for a match and 0
    // otherwise.
    for (const RendererCall& st : g_a_stRendererCalls) lProjections += st.szName == "ComputeProjections";
    EXPECT_EQ(lProjections, 2);
}

TEST_F(SectorDrawTest, GroundBackgroundSectorsTakeTheGivenLightOthersTheCurrentOne)
{
    m_a_stSectors[1].ulFlags = 3;   // ground
    m_a_stSectors[2].ulFlags = 2;   // background
    // Sector 1 starts out behind the eye. The wider box takes in the eye, so the sector can be
    // drawn and its light checked.
    m_a_stSectors[1].stMin = {F(-100), F(-100), F(-100)};
    m_a_stSectors[1].stMax = {F(100), F(100), F(100)};
    m_a_stBox[1] = {F(1), F(1), F(1), F(2), 0, F(40), 0};
    // The sector keeps a raw pointer to this local list, so the list has to outlive the drawing
    // call.
    std::vector<tdstSectorLink> a_stBack = {{nullptr, 1}, {nullptr, 2}};
    m_a_stSectors[0].p_stBackground = a_stBack.data();
    m_a_stSectors[0].lNbBackground = 2;
    g_a_stLightColours[0] = {11, 22, 33};
    fn_vDisplayBackgroundSectors(&m_a_stSectors[0], &m_stFrame, 500, 600, 700);
    // There are three calls for each of the two sectors, so entries 1 and 4 are the second call of
    // each. The ground sector shows the given red of 500, the other the current 11.
    ASSERT_EQ(g_a_stRendererCalls.size(), 6u);
    EXPECT_EQ(g_a_stRendererCalls[1].a_stColours[0].lRed, 500);
    EXPECT_EQ(g_a_stRendererCalls[4].a_stColours[0].lRed, 11);
    EXPECT_EQ(g_a_stLightColours[0].lRed, 11) << "restored";
}

// Flying parts: three parts, the middle one seen.
std::vector<tdstObject3D*> g_a_p_stRemoved;
// The source and removal callbacks are lambdas without captures, so the data they share with the
// test lives at namespace scope.
tdstFlyingPartsView g_stPartsView;

TEST_F(SectorDrawTest, OnlyTheMainViewRemovesFlyingPartsItCannotSeeWalkingFromTheLast)
{
    tdstObject3D a_stParts[3] = {};
    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {0, 0, F(1)}};
    m.Tri(0, 1, 2);
    m.Bind(k_lObjectCarPart);
    // The parts share one mesh and differ by position alone, so the copies are made before the
    // positions are set.
    for (tdstObject3D& st : a_stParts) st = m.stObject;
    a_stParts[0].stPosition = {F(50), 0, 0};
    a_stParts[1].stPosition = {F(25), F(5), 0};
    a_stParts[2].stPosition = {F(-50), 0, 0};
    g_stPartsView = {};
    g_stPartsView.bDamageOn = true;
    g_stPartsView.a_stParts = a_stParts;
    g_stPartsView.lCount = 3;
    g_stPartsView.p_stReferenceSector = &m_a_stSectors[0];
    g_stPartsView.bFollowsReference = true;
    // Removal is only recorded; the array and its count stay as they are, so the addresses can be
    // compared afterwards.
    g_stPartsView.pfnRemove = [](tdstObject3D* p) { g_a_p_stRemoved.push_back(p); };
    fn_vSetFlyingPartsSource([](tdstFlyingPartsView* p) {
        *p = g_stPartsView;
        return true;
    });

    g_a_p_stRemoved.clear();
    g_stPartsView.bMainView = false;
    fn_vDisplayFlyingParts(&m_stFrame);
    EXPECT_TRUE(g_a_p_stRemoved.empty()) << "a mirror or map view only skips";
    // One set of three calls means one part drawn: the part at (25, 5, 0), which lies in the boxes
    // of sectors 1 and 2. The parts at x 50 and -50 lie in no sector.
    EXPECT_EQ(CallNames(),
              (std::vector<std::string>{"ComputeProjections", "DisplayTrianglesCar", "DisplayQuadrilateresCar"}));

    g_stPartsView.bMainView = true;
    fn_vDisplayFlyingParts(&m_stFrame);
    // The walk runs from the last index down, so part 2 is reported before part 0.
    EXPECT_EQ(g_a_p_stRemoved, (std::vector<tdstObject3D*>{&a_stParts[2], &a_stParts[0]}));

    g_a_p_stRemoved.clear();
    // The main view is still on here, so the damage switch alone stops the removals.
    g_stPartsView.bDamageOn = false;
    fn_vDisplayFlyingParts(&m_stFrame);
    EXPECT_TRUE(g_a_p_stRemoved.empty());
}

TEST_F(SectorDrawTest, MovableObjectsWithin175AreDrawnWithoutWrapping)
{
    struct Case {
        tdstVector3D stPosition;
        bool bNear;
    };
    const Case k_a_stCases[] = {
        {{0, F(174.99), 0}, true},
        {{0, F(175), 0}, false},
        {{F(101.03), F(101.03), F(101.03)}, true},      // 174.99 along the diagonal
        {{F(101.04), F(101.04), F(101.04)}, false},
        {{0, F(260), 0}, false},                         // its square alone passes 32 bits
        {{F(150), F(150), F(150)}, false},
    };
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(testing::Message() << st.stPosition.x << " " << st.stPosition.y);
        EXPECT_EQ(fn_bWithinMovableDrawDistance(st.stPosition, {0, 0, 0}), st.bNear);
        // Moves the object and the eye by the same amount; the answer must not change, as it
        // depends on their difference.
        EXPECT_EQ(fn_bWithinMovableDrawDistance({st.stPosition.x + F(5), st.stPosition.y - F(7), st.stPosition.z},
                                                {F(5), F(-7), 0}),
                  st.bNear);
    }
    tdstObject3D a_stObjects[2] = {m_a_stMesh[0].stObject, m_a_stMesh[0].stObject};
    a_stObjects[0].lKind = a_stObjects[1].lKind = k_lObjectDecor;
    a_stObjects[0].stPosition = {0, F(174.99), 0};
    a_stObjects[1].stPosition = {0, F(175), 0};
    // With a radius of 2 the second object reaches in to 173, yet it is not drawn: the distance is
    // taken to the position, not to the edge.
    a_stObjects[0].lRadius = a_stObjects[1].lRadius = F(2);
    fn_vDisplayNearMovableObjects(a_stObjects, 2, &m_stFrame);
    // Three calls are the drawing of a single object, the one at 174.99.
    EXPECT_EQ(g_a_stRendererCalls.size(), 3u);
}

} // namespace
