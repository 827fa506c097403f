// render/glide/glide_poly.h — world and car faces to the screen: culling,
// clipping, the per-polygon callback with its texture passes, and the car
// objects' chrome and second-map passes.
#pragma once
#include <cstdint>

#include "glide_clip.h"
#include "glide_deferred.h"

// Face flag bits the polygon code reads.
constexpr uint32_t k_ulFaceKindMask = 0x7;
constexpr uint32_t k_ulFaceDrawn = 1u << 3;
constexpr uint32_t k_ulFaceKeyed = 1u << 4;
constexpr uint32_t k_ulFaceTransparent = 1u << 5;
constexpr uint32_t k_ulFaceEnvCoords = 1u << 6;
constexpr uint32_t k_ulFaceAtOnce = 1u << 7;
constexpr uint32_t k_ulFaceDoubleSided = 1u << 16;
constexpr uint32_t k_ulFaceWrapS = 1u << 17;
constexpr uint32_t k_ulFaceWrapT = 1u << 18;
constexpr uint32_t k_ulFaceDecal = 1u << 19;

// Descriptor flag bits of a texture slot read here.
constexpr uint32_t k_ulTexDetailScales = 1u << 3;
constexpr uint32_t k_ulTexDetailBlend = 1u << 5;
constexpr uint32_t k_ulTexChrome = 1u << 7;
constexpr uint32_t k_ulTexSecondMap = 1u << 8;

// Submission state.
extern tdfn_vPolygonRoutine g_pfnPolygonCallback;
extern int32_t g_bObjectOpaque;
extern int32_t g_bChromePass, g_lChromeSlot;
extern int32_t g_bEnvPass, g_lEnvSlot;
extern float g_a_stChromeUV[NB_MAX_POINTS][2];
// Chrome-pass alpha of the vertices of the last textured Gouraud chrome
// polygon the callback set up.
extern float g_a_rChromeAlpha[k_lClipVertices];

void DisplayTriangles(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void DisplayQuadrilateres(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void DisplayTrianglesCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void DisplayQuadrilateresCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);

void fn_vSetPolygonCallback();
void fn_vSubmitQuads(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void fn_vComputeChromeUV(const tdstDisplayObject* p_stObject, float (*a_fOut)[2]);
void fn_vPlanarUVTriangle(const tdstDisplayObject* p_stObject, const uint16_t* a_uwIndex);
void fn_vPlanarUVQuad(const tdstDisplayObject* p_stObject, const uint16_t* a_uwIndex);
void fn_vTransformPointTrunc(const tdstMatrix3D* p_stMatrix, const int32_t* a_lTranslation, const tdstVertex3D& stPoint,
                             tdstVector3D& stOut);

// The one per-polygon callback: defers a transparent polygon, or sets the
// device state of its kind and draws it as a fan.
void fn_vDrawPolygonCallback(tdstRenderVertex* p_stVertices, int32_t lSlotOrColor, int32_t lCount, uint32_t ulFlags);
void fn_vSetTextureStages(int32_t lSlot, uint32_t ulFlags);
int32_t fn_lDrawDetailFirstPass(tdstRenderVertex* p_stVertices, int32_t lSlot, int32_t lCount);
// The fan (P0, Pn-2, Pn-1) ... (P0, P1, P2), last triangle first; nothing
// outside 3..9 vertices.
void fn_vDrawFan(const tdstRenderVertex* p_stVertices, int32_t lCount);

// Start of a view: no previous polygon.
void fn_vBeginViewPolygons();
