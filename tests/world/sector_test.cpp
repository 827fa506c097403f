// Point location, ground faces against walls and along the route, and the
// zone tools.
#include "mesh_fixture.h"
#include "sector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Sectors made of boxes only, with neighbour lists by index.
class SectorTest : public WorldMeshTest {
protected:
    // Publish hands out a raw pointer into this vector, so a sector added afterwards may move the
    // storage and leave g_a_stSectors dangling.
    std::vector<tdstSector> m_a_stSectors;
    // Holds one list per sector at the sector's own index. The lists are free to grow until
    // Publish stores their data pointers in the sectors.
    std::vector<std::vector<tdstSectorLink>> m_a_a_stLinks;
    int m_iAnimated = 0;   // any non-null block marks a sector animated

    // The new sector's index is the number of sectors before it, and its name is "s" with that
    // index. An empty link list is added in the same step so that both vectors stay the same
    // length.
    void Box(tdstVector3D stMin, tdstVector3D stMax, uint32_t ulFlags = 0, bool bAnimated = false)
    {
        tdstSector st{};
        st.stMin = stMin, st.stMax = stMax, st.ulFlags = ulFlags;
        // The pointer really leads to an int, so it may be compared with null but must not be read
        // as an animation record.
        st.p_stAnimation = bAnimated ? reinterpret_cast<tdstAnimatedSector*>(&m_iAnimated) : nullptr;
        std::snprintf(st.szName, sizeof st.szName, "s%zu", m_a_stSectors.size());
        m_a_stSectors.push_back(st);
        m_a_a_stLinks.emplace_back();
    }
    // Adds to the list of lFrom, which Box must already have created. The targets are not checked,
    // which lets a test link to an index such as 7 or -1, and the link's pointer stays null, so
    // the index alone names the neighbour.
    void Link(int32_t lFrom, std::vector<int32_t> a_lTo)
    {
        for (int32_t l : a_lTo) m_a_a_stLinks[size_t(lFrom)].push_back({nullptr, l});
    }
    // Must follow the last Box and Link of a test, because it stores raw pointers and counts taken
    // from the vectors as they are now.
    void Publish()
    {
        for (size_t i = 0; i < m_a_stSectors.size(); ++i) {
            m_a_stSectors[i].p_stNeighbours = m_a_a_stLinks[i].data();
            m_a_stSectors[i].lNbNeighbours = int32_t(m_a_a_stLinks[i].size());
        }
        g_a_stSectors = m_a_stSectors.data();
        g_lNbSectors = int32_t(m_a_stSectors.size());
    }
    // The index is not checked, and the pointer holds good only until another Box makes the vector
    // grow.
    tdstSector* S(int i) { return &m_a_stSectors[size_t(i)]; }
    // Copies the first lCount entries in their stored order, so a comparison with the result
    // checks the order as well as the members.
    static std::vector<tdstSector*> List(const tdstSectorList& st)
    {
        return {st.a_p_stSector, st.a_p_stSector + st.lCount};
    }
};

// A box holds a point strictly between its faces: x = 10 ends the first box and starts the second,
// so it belongs to neither, while one unit to either side is enough to settle on a sector.
TEST_F(SectorTest, APointOnASharedFaceIsInNeitherSector)
{
    Box({0, 0, 0}, {F(10), F(10), F(10)});
    Box({F(10), 0, 0}, {F(20), F(10), F(10)});
    Publish();
    EXPECT_EQ(fn_p_stFindSectorAtPoint({F(10), F(5), F(5)}), nullptr);
    EXPECT_EQ(fn_p_stFindSectorAtPoint({F(10) + 1, F(5), F(5)}), S(1));
    EXPECT_EQ(fn_p_stFindSectorAtPoint({F(10) - 1, F(5), F(5)}), S(0));
}

TEST_F(SectorTest, NeighbourQueryListsAnimatedNeighboursFirstAndSkipsExcludedOnes)
{
    Box({0, 0, 0}, {F(10), F(10), F(10)});                                         // 0, the known sector
    Box({F(5), 0, 0}, {F(15), F(10), F(10)});                                      // 1 static
    Box({F(10.5), 0, 0}, {F(20), F(10), F(10)}, 0, true);                          // 2 animated, margin only
    Box({0, 0, 0}, {F(10), F(10), F(10)}, k_ulSectorExcluded, true);               // 3 excluded animated
    Box({0, 0, 0}, {F(10), F(10), F(10)}, k_ulSectorExcluded);                     // 4 excluded static
    Link(0, {1, 2, 3, 4});
    Publish();
    // At x 9.9 the point is inside sectors 0, 1, 3 and 4, and 0.6 short of sector 2, which begins
    // at 10.5.
    const tdstVector3D p = {F(9.9), F(5), F(5)};
    tdstSectorList stList;
    EXPECT_EQ(fn_lGetSectorsAtPoint(p, S(0), &stList), 4);
    // The animated neighbours come first in link order, even the excluded sector 3, then the known
    // sector, then the static neighbour. The excluded static sector 4 is dropped.
    EXPECT_EQ(List(stList), (std::vector<tdstSector*>{S(2), S(3), S(0), S(1)}));
    // Sectors 3 and 4 are both excluded and both hold the point; the earlier link wins.
    EXPECT_EQ(fn_p_stFindExcludedNeighbourAtPoint(S(0), p), S(3));
    EXPECT_EQ(fn_p_stFindSectorAtPoint({F(1), F(1), F(1)}), S(0)) << "excluded sectors never answer";
}

TEST_F(SectorTest, WholeTrackQueryTakesAnimatedSectorsOnlyFromTheNeighboursAndStopsWhenFull)
{
    Box({0, 0, 0}, {F(10), F(10), F(10)});             // 0
    Box({0, 0, 0}, {F(10), F(10), F(10)}, 0, true);    // 1 animated, not a neighbour
    Box({0, 0, 0}, {F(10), F(10), F(10)});             // 2
    Box({0, 0, 0}, {F(10), F(10), F(10)}, 0, true);    // 3 animated neighbour
    Box({0, 0, 0}, {F(10), F(10), F(10)}, k_ulSectorExcluded);
    Link(2, {3});
    Publish();
    tdstSectorList stList;
    const tdstVector3D p = {F(5), F(5), F(5)};
    EXPECT_EQ(fn_lGetSectorsAtPointAll(p, S(2), &stList, k_lSectorListSize), 3);
    // The known sector leads, static sector 0 follows, and the linked animated sector 3 comes
    // last. Sector 1 is animated but not linked to sector 2, and sector 4 is excluded.
    EXPECT_EQ(List(stList), (std::vector<tdstSector*>{S(2), S(0), S(3)}));
    // With room for two, the list is cut after sector 0, so the animated neighbour at the end is
    // the one lost.
    EXPECT_EQ(fn_lGetSectorsAtPointAll(p, S(2), &stList, 2), 2);
    EXPECT_EQ(List(stList), (std::vector<tdstSector*>{S(2), S(0)}));
    // The null serves as a marker: a capacity of 0 must leave the list's storage untouched, even
    // for the known sector that otherwise goes in first.
    stList.a_p_stSector[0] = nullptr;
    EXPECT_EQ(fn_lGetSectorsAtPointAll(p, S(2), &stList, 0), 0);
    EXPECT_EQ(stList.a_p_stSector[0], nullptr);
}

TEST_F(SectorTest, IndicesOutsideTheArrayNameNoSector)
{
    Box({0, 0, 0}, {F(1), F(1), F(1)});
    // The array holds one sector, so both links lead outside it and must be passed over by the
    // queries below.
    Link(0, {7, -1});
    Publish();
    EXPECT_EQ(fn_p_stGetSector(1), nullptr);
    EXPECT_EQ(fn_p_stGetSector(-1), nullptr);
    tdstSectorList stList;
    EXPECT_EQ(fn_lGetSectorsAtPoint({F(2), F(2), F(2)}, S(0), &stList), 0);
    // The point is 1 beyond the box on each axis, within the distance of 2, so the known sector
    // itself is the single entry.
    EXPECT_EQ(fn_lGetSectorsNearPoint({F(2), F(2), F(2)}, S(0), F(2), &stList), 1);
}

TEST_F(SectorTest, NearListAndPrismeVariantsNobodyCalls)
{
    for (int i = 0; i < 7; ++i) Box({0, 0, 0}, {F(1), F(1), F(1)});
    Link(0, {1, 2, 3, 4, 5, 6});
    Publish();
    tdstSectorList stList;
    // The point is 0.5 beyond all seven boxes, which is within the distance of 1, yet the count
    // stops at five. In the next query it is 1.5 beyond them and nothing is listed.
    EXPECT_EQ(fn_lGetSectorsNearPoint({F(1.5), F(0.5), F(0.5)}, S(0), F(1), &stList), 5);
    EXPECT_EQ(fn_lGetSectorsNearPoint({F(2.5), F(0.5), F(0.5)}, S(0), F(1), &stList), 0);

    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(1), F(1), F(1)}};
    Prisme stBox{F(0.25), F(0.5), F(0.5), 0, F(0.5), F(0.5), F(0.5)};
    m.Bind(k_lObjectSector)->p_stPrisme = &stBox;
    S(3)->p_stObject = &m.stObject;
    // With the box cut to x 0.5, the point at 0.25 is still inside sector 0, while the one at 0.9
    // can be found only through a neighbour.
    S(0)->stMax.x = F(0.5);
    EXPECT_TRUE(fn_bIsPointInSectorOrNeighbourBox(S(0), {F(0.25), F(0.5), F(0.5)}));
    // Held by neighbour 1 (no box record) first.
    EXPECT_TRUE(fn_bIsPointInSectorOrNeighbourBox(S(0), {F(0.9), F(0.5), F(0.5)}));
    // With no neighbours to fall back on, sector 0 gets its full box again and also a box record.
    // The point at 0.9 passes the box 0..1 but fails the record, so both must hold it.
    S(0)->lNbNeighbours = 0;
    S(0)->stMax.x = F(1);
    S(0)->p_stObject = &m.stObject;
    EXPECT_FALSE(fn_bIsPointInSectorOrNeighbourBox(S(0), {F(0.9), F(0.5), F(0.5)})) << "outside the record's planes";
    tdstObject3D stThing{};
    stThing.stPosition = {F(0.5), F(0.5), F(0.5)};
    EXPECT_TRUE(fn_bIsObjectInSectorOrNeighbourBox(S(0), &stThing));
}

// A road of two quads along x with a wall beside the first and a triangle
// after the second.
class GroundFaceTest : public SectorTest {
protected:
    Mesh m;
    void SetUp() override
    {
        SectorTest::SetUp();
        // The road covers x 0..8 and y 0..4 and closes in a tip at x 12. The last three vertices
        // form a triangle that shares no vertex with it.
        m.a_stVertices = {{0, 0, 0},         {F(4), 0, 0},  {F(4), F(4), 0}, {0, F(4), 0},    {F(8), 0, 0},
                          {F(8), F(4), 0},   {F(12), F(2), 0}, {0, 0, F(1)},  {F(4), 0, F(1)}, {F(40), F(40), 0},
                          {F(41), F(40), 0}, {F(41), F(41), 0}};
        constexpr uint32_t G = k_ulFaceGround | FLAT | k_ulFaceDrawn;
        // Both road quads start with the border flag already set, so the tests can tell whether
        // flagging also clears it.
        m.Quad(0, 1, 2, 3, G | k_ulFaceBorder);
        m.Quad(1, 4, 5, 2, G | k_ulFaceBorder);
        m.Quad(0, 1, 8, 7, k_ulFaceCollision | FLAT | k_ulFaceDrawn);   // wall along y = 0, facing +y
        m.Tri(4, 6, 5, G);
        m.Tri(9, 10, 11, G);   // far from everything
        tdstObject3D* p = m.Bind(k_lObjectSector);
        // The wall's normal is written after this call, so the tests rest on the value set by
        // hand, whatever initialisation leaves there.
        fn_vInitObject3D(p);
        // Wall normal toward the road.
        m.a_stQuads[2].stNormal = {0, FIX_ONE, 0};
        Box({0, 0, 0}, {F(12), F(4), F(1)});
        S(0)->p_stObject = p;
        Publish();
    }
};

TEST_F(GroundFaceTest, GroundFacesBesideAWallAreBorderFaces)
{
    // The wall's plane is y = 0; a face centre must lie above it (y > 0) and
    // within reach.
    fn_vFlagSectorBorderFaces(S(0));
    EXPECT_TRUE(m.a_stQuads[0].ulFlags & k_ulFaceBorder);
    // Within their reach plus 2.29 of the wall's extent in x.
    EXPECT_TRUE(m.a_stQuads[1].ulFlags & k_ulFaceBorder);
    EXPECT_TRUE(m.a_stTriangles[0].ulFlags & k_ulFaceBorder);
    // This triangle also lies on the side the wall faces, with its centre at y of about 40, so
    // distance is what rules it out.
    EXPECT_FALSE(m.a_stTriangles[1].ulFlags & k_ulFaceBorder);
    EXPECT_FALSE(m.a_stQuads[2].ulFlags & k_ulFaceBorder) << "not a ground face";
    // Facing away, the wall has the road behind it.
    m.a_stQuads[2].stNormal = {0, -FIX_ONE, 0};
    // The first pass left the flag on both quads, so this one has to remove it as well as not set
    // it.
    fn_vFlagSectorBorderFaces(S(0));
    EXPECT_FALSE(m.a_stQuads[0].ulFlags & k_ulFaceBorder);
    EXPECT_FALSE(m.a_stQuads[1].ulFlags & k_ulFaceBorder);
}

TEST_F(GroundFaceTest, NextFacesFollowTheRouteAndEndWithMinusOne)
{
    // The callback gives the route's direction at a position. Here it is +x everywhere, so a
    // face's link goes to the face across its edge on the +x side.
    fn_vComputeNextFaces(S(0), [](const tdstVector3D&, tdstVector3D* p_st) {
        *p_st = {FIX_ONE, 0, 0};
        return true;
    });
    EXPECT_EQ(m.a_stQuads[0].wNextFace, 1);
    // A link to a quad is the bare index, and a link to a triangle carries k_uwNextTriangle as
    // well. The field is signed, hence the cast before comparing.
    EXPECT_EQ(uint16_t(m.a_stQuads[1].wNextFace), k_uwNextTriangle | 0);
    EXPECT_EQ(m.a_stTriangles[0].wNextFace, k_wNoNextFace) << "the end of the road";
    EXPECT_EQ(m.a_stQuads[2].wNextFace, k_wNoNextFace) << "a wall";
    EXPECT_EQ(m.a_stTriangles[1].wNextFace, k_wNoNextFace) << "nothing shares its edges";

    // Driving the other way, the first quad leads nowhere and the triangle
    // leads back.
    fn_vComputeNextFaces(S(0), [](const tdstVector3D&, tdstVector3D* p_st) {
        *p_st = {-FIX_ONE, 0, 0};
        return true;
    });
    EXPECT_EQ(m.a_stQuads[0].wNextFace, k_wNoNextFace);
    EXPECT_EQ(m.a_stQuads[1].wNextFace, 0);
    EXPECT_EQ(m.a_stTriangles[0].wNextFace, 1);

    fn_vComputeNextFaces(S(0), nullptr);
    EXPECT_EQ(m.a_stQuads[0].wNextFace, k_wNoNextFace) << "no route, no links";
}

// The meshes stand at x 0, 100, 250 and 500. With a distance of 200, sector 0 reaches 1, sector 1
// reaches 0 and 2, and sector 3 is 250 from its closest neighbour and reaches none.
TEST_F(SectorTest, BuilderListsSectorsWithinTheDistanceAndExcludesGroundlessOnes)
{
    Mesh a_m[4];
    const int32_t a_lX[4] = {0, F(100), F(250), F(500)};
    for (int i = 0; i < 4; ++i) {
        a_m[i].a_stVertices = {{a_lX[i], 0, 0}, {a_lX[i] + F(1), 0, 0}, {a_lX[i], F(1), 0}};
        a_m[i].Tri(0, 1, 2, FLAT | k_ulFaceDrawn | (i == 2 ? 0 : k_ulFaceGround));
        a_m[i].Bind(k_lObjectSector);
        // The boxes are empty and alike, so the distances can come only from the mesh vertices.
        Box({}, {});
        S(i)->p_stObject = &a_m[i].stObject;
    }
    Publish();
    EXPECT_EQ(fn_lGetVisibleSectorDistance(), F(300));
    fn_vSetVisibleSectorDistance(F(200));
    fn_vBuildVisibleSectorLists(g_a_stSectors, g_lNbSectors);
    // Reads the lists through the sectors, since the builder supplies them and the fixture's own
    // link lists stay empty.
    const auto fn_a_lList = [&](int i) {
        std::vector<int32_t> a_l;
        for (int32_t n = 0; n < S(i)->lNbNeighbours; ++n) a_l.push_back(S(i)->p_stNeighbours[n].lIndex);
        return a_l;
    };
    EXPECT_EQ(fn_a_lList(0), (std::vector<int32_t>{1}));
    // Sector 2 is excluded and gets no list of its own, yet it still appears in the lists of
    // others.
    EXPECT_EQ(fn_a_lList(1), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(fn_a_lList(3), (std::vector<int32_t>{}));
    EXPECT_TRUE(S(2)->ulFlags & k_ulSectorExcluded) << "no ground or collision face";
    EXPECT_EQ(S(2)->lNbNeighbours, 0);

    // Only the named sector is rebuilt.
    fn_vSetVisibleSectorDistance(F(1000));
    // The sector is named "s0", so the name is matched without regard to case. At 1000 sector 1
    // would reach sector 3 too, but it keeps the list built at 200.
    fn_vSetVisibleSectorRebuild(false, "S0");
    fn_vBuildVisibleSectorLists(g_a_stSectors, g_lNbSectors);
    EXPECT_EQ(fn_a_lList(0), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(fn_a_lList(1), (std::vector<int32_t>{0, 2}));
}

TEST_F(SectorTest, ZoneTextSetsKindsFlagsAndBackdropFacesByName)
{
    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {0, F(1), 0}};
    m.Tri(0, 1, 2);
    m.Bind(k_lObjectSector);
    Box({}, {});
    Box({}, {});
    std::strcpy(S(0)->szName, "SkyDome");
    std::strcpy(S(1)->szName, "road1");
    S(0)->p_stObject = &m.stObject;
    // Three links give the zone text's neighbour count something to cut.
    Link(1, {0, 0, 0});
    Publish();
    // A line holds a name, a neighbour count and flags, and the result counts the lines whose
    // sector was found. The name skydome adds kind 1 to 0x200, giving 0x201, and road1 is cut from
    // three neighbours to two.
    EXPECT_EQ(fn_lReadZoneText("skydome 0 0x200\nroad1 2 0x807\nmissing 1 1\n\n"), 2);
    EXPECT_EQ(S(0)->ulFlags, 0x201u);
    EXPECT_TRUE(m.a_stTriangles[0].ulFlags & k_ulFaceBackdrop);
    EXPECT_EQ(S(1)->ulFlags, 0x807u);
    EXPECT_EQ(S(1)->lNbNeighbours, 2);
    EXPECT_EQ(fn_lReadZoneText("road1 50 0"), 1);
    EXPECT_EQ(S(1)->lNbNeighbours, 2) << "a count cannot reach past the list";
    EXPECT_EQ(fn_p_stFindSectorByName("ROAD1"), S(1));
}

TEST_F(SectorTest, KindOrderPutsReflectedSkyGroundSkyBackgroundFirst)
{
    // Kinds 3 and 3 stand at indices 3 and 6 and keep that order in the result. By kind the
    // expected order reads 4, 3, 3, 1, 2, 0, 5.
    for (uint32_t ulKind : {0u, 2u, 1u, 3u, 4u, 5u, 3u}) Box({}, {}, ulKind);
    Publish();
    int32_t a_lOrder[7];
    ASSERT_EQ(fn_lOrderSectorsByKind(g_a_stSectors, g_lNbSectors, a_lOrder), 7);
    EXPECT_EQ(std::vector<int32_t>(a_lOrder, a_lOrder + 7), (std::vector<int32_t>{4, 3, 6, 2, 1, 0, 5}));
}

TEST_F(SectorTest, SortingSectorFacesStepsTheProgressOncePerSector)
{
    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {0, F(1), 0}};
    m.Tri(0, 1, 2, GOURAUD | k_ulFaceDrawn);
    m.Tri(0, 1, 2, FLAT | k_ulFaceDrawn);
    m.Bind(k_lObjectSector);
    for (int i = 0; i < 3; ++i) Box({}, {});
    S(1)->p_stObject = &m.stObject;
    Publish();
    // The progress callback is a lambda without captures, so its total has to live in a static,
    // which is reset before use.
    static int32_t s_lProgress;
    s_lProgress = 0;
    fn_vSortSectorFaces([](int32_t lStep) { s_lProgress += lStep; });
    // The step is a whole-number division, 16384 / 3 = 5461, so three sectors add up to 16383.
    // Sectors 0 and 2 have no object and still count.
    EXPECT_EQ(s_lProgress, 3 * (16384 / 3));
    // The flat triangle was added second, so finding it first shows that the faces were reordered.
    EXPECT_EQ(m.a_stTriangles[0].ulFlags & k_ulShadingMask, FLAT);
}

} // namespace
