// Faces drawn through the Glide 3 renderer's world and car exports: meshes
// built in camera space, one view per frame, and the picture read back.
// Shared by the polygon tests on the loaded library and the texture-pass
// unit tests on its core.
#pragma once
#include "falcon_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>


struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline Rgb Expand(uint16_t uw)
{
    const int r = uw >> 11, g = (uw >> 5) & 0x3F, b = uw & 0x1F;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Focal length in pixels of a 640x480 view with this field of view.
constexpr int32_t k_lFieldOfView = 110000;
inline double Focal()
{
    return double(int32_t(double(k_lFieldOfView) * 480.0 * 65536.0 * 8.7738536e-6)) / 65536.0;
}

// A camera-space vertex (16.16) that projects to screen (x, y) at depth z.
inline tdstVertex3D At(double x, double y, double z)
{
    const double f = Focal();
    return {int32_t(std::lround((320.0 - x) * z / f * 65536.0)), int32_t(std::lround((240.0 - y) * z / f * 65536.0)),
            int32_t(std::lround(z * 65536.0))};
}

inline tdstVertex3D Camera(double x, double y, double z)
{
    return {int32_t(std::lround(x * 65536.0)), int32_t(std::lround(y * 65536.0)), int32_t(std::lround(z * 65536.0))};
}

constexpr uint32_t k_ulDrawn = 1u << 3;
constexpr uint32_t k_ulFlat = 1 | k_ulDrawn;
constexpr uint32_t k_ulGouraud = 2 | k_ulDrawn;
constexpr uint32_t k_ulTextured = 4 | k_ulDrawn;
constexpr uint32_t k_ulTransparent = 1u << 5;
constexpr uint32_t k_ulDoubleSided = 1u << 16;
constexpr tdstVector3D k_stFacingCamera = {0, 0, -65536};

// One object: vertices in camera space, faces, and the record the game hands over.
struct Mesh {
    std::vector<tdstVertex3D> a_stVertices;
    std::vector<tdstTriangle> a_stTriangles;
    std::vector<tdstQuadrilatere> a_stQuads;
    std::vector<tdstVertexColor> a_stColors;
    std::vector<tdstFaceUV> a_stUV;
    tdstDisplayObject o{};

    uint16_t Add(const tdstVertex3D& v, tdstVertexColor c = {0, 0, 0})
    {
        a_stVertices.push_back(v);
        a_stColors.push_back(c);
        return uint16_t(a_stVertices.size() - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c, uint32_t ulFlags, uintptr_t ulMapping,
                  tdstVector3D n = k_stFacingCamera)
    {
        tdstTriangle t{};
        t.stNormal = n;
        t.ulMapping = ulMapping;
        t.ulFlags = ulFlags;
        t.a_uwVertex[0] = a, t.a_uwVertex[1] = b, t.a_uwVertex[2] = c;
        a_stTriangles.push_back(t);
    }
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t ulFlags, uintptr_t ulMapping,
              tdstVector3D n = k_stFacingCamera)
    {
        tdstQuadrilatere q{};
        q.stNormal = n;
        q.ulMapping = ulMapping;
        q.ulFlags = ulFlags;
        q.a_uwVertex[0] = a, q.a_uwVertex[1] = b, q.a_uwVertex[2] = c, q.a_uwVertex[3] = d;
        a_stQuads.push_back(q);
    }
    tdstDisplayObject* Object(uint32_t ulFlags = 0)
    {
        o.ulFlags |= ulFlags;
        o.lVertexCount = int32_t(a_stVertices.size());
        o.lTriangleCount = int32_t(a_stTriangles.size());
        o.lQuadCount = int32_t(a_stQuads.size());
        o.p_stVertices = a_stVertices.data();
        o.p_stNormals = a_stVertices.data();
        o.p_stTriangles = a_stTriangles.data();
        o.p_stQuads = a_stQuads.data();
        return &o;
    }
};

// A screen-facing counter-clockwise triangle, quad or rectangle at depth z.
inline void ScreenTriangle(Mesh& m, double x0, double y0, double x1, double y1, double x2, double y2, double z,
                    uint32_t ulFlags, uintptr_t ulMapping, tdstVertexColor c = {0, 0, 0})
{
    const uint16_t a = m.Add(At(x0, y0, z), c), b = m.Add(At(x1, y1, z), c), d = m.Add(At(x2, y2, z), c);
    m.Triangle(a, b, d, ulFlags, ulMapping);
}

// Corners in the order top-left, bottom-left, bottom-right, top-right.
inline void ScreenRect(Mesh& m, double x0, double y0, double x1, double y1, double z, uint32_t ulFlags, uintptr_t ulMapping)
{
    const uint16_t a = m.Add(At(x0, y0, z)), b = m.Add(At(x0, y1, z)), c = m.Add(At(x1, y1, z)),
                   d = m.Add(At(x1, y0, z));
    m.Quad(a, b, c, d, ulFlags, ulMapping);
}

class FalconPolygons : public FalconTest {
protected:
    void SetUp() override
    {
        FalconTest::SetUp();
        ASSERT_NE(m_st.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
        m_stView = View(k_ulViewLast | k_ulViewClearColour);
    }
    void TearDown() override
    {
        FalconTest::TearDown();
        EXPECT_TRUE(s_a_szFatal.empty());
    }

    static tdstViewport View(uint32_t ulFlags)
    {
        tdstViewport st{};
        st.ulFlags = ulFlags;
        st.lFieldOfView = k_lFieldOfView;
        st.lWidth = 640, st.lHeight = 480;
        st.lRight = 639, st.lBottom = 479;
        st.lNear = 65536, st.lFar = 100 * 65536;
        return st;
    }

    // Projects the mesh's vertices as they stand (already camera space).
    void Project(const Mesh& m)
    {
        tdstProjectionParams st{};
        st.lCount = int32_t(m.a_stVertices.size());
        st.p_stVertices = m.a_stVertices.data();
        st.stRowX = {65536, 0, 0};
        st.stRowY = {0, 65536, 0};
        st.stRowZ = {0, 0, 65536};
        st.lFlags = 7;
        m_st.ComputeProjections(st);
    }

    // One last view whose scene runs fnScene; the picture then is the
    // front buffer, and the back buffer is cleared for the next.
    void Frame(const std::function<void()>& fnScene)
    {
        m_fnScene = fnScene;
        m_st.Affichage3D(&m_stView, this, &FalconPolygons::Scene, nullptr, nullptr, nullptr, nullptr);
    }
    static void Scene(void* p_v)
    {
        auto* p_this = static_cast<FalconPolygons*>(p_v);
        if (p_this->m_fnScene) p_this->m_fnScene();
    }
    // Draws the mesh's triangles and quadrilaterals through the world exports.
    void DrawWorld(Mesh& m, uint32_t ulObjectFlags = 0)
    {
        Project(m);
        tdstDisplayObject* p_o = m.Object(ulObjectFlags);
        if (!m.a_stTriangles.empty()) m_st.DisplayTriangles(p_o, m.a_stColors.data());
        if (!m.a_stQuads.empty()) m_st.DisplayQuadrilateres(p_o, m.a_stColors.data());
    }
    void DrawCar(Mesh& m, uint32_t ulObjectFlags = 0)
    {
        Project(m);
        tdstDisplayObject* p_o = m.Object(ulObjectFlags);
        m_st.DisplayTrianglesCar(p_o, m.a_stColors.data());
        m_st.DisplayQuadrilateresCar(p_o, m.a_stColors.data());
    }

    // The constant colours sent, in order: the flat faces as they were drawn.
    static std::vector<std::string> ConstantColours()
    {
        std::vector<std::string> a_sz;
        for (const std::string& sz : fn_rSwGlideCallLog())
            if (sz.rfind("grConstantColorValue(", 0) == 0) a_sz.push_back(sz);
        return a_sz;
    }
    static Rgb Pixel(int x, int y) { return Expand(fn_uwSwGlidePixel(GR_BUFFER_FRONTBUFFER, x, y)); }
    static int CountNotBlack()
    {
        const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER);
        return int(std::count_if(st.a_uwPixels.begin(), st.a_uwPixels.end(), [](uint16_t uw) { return uw != 0; }));
    }
    // Bounding box of the non-black pixels: left, top, right, bottom.
    static std::array<int, 4> Box()
    {
        const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER);
        std::array<int, 4> a = {st.lWidth, st.lHeight, -1, -1};
        for (int y = 0; y < st.lHeight; ++y)
            for (int x = 0; x < st.lWidth; ++x)
                if (st.a_uwPixels[size_t(y) * size_t(st.lWidth) + size_t(x)] != 0) {
                    a[0] = std::min(a[0], x), a[1] = std::min(a[1], y);
                    a[2] = std::max(a[2], x), a[3] = std::max(a[3], y);
                }
        return a;
    }

    // A face mapping of the whole texture: corners in ScreenRect order.
    uintptr_t Mapping(int32_t lSlot)
    {
        tdstFaceUV& st = m_a_stUV.emplace_back();
        st.lTextureSlot = lSlot;
        const float a_fUV[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
        std::memcpy(st.a_fUV, a_fUV, sizeof(a_fUV));
        return reinterpret_cast<uintptr_t>(&st);
    }

    std::function<void()> m_fnScene;
    std::deque<tdstFaceUV> m_a_stUV;
};
