// core/standins/dynamics/stub_dynamics.h — the car dynamics' entry points
// the start grid calls, until the dynamics step is built. Stand-ins that do
// the least their callers need.
#pragma once
#include <cstdint>

// What is built already, where the race set-up finds it.
#include "aidriver.h"     // fn_vGiveCarToAI
#include "carbhv.h"       // the library frame, participants, dynamics reset
#include "carcollide.h"   // neighbours and car-car collisions
#include "dynamics.h"     // wheel positions, transform, upside-down check
#include "simchoice.h"    // the choice of full or simplified simulation

struct tdstCarDynamics;

struct tdstCar;
struct tdstJoueur;

// The wheels' ground faces found from the car's sector index.
void fn_vFindWheelGroundFaces(tdstCar* p_stCar, int32_t lSector);
// The participants' control kinds at the start, their start control values
// (16 and -10.0) before each settling step, every car's damage reset and a
// racer's stored damage put back: the participant set-up and the damage
// model are not built; nothing changes.
void fn_vSetStartControls(tdstJoueur* p_stPlayer);
void fn_vResetCarDamage();
void fn_vApplyStoredDamage(int32_t lRacer);


