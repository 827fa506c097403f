// race/car/car.h — the car simulation's records the world reads and writes: the
// player objects, the cars with their contact records and display frames,
// the damage blocks, and the crash burst's shards.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "cardamage.h"
#include "objdisplay.h"
#include "object3d.h"
#include "vector3d.h"
#include "dynamics/cardynamics.h"
#include "routes.h"

#include <cstdint>

struct tdst3DCar;
struct tdstSector;
struct tdstCarCatalogueEntry;
struct tdstPilot;
struct tdstCar;

// The car library's per-car state (race/car/behaviour/carbhv.h).
struct tdstCarBehaviour;

struct tdstJoueur;
struct tdstGCDPlayer;

// tdstJoueur::ulFlags
constexpr uint32_t k_ulParticipantGhost = 0x08;
// The participant's car lays no skid marks, smoke or dust. The surface
// effects honour it; no race set-up of the game sets it.
constexpr uint32_t k_ulParticipantNoEffects = 0x20;

// tdstJoueur::ulDriveFlags
constexpr uint32_t k_ulDriveHuman = 0x001;           // written whole by the driver set-ups
constexpr uint32_t k_ulDriveReverseWanted = 0x002;
constexpr uint32_t k_ulDriveAutopilot = 0x020;
constexpr uint32_t k_ulDriveBackward = 0x200;        // steering sign flips

// tdstJoueur::lDriverKind
constexpr int32_t k_lDriverKindLocal = 0;
constexpr int32_t k_lDriverKindOther = 2;

// The step of a car out of the simulation.
void fn_vEmptyPhysicsStep(tdstJoueur* p_stPlayer, int32_t lStep);
// The participant's no-effects bit (k_ulParticipantNoEffects).
inline bool fn_bParticipantNoEffects(const tdstJoueur* p_stPlayer)
{
    return p_stPlayer && (p_stPlayer->ulFlags & k_ulParticipantNoEffects);
}

// Ghost racers are drawn (the race set-up turns it on).
extern bool g_bShowGhostCar;
