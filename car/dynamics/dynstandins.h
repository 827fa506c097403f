// car/dynamics/dynstandins.h — STAND-INS for what the dynamics calls or reads
// of subsystems not built yet: the car library's working record and drive
// state (the inputs of one step), the shapes of the car parameters it reads,
// the reset of the dynamics at set-up, the surface drag, the collisions
// (penetrations, impacts, body corners: none), the surface effects (tyre wear
// only), beacons, grid placement, shortcuts, cameras, sounds (counted) and
// force feedback (none). Each does the least the dynamics needs.
#pragma once
#include "vector3d.h"
#include "carbhv.h"       // the car library: reset, brake drag (its parameter shapes are not read yet)
#include "penetration.h"  // the collisions the step consumes

#include <cstdint>

struct tdstCar;
struct tdstCarDynamics;
struct tdstJoueur;
struct tdstSector;

// The wheel block of the car's tyre parameters: values 1..10 at index n - 1
// (1 wear rate per second, 2..5 the wear-grip curve, 10 the base value);
// four slip-angle curves (1, 2 front then rear below their end angle, 3, 4
// beyond it) of 64 entries with the angle at entry 0 and entries per radian;
// the sines of the end angles of curves 1 and 2; the largest entry of the
// front (1, 3) and rear (2, 4) curves, 16.16.
struct tdstDynTyreStandin {
    int32_t a_lValue[10];
    float a_a_fCurve[4][64];
    float a_fCurveStart[4];
    float a_fCurveScale[4];
    float fEndSine1, fEndSine2;
    int32_t lMaxFront, lMaxRear;
};

// The car parameter values the aerodynamics reads: slipstream factor and
// distance (16.16) and the two ground-effect curves (lift, drag).
struct tdstDynCarSetupStandin {
    int32_t lSlipstreamFactor;
    int32_t lSlipstreamDistance;
    float a_fGroundLift[64];
    float fGroundLiftStart, fGroundLiftScale;
    float a_fGroundDrag[64];
    float fGroundDragStart, fGroundDragScale;
};

// The car library's working record for the car being stepped, with what the
// dynamics reads of its drive state and behaviour.
struct tdstCarStepInputs {
    tdstJoueur* p_stPlayer;
    uint32_t ulActions;                  // 0x10 brake, 0x100 nitro, 0x200 handbrake
    int32_t lBrake;                      // brake command 0..1.0
    int32_t a_lWheelDrive[4];            // drive torque share per wheel
    int32_t lPostBoostDrag;
    uint32_t ulNitroFlags;               // bit 0: first second of a boost
    int32_t lHandbrakeGripFront, lHandbrakeGripRear, lHandbrakeTorque;
};
extern tdstCarStepInputs g_stCarStepInputs;

// Per car: the behaviour's sound-state byte (0x08 airborne), its tyre-sound
// slots and squeal level.
extern uint8_t g_a_ucCarSoundState[22];
extern int32_t g_a_a_lTyreSoundEvent[22][4];
extern int32_t g_a_a_lTyreSoundStop[22][4];
extern uint8_t g_a_ucSquealLevel[22];
// Set by the cheat code; read as 0.1 grip on every surface.
extern bool g_bSlipperyRoads;
// The race-start settling passes: no tyre wear.
extern int32_t g_bRaceSettling;
// Time attack: no wear grip.
extern bool g_bTimeAttack;

// fn_vResetCarDynamics: the car library (carsetup).
// Puts the car at the position facing the direction (horizontal), its body
// 1.0 above it, motion cleared.
void fn_vPlaceCarOnGrid(tdstCar* p_stCar, const tdstVector3D& stPosition, const tdstVector3D& stDirection,
                        int32_t lFlag, int32_t lScale);
void fn_vLeaveShortcut(tdstJoueur* p_stPlayer, int32_t lRoute);
void fn_vPlaceViewCamera(int32_t lViewport);
// The nearest trackside camera of a set made the car's viewers' camera: none.
void fn_vSwitchToNearestTVCamera(int32_t lSet, int32_t lCar);
// Whether the camera selected for the car in a camera set is a trackside one: no.
bool fn_bTracksideCameraSelected(int32_t lSet, int32_t lCar);
void fn_vCheckBeaconCrossings(tdstCar* p_stCar, const tdstVector3D& stFrom, const tdstVector3D& stTo);
// Collisions: rbhv/src (penetration.h).
// The wheel surface effects: only the tyre wear they advance.
void fn_vWheelSurfaceEffects(tdstJoueur* p_stPlayer, const uint8_t* a_bSpinBackward);
// The gap to the car ahead in the vision cone: none.
int32_t fn_lGapToCarAhead(const tdstJoueur* p_stPlayer);
// Sound requests on a car's objects: counted per event (landing 1).
void fn_vRequestCarSound(int32_t lCar, int32_t lEvent);
int32_t fn_lCarSoundRequests(int32_t lEvent);
void fn_vClearCarSoundRequests();
