// tests/core/release_determinism_test.cpp — the game run whole twice on the
// staged data set with the same menu script and keys, on the stepped clock:
// the presented frames of the race's first seconds (the grid, the start, the
// opponents driving off, the local car driven on the accelerator) are the
// same bytes in both runs, so the opponents and the cars' simulation do not
// depend on the machine's load, the addresses or the wall clock.
#include "fixture_tree.h"
#include "stepped_race.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <string>

namespace release_determinism_test {

namespace {

// The frames presented before the race's first (the loading picture, the
// menus' step and the race's loading progress), at 40 ms a frame.
constexpr const char* k_szFrameMs = "40";
constexpr int32_t k_lRaceStart = 19;
// Six and a half seconds of race: the start overlay (3.85 s), then the
// opponents off the grid and the local car after them.
constexpr int32_t k_lLastDumped = k_lRaceStart + 160, k_lDumpEvery = 8;

struct tdstDumpedRun {
    tdstRunResult stResult;
    std::map<int32_t, std::string> mFrames;   // presented frame -> its PPM bytes
};

tdstDumpedRun fn_stRunAndDump()
{
    tdstDumpedRun st;
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const std::filesystem::path stFrames = stTree.root() / "frames";
    std::filesystem::create_directories(stFrames);
    // The accelerator held once the start overlay is gone, for two seconds.
    const std::string szKeys = std::to_string(k_lRaceStart + 105) + " C8; " + std::to_string(k_lRaceStart + 155) + " -C8; " +
                               fn_szEndTheRaceAt(k_lLastDumped + 2);
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {
        {"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
        {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
        {"DASHMOOR_FRAME_CLOCK", k_szFrameMs},
        {"DASHMOOR_KEYS_AT_FRAME", szKeys},
        {"DASHMOOR_SWGLIDE_DUMP", stFrames.string()},
        {"DASHMOOR_DUMP_SWAPS",
         std::to_string(k_lRaceStart) + "-" + std::to_string(k_lLastDumped) + "/" + std::to_string(k_lDumpEvery)},
        {"DASHMOOR_MENU_SCRIPT",
         stTree.write("menu_script.txt", std::string("set ucGameKind 4\nset ucAutomaticGearbox 1\nset lNbOpponents 3\n"
                                                      "post 100001\nleave\n") +
                                             k_szQuitAfterTheRace)
             .string()}};
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    st.stResult = stTree.run("release", stOptions);
    for (const auto& stEntry : std::filesystem::directory_iterator(stFrames)) {
        const std::string szName = stEntry.path().filename().string();   // swap-<n>.ppm
        if (szName.rfind("swap-", 0) == 0) st.mFrames[std::stoi(szName.substr(5))] = fn_szReadWholeFile(stEntry.path());
    }
    return st;
}

} // namespace

TEST(ReleaseDeterminism, TwoRunsWithTheSameScriptsPresentTheSameRaceFrames)
{
    // Side by side: each run loads the machine under the other.
    std::future<tdstDumpedRun> stFirst = std::async(std::launch::async, fn_stRunAndDump);
    const tdstDumpedRun B = fn_stRunAndDump();
    const tdstDumpedRun A = stFirst.get();
    for (const tdstDumpedRun* p : {&A, &B}) {
        EXPECT_FALSE(p->stResult.bTimedOut) << p->stResult.szStderr;
        EXPECT_EQ(p->stResult.iExitCode, 0) << p->stResult.szStderr;
    }
    const size_t ulExpected = size_t((k_lLastDumped - k_lRaceStart) / k_lDumpEvery + 1);
    ASSERT_EQ(A.mFrames.size(), ulExpected);
    ASSERT_EQ(B.mFrames.size(), ulExpected);
    // The race moved: its last dumped frame is not its first.
    EXPECT_NE(A.mFrames.begin()->second, A.mFrames.rbegin()->second);
    for (const auto& [lFrame, szBytes] : A.mFrames) {
        const auto it = B.mFrames.find(lFrame);
        ASSERT_NE(it, B.mFrames.end()) << "frame " << lFrame;
        // The first differing frame is the one to look at.
        ASSERT_TRUE(it->second == szBytes) << "presented frame " << lFrame << " (race frame " << lFrame - k_lRaceStart
                                           << ") differs between the two runs";
    }
}

} // namespace release_determinism_test
