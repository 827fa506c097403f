// race/rbhv/movstep.h — one physics step of a moving scene object: gravity,
// its ground and wall contacts, the collision forces of the step, and rest
// once it is slow and well supported.
#pragma once

struct tdstObject3D;

// Steps the object over the physics sub-step (g_lFrameDelta); clears its
// activity byte when it comes to rest.
void fn_vStepMovableObject(tdstObject3D* p_stObject);
