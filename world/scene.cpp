// world/scene.cpp — the race scene's shared flag and distance test.
#include "scene.h"
#include "world_internal.h"

int32_t g_bSecondViewDrawing = 0;

void fn_vClearScene()
{
    g_bSecondViewDrawing = 0;
}

bool fn_bMovableObjectNear(const tdstVector3D& stEye, const tdstVector3D& stPosition)
{
    int64_t xSum = 0;
    for (int i = 0; i < 3; ++i) {
        const int64_t xD = int64_t(stPosition[i]) - stEye[i];
        xSum += (xD * xD) >> 16;
    }
    return xSum < k_xMovableDrawDistanceSquared;
}
