// tools/dataset/race_writer.cpp — race and track sound files.
#include "race_writer.h"
#include "traj_writer.h"
#include "tracklogic_writer.h"

#include "byteio.h"
#include "eventactions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t k_lOne = 0x10000;

// Kinds of the files written here (the game's table of data file names).
constexpr long k_lKindBeacons = 6, k_lKindEvents = 8, k_lKindGrid = 10, k_lKindTrajectories = 15,
               k_lKindSoundPoints = 33, k_lKindSoundEvents = 43, k_lKindCurvedRoad = 44;

int32_t fn_lActionNumber(const char* szName)
{
    return fn_lEventActionNumber(szName);
}

} // namespace

std::vector<uint8_t> fn_a_ucEventDefinitionsFile(const std::vector<tdstEventDefinitionSpec>& a_stDefinitions)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stDefinitions.size()));
    for (const tdstEventDefinitionSpec& st : a_stDefinitions) {
        fn_vPutDataString(stOut, st.szName);
        stOut.u32(uint32_t(st.a_a_ucSets.size()));
        for (const auto& a_uc : st.a_a_ucSets) stOut.bytes(a_uc.data(), a_uc.size());
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucBeaconsFile(const std::vector<tdstEventNodeSpec>& a_stNodes,
                                        const std::vector<tdstBeaconSpec>& a_stBeacons,
                                        const std::vector<tdstCheckpointSpec>& a_stCheckpoints)
{
    ByteWriter stOut;
    fn_vPutEventNodeList(stOut, a_stNodes);
    stOut.u32(uint32_t(a_stBeacons.size()));
    for (const tdstBeaconSpec& st : a_stBeacons) {
        for (int32_t l : st.a_lGeometry) stOut.s32(l);
        stOut.s32(st.lPositive);
        stOut.s32(st.lNegative);
    }
    stOut.u32(uint32_t(a_stCheckpoints.size()));
    for (const tdstCheckpointSpec& st : a_stCheckpoints) {
        stOut.s32(st.lBeacon);
        stOut.u8(uint8_t(st.cKind));
        for (int32_t l : st.a_lFirst) stOut.s32(l);
        for (int32_t l : st.a_lSecond) stOut.s32(l);
        stOut.s16(st.wValue);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucCurvedRoadFile(const std::vector<std::vector<tdstCurvedPatchSpec>>& a_a_stSectors)
{
    ByteWriter stOut;
    for (const auto& a_stPatches : a_a_stSectors) {
        stOut.u32(uint32_t(a_stPatches.size()));
        for (const auto& st : a_stPatches) stOut.s32(st.first);
        for (const auto& st : a_stPatches)
            for (float f : st.second) stOut.f32(f);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucGridFile(const std::vector<std::array<int32_t, 6>>& a_a_lPlaces)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_a_lPlaces.size()));
    for (const auto& a_l : a_a_lPlaces)
        for (int32_t l : a_l) stOut.s32(l);
    return stOut.take_buffer();
}

std::array<uint8_t, 68> fn_a_ucRoutePoint(const std::array<int32_t, 3>& a_lPosition,
                                          const std::array<int32_t, 3>& a_lDirection, int32_t lSpeed, uint16_t uwDistance)
{
    std::array<uint8_t, 68> a_uc{};
    for (int i = 0; i < 3; ++i) {
        fn_vPutS32(a_uc.data(), size_t(i) * 4, a_lPosition[size_t(i)]);
        fn_vPutS32(a_uc.data(), 12 + size_t(i) * 4, a_lDirection[size_t(i)]);
    }
    fn_vPutS32(a_uc.data(), 48, lSpeed);
    fn_vPutU16(a_uc.data(), 54, uwDistance);
    a_uc[56] = a_uc[57] = 20, a_uc[58] = a_uc[59] = 12;   // 5 m of road, 3 m of verge each side
    return a_uc;
}

namespace {

void fn_vPutRoute(ByteWriter& stOut, const tdstRouteSpec& st)
{
    stOut.u16(st.uwLength);
    stOut.u32(uint32_t(st.a_stBlocks.size()));
    stOut.s32(st.lSearchBlocks);
    stOut.u32(uint32_t(st.a_a_ucPoints.size()));
    stOut.u32(0);
    for (const auto& a_uc : st.a_a_ucPoints) stOut.bytes(a_uc.data(), a_uc.size());
    for (const tdstRouteBlockSpec& b : st.a_stBlocks) {
        stOut.u32(0);
        stOut.u8(b.ucClass);
        stOut.s32(b.lValue);
        stOut.u8(b.ucB);
        stOut.u8(b.ucC);
        for (int32_t l : {b.lBend, b.lValue2, b.lValueA, b.lValueB, b.lSpeedLimit, b.lValue3}) stOut.s32(l);
        stOut.u8(b.ucNbPoints);
        for (int32_t l : {b.lFirst, b.lPrevious, b.lNext, b.lAlternative}) stOut.s32(l);
        stOut.u32(uint32_t(b.a_stBranches.size()));
        for (const tdstBranchSpec& br : b.a_stBranches) stOut.s32(br.lRoute), stOut.s32(br.lBlock), stOut.s32(br.lPoint);
    }
}

} // namespace

std::vector<uint8_t> fn_a_ucTrajectoryFile(const std::vector<tdstRouteSpec>& a_stMains,
                                           const std::vector<tdstRouteSpec>& a_stShortcuts)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stMains.size()));
    stOut.u32(uint32_t(a_stShortcuts.size()));
    for (const tdstRouteSpec& st : a_stMains) {
        stOut.s32(st.lNumber);
        fn_vPutRoute(stOut, st);
    }
    for (const tdstRouteSpec& st : a_stShortcuts) fn_vPutRoute(stOut, st);
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucTrackSoundPointsFile(const std::vector<tdstTrackSoundPointSpec>& a_stPoints)
{
    ByteWriter stOut;
    stOut.u32(uint32_t(a_stPoints.size()));
    for (const tdstTrackSoundPointSpec& st : a_stPoints) {
        uint8_t a_ucName[52] = {};
        std::memcpy(a_ucName, st.szName.data(), std::min<size_t>(st.szName.size(), 51));
        stOut.bytes(a_ucName, sizeof a_ucName);
        for (int32_t l : st.a_lValues) stOut.s32(l);
    }
    return stOut.take_buffer();
}

std::vector<uint8_t> fn_a_ucTrackSoundEventsFile(const std::array<std::array<int32_t, 2>, 6>& a_a_lPairs,
                                                 const std::vector<int32_t>& a_lList)
{
    ByteWriter stOut;
    for (const auto& a_l : a_a_lPairs) stOut.s32(a_l[0]), stOut.s32(a_l[1]);
    stOut.u32(uint32_t(a_lList.size()));
    for (int32_t l : a_lList) stOut.s32(l);
    return stOut.take_buffer();
}

namespace {

struct tdstPathPoint {
    int64_t x, y, z;          // 16.16
    double dx, dy;            // unit direction of travel
};

// The centre line sampled every few metres, in the driving direction, from
// the start line on. The line sits halfway along the longest straight, the
// same place both ways: the grid behind it stands on that straight and the
// cars drive off along it, not into a bend.
std::vector<tdstPathPoint> fn_a_stPath(const tdstTrackDescription& stTrack, bool bReversed)
{
    std::vector<tdstCentreSample> a_stCentre = fn_a_stCentreLine(stTrack);
    const size_t ulLongest = fn_ulStartSegment(a_stCentre);
    if (a_stCentre.size() > 1) {
        const tdstCentreSample& a = a_stCentre[ulLongest];
        const tdstCentreSample& b = a_stCentre[(ulLongest + 1) % a_stCentre.size()];
        tdstCentreSample stLine = a;
        stLine.x = (a.x + b.x) / 2, stLine.y = (a.y + b.y) / 2, stLine.z = (a.z + b.z) / 2;
        a_stCentre.insert(a_stCentre.begin() + std::ptrdiff_t(ulLongest + 1), stLine);
        std::rotate(a_stCentre.begin(), a_stCentre.begin() + std::ptrdiff_t(ulLongest + 1), a_stCentre.end());
        if (bReversed) std::reverse(a_stCentre.begin() + 1, a_stCentre.end());
    }
    std::vector<tdstPathPoint> a_st;
    const size_t n = a_stCentre.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& a = a_stCentre[i];
        const auto& b = a_stCentre[(i + 1) % n];
        const double dx = double(b.x - a.x) / k_lOne, dy = double(b.y - a.y) / k_lOne, dL = std::sqrt(dx * dx + dy * dy);
        const int32_t lSteps = std::max<int32_t>(1, int32_t(dL / 20));
        for (int32_t k = 0; k < lSteps; ++k)
            a_st.push_back({a.x + (b.x - a.x) * k / lSteps, a.y + (b.y - a.y) * k / lSteps, a.z + (b.z - a.z) * k / lSteps,
                            dx / dL, dy / dL});
    }
    return a_st;
}

int32_t fn_lFix(double d) { return int32_t(std::llround(d * k_lOne)); }

// A gate across the road at a path point, its normal along the travel.
tdstBeaconSpec fn_stGate(const tdstPathPoint& p, int32_t lHalfWidth, int32_t lPositive, int32_t lNegative)
{
    const double nx = -p.dy, ny = p.dx;   // left
    const int32_t ax = int32_t(p.x) + fn_lFix(nx * lHalfWidth), ay = int32_t(p.y) + fn_lFix(ny * lHalfWidth);
    const int32_t bx = int32_t(p.x) - fn_lFix(nx * lHalfWidth), by = int32_t(p.y) - fn_lFix(ny * lHalfWidth);
    const int32_t z = int32_t(p.z), zTop = z + 5 * k_lOne;
    tdstBeaconSpec st;
    st.a_lGeometry = {ax, ay, z, bx, by, z, ax, ay, zTop, bx, by, zTop, fn_lFix(p.dx), fn_lFix(p.dy), 0};
    st.lPositive = lPositive, st.lNegative = lNegative;
    return st;
}

// The path point i as the road's own cross-section there: its direction the
// bisector of the ways in and out. A gate square to it at a corner of the
// path crosses the road, and a car crosses it whichever side of the road it
// keeps; square to the way out alone it would lie along the way in.
tdstPathPoint fn_stCrossSection(const std::vector<tdstPathPoint>& a_stPath, size_t i)
{
    tdstPathPoint p = a_stPath[i];
    const tdstPathPoint& stBefore = a_stPath[(i + a_stPath.size() - 1) % a_stPath.size()];
    const double dx = stBefore.dx + p.dx, dy = stBefore.dy + p.dy, dL = std::hypot(dx, dy);
    if (dL > 1e-6) p.dx = dx / dL, p.dy = dy / dL;
    return p;
}

// A point of the road's centre line dBack metres behind the start line
// (along the path, backwards), the way of travel there, and whether it is
// clear of the sharp bends at either end of its stretch (the road's edge
// cuts inside the ways in and out of a bend).
struct tdstRoadSpot {
    double x, y, z;     // metres
    double dx, dy;      // unit, the way of travel
    bool bClearOfBends;
};

tdstRoadSpot fn_stSpotBehindLine(const std::vector<tdstPathPoint>& a_stPath, double dBack)
{
    constexpr double k_dBendClear = 8.0;          // metres
    constexpr double k_dSharp = 0.94;             // cos 20 degrees
    const size_t n = a_stPath.size();
    auto At = [&](size_t i) -> const tdstPathPoint& { return a_stPath[i % n]; };
    // The cosine of the turn at point i.
    auto Turn = [&](size_t i) { return At(i + n - 1).dx * At(i).dx + At(i + n - 1).dy * At(i).dy; };
    tdstRoadSpot st{};
    for (size_t k = 0; k < n; ++k) {
        const size_t b = (n - k) % n, a = (2 * n - k - 1) % n;   // the stretch from a to b, b nearer the line
        const double ex = double(At(b).x - At(a).x) / k_lOne, ey = double(At(b).y - At(a).y) / k_lOne;
        const double ez = double(At(b).z - At(a).z) / k_lOne, dL = std::hypot(ex, ey);
        if (dL <= 0) continue;
        if (dBack > dL && k + 1 < n) {
            dBack -= dL;
            continue;
        }
        const double t = dBack / dL;
        st = {double(At(b).x) / k_lOne - ex * t, double(At(b).y) / k_lOne - ey * t, double(At(b).z) / k_lOne - ez * t,
              ex / dL, ey / dL, true};
        st.bClearOfBends = !(dBack < k_dBendClear && Turn(b) < k_dSharp) && !(dL - dBack < k_dBendClear && Turn(a) < k_dSharp);
        return st;
    }
    return st;
}

// The start grid: eight places in two columns 5 m apart, rows 5 m apart,
// along the road behind the start line, each facing the way of its stretch
// of road, place 0 nearest the line. The first row stands nearer the
// trajectories' last points before the line than their first after it, so
// every car's route cursor starts before the line and the cars rank by
// their distance to it. A row moves back, a metre at a time, until both its
// places are clear of sharp bends and stand well behind the line, so every
// car crosses the line when it drives off.
std::vector<std::array<int32_t, 6>> fn_a_a_lGridPlaces(const std::vector<tdstPathPoint>& a_stPath)
{
    constexpr double k_dRowGap = 5.0, k_dColumn = 2.5;
    constexpr double k_dLineClear = 4.0;   // a car's half length and some
    constexpr double k_dSeatMargin = 4.0;  // the lanes' offsets and the cursor's square distance
    const tdstPathPoint stLine = fn_stCrossSection(a_stPath, 0);
    const tdstPathPoint& stLast = a_stPath[a_stPath.size() - 1];
    const double dFirstRow =
        std::max(6.0, std::hypot(double(stLine.x - stLast.x), double(stLine.y - stLast.y)) / k_lOne / 2 + k_dSeatMargin);
    auto Place = [&](const tdstRoadSpot& s, double dSide) {
        return std::array<double, 2>{s.x - s.dy * dSide, s.y + s.dx * dSide};
    };
    auto Clear = [&](double dBack) {
        const tdstRoadSpot s = fn_stSpotBehindLine(a_stPath, dBack);
        if (!s.bClearOfBends) return false;
        for (double dSide : {k_dColumn, -k_dColumn}) {
            const auto a_d = Place(s, dSide);
            const double dAhead = (a_d[0] - double(stLine.x) / k_lOne) * stLine.dx + (a_d[1] - double(stLine.y) / k_lOne) * stLine.dy;
            if (dAhead > -k_dLineClear) return false;
        }
        return true;
    };
    std::vector<std::array<int32_t, 6>> a_a_l;
    double dBack = dFirstRow;
    for (int32_t lRow = 0; lRow < 4; ++lRow, dBack += k_dRowGap) {
        for (int32_t i = 0; i < 200 && !Clear(dBack); ++i) dBack += 1.0;
        const tdstRoadSpot s = fn_stSpotBehindLine(a_stPath, dBack);
        for (double dSide : {k_dColumn, -k_dColumn}) {
            const auto a_d = Place(s, dSide);
            a_a_l.push_back({fn_lFix(a_d[0]), fn_lFix(a_d[1]), fn_lFix(s.z), fn_lFix(s.dx), fn_lFix(s.dy), 0});
        }
    }
    return a_a_l;
}

// A point of a trajectory's centre curve: 16.16-free metres, the unit way.
struct tdstCurveSample {
    double x, y, z, dx, dy;
};

// The road's centre line as the opponents' trajectories follow it: a
// smooth line through the path's sharp corners, sampled every few metres
// from the start line on. The line bends as little as it can while no point
// leaves the path by more than the road lets a lane two metres aside keep
// the car on the road: a run of short corners (the oval's ends) becomes one
// wide turn. The opponents aim a few metres ahead of the point they are at
// and brake for the bend they are in: between points far apart (the point
// they are at left behind the car) they turn the wrong way, and through a
// sharp corner they cannot turn at all. The same arithmetic every build,
// so every build writes the same points.
std::vector<tdstCurveSample> fn_a_stCurveCentre(const std::vector<tdstPathPoint>& a_stPath, double dRoadHalfWidth)
{
    constexpr double k_dSpacing = 3.0;        // metres between samples, about
    constexpr double k_dLaneAndCar = 3.0;     // the outer lanes' offset and half a car
    const size_t n = a_stPath.size();
    std::vector<tdstCurveSample> a_st;
    if (n < 3) return a_st;
    auto Pos = [&](size_t i) {
        const tdstPathPoint& p = a_stPath[i % n];
        return std::array<double, 3>{double(p.x) / k_lOne, double(p.y) / k_lOne, double(p.z) / k_lOne};
    };
    std::vector<double> a_dAt(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const auto a = Pos(i), b = Pos(i + 1);
        a_dAt[i + 1] = a_dAt[i] + std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    const double dLoop = a_dAt[n];
    // The path at a length from the start line.
    auto At = [&](double s) {
        size_t i = size_t(std::upper_bound(a_dAt.begin(), a_dAt.end(), s) - a_dAt.begin());
        i = std::clamp<size_t>(i, 1, n) - 1;
        const double dSeg = a_dAt[i + 1] - a_dAt[i], t = dSeg > 0 ? (s - a_dAt[i]) / dSeg : 0.0;
        const auto a = Pos(i), b = Pos(i + 1);
        return std::array<double, 3>{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
    };
    const double dTube = std::max(0.5, dRoadHalfWidth - k_dLaneAndCar);
    // The nearest point of the path to p, searched from the path's segment
    // iSeg around; iSeg follows it.
    auto Nearest = [&](const std::array<double, 2>& p, size_t& iSeg) {
        std::array<double, 2> stBest{};
        double dBest = 1e300;
        size_t iBest = iSeg;
        for (size_t k = 0; k < 7; ++k) {
            const size_t i = (iSeg + n - 3 + k) % n;
            const auto a = Pos(i), b = Pos(i + 1);
            const double ex = b[0] - a[0], ey = b[1] - a[1], e2 = ex * ex + ey * ey;
            const double t = e2 > 0 ? std::clamp(((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / e2, 0.0, 1.0) : 0.0;
            const double qx = a[0] + ex * t, qy = a[1] + ey * t, d = (p[0] - qx) * (p[0] - qx) + (p[1] - qy) * (p[1] - qy);
            if (d < dBest) dBest = d, stBest = {qx, qy}, iBest = i;
        }
        iSeg = iBest;
        return stBest;
    };
    // Bending energy (the fourth difference) relaxed on a coarse loop first,
    // then on finer ones started from it; after each step a point further
    // than the tube from the path is put back on the tube's edge.
    std::vector<std::array<double, 2>> a_stLine;
    for (const int32_t lScale : {8, 4, 2, 1}) {
        const size_t m = std::max<size_t>(8, size_t(std::lround(dLoop / (k_dSpacing * lScale))));
        std::vector<std::array<double, 2>> a_stNow(m), a_stStep(m);
        std::vector<size_t> a_iSeg(m);
        for (size_t i = 0; i < m; ++i) {
            const double dS = dLoop * double(i) / double(m);
            a_iSeg[i] = std::clamp<size_t>(size_t(std::upper_bound(a_dAt.begin(), a_dAt.end(), dS) - a_dAt.begin()), 1, n) - 1;
            if (a_stLine.empty()) {
                const auto p = At(dS);
                a_stNow[i] = {p[0], p[1]};
                continue;
            }
            // Between two points of the coarser loop.
            const size_t k = a_stLine.size(), j = i * k / m;
            const double f = double(i * k % m) / double(m);
            const auto& a = a_stLine[j % k];
            const auto& b = a_stLine[(j + 1) % k];
            a_stNow[i] = {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f};
        }
        for (int32_t lIter = 0; lIter < 1000; ++lIter) {
            for (size_t i = 0; i < m; ++i)
                for (size_t c = 0; c < 2; ++c)
                    a_stStep[i][c] = a_stNow[(i + m - 2) % m][c] - 4 * a_stNow[(i + m - 1) % m][c] + 6 * a_stNow[i][c] -
                                     4 * a_stNow[(i + 1) % m][c] + a_stNow[(i + 2) % m][c];
            for (size_t i = 0; i < m; ++i) {
                auto& p = a_stNow[i];
                p[0] -= 0.1 * a_stStep[i][0], p[1] -= 0.1 * a_stStep[i][1];
                const auto q = Nearest(p, a_iSeg[i]);
                const double dx = p[0] - q[0], dy = p[1] - q[1], d = std::hypot(dx, dy);
                if (d > dTube) p = {q[0] + dx * dTube / d, q[1] + dy * dTube / d};
            }
        }
        a_stLine = std::move(a_stNow);
    }
    // The start line's point first: the loop turned to the point nearest it.
    size_t iStart = 0;
    double dStart = 1e300;
    for (size_t i = 0; i < a_stLine.size(); ++i) {
        const double d = std::hypot(a_stLine[i][0] - Pos(0)[0], a_stLine[i][1] - Pos(0)[1]);
        if (d < dStart) dStart = d, iStart = i;
    }
    std::rotate(a_stLine.begin(), a_stLine.begin() + std::ptrdiff_t(iStart), a_stLine.end());
    // Heights from the nearest path point.
    const size_t m = a_stLine.size();
    for (size_t i = 0; i < m; ++i) {
        const auto& a = a_stLine[(i + m - 1) % m];
        const auto& b = a_stLine[(i + 1) % m];
        const double dx = b[0] - a[0], dy = b[1] - a[1], dL = std::hypot(dx, dy);
        size_t iSeg = 0;
        double dNear = 1e300;
        for (size_t k = 0; k < n; ++k) {
            const double d = std::hypot(Pos(k)[0] - a_stLine[i][0], Pos(k)[1] - a_stLine[i][1]);
            if (d < dNear) dNear = d, iSeg = k;
        }
        const auto q = Nearest(a_stLine[i], iSeg);
        const size_t j = iSeg;
        const auto pa = Pos(j), pb = Pos(j + 1);
        const double dSeg = std::hypot(pb[0] - pa[0], pb[1] - pa[1]);
        const double t = dSeg > 0 ? std::hypot(q[0] - pa[0], q[1] - pa[1]) / dSeg : 0.0;
        a_st.push_back({a_stLine[i][0], a_stLine[i][1], pa[2] + (pb[2] - pa[2]) * t, dx / dL, dy / dL});
    }
    return a_st;
}

// ulCount centre samples from ulFrom, dOffset metres to the left, in blocks
// of eight points.
tdstRouteSpec fn_stRoute(const std::vector<tdstCurveSample>& a_stCentre, size_t ulFrom, size_t ulCount, double dOffset,
                         int32_t lNumber)
{
    tdstRouteSpec st;
    st.lNumber = lNumber;
    const size_t n = a_stCentre.size();
    auto At = [&](size_t i) {
        const tdstCurveSample& c = a_stCentre[i % n];
        return std::array<double, 2>{c.x - c.dy * dOffset, c.y + c.dx * dOffset};
    };
    // Distance indices in whole units along the way, counting down to the
    // lap's end; the lap length closes the loop back to the first point.
    std::vector<double> a_dAlong(ulCount + 1, 0.0);
    for (size_t i = 0; i < ulCount; ++i) {
        const auto a = At(ulFrom + i), b = At(ulFrom + i + 1);
        a_dAlong[i + 1] = a_dAlong[i] + std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    const double dLength = std::max(1.0, std::round(a_dAlong[ulCount]));
    st.uwLength = uint16_t(dLength);
    for (size_t i = 0; i < ulCount; ++i) {
        const tdstCurveSample& c = a_stCentre[(ulFrom + i) % n];
        const auto p = At(ulFrom + i);
        st.a_a_ucPoints.push_back(fn_a_ucRoutePoint({fn_lFix(p[0]), fn_lFix(p[1]), fn_lFix(c.z)}, {fn_lFix(c.dx), fn_lFix(c.dy), 0},
                                                    30 * k_lOne, uint16_t(std::lround(dLength - a_dAlong[i]))));
    }
    const size_t ulBlocks = (ulCount + k_ulRouteBlockPoints - 1) / k_ulRouteBlockPoints;
    for (size_t b = 0; b < ulBlocks; ++b) {
        tdstRouteBlockSpec stBlock;
        stBlock.ucClass = uint8_t(b % 4);
        stBlock.lFirst = int32_t(b * k_ulRouteBlockPoints);
        stBlock.ucNbPoints = uint8_t(std::min(k_ulRouteBlockPoints, ulCount - b * k_ulRouteBlockPoints));
        stBlock.lPrevious = int32_t((b + ulBlocks - 1) % ulBlocks);
        stBlock.lNext = int32_t((b + 1) % ulBlocks);
        stBlock.lBend = b % 2 ? 1 : -1;
        st.a_stBlocks.push_back(stBlock);
    }
    st.lSearchBlocks = int32_t(ulBlocks);
    return st;
}

} // namespace

tdstRaceData fn_stGenerateRaceData(const tdstTrackDescription& stTrack, const tdstGeneratedTrack& stGenerated)
{
    tdstRaceData st;
    for (int r = 0; r < 2; ++r) {
        const std::vector<tdstPathPoint> a_stPath = fn_a_stPath(stTrack, r == 1);
        const size_t n = a_stPath.size();
        // Nodes: the start line both ways, the checkpoints, a sound.
        st.a_stNodes[r] = {{fn_lActionNumber("P-Chrono Tour"), 0, 3},
                           {fn_lActionNumber("P-Chrono Inter"), 0, -1},
                           {fn_lActionNumber("N-Chrono Tour"), 0, -1},
                           {fn_lActionNumber("Sound"), 0, -1}};
        std::vector<uint8_t> a_ucSound(20, 0);
        fn_vPutS32(a_ucSound.data(), 0, 1);   // localised sound 1
        st.a_stDefinitions[r] = {{"Sound", {a_ucSound}}};
        const int32_t w = stTrack.lRoadHalfWidth + stTrack.lVergeWidth;
        st.a_stBeacons[r].push_back(fn_stGate(fn_stCrossSection(a_stPath, 0), w, 0, 2));
        st.a_stCheckpoints[r].push_back({0, 'P', {1, 2, 3}, {4, 5, 6}, 7});
        for (int q = 1; q <= 3; ++q) {
            st.a_stBeacons[r].push_back(fn_stGate(fn_stCrossSection(a_stPath, n * size_t(q) / 4), w, 1, -1));
            st.a_stCheckpoints[r].push_back({q, 'P', {q, 0, 0}, {0, q, 0}, int16_t(q)});
        }
        st.a_a_lGrid[r] = fn_a_a_lGridPlaces(a_stPath);
        // A main trajectory for each driver pick (left, middle, right lane)
        // and a shortcut from block 1 to block 3 of each.
        const std::vector<tdstCurveSample> a_stCurve = fn_a_stCurveCentre(a_stPath, stTrack.lRoadHalfWidth);
        const size_t m = a_stCurve.size(), B = k_ulRouteBlockPoints;
        for (int32_t t = 0; t < 3; ++t) st.a_stMains[r].push_back(fn_stRoute(a_stCurve, 0, m, (t - 1) * 2.0, t));
        tdstRouteSpec stShortcut = fn_stRoute(a_stCurve, B + 1, 2 * B, 3.0, 0);
        for (tdstRouteBlockSpec& b : stShortcut.a_stBlocks) b.lPrevious = b.lNext = -1;
        stShortcut.a_stBlocks[0].lNext = 1;
        stShortcut.a_stBlocks[1].lPrevious = 0;
        for (int32_t t = 0; t < 3; ++t) {
            st.a_stMains[r][size_t(t)].a_stBlocks[1].a_stBranches = {{20, 0, 1}};
            stShortcut.a_stBlocks.back().a_stBranches.push_back({t, 3, 1});
        }
        st.a_stShortcuts[r] = {stShortcut};
        fn_vAddTrackEvents(st.a_stDefinitions[r], st.a_stNodes[r], st.a_stBeacons[r], n, 5, 8,
                           [&](size_t i, int32_t lPositive) { return fn_stGate(fn_stCrossSection(a_stPath, i), w, lPositive, -1); });
        fn_vDecorateTrajectories(st.a_stMains[r], {-2.0, 0.0, 2.0}, st.a_stShortcuts[r], {3.0}, stTrack);
    }
    // The banked turn's road faces (the first quadrilateral of a few sectors).
    st.a_a_stCurved.resize(stGenerated.a_stSectors.size());
    for (int32_t s = 1; s < std::min<int32_t>(4, stGenerated.lRoadSectors); ++s) {
        std::array<float, 21> a_f{};
        a_f[0] = float(s), a_f[1] = 0.5f, a_f[20] = 1.0f;
        st.a_a_stCurved[size_t(s)].push_back({0, a_f});
    }
    st.a_stSoundPoints = {{"crowd", {1, 2, 3, 4, 5, 6, 7}}, {"wind", {10, 20, 30, 40, 50, 60, 70}}};
    st.a_a_lSoundPairs = {{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}};
    st.a_lSoundList = {0x00000001, 0x00000002};
    return st;
}

void fn_vAddRaceFiles(const tdstTrackDescription& stTrack, const tdstGeneratedTrack& stGenerated,
                      std::vector<std::pair<long, std::vector<uint8_t>>>& a_stFiles)
{
    const tdstRaceData st = fn_stGenerateRaceData(stTrack, stGenerated);
    for (int r = 0; r < 2; ++r) {
        a_stFiles.emplace_back(k_lKindEvents + r, fn_a_ucEventDefinitionsFile(st.a_stDefinitions[r]));
        a_stFiles.emplace_back(k_lKindBeacons + r,
                               fn_a_ucBeaconsFile(st.a_stNodes[r], st.a_stBeacons[r], st.a_stCheckpoints[r]));
        a_stFiles.emplace_back(k_lKindGrid + r, fn_a_ucGridFile(st.a_a_lGrid[r]));
        a_stFiles.emplace_back(k_lKindTrajectories + r, fn_a_ucTrajectoryFile(st.a_stMains[r], st.a_stShortcuts[r]));
    }
    a_stFiles.emplace_back(k_lKindCurvedRoad, fn_a_ucCurvedRoadFile(st.a_a_stCurved));
    a_stFiles.emplace_back(k_lKindSoundPoints, fn_a_ucTrackSoundPointsFile(st.a_stSoundPoints));
    a_stFiles.emplace_back(k_lKindSoundEvents, fn_a_ucTrackSoundEventsFile(st.a_a_lSoundPairs, st.a_lSoundList));
}
