// world/scene.cpp — the race scene's shared flag.
#include "scene.h"
#include "world_internal.h"

int32_t g_bSecondViewDrawing = 0;

void fn_vClearScene()
{
    g_bSecondViewDrawing = 0;
}
