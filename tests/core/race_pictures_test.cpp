// tests/core/race_pictures_test.cpp — a single race entered from the menus
// on the staged data set, run whole on TesselFalcon and on TesselPrism: what
// the last presented race frame shows on each, compared by regions (the two
// libraries colour by their own rules, so the checks are what is where).
#include "fixture_tree.h"
#include "ppm_reader.h"
#include "tga_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <string>

namespace {

struct tdstRgb {
    double r = 0, g = 0, b = 0;
};

// Mean colour of a rectangle given in fractions of the picture, right and
// bottom excluded.
template <typename tdPicture>
tdstRgb fn_stMean(const tdPicture& st, double dX0, double dY0, double dX1, double dY1)
{
    const int32_t x0 = int32_t(dX0 * st.lWidth), x1 = int32_t(dX1 * st.lWidth);
    const int32_t y0 = int32_t(dY0 * st.lHeight), y1 = int32_t(dY1 * st.lHeight);
    tdstRgb s;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t ul = st.Pixel(x, y);
            s.r += double((ul >> 16) & 0xFF), s.g += double((ul >> 8) & 0xFF), s.b += double(ul & 0xFF);
        }
    const double n = std::max(1.0, double((x1 - x0) * (y1 - y0)));
    return {s.r / n, s.g / n, s.b / n};
}

bool fn_bSkyLike(const tdstRgb& c)
{
    return c.b > c.r + 25 && c.b > 120;
}

// The road texture is a dull grey.
bool fn_bRoadLike(const tdstRgb& c)
{
    return std::abs(c.r - c.g) < 30 && std::abs(c.b - c.g) < 40 && c.g < c.r + 25;
}

// What a pixel shows, coarsely: grey (road, walls), or the dominant channel
// (verges green, sky blue).
int32_t fn_lColourClass(uint32_t ul)
{
    const int32_t r = int32_t((ul >> 16) & 0xFF), g = int32_t((ul >> 8) & 0xFF), b = int32_t(ul & 0xFF);
    const int32_t lMax = std::max({r, g, b}), lMin = std::min({r, g, b});
    if (lMax - lMin < 30) return 0;
    return lMax == r ? 1 : lMax == g ? 2 : 3;
}

// What one run of the game left: its result, the last frame it presented
// and the last capture taken in the race, if any.
struct tdstRaceRun {
    tdstRunResult stResult;
    tdstPpmPicture stLast;
    std::vector<tdstTgaPicture> a_stShots;
};

// Renderer 0 is TesselFalcon on the software board, 2 TesselPrism on the
// software DirectDraw. The accelerate key and Ctrl+F11 are held all along.
tdstRaceRun fn_stRunRace(int32_t lRenderer)
{
    FixtureTree stTree;
    stTree.write("DMR.ini",
                 "[GRAPHICS]\r\nRenderer=" + std::to_string(lRenderer) + "\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const std::filesystem::path last = stTree.root() / "last.ppm";
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_HELD_KEYS", "C8 1d 57"},
                         {lRenderer == 2 ? "DASHMOOR_SWDDRAW_DUMP_LAST" : "DASHMOOR_SWGLIDE_DUMP_LAST", last.string()},
                         {"DASHMOOR_MENU_SCRIPT",
                          stTree.write("menu_script.txt", "set ucGameKind 4\nset lNbOpponents 3\npost 100001\nleave\n")
                              .string()}};
    stOptions.timeLimit = std::chrono::milliseconds(25000);
    tdstRaceRun stRun;
    stRun.stResult = stTree.run("release", stOptions);
    stRun.stLast = fn_stReadPpm(last);
    // The menus take the first capture; the latest one is the race's.
    std::map<uint32_t, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root())) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("DMSHOT", 0) == 0) mShots[uint32_t(std::strtoul(szName.c_str() + 6, nullptr, 10))] = stEntry.path();
    }
    if (mShots.size() > 1) stRun.a_stShots.push_back(fn_stReadTga(mShots.rbegin()->second));
    if (const char* szKeep = std::getenv("DASHMOOR_KEEP_RACE_PICTURES"))
        std::filesystem::copy_file(last, std::filesystem::path(szKeep) / ("race-" + std::to_string(lRenderer) + ".ppm"),
                                   std::filesystem::copy_options::overwrite_existing);
    return stRun;
}

// The player's view from the grid: sky above, the road ahead below, on
// both libraries, and the same things in the same places.
TEST(RaceOnBothRenderers, TheRaceFrameShowsSkyAndRoadWhereTesselFalconShowsThem)
{
    // The two runs are separate programs: they run side by side.
    std::future<tdstRaceRun> stFalconRun = std::async(std::launch::async, fn_stRunRace, 0);
    std::future<tdstRaceRun> stPrismRun = std::async(std::launch::async, fn_stRunRace, 2);
    const tdstRaceRun a_stRun[2] = {stFalconRun.get(), stPrismRun.get()};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "TesselFalcon" : "TesselPrism");
        const tdstRaceRun& stRun = a_stRun[i];
        EXPECT_TRUE(stRun.stResult.bTimedOut) << "the game ended on its own: " << stRun.stResult.iExitCode << "\n"
                                              << stRun.stResult.szStderr;
        for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal", "FILEIO"})
            EXPECT_EQ(stRun.stResult.szStderr.find(szReport), std::string::npos) << stRun.stResult.szStderr;
        const tdstPpmPicture& st = stRun.stLast;
        ASSERT_TRUE(st.bOk) << st.szError;
        // Both in the mode the settings chose.
        ASSERT_EQ(st.lWidth, a_stRun[0].stLast.lWidth);
        ASSERT_EQ(st.lHeight, a_stRun[0].stLast.lHeight);
        const tdstRgb stSky = fn_stMean(st, 0.2, 0.02, 0.6, 0.15);
        const tdstRgb stRoad = fn_stMean(st, 0.4, 0.8, 0.6, 0.96);
        EXPECT_TRUE(fn_bSkyLike(stSky)) << stSky.r << " " << stSky.g << " " << stSky.b;
        EXPECT_TRUE(fn_bRoadLike(stRoad)) << stRoad.r << " " << stRoad.g << " " << stRoad.b;
        EXPECT_FALSE(fn_bSkyLike(stRoad));
        // A capture taken in the race frame shows the same.
        for (const tdstTgaPicture& stShot : stRun.a_stShots) {
            ASSERT_TRUE(stShot.bOk) << stShot.szError;
            EXPECT_TRUE(fn_bSkyLike(fn_stMean(stShot, 0.2, 0.02, 0.6, 0.15)));
            EXPECT_TRUE(fn_bRoadLike(fn_stMean(stShot, 0.4, 0.8, 0.6, 0.96)));
        }
    }
    // The two libraries colour by their own rules, but show sky, road,
    // verges and walls in the same places.
    const tdstPpmPicture& stFalcon = a_stRun[0].stLast;
    const tdstPpmPicture& stPrism = a_stRun[1].stLast;
    int32_t lDiffering = 0;
    for (int32_t y = 0; y < stFalcon.lHeight; ++y)
        for (int32_t x = 0; x < stFalcon.lWidth; ++x)
            lDiffering += fn_lColourClass(stFalcon.Pixel(x, y)) != fn_lColourClass(stPrism.Pixel(x, y));
    EXPECT_LT(lDiffering, stFalcon.lWidth * stFalcon.lHeight / 20);
}

} // namespace
