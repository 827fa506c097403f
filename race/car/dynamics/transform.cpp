// race/car/dynamics/transform.cpp — what the display draws of a car's physics:
// its world matrix and drawing point, the body leaned by the accelerations,
// each wheel's offset, steering, toe and spin, the launch spin of the driven
// wheels, and a wheel's half width for the skid marks.
#include "dynamics.h"
#include "dynamics_internal.h"
#include "dynconst.h"
#include "dynmath.h"
#include "carsimu.h"
#include "car3d.h"
#include "frametime.h"

#include <algorithm>
#include <cstdlib>

using namespace dyn;

namespace {

const tdstObject3D* fn_p_stPart(const tdstCar* p_stCar, int32_t lIndex)
{
    const tdst3DCar* M = p_stCar->p_st3DCar;
    if (!M || !M->pp_stStructure || lIndex < 0 || lIndex >= M->lNbParts) return nullptr;
    return M->pp_stStructure[lIndex];
}

}   // namespace

// Derives from the dynamics what the display and cameras read. It has to run after the axes and
// anchors are final, as it copies them.
void fn_vUpdateCarWorldTransform(tdstCar* p_stCar)
{
    tdstCarDynamics& D = p_stCar->stDynamics;
    tdstMatrix3D& W = p_stCar->a_lWorldMatrix;
    // The body axes become the columns here, while stOrientation below stores the same axes as
    // rows.
    for (int r = 0; r < 3; ++r) W.a_stRow[r] = {D.stAxisX[r], D.stAxisY[r], D.stAxisZ[r]};
    // The tilt starts from a copy of the world matrix, so the matrix must be filled first.
    fn_vComputeBodyDisplayTilt(p_stCar);
    int32_t d = 0;
    const int32_t lBody = p_stCar->p_stDamage ? p_stCar->p_stDamage->a_stPart[0].a_wObject[0] : 0;
    const tdstWheelDynamics& B = D.a_stWheel[k_lBodyContact];
    if (const tdstObject3D* p_stBody = fn_p_stPart(p_stCar, lBody); p_stBody && p_stBody->p_stPrisme)
        d = p_stBody->p_stPrisme->lHalfZ - p_stBody->p_stPrisme->lCentreZ - B.stAnchorLocal.z - D.lCentreHeight;
    p_stCar->stWorldPosition = Add(Add(B.stAnchorWorld, p_stCar->stGravityCentreOffset), Scale(D.stAxisZ, d));
    // The drawing point again, in body coordinates. The wheel offsets are taken from it, so the
    // gravity centre offset cancels out and wheels and body stay together.
    const tdstVector3D O = Add(Add(B.stAnchorLocal, p_stCar->stGravityCentreOffset), {0, 0, d});
    const int32_t lWheels = std::min(fn_lCarLodWheelCount(p_stCar->p_st3DCar, 1), k_lWheels);
    for (int i = 0; i < lWheels; ++i)
        p_stCar->a_stWheelDisplay[i].stOffset =
            Sub(Add(D.a_stWheel[i].stAnchorLocal, p_stCar->stGravityCentreOffset), O);
    // The display and cameras' copies.
    p_stCar->stPosition = p_stCar->stWorldPosition;
    p_stCar->stOrientation.a_stRow[0] = D.stAxisX;
    p_stCar->stOrientation.a_stRow[1] = D.stAxisY;
    p_stCar->stOrientation.a_stRow[2] = D.stAxisZ;
    p_stCar->stVelocity = D.stVelocity;
    p_stCar->lHeading = D.lHeading;
    p_stCar->lSector = D.lSectorIndex;
}

void fn_vComputeBodyDisplayTilt(tdstCar* p_stCar)
{
    const tdstCarDynamics& D = p_stCar->stDynamics;
    p_stCar->a_lDisplayMatrix = p_stCar->a_lWorldMatrix;
    const int32_t aX = Dot(D.stSmoothedAccel, D.stAxisX), aY = Dot(D.stSmoothedAccel, D.stAxisY);
    // The roll is about 0.002 of the sideways acceleration, held within 5000 either way: 10.0
    // gives -1310.
    int32_t rho = std::clamp(Mul(aY, -131), -5000, 5000);
    int32_t theta = Mul(aX, -131);
    const int32_t L0 = fn_lCarPitchLength0(p_stCar->p_st3DCar), L1 = fn_lCarPitchLength1(p_stCar->p_st3DCar);
    // The vertical room the lower of two wheels leaves. Divided by a length it bounds the pitch
    // angle, with wheels 0 and 2 for a positive pitch and 1 and 3 for a negative one.
    const auto fn_lRoom = [&](int a, int b) {
        const auto fn_lOne = [&](int k) {
            return D.a_stWheel[k].lRadius - D.a_stWheel[k].stAnchorLocal.z - D.lCentreHeight;
        };
        return std::min(fn_lOne(a), fn_lOne(b));
    };
    // A pitch length of 0 leaves the pitch unclamped.
    if (theta > 0 && L0 - L1 != 0)
        theta = std::min(theta, Div(fn_lRoom(0, 2), L0 - L1));
    else if (theta < 0 && L0 + L1 != 0)
        theta = std::max(theta, -Div(fn_lRoom(1, 3), L0 + L1));
    rho = Mul(rho, p_stCar->lRollFactor);
    theta = Mul(theta, p_stCar->lPitchFactor);
    // Roll first, then pitch: rotations do not commute, so swapping the calls changes the picture.
    fn_vRotateMatrixColumnsYZ(p_stCar->a_lDisplayMatrix, rho);
    fn_vRotateMatrixColumnsXZ(p_stCar->a_lDisplayMatrix, theta);
}

void fn_vComputeWheelDisplayMatrices(tdstCarDynamics* p_stDyn, tdstCar* p_stCar)
{
    if (p_stCar->lDetailLevel > 1) return;
    const int32_t n = std::min(fn_lCarLodWheelCount(p_stCar->p_st3DCar, p_stCar->lDetailLevel), k_lWheels);
    int32_t a_lCos[4] = {65536, 65536, 65536, 65536}, a_lSin[4] = {};
    for (int i = 0; i < n / 2; ++i) {
        // While both wheels of a pair are below damage level 2 they share the first one's steering
        // angle. Once either is worse, a sound wheel uses its own angle, level 2 gets a fixed toe
        // and a higher level points straight.
        const int32_t L0 = fn_lWheelDamageLevel(p_stCar, i), L2 = fn_lWheelDamageLevel(p_stCar, i + 2);
        for (int k : {i, i + 2}) {
            const int32_t L = fn_lWheelDamageLevel(p_stCar, k);
            int32_t lAngle = 0;
            if (L0 < 2 && L2 < 2)
                lAngle = p_stDyn->a_stWheel[i].lSteerAngle;
            else if (L < 2)
                lAngle = p_stDyn->a_stWheel[k].lSteerAngle;
            else if (L == 2) {
                a_lCos[k] = k_lToeCos;
                a_lSin[k] = (k == 0 || k == 3) ? -k_lToeSin : k_lToeSin;
                continue;
            }
            a_lCos[k] = fn_lFixCos(lAngle), a_lSin[k] = fn_lFixSin(lAngle);
        }
    }
    for (int j = 0; j < n; ++j) {
        tdstWheelDynamics& W = p_stDyn->a_stWheel[j];
        // The angle advances by the frame time, not the physics step, so calling this twice in a
        // frame turns the wheels twice. The loops keep the angle in the range of one turn.
        int32_t phi = W.lSpinAngle + Mul(W.lSpinRate, g_lFrameDelta);
        while (phi > k_lDisplayWrapPi) phi -= k_lDisplayFullTurn;
        while (phi < -k_lDisplayWrapPi) phi += k_lDisplayFullTurn;
        W.lSpinAngle = phi;
        const int32_t ct = a_lCos[j], st = a_lSin[j], cp = fn_lFixCos(phi), sp = fn_lFixSin(phi);
        tdstMatrix3D& M = p_stCar->a_stWheelDisplay[j].stMatrix;
        // The spin about the wheel's axle combined with the steering about the vertical. The third
        // row has no steering part, as turning about the vertical leaves heights alone.
        M.a_stRow[0] = {Mul(ct, cp), st, Mul(ct, sp)};
        M.a_stRow[1] = {Mul(-st, cp), ct, Mul(-st, sp)};
        M.a_stRow[2] = {-sp, 0, cp};
    }
}

void fn_vUpdateDrivenWheelSpin(tdstCarDynamics* p_stDyn, int32_t, int32_t lStep)
{
    tdstCarDynamics& D = *p_stDyn;
    int aWheels[4], nWheels = 0;
    // Any other layout value leaves the list empty, so no wheel is spun or marked.
    switch (D.ucDriveLayout) {
    case 1: aWheels[0] = 0, aWheels[1] = 1, aWheels[2] = 2, aWheels[3] = 3, nWheels = 4; break;
    case 2: aWheels[0] = 0, aWheels[1] = 2, nWheels = 2; break;
    case 3: aWheels[0] = 1, aWheels[1] = 3, nWheels = 2; break;
    default: break;
    }
    if (D.ucGear == 1 || D.ucGear == 8) {
        const int32_t ratio = D.a_lGearRatio[D.ucGear];
        // In gears 1 and 8 the angle is turned directly, without touching lSpinRate. Target 3000
        // of a maximum 6000 with ratio 2.0 turns it by 1.0 times the step.
        const int32_t lDelta =
            D.lMaxEngineSpeed ? Mul((int32_t)(((int64_t)D.lTargetEngineSpeed * ratio) / D.lMaxEngineSpeed), lStep)
                              : 0;
        for (int i = 0; i < nWheels; ++i) {
            tdstWheelDynamics& W = D.a_stWheel[aWheels[i]];
            W.lSpinAngle += lDelta;
            // The wheels skid while the engine is below half its target speed: for a target of
            // 6000, below 3000.
            if ((D.lTargetEngineSpeed >> 1) > D.lEngineSpeed) W.ucWheelFlags |= k_ucWheelSkid;
        }
    } else if (fn_ulStepNitroFlags() & 1)
        for (int i = 0; i < nWheels; ++i) D.a_stWheel[aWheels[i]].ucWheelFlags |= k_ucWheelSkid;
}

int32_t fn_lWheelHalfWidth(const tdstCar* p_stCar, int32_t lWheel)
{
    // The wheel's object index is in the upper 16 bits of the value.
    const int32_t lIndex = fn_lCarWheelObjectValue(p_stCar->p_st3DCar, lWheel) >> 16;
    const tdstObject3D* O = fn_p_stPart(p_stCar, lIndex);
    int32_t w = 0;
    // The width is read from the first and last vertex alone, so the model must have them on
    // opposite sides of the wheel.
    if (O && O->p_stVertices && O->wNbVertices > 0)
        w = std::abs(O->p_stVertices[0].y - O->p_stVertices[O->wNbVertices - 1].y);
    // A width under about 0.2, which includes the 0 of an absent model, is replaced by 40000, so
    // the result is then 20000.
    if (w < 13107) w = 40000;
    return w >> 1;
}
