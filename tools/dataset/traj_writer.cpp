// tools/dataset/traj_writer.cpp — the default trajectories' driving fields.
#include "traj_writer.h"

#include "byteio.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_dOne = 65536.0;

uint8_t fn_ucQuarters(double d) { return uint8_t(std::clamp(std::lround(d * 4), 0L, 255L)); }

// Turns of a radius beyond this count as straight (the opponents aim far),
// and turns held above the open speed need no limit. The pedal rule brakes only 10.0 (the band) over a block's limit,
// coasts within the band and accelerates below the limit. A limit stays at
// least the slowest; through a turn slower than the band a car keeps the
// kept speed, well above what the stuck check takes for standing (6.0).
constexpr double k_dOpenRadius = 150.0, k_dOpenSpeed = 60.0, k_dBrakeBand = 10.0, k_dSlowest = 1.0, k_dKeep = 9.0;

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

// Metres from each point to the next along the trajectory.
std::vector<double> fn_a_dSteps(const tdstRouteSpec& st)
{
    const size_t n = st.a_a_ucPoints.size();
    std::vector<double> a_d(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = st.a_a_ucPoints[i].data();
        const uint8_t* q = st.a_a_ucPoints[(i + 1) % n].data();
        a_d[i] = std::hypot((fn_lGetS32(q, 0) - fn_lGetS32(p, 0)) / k_dOne, (fn_lGetS32(q, 4) - fn_lGetS32(p, 4)) / k_dOne);
    }
    return a_d;
}

// Each block's speed limit follows the tightest turn in it and the braking
// for the blocks after it; blocks on straights far enough from a turn have
// none, and their class follows the turn. On a main trajectory the block of
// the tightest turn is the hairpin: class 3, its points marked and given
// its limit as their speed.
void fn_vPutBlockSpeedLimits(tdstRouteSpec& st, bool bMain)
{
    const std::vector<double> a_dRadius = fn_a_dRadii(st, bMain);
    const std::vector<double> a_dStep = fn_a_dSteps(st);
    const size_t ulBlocks = st.a_stBlocks.size();
    std::vector<double> a_dTightest(ulBlocks, 1e9), a_dLength(ulBlocks, 0.0), a_dHold(ulBlocks, 1e9), a_dSpeed(ulBlocks, 1e9);
    for (size_t b = 0; b < ulBlocks; ++b) {
        const tdstRouteBlockSpec& stBlock = st.a_stBlocks[b];
        for (int32_t k = 0; k < stBlock.ucNbPoints; ++k) {
            a_dTightest[b] = std::min(a_dTightest[b], a_dRadius[size_t(stBlock.lFirst + k) % a_dRadius.size()]);
            a_dLength[b] += a_dStep[size_t(stBlock.lFirst + k) % a_dStep.size()];
        }
        // A wide bend still holds less than the open speed: a car braking
        // for the turn after it must not enter it faster.
        const double dHold = std::sqrt(k_dCornerGrip * a_dTightest[b]) * k_dGripMargin;
        if (dHold < k_dOpenSpeed) a_dHold[b] = dHold;
    }
    auto Next = [&](size_t b) -> size_t {
        const int32_t l = st.a_stBlocks[b].lNext;
        return l >= 0 && size_t(l) < ulBlocks ? size_t(l) : ulBlocks;
    };
    auto Prev = [&](size_t b) -> size_t {
        const int32_t l = st.a_stBlocks[b].lPrevious;
        return l >= 0 && size_t(l) < ulBlocks ? size_t(l) : ulBlocks;
    };
    // A car brakes above the band over a block's limit, coasts within the
    // band and speeds up below the limit. A block's limit is the band less
    // than what the slower of its turn and the next block's holds. Where
    // that is below the kept speed, the first block of such a run brakes
    // the car for the next block's turn and the rest keep the kept speed:
    // coasting on, a car would come to a standstill on a climb.
    std::vector<double> a_dWanted(ulBlocks, 1e9);
    for (size_t b = 0; b < ulBlocks; ++b) a_dWanted[b] = std::min(a_dHold[b], Next(b) < ulBlocks ? a_dHold[Next(b)] : 1e9);
    auto Slow = [&](size_t b) { return b < ulBlocks && a_dWanted[b] - k_dBrakeBand < k_dKeep; };
    for (size_t b = 0; b < ulBlocks; ++b) {
        if (a_dWanted[b] >= 1e9) continue;
        a_dSpeed[b] = !Slow(b) ? a_dWanted[b] - k_dBrakeBand : Slow(Prev(b)) ? k_dKeep : std::max(k_dSlowest, a_dWanted[b] - k_dBrakeBand);
    }
    // Backwards from each limit (twice round a loop): braking in the next
    // block above the band brings a car from the band over this limit to the
    // band over the next by that block's end.
    const double dBrake = 2 * k_dBrakeGrip * k_dGripMargin;
    for (size_t k = 0; k < (bMain ? 2 : 1) * ulBlocks; ++k) {
        const size_t b = ulBlocks - 1 - k % ulBlocks, c = Next(b);
        if (c >= ulBlocks) continue;
        const double dNext = a_dSpeed[c] + k_dBrakeBand;
        a_dSpeed[b] = std::min(a_dSpeed[b], std::max(k_dSlowest, std::sqrt(dNext * dNext + dBrake * a_dLength[c]) - k_dBrakeBand));
    }
    size_t ulHairpin = ulBlocks;
    for (size_t b = 0; b < ulBlocks; ++b) {
        tdstRouteBlockSpec& stBlock = st.a_stBlocks[b];
        // The class sets how far ahead the opponents aim: far on straights,
        // nearer in bends.
        stBlock.ucClass = a_dTightest[b] >= k_dOpenRadius ? 0 : a_dTightest[b] >= 60.0 ? 1 : 2;
        stBlock.lSpeedLimit = a_dSpeed[b] < k_dOpenSpeed ? int32_t(std::floor(a_dSpeed[b]) * k_dOne) : 0;
        if (a_dTightest[b] >= k_dOpenRadius) continue;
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
    const std::vector<double> a_dStep = fn_a_dSteps(st);
    double dAlong = 0.0, dLap = 0.0;
    for (double d : a_dStep) dLap += d;
    for (size_t i = 0; i < n; dAlong += a_dStep[i], ++i) {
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
            if (dAlong >= 40.0 && dAlong < 80.0) uwFlags |= k_uwRouteNitroEasy;
            if (dAlong >= 40.0 && dAlong < 120.0) uwFlags |= k_uwRouteNitroMedium;
            if (dAlong >= 40.0 && dAlong < 160.0) uwFlags |= k_uwRouteNitroHard | k_uwRouteNitroChampionship;
            // A car is put back at a block's first point, a clear stretch
            // on from where it stood (a few metres on it would meet what
            // stopped it again); and past a stretch half-way round.
            if (i % k_ulRouteBlockPoints != 0 || (dAlong >= dLap / 2 && dAlong < dLap / 2 + 60.0)) uwFlags |= k_uwRouteNoReset;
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
