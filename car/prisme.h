// car/prisme.h — the box of an object or a car that every collision test
// works on, built once from the object's vertices.
#pragma once
#include <cstdint>

struct tdstObject3D;

// Half sizes, radius (length of the half sizes) and centre, 16.16, in the
// owner's own coordinates.
struct Prisme {
    int32_t lHalfX, lHalfY, lHalfZ;
    int32_t lRadius;
    int32_t lCentreX, lCentreY, lCentreZ;
};

// Builds the object's box from its vertices unless it has one already; out
// of memory is the fatal error MEMORY/ALLOC "Prisme".
void fn_vCreatePrisme(tdstObject3D* p_stObject);
