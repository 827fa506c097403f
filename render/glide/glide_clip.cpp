// render/glide/glide_clip.cpp — near-plane and screen-edge clippers.
#include "glide_clip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "glide_frame.h"
#include "glide_internal.h"

// Cuts polygons first at the near plane, in camera space, and then at the edges of the clip
// window, in screen space. The near clipper works on integers kept in the vertex's float fields
// and projects the points it creates. The three screen clippers share one routine that runs up to
// four edge passes, swapping between the caller's array and a scratch array, and leaves the result
// in the caller's array. Car polygons also carry extras, which alternate between two buffers. The
// scratch array, the extras and the vertex count are global, so one polygon must be finished
// before the next begins.
tdstVertexExtra g_a_stVertexExtras[2][k_lClipVertices];
// Must point at the start of one of the two buffers: the screen clipper compares it with the first
// to find which one is free for output.
tdstVertexExtra* g_p_stVertexExtras = g_a_stVertexExtras[0];
// Set by the near clipper; the screen clippers return their count and leave this one as it was.
int32_t g_lPolygonVertexCount = 0;

namespace {

tdstRenderVertex g_a_stScratch[k_lClipVertices];

// The plane of one screen pass: which coordinate, which side is kept.
struct tdstEdge {
    uint32_t ulGroup;  // mask of its four-bit group in the clip-code sum
    bool bY;           // tests y, else x
    bool bKeepAbove;   // keeps coordinate >= line, else <= line
};
// The order of the rows must match the order of the limits in a_fLine, since one index is used for
// both.
constexpr tdstEdge k_a_stEdges[4] = {
    {0x0F00, true, true},   // top
    {0xF000, true, false},  // bottom
    {0x000F, false, true},  // left
    {0x00F0, false, false}, // right
};

// Compared as the floats' bit patterns taken as signed integers, the same
// order as the values for a clip window's non-negative limits.
bool fn_bInside(float fCoordinate, float fLine, bool bKeepAbove)
{
    // A negative coordinate has its sign bit set and becomes a negative integer, so -5.0 is
    // correctly below a line at 0.0. Two negative values would compare in reverse, which is why
    // the line itself must not be negative.
    const int32_t c = std::bit_cast<int32_t>(fCoordinate), l = std::bit_cast<int32_t>(fLine);
    return bKeepAbove ? c >= l : c <= l;
}

// Appends a vertex (and its extra) to a clipper's output; a twisted face
// that would outgrow the array loses the surplus, and is refused later.
void fn_vEmitVertex(tdstRenderVertex* p_stOut, tdstVertexExtra* p_stExtrasOut, int32_t& lOut,
                    const tdstRenderVertex& v, const tdstVertexExtra* p_stExtra)
{
    if (lOut >= k_lClipVertices) return;
    p_stOut[lOut] = v;
    if (p_stExtrasOut) p_stExtrasOut[lOut] = *p_stExtra;
    ++lOut;
}

float fn_fRoundPixel(float f)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4.
    return std::nearbyint(f);
}

// The crossing with a outside and b inside, t measured from a. Every value
// the polygon carries is mixed: colour and alpha perspective-correct (the
// colour as integer light levels for world polygons, as plain floats for 2D
// ones), both texture coordinates (already times q) linearly.
tdstRenderVertex fn_stCrossing(const tdstRenderVertex& a, const tdstRenderVertex& b, float t, bool bLevels)
{
    tdstRenderVertex st{};
    const float q = a.oow + t * (b.oow - a.oow);
    st.oow = q;
    // The near clipper keeps the integer depth in this field; a vertex made here holds 1/w in it
    // instead.
    st.fUnused0 = q;
    auto fn_fMix = [&](float ca, float cb) {
        // Each value is weighted by its own 1/w, mixed, and divided by the mixed 1/w. Halfway
        // between 100 at 1/w = 1 and 200 at 1/w = 0.5, q is 0.75 and the result 100 / 0.75 =
        // 133.3, not 150, because the nearer end counts for more.
        ca *= a.oow, cb *= b.oow;
        const float v = q != 0.0f ? (ca + t * (cb - ca)) / q : 0.0f;
        // A zero q or an overflow gives 0 here, so no infinity or NaN is handed on in a colour.
        return std::isfinite(v) ? v : 0.0f;
    };
    // The loop reads r, g and b as three floats in a row, so these fields must stay next to each
    // other in the vertex.
    const float* a_fA = &a.r;
    const float* a_fB = &b.r;
    float* a_fOut = &st.r;
    for (int c = 0; c < 3; ++c) {
        // A light level is an integer stored as a bit pattern in a float field. It has to be
        // unpacked, mixed as a number, rounded and packed again; mixing the raw fields would give
        // meaningless levels.
        if (bLevels)
            a_fOut[c] = fn_fVertexInt(int32_t(
                std::lround(fn_fMix(float(fn_lVertexInt(a_fA[c])), float(fn_lVertexInt(a_fB[c]))))));
        else
            a_fOut[c] = fn_fMix(a_fA[c], a_fB[c]);
    }
    st.a = fn_fMix(a.a, b.a);
    st.s0 = a.s0 + t * (b.s0 - a.s0);
    st.t0 = a.t0 + t * (b.t0 - a.t0);
    st.s1 = a.s1 + t * (b.s1 - a.s1);
    st.t1 = a.t1 + t * (b.t1 - a.t1);
    // Both coordinates are rounded, not just the one on the line, so new corners fall on whole
    // pixels.
    st.x = fn_fRoundPixel(a.x + t * (b.x - a.x));
    st.y = fn_fRoundPixel(a.y + t * (b.y - a.y));
    return st;
}

// One Sutherland-Hodgman pass; returns the output count.
int32_t fn_lClipEdge(const tdstRenderVertex* p_stIn, int32_t lCount, tdstRenderVertex* p_stOut,
                     const tdstVertexExtra* p_stExtrasIn, tdstVertexExtra* p_stExtrasOut, const tdstEdge& stEdge,
                     float fLine, bool bLevels)
{
    int32_t lOut = 0;
    auto fn_vEmit = [&](const tdstRenderVertex& v, const tdstVertexExtra* p_stExtra) {
        fn_vEmitVertex(p_stOut, p_stExtrasOut, lOut, v, p_stExtra);
    };
    auto fn_f = [&](const tdstRenderVertex& v) { return stEdge.bY ? v.y : v.x; };
    // p starts at the last vertex, so the closing edge is tested first; p = i++ then makes the
    // current vertex the previous one of the next turn.
    for (int32_t i = 0, p = lCount - 1; i < lCount; p = i++) {
        const tdstRenderVertex& prev = p_stIn[p];
        const tdstRenderVertex& cur = p_stIn[i];
        const bool bPrevIn = fn_bInside(fn_f(prev), fLine, stEdge.bKeepAbove);
        const bool bCurIn = fn_bInside(fn_f(cur), fLine, stEdge.bKeepAbove);
        if (bPrevIn != bCurIn) {
            // The outside end is taken as a whichever way the edge is walked. Two polygons that
            // share an edge but run along it in opposite directions thus compute the same crossing
            // and leave no gap.
            const tdstRenderVertex& a = bPrevIn ? cur : prev;
            const tdstRenderVertex& b = bPrevIn ? prev : cur;
            // The ends lie on different sides, so they differ and the divisor is not zero. From
            // 650 outside to 630 inside, a line at 640 gives t = 0.5.
            const float t = (fLine - fn_f(a)) / (fn_f(b) - fn_f(a));
            tdstVertexExtra stExtra{};
            if (p_stExtrasIn) {
                const int32_t lA = bPrevIn ? i : p, lB = bPrevIn ? p : i;
                // The extras are taken in the same outside-to-inside order, so they are mixed with
                // the same t as the vertex.
                fn_vLerpVertexExtra(&stExtra, &p_stExtrasIn[lA], &p_stExtrasIn[lB], fn_f(a), fn_f(b), fLine);
            }
            fn_vEmit(fn_stCrossing(a, b, t, bLevels), &stExtra);
        }
        // The crossing goes out before the current vertex, which keeps the corners in their order
        // round the polygon.
        if (bCurIn) fn_vEmit(cur, p_stExtrasIn ? &p_stExtrasIn[i] : nullptr);
    }
    return lOut;
}

int32_t fn_lClipToScreen(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulClipSum, bool bExtras,
                         bool bLevels)
{
    const tdstProjectionFrame& f = g_stFalconFrame.stProjection;
    // The window is inclusive: its last column and row are covered up to
    // their far edges, one pixel past right and bottom.
    const float a_fLine[4] = {f.fClipTop, f.fClipBottom + 1.0f, f.fClipLeft, f.fClipRight + 1.0f};
    tdstRenderVertex* p_stIn = p_stVertices;
    tdstRenderVertex* p_stOut = g_a_stScratch;
    tdstVertexExtra* p_stExtrasIn = g_p_stVertexExtras;
    // Picks whichever buffer is not current, so a pass does not write over the extras it is still
    // reading.
    tdstVertexExtra* p_stExtrasOut =
        g_p_stVertexExtras == g_a_stVertexExtras[0] ? g_a_stVertexExtras[1] : g_a_stVertexExtras[0];
    for (int e = 0; e < 4; ++e) {
        // A group of zero means that no vertex is beyond that edge. A sum of 0x0002 runs the left
        // pass alone.
        if ((ulClipSum & k_a_stEdges[e].ulGroup) == 0) continue;
        lCount = fn_lClipEdge(p_stIn, lCount, p_stOut, bExtras ? p_stExtrasIn : nullptr,
                              bExtras ? p_stExtrasOut : nullptr, k_a_stEdges[e], a_fLine[e], bLevels);
        std::swap(p_stIn, p_stOut);
        if (bExtras) {
            std::swap(p_stExtrasIn, p_stExtrasOut);
            // The current pointer follows each pass, so it is already on the right buffer when the
            // loop ends.
            g_p_stVertexExtras = p_stExtrasIn;
        }
        if (lCount < 2) return 0;
    }
    // An odd number of passes ends in the scratch array and needs the copy back; after none, two
    // or four the result is already in place.
    if (p_stIn != p_stVertices) std::memcpy(p_stVertices, p_stIn, sizeof(tdstRenderVertex) * size_t(lCount));
    return lCount;
}

} // namespace

// Reinterprets the bits and does not convert the number: 1.0f gives 0x3F800000, not 1. Only a
// field filled through fn_fVertexInt gives back the integer that was put in.
int32_t fn_lVertexInt(float f)
{
    return std::bit_cast<int32_t>(f);
}

float fn_fVertexInt(int32_t l)
{
    return std::bit_cast<float>(l);
}

int32_t fn_lClipPolygonNear(int32_t lCount, const tdstRenderVertex* p_stIn, tdstRenderVertex* p_stOut,
                            const tdstVertexExtra* p_stExtrasIn, tdstVertexExtra* p_stExtrasOut)
{
    const tdstProjectionFrame& f = g_stFalconFrame.stProjection;
    // A plane at or behind the eye cannot project: nothing at depth <= 0 is in.
    const int32_t lNear = std::max(f.lNear, 1);
    // 1/w at the plane for a 16.16 depth: a near of 65536, which is 1.0, gives 1, and 131072 gives
    // 0.5.
    const float w = 65536.0f / float(lNear);
    const float fCentreX = std::nearbyint(f.fCentreX), fCentreY = std::nearbyint(f.fCentreY);
    // A vertex exactly on the plane counts as inside.
    auto fn_bIn = [&](const tdstRenderVertex& v) { return fn_lVertexInt(v.fUnused0) >= lNear; };
    int32_t lOut = 0;
    auto fn_vEmit = [&](const tdstRenderVertex& v, const tdstVertexExtra* p_stExtra) {
        fn_vEmitVertex(p_stOut, p_stExtrasOut, lOut, v, p_stExtra);
    };
    for (int32_t i = 0, p = lCount - 1; i < lCount; p = i++) {
        const bool bPrevIn = fn_bIn(p_stIn[p]), bCurIn = fn_bIn(p_stIn[i]);
        if (bPrevIn != bCurIn) {
            const int32_t lA = bPrevIn ? i : p, lB = bPrevIn ? p : i;
            const tdstRenderVertex& a = p_stIn[lA];
            const tdstRenderVertex& b = p_stIn[lB];
            // Held in 64 bits, because the difference of two 32-bit depths may not fit in 32.
            const int64_t llZa = fn_lVertexInt(a.fUnused0), llZb = fn_lVertexInt(b.fUnused0);
            const double t = double(lNear - llZa) / double(llZb - llZa);
            auto fn_lMix = [&](float fa, float fb) {
                const int64_t la = fn_lVertexInt(fa), lb = fn_lVertexInt(fb);
                // The step is cut off towards zero before it is added, so the result remains a
                // whole 16.16 position or light level.
                return fn_fVertexInt(int32_t(la + int64_t(std::trunc(t * double(lb - la)))));
            };
            tdstRenderVertex st{};
            // Before projection these values change linearly along the edge, so no weighting by
            // 1/w is needed here, unlike in fn_stCrossing.
            st.r = fn_lMix(a.r, b.r);
            st.g = fn_lMix(a.g, b.g);
            st.b = fn_lMix(a.b, b.b);
            st.s1 = fn_lMix(a.s1, b.s1);
            st.t1 = fn_lMix(a.t1, b.t1);
            st.s0 = float(a.s0 + t * (b.s0 - a.s0));
            st.t0 = float(a.t0 + t * (b.t0 - a.t0));
            // The depth is set to the plane itself rather than mixed, so rounding cannot put the
            // new vertex in front of it.
            st.fUnused0 = fn_fVertexInt(lNear);
            st.oow = w;
            // Projects the new point: with X3D = 131072 (2.0) and near = 65536, the offset is
            // twice the focal length. It is subtracted from the centre, so positive X3D goes left
            // and positive Y3D goes up. The offset and the centre are rounded separately.
            st.x = fCentreX - std::nearbyint(f.fFocalX * (float(fn_lVertexInt(st.s1)) * w / 65536.0f));
            st.y = fCentreY - std::nearbyint(f.fFocalY * (float(fn_lVertexInt(st.t1)) * w / 65536.0f));
            tdstVertexExtra stExtra{};
            if (p_stExtrasIn)
                fn_vLerpVertexExtra(&stExtra, &p_stExtrasIn[lA], &p_stExtrasIn[lB], float(llZa), float(llZb),
                                    float(lNear));
            fn_vEmit(st, &stExtra);
        }
        // Kept vertices are copied unchanged; only the crossings receive a screen position in this
        // routine.
        if (bCurIn) fn_vEmit(p_stIn[i], p_stExtrasIn ? &p_stExtrasIn[i] : nullptr);
    }
    g_lPolygonVertexCount = lOut;
    return lOut;
}

// No extras are cut here, so the current extras no longer match the vertices once an edge has
// changed the polygon.
int32_t fn_lClipPolygonToScreen(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulClipSum)
{
    return fn_lClipToScreen(p_stVertices, lCount, ulClipSum, false, true);
}

int32_t fn_lClip2DPolygonToScreen(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulClipSum)
{
    return fn_lClipToScreen(p_stVertices, lCount, ulClipSum, false, false);
}

int32_t fn_lClipCarPolygonToScreen(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulClipSum)
{
    return fn_lClipToScreen(p_stVertices, lCount, ulClipSum, true, true);
}

// fFrom and fTo must differ, or the division fails. t is not clamped, so a line outside the two
// values extrapolates.
void fn_vLerpVertexExtra(tdstVertexExtra* p_stOut, const tdstVertexExtra* p_stFrom, const tdstVertexExtra* p_stTo,
                         float fFrom, float fTo, float fLine)
{
    const float t = (fLine - fFrom) / (fTo - fFrom);
    p_stOut->fChromeS = p_stFrom->fChromeS + t * (p_stTo->fChromeS - p_stFrom->fChromeS);
    p_stOut->fChromeT = p_stFrom->fChromeT + t * (p_stTo->fChromeT - p_stFrom->fChromeT);
    p_stOut->fSecondU = p_stFrom->fSecondU + t * (p_stTo->fSecondU - p_stFrom->fSecondU);
    p_stOut->fSecondV = p_stFrom->fSecondV + t * (p_stTo->fSecondV - p_stFrom->fSecondV);
}

void fn_vClearClipExtras()
{
    std::memset(g_a_stVertexExtras, 0, sizeof(g_a_stVertexExtras));
    g_p_stVertexExtras = g_a_stVertexExtras[0];
    g_lPolygonVertexCount = 0;
}
