// race/car/damage/damagemodel.cpp — the car damage model: the hits a frame's
// collisions left on each part become lost resistance, then higher levels
// with other looks; some levels throw a piece off, a worn-out last wheel
// level throws the wheel. The racer's capacity gives the condition shown on
// the HUD and the wreck test.
#include "damagemodel.h"

#include "car.h"
#include "carcatalogue.h"
#include "car3d.h"
#include "flyingparts.h"
#include "options.h"
#include "racenetnews.h"
#include "camera.h"
#include "championship.h"
#include "replay.h"
#include "resultpages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Each car's parts collect hits in lHit, and fn_vCarDamageStep spreads them between body parts and
// then passes the parts one by one to fn_vApplyPartHit. That lowers the part's resistance, may
// raise its level, refreshes its model objects and takes the same damage off the racer's total.
// The state sits in g_a_stCarDamage and Table_Joueurs, both indexed by the car's place in
// g_a_stJoueurs. fn_vResetAllCarsDamage has to run before a single-car reset, because it saves the
// wheel anchors and radii which that reset writes back. The rest packs levels into few bits and
// reads them back.
uint8_t g_ucDamageSetting = 1;   // damage on until the menus set it
int32_t g_lDamageSettingFactor = 0;

namespace {

// 2.0 in 16.16. The test against it is a strict "less than", so a hit of exactly 2.0 still counts
// and costs 0.5 of resistance.
constexpr int32_t k_lMinHit = 2 << 16;   // smaller hits are scratches

// Reads low byte first from any address, so the table needs no alignment. The int16_t cast keeps
// the sign: bytes FF FF give -1, the value used for "no object".
int32_t fn_lRead16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int32_t fn_lRead32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // overflow a signed int.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
int32_t fn_lClampVariant(int32_t lVariant) { return std::clamp<int32_t>(lVariant, 0, k_lDamageVariants - 1); }

// The level record of (variant, level), null outside the four records.
const uint8_t* fn_p_ucLevelRecord(const uint8_t* p_ucEntry, int32_t lVariant, int32_t lLevel)
{
    // The level is refused rather than clamped, unlike the variant: callers pass -1 on purpose to
    // get "nothing" back.
    if (!p_ucEntry || lLevel < 0 || lLevel >= k_lDamageLevels) return nullptr;
    // An entry is 12 bytes of header, then 52 bytes per variant: a 4-byte level count and four
    // records of 12. Variant 2, level 1 starts at 12 + 104 + 4 + 12 = 132.
    return p_ucEntry + 12 + 52 * fn_lClampVariant(lVariant) + 4 + 12 * lLevel;
}

bool fn_bNetworkRace() { return g_stGameMode.bNetwork != 0; }

int32_t fn_lPlayerIndex(const tdstJoueur* p_stPlayer)
{
    // Every per-car table is indexed with this result, so null or a pointer from outside
    // g_a_stJoueurs has to become -1 here.
    if (!p_stPlayer || p_stPlayer < g_a_stJoueurs || p_stPlayer >= g_a_stJoueurs + k_lMaxCars) return -1;
    return int32_t(p_stPlayer - g_a_stJoueurs);
}

bool fn_bIsWheelPart(int32_t k) { return k >= k_lFirstWheelDamagePart; }

// The slot of a part in car lCar's block; -1 for a part held elsewhere.
int32_t fn_lPartIndex(int32_t lCar, const tdstDamagePart* p_stPart)
{
    // With -1 the catalogue lookup gives a resistance of 0 and no wheel is detached, so a part
    // held outside the car table can still be worn down.
    if (lCar < 0) return -1;
    const tdstDamagePart* p_stFirst = g_a_stCarDamage[lCar].a_stPart;
    if (p_stPart < p_stFirst || p_stPart >= p_stFirst + k_lDamageParts) return -1;
    return int32_t(p_stPart - p_stFirst);
}

// The parts the step and the totals look at: the first 8 body parts and the
// 4 wheels.
constexpr int32_t k_a_lCountedParts[k_lDamageLevelBytes] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17};

} // namespace

// ---------------------------------------------------------------------------
// The model's damage table and the catalogue's resistances.

int32_t tdstDamageEntry::fn_lVariantCount() const
{
    // Without model data there is one variant, and likewise one level, so the raising functions
    // find nothing higher to go to.
    if (!p_ucEntry) return 1;
    return std::clamp<int32_t>(fn_lRead32(p_ucEntry + 8), 1, k_lDamageVariants);
}
int32_t tdstDamageEntry::fn_lLevelCount(int32_t lVariant) const
{
    if (!p_ucEntry) return 1;
    // The clamp to 1..4 keeps "count - 1" a valid level whatever the data holds, and no level
    // below the count can read past the four records.
    return std::clamp<int32_t>(fn_lRead32(p_ucEntry + 12 + 52 * fn_lClampVariant(lVariant)), 1, k_lDamageLevels);
}
int32_t tdstDamageEntry::fn_lValueA(int32_t lVariant, int32_t lLevel) const
{
    const uint8_t* p = fn_p_ucLevelRecord(p_ucEntry, lVariant, lLevel);
    return p ? fn_lRead16(p) : -1;
}
int32_t tdstDamageEntry::fn_lValueB(int32_t lVariant, int32_t lLevel) const
{
    const uint8_t* p = fn_p_ucLevelRecord(p_ucEntry, lVariant, lLevel);
    return p ? fn_lRead16(p + 4) : -1;
}
int32_t tdstDamageEntry::fn_lPiece(int32_t lVariant, int32_t lLevel) const
{
    const uint8_t* p = fn_p_ucLevelRecord(p_ucEntry, lVariant, lLevel);
    // The three values of a record are 16-bit numbers at offsets 0, 4 and 8. A missing record
    // reads as -1, the same as a record that names no piece.
    return p ? fn_lRead16(p + 8) : -1;
}

tdstDamageEntry fn_stDamageEntry(int32_t lCar, int32_t lPart)
{
    if (lCar < 0 || lCar >= k_lMaxCars || lPart < 0 || lPart >= k_lDamageParts) return {nullptr};
    const tdst3DCar* p_st3D = g_a_stCars.a_stCar[lCar].p_st3DCar;
    if (!p_st3D || !p_st3D->p_ucData) return {nullptr};
    // Body and wheel entries lie in two separate runs of the table, so a wheel's number is first
    // brought back to 0..3. The result points into the model's data and is valid only as long as
    // that data is.
    const int32_t lOffset = fn_bIsWheelPart(lPart)
                                ? k_lCarDamageWheelEntries + (lPart - k_lFirstWheelDamagePart) * k_lDamageEntrySize
                                : k_lCarDamageBodyEntries + lPart * k_lDamageEntrySize;
    return {p_st3D->p_ucData + lOffset};
}

int32_t fn_lDamageBodyCount(int32_t lCar)
{
    if (lCar < 0 || lCar >= k_lMaxCars) return 0;
    return std::clamp<int32_t>(fn_lCarDamageBodyCount(g_a_stCars.a_stCar[lCar].p_st3DCar), 0, k_lBodyDamageParts);
}
int32_t fn_lDamageWheelCount(int32_t lCar)
{
    if (lCar < 0 || lCar >= k_lMaxCars) return 0;
    return std::clamp<int32_t>(fn_lCarDamageWheelCount(g_a_stCars.a_stCar[lCar].p_st3DCar), 0, k_lDamageWheels);
}

int32_t fn_lCatalogueResistance(const tdstCarCatalogueEntry* p_stEntry, int32_t lPart, int32_t lLevel,
                                int32_t lVariant)
{
    if (!p_stEntry || lPart < 0 || lPart >= k_lDamageParts || lLevel < 0 || lLevel >= k_lDamageLevels ||
        lVariant < 0 || lVariant >= k_lDamageVariants)
        return 0;
    // The block is ordered by part, then level, then variant. Part 14, level 1, variant 2 is float
    // (14 * 4 + 1) * 6 + 2 = 344, at byte 1376.
    const size_t ulIndex = size_t((lPart * k_lDamageLevels + lLevel) * k_lDamageVariants + lVariant);
    const uint8_t* p = p_stEntry->a_ucDescription + ulIndex * 4;
    const uint32_t ulBits = uint32_t(fn_lRead32(p));
    float f;
    std::memcpy(&f, &ulBits, 4);
    if (std::isnan(f)) return 0;
    // Converted in double and range-checked before the cast, since casting an out-of-range value
    // to int32_t is undefined. 1.5 becomes 98304; infinities end at the limits.
    const double d = double(f) * 65536.0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(d);
}

const tdstCarCatalogueEntry* fn_p_stRacerCatalogueEntry(int32_t lCar)
{
    if (lCar < 0 || lCar >= k_lMaxCars) return nullptr;
    const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lCar].p_stPilot;
    if (p_stPilot && p_stPilot->p_stCar) return p_stPilot->p_stCar;
    return g_a_stCars.a_stCar[lCar].p_stCatalogueEntry;
}

// ---------------------------------------------------------------------------
// Parts.

int32_t fn_lRefreshDamagePart(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart)
{
    if (!p_stPart) return 0;
    const int32_t V = p_stPart->wVariant;
    // A level past the variant's last (a lost wheel) shows nothing.
    const int32_t L = p_stPart->wLevel < stEntry.fn_lLevelCount(V) ? p_stPart->wLevel : -1;
    p_stPart->a_wObject[k_iDamageBody] = int16_t(stEntry.fn_lValueA(V, L));
    p_stPart->a_wObject[k_iDamageGround] = int16_t(stEntry.fn_lValueB(V, L));
    // The two light slots come from variants 2 and 5 at the part's level, whatever its own variant
    // is. With L at -1 all four slots become -1.
    p_stPart->a_wObject[k_iDamageLight] = int16_t(stEntry.fn_lValueA(2, L));
    p_stPart->a_wObject[k_iDamageLightSecond] = int16_t(stEntry.fn_lValueA(5, L));
    return 0;
}

void fn_vResetDamagePartLevel(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart)
{
    // Only the level and the send flag go back to 0. Variant, resistance and hit stay, so a full
    // reset has to set the resistance itself.
    if (!p_stPart) return;
    p_stPart->wLevel = 0;
    p_stPart->lSendFlag = 0;
    fn_lRefreshDamagePart(stEntry, p_stPart);
}

void fn_vResetDamagePartVariant(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart)
{
    if (!p_stPart) return;
    p_stPart->wVariant = 0;
    fn_lRefreshDamagePart(stEntry, p_stPart);
}

int32_t fn_lRaiseDamagePartLevel(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart)
{
    // Levels may come from the network: a part outside its variant's levels
    // is left as it is.
    if (!p_stPart || p_stPart->wVariant < 0 || p_stPart->wVariant >= k_lDamageVariants || p_stPart->wLevel < 0)
        return -1;
    const int32_t n = stEntry.fn_lLevelCount(p_stPart->wVariant);
    // With three levels a part at level 2 stays there. A lost wheel, whose level equals the count,
    // is refused here too.
    if (p_stPart->wLevel >= n - 1) return -1;
    ++p_stPart->wLevel;
    if (fn_bNetworkRace()) p_stPart->lSendFlag = 1;
    // Read after the increment: the piece belongs to the level just reached, not to the one left
    // behind.
    const int32_t lPiece = stEntry.fn_lPiece(p_stPart->wVariant, p_stPart->wLevel);
    fn_lRefreshDamagePart(stEntry, p_stPart);
    return lPiece;
}

void fn_vRaiseCarPartDamageStep(int32_t lCar, int32_t lPart)
{
    // Raises one part by one level directly. Neither its resistance nor the racer's remaining
    // total changes, unlike in fn_vApplyPartHit.
    if (lCar < 0 || lCar >= k_lMaxCars || lPart < 0 || lPart >= k_lDamageParts) return;
    tdstJoueur* p_stPlayer = &g_a_stJoueurs[lCar];
    tdstDamagePart& stPart = g_a_stCarDamage[lCar].a_stPart[lPart];
    const tdstDamageEntry stEntry = fn_stDamageEntry(lCar, lPart);
    if (lPart < k_lBodyDamageParts) {
        const int32_t lPiece = fn_lRaiseDamagePartLevel(stEntry, &stPart);
        if (lPiece >= 0) fn_vDetachCarPart(p_stPlayer, lPiece, 0, false);
        return;
    }
    const int32_t lLevels = stEntry.fn_lLevelCount(stPart.wVariant);
    // A wheel has one more step than its level count: from the last level it comes off, and the
    // level is set to the count to mark it lost. With three levels, 2 is the last look and 3 means
    // gone.
    if (stPart.wLevel >= lLevels - 1) {
        fn_vDetachCarPart(p_stPlayer, lPart - k_lFirstWheelDamagePart, 0, true);
        stPart.wLevel = int16_t(lLevels);
    } else {
        fn_lRaiseDamagePartLevel(stEntry, &stPart);
    }
}

void fn_vSpreadBodyHits(tdstCarDamage* p_stDamage)
{
    if (!p_stDamage) return;
    tdstDamagePart* P = p_stDamage->a_stPart;
    // All four hits are read before any is changed, so a share just received is not passed on
    // again. With hits of 4.0 on part 1 and 2.0 on part 5, part 6 gains 2.0, part 1 becomes 5.0
    // and part 7 gains 1.0. The struck parts keep their full hit.
    const int32_t h0 = P[0].lHit, h1 = P[1].lHit, h4 = P[4].lHit, h5 = P[5].lHit;
    P[6].lHit += h0 / 2;
    P[6].lHit += h1 / 2;
    P[1].lHit += h5 / 2;
    P[3].lHit += h4 / 2;
    P[7].lHit += h4 / 2;
    P[7].lHit += h5 / 2;
}

void fn_vApplyPartHit(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart, bool bWheel, tdstJoueur* p_stPlayer)
{
    if (!p_stPart) return;
    // A small hit is dropped, not saved up: lHit goes back to 0, so scratches from successive
    // steps never add up to a counted hit.
    if (g_ucDamageSetting == 0 || p_stPart->lHit < k_lMinHit) {
        p_stPart->lHit = 0;
        return;
    }
    // A quarter of the hit is the damage: a hit of 8.0 costs 2.0 of resistance.
    const int32_t lDamage = p_stPart->lHit >> 2;
    p_stPart->lHit = 0;
    const int32_t n = stEntry.fn_lLevelCount(p_stPart->wVariant);
    const int32_t L = p_stPart->wLevel;
    // The last state of a wheel is the lost level n, that of a body part is n - 1. A part in its
    // last state with no resistance left takes no more, so the racer's total is not charged for
    // it.
    const bool bLast = bWheel ? L >= n : L >= n - 1;
    if (bLast && p_stPart->lResistance <= 0) return;

    const int32_t lCar = fn_lPlayerIndex(p_stPlayer);
    const int32_t k = fn_lPartIndex(lCar, p_stPart);
    int32_t lCounted;
    // Damage equal to the resistance brings it to 0 without a new level; the next counted hit
    // raises the level.
    if (lDamage <= p_stPart->lResistance) {
        p_stPart->lResistance -= lDamage;
        lCounted = lDamage;
    } else if (bWheel && L == n - 1 && stEntry.fn_lValueA(p_stPart->wVariant, n - 1) != -1) {
        // The condition is the one before this hit, as the total is lowered only at the end. At 35
        // percent or more the wheel stays on with no resistance, and each later counted hit tests
        // again.
        if (fn_lGetCarDamagePercent(p_stPlayer) < k_lWheelLossCondition) {
            // Detaching comes before the refresh below: it finds the wheel's object through
            // a_wObject, which the refresh sets to -1 once the level is n.
            if (k >= k_lFirstWheelDamagePart) fn_vDetachCarPart(p_stPlayer, k - k_lFirstWheelDamagePart, 0, true);
            p_stPart->wLevel = int16_t(n);
            if (fn_bNetworkRace()) p_stPart->lSendFlag = 1;
        }
        // Only the resistance that was left is counted, so the racer's total does not fall by
        // damage the wheel could not take.
        lCounted = p_stPart->lResistance;
        p_stPart->lResistance = 0;
        fn_lRefreshDamagePart(stEntry, p_stPart);
    } else if (L < n - 1) {
        // The excess carries into the next level's resistance.
        p_stPart->lResistance -= lDamage;
        const int32_t lPiece = fn_lRaiseDamagePartLevel(stEntry, p_stPart);
        if (lPiece >= 0 && p_stPlayer) fn_vDetachCarPart(p_stPlayer, lPiece, 0, false);
        p_stPart->lResistance += fn_lCatalogueResistance(fn_p_stRacerCatalogueEntry(lCar), k, p_stPart->wLevel,
                                                         p_stPart->wVariant);
        lCounted = lDamage;
    } else {
        lCounted = p_stPart->lResistance;
        p_stPart->lResistance = 0;
    }
    // A part that belongs to no car in the table has no racer's total to lower.
    if (lCar < 0) return;
    Table_Joueurs.a_stRacer[lCar].lDamageRemaining -= lCounted;
    if (lCar == fn_lCameraFollowedCar()) fn_vDisplayDamagePercent();
}

// ---------------------------------------------------------------------------
// Cars.

void fn_vComputeCarDamageTotals(int32_t lRacer, const tdstCarDamage* p_stDamage)
{
    if (lRacer < 0 || lRacer >= k_lMaxRacers || !p_stDamage) return;
    const tdstCarCatalogueEntry* p_stEntry = fn_p_stRacerCatalogueEntry(lRacer);
    int64_t llTotal = 0, llRemaining = 0;
    for (const int32_t k : k_a_lCountedParts) {
        const tdstDamagePart& P = p_stDamage->a_stPart[k];
        // The first three of the four levels make up the capacity. With resistances 10, 20 and 30
        // and a part at level 1 with 5 left, the total is 60 and the remainder 5 + 30 = 35. A part
        // past level 2 adds nothing to the remainder.
        for (int32_t L = 0; L < 3; ++L) {
            const int32_t R = fn_lCatalogueResistance(p_stEntry, k, L, P.wVariant);
            llTotal += R;
            if (L > P.wLevel) llRemaining += R;
            else if (L == P.wLevel) llRemaining += P.lResistance;
        }
    }
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[lRacer];
    // The sums run in 64 bits because single catalogue values may already be at the 32-bit limit.
    stRacer.lDamageCapacity = int32_t(std::clamp<int64_t>(llTotal, INT32_MIN, INT32_MAX));
    stRacer.lDamageRemaining = int32_t(std::clamp<int64_t>(llRemaining, INT32_MIN, INT32_MAX));
}

int32_t fn_lGetCarDamagePercent(const tdstJoueur* p_stPlayer)
{
    const int32_t lCar = fn_lPlayerIndex(p_stPlayer);
    if (lCar < 0) return 100;
    const tdstRacer& stRacer = Table_Joueurs.a_stRacer[lCar];
    // A car with no capacity at all cannot be worn down.
    if (stRacer.lDamageCapacity <= 0) return 100;
    // The product needs 64 bits, as 16.16 values times 100 soon pass 32. The division truncates,
    // so anything under one percent reads 0, which the wreck test takes as worn out.
    const int64_t p = int64_t(stRacer.lDamageRemaining) * 100 / stRacer.lDamageCapacity;
    return int32_t(std::clamp<int64_t>(p, 0, 100));
}

int32_t fn_lCarConditionPercent(int32_t lCar)
{
    if (lCar < 0 || lCar >= k_lMaxCars) return 100;
    return fn_lGetCarDamagePercent(&g_a_stJoueurs[lCar]);
}

bool fn_bIsCarWrecked(const tdstJoueur* p_stPlayer)
{
    const int32_t lCar = fn_lPlayerIndex(p_stPlayer);
    if (lCar < 0) return false;
    int32_t lBroken = 0;
    for (int32_t w = 0; w < k_lDamageWheels; ++w)
        if (g_a_stCarDamage[lCar].a_stPart[k_lFirstWheelDamagePart + w].wLevel >= 2) ++lBroken;
    // Two wheels at level 2 or higher wreck the car whatever its condition. A car without capacity
    // always reads 100 percent, so only its wheels can wreck it.
    return lBroken > 1 || fn_lGetCarDamagePercent(p_stPlayer) < 1;
}

void fn_vResetCarDamage(int32_t lCar)
{
    if (lCar < 0 || lCar >= k_lMaxCars) return;
    tdstJoueur& stPlayer = g_a_stJoueurs[lCar];
    tdstCarDamage& stDamage = g_a_stCarDamage[lCar];
    const tdstCarCatalogueEntry* p_stEntry = fn_p_stRacerCatalogueEntry(lCar);
    stPlayer.lDamageState = 0;
    const int32_t lBodies = fn_lDamageBodyCount(lCar), lWheels = fn_lDamageWheelCount(lCar);
    auto fn_vResetPart = [&](int32_t k) {
        tdstDamagePart& P = stDamage.a_stPart[k];
        P.lHit = 0;
        // The variant survives a reset, but is first brought into 0..5: the catalogue lookup gives
        // 0 for a variant outside the table instead of clamping it.
        P.wVariant = int16_t(fn_lClampVariant(P.wVariant));
        P.lResistance = fn_lCatalogueResistance(p_stEntry, k, 0, P.wVariant);
        fn_vResetDamagePartLevel(fn_stDamageEntry(lCar, k), &P);
    };
    for (int32_t k = 0; k < lBodies; ++k) fn_vResetPart(k);
    for (int32_t w = 0; w < lWheels; ++w) fn_vResetPart(k_lFirstWheelDamagePart + w);
    if (tdstCar* p_stCar = stPlayer.p_stCar) {
        for (int32_t w = 0; w < k_lDamageWheels; ++w) {
            tdstWheelDynamics& stWheel = p_stCar->stDynamics.a_stWheel[w];
            // Puts back the anchor and radius saved by fn_vResetAllCarsDamage. If nothing was
            // saved for this car, the wheels would take whatever these slots hold.
            stWheel.stAnchorLocal = stDamage.a_stSavedAnchor[w];
            stWheel.lRadius = stDamage.a_lSavedRadius[w];
            stWheel.lTyreWear = 0;
        }
    }
    // Last, because the totals are summed from the levels and resistances set above.
    fn_vComputeCarDamageTotals(lCar, &stDamage);
}

void fn_vResetCarDamage(tdstJoueur* p_stPlayer) { fn_vResetCarDamage(fn_lPlayerIndex(p_stPlayer)); }

void fn_vResetAllCarsDamage()
{
    fn_vForgetFlyingParts();
    for (tdstCarDamage& stDamage : g_a_stCarDamage) {
        for (tdstDamagePart& P : stDamage.a_stPart) {
            // -1 means no object, so a part the model lacks shows nothing. Every slot is cleared,
            // including those of cars not in this race.
            for (int16_t& w : P.a_wObject) w = -1;
            P.wLevel = 0;
            P.wVariant = 0;
            P.lHit = 0;
            P.lResistance = 0;
        }
    }
    const int32_t lRacers = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars);
    for (int32_t i = 0; i < lRacers; ++i) {
        g_a_stJoueurs[i].lDamageState = 0;
        if (const tdstCar* p_stCar = g_a_stJoueurs[i].p_stCar) {
            for (int32_t w = 0; w < k_lDamageWheels; ++w) {
                // Has to come before the per-car reset below, which copies these saved values back
                // into the wheels.
                g_a_stCarDamage[i].a_stSavedAnchor[w] = p_stCar->stDynamics.a_stWheel[w].stAnchorLocal;
                g_a_stCarDamage[i].a_lSavedRadius[w] = p_stCar->stDynamics.a_stWheel[w].lRadius;
            }
        }
        fn_vResetCarDamage(i);
    }
    fn_vPrepareFlyingPartBuffers();
}

void fn_vCarDamageStep(tdstJoueur* p_stPlayer, int32_t)
{
    const int32_t lCar = fn_lPlayerIndex(p_stPlayer);
    if (lCar < 0) return;
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && fn_bChampionshipResultSet(lCar)) return;
    if (g_ucDamageSetting == 0) return;
    g_lDamageSettingFactor = g_ucDamageSetting == 1 ? 40 << 16 : g_ucDamageSetting == 2 ? 20 << 16 : 10 << 16;
    tdstCarDamage& stDamage = g_a_stCarDamage[lCar];
    // A ghost in racer slot 1 turns the spreading off for every car, not just its own; direct hits
    // are still applied.
    if (!fn_bIsGhostRacer(Table_Joueurs.a_stRacer[1])) fn_vSpreadBodyHits(&stDamage);
    // Played-back cars take their damage from the recorded events.
    if (g_bReplayActive) return;
    for (int32_t k = 0; k < k_lSteppedBodyParts; ++k)
        fn_vApplyPartHit(fn_stDamageEntry(lCar, k), &stDamage.a_stPart[k], false, p_stPlayer);
    const int32_t lWheels = fn_lDamageWheelCount(lCar);
    for (int32_t w = 0; w < lWheels; ++w) {
        const int32_t k = k_lFirstWheelDamagePart + w;
        fn_vApplyPartHit(fn_stDamageEntry(lCar, k), &stDamage.a_stPart[k], true, p_stPlayer);
    }
    // Only the machine that drives a car sends its damage; a car marked remote is left to its
    // owner.
    if (fn_bNetworkRace() && !(p_stPlayer->ulFlags & k_ulParticipantRemote)) fn_vPostNetCarDamage(lCar);
}

void fn_vGetCarDamageLevels(const tdstJoueur* p_stPlayer, uint8_t a_ucView[k_lDamageViewBytes])
{
    if (!a_ucView) return;
    std::memset(a_ucView, 0, k_lDamageViewBytes);
    const int32_t lCar = fn_lPlayerIndex(p_stPlayer);
    if (lCar < 0) return;
    const tdstCarDamage& D = g_a_stCarDamage[lCar];
    for (int32_t i = 0; i < k_lDamageLevelBytes; ++i) {
        const tdstDamagePart& P = D.a_stPart[k_a_lCountedParts[i]];
        // Bytes 0-11 hold levels, 12-23 variants and 24-47 the resistances as whole units in 16
        // bits. Wheel 0 is entry 8: bytes 8, 20 and 40-41.
        a_ucView[i] = uint8_t(P.wLevel);
        a_ucView[12 + i] = uint8_t(P.wVariant);
        const int16_t w = int16_t(P.lResistance >> 16);
        std::memcpy(a_ucView + 24 + 2 * i, &w, 2);
    }
}

// ---------------------------------------------------------------------------
// Packed levels.

namespace {
// Two bits hold 0..3. A lost wheel of a four-level model has level 4, which would spill into its
// neighbour's bits, so it is packed as 3.
uint8_t fn_ucPackable(int32_t lLevel) { return uint8_t(std::clamp<int32_t>(lLevel, 0, 3)); }
} // namespace

uint32_t fn_ulPackDamageLevels(const uint8_t a_ucLevels[k_lDamageLevelBytes])
{
    uint32_t ul = 0;
    // Twelve levels of two bits fill bits 0-23. Level 2 in entry 1 and level 3 in entry 8 give 8 +
    // 196608 = 196616.
    for (int32_t i = 0; i < k_lDamageLevelBytes; ++i) ul |= uint32_t(fn_ucPackable(a_ucLevels[i])) << (2 * i);
    return ul;
}

void fn_vUnpackDamageLevels(uint32_t ulPacked, uint8_t a_ucLevels[k_lDamageLevelBytes])
{
    for (int32_t i = 0; i < k_lDamageLevelBytes; ++i) a_ucLevels[i] = uint8_t((ulPacked >> (2 * i)) & 3u);
}

uint16_t fn_uwPackBodyDamageLevels(const uint8_t a_ucLevels[8])
{
    uint32_t ul = 0;
    for (int32_t i = 0; i < 8; ++i) ul |= uint32_t(fn_ucPackable(a_ucLevels[i])) << (2 * i);
    return uint16_t(ul);
}

void fn_vUnpackBodyDamageLevels(uint16_t uwPacked, uint8_t a_ucLevels[8])
{
    for (int32_t i = 0; i < 8; ++i) a_ucLevels[i] = uint8_t((uwPacked >> (2 * i)) & 3u);
}

uint32_t fn_ulPackWheelDamageLevels(const uint8_t a_ucLevels[4])
{
    uint32_t ul = 0;
    // The same places the full packing gives entries 8-11, so this word and the packed body levels
    // can be joined with OR.
    for (int32_t i = 0; i < 4; ++i) ul |= uint32_t(fn_ucPackable(a_ucLevels[i])) << (16 + 2 * i);
    return ul;
}

void fn_vUnpackWheelDamageLevels(uint32_t ulPacked, uint8_t a_ucLevels[4])
{
    for (int32_t i = 0; i < 4; ++i) a_ucLevels[i] = uint8_t((ulPacked >> (16 + 2 * i)) & 3u);
}

void fn_vSetCarDamageLevels(tdstCarDamage* p_stDamage, uint32_t ulPacked)
{
    if (!p_stDamage) return;
    uint8_t a_uc[k_lDamageLevelBytes];
    fn_vUnpackDamageLevels(ulPacked, a_uc);
    // Only the levels change. The objects shown, the resistances and the racer's totals stay as
    // they were and have to be brought up to date separately.
    for (int32_t i = 0; i < k_lDamageLevelBytes; ++i) p_stDamage->a_stPart[k_a_lCountedParts[i]].wLevel = a_uc[i];
}

uint32_t fn_ulGetCarDamageLevels(const tdstCarDamage* p_stDamage)
{
    if (!p_stDamage) return 0;
    uint8_t a_uc[k_lDamageLevelBytes];
    for (int32_t i = 0; i < k_lDamageLevelBytes; ++i)
        a_uc[i] = fn_ucPackable(p_stDamage->a_stPart[k_a_lCountedParts[i]].wLevel);
    return fn_ulPackDamageLevels(a_uc);
}

namespace {
// Part and multiplier of each of the seven packed levels.
constexpr int32_t k_a_lSevenParts[7] = {1, 0, 2, 16, 14, 17, 15};
constexpr int32_t k_a_lSevenShift[7] = {0, 2, 3, 5, 7, 9, 11};
} // namespace

uint16_t fn_uwPackSevenDamageLevels(const tdstCarDamage* p_stDamage)
{
    if (!p_stDamage) return 0;
    uint32_t ul = 0;
    // Part 1 at level 1 and wheel 1 at level 2, the rest intact, give 1 + (2 << 11) = 4097.
    for (int32_t i = 0; i < 7; ++i)
        ul += uint32_t(fn_ucPackable(p_stDamage->a_stPart[k_a_lSevenParts[i]].wLevel)) << k_a_lSevenShift[i];
    return uint16_t(ul);
}

void fn_vUnpackSevenDamageLevels(uint16_t uwPacked, uint8_t a_ucLevels[7])
{
    for (int32_t i = 0; i < 7; ++i) {
        const uint32_t ulMask = i == 1 ? 1u : 3u;   // part 0 keeps only the bit part 2 does not share
        a_ucLevels[i] = uint8_t((uint32_t(uwPacked) >> k_a_lSevenShift[i]) & ulMask);
    }
}

void fn_vGetDamageStatus(const tdstCarDamage* p_stDamage, int32_t lCar, uint8_t a_ucStatus[8])
{
    if (!a_ucStatus) return;
    std::memset(a_ucStatus, 0, 8);
    if (!p_stDamage) return;
    a_ucStatus[0] = fn_ucPackable(p_stDamage->a_stPart[6].wLevel);
    a_ucStatus[1] = fn_ucPackable(p_stDamage->a_stPart[0].wLevel);
    for (int32_t w = 0; w < k_lDamageWheels; ++w) {
        const tdstDamagePart& P = p_stDamage->a_stPart[k_lFirstWheelDamagePart + w];
        const int32_t n = fn_stDamageEntry(lCar, k_lFirstWheelDamagePart + w).fn_lLevelCount(P.wVariant);
        // A wheel with a single level is lost at level 1, which has to read as 2 and not as merely
        // damaged. Without a car the count falls back to 1, hence the test on lCar.
        const bool bLost = lCar >= 0 && P.wLevel >= n && P.wLevel > 0;
        a_ucStatus[2 + w] = uint8_t(P.wLevel >= 2 || bLost ? 2 : P.wLevel > 0 ? 1 : 0);
    }
}

void fn_vLowerDamagePartLevel(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart)
{
    if (!p_stPart || p_stPart->wLevel <= 0) return;
    --p_stPart->wLevel;
    fn_lRefreshDamagePart(stEntry, p_stPart);
}

void fn_vRaiseDamagePartVariant(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart)
{
    // The count is one past the last variant: with three variants the part stops at 2. The level
    // is kept, so the new look is the one for the same state of damage.
    if (!p_stPart || p_stPart->wVariant + 1 >= stEntry.fn_lVariantCount()) return;
    ++p_stPart->wVariant;
    fn_lRefreshDamagePart(stEntry, p_stPart);
}

int32_t fn_lDamagePartOfZoneBit(uint32_t ulZoneBit)
{
    static constexpr struct {
        uint32_t ulBit;
        int32_t lPart;
    } k_a_stZones[] = {{0x1, 0},      {0x2, 1},      {0x4, 2},       {0x8, 3},       {0x10, 4},      {0x20, 5},
                       {0x80, 6},     {0x100, 7},    {0x4000, 14},   {0x8000, 15},   {0x10000, 16},  {0x20000, 17}};
    for (const auto& z : k_a_stZones)
        if (z.ulBit == ulZoneBit) return z.lPart;
    return -1;
}
