// tests/core/release_resolution_test.cpp — the graphics dialog's sizes on
// each renderer library, through the staged game: the size chosen is the
// size of the race frames the board presents, up to 1600x1200; and the
// game built by clang (the `clang` preset) races too.
#include "fixture_tree.h"
#include "ppm_reader.h"
#include "stepped_race.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace release_resolution_test {

namespace {

// The dialog's sizes, in the order of its list (DMR.ini's Resolution).
struct tdstSize {
    int32_t lWidth, lHeight;
};
constexpr tdstSize k_a_stSizes[] = {{512, 384}, {640, 400}, {640, 480}, {800, 600},
                                    {1024, 768}, {1280, 1024}, {1600, 1200}};
constexpr int32_t k_lSizeCount = int32_t(std::size(k_a_stSizes));

// DMR.ini's renderer index: the libraries in name order.
constexpr int32_t k_a_lLibraries[] = {0, 1, 2}; // TesselFalcon, TesselHeron, TesselPrism
constexpr const char* k_a_szLibrary[] = {"TesselFalcon", "TesselHeron", "TesselPrism"};

const char* fn_szDumpVariable(int32_t lRenderer)
{
    return lRenderer == 2 ? "DASHMOOR_SWDDRAW_DUMP" : "DASHMOOR_SWGLIDE_DUMP";
}

tdstRunOptions fn_stOptions(const FixtureTree& stTree, int32_t lRenderer, int32_t lResolution)
{
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=" + std::to_string(lRenderer) +
                                "\r\nResolution=" + std::to_string(lResolution) + "\r\nVisualLevel=Low\r\n");
    std::filesystem::create_directories(stTree.root() / "frames");
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_FRAME_CLOCK", k_szSteppedFrameMs},
                         {fn_szDumpVariable(lRenderer), (stTree.root() / "frames").string()}};
    stOptions.timeLimit = std::chrono::milliseconds(240000);
    return stOptions;
}

// A single race with one opponent entered from the menus at a size (the
// menus draw at 640x480 whatever it is), a frame some twenty frames into it
// dumped, then the race ended and the game quit.
struct tdstRaceFrame {
    tdstRunResult stResult;
    tdstPpmPicture stFrame;
};
constexpr int32_t k_lDumpedFrame = 40, k_lEndFrame = 42;

tdstRaceFrame fn_stRaceFrame(const std::filesystem::path& staged, int32_t lRenderer, int32_t lResolution)
{
    FixtureTree stTree(false, staged);
    tdstRunOptions stOptions = fn_stOptions(stTree, lRenderer, lResolution);
    const std::string szFrame = std::to_string(k_lDumpedFrame);
    stOptions.mEnvSet["DASHMOOR_DUMP_SWAPS"] = szFrame + "-" + szFrame;
    stOptions.mEnvSet["DASHMOOR_KEYS_AT_FRAME"] = fn_szEndTheRaceAt(k_lEndFrame);
    stOptions.mEnvSet["DASHMOOR_MENU_SCRIPT"] =
        stTree.write("menu_script.txt",
                     std::string("set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n") + k_szQuitAfterTheRace)
            .string();
    tdstRaceFrame st;
    st.stResult = stTree.run("release", stOptions);
    st.stFrame = fn_stReadPpm(stTree.root() / "frames" / ("swap-" + szFrame + ".ppm"));
    return st;
}

// The race view: a blue sky across the top of the picture.
bool fn_bSkyAcrossTheTop(const tdstPpmPicture& st)
{
    double r = 0, b = 0;
    int32_t n = 0;
    for (int32_t y = st.lHeight / 50; y < st.lHeight / 7; y += 4)
        for (int32_t x = st.lWidth / 5; x < st.lWidth * 3 / 5; x += 4, ++n) {
            const uint32_t ul = st.Pixel(x, y);
            r += double((ul >> 16) & 0xFF), b += double(ul & 0xFF);
        }
    return n > 0 && b / n > r / n + 25 && b / n > 120;
}

// A race at each of the dialog's sizes (or only the largest) on each
// library, the libraries side by side: the frame dumped is of that size,
// and at 1600x1200 shows the race's sky across its top.
void fn_vExpectRacesAtTheirSizes(const std::filesystem::path& staged, int32_t lFirstSize)
{
    std::vector<std::future<std::vector<tdstRaceFrame>>> a_stRuns;
    for (int32_t lRenderer : k_a_lLibraries)
        a_stRuns.push_back(std::async(std::launch::async, [=] {
            std::vector<tdstRaceFrame> a_st;
            for (int32_t lResolution = lFirstSize; lResolution < k_lSizeCount; ++lResolution)
                a_st.push_back(fn_stRaceFrame(staged, lRenderer, lResolution));
            return a_st;
        }));
    for (int32_t lRenderer : k_a_lLibraries) {
        const std::vector<tdstRaceFrame> a_st = a_stRuns[size_t(lRenderer)].get();
        for (int32_t lResolution = lFirstSize; lResolution < k_lSizeCount; ++lResolution) {
            SCOPED_TRACE(std::string(k_a_szLibrary[lRenderer]) + " at Resolution=" + std::to_string(lResolution));
            const tdstRaceFrame& st = a_st[size_t(lResolution - lFirstSize)];
            EXPECT_EQ(st.stResult.iExitCode, 0) << st.stResult.szStderr;
            ASSERT_TRUE(st.stFrame.bOk) << st.stFrame.szError << "\n" << st.stResult.szStderr;
            EXPECT_EQ(st.stFrame.lWidth, k_a_stSizes[lResolution].lWidth);
            EXPECT_EQ(st.stFrame.lHeight, k_a_stSizes[lResolution].lHeight);
            if (lResolution == k_lSizeCount - 1) {
                EXPECT_TRUE(fn_bSkyAcrossTheTop(st.stFrame));
            }
        }
    }
}

} // namespace

// Every size of the dialog reaches the board on every library, up to
// 1600x1200: the race is drawn at that size (the boards have the memory for
// all of them).
TEST(ReleaseResolutions, EverySizeOfTheDialogIsTheRacesSizeOnEachLibrary)
{
    fn_vExpectRacesAtTheirSizes(fn_GetStagedGameDir(), 0);
}

// The game the clang preset builds (build/clang/game) races on all three
// libraries. Its compiler moves the rasteriser's set-up registers by their
// own alignment where another compiler honours a smaller one: such a build
// crashed at the first race's start. Skipped where no clang build is staged
// (`cmake --preset clang && cmake --build build/clang`).
TEST(ClangBuiltRelease, RacesAt1600x1200OnEachLibrary)
{
    const std::filesystem::path staged = DM_CLANG_GAME_DIR;
    if (!std::filesystem::exists(staged / "release"))
        GTEST_SKIP() << "no clang build staged in " << staged.string();
    fn_vExpectRacesAtTheirSizes(staged, k_lSizeCount - 1);
}

} // namespace release_resolution_test
