// core/standins/stub_world.h — what the engine start and the track loaders
// need of the 3D world before the world is built: skid marks, the four
// particle systems and the marker points. Stand-ins that do the least their
// callers need.
#pragma once
#include "render_interface.h"
#include "vector3d.h"

#include <cstdint>

struct tdstObject3D;
struct tdstSector;
#include "texset.h"   // the texture sets handed to the renderer

// Empty texture descriptors, no particle systems, no marker points: the game
// core's init and close.
void fn_vClearWorldRecords();

void fn_vEnableSkidMarks();
void* fn_p_stCreateParticleSystem(long lKind);
// Sparks, smoke, weather and emitters.
constexpr int32_t k_iSparkSystem = 0, k_iSmokeSystem = 1, k_iWeatherSystem = 2, k_iEmitterSystem = 3;
extern void* g_a_p_stParticleSystems[4];

// What the race scene draws of the effects: skid marks, animated objects,
// the halos queued this frame and one particle system. Nothing yet.
void fn_vDisplaySkids(const tdstCameraFrame* p_stFrame);
void fn_vDisplayAnims3D(const tdstCameraFrame* p_stFrame);
void fn_vDisplayHalos(const tdstCameraFrame* p_stFrame);
void fn_vDisplayParticleSystem(void* p_stSystem, const tdstCameraFrame* p_stFrame);

// Marker points ("smoke", "smokfire" faces): object, centre, tag. Full at 704.
constexpr int32_t k_lMaxMarkerPoints = 704;
struct tdstMarkerPoint {
    tdstObject3D* p_stObject;
    tdstVector3D stCentre;
    uint8_t ucTag;                      // 1 "smokfire", 0 "smoke"
};
extern tdstMarkerPoint g_a_stMarkerPoints[k_lMaxMarkerPoints];
extern int32_t g_lNbMarkerPoints;
void fn_vAddMarkerPoint(tdstObject3D* p_stObject, const tdstVector3D& stCorner0, const tdstVector3D& stCorner1,
                        const tdstVector3D& stCorner2, uint8_t ucTag);

