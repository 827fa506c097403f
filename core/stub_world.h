// core/stub_world.h — what the engine start needs of the 3D world before
// the world is built: the texture-set descriptors handed to the renderer,
// skid marks, the four particle systems and the car model instances.
// Stand-ins that do the least their callers need.
#pragma once
#include "render_interface.h"
#include "vector3d.h"

#include <cstdint>

struct tdstObject3D;
struct tdstSector;

extern tdstTextureProjectDirectory g_stTextureProjectDirectory;
extern tdstTextureSetList g_stTextureSetList;

// Empty descriptors: no texture set is loaded yet.
void fn_vAllocTextureSets();
void fn_vEnableSkidMarks();
void* fn_p_stCreateParticleSystem(long lKind);
extern void* g_a_p_stParticleSystems[4];
void* fn_p_stAllocModelInstances();

// Preparation of a freshly read object, as far as the loaders need it: the
// radius from the vertices' box, identity orientation, zero position, no box
// and no vertex light values. Degenerate faces and normals come with the
// world's mesh preparation.
void fn_vInitObject3D(tdstObject3D* p_stObject);
// The ground faces against collision faces: nothing yet.
void fn_vFlagSectorBorderFaces(tdstSector* p_stSector);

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

// The track's texture project from the open data file: left unread until the
// texture loaders come (the file is closed after it on its own).
void fn_vReadTextureProject(long lPageKind);

// The current ambience's lighting, 0 daylight, 1 night, until the
// ambiences are read: it picks the track's day or night sets.
extern int32_t g_lAmbienceLighting;
