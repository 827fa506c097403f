// world/animsector.h — sectors that move (bridges, lifts, turning signs): a
// list of keys, each a translation and a rotation about one axis over a
// duration, played in order; the move carries the sector's geometry, halos,
// emission points, the animated objects standing on it and, when asked, the
// cars on it. The start state is saved and restored around a race.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstSector;
struct tdstAnim3D;

constexpr int32_t k_lMaxSectorAnimKeys = 100;
constexpr int32_t k_lSectorAnimObjects = 10;
constexpr int32_t k_lSectorAnimSaveSize = 1024;

// Key flags: the profile in bits 0-1, the axis in bits 2-4.
constexpr uint32_t k_ulKeyProfileMask = 3;
constexpr uint32_t k_ulKeyLinear = 0, k_ulKeyAccelerating = 1, k_ulKeyDecelerating = 2;
constexpr uint32_t k_ulKeyAxisMask = 7u << 2;
constexpr uint32_t k_ulKeyAxisX = 4, k_ulKeyAxisY = 8, k_ulKeyAxisZ = 16;

struct tdstSectorAnimKey {
    int32_t lDx, lDy, lDz, lAngle;               // the whole move (16.16, angle in radians)
    int32_t lMovedDx, lMovedDy, lMovedDz, lMovedAngle;
    uint32_t ulFlags;
    int32_t lDuration, lElapsed;                 // 16.16 s
};

struct tdstAnimatedSector {
    tdstSectorAnimKey a_stKey[k_lMaxSectorAnimKeys];
    int32_t lRunning;
    int32_t lNbKeys;
    int32_t lCurrentKey;
    int32_t lCarriesCars;
    int32_t lMovesGeometry;
    int32_t lLoop;
    tdstAnim3D* a_p_stAnims[k_lSectorAnimObjects];
};

// 0 x axis, 1 y axis, 2 z axis, from a key's flags.
int32_t fn_lKeyAxis(uint32_t ulFlags);
// p rotated about the axis through the pivot by the angle (table sine and
// cosine, every term a 16.16 product).
tdstVector3D fn_stRotateAboutAxis(const tdstVector3D& stPoint, const tdstVector3D& stPivot, int32_t lAxis,
                                  int32_t lAngle);

// The cars the game lets a moving sector carry: views into its participant
// records. Wheel sectors are sector indices (-1 none); heading is 16.16
// radians about z.
struct tdstCarriedCar {
    tdstVector3D* p_stBody;
    tdstVector3D* a_p_stWheelAnchor[5];
    int32_t a_lWheelSector[5];
    int32_t* p_lHeading;
};
// Fills at most lMax views, returns how many.
using tdfn_lCarriedCars = int32_t (*)(tdstCarriedCar* a_stCars, int32_t lMax);
void fn_vSetCarriedCarSource(tdfn_lCarriedCars pfnSource);

// Applies one step of the current key's axis to the sector.
void fn_vMoveAnimatedSector(tdstSector* p_stSector, int32_t lDx, int32_t lDy, int32_t lDz, int32_t lAngle);
// Steps every running animated sector by the frame time.
void fn_vUpdateSectorAnims(int32_t lFrameDelta);
// The start state of every animated sector; refused with a trace (nothing
// saved) when it needs more than 1024 saved positions.
void fn_vSaveSectorAnims();
// Puts the saved state back and every block on its first key.
void fn_vRestoreSectorAnims();
