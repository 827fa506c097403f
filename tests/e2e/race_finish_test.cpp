// tests/e2e/race_finish_test.cpp — single races played from the staged
// install tree to their finish, by key presses alone: the menu pages choose
// the track, its direction, the light and two opponents and raise the engine
// and effect volumes; in the race the demo key's code, the no-time-out code
// and F12 hand the car to the computer, which drives all the laps while the
// window is away; the results list is captured, the pause menu's "END RACE"
// leads back to the menus and their quit page ends the game.
//
// The race clock of a single race gives a car that is not fast enough to a
// checkpoint a game over; the computer's pace is not what these runs are
// about, so the no-time-out code takes the clock out of the race. Nor is
// the race's length: each track is raced over two laps, not its three or
// four, and the checks read its start, its finish and its results as before.
//
// Four runs side by side, each on the stepped clock and another renderer,
// track, direction or light, so that both tracks are raced both ways and
// both by day and by night, and each renderer reaches a finish:
//   TesselFalcon, the second track (the oval) forward by day;
//   TesselHeron, the oval reversed by night;
//   TesselPrism, the first track (the hills) forward by night;
//   TesselFalcon, the hills reversed by day.
// Every run's sound goes to the null wave driver's file: the announcer's
// chimes tell that the local car finished (and was not timed out), and the
// first run's file is checked as a listener would hear the race.
#include "menu_race_run.h"
#include "picture_areas.h"
#include "snd_ini_fixture.h"
#include "sound_writer.h"
#include "track_laps.h"
#include "wave_windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

namespace race_finish_test {

namespace {

// The engine and effect volumes raised, an Escape back to the main page,
// then the single race as the other end-to-end runs choose it.
std::string fn_szMenuScript(const tdstSingleRaceChoice& st)
{
    return fn_szRaiseVolumesMenuScript() + "key escape\n" + fn_szSingleRaceMenuScript(st);
}

// The no-time-out code.
constexpr std::array<const char*, 9> k_a_szNoTimeOut = {"14", "17", "32", "12", "26", "18", "13", "20", "1F"};   // TIMELORDS

// Race frames, counted from the first: the grid capture; the demo key's
// code, the no-time-out code and F12; the focus gone for the race (its laps,
// the opponents' and the finish countdown); once it is back, a capture of
// the results list, then Escape and "END RACE". The focus goes some frames
// after it is taken away: the keys for after it come a good number later.
// The HUD's transitions move on with the frames drawn: the list's title,
// which slides in from the right, is in the middle a second and a half of
// them after the focus is back.
constexpr int32_t k_lGridShot = 4, k_lCodeTyped = 8, k_lNoTimeOutTyped = 26, k_lDemoKey = 46, k_lFocusGone = 52;
constexpr int32_t k_lResultsShot = k_lFocusGone + 180, k_lEscape = k_lResultsShot + 10;

struct tdstRunSpec {
    const char* szName;
    int32_t lRenderer;              // DMR.ini's index: the tessel libraries in name order
    tdstSingleRaceChoice stChoice;
    int32_t lUnfocusedMs;           // odd: the focus comes back while the game waits for its next 10 ms
};
// Over two laps the local car finished some 2 min 50 s into the race on the
// oval and 2 min 37 s to 2 min 46 s on the hills (each run prints it). The
// opponents are drawn anew at each run and the traffic with them: in the
// championship's races one run in five took a quarter longer than the
// others. The focus stays away for that and the finish countdown after it.
constexpr int32_t k_lLaps = 2;
const tdstRunSpec k_a_stRuns[] = {
    {"TesselFalcon, the oval forward by day", 0, {true, false, false, 2}, 280005},
    {"TesselHeron, the oval reversed by night", 1, {true, true, true, 2}, 280005},
    {"TesselPrism, the hills forward by night", 2, {false, false, true, 2}, 280005},
    {"TesselFalcon, the hills reversed by day", 0, {false, true, false, 2}, 280005},
};
constexpr int32_t k_lRunCount = int32_t(std::size(k_a_stRuns));

struct tdstRun {
    tdstRunResult stResult;
    std::vector<tdstTgaPicture> a_stShots;   // the grid's first, the results list's last
    std::vector<int16_t> a_wWave;
};

std::string fn_szKeys(int32_t lFirst)
{
    KeySchedule stKeys(lFirst);
    stKeys.Shot(k_lGridShot, 3);
    stKeys.DemoKey(k_lCodeTyped, k_lDemoKey);
    for (size_t i = 0; i < k_a_szNoTimeOut.size(); ++i)
        stKeys.Press(k_lNoTimeOutTyped + 2 * int32_t(i), 1, k_a_szNoTimeOut[i], std::string("-") + k_a_szNoTimeOut[i]);
    stKeys.Shot(k_lResultsShot, 3);
    stKeys.EndRace(k_lEscape);
    return stKeys.Text();
}

tdstRun fn_stPlay(int32_t lRun)
{
    const tdstRunSpec& stSpec = k_a_stRuns[lRun];
    FixtureTree stTree;
    stTree.write("DMR.ini",
                 "[GRAPHICS]\r\nRenderer=" + std::to_string(stSpec.lRenderer) + "\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const std::filesystem::path wave = stTree.root() / "race.wav";
    stTree.write("kvx/dll/SND_KVX.INI", fn_szSndIniShipped(fn_szWindowsPath(wave)));
    fn_vRaceTrackOverLaps(stTree, stSpec.stChoice.bSecondTrack ? "Oval" : "Hills", k_lLaps);
    const int32_t lFirst = fn_lFirstRaceFrame(stSpec.lRenderer);
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {
        {"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
        {"DASHMOOR_FRAME_CLOCK", "10"},
        {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
        {"DASHMOOR_KEYS_AT_FRAME", fn_szKeys(lFirst)},
        {"DASHMOOR_UNFOCUSED_AT_FRAME", std::to_string(lFirst + k_lFocusGone) + " " + std::to_string(stSpec.lUnfocusedMs)},
        {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", fn_szMenuScript(stSpec.stChoice)).string()}};
    // Four games share the machine with the other tests: generous.
    stOptions.timeLimit = std::chrono::milliseconds(700000);
    tdstRun stRun;
    stRun.stResult = stTree.run("release", stOptions);
    const std::vector<std::filesystem::path> a_Shots = fn_a_ShotsBelow(stTree.root());
    for (const std::filesystem::path& path : a_Shots) stRun.a_stShots.push_back(fn_stReadTga(path));
    fn_vKeepShots(a_Shots, "finish-" + std::to_string(lRun));
    stRun.a_wWave = fn_a_wReadWave(wave);
    return stRun;
}

using tdRuns = std::vector<tdstRun>;

// ---- what the sound holds ---------------------------------------------------

// The chimes sound at about 8000; an engine's harmonic passing through a
// chime's frequency reaches about 1000 in the search's windows at race speed.
constexpr double k_dHeard = 2500.0, k_dAbsent = 400.0;

size_t fn_ulChime(const std::vector<int16_t>& a_w, eAnnouncerSound e, size_t ulFrom = 0)
{
    return fn_ulToneOnset(a_w, k_a_lAnnouncerHertz[e], k_dHeard, ulFrom);
}

// Each run's local car finished: the results chime sounds after the start's
// last chime, and the race-over chime (a race ended without a finish: a game
// over, the clock run out) never does.
void fn_vExpectEveryLocalCarFinished(const tdRuns& a_stRun)
{
    for (int32_t e = 0; e < k_lRunCount; ++e) {
        SCOPED_TRACE(k_a_stRuns[e].szName);
        const std::vector<int16_t>& a_w = a_stRun[e].a_wWave;
        const size_t ulGo = fn_ulChime(a_w, ANNOUNCER_GO);
        ASSERT_NE(ulGo, std::string::npos) << "the start's last chime";
        const size_t ulResults = fn_ulChime(a_w, ANNOUNCER_RESULTS, ulGo);
        EXPECT_NE(ulResults, std::string::npos) << "the results chime: the local car finished";
        // The finish against the time the focus stays away.
        if (ulResults != std::string::npos)
            std::printf("%s: finished %.0f s after the start\n", k_a_stRuns[e].szName, double(ulResults - ulGo) / k_lWaveRate);
        EXPECT_EQ(fn_ulChime(a_w, ANNOUNCER_RACE_OVER), std::string::npos) << "no race over without a finish";
    }
}

// The first run's race as a listener hears it: the start sequence's chimes
// 3.1 s apart, the engines from the green light to the finish, the results
// chime through its length at the finish; nothing clips.
void fn_vExpectTheRaceSoundsFromTheStartToTheFinish(const tdstRun& stRun)
{
    const std::vector<int16_t>& a_w = stRun.a_wWave;
    ASSERT_GT(a_w.size(), 2u * k_lWaveRate * 60u) << "a minute of sound at least";
    EXPECT_LT(fn_stWindow(a_w, 0, a_w.size() / 2).lPeak, 32767) << "nothing clips";
    const size_t ulStart = fn_ulChime(a_w, ANNOUNCER_START);
    const size_t ulGo = fn_ulChime(a_w, ANNOUNCER_GO);
    ASSERT_NE(ulStart, std::string::npos);
    ASSERT_NE(ulGo, std::string::npos);
    EXPECT_NEAR((double(ulGo) - double(ulStart)) / k_lWaveRate, 3.1, 0.07);
    const size_t ulResults = fn_ulChime(a_w, ANNOUNCER_RESULTS, ulGo);
    ASSERT_NE(ulResults, std::string::npos);
    EXPECT_GT(ulResults, ulGo + 60u * k_lWaveRate) << "two laps take more than a minute";
    for (eAnnouncerSound e : {ANNOUNCER_START, ANNOUNCER_GO, ANNOUNCER_RESULTS}) {
        SCOPED_TRACE(k_a_lAnnouncerHertz[e]);
        const size_t ulOnset = e == ANNOUNCER_START ? ulStart : e == ANNOUNCER_GO ? ulGo : ulResults;
        const size_t ulLength = size_t(k_a_lAnnouncerMs[e]) * k_lWaveRate / 1000;
        EXPECT_GT(fn_dToneAmplitude(a_w, ulOnset + 1102, ulLength / 2, k_a_lAnnouncerHertz[e]), k_dHeard * 1.6) << "through its length";
        EXPECT_LT(fn_stWindow(a_w, ulOnset, ulLength).lPeak, 32767) << "unclipped";
        EXPECT_LT(fn_dToneAmplitude(a_w, ulOnset - k_lWaveRate / 2, k_lWaveRate / 2, k_a_lAnnouncerHertz[e]), k_dAbsent)
            << "not before its time";
    }
    // Every second of the race, the engines sound through most of it.
    for (size_t f = ulGo + k_lWaveRate; f + k_lWaveRate <= ulResults; f += k_lWaveRate)
        ASSERT_GT(fn_stWindow(a_w, f, k_lWaveRate).ulLoud, size_t(k_lWaveRate) * 3 / 4) << "the engines at " << f / k_lWaveRate << " s";
}

// ---- what the captures show -------------------------------------------------

// The results list comes up on a dark blue band across the screen (it
// darkens what lies behind it to a few steps of blue; a trackside camera's
// bright sky behind it stays a step or two lighter), its title in the
// middle: white glyphs on the Glide renderers, which draw the glyphs'
// colour, tinted towards the title's orange on TesselPrism, which draws
// them in the text's colour.
constexpr tdstArea k_stBand{0.0, 0.43, 1.0, 0.5};
constexpr tdstArea k_stTitle{0.35, 0.5, 0.65, 0.55};
bool fn_bBand(const tdstRgb& c)
{
    return c.r <= 16 && c.g <= 32 && c.b >= 16 && c.b <= 56 && c.b > c.g;
}
bool fn_bTitle(const tdstRgb& c)
{
    return c.r > 225 && c.g > 180;
}

// The captures, told apart by the results' band: the grid's show no title
// (and by day no band); after the finish the band across the whole width
// with the list's title. A key press gives one capture or more (or, on a
// loaded machine, none): each run must have left at least one of each.
void fn_vExpectTheResultsListIsShownAfterTheFinish(const tdRuns& a_stRun)
{
    for (int32_t e = 0; e < k_lRunCount; ++e) {
        SCOPED_TRACE(k_a_stRuns[e].szName);
        int32_t lGrid = 0, lResults = 0;
        for (const tdstTgaPicture& st : a_stRun[e].a_stShots) {
            ASSERT_TRUE(st.bOk) << st.szError;
            ASSERT_EQ(st.lWidth, 512);
            ASSERT_EQ(st.lHeight, 384);
            const bool bBand = fn_lCount(st, k_stBand, fn_bBand) > fn_lPixels(st, k_stBand) * 9 / 10;
            if (bBand && fn_lCount(st, k_stTitle, fn_bTitle) > 60) {
                ++lResults;
                continue;
            }
            ++lGrid;
            EXPECT_EQ(fn_lCount(st, k_stTitle, fn_bTitle), 0) << "no title on the grid";
            if (!k_a_stRuns[e].stChoice.bNight) {
                EXPECT_FALSE(bBand) << "no band on the grid";
            }
        }
        EXPECT_GE(lGrid, 1) << "the grid captured";
        EXPECT_GE(lResults, 1) << "the results list captured with its band and title";
    }
}

// The four games side by side (separate programs), then every check on
// what they left: one run of each serves all the checks.
TEST(RaceFinishEndToEnd, EachTrackBothWaysByDayAndNightIsRacedToItsFinishOnEachRenderer)
{
    std::vector<std::future<tdstRun>> a_stPending;
    for (int32_t i = 0; i < k_lRunCount; ++i) a_stPending.push_back(std::async(std::launch::async, fn_stPlay, i));
    tdRuns a_stRun;
    for (auto& stPending : a_stPending) a_stRun.push_back(stPending.get());
    for (int32_t e = 0; e < k_lRunCount; ++e) {
        SCOPED_TRACE(k_a_stRuns[e].szName);
        fn_vExpectQuitCleanly(a_stRun[e].stResult);
    }
    {
        SCOPED_TRACE("the finish");
        fn_vExpectEveryLocalCarFinished(a_stRun);
    }
    {
        SCOPED_TRACE("the results list");
        fn_vExpectTheResultsListIsShownAfterTheFinish(a_stRun);
    }
    {
        SCOPED_TRACE("the sound of the first run");
        fn_vExpectTheRaceSoundsFromTheStartToTheFinish(a_stRun[0]);
    }
}

} // namespace

} // namespace race_finish_test
