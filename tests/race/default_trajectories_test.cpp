// tests/race/default_trajectories_test.cpp — the default data set's
// trajectories carry what the opponents drive by: road edges and verges,
// nitro points by difficulty, speed limits where the road turns, a hairpin
// with the lowest limit, a stretch the car reset walks past, and drivers'
// picks that name loaded trajectories.
#include "byteio.h"
#include "hud_writer.h"
#include "race_writer.h"
#include "track_generator.h"
#include "traj_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

TEST(DefaultTrajectories, EdgesVergesNitroHairpinAndNoResetPoints)
{
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        SCOPED_TRACE(stTrack.szName);
        const tdstRaceData st = fn_stGenerateRaceData(stTrack, fn_stGenerateTrack(stTrack));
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
                // A block turning (or followed by a turning block) has a
                // speed limit, one on a straight has none; the hairpin has
                // the lowest limit, which its points carry as their speed.
                const size_t n = stRoute.a_a_ucPoints.size();
                auto fn_bTurns = [&](const tdstRouteBlockSpec& b) {
                    bool bTurns = false;
                    for (int32_t k = 0; k < b.ucNbPoints; ++k) {
                        const uint8_t* p = stRoute.a_a_ucPoints[size_t(b.lFirst + k)].data();
                        const uint8_t* q = stRoute.a_a_ucPoints[(size_t(b.lFirst + k) + 1) % n].data();
                        bTurns |= fn_lGetS32(p, 12) != fn_lGetS32(q, 12) || fn_lGetS32(p, 16) != fn_lGetS32(q, 16);
                    }
                    return bTurns;
                };
                int32_t lLowest = INT32_MAX, lHairpinLimit = 0;
                for (const tdstRouteBlockSpec& b : stRoute.a_stBlocks) {
                    EXPECT_LE(b.ucClass, 3);
                    const bool bTurns = fn_bTurns(b) || fn_bTurns(stRoute.a_stBlocks[size_t(b.lNext)]);
                    EXPECT_EQ(b.lSpeedLimit != 0, bTurns) << "block from point " << b.lFirst;
                    if (b.lSpeedLimit) lLowest = std::min(lLowest, b.lSpeedLimit);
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
                    lHairpinLimit = b.lSpeedLimit;
                }
                EXPECT_EQ(lHairpinBlocks, 1);
                EXPECT_GT(lHairpinLimit, 0);
                EXPECT_EQ(lHairpinLimit, lLowest);
            }
            // The shortcut leaves and rejoins every main trajectory.
            ASSERT_EQ(st.a_stShortcuts[r].size(), 1u);
            EXPECT_EQ(st.a_stShortcuts[r][0].a_stBlocks.back().a_stBranches.size(), 3u);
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
