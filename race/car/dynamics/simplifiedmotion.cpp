// race/car/dynamics/simplifiedmotion.cpp — the simplified simulation's motion
// helpers (see the header).
#include "simplifiedmotion.h"

#include "car.h"
#include "dynmath.h"
#include "frametime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Computes forces, heading, route height and predicted poses for a car from a few fields of its
// dynamics. The weight feeds the rolling term, which joins the drag in the longitudinal force; the
// yaw step hands the car's axes to the general frame rotation. Fixed-point inputs are widened to
// double or 64 bits, then brought back to 16.16.
int32_t fn_lSimplifiedWeight(const tdstCarDynamics& D) { return dyn::Mul(D.lMass, k_lGravity); }

// The v |v| product keeps the sign of v, so drag opposes reversing too: with coefficients adding
// up to 0.5, v = 10 gives -50 and v = -10 gives +50. Clamping comes before the cast, as converting
// an out-of-range double is undefined.
int32_t fn_lSimplifiedDragForce(const tdstCarDynamics& D)
{
    const double v = D.lSpeed / 65536.0;
    const double f = -double(D.fDragCoef + D.fWingDragCoef) * v * std::fabs(v);
    return int32_t(std::clamp(f * 65536.0, double(INT32_MIN), double(INT32_MAX)));
}

int32_t fn_lSimplifiedLongitudinalForce(const tdstCarDynamics& D, int32_t lRollingCoefficient)
{
    int64_t llRolling = dyn::Mul(fn_lSimplifiedWeight(D), lRollingCoefficient);
    // Rolling resistance follows the sign of the speed and vanishes at rest, so it cannot push a
    // standing car.
    if (D.lSpeed < 0) llRolling = -llRolling;
    else if (D.lSpeed == 0) llRolling = 0;
    return int32_t(std::clamp<int64_t>(int64_t(fn_lSimplifiedDragForce(D)) - llRolling, INT32_MIN, INT32_MAX));
}

void fn_vSimplifiedYawStep(tdstCarDynamics* p_stDynamics, int32_t lCurve, int32_t lStep)
{
    if (!p_stDynamics || lCurve == 0 || std::abs(int64_t(lCurve)) >= k_lNoTurnCurve) return;
    tdstCarDynamics& D = *p_stDynamics;
    // Zero curve was refused above, as it divides here. Speed 10.0 over curve 0.5 gives 20.0
    // rad/s; a step of 655 (about 0.01 s) then turns 13100, about 0.2 rad.
    int64_t llRate = (int64_t(D.lSpeed) << 16) / lCurve;   // rad/s, 16.16
    const int32_t lSpeed = std::abs(D.lSpeed);
    // At speed 3.0 only half the rate is applied, which fades the turn out towards standstill.
    if (lSpeed < k_lFullYawSpeed) llRate = llRate * lSpeed / k_lFullYawSpeed;
    const int32_t lAngle = int32_t(std::clamp<int64_t>((llRate * lStep) >> 16, INT32_MIN, INT32_MAX));
    tdstMatrix3D M = {{D.stAxisX, D.stAxisY, D.stAxisZ}};
    fn_vRotateFrameAboutAxis(M, {0, 0, 65536}, lAngle);
    D.stAxisX = M.a_stRow[0], D.stAxisY = M.a_stRow[1], D.stAxisZ = M.a_stRow[2];
}

int32_t fn_lRouteHeightUnder(const tdstRouteCursor& stCursor, const tdstVector3D& C)
{
    if (!stCursor.p_stPoint) return C.z;
    // The step is made on a copy, so the caller's cursor stays put.
    tdstRouteCursor stNext = stCursor;
    fn_vStepRouteCursor(&stNext);
    const tdstVector3D& P = stCursor.p_stPoint->stPosition;
    const tdstVector3D& Q = stNext.p_stPoint ? stNext.p_stPoint->stPosition : P;
    const double dx = double(Q.x) - P.x, dy = double(Q.y) - P.y;
    const double dLength2 = dx * dx + dy * dy;
    if (dLength2 <= 0) return P.z;
    // Projects the position on the segment in x-y only. From height 1.0 at x = 0 to 3.0 at x = 10,
    // a car at x = 2.5 has t = 0.25 and gets 1.5; one behind the start gets 1.0.
    const double t = std::clamp(((double(C.x) - P.x) * dx + (double(C.y) - P.y) * dy) / dLength2, 0.0, 1.0);
    return P.z + int32_t(std::trunc(t * (double(Q.z) - P.z)));
}

// Applies Rodrigues' rotation formula to each row, which needs a unit axis. Axis and row are
// copied to doubles before any write, so the axis may even be a row of the frame.
void fn_vRotateFrameAboutAxis(tdstMatrix3D& M, const tdstVector3D& stAxis, int32_t lAngle)
{
    const double a = lAngle / 65536.0, c = std::cos(a), s = std::sin(a);
    const double k[3] = {stAxis.x / 65536.0, stAxis.y / 65536.0, stAxis.z / 65536.0};
    for (tdstVector3D& r : M.a_stRow) {
        const double v[3] = {r.x / 65536.0, r.y / 65536.0, r.z / 65536.0};
        const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
        const double x[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
        for (int i = 0; i < 3; ++i) r[i] = int32_t(std::lround((v[i] * c + x[i] * s + k[i] * kv * (1 - c)) * 65536.0));
    }
}

int32_t fn_lPredictCarPoses(tdstJoueur* p_stPlayer, int32_t lSteps, int32_t lStep, tdstPredictedPose* a_stRing,
                            int32_t lRing)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar || !p_stPlayer->pfnPhysicsStep || !a_stRing || lRing <= 0) return 0;
    tdstCar& stCar = *p_stPlayer->p_stCar;
    const tdstCarDynamics stSaved = stCar.stDynamics;
    for (int32_t i = 0; i < lSteps; ++i) {
        p_stPlayer->pfnPhysicsStep(p_stPlayer, lStep);
        const tdstCarDynamics& D = stCar.stDynamics;
        // Later steps overwrite the oldest poses: 10 steps in a ring of 4 leave steps 8, 9, 6, 7
        // in entries 0 to 3, so the oldest is at 10 % 4 = 2.
        a_stRing[i % lRing] = {D.stPosition, D.stAxisX, D.stAxisY, D.stAxisZ};
    }
    stCar.stDynamics = stSaved;
    return std::min(lSteps, lRing);
}
