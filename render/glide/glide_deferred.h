// render/glide/glide_deferred.h — polygons drawn after the view's opaque
// ones: the transparent list (faces and sprite polygons, replayed back to
// front), the chrome list of one car object and the view's additive list.
#pragma once
#include <cstdint>

#include "glide_device.h"

constexpr int32_t NB_MAX_TRANSPARENT_POLYS = 512;
constexpr int32_t k_lMaxPolyVertices = 9;

// Per vertex of a car polygon: chrome s, t (already times q) and the
// second-map u, v (not yet times q).
struct tdstVertexExtra {
    float fChromeS, fChromeT;
    float fSecondU, fSecondV;
};

// What receives a polygon: the per-polygon callback, or the sprite path.
// Vertices 3..9; slot id for textured kinds, else the colour 0x00RRGGBB.
typedef void (*tdfn_vPolygonRoutine)(tdstRenderVertex* p_stVertices, int32_t lSlotOrColor, int32_t lCount,
                                     uint32_t ulFlags);

struct tdstTransparentPoly {
    tdstRenderVertex a_stVertices[k_lMaxPolyVertices];
    int32_t lSlotOrColor;
    int32_t lCount;
    uint32_t ulFlags;
    int32_t bSecondMap;   // second-map pass on when deferred; 0 for sprites
    tdstVertexExtra a_stExtras[k_lMaxPolyVertices];
    tdfn_vPolygonRoutine pfnReplay;
};

extern tdstTransparentPoly g_a_stTransparentPolys[NB_MAX_TRANSPARENT_POLYS];
extern tdstTransparentPoly g_a_stChromePolys[NB_MAX_TRANSPARENT_POLYS];
extern tdstTransparentPoly g_a_stAdditivePolys[NB_MAX_TRANSPARENT_POLYS];
// The transparent and additive counts are the frame's (g_stFalconFrame),
// emptied at the start of every view.
extern int32_t g_lChromeCount;
// Set by the transparent flush until the next view: routines then draw
// instead of deferring.
extern int32_t g_bFlushing;

// Defers a polygon to the transparent list with the routine that draws it
// at replay time. p_stExtras (one per vertex) may be null. With the list
// full the polygon is drawn at once, as during the flush (traced once a
// view), rather than lost or written past the list.
void fn_vAppendTransparentPoly(const tdstRenderVertex* p_stVertices, int32_t lSlotOrColor, int32_t lCount,
                               uint32_t ulFlags, tdfn_vPolygonRoutine pfnReplay, int32_t bSecondMap,
                               const tdstVertexExtra* p_stExtras);
// One chrome-pass polygon: x, y, q and the chrome s, t of each vertex with
// its alpha. A full list drops the polygon.
void fn_vAppendChromePoly(const tdstRenderVertex* p_stVertices, const tdstVertexExtra* p_stExtras,
                          const float* a_fAlpha, int32_t lCount);
void fn_vAppendAdditivePoly(const tdstRenderVertex* p_stVertices, const tdstVertexExtra* p_stExtras,
                            const float* a_fAlpha, int32_t lCount);
void fn_vEmptyChromeList();

void fn_vFlushTransparentPolys();
void fn_vFlushAdditivePolys();
void fn_vFlushChromePolys();

// Start of a view: lists emptied, replay over.
void fn_vBeginViewDeferred();
