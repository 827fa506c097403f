// world/sector.h — the track's sectors (g_a_stSectors): each one's geometry
// object, its widened box, the neighbours seen from it and its background
// sectors, and the point location that walks them.
#pragma once
#include "object3d.h"

#include <cstdint>

struct tdstSector;
struct tdstAnimatedSector;

// Sector flags: the kind in bits 0-2, and the bits the world reads.
constexpr uint32_t k_ulSectorKindMask = 7;
constexpr uint32_t k_ulSectorCovered = 1u << 9;
constexpr uint32_t k_ulSectorExcluded = 1u << 10;
constexpr uint32_t k_ulSectorReflective = 1u << 11;
constexpr int32_t NB_MAX_SECTEURS_VISIBLES = 100;

struct tdstSectorLink {
    tdstSector* p_stSector;
    int32_t lIndex;
};

struct tdstSector {
    uint32_t ulFlags;
    tdstObject3D* p_stObject;
    int32_t lNbObjects;
    tdstObject3D* p_stObjects;          // placed decor instances
    tdstVector3D stMin;                 // the vertices' box, z lowered by 2.0
    tdstVector3D stMax;                 // ... and raised by 10.0
    int32_t lNbNeighbours;
    int32_t lNbBackground;
    tdstSectorLink* p_stNeighbours;
    tdstSectorLink* p_stBackground;
    char szName[32];
    tdstAnimatedSector* p_stAnimation;  // null for a static sector
};

extern tdstSector* g_a_stSectors;
extern int32_t g_lNbSectors;

// Strict on every axis: a point on a box face lies in neither sector.
bool fn_bSectorBoxHoldsPoint(const tdstSector* p_stSector, const tdstVector3D& stPoint);
// The first sector, in array order, not excluded and whose box holds the
// point; null when none does.
tdstSector* fn_p_stFindSectorAtPoint(const tdstVector3D& stPoint);
