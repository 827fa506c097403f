// race/collision/collimpulse.h — what a collision leaves behind: an impulse from
// the closing speed and the two masses, and the forces and moments added to
// a car's or a movable object's accumulators, which their next step
// consumes. Velocities are never changed here.
#pragma once
#include "boxoverlap.h"
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;
struct tdstObject3D;

// The impulse along the set's direction for the closing speed of A against
// B over a step of lStep; 0 (and a closing speed of 0) when they separate.
int32_t fn_lContactImpulse(const tdstVector3D& stVelocityA, int32_t lMassA, const tdstVector3D& stVelocityB,
                           int32_t lMassB, const tdstContactSet& stSet, int32_t& lClosing, int32_t lStep);
// A relative velocity scaled by the same reduced-mass factor.
void fn_vRelativeVelocityImpulse(int32_t vx, int32_t vy, int32_t vz, int32_t lMassA, int32_t lMassB,
                                 tdstVector3D& stOut, int32_t lStep);

// The set's direction times the magnitude at the set's point 0 on a car:
// the force with the full moment (a quarter of the cross product).
void fn_vApplyCarContactForce(tdstJoueur* p_stPlayer, const tdstContactSet& stSet, int32_t lMagnitude);
// The same with only half the turn about the car's up axis; the force also
// goes to stForce.
void fn_vApplyCarContactForceYaw(tdstJoueur* p_stPlayer, const tdstContactSet& stSet, int32_t lMagnitude,
                                 tdstVector3D& stForce);
// A given force at a given point, half the turn about the up axis.
void fn_vApplyCarForceAtPoint(tdstJoueur* p_stPlayer, const tdstVector3D& stForce, const tdstVector3D& stPoint);
// Direction times magnitude at a point, the full turn about the up axis.
// Kept in the library; the game does not call it.
void fn_vApplyCarForceYaw(tdstJoueur* p_stPlayer, int32_t lMagnitude, const tdstVector3D& stDirection,
                          const tdstVector3D& stPoint);
// The force and full moment on a movable object; the hit wears its hit
// points down and, once below 0, every hit runs its event chain.
void fn_vApplyObjectContactForce(tdstObject3D* p_stObject, const tdstContactSet& stSet, int32_t lMagnitude);
