// tests/race/loaders/objectfile_test.cpp — object records: faces from a
// table, colours and textures handed to the renderer, marker faces, and
// records that cannot be trusted refused.
#include "byteio.h"
#include "enginedll.h"
#include "loaders_fixture.h"
#include "object3d.h"
#include "objectfile.h"
#include "halo.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes object records from small specifications, reads them back through the data layer and
// checks the resulting object or the refusal. In place of the renderer stands an empty function
// table, into which the first test puts RecordFace to log what the reader hands over for each
// face. The log and the table are globals, so the fixture clears both before a test and empties
// the table again afterwards. The marker and refusal tests leave the table empty, so reading must
// also work without a renderer.
struct tdstFaceCall {
    std::string szSet, szTexture;
    int32_t lCorners;
    std::vector<int32_t> a_lValues;
};
std::vector<tdstFaceCall> g_a_stFaceCalls;

int32_t RecordFace(void*, const char* szSet, const char* szTexture, int32_t lCorners, const int32_t* p_l)
{
    // A null name is stored as an empty string, since a std::string must not be built from a null
    // pointer.
    tdstFaceCall st{szSet ? szSet : "", szTexture ? szTexture : "", lCorners, {}};
    // The call carries no length, so it is derived: a textured face has two coordinates per
    // corner, 8 for four corners and 6 for three, and an untextured one has a single colour value.
    const int32_t lCount = szTexture ? lCorners * 2 : 1;
    st.a_lValues.assign(p_l, p_l + lCount);
    g_a_stFaceCalls.push_back(st);
    return 7;
}

// In these tests kind 4 is a quadrilateral, 3 a triangle and 2 a marker. The last two use three
// corners and leave the fourth index at 0.
tdstFaceSpec Face(const char* szText, int32_t lKind, std::array<int32_t, 4> a_lVertex, uint32_t ulFlags)
{
    tdstFaceSpec st;
    st.szText = szText;
    st.lKind = lKind;
    st.a_lVertex = a_lVertex;
    st.ulFlags = ulFlags;
    return st;
}

// Four corners of a unit square at height 0 and a fifth above.
tdstObjectSpec Square(std::vector<tdstFaceSpec> a_stFaces)
{
    tdstObjectSpec st;
    st.szName = "Square";
    // Indices 0 to 4 are valid, so 5 is the first one outside. The coordinates are multiples of
    // 0x30000, which lets the centre of three corners divide without a remainder.
    st.a_a_lVertices = {{0, 0, 0}, {0x30000, 0, 0}, {0x30000, 0x30000, 0}, {0, 0x30000, 0}, {0, 0, 0x60000}};
    st.a_stFaces = std::move(a_stFaces);
    return st;
}

class ObjectFileTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        g_st3DEngineDll = {};
        g_a_stFaceCalls.clear();
    }
    void TearDown() override
    {
        g_st3DEngineDll = {};
        TrackLoaderTest::TearDown();
    }
    // Reads the record through the data layer as the sector reader does.
    bool Read(const std::vector<uint8_t>& a_uc, tdstObject3D& stObject)
    {
        // Starts from an empty object, so nothing from an earlier read can satisfy a check.
        stObject = tdstObject3D{};
        if (!WriteAndOpen(4, a_uc)) return false;
        const bool bRead = fn_vReadObject3D(&stObject, "day");
        // Closed after a refusal as well, so that the next record can be opened.
        fn_vCloseDataFile();
        return bRead;
    }
};

} // namespace

TEST_F(ObjectFileTest, FacesFromATableKeepTheirVerticesFlagsAndLooks)
{
    g_st3DEngineDll.InitFaceDll = RecordFace;
    // The extra bits above the TEXTURE flag are there to show that the flags are kept whole.
    tdstFaceSpec stTextured = Face("road", 4, {0, 1, 2, 3}, TEXTURE | (3u << 23));
    stTextured.a_a_lUV = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    tdstFaceSpec stTriangle = Face("cone", 3, {0, 1, 4, 0}, TEXGOU);
    // The fourth pair belongs to no corner of a triangle. If 99 turned up in the log, the reader
    // would have handed over too many values.
    stTriangle.a_a_lUV = {{{9, 10}, {11, 12}, {13, 14}, {99, 99}}};
    tdstObjectSpec stSpec = Square({Face("ff8000", 4, {3, 2, 1, 0}, FLAT), stTextured, stTriangle,
                                    Face("00ff00", 3, {0, 2, 4, 0}, GOURAUD), Face("unknown", 3, {1, 2, 4, 0}, 0)});
    stSpec.uwQuadSpare = 9;
    tdstObject3D st;
    ASSERT_TRUE(Read(fn_a_ucObject3D(stSpec), st));
    EXPECT_STREQ(st.szName, "Square");
    EXPECT_EQ(st.wNbVertices, 5);
    EXPECT_EQ(st.wNbQuads, 2);
    EXPECT_EQ(st.wNbTriangles, 3);
    EXPECT_EQ(st.uwSpare, 9);
    EXPECT_EQ(st.lChromeTexture, -1);
    EXPECT_EQ(st.p_stVertices[4], (tdstVertex3D{0, 0, 0x60000}));
    EXPECT_NE(st.p_stVertexLights, nullptr);
    EXPECT_EQ(st.stOrientation, k_stIdentityMatrix);
    // The radius is the length of half the bounding box: extents of 0x30000, 0x30000 and 0x60000
    // halve to the three components given here.
    EXPECT_EQ(st.lRadius, Norme({0x18000, 0x18000, 0x30000}));

    // Flat ff8000: the colour value 16,744,448 stands in the face.
    EXPECT_EQ(st.p_stQuads[0].ulMapping, 16744448u);
    // The corners were written in descending order, so sorting or renumbering them would show.
    EXPECT_EQ((std::array<uint16_t, 4>{st.p_stQuads[0].a_uwVertex[0], st.p_stQuads[0].a_uwVertex[1],
                                       st.p_stQuads[0].a_uwVertex[2], st.p_stQuads[0].a_uwVertex[3]}),
              (std::array<uint16_t, 4>{3, 2, 1, 0}));
    EXPECT_EQ(st.p_stQuads[1].ulFlags, TEXTURE | (3u << 23));
    EXPECT_EQ(st.p_stTriangles[2].ulMapping, 0u);   // kind 0: nothing

    // Textured faces get their own coordinate block and the set's texture.
    const tdstFaceUV* p_stUV = fn_p_stFaceUV(st.p_stQuads[1].ulMapping);
    ASSERT_NE(p_stUV, nullptr);
    // The function table has no entry besides InitFaceDll, so no texture lookup can supply a slot.
    // The 7 that RecordFace returns must not end up here either.
    EXPECT_EQ(p_stUV->lTextureSlot, -1);
    // Five faces give four calls: "unknown", with no flags, is not handed to the renderer.
    ASSERT_EQ(g_a_stFaceCalls.size(), 4u);
    EXPECT_EQ(g_a_stFaceCalls[0].a_lValues, std::vector<int32_t>{16744448});
    EXPECT_EQ(g_a_stFaceCalls[1].szSet, "day");
    EXPECT_EQ(g_a_stFaceCalls[1].szTexture, "road");
    EXPECT_EQ(g_a_stFaceCalls[1].a_lValues, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(g_a_stFaceCalls[2].lCorners, 3);
    EXPECT_EQ(g_a_stFaceCalls[2].a_lValues, (std::vector<int32_t>{9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(g_a_stFaceCalls[3].a_lValues, std::vector<int32_t>{0x00ff00});
}

TEST_F(ObjectFileTest, SmokeMarkersBecomePointsAndEveryMarkerLeavesTheTriangles)
{
    struct Case {
        const char* szName;
        int32_t lMarkers;   // points added
        uint8_t ucTag;
    };
    // Names match without regard to case but only as a whole: "smoker" adds no point, and neither
    // does "exhaust". Both still leave the triangle list.
    const Case k_a_stCases[] = {{"smoke", 1, 0}, {"SmokFire", 1, 1}, {"SMOKE", 1, 0}, {"exhaust", 0, 0}, {"smoker", 0, 0}};
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.szName);
        // The marker list is global and keeps growing from case to case, so each case counts the
        // difference and reads its own point at the old end.
        const int32_t lBefore = g_lNbMarkerPoints;
        tdstObject3D st;
        ASSERT_TRUE(Read(fn_a_ucObject3D(Square({Face("a0a0a0", 3, {0, 1, 2, 0}, FLAT), Face(c.szName, 2, {1, 2, 4, 0}, 0)})), st));
        EXPECT_EQ(st.wNbTriangles, 1);
        ASSERT_EQ(g_lNbMarkerPoints - lBefore, c.lMarkers);
        if (!c.lMarkers) continue;
        // The marker's corners are vertices 1, 2 and 4. Their x values add up to 0x60000, y to
        // 0x30000 and z to 0x60000, and a third of each gives the centre expected below.
        const tdstMarkerPoint& stMarker = g_a_stMarkerPoints[lBefore];
        EXPECT_EQ(stMarker.ucTag, c.ucTag);
        // (1 + 2 + 4) / 3 per component.
        EXPECT_EQ(stMarker.stCentre, (tdstVector3D{0x20000, 0x10000, 0x20000}));
    }
}

TEST_F(ObjectFileTest, RecordsThatCannotBeTrustedAreRefused)
{
    const std::vector<uint8_t> a_ucGood = fn_a_ucObject3D(Square({Face("ff0000", 4, {0, 1, 2, 3}, FLAT)}));
    // That is 74 bytes: a 4-byte length, the six letters of "Square", the vertex count and five
    // vertices of 12 bytes. The face count stands at this offset, the triangle count 4 bytes on,
    // the quadrilateral count 8 on, and the first face's text 12 on.
    const size_t ulCounts = 4 + 6 + 4 + 5 * 12;   // name, vertex count, vertices
    struct Case {
        const char* szWhat;
        std::vector<uint8_t> a_uc;
    };
    std::vector<Case> a_stCases;
    a_stCases.push_back({"vertex index outside", fn_a_ucObject3D(Square({Face("ff0000", 4, {0, 1, 2, 5}, FLAT)}))});
    a_stCases.push_back({"negative vertex index", fn_a_ucObject3D(Square({Face("ff0000", 3, {0, -1, 2, 0}, FLAT)}))});
    // A marker does not stay as a triangle, but its indices are used to work out the centre and so
    // need the same range check.
    a_stCases.push_back({"smoke marker outside", fn_a_ucObject3D(Square({Face("smoke", 2, {0, 1, 7, 0}, 0)}))});
    {
        std::vector<uint8_t> a_uc = a_ucGood;
        fn_vPutU32(a_uc.data(), ulCounts, 2);   // two faces counted, one quadrilateral
        a_stCases.push_back({"face count and counts disagree", a_uc});
    }
    {
        std::vector<uint8_t> a_uc = a_ucGood;
        // The counts still add up to the one face (1 + 0), so only the face's own kind can reveal
        // the mismatch.
        fn_vPutU32(a_uc.data(), ulCounts + 4, 1);   // one triangle, one quadrilateral,
        fn_vPutU32(a_uc.data(), ulCounts + 8, 0);   // but the face is a quadrilateral
        a_stCases.push_back({"quadrilateral where a triangle was counted", a_uc});
    }
    {
        std::vector<uint8_t> a_uc = a_ucGood;
        // Fills the whole 32-byte text field and leaves no terminating zero in it.
        std::fill(a_uc.begin() + long(ulCounts + 12), a_uc.begin() + long(ulCounts + 12 + 32), 'x');
        a_stCases.push_back({"face text without its end", a_uc});
    }
    {
        tdstObjectSpec stHuge;
        stHuge.szName = "huge";
        // One more than the limit; exactly 10000 is accepted at the end of this test.
        stHuge.a_a_lVertices.resize(10001);
        a_stCases.push_back({"more vertices than the renderer holds", fn_a_ucObject3D(stHuge)});
    }
    // Takes 1, 8, 15 and so on bytes off the end. A step of 7 is no multiple of 4, so the cuts
    // fall at differing places within the 4-byte fields.
    for (size_t ulCut = 1; ulCut < a_ucGood.size(); ulCut += 7)
        a_stCases.push_back({"cut short", std::vector<uint8_t>(a_ucGood.begin(), a_ucGood.end() - long(ulCut))});
    for (const Case& c : a_stCases) {
        tdstObject3D st;
        EXPECT_FALSE(Read(c.a_uc, st)) << c.szWhat << " (" << c.a_uc.size() << " bytes)";
    }
    tdstObject3D st;
    // The undamaged record must still be read, which ties the refusals to the damage and shows
    // that they do not block later reads.
    EXPECT_TRUE(Read(a_ucGood, st));
    tdstObjectSpec stLimit;
    stLimit.szName = "limit";
    stLimit.a_a_lVertices.resize(10000);
    EXPECT_TRUE(Read(fn_a_ucObject3D(stLimit), st));
    EXPECT_EQ(st.wNbVertices, 10000);
}
