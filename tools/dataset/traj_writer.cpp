// tools/dataset/traj_writer.cpp — the default trajectories' driving fields.
#include "traj_writer.h"

#include "byteio.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_dOne = 65536.0;

uint8_t fn_ucQuarters(double d) { return uint8_t(std::clamp(std::lround(d * 4), 0L, 255L)); }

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
    if (!bMain) return;
    // The hairpin: the class-3 block a third of the way round, limited to 25.0.
    for (size_t b = st.a_stBlocks.size() / 3; b < st.a_stBlocks.size(); ++b) {
        tdstRouteBlockSpec& stBlock = st.a_stBlocks[b];
        if (stBlock.ucClass != 3 || !stBlock.a_stBranches.empty()) continue;
        stBlock.lSpeedLimit = 25 * int32_t(k_dOne);
        for (int32_t k = 0; k < stBlock.ucNbPoints; ++k) {
            uint8_t* p = st.a_a_ucPoints[size_t(stBlock.lFirst + k)].data();
            fn_vPutU16(p, 64, uint16_t(fn_uwGetU16(p, 64) | k_uwRouteHairpin));
            fn_vPutS32(p, 48, 25 * int32_t(k_dOne));
        }
        break;
    }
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
