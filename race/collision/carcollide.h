// race/collision/carcollide.h — cars against cars: the broad phase marking near
// pairs, and the collision pass of a physics sub-step resolving each pair
// part by part (level and slow), as rectangles (level and fast) or as boxes
// (tilted), before the cars meet the scene objects.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstCar;
struct tdstJoueur;
struct tdstObject3D;

constexpr int32_t k_lMaxPartContacts = 30;
constexpr int32_t k_lNeighbourReach = 7414552;   // 113.137, Manhattan
constexpr int32_t k_lPairReach = 7 * 65536;

// One contact of a part of car A with a part of car B, in A's frame.
struct tdstPartContact {
    int32_t x, y;
    int32_t dx, dy;
    uint32_t ulZoneA;
    uint32_t ulCodeB;
};
// The same in the world: the point and A's displacement.
struct tdstCarPairContact {
    tdstVector3D stPoint;
    tdstVector3D stDisplacement;
    uint32_t ulZoneA;
    uint32_t ulZoneB;
};

// The return-to-start cheat: a hit on a car's side zones puts it back on its
// start position.
extern uint8_t g_bHitReturnsToStart;

void fn_vUpdateCarNeighbours();
void fn_vClearCarNeighbourMasks();
// The collision pass of a physics step of lStep (16.16 seconds).
void fn_vCollideCars(int32_t lStep);
// The impact speed of the pair (0 when nothing happened).
int32_t fn_lCollideCarPair(tdstJoueur* p_stA, tdstJoueur* p_stB, int32_t lStep);
int16_t fn_sCollectPartContacts(tdstCar* p_stA, tdstCar* p_stB, tdstCarPairContact* a_stContacts);
void fn_vCollideCarPartWithCar(tdstCar* p_stB, const tdstObject3D* p_stPartA, int32_t c, int32_t s, int32_t lPartX,
                               int32_t lPartY, const tdstMatrix3D& T, const tdstVector3D& stOffset, int32_t& lCount,
                               tdstPartContact* a_stContacts, uint32_t ulZoneA);
void fn_vPartContactsToWorld(const tdstPartContact* a_stContacts, tdstCarPairContact* a_stOut, int32_t lCount,
                             const tdstCar* p_stA);
uint8_t fn_ucWheelOfZone(uint32_t ulZone);
