// tests/tools/dataset/start_decor_test.cpp — the default tracks' start decor
// (the marshal, the barrier, the banner, a lamp post with its halo and the
// turning sign) stands at the start line, beside the road, both ways round,
// and the marshal and the barrier are listed for every grid place's sector,
// so a camera following a car on the grid has them drawn.
#include "anim_writer.h"
#include "race_writer.h"
#include "track_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double k_dOne = 65536.0;

struct Point {
    double x, y;
};
Point Metres(const std::array<int32_t, 3>& a_l) { return {a_l[0] / k_dOne, a_l[1] / k_dOne}; }

// The start gate: its centre, the way of the race across it and the left.
struct Line {
    Point stCentre, stAhead;
    double Along(Point p) const { return (p.x - stCentre.x) * stAhead.x + (p.y - stCentre.y) * stAhead.y; }
    double Across(Point p) const { return -(p.x - stCentre.x) * stAhead.y + (p.y - stCentre.y) * stAhead.x; }
};
Line StartLine(const tdstBeaconSpec& st)
{
    const auto& g = st.a_lGeometry;
    return {{(g[0] + double(g[3])) / 2 / k_dOne, (g[1] + double(g[4])) / 2 / k_dOne}, {g[12] / k_dOne, g[13] / k_dOne}};
}

// The road sector whose quadrilateral (verge edge to verge edge) holds the
// point, -1 for none.
int32_t SectorAt(const tdstGeneratedTrack& st, Point p)
{
    for (int32_t s = 0; s < st.lRoadSectors; ++s) {
        const auto& v = st.a_stSectors[size_t(s)].a_a_lVertices;
        const Point q[4] = {Metres(v[1]), Metres(v[4]), Metres(v[10]), Metres(v[7])};
        int iSide = 0;
        bool bInside = true;
        for (int e = 0; e < 4 && bInside; ++e) {
            const Point a = q[e], b = q[(e + 1) % 4];
            const double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            const int iThis = c > 0 ? 1 : -1;
            bInside = iSide == 0 || iThis == iSide;
            iSide = iThis;
        }
        if (bInside) return s;
    }
    return -1;
}

struct Case {
    const char* szTrack;
    tdstTrackDescription (*fnTrack)();
};

} // namespace

TEST(StartDecor, StandsBesideTheStartLineAndIsListedForTheGridBothWaysRound)
{
    for (const Case& c : {Case{"Oval", fn_stOvalTrack}, Case{"Hills", fn_stHillsTrack}}) {
        const tdstTrackDescription stTrack = c.fnTrack();
        const tdstGeneratedTrack st = fn_stGenerateTrack(stTrack);
        const tdstRaceData stRace = fn_stGenerateRaceData(stTrack, st);
        const tdstTrackAnimationsSpec stAnims = fn_stDefaultTrackAnimations(st);
        const double dRoad = stTrack.lRoadHalfWidth, dVerge = dRoad + stTrack.lVergeWidth;
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(std::string(c.szTrack) + (r ? " reversed" : ""));
            const Line stLine = StartLine(stRace.a_stBeacons[r].at(0));
            // On the line (within half a metre), off the road and no further
            // out than the given distance from its centre.
            auto ExpectAtLine = [&](Point p, double dFarthest, const char* szWhat) {
                EXPECT_NEAR(stLine.Along(p), 0.0, 0.5) << szWhat;
                EXPECT_GT(std::fabs(stLine.Across(p)), dRoad) << szWhat;
                EXPECT_LE(std::fabs(stLine.Across(p)), dFarthest) << szWhat;
            };

            const auto& a_stObjects = stAnims.stPositions.a_stObjects;
            ASSERT_EQ(a_stObjects.size(), 3u);
            // The launcher hangs over the road's middle at the line.
            EXPECT_NEAR(stLine.Along(Metres(a_stObjects[2].a_lPosition)), 0.0, 0.5);
            EXPECT_LT(std::fabs(stLine.Across(Metres(a_stObjects[2].a_lPosition))), 0.5);
            ExpectAtLine(Metres(a_stObjects[0].a_lPosition), dVerge, "the marshal");
            ExpectAtLine(Metres(a_stObjects[1].a_lPosition), dVerge, "the barrier");
            EXPECT_LT(stLine.Across(Metres(a_stObjects[0].a_lPosition)) * stLine.Across(Metres(a_stObjects[1].a_lPosition)), 0)
                << "one each side of the road";

            // Decor instances by their model's name, with their sector.
            const tdstDecorSpec& stDecor = st.a_stDecor[r];
            int32_t lBanners = 0, lLampsOnLine = 0;
            for (size_t s = 0; s < stDecor.a_a_stSectorObjects.size(); ++s)
                for (const tdstInstanceSpec& stAt : stDecor.a_a_stSectorObjects[s]) {
                    const std::string szModel = stDecor.a_stModels.at(size_t(stAt.lModel)).stObject.szName;
                    const Point p = Metres(stAt.a_lPosition);
                    if (szModel == "banner") {
                        ++lBanners;
                        EXPECT_EQ(int32_t(s), st.lStartSector) << "drawn with the start line's sector";
                        ExpectAtLine(p, dVerge, "the banner");
                    }
                    if (szModel == "lamppost" && std::fabs(stLine.Along(p)) < 0.5 && std::fabs(stLine.Across(p)) <= dVerge + 1.0) {
                        ++lLampsOnLine;
                        ExpectAtLine(p, dVerge, "the lamp post");
                        bool bHalo = false;
                        for (const tdstHaloBlockSpec& stBlock : st.a_stHalos[0])
                            for (const tdstHaloSpec& stHalo : stBlock.a_stHalos)
                                bHalo |= stHalo.a_lPosition[0] == stAt.a_lPosition[0] &&
                                         stHalo.a_lPosition[1] == stAt.a_lPosition[1] && stBlock.lSector == int32_t(s);
                        EXPECT_TRUE(bHalo) << "the lamp on the line glows";
                    }
                }
            EXPECT_EQ(lBanners, 1);
            EXPECT_EQ(lLampsOnLine, 1);

            if (stTrack.bTurningSign) {
                ASSERT_GE(st.lSignSector, 0);
                double x = 0, y = 0;
                const auto& a_a_l = st.a_stSectors[size_t(st.lSignSector)].a_a_lVertices;
                for (const auto& a_l : a_a_l) x += a_l[0] / k_dOne, y += a_l[1] / k_dOne;
                ExpectAtLine({x / double(a_a_l.size()), y / double(a_a_l.size())}, dVerge + 6.0, "the turning sign");
            }

            // Every grid place stands on the road behind the line, in a
            // sector whose list holds the marshal and the barrier.
            ASSERT_EQ(stRace.a_a_lGrid[r].size(), 8u);
            for (size_t g = 0; g < stRace.a_a_lGrid[r].size(); ++g) {
                const auto& a_l = stRace.a_a_lGrid[r][g];
                const Point p = {a_l[0] / k_dOne, a_l[1] / k_dOne};
                EXPECT_LT(stLine.Along(p), 0.0) << g;
                const int32_t s = SectorAt(st, p);
                ASSERT_GE(s, 0) << "grid place " << g << " lies on no road sector";
                const auto& a_l20 = stAnims.stPositions.a_a_lSectorLists.at(size_t(s));
                EXPECT_EQ(a_l20[0], 1) << "grid place " << g << " in sector " << s;
                EXPECT_EQ(a_l20[1], 2) << "grid place " << g << " in sector " << s;
            }
        }
    }
}
