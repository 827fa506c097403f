// world/sectordraw.h — the scene drawn sector by sector around the followed
// car: one sector, a sector with its neighbours, the background sectors, the
// car parts flying after a crash and the near movable objects; and whether a
// car or a point can be seen through the sector and its neighbours.
#pragma once
#include "objdisplay.h"
#include "sector.h"

#include <cstdint>

// Visibility by sectors: inside the sector's box, or inside the first
// neighbour whose box holds the point and whose object lies ahead of the eye.
// A sector index outside the sectors sees nothing.
bool fn_bIsPointInSectorOrNeighbour(int32_t lSector, const tdstVector3D& stPoint, const tdstCameraFrame* p_stFrame);
bool fn_bIsCarInSectorOrNeighbour(int32_t lSector, const tdstVector3D& stCarPosition,
                                  const tdstCameraFrame* p_stFrame);
// The same, but a holding neighbour behind the eye lets the next one decide.
bool fn_bIsPointVisibleFromSector(const tdstSector* p_stSector, const tdstVector3D& stPoint,
                                  const tdstCameraFrame* p_stFrame);

void fn_vDisplaySector(const tdstSector* p_stSector, const tdstCameraFrame* p_stFrame);
// The neighbours (within the visibility range while the adaptive range is
// on), the sector, then the flying parts.
void fn_vDisplaySectorAndNeighbours(const tdstSector* p_stSector, const tdstCameraFrame* p_stFrame);
// Ground-kind background sectors lit with the given colour as their first
// light colour, the others with the light colours as they stand.
void fn_vDisplayBackgroundSectors(const tdstSector* p_stSector, const tdstCameraFrame* p_stFrame, int32_t lRed,
                                  int32_t lGreen, int32_t lBlue);
// Follows the adaptive visibility range switch of the frame pacing.
void fn_vSetAdaptiveSectorRange(bool bOn);

// What the flying parts need of the race: the parts (the last entries of the
// movable objects), the reference car (first human racer) and the car camera
// 0 follows, and whether this view is the main one, the only view that
// removes the parts it cannot see.
struct tdstFlyingPartsView {
    bool bDamageOn;
    tdstObject3D* a_stParts;
    int32_t lCount;
    const tdstSector* p_stReferenceSector;     // the reference car's ground sector
    tdstVector3D stReferencePosition;
    tdstVector3D stReferenceAhead;             // its first orientation row
    bool bFollowsReference;                    // camera 0 follows the reference car
    const tdstSector* p_stFollowedSector;      // the followed car's ground sector
    bool bMainView;
    void (*pfnRemove)(tdstObject3D* p_stPart);
};
using tdfn_bFlyingPartsView = bool (*)(tdstFlyingPartsView* p_stView);
void fn_vSetFlyingPartsSource(tdfn_bFlyingPartsView pfnSource);
void fn_vDisplayFlyingParts(const tdstCameraFrame* p_stFrame);

// Movable objects are drawn within 175.0 of the eye: the three 16.16
// squares summed in 64 bits, below 2007040000.
constexpr int64_t k_llMovableDrawDistance2 = 2007040000;
bool fn_bWithinMovableDrawDistance(const tdstVector3D& stPosition, const tdstVector3D& stEye);
// Each object, in array order, within that distance, drawn with flags 1.
void fn_vDisplayNearMovableObjects(tdstObject3D* a_stObjects, int32_t lCount, const tdstCameraFrame* p_stFrame);
