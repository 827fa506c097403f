// world/world.cpp — the world library's init and close.
#include "world.h"
#include "ambience.h"
#include "anitex.h"
#include "camera.h"
#include "enginedll.h"
#include "lighting.h"
#include "texset.h"
#include "tvcamera.h"
#include "world_internal.h"

// Puts the world library's state back to its start by freeing the renderer library and then
// running each part's own clear. fn_vCloseWorld runs the same sequence, so new state needs its
// clear added only here. The skid and texture clears also free memory and null their pointers, so
// a repeated run finds nothing left to free.
void fn_vInitWorld()
{
    fn_vFree3DEngineDll();
    fn_vClearRenderChoice();
    fn_vClearGraphicsOptions();
    fn_vClearSectors();
    fn_vClearObjectDisplay();
    fn_vClearSectorDrawing();
    fn_vClearTextureSets();
    fn_vClearAnimatedTextures();
    fn_vClearAnimatedTextureSources();
    fn_vClearAnimatedObjects();
    fn_vClearSectorAnims();
    fn_vResetTVCameraSets();
    g_a_stCameraModes.clear();
    g_lCameraModeIndex = 0;
    g_lNightSwitch = 0;
    g_lVertexLightSet = 0;
    g_stLightDirection = {};
    fn_vClearCameraRecords();
    fn_vClearViewports();
    fn_vClearAmbience();
    fn_vClearScene();
    fn_vClearSkids();
    fn_vClearParticleSystems();
    fn_vClearHalos();
}

void fn_vCloseWorld()
{
    fn_vInitWorld();
}
