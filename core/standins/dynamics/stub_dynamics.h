// core/standins/dynamics/stub_dynamics.h — the car dynamics' entry points
// the start grid calls, until the dynamics step is built. Stand-ins that do
// the least their callers need.
#pragma once
#include <cstdint>

// What is built already, where the race set-up finds it.
#include "aidriver.h"     // fn_vGiveCarToAI
#include "carbhv.h"       // the library frame, participants, dynamics reset
#include "carcollide.h"   // neighbours and car-car collisions

struct tdstCarDynamics;
// Every contact's world position from the body's position, axes and the
// contact's body coordinates.
void fn_vComputeWheelPositions(tdstCarDynamics* p_stDynamics);

struct tdstCar;
struct tdstJoueur;

// How many participants run the simplified simulation (the choice's count).
extern int32_t g_lNbSimplifiedCars;
// The choice of full or simplified simulation: every car stays on the full
// simulation until the choice is built.
void fn_vSelectFullSimulationCars(int32_t lRequested);
void fn_vCheckCarUpsideDown(tdstCar* p_stCar);
// The car drawn where its dynamics stand (no lean by the accelerations yet).
void fn_vUpdateCarWorldTransform(tdstCar* p_stCar);
void fn_vComputeWheelDisplayMatrices(tdstCarDynamics* p_stDynamics, tdstCar* p_stCar);
void fn_vFindWheelGroundFaces(tdstCar* p_stCar, int32_t lSector);
// The participants' control kinds at the start, their start control values
// (16 and -10.0) before each settling step, every car's damage reset and a
// racer's stored damage put back: the participant set-up and the damage
// model are not built; nothing changes.
void fn_vSetStartControls(tdstJoueur* p_stPlayer);
void fn_vResetCarDamage();
void fn_vApplyStoredDamage(int32_t lRacer);

// The car handed to the computer driver and back to its human (the
// opponents' driving is not built): nothing changes hands.

