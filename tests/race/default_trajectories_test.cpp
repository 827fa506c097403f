// tests/race/default_trajectories_test.cpp — the default data set's
// trajectories carry what the opponents drive by: road edges and verges,
// nitro points by difficulty, a hairpin with its speed limit, a stretch the
// car reset walks past, and drivers' picks that name loaded trajectories.
#include "byteio.h"
#include "hud_writer.h"
#include "race_writer.h"
#include "track_generator.h"
#include "traj_writer.h"

#include <gtest/gtest.h>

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
                for (const tdstRouteBlockSpec& b : stRoute.a_stBlocks) {
                    EXPECT_LE(b.ucClass, 3);
                    bool bHairpin = false;
                    for (int32_t k = 0; k < b.ucNbPoints; ++k)
                        bHairpin |= ((fn_uwGetU16(stRoute.a_a_ucPoints[size_t(b.lFirst + k)].data(), 64) >> 4) & 3) == 2;
                    if (!bHairpin) continue;
                    ++lHairpinBlocks;
                    EXPECT_EQ(b.ucClass, 3);
                    EXPECT_EQ(b.lSpeedLimit, 25 * 65536);
                }
                EXPECT_EQ(lHairpinBlocks, 1);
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

} // namespace
