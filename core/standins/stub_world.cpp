// core/standins/stub_world.cpp — the game core's share of the 3D world's
// records made at the engine start. The 3D world replaces this file.
#include "stub_world.h"

void fn_vClearWorldRecords()
{
    fn_vClearTextureSets();
}
