// race/collision/objcollide.cpp — cars against movable and animated objects, and
// movable objects against each other.
#include "objcollide.h"

#include "anim3d.h"
#include "dynamics.h"
#include "car3d.h"
#include "collimpulse.h"
#include "damagezone.h"
#include "fatal.h"
#include "geometry.h"
#include "movable.h"
#include "movstep.h"
#include "object3d.h"
#include "collision_internal.h"
#include "sector.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "soundoptions.h"
#include "racesound.h"
#include "frametime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Finds where the boxes of cars, movable objects and animated parts overlap and turns each overlap
// into pushes, contact forces, sound and damage. For movable objects, a car hit sets the activity
// byte; active objects are then tested against the others and stepped, which uses up their
// gathered forces and may clear the byte. Animated parts act on the car alone. After a contact the
// car's world transform is rebuilt, because the next box test reads it. Separately, stopped human
// cars are eased back towards the route, with a test against sector faces to keep them out of
// walls.
uint8_t g_ucNbMovingObjects = 0;
// Counts collision tests, not time. A sound needs a value above 300, so from this start value one
// counted test must pass first.
int32_t g_lObjectSoundDelay = 300;

namespace {

constexpr int32_t k_lSameGroundCos = 58001;   // 0.885: the other's ground within about 27.7 degrees

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
tdstVector3D fn_stNeg(const tdstVector3D& a) { return {fn_lWrapNeg(a.x), fn_lWrapNeg(a.y), fn_lWrapNeg(a.z)}; }

// An object without ground takes the other's: its face when it lies nearly
// along the contact, else the contact's own direction as a face.
void fn_vHandOverGround(tdstObject3D& stTo, const tdstObject3D& stFrom, const tdstContactSet& stSet)
{
    // Only a missing ground is filled, so of the two opposite calls in fn_bCollideMovables at most
    // one changes anything.
    if (stTo.p_stGroundNormal || !stFrom.p_stGroundNormal) return;
    const int32_t lCos = fn_lDotProduct(*stFrom.p_stGroundNormal, stSet.stSeparation);
    // The sign is dropped because the contact direction may run either way along the normal.
    if ((lCos < 0 ? -int64_t(lCos) : lCos) >= k_lSameGroundCos) {
        stTo.p_stGroundNormal = stFrom.p_stGroundNormal;
    } else {
        // Copied into the object because stSet lives only as long as the caller's collision test,
        // while the pointer is kept.
        stTo.stHandedGroundNormal = stSet.stSeparation;
        stTo.p_stGroundNormal = &stTo.stHandedGroundNormal;
    }
    stTo.stGroundPoint = stSet.a_stPoint[0];
}

} // namespace

int32_t fn_bCollideMovables(tdstObject3D* p_stA, tdstObject3D* p_stB, int32_t lStep)
{
    if (!p_stA || !p_stB || !p_stA->p_stPrisme || !p_stB->p_stPrisme) return 0;
    tdstContactSet stSet{};
    const int32_t lDepth = fn_lCollideBoxes(*p_stA->p_stPrisme, p_stA->stOrientation, p_stA->stPosition,
                                            *p_stB->p_stPrisme, p_stB->stOrientation, p_stB->stPosition, stSet, 0);
    if (lDepth <= 0) return 0;
    int32_t lClosing = 0;
    const int32_t k = fn_lContactImpulse(p_stA->stVelocity, p_stA->a_lMovable[k_iMovableMass], p_stB->stVelocity,
                                         p_stB->a_lMovable[k_iMovableMass], stSet, lClosing, lStep) >> 2;
    fn_vMeanContactPoint(stSet);
    tdstVector3D P;
    // Half the depth for each: an overlap of 0.5 moves both by 0.25. P points from A to B.
    fn_vScaleVectorTo(lDepth >> 1, stSet.stSeparation, P);
    p_stB->stPosition = fn_stAdd(p_stB->stPosition, P);
    fn_vApplyObjectContactForce(p_stB, stSet, k);
    // The force call takes its direction from the set, so it is turned round for A. P was computed
    // before and still points at B, hence the subtraction.
    stSet.stSeparation = fn_stNeg(stSet.stSeparation);
    p_stA->stPosition = fn_stSub(p_stA->stPosition, P);
    fn_vApplyObjectContactForce(p_stA, stSet, k);
    fn_vHandOverGround(*p_stA, *p_stB, stSet);
    fn_vHandOverGround(*p_stB, *p_stA, stSet);
    return 1;
}

// ---------------------------------------------------------------------------
// Cars against objects.

namespace {

constexpr int32_t k_lSoundDelay = 300;
constexpr int32_t k_lSoundSpeed = 3 * FIX_ONE;
constexpr int32_t k_lPartSpeedFactor = 1310720;   // 20.0: key frames to units per second
constexpr int32_t k_lFastPart = 0x20000;          // 2.0
constexpr int32_t k_lRestlessCarSpeed = 10 * FIX_ONE;
constexpr int32_t k_lNudgeSpeed = 10 * FIX_ONE;
constexpr int32_t k_lNudgeTurnRate = 163860;      // 2.5 rad/s
// 0.99985, the cosine of about 1 degree: a heading closer than that to the route is left alone.
constexpr int32_t k_lNudgeAlign = 0xFFF6;
constexpr int32_t k_lFootprintInset = 26214;      // 0.4
constexpr int32_t k_lFaceReach = 150000;

int32_t fn_lClampObj(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// An object that can move at all: mass and inertias not zero (anything
// else would divide by zero in its step).
bool fn_bCanMove(const tdstObject3D& st)
{
    for (int i = 0; i < 5; ++i)
        if (i != k_iMovableFriction && st.a_lMovable[i] == 0) return false;
    return true;
}

int32_t fn_lObjectIndex(const tdstObject3D* p_stObject)
{
    return g_p_stMovableObjects ? int32_t(p_stObject - g_p_stMovableObjects) : -1;
}

// Stops at 301, just past the threshold, so the counter cannot overflow during a long quiet spell.
void fn_vCountSilentTest() { if (g_lObjectSoundDelay <= k_lSoundDelay) ++g_lObjectSoundDelay; }

bool fn_bFollowed(const tdstJoueur& st) { return st.p_stCar && fn_lCameraFollowedCar() == st.p_stCar->lCarIndex; }

} // namespace

int32_t fn_bCollideCarWithMovable(tdstJoueur* p_stPlayer, tdstObject3D* p_stObject, int32_t lStep)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar || !p_stObject || !p_stObject->p_stPrisme) return 0;
    tdstCar& stCar = *p_stPlayer->p_stCar;
    const Prisme* p_stCarBox = stCar.p_st3DCar ? stCar.p_st3DCar->p_stPrisme : nullptr;
    tdstContactSet stSet{};
    const int32_t lDepth = p_stCarBox ? fn_lCollideBoxes(*p_stCarBox, stCar.a_lWorldMatrix, stCar.stWorldPosition,
                                                         *p_stObject->p_stPrisme, p_stObject->stOrientation,
                                                         p_stObject->stPosition, stSet, 1)
                                      : 0;
    if (lDepth <= 0) {
        if (fn_bFollowed(*p_stPlayer)) fn_vCountSilentTest();
        return 0;
    }
    tdstCarDynamics& D = stCar.stDynamics;
    // Read before fn_vMeanContactPoint, since the zone of every single contact point is wanted and
    // that call reduces the set to its mean. A replay marks no zones.
    const uint32_t ulZones = g_bReplayActive ? 0 : fn_ulContactZones(&stCar, stSet);
    int32_t lClosing = 0;
    const int32_t k = fn_lContactImpulse(D.stVelocity, D.lMass, p_stObject->stVelocity,
                                         p_stObject->a_lMovable[k_iMovableMass], stSet, lClosing, lStep) >> 1;
    // The object alone is pushed out, by the whole depth.
    tdstVector3D P;
    fn_vScaleVectorTo(lDepth, stSet.stSeparation, P);
    p_stObject->stPosition = fn_stAdd(p_stObject->stPosition, P);
    fn_vMeanContactPoint(stSet);
    fn_vApplyObjectContactForce(p_stObject, stSet, k);
    stSet.stSeparation = fn_stNeg(stSet.stSeparation);
    tdstVector3D F;
    fn_vApplyCarContactForceYaw(p_stPlayer, stSet, k, F);
    if (p_stPlayer->p_tdstGCDPlayer) FFB_fn_vSetCollisionEffect(p_stPlayer, 3, F);
    // A light object hurts less: at half the car's mass a closing speed of 80.0 becomes 40.0, and
    // the quarter taken for k_lHitMovable leaves 10.0, just enough to do damage.
    if (D.lMass != 0) lClosing = fn_lClampObj(int64_t(lClosing) * p_stObject->a_lMovable[k_iMovableMass] / D.lMass);
    if (fn_bFollowed(*p_stPlayer) && !fn_bEffectsMuted() && Norme(D.stVelocity) > k_lSoundSpeed &&
        g_lObjectSoundDelay > k_lSoundDelay) {
        fn_p_vDebugTrace("PLAY Collision");
        if (p_stObject->lKind == k_lObjectDecor) {
            // 301 further counted tests must pass before the next sound.
            g_lObjectSoundDelay = 0;
            fn_lPlayObjectCollisionSound(fn_lObjectIndex(p_stObject), p_stObject->lModelIndex);
        } else {
            fn_vCountSilentTest();
        }
    } else {
        fn_vCountSilentTest();
    }
    if (!g_bReplayActive) fn_vApplyZoneDamage(p_stPlayer, ulZones, lClosing, k_lHitMovable, lStep);
    fn_vUpdateCarWorldTransform(&stCar);
    return 1;
}

// Parts are handled one by one and the transform is rebuilt after each hit, so a later part meets
// the car as the earlier ones left it. Returns 1 if at least one part touched.
int32_t fn_bCollideCarWithAnim(tdstJoueur* p_stPlayer, tdstAnim3D* p_stAnim, int32_t lStep)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar || !p_stAnim) return 0;
    if (!(p_stAnim->ulFlags & 0x4) || (p_stAnim->ulFlags & 0x40)) return 0;
    if (!p_stAnim->p_stPoints || !p_stAnim->p_stCurrent || !p_stAnim->p_stPlacement) return 0;
    tdstCar& stCar = *p_stPlayer->p_stCar;
    const Prisme* p_stCarBox = stCar.p_st3DCar ? stCar.p_st3DCar->p_stPrisme : nullptr;
    if (!p_stCarBox) return 0;
    tdstCarDynamics& D = stCar.stDynamics;
    const tdstMatrix3D& stInstance = p_stAnim->p_stPlacement->stOrientation;
    const tdstA3D* p_stFrames = p_stAnim->lAnimation >= 0 && p_stAnim->lAnimation < k_lMaxAnimations
                                    ? g_a_st3DAnimations[p_stAnim->lAnimation].p_stA3D
                                    : nullptr;
    int32_t lHit = 0;
    for (int32_t e = 0; e < p_stAnim->ucNbObjects; ++e) {
        // The point block of a part: its collision radius and mass first.
        const tdstAnimObjectPoint& stPart = p_stAnim->p_stPoints[e];
        const int32_t r = stPart.a_lOther[0];
        const int32_t lPartMass = stPart.a_lOther[1];
        if (r == 0) continue;
        const Prisme stCube = {r, r, r, r, 0, 0, 0};
        tdstContactSet stSet{};
        const int32_t lDepth = fn_lCollideBoxes(*p_stCarBox, stCar.a_lWorldMatrix, stCar.stWorldPosition, stCube,
                                                stInstance, stPart.stWorld, stSet, 1);
        if (lDepth <= 0) continue;
        // The part's velocity from its move since the key frame.
        tdstVector3D v = {0, 0, 0};
        int32_t lKey = p_stAnim->wCurrentFrame;
        // Unless flag 0x2 or 0x20 is set, the key before the current one is the reference, held at
        // 0 for the first frame.
        if (!(p_stAnim->ulFlags & (0x2 | 0x20))) lKey = lKey > 0 ? lKey - 1 : 0;
        // The index table maps a key to its stored frame. Past wLastFrame, or without a table, the
        // key itself is used; the result is range-checked next.
        const int32_t lStored = p_stAnim->p_wIdxFrames && lKey <= p_stAnim->wLastFrame ? p_stAnim->p_wIdxFrames[lKey] : lKey;
        if (p_stFrames && p_stFrames->p_stTransforms && lStored >= 0 && lStored < p_stFrames->wNbFrames) {
            // Transforms lie frame by frame: part 2 of stored frame 3 with 5 parts is entry 17.
            const tdstVector3D& stThen = p_stFrames->p_stTransforms[int64_t(lStored) * p_stAnim->ucNbObjects + e].stPosition;
            tdstVector3D stDelta;
            // The stored positions are local to the instance, so the difference is turned into
            // world axes before it is scaled: a move of 0.5 becomes 10.0 units per second.
            fn_vMulMatrixVector(stInstance, fn_stSub(p_stAnim->p_stCurrent[e].stPosition, stThen), stDelta);
            fn_vScaleVectorTo(k_lPartSpeedFactor, stDelta, v);
        }
        tdstVector3D u = v;
        const int32_t lPartSpeed = Norme(v);
        if (lPartSpeed != 0) fn_lNormalizeVector(u);
        const uint32_t ulZones = fn_ulContactZones(&stCar, stSet);
        fn_vMeanContactPoint(stSet);
        const tdstVector3D& w = stSet.a_stPoint[0];
        const int32_t S = Norme(fn_stAdd(v, D.stVelocity));
        const tdstVector3D rw = fn_stSub(w, stPart.stWorld);
        const int32_t lInside = fn_lWrapSub(r, Norme(rw));
        tdstVector3D n = rw;
        // A contact exactly on the part's centre has no direction, so straight up is used.
        if (n == tdstVector3D{0, 0, 0}) n = {0, 0, FIX_ONE};
        fn_lNormalizeVector(n);
        stSet.stSeparation = n;
        const int64_t xDivisor = int64_t(lStep) * 256;
        // Half of mass x speed / step, in whole units. With speed 4.0, mass 100.0 and step 1024
        // this is 262144 * 12800 / 262144 = 12800. A zero step gives no force.
        const int32_t kPart = xDivisor == 0 ? 0 : fn_lClampObj(int64_t(lPartSpeed) * (lPartMass >> 9) / xDivisor);
        const int32_t vn = fn_lDotProduct(D.stVelocity, n);
        int32_t kCar = xDivisor == 0 ? 0 : fn_lClampObj(-int64_t(vn) * (D.lMass >> 9) / xDivisor);
        // Negative means the car is already moving away from the part; it still gets a fixed push.
        if (kCar < 0) kCar = 0x4000;
        if (lInside > 0) kCar = fn_lWrapAdd(kCar, fn_lWrapShl(lInside, 1));
        int32_t k = 0;
        // A part with mass and faster than 2.0 combines its push along its own motion with the
        // car's rebound along n. A slower one uses n alone, and only with flag 0x80. A massless
        // one brakes the car against its motion at quarter strength, and only above 10.0.
        if (lPartMass != 0 && lPartSpeed > k_lFastPart) {
            tdstVector3D F1, F2;
            fn_vScaleVectorTo(kPart, u, F1);
            fn_vScaleVectorTo(kCar, n, F2);
            tdstVector3D F = fn_stAdd(F1, F2);
            if (F.z > lPartMass) {
                char szTrace[64];
                std::snprintf(szTrace, sizeof szTrace, "lVComponent = %d", F.z - lPartMass);
                fn_p_vDebugTrace(szTrace);
                // Limits only the upward component; a downward force stays as it is. This comes
                // before the length is taken, so k matches the limited force.
                F.z = lPartMass;
            }
            k = Norme(F);
            if (F != tdstVector3D{0, 0, 0}) {
                fn_lNormalizeVector(F);
                stSet.stSeparation = F;
            }
        } else if (lPartMass != 0) {
            k = (p_stAnim->ulFlags & 0x80) ? kCar : 0;
        } else {
            tdstVector3D stBack = fn_stNeg(D.stVelocity);
            if (stBack != tdstVector3D{0, 0, 0}) fn_lNormalizeVector(stBack);
            stSet.stSeparation = stBack;
            k = D.lSpeed > k_lRestlessCarSpeed ? kCar >> 2 : 0;
        }
        tdstVector3D F;
        fn_vApplyCarContactForceYaw(p_stPlayer, stSet, k, F);
        if (p_stPlayer->p_tdstGCDPlayer) FFB_fn_vSetCollisionEffect(p_stPlayer, 4, F);
        // A part of mass 0 gives speed 0, which stays under the 10.0 damage threshold: such parts
        // can brake the car but not damage it.
        const int32_t lSpeed = D.lMass != 0 ? fn_lClampObj(int64_t(S) * lPartMass / D.lMass) : 0;
        fn_vApplyZoneDamage(p_stPlayer, ulZones, lSpeed, k_lHitAnim, lStep);
        lHit = 1;
        fn_vUpdateCarWorldTransform(&stCar);
    }
    return lHit;
}

void fn_vCollideCarsWithAnims(int32_t lStep)
{
    const int32_t lCount = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstJoueur& st = g_a_stJoueurs[i];
        if ((st.ulDriveFlags & k_ulDriveFinished) || !st.p_stCar) continue;
        for (int32_t a = 0; a < g_lNbAnims3D && a < k_lMaxAnims3D; ++a)
            fn_bCollideCarWithAnim(&st, &g_a_stAnims3D[a], lStep);
    }
}

void fn_vCollideCarsWithMovables(int32_t lStep)
{
    // The activity bytes cover the loader's objects and the spare places.
    const int32_t lObjects = std::min(g_lNbMovableObjects, k_lMovableActiveBytes);
    if (!g_p_stMovableObjects || lObjects <= 0) return;
    const int32_t lCount = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstJoueur& st = g_a_stJoueurs[i];
        if ((st.ulDriveFlags & k_ulDriveFinished) || !st.p_stCar) continue;
        for (int32_t j = 0; j < lObjects; ++j) {
            tdstObject3D& stObject = g_p_stMovableObjects[j];
            // The collision call comes first in the condition, so an object that cannot move still
            // gets its full contact response; the hit just does not set its byte.
            if (fn_bCollideCarWithMovable(&st, &stObject, lStep) && fn_bCanMove(stObject)) g_a_bMovableActive[j] = 1;
        }
    }
    g_ucNbMovingObjects = 0;
    for (int32_t i = 0; i < lObjects; ++i) {
        // An object woken by one with a lower index is stepped in this same pass, otherwise it
        // waits for the next call. If object 2 newly wakes 1 and 5, then 5 moves now and 1 later.
        if (!g_a_bMovableActive[i]) continue;
        for (int32_t j = 0; j < lObjects; ++j) {
            // Two objects that are both active meet twice per call, once from each side.
            if (j == i) continue;
            if (fn_bCollideMovables(&g_p_stMovableObjects[i], &g_p_stMovableObjects[j], lStep) &&
                fn_bCanMove(g_p_stMovableObjects[j]))
                g_a_bMovableActive[j] = 1;
        }
        ++g_ucNbMovingObjects;
        fn_vStepMovableObject(&g_p_stMovableObjects[i], lStep);
    }
}

// Tests four inset corners at the box centre's height against nearby collidable faces of the car's
// sector and its direct neighbours. Corners come from the car's world matrix and position, not
// from its dynamics. A missing model, box or sector counts as clear.
int32_t fn_bCarFootprintClear(tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar || !p_stPlayer->p_stCar->p_st3DCar) return 1;
    tdstCar& stCar = *p_stPlayer->p_stCar;
    const Prisme* p_stBox = stCar.p_st3DCar->p_stPrisme;
    if (!p_stBox) return 1;
    const int32_t hx = fn_lWrapSub(p_stBox->lHalfX, k_lFootprintInset), hy = fn_lWrapSub(p_stBox->lHalfY, k_lFootprintInset);
    tdstVector3D a_stCorner[4];
    const int32_t a_lSx[4] = {1, -1, -1, 1}, a_lSy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i)
        fn_vTransformPoint(stCar.a_lWorldMatrix, stCar.stWorldPosition,
                           {fn_lWrapAdd(p_stBox->lCentreX, a_lSx[i] * hx), fn_lWrapAdd(p_stBox->lCentreY, a_lSy[i] * hy),
                            p_stBox->lCentreZ},
                           a_stCorner[i]);
    tdstVector3D stCentre;
    fn_vTransformPoint(stCar.a_lWorldMatrix, stCar.stWorldPosition,
                       {p_stBox->lCentreX, p_stBox->lCentreY, p_stBox->lCentreZ}, stCentre);
    tdstSector* p_stSector = fn_p_stGetSector(stCar.stDynamics.lSectorIndex);
    if (!p_stSector) return 1;
    const int32_t lMargin = fn_lClampObj(int64_t(k_lFaceReach) + p_stBox->lRadius);
    const auto fn_bSectorBlocks = [&](const tdstSector* p_st) {
        const tdstObject3D* p_stObject = p_st ? p_st->p_stObject : nullptr;
        if (!p_stObject) return false;
        return fn_bForEachCollidableFaceNear(*p_stObject, stCentre, lMargin, [&](const tdstGroundFace& stFace,
                                                                                const tdstQuadrilatere* p_stQuad,
                                                                                const tdstVertex3D* a_stV) {
            // The box cannot reach a plane that its centre clears by the full radius. A centre
            // behind the face gives a negative distance and is still tested.
            if (fn_lDotProduct(fn_stSub(stCentre, a_stV[stFace.p_uwVertex[0]]), *stFace.p_stNormal) >= p_stBox->lRadius)
                return false;
            for (const tdstVector3D& P : a_stCorner)
                if ((p_stQuad ? fn_lHeightAboveQuad(P, k_lFootprintInset, stFace, a_stV)
                              : fn_lHeightAboveTriangle(P, k_lFootprintInset, stFace, a_stV)) > 0)
                    return true;
            return false;
        });
    };
    if (fn_bSectorBlocks(p_stSector)) return 0;
    for (int32_t i = 0; i < fn_lNeighbourCount(p_stSector); ++i)
        if (fn_bSectorBlocks(fn_p_stLinkedSector(p_stSector->p_stNeighbours[i]))) return 0;
    return 1;
}

void fn_vNudgeStoppedCars(int32_t lStep)
{
    const int32_t lCount = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstJoueur& st = g_a_stJoueurs[i];
        if (!(st.ulFlags & k_ulParticipantHuman) || !st.p_stCar || !st.stRouteCursor.p_stPoint) continue;
        tdstCarDynamics& D = st.p_stCar->stDynamics;
        // Below 1.0 in speed and about 0.1 in yaw rate counts as stopped; llabs also copes with
        // the most negative int32.
        if (std::llabs(D.lSpeed) >= FIX_ONE || std::llabs(D.lYawRate) >= 6554) continue;
        const tdstVector3D& stDir = st.stRouteCursor.p_stPoint->stDirection;
        const auto fn_vMoveAll = [&](const tdstVector3D& P) {
            D.stPosition = fn_stAdd(D.stPosition, P);
            // The wheel anchors hold world positions, so they have to move with the body.
            for (tdstWheelDynamics& W : D.a_stWheel) W.stAnchorWorld = fn_stAdd(W.stAnchorWorld, P);
        };
        if (std::llabs(st.lLateralOffset) > 655) {
            // Against the offset, along the route's left side, at most 10.0 x dt.
            const int32_t lLimit = fn_lFixMul(k_lNudgeSpeed, lStep);
            // With an offset of 0.5 and a step of 1/64 s the limit is 0.15625, so the car moves by
            // -0.15625 in this step.
            const int32_t lMove = std::clamp(fn_lWrapNeg(st.lLateralOffset), -lLimit, lLimit);
            tdstVector3D P;
            fn_vScaleVectorTo(lMove, {fn_lWrapNeg(stDir.y), stDir.x, 0}, P);
            fn_vMoveAll(P);
            fn_vUpdateCarWorldTransform(st.p_stCar);
            // The transform is rebuilt first because the test reads it. A blocked move is taken
            // back in full, wheel anchors included.
            if (!fn_bCarFootprintClear(&st)) {
                fn_vMoveAll(fn_stNeg(P));
                fn_vUpdateCarWorldTransform(st.p_stCar);
            }
        }
        if (fn_lDotProduct(D.stAxisX, stDir) < k_lNudgeAlign) {
            const int32_t lLimit = fn_lFixMul(k_lNudgeTurnRate, lStep);
            tdstVector3D stCross;
            fn_vCrossProduct(D.stAxisX, stDir, stCross);
            // A positive z means the route direction lies to the left of the car's axis, so the
            // heading grows.
            const int32_t lTurn = stCross.z >= 0 ? lLimit : fn_lWrapNeg(lLimit);
            const int32_t lHeading = D.lHeading;
            D.lHeading = fn_lWrapAdd(D.lHeading, lTurn);
            if (!fn_bCarFootprintClear(&st)) D.lHeading = lHeading;
        }
    }
}
