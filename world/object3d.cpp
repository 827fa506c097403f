// world/object3d.cpp — whole-object operations of the mesh record.
#include "object3d.h"

#include <algorithm>
#include <climits>

void fn_vGetObjectBoundingBox(const tdstObject3D* p_stObject, tdstVector3D* p_stMin, tdstVector3D* p_stMax)
{
    tdstVector3D stMin = {INT32_MAX, INT32_MAX, INT32_MAX};
    tdstVector3D stMax = {-INT32_MAX, -INT32_MAX, -INT32_MAX};
    const int32_t lCount = p_stObject && p_stObject->p_stVertices ? p_stObject->wNbVertices : 0;
    if (lCount <= 0) {
        stMin = stMax = {0, 0, 0};
    }
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstVertex3D& v = p_stObject->p_stVertices[i];
        for (int a = 0; a < 3; ++a) {
            stMin[a] = std::min(stMin[a], v[a]);
            stMax[a] = std::max(stMax[a], v[a]);
        }
    }
    if (p_stMin) *p_stMin = stMin;
    if (p_stMax) *p_stMax = stMax;
}
