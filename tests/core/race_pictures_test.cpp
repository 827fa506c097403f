// tests/core/race_pictures_test.cpp — a single race entered from the menus
// on the staged data set, run whole on TesselFalcon and on TesselPrism: what
// a late race frame shows on each, compared by regions (the two
// libraries colour by their own rules, so the checks are what is where).
#include "fixture_tree.h"
#include "ppm_reader.h"
#include "stepped_race.h"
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

namespace race_pictures_test {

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
// The player's own car, seen from the camera behind it: a slate-blue body.
bool fn_bOwnBody(uint32_t ul)
{
    const int32_t r = int32_t((ul >> 16) & 0xFF), g = int32_t((ul >> 8) & 0xFF), b = int32_t(ul & 0xFF);
    return b > r + 20 && b > g + 20 && b < 140;
}

// Where the HUD draws its position and lap texts (top left) and its dial
// (bottom right), in fractions of the picture.
constexpr double k_a_dHudText[4] = {0.0, 0.0, 0.12, 0.22};
constexpr double k_a_dHudDial[4] = {0.75, 0.9, 1.0, 1.0};

// What one run of the game left: its result, a late race frame as
// presented, the first race frame's capture and a late one (the menus take
// capture 0).
struct tdstRaceRun {
    tdstRunResult stResult;
    tdstPpmPicture stLast;
    size_t ulShots = 0;
    tdstTgaPicture stFirstShot, stLateShot;
    tdstPpmPicture stGridShot;   // a few frames in: the camera has come behind the car
};

// The race frames (counted from the first) presented on the grid, once the
// camera has come in behind the local car, and late in the race, after the
// start sequence run without the focus.
constexpr int32_t k_lGridFrame = 20, k_lLateFrame = 62;

// Renderer 0 is TesselFalcon on the software board, 2 TesselPrism on the
// software DirectDraw. On the stepped clock Ctrl+F11 captures the menus, the
// first race frames and late ones; the local car, at the head of the grid,
// is not driven; Escape and "END RACE" end the race and the menus quit.
tdstRaceRun fn_stRunRace(int32_t lRenderer)
{
    // The frames presented before the race's first: the loading picture, the
    // menus' one step, the race's loading; TesselPrism presents one more.
    const int32_t lRaceStart = 19 + (lRenderer == 2 ? 1 : 0);
    const std::string szKeys = fn_szPressAtFrame(1, "1D 57", 2) + fn_szCaptureFrames(lRaceStart, lRaceStart + 1) +
                               fn_szCaptureFrames(lRaceStart + k_lLateFrame - 2, lRaceStart + k_lLateFrame) +
                               fn_szEndTheRaceAt(lRaceStart + k_lLateFrame + 10);
    const std::string szGrid = std::to_string(lRaceStart + k_lGridFrame), szLate = std::to_string(lRaceStart + k_lLateFrame);
    FixtureTree stTree;
    stTree.write("DMR.ini",
                 "[GRAPHICS]\r\nRenderer=" + std::to_string(lRenderer) + "\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const std::filesystem::path frames = stTree.root() / "frames";
    std::filesystem::create_directories(frames);
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_FRAME_CLOCK", k_szSteppedFrameMs},
                         {"DASHMOOR_KEYS_AT_FRAME", szKeys},
                         {"DASHMOOR_UNFOCUSED_AT_FRAME", std::to_string(lRaceStart + 30) + " 10005"},
                         {lRenderer == 2 ? "DASHMOOR_SWDDRAW_DUMP" : "DASHMOOR_SWGLIDE_DUMP", frames.string()},
                         {"DASHMOOR_DUMP_SWAPS", szGrid + "-" + szLate + "/" + std::to_string(k_lLateFrame - k_lGridFrame)},
                         {"DASHMOOR_MENU_SCRIPT",
                          stTree.write("menu_script.txt", std::string("set ucGameKind 4\nset lNbOpponents 3\npost 100001\nleave\n") +
                                                              k_szQuitAfterTheRace)
                              .string()}};
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    tdstRaceRun stRun;
    stRun.stResult = stTree.run("release", stOptions);
    const std::filesystem::path last = frames / ("swap-" + szLate + ".ppm");
    stRun.stLast = fn_stReadPpm(last);
    stRun.stGridShot = fn_stReadPpm(frames / ("swap-" + szGrid + ".ppm"));
    std::map<uint32_t, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root())) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("DMSHOT", 0) == 0) mShots[uint32_t(std::strtoul(szName.c_str() + 6, nullptr, 10))] = stEntry.path();
    }
    stRun.ulShots = mShots.size();
    if (mShots.size() >= 3) {
        stRun.stFirstShot = fn_stReadTga(std::next(mShots.begin())->second);
        stRun.stLateShot = fn_stReadTga(std::next(mShots.rbegin())->second);
    }
    // Pictures to look at when a check fails.
    if (const char* szKeep = std::getenv("DASHMOOR_KEEP_RACE_PICTURES")) {
        std::error_code ec;
        std::filesystem::copy_file(frames / ("swap-" + szGrid + ".ppm"),
                                   std::filesystem::path(szKeep) / ("grid-" + std::to_string(lRenderer) + ".ppm"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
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
        // Through the race and back to the menus, which quit.
        EXPECT_FALSE(stRun.stResult.bTimedOut) << stRun.stResult.szStderr;
        EXPECT_EQ(stRun.stResult.iExitCode, 0) << stRun.stResult.szStderr;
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
    // The player's car on the first grid place (the opponents stand on the
    // places behind it, out of view), in the same place on both.
    {
        const tdstPpmPicture& stFalcon = a_stRun[0].stGridShot;
        const tdstPpmPicture& stPrism = a_stRun[1].stGridShot;
        ASSERT_TRUE(stFalcon.bOk && stPrism.bOk);
        const double dTop = 232.0 / stFalcon.lHeight, dBottom = 1.0 - 12.0 / stFalcon.lHeight;
        const auto a_stFalcon = fn_a_stPicked(stFalcon, 0.0, dTop, 0.75, dBottom, fn_bOwnBody);
        const auto a_stPrism = fn_a_stPicked(stPrism, 0.0, dTop, 0.75, dBottom, fn_bOwnBody);
        std::vector<std::pair<int32_t, int32_t>> a_stBoth;
        std::set_intersection(a_stFalcon.begin(), a_stFalcon.end(), a_stPrism.begin(), a_stPrism.end(),
                              std::back_inserter(a_stBoth));
        EXPECT_GT(a_stFalcon.size(), 500u) << "the car on TesselFalcon";
        EXPECT_GT(a_stPrism.size(), 500u) << "the car on TesselPrism";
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

} // namespace race_pictures_test
