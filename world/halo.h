// world/halo.h — the halos of objects: glowing sprites at fixed places,
// read with the track from SprDay.bin or SprNight.bin.
#pragma once
#include "render_interface.h"

#include <cstdint>
#include <vector>

// An object's halos: positions in object space (16.16) and their sprites.
struct tdstObjectHalos {
    std::vector<tdstVector3D> a_stPositions;
    std::vector<tdstSprite3D> a_stSprites;
};

// The halos of each sector object, by sector.
extern std::vector<tdstObjectHalos> g_a_stSectorHalos;   // owned by halo.cpp

struct tdstObject3D;
// Queues the object's halos for this frame (the car, when one, lends them
// its light option). Nothing yet: the halo drawing comes with the effects.
void fn_vCollectObjectHalos(const tdstObject3D* p_stObject, const tdstMatrix3D* p_stOrientation,
                            const tdstVector3D* p_stPosition, const void* p_vCar);
