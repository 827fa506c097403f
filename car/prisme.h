// car/prisme.h — the box of an object or a car that every collision test
// works on, built once from the object's vertices.
#pragma once
#include <cstdint>

#include "object3d.h"   // the record Prisme, which the sector visibility reads too

// Builds the object's box from its vertices unless it has one already; out
// of memory is the fatal error MEMORY/ALLOC "Prisme".
void fn_vCreatePrisme(tdstObject3D* p_stObject);

struct tdstCar;
// The car's box from its contact records and its model's parts, in the
// car's own axes; stored in the car.
void fn_vCreateCarPrisme(tdstCar* p_stCar);
