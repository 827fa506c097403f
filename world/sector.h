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
// The track's sectors from now on, as the geometry loader read them (none:
// null and 0); the array lies in the race's memory.
void fn_vSetSectors(tdstSector* a_stSectors, int32_t lCount);

// The sector of an index (from a car, a camera or the data); null outside
// the array.
tdstSector* fn_p_stGetSector(int32_t lIndex);
// The sector a link names: its pointer, else its index when in range.
tdstSector* fn_p_stLinkedSector(const tdstSectorLink& stLink);
// The neighbour count a walk may use: 0 to 100, 0 without a list.
int32_t fn_lNeighbourCount(const tdstSector* p_stSector);

inline bool fn_bSectorExcluded(const tdstSector* p_stSector) { return p_stSector->ulFlags & k_ulSectorExcluded; }
inline bool fn_bSectorAnimated(const tdstSector* p_stSector) { return p_stSector->p_stAnimation != nullptr; }

// Strict on every axis: a point on a box face lies in neither sector. The
// margin variant widens the box by lMargin on every side.
bool fn_bSectorBoxHoldsPoint(const tdstSector* p_stSector, const tdstVector3D& stPoint);
bool fn_bSectorBoxHoldsPointMargin(const tdstSector* p_stSector, const tdstVector3D& stPoint, int32_t lMargin);

// Point location. A list is a count followed by sector pointers.
constexpr int32_t k_lSectorListSize = NB_MAX_SECTEURS_VISIBLES + 1;
struct tdstSectorList {
    int32_t lCount;
    tdstSector* a_p_stSector[k_lSectorListSize];
};

// The first sector, in array order, not excluded and whose box holds the
// point; null when none does.
tdstSector* fn_p_stFindSectorAtPoint(const tdstVector3D& stPoint);
// Near a known sector: animated neighbours whose box holds the point with a
// 1.0 margin (excluded or not), then the sector itself, then the static
// neighbours not excluded; the count is stored and returned.
int32_t fn_lGetSectorsAtPoint(const tdstVector3D& stPoint, const tdstSector* p_stSector, tdstSectorList* p_stList);
// Over the whole track: the given sector, then in array order every other
// one not excluded whose box holds the point (an animated one only with the
// 1.0 margin and when it neighbours the given sector). At most lCapacity
// entries (and no more than the list holds) are written.
int32_t fn_lGetSectorsAtPointAll(const tdstVector3D& stPoint, const tdstSector* p_stSector, tdstSectorList* p_stList,
                                 int32_t lCapacity);
// The first excluded neighbour, in list order, whose box holds the point.
tdstSector* fn_p_stFindExcludedNeighbourAtPoint(const tdstSector* p_stSector, const tdstVector3D& stPoint);

// Variants nothing calls: the sector or a neighbour holds the point and the
// point lies within the six planes of that sector object's box record (for a
// point and for an object's position); and the sector then its neighbours
// whose boxes widened by lMargin hold the point, five at most.
constexpr int32_t k_lNearSectorListMax = 5;
bool fn_bIsPointInSectorOrNeighbourBox(const tdstSector* p_stSector, const tdstVector3D& stPoint);
bool fn_bIsObjectInSectorOrNeighbourBox(const tdstSector* p_stSector, const tdstObject3D* p_stObject);
int32_t fn_lGetSectorsNearPoint(const tdstVector3D& stPoint, const tdstSector* p_stSector, int32_t lMargin,
                                tdstSectorList* p_stList);

// Ground preparation: bit 28 on the ground faces that lie against a
// collision face of the same object.
void fn_vFlagSectorBorderFaces(tdstSector* p_stSector);
// The route's direction of travel at the route point nearest a point;
// false while no route is loaded. Supplied by the race.
using tdfn_bRouteDirectionAt = bool (*)(const tdstVector3D& stPoint, tdstVector3D* p_stDirection);
// Every ground face linked to the ground face that follows it along the
// route (a quadrilateral index, or a triangle index with bit 15 set); -1 for
// the other faces and where nothing follows.
constexpr int16_t k_wNoNextFace = -1;
constexpr uint16_t k_uwNextTriangle = 0x8000;
void fn_vComputeNextFaces(tdstSector* p_stSector, tdfn_bRouteDirectionAt pfnRouteDirection);

// The centre of the sector object's vertices (without the load widening).
void fn_vGetSectorCentre(const tdstSector* p_stSector, tdstVector3D* p_stCentre);
// The first sector whose name equals szName ignoring case.
tdstSector* fn_p_stFindSectorByName(const char* szName);
// Sectors without ground or collision faces: excluded, no neighbours.
void fn_vExcludeGroundlessSectors(tdstSector* a_stSectors, int32_t lCount);

// Neighbour lists from the geometry (the game reads them from the data):
// sectors whose centres lie closer than the distance in |dx| + |dy|. With
// the rebuild-all switch off only the sectors named szOnlyName are rebuilt.
void fn_vSetVisibleSectorDistance(int32_t lDistance);
int32_t fn_lGetVisibleSectorDistance();
void fn_vSetVisibleSectorRebuild(bool bAll, const char* szOnlyName);
void fn_vBuildVisibleSectorLists(tdstSector* a_stSectors, int32_t lCount);

// The text form of the zone data: per line a sector name, its neighbour
// count and its flags word. The kind follows the name ("sky", "bground",
// "ground", "refsky"), and every face of such a sector gets bit 7. A name
// that matches no sector is traced and skipped. Returns the lines applied.
int32_t fn_lReadZoneText(const char* szText);
// Sector indices by kind: reflected sky, ground, sky, background, then the
// rest, each in array order. Returns the count written.
int32_t fn_lOrderSectorsByKind(const tdstSector* a_stSectors, int32_t lCount, int32_t* a_lOrder);

// Both face orders for drawing on every sector object; the progress step
// (16384 / sector count per sector) goes to pfnProgress when given.
void fn_vSortSectorFaces(void (*pfnProgress)(int32_t lStep) = nullptr);
