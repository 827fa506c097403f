// race/collision/collision_internal.h — what the collision modules share among
// themselves: the walk over a mesh's collidable faces near a point.
#pragma once
#include "geometry.h"
#include "object3d.h"
#include "vector3d.h"

#include <algorithm>
#include <cstdint>

// Calls fn(stFace, p_stQuad, a_stVertices) for each collidable face of the
// object (flag bit 31), four-sided faces first (p_stQuad null for a
// triangle), whose vertex indices are valid and which lies within lMargin of
// the point in plan view. Stops at the first call answering true and says
// so.
template <class tdFn>
bool fn_bForEachCollidableFaceNear(const tdstObject3D& stObject, const tdstVector3D& stPoint, int32_t lMargin, tdFn&& fn)
{
    const tdstVertex3D* a_stV = stObject.p_stVertices;
    if (!a_stV) return false;
    const uint16_t uwNbV = uint16_t(std::max<int16_t>(stObject.wNbVertices, 0));
    const int32_t lQuads = stObject.p_stQuads ? stObject.wNbQuads : 0;
    const int32_t lTris = stObject.p_stTriangles ? stObject.wNbTriangles : 0;
    for (int32_t f = 0; f < lQuads + lTris; ++f) {
        const bool bQuad = f < lQuads;
        const tdstQuadrilatere* p_stQuad = bQuad ? &stObject.p_stQuads[f] : nullptr;
        const tdstTriangle* p_stTri = bQuad ? nullptr : &stObject.p_stTriangles[f - lQuads];
        const uint32_t ulFlags = bQuad ? p_stQuad->ulFlags : p_stTri->ulFlags;
        if (!(ulFlags & k_ulFaceCollision)) continue;
        const uint16_t* p_uw = bQuad ? p_stQuad->a_uwVertex : p_stTri->a_uwVertex;
        const int iCorners = bQuad ? 4 : 3;
        bool bIndicesOk = true;
        for (int i = 0; i < iCorners; ++i) bIndicesOk = bIndicesOk && p_uw[i] < uwNbV;
        if (!bIndicesOk) continue;
        const tdstVector3D& stNormal = bQuad ? p_stQuad->stNormal : p_stTri->stNormal;
        const uint32_t ul01 = uint32_t(p_uw[0]) | uint32_t(p_uw[1]) << 16;
        const uint32_t ul23 = uint32_t(p_uw[2]) | uint32_t(bQuad ? p_uw[3] : 0) << 16;
        const bool bNear = bQuad ? fn_bPointNearQuadXY(lMargin, stPoint, ul01, ul23, a_stV)
                                 : fn_bPointNearTriangleXY(lMargin, stPoint, ul01, ul23, a_stV);
        if (!bNear) continue;
        const tdstGroundFace stFace{const_cast<tdstVector3D*>(&stNormal), ulFlags, p_uw, nullptr};
        if (fn(stFace, p_stQuad, a_stV)) return true;
    }
    return false;
}
