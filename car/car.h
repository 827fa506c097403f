// car/car.h — the car simulation's records the world reads and writes: the
// player objects, the cars with their contact records and display frames,
// the damage blocks, and the crash burst's shards.
#pragma once
#include "cardamage.h"
#include "objdisplay.h"
#include "object3d.h"
#include "vector3d.h"

#include <cstdint>

struct tdst3DCar;
struct tdstSector;
struct tdstCarCatalogueEntry;
struct tdstPilot;
struct tdstCar;

constexpr int32_t k_lMaxCars = 22;

struct tdstCarBehaviour {
    uint8_t ucStatus;                   // bit 2: the race frame copies lRaceValue
    int32_t lRaceValue;
    int32_t lEndTestValue;              // 16.16
    uint32_t ulDisplayFlags;            // bit 0: brighter light halos
    uint32_t ulInputFlags;              // bit 9: brighter light halos
};

struct tdstJoueur;
using tdfn_vPhysicsStep = void (*)(tdstJoueur* p_stPlayer);

// One per racer, in racer order.
struct tdstJoueur {
    tdstCarBehaviour* p_stBehaviour;
    void* p_tdstGCDPlayer;              // null for computer, remote and ghost racers
    tdstCar* p_stCar;
    tdstPilot* p_stPilot;
    tdfn_vPhysicsStep pfnPhysicsStep;   // fn_vEmptyPhysicsStep: out of the simulation
    uint32_t ulFlags;                   // 8: a ghost
    uint8_t ucState;                    // bit 1: out of the race
    uint32_t ulNeighbourMask;
    uint8_t a_ucEffectFlags[2];
};

// The step of a car out of the simulation.
void fn_vEmptyPhysicsStep(tdstJoueur* p_stPlayer);

// The five contact records of a car: four wheels, then the body.
struct tdstWheelDynamics {
    tdstVector3D stVelocity;
    tdstVector3D stPosition;
    int32_t lSector;
    int32_t lGroundHeight, lBodyHeight; // their difference is the ground height under the car
    tdstObject3D* p_stGroundObject;
    int32_t lGroundFace;
    uint8_t ucGroundContact;
    uint8_t ucQuadFace;
    int32_t lContactCounter;
    tdstVector3D stContactDirection;
    int32_t lImpact;
};
constexpr int32_t k_lCarContacts = 5;

constexpr int32_t k_lWheels = 4;
extern tdstCarDamage g_a_stCarDamage[k_lMaxCars];   // owned by car.cpp

// A wheel's display frame: matrix, then offset in the body's axes.
struct tdstWheelFrame {
    tdstMatrix3D stMatrix;
    tdstVector3D stOffset;
};

struct tdstCar {
    tdst3DCar* p_st3DCar;
    const tdstCarCatalogueEntry* p_stCatalogueEntry;   // the model's entry: its folder
    int32_t lCarIndex;
    int32_t a_lSetupWords[2];           // cleared by the display set-up
    char szTextureSet[32];
    Prisme stPrisme;
    tdstCarDamage* p_stDamage;
    tdstModelInstance* p_stInstance;
    tdstVector3D stPosition;
    int32_t lHeading;
    tdstMatrix3D stOrientation;         // rows: forward, second, up
    tdstVector3D stVelocity;
    int32_t lSteeringDivisor;           // 16.16
    tdstWheelDynamics a_stWheel[k_lCarContacts];
    tdstVector3D stHeadOffset;
    int32_t lSector;                    // index of the sector the car is in
    tdstSector* p_stPhysicsGroundSector;
    tdstMatrix3D stBodyMatrix;
    int32_t lBodyLift;                  // 16.16, scales the up row when parts are placed
    tdstWheelFrame a_stWheelFrame[k_lWheels];
    tdstVector3D stGroundContact;
    tdstMatrix3D stGroundMatrix;        // third column: the ground normal
    tdstSector* p_stGroundSector;       // the ground under the car for its light
    int32_t lGroundFace;                // k_lGroundFaceQuad set for a quad
    tdstVertexColor stLightColour;      // 0..1023 a channel
    uint8_t ucVisible;
    uint8_t ucDetail;                   // 0 in-car, 1 full, 2 reduced, 3 lowest
    uint8_t ucSimulationSwitch;
};

struct tdstCarTable {
    int32_t lCount;
    tdstCar a_stCar[k_lMaxCars];
};
extern tdstCarTable g_a_stCars;               // owned by car.cpp
extern tdstJoueur g_a_stJoueurs[k_lMaxCars];  // owned by car.cpp

// The crash burst: its shard object and whether it is on.
extern tdstObject3D* g_p_stShardObject;
extern uint8_t g_ucShardBurstActive;

// Ghost racers are drawn (the race set-up turns it on).
extern bool g_bShowGhostCar;

// No cars, players, damage or burst; ghosts hidden.
void fn_vClearCarRecords();
