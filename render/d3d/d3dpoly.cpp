// render/d3d/d3dpoly.cpp — the world's and the cars' faces to the device: the
// projection arrays, trivial rejects by clip codes, back-face tests, the
// near-plane and view clippers, the chrome copies of car faces, and the
// polygon rasteriser that colours, fogs and draws (or defers) each polygon.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d_internal.h"

// Takes one object at a time from projected points to device calls. ComputeProjections fills the
// shared arrays first; the Display functions then look up each face's vertices there, sum their
// clip codes and choose between drawing, clipping and dropping. Surviving polygons are built in
// one shared buffer, which the clippers and the rasteriser change in place, so a face must be
// finished before the next begins. For cars the triangle call comes first, since it prepares the
// chrome state that the quad call uses and then flushes.
tdstProjectionArrays g_stPrismArrays;
// State carried between calls: the chrome settings of the current car object, whether transparent
// faces may be deferred, and the last count from the near clipper.
tdstSubmission g_stSubmission;
// One chrome texture pair per object point, indexed like the projection arrays.
// DisplayTrianglesCar fills it and fn_vBuildVertex reads it for both triangles and quads.
float g_a_a_fEnvUV[NB_MAX_POINTS][2];
// Optional hook, called with the finished vertices just before a polygon goes to the device. Null
// means no one is watching.
tdfn_vPolygonWatcher g_pfnPolygonWatcher = nullptr;
// Indices step by two because a tdstRenderVertex takes the room of two D3DTLVERTEX entries: the
// device sees the vertex array as TL vertices, and only the even ones are real. Polygon vertex 3
// is thus entry 6.
const WORD k_a_uwEvenIndices[k_lMaxPolyVertices] = {0, 2, 4, 6, 8, 10, 12, 14, 16};

namespace {

// The result of all clipping of one face, and the near clipper's input.
tdstRenderVertex g_a_stPolygon[k_lClipScratch];
tdstRenderVertex g_a_stNearInput[4];
tdstRenderVertex g_a_stScratch[k_lClipScratch];

// With DONOTCLIP the device does no clipping of its own, so polygons must already lie within the
// screen limits when they are drawn.
constexpr DWORD k_ulDrawFlags = D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS;

// Light values may fall outside the ramp; they are held to its first or last entry instead of
// reading past the table.
int32_t fn_lRampIndex(int32_t l)
{
    return std::clamp(l, 0, k_lRampSize - 1);
}

// Count of vertices beyond each screen edge, and in depth, in a clip-code sum.
int32_t fn_lField(uint32_t ulSum, int32_t lShift)
{
    // Each vertex adds at most one to a four-bit field, so a sum over four vertices cannot carry
    // into the next field.
    return int32_t((ulSum >> lShift) & 0xF);
}

// True only if every vertex is beyond the same edge. For a triangle, a sum of 0x0003 rejects it as
// all left, while 0x0012 has two right and one left and must go on, since it may cross the screen.
bool fn_bAllBeyondOneEdge(uint32_t ulSum, int32_t lVertices)
{
    for (int32_t lShift = 0; lShift < 16; lShift += 4)
        if (fn_lField(ulSum, lShift) == lVertices) return true;
    return false;
}

// A renderer vertex from projected point i of the current object.
void fn_vBuildVertex(tdstRenderVertex& v, int32_t i, const tdstVertexColor* p_stColors, const tdstFaceUV* p_stUV,
                     int32_t lPair, bool bEnvironment)
{
    // Depth sz and the packed colours stay zero here; fn_lDrawPolygon derives them later from rhw
    // and the light values. Without a colour array the three light values stay zero too.
    const tdstProjectionArrays& a = g_stPrismArrays;
    v = tdstRenderVertex{};
    v.stTL.sx = a.a_fX2D[i];
    v.stTL.sy = a.a_fY2D[i];
    v.stTL.rhw = a.a_fInvZ[i];
    v.lX = a.a_lX3D[i], v.lY = a.a_lY3D[i], v.lZ = a.a_lZ3D[i];
    // The -1 ends the copy after one vertex, as fn_vCopyVertexColours stops at the first negative
    // index.
    const int32_t a_lIndex[4] = {i, -1, -1, -1};
    fn_vCopyVertexColours(&v, p_stColors, a_lIndex);
    if (p_stUV) v.stTL.tu = p_stUV->a_fUV[lPair][0], v.stTL.tv = p_stUV->a_fUV[lPair][1];
    if (bEnvironment) v.fEnvU = g_a_a_fEnvUV[i][0], v.fEnvV = g_a_a_fEnvUV[i][1];
}

// What one face hands the rasteriser besides its vertices.
struct tdstFace {
    uint32_t ulFlags;
    int32_t lSlotOrColor;
    const tdstFaceUV* p_stUV; // textured kinds only
    const tdstVector3D* p_stNormal;
};

// The mapping value has two meanings. For textured kinds, which have bit 4 set, it leads to the UV
// record and its texture slot; otherwise its low 32 bits are the face colour itself. A textured
// face with a zero mapping gets no UV record and slot 0.
tdstFace fn_stFace(uint32_t ulFlags, uintptr_t ulMapping, const tdstVector3D& stNormal)
{
    tdstFace f{ulFlags, int32_t(uint32_t(ulMapping)), nullptr, &stNormal};
    if ((ulFlags & 4) && ulMapping != 0) {
        f.p_stUV = fn_p_stFaceUV(ulMapping);
        f.lSlotOrColor = f.p_stUV->lTextureSlot;
    }
    return f;
}

// Draws the polygon left in g_a_stPolygon and, for a car with its chrome
// pass, keeps a copy of it for the environment lists.
void fn_vDrawFace(int32_t lCount, const tdstFace& f, bool bCar)
{
    // The draw comes before the chrome copy, so the copy starts from the vertices as the
    // rasteriser left them, including a depth-biased rhw.
    fn_lDrawPolygon(g_a_stPolygon, lCount, f.ulFlags, f.lSlotOrColor);
    if (bCar && g_stSubmission.bEnvironment)
        fn_vAppendEnvironmentCopy((f.ulFlags & k_ulPolyTransparent) ? g_stEnvironmentList : g_stCarEnvironmentList,
                                  g_a_stPolygon, lCount);
}

// One triangle of projected points a_lIndex with the texture pairs a_lPair.
void fn_vSubmitTriangle(const tdstDisplayObject& o, const tdstVertexColor* p_stColors, const int32_t* a_lIndex,
                        const int32_t* a_lPair, const tdstFace& f, bool bCar, bool bScreenReject)
{
    // Near clipping, if needed, must come before the screen edges, because a vertex behind the
    // near plane has no usable screen position. A triangle wholly in front skips that step and is
    // clipped only at the edges its codes name.
    const tdstProjectionArrays& a = g_stPrismArrays;
    const bool bEnvironment = bCar && g_stSubmission.bEnvironment;
    const uint32_t t = a.a_ulClip[a_lIndex[0]] + a.a_ulClip[a_lIndex[1]] + a.a_ulClip[a_lIndex[2]];
    if (fn_lField(t, 20) == 0) return;
    const bool bDoubleSided = (f.ulFlags & k_ulPolyDoubleSided) != 0;
    if (fn_lField(t, 16) < 3) {
        // With a vertex behind the near plane the screen winding cannot be used, so facing is
        // found in object space from the face normal and the first vertex shifted by the eye
        // offset.
        if (!bDoubleSided) {
            const tdstVertex3D& P0 = o.p_stVertices[a_lIndex[0]];
            const tdstVector3D stEye = {P0.x + o.stEyeOffset.x, P0.y + o.stEyeOffset.y, P0.z + o.stEyeOffset.z};
            // The object-space test does not follow the mirrored-view flag.
            if (fn_lDotProduct(*f.p_stNormal, stEye) >= 1) return;
        }
        for (int32_t k = 0; k < 3; ++k)
            fn_vBuildVertex(g_a_stNearInput[k], a_lIndex[k], p_stColors, f.p_stUV, a_lPair[k], bEnvironment);
        int32_t n = fn_lClipPolygonNear(3, g_a_stNearInput, g_a_stPolygon);
        if (n < 3) return;
        // All four edges are tested, because the clip codes belong to the original points and say
        // nothing about the vertices the near clipper created. A triangle can leave that step with
        // four vertices and this one with up to eight.
        n = fn_lClipPolygonToView(g_a_stPolygon, n, 0xFFFF);
        if (n < 3) return;
        fn_vDrawFace(n, f, bCar);
        return;
    }
    if (bScreenReject && fn_bAllBeyondOneEdge(t, 3)) return;
    if (!bDoubleSided) {
        const float x0 = a.a_fX2D[a_lIndex[0]], y0 = a.a_fY2D[a_lIndex[0]];
        const float x1 = a.a_fX2D[a_lIndex[1]], y1 = a.a_fY2D[a_lIndex[1]];
        const float x2 = a.a_fX2D[a_lIndex[2]], y2 = a.a_fY2D[a_lIndex[2]];
        // Signed area times two, on the screen. Points (0,0), (10,0), (10,10) give 10 * -10 - 0 *
        // 0 = -100, so this winding is dropped normally and kept when culling is inverted. A
        // triangle with no area gives zero and is dropped in the normal view.
        const float D = (y2 - y1) * (x0 - x1) - (x2 - x1) * (y0 - y1);
        if (g_stPrismFrame.ucInvertCulling ? !std::signbit(D) : !(D > 0.0f)) return;
    }
    for (int32_t k = 0; k < 3; ++k)
        fn_vBuildVertex(g_a_stPolygon[k], a_lIndex[k], p_stColors, f.p_stUV, a_lPair[k], bEnvironment);
    int32_t n = 3;
    // Only edges with a non-zero count are clipped. A sum whose low half is 0x0100 has one vertex
    // above the top, so a single pass is made.
    if (t & 0xFFFF) {
        n = fn_lClipPolygonToView(g_a_stPolygon, 3, int32_t(t & 0xFFFF));
        if (n < 3) return;
    }
    fn_vDrawFace(n, f, bCar);
}

// Keeps every index inside the projection arrays; a face with one bad index is skipped whole.
bool fn_bIndicesInRange(const uint16_t* a_uw, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        if (a_uw[k] >= NB_MAX_POINTS) return false;
    return true;
}

// The object's flags for the duration of one export call.
struct tdstObjectCall {
    // The culling flag belongs to the frame, so its value is kept here and put back by the
    // destructor when the export call ends, by whatever path.
    uint8_t ucInvertBefore;
    explicit tdstObjectCall(const tdstDisplayObject& o) : ucInvertBefore(g_stPrismFrame.ucInvertCulling)
    {
        g_stSubmission.bNoDeferral = (o.ulFlags & k_ulObjectNoDeferral) ? 1 : 0;
        // The object's flag flips the frame's setting instead of replacing it: an inverted object
        // in an already inverted view is culled in the normal way again.
        if (o.ulFlags & k_ulObjectInvertCulling) g_stPrismFrame.ucInvertCulling ^= 1;
    }
    ~tdstObjectCall() { g_stPrismFrame.ucInvertCulling = ucInvertBefore; }
};

void fn_vSubmitTriangles(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors, bool bCar)
{
    if (!p_stObject || !p_stObject->p_stTriangles) return;
    const tdstDisplayObject& o = *p_stObject;
    const tdstObjectCall stCall(o);
    const int32_t a_lPair[3] = {0, 1, 2};
    for (int32_t i = 0; i < o.lTriangleCount; ++i) {
        const tdstTriangle& T = o.p_stTriangles[i];
        if (!(T.ulFlags & k_ulPolyDrawn) || !fn_bIndicesInRange(T.a_uwVertex, 3)) continue;
        const int32_t a_lIndex[3] = {T.a_uwVertex[0], T.a_uwVertex[1], T.a_uwVertex[2]};
        const tdstFace f = fn_stFace(T.ulFlags, T.ulMapping, T.stNormal);
        fn_vSubmitTriangle(o, p_stColors, a_lIndex, a_lPair, f, bCar, true);
    }
}

void fn_vSubmitQuads(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors, bool bCar)
{
    if (!p_stObject || !p_stObject->p_stQuads) return;
    const tdstDisplayObject& o = *p_stObject;
    const tdstObjectCall stCall(o);
    const tdstProjectionArrays& a = g_stPrismArrays;
    const bool bEnvironment = bCar && g_stSubmission.bEnvironment;
    for (int32_t i = 0; i < o.lQuadCount; ++i) {
        const tdstQuadrilatere& Q = o.p_stQuads[i];
        if (!(Q.ulFlags & k_ulPolyDrawn) || !fn_bIndicesInRange(Q.a_uwVertex, 4)) continue;
        const int32_t a_lIndex[4] = {Q.a_uwVertex[0], Q.a_uwVertex[1], Q.a_uwVertex[2], Q.a_uwVertex[3]};
        const tdstFace f = fn_stFace(Q.ulFlags, Q.ulMapping, Q.stNormal);
        const uint32_t u = a.a_ulClip[a_lIndex[0]] + a.a_ulClip[a_lIndex[1]] + a.a_ulClip[a_lIndex[2]] +
                           a.a_ulClip[a_lIndex[3]];
        if (fn_lField(u, 20) == 0) continue;
        const int32_t lInFront = fn_lField(u, 16);
        // The edge counts decide only when all four vertices are in front of the near plane; a
        // quad reaching behind it goes on to be clipped.
        if (lInFront == 4 && fn_bAllBeyondOneEdge(u, 4)) continue;
        // A quad wholly on screen is drawn as one four-point fan, with no clipping and a single
        // facing test.
        if (lInFront == 4 && (u & 0xFFFF) == 0) {
            if (!(f.ulFlags & k_ulPolyDoubleSided)) {
                const float x0 = a.a_fX2D[a_lIndex[0]], y0 = a.a_fY2D[a_lIndex[0]];
                const float x1 = a.a_fX2D[a_lIndex[1]], y1 = a.a_fY2D[a_lIndex[1]];
                const float x2 = a.a_fX2D[a_lIndex[2]], y2 = a.a_fY2D[a_lIndex[2]];
                const float x3 = a.a_fX2D[a_lIndex[3]], y3 = a.a_fY2D[a_lIndex[3]];
                // Twice the quad's signed area, taken from its diagonals, with the opposite sign
                // to the triangle test. The square (0,0), (10,0), (10,10), (0,10) gives 100 + 100
                // = 200 and is dropped in the normal view, just as a triangle of the same winding
                // is.
                const float w = (x0 - x2) * (y1 - y3) + (y0 - y2) * (x3 - x1);
                if (g_stPrismFrame.ucInvertCulling ? !(w > 0.0f) : !std::signbit(w)) continue;
            }
            for (int32_t k = 0; k < 4; ++k)
                fn_vBuildVertex(g_a_stPolygon[k], a_lIndex[k], p_stColors, f.p_stUV, k, bEnvironment);
            fn_vDrawFace(4, f, bCar);
            continue;
        }
        if (lInFront == 0) continue;
        // The split runs along the diagonal from vertex 0 to vertex 2. The second triangle takes
        // texture pairs 0, 2, 3, so each corner keeps its own UV.
        const int32_t a_lFirst[3] = {a_lIndex[0], a_lIndex[1], a_lIndex[2]}, a_lFirstPair[3] = {0, 1, 2};
        const int32_t a_lSecond[3] = {a_lIndex[0], a_lIndex[2], a_lIndex[3]}, a_lSecondPair[3] = {0, 2, 3};
        // The early edge reject is turned off for these halves. One lying wholly beyond an edge is
        // still dropped, as the view clipper leaves it no vertices.
        fn_vSubmitTriangle(o, p_stColors, a_lFirst, a_lFirstPair, f, bCar, false);
        fn_vSubmitTriangle(o, p_stColors, a_lSecond, a_lSecondPair, f, bCar, false);
    }
}

// The ramp's diffuse and specular bytes of one vertex's three values.
uint32_t fn_ulRampColour(const tdstRenderVertex& v, int32_t lByte)
{
    // Fills only the low 24 bits; the caller puts alpha or fog in the top byte.
    return uint32_t(g_a_a_ucColorRamp[fn_lRampIndex(v.lRed)][lByte]) << 16 |
           uint32_t(g_a_a_ucColorRamp[fn_lRampIndex(v.lGreen)][lByte]) << 8 |
           uint32_t(g_a_a_ucColorRamp[fn_lRampIndex(v.lBlue)][lByte]);
}

} // namespace


// ---- projection ---------------------------------------------------------------

tdstProjectionFrame fn_stProjectionFrame()
{
    const tdstPrismFrame& f = g_stPrismFrame;
    tdstProjectionFrame p{};
    p.fClipLeft = f.fLeft, p.fClipTop = f.fTop, p.fClipRight = f.fRight, p.fClipBottom = f.fBottom;
    p.lNear = f.lNear, p.lFar = f.lFar;
    p.fCentreX = f.fCentreX, p.fCentreY = f.fCentreY;
    p.fFocalX = f.fFocalX, p.fFocalY = f.fFocalY;
    p.lFocal = f.lFocalX;
    return p;
}

// These hand out the shared arrays themselves, not copies, so whatever a caller writes through
// them is what the next submission reads.
int32_t* GetBufferX3D() { return g_stPrismArrays.a_lX3D; }
int32_t* GetBufferY3D() { return g_stPrismArrays.a_lY3D; }
int32_t* GetBufferZ3D() { return g_stPrismArrays.a_lZ3D; }
float* GetBufferX2D() { return g_stPrismArrays.a_fX2D; }
float* GetBufferY2D() { return g_stPrismArrays.a_fY2D; }

// Must run for an object before its faces are submitted: the arrays hold the points of one object
// at a time, and the faces refer to them by index alone.
void ComputeProjections(tdstProjectionParams stParams)
{
    if (g_bPrismDead) return;
    fn_vComputeProjections(stParams, fn_stProjectionFrame(), g_stPrismArrays);
}

void fn_vCalculNormalesPyramideVisionDll(const tdstCameraFrame* p_stFrame, tdstViewPyramid* p_stPyramid)
{
    if (g_bPrismDead || !p_stFrame || !p_stPyramid) return;
    fn_vCalculNormalesPyramideVision(*p_stFrame, fn_stProjectionFrame(), float(g_stPrism.lCurrentWidth),
                                     float(g_stPrism.lCurrentHeight), *p_stPyramid);
}

// ---- submission -----------------------------------------------------------------

void fn_vCopyVertexColours(tdstRenderVertex* p_stVertices, const tdstVertexColor* p_stColors, const int32_t* a_lIndex)
{
    if (!p_stColors) return;
    // Copies up to four colours and stops at the first negative index, so shorter lists must end
    // with -1.
    for (int32_t k = 0; k < 4 && a_lIndex[k] >= 0; ++k) {
        const tdstVertexColor& c = p_stColors[a_lIndex[k]];
        p_stVertices[k].lRed = c.lRed, p_stVertices[k].lGreen = c.lGreen, p_stVertices[k].lBlue = c.lBlue;
    }
}

void fn_vComputeEnvMapUV(const tdstDisplayObject* p_stObject, float (*a_fOut)[2])
{
    if (!p_stObject || !p_stObject->p_stNormals) return;
    const tdstDisplayObject& o = *p_stObject;
    const int32_t lCount = std::clamp(o.lVertexCount, 0, NB_MAX_POINTS);
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstVector3D& n = o.p_stNormals[i];
        // Maps a dot product from -32768..32768 to a texture coordinate from 0 to 1: a normal
        // square to the axis gives 0.5, and a product of 16384 gives 0.75.
        a_fOut[i][0] = 0.5f + 0.5f * float(fn_lDotProduct(n, o.a_stChromeAxis[0])) / 32768.0f;
        a_fOut[i][1] = 0.5f + 0.5f * float(fn_lDotProduct(n, o.a_stChromeAxis[1])) / 32768.0f;
    }
}

void DisplayTriangles(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (g_bPrismDead) return;
    fn_vSubmitTriangles(p_stObject, p_stColors, false);
}

void DisplayQuadrilateres(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (g_bPrismDead) return;
    fn_vSubmitQuads(p_stObject, p_stColors, false);
}

void DisplayTrianglesCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (g_bPrismDead || !p_stObject) return;
    tdstSubmission& s = g_stSubmission;
    if (p_stObject->ulFlags & k_ulObjectEnvironment) {
        s.bEnvironment = 1;
        s.lEnvSlot = p_stObject->lChromeTexture;
        // Starts this object's chrome list afresh. The quad call does not reset it, so copies from
        // the triangles and the quads are flushed together.
        g_stCarEnvironmentList.lCount = 0;
        fn_vComputeEnvMapUV(p_stObject, g_a_a_fEnvUV);
        int32_t lLevel = 0;
        // The chrome brightness comes from the first vertex alone and serves the whole object:
        // light values 90, 120, 150 give level 120. Without colours the level is 0.
        if (p_stColors) lLevel = (p_stColors[0].lRed + p_stColors[0].lGreen + p_stColors[0].lBlue) / 3;
        // The level's intensity goes into alpha over plain white, so lighting changes how strong
        // the chrome is and not its tint.
        s.ulEnvColor = uint32_t(g_a_ucIntensity[fn_lRampIndex(lLevel)]) << 24 | 0xFFFFFFu;
    } else {
        s.bEnvironment = 0;
    }
    fn_vSubmitTriangles(p_stObject, p_stColors, true);
}

void DisplayQuadrilateresCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors)
{
    if (g_bPrismDead || !p_stObject) return;
    tdstSubmission& s = g_stSubmission;
    if (p_stObject->ulFlags & k_ulObjectEnvironment) {
        // The texture pairs, the chrome colour and the emptied list are not made here; they are
        // those left by DisplayTrianglesCar for the same object.
        s.bEnvironment = 1;
        s.lEnvSlot = p_stObject->lChromeTexture;
    }
    fn_vSubmitQuads(p_stObject, p_stColors, true);
    // Flushed last, once all the car's faces have been drawn and their copies collected.
    if (s.bEnvironment) fn_vFlushCarEnvironmentPolys();
}

// ---- clipping -------------------------------------------------------------------

int32_t fn_lClipPolygonNear(int32_t lCount, const tdstRenderVertex* p_stIn, tdstRenderVertex* p_stOut)
{
    const tdstPrismFrame& f = g_stPrismFrame;
    const int32_t lNear = f.lNear;
    int32_t n = 0;
    auto fn_vIntersect = [&](const tdstRenderVertex& o, const tdstRenderVertex& i) {
        const double dSpan = double(i.lZ) - double(o.lZ);
        tdstRenderVertex& v = p_stOut[n++];
        v = tdstRenderVertex{};
        if (dSpan == 0.0) return;
        // Fraction of the way from the outside vertex to the inside one. With the near plane at
        // 100 and depths 50 and 250, d is 50 / 200 = 0.25, so an x running from 0 to 400 becomes
        // 100.
        const float d = float((double(lNear) - double(o.lZ)) / dSpan);
        // The difference is taken in double, since two distant 32-bit coordinates can differ by
        // more than an int32_t holds.
        auto fn_lMix = [d](int32_t lOut, int32_t lIn) {
            return int32_t(int64_t(lOut) + int64_t(std::trunc(double(d) * (double(lIn) - double(lOut)))));
        };
        v.lRed = fn_lMix(o.lRed, i.lRed), v.lGreen = fn_lMix(o.lGreen, i.lGreen), v.lBlue = fn_lMix(o.lBlue, i.lBlue);
        v.lX = fn_lMix(o.lX, i.lX), v.lY = fn_lMix(o.lY, i.lY);
        // A plain linear mix is right here because the cut is made in 3D, before perspective; the
        // view clipper, working on the screen, has to weight by rhw.
        v.stTL.tu = o.stTL.tu + d * (i.stTL.tu - o.stTL.tu);
        v.stTL.tv = o.stTL.tv + d * (i.stTL.tv - o.stTL.tv);
        if (g_stSubmission.bEnvironment) {
            v.fEnvU = o.fEnvU + d * (i.fEnvU - o.fEnvU);
            v.fEnvV = o.fEnvV + d * (i.fEnvV - o.fEnvV);
        }
        v.lZ = lNear;
        // The near plane has rhw 1, which the rasteriser's 1 - rhw turns into depth 0. As all new
        // points share this depth, one fixed factor per axis projects them.
        v.stTL.rhw = 1.0f;
        v.stTL.sx = float(double(f.fCentreX) - f.dProjectionX * double(v.lX));
        v.stTL.sy = float(double(f.fCentreY) - f.dProjectionY * double(v.lY));
    };
    if (lCount < 3 || lCount > 4) {
        g_stSubmission.lClippedCount = 0;
        return 0;
    }
    for (int32_t k = 0; k < lCount; ++k) {
        const tdstRenderVertex& p = p_stIn[(k + lCount - 1) % lCount];
        const tdstRenderVertex& c = p_stIn[k];
        const bool bPrevious = p.lZ >= lNear, bCurrent = c.lZ >= lNear;
        if (bPrevious && bCurrent) {
            p_stOut[n++] = c;
        } else if (!bPrevious && bCurrent) {
            // The outside vertex is passed first whichever way the edge runs. Two faces sharing an
            // edge therefore compute the same point, and no crack opens between them.
            fn_vIntersect(p, c);
            p_stOut[n++] = c;
        } else if (bPrevious && !bCurrent) {
            fn_vIntersect(c, p);
        }
    }
    // An intersection between equal depths has no place: nothing is drawn.
    for (int32_t k = 0; k < n; ++k)
        if (p_stOut[k].stTL.rhw == 0.0f) n = 0;
    g_stSubmission.lClippedCount = n;
    return n;
}

// Clips in place, one screen edge after another, for the edges whose field in the mask is
// non-zero. The caller's array must have room for one more vertex per edge and must not be the
// scratch buffer. A result of 2 is possible, so callers drawing faces check for at least 3; after
// a 0 the contents are not usable.
int32_t fn_lClipPolygonToView(tdstRenderVertex* p_stVertices, int32_t lCount, int32_t lEdgeMask)
{
    // Each pass adds at most one vertex; the scratch holds the largest result.
    if (!p_stVertices || lCount < 2 || lCount > k_lClipScratch - 4) return 0;
    const tdstPrismFrame& f = g_stPrismFrame;
    struct tdstEdge {
        int32_t lShift;
        bool bY;
        float fAt;
        bool bLowInside; // inside when the coordinate is at least fAt
    };
    const tdstEdge a_stEdge[4] = {
        {8, true, f.fTop, true}, {12, true, f.fBottom, false}, {0, false, f.fLeft, true}, {4, false, f.fRight, false}};
    const bool bEnvironment = g_stSubmission.bEnvironment != 0;
    // The passes read from one buffer and write to the other, swapping after each, as a pass
    // cannot overwrite vertices it still has to read.
    tdstRenderVertex* p_stFrom = p_stVertices;
    tdstRenderVertex* p_stTo = g_a_stScratch;
    int32_t n = lCount;
    for (const tdstEdge& e : a_stEdge) {
        if (((lEdgeMask >> e.lShift) & 0xF) == 0) continue;
        auto fn_fAt = [&](const tdstRenderVertex& v) { return e.bY ? v.stTL.sy : v.stTL.sx; };
        // A vertex exactly on the edge counts as inside. The two ends of a crossing edge therefore
        // differ in this coordinate, which keeps the divisor of h from being zero.
        auto fn_bInside = [&](const tdstRenderVertex& v) { return e.bLowInside ? fn_fAt(v) >= e.fAt : fn_fAt(v) <= e.fAt; };
        int32_t m = 0;
        auto fn_vIntersect = [&](const tdstRenderVertex& o, const tdstRenderVertex& i) {
            const float h = (e.fAt - fn_fAt(o)) / (fn_fAt(i) - fn_fAt(o));
            tdstRenderVertex& v = p_stTo[m++];
            v = tdstRenderVertex{};
            const float w1 = o.stTL.rhw, w2 = i.stTL.rhw;
            // The value rhw is linear across the screen, so it can be mixed directly and then used
            // to correct the other values.
            const float w = w1 + h * (w2 - w1);
            v.stTL.rhw = w;
            v.stTL.sx = o.stTL.sx + h * (i.stTL.sx - o.stTL.sx);
            v.stTL.sy = o.stTL.sy + h * (i.stTL.sy - o.stTL.sy);
            // Set to the limit itself, so that rounding in the mix cannot leave the point just
            // outside the screen.
            if (e.bY) v.stTL.sy = e.fAt;
            else v.stTL.sx = e.fAt;
            v.stTL.sz = o.stTL.sz + h * (i.stTL.sz - o.stTL.sz);
            // Perspective-correct mix. Halfway between a = 0 with rhw 1 and b = 100 with rhw 0.5,
            // w is 0.75 and the result is 25 / 0.75, about 33 and not 50, because the nearer end
            // covers more of the screen.
            auto fn_fPersp = [&](float a, float b) { return w != 0.0f ? (w1 * a + h * (w2 * b - w1 * a)) / w : a; };
            auto fn_lPersp = [&](int32_t a, int32_t b) {
                return int32_t(std::lround(fn_fPersp(float(a), float(b))));
            };
            v.lRed = fn_lPersp(o.lRed, i.lRed), v.lGreen = fn_lPersp(o.lGreen, i.lGreen);
            v.lBlue = fn_lPersp(o.lBlue, i.lBlue);
            v.stTL.tu = fn_fPersp(o.stTL.tu, i.stTL.tu), v.stTL.tv = fn_fPersp(o.stTL.tv, i.stTL.tv);
            if (bEnvironment) v.fEnvU = fn_fPersp(o.fEnvU, i.fEnvU), v.fEnvV = fn_fPersp(o.fEnvV, i.fEnvV);
            // Colours already packed (2D quads, glyphs) keep theirs up to the edge.
            auto fn_ulPacked = [&](DWORD a, DWORD b) {
                uint32_t ul = 0;
                for (int32_t lShift = 0; lShift < 32; lShift += 8) {
                    const float c = float((a >> lShift) & 0xFF) + h * (float((b >> lShift) & 0xFF) - float((a >> lShift) & 0xFF));
                    ul |= uint32_t(std::clamp(std::lround(c), 0L, 255L)) << lShift;
                }
                return ul;
            };
            v.stTL.color = fn_ulPacked(o.stTL.color, i.stTL.color);
            v.stTL.specular = fn_ulPacked(o.stTL.specular, i.stTL.specular);
            auto fn_lLinear = [h](int32_t a, int32_t b) { return int32_t(double(a) + double(h) * (double(b) - a)); };
            v.lX = fn_lLinear(o.lX, i.lX), v.lY = fn_lLinear(o.lY, i.lY), v.lZ = fn_lLinear(o.lZ, i.lZ);
        };
        for (int32_t k = 0; k < n; ++k) {
            const tdstRenderVertex& p = p_stFrom[(k + n - 1) % n];
            const tdstRenderVertex& c = p_stFrom[k];
            const bool bPrevious = fn_bInside(p), bCurrent = fn_bInside(c);
            if (bPrevious && bCurrent) {
                p_stTo[m++] = c;
            } else if (bPrevious && !bCurrent) {
                fn_vIntersect(c, p);
            } else if (!bPrevious && bCurrent) {
                fn_vIntersect(p, c);
                p_stTo[m++] = c;
            }
        }
        if (m < 2) return 0;
        n = m;
        std::swap(p_stFrom, p_stTo);
    }
    // After an odd number of passes the result lies in the scratch buffer and must be copied back;
    // after an even number it is already in place.
    if (p_stFrom != p_stVertices) std::memcpy(p_stVertices, p_stFrom, sizeof(tdstRenderVertex) * size_t(n));
    return n;
}

// ---- rasteriser -----------------------------------------------------------------

uint8_t fn_ucVertexFog(float z)
{
    if (g_stPrism.bTableFog || !g_stPrismFog.lOn || g_stPrismFog.lNear >= g_stPrismFog.lFar) return 0;
    if (!(z >= 0.9f)) return 255;
    const float fF = (z - 0.9f) * 340.0f;
    // A depth of 0.96 gives 20.4, so the result lies 0.4 of the way from entry 20 to entry 21. The
    // limit of 62 keeps the read of entry i + 1 within 63.
    const int32_t i = std::clamp(int32_t(fF), 0, 62);
    const int32_t* T = g_stPrismFog.a_lVertexTable;
    return uint8_t(std::clamp(int32_t((fF - float(i)) * float(T[i + 1] - T[i]) + float(T[i])), 0, 255));
}

HRESULT fn_hDrawFan(const tdstRenderVertex* p_stVertices, int32_t lCount)
{
    // Returns 0 when nothing can be drawn, the same value the device gives for success, so the
    // result does not tell whether a polygon appeared.
    if (!D3D_gpD3DDevice || lCount < 3 || lCount > k_lMaxPolyVertices) return 0;
    return D3D_gpD3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX,
                                                 const_cast<tdstRenderVertex*>(p_stVertices), DWORD(2 * lCount),
                                                 const_cast<WORD*>(k_a_uwEvenIndices), DWORD(lCount), k_ulDrawFlags);
}

int32_t fn_lDrawPolygon(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulFlags, int32_t lSlotOrColor)
{
    if (!p_stVertices || lCount < 3 || lCount > k_lMaxPolyVertices) return 0;
    // An object that may not be deferred has its transparent faces drawn as opaque. This must come
    // before the transparency test below, which would otherwise put them in the list.
    if (g_stSubmission.bNoDeferral && (ulFlags & k_ulPolyTransparent)) {
        ulFlags &= ~k_ulPolyTransparent;
        if (ulFlags & k_ulPolyKeyed) g_stTextureCache.lSuppressKey = 1;
    }
    uint32_t ulAlpha = 255;
    if (!(ulFlags & k_ulPolyTransparent)) {
        fn_vSetBlendGroup(0);
    } else {
        // A polygon accepted by the list returns here, before its vertices or any device state
        // change. It is drawn at once if it asks for that, if the list is being flushed, or if the
        // list does not take it.
        if (!g_bFlushingTransparent && !(ulFlags & k_ulPolyAtOnce) &&
            fn_bAppendTransparentPoly(p_stVertices, lCount, ulFlags, lSlotOrColor))
            return 0;
        if (g_stPrism.bGouraudAlpha) {
            // The face carries its own alpha in bits 8 to 15; without Gouraud alpha a fixed 100 is
            // used instead.
            ulAlpha = (ulFlags >> 8) & 0xFF;
            fn_vSetBlendGroup(1);
        } else {
            fn_vSetAlphaBlend(0);
            ulAlpha = 100;
        }
    }
    if (ulFlags & k_ulPolyDepthBias) {
        fn_vSetDepthWrite(0);
        // Pulls the polygon towards the viewer: rhw 0.5 becomes 0.55, so sz falls from 0.5 to
        // 0.45. It must precede the switch, where sz is computed. The same factor on every vertex
        // leaves the texture perspective unchanged. The vertices are changed in place, so drawing
        // them twice would bias them twice.
        for (int32_t k = 0; k < lCount; ++k) p_stVertices[k].stTL.rhw *= 1.1f;
    } else {
        fn_vSetDepthWrite(1);
    }
    const uint32_t ulKind = ulFlags & k_ulPolyKindMask;
    switch (ulKind) {
    case 1:
    // Untextured kinds take one colour for the whole polygon, lit by vertex 0 only. Each channel
    // is ramp times face colour over 256: 128 * 200 >> 8 gives 100.
    case 2: {
        fn_vSetTextureGroup(2);
        const tdstRenderVertex& v0 = p_stVertices[0];
        const uint32_t c = uint32_t(lSlotOrColor);
        const uint32_t ulColour =
            ulAlpha << 24 |
            ((uint32_t(g_a_a_ucColorRamp[fn_lRampIndex(v0.lRed)][0]) * ((c >> 16) & 0xFF)) >> 8) << 16 |
            ((uint32_t(g_a_a_ucColorRamp[fn_lRampIndex(v0.lGreen)][0]) * ((c >> 8) & 0xFF)) >> 8) << 8 |
            ((uint32_t(g_a_a_ucColorRamp[fn_lRampIndex(v0.lBlue)][0]) * (c & 0xFF)) >> 8);
        for (int32_t k = 0; k < lCount; ++k) {
            D3DTLVERTEX& t = p_stVertices[k].stTL;
            t.sz = 1.0f - t.rhw;
            t.color = ulColour;
            t.specular = uint32_t(fn_ucVertexFog(t.sz)) << 24;
        }
        break;
    }
    // Texture without lighting: the vertices are white, so the texels keep their own colours.
    case 4:
        fn_vSetTextureGroup(4);
        fn_vSetCurrentTexture(lSlotOrColor, ulFlags);
        for (int32_t k = 0; k < lCount; ++k) {
            D3DTLVERTEX& t = p_stVertices[k].stTL;
            t.sz = 1.0f - t.rhw;
            t.color = ulAlpha << 24 | 0xFFFFFFu;
            t.specular = uint32_t(fn_ucVertexFog(t.sz)) << 24;
        }
        break;
    // Texture lit per vertex: the first ramp column goes to the diffuse colour and the second to
    // the specular, which shares its word with the fog byte on top.
    case 6:
        fn_vSetTextureGroup(6);
        fn_vSetCurrentTexture(lSlotOrColor, ulFlags);
        for (int32_t k = 0; k < lCount; ++k) {
            D3DTLVERTEX& t = p_stVertices[k].stTL;
            t.sz = 1.0f - t.rhw;
            t.color = ulAlpha << 24 | fn_ulRampColour(p_stVertices[k], 0);
            t.specular = uint32_t(fn_ucVertexFog(t.sz)) << 24 | fn_ulRampColour(p_stVertices[k], 1);
        }
        break;
    default: return 0;
    }
    // Deferred polygons have not come this far, so the watcher sees them only once they are really
    // drawn.
    if (g_pfnPolygonWatcher) g_pfnPolygonWatcher(p_stVertices, lCount, ulFlags, lSlotOrColor);
    return int32_t(fn_hDrawFan(p_stVertices, lCount));
}

// Returns the shared buffers and the submission state to their starting values. The watcher is
// left as it was set.
void fn_vClearPolygons()
{
    g_stPrismArrays = tdstProjectionArrays{};
    g_stSubmission = tdstSubmission{};
    std::memset(g_a_a_fEnvUV, 0, sizeof g_a_a_fEnvUV);
    std::memset(g_a_stPolygon, 0, sizeof g_a_stPolygon);
    std::memset(g_a_stNearInput, 0, sizeof g_a_stNearInput);
    std::memset(g_a_stScratch, 0, sizeof g_a_stScratch);
}
