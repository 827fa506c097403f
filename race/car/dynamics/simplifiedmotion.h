// race/car/dynamics/simplifiedmotion.h — motion helpers of the simplified
// simulation that the game keeps but does not call: longitudinal force
// terms from a car's speed, mass and drag, a yaw step by a curve value, the
// route's height under a car, a frame turned about an axis, and a pose
// predictor that runs a car's physics ahead into a ring.
#pragma once
#include "routes.h"
#include "vector3d.h"

#include <cstdint>

struct tdstCarDynamics;
struct tdstJoueur;

constexpr int32_t k_lGravity = 642908;            // 9.81, 16.16
constexpr int32_t k_lNoTurnCurve = 65530;         // curve values from here on do not turn
constexpr int32_t k_lFullYawSpeed = 6 * 65536;    // below it the yaw shrinks with the speed

// The car's weight (mass x g), newtons 16.16.
int32_t fn_lSimplifiedWeight(const tdstCarDynamics& stDynamics);
// Body and wing drag against the speed: -(drag + wing drag) x v |v|.
int32_t fn_lSimplifiedDragForce(const tdstCarDynamics& stDynamics);
// Rolling resistance (weight x the given coefficient, 16.16) plus drag,
// against the motion.
int32_t fn_lSimplifiedLongitudinalForce(const tdstCarDynamics& stDynamics, int32_t lRollingCoefficient);
// Turns the car's axes about the vertical by speed / curve x dt radians
// (the sign of the curve value gives the side); nothing at |curve| of
// 65530 or more, in proportion below a speed of 6.0.
void fn_vSimplifiedYawStep(tdstCarDynamics* p_stDynamics, int32_t lCurve, int32_t lStep);
// The route's height under a position: interpolated between the cursor's
// point and the next one along their segment (clamped to its ends).
int32_t fn_lRouteHeightUnder(const tdstRouteCursor& stCursor, const tdstVector3D& stPosition);
// The rows of a frame turned about a unit axis by an angle (16.16 rad).
void fn_vRotateFrameAboutAxis(tdstMatrix3D& stFrame, const tdstVector3D& stAxis, int32_t lAngle);
// One pose of a prediction.
struct tdstPredictedPose {
    tdstVector3D stPosition;
    tdstVector3D stAxisX, stAxisY, stAxisZ;
};
// Runs the participant's physics lSteps times of lStep each, the poses
// into a ring of lRing entries (entry i % lRing), then puts the car back
// as it was. The count of poses written (at most lRing).
int32_t fn_lPredictCarPoses(tdstJoueur* p_stPlayer, int32_t lSteps, int32_t lStep, tdstPredictedPose* a_stRing,
                            int32_t lRing);
