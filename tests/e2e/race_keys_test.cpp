// tests/e2e/race_keys_test.cpp — a key tapped in the race, pressed and let go
// between two frames, acts as a press in the next frame: F2 tapped changes
// the camera as F2 held does. Three single races from the staged install
// tree, the same but for F2: tapped, held over three frames, not pressed;
// a capture a few frames after it tells the camera.
#include "menu_race_run.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace race_keys_test {

namespace {

// Race frames, counted from the first: F2, the capture, Escape and END RACE.
constexpr int32_t k_lCameraKey = 12, k_lShot = k_lCameraKey + 8, k_lEscape = k_lShot + 6;

enum eCameraKey { KEY_TAPPED, KEY_HELD, KEY_NONE };

tdstTgaPicture fn_stRaceShot(eCameraKey eKey)
{
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const int32_t lFirst = fn_lFirstRaceFrame(0);
    KeySchedule stKeys(lFirst);
    // Tapped: down and up at the same frame, both taken in before the next.
    if (eKey != KEY_NONE) stKeys.Press(k_lCameraKey, eKey == KEY_TAPPED ? 0 : 3, "3C", "-3C");
    stKeys.Shot(k_lShot);
    stKeys.EndRace(k_lEscape);
    tdstSingleRaceChoice stChoice;
    stChoice.lOpponents = 0;
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {
        {"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
        {"DASHMOOR_FRAME_CLOCK", "10"},
        {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
        {"DASHMOOR_KEYS_AT_FRAME", stKeys.Text()},
        {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", fn_szSingleRaceMenuScript(stChoice)).string()}};
    stOptions.timeLimit = std::chrono::milliseconds(300000);
    const tdstRunResult stResult = stTree.run("release", stOptions);
    fn_vExpectQuitCleanly(stResult);
    const std::vector<std::filesystem::path> a_Shots = fn_a_ShotsBelow(stTree.root());
    fn_vKeepShots(a_Shots, "race-keys-" + std::to_string(int(eKey)));
    // The capture keys are read each frame they are down: the first capture
    // is the same frame in every run.
    EXPECT_FALSE(a_Shots.empty());
    return a_Shots.empty() ? tdstTgaPicture{} : fn_stReadTga(a_Shots.front());
}

double fn_dChangedShare(const tdstTgaPicture& a, const tdstTgaPicture& b)
{
    if (!a.bOk || !b.bOk || a.lWidth != b.lWidth || a.lHeight != b.lHeight) return -1.0;
    size_t ulChanged = 0;
    for (int32_t y = 0; y < a.lHeight; ++y)
        for (int32_t x = 0; x < a.lWidth; ++x) ulChanged += a.Pixel(x, y) != b.Pixel(x, y);
    return double(ulChanged) / (double(a.lWidth) * double(a.lHeight));
}

} // namespace

TEST(RaceKeys, ATapOfTheCameraKeyBetweenTwoFramesChangesTheCameraAsAHeldOneDoes)
{
    std::vector<std::future<tdstTgaPicture>> a_stRuns;
    for (eCameraKey eKey : {KEY_TAPPED, KEY_HELD, KEY_NONE}) a_stRuns.push_back(std::async(std::launch::async, fn_stRaceShot, eKey));
    const tdstTgaPicture stTapped = a_stRuns[0].get(), stHeld = a_stRuns[1].get(), stNone = a_stRuns[2].get();
    ASSERT_TRUE(stTapped.bOk && stHeld.bOk && stNone.bOk);
    // The same race at the same frame: only the camera differs.
    EXPECT_EQ(fn_dChangedShare(stTapped, stHeld), 0.0) << "the tap acts as the held key";
    EXPECT_GT(fn_dChangedShare(stTapped, stNone), 0.3) << "the tap changed no camera";
}

} // namespace race_keys_test
