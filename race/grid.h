// race/grid.h — the track's start positions.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstStartPosition {
    tdstVector3D stPosition;            // where the car's body is put
    tdstVector3D stDirection;           // only its horizontal part is used
    tdstVector3D stSpare;
};
constexpr int32_t k_lMaxStartPositions = 22;
extern tdstStartPosition g_a_stStartPositions[k_lMaxStartPositions];
extern int32_t g_lNbStartPositions;

// The track's start positions from now on (none: lCount 0).
void fn_vSetStartPositions(const tdstStartPosition* a_stPositions, int32_t lCount);
