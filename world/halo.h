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
