// race/collision/movstep.cpp — the step of a knocked decor object or flying car
// part. Contact forces are whole units (a 16.16 mass times a 16.16
// acceleration shifted down by 32 bits); gravity is 10 units/s^2.
#include "movstep.h"

#include "movable.h"
#include "object3d.h"
#include "frametime.h"

#include <cstdint>

namespace {

constexpr int32_t k_lGravity = 10;                 // units/s^2, whole
constexpr int32_t k_lSlowSpeed = FIX_ONE / 2;      // below: the object stops sliding

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
tdstVector3D fn_stScaled(const tdstVector3D& v, int32_t lFactor)
{
    tdstVector3D out;
    fn_vScaleVectorTo(lFactor, v, out);
    return out;
}
tdstVector3D fn_stColumn(const tdstMatrix3D& M, int j) { return {M.at(0, j), M.at(1, j), M.at(2, j)}; }
int32_t fn_lClamp(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// A ground or wall face's contribution to one contact point.
struct tdstFaceSums {
    int32_t lCount = 0;
    tdstVector3D stCorrection = {0, 0, 0};
};
void fn_vTouchFace(const tdstObject3D& stObject, tdstMovableContact& stContact, const tdstObjectFaceContact& stFace,
                   uint32_t ulFlag, int32_t lDt, tdstFaceSums& stSums)
{
    const tdstVector3D& n = *stFace.p_stNormal;
    // Signed distance along the normal, negative behind the face. With radius 0.25 and d = -0.5
    // the correction below is 0.75, which lifts the point back to one radius in front of the face.
    const int32_t d = fn_lDotProduct(fn_stSub(stContact.stWorld, stFace.stPoint), n);
    if (d >= stContact.lRadius) return;
    stContact.ulFlags |= ulFlag;
    ++stSums.lCount;
    stSums.stCorrection = fn_stAdd(stSums.stCorrection, fn_stScaled(n, fn_lWrapSub(stContact.lRadius, d)));
    const int32_t vn = fn_lDotProduct(stObject.stVelocity, n);
    if (vn < 0 && lDt > 0) {
        // 1.5 x the approach speed over the step, times the point's mass:
        // a whole-unit force.
        const int64_t xAccel = (int64_t(-int64_t(vn)) * 3 / 2 * 65536) / lDt;
        // Example: approaching at 2.0 with a step of 1/64 s (1024) gives an acceleration of 192.0,
        // and a mass share of 10.0 makes that a force of 1920.
        const int32_t lForce = fn_lClamp((xAccel * stContact.lMassShare) >> 32);
        stContact.stForce = fn_stAdd(stContact.stForce, fn_stScaled(n, lForce));
    }
}

} // namespace

// Gathers gravity and face forces per contact point, corrects the position, then updates velocity
// before position and spin before orientation, so each move uses this step's forces. Friction,
// spin damping and rest come last and only for an object touching the ground.
void fn_vStepMovableObject(tdstObject3D* p_stObject, int32_t lDt)
{
    if (!p_stObject) return;
    tdstObject3D& stObject = *p_stObject;
    const int32_t M = stObject.a_lMovable[k_iMovableMass];
    const tdstVector3D P0 = stObject.stPosition;
    const int32_t r = stObject.p_stPrisme ? stObject.p_stPrisme->lRadius : 0;

    tdstSectorsAtPoint stList{};
    tdstSector* p_stCurrent = stObject.p_stContacts && stObject.lNbContacts > 0 ? stObject.p_stContacts[0].p_stSector
                                                                                : nullptr;
    fn_lCollectSectorsAtPoint(P0, r, p_stCurrent, stList);
    tdstObjectFaceContact stGround, stWall;
    fn_ucFindObjectGroundAndWall(p_stObject, stList, stGround, stWall);
    // Overwrites the ground the object held, including one lent by fn_vHandOverGround; a null
    // normal means no ground this step.
    stObject.stGroundPoint = stGround.stPoint;
    stObject.p_stGroundNormal = stGround.p_stNormal;

    tdstFaceSums stGroundSums, stWallSums;
    tdstVector3D F = {0, 0, 0}, T = {0, 0, 0};
    for (int32_t i = 0; stObject.p_stContacts && i < stObject.lNbContacts; ++i) {
        tdstMovableContact& stContact = stObject.p_stContacts[i];
        stContact.stForce = {0, 0, 0};
        stContact.ulFlags = 0;
        fn_vTransformPoint(stObject.stOrientation, stObject.stPosition, stContact.stLocal, stContact.stWorld);
        // Gravity enters through the mass shares: a share of 20.0 gives -200. An object without
        // contact points therefore gets none.
        stContact.stForce.z = fn_lClamp(-((int64_t(k_lGravity) * stContact.lMassShare) >> 16));
        if (stGround.p_stNormal) fn_vTouchFace(stObject, stContact, stGround, 1, lDt, stGroundSums);
        if (stWall.p_stNormal) fn_vTouchFace(stObject, stContact, stWall, 2, lDt, stWallSums);
        F = fn_stAdd(F, stContact.stForce);
        tdstVector3D stTorque;
        fn_vCrossProduct(fn_stSub(stContact.stWorld, P0), stContact.stForce, stTorque);
        T = fn_stAdd(T, stTorque);
    }
    // The mean correction is applied, so four points each 0.1 too deep lift the object by 0.1 and
    // not 0.4. The force is divided by the same count, the torque is not.
    if (const int32_t g = stGroundSums.lCount; g > 0) {
        for (int a = 0; a < 3; ++a) {
            stObject.stPosition[a] = fn_lWrapAdd(stObject.stPosition[a], stGroundSums.stCorrection[a] / g);
            F[a] /= g;
        }
    }
    if (const int32_t w = stWallSums.lCount; w > 0)
        for (int a = 0; a < 3; ++a) stObject.stPosition[a] = fn_lWrapAdd(stObject.stPosition[a], stWallSums.stCorrection[a] / w);
    // Added after the division, so the collision forces gathered for this step act in full
    // whatever the number of ground points.
    F = fn_stAdd(F, stObject.stForceSum);
    T = fn_stAdd(T, stObject.stTorqueSum);

    // A massless object is never set moving; should one be, it only drifts.
    if (M != 0)
        for (int a = 0; a < 3; ++a)
            stObject.stVelocity[a] = fn_lWrapAdd(stObject.stVelocity[a], fn_lClamp(int64_t(F[a]) * lDt * 65536 / M));
    for (int a = 0; a < 3; ++a)
        stObject.stPosition[a] = fn_lWrapAdd(stObject.stPosition[a], fn_lFixMul(stObject.stVelocity[a], lDt));

    // Rotation about the body axes (the orientation's columns).
    tdstVector3D a_stAxis[3] = {fn_stColumn(stObject.stOrientation, 0), fn_stColumn(stObject.stOrientation, 1),
                                fn_stColumn(stObject.stOrientation, 2)};
    for (int k = 0; k < 3; ++k) {
        const int32_t I = stObject.a_lMovable[k_iMovableInertiaX + k];
        // An axis without inertia takes no torque, which also avoids a division by zero below.
        if (I == 0) continue;
        const int32_t tau = fn_lDotProduct(T, a_stAxis[k]);
        // The inertia counts in whole units, unlike the 16.16 mass: torque 500, step 1024 and
        // inertia 250 give 2048, a gain of 0.03125 rad/s.
        const int32_t q = fn_lClamp((int64_t(tau) * (64 * int64_t(lDt))) / (64 * int64_t(I)));
        for (int a = 0; a < 3; ++a)
            stObject.stAngularVelocity[a] = fn_lWrapAdd(stObject.stAngularVelocity[a], fn_lFixMul(a_stAxis[k][a], q));
    }
    // First-order turn, v + (w x v) dt. It slightly stretches the axis, so the axes have to be
    // made orthonormal again afterwards.
    const auto fn_stTurned = [&](const tdstVector3D& v) {
        tdstVector3D w;
        fn_vCrossProduct(stObject.stAngularVelocity, v, w);
        fn_vScaleVector(w, lDt);
        return fn_stAdd(v, w);
    };
    tdstVector3D a1 = fn_stTurned(a_stAxis[0]);
    fn_lNormalizeVector(a1);
    const tdstVector3D b1 = fn_stTurned(a_stAxis[1]);
    tdstVector3D c1;
    // Taking c1 from a1 and b1, then bNew from c1 and a1, leaves three perpendicular unit axes; b1
    // needs no normalizing since only its direction counts.
    fn_vCrossProduct(a1, b1, c1);
    fn_lNormalizeVector(c1);
    tdstVector3D bNew;
    fn_vCrossProduct(c1, a1, bNew);
    for (int i = 0; i < 3; ++i) {
        stObject.stOrientation.at(i, 0) = a1[i];
        stObject.stOrientation.at(i, 1) = bNew[i];
        stObject.stOrientation.at(i, 2) = c1[i];
    }
    // Used up here, so a collision force acts in one step only.
    stObject.stForceSum = stObject.stTorqueSum = {0, 0, 0};

    const int32_t g = stGroundSums.lCount;
    if (g == 0) return;
    // Spin decays by 2 dt per step: at 1/64 s a factor of 0.96875 remains.
    fn_vScaleVector(stObject.stAngularVelocity, fn_lWrapSub(FIX_ONE, fn_lWrapShl(lDt, 1)));
    if (fn_lVectorNormFast(stObject.stVelocity) >= k_lSlowSpeed) {
        tdstVector3D stTangent;
        fn_vRemoveAxisComponent(stObject.stVelocity, *stGround.p_stNormal, stTangent);
        // At most the whole sliding speed: a large friction value stops the
        // slide within the step instead of throwing the object back harder.
        const int64_t xFactor = ((int64_t(stObject.a_lMovable[k_iMovableFriction]) << 10) * lDt) >> 16;
        // Example: friction 2048 with step 1024 gives 32768, so half the sliding velocity goes.
        const int32_t lFactor = int32_t(xFactor < 0 ? 0 : xFactor > FIX_ONE ? FIX_ONE : xFactor);
        stObject.stVelocity = fn_stSub(stObject.stVelocity, fn_stScaled(stTangent, lFactor));
    } else {
        stObject.stVelocity = {0, 0, 0};
        // Three touching points, or all of them when the object has fewer, count as support.
        // Otherwise the spin stays, so the object can still tip over.
        if (g >= 3 || g == stObject.lNbContacts) {
            stObject.stAngularVelocity = {0, 0, 0};
            const ptrdiff_t i = g_p_stMovableObjects ? p_stObject - g_p_stMovableObjects : -1;
            // fn_vCollideCarsWithMovables then skips the object until a new hit sets its byte
            // again. The index is checked against both the object count and the byte table.
            if (i >= 0 && i < g_lNbMovableObjects && i < k_lMovableActiveBytes) g_a_bMovableActive[i] = 0;
        }
    }
}

