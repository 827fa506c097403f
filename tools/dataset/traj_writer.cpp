// tools/dataset/traj_writer.cpp — the default trajectories' driving fields.
#include "traj_writer.h"

#include "byteio.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_dOne = 65536.0;

uint8_t fn_ucQuarters(double d) { return uint8_t(std::clamp(std::lround(d * 4), 0L, 255L)); }

// Turns of a radius beyond this need no limit; a limit stays above the
// speed at which a following opponent takes a car for a slow one and
// swerves round it (20.0).
constexpr double k_dOpenRadius = 150.0, k_dSlowest = 25.0;

// Radius of the turn from each point to the next (chord over the cross
// product of the two directions), infinite on a straight; a main
// trajectory closes its loop.
std::vector<double> fn_a_dRadii(const tdstRouteSpec& st, bool bLoop)
{
    const size_t n = st.a_a_ucPoints.size();
    std::vector<double> a_d(n, 1e9);
    for (size_t i = 0; i < (bLoop ? n : n - 1); ++i) {
        const uint8_t* p = st.a_a_ucPoints[i].data();
        const uint8_t* q = st.a_a_ucPoints[(i + 1) % n].data();
        const double dCross = (fn_lGetS32(p, 12) / k_dOne) * (fn_lGetS32(q, 16) / k_dOne) -
                              (fn_lGetS32(p, 16) / k_dOne) * (fn_lGetS32(q, 12) / k_dOne);
        const double dx = (fn_lGetS32(q, 0) - fn_lGetS32(p, 0)) / k_dOne, dy = (fn_lGetS32(q, 4) - fn_lGetS32(p, 4)) / k_dOne;
        if (std::fabs(dCross) > 1e-6) a_d[i] = std::sqrt(dx * dx + dy * dy) / std::fabs(dCross);
    }
    return a_d;
}

// Each block's speed limit follows the tightest turn in it and in the block
// after it (the braking starts a block early); blocks on straights and open
// bends have none, and their class follows the turn. On a main trajectory the block of the tightest turn is
// the hairpin: class 3, its points marked and given its limit as their speed.
void fn_vPutBlockSpeedLimits(tdstRouteSpec& st, bool bMain)
{
    const std::vector<double> a_dRadius = fn_a_dRadii(st, bMain);
    const size_t ulBlocks = st.a_stBlocks.size();
    std::vector<double> a_dTightest(ulBlocks, 1e9);
    for (size_t b = 0; b < ulBlocks; ++b) {
        const tdstRouteBlockSpec& stBlock = st.a_stBlocks[b];
        for (int32_t k = 0; k < stBlock.ucNbPoints; ++k)
            a_dTightest[b] = std::min(a_dTightest[b], a_dRadius[size_t(stBlock.lFirst + k) % a_dRadius.size()]);
    }
    size_t ulHairpin = ulBlocks;
    for (size_t b = 0; b < ulBlocks; ++b) {
        tdstRouteBlockSpec& stBlock = st.a_stBlocks[b];
        double dRadius = a_dTightest[b];
        if (stBlock.lNext >= 0 && size_t(stBlock.lNext) < ulBlocks) dRadius = std::min(dRadius, a_dTightest[size_t(stBlock.lNext)]);
        stBlock.lSpeedLimit = 0;
        // The class sets how far ahead the opponents aim: far on straights,
        // nearer in bends.
        stBlock.ucClass = a_dTightest[b] >= k_dOpenRadius ? 0 : a_dTightest[b] >= 60.0 ? 1 : 2;
        if (dRadius >= k_dOpenRadius) continue;
        const double dLimit = std::max(k_dSlowest, std::floor(std::sqrt(k_dCornerGrip * dRadius) * k_dGripMargin));
        stBlock.lSpeedLimit = int32_t(dLimit * k_dOne);
        if (ulHairpin == ulBlocks || a_dTightest[b] < a_dTightest[ulHairpin]) ulHairpin = b;
    }
    if (!bMain || ulHairpin == ulBlocks) return;
    tdstRouteBlockSpec& stHairpin = st.a_stBlocks[ulHairpin];
    stHairpin.ucClass = 3;
    for (int32_t k = 0; k < stHairpin.ucNbPoints; ++k) {
        uint8_t* p = st.a_a_ucPoints[size_t(stHairpin.lFirst + k)].data();
        fn_vPutU16(p, 64, uint16_t(fn_uwGetU16(p, 64) | k_uwRouteHairpin));
        fn_vPutS32(p, 48, stHairpin.lSpeedLimit);
    }
}

void fn_vDecorate(tdstRouteSpec& st, double dOffset, const tdstTrackDescription& stTrack, bool bMain)
{
    const double dLeft = stTrack.lRoadHalfWidth - dOffset, dRight = stTrack.lRoadHalfWidth + dOffset;
    const size_t n = st.a_a_ucPoints.size();
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = st.a_a_ucPoints[i].data();
        const double x = fn_lGetS32(p, 0), y = fn_lGetS32(p, 4);
        const int32_t z = fn_lGetS32(p, 8);
        const double dx = fn_lGetS32(p, 12) / k_dOne, dy = fn_lGetS32(p, 16) / k_dOne;
        const double sx = -dy, sy = dx;   // to the left
        fn_vPutS32(p, 24, int32_t(std::lround(x + sx * dLeft * k_dOne)));
        fn_vPutS32(p, 28, int32_t(std::lround(y + sy * dLeft * k_dOne)));
        fn_vPutS32(p, 32, z);
        fn_vPutS32(p, 36, int32_t(std::lround(x - sx * dRight * k_dOne)));
        fn_vPutS32(p, 40, int32_t(std::lround(y - sy * dRight * k_dOne)));
        fn_vPutS32(p, 44, z);
        p[56] = fn_ucQuarters(dLeft), p[57] = fn_ucQuarters(dRight);
        p[58] = fn_ucQuarters(dLeft + stTrack.lVergeWidth), p[59] = fn_ucQuarters(dRight + stTrack.lVergeWidth);
        p[66] = p[67] = 0x10;   // walls on both sides: hard edges
        uint16_t uwFlags = 0;
        if (bMain) {
            // Nitro on the first stretch after the start: longer the harder.
            if (i >= 2 && i < 4) uwFlags |= k_uwRouteNitroEasy;
            if (i >= 2 && i < 6) uwFlags |= k_uwRouteNitroMedium;
            if (i >= 2 && i < 8) uwFlags |= k_uwRouteNitroHard | k_uwRouteNitroChampionship;
            // A stretch the car reset walks past, half-way round.
            if (i >= n / 2 && i < n / 2 + 3) uwFlags |= k_uwRouteNoReset;
        }
        fn_vPutU16(p, 64, uwFlags);
    }
    fn_vPutBlockSpeedLimits(st, bMain);
}

} // namespace

void fn_vDecorateTrajectories(std::vector<tdstRouteSpec>& a_stMains, const std::vector<double>& a_dMainOffsets,
                              std::vector<tdstRouteSpec>& a_stShortcuts, const std::vector<double>& a_dShortcutOffsets,
                              const tdstTrackDescription& stTrack)
{
    for (size_t i = 0; i < a_stMains.size(); ++i)
        fn_vDecorate(a_stMains[i], i < a_dMainOffsets.size() ? a_dMainOffsets[i] : 0.0, stTrack, true);
    for (size_t i = 0; i < a_stShortcuts.size(); ++i)
        fn_vDecorate(a_stShortcuts[i], i < a_dShortcutOffsets.size() ? a_dShortcutOffsets[i] : 0.0, stTrack, false);
}
