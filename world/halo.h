// world/halo.h — the halos of objects: glowing sprites at fixed places, read
// with the track onto the sector objects.
#pragma once
#include "render_interface.h"

struct tdstObject3D;
// Queues the object's halos for this frame (the car, when one, lends them
// its light option). Nothing yet: the halo drawing comes with the effects.
void fn_vCollectObjectHalos(const tdstObject3D* p_stObject, const tdstMatrix3D* p_stOrientation,
                            const tdstVector3D* p_stPosition, const void* p_vCar);
