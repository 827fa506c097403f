// race/car/dynamics/dynamics_internal.h — the sums of the dynamics step, for the
// step itself and its tests.
#pragma once
#include "dynamics.h"

struct tdstCarDriveState;

// What the step reads of the car library's working record (the car being
// computed): the behaviour's action bits, brake command and nitro flags, its
// drive state, and the drive share of wheel k and the post-boost drag.
// Nothing (0, null) while no car is being computed.
uint32_t fn_ulStepActions();
// A participant whose control player has a force-feedback device.
bool fn_bHasForceFeedback(const tdstJoueur* p_stPlayer);
int32_t fn_lStepBrake();
uint32_t fn_ulStepNitroFlags();
const tdstCarDriveState* fn_p_stStepDriveState();
int32_t fn_lStepWheelDrive(int32_t k);
int32_t fn_lStepPostBoostDrag();

// Mean of the wheels' positive contact counters >> 2 (0..16).
int32_t fn_lContactFade(const tdstCarDynamics& D);
// Normal reaction plus n/16 of the grip force (all of it at 16 and for the
// body contact).
void fn_vFadeContactForces(int32_t n, const tdstVector3D a_stNormal[5], const tdstVector3D a_stGrip[5],
                           tdstVector3D a_stOut[5]);
// The body's weight for this step: full on the ground and after 2 s of
// flight, scaled by the forward speed before; updates lAirTime.
double fn_dStepWeight(tdstCarDynamics& D, int32_t n, int32_t lStep);
void fn_vSlopeHold(const tdstCarDynamics& D, tdstVector3D a_stGrip[5], uint32_t ulActions);
void fn_vSmoothAcceleration(tdstCarDynamics& D, tdstVector3D Q, uint32_t ulActions, int32_t lStep);
void fn_vUpdateContactCounters(tdstCarDynamics& D);

// The grip word of a contact's ground kind (0 without one), a tenth of it
// while the roads are slippery.
int32_t fn_lSurfaceGrip(const tdstWheelDynamics& W);
// The damage level of wheel k's part (0 without a damage block).
int32_t fn_lWheelDamageLevel(const tdstCar* p_stCar, int32_t k);
