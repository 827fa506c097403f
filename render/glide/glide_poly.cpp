// render/glide/glide_poly.cpp — the four face exports: clip-code culling,
// back faces, environment, chrome and second-map coordinates, device
// vertices, clipping, and the hand-over to the per-polygon callback.
#include "glide_poly.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "glide_clip.h"
#include "glide_internal.h"
#include "glide_frame.h"
#include "glide_texlink.h"

// Faces are handed over through this pointer, and a deferred polygon is stored together with it.
// Each export sets it again when it starts.
tdfn_vPolygonRoutine g_pfnPolygonCallback = fn_vDrawPolygonCallback;
int32_t g_bObjectOpaque = 0;
// DisplayTrianglesCar sets the chrome and environment state and DisplayQuadrilateresCar goes on
// using it, so for a car object the triangles must come first.
int32_t g_bChromePass = 0, g_lChromeSlot = -1;
int32_t g_bEnvPass = 0, g_lEnvSlot = -1;
// Indexed by the object's vertex number, so faces that share a vertex share its chrome
// coordinates.
float g_a_stChromeUV[NB_MAX_POINTS][2];
// Indexed by the corner of the current polygon, after clipping; the next chrome face overwrites
// it.
float g_a_rChromeAlpha[k_lClipVertices];

namespace {

constexpr uint32_t k_ulObjectOpaque = 1u << 1;
constexpr uint32_t k_ulObjectChrome = 1u << 2;
constexpr uint32_t k_ulObjectEnv = 1u << 3;
constexpr uint32_t k_ulObjectEnvCoords = 1u << 4;
constexpr uint32_t k_ulObjectReverseCull = 1u << 5;

// Counts of the clip-code sum of a face: each four-bit group counts the
// vertices with that bit.
struct tdstClipCounts {
    // The low 16 bits are the four screen edges, so zero there means that no vertex needs screen
    // clipping. r counts the vertices that need no near clipping.
    uint32_t ulSum;
    int32_t L, R, T, B, r, f;
};

tdstClipCounts fn_stClipCounts(const uint16_t* a_uwIndex, int32_t n)
{
    uint32_t S = 0;
    // Codes are added, not combined with OR, to get counts. Codes 0x10001, 0x10001 and 0x10000 sum
    // to 0x30002: two vertices past the first edge and all three with the r bit. Four vertices
    // cannot overflow a group.
    for (int32_t k = 0; k < n; ++k) S += g_stFalconArrays.a_ulClip[a_uwIndex[k]];
    return {S,
            int32_t(S & 0xF),
            int32_t((S >> 4) & 0xF),
            int32_t((S >> 8) & 0xF),
            int32_t((S >> 12) & 0xF),
            int32_t((S >> 16) & 0xF),
            int32_t((S >> 20) & 0xF)};
}

bool fn_bAnyEdgeAll(const tdstClipCounts& c, int32_t n)
{
    // Only when all the vertices are past the same edge is the face surely out of sight. With one
    // past the left and two past the top it may still cross the screen.
    return c.L == n || c.R == n || c.T == n || c.B == n;
}

// A face naming a vertex outside the coordinate arrays is skipped.
bool fn_bIndicesValid(const uint16_t* a_uwIndex, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        if (a_uwIndex[k] >= NB_MAX_POINTS) return false;
    return true;
}

bool fn_bTextured(uint32_t ulFlags)
{
    return (ulFlags & 4) != 0;
}

bool fn_bGouraud(uint32_t ulFlags)
{
    return (ulFlags & 2) != 0;
}

// Counter-clockwise on the screen is the front (clockwise with the
// reverse-cull sense); zero is a back face either way.
bool fn_bTriangleFront(const uint16_t* a_uwIndex)
{
    const float* X = g_stFalconArrays.a_fX2D;
    const float* Y = g_stFalconArrays.a_fY2D;
    const float x0 = X[a_uwIndex[0]], y0 = Y[a_uwIndex[0]], x1 = X[a_uwIndex[1]], y1 = Y[a_uwIndex[1]];
    const float x2 = X[a_uwIndex[2]], y2 = Y[a_uwIndex[2]];
    // Cross product of two edges. The points (0,0), (0,10), (10,10) give T = 100, a front face in
    // the normal sense.
    const float T = (y2 - y1) * (x0 - x1) - (x2 - x1) * (y0 - y1);
    return g_stFalconFrame.bReverseCull ? T < 0.0f : T > 0.0f;
}

bool fn_bQuadFront(const uint16_t* a_uwIndex)
{
    const float* X = g_stFalconArrays.a_fX2D;
    const float* Y = g_stFalconArrays.a_fY2D;
    const float x0 = X[a_uwIndex[0]], y0 = Y[a_uwIndex[0]], x1 = X[a_uwIndex[1]], y1 = Y[a_uwIndex[1]];
    const float x2 = X[a_uwIndex[2]], y2 = Y[a_uwIndex[2]], x3 = X[a_uwIndex[3]], y3 = Y[a_uwIndex[3]];
    // Cross product of the diagonals, with the opposite sign to the triangle test. The square
    // (0,0), (0,10), (10,10), (10,0) gives Q = -200, a front face.
    const float Q = (x0 - x2) * (y1 - y3) + (x3 - x1) * (y0 - y2);
    return g_stFalconFrame.bReverseCull ? Q > 0.0f : Q < 0.0f;
}

// In object space: the face looks away when its normal points along the
// eye-to-face direction.
bool fn_b3DBackFace(const tdstDisplayObject& o, const tdstVector3D& stNormal, uint16_t uwFirst)
{
    // Without vertices the test cannot be made, and the face is kept.
    if (o.p_stVertices == nullptr) return false;
    const tdstVertex3D& v = o.p_stVertices[uwFirst];
    // The sums are made unsigned so that an overflow wraps instead of being undefined.
    const tdstVector3D stToFace = {int32_t(uint32_t(v.x) + uint32_t(o.stEyeOffset.x)),
                                   int32_t(uint32_t(v.y) + uint32_t(o.stEyeOffset.y)),
                                   int32_t(uint32_t(v.z) + uint32_t(o.stEyeOffset.z))};
    return fn_lDotProduct(stNormal, stToFace) > 0;
}

// The face's texture pair k (face order), or none.
const float* fn_p_fUV(const tdstFaceUV* p_stUV, int32_t k)
{
    return p_stUV ? p_stUV->a_fUV[k] : nullptr;
}

// One device vertex of a face whose vertices are all in range.
void fn_vBuildVertex(tdstRenderVertex& v, uint16_t uwIndex, const float* p_fUV, const tdstVertexColor* p_stColors,
                     uint32_t ulFlags)
{
    const tdstProjectionArrays& a = g_stFalconArrays;
    // Clearing first leaves the coordinates and colours at zero when the face has none to give.
    v = {};
    v.x = a.a_fX2D[uwIndex];
    v.y = a.a_fY2D[uwIndex];
    v.oow = a.a_fInvZ[uwIndex];
    if (fn_bTextured(ulFlags) && p_fUV) {
        // Texture coordinates are divided by depth so that they interpolate correctly in
        // perspective: 128 with an oow of 0.5 becomes 64.
        v.s0 = p_fUV[0] * v.oow;
        v.t0 = p_fUV[1] * v.oow;
    }
    if (fn_bGouraud(ulFlags) && p_stColors) {
        // Colours are looked up by vertex number, unlike the texture pair, which belongs to the
        // corner of the face.
        v.r = fn_fVertexInt(p_stColors[uwIndex].lRed);
        v.g = fn_fVertexInt(p_stColors[uwIndex].lGreen);
        v.b = fn_fVertexInt(p_stColors[uwIndex].lBlue);
    }
}

// The same for the near clipper: camera position kept, coordinates unscaled.
void fn_vBuildNearVertex(tdstRenderVertex& v, uint16_t uwIndex, const float* p_fUV, const tdstVertexColor* p_stColors,
                         uint32_t ulFlags)
{
    const tdstProjectionArrays& a = g_stFalconArrays;
    // No texture pair is passed on, because fn_vBuildVertex would multiply it by oow. The near
    // clipper cuts edges in camera space, where the plain coordinates are the linear ones.
    fn_vBuildVertex(v, uwIndex, nullptr, p_stColors, ulFlags);
    // z, s1 and t1 carry the camera position through the near clipper.
    v.z = fn_fVertexInt(a.a_lZ3D[uwIndex]);
    v.s1 = fn_fVertexInt(a.a_lX3D[uwIndex]);
    v.t1 = fn_fVertexInt(a.a_lY3D[uwIndex]);
    if (fn_bTextured(ulFlags) && p_fUV) {
        v.s0 = p_fUV[0];
        v.t0 = p_fUV[1];
    }
    // Vertices nearer than near are never copied out; their screen values
    // may be anything.
    if (!std::isfinite(v.oow)) v.oow = 0.0f;
}

// For polygons from the near clipper, whose coordinates are still unscaled; running it on vertices
// from the 2D path would apply oow twice. The second-map coordinates are left out, as
// fn_vUnitOneCoordinates scales them.
void fn_vScaleByQ(tdstRenderVertex* p_stVertices, int32_t lCount, tdstVertexExtra* p_stExtras)
{
    for (int32_t k = 0; k < lCount; ++k) {
        tdstRenderVertex& v = p_stVertices[k];
        v.s0 *= v.oow;
        v.t0 *= v.oow;
        if (p_stExtras) {
            p_stExtras[k].fChromeS *= v.oow;
            p_stExtras[k].fChromeT *= v.oow;
        }
    }
}

tdstVertexExtra* fn_p_stOtherExtras()
{
    // There are two buffers, so the near clipper can read the extras from one while it writes to
    // the other.
    return g_p_stVertexExtras == g_a_stVertexExtras[0] ? g_a_stVertexExtras[1] : g_a_stVertexExtras[0];
}

// What the callback is handed for a face: the slot id of a textured kind,
// else the colour in the mapping word.
int32_t fn_lSlotOrColor(uintptr_t ulMapping, uint32_t ulFlags)
{
    // A textured face without a mapping gets -1, no slot. For other kinds the low 32 bits of the
    // word are the colour.
    if (fn_bTextured(ulFlags)) return ulMapping ? fn_p_stFaceUV(ulMapping)->lTextureSlot : -1;
    return int32_t(uint32_t(ulMapping));
}

// Environment coordinates of a static face from its normal and the
// viewing direction; the face record keeps them, both axes wrapping.
void fn_vEnvironmentCoords(const tdstDisplayObject& o, const tdstVector3D& N, uintptr_t ulMapping, uint32_t& ulFlags,
                           int32_t n)
{
    if (!fn_bTextured(ulFlags) || !(ulFlags & k_ulFaceEnvCoords) || !(o.ulFlags & k_ulObjectEnvCoords) || !ulMapping)
        return;
    const tdstVector3D& D = o.stViewDirection;
    // U and V are two components of the cross product of normal and direction, in 16.16 fixed
    // point. The products are made in 64 bits because they would not fit in 32.
    const double U = std::nearbyint(double(int64_t(N.y) * D.z - int64_t(N.z) * D.y) / 65536.0);
    const double V = std::nearbyint(double(int64_t(N.x) * D.y - int64_t(N.y) * D.x) / 65536.0);
    const double a_dCorner[4][2] = {{U, V}, {U, V + 65536.0}, {U + 65536.0, V + 65536.0}, {U + 65536.0, V}};
    tdstFaceUV* p_stUV = fn_p_stFaceUV(ulMapping);
    for (int32_t k = 0; k < n; ++k) {
        // N = (0, 1, 0) and D = (0, 0, 1) give U = 65536 and V = 0, so the corners become (256,
        // 0), (256, 256), (512, 256) and (512, 0). A triangle takes the first three.
        p_stUV->a_fUV[k][0] = float(a_dCorner[k][0] / 256.0);
        p_stUV->a_fUV[k][1] = float(a_dCorner[k][1] / 256.0);
    }
    // ulFlags is the face's own word, so the wrap bits stay set. They are needed because the
    // corners lie a full 256 units apart from any start.
    ulFlags |= k_ulFaceWrapS | k_ulFaceWrapT;
}

// One world triangle (a face, or half of a quadrilateral); a_lUV names the
// face's texture pairs. bRejects: the rejections a whole triangle face makes.
// Returns false when the 3D back-face test dropped it.
bool fn_bSubmitTriangle(const tdstDisplayObject& o, const tdstVertexColor* p_stColors, const tdstVector3D& stNormal,
                        uintptr_t ulMapping, uint32_t ulFlags, const uint16_t* a_uwIndex, const int32_t* a_lUV,
                        uint16_t uwFirst, bool bRejects)
{
    // With all three vertices past the near plane the screen positions can be used. Otherwise the
    // triangle is tested and cut in camera space, then cut to the screen.
    const tdstClipCounts c = fn_stClipCounts(a_uwIndex, 3);
    const tdstFaceUV* p_stUV = fn_bTextured(ulFlags) && ulMapping ? fn_p_stFaceUV(ulMapping) : nullptr;
    const bool bDoubleSided = (ulFlags & k_ulFaceDoubleSided) != 0;
    const int32_t lSlotOrColor = fn_lSlotOrColor(ulMapping, ulFlags);
    tdstRenderVertex a_stV[k_lClipVertices];
    int32_t lCount;
    if (c.r == 3) {
        if (bRejects && fn_bAnyEdgeAll(c, 3)) return true;
        // True although nothing is drawn: a false result is kept for the 3D test, which makes the
        // caller drop the other half too.
        if (!bDoubleSided && !fn_bTriangleFront(a_uwIndex)) return true;
        for (int32_t k = 0; k < 3; ++k)
            fn_vBuildVertex(a_stV[k], a_uwIndex[k], fn_p_fUV(p_stUV, a_lUV[k]), p_stColors, ulFlags);
        // The 2D path clips only when some vertex is outside an edge.
        lCount = (c.ulSum & 0xFFFF) == 0 ? 3 : fn_lClipPolygonToScreen(a_stV, 3, c.ulSum);
    } else {
        if (bRejects && c.r == 0 && c.f == 3) return true;
        // Both halves of a quadrilateral pass the same normal and first vertex, so this answer
        // holds for the whole face.
        if (!bDoubleSided && fn_b3DBackFace(o, stNormal, uwFirst)) return false;
        tdstRenderVertex a_stIn[3];
        for (int32_t k = 0; k < 3; ++k)
            fn_vBuildNearVertex(a_stIn[k], a_uwIndex[k], fn_p_fUV(p_stUV, a_lUV[k]), p_stColors, ulFlags);
        lCount = fn_lClipPolygonNear(3, a_stIn, a_stV);
        if (lCount < 3) return true;
        if (fn_bTextured(ulFlags)) fn_vScaleByQ(a_stV, lCount, nullptr);
        // The cut made new vertices that the clip codes do not cover, so all four edges are marked
        // for testing.
        lCount = fn_lClipPolygonToScreen(a_stV, lCount, 0xFFFF);
    }
    g_lPolygonVertexCount = lCount;
    if (lCount >= 3) g_pfnPolygonCallback(a_stV, lSlotOrColor, lCount, ulFlags);
    return true;
}

// Start and end of every export.
void fn_vBeginObject(const tdstDisplayObject& o)
{
    fn_vSetPolygonCallback();
    g_bObjectOpaque = (o.ulFlags & k_ulObjectOpaque) ? 1 : 0;
    // The sense is flipped, not set, so it also works when it is already reversed. fn_vEndObject
    // flips it back, which relies on the object's flags not changing in between.
    if (o.ulFlags & k_ulObjectReverseCull) g_stFalconFrame.bReverseCull = !g_stFalconFrame.bReverseCull;
}

void fn_vEndObject(const tdstDisplayObject& o)
{
    if (o.ulFlags & k_ulObjectReverseCull) g_stFalconFrame.bReverseCull = !g_stFalconFrame.bReverseCull;
}

// One car face (never split): n = 3 or 4.
void fn_vSubmitCarFace(const tdstDisplayObject& o, const tdstVertexColor* p_stColors, const tdstVector3D& stNormal,
                       uintptr_t ulMapping, uint32_t ulFlags, const uint16_t* a_uwIndex, int32_t n)
{
    const tdstClipCounts c = fn_stClipCounts(a_uwIndex, n);
    if (c.f == 0) return;
    const bool bTextured = fn_bTextured(ulFlags);
    const tdstFaceUV* p_stUV = bTextured && ulMapping ? fn_p_stFaceUV(ulMapping) : nullptr;
    const int32_t lSlotOrColor = fn_lSlotOrColor(ulMapping, ulFlags);
    const uint32_t ulTexFlags = bTextured ? fn_ulSlotDescriptorFlags(lSlotOrColor) : 0;
    const bool bDoubleSided = (ulFlags & k_ulFaceDoubleSided) != 0;
    const bool bChrome = g_bChromePass && bTextured;

    tdstVertexExtra* p_stExtras = g_p_stVertexExtras;
    // Not every face fills all the extras, and leftovers of an earlier face would be cut and drawn
    // with this one.
    std::memset(p_stExtras, 0, sizeof(tdstVertexExtra) * size_t(n));
    // Second-map coordinates of the face's own vertices, cut along with them.
    if (g_bEnvPass && bTextured && (ulTexFlags & k_ulTexSecondMap)) {
        // These write through g_p_stVertexExtras, which at this point is still the buffer
        // p_stExtras points to.
        if (n == 4) fn_vPlanarUVQuad(&o, a_uwIndex);
        else fn_vPlanarUVTriangle(&o, a_uwIndex);
    }

    tdstRenderVertex a_stV[k_lClipVertices];
    int32_t lCount;
    if (c.r == n) {
        if (!bDoubleSided && !(n == 4 ? fn_bQuadFront(a_uwIndex) : fn_bTriangleFront(a_uwIndex))) return;
        if (fn_bAnyEdgeAll(c, n)) return;
        for (int32_t k = 0; k < n; ++k) {
            fn_vBuildVertex(a_stV[k], a_uwIndex[k], fn_p_fUV(p_stUV, k), p_stColors, ulFlags);
            if (bChrome) {
                // Scaled by oow right here, because this path does not go through fn_vScaleByQ.
                p_stExtras[k].fChromeS = g_a_stChromeUV[a_uwIndex[k]][0] * a_stV[k].oow;
                p_stExtras[k].fChromeT = g_a_stChromeUV[a_uwIndex[k]][1] * a_stV[k].oow;
            }
        }
        lCount = (c.ulSum & 0xFFFF) == 0 ? n : fn_lClipCarPolygonToScreen(a_stV, n, c.ulSum);
    } else {
        if (c.r == 0) return;
        if (!bDoubleSided && fn_b3DBackFace(o, stNormal, a_uwIndex[0])) return;
        tdstRenderVertex a_stIn[4];
        for (int32_t k = 0; k < n; ++k) {
            fn_vBuildNearVertex(a_stIn[k], a_uwIndex[k], fn_p_fUV(p_stUV, k), p_stColors, ulFlags);
            if (bChrome) {
                // Left unscaled for the near clipper; fn_vScaleByQ applies the new oow after the
                // cut.
                p_stExtras[k].fChromeS = g_a_stChromeUV[a_uwIndex[k]][0];
                p_stExtras[k].fChromeT = g_a_stChromeUV[a_uwIndex[k]][1];
            }
        }
        tdstVertexExtra* p_stOut = fn_p_stOtherExtras();
        lCount = fn_lClipPolygonNear(n, a_stIn, a_stV, p_stExtras, p_stOut);
        // From here on the cut extras are the current ones, and the code that draws or appends the
        // polygon reads them through this pointer.
        g_p_stVertexExtras = p_stOut;
        if (lCount < 3) return;
        // The chrome coordinates go on the screen times q, like s0 and t0.
        if (bTextured) fn_vScaleByQ(a_stV, lCount, p_stOut);
        lCount = fn_lClipCarPolygonToScreen(a_stV, lCount, 0xFFFF);
    }
    // The count is stored even when clipping leaves fewer than three vertices and nothing is
    // handed on.
    g_lPolygonVertexCount = lCount;
    if (lCount < 3) return;

    const bool bChromeFace = bChrome && (ulTexFlags & k_ulTexChrome);
    // A deferred face is not set up now: its chrome alpha comes from its
    // own levels, not from the polygon drawn before it.
    if (bChromeFace && (ulFlags & k_ulFaceKindMask) == 6) {
        const tdstFalconDevice& d = g_stFalconDevice;
        // This must come before the callback, which replaces the levels in the vertices by ramp
        // values. Levels 30, 60 and 90 use entry 60 of the curve.
        for (int32_t k = 0; k < lCount; ++k) {
            auto fn_l = [](float f) { return std::clamp(fn_lVertexInt(f), 0, k_lRampSize - 1); };
            g_a_rChromeAlpha[k] = d.a_fIntensity[(fn_l(a_stV[k].r) + fn_l(a_stV[k].g) + fn_l(a_stV[k].b)) / 3];
        }
    }
    g_pfnPolygonCallback(a_stV, lSlotOrColor, lCount, ulFlags);
    // The chrome layer is a second polygon with the same outline, appended after the base face has
    // been handed over.
    if (bChromeFace) {
        if (ulFlags & k_ulFaceTransparent)
            fn_vAppendAdditivePoly(a_stV, g_p_stVertexExtras, g_a_rChromeAlpha, lCount);
        else
            fn_vAppendChromePoly(a_stV, g_p_stVertexExtras, g_a_rChromeAlpha, lCount);
    }
}

// The faces of a car object, triangles or quadrilaterals.
template <typename tdFace>
void fn_vSubmitCarFaces(const tdstDisplayObject& o, const tdstVertexColor* p_stColors, const tdFace* a_stFaces,
                        int32_t lCount)
{
    // The number of corners comes from the face type itself, so one template serves both kinds and
    // n is known at compile time.
    constexpr int32_t n = int32_t(sizeof(tdFace::a_uwVertex) / sizeof(uint16_t));
    for (int32_t i = 0; a_stFaces && i < lCount; ++i) {
        const tdFace& stFace = a_stFaces[i];
        if (!(stFace.ulFlags & k_ulFaceDrawn) || !fn_bIndicesValid(stFace.a_uwVertex, n)) continue;
        // A textured face without a mapping has neither slot nor coordinates, so it is left out.
        if (fn_bTextured(stFace.ulFlags) && !stFace.ulMapping) continue;
        fn_vSubmitCarFace(o, p_stColors, stFace.stNormal, stFace.ulMapping, stFace.ulFlags, stFace.a_uwVertex, n);
    }
}

} // namespace

void fn_vSetPolygonCallback()
{
    g_pfnPolygonCallback = fn_vDrawPolygonCallback;
}

void DisplayTriangles(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (p_stObject == nullptr) return;
    tdstDisplayObject& o = *p_stObject;
    fn_vBeginObject(o);
    // A whole triangle takes its texture pairs in order, unlike the second half of a
    // quadrilateral.
    static constexpr int32_t k_a_lUV[3] = {0, 1, 2};
    for (int32_t i = 0; o.p_stTriangles && i < o.lTriangleCount; ++i) {
        tdstTriangle& stFace = o.p_stTriangles[i];
        if (!(stFace.ulFlags & k_ulFaceDrawn) || !fn_bIndicesValid(stFace.a_uwVertex, 3)) continue;
        // Must come before the face is submitted, since it may change both the coordinates and the
        // wrap flags in the face. A missing mapping is checked inside.
        fn_vEnvironmentCoords(o, stFace.stNormal, stFace.ulMapping, stFace.ulFlags, 3);
        if (fn_bTextured(stFace.ulFlags) && !stFace.ulMapping) continue;
        fn_bSubmitTriangle(o, p_stColors, stFace.stNormal, stFace.ulMapping, stFace.ulFlags, stFace.a_uwVertex,
                           k_a_lUV, stFace.a_uwVertex[0], true);
    }
    fn_vEndObject(o);
}

// The object must not be null, and the call belongs between fn_vBeginObject and fn_vEndObject, as
// in DisplayQuadrilateres.
void fn_vSubmitQuads(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    tdstDisplayObject& o = *p_stObject;
    for (int32_t i = 0; o.p_stQuads && i < o.lQuadCount; ++i) {
        tdstQuadrilatere& stFace = o.p_stQuads[i];
        if (!(stFace.ulFlags & k_ulFaceDrawn) || !fn_bIndicesValid(stFace.a_uwVertex, 4)) continue;
        fn_vEnvironmentCoords(o, stFace.stNormal, stFace.ulMapping, stFace.ulFlags, 4);
        // Copied only after fn_vEnvironmentCoords, so that the wrap bits it may add are included.
        const uint32_t ulFlags = stFace.ulFlags;
        if (fn_bTextured(ulFlags) && !stFace.ulMapping) continue;
        const uint16_t* a_uwIndex = stFace.a_uwVertex;
        const tdstClipCounts c = fn_stClipCounts(a_uwIndex, 4);
        if (c.r == 4 && fn_bAnyEdgeAll(c, 4)) continue;
        // The value 0x40000 means four vertices with the r bit and none outside an edge, so the
        // face can go out whole as one polygon, without clipping.
        if (c.r == 4 && (c.ulSum & 0xFFFFF) == 0x40000) {
            if (!(ulFlags & k_ulFaceDoubleSided) && !fn_bQuadFront(a_uwIndex)) continue;
            const tdstFaceUV* p_stUV = fn_bTextured(ulFlags) ? fn_p_stFaceUV(stFace.ulMapping) : nullptr;
            tdstRenderVertex a_stV[k_lClipVertices];
            for (int32_t k = 0; k < 4; ++k)
                fn_vBuildVertex(a_stV[k], a_uwIndex[k], fn_p_fUV(p_stUV, k), p_stColors, ulFlags);
            g_lPolygonVertexCount = 4;
            g_pfnPolygonCallback(a_stV, fn_lSlotOrColor(stFace.ulMapping, ulFlags), 4, ulFlags);
            continue;
        }
        if (c.r == 0 && c.f == 4) continue;
        // Two triangles, each clipped on its own; a back face by the 3D test
        // drops the whole quadrilateral.
        static constexpr int32_t k_a_lFirstUV[3] = {0, 1, 2};
        // The face is split along the diagonal from corner 0 to corner 2, so the second half skips
        // texture pair 1.
        static constexpr int32_t k_a_lSecondUV[3] = {0, 2, 3};
        const uint16_t a_uwFirst[3] = {a_uwIndex[0], a_uwIndex[1], a_uwIndex[2]};
        const uint16_t a_uwSecond[3] = {a_uwIndex[0], a_uwIndex[2], a_uwIndex[3]};
        // The rejections are switched off for the halves, because the whole face has already been
        // through them.
        if (!fn_bSubmitTriangle(o, p_stColors, stFace.stNormal, stFace.ulMapping, ulFlags, a_uwFirst, k_a_lFirstUV,
                                a_uwIndex[0], false))
            continue;
        fn_bSubmitTriangle(o, p_stColors, stFace.stNormal, stFace.ulMapping, ulFlags, a_uwSecond, k_a_lSecondUV,
                           a_uwIndex[0], false);
    }
}

void DisplayQuadrilateres(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (p_stObject == nullptr) return;
    fn_vBeginObject(*p_stObject);
    fn_vSubmitQuads(p_stObject, p_stColors);
    fn_vEndObject(*p_stObject);
}

void DisplayTrianglesCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (p_stObject == nullptr) return;
    tdstDisplayObject& o = *p_stObject;
    fn_vBeginObject(o);
    if (o.ulFlags & k_ulObjectChrome) {
        g_bChromePass = 1;
        g_lChromeSlot = o.lChromeTexture;
        // The list is emptied here and flushed at the end of DisplayQuadrilateresCar, so it
        // gathers the chrome of both kinds of face.
        fn_vEmptyChromeList();
        // Computed once for all the vertices of the object; the quadrilaterals reuse the result.
        fn_vComputeChromeUV(&o, g_a_stChromeUV);
    } else {
        g_bChromePass = 0;
    }
    if (o.ulFlags & k_ulObjectEnv) {
        g_bEnvPass = 1;
        g_lEnvSlot = o.lEnvTexture;
    } else {
        // Without this the object would inherit the second map of the one drawn before.
        g_bEnvPass = 0;
    }
    fn_vSubmitCarFaces(o, p_stColors, o.p_stTriangles, o.lTriangleCount);
    fn_vEndObject(o);
}

void DisplayQuadrilateresCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (p_stObject == nullptr) return;
    tdstDisplayObject& o = *p_stObject;
    fn_vBeginObject(o);
    // The chrome coordinates are not computed again: those from DisplayTrianglesCar are used.
    if (o.ulFlags & k_ulObjectChrome) {
        g_bChromePass = 1;
        g_lChromeSlot = o.lChromeTexture;
    }
    fn_vSubmitCarFaces(o, p_stColors, o.p_stQuads, o.lQuadCount);
    // After the faces, so that the chrome goes over bases already handed to the callback.
    if (g_bChromePass) fn_vFlushChromePolys();
    fn_vEndObject(o);
}

void fn_vComputeChromeUV(const tdstDisplayObject* p_stObject, float (*a_fOut)[2])
{
    const tdstDisplayObject& o = *p_stObject;
    // Without normals the output is left untouched.
    if (o.p_stNormals == nullptr) return;
    // The clamp keeps the writes inside g_a_stChromeUV and turns a negative count into no work.
    const int32_t lCount = std::clamp(o.lVertexCount, 0, NB_MAX_POINTS);
    for (int32_t k = 0; k < lCount; ++k) {
        // A unit dot product moves the coordinate by one texture width.
        a_fOut[k][0] = 128.0f + float(fn_lDotProduct(o.p_stNormals[k], o.a_stChromeAxis[0])) / 256.0f;
        // The coordinate is centred on 128: a dot product of 0 gives 128, 32768 gives 256 and
        // -32768 gives 0.
        a_fOut[k][1] = 128.0f + float(fn_lDotProduct(o.p_stNormals[k], o.a_stChromeAxis[1])) / 256.0f;
    }
}

void fn_vTransformPointTrunc(const tdstMatrix3D* p_stMatrix, const int32_t* a_lTranslation, const tdstVertex3D& stPoint,
                             tdstVector3D& stOut)
{
    for (int i = 0; i < 3; ++i) {
        const tdstVector3D& stRow = p_stMatrix->a_stRow[i];
        uint32_t ulSum = uint32_t(a_lTranslation[i]);
        // Each product is rounded down before it is added, so three products of 1.5 units give 3,
        // not 4. The sum is unsigned so that it wraps on overflow.
        for (int j = 0; j < 3; ++j) ulSum += uint32_t(int32_t((int64_t(stRow[j]) * stPoint[j]) >> 16));
        stOut[i] = int32_t(ulSum);
    }
}

namespace {

// Second-map coordinates on the horizontal plane, 100 texture units a
// world unit, into the current extras in face order.
void fn_vPlanarUV(const tdstDisplayObject* p_stObject, const uint16_t* a_uwIndex, int32_t n)
{
    const tdstDisplayObject& o = *p_stObject;
    // The extras then keep the zeros that fn_vSubmitCarFace put there.
    if (o.p_stOrientation == nullptr || o.p_stVertices == nullptr) return;
    for (int32_t k = 0; k < n; ++k) {
        tdstVector3D P;
        fn_vTransformPointTrunc(o.p_stOrientation, o.a_lPositionBy32, o.p_stVertices[a_uwIndex[k]], P);
        // A position of 131072, two world units, gives 200. The factor oow is applied only when
        // the polygon is drawn.
        g_p_stVertexExtras[k].fSecondU = float(P.x) * 100.0f / 65536.0f;
        g_p_stVertexExtras[k].fSecondV = float(P.y) * 100.0f / 65536.0f;
    }
}

} // namespace

void fn_vPlanarUVTriangle(const tdstDisplayObject* p_stObject, const uint16_t* a_uwIndex)
{
    fn_vPlanarUV(p_stObject, a_uwIndex, 3);
}

void fn_vPlanarUVQuad(const tdstDisplayObject* p_stObject, const uint16_t* a_uwIndex)
{
    fn_vPlanarUV(p_stObject, a_uwIndex, 4);
}

void fn_vClearPolygonState()
{
    // Puts the file's state back to its starting values, with -1 as no slot. The pointer to the
    // current extras is not touched.
    g_pfnPolygonCallback = fn_vDrawPolygonCallback;
    g_bObjectOpaque = g_bChromePass = g_bEnvPass = 0;
    g_lChromeSlot = g_lEnvSlot = -1;
    std::memset(g_a_stChromeUV, 0, sizeof(g_a_stChromeUV));
    std::memset(g_a_rChromeAlpha, 0, sizeof(g_a_rChromeAlpha));
}
