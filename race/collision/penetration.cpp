// race/collision/penetration.cpp — penetrations and impacts of a car's contacts.
#include "penetration.h"

#include "collision_internal.h"

#include "carbhv.h"
#include "car3d.h"
#include "collidefrc.h"
#include "damagezone.h"
#include "geometry.h"
#include "sector.h"
#include "laps.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "careffects.h"
#include "racesound.h"
#include "frametime.h"

#include <algorithm>

namespace {

// Compared with the z of the penetration normal, so faces tilted less than about 40 degrees from
// level get the friction part of the contact force and steeper ones only the push along the
// normal.
constexpr int32_t k_lGroundNormalZ = 50000;       // 0.763: ground rather than wall
constexpr int32_t k_lSlideSpeed = 6554;           // 0.1
constexpr int32_t k_lFrontalCos = 46341;          // cos 45 degrees
constexpr int32_t k_lHeavyImpact = 0xA0000;       // 10.0
constexpr int32_t k_lLightImpact = 0x20000;       // 2.0
// Pulls the four corner points in from the sides of the body box. The height tests receive the
// same constant, so a change here moves both the points and the tests made on them.
constexpr int32_t k_lBodyPointInset = 26214;      // 0.4
constexpr int32_t k_lFaceReach = 150000;
constexpr int32_t k_lSparkDepth = 0x400;
constexpr uint32_t k_ulFaceSparks = 1u << 20;

// By wheel: its zone, the body part beside it and that part's zone.
constexpr uint32_t k_a_ulWheelZone[4] = {0x4000, 0x8000, 0x10000, 0x20000};
// Each zone in k_a_ulSecondZone is the bit numbered by the part here: part 5 goes with 1 << 5 =
// 32. The two tables have to be changed together.
constexpr int32_t k_a_lSecondPart[4] = {1, 5, 0, 4};
constexpr uint32_t k_a_ulSecondZone[4] = {2, 32, 1, 16};

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
// Saturates a 64-bit intermediate where a plain cast would drop the upper half: 0x100000000 gives
// INT32_MAX instead of 0.
int32_t fn_lClamp(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }


// Takes the car's index as a shortcut only when the player in that slot points back to this very
// car; otherwise searches the whole table. Null for a null car or one that no player drives.
tdstJoueur* fn_p_stPlayerOfCar(const tdstCar* p_stCar)
{
    if (!p_stCar) return nullptr;
    if (p_stCar->lCarIndex >= 0 && p_stCar->lCarIndex < k_lMaxCars && g_a_stJoueurs[p_stCar->lCarIndex].p_stCar == p_stCar)
        return &g_a_stJoueurs[p_stCar->lCarIndex];
    for (tdstJoueur& st : g_a_stJoueurs)
        if (st.p_stCar == p_stCar) return &st;
    return nullptr;
}

// Requests an entry of the car's sound table; true when it plays.
bool fn_bPlayCarSound(const tdstJoueur& stPlayer, int32_t lEntry)
{
    const tdstCarBehaviour* p_stBehaviour = stPlayer.p_stCarBehaviour;
    if (!p_stBehaviour || !p_stBehaviour->p_stCarSounds) return false;
    const int32_t lCar = stPlayer.p_stCar ? stPlayer.p_stCar->lCarIndex : 0;
    return fn_lPlayCarSoundIdIfAudible(lCar, SNDOBJ_CAR | lCar, g_lSndTypeAmbience, p_stBehaviour->p_stCarSounds[lEntry]) != 0;
}

// S is the greatest closing speed of the step. The two state bits keep a sound from being
// requested again while the impact stays in its class. For example 12.0 plays entry 5 and sets the
// heavy bit, 12.0 on the next call is silent, 3.0 clears that bit and plays entry 4, and a later
// 12.0 may play entry 5 again. A bit is set only when the sound really played, so a refused
// request is repeated on the next call.
void fn_vImpactSounds(tdstJoueur& stPlayer, int32_t S)
{
    tdstCarBehaviour* p_stBehaviour = stPlayer.p_stCarBehaviour;
    if (!p_stBehaviour || !stPlayer.p_stCar || fn_lCameraFollowedCar() != stPlayer.p_stCar->lCarIndex) return;
    uint8_t& uc = p_stBehaviour->ucSoundState;
    const auto fn_vLight = [&](int32_t lEntry) {
        uc &= uint8_t(~k_ucHeavyImpactSound);
        if (!(uc & k_ucLightImpactSound) && fn_bPlayCarSound(stPlayer, lEntry)) uc |= k_ucLightImpactSound;
    };
    if (S > k_lHeavyImpact) {
        if (!(uc & k_ucHeavyImpactSound) && fn_bPlayCarSound(stPlayer, 5)) uc |= k_ucHeavyImpactSound;
        uc &= uint8_t(~k_ucLightImpactSound);
    } else if (S > k_lLightImpact) {
        fn_vLight(4);
    } else if (S > 0 && stPlayer.p_stCar->stDynamics.lSpeed > FIX_ONE) {
        fn_vLight(3);
    } else {
        // Reached without an impact, or with a light one while the car does no more than 1.0. Both
        // bits end up cleared, so the next impact of either class can sound at once.
        uc &= uint8_t(~k_ucLightImpactSound);
        fn_bPlayCarSound(stPlayer, 6);
        uc &= uint8_t(~k_ucHeavyImpactSound);
    }
}

} // namespace

// Depth, normal and factor are replaced together, since the impulse and the push-out later read
// them as the description of one single face.
void fn_vRecordPenetration(tdstWheelDynamics* p_stContact, int32_t lDepth, const tdstVector3D& stNormal,
                           int32_t lFactor)
{
    if (!p_stContact) return;
    // A depth of zero marks an empty contact, so the first record is taken whatever its depth.
    // After that only a strictly deeper one wins: 0x3000 replaces 0x2000, while a second 0x2000
    // leaves the first face in place.
    if (p_stContact->lPenetration != 0 && p_stContact->lPenetration >= lDepth) return;
    p_stContact->stPenetrationNormal = stNormal;
    p_stContact->lPenetration = lDepth;
    p_stContact->lImpactFactor = lFactor;
}

// Each contact contributes its depth along its own normal, and the pushes are added, not averaged:
// two contacts 0.1 deep in the same wall move the body by 0.2. The recorded penetrations are left
// as they are.
void fn_vApplyPenetrationCorrection(tdstCarDynamics* p_stDynamics)
{
    if (!p_stDynamics) return;
    tdstVector3D d = {0, 0, 0};
    bool bAny = false;
    for (const tdstWheelDynamics& st : p_stDynamics->a_stWheel) {
        if (st.lPenetration == 0) continue;
        bAny = true;
        tdstVector3D stPush;
        fn_vScaleVectorTo(st.lPenetration, st.stPenetrationNormal, stPush);
        d = fn_stAdd(d, stPush);
    }
    if (!bAny) return;
    p_stDynamics->stPosition = fn_stAdd(p_stDynamics->stPosition, d);
    // The anchors move by the same vector as the body, penetrating or not, which keeps every lever
    // arm (anchor minus position) unchanged for fn_lContactInverseMass.
    for (tdstWheelDynamics& st : p_stDynamics->a_stWheel) st.stAnchorWorld = fn_stAdd(st.stAnchorWorld, d);
}

// Computes ((I^-1 (r x n)) x r) . n, with r the lever arm from the body position to the anchor and
// n the penetration normal, then multiplies by lStep. The inertia is known along the body's own
// axes, so r x n is projected on each axis, divided there and put together again in world space. A
// contact whose normal passes through the body position gives 0.
int32_t fn_lContactInverseMass(const tdstCarDynamics* p_stDynamics, const tdstWheelDynamics* p_stContact, int32_t lStep)
{
    if (!p_stDynamics || !p_stContact) return 0;
    const tdstCarDynamics& D = *p_stDynamics;
    const tdstVector3D r = fn_stSub(p_stContact->stAnchorWorld, D.stPosition);
    tdstVector3D c;
    fn_vCrossProduct(r, p_stContact->stPenetrationNormal, c);
    const tdstVector3D* a_pAxis[3] = {&D.stAxisX, &D.stAxisY, &D.stAxisZ};
    // An inertia from 0 to 65535 becomes 0 here, and its axis is then left out of the sum below.
    const int32_t a_lInertia[3] = {D.lInertiaX >> 16, D.lInertiaY >> 16, D.lInertiaZ >> 16};
    tdstVector3D w = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (a_lInertia[i] == 0) continue;   // no inertia on that axis: no turn along it
        const int32_t q = fn_lClamp((int64_t(fn_lDotProduct(c, *a_pAxis[i])) << 16) / a_lInertia[i]);
        tdstVector3D stTerm;
        fn_vScaleVectorTo(q, *a_pAxis[i], stTerm);
        w = fn_stAdd(w, stTerm);
    }
    tdstVector3D wr;
    fn_vCrossProduct(w, r, wr);
    return fn_lClamp((int64_t(fn_lDotProduct(wr, p_stContact->stPenetrationNormal)) * lStep) >> 16);
}

// Turns each recorded penetration into a force: the closing speed divided by the inverse mass,
// scaled by the contact's impact factor and shared among the penetrating contacts. It relies on
// the anchor velocities and on the normals left by fn_vRecordPenetration, and adds to stImpulse
// without clearing it.
void fn_vComputeContactImpulses(tdstJoueur* p_stPlayer, tdstVector3D*, int32_t lStep)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar) return;
    tdstCar& stCar = *p_stPlayer->p_stCar;
    tdstCarDynamics& D = stCar.stDynamics;
    int32_t n = 0;
    // Counted before the main loop because every contact's share depends on the total.
    for (const tdstWheelDynamics& st : D.a_stWheel) n += st.lPenetration != 0;
    const int32_t lMass8 = D.lMass >> 8;
    // Inverse mass times step, scaled up by 65536 like the rotational part it is added to, so the
    // quotient below comes out in whole units. With lMass = 1000 << 16 and lStep = 655 (about
    // 0.01) this is 42926, and a closing speed of 1.0 gives 4294967296 / 42926 = 100055, about
    // 1000 x 1.0 / 0.01.
    const int64_t xLinear = lMass8 == 0 ? 0 : (int64_t(lStep) << 24) / lMass8;
    int32_t S = 0;
    for (int32_t k = 0; k < k_lCarContacts; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        if (W.lPenetration == 0) continue;
        // Positive while the anchor moves into the face, negative while it leaves.
        const int32_t s = fn_lWrapNeg(fn_lDotProduct(W.stAnchorVelocity, W.stPenetrationNormal));
        if (s > 0)
            fn_vTriggerWheelImpactDamage(fn_lWrapShl(s, 1), k, &W, &D, stCar.p_stDamage, stCar.p_st3DCar, p_stPlayer,
                                         lStep);
        // S starts at 0, so contacts that are all separating leave it there and count as no impact
        // for the sounds.
        S = std::max(S, s);
        const int64_t xDen = xLinear + fn_lContactInverseMass(&D, &W, lStep);
        if (xDen == 0) continue;
        int64_t j = (int64_t(s) << 16) / xDen;
        j = (j * W.lImpactFactor) >> 16;
        // A separating contact gives a negative quotient; dropping it keeps the face from pulling
        // the car back.
        if (j <= 0) continue;
        if (n >= 2) j /= n;
        const int32_t lJ = fn_lClamp(j);
        tdstVector3D stPush;
        fn_vScaleVectorTo(lJ, W.stPenetrationNormal, stPush);
        W.stImpulse = fn_stAdd(W.stImpulse, stPush);
        if (W.stPenetrationNormal.z > k_lGroundNormalZ) {
            // Friction along the ground against the contact's sliding.
            tdstVector3D t;
            // The slide is measured against the contact's ground normal, not the penetration
            // normal used for the push.
            fn_vRemoveAxisComponent(W.stAnchorVelocity, W.stGroundNormal, t);
            const int32_t lSlide = Norme(t);
            if (lSlide > k_lSlideSpeed) {
                // Dividing by the slide's length and then scaling the slide vector leaves a force
                // of half the push times the impact factor, whatever the speed. A push of 1000
                // with factor 0.5 and a slide of 2.0 gives f = -125 and a friction of 250. The
                // speed threshold above also keeps this divisor away from zero.
                const int32_t f = fn_lClamp(-((int64_t(lJ >> 1) * W.lImpactFactor) / lSlide));
                tdstVector3D stFriction;
                fn_vScaleVectorTo(f, t, stFriction);
                W.stImpulse = fn_stAdd(W.stImpulse, stFriction);
            }
        }
    }
    if (p_stPlayer->p_tdstGCDPlayer)
        FFB_fn_vSetImpactEffects(p_stPlayer, 2, D.a_stWheel[2].stImpulse, 0, D.a_stWheel[0].stImpulse);
    // Comes after the loop, so it lowers the sounds alone and not the damage: for these players a
    // closing speed has to exceed 20.0 to pass the heavy limit of 10.0.
    if ((p_stPlayer->ulFlags & k_ulParticipantHuman) && g_ucDamageSetting != 3) S >>= 1;
    fn_vImpactSounds(*p_stPlayer, S);
}

// The closing speed arrives already doubled by fn_vComputeContactImpulses. Each of the two parts
// is tested against its own level count, so a wheel that has reached its last level no longer
// takes damage while the body part beside it still can.
void fn_vTriggerWheelImpactDamage(int32_t lSpeed, int32_t lContact, const tdstWheelDynamics* p_stContact,
                                  const tdstCarDynamics* p_stDynamics, const tdstCarDamage* p_stDamage,
                                  const tdst3DCar* p_stModel, tdstJoueur* p_stPlayer, int32_t lStep)
{
    // The body contact's impact damages nothing.
    if (lContact < 0 || lContact >= k_lWheels || !p_stContact || !p_stDynamics || !p_stDamage) return;
    const int32_t k = lContact;
    const int32_t c = fn_lDotProduct(p_stContact->stPenetrationNormal, p_stDynamics->stAxisX);
    // True when the normal lies within 45 degrees of the car's long axis, at either end. The
    // negation is done in 64 bits because INT32_MIN has no positive counterpart in 32.
    const bool bFrontal = (c < 0 ? -int64_t(c) : c) >= k_lFrontalCos;
    const tdstDamagePart& stWheel = p_stDamage->a_stPart[k_lFirstWheelDamagePart + k];
    if (stWheel.wLevel < fn_lPartLevelCount(p_stModel, k_lFirstWheelDamagePart + k, stWheel.wVariant))
        fn_vApplyZoneDamage(p_stPlayer, k_a_ulWheelZone[k], lSpeed, k_lHitWheel, lStep);
    const tdstDamagePart& stSecond = p_stDamage->a_stPart[k_a_lSecondPart[k]];
    // Selects only the part whose level count limits the body part; the damaged zone stays the
    // same. For contact 3 a frontal hit looks at row 3 and a side hit at row (3 % 2) + 1 = 2.
    const int32_t lRow = bFrontal ? k : (k % 2) + 1;
    if (stSecond.wLevel < fn_lPartLevelCount(p_stModel, k_lFirstWheelDamagePart + lRow, stSecond.wVariant))
        fn_vApplyZoneDamage(p_stPlayer, k_a_ulSecondZone[k], lSpeed, k_lHitWheel, lStep);
}

// Tests every body point against every near face. The hit count therefore grows with points and
// faces together: one wall touched by two corners already counts as two.
int32_t fn_vCollideBodyWithFaces(tdstCar* p_stCar, const tdstSectorList* p_stSectors, int32_t bIncludeRoof,
                                 int32_t lStep)
{
    if (!p_stCar || !p_stSectors || !p_stCar->p_st3DCar) return 0;
    tdstCar& stCar = *p_stCar;
    tdstCarDynamics& D = stCar.stDynamics;
    tdstJoueur* p_stPlayer = fn_p_stPlayerOfCar(p_stCar);
    const tdstCarBodyBox stBody = fn_stCarBodyBox(stCar.p_st3DCar);
    const int32_t lInX = fn_lWrapSub(stBody.lHalfX, k_lBodyPointInset), lInY = fn_lWrapSub(stBody.lHalfY, k_lBodyPointInset);
    // Contact i takes the corner of its wheel: 0 front right, 1 rear right,
    // 2 front left, 3 rear left; 4 the roof.
    const tdstVector3D a_stLocal[5] = {
        fn_stAdd(stBody.stCentre, {lInX, fn_lWrapNeg(lInY), 0}),
        fn_stAdd(stBody.stCentre, {fn_lWrapNeg(lInX), fn_lWrapNeg(lInY), 0}),
        fn_stAdd(stBody.stCentre, {lInX, lInY, 0}), fn_stAdd(stBody.stCentre, {fn_lWrapNeg(lInX), lInY, 0}),
        fn_stAdd(stBody.stCentre, {0, 0, stBody.lHalfZ})};
    const int32_t lPoints = bIncludeRoof ? 5 : 4;
    tdstVector3D a_stPoint[5];
    for (int32_t i = 0; i < lPoints; ++i)
        fn_vTransformPoint(stCar.a_lWorldMatrix, stCar.stWorldPosition, a_stLocal[i], a_stPoint[i]);
    tdstVector3D stCentre;
    fn_vTransformPoint(stCar.a_lWorldMatrix, stCar.stWorldPosition, stBody.stCentre, stCentre);

    const int32_t lIndex = stCar.lCarIndex;
    const bool bLocalHuman = lIndex >= 0 && lIndex < k_lMaxRacers && fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[lIndex]);
    const bool bSparks = (fn_ucSparkOption(bLocalHuman) & 1) != 0;
    // Sparks are suppressed for car 0 or 1 while the viewport of the same number is in camera mode
    // 3; cars with higher indices are never held back by this.
    const bool bInCarView = (lIndex == 0 || lIndex == 1) && fn_bViewportCameraInMode3(lIndex);
    const Prisme* p_stBox = stCar.p_st3DCar->p_stPrisme;
    const int32_t lMargin = fn_lClamp(int64_t(stBody.lDepth) + k_lFaceReach);

    int32_t lHits = 0;
    for (int32_t s = 0; s < p_stSectors->lCount && s < k_lSectorListSize; ++s) {
        const tdstSector* p_stSector = p_stSectors->a_p_stSector[s];
        const tdstObject3D* p_stObject = p_stSector ? p_stSector->p_stObject : nullptr;
        if (!p_stObject || !p_stObject->p_stVertices) continue;
        fn_bForEachCollidableFaceNear(*p_stObject, stCentre, lMargin, [&](const tdstGroundFace& stFace,
                                                                         const tdstQuadrilatere* p_stQuad,
                                                                         const tdstVertex3D* a_stV) {
            const bool bQuad = p_stQuad != nullptr;
            const tdstVector3D& stNormal = *stFace.p_stNormal;
            const uint32_t ulFlags = stFace.ulFlags;
            // Signed distance of the body's centre from the plane of the face, positive on the
            // side the normal points to.
            const int32_t e = fn_lDotProduct(fn_stSub(stCentre, a_stV[stFace.p_uwVertex[0]]), stNormal);
            // Discards the face before any corner is tested. With a body depth of 131072 (2.0) the
            // centre has to lie between 18928 and 131072, about 0.29 to 2.0, in front of the
            // plane.
            if (!(int64_t(k_lFaceReach) - stBody.lDepth < e && e < stBody.lDepth)) return false;
            for (int32_t i = 0; i < lPoints; ++i) {
                tdstWheelDynamics& W = D.a_stWheel[i];
                const int32_t h = bQuad ? fn_lHeightAboveQuad(a_stPoint[i], k_lBodyPointInset, stFace, a_stV)
                                        : fn_lHeightAboveTriangle(a_stPoint[i], k_lBodyPointInset, stFace, a_stV);
                int32_t lCompared = 0;
                // Both conditions are needed: a corner already moving out of the wall is not
                // recorded again, so it gets no further push from this branch.
                if (h > 0 && fn_lDotProduct(W.stAnchorVelocity, stNormal) < 0) {
                    fn_vRecordPenetration(&W, h, stNormal, k_lBodyWallFactor);
                    ++lHits;
                    lCompared = h;
                } else if (bQuad && p_stBox) {
                    // This test takes no corner, so a touching quad can add one hit for each point
                    // that arrives here. Triangles have no such fallback.
                    lCompared = fn_lCollideCarWithFace(*p_stBox, p_stCar, *p_stQuad, *p_stObject);
                    if (lCompared > 0) ++lHits;
                } else {
                    continue;
                }
                // The depth must exceed 0x400, 1/64 of a unit, so that a corner barely resting on
                // a wall throws no sparks.
                if ((ulFlags & k_ulFaceSparks) && bSparks && lCompared > k_lSparkDepth && !bInCarView) {
                    tdstVector3D stAt = W.stAnchorWorld;
                    stAt.z = fn_lWrapSub(stAt.z, W.lRadius);
                    fn_vEmitSparks(stAt, FIX_ONE, D.stVelocity, lStep);
                }
            }
            return false;
        });
    }
    // A single hit is returned to the caller but does not stamp the player's last hit time.
    if (lHits >= 2 && p_stPlayer) p_stPlayer->lLastHitTime = g_lRaceClock;
    return lHits;
}
