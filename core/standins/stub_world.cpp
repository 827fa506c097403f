// core/standins/stub_world.cpp — stand-ins for the 3D world's records made
// at the engine start: no skid marks or particle systems; the marker points.
// The 3D world replaces this file.
#include "stub_world.h"
#include "object3d.h"
#include "sector.h"

#include <algorithm>

void* g_a_p_stParticleSystems[4] = {};
tdstMarkerPoint g_a_stMarkerPoints[k_lMaxMarkerPoints] = {};
int32_t g_lNbMarkerPoints = 0;

void fn_vClearWorldRecords()
{
    fn_vClearTextureSets();
    for (void*& p_stSystem : g_a_p_stParticleSystems)
        p_stSystem = nullptr;
    for (tdstMarkerPoint& stMarker : g_a_stMarkerPoints)
        stMarker = tdstMarkerPoint{};
    g_lNbMarkerPoints = 0;
}

void fn_vEnableSkidMarks() {}

void fn_vDisplaySkids(const tdstCameraFrame*) {}
void fn_vDisplayAnims3D(const tdstCameraFrame*) {}
void fn_vDisplayHalos(const tdstCameraFrame*) {}
void fn_vDisplayParticleSystem(void*, const tdstCameraFrame*) {}

void* fn_p_stCreateParticleSystem(long)
{
    return nullptr;
}

void fn_vAddMarkerPoint(tdstObject3D* p_stObject, const tdstVector3D& stCorner0, const tdstVector3D& stCorner1,
                        const tdstVector3D& stCorner2, uint8_t ucTag)
{
    if (g_lNbMarkerPoints >= k_lMaxMarkerPoints)
        return;
    tdstMarkerPoint& stMarker = g_a_stMarkerPoints[g_lNbMarkerPoints++];
    stMarker.p_stObject = p_stObject;
    for (int a = 0; a < 3; ++a)
        stMarker.stCentre[a] = int32_t((int64_t(stCorner0[a]) + stCorner1[a] + stCorner2[a]) / 3);
    stMarker.ucTag = ucTag;
}

