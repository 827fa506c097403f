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
#include <iterator>
#include <utility>
#include <vector>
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

// Pixels of a rectangle (fractions of the picture) that a test picks.
template <typename tdPicture, typename tdPick>
std::vector<std::pair<int32_t, int32_t>> fn_a_stPicked(const tdPicture& st, double dX0, double dY0, double dX1,
                                                       double dY1, tdPick fnPick)
{
    std::vector<std::pair<int32_t, int32_t>> a_st;
    for (int32_t y = int32_t(dY0 * st.lHeight); y < int32_t(dY1 * st.lHeight); ++y)
        for (int32_t x = int32_t(dX0 * st.lWidth); x < int32_t(dX1 * st.lWidth); ++x)
            if (fnPick(st.Pixel(x, y) & 0xFFFFFF)) a_st.emplace_back(y, x); // row first: sorted as made
    return a_st;
}

// The HUD's texts are white glyphs; its dial's needle and marks are red.
bool fn_bGlyphWhite(uint32_t ul)
{
    return ((ul >> 16) & 0xFF) > 225 && ((ul >> 8) & 0xFF) > 225 && (ul & 0xFF) > 225;
}
bool fn_bDialRed(uint32_t ul)
{
    return ((ul >> 16) & 0xFF) > 150 && ((ul >> 8) & 0xFF) < 100;
}
// The default cars' bodies are red; on the grid the lower half of the view
// (below the start overlay's square, above the player's own car's rear)
// shows the cars around the player's.
bool fn_bBodyRed(uint32_t ul)
{
    const int32_t r = int32_t((ul >> 16) & 0xFF), g = int32_t((ul >> 8) & 0xFF), b = int32_t(ul & 0xFF);
    return r > 90 && r > g + 40 && r > b + 40;
}

// Where the HUD draws its position and lap texts (top left) and its dial
// (bottom right), in fractions of the picture.
constexpr double k_a_dHudText[4] = {0.0, 0.0, 0.12, 0.22};
constexpr double k_a_dHudDial[4] = {0.75, 0.9, 1.0, 1.0};

// What one run of the game left: its result, the last frame it presented,
// the first race frame's capture and a late one (the menus take capture 0;
// the very last may be cut short by the stop).
struct tdstRaceRun {
    tdstRunResult stResult;
    tdstPpmPicture stLast;
    size_t ulShots = 0;
    tdstTgaPicture stFirstShot, stLateShot;
    tdstTgaPicture stGridShot;   // a few frames in: the camera has come behind the car
};

// Renderer 0 is TesselFalcon on the software board, 2 TesselPrism on the
// software DirectDraw. Ctrl+F11 is held all along: every race frame is
// captured; the local car, at the head of the grid, is not driven.
tdstRaceRun fn_stRunRace(int32_t lRenderer)
{
    FixtureTree stTree;
    stTree.write("DMR.ini",
                 "[GRAPHICS]\r\nRenderer=" + std::to_string(lRenderer) + "\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const std::filesystem::path last = stTree.root() / "last.ppm";
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_HELD_KEYS", "1d 57"},
                         {lRenderer == 2 ? "DASHMOOR_SWDDRAW_DUMP_LAST" : "DASHMOOR_SWGLIDE_DUMP_LAST", last.string()},
                         {"DASHMOOR_MENU_SCRIPT",
                          stTree.write("menu_script.txt", "set ucGameKind 4\nset lNbOpponents 3\npost 100001\nleave\n")
                              .string()}};
    stOptions.timeLimit = std::chrono::milliseconds(25000);
    tdstRaceRun stRun;
    stRun.stResult = stTree.run("release", stOptions);
    stRun.stLast = fn_stReadPpm(last);
    std::map<uint32_t, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root())) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("DMSHOT", 0) == 0) mShots[uint32_t(std::strtoul(szName.c_str() + 6, nullptr, 10))] = stEntry.path();
    }
    stRun.ulShots = mShots.size();
    if (mShots.size() >= 3) {
        stRun.stFirstShot = fn_stReadTga(std::next(mShots.begin())->second);
        stRun.stLateShot = fn_stReadTga(std::next(mShots.rbegin())->second);
        stRun.stGridShot = fn_stReadTga(std::next(mShots.begin(), std::min<std::ptrdiff_t>(12, std::ptrdiff_t(mShots.size()) - 1))->second);
        if (const char* szKeep = std::getenv("DASHMOOR_KEEP_RACE_PICTURES")) {
            std::error_code ec;
            std::filesystem::copy_file(std::next(mShots.begin(), std::min<std::ptrdiff_t>(12, std::ptrdiff_t(mShots.size()) - 1))->second, std::filesystem::path(szKeep) / ("grid-" + std::to_string(lRenderer) + ".tga"),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
    // A picture to look at when a check fails.
    if (const char* szKeep = std::getenv("DASHMOOR_KEEP_RACE_PICTURES")) {
        std::error_code ec;
        std::filesystem::copy_file(last, std::filesystem::path(szKeep) / ("race-" + std::to_string(lRenderer) + ".ppm"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return stRun;
}

template <typename tdPicture>
void fn_vExpectSkyAboveRoadBelow(const tdPicture& st)
{
    const tdstRgb stSky = fn_stMean(st, 0.2, 0.02, 0.6, 0.15);
    // Between the horizon and the roof of the player's car, which the camera
    // behind it shows at the bottom of the view.
    const tdstRgb stRoad = fn_stMean(st, 0.4, 0.58, 0.6, 0.66);
    EXPECT_TRUE(fn_bSkyLike(stSky)) << stSky.r << " " << stSky.g << " " << stSky.b;
    EXPECT_TRUE(fn_bRoadLike(stRoad)) << stRoad.r << " " << stRoad.g << " " << stRoad.b;
    EXPECT_FALSE(fn_bSkyLike(stRoad));
}

// The race view from the grid on both libraries, one run each: sky above,
// road below and the HUD over them in the presented frames and the
// captures, and the same things in the same places on both.
TEST(RaceOnBothRenderers, TheRaceFrameShowsSkyRoadAndTheHudWhereTesselFalconShowsThem)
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
        ASSERT_TRUE(stRun.stLast.bOk) << stRun.stLast.szError;
        ASSERT_GE(stRun.ulShots, 3u) << "race frames captured";
        ASSERT_TRUE(stRun.stFirstShot.bOk) << stRun.stFirstShot.szError;
        ASSERT_TRUE(stRun.stLateShot.bOk) << stRun.stLateShot.szError;
        // All in the mode the settings chose.
        for (const auto& [lWidth, lHeight] : {std::pair(stRun.stLast.lWidth, stRun.stLast.lHeight),
                                              std::pair(stRun.stFirstShot.lWidth, stRun.stFirstShot.lHeight),
                                              std::pair(stRun.stLateShot.lWidth, stRun.stLateShot.lHeight)}) {
            EXPECT_EQ(lWidth, a_stRun[0].stLast.lWidth);
            EXPECT_EQ(lHeight, a_stRun[0].stLast.lHeight);
        }
        fn_vExpectSkyAboveRoadBelow(stRun.stLast);
        fn_vExpectSkyAboveRoadBelow(stRun.stFirstShot);
        fn_vExpectSkyAboveRoadBelow(stRun.stLateShot);
        const auto& t = k_a_dHudText;
        const auto& d = k_a_dHudDial;
        EXPECT_GT(fn_a_stPicked(stRun.stLast, t[0], t[1], t[2], t[3], fn_bGlyphWhite).size(), 100u);
        EXPECT_GT(fn_a_stPicked(stRun.stLast, d[0], d[1], d[2], d[3], fn_bDialRed).size(), 20u);
    }
    // The first race frame is the same frame on both: the cars on the grid.
    // The libraries colour by their own rules, but show sky, road, verges,
    // walls and the HUD in the same places.
    const tdstTgaPicture& stFalcon = a_stRun[0].stFirstShot;
    const tdstTgaPicture& stPrism = a_stRun[1].stFirstShot;
    int32_t lDiffering = 0;
    for (int32_t y = 0; y < stFalcon.lHeight; ++y)
        for (int32_t x = 0; x < stFalcon.lWidth; ++x)
            lDiffering += fn_lColourClass(stFalcon.Pixel(x, y)) != fn_lColourClass(stPrism.Pixel(x, y));
    EXPECT_LT(lDiffering, stFalcon.lWidth * stFalcon.lHeight / 40);
    // The cars on the grid, in the same places on both.
    {
        const tdstTgaPicture& stFalcon = a_stRun[0].stGridShot;
        const tdstTgaPicture& stPrism = a_stRun[1].stGridShot;
        ASSERT_TRUE(stFalcon.bOk && stPrism.bOk);
        const double dTop = 232.0 / stFalcon.lHeight, dBottom = 1.0 - 12.0 / stFalcon.lHeight;
        const auto a_stFalcon = fn_a_stPicked(stFalcon, 0.0, dTop, 0.75, dBottom, fn_bBodyRed);
        const auto a_stPrism = fn_a_stPicked(stPrism, 0.0, dTop, 0.75, dBottom, fn_bBodyRed);
        std::vector<std::pair<int32_t, int32_t>> a_stBoth;
        std::set_intersection(a_stFalcon.begin(), a_stFalcon.end(), a_stPrism.begin(), a_stPrism.end(),
                              std::back_inserter(a_stBoth));
        EXPECT_GT(a_stFalcon.size(), 500u) << "cars on TesselFalcon";
        EXPECT_GT(a_stPrism.size(), 500u) << "cars on TesselPrism";
        EXPECT_GT(a_stBoth.size(), a_stFalcon.size() * 3 / 4) << a_stPrism.size() << " against " << a_stFalcon.size();
    }
    for (const auto& [p_dRegion, fnPick] :
         {std::pair(k_a_dHudText, &fn_bGlyphWhite), std::pair(k_a_dHudDial, &fn_bDialRed)}) {
        const auto& r = p_dRegion;
        const auto a_stFalcon = fn_a_stPicked(stFalcon, r[0], r[1], r[2], r[3], fnPick);
        const auto a_stPrism = fn_a_stPicked(stPrism, r[0], r[1], r[2], r[3], fnPick);
        std::vector<std::pair<int32_t, int32_t>> a_stBoth;
        std::set_intersection(a_stFalcon.begin(), a_stFalcon.end(), a_stPrism.begin(), a_stPrism.end(),
                              std::back_inserter(a_stBoth));
        ASSERT_GT(a_stFalcon.size(), 20u);
        EXPECT_GT(a_stPrism.size(), a_stFalcon.size() / 2);
        EXPECT_LT(a_stPrism.size(), a_stFalcon.size() * 2);
        EXPECT_GT(a_stBoth.size(), a_stFalcon.size() * 3 / 4) << a_stPrism.size() << " against " << a_stFalcon.size();
    }
}

} // namespace
