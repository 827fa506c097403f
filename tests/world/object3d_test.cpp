// Object preparation, face order for drawing and the car parts' mirror and
// maps.
#include "mesh_fixture.h"
#include "texset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Uses the base fixture's teardown to drop the texture lookup that the ordering test puts into the
// entry table.
class Object3DTest : public WorldMeshTest {};

// Faces are removed by closing the gaps in place, so the survivors keep their relative order and
// the counts shrink: four triangles become two, two quads become one.
TEST_F(Object3DTest, PreparationDropsDegenerateFacesAndKeepsUndrawnOnesInPlace)
{
    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {F(1), F(1), 0}, {0, F(1), 0}, {F(2), 0, 0}, {F(5), F(5), F(5)}};
    m.Tri(0, 1, 4);                                  // collinear: removed
    m.Tri(0, 1, 2);                                  // kept
    m.Tri(0, 0, 3);                                  // repeated index: removed
    m.Tri(2, 3, 5, FLAT);                            // not drawn: kept, adds nothing to normals
    m.Quad(0, 1, 2, 2);                              // repeated index, three valid corners: removed
    m.Quad(0, 1, 2, 3);
    tdstObject3D* p = m.Bind();
    p->stPosition = {7, 8, 9};
    // Any non-null value will do, since it is only there to be cleared; it must not be read as
    // lights.
    p->p_stVertexLights = reinterpret_cast<tdstVertexLight*>(p);
    fn_vInitObject3D(p);

    ASSERT_EQ(p->wNbTriangles, 2);
    EXPECT_EQ(p->p_stTriangles[0].a_uwVertex[2], 2);
    EXPECT_EQ(p->p_stTriangles[1].a_uwVertex[2], 5) << "the undrawn face keeps its place";
    ASSERT_EQ(p->wNbQuads, 1);
    EXPECT_EQ(p->p_stQuads[0].a_uwVertex[3], 3);
    EXPECT_EQ(p->p_stQuads[0].stNormal, (tdstVector3D{0, 0, FIX_ONE}));
    // Vertex 4 lost its only face, vertex 5 has only an undrawn one.
    EXPECT_EQ(m.a_stNormals[4], (tdstVector3D{FIX_ONE, 0, 0}));
    EXPECT_EQ(m.a_stNormals[5], (tdstVector3D{FIX_ONE, 0, 0}));
    EXPECT_EQ(m.a_stNormals[0], (tdstVector3D{0, 0, FIX_ONE}));
    EXPECT_EQ(p->stOrientation, k_stIdentityMatrix);
    EXPECT_EQ(p->stPosition, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(p->p_stVertexLights, nullptr);
}

TEST_F(Object3DTest, RadiusIsHalfTheBoxDiagonalAndZeroWithoutVertices)
{
    Mesh m;
    // Bits 0, 1 and 2 of i choose x, y and z, giving the eight corners of a unit cube; i = 5 is
    // (1, 0, 1).
    for (int i = 0; i < 8; ++i) m.a_stVertices.push_back({i & 1 ? F(1) : 0, i & 2 ? F(1) : 0, i & 4 ? F(1) : 0});
    fn_vInitObject3D(m.Bind());
    // The half extents are 0.5 on each axis, and sqrt(0.75) is about 0.866.
    EXPECT_EQ(m.stObject.lRadius, Norme({F(0.5), F(0.5), F(0.5)}));
    EXPECT_NEAR(m.stObject.lRadius, F(0.8660254), 2);

    Mesh empty;
    // A leftover value, so the zero has to be written by the preparation and cannot come from the
    // initial state.
    empty.Bind()->lRadius = 12345;
    fn_vInitObject3D(&empty.stObject);
    EXPECT_EQ(empty.stObject.lRadius, 0);
}

// Faces tagged through their normal's x so the order can be read back.
Mesh fn_stTaggedMesh(int32_t lCount)
{
    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {0, F(1), 0}};
    for (int32_t i = 0; i < lCount; ++i) {
        // Even faces are GOURAUD and odd ones FLAT, so face 1 is the first flat face.
        m.Tri(0, 1, 2, (i % 2 ? FLAT : GOURAUD) | k_ulFaceDrawn);
        m.a_stTriangles.back().stNormal.x = i;
    }
    return m;
}

// With 1800 faces the sort runs and tag 1 moves to the front; with 1801 the array stays as it was
// and tag 0 is still first.
TEST_F(Object3DTest, OrderingStopsAbove1800Faces)
{
    for (int32_t lCount : {1800, 1801}) {
        SCOPED_TRACE(lCount);
        Mesh m = fn_stTaggedMesh(lCount);
        fn_vSortTrianglesForDrawing(m.Bind());
        // Reordered: every flat face first.
        EXPECT_EQ(m.a_stTriangles[0].stNormal.x, lCount == 1800 ? 1 : 0);
    }
}

TEST_F(Object3DTest, OrderingIsByKindThenSlotThenPageAndStable)
{
    // Slots 0..3: page 1, page 0, no descriptor, page 0 of the second set.
    static tdstTextureDescriptor *s_a_stPage0, *s_a_stPage1;
    s_a_stPage0 = fn_p_stAllocTextureDescriptors(2);
    s_a_stPage1 = fn_p_stAllocTextureDescriptors(1);
    g_stTextureProjectDirectory.lPageCount = 3;
    g_stTextureProjectDirectory.a_stPage[1] = {0, 2, s_a_stPage0};
    g_stTextureProjectDirectory.a_stPage[2] = {0, 1, s_a_stPage1};
    g_stTextureSetList.lCount = 2;
    g_stTextureSetList.a_stSet[0] = {"day", 0, 0, 1, 0};
    g_stTextureSetList.a_stSet[1] = {"car", 0, 1, 2, 0};
    g_st3DEngineDll.IdTexture2AttrMapDll = [](int32_t lSlot) -> tdstTextureDescriptor* {
        switch (lSlot) {
        case 0: return &s_a_stPage1[0];
        case 1: return &s_a_stPage0[0];
        case 3: return &s_a_stPage0[1];
        default: return nullptr;
        }
    };
    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {F(1), F(1), 0}, {0, F(1), 0}};
    // A negative slot leaves ulMapping null, as an untextured face has no UV record. The tag goes
    // into the normal after the face is added, so the order can be read back.
    const auto fn_vAdd = [&](int32_t lTag, uint32_t ulFlags, int32_t lSlot) {
        m.Quad(0, 1, 2, 3, ulFlags, lSlot >= 0 ? m.UV(lSlot) : nullptr);
        m.a_stQuads.back().stNormal.x = lTag;
    };
    constexpr uint32_t D = k_ulFaceDrawn;
    fn_vAdd(1, TEXTURE | D, 3);
    // Flat faces lead the ordering by kind, yet this one must finish last because it is not drawn.
    fn_vAdd(2, FLAT, -1);       // not drawn
    fn_vAdd(3, TEXGOU | D, 0);
    fn_vAdd(4, GOURAUD | D, -1);
    fn_vAdd(5, TEXTURE | D, 1);
    // Same kind, slot and page as tag 1, so the two must stay in the order they were added.
    fn_vAdd(6, TEXTURE | D, 3);
    fn_vAdd(7, FLAT | D, -1);
    fn_vAdd(8, TEXTURE | D, 2);
    fn_vSortQuadrilateresForDrawing(m.Bind());
    // By kind then slot: 7, 4, 3(0), 5(1), 8(2), 1(3), 6(3), 2. Then page 0
    // (5, 1, 6), page 1 (3), the rest in that order.
    std::vector<int32_t> a_lOrder;
    for (const tdstQuadrilatere& st : m.a_stQuads) a_lOrder.push_back(st.stNormal.x);
    // Tag 8 has a texture but its slot has no descriptor, so it belongs to no page and stays
    // behind the untextured 7 and 4. TEXGOU tag 3 is ranked by slot together with the TEXTURE
    // faces.
    EXPECT_EQ(a_lOrder, (std::vector<int32_t>{5, 1, 6, 3, 7, 4, 8, 2}));
}

TEST_F(Object3DTest, TwoMirrorsRestoreThePartAndWheelsAreLeftAlone)
{
    Mesh m;
    m.a_stVertices = {{F(1), F(2), F(3)}, {F(-1), F(0.5), 0}, {0, F(-4), F(1)}, {F(2), F(2), F(2)}};
    tdstFaceUV* p_stUV = m.UV(4);
    p_stUV->a_fUV[0][0] = 0.1f, p_stUV->a_fUV[1][0] = 0.2f, p_stUV->a_fUV[2][1] = 0.3f, p_stUV->a_fUV[3][1] = 0.4f;
    // Adding a second UV record leaves p_stUV valid; this one becomes a_stUV[1], while the quad
    // keeps a_stUV[0].
    m.Tri(0, 1, 2, TEXTURE | k_ulFaceDrawn, m.UV(5));
    m.a_stUV[1].a_fUV[1][0] = 0.7f;
    m.Quad(0, 1, 2, 3, TEXGOU | k_ulFaceDrawn, p_stUV);
    tdstObject3D* p = m.Bind(k_lObjectCarPart);
    std::strcpy(p->szName, "body");
    // The copy owns its vertices, faces and UV records, so the mirror cannot change them. Its
    // ulMapping values still equal those in m, which lets the faces be compared byte by byte.
    const Mesh stBefore = m;
    fn_vMirrorCarPart(p);
    // Negating y turns the winding of every face over, so the corners are reordered too: the quad
    // starts at 3, and the triangle's second corner is 2. UVs move with their corners, taking the
    // 0.1 of corner 0 to corner 3.
    EXPECT_EQ(m.a_stVertices[0].y, -F(2));
    EXPECT_EQ(m.a_stQuads[0].a_uwVertex[0], 3);
    EXPECT_EQ(m.a_stTriangles[0].a_uwVertex[1], 2);
    EXPECT_EQ(p_stUV->a_fUV[3][0], 0.1f);
    fn_vMirrorCarPart(p);
    EXPECT_EQ(m.a_stVertices, stBefore.a_stVertices);
    EXPECT_EQ(0, std::memcmp(&m.a_stQuads[0], &stBefore.a_stQuads[0], sizeof(tdstQuadrilatere)));
    EXPECT_EQ(0, std::memcmp(&m.a_stTriangles[0], &stBefore.a_stTriangles[0], sizeof(tdstTriangle)));
    EXPECT_EQ(0, std::memcmp(&m.a_stUV[0], &stBefore.a_stUV[0], sizeof(tdstFaceUV)));
    EXPECT_EQ(0, std::memcmp(&m.a_stUV[1], &stBefore.a_stUV[1], sizeof(tdstFaceUV)));

    // A name containing "roue" anywhere, in any case, is skipped, so even a single mirror must
    // leave the vertices alone.
    for (const char* szWheel : {"roue_av", "xRoUe1", "ROUE"}) {
        std::strcpy(p->szName, szWheel);
        fn_vMirrorCarPart(p);
        EXPECT_EQ(m.a_stVertices, stBefore.a_stVertices) << szWheel;
    }
}

// All parts but body start with 0xF. "INT" as a whole name loses bits 2 and 3 and keeps bit 0;
// "Shadow" as a whole name, and names starting with "roue", lose bits 0, 2 and 3. Other names lose
// bit 0 and have bits 2 and 3 set. Unlike in the mirror, "xroue" is not a wheel here.
TEST_F(Object3DTest, PartNamesChooseTheirMapsInAnyCase)
{
    struct Case {
        const char* szName;
        uint32_t ulFlagsAfter;   // bits 0, 2, 3 from 0x2 | bits given
    };
    const Case k_a_stCases[] = {
        {"INT", 0x3}, {"int", 0x3}, {"interior", 0xE}, {"Shadow", 0x2}, {"shadowfront", 0xE},
        {"Roue_ar", 0x2}, {"xroue", 0xE}, {"body", 0xE},
    };
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(st.szName);
        tdstObject3D stPart{};
        std::strcpy(stPart.szName, st.szName);
        stPart.ulFlags = 0x2 | 0x1 | 0xC;
        // Starts without bits 2 and 3, so the expected 0xE shows that they are set and not merely
        // kept.
        if (std::strcmp(st.szName, "body") == 0) stPart.ulFlags = 0x3;
        fn_vSetCarPartMaps(&stPart, 11, 12);
        EXPECT_EQ(stPart.ulFlags, st.ulFlagsAfter);
        EXPECT_EQ(stPart.lChromeTexture, 11);
        EXPECT_EQ(stPart.lEnvTexture, 12);
    }
}

TEST_F(Object3DTest, ShadingKindNames)
{
    EXPECT_EQ(fn_ulShadingKindFromName("FLAT"), 1u);
    EXPECT_EQ(fn_ulShadingKindFromName("GOURAUD"), 2u);
    EXPECT_EQ(fn_ulShadingKindFromName("TEXTURE"), 4u);
    // TEXGOU is the GOURAUD and TEXTURE bits together, 2 | 4. Names must match in case, and an
    // unknown or null name gives 0.
    EXPECT_EQ(fn_ulShadingKindFromName("TEXGOU"), 6u);
    EXPECT_EQ(fn_ulShadingKindFromName("flat"), 0u);
    EXPECT_EQ(fn_ulShadingKindFromName(nullptr), 0u);
}

// The race's one-quad object: one flat quadrilateral over four corners in the
// ground plane, facing up; made again, it is the same.
TEST_F(Object3DTest, TheDefaultQuadObjectIsOneUpFacingSquare)
{
    fn_vCreateDefaultQuadObject();
    const tdstObject3D* p = g_p_stDefaultQuadObject;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wNbVertices, 4);
    EXPECT_EQ(p->wNbQuads, 1);
    EXPECT_EQ(p->wNbTriangles, 0);
    const tdstQuadrilatere& q = p->p_stQuads[0];
    EXPECT_EQ(q.stNormal, (tdstVector3D{0, 0, F(1)}));
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(q.a_uwVertex[i], i);
        EXPECT_EQ(p->p_stVertices[i].z, 0);
        EXPECT_EQ(std::abs(p->p_stVertices[i].x), F(0.5));
    }
    // Corners in turn round the square: each edge is one axis' step.
    for (int32_t i = 0; i < 4; ++i) {
        const tdstVertex3D& a = p->p_stVertices[i];
        const tdstVertex3D& b = p->p_stVertices[(i + 1) % 4];
        // Exactly one coordinate may change between neighbours; a step across the diagonal would
        // change both and fail.
        EXPECT_TRUE((a.x == b.x) != (a.y == b.y)) << i;
    }
    // Taken by value before the second call, which must reuse the same object and leave the corner
    // unchanged.
    const tdstVertex3D stFirst = p->p_stVertices[0];
    fn_vCreateDefaultQuadObject();
    EXPECT_EQ(g_p_stDefaultQuadObject, p);
    EXPECT_EQ(p->p_stVertices[0], stFirst);
}

} // namespace
