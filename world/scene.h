// world/scene.h — what the race's draw callbacks share with the race frame:
// the flag of the rear-view mirror view and the draw distance of the
// movable objects.
#pragma once
#include "vector3d.h"

#include <cstdint>

// Set by the race frame around the mirror view's frame call, which must
// not show the followed car; 0 otherwise.
extern int32_t g_bSecondViewDrawing;   // owned by scene.cpp

// 175.0 squared in 16.16.
constexpr int64_t k_xMovableDrawDistanceSquared = 2007040000;
// True when the object lies less than 175.0 from the eye. Each square is a
// 16.16 product and the sum is taken in 64 bits, so far objects never wrap
// round into near ones.
bool fn_bMovableObjectNear(const tdstVector3D& stEye, const tdstVector3D& stPosition);
