// core/scene/racescene.cpp — the race view's draw callbacks. They keep no
// state between calls.
#include "racescene.h"
#include "camera.h"
#include "race.h"
#include "racecars.h"
#include "objdisplay.h"
#include "sector.h"
#include "sectordraw.h"
#include "anim3d.h"
#include "halo.h"
#include "particles.h"
#include "skid.h"
#include "hudrace.h"

namespace {

// Draws a race view in three passes that share one opaque frame pointer, cast back here to the
// camera frame. The background and sector passes start from the followed car's sector, looked up
// afresh in each call. Without one the background pass draws nothing, while the sector pass still
// draws animated and movable objects.
const tdstCameraFrame* fn_p_stFrame(void* p_vFrame)
{
    return static_cast<const tdstCameraFrame*>(p_vFrame);
}

} // namespace

const tdstSector* fn_p_stFollowedSector()
{
    // The car index is checked before it reaches the car table, and the sector index before it
    // reaches the sector table.
    if (g_ucCurrentCameraCar >= k_lMaxCars) return nullptr;
    const int32_t lSector = g_a_stCars.a_stCar[g_ucCurrentCameraCar].lSector;
    if (!g_a_stSectors || lSector < 0 || lSector >= g_lNbSectors) return nullptr;
    return &g_a_stSectors[lSector];
}

void fn_vDrawSceneBackground(void* p_vFrame)
{
    const tdstSector* p_stSector = fn_p_stFollowedSector();
    if (!p_stSector || !p_vFrame) return;
    // A copy, because slot 0 is overwritten next; it supplies the normal light to the call and
    // restores the slot afterwards, so later drawing keeps its colour.
    const tdstVertexColor stFirst = g_a_stLightColours[0];
    fn_vSetLightColour(0, g_a_stLightColours[2]);
    fn_vDisplayBackgroundSectors(p_stSector, fn_p_stFrame(p_vFrame), stFirst.lRed, stFirst.lGreen, stFirst.lBlue);
    fn_vSetLightColour(0, stFirst);
}

void fn_vDrawSceneSectors(void* p_vFrame)
{
    const tdstCameraFrame* p_stFrame = fn_p_stFrame(p_vFrame);
    if (!p_stFrame) return;
    if (const tdstSector* p_stSector = fn_p_stFollowedSector())
        fn_vDisplaySectorAndNeighbours(p_stSector, p_stFrame);
    fn_vDisplayAnims3D(p_stFrame);
    // The scene's movable objects come first; the flying parts after them
    // were drawn with the sectors.
    const int32_t lScene = g_lNbMovableObjects - g_lNbFlyingParts;
    // With 10 movable objects of which 3 are flying parts, the first 7 are passed on.
    if (g_p_stMovableObjects && lScene > 0) fn_vDisplayNearMovableObjects(g_p_stMovableObjects, lScene, p_stFrame);
}

void fn_vDrawSceneCars(void* p_vFrame)
{
    const tdstCameraFrame* p_stFrame = fn_p_stFrame(p_vFrame);
    if (!p_stFrame) return;
    if (!fn_bReplayingWholeRace() && fn_lHudRaceOverlayState() != 1) fn_vDisplaySkids(p_stFrame);
    fn_vDisplayCars(p_stFrame);
    fn_vDisplayCarNitroEffects();
    fn_vDisplayParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_SMOKE], p_stFrame);
    fn_vDisplayHalos(p_stFrame);
    for (int32_t i : {E_PARTICLES_SPARKS, E_PARTICLES_EMITTERS, E_PARTICLES_WEATHER})
        fn_vDisplayParticleSystem(g_a_p_stParticleSystems[i], p_stFrame);
}
