// race/beacons.cpp — the current beacon set.
#include "beacons.h"

#include "gamememory.h"
#include "fixmath.h"

#include <algorithm>

tdstEventList g_stMainEventList = {};
tdstBalise* g_p_stBeacons = nullptr;
int32_t g_lNbBeacons = 0;
tdstInter g_a_stInters[NB_MAX_INTER_PAR_TOUR] = {};
int32_t g_lNbInters = 0;

void fn_vResetBeacons()
{
    // The beacons, their chains and the checkpoints' beacon pointers all lie
    // in the race's memory: nothing of them may outlive it.
    g_stMainEventList = tdstEventList{};
    g_p_stBeacons = nullptr;
    g_lNbBeacons = 0;
    g_lNbInters = 0;
}

tdstBalise* fn_p_stAllocBeacons(int32_t lCount)
{
    g_p_stBeacons = nullptr;
    g_lNbBeacons = 0;
    if (lCount <= 0 || uint64_t(lCount) * sizeof(tdstBalise) > UINT32_MAX) return nullptr;
    g_p_stBeacons = static_cast<tdstBalise*>(fn_p_vAlloc(uint32_t(lCount) * uint32_t(sizeof(tdstBalise))));
    return g_p_stBeacons;
}

void fn_vSetBeaconSet(int32_t lNbBeacons, const tdstInter* a_stInters, int32_t lNbInters, const tdstEventList& stMainList)
{
    g_lNbBeacons = lNbBeacons;
    std::copy(a_stInters, a_stInters + lNbInters, g_a_stInters);
    g_lNbInters = lNbInters;
    g_stMainEventList = stMainList;
}

namespace {

constexpr int32_t k_lNearDistance = 100 << 16;   // Manhattan in x and y, 16.16
constexpr int32_t k_lEndTolerance = 32;          // raw units beyond a gate's end

int64_t fn_llAbsDifference(int32_t a, int32_t b) { return a > b ? int64_t(a) - b : int64_t(b) - a; }

// A coordinate of the crossing point against the gate's two lower corners;
// a gate narrower than the tolerance on that axis does not bound it.
bool fn_bWithinGateSpan(int32_t lX, int32_t lA, int32_t lB)
{
    const int64_t llSpan = int64_t(lB) - lA;
    if (llSpan > k_lEndTolerance) return lX >= int64_t(lA) - k_lEndTolerance && lX <= int64_t(lB) + k_lEndTolerance;
    if (llSpan < -k_lEndTolerance) return lX >= int64_t(lB) - k_lEndTolerance && lX <= int64_t(lA) + k_lEndTolerance;
    return true;
}

tdstVector3D fn_stMinus(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}

} // namespace

int8_t fn_lBeaconCrossing(const tdstBalise* p_stBeacon, const tdstVector3D& stP0, const tdstVector3D& stP1)
{
    const tdstBalise& B = *p_stBeacon;
    const int32_t d0 = fn_lDotProduct(B.stN, fn_stMinus(B.stA, stP0));
    const int32_t d1 = fn_lDotProduct(B.stN, fn_stMinus(B.stA, stP1));
    int8_t cDirection = 0;
    if (d0 >= 0 && d1 < 0) cDirection = 1;
    else if (d0 < 0 && d1 > 0) cDirection = -1;
    else return 0;
    const int64_t llT = (int64_t(d0) * 65536) / (int64_t(d0) - int64_t(d1));
    const int32_t lX = int32_t(int64_t(stP0.x) + ((llT * (int64_t(stP1.x) - stP0.x)) >> 16));
    const int32_t lY = int32_t(int64_t(stP0.y) + ((llT * (int64_t(stP1.y) - stP0.y)) >> 16));
    const int32_t lZ = int32_t(int64_t(stP0.z) + ((llT * (int64_t(stP1.z) - stP0.z)) >> 16));
    if (!fn_bWithinGateSpan(lX, B.stA.x, B.stB.x) || !fn_bWithinGateSpan(lY, B.stA.y, B.stB.y)) return 0;
    if (B.stE.z > B.stA.z && (lZ < B.stA.z || lZ > B.stE.z)) return 0;
    if (B.stE.z < B.stA.z && (lZ < B.stE.z || lZ > B.stA.z)) return 0;
    return cDirection;
}

void fn_vCheckBeaconCrossings(tdstCar* p_stCar, const tdstVector3D& stP0, const tdstVector3D& stP1)
{
    // The count is read for every beacon: a chain may reset the track's set.
    for (int32_t i = 0; i < g_lNbBeacons && g_p_stBeacons; ++i) {
        tdstBalise* p_stBeacon = &g_p_stBeacons[i];
        const bool bNear =
            fn_llAbsDifference(p_stBeacon->stA.x, stP0.x) + fn_llAbsDifference(p_stBeacon->stA.y, stP0.y) < k_lNearDistance ||
            fn_llAbsDifference(p_stBeacon->stB.x, stP0.x) + fn_llAbsDifference(p_stBeacon->stB.y, stP0.y) <= k_lNearDistance;
        if (!bNear) continue;
        const int8_t cDirection = fn_lBeaconCrossing(p_stBeacon, stP0, stP1);
        tdstEventNode* p_stChain = cDirection > 0 ? p_stBeacon->p_stPositive : cDirection < 0 ? p_stBeacon->p_stNegative : nullptr;
        if (!p_stChain) continue;
        tdstEventContext stContext{};
        stContext.p_vSource = p_stBeacon;
        stContext.cDirection = cDirection;
        stContext.p_vOwner = p_stCar;
        stContext.ulSourceTag = fn_ulBeaconSourceTag(i);
        fn_vRunEventChain(p_stChain, &stContext);
    }
}
