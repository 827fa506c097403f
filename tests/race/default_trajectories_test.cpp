// tests/race/default_trajectories_test.cpp — the default data set's
// trajectories carry what the opponents drive by: road edges and verges,
// nitro points by difficulty, speed limits where the road turns, a hairpin
// with the lowest limit, a stretch the car reset walks past, and drivers'
// picks that name loaded trajectories.
#include "beacons.h"
#include "byteio.h"
#include "hud_writer.h"
#include "made_track.h"
#include "race_writer.h"
#include "track_generator.h"
#include "traj_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(DefaultTrajectories, EdgesVergesNitroHairpinAndNoResetPoints)
{
    for (bool bHills : {false, true}) {
        const tdstTrackDescription& stTrack = fn_stMadeTrack(bHills).stTrack;
        SCOPED_TRACE(stTrack.szName);
        const tdstRaceData& st = fn_stMadeTrack(bHills).stRace;
        for (int r = 0; r < 2; ++r) {
            ASSERT_EQ(st.a_stMains[r].size(), 3u);
            for (size_t t = 0; t < 3; ++t) {
                const tdstRouteSpec& stRoute = st.a_stMains[r][t];
                const double dOffset = (double(t) - 1) * 2.0;
                int32_t a_lNitro[3] = {}, lNoReset = 0, lHairpinBlocks = 0;
                for (const auto& a_uc : stRoute.a_a_ucPoints) {
                    const uint8_t* p = a_uc.data();
                    EXPECT_EQ(p[56], uint8_t(std::lround((stTrack.lRoadHalfWidth - dOffset) * 4)));
                    EXPECT_EQ(p[57], uint8_t(std::lround((stTrack.lRoadHalfWidth + dOffset) * 4)));
                    EXPECT_EQ(p[58] - p[56], stTrack.lVergeWidth * 4);
                    EXPECT_EQ(p[59] - p[57], stTrack.lVergeWidth * 4);
                    // The left border lies the left half-width along the side vector.
                    const double dx = fn_lGetS32(p, 12) / 65536.0, dy = fn_lGetS32(p, 16) / 65536.0;
                    const double bx = (fn_lGetS32(p, 24) - fn_lGetS32(p, 0)) / 65536.0;
                    const double by = (fn_lGetS32(p, 28) - fn_lGetS32(p, 4)) / 65536.0;
                    EXPECT_NEAR(bx * -dy + by * dx, p[56] / 4.0, 0.01);
                    EXPECT_NEAR(bx * dx + by * dy, 0.0, 0.01);
                    const uint16_t uwFlags = fn_uwGetU16(p, 64);
                    for (int d = 0; d < 3; ++d) a_lNitro[d] += (uwFlags >> (11 + d)) & 1;
                    lNoReset += (uwFlags >> 10) & 1;
                }
                EXPECT_GT(a_lNitro[0], 0);
                EXPECT_LT(a_lNitro[0], a_lNitro[1]);
                EXPECT_LT(a_lNitro[1], a_lNitro[2]);
                EXPECT_GT(lNoReset, 0);
                // Speed limits. A car brakes above the pedal rule's band
                // (10.0) over a block's limit, coasts within the band and
                // speeds up below the limit. Every turning block has a limit
                // its turn holds (the car's grip), or the kept speed; a car leaving a block at
                // the band over its limit is no faster than the next block's
                // turn holds, unless the block keeps the kept speed (9.0)
                // through a run of turns slower than that, which a block
                // braking the car for it starts; and no two blocks in a row
                // leave the car coasting down to 5.0, where it would stand
                // still on a climb. The hairpin is the block of the tightest
                // turn, its points carry its limit as their speed, and the
                // block before it slows the car more.
                const size_t n = stRoute.a_a_ucPoints.size();
                auto fn_dTightest = [&](const tdstRouteBlockSpec& b) {
                    double dRadius = 1e9;
                    for (int32_t k = 0; k < b.ucNbPoints; ++k) {
                        const uint8_t* p = stRoute.a_a_ucPoints[size_t(b.lFirst + k)].data();
                        const uint8_t* q = stRoute.a_a_ucPoints[(size_t(b.lFirst + k) + 1) % n].data();
                        const double dCross = (fn_lGetS32(p, 12) * double(fn_lGetS32(q, 16)) -
                                               fn_lGetS32(p, 16) * double(fn_lGetS32(q, 12))) / 65536.0 / 65536.0;
                        const double dChord = std::hypot((fn_lGetS32(q, 0) - fn_lGetS32(p, 0)) / 65536.0,
                                                         (fn_lGetS32(q, 4) - fn_lGetS32(p, 4)) / 65536.0);
                        if (std::fabs(dCross) > 1e-6) dRadius = std::min(dRadius, dChord / std::fabs(dCross));
                    }
                    return dRadius;
                };
                const tdstRouteBlockSpec* p_stHairpin = nullptr;
                for (const tdstRouteBlockSpec& b : stRoute.a_stBlocks) {
                    SCOPED_TRACE("block from point " + std::to_string(b.lFirst));
                    EXPECT_LE(b.ucClass, 3);
                    const double dRadius = fn_dTightest(b);
                    if (dRadius < 150.0) {
                        EXPECT_NE(b.lSpeedLimit, 0);
                    }
                    bool bHairpin = false;
                    for (int32_t k = 0; k < b.ucNbPoints; ++k) {
                        const uint8_t* p = stRoute.a_a_ucPoints[size_t(b.lFirst + k)].data();
                        if (((fn_uwGetU16(p, 64) >> 4) & 3) != 2) continue;
                        bHairpin = true;
                        EXPECT_EQ(fn_lGetS32(p, 48), b.lSpeedLimit);
                    }
                    if (!bHairpin) continue;
                    ++lHairpinBlocks;
                    EXPECT_EQ(b.ucClass, 3);
                    p_stHairpin = &b;
                }
                for (const tdstRouteBlockSpec& b : stRoute.a_stBlocks) {
                    const tdstRouteBlockSpec& stNext = stRoute.a_stBlocks[size_t(b.lNext)];
                    const tdstRouteBlockSpec& stPrev = stRoute.a_stBlocks[size_t(b.lPrevious)];
                    const double dLimit = b.lSpeedLimit / 65536.0, dPrev = stPrev.lSpeedLimit / 65536.0;
                    SCOPED_TRACE("block from point " + std::to_string(b.lFirst) + " limit " + std::to_string(dLimit));
                    if (fn_dTightest(b) < 150.0) {
                        EXPECT_LE(dLimit, std::max(std::sqrt(k_dCornerGrip * fn_dTightest(b)), 9.0));
                    }
                    const bool bKeeps = dLimit == 9.0 && dPrev <= 9.0 && stPrev.lSpeedLimit != 0;
                    if (b.lSpeedLimit && !bKeeps) {
                        EXPECT_LE(dLimit + 10.0, std::max(std::sqrt(k_dCornerGrip * fn_dTightest(stNext)), 11.0));
                    }
                    if (b.lSpeedLimit && stPrev.lSpeedLimit) {
                        EXPECT_FALSE(dLimit <= 5.0 && dPrev <= 5.0);
                    }
                }
                // The hairpin is the tightest turn, where one is tighter than
                // a straight's 150 (none on the oval's wide ends).
                bool bTurns = false;
                for (const tdstRouteBlockSpec& b : stRoute.a_stBlocks) bTurns = bTurns || fn_dTightest(b) < 150.0;
                EXPECT_EQ(lHairpinBlocks, bTurns ? 1 : 0);
                if (!bTurns) continue;
                ASSERT_NE(p_stHairpin, nullptr);
                EXPECT_GT(p_stHairpin->lSpeedLimit, 0);
                for (const tdstRouteBlockSpec& b : stRoute.a_stBlocks) EXPECT_GE(fn_dTightest(b), fn_dTightest(*p_stHairpin));
                const int32_t lBefore = stRoute.a_stBlocks[size_t(p_stHairpin->lPrevious)].lSpeedLimit;
                EXPECT_GT(lBefore, 0);
                EXPECT_LE(lBefore, p_stHairpin->lSpeedLimit);
            }
            // The shortcut leaves and rejoins every main trajectory.
            ASSERT_EQ(st.a_stShortcuts[r].size(), 1u);
            EXPECT_EQ(st.a_stShortcuts[r][0].a_stBlocks.back().a_stBranches.size(), 3u);
        }
    }
}

// The opponents aim a few metres ahead of the point they are at: the points
// lie a few metres apart (the point a car is at never lies behind the point
// it aims at), each with the way to the next, and every lane keeps the car
// on the road through the corners, beginning at the start line.
TEST(DefaultTrajectories, PointsAFewMetresApartAndEveryLaneOnTheRoad)
{
    for (bool bHills : {false, true}) {
        const tdstTrackDescription& stTrack = fn_stMadeTrack(bHills).stTrack;
        SCOPED_TRACE(stTrack.szName);
        const tdstRaceData& st = fn_stMadeTrack(bHills).stRace;
        const std::vector<tdstCentreSample> a_stCentre = fn_a_stCentreLine(stTrack);
        // Distance from the road's centre line in plan.
        auto fn_dFromCentre = [&](double x, double y) {
            double dBest = 1e9;
            for (size_t i = 0; i < a_stCentre.size(); ++i) {
                const tdstCentreSample& a = a_stCentre[i];
                const tdstCentreSample& b = a_stCentre[(i + 1) % a_stCentre.size()];
                const double ax = a.x / 65536.0, ay = a.y / 65536.0, ex = (b.x - a.x) / 65536.0, ey = (b.y - a.y) / 65536.0;
                const double t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
                dBest = std::min(dBest, std::hypot(x - ax - ex * t, y - ay - ey * t));
            }
            return dBest;
        };
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(r);
            const auto& a_lLine = st.a_stBeacons[r][0].a_lGeometry;
            const double lx = (a_lLine[0] + a_lLine[3]) / 2 / 65536.0, ly = (a_lLine[1] + a_lLine[4]) / 2 / 65536.0;
            const double ldx = a_lLine[12] / 65536.0, ldy = a_lLine[13] / 65536.0;
            std::vector<const tdstRouteSpec*> a_p_stRoutes;
            for (const tdstRouteSpec& stRoute : st.a_stMains[r]) a_p_stRoutes.push_back(&stRoute);
            a_p_stRoutes.push_back(&st.a_stShortcuts[r][0]);
            for (const tdstRouteSpec* p_stRoute : a_p_stRoutes) {
                const bool bMain = p_stRoute != a_p_stRoutes.back();
                const size_t n = p_stRoute->a_a_ucPoints.size();
                ASSERT_GT(n, 10u);
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t* p = p_stRoute->a_a_ucPoints[i].data();
                    const double x = fn_lGetS32(p, 0) / 65536.0, y = fn_lGetS32(p, 4) / 65536.0;
                    const double dx = fn_lGetS32(p, 12) / 65536.0, dy = fn_lGetS32(p, 16) / 65536.0;
                    EXPECT_NEAR(std::hypot(dx, dy), 1.0, 0.001) << i;
                    // The car (1.0 either side of its middle) on the road; on
                    // the shortcut, its lane further out, the car's middle.
                    EXPECT_LE(fn_dFromCentre(x, y), stTrack.lRoadHalfWidth - (bMain ? 1.0 : 0.0) + 0.01) << i;
                    if (!bMain && i + 1 == n) continue;
                    const uint8_t* q = p_stRoute->a_a_ucPoints[(i + 1) % n].data();
                    const double ex = fn_lGetS32(q, 0) / 65536.0 - x, ey = fn_lGetS32(q, 4) / 65536.0 - y;
                    EXPECT_LE(std::hypot(ex, ey), 4.0) << i;
                    EXPECT_GT((ex * dx + ey * dy) / std::hypot(ex, ey), 0.99) << i;
                }
                if (!bMain) continue;
                // The first point at the start line, its distance index the
                // lap's length.
                const uint8_t* p = p_stRoute->a_a_ucPoints[0].data();
                EXPECT_LE(std::fabs((fn_lGetS32(p, 0) / 65536.0 - lx) * ldx + (fn_lGetS32(p, 4) / 65536.0 - ly) * ldy), 2.0);
                EXPECT_EQ(fn_uwGetU16(p, 54), p_stRoute->uwLength);
            }
        }
    }
}

// The start line and the three lap checkpoints stand across the road, also
// where one sits at a corner of the road's path: every lane of every main
// trajectory, either way round, crosses each of them once a lap, the way of
// travel, as the race's own crossing test sees it.
TEST(DefaultTrajectories, EveryLaneCrossesEachLapGateOnceALap)
{
    for (bool bHills : {false, true}) {
        const tdstTrackDescription& stTrack = fn_stMadeTrack(bHills).stTrack;
        SCOPED_TRACE(stTrack.szName);
        const tdstRaceData& st = fn_stMadeTrack(bHills).stRace;
        for (int r = 0; r < 2; ++r) {
            ASSERT_GE(st.a_stBeacons[r].size(), 4u);
            for (size_t g = 0; g < 4; ++g) {
                tdstBalise stGate{};
                std::memcpy(&stGate, st.a_stBeacons[r][g].a_lGeometry.data(), k_ulBeaconGeometrySize);
                for (size_t t = 0; t < st.a_stMains[r].size(); ++t) {
                    SCOPED_TRACE("reversed " + std::to_string(r) + ", gate " + std::to_string(g) + ", lane " + std::to_string(t));
                    const auto& a_a_ucPoints = st.a_stMains[r][t].a_a_ucPoints;
                    // The car's reference point rides above the road.
                    auto At = [&](size_t i) {
                        const uint8_t* p = a_a_ucPoints[i % a_a_ucPoints.size()].data();
                        return tdstVector3D{fn_lGetS32(p, 0), fn_lGetS32(p, 4), fn_lGetS32(p, 8) + 0x8000};
                    };
                    int32_t lAlong = 0, lAgainst = 0;
                    for (size_t i = 0; i < a_a_ucPoints.size(); ++i) {
                        const int8_t c = fn_lBeaconCrossing(&stGate, At(i), At(i + 1));
                        lAlong += c > 0;
                        lAgainst += c < 0;
                    }
                    EXPECT_EQ(lAlong, 1);
                    EXPECT_EQ(lAgainst, 0);
                }
            }
        }
    }
}

TEST(DefaultTrajectories, DriversPickLoadedMainTrajectories)
{
    for (long lKind = 46; lKind < 46 + 4; ++lKind)   // pilot.bin and the three difficulties
        for (const tdstPilotSpec& st : fn_a_stDefaultPilots(lKind)) {
            for (int32_t l : st.a_lListA) {
                EXPECT_GE(l, 0);
                EXPECT_LT(l, 3);
            }
        }
}

// Rounded corners: with a radius every corner of a 100 m square becomes an
// arc of that radius (its samples on the circle, the direction turning at
// most 12 degrees per piece); without one the loop comes back as given.
TEST(DefaultTrajectories, CentreLineCornersBecomeArcsOfTheRadius)
{
    tdstTrackDescription stTrack;
    stTrack.a_stCentre = {{0, 0, 0}, {100, 0, 0}, {100, 100, 4}, {0, 100, 0}};
    const std::vector<tdstCentreSample> a_stSharp = fn_a_stCentreLine(stTrack);
    ASSERT_EQ(a_stSharp.size(), 4u);
    EXPECT_EQ(a_stSharp[2].x, 100 * 65536);
    EXPECT_EQ(a_stSharp[2].z, 4 * 65536);
    for (int32_t lRadius : {10, 30, 50}) {
        SCOPED_TRACE(lRadius);
        stTrack.lCornerRadius = lRadius;
        const std::vector<tdstCentreSample> a_st = fn_a_stCentreLine(stTrack);
        ASSERT_GE(a_st.size(), 4u * 8);   // eight pieces a right angle
        // The first corner's arc turns about (100 - r, r).
        const double cx = 100.0 - lRadius, cy = lRadius;
        int32_t lOnArc = 0;
        for (size_t i = 0; i < a_st.size(); ++i) {
            const double x = a_st[i].x / 65536.0, y = a_st[i].y / 65536.0;
            if (x > cx && y < cy) {
                EXPECT_NEAR(std::hypot(x - cx, y - cy), lRadius, 0.01) << i;
                ++lOnArc;
            }
            const tdstCentreSample& a = a_st[i];
            const tdstCentreSample& b = a_st[(i + 1) % a_st.size()];
            const tdstCentreSample& c = a_st[(i + 2) % a_st.size()];
            const double ux = double(b.x - a.x), uy = double(b.y - a.y), wx = double(c.x - b.x), wy = double(c.y - b.y);
            const double dCos = (ux * wx + uy * wy) / std::hypot(ux, uy) / std::hypot(wx, wy);
            EXPECT_GT(dCos, std::cos(12.5 * 3.14159265 / 180)) << i;
        }
        EXPECT_GE(lOnArc, 6);
    }
}

} // namespace
