// tests/core/release_debugoverlay_test.cpp — the game run whole on the staged
// data set into a single race, where the debug overlay's code typed on the
// keyboard shows the frame rate: "FPS:" and the rate of the stepped clock at
// the left edge of the race picture, which the shot before the code lacks.
#include "fixture_tree.h"
#include "tga_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace release_debugoverlay_test {

// Every presented frame 40 ms of game time; the race's first frame is 19
// (release_race_test's menu script), and the start sequence holds the cars
// and the camera still for its first four seconds.
constexpr int32_t k_lRaceStart = 19;
constexpr int32_t k_lShotBefore = k_lRaceStart + 8, k_lCode = k_lRaceStart + 12, k_lShotAfter = k_lRaceStart + 40;
constexpr int32_t k_lEndRaceKeys = k_lRaceStart + 60;

std::string fn_szPress(int32_t lFrame, const std::string& szKeys, const std::string& szUp, int32_t lHeld = 2)
{
    return std::to_string(lFrame) + " " + szKeys + "; " + std::to_string(lFrame + lHeld) + " " + szUp + "; ";
}

// Near-white pixels in a rectangle.
int32_t fn_lWhiteIn(const tdstTgaPicture& st, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1 && y < st.lHeight; ++y)
        for (int32_t x = x0; x < x1 && x < st.lWidth; ++x) {
            const uint32_t ul = st.Pixel(x, y);
            n += ((ul >> 16) & 0xFF) > 200 && ((ul >> 8) & 0xFF) > 200 && (ul & 0xFF) > 200;
        }
    return n;
}

TEST(ReleaseDebugOverlay, TheDebugCodeShowsTheFrameRateAtTheLeftOfTheRace)
{
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=2\r\nVisualLevel=Low\r\n");
    std::string szKeys = fn_szPress(k_lShotBefore, "1D 57", "-1D -57");
    // The code's letters F R A M E S, one a frame.
    const char* const k_a_szCode[] = {"21", "13", "1E", "32", "12", "1F"};
    for (int32_t i = 0; i < 6; ++i)
        szKeys += fn_szPress(k_lCode + 2 * i, k_a_szCode[i], std::string("-") + k_a_szCode[i], 1);
    szKeys += fn_szPress(k_lShotAfter, "1D 57", "-1D -57");
    // The pause menu's "END RACE", its third entry.
    szKeys += fn_szPress(k_lEndRaceKeys, "01", "-01") + fn_szPress(k_lEndRaceKeys + 6, "D0", "-D0") +
              fn_szPress(k_lEndRaceKeys + 12, "D0", "-D0") + fn_szPress(k_lEndRaceKeys + 18, "1C", "-1C");
    const std::filesystem::path script =
        stTree.write("menu_script.txt", "set ucGameKind 4\nset lNbOpponents 1\nset lMusicVolume 0\n"
                                        "post 100001\nleave\npost 100002\nleave\n");
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_FRAME_CLOCK", "40"},
                         {"DASHMOOR_KEYS_AT_FRAME", szKeys},
                         {"DASHMOOR_MENU_SCRIPT", script.string()}};
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    const tdstRunResult stRun = stTree.run("release", stOptions);
    EXPECT_FALSE(stRun.bTimedOut) << stRun.szStderr;
    EXPECT_EQ(stRun.iExitCode, 0) << stRun.szStderr;

    std::map<std::string, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root()))
        if (stEntry.path().filename().string().rfind("DMSHOT", 0) == 0)
            mShots[stEntry.path().filename().string()] = stEntry.path();
    ASSERT_GE(mShots.size(), 2u);
    const tdstTgaPicture stBefore = fn_stReadTga(mShots.begin()->second);
    const tdstTgaPicture stAfter = fn_stReadTga(mShots.rbegin()->second);
    ASSERT_TRUE(stBefore.bOk && stAfter.bOk);
    ASSERT_EQ(stAfter.lWidth, 640);
    // "FPS: 25" in typo010 from (10, 200): the text stands where nothing
    // white stood before the code.
    const int32_t lBefore = fn_lWhiteIn(stBefore, 8, 186, 90, 206);
    const int32_t lAfter = fn_lWhiteIn(stAfter, 8, 186, 90, 206);
    EXPECT_GT(lAfter, lBefore + 20) << lBefore << " white pixels before the code, " << lAfter << " after";
}

} // namespace release_debugoverlay_test
