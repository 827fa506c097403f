// race/collision/penetration.h — penetrations and impacts: contacts the ground
// cannot simply seat (a wheel on too steep a face, the body contact, body
// points scraping walls, and the collisions' contacts) are kept as the
// deepest penetration per contact; the next step turns them into impact
// forces and pushes the body out. Also the wheels' impact damage and the
// watched car's impact sounds.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstCar;
struct tdstCarDynamics;
struct tdstCarDamage;
struct tdstJoueur;
struct tdstSectorList;
struct tdstWheelDynamics;
struct tdst3DCar;

// Impact factors of the contacts recorded here.
constexpr int32_t k_lSteepWheelFactor = 0x8000;   // 0.5
constexpr int32_t k_lBodyGroundFactor = 20000;    // 0.305
constexpr int32_t k_lBodyWallFactor = 75366;      // 1.15

// Sound-state bits of the car's behaviour.
constexpr uint8_t k_ucHeavyImpactSound = 0x20;
constexpr uint8_t k_ucLightImpactSound = 0x40;

// Keeps the deepest: a contact already holding a penetration at least as
// deep is left alone.
void fn_vRecordPenetration(tdstWheelDynamics* p_stContact, int32_t lDepth, const tdstVector3D& stNormal,
                           int32_t lFactor);
// Moves the body and the five anchors out by the sum of the penetrations.
void fn_vApplyPenetrationCorrection(tdstCarDynamics* p_stDynamics);
// The rotational part of a contact's inverse mass over one step of lStep.
int32_t fn_lContactInverseMass(const tdstCarDynamics* p_stDynamics, const tdstWheelDynamics* p_stContact,
                               int32_t lStep);
// Impact forces over a step of lStep on the penetrating contacts (shared
// between them), the wheels' impact damage, force feedback and the watched
// car's impact sounds. The force sum is not changed.
void fn_vComputeContactImpulses(tdstJoueur* p_stPlayer, tdstVector3D* p_stForceSum, int32_t lStep);
// A wheel's impact: its own zone and the body zone beside it, each while the
// part is below its threshold.
void fn_vTriggerWheelImpactDamage(int32_t lSpeed, int32_t lContact, const tdstWheelDynamics* p_stContact,
                                  const tdstCarDynamics* p_stDynamics, const tdstCarDamage* p_stDamage,
                                  const tdst3DCar* p_stModel, tdstJoueur* p_stPlayer, int32_t lStep);
// The body's four low corners (and the roof point) against the collidable
// faces of the listed sectors in a step of lStep; returns the number of
// tests that hit.
int32_t fn_vCollideBodyWithFaces(tdstCar* p_stCar, const tdstSectorList* p_stSectors, int32_t bIncludeRoof,
                                 int32_t lStep);
