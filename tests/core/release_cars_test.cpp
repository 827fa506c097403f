// tests/core/release_cars_test.cpp — the cars in the race as the game shows
// it: a single race entered from the menus on the staged data set, captured
// (Ctrl+F11) only in a few short windows of frames. Every skin of the run's
// tree paints its car red; below the horizon little else of the race scene
// is red.
#include "car_writer.h"
#include "dataconst.h"
#include "datafile_writer.h"
#include "fixture_tree.h"
#include "stepped_race.h"
#include "tga_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The frames presented on the stepped clock before the race's first: the
// loading picture, the menus' step and the race's loading progress.
constexpr int32_t k_lRaceStart = 19;

// A car body's pixel: clearly red.
bool fn_bCarRed(uint32_t ul)
{
    const int32_t r = int32_t((ul >> 16) & 0xFF), g = int32_t((ul >> 8) & 0xFF), b = int32_t(ul & 0xFF);
    return r > 90 && r > g + 40 && r > b + 40;
}

// The red pixels of the lower half of the race view (the road and what
// stands on it), without the bottom rows (the rear of the player's own car
// under the default camera), the HUD's dial (whose needle is red) and the
// start overlay's square (whose ring turns from red to green).
struct tdstRed {
    int32_t lCount = 0, x0 = 1 << 30, x1 = -1;
};

tdstRed fn_stRedOf(const tdstTgaPicture& st)
{
    tdstRed s;
    const int32_t lMid = st.lWidth / 2;
    for (int32_t y = st.lHeight / 2; y < st.lHeight - 12; ++y)
        for (int32_t x = 0; x < st.lWidth; ++x) {
            if (y >= 56 && y <= 224 && x >= lMid - 84 && x <= lMid + 84) continue;
            if (x >= st.lWidth * 3 / 4 && y >= st.lHeight * 9 / 10) continue;
            if (!fn_bCarRed(st.Pixel(x, y))) continue;
            ++s.lCount;
            s.x0 = std::min(s.x0, x), s.x1 = std::max(s.x1, x);
        }
    return s;
}

struct tdstCarsRun {
    tdstRunResult stResult;
    std::map<int32_t, tdstTgaPicture> mShots;   // by race frame (0: the first race frame)
};

// The skins of the default cars, each as staged but for its body, red:
// the opponents' cars are found by their colour whichever skins they drew.
void fn_vPaintEverySkinRed(const FixtureTree& stTree)
{
    for (const tdstDefaultCar& stCar : fn_a_stDefaultCars())
        for (int32_t s = 0; s < 2; ++s) {
            tdstTextureProjectSpec stProject = fn_stDefaultSkinProject(stCar, s);
            std::vector<uint8_t>& a_uc = stProject.a_stPages[0].a_ucPixels;
            for (int32_t y = 0; y < k_lSkinBodySize; ++y)
                for (int32_t x = k_lSkinBodyX; x < k_lSkinBodyX + k_lSkinBodySize; ++x) {
                    const size_t ul = size_t(y * 256 + x) * 3;
                    a_uc[ul] = 0xC0, a_uc[ul + 1] = 0x20, a_uc[ul + 2] = 0x20;
                }
            const std::string& szSkin = stCar.a_szSkins[size_t(s)];
            ASSERT_TRUE(fn_bWriteDataFileFixture(stTree.root() / "Databin" / "Cars" / stCar.szFolder, szSkin + ".skn",
                                                 k_ulSkinKey, fn_a_ucDefaultSkinFile(stCar, s, stProject)));
        }
}

// A race with the given opponents on a renderer (0 TesselFalcon, 2
// TesselPrism); szKeys is DASHMOOR_KEYS_AT_FRAME counted from the race's
// first frame; a_lShots the race frames captured (Ctrl+F11 down the frame
// before, up the frame after). On the stepped clock, the race runs without
// the focus (nothing drawn) from race frame 30 for lUnfocusedMs of game time;
// Escape and "END RACE" at race frame lEndFrame, then the menus quit.
tdstCarsRun fn_stRunCars(int32_t lRenderer, int32_t lOpponents, const std::string& szKeys,
                         const std::vector<int32_t>& a_lShots, int32_t lUnfocusedMs, int32_t lEndFrame)
{
    FixtureTree stTree;
    fn_vPaintEverySkinRed(stTree);
    stTree.write("DMR.ini",
                 "[GRAPHICS]\r\nRenderer=" + std::to_string(lRenderer) + "\r\nResolution=0\r\nVisualLevel=Low\r\n");
    std::string szSchedule;
    for (int32_t l : a_lShots)
        szSchedule += std::to_string(k_lRaceStart + l - 1) + " 1D 57; " + std::to_string(k_lRaceStart + l + 1) +
                      " -1D -57; ";
    std::istringstream stIn(szKeys);
    for (std::string szEntry; std::getline(stIn, szEntry, ';');) {
        std::istringstream stEntry(szEntry);
        int32_t lFrame = 0;
        std::string szRest;
        if (!(stEntry >> lFrame)) continue;
        std::getline(stEntry, szRest);
        szSchedule += std::to_string(k_lRaceStart + lFrame) + szRest + "; ";
    }
    szSchedule += fn_szEndTheRaceAt(k_lRaceStart + lEndFrame);
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_FRAME_CLOCK", k_szSteppedFrameMs},
                         {"DASHMOOR_KEYS_AT_FRAME", szSchedule},
                         {"DASHMOOR_UNFOCUSED_AT_FRAME", std::to_string(k_lRaceStart + 30) + " " + std::to_string(lUnfocusedMs)},
                         {"DASHMOOR_MENU_SCRIPT",
                          stTree.write("menu_script.txt", "set ucGameKind 4\nset ucAutomaticGearbox 1\nset lNbOpponents " +
                                                              std::to_string(lOpponents) + "\npost 100001\nleave\n" +
                                                              k_szQuitAfterTheRace)
                              .string()}};
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    tdstCarsRun stRun;
    stRun.stResult = stTree.run("release", stOptions);
    std::map<uint32_t, std::filesystem::path> mFiles;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root())) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("DMSHOT", 0) == 0) mFiles[uint32_t(std::strtoul(szName.c_str() + 6, nullptr, 10))] = stEntry.path();
    }
    const char* szKeep = std::getenv("DASHMOOR_KEEP_RACE_PICTURES");
    for (const auto& [ulNumber, path] : mFiles) {
        if (szKeep) {
            std::error_code ec;
            std::filesystem::copy_file(path,
                                       std::filesystem::path(szKeep) / ("cars-" + std::to_string(lRenderer) + "-" +
                                                                        std::to_string(lOpponents) + "-" +
                                                                        path.filename().string()),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        stRun.mShots[int32_t(ulNumber)] = fn_stReadTga(path);
    }
    return stRun;
}

// The run went through the race and back to the menus, which quit.
void fn_vExpectNoReports(const tdstRunResult& stResult)
{
    EXPECT_FALSE(stResult.bTimedOut) << stResult.szStderr;
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal", "FILEIO"})
        EXPECT_EQ(stResult.szStderr.find(szReport), std::string::npos) << stResult.szStderr;
}

// The cars of a race with seven opponents, the local car not driven, seen
// from the player's default camera behind its car. The player starts from
// the first grid place, the opponents on the places behind it: on the grid
// no car stands ahead of it (none fell off the grid and was put back on the
// road ahead); later (five seconds of the race run without the focus) the
// opponents have left their places and driven past the standing car, their
// red bodies in the lower half of the view.
TEST(ReleaseRaceCars, OpponentsAreDrawnOnTheGridAndLaterLeaveTheirPlaces)
{
    const tdstCarsRun st = fn_stRunCars(0, 7, "", {2, 60}, 5005, 70);
    fn_vExpectNoReports(st.stResult);
    ASSERT_GE(st.mShots.size(), 3u) << "two captures a window, the later window reached";
    const tdstTgaPicture& stGrid = st.mShots.begin()->second;
    const tdstTgaPicture& stLater = st.mShots.rbegin()->second;
    ASSERT_TRUE(stGrid.bOk && stLater.bOk);
    const tdstRed stGridRed = fn_stRedOf(stGrid);
    EXPECT_LT(stGridRed.lCount, 200) << "no car ahead of the first grid place";
    const tdstRed stLaterRed = fn_stRedOf(stLater);
    // A car's body some way down the road is about a hundred red pixels:
    // several of them, whichever way the race went.
    EXPECT_GT(stLaterRed.lCount, 400) << "the opponents, gone from their places behind, ahead of the standing car";
}

} // namespace
