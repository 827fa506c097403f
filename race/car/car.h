// race/car/car.h — the car simulation's records the world reads and writes: the
// player objects, the cars with their contact records and display frames,
// the damage blocks, and the crash burst's shards.
#pragma once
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

constexpr int32_t k_lMaxCars = 22;

// The car library's per-car state (race/car/behaviour/carbhv.h).
struct tdstCarBehaviour;

struct tdstJoueur;
struct tdstGCDPlayer;

// The computer driver's state every participant but the local human
// carries: the computer drivers (race/ai) keep it; a remote car's own
// steering reads the main trajectory it returns to after a shortcut.
struct tdstAIDriver {
    int32_t lTimeStep;                  // 16.16 s, this physics step
    int32_t lLateralHoldCount;
    int32_t lHomeRoute;
    int32_t bBranchDecided;
    uint8_t ucAggressiveness;           // levels 1..12
    uint8_t ucRearLevel;
    uint8_t ucReactionLevel;
    uint8_t ucBehaviour;                // bit 0 nitro, bit 1 retaliate, bit 2 coast after a hit
    int32_t a_lCatchUpDistance[6];
    tdstVector3D stPrevRefPos;
    tdstVector3D stTarget;
    tdstVector3D stRecoveryTarget;
    tdstVector3D stRecoveryStart;
    int32_t lRecoveryCount;
    int32_t lShortcutPercent;
    int32_t lWanderDelta;
    int32_t lWanderElapsed;             // 16.16 s
    uint16_t uwWanderBase;
    uint8_t ucWanderState;
    int32_t lNitroSteps;
    int32_t bRecentlyHit;
    int32_t lTargetSteer;
    int32_t bDetour;
    tdstVector3D stDetourPoint;
    int32_t lRecoveryAttempts;
    int32_t lSlowTime;                  // 16.16 s below the still distance in a row, while driving
    int32_t bHeldForTraffic;            // the last driving step braked for the traffic it would cross
    int32_t bTurningRound;              // its target fell behind it; slow until it lies within the steering
    int32_t lHornCounter;
    int32_t bObjectAhead;
    uint32_t ulAIFlags;
    // Working values of the uncalled overtake decision.
    int32_t lOvertakeSpeed;
};

// A participant callback: secondary and pre-step.
using tdfn_vParticipantStep = void (*)(tdstJoueur* p_stPlayer);
// The physics callback, over a step of lStep (16.16 seconds).
using tdfn_vPhysicsStep = void (*)(tdstJoueur* p_stPlayer, int32_t lStep);

// The row of the car library's control tables.
enum CONTROL_MODE : int32_t {
    CONTROL_MODE_LOCAL = 0,             // input through the control player
    CONTROL_MODE_AI = 1,
    CONTROL_MODE_SAMPLES = 2,           // played-back or remote car, from its samples
    CONTROL_MODE_NONE = 3,              // ghost
    CONTROL_MODE_SIMPLIFIED = 4,        // remote car steered by the simplified simulation
};

// tdstJoueur::ulFlags
constexpr uint32_t k_ulParticipantHuman = 0x01;
constexpr uint32_t k_ulParticipantAI = 0x02;
constexpr uint32_t k_ulParticipantRemote = 0x04;     // driven on another machine
constexpr uint32_t k_ulParticipantGhost = 0x08;
constexpr uint32_t k_ulParticipantOutOfSimulation = 0x10;
// The participant's car lays no skid marks, smoke or dust. The surface
// effects honour it; no race set-up of the game sets it.
constexpr uint32_t k_ulParticipantNoEffects = 0x20;

// tdstJoueur::ulDriveFlags
constexpr uint32_t k_ulDriveHuman = 0x001;           // written whole by the driver set-ups
constexpr uint32_t k_ulDriveReverseWanted = 0x002;
constexpr uint32_t k_ulDriveAutopilot = 0x020;
constexpr uint32_t k_ulDriveFinished = 0x100;        // finished or gone: out of collisions and order
constexpr uint32_t k_ulDriveBackward = 0x200;        // steering sign flips

// tdstJoueur::lDriverKind
constexpr int32_t k_lDriverKindLocal = 0;
constexpr int32_t k_lDriverKindOther = 2;

// One per participant, in racer order.
struct tdstJoueur {
    tdstCarBehaviour* p_stCarBehaviour;
    tdstGCDPlayer* p_tdstGCDPlayer;     // the current local racer's only; null for the others
    tdstCar* p_stCar;
    tdstPilot* p_stPilot;
    tdfn_vPhysicsStep pfnPhysicsStep;       // fn_vEmptyPhysicsStep: out of the simulation
    tdfn_vParticipantStep pfnSecondary;     // always does nothing
    tdfn_vParticipantStep pfnPreStep;       // the AI step
    int32_t lSetupClearedWord;
    int32_t a_lRouteWords[5];           // route following and AI
    int32_t lLateralTarget;             // the lateral target offset; the wander ramp's duration
    tdstRoutePoint* p_stLastPassedPoint;
    tdstRouteCursor stRouteCursor;
    tdstRouteCursor stProgressCursor;   // last cursor with a wheel on the ground
    tdstRouteCursor stLookAheadCursor;
    int32_t lRouteIndex;                // 0-19 main trajectories, 20-29 shortcuts
    uint32_t ulActiveActions;           // control actions of the last input step
    uint32_t ulInitialFlags;
    uint32_t ulFlags;                   // k_ulParticipant...
    CONTROL_MODE eControlMode;
    int32_t lUnused1;
    int32_t lDriverKind;                // k_lDriverKind...
    int32_t lHandBackClearedWord;       // cleared when the car is given back to its driver
    int32_t lSetupClearedWord2;
    int32_t lOwnDriverKind;             // restored when the car is given back
    int32_t lUnused2;
    int32_t a_lSetupClearedWords[2];
    int32_t lWrongWay;
    int32_t a_lSetupMinusOne[2];        // -1 at race set-up
    int32_t lSetupOne;                  // 1 at race set-up
    int32_t a_lStartControls[2];        // written before each settling step (16 and -10.0)
    uint32_t ulDriveFlags;              // k_ulDrive...
    uint32_t ulLeftFlags;               // low four bits: the network player left
    uint32_t ulLeftRace;                // 256 once handed over because its network player left
    // Road relation, written by the opponents' driving.
    int32_t lBehindDistance;
    int32_t lRoomLeft;
    int32_t lRoomRight;
    int32_t lLateralOffset;
    int32_t lCrossWidth;
    int32_t lRouteAlignment;
    uint8_t a_ucRoadFlags[4];
    int32_t lLeftSteerLimit;
    int32_t lRightSteerLimit;
    int32_t lLateralTargetSteer;
    int32_t lDamageState;               // 1 and 2 keep the full simulation's choice
    int32_t lLastHitTime;               // race clock of the last hard hit
    int32_t a_lContactWords[3];
    uint32_t uwNetCarId;                // network identity of the racer (16 bits)
    int32_t a_lUnused4[4];
    uint32_t ulNeighbourMask;           // bit j: participant j is near
    int32_t a_lNeighbourDistance[k_lMaxCars];
    int32_t a_lUnused5[4];
    tdstAIDriver* p_stAIDriver;         // null for the local human; kept from race to race
    int32_t lRaceEventTrigger;          // race-event trigger word; negative: off
    uint8_t a_a_ucDamageState[4][4];    // cleared at the race start and by the repair cheat
    // Display side.
    uint8_t ucState;                    // bit 1: out of the race
    uint8_t a_ucEffectFlags[2];
};

// The step of a car out of the simulation.
void fn_vEmptyPhysicsStep(tdstJoueur* p_stPlayer, int32_t lStep);
// The participant's no-effects bit (k_ulParticipantNoEffects).
inline bool fn_bParticipantNoEffects(const tdstJoueur* p_stPlayer)
{
    return p_stPlayer && (p_stPlayer->ulFlags & k_ulParticipantNoEffects);
}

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
    // The race's environment sound: the low five bits of the value pick the
    // event of the environment bank. A zeroed car carries no environment
    // (the flag is read the other way round: set, the sound plays).
    uint8_t ucSoundEnvironmentOn;
    int32_t lSoundEnvironment;
};

struct tdstCarTable {
    int32_t lCount;
    tdstCar a_stCar[k_lMaxCars];
};
extern tdstCarTable g_a_stCars;               // owned by car.cpp
extern tdstJoueur g_a_stJoueurs[k_lMaxCars];  // owned by car.cpp

// Ghost racers are drawn (the race set-up turns it on).
extern bool g_bShowGhostCar;

// No cars, players, damage or burst; ghosts hidden.
void fn_vClearCarRecords();
