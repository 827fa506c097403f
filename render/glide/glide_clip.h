// render/glide/glide_clip.h — cutting polygons at the near plane and at the
// edges of the view's clip window, with the car polygons' extras carried
// along.
#pragma once
#include <cstdint>

#include "glide_deferred.h"

// Room of every working polygon array: a polygon can reach 9 vertices; the
// rest is slack for twisted faces, which the callback then refuses.
constexpr int32_t k_lClipVertices = 16;

// The two extras buffers used alternately by the car clipper; the current
// one holds the extras of the polygon being drawn (extra k for vertex k).
extern tdstVertexExtra g_a_stVertexExtras[2][k_lClipVertices];
extern tdstVertexExtra* g_p_stVertexExtras;

// Working values of a polygon being built, kept in the device vertex's
// fields: colour levels and, for the near clipper, the camera position.
int32_t fn_lVertexInt(float f);
float fn_fVertexInt(int32_t l);

// One pass against depth = near. Input vertices carry z = Z3D, s1, t1 =
// X3D, Y3D (16.16) and unscaled s0, t0; the extras (may be null, then both
// null) follow their vertices. Returns the output count (also the polygon
// vertex count). A depth of zero or less is always nearer than near.
int32_t fn_lClipPolygonNear(int32_t lCount, const tdstRenderVertex* p_stIn, tdstRenderVertex* p_stOut,
                            const tdstVertexExtra* p_stExtrasIn = nullptr, tdstVertexExtra* p_stExtrasOut = nullptr);
extern int32_t g_lPolygonVertexCount;

// Cuts against the edges whose four-bit groups of the clip-code sum are not
// zero (0xFFFF: all four), in place; 0 when fewer than 2 vertices remain.
// The array holds k_lClipVertices. Colours are light levels (integers in
// the float fields, as the polygon callback reads them). The clip window's
// right and bottom are inclusive: the cut lies one pixel beyond them.
int32_t fn_lClipPolygonToScreen(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulClipSum);
// The same for a 2D polygon (font quads, rotated glyphs), whose colour and
// alpha are plain floats 0..255 rather than light levels.
int32_t fn_lClip2DPolygonToScreen(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulClipSum);
// The same with the current extras cut alongside; leaves g_p_stVertexExtras
// on the buffer holding the result.
int32_t fn_lClipCarPolygonToScreen(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulClipSum);
void fn_vLerpVertexExtra(tdstVertexExtra* p_stOut, const tdstVertexExtra* p_stFrom, const tdstVertexExtra* p_stTo,
                         float fFrom, float fTo, float fLine);
