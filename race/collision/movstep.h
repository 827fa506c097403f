// race/collision/movstep.h — one physics step of a moving scene object: gravity,
// its ground and wall contacts, the collision forces of the step, and rest
// once it is slow and well supported.
#pragma once
#include <cstdint>

struct tdstObject3D;

// Steps the object over the physics sub-step lStep (16.16 seconds); clears
// its activity byte when it comes to rest.
void fn_vStepMovableObject(tdstObject3D* p_stObject, int32_t lStep);
