// world/halo.h — halos (glowing sprites fixed to objects: lamps and signs
// read with the track, the lights of the cars made at race start) and the
// marker points of car models (exhaust outlets).
#pragma once
#include "render_interface.h"

#include <cstdint>

struct tdstObject3D;

// Halo sprite flags the world reads.
constexpr uint32_t k_ulHaloDistanceFaded = 1u << 6;
constexpr uint32_t k_ulHaloDrawn = 1u << 7;
constexpr uint32_t k_ulHaloCarStatus = 1u << 20;   // brighter by the car's status
constexpr uint32_t k_ulHaloDirectional = 1u << 27;

constexpr int32_t k_lMaxQueuedHalos = 500;
constexpr int32_t k_lMaxCarrierHalos = 10;

// Queues the object's halos with its placement for this frame (p_vCar: the
// car the part belongs to, or null). Nothing for an object without halos or
// a full queue.
void fn_vCollectObjectHalos(const tdstObject3D* p_stObject, const tdstMatrix3D* p_stOrientation,
                            const tdstVector3D* p_stPosition, const void* p_vCar);
// Draws the queued halos, faded by distance or angle, and empties the queue.
void fn_vDisplayHalos(const tdstCameraFrame* p_stFrame);

// True when the car's status lights its lamps harder (given by the car
// layer; without it no car is).
using tdfn_bCarLightsHarder = bool (*)(const void* p_vCar);
void fn_vSetCarLightsHarderSource(tdfn_bCarLightsHarder pfnSource);

// One light entry of a car model's light table: the light part and the part
// that carries its halo (-1 none).
struct tdstCarLightEntry {
    int32_t lLightPart;
    int32_t lCarrierPart;
};
// A car model as the light halos need it; pfnEntry reads the model's light
// table at section (1..4), group (0..5), place (0..3) and light kind.
struct tdstCarLightModel {
    tdstObject3D** pp_stParts;
    int32_t lNbParts;
    const char* szTextureSet;
    const void* p_vLightTable;
    tdstCarLightEntry (*pfnEntry)(const void* p_vLightTable, int32_t lSection, int32_t lGroup, int32_t lPlace,
                                  int32_t lKind);
};
// The cars of the race one by one (false past the last); given by the race
// layer.
using tdfn_bCarLightModel = bool (*)(int32_t lCar, tdstCarLightModel* p_stModel);
void fn_vSetCarLightSource(tdfn_bCarLightModel pfnSource);
// Race start: the light halos of every car of the source.
void fn_vCreateCarLightHalos();
// A lamp's flare takes its light part's colour (the first face's) at the
// given alpha, and faces away from the part's origin through its centre (no
// direction for a light at the origin).
void fn_vSetLampFlareLight(tdstSprite3D& stFlare, const tdstObject3D* p_stLight, float fAlpha,
                           const tdstVector3D& stCentre);
// The light halos of one model; none without a "flare" texture in its set.
void fn_vCreateModelLightHalos(const tdstCarLightModel& stModel);

// Marker points: the centres of the faces named "smoke" (tag 0) and
// "smokfire" (tag 1) of car model parts. Full at 704.
constexpr int32_t k_lMaxMarkerPoints = 704;
constexpr int32_t k_lMaxCarMarkerPoints = 32;
struct tdstMarkerPoint {
    tdstObject3D* p_stObject;
    tdstVector3D stCentre;
    uint8_t ucTag;
};
extern tdstMarkerPoint g_a_stMarkerPoints[k_lMaxMarkerPoints];   // owned by halo.cpp
extern int32_t g_lNbMarkerPoints;
void fn_vAddMarkerPoint(tdstObject3D* p_stObject, const tdstVector3D& stCorner0, const tdstVector3D& stCorner1,
                        const tdstVector3D& stCorner2, uint8_t ucTag);
// The markers of the car's nine body parts (null entries skipped), in
// marker order, at most lCapacity; answers the count written.
int32_t fn_lGetCarMarkerPoints(const tdstObject3D* const a_p_stBodyParts[9], tdstVector3D* a_stPositions,
                               uint8_t* a_ucTags, int32_t lCapacity);
// Mirrored tracks: every marker's y negated.
void fn_vMirrorMarkerPoints();

// The text form of the halo file (not used by the game): blocks of
//   <sector name> <count>
// then count lines
//   <x> <y> <z> <size x> <size y> <red> <green> <blue> <alpha> <flags> <set> <texture>
// (position and sizes in units). A block replaces its sector's halos; a
// sector the lookup does not know drops its block. Answers the halos
// attached, -1 for a file it cannot read (nothing attached then).
int32_t fn_lReadHaloText(const char* szText, tdstObject3D* (*pfnSector)(const char* szName));
