// race/ai/sectors.h — the opponent driver's geometric tools: the vision
// cone that sorts the nearby cars by where they are seen, the steering
// toward a point in a car's frame, and the steering sectors (angle
// intervals the traffic and road rules weight or remove before one
// steering angle is chosen). Angles are 16.16 radians, negative left.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;
struct tdstCarDynamics;

// Cone flags.
constexpr uint8_t k_ucConeAhead = 1;
constexpr uint8_t k_ucConeLeft = 2;
constexpr uint8_t k_ucConeRight = 4;
constexpr uint8_t k_ucConeBehind = 8;
constexpr uint8_t k_ucConeMiddle = 0x10;
constexpr uint8_t k_ucConeNear = 0x20;

struct tdstConeEntry {
    tdstJoueur* p_stPlayer;             // null ends the list
    uint32_t ulFlags;
    int32_t lDistance;
    tdstVector3D stDirection;           // unit, toward the other car
    int32_t lForward;
    int32_t lLateral;                   // positive to the left
};
constexpr int32_t k_lMaxConeEntries = 21;
extern tdstConeEntry g_a_stConeEntries[k_lMaxConeEntries + 1];

struct tdstSteerSector {
    int32_t lLow, lHigh;
    int32_t lWeight;                    // 16.16: 1.0 neutral
};
constexpr int32_t k_lMaxSteerSectors = 50;
extern tdstSteerSector g_a_stSteerSectors[k_lMaxSteerSectors];
extern int32_t g_lNbSteerSectors;

// The cars P sees, from its neighbour mask and distances; sets the
// behind distance of the cars P is right behind.
void Determine_Cone_Visibilite(tdstJoueur* p_stPlayer);

// Steering toward T from a frame (position, forward and lateral axes),
// within +-lLimit; bReverse steers as when backing up.
int32_t fn_lSteerTowardPoint(const tdstVector3D& stTarget, const tdstVector3D& stPosition, const tdstVector3D& stAxisX,
                             const tdstVector3D& stAxisY, int32_t lLimit, bool bReverse);

enum eSectorOperation { SECTOR_REMOVE, SECTOR_WEIGHT };

// One sector over the steering window; with bSpeedLimit the car's steering
// limit is first narrowed by its speed.
void fn_vResetSteerSectors(tdstCarDynamics* p_stDynamics, bool bSpeedLimit);
int32_t fn_lCountWeightedSectors();
// The operation over exactly [lLow, lHigh], splitting sectors at the bounds.
// A split beyond 50 sectors is refused: the operation then stops there.
void fn_vApplyToSectors(int32_t lLow, int32_t lHigh, eSectorOperation eOperation, int32_t lArgument);
void fn_vRemoveSectors(int32_t a, int32_t b);
// Weights by 2^lShift; a shift below -16 removes.
void fn_vWeightSectors(int32_t a, int32_t b, int32_t lShift);
void fn_vMergeSectors();
// The steering angle: the middle of the best sector, or lPreferred (with a
// near-full brake in *p_lCommand when every sector is penalised).
int32_t fn_lChooseSteer(tdstJoueur* p_stPlayer, int32_t* p_lCommand, int32_t lPreferred);

// Kept, not called by the race.
// A copy of sector i inserted after it (false when the list is full).
bool fn_bInsertSectorCopy(int32_t i);
// Steering toward the look-ahead point through the circle that fits the
// three points around it (the same clamping).
int32_t fn_lSteerAlongCurve(const tdstVector3D& stBefore, const tdstVector3D& stTarget, const tdstVector3D& stAfter,
                            const tdstVector3D& stPosition, const tdstVector3D& stAxisX, const tdstVector3D& stAxisY,
                            int32_t lLimit);
