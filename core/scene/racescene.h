// core/scene/racescene.h — the three draw callbacks of a race view. The race
// frame hands them to the renderer's Affichage3D with the working camera's
// frame as their value; the renderer calls background, sectors, then cars.
#pragma once
#include "render_interface.h"

struct tdstSector;

// The background sectors of the followed car's sector, in the background
// light; those of the ground kind keep the normal light.
void fn_vDrawSceneBackground(void* p_vFrame);
// The followed car's sector with its neighbours and the flying parts, the
// animated objects and the movable objects within 175.0 of the eye.
void fn_vDrawSceneSectors(void* p_vFrame);
// Skid marks, the cars with their reflections, nitro effects, smoke, halos,
// then sparks, emitters and weather.
void fn_vDrawSceneCars(void* p_vFrame);

// The sector of the car the working camera follows; null when its index is
// outside the track's sectors.
const tdstSector* fn_p_stFollowedSector();
