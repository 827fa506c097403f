// race/collision/damagezone.h — which parts of a car a collision touched (an
// 18-bit zone mask: bits 0-13 body zones, 14-17 the wheels) and the hits it
// hands to those parts' damage records.
#pragma once
#include "boxoverlap.h"
#include "vector3d.h"

#include <cstdint>

struct tdstCar;
struct tdstJoueur;

constexpr uint32_t k_ulZoneWheel0 = 0x4000;   // wheel k: k_ulZoneWheel0 << k
constexpr uint32_t k_ulZoneMask = 0x3FFFF;

// Collision kinds and the scaling of the impact speed.
constexpr int32_t k_lHitWheel = 0;      // x 2
constexpr int32_t k_lHitMovable = 1;    // / 4
constexpr int32_t k_lHitCar = 2;        // x 2
constexpr int32_t k_lHitAnim = 3;       // unchanged
constexpr int32_t k_lMinDamageSpeed = 0xA0000;   // 10.0: slower hits damage nothing

struct tdst3DCar;
struct tdstObject3D;

// The level count of a damage part's variant in the model's damage table
// (parts 0-13 the body entries, 14-17 the wheel entries); 0 without one.
int32_t fn_lPartLevelCount(const tdst3DCar* p_stModel, int32_t lPart, int32_t lVariant);
// A body part is on the car up to its level count, a wheel below it (a wheel
// that flew off holds the count itself).
bool fn_bPartOnCar(const tdstCar& stCar, int32_t lPart);
// The model part object a damage part shows (its first display value).
const tdstObject3D* fn_p_stPartObject(const tdstCar& stCar, int32_t lPart);

// The menus' spark option byte (bit 0: collision sparks on): one serves
// the local human racers, the other every other car. Before the menus give
// their settings, sparks are on.
uint8_t fn_ucSparkOption(bool bLocalHuman);

// The damage part a zone bit reaches, -1 for none (0x40, no bit, several).
int32_t fn_lDamagePartOfZone(uint32_t ulZone);

// Zones whose plan-view part boxes, widened by the margins, hold the world
// point.
uint32_t fn_ulPointZones(const tdstCar* p_stCar, const tdstVector3D& stPoint, int32_t lMarginX, int32_t lMarginY);
// The zones of every point of the set.
uint32_t fn_ulContactZones(const tdstCar* p_stCar, const tdstContactSet& stSet);
// One collision's damage: the speed scaled by the kind; every zone of the
// mask takes the whole of it once it reaches 10.0. lStep: the step the
// collision happens in (the sparks it throws).
void fn_vApplyZoneDamage(tdstJoueur* p_stPlayer, uint32_t ulZones, int32_t lSpeed, int32_t lKind, int32_t lStep);
// A hit on one zone, unless the car is driven from another machine.
void fn_vHitZone(uint32_t ulZone, int32_t lHit, tdstJoueur* p_stPlayer);
// The hit added to the zone's damage part.
void fn_vAddPartHit(uint32_t ulZone, int32_t lHit, tdstJoueur* p_stPlayer);
