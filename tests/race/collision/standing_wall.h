// tests/race/collision/standing_wall.h — the first collidable wall face of the loaded
// track that stands up, and its sector.
#pragma once
#include "geometry.h"
#include "sector.h"

#include <cstdlib>

inline bool fn_bFindStandingWall(const tdstSector*& p_stSector, const tdstQuadrilatere*& p_stWall)
{
    p_stSector = nullptr;
    p_stWall = nullptr;
    for (int32_t s = 0; s < g_lNbSectors; ++s) {
        const tdstObject3D* p_stObject = g_a_stSectors[s].p_stObject;
        for (int32_t q = 0; p_stObject && q < p_stObject->wNbQuads; ++q) {
            const tdstQuadrilatere& stQuad = p_stObject->p_stQuads[q];
            if ((stQuad.ulFlags & k_ulFaceCollision) && std::abs(stQuad.stNormal.z) < 1000) {
                p_stSector = &g_a_stSectors[s];
                p_stWall = &stQuad;
                return true;
            }
        }
    }
    return false;
}
