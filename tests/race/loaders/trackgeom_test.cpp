// tests/race/loaders/trackgeom_test.cpp — the geometry set: sector boxes,
// zones, ground kinds and the road bump, missing and damaged files, and
// both default tracks read back as the generator made them.
#include "envfile.h"
#include "eventnodes.h"
#include "fixture_tree.h"
#include "fixmath.h"
#include "geometry.h"
#include "loaders_fixture.h"
#include "movable.h"
#include "object3d.h"
#include "prisme.h"
#include "lighting.h"
#include "sector.h"
#include "eventactions.h"
#include "halo.h"
#include "halo.h"
#include "particles.h"
#include "skid.h"
#include "track_generator.h"
#include "trackgeom.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The value 1.0 in 16.16 fixed point, the unit of the coordinates and ground values below.
constexpr int32_t k_lOne = 0x10000;

// A box of eight corners from (x0, y0, z0) to (x1, y1, z1), one flat face.
tdstObjectSpec Block(const char* szName, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1)
{
    tdstObjectSpec st;
    st.szName = szName;
    // The four corners at z0 come first and those at z1 after them, so vertices 0 to 3 of the face
    // below are the floor of the box.
    for (int32_t z : {z0, z1})
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) st.a_a_lVertices.push_back({x, y, z});
    tdstFaceSpec stFace;
    stFace.szText = "808080";
    stFace.lKind = 4;
    stFace.a_lVertex = {0, 1, 2, 3};
    // The ground kind sits in the bits from 23 up, so 1u << 23 makes this a ground face of kind 1.
    stFace.ulFlags = 1 | k_ulFaceGround | (1u << 23);
    st.a_stFaces = {stFace};
    return st;
}

std::vector<tdstObjectSpec> ThreeSectors()
{
    // Road and Bend touch at x = 10.0, which the strict box test needs. Sky lies far above both,
    // so the points looked up below never fall into its box.
    return {Block("Road", 0, 0, 0, 10 * k_lOne, 10 * k_lOne, 5 * k_lOne),
            Block("Bend", 10 * k_lOne, 0, 0, 20 * k_lOne, 10 * k_lOne, k_lOne),
            Block("Sky", -k_lOne, -k_lOne, 40 * k_lOne, 30 * k_lOne, 30 * k_lOne, 41 * k_lOne)};
}

class TrackGeometryTest : public TrackLoaderTest {
protected:
    // Writes the four files of a small track into the folder.
    void WriteSet(const std::vector<tdstObjectSpec>& a_stSectors, const std::vector<tdstZoneSpec>& a_stZones,
                  const std::vector<tdstGroundKindSpec>& a_stKinds)
    {
        // The two project files hold just four zero bytes. Each call writes the whole set again,
        // which also repairs a file that a test removed or damaged.
        ASSERT_TRUE(Write(k_lDayProjectKind, {0, 0, 0, 0}));
        ASSERT_TRUE(Write(k_lNightProjectKind, {0, 0, 0, 0}));
        ASSERT_TRUE(Write(k_lSectorsKind, fn_a_ucSectorsFile(a_stSectors)));
        ASSERT_TRUE(Write(k_lZonesKind, fn_a_ucZonesFile(a_stZones)));
        ASSERT_TRUE(Write(k_lGroundKindsKind, fn_a_ucGroundKindsFile(a_stKinds)));
    }
};

} // namespace

TEST_F(TrackGeometryTest, SectorsTakeTheirObjectsNamesAndWidenedBoxes)
{
    WriteSet(ThreeSectors(), {}, {});
    ASSERT_TRUE(fn_vReadTrackGeometry());
    ASSERT_EQ(g_lNbSectors, 3);
    const tdstSector& stRoad = g_a_stSectors[0];
    EXPECT_STREQ(stRoad.szName, "Road");
    EXPECT_EQ(stRoad.p_stObject->lKind, k_lObjectSector);
    ASSERT_NE(stRoad.p_stObject->p_stPrisme, nullptr);
    // The prism's centre comes from the object's own height, 0 to 5.0, so it is 2.5. The middle of
    // the widened box would be 6.5.
    EXPECT_EQ(stRoad.p_stObject->p_stPrisme->lCentreZ, 5 * k_lOne / 2);
    // z from 0 to 5.0 gives a box from -2.0 to 15.0; x and y as they are.
    EXPECT_EQ(stRoad.stMin, (tdstVector3D{0, 0, -2 * k_lOne}));
    EXPECT_EQ(stRoad.stMax, (tdstVector3D{10 * k_lOne, 10 * k_lOne, 15 * k_lOne}));
    // Names are compared without regard to case, and -1 says that no sector has the name.
    EXPECT_EQ(fn_lFindSectorByName("bEND"), 1);
    EXPECT_EQ(fn_lFindSectorByName("Nowhere"), -1);
    // Boxes are strict: the shared face at x = 10.0 belongs to neither.
    EXPECT_EQ(fn_p_stFindSectorAtPoint({5 * k_lOne, k_lOne, 12 * k_lOne}), &g_a_stSectors[0]);
    EXPECT_EQ(fn_p_stFindSectorAtPoint({15 * k_lOne, k_lOne, k_lOne}), &g_a_stSectors[1]);
    EXPECT_EQ(fn_p_stFindSectorAtPoint({10 * k_lOne, k_lOne, k_lOne}), nullptr);
    // The point looked up next lies well inside Road and in no other box, so the null answer can
    // only come from the excluded flag.
    g_a_stSectors[0].ulFlags |= k_ulSectorExcluded;
    EXPECT_EQ(fn_p_stFindSectorAtPoint({5 * k_lOne, k_lOne, k_lOne}), nullptr);
}

TEST_F(TrackGeometryTest, ZonesFillListsInFileOrderAndAFlagOfZeroChangesOnlyFlags)
{
    // A record gives the sector, its flag, the sector flags, the neighbours and the background.
    // Road's neighbours are written as 2, 1 so that a reader sorting them would be caught.
    WriteSet(ThreeSectors(), {{0, 1, 0x801, {2, 1}, {2}}, {1, 1, 0x200, {0}, {}}, {1, 0, 0x3, {}, {}}}, {});
    ASSERT_TRUE(fn_vReadTrackGeometry());
    const tdstSector& stRoad = g_a_stSectors[0];
    EXPECT_EQ(stRoad.ulFlags, 0x801u);
    ASSERT_EQ(stRoad.lNbNeighbours, 2);
    // Each list entry holds the sector both as a pointer and as an index, and the two must agree.
    EXPECT_EQ(stRoad.p_stNeighbours[0].p_stSector, &g_a_stSectors[2]);
    EXPECT_EQ(stRoad.p_stNeighbours[0].lIndex, 2);
    EXPECT_EQ(stRoad.p_stNeighbours[1].lIndex, 1);
    ASSERT_EQ(stRoad.lNbBackground, 1);
    EXPECT_EQ(stRoad.p_stBackground[0].p_stSector, &g_a_stSectors[2]);
    // The second record of sector 1 has flag 0: its lists stay.
    const tdstSector& stBend = g_a_stSectors[1];
    // The second record replaces the flags and does not add to them: 0x200 followed by 0x3 gives
    // 0x3, not 0x203.
    EXPECT_EQ(stBend.ulFlags, 0x3u);
    ASSERT_EQ(stBend.lNbNeighbours, 1);
    EXPECT_EQ(stBend.p_stNeighbours[0].p_stSector, &g_a_stSectors[0]);
    EXPECT_EQ(stBend.lNbBackground, 0);
    // No record names sector 2 as its own, so it keeps zero flags and empty lists although Road
    // lists it twice.
    EXPECT_EQ(g_a_stSectors[2].ulFlags, 0u);
    EXPECT_EQ(g_a_stSectors[2].lNbNeighbours, 0);
}

TEST_F(TrackGeometryTest, GroundKindsAreConvertedAndFeedTheRoadBump)
{
    tdstGroundKindSpec stKind;
    stKind.a_lValues = {k_lOne, 2, k_lOne / 4, 5};
    stKind.ucByte = 0x81;
    // Each word packs two signed 16-bit numbers, the high half first: 0xFFFE0003 becomes -2 and 3,
    // and 0x00010002 becomes 1 and 2. The negative half shows whether the sign is kept.
    stKind.a_lPairs = {int32_t(0xFFFE0003u), 0, 7, 0, 0, 0x00010002};
    WriteSet(ThreeSectors(), {}, {tdstGroundKindSpec{{0, 0, k_lOne / 2, 0}, 0, {}}, stKind});
    // The bump is made from noise, so the fixed tables must be built before it is asked for. The
    // zero expected next is then due to the absent ground kinds alone.
    fn_vBuildFixedTables();
    const tdstVector3D stWhere = {2 * k_lOne, 2 * k_lOne, 0};   // the noise's crest, 1.0
    ASSERT_EQ(fn_lSurfaceBumpOffset(1, stWhere), 0);   // no table yet
    ASSERT_TRUE(fn_vReadTrackGeometry());
    const tdstGroundKind& st = g_a_stGroundKinds[1];
    EXPECT_EQ(st.lGrip, k_lOne);
    EXPECT_EQ(st.lBumpAmplitude, k_lOne / 4);
    EXPECT_EQ(st.lColour, 5);
    EXPECT_EQ(st.lEffectBits, 0x81);
    // The spin flag stays 0 although the last word is not zero, so that word alone does not switch
    // it on.
    EXPECT_EQ((std::array<int32_t, 3>{st.bRollingEvents, st.bSquealEvents, st.bSpinEvents}),
              (std::array<int32_t, 3>{1, 1, 0}));
    EXPECT_EQ(st.a_a_lEvents[0][0], -2);
    EXPECT_EQ(st.a_a_lEvents[0][1], 3);
    EXPECT_EQ(st.a_a_lEvents[5][0], 1);
    EXPECT_EQ(st.a_a_lEvents[5][1], 2);
    EXPECT_EQ(&fn_stGroundKindOfFace(1u << 23), &g_a_stGroundKinds[1]);
    EXPECT_EQ(&fn_stGroundKindOfFace(12u << 23), &g_a_stGroundKinds[0]);   // kinds past the table
    // The road bump now scales with the kind's amplitude.
    const int32_t lKind1 = fn_lSurfaceBumpOffset(1, stWhere), lKind0 = fn_lSurfaceBumpOffset(0, stWhere);
    const int32_t lKind15 = fn_lSurfaceBumpOffset(15, stWhere);
    EXPECT_EQ(lKind0, -k_lOne / 4);   // half the noise times the amplitude
    EXPECT_EQ(lKind1, -k_lOne / 8);
    EXPECT_EQ(lKind15, lKind0);
    // Clearing the geometry must also take the ground kinds away from the bump, which returns to
    // the zero it gave before the load.
    fn_vClearTrackGeometry();
    EXPECT_EQ(fn_lSurfaceBumpOffset(0, stWhere), 0);
}

TEST_F(TrackGeometryTest, AMissingOrDamagedFileFailsTheLoad)
{
    WriteSet(ThreeSectors(), {{0, 1, 0, {1}, {2}}}, {});
    // The unharmed set must load first, otherwise the failures below would prove nothing about the
    // file removed.
    ASSERT_TRUE(fn_vReadTrackGeometry());
    for (long lKind : {k_lDayProjectKind, k_lSectorsKind, k_lZonesKind, k_lGroundKindsKind}) {
        SCOPED_TRACE(lKind);
        // Writes back the file removed in the pass before, so exactly one is absent at a time.
        WriteSet(ThreeSectors(), {{0, 1, 0, {1}, {2}}}, {});
        std::filesystem::remove(m_stDir / g_a_szDataFileNames[lKind]);
        EXPECT_FALSE(fn_vReadTrackGeometry());
    }
    struct Case {
        const char* szWhat;
        std::vector<tdstZoneSpec> a_stZones;
    };
    // Only sectors 0 to 2 exist, so 3 is the first bad index. The first two records have flag 0
    // and empty lists, so the sector is checked even where no lists are filled. The 101 neighbours
    // all name the valid sector 1, which leaves their number as the only reason to refuse.
    const Case k_a_stCases[] = {
        {"zone of a sector past the end", {{3, 0, 0, {}, {}}}},
        {"negative zone sector", {{-1, 0, 0, {}, {}}}},
        {"neighbour past the end", {{0, 1, 0, {7}, {}}}},
        {"background past the end", {{0, 1, 0, {1}, {3}}}},
        {"more than a hundred neighbours", {{0, 1, 0, std::vector<int32_t>(101, 1), {}}}},
    };
    for (const Case& c : k_a_stCases) {
        WriteSet(ThreeSectors(), c.a_stZones, {});
        EXPECT_FALSE(fn_vReadTrackGeometry()) << c.szWhat;
    }
    // Every file cut short, and random bytes, are refused, never read on.
    const std::vector<std::pair<long, std::vector<uint8_t>>> a_stFiles = {
        {k_lSectorsKind, fn_a_ucSectorsFile(ThreeSectors())},
        {k_lZonesKind, fn_a_ucZonesFile({{0, 1, 0, {1, 2}, {2}}})},
        {k_lGroundKindsKind, fn_a_ucGroundKindsFile({})},
    };
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 stRandom(23);
    for (const auto& [lKind, a_ucWhole] : a_stFiles) {
        // Restores the whole set before the next kind of file is damaged, so that a refusal
        // belongs to that file and not to the one treated before.
        WriteSet(ThreeSectors(), {{0, 1, 0, {1, 2}, {2}}}, {});
        // Takes 1, 14, 27 and so on bytes off the end. Starting at 1 keeps the whole file, which
        // would load, out of the loop.
        for (size_t ulCut = 1; ulCut < a_ucWhole.size(); ulCut += 13) {
            ASSERT_TRUE(Write(lKind, std::vector<uint8_t>(a_ucWhole.begin(), a_ucWhole.end() - long(ulCut))));
            EXPECT_FALSE(fn_vReadTrackGeometry()) << g_a_szDataFileNames[lKind] << " less " << ulCut;
        }
        for (int i = 0; i < 20; ++i) {
            std::vector<uint8_t> a_uc(a_ucWhole.size() / 4 + 8);
            for (uint8_t& uc : a_uc) uc = uint8_t(stRandom());
            ASSERT_TRUE(Write(lKind, a_uc));
            if (lKind == k_lGroundKindsKind) continue;   // any 440 bytes are ground kinds
            EXPECT_FALSE(fn_vReadTrackGeometry()) << g_a_szDataFileNames[lKind] << " random " << i;
        }
    }
}

namespace {

// Does nothing and returns null. The reading test needs only an address to put into the event
// action table.
tdstEventNode* Handler(void*, tdstEventContext*, tdstEventNode*) { return nullptr; }

} // namespace

// Both staged tracks, forward and reversed, by day and by night, through the
// readers, against what the generator made.
TEST_F(TrackGeometryTest, DefaultTracksReadBackAsGenerated)
{
    // Two named actions with a handler are registered, and the count set to match, before the
    // first decor is read.
    g_a_stEventActions[0] = {"Camera Vue", 0, nullptr, Handler, 0, 0};
    g_a_stEventActions[1] = {"Camera Libre", 0, nullptr, Handler, 0, 0};
    g_lNbEventActions = 2;
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        // Made once for each track, because it holds both directions, picked by bReversed below,
        // while the sectors, zones and ground kinds compared here serve all four passes.
        const tdstGeneratedTrack stMade = fn_stGenerateTrack(stTrack);
        for (int32_t lNight : {0, 1})
            for (bool bReversed : {false, true}) {
                SCOPED_TRACE(stTrack.szName + (lNight ? " night" : " day") + (bReversed ? " reversed" : ""));
                UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / stTrack.szName);
                g_lNightSwitch = lNight;
                // The marker count is compared by its growth over this load, so markers already
                // counted before it do not matter.
                const int32_t lMarkersBefore = g_lNbMarkerPoints;
                ASSERT_TRUE(fn_vReadTrackGeometry());
                ASSERT_EQ(g_lNbSectors, int32_t(stMade.a_stSectors.size()));
                for (int32_t s = 0; s < g_lNbSectors; ++s) {
                    const tdstObjectSpec& stSpec = stMade.a_stSectors[size_t(s)];
                    const tdstObject3D& stObject = *g_a_stSectors[s].p_stObject;
                    EXPECT_EQ(g_a_stSectors[s].szName, stSpec.szName);
                    EXPECT_EQ(stObject.wNbVertices, int32_t(stSpec.a_a_lVertices.size()));
                    EXPECT_EQ(stObject.p_stVertices[0], (tdstVertex3D{stSpec.a_a_lVertices[0][0], stSpec.a_a_lVertices[0][1],
                                                                     stSpec.a_a_lVertices[0][2]}));
                }
                // Sector 0 carries the chimney's smoke marker.
                EXPECT_EQ(g_lNbMarkerPoints - lMarkersBefore, 1);
                // The marker is one face in the spec but is not kept as a quad or a triangle,
                // hence one less than the generator's faces.
                EXPECT_EQ(g_a_stSectors[0].p_stObject->wNbQuads + g_a_stSectors[0].p_stObject->wNbTriangles,
                          int32_t(stMade.a_stSectors[0].a_stFaces.size()) - 1);
                for (const tdstZoneSpec& stZone : stMade.a_stZones) {
                    const tdstSector& stSector = g_a_stSectors[stZone.lSector];
                    EXPECT_EQ(stSector.ulFlags, stZone.ulFlags);
                    EXPECT_EQ(stSector.lNbNeighbours, int32_t(stZone.a_lNeighbours.size()));
                    EXPECT_EQ(stSector.lNbBackground, int32_t(stZone.a_lBackground.size()));
                    for (size_t i = 0; i < stZone.a_lNeighbours.size(); ++i)
                        EXPECT_EQ(stSector.p_stNeighbours[i].lIndex, stZone.a_lNeighbours[i]);
                }
                // The amplitude is the third of the file's four values, index 2.
                EXPECT_EQ(g_a_stGroundKinds[3].lBumpAmplitude, stMade.a_stGroundKinds[3].a_lValues[2]);

                const tdstDecorSpec& stDecor = stMade.a_stDecor[bReversed];
                // The geometry must be in place before this call, since the decor is hung on the
                // sectors. The result is a code to compare with k_lDecorRead, not a yes or no.
                ASSERT_EQ(fn_bReadEnvBin(bReversed), k_lDecorRead);
                ASSERT_EQ(g_lNbDecorModels, int32_t(stDecor.a_stModels.size()));
                EXPECT_STREQ(Objets_Decor[0]->szName, "cone");
                EXPECT_EQ(Objets_Decor[0]->lNbContacts, 4);
                ASSERT_EQ(g_lNbCollidables, int32_t(stDecor.a_stCollidables.size()));
                // The movable objects are the collidables' own array and not a copy, so a change
                // through one name is seen through the other.
                EXPECT_EQ(g_p_stMovableObjects, Objets_Collisionnables);
                for (int32_t c = 0; c < g_lNbCollidables; ++c) {
                    const tdstObject3D& stCone = Objets_Collisionnables[c];
                    EXPECT_EQ(stCone.stPosition.x, stDecor.a_stCollidables[size_t(c)].a_lPosition[0]);
                    ASSERT_NE(stCone.p_stContacts, nullptr);
                    // A contact with a sector shows that the cone was located in the track read
                    // just before.
                    ASSERT_NE(stCone.p_stContacts[0].p_stSector, nullptr);
                }
                int32_t lFences = 0;
                for (int32_t s = 0; s < g_lNbSectors; ++s) {
                    ASSERT_EQ(g_a_stSectors[s].lNbObjects, int32_t(stDecor.a_a_stSectorObjects[size_t(s)].size()));
                    for (int32_t o = 0; o < g_a_stSectors[s].lNbObjects; ++o) {
                        const tdstObject3D& stObject = g_a_stSectors[s].p_stObjects[o];
                        EXPECT_EQ(stObject.lModelIndex, stDecor.a_a_stSectorObjects[size_t(s)][size_t(o)].lModel);
                        // The name is compared as text through std::string, because comparing it
                        // with the literal directly would compare addresses.
                        if (std::string(stObject.szName) != "fence") continue;
                        ++lFences;
                        // The keyed fence's three links, in file order, to the nodes named.
                        int32_t lValue = 5;
                        int32_t lNode = 0;
                        // The values run 5, 6, 7 beside nodes 0, 1, 2. Ending at 8 proves that
                        // there were exactly three links: an empty list would leave 5 and a fourth
                        // link would give 9.
                        for (const tdstEventLink* p = stObject.p_stFirstLink; p; p = p->p_stNext, ++lValue, ++lNode) {
                            EXPECT_EQ(p->lValue, lValue);
                            EXPECT_EQ(p->p_stNode, &g_stDecorEventList.p_stNodes[lNode]);
                        }
                        EXPECT_EQ(lValue, 8);
                    }
                }
                // Without this count, a decor with no object named "fence" would pass, as the link
                // checks would never run.
                EXPECT_EQ(lFences, 1);
                EXPECT_EQ(g_stDecorEventList.p_stNodes[0].p_stNext, &g_stDecorEventList.p_stNodes[1]);
            }
    }
}
