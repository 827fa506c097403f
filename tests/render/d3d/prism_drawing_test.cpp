// The Direct3D renderer's drawing on its core and the software device: faces
// submitted and clipped, the rasteriser's colours, fog and depth bias, the
// deferred and chrome lists, sprites and streaks, font texts and 2D quads,
// and the view pyramid. Polygons are watched where the rasteriser hands
// them to the device, and the picture is read back where it matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d3d_internal.h"
#include "machine_dir.h"
#include "swddraw_session.h"

namespace {

// Fixture-based tests that start the renderer on a software device and check what a drawing call
// leaves behind. Open picks the machine, starts the engine, sets a view and installs a watcher
// that copies submitted polygons into g_a_stSeen. Mesh builds the input faces, and its Project has
// to run before a Display call, which works from the projected points. Tests then compare the
// copied polygons, the engine's global lists and state cache, or pixels of the picture. Those
// globals are shared between steps, so tests clear g_a_stSeen between phases, and a deferred face
// shows up there after a flush. Coordinates are 16.16 fixed point, 65536 being 1.0.
constexpr int32_t k_lOne = 65536;

// Holds its own copy of the vertices, because the watcher gets a bare pointer and a count and the
// caller may reuse that array for the next face.
struct Polygon {
    std::vector<tdstRenderVertex> a_stVertices;
    uint32_t ulFlags;
    int32_t lSlotOrColor;
};
// Global because the watcher is a plain function pointer and cannot carry a fixture with it.
// Polygons are in the order they reached the device, which the sorting tests depend on.
std::vector<Polygon> g_a_stSeen;

// Open installs this as g_pfnPolygonWatcher. A face that is culled, clipped away or still waiting
// in a deferred list does not arrive here, so the size of g_a_stSeen counts what was really
// submitted.
void fn_vWatch(const tdstRenderVertex* p_st, int32_t n, uint32_t ulFlags, int32_t lSlotOrColor)
{
    g_a_stSeen.push_back({std::vector<tdstRenderVertex>(p_st, p_st + n), ulFlags, lSlotOrColor});
}

// Starts from the default machine and lets the caller change its first driver, usually to switch
// one capability off. The parameter is a plain function pointer, so a lambda passed here must
// capture nothing. A machine without drivers makes at() throw.
tdstSwDDrawMachine fn_stMachine(void (*fn_vEdit)(tdstSwDDrawDriver&) = nullptr)
{
    tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
    if (fn_vEdit) fn_vEdit(m.a_stDrivers.at(0));
    return m;
}

// Rounds to the nearest fixed-point unit instead of truncating, so negative and positive inputs
// behave alike: -0.5 becomes -32768 and 0.5 becomes 32768.
tdstVertex3D Camera(double x, double y, double z)
{
    return {int32_t(std::lround(x * 65536.0)), int32_t(std::lround(y * 65536.0)), int32_t(std::lround(z * 65536.0))};
}

// Builds a vertex already in screen space, for tests that skip projection. Light, texture
// coordinates and colour stay zero unless the test sets them. Since rhw is 1 / depth, the default
// 0.5 stands for depth 2.
tdstRenderVertex Vertex(float x, float y, float rhw = 0.5f)
{
    tdstRenderVertex v{};
    v.stTL.sx = x, v.stTL.sy = y, v.stTL.rhw = rhw;
    return v;
}

// One object: camera-space vertices and its faces, as the game hands them.
struct Mesh {
    std::vector<tdstVertex3D> a_stVertices;
    std::vector<tdstVertex3D> a_stNormals;
    std::vector<tdstVertexColor> a_stColors;
    std::vector<tdstTriangle> a_stTriangles;
    std::vector<tdstQuadrilatere> a_stQuads;
    // Kept as a member so that the pointer Object returns stays valid while the Mesh lives.
    tdstDisplayObject o{};

    // Grows the three vertex arrays together, so one index serves position, normal and colour. The
    // returned index is what Quad and Triangle expect.
    uint16_t Add(const tdstVertex3D& v, tdstVertexColor c = {300, 300, 300})
    {
        a_stVertices.push_back(v);
        a_stNormals.push_back({0, 0, -k_lOne});
        a_stColors.push_back(c);
        return uint16_t(a_stVertices.size() - 1);
    }
    // For untextured kinds ulMapping is the face colour, which reaches the watcher as
    // lSlotOrColor; the default is white. The normal faces the eye, so a face lying in another
    // plane needs its own normal or the double-sided bit.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t ulFlags, uintptr_t ulMapping = 0xFFFFFF)
    {
        tdstQuadrilatere q{};
        q.stNormal = {0, 0, -k_lOne};
        q.ulFlags = ulFlags;
        q.ulMapping = ulMapping;
        q.a_uwVertex[0] = a, q.a_uwVertex[1] = b, q.a_uwVertex[2] = c, q.a_uwVertex[3] = d;
        a_stQuads.push_back(q);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c, uint32_t ulFlags, uintptr_t ulMapping = 0xFFFFFF)
    {
        tdstTriangle t{};
        t.stNormal = {0, 0, -k_lOne};
        t.ulFlags = ulFlags;
        t.ulMapping = ulMapping;
        t.a_uwVertex[0] = a, t.a_uwVertex[1] = b, t.a_uwVertex[2] = c;
        a_stTriangles.push_back(t);
    }
    // Call it after the last Add, Quad or Triangle: it stores raw data() pointers, and a later
    // push_back may move the arrays. It also resets lChromeTexture to -1, so a chrome texture has
    // to be set on the returned object afterwards. The chrome axes are left as they were.
    tdstDisplayObject* Object(uint32_t ulFlags = 0)
    {
        o.ulFlags = ulFlags;
        o.lVertexCount = int32_t(a_stVertices.size());
        o.p_stVertices = a_stVertices.data();
        o.p_stNormals = a_stNormals.data();
        o.lTriangleCount = int32_t(a_stTriangles.size());
        o.p_stTriangles = a_stTriangles.data();
        o.lQuadCount = int32_t(a_stQuads.size());
        o.p_stQuads = a_stQuads.data();
        o.lChromeTexture = -1;
        return &o;
    }
    // Camera space is the object's space here.
    void Project()
    {
        // The identity rows leave the vertices where they are, so what Add received is taken as
        // camera space. The projected points are kept outside the Mesh, so projecting another one
        // replaces them; project again before drawing an earlier mesh or after moving a vertex.
        tdstProjectionParams st{};
        st.lCount = int32_t(a_stVertices.size());
        st.p_stVertices = a_stVertices.data();
        st.stRowX = {k_lOne, 0, 0};
        st.stRowY = {0, k_lOne, 0};
        st.stRowZ = {0, 0, k_lOne};
        st.lFlags = 7;
        ComputeProjections(st);
    }
};

// The low bits hold the kind and bit 3 is set beside it, so a flat face is 1 + 8 = 9 and a Gouraud
// one 2 + 8 = 10. Textured faces further down use kind 4 in the same way.
constexpr uint32_t k_ulDrawn = 1u << 3;
constexpr uint32_t k_ulFlat = 1 | k_ulDrawn;
constexpr uint32_t k_ulGouraud = 2 | k_ulDrawn;

// Fixture for the drawing tests. It does not start the engine in SetUp, because tests need
// different machines; each calls Open itself, or does without the engine.
class PrismDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vBeginSwDDrawTest(m_a_szBoxes);
        g_a_stSeen.clear();
    }
    // Undoes the set-up in reverse: the watcher goes first so that nothing is recorded during
    // shutdown, then the engine, and the software device session it runs on goes last. Googletest
    // runs this even after a fatal assertion in the test body.
    void TearDown() override
    {
        g_pfnPolygonWatcher = nullptr;
        ShutDown3DEngine();
        fn_vEndSwDDrawTest();
    }
    // The machine has to be set before Init3DEngine, which looks for its device there. The watcher
    // comes last, so the set-up itself is not recorded. A failing ASSERT in here leaves this
    // function but not the calling test, which goes on without a view.
    void Open(const tdstSwDDrawMachine& m = fn_stSwDDrawDefaultMachine())
    {
        fn_vSwDDrawSetMachine(m);
        ASSERT_NE(Init3DEngine(nullptr, &m_stDirectory, &m_stSets, nullptr, nullptr, 0), nullptr);
        ASSERT_NE(D3D_gpD3DDevice, nullptr);
        View();
        g_pfnPolygonWatcher = fn_vWatch;
    }
    // A 640 x 480 view as Affichage3D sets it up, depth test on.
    void View(uint32_t ulFlags = 0)
    {
        // Starts from an empty viewport so that nothing remains from an earlier call. lRight and
        // lBottom are the last pixel inside, hence 639 and 479 for 640 x 480. Far lies at depth
        // 1000 and near at 1. The less-or-equal depth function lets a second face at the same
        // depth draw over the first.
        m_stView = tdstViewport{};
        m_stView.ulFlags = ulFlags;
        m_stView.lFieldOfView = k_lOne, m_stView.lWidth = 640, m_stView.lHeight = 480;
        m_stView.lRight = 639, m_stView.lBottom = 479;
        m_stView.lNear = k_lOne, m_stView.lFar = 1000 * k_lOne;
        m_stView.lMaskTexture = -1;
        fn_vSetupViewport(&m_stView);
        g_stPrismFrame.lFar = m_stView.lFar;
        fn_vSetDepthTest(1);
        fn_vSetDepthFunction(D3DCMP_LESSEQUAL);
    }
    // Camera-space point that projects to (x, y) at depth z.
    static tdstVertex3D At(double x, double y, double z)
    {
        // Inverts the projection x = centre - X * f / z. With a focal length of 500, say, a point
        // 100 pixels left of the centre at depth 10 gets X = 100 * 10 / 500 = 2. X therefore grows
        // to the left and Y upwards. The horizontal focal length serves both axes, and a view must
        // be set up first.
        const double f = g_stPrismFrame.fFocalX;
        return {int32_t(std::lround((g_stPrismFrame.fCentreX - x) * z / f * k_lOne)),
                int32_t(std::lround((g_stPrismFrame.fCentreY - y) * z / f * k_lOne)), int32_t(std::lround(z * k_lOne))};
    }
    // A screen rectangle at depth z as one quad, turned to the eye
    // (anticlockwise as the screen shows it).
    static void Rect(Mesh& m, double x0, double y0, double x1, double y1, double z, uint32_t ulFlags,
                     uintptr_t ulMapping = 0xFFFFFF)
    {
        // Adds four new vertices per call: top left, bottom left, bottom right, top right. The
        // first rectangle of a mesh so takes indices 0 to 3 and the second 4 to 7, which tests use
        // when they name corners directly.
        const uint16_t a = m.Add(At(x0, y0, z)), b = m.Add(At(x0, y1, z)), c = m.Add(At(x1, y1, z)),
                       d = m.Add(At(x1, y0, z));
        m.Quad(a, b, c, d, ulFlags, ulMapping);
    }
    // Reads the surface being drawn to, so a test can look without finishing a frame. The
    // whole-frame test reads the front surface instead.
    static tdstSwDDrawPicture Picture() { return fn_stSwDDrawTarget(); }
    static uint16_t Pixel(const tdstSwDDrawPicture& p, int32_t x, int32_t y)
    {
        // Pixels are stored row by row. at() catches an index past the end of the picture, but an
        // x beyond the width quietly reads from the next row.
        return p.a_uwPixels.at(size_t(y) * size_t(p.lWidth) + size_t(x));
    }
    // Takes the top five bits of a 5-6-5 pixel, so the result runs from 0 to 31.
    static int32_t Red(uint16_t uw) { return uw >> 11; }

    tdstViewport m_stView{};
    // The engine is given the addresses of these two at start, so they live in the fixture and
    // outlast it: TearDown shuts the engine down before the members are destroyed.
    tdstTextureProjectDirectory m_stDirectory{};
    tdstTextureSetList m_stSets{};
    std::vector<std::string> m_a_szBoxes;
    MachineDir m_stMachine;
};

// ---- submission ---------------------------------------------------------------

TEST_F(PrismDrawing, QuadsAreOnePolygonInViewSplitWhenCutAndSkippedBeyondFar)
{
    // A quad wholly in view stays one polygon of four vertices, while one that needs cutting is
    // split into two triangles first. For the left-edge case the first triangle has two corners at
    // x = -50 and one at 100, so the cut leaves that corner and two edge points: three vertices.
    // The far case lies at depth 2000, past the far plane at 1000.
    Open();
    struct Case {
        const char* szName;
        double x0, y0, x1, y1, z;
        size_t ulPolygons;
        size_t ulVertices; // of the first
    };
    const Case a_st[] = {
        {"in view", 100, 100, 200, 200, 10, 1, 4},
        {"off the left edge", -50, 100, 100, 200, 10, 2, 3},
        {"beyond far", 100, 100, 200, 200, 2000, 0, 0},
        {"entirely left of the view", -300, 100, -100, 200, 10, 0, 0},
    };
    for (const Case& c : a_st) {
        g_a_stSeen.clear();
        Mesh m;
        Rect(m, c.x0, c.y0, c.x1, c.y1, c.z, k_ulFlat);
        m.Project();
        DisplayQuadrilateres(m.Object(), m.a_stColors.data());
        ASSERT_EQ(g_a_stSeen.size(), c.ulPolygons) << c.szName;
        if (c.ulPolygons == 0) continue;
        EXPECT_EQ(g_a_stSeen[0].a_stVertices.size(), c.ulVertices) << c.szName;
        for (const Polygon& p : g_a_stSeen)
            for (const tdstRenderVertex& v : p.a_stVertices) {
                EXPECT_GE(v.stTL.sx, 0.0f) << c.szName;
                // Depth is derived from rhw as 1 - rhw. Checking it on cut vertices too makes sure
                // the clipper keeps both in step, since a mismatch would tear the depth buffer
                // along the edge of the view.
                EXPECT_NEAR(v.stTL.sz, 1.0f - v.stTL.rhw, 1e-6) << c.szName;
            }
    }
}

TEST_F(PrismDrawing, AQuadCrossingNearIsTwoTrianglesClippedAtTheNearPlane)
{
    // Two corners lie at depth 0.5, in front of the near plane at 1, so they have no usable
    // projection and the face must be cut in camera space before it reaches the screen.
    Open();
    Mesh m;
    // A floor running from behind the eye to depth 10.
    const uint16_t a = m.Add(Camera(-0.5, -0.5, 0.5)), b = m.Add(Camera(0.5, -0.5, 0.5)),
                   c = m.Add(Camera(0.5, -0.5, 10)), d = m.Add(Camera(-0.5, -0.5, 10));
    // Bit 16 makes the face double-sided. The mesh gives it a normal towards the eye, which does
    // not suit a floor, so culling must not have a say here.
    m.Quad(a, b, c, d, k_ulFlat | (1u << 16));
    m.Project();
    DisplayQuadrilateres(m.Object(), m.a_stColors.data());
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    for (const Polygon& p : g_a_stSeen) {
        ASSERT_GE(p.a_stVertices.size(), 3u);
        int32_t lOnNear = 0;
        for (const tdstRenderVertex& v : p.a_stVertices) {
            EXPECT_GE(v.lZ, k_lOne);
            // Adds 1 for a vertex lying exactly on the near plane. The comparison can be exact
            // because the clipper puts depth 1 and rhw 1 there; a cut that came out slightly off
            // would not count.
            lOnNear += v.lZ == k_lOne && v.stTL.rhw == 1.0f;
        }
        EXPECT_GE(lOnNear, 1);
    }
}

TEST_F(PrismDrawing, NearIntersectionInterpolatesFromTheOutsideVertexAndProjectsItself)
{
    // Calls the near clipper directly on a triangle whose depths make the fractions easy to
    // follow: 0.5, 1.5 and 2.5, with the plane at 1.
    Open();
    tdstRenderVertex a_stIn[3] = {};
    // Outside at depth 0.5, inside at 1.5 and 2.5: the cut is half way to the first.
    auto fn_stAt = [](int32_t lX, int32_t lY, int32_t lZ, int32_t lRed, float u) {
        tdstRenderVertex v{};
        v.lX = lX, v.lY = lY, v.lZ = lZ, v.lRed = lRed, v.stTL.tu = u, v.stTL.rhw = 65536.0f / float(lZ);
        return v;
    };
    a_stIn[0] = fn_stAt(0, 0, k_lOne / 2, 100, 0.0f);
    a_stIn[1] = fn_stAt(2 * k_lOne, 0, 3 * k_lOne / 2, 301, 1.0f);
    a_stIn[2] = fn_stAt(0, 2 * k_lOne, 5 * k_lOne / 2, 500, 0.5f);
    tdstRenderVertex a_stOut[8] = {};
    // The one outside corner is replaced by two cuts, so 3 - 1 + 2 = 4 vertices come out: the cut
    // on edge 2-0, the cut on edge 0-1, then vertices 1 and 2.
    ASSERT_EQ(fn_lClipPolygonNear(3, a_stIn, a_stOut), 4);
    EXPECT_EQ(g_stSubmission.lClippedCount, 4);
    // The walk starts with (last, first) = (inside, outside): the cut first.
    const tdstRenderVertex& v = a_stOut[0];
    EXPECT_EQ(v.lZ, k_lOne);
    EXPECT_FLOAT_EQ(v.stTL.rhw, 1.0f);
    // From vertex 0 towards vertex 2: d = 0.5 / 2 = 0.25.
    EXPECT_EQ(v.lRed, 100 + 100);
    // The same fraction of 0.25 applies to the other fields: Y goes from 0 towards 2 and gives
    // 0.5, and tu goes from 0 towards 0.5 and gives 0.125.
    EXPECT_EQ(v.lY, k_lOne / 2);
    EXPECT_FLOAT_EQ(v.stTL.tu, 0.125f);
    // The cut gets its screen position here, since the outside corner had none worth
    // interpolating. At X = 0 it falls on the centre column, and at rhw 1 the projection needs no
    // division.
    EXPECT_FLOAT_EQ(v.stTL.sx, float(g_stPrismFrame.fCentreX));
    EXPECT_FLOAT_EQ(v.stTL.sy, float(double(g_stPrismFrame.fCentreY) - g_stPrismFrame.dProjectionY * (k_lOne / 2)));
    // From vertex 0 towards vertex 1: d = 0.5 and the red difference truncated.
    const tdstRenderVertex& w = a_stOut[1];
    // The red difference is 301 - 100 = 201, and half of it is 100.5, cut to 100. Rounding would
    // give 201 instead of 200, which is why the odd value 301 was put in.
    EXPECT_EQ(w.lRed, 100 + 100);
    EXPECT_EQ(w.lX, k_lOne);
    // Wholly behind the near plane: nothing.
    tdstRenderVertex a_stBehind[3] = {a_stIn[0], a_stIn[0], a_stIn[0]};
    EXPECT_EQ(fn_lClipPolygonNear(3, a_stBehind, a_stOut), 0);
    // More than a quadrilateral is refused.
    EXPECT_EQ(fn_lClipPolygonNear(5, a_stIn, a_stOut), 0);
}

TEST_F(PrismDrawing, CullingByScreenSenseFollowsTheObjectsMirrorBitAndSparesDoubleSidedFaces)
{
    // Each case draws the same square as a quad and as a triangle, so both paths must agree; that
    // is why the expected count is 2 * ulDrawn. The object's mirror bit swaps which screen sense
    // is visible, and a double-sided face is drawn in either.
    Open();
    struct Case {
        bool bFacing;        // anticlockwise as the screen shows it
        uint32_t ulObject;   // bit 5 mirrors
        uint32_t ulFace;
        size_t ulDrawn;
    };
    const Case a_st[] = {
        {true, 0, 0, 1}, {false, 0, 0, 0}, {true, 1u << 5, 0, 0}, {false, 1u << 5, 0, 1},
        {false, 0, 1u << 16, 1}, {true, 1u << 5, 1u << 16, 1},
    };
    for (const Case& c : a_st) {
        g_a_stSeen.clear();
        Mesh m;
        const uint16_t a = m.Add(At(100, 100, 10)), b = m.Add(At(200, 100, 10)), d = m.Add(At(200, 200, 10)),
                       e = m.Add(At(100, 200, 10));
        // The corners are a top left, b top right, d bottom right and e bottom left. Going a, e,
        // d, b runs anticlockwise on the screen; b, d, e, a runs clockwise. The triangles follow
        // the same senses.
        if (c.bFacing) m.Quad(a, e, d, b, k_ulFlat | c.ulFace), m.Triangle(a, e, d, k_ulFlat | c.ulFace);
        else m.Quad(b, d, e, a, k_ulFlat | c.ulFace), m.Triangle(d, e, a, k_ulFlat | c.ulFace);
        m.Project();
        DisplayQuadrilateres(m.Object(c.ulObject), m.a_stColors.data());
        DisplayTriangles(m.Object(c.ulObject), m.a_stColors.data());
        EXPECT_EQ(g_a_stSeen.size(), 2 * c.ulDrawn) << c.bFacing << " " << c.ulObject << " " << c.ulFace;
        // The mirror lasts for the call only.
        EXPECT_EQ(g_stPrismFrame.ucInvertCulling, 0);
    }
    // Across the near plane the object-space test decides, mirrored or not.
    for (uint32_t ulObject : {0u, 1u << 5}) {
        g_a_stSeen.clear();
        Mesh m;
        // Two corners lie in front of the near plane, so their screen positions cannot tell which
        // way the face turns. The decision falls to the normal and the eye's side of the face, and
        // the mirror bit has no part in it.
        const uint16_t a = m.Add(Camera(-2, -1, 0.5)), b = m.Add(Camera(2, -1, 0.5)), c = m.Add(Camera(0, -1, 10));
        m.Triangle(a, b, c, k_ulFlat);
        m.a_stTriangles[0].stNormal = {0, k_lOne, 0}; // facing up, the eye above it
        m.Project();
        DisplayTriangles(m.Object(ulObject), m.a_stColors.data());
        EXPECT_EQ(g_a_stSeen.size(), 1u) << ulObject;
        g_a_stSeen.clear();
        // The eye is at the origin, one unit above this floor at Y = -1. With the normal pointing
        // up it is on the visible side, with the normal pointing down behind it. The vertices have
        // not moved, so the earlier projection still holds.
        m.a_stTriangles[0].stNormal = {0, -k_lOne, 0};
        DisplayTriangles(m.Object(ulObject), m.a_stColors.data());
        EXPECT_EQ(g_a_stSeen.size(), 0u) << ulObject;
    }
}

TEST_F(PrismDrawing, FacesWithVerticesPastThePointArraysAreSkipped)
{
    // The rest of each face's indices are valid, so a single bad corner must be enough to skip it.
    // NB_MAX_POINTS is the first index past the arrays and 0xFFFF the largest the field can hold.
    // Without the skip the draw would read outside the arrays.
    Open();
    Mesh m;
    Rect(m, 100, 100, 200, 200, 10, k_ulFlat);
    m.Triangle(0, 1, 2, k_ulFlat);
    m.a_stQuads[0].a_uwVertex[2] = uint16_t(NB_MAX_POINTS);
    m.a_stTriangles[0].a_uwVertex[1] = 0xFFFF;
    m.Project();
    DisplayQuadrilateres(m.Object(), m.a_stColors.data());
    DisplayTriangles(m.Object(), m.a_stColors.data());
    EXPECT_TRUE(g_a_stSeen.empty());
}

TEST_F(PrismDrawing, CarChromeCopiesTakeTheEnvironmentCoordinatesAndTheCarsLightAsAlpha)
{
    // The mesh has an opaque rectangle, a transparent one with bit 5 and alpha 0x80 in bits 8 to
    // 15, and a triangle sharing the first corners. The triangle call starts the car's chrome list
    // and the quad call adds to it, so the order of the two calls matters.
    Open();
    Mesh m;
    Rect(m, 100, 100, 200, 200, 10, k_ulFlat);
    Rect(m, 300, 100, 400, 200, 10, k_ulFlat | (1u << 5) | (0x80u << 8));
    m.Triangle(0, 1, 2, k_ulFlat);
    tdstDisplayObject* o = m.Object(1u << 2);
    // -16384 is -0.25, and with the normal's Z of -1 the product is 0.25, which gives u = 0.75.
    // The zero second axis leaves v at its middle, 0.5.
    o->a_stChromeAxis[0] = {0, 0, -16384}; // u = 0.5 + 0.5 x 0.25 / 0.5
    o->a_stChromeAxis[1] = {0, 0, 0};
    o->lChromeTexture = 7;
    // Makes the first colour average (300 + 600 + 300) / 3 = 400, which is the intensity index
    // expected below. The other colours average 300, so a copy that took its light from them would
    // show a different alpha.
    m.a_stColors[0] = {300, 600, 300};
    m.Project();
    DisplayTrianglesCar(o, m.a_stColors.data());
    EXPECT_EQ(g_stSubmission.bEnvironment, 1);
    EXPECT_EQ(g_stSubmission.lEnvSlot, 7);
    ASSERT_EQ(g_stCarEnvironmentList.lCount, 1);
    const uint32_t ulColour = uint32_t(g_a_ucIntensity[400]) << 24 | 0xFFFFFF;
    // 400 / 48 is about 8.33, and raised to 1.8 about 45.4, so the table holds 45.
    EXPECT_EQ(g_a_ucIntensity[400], uint8_t(std::trunc(std::pow(400.0 / 48.0, 1.8))));
    for (const tdstRenderVertex& v : std::vector<tdstRenderVertex>(g_stCarEnvironmentList.a_stPolys[0].a_stVertices,
                                                                   g_stCarEnvironmentList.a_stPolys[0].a_stVertices + 3)) {
        EXPECT_FLOAT_EQ(v.stTL.tu, 0.75f);
        EXPECT_FLOAT_EQ(v.stTL.tv, 0.5f);
        EXPECT_EQ(v.stTL.color, ulColour);
        EXPECT_FLOAT_EQ(v.stTL.sz, 1.0f - v.stTL.rhw);
        EXPECT_EQ(v.lRed, 0); // the rest of a copy is zero
    }
    const tdstRenderVertex& d = g_a_stSeen.at(0).a_stVertices[1];
    // The copy must sit exactly where the drawn face does, or its depths would not match those
    // already in the buffer.
    EXPECT_EQ(g_stCarEnvironmentList.a_stPolys[0].a_stVertices[1].stTL.sx, d.stTL.sx);
    // The quad call keeps the list going; the transparent face's copy waits
    // for the frame's environment list.
    DisplayQuadrilateresCar(o, m.a_stColors.data());
    // The opaque quad joins the triangle in the car's list, making two. The transparent quad goes
    // to the transparent list, and its copy to the frame's list, because chrome drawn now would
    // come before the face it belongs on.
    EXPECT_EQ(g_stCarEnvironmentList.lCount, 2);
    EXPECT_EQ(g_stEnvironmentList.lCount, 1);
    EXPECT_EQ(g_stTransparentList.lCount, 1);
    // Without the bit the next car draws no chrome.
    DisplayTrianglesCar(m.Object(0), m.a_stColors.data());
    EXPECT_EQ(g_stSubmission.bEnvironment, 0);
}

TEST_F(PrismDrawing, VertexColoursAreCopiedByIndexForThreeOrFourCorners)
{
    // No engine is opened: the copy needs nothing but its arguments. A fourth index of -1 means
    // three corners, and the fourth vertex must then stay zero. With {4, 0, 2, 1}, vertex 0 takes
    // {13, 14, 15}.
    const tdstVertexColor a_stColors[5] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    struct Case {
        int32_t a_lIndex[4];
        int32_t lCorners;
    };
    for (const Case& c : {Case{{4, 0, 2, 1}, 4}, Case{{3, 1, 0, -1}, 3}}) {
        tdstRenderVertex a[4] = {};
        fn_vCopyVertexColours(a, a_stColors, c.a_lIndex);
        for (int32_t k = 0; k < 4; ++k) {
            const tdstVertexColor w = k < c.lCorners ? a_stColors[c.a_lIndex[k]] : tdstVertexColor{0, 0, 0};
            EXPECT_EQ(a[k].lRed, w.lRed) << k;
            EXPECT_EQ(a[k].lGreen, w.lGreen) << k;
            EXPECT_EQ(a[k].lBlue, w.lBlue) << k;
        }
    }
}

// ---- rasteriser ---------------------------------------------------------------

TEST_F(PrismDrawing, RampAndIntensityCurveSpotValues)
{
    // The diffuse column does not simply rise: it reads 255 at 460, drops to 231 at 462 where
    // specular reads 1, and is back at 255 by 510. Light 0 still gives 25, so an unlit face is not
    // black.
    Open();
    struct Case {
        int32_t i, lDiffuse, lSpecular;
    };
    const Case a_st[] = {{0, 25, 0},     {460, 255, 0},   {462, 231, 1},   {510, 255, 25}, {511, 255, 25},
                         {512, 255, 25}, {518, 255, 26},  {1022, 255, 85}, {1023, 255, 85}, {2047, 255, 85}};
    for (const Case& c : a_st) {
        EXPECT_EQ(g_a_a_ucColorRamp[c.i][0], c.lDiffuse) << c.i;
        EXPECT_EQ(g_a_a_ucColorRamp[c.i][1], c.lSpecular) << c.i;
    }
    // 47 / 48 is below 1, so its power is cut to 0; index 48 would be the first to reach 1.
    EXPECT_EQ(g_a_ucIntensity[47], 0);
    EXPECT_EQ(g_a_ucIntensity[96], 3); // 2^1.8
    // The plain curve would give about 246 here, so this checks the cap at 128, which holds to the
    // end of the table.
    EXPECT_EQ(g_a_ucIntensity[1023], 128);
    EXPECT_EQ(g_a_ucIntensity[2047], 128);
}

TEST_F(PrismDrawing, ViewClipKeepsVerticesOnTheEdgesAndCutsWithPerspective)
{
    // The last argument selects the edges to cut against: 0xFFFF takes all of them, 0x1 just the
    // left one. Vertices exactly on an edge count as inside, so a polygon filling the view comes
    // back unchanged.
    Open();
    tdstRenderVertex a[k_lClipScratch] = {Vertex(0, 0), Vertex(639, 0), Vertex(639, 479), Vertex(0, 479)};
    EXPECT_EQ(fn_lClipPolygonToView(a, 4, 0xFFFF), 4);
    // Across the left edge: the new vertex lies on it, colour and u weighted by rhw.
    tdstRenderVertex b[k_lClipScratch] = {Vertex(-100, 100, 1.0f), Vertex(100, 100, 0.25f), Vertex(100, 200, 0.25f)};
    b[0].lRed = 0, b[1].lRed = 1000, b[2].lRed = 1000;
    b[0].stTL.tu = 0.0f, b[1].stTL.tu = 1.0f, b[2].stTL.tu = 1.0f;
    b[0].stTL.color = 0xFF000000, b[1].stTL.color = 0xFF0000FF, b[2].stTL.color = 0xFF0000FF;
    const int32_t n = fn_lClipPolygonToView(b, 3, 0x1);
    // Vertex 0 is outside and gives way to two cuts. One lies at y = 100 and the other, on the
    // edge from vertex 2, at y = 150, so the y test in the loop picks out a single one.
    ASSERT_EQ(n, 4);
    int32_t lOnEdge = 0;
    for (int32_t k = 0; k < n; ++k) {
        EXPECT_GE(b[k].stTL.sx, 0.0f);
        if (b[k].stTL.sx == 0.0f && b[k].stTL.sy == 100.0f) {
            ++lOnEdge;
            // h = 0.5: rhw 0.625, red (0 + 0.5 x 250) / 0.625 = 200.
            EXPECT_FLOAT_EQ(b[k].stTL.rhw, 0.625f);
            EXPECT_EQ(b[k].lRed, 200);
            // With u weighted by rhw, half way is (0 + 0.25) / 2 = 0.125, and divided by 0.625 it
            // is 0.2.
            EXPECT_FLOAT_EQ(b[k].stTL.tu, 0.2f);
            EXPECT_EQ(b[k].stTL.color >> 24, 0xFFu); // a packed colour is kept to the edge
            // The packed colour is mixed evenly along the edge, unlike the light values: half of
            // 255 is about 128, while weighting by rhw would give 0.2 * 255 = 51.
            EXPECT_NEAR(double(b[k].stTL.color & 0xFF), 128.0, 1.0);
        }
    }
    EXPECT_EQ(lOnEdge, 1);
    // Gone entirely, and more vertices than the scratch holds are refused.
    tdstRenderVertex c[k_lClipScratch] = {Vertex(-10, 0), Vertex(-5, 0), Vertex(-5, 5)};
    EXPECT_EQ(fn_lClipPolygonToView(c, 3, 0xFFFF), 0);
    EXPECT_EQ(fn_lClipPolygonToView(a, k_lClipScratch, 0xFFFF), 0);
}

TEST_F(PrismDrawing, VertexFogInterpolatesTheTableFromZ09AndNothingNearer)
{
    // Table fog is taken away from the driver so that the engine works out fog per vertex.
    Open(fn_stMachine([](tdstSwDDrawDriver& d) { d.bTableFog = false; }));
    g_stPrismFog.lOn = 1, g_stPrismFog.lNear = 10, g_stPrismFog.lFar = 5000;
    // The entries fall by 2 so that a result reveals its index. Depth 1.0 reads entry 34 and 0.95
    // entry 17, which fits index = (z - 0.9) * 340; anything nearer than 0.9 takes entry 0.
    // Entries 34 and 35 are set far apart so that a slip past the end of the range would show.
    for (int32_t i = 0; i < 64; ++i) g_stPrismFog.a_lVertexTable[i] = 255 - 2 * i;
    g_stPrismFog.a_lVertexTable[34] = 100, g_stPrismFog.a_lVertexTable[35] = 200;
    EXPECT_EQ(fn_ucVertexFog(1.0f), 100);
    EXPECT_EQ(fn_ucVertexFog(0.95f), 255 - 2 * 17);
    EXPECT_EQ(fn_ucVertexFog(0.89f), 255);
    g_stPrismFog.lOn = 0;
    EXPECT_EQ(fn_ucVertexFog(1.0f), 0);
    g_stPrismFog.lOn = 1;
    // With table fog the device does the fogging, so the vertex value must be 0 or the fog would
    // be applied twice. The flag is put back because the draw below needs vertex fog.
    g_stPrism.bTableFog = true;
    EXPECT_EQ(fn_ucVertexFog(1.0f), 0);
    g_stPrism.bTableFog = false;
    // The byte rides in the specular alpha.
    tdstRenderVertex a[4] = {Vertex(10, 10, 0.02f), Vertex(50, 10, 0.02f), Vertex(50, 50, 0.02f)};
    fn_lDrawPolygon(a, 3, k_ulFlat, 0xFFFFFF);
    ASSERT_EQ(g_a_stSeen.size(), 1u);
    // An rhw of 0.02 gives depth 0.98, which is why the fog is looked up for that value.
    EXPECT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.specular >> 24, fn_ucVertexFog(0.98f));
}

TEST_F(PrismDrawing, GouraudUntexturedPolygonsTakeVertexZerosLightInOneColour)
{
    // An untextured Gouraud face does not blend its corners' light: vertex 0 lights the whole
    // polygon. The other two are black here, so any interpolation would show.
    Open();
    tdstRenderVertex a[3] = {Vertex(100, 100), Vertex(300, 100), Vertex(300, 300)};
    a[0].lRed = 511, a[0].lGreen = 0, a[0].lBlue = 4000;
    a[1].lRed = a[2].lRed = 0;
    fn_lDrawPolygon(a, 3, k_ulGouraud, 0xFF8040);
    ASSERT_EQ(g_a_stSeen.size(), 1u);
    // Lights 511, 0 and 4000 read 255, 25 and 255 from the ramp, the last being past its end and
    // held to the top entry. Multiplied by the face colour and shifted down by 8 they give 254, 12
    // and 63, so the result is 0xFFFE0C3F.
    const uint32_t ulWanted = 0xFF000000u | ((255u * 0xFF) >> 8) << 16 | ((25u * 0x80) >> 8) << 8 | ((255u * 0x40) >> 8);
    for (const tdstRenderVertex& v : g_a_stSeen[0].a_stVertices) EXPECT_EQ(v.stTL.color, ulWanted);
    EXPECT_EQ(g_stStateCache.lTextureGroup, 2);
    // The picture has it, in that one colour.
    const tdstSwDDrawPicture p = Picture();
    // This pixel is close to vertex 1, far from the lit vertex 0. Blended light would make it
    // dark, but it must have the full 0xFE, which is 31 in five bits.
    EXPECT_EQ(Red(Pixel(p, 280, 110)), 0xFE >> 3);
    // Kinds the library does not know draw nothing.
    g_a_stSeen.clear();
    EXPECT_EQ(fn_lDrawPolygon(a, 3, 3 | k_ulDrawn, 0), 0);
    EXPECT_TRUE(g_a_stSeen.empty());
}

TEST_F(PrismDrawing, TransparentWithoutGouraudAlphaIsOpaqueAtAlpha100AndDepthBiasPullsRhw)
{
    // Without Gouraud alpha the device cannot blend the face, so it is drawn at once instead of
    // waiting in the transparent list. It goes out with blending off and a fixed alpha of 100, not
    // its own 0x40, which is 64.
    Open(fn_stMachine([](tdstSwDDrawDriver& d) { d.bGouraudAlpha = false; }));
    ASSERT_FALSE(g_stPrism.bGouraudAlpha);
    tdstRenderVertex a[3] = {Vertex(10, 10), Vertex(50, 10), Vertex(50, 50)};
    fn_lDrawPolygon(a, 3, k_ulFlat | (1u << 5) | (1u << 7) | (0x40u << 8), 0xFFFFFF);
    ASSERT_EQ(g_a_stSeen.size(), 1u);
    EXPECT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.color >> 24, 100u);
    EXPECT_EQ(g_stStateCache.lAlphaBlend, 0);
    EXPECT_EQ(g_stStateCache.lDepthWrite, 1);

    tdstRenderVertex b[3] = {Vertex(10, 10), Vertex(50, 10), Vertex(50, 50)};
    fn_lDrawPolygon(b, 3, k_ulFlat | (1u << 19), 0xFFFFFF);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    // Bit 19 multiplies rhw by 1.1, from 0.5 to 0.55, and the depth follows from 0.5 to 0.45. The
    // face so wins the depth test against another in the same plane.
    EXPECT_FLOAT_EQ(g_a_stSeen[1].a_stVertices[0].stTL.rhw, 0.5f * 1.1f);
    EXPECT_FLOAT_EQ(g_a_stSeen[1].a_stVertices[0].stTL.sz, 1.0f - 0.5f * 1.1f);
    EXPECT_EQ(g_stStateCache.lDepthWrite, 0);
    // With Gouraud alpha the face's own alpha blends.
}

TEST_F(PrismDrawing, TexturesDrawnByTurnsEachShowTheirOwnTexelsAndANewLoadShowsAtOnce)
{
    // Draws two textures alternately, which shows up a texture cache that keeps the last one
    // bound, and then changes one texture's texels without changing its slot.
    Open();
    D3D_fn_vChooseTextureFormat(1);
    auto fn_lSlot = [](uint16_t uwTexel) {
        const int32_t l = fn_lAllocTextureSlot();
        tdstTextureSlot& s = g_a_stTextureSlots[l];
        // Static because the slot keeps a pointer to the descriptor after this lambda has
        // returned. Both slots share it.
        static tdstTextureDescriptor s_stDescriptor{};
        s.p_stDescriptor = &s_stDescriptor, s.lPalette = -1;
        s.uwWidth = s.uwHeight = 8;
        s.uwFlags = uint16_t(k_uwKindTexture | (SRC_565 << k_lSourceShift));
        std::vector<uint16_t> a_uw(64, uwTexel);
        s.pMemorySurface = D3D_fn_pCreateMemoryTexture(a_uw.data(), s);
        // EXPECT is used here because ASSERT returns without a value, which a lambda returning the
        // slot does not allow.
        EXPECT_NE(s.pMemorySurface, nullptr);
        EXPECT_EQ(D3D_fn_lCreateDeviceTexture(s), DD_OK);
        return l;
    };
    const int32_t lRed = fn_lSlot(0xF800), lBlue = fn_lSlot(0x001F);
    auto fn_vDraw = [](int32_t lSlot, float x) {
        tdstRenderVertex a[4] = {Vertex(x, 10), Vertex(x, 30), Vertex(x + 20, 30), Vertex(x + 20, 10)};
        a[1].stTL.tv = a[2].stTL.tv = 1.0f;
        a[2].stTL.tu = a[3].stTL.tu = 1.0f;
        fn_lDrawPolygon(a, 4, 4 | k_ulDrawn, lSlot);
    };
    for (int32_t i = 0; i < 4; ++i) fn_vDraw(i % 2 ? lBlue : lRed, 10.0f + 30.0f * float(i));
    tdstSwDDrawPicture p = Picture();
    // The squares are 20 wide and start every 30 pixels from x = 10, so 20 + 30 * i is the middle
    // of square i.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Pixel(p, 20 + 30 * i, 20), i % 2 ? 0x001F : 0xF800) << i;
    // The red texture loaded again with green texels: the next draw shows them.
    tdstTextureSlot& s = g_a_stTextureSlots[lRed];
    DDSURFACEDESC st{};
    st.dwSize = sizeof st;
    ASSERT_EQ(s.pMemorySurface->Lock(nullptr, &st, DDLOCK_WAIT, nullptr), DD_OK);
    for (uint32_t y = 0; y < st.dwHeight; ++y)
        for (uint32_t x = 0; x < st.dwWidth; ++x) {
            const uint16_t uwGreen = 0x07E0;
            // Rows are stepped by lPitch, which may be larger than the row's own bytes. Stepping
            // by dwWidth * 2 could put texels in the wrong place.
            std::memcpy(static_cast<uint8_t*>(st.lpSurface) + y * size_t(st.lPitch) + x * 2, &uwGreen, 2);
        }
    ASSERT_EQ(s.pMemorySurface->Unlock(st.lpSurface), DD_OK);
    // The lock changed the memory surface alone; this copies it to the device texture. Without it
    // the draws would go on showing red.
    ASSERT_TRUE(D3D_fn_bLoadDeviceTexture(s));
    // Lands on the old red square at the same depth, which the less-or-equal depth function
    // allows.
    fn_vDraw(lRed, 10.0f);
    fn_vDraw(lBlue, 40.0f);
    p = Picture();
    EXPECT_EQ(Pixel(p, 20, 20), 0x07E0);
    EXPECT_EQ(Pixel(p, 50, 20), 0x001F);
}

// ---- deferred lists ---------------------------------------------------------------

TEST_F(PrismDrawing, TransparentPolygonsWaitAndReplayFarToNearEqualKeysInOrder)
{
    // Deferred faces are sorted by rhw, smallest first, which is farthest first. The values 0.5,
    // 0.1, 0.5, 0.3 carry colours 0x10, 0x20, 0x30, 0x40, so the order is 0x20, 0x40, 0x10, 0x30.
    // The two at 0.5 keep the order they were submitted in, so the sort has to be stable.
    Open();
    const float a_fRhw[4] = {0.5f, 0.1f, 0.5f, 0.3f};
    for (int32_t i = 0; i < 4; ++i) {
        tdstRenderVertex a[3] = {Vertex(10, 10, a_fRhw[i]), Vertex(50, 10, a_fRhw[i]), Vertex(50, 50, a_fRhw[i])};
        fn_lDrawPolygon(a, 3, k_ulFlat | (1u << 5) | (0x80u << 8), 0x000010 * uint32_t(i + 1));
    }
    EXPECT_TRUE(g_a_stSeen.empty());
    EXPECT_EQ(g_stTransparentList.lCount, 4);
    fn_vFlushTransparentPolys();
    ASSERT_EQ(g_a_stSeen.size(), 4u);
    std::vector<int32_t> a_lColours;
    for (const Polygon& p : g_a_stSeen) a_lColours.push_back(p.lSlotOrColor);
    EXPECT_EQ(a_lColours, (std::vector<int32_t>{0x20, 0x40, 0x10, 0x30}));
    EXPECT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.color >> 24, 0x80u);
    EXPECT_EQ(g_stStateCache.lBlendGroup, 1);
    EXPECT_EQ(g_stTransparentList.lCount, 0);
    EXPECT_EQ(g_bFlushingTransparent, 0);
}

TEST_F(PrismDrawing, NoDeferralDrawsAtOnceOpaqueAndAFullListDrawsTheRestAtOnce)
{
    // With bNoDeferral set, a transparent face is made opaque: its bit 5 is removed and its alpha
    // of 0x40 replaced by 0xFF. Flushing the transparent list ends this mode, which is why the
    // second half defers again.
    Open();
    g_stSubmission.bNoDeferral = 1;
    tdstRenderVertex a[3] = {Vertex(10, 10), Vertex(50, 10), Vertex(50, 50)};
    fn_lDrawPolygon(a, 3, k_ulFlat | (1u << 5) | (1u << 4) | (0x40u << 8), 0xFFFFFF);
    ASSERT_EQ(g_a_stSeen.size(), 1u);
    EXPECT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.color >> 24, 0xFFu);
    EXPECT_EQ(g_a_stSeen[0].ulFlags & (1u << 5), 0u);
    EXPECT_EQ(g_stTextureCache.lSuppressKey, 1);
    EXPECT_EQ(g_stStateCache.lBlendGroup, 0);
    fn_vFlushTransparentPolys();
    EXPECT_EQ(g_stSubmission.bNoDeferral, 0);

    g_a_stSeen.clear();
    // Two more faces than the list holds. The first NB_MAX_TRANSPARENT_POLYS wait and the last two
    // go straight to the device. Unlike the faces drawn under bNoDeferral they keep their own
    // alpha.
    for (int32_t i = 0; i < NB_MAX_TRANSPARENT_POLYS + 2; ++i) {
        tdstRenderVertex b[3] = {Vertex(10, 10), Vertex(50, 10), Vertex(50, 50)};
        fn_lDrawPolygon(b, 3, k_ulFlat | (1u << 5) | (0x40u << 8), i);
    }
    EXPECT_EQ(g_stTransparentList.lCount, NB_MAX_TRANSPARENT_POLYS);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    EXPECT_EQ(g_a_stSeen[1].lSlotOrColor, NB_MAX_TRANSPARENT_POLYS + 1);
    EXPECT_EQ(g_a_stSeen[1].a_stVertices[0].stTL.color >> 24, 0x40u);
}

TEST_F(PrismDrawing, EnvironmentPassLandsOnTheCarsFacesLeavingDepthAndLessOrEqual)
{
    Open();
    auto fn_vCar = [&](uint32_t ulObject) {
        // Clearing first gives both cars the same starting picture and depth, so any difference
        // between the two runs comes from the chrome.
        D3D_fn_vClearViewport(true);
        Mesh m;
        Rect(m, 100, 100, 200, 200, 10, k_ulGouraud, 0x404040);
        tdstDisplayObject* o = m.Object(ulObject);
        o->a_stChromeAxis[0] = {0, 0, -16384};
        m.Project();
        fn_vSwDDrawEnableLog(true);
        fn_vSwDDrawClearLog();
        // The mesh has no triangles, yet the call is needed: it starts the car's chrome list and
        // reads the chrome bit, and the quad call relies on both.
        DisplayTrianglesCar(o, m.a_stColors.data());
        DisplayQuadrilateresCar(o, m.a_stColors.data());
        return fn_ulSwDDrawCount("DrawIndexedPrimitive");
    };
    EXPECT_EQ(fn_vCar(0), 1u);
    const tdstSwDDrawPicture stPlain = Picture(), stPlainDepth = fn_stSwDDrawDepth();
    EXPECT_EQ(fn_vCar(1u << 2), 2u);
    const tdstSwDDrawPicture stChrome = Picture(), stChromeDepth = fn_stSwDDrawDepth();
    // The chrome must not write depth, and the pixel checks say the same of the picture: brighter
    // on the face at (150, 150), unchanged beside it at (50, 50).
    EXPECT_EQ(stChromeDepth.a_uwPixels, stPlainDepth.a_uwPixels);
    EXPECT_GT(Red(Pixel(stChrome, 150, 150)), Red(Pixel(stPlain, 150, 150)));
    EXPECT_EQ(Pixel(stChrome, 50, 50), Pixel(stPlain, 50, 50));
    // Later faces count on this depth function, so the pass has to put it back after its own.
    EXPECT_EQ(g_stStateCache.lDepthFunction, D3DCMP_LESSEQUAL);
    // The car list stays until the next car; the frame's list empties.
    EXPECT_EQ(g_stCarEnvironmentList.lCount, 1);
    tdstRenderVertex a[3] = {Vertex(10, 10), Vertex(50, 10), Vertex(50, 50)};
    fn_vAppendEnvironmentCopy(g_stEnvironmentList, a, 3);
    fn_vFlushEnvironmentPolys();
    EXPECT_EQ(g_stEnvironmentList.lCount, 0);
}

TEST_F(PrismDrawing, WithoutTheEnvironmentPassNothingIsDrawnYetTheFramesListEmpties)
{
    // Chrome is laid over faces already in the depth buffer, so a driver without the equal depth
    // test cannot do the pass and the engine turns it off.
    Open(fn_stMachine([](tdstSwDDrawDriver& d) { d.bEqualDepthTest = false; }));
    ASSERT_FALSE(g_stPrism.bEnvironmentPass);
    tdstRenderVertex a[3] = {Vertex(10, 10), Vertex(50, 10), Vertex(50, 50)};
    fn_vAppendEnvironmentCopy(g_stEnvironmentList, a, 3);
    fn_vAppendEnvironmentCopy(g_stCarEnvironmentList, a, 3);
    fn_vSwDDrawEnableLog(true);
    fn_vSwDDrawClearLog();
    fn_vFlushEnvironmentPolys();
    fn_vFlushCarEnvironmentPolys();
    EXPECT_EQ(fn_ulSwDDrawCount("DrawIndexedPrimitive"), 0u);
    // The frame's list is emptied even when nothing could be drawn, or it would fill up over the
    // following frames. The car's list stays, as it does after a normal flush.
    EXPECT_EQ(g_stEnvironmentList.lCount, 0);
    EXPECT_EQ(g_stCarEnvironmentList.lCount, 1);
    // A full list drops a copy.
    g_stEnvironmentList.lCount = NB_MAX_TRANSPARENT_POLYS;
    fn_vAppendEnvironmentCopy(g_stEnvironmentList, a, 3);
    EXPECT_EQ(g_stEnvironmentList.lCount, NB_MAX_TRANSPARENT_POLYS);
}

TEST_F(PrismDrawing, AFrameDrawsItsTransparentFacesAfterTheOpaqueScene)
{
    // Runs a whole frame through Affichage3D. The transparent face is submitted first and is
    // nearer, so drawing in submission order would put it in the depth buffer before the green one
    // behind it.
    Open();
    // The draw callback is a captureless function, so the mesh reaches it through this static
    // pointer.
    static Mesh* s_p_stMesh;
    Mesh m;
    // A half-transparent red quad in front of an opaque one that comes later.
    Rect(m, 100, 100, 300, 300, 5, k_ulFlat | (1u << 5) | (0x80u << 8), 0xFF0000);
    Rect(m, 150, 150, 350, 350, 20, k_ulFlat, 0x00FF00);
    s_p_stMesh = &m;
    tdstViewport v = m_stView;
    // Marks this as the frame's last view, so the result is shown and can be read from the front
    // surface.
    v.ulFlags = k_ulViewLast;
    Affichage3D(&v, nullptr,
                [](void*) {
                    s_p_stMesh->Project();
                    DisplayQuadrilateres(s_p_stMesh->Object(), s_p_stMesh->a_stColors.data());
                },
                nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    EXPECT_EQ(g_a_stSeen[0].lSlotOrColor, 0x00FF00);
    EXPECT_EQ(g_a_stSeen[1].lSlotOrColor, 0xFF0000);
    // Shown: where they overlap both colours mix.
    const tdstSwDDrawPicture p = fn_stSwDDrawFront();
    // (200, 200) lies in both rectangles, which overlap from 150 to 300. Red alone would mean the
    // green face was hidden, green alone that the red one was not drawn over it.
    const uint16_t uw = Pixel(p, 200, 200);
    EXPECT_GT(uw >> 11, 0);
    EXPECT_GT((uw >> 5) & 0x3F, 0);
}

TEST_F(PrismDrawing, ARestartedEngineHoldsNoPolygonsChromeOrRotationOfTheLastRun)
{
    // Dirties one piece of each kind of global state, shuts the engine down and starts it again in
    // the same process. The globals outlive the engine, so whatever is not reset would reach the
    // next run, such as a waiting polygon from the old scene.
    Open();
    tdstRenderVertex a[3] = {Vertex(10, 10), Vertex(50, 10), Vertex(50, 50)};
    fn_lDrawPolygon(a, 3, k_ulFlat | (1u << 5), 0);
    fn_vAppendEnvironmentCopy(g_stCarEnvironmentList, a, 3);
    g_stSubmission.bEnvironment = 1, g_stSubmission.lEnvSlot = 3;
    g_stSpriteRotation.fAngle = 12.0f;
    g_stPrismArrays.a_lZ3D[5] = 77;
    ShutDown3DEngine();
    Open();
    EXPECT_EQ(g_stTransparentList.lCount, 0);
    EXPECT_EQ(g_stCarEnvironmentList.lCount, 0);
    EXPECT_EQ(g_stSubmission.bEnvironment, 0);
    EXPECT_EQ(g_stSubmission.lEnvSlot, -1);
    // The angle goes back to 9999999 and not to 0, because 0 is an angle a sprite can really have.
    EXPECT_FLOAT_EQ(g_stSpriteRotation.fAngle, 9999999.0f);
    EXPECT_EQ(g_stPrismArrays.a_lZ3D[5], 0);
}

// ---- sprites and streaks ------------------------------------------------------------

tdstSprite3D Sprite(uint32_t ulFlags, float fSize, float fAlpha = 255.0f)
{
    // Gives full alpha to entry 0 alone and leaves the other four at 0, so a corner fades out.
    // That is why the corner colour checked below is 0x00C86400: alpha 0, red 200, green 100, blue
    // 0. Slot -1 means no texture.
    tdstSprite3D st{};
    st.fSizeX = st.fSizeY = fSize;
    for (int32_t k = 0; k < 5; ++k) st.a_fRed[k] = 200.0f, st.a_fGreen[k] = 100.0f, st.a_fAlpha[k] = 0.0f;
    st.a_fAlpha[0] = fAlpha;
    st.lTextureSlot = -1;
    st.ulFlags = ulFlags;
    return st;
}

TEST_F(PrismDrawing, SpritesBelowAPixelAndAQuarterAreNotDrawnAndPlainOnesIgnoreTheAngle)
{
    // One point at depth 10 in the middle of the view carries the sprite. The limit lies at an
    // area of 1.25 pixels, so the test takes 1.2 and 1.3 from either side of it.
    Open();
    Mesh m;
    m.Add(At(320, 240, 10));
    m.Project();
    const float fFocal = g_stPrismFrame.fFocalX;
    // Width and height 2 x 0.5 x 0.1 x size x focal: area (0.1 size focal)^2.
    struct Case {
        float fArea;
        size_t ulDrawn;
    };
    for (const Case& c : {Case{1.2f, 0}, Case{1.3f, 1}, Case{400.0f, 1}}) {
        g_a_stSeen.clear();
        // Solves the area for the size: side = sqrt(area) = 0.1 * size * focal. For 400 pixels the
        // side is 20.
        tdstSprite3D s = Sprite(2, std::sqrt(c.fArea) / (0.1f * fFocal));
        fn_vDisplaySprites3D(&s, 1, 0);
        EXPECT_EQ(g_a_stSeen.size(), c.ulDrawn) << c.fArea;
    }
    tdstSprite3D s = Sprite(2, 100.0f / (0.1f * fFocal), 255.0f);
    g_a_stSeen.clear();
    fn_vDisplaySprites3D(&s, 1, 0);
    s.fAngle = 45.0f;
    fn_vDisplaySprites3D(&s, 1, 0);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(g_a_stSeen[0].a_stVertices[k].stTL.sx, g_a_stSeen[1].a_stVertices[k].stTL.sx);
        EXPECT_EQ(g_a_stSeen[0].a_stVertices[k].stTL.sy, g_a_stSeen[1].a_stVertices[k].stTL.sy);
    }
    const tdstRenderVertex v = g_a_stSeen[0].a_stVertices[0];
    EXPECT_EQ(v.stTL.color, 0x00C86400u);
    EXPECT_FLOAT_EQ(v.stTL.rhw, 0.1f);
    // A grid sprite turns: 4 quads, and the corners moved.
    g_a_stSeen.clear();
    // Bit 16 draws the sprite as a grid of four quads, and this kind does honour the angle. The
    // plain sprite above gave identical corners at 0 and 45 degrees.
    s.ulFlags |= 1u << 16;
    fn_vDisplaySprites3D(&s, 1, 0);
    ASSERT_EQ(g_a_stSeen.size(), 4u);
    EXPECT_NE(g_a_stSeen[0].a_stVertices[0].stTL.sx, v.stTL.sx);
    EXPECT_FLOAT_EQ(g_stSpriteRotation.fAngle, 45.0f);
}

TEST_F(PrismDrawing, SpriteClipKeepsStrictlyInsideAndTakesTheWalksPreviousVertexAcrossAnEdge)
{
    // The sprite clipper differs from the one for faces: it mixes u evenly along the edge, 0.5
    // here where weighting by rhw would give 1/3, and does not mix colour and rhw at all.
    Open();
    tdstRenderVertex a[k_lMaxPolyVertices + 4] = {Vertex(-20, 100, 0.5f), Vertex(20, 100, 0.25f),
                                                  Vertex(20, 140, 0.25f), Vertex(-20, 140, 0.5f)};
    a[0].stTL.color = a[3].stTL.color = 0x00FF0000;
    a[1].stTL.color = a[2].stTL.color = 0x000000FF;
    a[0].stTL.tu = a[3].stTL.tu = 0.0f;
    a[1].stTL.tu = a[2].stTL.tu = 1.0f;
    const int32_t n = fn_lClipSpriteToView(a, 4);
    // Two corners inside and two cuts on the left edge.
    ASSERT_EQ(n, 4);
    for (int32_t k = 0; k < n; ++k) {
        EXPECT_GE(a[k].stTL.sx, 0.0f);
        if (a[k].stTL.sx != 0.0f) continue;
        // On the edge, u half way; colour and rhw from the vertex before it
        // in the walk: entering at the top, the outside corner; leaving at
        // the bottom, the inside one.
        EXPECT_FLOAT_EQ(a[k].stTL.tu, 0.5f);
        const bool bEntering = a[k].stTL.sy == 100.0f;
        EXPECT_EQ(a[k].stTL.color, bEntering ? 0x00FF0000u : 0x000000FFu) << a[k].stTL.sy;
        EXPECT_FLOAT_EQ(a[k].stTL.rhw, bEntering ? 0.5f : 0.25f);
    }
    // A vertex on the edge itself is outside for sprites.
    tdstRenderVertex b[k_lMaxPolyVertices + 4] = {Vertex(0, 10), Vertex(0, 50), Vertex(-10, 30)};
    // The face clipper would keep the two vertices at x = 0. Here no vertex is strictly inside, so
    // nothing is left.
    EXPECT_EQ(fn_lClipSpriteToView(b, 3), 0);
}

TEST_F(PrismDrawing, GlowSpritesNeedGouraudAlphaAndBlendedTexturesAndDepthBiasStaysInTheArrays)
{
    // Bit 5 marks a glow sprite. Without Gouraud alpha it is not submitted, but the blend group
    // has already been changed by then, so a caller cannot take the old one for granted.
    Open(fn_stMachine([](tdstSwDDrawDriver& d) { d.bGouraudAlpha = false; }));
    Mesh m;
    m.Add(At(320, 240, 10));
    m.Project();
    tdstSprite3D s = Sprite(2 | (1u << 5), 10.0f);
    fn_vDisplaySprites3D(&s, 1, 0);
    EXPECT_TRUE(g_a_stSeen.empty());
    EXPECT_EQ(g_stStateCache.lBlendGroup, 3);
    // A depth-biased sprite leaves its point nearer for whoever reads it next.
    s.ulFlags = 2 | (1u << 3);
    const float fBefore = g_stPrismArrays.a_fInvZ[0];
    fn_vDisplaySprites3D(&s, 1, 0);
    ASSERT_EQ(g_a_stSeen.size(), 1u);
    // The bias is written back to the shared point array: 0.1 becomes 0.11. Projecting the points
    // again brings the plain depth back.
    EXPECT_FLOAT_EQ(g_stPrismArrays.a_fInvZ[0], fBefore * 1.1f);
    EXPECT_FLOAT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.rhw, fBefore * 1.1f);
}

TEST_F(PrismDrawing, GlowSpritesAddOnADeviceThatBlendsTextures)
{
    Open();
    Mesh m;
    m.Add(At(320, 240, 10));
    m.Project();
    tdstSprite3D s = Sprite(2 | (1u << 5), 10.0f);
    fn_vDisplaySprites3D(&s, 1, 0);
    ASSERT_EQ(g_a_stSeen.size(), 1u);
    // Source and destination factors of one add the sprite to the picture, so a glow can brighten
    // what is behind it but not darken it.
    EXPECT_EQ(g_stStateCache.lSrcBlend, D3DBLEND_ONE);
    EXPECT_EQ(g_stStateCache.lDestBlend, D3DBLEND_ONE);
}

TEST_F(PrismDrawing, StreakAlphaFallsWithTheSecondPointsDepthCappedAt64)
{
    // A null sprite pointer asks for a streak from point 0 to point 1. Its alpha is 64 divided by
    // the second point's depth, cut to a whole number: depth 2 gives 32 and depth 3 gives 21. At
    // depth 100 it is 0, yet the streak is still submitted.
    Open();
    fn_vSwDDrawEnableLog(true);
    struct Case {
        double zB;
        uint32_t ulAlpha;
    };
    for (const Case& c : {Case{0.5, 0}, Case{1.0, 64}, Case{2.0, 32}, Case{3.0, 21}, Case{100.0, 0}}) {
        Mesh m;
        m.Add(At(300, 200, 1.0));
        m.Add(At(310, 220, c.zB));
        m.Project();
        fn_vSwDDrawClearLog();
        g_a_stSeen.clear();
        fn_vDisplaySprites3D(nullptr, 1, 0);
        // A second point at 0.5 lies in front of the near plane, and the streak is dropped whole,
        // not cut.
        if (c.zB < 1.0) {
            EXPECT_TRUE(g_a_stSeen.empty()) << c.zB;
            continue;
        }
        ASSERT_EQ(g_a_stSeen.size(), 1u) << c.zB;
        const std::vector<tdstRenderVertex>& a = g_a_stSeen[0].a_stVertices;
        ASSERT_EQ(a.size(), 3u);
        EXPECT_EQ(a[0].stTL.color, c.ulAlpha << 24 | 0xC8C8C8u) << c.zB;
        // A sliver two pixels wide at the second point.
        EXPECT_FLOAT_EQ(a[1].stTL.sx - a[2].stTL.sx, 2.0f);
        EXPECT_FLOAT_EQ(a[0].stTL.sx, 300.0f);
    }
    EXPECT_EQ(g_stStateCache.lDepthTest, 1);
}

// ---- text and quads -------------------------------------------------------------------

class PrismText : public PrismDrawing {
protected:
    // Sets up a font from 'A' to 'C' with A 10 x 16 and B 12 x 20 pixels. 'C' is inside the range
    // but has no glyph, which tests the gap. The font points into the fixture's own arrays, so
    // changing m_stA changes the font at once.
    void SetUp() override
    {
        PrismDrawing::SetUp();
        m_stA = {0.0f, 0.0f, 1.0f, 1.0f, 10, 16, 1};
        m_stB = {0.0f, 0.0f, 1.0f, 1.0f, 12, 20, 1};
        m_a_p_stGlyph[0] = &m_stA, m_a_p_stGlyph[1] = &m_stB, m_a_p_stGlyph[2] = nullptr;
        m_stFont = {'A', 'C', m_a_p_stGlyph};
    }
    // Returns the leftmost and rightmost x of a polygon, which for upright text are the glyph's
    // edges.
    static std::pair<float, float> Span(const Polygon& p)
    {
        float fMin = 1e9f, fMax = -1e9f;
        for (const tdstRenderVertex& v : p.a_stVertices) fMin = std::min(fMin, v.stTL.sx), fMax = std::max(fMax, v.stTL.sx);
        return {fMin, fMax};
    }
    tdstDesSprite m_stA{}, m_stB{};
    tdstDesSprite* m_a_p_stGlyph[3]{};
    tdstPolice m_stFont{};
};

TEST_F(PrismText, AlignmentsPlaceTheGlyphsAndRightAlignedTextEndsAtX)
{
    // The fifth argument chooses the alignment: 1 starts at x, 2 ends at x, 3 centres on x. The
    // return value is where the pen stopped, so right-aligned text, walked backwards, returns its
    // left end: 300 - 10 - 12 = 278.
    Open();
    // Right: walked backwards, the last glyph's right edge at x.
    EXPECT_EQ(fn_vDisplayForGrndPolice(&m_stFont, 300, 100, 2, "AB", 255.0f, 0), 300 - 22);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    EXPECT_FLOAT_EQ(Span(g_a_stSeen[0]).second, 300.0f);
    EXPECT_FLOAT_EQ(Span(g_a_stSeen[1]).first, 278.0f);
    // B is drawn first and is 20 high, so with the baseline at 100 its top is at 80.
    EXPECT_FLOAT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.sy, 80.0f); // baseline at the bottom
    EXPECT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.color, 0xFFFFFFFFu);
    // Centred on what the shared extent counts: glyphs, spaces, nothing for 'C' or 'x'.
    g_a_stSeen.clear();
    // A counts 10, the space 16 and B 12, together 38, so the text starts at 300 - 19 = 281 and
    // ends at 319.
    EXPECT_EQ(fn_vDisplayForGrndPolice(&m_stFont, 300, 100, 3, "ACx B", 128.0f, 0), 300 - 19 + 38);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    EXPECT_FLOAT_EQ(Span(g_a_stSeen[0]).first, 281.0f);
    EXPECT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.color >> 24, 128u);
    // A glyph partly off the view is cut, not dropped.
    g_a_stSeen.clear();
    fn_vDisplayForGrndPolice(&m_stFont, -5, 100, 1, "AB", 255.0f, 0);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    // A spans -5 to 5 and is cut to 0 to 5.
    EXPECT_FLOAT_EQ(Span(g_a_stSeen[0]).first, 0.0f);
    EXPECT_FLOAT_EQ(Span(g_a_stSeen[0]).second, 5.0f);
    // A glyph without a texture takes its room and draws nothing.
    g_a_stSeen.clear();
    m_stA.lTextureSlot = -1;
    EXPECT_EQ(fn_vDisplayForGrndPolice(&m_stFont, 0, 100, 1, "AB", 255.0f, 0), 22);
    EXPECT_EQ(g_a_stSeen.size(), 1u);
    // No font or no glyph table: 0.
    EXPECT_EQ(fn_vDisplayForGrndPolice(nullptr, 10, 10, 1, "AB", 255.0f, 0), 0);
    tdstPolice stEmpty{'A', 'C', nullptr};
    EXPECT_EQ(fn_vDisplayForGrndPolice(&stEmpty, 10, 10, 1, "AB", 255.0f, 0), 0);
}

TEST_F(PrismText, TurnedTextAtNoAngleAndScaleOneIsThePlainTextAroundItsPivot)
{
    // Compares the turned text with the plain one, which already has tests of its own. The plain
    // polygons are copied before the list is cleared.
    Open();
    fn_vDisplayForGrndPolice(&m_stFont, 100, 100, 1, "A B", 255.0f, 0);
    std::vector<Polygon> a_stPlain = g_a_stSeen;
    g_a_stSeen.clear();
    // The plain text hangs above its baseline: the pivot is the glyph height.
    fn_vDisplayForGrndPoliceRot(&m_stFont, 100, 100, 0, 16, "A B", 0, k_lOne, 0x80FFFFFF);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(g_a_stSeen[0].a_stVertices[k].stTL.sx, a_stPlain[0].a_stVertices[k].stTL.sx);
        EXPECT_FLOAT_EQ(g_a_stSeen[0].a_stVertices[k].stTL.sy, a_stPlain[0].a_stVertices[k].stTL.sy);
    }
    EXPECT_EQ(g_a_stSeen[0].a_stVertices[0].stTL.color, 0x80FFFFFFu);
    // The space is half the last glyph's step, where plain text takes 16.
    EXPECT_FLOAT_EQ(Span(g_a_stSeen[1]).first, 100.0f + 10.0f + 5.0f);
    // Turned a quarter: the pen walks down the screen.
    g_a_stSeen.clear();
    fn_vDisplayForGrndPoliceRot(&m_stFont, 100, 100, -1, 0, "AA", 90 * k_lOne, k_lOne, 0xFFFFFFFF);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    // Taking the difference between the two glyphs cancels the pivot, so what remains is A's step
    // of 10 pixels, now along y. The angle is in degrees as fixed point.
    EXPECT_NEAR(g_a_stSeen[1].a_stVertices[0].stTL.sy - g_a_stSeen[0].a_stVertices[0].stTL.sy, 10.0, 1e-3);
}

TEST_F(PrismText, AQuadTakesTheFirstCornersAlphaAndItsKindsColours)
{
    // The corners differ in red and alpha, so it shows which of them are used. Kind 2 keeps each
    // corner's colour but takes alpha 40 from the first; kind 1 is textured and drawn white, so
    // corner 2's red of 20 is ignored; kind 3 draws nothing.
    Open();
    tdstPoliceQuad q{};
    const int32_t a_lXY[4][2] = {{100, 100}, {200, 100}, {200, 150}, {100, 150}};
    for (int32_t k = 0; k < 4; ++k) {
        q.a_stCorner[k] = {a_lXY[k][0], a_lXY[k][1], 10 * k, 20, 30, 40 + k, 0.0f, 0.0f};
    }
    q.ulFlags = 2;
    fn_vDisplayPoliceQuadrilatere(&q);
    ASSERT_EQ(g_a_stSeen.size(), 1u);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(g_a_stSeen[0].a_stVertices[k].stTL.color, 40u << 24 | uint32_t(10 * k) << 16 | 20u << 8 | 30u);
    EXPECT_EQ(g_stStateCache.lBlendGroup, 1);
    q.ulFlags = 1;
    fn_vDisplayPoliceQuadrilatere(&q);
    ASSERT_EQ(g_a_stSeen.size(), 2u);
    EXPECT_EQ(g_a_stSeen[1].a_stVertices[2].stTL.color, 40u << 24 | 0xFFFFFFu);
    EXPECT_EQ(g_stStateCache.lTextureGroup, 1);
    q.ulFlags = 3;
    fn_vDisplayPoliceQuadrilatere(&q);
    EXPECT_EQ(g_a_stSeen.size(), 2u);
    // Letterboxed, y lands in the band.
    View(k_ulViewLast | k_ulViewLetterbox);
    q.ulFlags = 2;
    fn_vDisplayPoliceQuadrilatere(&q);
    ASSERT_EQ(g_a_stSeen.size(), 3u);
    // The quad is unchanged, so its y of 100 is now scaled by the letterbox ratio and moved down
    // by the top of the band.
    EXPECT_FLOAT_EQ(g_a_stSeen[2].a_stVertices[0].stTL.sy, g_stPrismFrame.fLetterboxRatio * 100.0f + g_stPrismFrame.fTop);
}

// ---- view pyramid ---------------------------------------------------------------------

TEST_F(PrismDrawing, PyramidNormalsFaceOutwardsAndFollowAMirroredFrame)
{
    // Starts the engine without Open, because the first check needs an engine that has no view
    // yet. In that state the call must leave its output alone, which the numbers 1 to 12 make
    // visible.
    fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
    ASSERT_NE(Init3DEngine(nullptr, &m_stDirectory, &m_stSets, nullptr, nullptr, 0), nullptr);
    tdstCameraFrame stCamera{};
    stCamera.stOrientation = k_stIdentityMatrix;
    tdstViewPyramid stPyramid{};
    const tdstViewPyramid stUntouched = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    stPyramid = stUntouched;
    fn_vCalculNormalesPyramideVisionDll(&stCamera, &stPyramid);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(stPyramid.a_stNormal[i], stUntouched.a_stNormal[i]);

    View();
    fn_vCalculNormalesPyramideVisionDll(&stCamera, &stPyramid);
    // A point straight ahead is inside every plane; the frame's own sides
    // (full mode size over focal) lie on the planes' outer side.
    const tdstVector3D stAhead = {0, 0, 10 * k_lOne};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(double(Norme(stPyramid.a_stNormal[i])), double(k_lOne), 8.0) << i;
        // The normals point outwards, so a negative product means the point is inside that plane.
        EXPECT_LT(fn_lDotProduct(stPyramid.a_stNormal[i], stAhead), 0) << i;
    }
    // The first plane holds the two upper corner rays (-+a, b, 1), a and b
    // the full mode's width and height over the focal length: (0, 1, -b).
    const double b = 480.0 / (double(g_stPrismFrame.lFocalY) / k_lOne);
    EXPECT_EQ(stPyramid.a_stNormal[0].x, 0);
    // (0, 1, -b) is at right angles to both corner rays, since b * 1 - 1 * b = 0. It is scaled to
    // length 1, so with b = 1, for example, y would be 46341 and z -46341.
    EXPECT_NEAR(stPyramid.a_stNormal[0].y, k_lOne / std::sqrt(1 + b * b), 16.0);
    EXPECT_NEAR(stPyramid.a_stNormal[0].z, -k_lOne * b / std::sqrt(1 + b * b), 16.0);
    const double dX = 640.0 / g_stPrismFrame.fFocalX;
    // Twice as far out as the pyramid's side at that depth and level with the eye, so the point
    // must be outside one side plane and inside the other three.
    const tdstVector3D stFarRight = {int32_t(2 * dX * k_lOne), 0, k_lOne};
    const tdstVector3D stFarLeft = {int32_t(-2 * dX * k_lOne), 0, k_lOne};
    int32_t lRightOut = 0, lLeftOut = 0;
    for (int32_t i = 0; i < 4; ++i) {
        lRightOut += fn_lDotProduct(stPyramid.a_stNormal[i], stFarRight) > 0;
        lLeftOut += fn_lDotProduct(stPyramid.a_stNormal[i], stFarLeft) > 0;
    }
    EXPECT_EQ(lRightOut, 1);
    EXPECT_EQ(lLeftOut, 1);
    // Left-handed: the first axis reversed gives the same planes as the right-handed frame.
    tdstCameraFrame stMirror = stCamera;
    stMirror.stOrientation.a_stRow[0] = {-k_lOne, 0, 0};
    tdstViewPyramid stMirrored{};
    fn_vCalculNormalesPyramideVisionDll(&stMirror, &stMirrored);
    // Compared exactly and index by index, so the mirrored frame has to give the planes in the
    // same order as well. A cross product changes sign in a left-handed frame, and uncorrected the
    // normals would point inwards.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(stMirrored.a_stNormal[i], stPyramid.a_stNormal[i]) << i;
}

} // namespace
