// tests/core/release_videos_test.cpp — the game run whole on the staged
// data set with its video player: the logo, language and intro videos play
// before the menus, then key presses alone go main, single race, track and
// car (the car turning in its view on its wheels), start; the race runs until Escape and
// the pause menu's "END RACE", the menus come back on the race page, and
// the quit entry ends the game.
#include "fixture_tree.h"
#include "ppm_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace release_videos_test {

namespace {

// The videos present eight frames each, every one of them; the menus' first
// frame follows the loading picture.
constexpr int32_t k_lVideoFrames = 24;
constexpr int32_t k_lLogoShot = 2, k_lLanguageShot = 12, k_lIntroShot = 20;
constexpr int32_t k_lCarShots[] = {30, 32};
// Frames before the race's first on the stepped clock (every frame 10 ms of
// game time, so the same at every run), and the pause menu's keys: the race
// tests' start without videos moved on by the videos and the car page's wait.
constexpr int32_t k_lRaceStart = 19 + k_lVideoFrames + 8;
constexpr int32_t k_lEscape = k_lRaceStart + 70;
constexpr int32_t k_lPausedShot = k_lEscape + 30;
constexpr int32_t k_lEndRaceKeys = k_lEscape + 70;

std::string fn_szPress(int32_t lFrame, const std::string& szKeys, const std::string& szUp)
{
    return std::to_string(lFrame) + " " + szKeys + "; " + std::to_string(lFrame + 2) + " " + szUp + "; ";
}

// Pixels of a colour class inside a rectangle.
int32_t fn_lCount(const tdstPpmPicture& st, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  bool (*fnMatch)(uint32_t))
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1 && y < st.lHeight; ++y)
        for (int32_t x = x0; x < x1 && x < st.lWidth; ++x) n += fnMatch(st.Pixel(x, y)) ? 1 : 0;
    return n;
}

bool fn_bBlue(uint32_t ul) { return (ul & 0xFF) > 200 && (ul >> 8 & 0xFF) < 40 && (ul >> 16 & 0xFF) < 40; }
bool fn_bGreen(uint32_t ul) { return (ul >> 8 & 0xFF) > 200 && (ul & 0xFF) < 40 && (ul >> 16 & 0xFF) < 40; }
bool fn_bRed(uint32_t ul) { return (ul >> 16 & 0xFF) > 150 && (ul >> 8 & 0xFF) < 80 && (ul & 0xFF) < 80; }

} // namespace

TEST(ReleaseWithVideos, VideosThenKeyPressesThroughTheMenusIntoARaceAndBackToQuit)
{
    FixtureTree stTree(true);
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const std::filesystem::path frames = stTree.root() / "frames";
    std::filesystem::create_directories(frames);
    // The main page comes first; the race page's START entry is its last,
    // one up from the first.
    const std::string szScript = "key down\nkey enter\n"                      // main: single race
                                 "key enter\nkey down\nkey enter\n"           // track page and back
                                 "key down\nkey enter\nwait 8\n"              // the car page
                                 "key escape\nkey up\nkey enter\nkey enter\n" // start, go
                                 "wait 2\n"
                                 // After the race: the race page again (code 1's
                                 // page), so Escape twice reaches the quit page;
                                 // from any other page the game would not end.
                                 "key escape\nkey escape\nkey enter\n";
    std::string szKeys = fn_szPress(k_lEscape, "01", "-01");
    szKeys += fn_szPress(k_lPausedShot, "1D 57", "-1D -57");
    szKeys += fn_szPress(k_lEndRaceKeys, "D0", "-D0");
    szKeys += fn_szPress(k_lEndRaceKeys + 4, "D0", "-D0");
    szKeys += fn_szPress(k_lEndRaceKeys + 8, "1C", "-1C");
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_FRAME_CLOCK", "10"},
                         {"DASHMOOR_SWGLIDE_DUMP", frames.string()},
                         {"DASHMOOR_DUMP_SWAPS", "2-32/2"},
                         {"DASHMOOR_KEYS_AT_FRAME", szKeys},
                         {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", szScript).string()}};
    stOptions.timeLimit = std::chrono::milliseconds(90000);
    const tdstRunResult stResult = stTree.run("release", stOptions);
    EXPECT_FALSE(stResult.bTimedOut);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;

    // Each video in its own colour, centred in the 512 x 384 display.
    struct tdstVideoShot {
        int32_t lSwap;
        bool (*fnColour)(uint32_t);
        const char* szVideo;
    };
    for (const tdstVideoShot& st : {tdstVideoShot{k_lLogoShot, fn_bBlue, "logo"},
                                     tdstVideoShot{k_lLanguageShot, fn_bGreen, "language"},
                                     tdstVideoShot{k_lIntroShot, fn_bRed, "intro"}}) {
        SCOPED_TRACE(st.szVideo);
        const tdstPpmPicture stShot = fn_stReadPpm(frames / ("swap-" + std::to_string(st.lSwap) + ".ppm"));
        ASSERT_TRUE(stShot.bOk) << stShot.szError;
        EXPECT_EQ(stShot.lWidth, 512);
        EXPECT_EQ(stShot.lHeight, 384);
        EXPECT_GT(fn_lCount(stShot, 176, 132, 336, 252, st.fnColour), 160 * 120 / 2) << "the frame, centred";
        EXPECT_EQ(fn_lCount(stShot, 0, 0, 512, 130, st.fnColour), 0) << "nothing above it";
    }

    // The car page: the staged car's red body inside its view, none outside.
    int32_t lCarShots = 0;
    for (int32_t lSwap : k_lCarShots) {
        const tdstPpmPicture stShot = fn_stReadPpm(frames / ("swap-" + std::to_string(lSwap) + ".ppm"));
        ASSERT_TRUE(stShot.bOk) << stShot.szError;
        int32_t lInside = 0, lOutside = 0, lWheels = 0;
        for (int32_t y = 0; y < stShot.lHeight; y += 2)
            for (int32_t x = 0; x < stShot.lWidth; x += 2) {
                const bool bInView = x >= 320 && x <= 620 && y >= 220 && y <= 460;
                if (fn_bRed(stShot.Pixel(x, y))) ++(bInView ? lInside : lOutside);
                // The dark wheels below the body, where its data puts them.
                if (bInView && (stShot.Pixel(x, y) & 0xFFFFFF) == 0x101010) ++lWheels;
            }
        if (lInside > 500 && lOutside == 0 && lWheels > 20) ++lCarShots;
    }
    EXPECT_GE(lCarShots, 1) << "the car on its wheels in its view";

    // The race ran: the screenshot taken in its pause menu.
    int32_t lRaceShots = 0;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root()))
        if (stEntry.path().filename().string().rfind("DMSHOT", 0) == 0) ++lRaceShots;
    EXPECT_GE(lRaceShots, 1);
}

} // namespace release_videos_test
