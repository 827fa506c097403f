// race/ai/sectors.cpp — vision cone, steering toward a point, steering
// sectors.
#include "sectors.h"
#include "ai_internal.h"
#include "aidriver.h"

#include "drivers.h"
#include "fatal.h"
#include "fixmath.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// Sorts the neighbouring cars around one driver into a list, and turns a steering window into one
// chosen angle. The window is a shared array of angle intervals: a reset lays down one neutral
// interval, removals and weightings then cut it up, and the final choice takes the heaviest piece.
// That array and the cone list are globals that hold one car's data at a time, so each car's
// reset, rules and choice must finish before the next car's begin. Steering toward a point works
// apart from both lists, purely from the vectors passed in.
tdstConeEntry g_a_stConeEntries[k_lMaxConeEntries + 1] = {};
tdstSteerSector g_a_stSteerSectors[k_lMaxSteerSectors] = {};
int32_t g_lNbSteerSectors = 0;

namespace {

constexpr int32_t k_lOne = 0x10000;

int32_t fn_lAbs(int32_t l) { return l < 0 ? fn_lWrapNeg(l) : l; }

tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}

int32_t fn_lClamp(int32_t l, int32_t lLimit) { return l < -lLimit ? -lLimit : l > lLimit ? lLimit : l; }

// Room for one more sector after i; false (and nothing moved) when full.
bool fn_bSplitAt(int32_t i, int32_t lAt)
{
    if (g_lNbSteerSectors >= k_lMaxSteerSectors) return false;
    std::memmove(&g_a_stSteerSectors[i + 2], &g_a_stSteerSectors[i + 1],
                 size_t(g_lNbSteerSectors - i - 1) * sizeof(tdstSteerSector));
    ++g_lNbSteerSectors;
    g_a_stSteerSectors[i + 1] = g_a_stSteerSectors[i];
    g_a_stSteerSectors[i].lHigh = lAt;
    g_a_stSteerSectors[i + 1].lLow = lAt;
    return true;
}

void fn_vRemoveSector(int32_t i)
{
    std::memmove(&g_a_stSteerSectors[i], &g_a_stSteerSectors[i + 1],
                 size_t(g_lNbSteerSectors - i - 1) * sizeof(tdstSteerSector));
    --g_lNbSteerSectors;
}

// Applies the operation to sector i; true when it removed the sector.
bool fn_bOperate(int32_t i, eSectorOperation eOperation, int32_t lShift)
{
    if (eOperation == SECTOR_REMOVE) {
        fn_vRemoveSector(i);
        return true;
    }
    // A shift of 1 doubles the weight and -1 halves it. Shifts up to 16 keep the product within 64
    // bits, and the result is then capped to fit the 32-bit field.
    const int64_t llFactor = lShift >= 0 ? int64_t(k_lOne) << lShift : int64_t(k_lOne) >> -lShift;
    int64_t llWeight = (int64_t(g_a_stSteerSectors[i].lWeight) * llFactor) >> 16;
    if (llWeight > 0x7FFFFFFF) llWeight = 0x7FFFFFFF;
    g_a_stSteerSectors[i].lWeight = int32_t(llWeight);
    return false;
}

} // namespace

void Determine_Cone_Visibilite(tdstJoueur* p_stPlayer)
{
    int32_t lEntries = 0;
    // The terminator is written before the search, so a driver who sees nobody leaves an empty
    // list instead of the previous driver's cars.
    g_a_stConeEntries[0] = tdstConeEntry{};
    const tdstCarDynamics& stOwn = fn_stAICarDynamics(p_stPlayer);
    const int32_t lCount = Table_Joueurs.ucTotal < k_lMaxCars ? Table_Joueurs.ucTotal : k_lMaxCars;
    for (int32_t j = 0; j < lCount && lEntries < k_lMaxConeEntries; ++j) {
        if (!(p_stPlayer->ulNeighbourMask & (1u << j))) continue;
        tdstJoueur* p_stOther = &g_a_stJoueurs[j];
        // A ghost is only drawn: nothing to pass, avoid or follow (the
        // empty time-attack ghost stands at the world's origin).
        if (p_stOther == p_stPlayer || !p_stOther->p_stCar || (p_stOther->ulFlags & k_ulParticipantGhost)) continue;
        int32_t D = p_stPlayer->a_lNeighbourDistance[j];
        if (D == 0) {
            fn_p_vDebugTrace("!!!!!!!!!!!!!!!!!!!!!!!!!!! PAS BON !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
            fn_p_vDebugTrace("  conc_bis / Determine_Cone_Visibilite / _lInterDist == 0      ");
            // D is a divisor below. With 1.0 in its place, F and L still come out as the true
            // offsets, because the same D is multiplied back in.
            D = k_lOne;
        }
        const tdstCarDynamics& stOther = fn_stAICarDynamics(p_stOther);
        const tdstVector3D stRel = fn_stSub(stOther.stPosition, stOwn.stPosition);
        if (stRel.z < -5 * k_lOne || stRel.z > 5 * k_lOne) continue;
        const tdstVector3D stUnit = {fn_lFixDiv(stRel.x, D), fn_lFixDiv(stRel.y, D), fn_lFixDiv(stRel.z, D)};
        const int32_t cF = fn_lDotProduct(stOwn.stAxisX, stUnit), cS = fn_lDotProduct(stOwn.stAxisY, stUnit);
        const int32_t F = fn_lFixMul(cF, D), L = fn_lFixMul(cS, D);
        // Negative F means the other car is behind this one, and it receives the gap to the car in
        // front of it when they are within 1.0 sideways. The value is only ever lowered here, so
        // the nearest car wins and a larger starting value must come from elsewhere.
        if (F < 0 && fn_lAbs(L) <= k_lOne && fn_lAbs(F) < p_stOther->lBehindDistance)
            p_stOther->lBehindDistance = fn_lAbs(F);
        uint32_t ulFlags = 0;
        // A cosine above 0.5 puts the other car within 60 degrees of straight ahead. The distance
        // bands only add flags: 40.0 ahead and 8.0 aside is middle, while 12.0 aside stays plain
        // ahead.
        if (cF > 0x8000) {
            ulFlags = k_ucConeAhead;
            if (fn_lAbs(F) < 30 * k_lOne && fn_lAbs(L) < 15 * k_lOne)
                ulFlags |= k_ucConeNear;
            else if (F > 30 * k_lOne && F < 60 * k_lOne && fn_lAbs(L) < 10 * k_lOne)
                ulFlags |= k_ucConeMiddle;
        } else if (fn_lAbs(L) <= 15 * k_lOne) {
            // The sides are tested before the rear. A car 10.0 back and 5.0 to the left has a
            // lateral cosine of 0.447, above 0.342, and counts as left; at 3.0 to the left it is
            // 0.287 and counts as behind.
            if (cS > 22415)
                ulFlags = k_ucConeLeft;
            else if (cS < -22415)
                ulFlags = k_ucConeRight;
            else if (cF < -3952)
                ulFlags = k_ucConeBehind;
            if (ulFlags == k_ucConeBehind && D <= 15 * k_lOne) ulFlags |= k_ucConeNear;
            if ((ulFlags & (k_ucConeLeft | k_ucConeRight)) && fn_lAbs(F) < 30 * k_lOne && fn_lAbs(L) < 10 * k_lOne)
                ulFlags |= k_ucConeNear;
        }
        if (!ulFlags) continue;
        g_a_stConeEntries[lEntries++] = {p_stOther, ulFlags, D, stUnit, F, L};
        // The list is closed again after each entry; the array's extra slot leaves room for this
        // even after the 21st.
        g_a_stConeEntries[lEntries] = tdstConeEntry{};
    }
}

int32_t fn_lSteerTowardPoint(const tdstVector3D& stTarget, const tdstVector3D& stPosition, const tdstVector3D& stAxisX,
                             const tdstVector3D& stAxisY, int32_t lLimit, bool bReverse)
{
    const tdstVector3D stRel = fn_stSub(stTarget, stPosition);
    const int32_t f = fn_lDotProduct(stAxisX, stRel), l = fn_lDotProduct(stAxisY, stRel);
    if (!bReverse) {
        // The slope l / f serves as the angle: a target 10.0 ahead and 2.0 to the left gives -0.2.
        // At 1/64 ahead or less, or behind, the slope is useless and full lock toward the target's
        // side replaces it.
        if (f > 0x400) return fn_lClamp(fn_lWrapNeg(fn_lFixDiv(l, f)), lLimit);
        return l > 0 ? -lLimit : lLimit;
    }
    if (f < -0x400) return fn_lClamp(fn_lFixDiv(l, f), lLimit);
    return l > 0 ? lLimit : -lLimit;
}

void fn_vResetSteerSectors(tdstCarDynamics* p_stDynamics, bool bSpeedLimit)
{
    // The limit is about 0.436 at rest and 0.349 at speed 100.0. It stays stored in the car's
    // dynamics, where later steering calls read it too.
    if (bSpeedLimit) p_stDynamics->lSteerLimit = 28595 - int32_t((int64_t(fn_lAbs(p_stDynamics->lSpeed)) * 57) >> 16);
    const int32_t lLimit = p_stDynamics->lSteerLimit;
    g_a_stSteerSectors[0] = {-lLimit, lLimit, k_lOne};
    g_lNbSteerSectors = 1;
}

int32_t fn_lCountWeightedSectors()
{
    int32_t n = 0;
    for (int32_t i = 0; i < g_lNbSteerSectors; ++i) n += g_a_stSteerSectors[i].lWeight != k_lOne;
    return n;
}

// Expects lLow below lHigh and sectors in ascending order. Applying to [-0.1, 0.2] over a single
// [-0.4, 0.4] makes two cuts and changes only the middle of the three pieces.
void fn_vApplyToSectors(int32_t lLow, int32_t lHigh, eSectorOperation eOperation, int32_t lArgument)
{
    int32_t i = 0;
    while (i < g_lNbSteerSectors) {
        tdstSteerSector& st = g_a_stSteerSectors[i];
        if (st.lLow < lLow && lLow < st.lHigh) {
            if (!fn_bSplitAt(i, lLow)) return;
            // The upper half now starts exactly at lLow, so the next pass operates on it.
            ++i;
            continue;
        }
        if (st.lLow < lLow) {
            ++i;
            continue;
        }
        if (lHigh <= st.lLow) return;
        if (lHigh < st.lHigh) {
            if (!fn_bSplitAt(i, lHigh)) return;
            fn_bOperate(i, eOperation, lArgument);
            return;
        }
        // After a removal the next sector has slid into place i, so the index must not advance.
        if (!fn_bOperate(i, eOperation, lArgument)) ++i;
    }
}

void fn_vRemoveSectors(int32_t a, int32_t b)
{
    // An empty range would still cut the sector around it in two, using up a slot for nothing.
    if (a == b) return;
    if (a > b) std::swap(a, b);
    fn_vApplyToSectors(a, b, SECTOR_REMOVE, 0);
}

void fn_vWeightSectors(int32_t a, int32_t b, int32_t lShift)
{
    if (a == b) return;
    if (a > b) std::swap(a, b);
    // Below -16 the factor would shift down to zero and leave weightless sectors in the list, so
    // they are taken out instead.
    if (lShift < -16)
        fn_vApplyToSectors(a, b, SECTOR_REMOVE, 0);
    else
        fn_vApplyToSectors(a, b, SECTOR_WEIGHT, lShift);
}

// Equal neighbours are widened over each other and no entry is deleted, so the sector count does
// not change.
void fn_vMergeSectors()
{
    for (int32_t i = 1; i < g_lNbSteerSectors; ++i) {
        if (g_a_stSteerSectors[i].lWeight != g_a_stSteerSectors[i - 1].lWeight) continue;
        g_a_stSteerSectors[i - 1].lHigh = g_a_stSteerSectors[i].lHigh;
        g_a_stSteerSectors[i].lLow = g_a_stSteerSectors[i - 1].lLow;
    }
}

int32_t fn_lChooseSteer(tdstJoueur* p_stPlayer, int32_t* p_lCommand, int32_t lPreferred)
{
    fn_vMergeSectors();
    if (g_lNbSteerSectors == 1) {
        if (g_a_stSteerSectors[0].lWeight < k_lOne) *p_lCommand = int32_t(k_ulPedalFullBrake);
        return lPreferred;
    }
    int32_t lBest = -1;
    for (int32_t i = 0; i < g_lNbSteerSectors; ++i) {
        const int32_t w = g_a_stSteerSectors[i].lWeight;
        // The first candidate needs at least 0.5, and later ones must be strictly heavier, so a
        // tie goes to the lower index.
        if (lBest < 0 ? w >= 0x8000 : w > g_a_stSteerSectors[lBest].lWeight) lBest = i;
    }
    // A best weight under 1.0 still means braking; an empty list ends here too.
    if (lBest < 0 || g_a_stSteerSectors[lBest].lWeight < k_lOne) {
        *p_lCommand = int32_t(k_ulPedalFullBrake);
        return lPreferred;
    }
    const tdstSteerSector& st = g_a_stSteerSectors[lBest];
    tdstAIDriver* p_stAI = p_stPlayer ? p_stPlayer->p_stAIDriver : nullptr;
    if (p_stAI) {
        if (st.lWeight >= 6 * k_lOne) p_stAI->lNitroSteps = 0;
        p_stAI->lLateralHoldCount = 50;
    }
    // Half the width is added to the lower bound: [-0.2, 0.4] gives 0.3 - 0.2 = 0.1.
    return ((st.lHigh - st.lLow) >> 1) + (st.lLow < st.lHigh ? st.lLow : st.lHigh);
}

bool fn_bInsertSectorCopy(int32_t i)
{
    // Unlike a split, the copy keeps the same bounds, so both entries cover the same angles until
    // the caller changes one.
    if (i < 0 || i >= g_lNbSteerSectors || g_lNbSteerSectors >= k_lMaxSteerSectors) return false;
    std::memmove(&g_a_stSteerSectors[i + 2], &g_a_stSteerSectors[i + 1],
                 size_t(g_lNbSteerSectors - i - 1) * sizeof(tdstSteerSector));
    g_a_stSteerSectors[i + 1] = g_a_stSteerSectors[i];
    ++g_lNbSteerSectors;
    return true;
}

int32_t fn_lSteerAlongCurve(const tdstVector3D& stBefore, const tdstVector3D& stTarget, const tdstVector3D& stAfter,
                            const tdstVector3D& stPosition, const tdstVector3D& stAxisX, const tdstVector3D& stAxisY,
                            int32_t lLimit)
{
    // The bend of the three points (their turn over the chord) added to the
    // aim at the middle one.
    const tdstVector3D a = fn_stSub(stTarget, stBefore), b = fn_stSub(stAfter, stTarget);
    // The cross product is positive for a left turn. Points (0, 0), (10, 0) and (20, 2) give 20
    // over a squared chord of 404, about 0.05.
    const int64_t llCross = (int64_t(a.x) * b.y - int64_t(a.y) * b.x) >> 16;
    const int64_t llChord = (int64_t(a.x + b.x) * (a.x + b.x) + int64_t(a.y + b.y) * (a.y + b.y)) >> 16;
    int32_t lBend = 0;
    // When the outer points coincide there is no chord to divide by, and the bend stays 0.
    if (llChord > 0) {
        int64_t ll = (llCross << 16) / llChord;
        lBend = int32_t(ll > 0x7FFFFFFF ? 0x7FFFFFFF : ll < -0x7FFFFFFF ? -0x7FFFFFFF : ll);
    }
    const int32_t lAim = fn_lSteerTowardPoint(stTarget, stPosition, stAxisX, stAxisY, lLimit, false);
    // Left is negative, so a left bend is subtracted. The aim was already clamped, but the sum can
    // pass the limit again.
    return fn_lClamp(fn_lWrapSub(lAim, lBend), lLimit);
}
