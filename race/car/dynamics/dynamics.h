// race/car/dynamics/dynamics.h — one physics step of a car: wheel frames, brakes,
// aerodynamics, grip and tyre forces, body integration, suspension sub-steps,
// ground contacts, wheel spin, landing and upside-down recovery; and the
// car's world transform and wheel display derived from it.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "car.h"

#include <cstdint>

// Step: lStep is the length of this car's step, 16.16 seconds.
void fn_vStepCarDynamics(tdstJoueur* p_stPlayer, int32_t lStep);
// Over lStep in equal sub-steps of at most 1/60 s.
void fn_vIntegrateSuspension(tdstJoueur* p_stPlayer, tdstVector3D a_stSuspForce[4], int32_t lStep);

// Ground contact.
void fn_vFindWheelContacts(tdstCar* p_stCar, int32_t lStep);
void fn_vComputeWheelPositions(tdstCarDynamics* p_stDyn);
bool fn_bBodyContactNeeded(const tdstCarDynamics* p_stDyn);

// Suspension, brakes, aerodynamics, wheel spin.
void fn_vComputeSuspensionForces(tdstJoueur* p_stPlayer, tdstVector3D a_stOut[4]);
void fn_vApplyTravelLimits(tdstCarDynamics* p_stDyn);
void fn_vComputeBrakeTorques(tdstJoueur* p_stPlayer, int32_t a_lOut[4], int32_t lSteering, uint32_t ulActions);
void fn_vComputeAeroForces(tdstCar* p_stCar, tdstVector3D& stForce, tdstVector3D& stTorque);
void fn_vUpdateWheelSpin(tdstCarDynamics* p_stDyn, const int32_t a_lWheelTorque[4], const int32_t a_lBrakeTorque[4],
                         const tdstVector3D a_stGrip[4], const tdstVector3D& stVelocityChange, int32_t lStep);

// Tyres.
void fn_vComputeWheelFrames(tdstJoueur* p_stPlayer);
void fn_vComputeGripLimitForces(tdstCarDynamics* p_stDyn, tdstVector3D a_stOut[5], int32_t lStep);
void fn_vAddWheelTorqueForces(tdstCarDynamics* p_stDyn, tdstVector3D a_stForce[5], const int32_t a_lTorque[4],
                              int32_t lCount);
void fn_vComputeTyreForces(tdstCar* p_stCar, tdstVector3D a_stForce[5], const tdstVector3D a_stNormal[5],
                           const int32_t a_lBrake[4]);
int32_t fn_lWheelSlipRatio(const tdstCarDynamics* p_stDyn, const tdstWheelDynamics* p_stWheel);
int32_t fn_lTyreWearGrip(const tdstWheelDynamics* p_stWheel);
void fn_vUpdateTyreWear(tdstWheelDynamics* a_stWheels, int32_t lStep);

// World transform and wheel display.
void fn_vUpdateCarWorldTransform(tdstCar* p_stCar);
void fn_vComputeBodyDisplayTilt(tdstCar* p_stCar);
void fn_vComputeWheelDisplayMatrices(tdstCarDynamics* p_stDyn, tdstCar* p_stCar);
void fn_vUpdateDrivenWheelSpin(tdstCarDynamics* p_stDyn, int32_t lSpare, int32_t lStep);
int32_t fn_lWheelHalfWidth(const tdstCar* p_stCar, int32_t lWheel);

// Reset on track.
void fn_vCheckCarUpsideDown(tdstCar* p_stCar, int32_t lStep);
void fn_vReplaceCarOnTrack(tdstCar* p_stCar);

// Body integration.
void fn_vIntegrateCarBody(tdstJoueur* p_stPlayer, const tdstVector3D& stForce, const tdstVector3D& stTorque,
                          const tdstVector3D a_stContactForce[5], uint32_t ulActions, int32_t bLocalHuman,
                          int32_t lStep);
int32_t fn_vBuildHeadingFrame(tdstCarDynamics* p_stDyn, tdstVector3D& stForward, tdstVector3D& stSide,
                              tdstVector3D& stUp);
void fn_vBuildBodyFromAngles(tdstCarDynamics* p_stDyn, const tdstVector3D& stForward, const tdstVector3D& stSide,
                             const tdstVector3D& stUp, int32_t lStep);
void fn_vComputeBodyAngles(tdstCarDynamics* p_stDyn);
void fn_vExtractEulerAngles(const tdstVector3D& stForward, const tdstVector3D& stSide, int32_t& lHeading,
                            int32_t& lRoll, int32_t& lPitch);
void fn_vOrthonormalizeHeadingFrame(tdstCarDynamics* p_stDyn);

// The car of a dynamics record and the participant of a car.
tdstCar* fn_p_stCarOfDynamics(tdstCarDynamics* p_stDyn);
tdstJoueur* fn_p_stPlayerOfCar(const tdstCar* p_stCar);
