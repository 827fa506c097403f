// world/objdisplay.h — one 3D object turned into renderer calls: the light
// fills that give its vertices their colours, the plain and the mapped draw,
// the quad-only draw, the ground light under a car and the registry of car
// model instances.
#pragma once
#include "object3d.h"
#include "render_interface.h"

#include <array>
#include <cstdint>

struct tdstSector;

// One colour per vertex of the object being drawn (0 to 1023 a channel),
// written by the light fills from the first entry on.
extern tdstVertexColor g_a_stVertexColours[NB_MAX_POINTS];   // owned by objdisplay.cpp
// The ambience's first, second and third light colours (the ambience sets
// them) and the light colour of the car being drawn.
extern tdstVertexColor g_a_stLightColours[3];
extern tdstVertexColor g_stCarLightColour;
void fn_vSetLightColour(int32_t lIndex, const tdstVertexColor& stColour);
void fn_vSetCarLightColour(const tdstVertexColor& stColour);
// The frame time (16.16 s) and the 8-bit frame tag the object emitters get,
// so an object seen in two views of one frame emits once.
void fn_vSetDisplayFrameStamp(int32_t lFrameDelta, uint8_t ucFrameTag);

// Light fills, one entry per vertex (at most NB_MAX_POINTS), clamped to
// 0..1023. The constant and car fills return the end of what they wrote.
tdstVertexColor* fn_vFillConstantLight(const tdstObject3D* p_stObject, tdstVertexColor* a_stColours);
void fn_vFillVertexLight(const tdstObject3D* p_stObject, tdstVertexColor* a_stColours);
tdstVertexColor* fn_vFillCarLight(const tdstObject3D* p_stObject, tdstVertexColor* a_stColours);
// g_a_stVertexColours by the object's lighting kind: 1 per vertex, 2 the car
// colour, 4, 64 and 128 constant, any other kind leaves the array alone.
void fn_vComputeObjectLight(const tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame);

// Draws one object when flags bit 0 is set and, unless its kind is 1 or 8,
// its sphere is in the working camera's pyramid. Objects over NB_MAX_POINTS vertices are skipped.
void fn_vDisplayObject3D(tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame, const tdstSector* p_stSector,
                         uint32_t ulFlags);
// A car part or movable object with its chrome and environment maps; the
// caller has made the view test.
void fn_vDisplayObject3DMapped(tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame,
                               const tdstSector* p_stSector, bool bChrome, bool bTransparency, uint32_t ulFlags);
// A quad-only object with its own colours (g_a_stVertexColours when null).
void fn_vDisplayQuadObject(tdstObject3D* p_stObject, const tdstCameraFrame* p_stFrame,
                           const tdstVertexColor* a_stColours);

// The baked light of the ground face under a car at the contact point:
// interpolated across the face's triangle (a quad's half chosen by the
// point), each channel 0..1023. False, and the colour untouched, when the
// face is out of range, has no vertex light or is vertical in plan.
constexpr int32_t k_lGroundFaceQuad = 1 << 16;
bool fn_bComputeGroundFaceLight(const tdstObject3D* p_stGround, int32_t lFace, const tdstVector3D& stContact,
                                tdstVertexColor* p_stColour);

// Car model instances: the record's second and third words point to a
// 60-byte block and a frame; a registered copy owns copies of both.
struct tdstModelInstance {
    uint32_t ulWord0;
    std::array<uint8_t, 60>* p_stBlock;
    tdstFrame3D* p_stFrame;
    uint32_t a_ulRest[10];
};
constexpr int32_t k_lMaxModelInstances = 27;
struct tdstModelInstances {
    int32_t lCount;
    tdstModelInstance a_stSlot[k_lMaxModelInstances];
    std::array<uint8_t, 60> a_stBlock[k_lMaxModelInstances];
    tdstFrame3D a_stFrame[k_lMaxModelInstances];
};
extern tdstModelInstances g_a_stModelInstances;   // owned by objdisplay.cpp
tdstModelInstances* fn_p_stAllocModelInstances();
// Null when all 27 slots are taken.
tdstModelInstance* fn_p_stRegisterModelInstance(const tdstModelInstance* p_stInstance);
void fn_vClearModelInstances();
