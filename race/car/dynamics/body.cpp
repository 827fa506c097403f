// race/car/dynamics/body.cpp — the body's step: a road-frame model (heading,
// sideslip, speed, roll, pitch, heave) while the car stands on its wheels,
// a free rigid body when it is tilted, hit or just airborne; each rebuilds
// what the other reads.
#include "dynamics.h"
#include "dynamics_internal.h"
#include "dynconst.h"
#include "dynmath.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "geometry.h"
#include "frametime.h"
#include "trackgeom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace dyn;

namespace {

// The result lies in (-k_lBodyWrapPi, k_lBodyWrapPi]: the lower bound itself is moved up a turn,
// the upper one stays. The loops take one turn at a time, so they suit angles a few turns out at
// most.
int32_t fn_lWrapBodyAngle(int32_t a)
{
    while (a > k_lBodyWrapPi) a -= k_lBodyFullTurn;
    while (a <= -k_lBodyWrapPi) a += k_lBodyFullTurn;
    return a;
}

// Does not stop at zero: callers pass half a turn to flip an angle to its opposite, so 2.0 rad
// becomes about -1.14 rad. Zero is returned unchanged.
int32_t fn_lToward0(int32_t a, int32_t lStep) { return a > 0 ? a - lStep : a < 0 ? a + lStep : a; }

int32_t fn_lTruncStep(double x, int32_t lStep) { return (int32_t)(x * (double)lStep); }

// Low-speed turning sign: against the wheels' spin, else against the forward motion.
int32_t fn_lTurnSign(const tdstCarDynamics& D)
{
    if (D.a_stWheel[0].lSpinRate + D.a_stWheel[2].lSpinRate > 0) return -1;
    if (Dot(D.stVelocity, D.stAxisX) > 0) return -1;
    return 1;
}

// Tests each component against 10 units, not the length, so a diagonal speed somewhat above 10
// still counts as slow.
bool fn_bSlowEverywhere(const tdstVector3D& v)
{
    return std::abs(v.x) < 10 * 65536 && std::abs(v.y) < 10 * 65536 && std::abs(v.z) < 10 * 65536;
}

int32_t fn_lWheelMasses(const tdstCarDynamics& D)
{
    return D.a_stWheel[0].lMass + D.a_stWheel[1].lMass + D.a_stWheel[2].lMass + D.a_stWheel[3].lMass;
}

// Resolves force and torque in the flat heading frame, solves the coupled accelerations in
// doubles, adds them to the stored scalar state, then has fn_vBuildBodyFromAngles derive axes,
// velocity and position from it. F and T are whole units, not 16.16, which is why they are not
// multiplied by k.
void fn_vRoadFrameStep(tdstCarDynamics& D, const tdstVector3D& F, const tdstVector3D& T, int32_t lStep)
{
    tdstVector3D stFwd, stSide, stUp;
    fn_vBuildHeadingFrame(&D, stFwd, stSide, stUp);
    const double Fx = Dot(F, stFwd), Fy = Dot(F, stSide), Fz = F.z;
    const double Mx = Dot(T, stFwd), My = Dot(T, stSide), Mz = T.z;
    const double k = 1.0 / 65536.0;
    double c1 = std::cos(D.lSideslip * k), s1 = std::sin(D.lSideslip * k);
    double c2 = std::cos(D.lRoll * k);
    const double s2 = std::sin(D.lRoll * k);
    const double c3 = std::cos(D.lPitch * k);
    const double Ixx = D.lInertiaX * k, Iyy = D.lInertiaY * k, Izz = D.lInertiaZ * k;
    const double Ixz = D.lInertiaXZ;
    double V = D.lSpeed * k;
    // V is a divisor in betad, so speeds under one unit are computed as +1 or -1 with no sideslip.
    // Only the local V is raised; D.lSpeed keeps its true value and receives the increment below.
    if (std::fabs(V) < 1.0) {
        V = V < 0 ? -1.0 : 1.0;
        c1 = 1.0, s1 = 0.0;
        D.lSideslip = 0;
    } else if (c1 < 0.1)
        c1 = 0.1;
    // Keeps the yaw division by Izz * c2 finite when the car lies near its side.
    if (std::fabs(c2) < 0.1) c2 = 0.1;
    const double m = D.lMass * k;
    // The mass carried above the wheels; its height h couples roll and pitch to the sideways and
    // forward motion.
    const double mb = m - fn_lWheelMasses(D) * k;
    const double h = D.lCentreHeight * k;
    const double r = D.lYawRate * k;
    const double P1 = Fx + m * V * s1 * r;
    const double P2 = Fy - m * V * c1 * r;
    const double P3 = Fz;
    const double P4 = Mx + V * c1 * c2 * mb * h * r;
    const double P5 = My + s1 * mb * h * V * r;
    const double P6 = Mz;
    const double a = mb * h * c2;
    // Roll is solved first, with the yaw and sideslip terms already eliminated into its divisor.
    // The order then matters: psidd and betad need phidd, thetadd needs both of those, and zdd and
    // Vd come last.
    const double phidd = (Ixz / Izz * P6 + a / m * P2 + P4) / (Ixx + mb * h * h - a * a / m - Ixz * Ixz / Izz);
    const double psidd = (Ixz * phidd + P6) / (Izz * c2);
    const double betad = (a * phidd + P2) / (m * V * c1);
    const double thetadd = (s1 * mb * h * V * betad + P5) / (Iyy + mb * h * h) - s2 * psidd;
    const double zdd = P3 / mb + s2 * phidd * h;
    const double Vd = V * s1 * betad + (P1 - (c3 * thetadd + s2 * psidd) * mb * h) / m;
    // All accelerations were computed from the old state before any field changes. Sideslip is
    // integrated here directly, while heading, roll and pitch follow later from the updated rates.
    D.lYawRate += fn_lTruncStep(psidd, lStep);
    D.lSideslip = fn_lWrapBodyAngle(D.lSideslip + fn_lTruncStep(betad, lStep));
    D.lRollRate += fn_lTruncStep(phidd, lStep);
    D.lSpeed += fn_lTruncStep(Vd, lStep);
    D.lHeaveSpeed += fn_lTruncStep(zdd, lStep);
    D.lPitchRate += fn_lTruncStep(thetadd, lStep);
    bool bAny = false;
    for (const tdstWheelDynamics& W : D.a_stWheel) bAny = bAny || W.bContact;
    // With nothing touching, the body contact included, the computed pitch rate is replaced: the
    // nose drops at about 0.53 rad/s until pitch reaches 20000 (about 0.31 rad), then holds.
    if (!bAny) D.lPitchRate = D.lPitch < 20000 ? 35000 : 0;
    // More than a quarter turn of sideslip means the car travels backwards. The same velocity is
    // rewritten with a negative speed: 2.0 rad at 10 units becomes about -1.14 rad at -10.
    if (std::abs(D.lSideslip) > k_lBodyHalfPi) {
        D.lSideslip = fn_lToward0(D.lSideslip, k_lBodyWrapPi);
        D.lSpeed = -D.lSpeed;
    }
    D.lImpactTimer = std::max(0, D.lImpactTimer - lStep);
    // For a short while after an impact a nearly stopped car is turned straight from the steering
    // angle. This must precede the rebuild below, which reads lHeading.
    if (D.lImpactTimer > 0 && fn_bSlowEverywhere(D.stVelocity))
        D.lHeading += Mul(fn_lTurnSign(D) * 4 * D.a_stWheel[0].lSteerAngle, lStep);
    fn_vBuildBodyFromAngles(&D, stFwd, stSide, stUp, lStep);
}

// Integrates velocity, position and the three axes directly, then recovers the angles and scalar
// speeds, so that the road-frame step can take over on the next call.
void fn_vFreeBodyStep(tdstCarDynamics& D, const tdstVector3D& F, const tdstVector3D& T, int32_t nImpacts, int32_t dt)
{
    const int32_t mb = (D.lMass - fn_lWheelMasses(D)) >> 8;
    // Step over mass with 32 fractional bits, so that its product with a whole-unit force is a
    // 16.16 speed change. For a mass of 1000 and a step of 1092 it is about 71565. A zero mass
    // leaves kLin at 0 and the velocity unforced.
    int32_t kLin = 0;
    if (mb != 0) {
        if (std::abs(mb) <= 0x200000)
            kLin = (int32_t)(((int64_t)(dt << 8) * Inverse(mb)) >> 16);
        else
            kLin = (int32_t)(((int64_t)dt << 24) / mb);
    }
    D.stVelocity = Add(D.stVelocity, {Mul(F.x, kLin), Mul(F.y, kLin), Mul(F.z, kLin)});
    D.stPosition = Add(D.stPosition, Scale(D.stVelocity, dt));
    const tdstVector3D* a_stAxis[3] = {&D.stAxisX, &D.stAxisY, &D.stAxisZ};
    const int32_t a_lI[3] = {D.lInertiaX >> 8, D.lInertiaY >> 8, D.lInertiaZ >> 8};
    // Each body axis is treated on its own, without coupling between them. An axis with zero
    // inertia gets no angular acceleration, and the clamp keeps the quotient within 32 bits.
    for (int i = 0; i < 3; ++i) {
        if (a_lI[i] == 0) continue;
        const int64_t a = ((int64_t)Dot(T, *a_stAxis[i]) * ((int64_t)dt << 8)) / a_lI[i];
        const int32_t lA = (int32_t)std::clamp<int64_t>(a, INT32_MIN / 2, INT32_MAX / 2);
        D.stAngularVelocity = Add(D.stAngularVelocity, Scale(*a_stAxis[i], lA));
    }
    const int32_t lBig = std::max({std::abs(D.stAngularVelocity.x), std::abs(D.stAngularVelocity.y),
                                   std::abs(D.stAngularVelocity.z)});
    // All three components are scaled by one ratio, so the spin axis keeps its direction; the
    // clamp only catches rounding.
    if (lBig > k_lMaxSpinComponent) {
        const int64_t s = ((int64_t)k_lMaxSpinComponent << 16) / lBig;
        for (int i = 0; i < 3; ++i)
            D.stAngularVelocity[i] = std::clamp(Mul(D.stAngularVelocity[i], (int32_t)s), -k_lMaxSpinComponent,
                                                k_lMaxSpinComponent);
    }
    D.lImpactTimer = std::max(0, D.lImpactTimer - dt);
    // Set after the countdown, so a new hit gives the full quarter second (16384 in 16.16).
    if (nImpacts > 0) D.lImpactTimer = 16384;
    // A working copy: the steering turn added below rotates the axes in this step but is not
    // stored as spin.
    tdstVector3D Wr = D.stAngularVelocity;
    if (D.lImpactTimer > 0 && fn_bSlowEverywhere(D.stVelocity))
        Wr = Add(Wr, Scale(D.stAxisZ, fn_lTurnSign(D) * 4 * D.a_stWheel[0].lSteerAngle));
    bool bAny = false;
    for (const tdstWheelDynamics& W : D.a_stWheel) bAny = bAny || W.bContact;
    if (!bAny) {
        // Finds the smallest magnitude among the negative contact counters: with -5, -3, -6 and -4
        // it is 3, enough for the spin damping but not for the nose alignment, which needs more
        // than 4.
        int32_t m = 1000000;
        for (const tdstWheelDynamics& W : D.a_stWheel)
            if (W.lContactCounter < 0) m = std::min(m, -W.lContactCounter);
        if (m > 2) {
            // Damped by max(0, 1 + rate x step), rate = -3.5 |speed| / 300 per second.
            const int64_t llRate = -((int64_t)std::abs(D.lSpeed) * 7) / 600;
            // At speed 30 and a step of 1092, llRate is -22937 and f is 65153, a loss of about 0.6
            // percent of the spin. The floor at 0 stops a long step from reversing it.
            const int32_t f = (int32_t)std::max<int64_t>(0, 65536 + ((llRate * dt) >> 16));
            D.stAngularVelocity = Scale(D.stAngularVelocity, f);
            Wr = D.stAngularVelocity;
            const tdstVector3D& v = D.stVelocity;
            if (m > 4 && !IsZero(v) && (int64_t)std::abs(v.x) + std::abs(v.y) + std::abs(v.z) > 5 * 65536) {
                tdstVector3D u = v;
                Normalize(u);
                // Blends the nose toward the direction of flight, by about 1.7 percent in a step
                // of 1092. The other two axes are then rebuilt by cross products around the new
                // forward axis.
                const int32_t f2 = fn_lFixExpApprox(Mul(-67502, dt));
                D.stAxisX = Add(Scale(D.stAxisX, f2), Scale(u, 65536 - f2));
                Normalize(D.stAxisX);
                D.stAxisZ = Cross(D.stAxisX, D.stAxisY);
                Normalize(D.stAxisZ);
                D.stAxisY = Cross(D.stAxisZ, D.stAxisX);
                Normalize(D.stAxisY);
            }
        }
    }
    // First-order rotation: each axis moves by spin x axis x step, which lengthens it slightly,
    // hence the normalizing.
    D.stAxisX = Add(D.stAxisX, Scale(Cross(Wr, D.stAxisX), dt));
    Normalize(D.stAxisX);
    D.stAxisY = Add(D.stAxisY, Scale(Cross(Wr, D.stAxisY), dt));
    Normalize(D.stAxisY);
    D.stAxisZ = Cross(D.stAxisX, D.stAxisY);
    // Beyond about 0.0015 of lost squareness the side axis is rebuilt; the forward axis is the one
    // kept.
    if (std::abs(Dot(D.stAxisX, D.stAxisY)) > 100) {
        Normalize(D.stAxisZ);
        D.stAxisY = Cross(D.stAxisZ, D.stAxisX);
    }
    fn_vComputeBodyAngles(&D);
}

}   // namespace

// Besides filling the three outputs, stores the frame in the car's stHeading fields. Roll and
// pitch are ignored, so up is exactly vertical.
int32_t fn_vBuildHeadingFrame(tdstCarDynamics* p_stDyn, tdstVector3D& stForward, tdstVector3D& stSide,
                              tdstVector3D& stUp)
{
    const int32_t c = fn_lFixCos(p_stDyn->lHeading), s = fn_lFixSin(p_stDyn->lHeading);
    stForward = {c, s, 0};
    stSide = {-s, c, 0};
    stUp = {0, 0, 65536};
    p_stDyn->stHeadingX = stForward, p_stDyn->stHeadingY = stSide, p_stDyn->stHeadingZ = stUp;
    return 1;
}

// The forward axis has priority: it is only normalized, while the other two are recomputed from
// it. Zero vectors skip the normalizing.
void fn_vOrthonormalizeHeadingFrame(tdstCarDynamics* p_stDyn)
{
    tdstCarDynamics& D = *p_stDyn;
    if (!IsZero(D.stHeadingX)) fn_lNormalizeVectorSafe(D.stHeadingX);
    fn_vCrossProduct(D.stHeadingX, D.stHeadingY, D.stHeadingZ);
    if (!IsZero(D.stHeadingZ)) fn_lNormalizeVectorSafe(D.stHeadingZ);
    fn_vCrossProduct(D.stHeadingZ, D.stHeadingX, D.stHeadingY);
}

// Turns the scalar state into axes, velocity, spin and position; fn_vComputeBodyAngles goes the
// other way. The two unnamed vectors are unused.
void fn_vBuildBodyFromAngles(tdstCarDynamics* p_stDyn, const tdstVector3D&, const tdstVector3D&,
                             const tdstVector3D& stUp, int32_t dt)
{
    tdstCarDynamics& D = *p_stDyn;
    // Limits of one turn per second for roll and two for pitch and yaw, applied before the rates
    // are integrated.
    D.lRollRate = std::clamp(D.lRollRate, -411774, 411774);
    D.lPitchRate = std::clamp(D.lPitchRate, -823549, 823549);
    D.lYawRate = std::clamp(D.lYawRate, -823549, 823549);
    // Rates of 700 or less (about 0.011) are not integrated, so numerical residue does not make a
    // resting car creep.
    if (std::abs(D.lHeaveSpeed) > 700) D.lHeaveOffset += Mul(D.lHeaveSpeed, dt);
    if (std::abs(D.lYawRate) > 700) D.lHeading = fn_lWrapBodyAngle(D.lHeading + Mul(D.lYawRate, dt));
    if (std::abs(D.lRollRate) > 700) D.lRoll = fn_lWrapBodyAngle(D.lRoll + Mul(D.lRollRate, dt));
    if (std::abs(D.lPitchRate) > 700) D.lPitch = fn_lWrapBodyAngle(D.lPitch + Mul(D.lPitchRate, dt));
    // Roll is kept within a quarter turn by moving the angles half a turn and mirroring roll and
    // its rate: a roll of 2.0 rad comes back as about 1.14.
    if (std::abs(D.lRoll) > k_lBodyHalfPi) {
        D.lPitch = fn_lToward0(D.lPitch, k_lBodyPiTurn);
        D.lRoll = fn_lToward0(D.lRoll, k_lBodyPiTurn);
        D.lHeading = fn_lToward0(D.lHeading, k_lBodyPiTurn);
        D.lRoll = -D.lRoll;
        D.lRollRate = -D.lRollRate;
    }
    tdstMatrix3D M = k_stIdentityMatrix;
    fn_vRotateMatrixRowsXY(M, D.lHeading);
    D.stHeadingX = {M.at(0, 0), M.at(1, 0), M.at(2, 0)};
    D.stHeadingY = {M.at(0, 1), M.at(1, 1), M.at(2, 1)};
    D.stHeadingZ = {M.at(0, 2), M.at(1, 2), M.at(2, 2)};
    fn_vOrthonormalizeHeadingFrame(&D);
    D.stAngularVelocity = {0, 0, D.lYawRate};
    // The direction of travel is the heading turned by the sideslip, still horizontal. It is taken
    // from a copy because M goes on to become the body attitude.
    tdstMatrix3D stSlip = M;
    fn_vRotateMatrixRowsXY(stSlip, D.lSideslip);
    const tdstVector3D stDir = {stSlip.at(0, 0), stSlip.at(1, 0), stSlip.at(2, 0)};
    D.stVelocity = Scale(stDir, D.lSpeed);
    // The spin is gathered between rotations: roll rate acts about the heading's forward axis,
    // pitch rate about the already rolled side axis. Reordering these lines would attach the rates
    // to the wrong axes.
    fn_vRotateMatrixColumnsYZ(M, -D.lRoll);
    D.stAngularVelocity = Add(D.stAngularVelocity, Scale({M.at(0, 0), M.at(1, 0), M.at(2, 0)}, D.lRollRate));
    fn_vRotateMatrixColumnsXZ(M, D.lPitch);
    D.stAngularVelocity = Add(D.stAngularVelocity, Scale({M.at(0, 1), M.at(1, 1), M.at(2, 1)}, D.lPitchRate));
    D.stAxisX = {M.at(0, 0), M.at(1, 0), M.at(2, 0)};
    D.stAxisY = {M.at(0, 1), M.at(1, 1), M.at(2, 1)};
    D.stAxisZ = {M.at(0, 2), M.at(1, 2), M.at(2, 2)};
    D.stVelocity = Add(D.stVelocity, Scale(stUp, D.lHeaveSpeed));
    if (Length(D.stVelocity) > 700) {
        D.stPosition = Add(D.stPosition, Scale(D.stVelocity, dt));
        fn_vComputeWheelPositions(&D);
    }
}

void fn_vExtractEulerAngles(const tdstVector3D& stForward, const tdstVector3D& stSide, int32_t& lHeading,
                            int32_t& lRoll, int32_t& lPitch)
{
    const float Xx = (float)stForward.x / 65536.0f, Xy = (float)stForward.y / 65536.0f,
                Xz = (float)stForward.z / 65536.0f;
    const float Yx = (float)stSide.x / 65536.0f, Yz = (float)stSide.z / 65536.0f;
    const float h = std::sqrt(Xx * Xx + Xy * Xy);
    const float fPitch = std::atan2(-Xz, h);
    const float fHeading = std::atan2(Xy, Xx);
    // A side axis pitched with the body has its vertical part shortened by h, so dividing by h
    // gives the sine of roll: h 0.88 and Yz 0.2 give about 0.23. A vertical forward axis (h of 0)
    // takes fixed values instead of dividing by zero.
    float c = h > 0.0f ? Xx / h : 1.0f, s = h > 0.0f ? Xy / h : 0.0f, z = h > 0.0f ? Yz / h : 0.0f;
    // Rounding can push the ratios just past 1, which would upset the square root below.
    c = std::clamp(c, -1.0f, 1.0f), s = std::clamp(s, -1.0f, 1.0f), z = std::clamp(z, -1.0f, 1.0f);
    const float w2 = 1.0f - z * z;
    float w = w2 > 0.0f ? std::sqrt(w2) : 0.0f;
    // The sign of cos roll: the side axis against the horizontal side of the
    // heading (the A +- B comparison picks the mirrored roll when the
    // heading's sine is at noise level, turning an upright car over).
    const float Yy = (float)stSide.y / 65536.0f;
    if (-s * Yx + c * Yy < 0.0f) w = -w;
    const float fRoll = std::atan2(z, w);
    lHeading = (int32_t)(fHeading * 65536.0f);
    lRoll = (int32_t)(fRoll * 65536.0f);
    lPitch = (int32_t)(fPitch * 65536.0f);
}

void fn_vComputeBodyAngles(tdstCarDynamics* p_stDyn)
{
    tdstCarDynamics& D = *p_stDyn;
    fn_vExtractEulerAngles(D.stAxisX, D.stAxisY, D.lHeading, D.lRoll, D.lPitch);
    tdstVector3D w = D.stAngularVelocity;
    // The spin is taken apart in turn: the share about the side axis is pitch rate, what is left
    // along the horizontal forward direction is roll rate, and the remaining vertical part is yaw
    // rate. Each share is subtracted before the next is measured.
    D.lPitchRate = Dot(w, D.stAxisY);
    w = Sub(w, Scale(D.stAxisY, D.lPitchRate));
    const double dLen = std::sqrt((double)D.stAxisX.x * D.stAxisX.x + (double)D.stAxisX.y * D.stAxisX.y);
    tdstVector3D H = {0, 0, 0};
    if (dLen > 0.0) {
        const double s = 4294967296.0 / dLen;
        H = {(int32_t)(D.stAxisX.x * s / 65536.0), (int32_t)(D.stAxisX.y * s / 65536.0), 0};
    }
    D.lRollRate = Dot(w, H);
    w = Sub(w, Scale(H, D.lRollRate));
    D.lYawRate = w.z;
    D.lHeaveSpeed = D.stVelocity.z;
    // Only horizontal motion counts as speed; the vertical part is kept in lHeaveSpeed, and
    // fn_vBuildBodyFromAngles adds it back.
    const int32_t V = Length({D.stVelocity.x, D.stVelocity.y, 0});
    D.lSpeed = V;
    const int32_t c = Mul(D.stAxisX.x, D.stVelocity.y) - Mul(D.stAxisX.y, D.stVelocity.x);
    // Also catches a standstill, where both sides are 0, and so keeps V out of the division below.
    // fn_vRoadFrameStep clears the resulting sideslip at such speeds.
    if (std::abs(c) >= V)
        D.lSideslip = c >= 0 ? k_lBodyHalfPi : -k_lBodyHalfPi;
    else {
        D.lSideslip = (int32_t)(std::asin((double)c / (double)V) * 65536.0);
        // The arcsine cannot tell forward from backward. Facing (1, 0) and moving (-10, 1), it
        // gives about 0.1 rad; negating both values yields speed -10.05 and sideslip -0.1, which
        // rebuild the same velocity.
        if (Mul(D.stAxisX.x, D.stVelocity.x) + Mul(D.stAxisX.y, D.stVelocity.y) < 0) {
            D.lSpeed = -D.lSpeed;
            D.lSideslip = -D.lSideslip;
        }
    }
}

// Picks the regime, sums forces and torques to suit it, then runs one of the two steps. Each step
// leaves the state the other needs, so the regime may change from call to call.
void fn_vIntegrateCarBody(tdstJoueur* p_stPlayer, const tdstVector3D& stForce, const tdstVector3D& stTorque,
                          const tdstVector3D a_stContactForce[5], uint32_t, int32_t, int32_t lStep)
{
    tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    // Choice of regime.
    int32_t nWheels = 0, lCounters = 0;
    bool bPenetration = false;
    for (int k = 0; k < 5; ++k) {
        if (D.a_stWheel[k].lPenetration != 0) bPenetration = true;
        if (k < 4) nWheels += D.a_stWheel[k].bContact, lCounters += D.a_stWheel[k].lContactCounter;
    }
    const bool bBody = D.a_stWheel[k_lBodyContact].bContact != 0;
    bool bRoad = false;
    // The road frame requires an upright body, no penetration and no external force. With one or
    // two wheels down, or the body, it also ends once the four wheel counters sum to -24 or less.
    if (D.stAxisZ.z > k_lRoadFrameUpZ && !bPenetration && IsZero(D.stExternalForce)) {
        if (nWheels >= 3) {
            D.lFlightTime = 0;
            bRoad = true;
        } else if (nWheels >= 1 || bBody)
            bRoad = lCounters > -24;
        else {
            // A car in the air is a free body at first and returns to the road frame after 16000
            // (about 0.24 s): with steps of 1092, on the fifteenth. The time is cleared only when
            // three wheels are down.
            D.lFlightTime += lStep;
            bRoad = D.lFlightTime > 16000;
        }
    }
    // Sums.
    tdstVector3D F = Add(stForce, D.stExternalForce);
    // The free body ignores stTorque and takes half of the external torque.
    tdstVector3D T = bRoad ? Add(stTorque, D.stExternalTorque)
                           : tdstVector3D{D.stExternalTorque.x >> 1, D.stExternalTorque.y >> 1,
                                          D.stExternalTorque.z >> 1};
    // Taken before the contacts are added, so it holds only the incoming turning moment about the
    // car's up axis; the impact code below removes it.
    int32_t Y0 = Dot(T, D.stAxisZ);
    tdstVector3D R = {};
    // On the road, moments are taken about a point one centre height below the body, since
    // fn_vRoadFrameStep adds the height terms itself. The free body uses its own position.
    const tdstVector3D stRef = bRoad ? Sub(D.stPosition, Scale(D.stAxisZ, D.lCentreHeight)) : D.stPosition;
    int32_t lDrag = 0;
    for (int k = 0; k < 5; ++k) {
        const tdstWheelDynamics& W = D.a_stWheel[k];
        if (W.bContact) {
            F = Add(F, a_stContactForce[k]);
            if (W.p_stSurface && W.p_stSurface->lRollingResistance != 0)
                CAR_fn_vBrakeDrag(&D, &R, W.p_stSurface->lRollingResistance, lStep);
            // The force acts at the bottom of the wheel, one radius below its anchor along the
            // wheel's own up axis.
            const tdstVector3D r = Sub(Sub(W.stAnchorWorld, Scale(W.stFrameZ, W.lRadius)), stRef);
            T = Add(T, Cross(r, a_stContactForce[k]));
        }
        if (k < 4)
            lDrag += fn_lStepPostBoostDrag() >> 2;
        else if (W.bContact)
            CAR_fn_vBrakeDrag(&D, &R, 0x8000, lStep);
    }
    F = Add(F, Scale(D.stVelocity, lDrag));
    F = Add(F, R);
    fn_vComputeContactImpulses(p_stPlayer, &F, lStep);
    if (bRoad) {
        fn_vRoadFrameStep(D, F, T, lStep);
        return;
    }
    int32_t nImpacts = 0;
    tdstVector3D stSum = {};
    for (const tdstWheelDynamics& W : D.a_stWheel)
        if (W.lPenetration != 0 && !IsZero(W.stImpulse)) ++nImpacts, stSum = Add(stSum, W.stImpulse);
    if (nImpacts > 0) {
        F = Add(F, stSum);
        for (const tdstWheelDynamics& W : D.a_stWheel) {
            if (W.lPenetration == 0 || IsZero(W.stImpulse)) continue;
            tdstVector3D Tc = Cross(Sub(W.stAnchorWorld, D.stPosition), W.stImpulse);
            // A normal this far from vertical (z below about 0.76) means a wall-like hit: its
            // torque is halved and its turning part joins Y0, to be cancelled after the loop. Hits
            // on flatter ground keep their full torque.
            if (W.stPenetrationNormal.z < 50000) {
                Tc = {Tc.x >> 1, Tc.y >> 1, Tc.z >> 1};
                Y0 += Dot(Tc, D.stAxisZ);
            }
            T = Add(T, Tc);
        }
        T = Sub(T, Scale(D.stAxisZ, Y0));
    }
    fn_vFreeBodyStep(D, F, T, nImpacts, lStep);
}
