// tests/e2e/single_race_test.cpp — single races played whole from the staged
// install tree, as a player would: key presses on the menu pages choose the
// race, the race's keys hand the car to the computer (the demo key's code,
// then F12), the screenshot key captures the grid and the race, the pause
// menu's "END RACE" goes back to the menus, whose quit entry ends the game.
//
// Each run is on the stepped clock (every frame 10 ms of game time, so a run
// is the same at every start) and, for most of the race, without the focus:
// the race frame then draws nothing and the race costs its simulation only.
// Four runs side by side: the first track forward by day on TesselFalcon,
// TesselHeron and TesselPrism, the second track reversed by night on
// TesselFalcon.
#include "menu_race_run.h"
#include "ppm_reader.h"
#include "picture_areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace single_race_test {

namespace {

// Race frames, counted from the first: the grid frame the renderers are
// compared on, the grid capture, the code typed, F12, the focus gone for the
// race, a capture of the race run on, then Escape and "END RACE" (the third
// entry). Keys the game reads in its frames are held over three frames: the
// window's thread takes them in while the game thread draws. The focus goes
// between two frames some frames after it is taken away (the window's thread
// waits for the renderer to finish a frame): the keys for after it come a
// good number of frames later.
constexpr int32_t k_lGridFrame = 3, k_lGridShot = 4, k_lCodeTyped = 8, k_lDemoKey = 26, k_lFocusGone = 32;
constexpr int32_t k_lRaceShot = k_lFocusGone + 30, k_lEscape = k_lRaceShot + 6;
// Game time without the focus: the start sequence and the race run on; odd,
// so the focus comes back while the game thread waits for its next 10 ms.
constexpr int32_t k_lUnfocusedMs = 30005;

std::string fn_szKeySchedule(int32_t lFirst)
{
    KeySchedule stKeys(lFirst);
    stKeys.Shot(k_lGridShot);
    stKeys.DemoKey(k_lCodeTyped, k_lDemoKey);
    stKeys.Shot(k_lRaceShot);
    stKeys.EndRace(k_lEscape);
    return stKeys.Text();
}

enum eRun { RUN_FALCON_DAY, RUN_HERON_DAY, RUN_PRISM_DAY, RUN_FALCON_NIGHT, RUN_COUNT };

struct tdstRunSpec {
    const char* szName;
    int32_t lRenderer;   // DMR.ini's index: the tessel libraries in name order
    tdstSingleRaceChoice stChoice;
};
constexpr tdstRunSpec k_a_stRuns[RUN_COUNT] = {
    {"TesselFalcon, first track by day", 0, {false, false, false, 3}},
    {"TesselHeron, first track by day", 1, {false, false, false, 3}},
    {"TesselPrism, first track by day", 2, {false, false, false, 3}},
    {"TesselFalcon, second track reversed by night", 0, {true, true, true, 3}},
};

struct tdstRun {
    tdstRunResult stResult;
    std::vector<tdstTgaPicture> a_stShots;   // in number order: the grid's first, the race's last
    tdstPpmPicture stGridFrame;              // the presented grid frame
    std::string szIni;                       // DMR.ini after the run
};

tdstRun fn_stPlay(int32_t lRun)
{
    const tdstRunSpec& stSpec = k_a_stRuns[lRun];
    FixtureTree stTree;
    const std::filesystem::path frames = stTree.root() / "frames";
    std::filesystem::create_directories(frames);
    stTree.write("DMR.ini",
                 "[GRAPHICS]\r\nRenderer=" + std::to_string(stSpec.lRenderer) + "\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const int32_t lFirst = fn_lFirstRaceFrame(stSpec.lRenderer);
    const std::string szGridFrame = std::to_string(lFirst + k_lGridFrame);
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {
        {"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
        {stSpec.lRenderer == 2 ? "DASHMOOR_SWDDRAW_DUMP" : "DASHMOOR_SWGLIDE_DUMP", frames.string()},
        {"DASHMOOR_DUMP_SWAPS", szGridFrame + "-" + szGridFrame},
        {"DASHMOOR_FRAME_CLOCK", "10"},
        {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
        {"DASHMOOR_KEYS_AT_FRAME", fn_szKeySchedule(lFirst)},
        {"DASHMOOR_UNFOCUSED_AT_FRAME", std::to_string(lFirst + k_lFocusGone) + " " + std::to_string(k_lUnfocusedMs)},
        {"DASHMOOR_MENU_SCRIPT",
         stTree.write("menu_script.txt", fn_szSingleRaceMenuScript(stSpec.stChoice)).string()}};
    stOptions.timeLimit = std::chrono::milliseconds(150000);
    tdstRun stRun;
    stRun.stResult = stTree.run("release", stOptions);
    const std::vector<std::filesystem::path> a_Shots = fn_a_ShotsBelow(stTree.root());
    for (const std::filesystem::path& path : a_Shots) stRun.a_stShots.push_back(fn_stReadTga(path));
    stRun.stGridFrame = fn_stReadPpm(frames / ("swap-" + szGridFrame + ".ppm"));
    fn_vKeepShots(a_Shots, "e2e-" + std::to_string(lRun));
    stRun.szIni = fn_szReadWholeFile(stTree.root() / "DMR.ini");
    return stRun;
}

// ---- what pixels show ------------------------------------------------------

// The day sky: a light blue.
bool fn_bSky(const tdstRgb& c)
{
    return c.b > 180 && c.b > c.r + 40;
}
// The grass beside the road and the ground under it by day.
bool fn_bDayGreen(const tdstRgb& c)
{
    return c.g > 90 && c.g > c.r + 40 && c.g > c.b + 40;
}
// The HUD's texts are white glyphs; its speed dial's marks and needle red.
bool fn_bGlyph(const tdstRgb& c)
{
    return c.r > 225 && c.g > 225 && c.b > 225;
}
bool fn_bDialRed(const tdstRgb& c)
{
    return c.r > 150 && c.g < 100;
}
// The default cars' bodies are red.
bool fn_bBody(const tdstRgb& c)
{
    return c.r > 90 && c.r > c.g + 40 && c.r > c.b + 40;
}
// The player's own car, seen from the camera behind it: a slate-blue roof.
bool fn_bOwnRoof(const tdstRgb& c)
{
    return c.b > c.r + 20 && c.b > c.g + 20 && c.b < 140;
}
int32_t fn_lBrightness(const tdstRgb& c)
{
    return c.r + c.g + c.b;
}

// Places, from where the HUD's layout and the camera behind the car put
// things: the position and lap texts top left, the dial bottom right, the
// cars of the grid ahead in the middle below the horizon, the sky above the
// scenery.
constexpr tdstArea k_stHudTexts{0.0, 0.0, 0.12, 0.22};
constexpr tdstArea k_stPositionText{0.0, 0.05, 0.12, 0.11};
constexpr tdstArea k_stDial{0.75, 0.9, 1.0, 1.0};
constexpr tdstArea k_stAhead{0.2, 0.5, 0.8, 0.75};
constexpr tdstArea k_stSky{0.4, 0.0, 0.7, 0.12};
constexpr tdstArea k_stScenery{0.0, 0.3, 1.0, 0.6};
constexpr tdstArea k_stOwnCar{0.35, 0.85, 0.65, 1.0};

// Pixels of two pictures whose colours differ by more than lTolerance in some
// channel, in an area.
template <typename tdPicture>
int32_t fn_lDiffering(const tdPicture& a, const tdPicture& b, const tdstArea& stArea, int32_t lTolerance)
{
    int32_t n = 0;
    for (int32_t y = int32_t(stArea.dY0 * a.lHeight); y < int32_t(stArea.dY1 * a.lHeight); ++y)
        for (int32_t x = int32_t(stArea.dX0 * a.lWidth); x < int32_t(stArea.dX1 * a.lWidth); ++x) {
            const tdstRgb p = fn_stRgb(a.Pixel(x, y)), q = fn_stRgb(b.Pixel(x, y));
            n += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > lTolerance;
        }
    return n;
}

// The runs' outcome, shared by the checks below.
using tdRuns = std::vector<tdstRun>;

// The captures of a run (one or two a key press), read whole and of the
// race's size.
bool fn_bShotsOk(const tdstRun& st)
{
    if (st.a_stShots.size() < 2 || st.a_stShots.size() > 6) return false;
    for (const tdstTgaPicture& stShot : st.a_stShots)
        if (!stShot.bOk || stShot.lWidth != 512 || stShot.lHeight != 384) return false;
    return true;
}

// Each run goes from the menus into the race and, by the pause menu and the
// quit page, out of the game: exit 0 well inside its time, nothing reported;
// each capture key press wrote one capture of the race's size.
void fn_vExpectEveryRunRacesAndComesBackThroughTheMenusToQuit(const tdRuns& a_stRun)
{
    for (int32_t e = 0; e < RUN_COUNT; ++e) {
        SCOPED_TRACE(k_a_stRuns[e].szName);
        fn_vExpectQuitCleanly(a_stRun[e].stResult);
        EXPECT_TRUE(fn_bShotsOk(a_stRun[e])) << a_stRun[e].a_stShots.size() << " captures";
        // The renderer the settings named stayed chosen.
        EXPECT_NE(a_stRun[e].szIni.find("Renderer=" + std::to_string(k_a_stRuns[e].lRenderer) + "\r\n"), std::string::npos)
            << a_stRun[e].szIni;
    }
}

// The grid capture: the HUD's position and lap texts and its speed dial, the
// player's own car in front of the camera and no other car ahead of it, the
// day's sky above. The player starts from the first grid place, the
// opponents behind it (out of view).
void fn_vExpectTheGridCaptureShowsTheHudTheCarsAheadAndTheSky(const tdRuns& a_stRun)
{
    for (eRun e : {RUN_FALCON_DAY, RUN_HERON_DAY, RUN_PRISM_DAY, RUN_FALCON_NIGHT}) {
        SCOPED_TRACE(k_a_stRuns[e].szName);
        if (!fn_bShotsOk(a_stRun[e])) {
            ADD_FAILURE() << "no captures to look at";
            continue;
        }
        const tdstTgaPicture& stGrid = a_stRun[e].a_stShots[0];
        EXPECT_GT(fn_lCount(stGrid, k_stPositionText, fn_bGlyph), 40) << "the position, \"n/4\"";
        EXPECT_GT(fn_lCount(stGrid, k_stHudTexts, fn_bGlyph), 120) << "the position and lap texts";
        EXPECT_GT(fn_lCount(stGrid, k_stDial, fn_bDialRed), 20) << "the speed dial";
        // (TesselHeron draws what is near the camera smaller, see below.)
        if (e != RUN_HERON_DAY) {
            EXPECT_GT(fn_lCount(stGrid, k_stOwnCar, fn_bOwnRoof), fn_lPixels(stGrid, k_stOwnCar) * 8 / 10)
                << "the player's car on the first grid place";
        }
        EXPECT_LT(fn_lCount(stGrid, k_stAhead, fn_bBody), fn_lPixels(stGrid, k_stAhead) / 20)
            << "no car ahead of the first place (none fell off the grid and was put back on the road ahead)";
        if (!k_a_stRuns[e].stChoice.bNight) {
            EXPECT_GT(fn_lCount(stGrid, k_stSky, fn_bSky), fn_lPixels(stGrid, k_stSky) * 9 / 10) << "the sky";
        }
    }
}

// The sky and the ground are the ambience's: in the grid capture by day a
// light blue sky over green grass, by night a dark blue one; and no capture
// of the night race shows the day's blue or green anywhere (the ground the
// car may look at, the verges).
void fn_vExpectTheSkyAndGroundAreTheDaysOrTheNights(const tdRuns& a_stRun)
{
    const tdstArea stWhole{0.0, 0.0, 1.0, 1.0};
    for (int32_t e = 0; e < int32_t(a_stRun.size()); ++e) {
        SCOPED_TRACE(k_a_stRuns[e].szName);
        if (!fn_bShotsOk(a_stRun[e])) continue;
        const tdstTgaPicture& stGrid = a_stRun[e].a_stShots.front();
        const int32_t lSky = fn_lPixels(stGrid, k_stSky);
        if (!k_a_stRuns[e].stChoice.bNight) {
            EXPECT_GT(fn_lCount(stGrid, k_stSky, fn_bSky), lSky * 9 / 10) << "the day's sky";
            EXPECT_GT(fn_lCount(stGrid, stWhole, fn_bDayGreen), fn_lPixels(stGrid, stWhole) / 50) << "the day's grass";
            continue;
        }
        EXPECT_GT(fn_lCount(stGrid, k_stSky, fn_bNightSky), lSky * 9 / 10) << "the night's sky";
        for (const tdstTgaPicture& stShot : a_stRun[e].a_stShots) {
            EXPECT_EQ(fn_lCount(stShot, stWhole, fn_bSky), 0) << "no day's blue by night";
            EXPECT_EQ(fn_lCount(stShot, stWhole, fn_bDayGreen), 0) << "no day's green by night";
        }
    }
}

// By night the scenery's light is the night's: the same view of the same
// kind of scenery is far darker than by day.
void fn_vExpectTheNightRaceIsLitByTheNight(const tdRuns& a_stRun)
{
    ASSERT_TRUE(fn_bShotsOk(a_stRun[RUN_FALCON_DAY]) && fn_bShotsOk(a_stRun[RUN_FALCON_NIGHT]));
    auto fn_dMeanBrightness = [](const tdstTgaPicture& st) {
        const int64_t llSum = fn_lCount(st, k_stScenery, [](const tdstRgb& c) { return fn_lBrightness(c); });
        return double(llSum) / double(fn_lPixels(st, k_stScenery));
    };
    const double dDay = fn_dMeanBrightness(a_stRun[RUN_FALCON_DAY].a_stShots[0]);
    const double dNight = fn_dMeanBrightness(a_stRun[RUN_FALCON_NIGHT].a_stShots[0]);
    EXPECT_LT(dNight, dDay * 0.6) << dNight << " against " << dDay;
}

// F12 after the demo key's code hands the car to the computer, which drives
// it while the focus is away: the race capture after that stretch shows
// another view than the grid's (the television cameras follow the car), and
// the demo mode takes the HUD away with the car camera.
void fn_vExpectTheCarHandedToTheComputerRacesOnWithoutTheFocus(const tdRuns& a_stRun)
{
    for (eRun e : {RUN_FALCON_DAY, RUN_FALCON_NIGHT}) {
        SCOPED_TRACE(k_a_stRuns[e].szName);
        if (!fn_bShotsOk(a_stRun[e])) {
            ADD_FAILURE() << "no captures to look at";
            continue;
        }
        const tdstTgaPicture& stGrid = a_stRun[e].a_stShots.front();
        const tdstTgaPicture& stRace = a_stRun[e].a_stShots.back();
        const tdstArea stView{0.0, 0.25, 1.0, 0.85};
        // By night the scenery is dark: a change of view moves its colours
        // by less.
        const int32_t lStep = k_a_stRuns[e].stChoice.bNight ? 16 : 48;
        EXPECT_GT(fn_lDiffering(stGrid, stRace, stView, lStep), fn_lPixels(stGrid, stView) / 4) << "another view";
        EXPECT_GT(fn_lCount(stGrid, k_stOwnCar, fn_bOwnRoof), fn_lPixels(stGrid, k_stOwnCar) * 8 / 10)
            << "the camera behind the player's car";
        EXPECT_LT(fn_lCount(stRace, k_stOwnCar, fn_bOwnRoof), fn_lPixels(stRace, k_stOwnCar) / 5)
            << "the television cameras";
        EXPECT_GT(fn_lCount(stGrid, k_stPositionText, fn_bGlyph), 40) << "the position on the grid";
        EXPECT_LT(fn_lCount(stRace, k_stPositionText, fn_bGlyph), 40) << "no HUD in the demo mode";
    }
}

// The same grid frame on the three renderer libraries. Budget, in pixels
// differing by more than 48 in a channel (a 16-bit colour step is 8):
// - TesselPrism against TesselFalcon: 3 % of the frame, 10 % of the HUD's
//   areas. The same geometry in the same 16-bit frame; the Direct3D library
//   shades, filters and rounds texels and vertex colours by its own rules,
//   so colours differ a little almost everywhere (a step or two) and
//   strongly only along edges, on the textures' finest detail and on the
//   edges of the HUD's glyphs, which it samples from their texture its own
//   way (about 1 % of the frame, 4 % of the HUD's texts). Measured on the
//   default grid: 0.7 % of the frame, 4.2 % of the HUD's texts, 3.4 % of
//   the dial's area, none of the sky.
// - TesselHeron against TesselFalcon: 30 % of the frame, but none of the
//   sky and none of the HUD's texts. The Glide 2 build adds 1.0 to every
//   camera depth before projecting, so what is near the camera (the player's
//   own car, the cars of the grid, the lamp post beside them) is drawn
//   smaller and elsewhere (about 17 % of the frame), while the sky and the 2D
//   HUD, which are not projected, are the same pixels. Measured: 15 % of
//   the frame, 91 % of the player's own car's area.
void fn_vExpectTheThreeRenderersShowTheSameGridWithinTheirBudgets(const tdRuns& a_stRun)
{
    const tdstPpmPicture& stFalcon = a_stRun[RUN_FALCON_DAY].stGridFrame;
    const tdstPpmPicture& stHeron = a_stRun[RUN_HERON_DAY].stGridFrame;
    const tdstPpmPicture& stPrism = a_stRun[RUN_PRISM_DAY].stGridFrame;
    for (const tdstPpmPicture* p_st : {&stFalcon, &stHeron, &stPrism}) {
        ASSERT_TRUE(p_st->bOk) << p_st->szError;
        ASSERT_EQ(p_st->lWidth, 512);
        ASSERT_EQ(p_st->lHeight, 384);
    }
    const tdstArea stWhole{0.0, 0.0, 1.0, 1.0};
    const int32_t lWhole = fn_lPixels(stFalcon, stWhole);
    EXPECT_LT(fn_lDiffering(stFalcon, stPrism, stWhole, 48), lWhole * 3 / 100);
    for (const tdstArea& stHud : {k_stHudTexts, k_stDial})
        EXPECT_LT(fn_lDiffering(stFalcon, stPrism, stHud, 48), fn_lPixels(stFalcon, stHud) / 10);
    EXPECT_LT(fn_lDiffering(stFalcon, stHeron, stWhole, 48), lWhole * 30 / 100);
    EXPECT_GT(fn_lDiffering(stFalcon, stHeron, stWhole, 48), lWhole / 50) << "the depth bias shows near the camera";
    for (const tdstArea& stFlat : {k_stSky, k_stHudTexts}) EXPECT_EQ(fn_lDiffering(stFalcon, stHeron, stFlat, 48), 0);
    // The sky, one colour lit by the ambience's background light at the
    // renderers' neutral level, is the same pixels on all three.
    EXPECT_EQ(fn_lDiffering(stFalcon, stPrism, k_stSky, 0), 0);
    EXPECT_EQ(fn_lDiffering(stFalcon, stHeron, k_stSky, 0), 0);
}

// The four games, side by side (separate programs), then every check on
// what they left: one run of each serves all the checks.
TEST(SingleRaceEndToEnd, RacesFromTheMenusOnEachTrackAndRendererAndBackToQuit)
{
    std::vector<std::future<tdstRun>> a_stPending;
    for (int32_t i = 0; i < RUN_COUNT; ++i) a_stPending.push_back(std::async(std::launch::async, fn_stPlay, i));
    tdRuns a_stRun;
    for (auto& stPending : a_stPending) a_stRun.push_back(stPending.get());
    {
        SCOPED_TRACE("every run");
        fn_vExpectEveryRunRacesAndComesBackThroughTheMenusToQuit(a_stRun);
    }
    {
        SCOPED_TRACE("the grid capture");
        fn_vExpectTheGridCaptureShowsTheHudTheCarsAheadAndTheSky(a_stRun);
    }
    {
        SCOPED_TRACE("the night");
        fn_vExpectTheNightRaceIsLitByTheNight(a_stRun);
        fn_vExpectTheSkyAndGroundAreTheDaysOrTheNights(a_stRun);
    }
    {
        SCOPED_TRACE("the hand-over");
        fn_vExpectTheCarHandedToTheComputerRacesOnWithoutTheFocus(a_stRun);
    }
    {
        SCOPED_TRACE("the renderers");
        fn_vExpectTheThreeRenderersShowTheSameGridWithinTheirBudgets(a_stRun);
    }
}

} // namespace

} // namespace single_race_test
