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

// The participants' control kinds at the start, their start control values
// (16 and -10.0) before each settling step and a racer's stored damage put
// back: not built yet; nothing changes.
void fn_vSetStartControls(tdstJoueur* p_stPlayer);
void fn_vApplyStoredDamage(int32_t lRacer);


