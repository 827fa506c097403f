// race/collision/damagezone.cpp — the zones a collision touched and the hits they
// hand to the damage parts.
#include "damagezone.h"

#include "car.h"
#include "car3d.h"
#include "menusettings.h"
#include "menudll.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "careffects.h"

#include <algorithm>
#include <climits>

namespace {

// Zone masks use bits 0 to 17; the table below must have one entry for each, as the bit number
// indexes it directly.
constexpr int32_t k_lMaxZoneBits = 18;
constexpr int32_t k_lSparkSize = FIX_ONE;

// The damage part of each zone bit (0x40 and no bit name damage part 8).
constexpr int8_t k_a_cPartOfZoneBit[k_lMaxZoneBits] = {0, 1, 2, 3, 4, 5, -1, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17};

int32_t fn_lBlockS32(const tdst3DCar* p_stModel, int32_t lOffset)
{
    return car3d_detail::fn_lBlockS32(p_stModel, lOffset);
}

// Meaningful only for a pointer into g_a_stJoueurs, so fn_vApplyZoneDamage checks the range before
// indexing the racer table with it.
int32_t fn_lParticipantIndex(const tdstJoueur* p_stPlayer) { return int32_t(p_stPlayer - g_a_stJoueurs); }

} // namespace

// Reads the number of damage levels the model holds for a part in one of its six variants. An
// unknown variant counts as 0 levels; the part number isn't checked here, so callers must do that
// first, as fn_bPartOnCar does.
int32_t fn_lPartLevelCount(const tdst3DCar* p_stModel, int32_t lPart, int32_t lVariant)
{
    if (lVariant < 0 || lVariant > 5) return 0;
    // Body parts and wheels sit in separate tables of the model block, so a wheel's slot is
    // counted from the first wheel part.
    const int32_t lEntry = lPart < k_lFirstWheelDamagePart
                               ? k_lCarDamageBodyEntries + lPart * k_lCarPartSlotSize
                               : k_lCarDamageWheelEntries + (lPart - k_lFirstWheelDamagePart) * k_lCarPartSlotSize;
    // Variant records are 52 bytes apart, the first count lying 12 bytes into the slot: variant 2
    // is read at entry + 116.
    return fn_lBlockS32(p_stModel, lEntry + 12 + 52 * lVariant);
}

bool fn_bPartOnCar(const tdstCar& stCar, int32_t lPart)
{
    if (!stCar.p_stDamage || lPart < 0 || lPart >= k_lDamageParts) return false;
    const tdstDamagePart& st = stCar.p_stDamage->a_stPart[lPart];
    const int32_t n = fn_lPartLevelCount(stCar.p_st3DCar, lPart, st.wVariant);
    // A body part is still on the car at a level equal to the count, a wheel no longer is. With 3
    // levels, a body part goes at level 4 and a wheel at level 3.
    return lPart < k_lFirstWheelDamagePart ? st.wLevel <= n : st.wLevel < n;
}

// Looks up the model object that stands for a part's body at its present damage state. The
// structure's entry is returned as it is and may be null, so callers test the result even for a
// valid part.
const tdstObject3D* fn_p_stPartObject(const tdstCar& stCar, int32_t lPart)
{
    if (!stCar.p_stDamage || lPart < 0 || lPart >= k_lDamageParts) return nullptr;
    const tdst3DCar* p_stModel = stCar.p_st3DCar;
    const int32_t lObject = stCar.p_stDamage->a_stPart[lPart].a_wObject[k_iDamageBody];
    if (!p_stModel || !p_stModel->pp_stStructure || lObject < 0 || lObject >= p_stModel->lNbParts) return nullptr;
    return p_stModel->pp_stStructure[lObject];
}

namespace {

// The wheel nearest a zone's part, for the sparks: a wheel zone is its own
// wheel; a body part takes the wheel whose display position is nearest its
// box centre in plan view.
int32_t fn_lWheelNearZone(const tdstCar& stCar, int32_t lBit)
{
    // Bits 14 to 17 are the wheel zones and give wheels 0 to 3.
    if (lBit >= 14) return lBit - 14;
    const tdstObject3D* p_stPart = lBit < k_lBodyDamageParts ? fn_p_stPartObject(stCar, lBit) : nullptr;
    // Without a part or a box to measure from, wheel 0 is used so that the sparks still have an
    // anchor.
    if (!p_stPart || !p_stPart->p_stPrisme) return 0;
    const int64_t x = int64_t(p_stPart->stPosition.x) + p_stPart->p_stPrisme->lCentreX;
    const int64_t y = int64_t(p_stPart->stPosition.y) + p_stPart->p_stPrisme->lCentreY;
    int32_t lBest = 0;
    int64_t xBest = INT64_MAX;
    for (int32_t k = 0; k < k_lWheels; ++k) {
        const tdstVector3D& d = stCar.a_stWheelDisplay[k].stOffset;
        // Dropping 8 bits keeps the squared distances well within 64 bits; 1.0 becomes 256 and its
        // square 65536. Only the comparison matters, so the lost precision is harmless unless two
        // wheels are almost equally near.
        const int64_t dx = (x - d.x) >> 8, dy = (y - d.y) >> 8;
        if (dx * dx + dy * dy < xBest) {
            xBest = dx * dx + dy * dy;
            lBest = k;
        }
    }
    return lBest;
}

} // namespace

int32_t fn_lDamagePartOfZone(uint32_t ulZone)
{
    // Accepts exactly one set bit: 6 & 5 leaves 4, so a mask of two zones is refused. Callers with
    // a combined mask must split it first.
    if (ulZone == 0 || (ulZone & (ulZone - 1)) != 0) return -1;
    for (int32_t b = 0; b < k_lMaxZoneBits; ++b)
        if (ulZone == 1u << b) return k_a_cPartOfZoneBit[b];
    return -1;
}

// Turns the world point into the car's frame and tests it against the box of each part still on
// the car. Boxes may overlap, so several bits can come back; 0 means that no part was touched.
uint32_t fn_ulPointZones(const tdstCar* p_stCar, const tdstVector3D& stPoint, int32_t lMarginX, int32_t lMarginY)
{
    if (!p_stCar || !p_stCar->p_stDamage || !p_stCar->p_st3DCar) return 0;
    const tdstCar& stCar = *p_stCar;
    const tdstVector3D stOffset = {fn_lWrapSub(stPoint.x, stCar.stWorldPosition.x),
                                   fn_lWrapSub(stPoint.y, stCar.stWorldPosition.y),
                                   fn_lWrapSub(stPoint.z, stCar.stWorldPosition.z)};
    tdstVector3D q;
    fn_vMulTransposeMatrixVector(stCar.a_lWorldMatrix, stOffset, q);
    uint32_t ulMask = 0;
    // The smaller limit holds for both the model's own body count and the damage table.
    const int32_t lBodies = std::min(fn_lCarDamageBodyCount(stCar.p_st3DCar), k_lBodyDamageParts);
    for (int32_t i = 0; i < lBodies; ++i) {
        const tdstObject3D* p_stPart = fn_p_stPartObject(stCar, i);
        if (!p_stPart || !p_stPart->p_stPrisme || !fn_bPartOnCar(stCar, i)) continue;
        const Prisme& P = *p_stPart->p_stPrisme;
        // The box centre is relative to the part, so both offsets come off before the point is
        // compared with the half sizes.
        const int32_t x = fn_lWrapSub(fn_lWrapSub(q.x, p_stPart->stPosition.x), P.lCentreX);
        const int32_t y = fn_lWrapSub(fn_lWrapSub(q.y, p_stPart->stPosition.y), P.lCentreY);
        if (fn_bPointInRectXY(x, y, q.z, fn_lWrapAdd(P.lHalfX, lMarginX), fn_lWrapAdd(P.lHalfY, lMarginY)))
            ulMask |= 1u << i;
    }
    for (int32_t k = 0; k < k_lWheels; ++k) {
        const int32_t lPart = k_lFirstWheelDamagePart + k;
        const tdstObject3D* p_stWheel = fn_p_stPartObject(stCar, lPart);
        if (!p_stWheel || !p_stWheel->p_stPrisme || !fn_bPartOnCar(stCar, lPart)) continue;
        const Prisme& W = *p_stWheel->p_stPrisme;
        // Wheels are placed by their display offset rather than by the object's own position, and
        // their box centre isn't applied.
        const tdstVector3D& d = stCar.a_stWheelDisplay[k].stOffset;
        if (fn_bPointInRectXY(fn_lWrapSub(q.x, d.x), fn_lWrapSub(q.y, d.y), q.z, fn_lWrapAdd(W.lHalfX, lMarginX),
                              fn_lWrapAdd(W.lHalfY, lMarginY)))
            ulMask |= k_ulZoneWheel0 << k;
    }
    return ulMask;
}

uint32_t fn_ulContactZones(const tdstCar* p_stCar, const tdstContactSet& stSet)
{
    uint32_t ulMask = 0;
    // The count is capped at the array size. The zones of all points are merged, so a part touched
    // by two points appears once.
    for (int32_t i = 0; i < stSet.lCount && i < k_lMaxContactPoints; ++i)
        ulMask |= fn_ulPointZones(p_stCar, stSet.a_stPoint[i], 0, 0);
    return ulMask;
}

uint8_t fn_ucSparkOption(bool bLocalHuman)
{
    const tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    // Without menu settings sparks are on, as the caller tests bit 0.
    if (!p_stMenu) return 1;
    return bLocalHuman ? p_stMenu->ucSparksLocal : p_stMenu->ucSparksOthers;
}

// Turns a collision's zones and impact speed into sparks and part hits. Everything that can cancel
// the damage is settled before the loop, so a call either handles each zone in the mask or does
// nothing.
void fn_vApplyZoneDamage(tdstJoueur* p_stPlayer, uint32_t ulZones, int32_t lSpeed, int32_t lKind, int32_t lStep)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar || fn_bLocalRaceOver()) return;
    const int32_t lIndex = fn_lParticipantIndex(p_stPlayer);
    const bool bLocalHuman = lIndex >= 0 && lIndex < k_lMaxRacers && fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[lIndex]);
    const bool bSparks = (fn_ucSparkOption(bLocalHuman) & 1) != 0;
    // Leaving here, ahead of the loop, means a human with damage switched off gets no sparks
    // either.
    if ((p_stPlayer->ulFlags & k_ulParticipantHuman) && g_ucDamageSetting == 0) return;
    int32_t v = lSpeed;
    switch (lKind) {
    case k_lHitWheel:
    // The kind of hit weights the speed before the threshold: 8.0 counts as 16.0 against a wheel
    // or car, as 2.0 against a movable object and as 8.0 otherwise.
    case k_lHitCar: v = fn_lWrapShl(lSpeed, 1); break;
    case k_lHitMovable: v = lSpeed >> 2; break;
    default: break;
    }
    if (v < k_lMinDamageSpeed) return;
    const tdstCar& stCar = *p_stPlayer->p_stCar;
    for (int32_t b = 0; b < k_lMaxZoneBits; ++b) {
        const uint32_t ulBit = 1u << b;
        if (!(ulZones & ulBit)) continue;
        // Stricter than the test above: a hit at exactly k_lMinDamageSpeed does damage but throws
        // no sparks.
        if (bSparks && v > k_lMinDamageSpeed) {
            const int32_t lWheel = fn_lWheelNearZone(stCar, b);
            fn_vEmitSparks(stCar.stDynamics.a_stWheel[lWheel].stAnchorWorld, k_lSparkSize, stCar.stDynamics.stVelocity,
                           lStep);
        }
        // Handed on one bit at a time, because fn_lDamagePartOfZone refuses combined masks.
        fn_vHitZone(ulBit, v, p_stPlayer);
    }
}

void fn_vHitZone(uint32_t ulZone, int32_t lHit, tdstJoueur* p_stPlayer)
{
    // A remote participant's parts take no hits here, although fn_vApplyZoneDamage may already
    // have emitted its sparks. The flag is read from ulInitialFlags, not from ulFlags.
    if (!p_stPlayer || (p_stPlayer->ulInitialFlags & k_ulParticipantRemote)) return;
    fn_vAddPartHit(ulZone, lHit, p_stPlayer);
}

void fn_vAddPartHit(uint32_t ulZone, int32_t lHit, tdstJoueur* p_stPlayer)
{
    const int32_t lPart = fn_lDamagePartOfZone(ulZone);
    // Zones without a damage part, such as bit 6, end here without effect.
    if (lPart < 0 || !p_stPlayer || !p_stPlayer->p_stCar || !p_stPlayer->p_stCar->p_stDamage) return;
    tdstDamagePart& st = p_stPlayer->p_stCar->p_stDamage->a_stPart[lPart];
    // Hits add up, so several contacts on one part count together. The part's level is not touched
    // here.
    st.lHit = fn_lWrapAdd(st.lHit, lHit);
}
