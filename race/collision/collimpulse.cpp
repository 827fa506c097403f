// race/collision/collimpulse.cpp — collision impulses and the forces they leave.
#include "collimpulse.h"

#include "car.h"
#include "eventactions.h"
#include "object3d.h"
#include "frametime.h"

namespace {

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
// Saturates instead of truncating, so an oversized 64-bit result keeps its sign when narrowed.
int32_t fn_lClamp(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// The reduced mass mA mB / (mA + mB) on the raw values, shifted down by 9.
int64_t fn_xReducedMassFactor(int32_t lMassA, int32_t lMassB)
{
    const int64_t xSum = int64_t(lMassA) + lMassB;
    // Two zero masses would divide by zero; the factor 0 makes the impulse vanish instead.
    if (xSum == 0) return 0;
    // Two masses of 65536000 raw give 32768000, then 64000 after the shift. The product is taken
    // in 64 bits because it far exceeds 32.
    return ((int64_t(lMassA) * lMassB) / xSum) >> 9;
}

// The step over which an impulse acts, as the divisor of the force.
int64_t fn_xStepDivisor(int32_t lStep) { return int64_t(lStep) * 256; }

} // namespace

int32_t fn_lContactImpulse(const tdstVector3D& stVelocityA, int32_t lMassA, const tdstVector3D& stVelocityB,
                           int32_t lMassB, const tdstContactSet& stSet, int32_t& lClosing, int32_t lStep)
{
    // A's velocity relative to B, projected on the separation direction. A positive value counts
    // as closing, so swapping A and B without reversing the direction flips the test.
    const int32_t v = fn_lDotProduct(fn_stSub(stVelocityA, stVelocityB), stSet.stSeparation);
    const int64_t xDivisor = fn_xStepDivisor(lStep);
    // A zero step is treated like a separating pair, which also keeps the division below from
    // failing.
    if (v < 0 || xDivisor == 0) {
        lClosing = 0;
        return 0;
    }
    lClosing = v;
    // With a closing speed of 131072 (2.0), a mass factor of 64000 and a step of 655, the divisor
    // is 167680 and the impulse 50027. The factor's shift by 9 and the divisor's 256 together
    // scale the result down by 131072, so neither can change alone.
    return fn_lClamp(int64_t(v) * fn_xReducedMassFactor(lMassA, lMassB) / xDivisor);
}

void fn_vRelativeVelocityImpulse(int32_t vx, int32_t vy, int32_t vz, int32_t lMassA, int32_t lMassB,
                                 tdstVector3D& stOut, int32_t lStep)
{
    const int64_t xDivisor = fn_xStepDivisor(lStep);
    // The factor is raised to 16.16 before dividing, or small ratios would truncate to 0: 64000
    // over a step of 655 gives 25013, about 0.38. There is no closing test here, so the vector is
    // scaled whichever way it points.
    const int32_t lFactor = xDivisor == 0 ? 0 : fn_lClamp((fn_xReducedMassFactor(lMassA, lMassB) << 16) / xDivisor);
    fn_vScaleVectorTo(lFactor, {vx, vy, vz}, stOut);
}

void fn_vApplyObjectContactForce(tdstObject3D* p_stObject, const tdstContactSet& stSet, int32_t lMagnitude)
{
    if (!p_stObject) return;
    tdstVector3D F;
    fn_vScaleVectorTo(lMagnitude, stSet.stSeparation, F);
    p_stObject->stForceSum = fn_stAdd(p_stObject->stForceSum, F);
    tdstVector3D stTorque;
    // The lever arm runs from the object's position to point 0 of the set; the set's other points
    // play no part. Unlike on a car, the moment is added unscaled.
    fn_vCrossProduct(fn_stSub(stSet.a_stPoint[0], p_stObject->stPosition), F, stTorque);
    p_stObject->stTorqueSum = fn_stAdd(p_stObject->stTorqueSum, stTorque);
    // Half the magnitude is worn off, so a hit of 1000 costs 500 points. This comes before the
    // test below, so the hit that takes the points under 0 already runs the chain.
    p_stObject->lHitPoints = fn_lWrapSub(p_stObject->lHitPoints, lMagnitude / 2);
    if (p_stObject->lHitPoints < 0 && p_stObject->p_stEventChain) {
        // The chain runs for the object that broke: it is the context's
        // source, nothing else is set.
        tdstEventContext stContext{};
        stContext.p_vSource = p_stObject;
        fn_vRunEventChain(p_stObject->p_stEventChain, &stContext);
    }
}

namespace {

// Null when there is no player or no car, which the callers take as nothing to push. The pointer
// leads into the car itself, so writes through it change the car's accumulators.
tdstCarDynamics* fn_p_stDynamics(tdstJoueur* p_stPlayer)
{
    return p_stPlayer && p_stPlayer->p_stCar ? &p_stPlayer->p_stCar->stDynamics : nullptr;
}

// The moment of F at the point about the centre of gravity.
tdstVector3D fn_stMoment(const tdstCarDynamics& D, const tdstVector3D& stPoint, const tdstVector3D& F)
{
    tdstVector3D stTorque;
    fn_vCrossProduct(fn_stSub(stPoint, D.stPosition), F, stTorque);
    return stTorque;
}

// Only the turn about the car's own up axis, scaled down by lShift.
void fn_vAddYawTorque(tdstCarDynamics& D, const tdstVector3D& stTorque, int lShift)
{
    tdstVector3D stYaw;
    // Projects the torque on the up axis and rebuilds a vector along it, which drops the parts
    // that would roll or pitch the car. With a shift of 1, a turn of 3.0 about the axis adds 1.5.
    fn_vScaleVectorTo(fn_lDotProduct(stTorque, D.stAxisZ) >> lShift, D.stAxisZ, stYaw);
    D.stExternalTorque = fn_stAdd(D.stExternalTorque, stYaw);
}

} // namespace

void fn_vApplyCarContactForce(tdstJoueur* p_stPlayer, const tdstContactSet& stSet, int32_t lMagnitude)
{
    tdstCarDynamics* p_stD = fn_p_stDynamics(p_stPlayer);
    if (!p_stD) return;
    tdstVector3D F;
    fn_vScaleVectorTo(lMagnitude, stSet.stSeparation, F);
    p_stD->stExternalForce = fn_stAdd(p_stD->stExternalForce, F);
    tdstVector3D stTorque = fn_stMoment(*p_stD, stSet.a_stPoint[0], F);
    // 0x4000 is 0.25 in 16.16. All three axes are kept here, so this contact can also roll and
    // pitch the car, which the yaw variants below can't do.
    fn_vScaleVector(stTorque, 0x4000);
    p_stD->stExternalTorque = fn_stAdd(p_stD->stExternalTorque, stTorque);
}

void fn_vApplyCarContactForceYaw(tdstJoueur* p_stPlayer, const tdstContactSet& stSet, int32_t lMagnitude,
                                 tdstVector3D& stForce)
{
    // Written before the car is looked up, so the caller gets the force even when there is no car
    // to apply it to.
    fn_vScaleVectorTo(lMagnitude, stSet.stSeparation, stForce);
    tdstCarDynamics* p_stD = fn_p_stDynamics(p_stPlayer);
    if (!p_stD) return;
    p_stD->stExternalForce = fn_stAdd(p_stD->stExternalForce, stForce);
    fn_vAddYawTorque(*p_stD, fn_stMoment(*p_stD, stSet.a_stPoint[0], stForce), 1);
}

void fn_vApplyCarForceAtPoint(tdstJoueur* p_stPlayer, const tdstVector3D& stForce, const tdstVector3D& stPoint)
{
    tdstCarDynamics* p_stD = fn_p_stDynamics(p_stPlayer);
    if (!p_stD) return;
    p_stD->stExternalForce = fn_stAdd(p_stD->stExternalForce, stForce);
    fn_vAddYawTorque(*p_stD, fn_stMoment(*p_stD, stPoint, stForce), 1);
}

void fn_vApplyCarForceYaw(tdstJoueur* p_stPlayer, int32_t lMagnitude, const tdstVector3D& stDirection,
                          const tdstVector3D& stPoint)
{
    tdstCarDynamics* p_stD = fn_p_stDynamics(p_stPlayer);
    if (!p_stD) return;
    tdstVector3D F;
    fn_vScaleVectorTo(lMagnitude, stDirection, F);
    p_stD->stExternalForce = fn_stAdd(p_stD->stExternalForce, F);
    // Shift 0 keeps the whole turn, twice what the other two yaw variants add for the same force
    // and point.
    fn_vAddYawTorque(*p_stD, fn_stMoment(*p_stD, stPoint, F), 0);
}
