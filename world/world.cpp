// world/world.cpp — the world library's init and close.
#include "world.h"
#include "enginedll.h"
#include "world_internal.h"

void fn_vInitWorld()
{
    fn_vFree3DEngineDll();
    fn_vClearRenderChoice();
    fn_vClearGraphicsOptions();
    fn_vClearSectors();
}

void fn_vCloseWorld()
{
    fn_vInitWorld();
}
