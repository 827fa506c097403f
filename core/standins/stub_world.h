// core/standins/stub_world.h — what the engine start needs of the 3D world
// before the world is built: the texture sets handed to the renderer.
#pragma once
#include "texset.h"

// Empty texture descriptors: the game core's init and close.
void fn_vClearWorldRecords();
