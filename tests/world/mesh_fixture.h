// tests/world/mesh_fixture.h — small meshes built in the test (vertices and
// faces owned by the fixture), and a capture of what the drawing hands the
// renderer through the entry table.
#pragma once
#include "camera.h"
#include "enginedll.h"
#include "fixmath.h"
#include "object3d.h"
#include "sector.h"
#include "world.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

// Converts to 16.16 fixed point, truncating toward zero: F(0.5) is 32768 and F(3.9) is 255590. The
// argument must stay within the int32_t range after scaling, so its size must be below 32768.
constexpr int32_t F(double d) { return int32_t(d * 65536.0); }

// stObject holds raw pointers into these arrays, so the order is vertices, faces, Bind, then any
// use of the object. A copied Mesh has its own arrays, but its stObject still points into the
// source until Bind runs on the copy.
struct Mesh {
    std::vector<tdstVertex3D> a_stVertices, a_stNormals;
    std::vector<tdstTriangle> a_stTriangles;
    std::vector<tdstQuadrilatere> a_stQuads;
    std::vector<tdstVertexLight> a_stLights;
    std::deque<tdstFaceUV> a_stUV;
    tdstObject3D stObject{};

    // A deque leaves existing elements at their addresses when it grows at the end, so a pointer
    // kept in a face's ulMapping survives later calls.
    tdstFaceUV* UV(int32_t lSlot)
    {
        a_stUV.push_back(tdstFaceUV{lSlot, {}});
        return &a_stUV.back();
    }
    void Tri(uint16_t a, uint16_t b, uint16_t c, uint32_t ulFlags = FLAT | k_ulFaceDrawn, tdstFaceUV* p_stUV = nullptr)
    {
        tdstTriangle st{};
        st.a_uwVertex[0] = a, st.a_uwVertex[1] = b, st.a_uwVertex[2] = c;
        st.ulFlags = ulFlags;
        st.ulMapping = reinterpret_cast<uintptr_t>(p_stUV);
        a_stTriangles.push_back(st);
    }
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t ulFlags = FLAT | k_ulFaceDrawn,
              tdstFaceUV* p_stUV = nullptr)
    {
        tdstQuadrilatere st{};
        st.a_uwVertex[0] = a, st.a_uwVertex[1] = b, st.a_uwVertex[2] = c, st.a_uwVertex[3] = d;
        st.ulFlags = ulFlags;
        st.ulMapping = reinterpret_cast<uintptr_t>(p_stUV);
        a_stQuads.push_back(st);
    }
    // Points the record at the arrays (after every face is added).
    tdstObject3D* Bind(int32_t lKind = k_lObjectDecor)
    {
        // One zeroed normal per vertex, so both arrays have the same length behind the single
        // count wNbVertices.
        a_stNormals.assign(a_stVertices.size(), {});
        stObject.wNbVertices = int16_t(a_stVertices.size());
        stObject.wNbTriangles = int16_t(a_stTriangles.size());
        stObject.wNbQuads = int16_t(a_stQuads.size());
        stObject.p_stVertices = a_stVertices.data();
        stObject.p_stVertexNormals = a_stNormals.data();
        // data() on an empty vector may be non-null, so an absent face kind gets an explicit null.
        stObject.p_stTriangles = a_stTriangles.empty() ? nullptr : a_stTriangles.data();
        stObject.p_stQuads = a_stQuads.empty() ? nullptr : a_stQuads.data();
        stObject.lKind = lKind;
        stObject.stOrientation = k_stIdentityMatrix;
        stObject.lChromeTexture = stObject.lEnvTexture = -1;
        return &stObject;
    }
    void Lights(std::vector<tdstVertexLight> a_st)
    {
        // Bind does not set this pointer and fn_vInitObject3D clears it, so lights go in after
        // preparation, one entry per vertex.
        a_stLights = std::move(a_st);
        stObject.p_stVertexLights = a_stLights.data();
    }
};

// The eye at the origin looking along +y; the working camera gets a
// 90-degree pyramid.
inline tdstCameraFrame fn_stLookAlongY()
{
    tdstCameraFrame st{};
    st.stOrientation = {{{FIX_ONE, 0, 0}, {0, 0, FIX_ONE}, {0, FIX_ONE, 0}}};
    constexpr int32_t h = 46341;   // 1 / sqrt 2
    // Every normal has -h in y, so a point straight ahead gives a negative product with all four
    // planes and a point behind gives a positive one. This writes the shared camera, apart from
    // the returned frame.
    g_stCurrentCamera.stPyramid = {{{0, -h, h}, {h, -h, 0}, {0, -h, -h}, {-h, -h, 0}}};
    return st;
}

// A sector whose object is one small triangle at c, radius 2.0, in a box
// of half-size 1.0 around c.
inline void fn_vSectorMesh(tdstSector& stSector, Mesh& m, Prisme& stBox, const tdstVector3D& c)
{
    m.a_stVertices = {{c.x - F(1), c.y, c.z}, {c.x + F(1), c.y, c.z}, {c.x, c.y, c.z + F(1)}};
    // Tri appends, so the mesh should come in without faces; the box and the mesh must both
    // outlive the sector, which keeps pointers to them.
    m.Tri(0, 1, 2);
    m.Bind(k_lObjectSector);
    m.stObject.lRadius = F(2);
    stBox = {F(1), F(1), F(1), F(2), c.x, c.y, c.z};
    m.stObject.p_stPrisme = &stBox;
    stSector.p_stObject = &m.stObject;
}

// Every call the drawing makes, in order, with copies of what it passed.
struct RendererCall {
    std::string szName;
    tdstDisplayObject stObject{};
    std::vector<tdstVertexColor> a_stColours;
    tdstProjectionParams stProjection{};
};

inline std::vector<RendererCall> g_a_stRendererCalls;

// The table takes plain function pointers, which carry no state, so each entry gets its own
// instantiation and iName tells them apart.
template <int iName>
void fn_vRecordDisplay(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColours)
{
    static constexpr const char* k_a_szName[] = {"DisplayTriangles", "DisplayQuadrilateres", "DisplayTrianglesCar",
                                                 "DisplayQuadrilateresCar"};
    RendererCall st;
    st.szName = k_a_szName[iName];
    // The descriptor is copied member by member: pointers inside it still lead to the drawn
    // object's data. The colours are copied in full, lVertexCount of them.
    st.stObject = *p_stObject;
    st.a_stColours.assign(p_stColours, p_stColours + p_stObject->lVertexCount);
    g_a_stRendererCalls.push_back(st);
}

inline void fn_vRecordProjection(tdstProjectionParams stParams)
{
    RendererCall st;
    st.szName = "ComputeProjections";
    st.stProjection = stParams;
    g_a_stRendererCalls.push_back(st);
}

class WorldMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vBuildFixedTables();
        fn_vInitWorld();
        g_a_stRendererCalls.clear();
        g_st3DEngineDll.DisplayTriangles = fn_vRecordDisplay<0>;
        g_st3DEngineDll.DisplayQuadrilateres = fn_vRecordDisplay<1>;
        g_st3DEngineDll.DisplayTrianglesCar = fn_vRecordDisplay<2>;
        g_st3DEngineDll.DisplayQuadrilateresCar = fn_vRecordDisplay<3>;
        g_st3DEngineDll.ComputeProjections = fn_vRecordProjection;
    }
    void TearDown() override
    {
        // Empties the whole table, which also removes entries a single test installed for itself.
        g_st3DEngineDll = {};
        fn_vCloseWorld();
    }
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> a_sz;
        for (const RendererCall& st : g_a_stRendererCalls) a_sz.push_back(st.szName);
        return a_sz;
    }
};
