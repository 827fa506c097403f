// race/car/prisme.h — the box of an object or a car that every collision test
// works on, built once from the object's vertices.
#pragma once
#include <cstdint>

#include "object3d.h"   // the record Prisme, which the sector visibility reads too

// Builds the object's box from its vertices unless it has one already; out
// of memory is the fatal error MEMORY/ALLOC "Prisme".
void fn_vCreatePrisme(tdstObject3D* p_stObject);

struct tdstCar;
// The box of the car's model (every part, the wheels seated at the car's
// wheel anchors), in the car's own axes; built once per model and kept in
// the model's box slot. Each part gets its own box too.
void fn_vCreateCarPrisme(tdstCar* p_stCar);
