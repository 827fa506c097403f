// race/collision/carcollide.cpp — the broad phase and the car pairs of the
// collision pass.
#include "carcollide.h"

#include "dynamics.h"
#include "carbhv.h"
#include "penetration.h"
#include "car3d.h"
#include "collimpulse.h"
#include "damagezone.h"
#include "objcollide.h"
#include "options.h"
#include "penetration.h"
#include "startgrid.h"
#include "laps.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "beacons.h"
#include "racesound.h"
#include "frametime.h"

#include <algorithm>
#include <cstdlib>

// Finds pairs of nearby cars, tests them for contact and answers with forces, zone damage and a
// push apart. fn_vUpdateCarNeighbours has to run before fn_vCollideCars, because its masks and
// distances choose the pairs. fn_lCollideCarPair then picks one of three tests: full boxes for
// tilted pairs, flat boxes for fast level pairs, and part against part for slow level ones. Each
// returns a closing speed, which decides on the crash sound, and leaves its results in the cars'
// dynamics. The pass ends with the animated and the movable objects.
uint8_t g_bHitReturnsToStart = 0;

namespace {

constexpr int32_t k_lLevelCos = 59400;          // about 25 degrees between the up axes
constexpr int32_t k_lLevelHeight = FIX_ONE;
constexpr int32_t k_lSlowMotion = 0x4CCD;       // 0.3 in one sub-step
constexpr int32_t k_lCrashSpeed = 0xA0000;      // 10.0
constexpr int32_t k_lPointZoneMargin = 0x8000;
constexpr uint32_t k_ulSideZones = 0x8 | 0x10;

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
tdstVector3D fn_stNeg(const tdstVector3D& a) { return {fn_lWrapNeg(a.x), fn_lWrapNeg(a.y), fn_lWrapNeg(a.z)}; }
// The shift rounds down, so 5 gives 2 but -5 gives -3. Callers halve once and negate the result
// for the other car, which keeps the two moves equal and opposite.
tdstVector3D fn_stHalf(const tdstVector3D& a) { return {a.x >> 1, a.y >> 1, a.z >> 1}; }
int32_t fn_lClamp(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }
// Stands in for the inverse, which holds only while M is a pure rotation.
tdstMatrix3D fn_stTranspose(const tdstMatrix3D& M)
{
    tdstMatrix3D T;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) T.at(i, j) = M.at(j, i);
    return T;
}

int32_t fn_lPlayerCount() { return std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars); }
// The pair functions use p_stCar without a test of their own, so the loops have to pass each car
// through here first.
bool fn_bLeftOut(const tdstJoueur& st) { return (st.ulDriveFlags & k_ulDriveFinished) != 0 || !st.p_stCar; }
int32_t fn_lIndexOf(const tdstJoueur* p) { return int32_t(p - g_a_stJoueurs); }

const Prisme* fn_p_stCarBox(const tdstCar& stCar) { return stCar.p_st3DCar ? stCar.p_st3DCar->p_stPrisme : nullptr; }

void fn_vMarkBoth(tdstJoueur& A, tdstJoueur& B) { A.lLastHitTime = B.lLastHitTime = g_lRaceClock; }

// Works on the zones of the hit, so it comes after they are found. Each car is judged by its own
// zone: one may go back to its start place while the other stays.
void fn_vReturnToStart(tdstJoueur& A, uint32_t ulZoneA, tdstJoueur& B, uint32_t ulZoneB)
{
    if (!g_bHitReturnsToStart) return;
    if (ulZoneA & k_ulSideZones) fn_vPlaceCarAtStart(fn_lIndexOf(&A), FIX_ONE);
    if (ulZoneB & k_ulSideZones) fn_vPlaceCarAtStart(fn_lIndexOf(&B), FIX_ONE);
}

// Moves the body and its contact anchors; the beacons see the move of the
// body contact unless the car is driven from afar.
void fn_vMoveCar(tdstJoueur& st, const tdstVector3D& P)
{
    tdstCarDynamics& D = st.p_stCar->stDynamics;
    // Has to be a copy taken before the loop, since the body contact is itself one of the
    // a_stWheel entries moved below.
    const tdstVector3D stBefore = D.a_stWheel[k_lBodyContact].stAnchorWorld;
    D.stPosition = fn_stAdd(D.stPosition, P);
    // The anchors are world points, so they take the same shift as the body; otherwise the push
    // would look like a stretch between car and wheels.
    for (tdstWheelDynamics& W : D.a_stWheel) W.stAnchorWorld = fn_stAdd(W.stAnchorWorld, P);
    if (!(st.ulFlags & k_ulParticipantRemote))
        fn_vCheckBeaconCrossings(st.p_stCar, stBefore, D.a_stWheel[k_lBodyContact].stAnchorWorld);
}

void fn_vFeedback(tdstJoueur& A, tdstJoueur& B)
{
    for (tdstJoueur* p : {&A, &B})
        if (p->p_tdstGCDPlayer) FFB_fn_vSetCollisionEffect(p, 2, p->p_stCar->stDynamics.stExternalForce);
}

// B's box centre in A's box frame.
tdstVector3D fn_stCentreInFrame(const tdstCar& A, const Prisme& stBoxA, const tdstCar& B, const Prisme& stBoxB)
{
    tdstVector3D stB;
    // B's box centre goes to world axes, then relative to A's position, then into A's axes, and
    // last relative to A's box centre.
    fn_vMulMatrixVector(B.a_lWorldMatrix, {stBoxB.lCentreX, stBoxB.lCentreY, stBoxB.lCentreZ}, stB);
    stB = fn_stSub(fn_stAdd(stB, B.stWorldPosition), A.stWorldPosition);
    tdstVector3D g;
    fn_vMulTransposeMatrixVector(A.a_lWorldMatrix, stB, g);
    return fn_stSub(g, {stBoxA.lCentreX, stBoxA.lCentreY, stBoxA.lCentreZ});
}

int32_t fn_lTiltedPair(tdstJoueur& A, tdstJoueur& B, int32_t lStep)
{
    tdstCar& stA = *A.p_stCar;
    tdstCar& stB = *B.p_stCar;
    const Prisme* p_stBoxA = fn_p_stCarBox(stA);
    const Prisme* p_stBoxB = fn_p_stCarBox(stB);
    tdstContactSet stSet{};
    // A car without a box counts as depth 0, which is the no-contact case below.
    const int32_t lDepth = p_stBoxA && p_stBoxB ? fn_lCollideBoxes(*p_stBoxA, stA.a_lWorldMatrix, stA.stWorldPosition, *p_stBoxB,
                                                                   stB.a_lWorldMatrix, stB.stWorldPosition, stSet, 0)
                                                : 0;
    if (lDepth <= 0) {
        fn_vFeedback(A, B);
        return 0;
    }
    fn_vMarkBoth(A, B);
    // Both cars' zones are taken before either car moves, while the contact points still fit the
    // boxes.
    const uint32_t zA = fn_ulContactZones(&stA, stSet), zB = fn_ulContactZones(&stB, stSet);
    fn_vReturnToStart(A, zA, B, zB);
    fn_vMeanContactPoint(stSet);
    tdstVector3D P;
    // Half the depth along the separation: B moves by P and A by -P, so together they clear the
    // whole depth.
    fn_vScaleVectorTo(lDepth >> 1, stSet.stSeparation, P);
    int32_t lClosing = 0;
    const int32_t k = fn_lContactImpulse(stA.stDynamics.stVelocity, stA.stDynamics.lMass, stB.stDynamics.stVelocity,
                                         stB.stDynamics.lMass, stSet, lClosing, lStep);
    fn_vApplyCarContactForce(&B, stSet, k);
    fn_vApplyZoneDamage(&B, zB, lClosing, k_lHitCar, lStep);
    fn_vMoveCar(B, P);
    // The same k serves both cars; turning the separation round makes A's force the opposite of
    // B's. P was computed before this flip, hence the minus in A's move.
    stSet.stSeparation = fn_stNeg(stSet.stSeparation);
    fn_vApplyCarContactForce(&A, stSet, k);
    fn_vApplyZoneDamage(&A, zA, lClosing, k_lHitCar, lStep);
    fn_vMoveCar(A, fn_stNeg(P));
    // fn_vMoveCar changes only the dynamics, while the contact tests read the world matrix and
    // position, so both cars are brought up to date for the pairs still to come.
    fn_vUpdateCarWorldTransform(&stA);
    fn_vUpdateCarWorldTransform(&stB);
    fn_vFeedback(A, B);
    return lClosing;
}

int32_t fn_lFastPair(tdstJoueur& A, tdstJoueur& B, int32_t lStep)
{
    tdstCar& stA = *A.p_stCar;
    tdstCar& stB = *B.p_stCar;
    const Prisme* p_stBoxA = fn_p_stCarBox(stA);
    const Prisme* p_stBoxB = fn_p_stCarBox(stB);
    if (!p_stBoxA || !p_stBoxB) return 0;
    const tdstCarDynamics& DA = stA.stDynamics;
    const tdstCarDynamics& DB = stB.stDynamics;
    // Cosine and sine of B's heading seen in A's frame: a B turned by a quarter gives (0, 1).
    // Normalized because a tilt between the cars shortens the flat part.
    tdstVector3D stCS = {fn_lDotProduct(DA.stAxisX, DB.stAxisX), fn_lDotProduct(DA.stAxisY, DB.stAxisX), 0};
    fn_lNormalizeVector(stCS);
    const tdstVector3D g = fn_stCentreInFrame(stA, *p_stBoxA, stB, *p_stBoxB);
    int32_t dx = 0, dy = 0, qx = 0, qy = 0;
    if (!fn_bOverlapOrientedRects(g.x, g.y, p_stBoxB->lHalfX, p_stBoxB->lHalfY, stCS.x, stCS.y, p_stBoxA->lHalfX,
                                  p_stBoxA->lHalfY, dx, dy, qx, qy)) {
        fn_vFeedback(A, B);
        return 0;
    }
    fn_vMarkBoth(A, B);
    tdstVector3D w;
    // The contact comes back relative to A's box centre, so the centre is added before the change
    // to world space. The test is flat, so the height is that of the box centre.
    fn_vTransformPoint(stA.a_lWorldMatrix, stA.stWorldPosition,
                       {fn_lWrapAdd(qx, p_stBoxA->lCentreX), fn_lWrapAdd(qy, p_stBoxA->lCentreY), p_stBoxA->lCentreZ}, w);
    const uint32_t zA = fn_ulPointZones(&stA, w, k_lPointZoneMargin, k_lPointZoneMargin);
    const uint32_t zB = fn_ulPointZones(&stB, w, k_lPointZoneMargin, k_lPointZoneMargin);
    fn_vReturnToStart(A, zA, B, zB);
    tdstVector3D P;
    fn_vMulMatrixVector(stA.a_lWorldMatrix, {dx, dy, 0}, P);
    // The overlap is a shift for A, in A's axes. Half of it moves A and the negated half moves B.
    P = fn_stHalf(P);
    const tdstVector3D dv = fn_stSub(DA.stVelocity, DB.stVelocity);
    tdstVector3D F;
    fn_vRelativeVelocityImpulse(dv.x, dv.y, dv.z, DA.lMass, DB.lMass, F, lStep);
    // The whole relative speed, not just the part along the contact, so a glancing hit counts in
    // full for damage and sound.
    const int32_t e = fn_lVectorNormFast(dv);
    fn_vApplyCarForceAtPoint(&B, F, w);
    fn_vApplyZoneDamage(&B, zB, e, k_lHitCar, lStep);
    fn_vMoveCar(B, fn_stNeg(P));
    fn_vApplyCarForceAtPoint(&A, fn_stNeg(F), w);
    fn_vApplyZoneDamage(&A, zA, e, k_lHitCar, lStep);
    fn_vMoveCar(A, P);
    fn_vFeedback(A, B);
    return e;
}

// The upward push of a wheel climbing the other car's wheel.
void fn_vWheelClimb(tdstJoueur& A, tdstJoueur& B, uint32_t zA, uint32_t zB, int32_t lStep)
{
    tdstCarDynamics& DA = A.p_stCar->stDynamics;
    tdstCarDynamics& DB = B.p_stCar->stDynamics;
    const uint32_t ulWheels = 0xF * k_ulZoneWheel0;
    // Goes on only when wheel touches wheel and the two cars travel broadly the same way.
    if (!(zA & ulWheels) || !(zB & ulWheels) || fn_lDotProduct(DA.stVelocity, DB.stVelocity) <= 0) return;
    tdstWheelDynamics& WA = DA.a_stWheel[fn_ucWheelOfZone(zA)];
    tdstWheelDynamics& WB = DB.a_stWheel[fn_ucWheelOfZone(zB)];
    if (!WA.bContact || !WB.bContact) return;
    // Sum of the two tread speeds, radius times spin. It is 64 bits wide so that neither the sum
    // nor the product with the grip overflows.
    const int64_t k = int64_t(fn_lFixMul(WA.lRadius, WA.lSpinRate)) + fn_lFixMul(WB.lRadius, WB.lSpinRate);
    // The grip value: the sixth word of the wheel's tyre block.
    const auto fn_lGrip = [](const tdstWheelDynamics& W) { return W.p_stTyre ? W.p_stTyre->a_lValue[5] : 0; };
    const int64_t g = (int64_t(fn_lGrip(WA)) + fn_lGrip(WB)) >> 1;
    const int64_t xDivisor = int64_t(lStep) * 256;
    if (xDivisor == 0) return;
    // With k = 655360, g = 65536 and lStep = 655 the divisor is 167680, the quotient 256140 and u
    // = 1000. A shorter step gives a larger push.
    const int32_t u = fn_lClamp(((k * g) / xDivisor) >> 8);
    const tdstVector3D stTowardsB = fn_stSub(WB.stAnchorWorld, WA.stAnchorWorld);
    // True when B's wheel lies ahead of A's along the common motion. The wheel behind is the one
    // that climbs, so it gets the push, along its own car's up axis.
    const bool bPushA = fn_lDotProduct(stTowardsB, fn_stAdd(DA.stVelocity, DB.stVelocity)) > 0;
    tdstWheelDynamics& W = bPushA ? WA : WB;
    tdstVector3D stUp;
    fn_vScaleVectorTo(u, bPushA ? DA.stAxisZ : DB.stAxisZ, stUp);
    W.stImpulse = fn_stAdd(W.stImpulse, stUp);
    W.lPenetration += 1;   // one unit marks the push for the dynamics step
}

int32_t fn_lSlowPair(tdstJoueur& A, tdstJoueur& B, int32_t lStep)
{
    tdstCarPairContact a_stContacts[k_lMaxPartContacts];
    const int32_t n = fn_sCollectPartContacts(A.p_stCar, B.p_stCar, a_stContacts);
    if (n == 0) return 0;
    tdstVector3D stSum = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) stSum = fn_stAdd(stSum, a_stContacts[i].stDisplacement);
    // Displacements that cancel out give no direction to part the cars, so the pair is left as it
    // is.
    if (stSum == tdstVector3D{0, 0, 0}) return 0;
    const tdstVector3D H = fn_stHalf(stSum);
    tdstCarDynamics& DA = A.p_stCar->stDynamics;
    tdstCarDynamics& DB = B.p_stCar->stDynamics;
    tdstVector3D J = {0, 0, 0}, tauA = {0, 0, 0}, tauB = {0, 0, 0};
    int32_t lClosing = 0;
    const tdstVector3D dv = fn_stSub(DA.stVelocity, DB.stVelocity);
    for (int32_t i = 0; i < n; ++i) {
        const tdstCarPairContact& c = a_stContacts[i];
        fn_vReturnToStart(A, c.ulZoneA, B, c.ulZoneB);
        fn_vWheelClimb(A, B, c.ulZoneA, c.ulZoneB, lStep);
        const tdstVector3D rA = fn_stSub(c.stPoint, DA.stPosition), rB = fn_stSub(c.stPoint, DB.stPosition);
        tdstVector3D wA, wB;
        fn_vCrossProduct(DA.stAngularVelocity, rA, wA);
        fn_vCrossProduct(DB.stAngularVelocity, rB, wB);
        // Relative velocity at the contact point itself: each car's spin adds its angular velocity
        // crossed with the arm to the point.
        const tdstVector3D vr = fn_stSub(fn_stAdd(dv, wA), wB);
        if (c.stDisplacement == tdstVector3D{0, 0, 0}) continue;
        tdstVector3D nrm = c.stDisplacement;
        fn_lNormalizeVectorSafe(nrm);
        const int32_t vn = fn_lDotProduct(vr, nrm);
        // The displacement points the way A has to move to get clear, so a speed of zero or more
        // along it means the parts are already separating and need no impulse.
        if (vn >= 0) continue;
        // A sum over the contacts, not a maximum, so several touching parts raise the closing
        // speed this function returns.
        lClosing = fn_lWrapAdd(lClosing, fn_lWrapNeg(vn));
        tdstVector3D Jc;
        // Weighted by the square of the closing speed. The later division by the summed speeds
        // makes this a mean that favours the faster contacts: 2 and 4 along one normal give (4 +
        // 16) / 6, about 3.3.
        fn_vScaleVectorTo(fn_lFixMul(vn, vn), nrm, Jc);
        J = fn_stAdd(J, Jc);
        tdstVector3D t;
        fn_vCrossProduct(rA, Jc, t);
        tauA = fn_stAdd(tauA, t);
        // B feels the opposite impulse at the same point, with its own arm.
        fn_vCrossProduct(rB, fn_stNeg(Jc), t);
        tauB = fn_stAdd(tauB, t);
        // Each contact damages its own zones with its own speed, unlike the other two tests, which
        // apply one speed to all zones hit.
        fn_vHitZone(c.ulZoneA, fn_lWrapNeg(vn), &A);
        fn_vHitZone(c.ulZoneB, fn_lWrapNeg(vn), &B);
    }
    if (lClosing > 0) {
        fn_vMarkBoth(A, B);
        const int64_t xDivisor = fn_lFixMul(fn_lClamp(int64_t(lStep) * 256), lClosing);
        // Scales by the cars' joint mass and divides by step and closing speed, so a shorter step
        // gives a larger force. A divisor rounded down to zero yields no force, but the push apart
        // below still happens.
        const int32_t f = xDivisor == 0 ? 0
                                        : fn_lClamp(((int64_t((int64_t(DA.lMass) + DB.lMass) >> 10)) << 16) / xDivisor);
        fn_vScaleVector(J, f);
        fn_vScaleVector(tauA, f);
        fn_vScaleVector(tauB, f);
        // Keeps only the torque about the car's own up axis, and half of that, so a slow contact
        // can turn a car but not roll or pitch it.
        const auto fn_stYawHalf = [](const tdstVector3D& tau, const tdstVector3D& z) {
            tdstVector3D out;
            fn_vScaleVectorTo(fn_lDotProduct(tau, z) >> 1, z, out);
            return out;
        };
        DA.stExternalForce = fn_stAdd(DA.stExternalForce, J);
        DA.stExternalTorque = fn_stAdd(DA.stExternalTorque, fn_stYawHalf(tauA, DA.stAxisZ));
        DB.stExternalForce = fn_stSub(DB.stExternalForce, J);
        DB.stExternalTorque = fn_stAdd(DB.stExternalTorque, fn_stYawHalf(tauB, DB.stAxisZ));
    }
    // Done even when lClosing is 0: parts that overlap while already separating are still moved
    // clear.
    fn_vMoveCar(A, H);
    fn_vMoveCar(B, fn_stNeg(H));
    fn_vFeedback(A, B);
    fn_vUpdateCarWorldTransform(A.p_stCar);
    fn_vUpdateCarWorldTransform(B.p_stCar);
    return lClosing;
}

} // namespace

// Expects a single zone bit. Wheel 0 shares the default with everything else, so callers must
// first check that a wheel bit is set.
uint8_t fn_ucWheelOfZone(uint32_t ulZone)
{
    switch (ulZone) {
    case 0x8000: return 1;
    case 0x10000: return 2;
    case 0x20000: return 3;
    default: return 0;
    }
}

// Distances are left as they are; an entry of a_lNeighbourDistance means something only while its
// mask bit is set.
void fn_vClearCarNeighbourMasks()
{
    for (int32_t i = 0; i < fn_lPlayerCount(); ++i) g_a_stJoueurs[i].ulNeighbourMask = 0;
}

void fn_vUpdateCarNeighbours()
{
    const int32_t lCount = fn_lPlayerCount();
    for (int32_t i = 0; i < lCount; ++i) {
        tdstJoueur& A = g_a_stJoueurs[i];
        // Cars left out keep their old bits, which is why fn_vCollideCars tests fn_bLeftOut again
        // before it trusts a mask.
        if (fn_bLeftOut(A)) continue;
        for (int32_t j = i + 1; j < lCount; ++j) {
            tdstJoueur& B = g_a_stJoueurs[j];
            if (fn_bLeftOut(B)) continue;
            const tdstVector3D& pA = A.p_stCar->stDynamics.stPosition;
            const tdstVector3D& pB = B.p_stCar->stDynamics.stPosition;
            int64_t xManhattan = 0;
            // The sum of the axis distances is cheap and never below the true distance: an offset
            // of (3, 4, 0) gives 7 against 5. Norme is called only for pairs that pass. 64 bits
            // keep far-apart positions from overflowing.
            for (int a = 0; a < 3; ++a) xManhattan += std::llabs(int64_t(pA[a]) - pB[a]);
            if (xManhattan <= k_lNeighbourReach) {
                // Written on both sides, so a pair can be looked up from either car.
                A.ulNeighbourMask |= 1u << j;
                B.ulNeighbourMask |= 1u << i;
                A.a_lNeighbourDistance[j] = B.a_lNeighbourDistance[i] = Norme(fn_stSub(pA, pB));
            } else {
                A.ulNeighbourMask &= ~(1u << j);
                B.ulNeighbourMask &= ~(1u << i);
            }
        }
    }
}

int32_t fn_lCollideCarPair(tdstJoueur* p_stA, tdstJoueur* p_stB, int32_t lStep)
{
    if (!p_stA || !p_stB || !p_stA->p_stCar || !p_stB->p_stCar) return 0;
    tdstCar& stA = *p_stA->p_stCar;
    tdstCar& stB = *p_stB->p_stCar;
    // Level needs both up axes close together and little height between the cars, because the fast
    // and slow tests compare outlines in A's plane and ignore height.
    const bool bLevel = fn_lDotProduct(stA.stDynamics.stAxisZ, stB.stDynamics.stAxisZ) >= k_lLevelCos &&
                        std::llabs(int64_t(stA.stWorldPosition.z) - stB.stWorldPosition.z) <= k_lLevelHeight;
    if (!bLevel) return fn_lTiltedPair(*p_stA, *p_stB, lStep);
    // Distance the cars move relative to each other in this step. At a step of 0.01, a relative
    // speed of 20.0 gives 0.2 and the part test, while 40.0 gives 0.4 and the box test.
    const int32_t lMotion =
        fn_lFixMul(fn_lVectorNormFast(fn_stSub(stA.stDynamics.stVelocity, stB.stDynamics.stVelocity)), lStep);
    return lMotion <= k_lSlowMotion ? fn_lSlowPair(*p_stA, *p_stB, lStep) : fn_lFastPair(*p_stA, *p_stB, lStep);
}

void fn_vCollideCars(int32_t lStep)
{
    const int32_t lCount = fn_lPlayerCount();
    const bool bTimeAttack = g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK;
    if (!bTimeAttack && !g_stGameMode.bNoCarCollisions) {
        for (int32_t i = 0; i + 1 < lCount; ++i) {
            tdstJoueur& A = g_a_stJoueurs[i];
            if (fn_bLeftOut(A) || A.ulNeighbourMask == 0) continue;
            for (int32_t j = i + 1; j < lCount; ++j) {
                tdstJoueur& B = g_a_stJoueurs[j];
                if (fn_bLeftOut(B) || !(A.ulNeighbourMask & (1u << j)) || A.a_lNeighbourDistance[j] >= k_lPairReach) {
                    // The bit blocks a second crash sound while contact lasts; clearing it for a
                    // pair that is apart lets the next crash sound.
                    for (tdstJoueur* p : {&A, &B})
                        if (p->p_stCarBehaviour) p->p_stCarBehaviour->ucSoundState &= uint8_t(~k_ucHeavyImpactSound);
                    continue;
                }
                int32_t e = fn_lCollideCarPair(&A, &B, lStep);
                // With a human as A the speed is halved unless the damage setting is 3, so the
                // crash sound then needs more than 20.0 instead of 10.0.
                if ((A.ulFlags & k_ulParticipantHuman) && g_ucDamageSetting != 3) e >>= 1;
                const bool bFlagged = (A.p_stCarBehaviour && (A.p_stCarBehaviour->ucSoundState & k_ucHeavyImpactSound)) ||
                                      (B.p_stCarBehaviour && (B.p_stCarBehaviour->ucSoundState & k_ucHeavyImpactSound));
                if (e > k_lCrashSpeed && fn_lCameraFollowedCar() == A.p_stCar->lCarIndex && g_lSndVoiceCount >= 16 &&
                    !bFlagged && A.p_stCarBehaviour && A.p_stCarBehaviour->p_stCarSounds) {
                    const int32_t lCar = A.p_stCar->lCarIndex;
                    if (fn_lPlayCarSoundIdIfAudible(lCar, SNDOBJ_CAR | lCar, g_lSndTypeAmbience,
                                                    A.p_stCarBehaviour->p_stCarSounds[5])) {
                        // Marked only once the sound has really started, so an inaudible crash can
                        // try again on the next pass.
                        A.p_stCarBehaviour->ucSoundState |= k_ucHeavyImpactSound;
                        if (B.p_stCarBehaviour) B.p_stCarBehaviour->ucSoundState |= k_ucHeavyImpactSound;
                    }
                }
            }
        }
    }
    // Time attack still meets the animated objects but skips the movable ones.
    if (!g_stGameMode.bNoObjectCollisions && !fn_bReplayingWholeRace()) fn_vCollideCarsWithAnims(lStep);
    if (!bTimeAttack) fn_vCollideCarsWithMovables(lStep);
}

int16_t fn_sCollectPartContacts(tdstCar* p_stA, tdstCar* p_stB, tdstCarPairContact* a_stContacts)
{
    if (!p_stA || !p_stB || !a_stContacts) return 0;
    tdstCar& A = *p_stA;
    tdstMatrix3D T;
    // T turns B's axes into A's, and o below is B's position in A's frame. Together they let all
    // parts be compared in A's space.
    fn_vMatrixProduct(fn_stTranspose(A.a_lWorldMatrix), p_stB->a_lWorldMatrix, T);
    tdstVector3D o;
    fn_vMulTransposeMatrixVector(A.a_lWorldMatrix, fn_stSub(p_stB->stWorldPosition, A.stWorldPosition), o);
    // The first column of T is B's forward axis in A's frame; its flat part gives cosine and sine
    // of the heading between the cars.
    tdstVector3D stCS = {T.at(0, 0), T.at(1, 0), 0};
    fn_lNormalizeVector(stCS);
    tdstPartContact a_stLocal[k_lMaxPartContacts];
    int32_t lCount = 0;
    const int32_t lBodies = std::min(fn_lCarDamageBodyCount(A.p_st3DCar), k_lBodyDamageParts);
    for (int32_t i = 0; i < lBodies; ++i) {
        const tdstObject3D* p_stPart = fn_p_stPartObject(A, i);
        if (!p_stPart || !p_stPart->p_stPrisme || !fn_bPartOnCar(A, i)) continue;
        const Prisme& P = *p_stPart->p_stPrisme;
        // The offset is B's position relative to this part's centre, and the centre goes along
        // separately so that contacts can be shifted back to A's frame. Bit i names the body part
        // as A's zone.
        fn_vCollideCarPartWithCar(p_stB, p_stPart, stCS.x, stCS.y, P.lCentreX, P.lCentreY, T,
                                  fn_stSub(o, {P.lCentreX, P.lCentreY, P.lCentreZ}), lCount, a_stLocal, 1u << i);
    }
    // Wheels come after the body parts, so when the contact list fills up the wheel contacts are
    // the ones lost.
    for (int32_t k : {3, 1, 2, 0}) {
        const int32_t lPart = k_lFirstWheelDamagePart + k;
        const tdstObject3D* p_stWheel = fn_p_stPartObject(A, lPart);
        if (!p_stWheel || !p_stWheel->p_stPrisme || !fn_bPartOnCar(A, lPart)) continue;
        const tdstVector3D& d = A.a_stWheelDisplay[k].stOffset;
        fn_vCollideCarPartWithCar(p_stB, p_stWheel, stCS.x, stCS.y, d.x, d.y, T, fn_stSub(o, d), lCount, a_stLocal,
                                  k_ulZoneWheel0 << k);
    }
    // With no contact the caller's array stays unwritten; the returned count says how many entries
    // are valid.
    if (lCount != 0) fn_vPartContactsToWorld(a_stLocal, a_stContacts, lCount, p_stA);
    return int16_t(lCount);
}

// Tests one part of A against B's body parts and wheels, appending to a list shared by all calls
// of one pair. lCount therefore carries on from the earlier calls and must start at 0.
void fn_vCollideCarPartWithCar(tdstCar* p_stB, const tdstObject3D* p_stPartA, int32_t c, int32_t s, int32_t lPartX,
                               int32_t lPartY, const tdstMatrix3D& T, const tdstVector3D& stOffset, int32_t& lCount,
                               tdstPartContact* a_stContacts, uint32_t ulZoneA)
{
    if (!p_stB || !p_stPartA || !p_stPartA->p_stPrisme || !a_stContacts) return;
    const Prisme& stA = *p_stPartA->p_stPrisme;
    const tdstCar& B = *p_stB;
    // B's parts: body 0, 1, 2, then the wheels 3, 1, 2, 0.
    constexpr int32_t k_a_lOrder[7] = {0, 1, 2, 17, 15, 16, 14};
    for (int32_t lPart : k_a_lOrder) {
        // Checked before each part, as a part adds at most one contact; this keeps both fixed-size
        // arrays within bounds.
        if (lCount >= k_lMaxPartContacts) return;
        const tdstObject3D* p_stQ = fn_p_stPartObject(B, lPart);
        if (!p_stQ || !p_stQ->p_stPrisme || !fn_bPartOnCar(B, lPart)) continue;
        const Prisme& Q = *p_stQ->p_stPrisme;
        const bool bWheel = lPart >= k_lFirstWheelDamagePart;
        const tdstVector3D stCentre = bWheel ? B.a_stWheelDisplay[lPart - k_lFirstWheelDamagePart].stOffset
                                             : tdstVector3D{Q.lCentreX, Q.lCentreY, Q.lCentreZ};
        tdstVector3D b;
        fn_vMulMatrixVector(T, stCentre, b);
        b = fn_stAdd(b, stOffset);
        int32_t dx = 0, dy = 0, qx = 0, qy = 0;
        // Only x and y take part, so parts at different heights still count as touching.
        if (!fn_bOverlapOrientedRects(b.x, b.y, Q.lHalfX, Q.lHalfY, c, s, stA.lHalfX, stA.lHalfY, dx, dy, qx, qy))
            continue;
        uint32_t ulCode = 0;
        if (bWheel) {
            ulCode = k_ulZoneWheel0 << (lPart - k_lFirstWheelDamagePart);
        } else {
            // Which side of B's part the contact lies on.
            const bool bFirst = fn_lFixMul(s, fn_lWrapSub(qx, b.x)) < fn_lFixMul(c, fn_lWrapSub(qy, b.y));
            constexpr uint32_t k_a_ulSides[3][2] = {{0x4, 0x8}, {0x1, 0x2}, {0x10, 0x20}};
            ulCode = k_a_ulSides[lPart][bFirst ? 0 : 1];
        }
        // The contact point is relative to A's part, so the part's centre is added to bring it
        // into the car's frame. The displacement is a direction and stays as it is.
        a_stContacts[lCount++] = {fn_lWrapAdd(qx, lPartX), fn_lWrapAdd(qy, lPartY), dx, dy, ulZoneA, ulCode};
    }
}

void fn_vPartContactsToWorld(const tdstPartContact* a_stContacts, tdstCarPairContact* a_stOut, int32_t lCount,
                             const tdstCar* p_stA)
{
    if (!a_stContacts || !a_stOut || !p_stA) return;
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstPartContact& c = a_stContacts[i];
        tdstCarPairContact& o = a_stOut[i];
        // A displacement is only rotated, while the point below is also moved by the car's
        // position. Both start with z = 0, so the point lies in the plane through A's origin.
        fn_vMulMatrixVector(p_stA->a_lWorldMatrix, {c.dx, c.dy, 0}, o.stDisplacement);
        fn_vTransformPoint(p_stA->a_lWorldMatrix, p_stA->stWorldPosition, {c.x, c.y, 0}, o.stPoint);
        o.ulZoneA = c.ulZoneA;
        o.ulZoneB = c.ulCodeB;
    }
}
