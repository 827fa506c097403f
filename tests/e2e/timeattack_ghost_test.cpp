// tests/e2e/timeattack_ghost_test.cpp — two time attacks played whole from
// the staged install tree by key presses alone: in the first the demo key
// hands the car to the computer, which drives a lap while the window is
// away; leaving the race saves that lap as the track's ghost. The menus then
// list it, the ghost variant is chosen and the second time attack starts
// with the ghost car beside the player, drawn, before the pause menu and the
// quit page end the game.
//
// One run on the stepped clock (every frame 10 ms of game time, the same at
// every start). Both races are captured at the same frame after their start,
// the player's car still on the grid: the pictures are the same but for the
// ghost car.
#include "fixture_tree.h"
#include "tga_reader.h"
#include "picture_areas.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace timeattack_ghost_test {

namespace {

// Menu pages (keys only). The game starts on the main page: TIME ATTACK,
// then from TRACK up to START and GO. After the first race, on the time attack page: GHOST, right to the first listed
// ghost, down to START and GO. After the second: the main page, its quit
// page, QUIT GAME.
constexpr const char* k_szMenuScript = "key down\nkey down\nkey enter\nwait 2\n"
                                       "key up\nkey enter\nwait 2\nkey enter\n"
                                       "wait 5\nkey down\nkey down\nkey right\n"
                                       "key down\nkey down\nkey down\nkey down\nkey enter\nwait 2\nkey enter\n"
                                       "wait 5\nkey escape\nwait 1\nkey escape\nwait 1\nkey enter\n";

// Presented frames: the first race's first frame comes after the loading
// picture and the menu frames above; the second's after the first race's
// frames, the menus again and the loading.
constexpr int32_t k_lFirstRace = 20, k_lSecondRace = 148;
// Frames from a race's first. In both races the start sequence runs without
// the focus (nothing drawn), then the grid is captured, the player's car at
// rest at the same game time. In the first the demo key's code and F12 hand
// the car to the computer, which drives while the focus is away again; then
// Escape and "END RACE". The focus goes between two frames some frames after
// it is taken away (the window's thread waits for the renderer to finish a
// frame): the keys for after it come a good number of frames later. A
// presented frame is 10 ms, the time away is fixed and a key reaches the
// game at its frame, so the captures are at the same game time in both
// races.
constexpr int32_t k_lStartUnfocused = 2, k_lGridShot = 30, k_lCodeTyped = 34, k_lDemoKey = 52, k_lFocusGone = 58;
constexpr int32_t k_lFirstEscape = k_lFocusGone + 30, k_lSecondEscape = k_lGridShot + 6;
// Game time without the focus: the start sequence; then, in the first
// race, more than one lap of the first track. Odd, so the focus comes back
// while the game thread waits for its next 10 ms.
constexpr int32_t k_lStartSequenceMs = 4505, k_lLapMs = 100005;
constexpr std::array<const char*, 8> k_a_szDemoCode = {"1E", "16", "14", "18", "19", "26", "1E", "15"};   // AUTOPLAY

std::string fn_szKeySchedule()
{
    std::string sz;
    auto fn_vPress = [&](int32_t lFrame, int32_t lHeld, const std::string& szDown, const std::string& szUp) {
        sz += std::to_string(lFrame) + " " + szDown + "; " + std::to_string(lFrame + lHeld) + " " + szUp + "; ";
    };
    auto fn_vEndRace = [&](int32_t lFrame) {
        fn_vPress(lFrame, 3, "01", "-01");
        fn_vPress(lFrame + 6, 3, "D0", "-D0");
        fn_vPress(lFrame + 12, 3, "D0", "-D0");
        fn_vPress(lFrame + 18, 3, "1C", "-1C");
    };
    fn_vPress(k_lFirstRace + k_lGridShot, 1, "1D 57", "-1D -57");
    for (size_t i = 0; i < k_a_szDemoCode.size(); ++i)
        fn_vPress(k_lFirstRace + k_lCodeTyped + 2 * int32_t(i), 1, k_a_szDemoCode[i], std::string("-") + k_a_szDemoCode[i]);
    fn_vPress(k_lFirstRace + k_lDemoKey, 3, "58", "-58");
    fn_vEndRace(k_lFirstRace + k_lFirstEscape);
    fn_vPress(k_lSecondRace + k_lGridShot, 1, "1D 57", "-1D -57");
    fn_vEndRace(k_lSecondRace + k_lSecondEscape);
    return sz;
}

std::string fn_szUnfocused()
{
    auto fn_szAway = [](int32_t lFrame, int32_t lMs) { return std::to_string(lFrame) + " " + std::to_string(lMs) + "; "; };
    return fn_szAway(k_lFirstRace + k_lStartUnfocused, k_lStartSequenceMs) + fn_szAway(k_lFirstRace + k_lFocusGone, k_lLapMs) +
           fn_szAway(k_lSecondRace + k_lStartUnfocused, k_lStartSequenceMs);
}

// The sky above the scenery.
constexpr tdstArea k_stSky{0.4, 0.0, 0.7, 0.12};

// The ghost drives the player's car in the data set's ghost skin, a light
// blue (the default cars' own bodies are red).
bool fn_bGhostBody(const tdstRgb& c)
{
    return c.b > 90 && c.b > c.g + 40 && c.b > c.r + 40;
}

// Ghost files below a folder.
std::vector<std::filesystem::path> fn_a_Ghosts(const std::filesystem::path& stFolder)
{
    std::vector<std::filesystem::path> a;
    if (!std::filesystem::exists(stFolder)) return a;
    for (const auto& st : std::filesystem::directory_iterator(stFolder))
        if (st.is_regular_file() && st.path().extension() == ".gst") a.push_back(st.path());
    return a;
}

TEST(TimeAttackEndToEnd, ALapSavedAsTheGhostIsDrawnBesideThePlayerInTheNextTimeAttack)
{
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {
        {"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
        {"DASHMOOR_FRAME_CLOCK", "10"},
        {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
        {"DASHMOOR_KEYS_AT_FRAME", fn_szKeySchedule()},
        {"DASHMOOR_UNFOCUSED_AT_FRAME", fn_szUnfocused()},
        {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", k_szMenuScript).string()}};
    stOptions.timeLimit = std::chrono::milliseconds(150000);
    const tdstRunResult stResult = stTree.run("release", stOptions);

    // Through both races and the quit page: exit 0, nothing reported.
    ASSERT_FALSE(stResult.bTimedOut) << stResult.szStderr;
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal", "FILEIO"})
        EXPECT_EQ(stResult.szStderr.find(szReport), std::string::npos) << stResult.szStderr;

    // The first race kept the computer's lap: one ghost file in the time
    // attack's track folder (the menus' first track), listed by the menus
    // and raced against in the second race.
    const std::vector<std::filesystem::path> a_Ghosts = fn_a_Ghosts(stTree.root() / "Databin" / "Tracks" / "Hills");
    ASSERT_EQ(a_Ghosts.size(), 1u) << "no lap kept as the ghost";
    EXPECT_GT(std::filesystem::file_size(a_Ghosts[0]), 536u) << "a header and samples";
    // Named from its header: the track, one car, the lap's time, forward.
    const std::string szGhost = a_Ghosts[0].filename().string();
    EXPECT_TRUE(std::regex_match(szGhost, std::regex("Hills1[0-9]{8}n\\.gst"))) << szGhost;
    EXPECT_NE(szGhost.substr(6, 8), "00000000") << szGhost;

    // A capture a press (two when the key stays down over two frames), in
    // number order: the first race's grid first, the second race's last.
    std::map<uint32_t, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::directory_iterator(stTree.root())) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("DMSHOT", 0) == 0) mShots[uint32_t(std::strtoul(szName.c_str() + 6, nullptr, 10))] = stEntry.path();
    }
    ASSERT_GE(mShots.size(), 2u) << stResult.szStderr;
    ASSERT_LE(mShots.size(), 4u);
    const tdstTgaPicture stAlone = fn_stReadTga(mShots.begin()->second);
    const tdstTgaPicture stWithGhost = fn_stReadTga(mShots.rbegin()->second);
    for (const tdstTgaPicture* p_st : {&stAlone, &stWithGhost}) {
        ASSERT_TRUE(p_st->bOk);
        ASSERT_EQ(p_st->lWidth, 512);
        ASSERT_EQ(p_st->lHeight, 384);
    }
    // The same view from the same grid place (the sky alike); the ghost
    // car's body where the first race showed something else, wherever the
    // start of the ghost's lap puts it in view.
    auto fn_lDiffering = [&](const tdstArea& stArea, auto fnPick) {
        int32_t n = 0;
        for (int32_t y = int32_t(stArea.dY0 * stAlone.lHeight); y < int32_t(stArea.dY1 * stAlone.lHeight); ++y)
            for (int32_t x = int32_t(stArea.dX0 * stAlone.lWidth); x < int32_t(stArea.dX1 * stAlone.lWidth); ++x)
                n += stAlone.Pixel(x, y) != stWithGhost.Pixel(x, y) && fnPick(fn_stRgb(stWithGhost.Pixel(x, y)));
        return n;
    };
    EXPECT_EQ(fn_lDiffering(k_stSky, [](const tdstRgb&) { return true; }), 0) << "the camera on the same grid place";
    const tdstArea stWhole{0.0, 0.0, 1.0, 1.0};
    EXPECT_GT(fn_lDiffering(stWhole, fn_bGhostBody), fn_lPixels(stWithGhost, stWhole) / 2000) << "the ghost car drawn";
}

} // namespace

} // namespace timeattack_ghost_test
