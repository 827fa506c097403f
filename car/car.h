// car/car.h — the car simulation's records the world reads and writes: the
// player objects, the cars with their contact records and display frames,
// the damage blocks, and the crash burst's shards.
#pragma once
#include "cardamage.h"
#include "objdisplay.h"
#include "object3d.h"
#include "vector3d.h"
#include "dynamics/cardynamics.h"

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

extern tdstCarDamage g_a_stCarDamage[k_lMaxCars];   // owned by car.cpp

// A wheel's display frame: matrix, then offset in the body's axes.
struct tdstWheelFrame {
    tdstMatrix3D stMatrix;
    tdstVector3D stOffset;
};

// The car of a participant. The display and the cameras read the physical
// state through these (filled by fn_vUpdateCarWorldTransform from stDynamics):
// stPosition the drawing point stWorldPosition, stOrientation the body axes
// as rows (stAxisX, stAxisY, stAxisZ), stVelocity and lHeading the body's,
// lSector the dynamics' lSectorIndex; a_lDisplayMatrix is the body's drawing
// matrix and a_stWheelDisplay the wheels'.
struct tdstCar {
    tdst3DCar* p_st3DCar;
    tdstCarDynamics stDynamics;
    tdstCarDamage* p_stDamage;
    tdstModelInstance* p_stInstance;
    int32_t lDetailLevel;               // 0 in-car, 1 full, 2 reduced, 3 lowest
    int32_t lRollFactor, lPitchFactor, lHeightFactor;   // display lean, from the car library
    tdstMatrix3D a_lDisplayMatrix;      // world matrix leaned by the accelerations
    tdstMatrix3D a_lWorldMatrix;        // row-major, the body axes as columns
    tdstVector3D stWorldPosition;       // drawing position
    tdstVector3D stGravityCentreOffset; // added back to the wheel positions for drawing
    tdstWheelFrame a_stWheelDisplay[k_lWheels];
    tdstMatrix3D stGroundMatrix;        // simplified simulation; third column: the ground normal
    tdstVector3D stGroundContact;       // simplified simulation's ground point
    int32_t lCarIndex;
    int32_t lModelKind;                 // model data of the nitro exhaust
    tdstSector* p_stGroundSector;       // the ground under the car (simplified simulation, light)
    int32_t lGroundFace;                // k_lGroundFaceQuad set for a quad
    int32_t bGroundPlaced;
    uint8_t ucDrawn;
    uint8_t bSearchAllSectors;          // the next contact search looks at every sector
    tdstVertexColor stLightColour;      // 0..1023 a channel

    const tdstCarCatalogueEntry* p_stCatalogueEntry;   // the model's entry: its folder
    int32_t a_lSetupWords[2];           // cleared by the display set-up
    char szTextureSet[32];
    Prisme stPrisme;
    tdstVector3D stPosition;
    int32_t lHeading;
    tdstMatrix3D stOrientation;         // rows: forward, second, up
    tdstVector3D stVelocity;
    int32_t lSteeringDivisor;           // 16.16
    tdstVector3D stHeadOffset;
    int32_t lSector;                    // index of the sector the car is in
    tdstSector* p_stPhysicsGroundSector;
    int32_t lBodyLift;                  // 16.16, scales the up row when parts are placed
    uint8_t ucVisible;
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
