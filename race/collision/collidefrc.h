// race/collision/collidefrc.h — side contacts: where a collidable four-sided face
// cuts the car's horizontal plane inside its footprint, the wheel of that
// quarter records a contact the next step pushes the car out of.
#pragma once
#include "object3d.h"
#include "vector3d.h"

#include <cstdint>

struct tdstCar;
struct tdstWheelDynamics;

constexpr int32_t k_lSideContactFactor = 75366;   // 1.15

// The side contacts of the face (in the object's vertex array) against the
// car's box footprint; returns how many were recorded.
int32_t fn_lCollideCarWithFace(const Prisme& stBox, tdstCar* p_stCar, const tdstQuadrilatere& stFace,
                               const tdstObject3D& stObject);
// Appends to a_stOut (room for lCount points) where the closed polygon's
// edges cross the plane n.p = offset, raising lOutCount; 1 when it is then
// positive.
int32_t fn_bPolygonPlaneCrossings(const tdstVector3D* a_stPoints, int32_t lCount, const tdstVector3D& stNormal,
                                  int32_t lOffset, tdstVector3D* a_stOut, int32_t& lOutCount);
// Keeps the deepest side contact of a wheel. The depth must be positive and
// the direction a unit vector; anything else is refused.
void fn_vRecordSideContact(tdstWheelDynamics* p_stWheel, int32_t lDeplacement, const tdstVector3D& p3dDirection,
                           int32_t lFactor);
