// The Glide 3 renderer drawing faces on the software board: culling,
// near-plane and screen-edge clipping, the polygon kinds, chroma keys,
// transparent faces replayed back to front, chrome, fog and the state cache.
#include "falcon_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "glide_device.h"
#include "glide_texlink.h"
#include "render_interface.h"
#include "swglide.h"
#include "win32.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb Expand(uint16_t uw)
{
    const int r = uw >> 11, g = (uw >> 5) & 0x3F, b = uw & 0x1F;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Focal length in pixels of a 640x480 view with this field of view.
constexpr int32_t k_lFieldOfView = 110000;
double Focal()
{
    return double(int32_t(double(k_lFieldOfView) * 480.0 * 65536.0 * 8.7738536e-6)) / 65536.0;
}

// A camera-space vertex (16.16) that projects to screen (x, y) at depth z.
tdstVertex3D At(double x, double y, double z)
{
    const double f = Focal();
    return {int32_t(std::lround((320.0 - x) * z / f * 65536.0)), int32_t(std::lround((240.0 - y) * z / f * 65536.0)),
            int32_t(std::lround(z * 65536.0))};
}

tdstVertex3D Camera(double x, double y, double z)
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
void ScreenTriangle(Mesh& m, double x0, double y0, double x1, double y1, double x2, double y2, double z,
                    uint32_t ulFlags, uintptr_t ulMapping, tdstVertexColor c = {0, 0, 0})
{
    const uint16_t a = m.Add(At(x0, y0, z), c), b = m.Add(At(x1, y1, z), c), d = m.Add(At(x2, y2, z), c);
    m.Triangle(a, b, d, ulFlags, ulMapping);
}

// Corners in the order top-left, bottom-left, bottom-right, top-right.
void ScreenRect(Mesh& m, double x0, double y0, double x1, double y1, double z, uint32_t ulFlags, uintptr_t ulMapping)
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

    // Starts again on another board.
    void Reinit(const tdstSwGlideBoard& stBoard)
    {
        fn_vSwGlideResetLibrary();
        fn_vFalconResetForTest();
        fn_vFalconSetFatalHandler(RecordFatal);
        fn_vSwGlideSetBoard(stBoard);
        ASSERT_NE(m_st.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    }

    // An 8x8 texture in slot lSlot (RGB565 unless said); fnTexel gives each texel.
    void Texture(int32_t lSlot, uint32_t ulFlags, uint32_t ulColorKey, const std::function<uint16_t(int, int)>& fnTexel,
                 uint32_t ulStart = 0, int32_t lUnit = 0, int32_t lFormat = GR_TEXFMT_RGB_565, int32_t lDetail = -1)
    {
        std::vector<uint16_t>& a_uw = m_a_a_uwTexels.emplace_back(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) a_uw[size_t(y * 8 + x)] = fnTexel(x, y);
        GrTexInfo stInfo{3, 3, 0, lFormat, a_uw.data()};
        grTexDownloadMipMap(lUnit, ulStart, GR_MIPMAPLEVELMASK_BOTH, &stInfo);
        tdstTextureDescriptor& d = m_a_stDescriptors[lSlot];
        d = {};
        d.fDetailScaleS = d.fDetailScaleT = 4.0f;
        d.ulFlags = ulFlags;
        d.ulColorKey = ulColorKey;
        tdstTestTextureSlot st;
        st.p_stDescriptor = &d;
        st.lStart = int32_t(ulStart);
        st.lUnit = lUnit;
        st.lDetailSlot = lDetail;
        st.stInfo = stInfo;
        fn_vSetTextureSlotForTest(lSlot, st);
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
    std::deque<std::vector<uint16_t>> m_a_a_uwTexels;
    tdstTextureDescriptor m_a_stDescriptors[8] = {};
};

TEST_F(FalconPolygons, DepthRangeDecidesWhatIsDrawn)
{
    struct Case {
        const char* szName;
        double z0, z1, z2;  // depths of a triangle around the screen centre
        bool bCar;
        bool bDrawn;
    };
    const Case k_aCases[] = {
        {"in range", 5, 5, 5, false, true},
        {"behind the camera", -5, -5, -5, false, false},
        {"at the eye", 0, 0, 0, false, false},
        {"nearer than near", 0.5, 0.5, 0.5, false, false},
        {"beyond far, scenery", 200, 200, 200, false, true},
        {"beyond far, car", 200, 200, 200, true, false},
        {"nearer than near, car", 0.5, 0.5, 0.5, true, false},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        Mesh m;
        // The same screen triangle whatever the depth (for positive depths).
        const double z = std::abs(c.z0) > 0 ? std::abs(c.z0) : 1.0;
        tdstVertex3D a = At(300, 200, z), b = At(300, 280, z), d = At(340, 240, z);
        a.z = b.z = d.z = int32_t(c.z0 * 65536);
        m.Triangle(m.Add(a), m.Add(b), m.Add(d), k_ulFlat, 0xFF0000);
        Frame([&] { c.bCar ? DrawCar(m) : DrawWorld(m); });
        EXPECT_EQ(CountNotBlack() > 0, c.bDrawn);
    }
}

TEST_F(FalconPolygons, TriangleCrossingTheNearPlaneIsCutThere)
{
    // A floor triangle below the eye running from in front of the camera,
    // through the near plane (1.0), to depth 3.
    Mesh m;
    const uint16_t a = m.Add(Camera(0, -1, 0.5)), b = m.Add(Camera(-1, -1, 3)), c = m.Add(Camera(1, -1, 3));
    m.Triangle(a, b, c, k_ulGouraud | k_ulDoubleSided, 0xFFFFFF, {0, 65536, 0});
    m.a_stColors[a] = {1000, 0, 0};
    m.a_stColors[b] = m.a_stColors[c] = {200, 200, 200};
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });

    // The near part lies below the screen: what shows runs from the far
    // edge at depth 3 down to the bottom of the window.
    const double fFarY = 240.0 + Focal() / 3.0;
    const std::array<int, 4> box = Box();
    EXPECT_NEAR(box[1], fFarY, 1.5);
    EXPECT_GE(box[3], 478); // the window's last row lies on the cut edge
    // Every vertex reaching the device lies inside the window, and the cut
    // vertices sit at depth near (q = 1).
    const std::vector<tdstSwGlideVertex>& a_st = fn_rSwGlideTriangleLog();
    ASSERT_FALSE(a_st.empty());
    for (const tdstSwGlideVertex& v : a_st) {
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.x, 639.0f);
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.y, 479.0f);
        EXPECT_LE(v.q, 1.0f + 1e-6f);
    }
    // Brighter toward the near vertex, whose level was cut part way.
    EXPECT_GT(Pixel(320, 478).r, Pixel(320, box[1] + 1).r);
}

TEST_F(FalconPolygons, PolygonsCrossingAScreenEdgeAreCutAtTheEdge)
{
    Mesh m;
    ScreenRect(m, 100, 100, 200, 200, 5, k_ulFlat, 0x00FF00);  // inside: one polygon of four
    ScreenTriangle(m, 550, 250, 550, 350, 700, 300, 5, k_ulFlat, 0x0000FF);
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    const std::vector<tdstSwGlideVertex>& a_st = fn_rSwGlideTriangleLog();
    // The triangle crossing the right edge became a quadrilateral (two
    // triangles), the inside quadrilateral two triangles as well.
    ASSERT_EQ(a_st.size(), 12u);
    int lOnEdge = 0;
    for (const tdstSwGlideVertex& v : a_st) {
        EXPECT_LE(v.x, 639.0f);
        lOnEdge += v.x == 639.0f;
    }
    EXPECT_GT(lOnEdge, 0);
    EXPECT_EQ(Pixel(638, 300), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(150, 150), (Rgb{0, 255, 0}));

    // A cut vertex takes 1/w linearly and its light perspective-correct:
    // levels 0 at q 0.5 and 1000 at q 0.25, cut half way, give q 0.375 and
    // level 333 (half the channel of 333 is 166.5).
    fn_vSwGlideClearCallLog();
    Mesh mLeft;
    const uint16_t a = mLeft.Add(At(-100, 240, 2), {0, 0, 0});
    const uint16_t b = mLeft.Add(At(100, 300, 4), {1000, 1000, 1000});
    const uint16_t c = mLeft.Add(At(100, 180, 4), {1000, 1000, 1000});
    mLeft.Triangle(a, b, c, k_ulGouraud, 0xFFFFFF);
    Frame([&] { DrawWorld(mLeft); });
    int lCut = 0;
    for (const tdstSwGlideVertex& v : fn_rSwGlideTriangleLog()) {
        if (v.x != 0.0f || v.y != 270.0f) continue;
        ++lCut;
        EXPECT_FLOAT_EQ(v.q, 0.375f);
        EXPECT_FLOAT_EQ(v.r, 166.5f);
    }
    EXPECT_GT(lCut, 0);

    // Wholly right of the window: no call reaches the device.
    fn_vSwGlideClearCallLog();
    Mesh mOut;
    ScreenRect(mOut, 700, 100, 800, 200, 5, k_ulFlat, 0xFFFFFF);
    Frame([&] { DrawWorld(mOut); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 0u);
}

TEST_F(FalconPolygons, BackFacesFollowTheCullSenseAndDoubleSidedFacesAlwaysShow)
{
    struct Case {
        bool bViewReverse, bObjectReverse, bClockwise, bDoubleSided;
        bool bDrawn;
    };
    const Case k_aCases[] = {
        {false, false, false, false, true},  {false, false, true, false, false},
        {true, false, false, false, false},  {true, false, true, false, true},
        {false, true, true, false, true},    {true, true, true, false, false},
        {false, false, true, true, true},    {true, false, false, true, true},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(::testing::Message() << c.bViewReverse << c.bObjectReverse << c.bClockwise << c.bDoubleSided);
        m_stView = View(k_ulViewLast | k_ulViewClearColour | (c.bViewReverse ? k_ulViewReverseCull : 0));
        Mesh m;
        const uint32_t ulFlags = k_ulFlat | (c.bDoubleSided ? k_ulDoubleSided : 0);
        if (c.bClockwise) ScreenTriangle(m, 300, 200, 340, 240, 300, 280, 5, ulFlags, 0xFFFFFF);
        else ScreenTriangle(m, 300, 200, 300, 280, 340, 240, 5, ulFlags, 0xFFFFFF);
        // Quadrilaterals follow the same sense.
        if (c.bClockwise) {
            const uint16_t a = m.Add(At(400, 200, 5)), b = m.Add(At(440, 200, 5)), d = m.Add(At(440, 240, 5)),
                           e = m.Add(At(400, 240, 5));
            m.Quad(a, b, d, e, ulFlags, 0xFFFFFF);
        } else {
            ScreenRect(m, 400, 200, 440, 240, 5, ulFlags, 0xFFFFFF);
        }
        Frame([&] { DrawWorld(m, c.bObjectReverse ? 1u << 5 : 0u); });
        EXPECT_EQ(Pixel(310, 240) == (Rgb{255, 255, 255}), c.bDrawn);
        EXPECT_EQ(Pixel(420, 220) == (Rgb{255, 255, 255}), c.bDrawn);
    }
}

TEST_F(FalconPolygons, FlatAndGouraudColoursComeFromTheRamp)
{
    struct Case {
        uint32_t ulFlags;
        uint32_t ulColour;
        tdstVertexColor stLevels;
        Rgb stExpected;
    };
    const Case k_aCases[] = {
        {k_ulFlat, 0xFF8040, {0, 0, 0}, {255, 128, 64}},
        // Level 512 is full channel; 600 adds (600 - 512) / 4 = 22 of white.
        {k_ulGouraud, 0x808080, {600, 600, 600}, {150, 150, 150}},
        // 256 is half the channel, no white.
        {k_ulGouraud, 0xFF0000, {256, 256, 256}, {128, 0, 0}},
        // 1200 on red alone: full red, the mean 400 brings no white.
        {k_ulGouraud, 0xFFFFFF, {1200, 0, 0}, {255, 0, 0}},
        // Levels outside the ramp are held at its ends.
        {k_ulGouraud, 0xFFFFFF, {-40, 999999, 0}, {42, 255, 42}},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.ulColour);
        Mesh m;
        ScreenTriangle(m, 200, 100, 200, 380, 440, 240, 5, c.ulFlags, c.ulColour, c.stLevels);
        Frame([&] { DrawWorld(m); });
        const Rgb st = Pixel(260, 240);
        EXPECT_NEAR(st.r, c.stExpected.r, 8) << st;
        EXPECT_NEAR(st.g, c.stExpected.g, 8) << st;
        EXPECT_NEAR(st.b, c.stExpected.b, 8) << st;
    }
}

TEST_F(FalconPolygons, ChromaKeyedTexelsLeaveTheBufferUntouched)
{
    // Left half magenta (the key), right half green.
    Texture(0, 1, 0xFFFF00FF, [](int x, int) { return uint16_t(x < 4 ? 0xF81F : 0x07E0); });
    Mesh mBack, m;
    ScreenRect(mBack, 100, 100, 300, 300, 20, k_ulFlat, 0x0000FF);
    ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured | (1u << 4), Mapping(0));
    Frame([&] {
        DrawWorld(mBack);
        DrawWorld(m);
    });
    EXPECT_EQ(Pixel(130, 200), (Rgb{0, 0, 255}));
    EXPECT_EQ(Pixel(270, 200), (Rgb{0, 255, 0}));

    // Without the key bit the same texture paints its magenta, and the key
    // stays off afterwards.
    Mesh mPlain;
    ScreenRect(mPlain, 100, 100, 300, 300, 5, k_ulTextured, Mapping(0));
    Frame([&] { DrawWorld(mPlain); });
    EXPECT_EQ(Pixel(130, 200), (Rgb{255, 0, 255}));

    // An object drawn opaque takes its keyed transparent face opaque and
    // unkeyed; the next keyed face is keyed again.
    Mesh mOpaque, mKeyed;
    ScreenRect(mOpaque, 100, 100, 300, 300, 5, k_ulTextured | (1u << 4) | k_ulTransparent, Mapping(0));
    ScreenRect(mKeyed, 350, 100, 550, 300, 5, k_ulTextured | (1u << 4), Mapping(0));
    Frame([&] {
        DrawWorld(mOpaque, 1u << 1);
        DrawWorld(mKeyed);
    });
    EXPECT_EQ(Pixel(130, 200), (Rgb{255, 0, 255}));
    EXPECT_EQ(Pixel(380, 200), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(520, 200), (Rgb{0, 255, 0}));
}

TEST_F(FalconPolygons, TransparentTexturedFacesBlendByTheirTextureFormat)
{
    struct Case {
        const char* szName;
        int32_t lFormat;
        uint16_t uwTexel;
        uint32_t ulAlphaByte;
        Rgb stExpected; // over a white background
    };
    const Case k_aCases[] = {
        // No alpha in the texture and none in the face: the texture
        // multiplies what is there.
        {"multiply", GR_TEXFMT_RGB_565, 0x001F, 0, {0, 0, 255}},
        {"face alpha", GR_TEXFMT_RGB_565, 0x0000, 128, {127, 127, 127}},
        // Texture alpha (a quarter) weighs it.
        {"texture alpha", GR_TEXFMT_ARGB_4444, 0x4000, 0, {191, 191, 191}},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        Texture(0, 1, 0, [&](int, int) { return c.uwTexel; }, 0, 0, c.lFormat);
        Mesh mBack, m;
        ScreenRect(mBack, 100, 100, 300, 300, 20, k_ulFlat, 0xFFFFFF);
        ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured | k_ulTransparent | (c.ulAlphaByte << 8), Mapping(0));
        Frame([&] {
            DrawWorld(m);
            DrawWorld(mBack);
        });
        const Rgb st = Pixel(200, 200);
        EXPECT_NEAR(st.r, c.stExpected.r, 6) << st;
        EXPECT_NEAR(st.g, c.stExpected.g, 6) << st;
        EXPECT_NEAR(st.b, c.stExpected.b, 6) << st;
    }
}

TEST_F(FalconPolygons, TransparentFacesWaitForTheOpaqueOnesAndGoFarthestFirst)
{
    // Submitted near to far, transparent before opaque.
    const uint32_t ulHalf = k_ulFlat | k_ulTransparent | (128u << 8);
    Mesh m;
    ScreenRect(m, 100, 100, 300, 300, 5, ulHalf, 0xFF0000);   // nearest
    ScreenRect(m, 100, 100, 300, 300, 10, ulHalf, 0x0000FF);  // middle
    ScreenRect(m, 100, 100, 300, 300, 20, k_ulFlat, 0x00FF00); // opaque, farthest
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    // Green under blue under red, each half over what was there.
    const Rgb st = Pixel(200, 200);
    EXPECT_NEAR(st.r, 128, 8) << st;
    EXPECT_NEAR(st.b, 64, 8) << st;
    EXPECT_NEAR(st.g, 64, 8) << st;
    // Replayed with their alpha, farthest first, then blending off again for
    // the next opaque face.
    EXPECT_EQ(ConstantColours(), (std::vector<std::string>{"grConstantColorValue(0x0000FF00)",
                                                      "grConstantColorValue(0x800000FF)",
                                                      "grConstantColorValue(0x80FF0000)"}));
}

TEST_F(FalconPolygons, TransparentTiesKeepTheirOrderAndAnOpaqueObjectDrawsThemAtOnce)
{
    // Mean 1/w of 0.5, 0.25 and 0.25: replayed second, third, first.
    const uint32_t ulHalf = k_ulFlat | k_ulTransparent | (128u << 8);
    Mesh m;
    ScreenRect(m, 10, 10, 20, 20, 2, ulHalf, 0x000001);
    ScreenRect(m, 30, 10, 40, 20, 4, ulHalf, 0x000002);
    ScreenRect(m, 50, 10, 60, 20, 4, ulHalf, 0x000003);
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(ConstantColours(), (std::vector<std::string>{"grConstantColorValue(0x80000002)",
                                                      "grConstantColorValue(0x80000003)",
                                                      "grConstantColorValue(0x80000001)"}));

    // Object flag bit 1: drawn in submission order, opaque.
    fn_vSwGlideClearCallLog();
    Frame([&] { DrawWorld(m, 1u << 1); });
    EXPECT_EQ(ConstantColours(), (std::vector<std::string>{"grConstantColorValue(0x00000001)",
                                                      "grConstantColorValue(0x00000002)",
                                                      "grConstantColorValue(0x00000003)"}));
}

TEST_F(FalconPolygons, AFullTransparentListDrawsTheRestAtOnce)
{
    // 520 transparent triangles in one view: the list holds 512, the others
    // are drawn when submitted instead of ending the game or being lost.
    const uint32_t ulHalf = k_ulFlat | k_ulTransparent | (128u << 8);
    Mesh m;
    for (int i = 0; i < 520; ++i)
        ScreenTriangle(m, 10 + i % 26 * 20, 10 + i / 26 * 20, 10 + i % 26 * 20, 25 + i / 26 * 20,
                       25 + i % 26 * 20, 17 + i / 26 * 20, 5, ulHalf, 0xFFFFFF);
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 520u);
    EXPECT_TRUE(s_a_szFatal.empty());
}

TEST_F(FalconPolygons, FogTintsFarPolygonsTowardItsColour)
{
    const tdstFogColor stFog = {200, 100, 0};
    m_st.fn_vSetFogSettings(50, 1000, &stFog); // fog from depth 1 to 20
    m_st.fn_vEnableFog(1);
    Mesh m;
    ScreenRect(m, 100, 100, 200, 200, 1.5, k_ulFlat, 0x0000FF);
    ScreenRect(m, 300, 100, 400, 200, 40, k_ulFlat, 0x0000FF);
    Frame([&] { DrawWorld(m); });
    const Rgb stNear = Pixel(150, 150), stFar = Pixel(350, 150);
    EXPECT_LT(stNear.r, 30) << stNear;
    EXPECT_GT(stNear.b, 220) << stNear;
    EXPECT_NEAR(stFar.r, 200, 8) << stFar;
    EXPECT_NEAR(stFar.g, 100, 8) << stFar;
    EXPECT_LT(stFar.b, 8) << stFar;

    // A range with near at or beyond far is refused: the table stays.
    fn_vSwGlideEnableCallLog(true);
    m_st.fn_vSetFogSettings(1000, 1000, &stFog);
    m_st.fn_vSetFogSettings(1000, 50, &stFog);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grFogTable("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("guFogGenerateLinear("), 0u);
}

TEST_F(FalconPolygons, AStateIsSentOnceForARunOfPolygonsOfOneKind)
{
    Mesh m;
    for (int i = 0; i < 10; ++i) ScreenRect(m, 10 + 30 * i, 10, 30 + 30 * i, 30, 5, k_ulGouraud, 0xFFFFFF);
    for (int i = 0; i < 10; ++i) ScreenRect(m, 10 + 30 * i, 50, 30 + 30 * i, 70, 5, k_ulFlat | k_ulTransparent | (64u << 8), 0xFFFFFF);
    Frame([&] { DrawWorld(m); });
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 40u);
    // Gouraud combine, then the flat one: each once.
    EXPECT_EQ(fn_ulSwGlideCountCalls("grColorCombine("), 2u);
    // The blend: on for the transparent run, off again at the next frame.
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaBlendFunction("), 2u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaCombine("), 0u);
}

TEST_F(FalconPolygons, EnvironmentCoordinatesAreWrittenIntoTheFace)
{
    Mesh m;
    tdstFaceUV stUV{};
    stUV.lTextureSlot = -1;
    ScreenTriangle(m, 300, 200, 300, 280, 340, 240, 5, k_ulTextured | (1u << 6), reinterpret_cast<uintptr_t>(&stUV));
    m.o.stViewDirection = {0, 0, 65536};
    Frame([&] { DrawWorld(m, 1u << 4); });
    // The face normal is parallel to the viewing direction: U = V = 0.
    EXPECT_FLOAT_EQ(stUV.a_fUV[0][0], 0.0f);
    EXPECT_FLOAT_EQ(stUV.a_fUV[0][1], 0.0f);
    EXPECT_FLOAT_EQ(stUV.a_fUV[1][1], 256.0f);
    EXPECT_FLOAT_EQ(stUV.a_fUV[2][0], 256.0f);
    EXPECT_EQ(m.a_stTriangles[0].ulFlags & (3u << 17), 3u << 17);
}

TEST_F(FalconPolygons, FacesNamingAVertexBeyondTheArraysAreSkipped)
{
    Mesh m;
    ScreenTriangle(m, 300, 200, 300, 280, 340, 240, 5, k_ulFlat, 0xFFFFFF);
    m.a_stTriangles[0].a_uwVertex[2] = uint16_t(NB_MAX_POINTS + 5);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(CountNotBlack(), 0);
}

TEST_F(FalconPolygons, ChromeAddsItsTextureOverTheCarsOwnPixelsOnly)
{
    // Body texture grey in slot 0 (chrome flag), chrome texture white in slot 1.
    Texture(0, 1u << 7, 0, [](int, int) { return uint16_t(0x4208); });
    Texture(1, 0, 0, [](int, int) { return uint16_t(0xFFFF); }, 0x1000);
    Mesh mWall, m;
    ScreenRect(mWall, 100, 100, 300, 300, 20, k_ulFlat, 0x000080);
    // Car quad at depth 5, Gouraud-textured at full light (level 1024 gives
    // the curve's maximum alpha).
    const tdstVertexColor c = {512, 512, 512};
    const uint16_t a = m.Add(At(150, 150, 5), c), b = m.Add(At(150, 250, 5), c), d = m.Add(At(250, 250, 5), c),
                   e = m.Add(At(250, 150, 5), c);
    m.Quad(a, b, d, e, 6 | k_ulDrawn, Mapping(0));
    m.o.lChromeTexture = 1;
    m.o.a_stChromeAxis[0] = {65536, 0, 0};
    m.o.a_stChromeAxis[1] = {0, 65536, 0};
    fn_vSwGlideEnableCallLog(true);
    Frame([&] {
        DrawWorld(mWall);
        DrawCar(m, 1u << 2);
    });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthBufferFunction(2)"), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawVertexArrayContiguous(5, 4, 56)"), 1u);
    // The car is brighter than its grey texture where chrome was added; the
    // wall around it is untouched.
    const Rgb stCar = Pixel(200, 200);
    EXPECT_GT(stCar.r, 0x42 * 255 / 0xFF + 8) << stCar;
    EXPECT_EQ(Pixel(120, 120), (Rgb{0, 0, 132}));
}

TEST_F(FalconPolygons, SecondMapShowsWhereTheCarTextureIsClear)
{
    // Car texture: opaque red on the left, clear on the right, with the
    // second-map flag; the environment texture (unit 1) solid green.
    Texture(0, 1u << 8, 0, [](int x, int) { return uint16_t(x < 4 ? 0xFF00 : 0x0F00); }, 0, 0, GR_TEXFMT_ARGB_4444);
    Texture(1, 1u << 4, 0, [](int, int) { return uint16_t(0x07E0); }, 0, 1);
    Mesh m;
    ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured, Mapping(0));
    m.o.p_stOrientation = &k_stIdentityMatrix;
    m.o.lEnvTexture = 1;
    Frame([&] { DrawCar(m, 1u << 3); });
    EXPECT_EQ(Pixel(130, 200), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(270, 200), (Rgb{0, 255, 0}));
}

TEST_F(FalconPolygons, OneUnitBoardDrawsTheDetailTextureFirst)
{
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.lTmuCount = 1;
    b.szHardware = "VOODOO BANSHEE";
    b.ulTextureBytes = 8u << 20;
    Reinit(b);
    m_stView.ulFlags |= k_ulViewLargeTextures;
    // White base multiplied by its mid-grey detail texture.
    Texture(0, 1u << 3, 0, [](int, int) { return uint16_t(0xFFFF); }, 0, 0, GR_TEXFMT_RGB_565, 1);
    Texture(1, 0, 0, [](int, int) { return uint16_t(0x8410); }, 0x1000);
    Mesh m;
    ScreenRect(m, 100, 100, 300, 300, 5, k_ulTextured, Mapping(0));
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawWorld(m); });
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 4u);
    const Rgb st = Pixel(200, 200);
    EXPECT_NEAR(st.r, 132, 4) << st;
    EXPECT_NEAR(st.g, 130, 4) << st;
    // Blending is off again for the next face.
    const std::vector<std::string>& a_sz = fn_rSwGlideCallLog();
    const auto itLast = std::find_if(a_sz.rbegin(), a_sz.rend(),
                                     [](const std::string& sz) { return sz.rfind("grDrawTriangle(", 0) == 0; });
    const std::vector<std::string> a_szAfter(a_sz.end() - (itLast - a_sz.rbegin()), a_sz.end());
    EXPECT_NE(std::find(a_szAfter.begin(), a_szAfter.end(), "grAlphaBlendFunction(5, 0, 5, 0)"), a_szAfter.end());
}

TEST_F(FalconPolygons, TransparentChromeFacesAddTheirChromeAfterTheTransparentList)
{
    Texture(0, 1u << 7, 0, [](int, int) { return uint16_t(0x4208); });
    Texture(1, 0, 0, [](int, int) { return uint16_t(0xFFFF); }, 0x1000);
    Mesh m;
    // An opaque chrome face lit at level 48, then a transparent one at 1024:
    // chrome alpha 1 and 128 by the intensity curve, each from its own light.
    auto fn_vFace = [&](double x, int32_t lLevel, uint32_t ulFlags) {
        const tdstVertexColor c = {lLevel, lLevel, lLevel};
        const uint16_t a = m.Add(At(x, 150, 5), c), b = m.Add(At(x, 250, 5), c), d = m.Add(At(x + 100, 250, 5), c),
                       e = m.Add(At(x + 100, 150, 5), c);
        m.Quad(a, b, d, e, 6 | k_ulDrawn | ulFlags, Mapping(0));
    };
    fn_vFace(100, 48, 0);
    fn_vFace(300, 1024, k_ulTransparent | (128u << 8));
    m.o.lChromeTexture = 1;
    m.o.a_stChromeAxis[0] = {65536, 0, 0};
    m.o.a_stChromeAxis[1] = {0, 65536, 0};
    fn_vSwGlideEnableCallLog(true);
    Frame([&] { DrawCar(m, 1u << 2); });

    // Drawn in this order: the opaque face, its chrome, the transparent face
    // at replay, then its chrome from the additive list.
    const std::vector<tdstSwGlideVertex>& a_st = fn_rSwGlideTriangleLog();
    ASSERT_EQ(a_st.size(), 24u);
    for (size_t i = 6; i < 12; ++i) EXPECT_FLOAT_EQ(a_st[i].a, 1.0f) << i;
    for (size_t i = 18; i < 24; ++i) EXPECT_FLOAT_EQ(a_st[i].a, 128.0f) << i;
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthBufferFunction(2)"), 2u);
}

} // namespace
