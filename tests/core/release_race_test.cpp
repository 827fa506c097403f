// tests/core/release_race_test.cpp — the game run whole on the staged data
// set, into a single race with three opponents and back to the menus, the
// keys pressed on the host keyboard at chosen frames: the HUD over the race
// in a screenshot, Escape mid-race showing the pause menu with the race
// standing still, the pause menu's "END RACE" back to the menus, and the
// race's engine sound through the null wave driver's file and call log; a
// key bound on the control set-up page driving the car.
#include "fixture_tree.h"
#include "hudelements.h"
#include "hudscript.h"
#include "hudtables.h"
#include "hudlayout_writer.h"
#include "announcer.h"
#include "snd_ini_fixture.h"
#include "sound_writer.h"
#include "tempdir.h"
#include "tga_reader.h"
#include "ui.h"
#include "wave_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace release_race_test {

namespace {

// The run is on the stepped clock, every presented frame 40 ms of game time
// (the same frames at every start; the accelerate key's 55 frames rev the
// engine for 2.2 s). The frames presented before the race's first: the
// loading picture, the menus' steps and the race's loading progress (the menu
// script below).
constexpr const char* k_szFrameMs = "40";
constexpr int32_t k_lRaceStart = 19;
constexpr int32_t k_lAccelerate = k_lRaceStart + 5, k_lAccelerateEnd = k_lRaceStart + 60;
constexpr int32_t k_lRaceShot = k_lRaceStart + 50;
// Escape once the start overlay (3.85 s) is gone: the pause menu shows over the race.
constexpr int32_t k_lEscape = k_lRaceStart + 110;
constexpr int32_t k_lPausedShot = k_lEscape + 30, k_lLaterPausedShot = k_lEscape + 60;
constexpr int32_t k_lEndRaceKeys = k_lEscape + 70;

// The key schedule: down at a frame, up two frames later.
std::string fn_szPress(int32_t lFrame, const std::string& szKeys, const std::string& szUp)
{
    return std::to_string(lFrame) + " " + szKeys + "; " + std::to_string(lFrame + 2) + " " + szUp + "; ";
}

// The pause menu's "END RACE", its third entry.
std::string fn_szEndRaceKeys()
{
    return fn_szPress(k_lEndRaceKeys, "D0", "-D0") + fn_szPress(k_lEndRaceKeys + 4, "D0", "-D0") +
           fn_szPress(k_lEndRaceKeys + 8, "1C", "-1C");
}

// The run's settings: the stepped clock, the keys and the menu script.
tdstRunOptions fn_stRaceRunOptions(const std::string& szKeys, const std::filesystem::path& script)
{
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_FRAME_CLOCK", k_szFrameMs},
                         {"DASHMOOR_KEYS_AT_FRAME", szKeys},
                         {"DASHMOOR_MENU_SCRIPT", script.string()}};
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    return stOptions;
}

struct tdstRaceRun {
    tdstRunResult stResult;
    std::vector<std::filesystem::path> a_stShots;   // by number
    std::vector<int16_t> a_wWave;                   // stereo frames
    std::vector<std::string> a_szCalls;             // the driver's call log
};

// A line of the driver's call log: what the library asked of a voice, and
// the output frame (in the WAV file) where it took effect.
struct tdstDriverCall {
    std::string szEntry;
    int32_t lVoice = 0, lVolume = 0, lPan = 0, lPitch = 0;
    size_t ulFrame = 0;
};
tdstDriverCall fn_stParseCall(const std::string& szLine)
{
    tdstDriverCall st;
    std::istringstream stIn(szLine);
    std::string szWord;
    stIn >> st.szEntry >> szWord >> st.lVoice >> szWord >> st.lVolume >> szWord >> st.lPan >> szWord >> st.lPitch >>
        szWord >> st.ulFrame;
    return st;
}

class ReleaseRaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_p_stTree = new FixtureTree;
        s_p_stRun = new tdstRaceRun;
        const FixtureTree& stTree = *s_p_stTree;
        stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=2\r\nVisualLevel=Low\r\n");
        const std::filesystem::path wave = stTree.root() / "race.wav", calls = stTree.root() / "calls.txt";
        stTree.write("kvx/dll/SND_KVX.INI", fn_szSndIniShipped(fn_szWindowsPath(wave)) +
                                                "CallLog=" + fn_szWindowsPath(calls) + "\r\n");
        std::string szKeys;
        szKeys += std::to_string(k_lAccelerate) + " C8; " + std::to_string(k_lAccelerateEnd) + " -C8; ";
        szKeys += fn_szPress(k_lRaceShot, "1D 57", "-1D -57");
        szKeys += fn_szPress(k_lEscape, "01", "-01");
        szKeys += fn_szPress(k_lPausedShot, "1D 57", "-1D -57");
        szKeys += fn_szPress(k_lLaterPausedShot, "1D 57", "-1D -57");
        szKeys += fn_szEndRaceKeys();
        // The speaker test before the race and the volume test after it
        // sound the menus' own events.
        const std::filesystem::path script =
            stTree.write("menu_script.txt", "set ucGameKind 4\nset lNbOpponents 3\nset lMusicVolume 0\nset lCarVolume 100\nset lEffectsVolume 100\n"
                                            "post 100318 0\n"
                                            "post 100001\nleave\n"
                                            "post 100314\nwait 30\n"
                                            "post 100002\nleave\n");
        s_p_stRun->stResult = stTree.run("release", fn_stRaceRunOptions(szKeys, script));

        std::map<std::string, std::filesystem::path> mShots;
        for (const auto& stEntry : std::filesystem::recursive_directory_iterator(stTree.root()))
            if (stEntry.path().filename().string().rfind("DMSHOT", 0) == 0)
                mShots[stEntry.path().filename().string()] = stEntry.path();
        for (const auto& [szName, path] : mShots) s_p_stRun->a_stShots.push_back(path);
        s_p_stRun->a_wWave = fn_a_wReadWave(wave);
        std::ifstream stCalls(calls);
        for (std::string szLine; std::getline(stCalls, szLine);) s_p_stRun->a_szCalls.push_back(szLine);
    }
    static void TearDownTestSuite()
    {
        delete s_p_stRun;
        delete s_p_stTree;
    }
    static const tdstRaceRun& Run() { return *s_p_stRun; }

    // Where the data set's layout puts a text, laid out as the race does.
    static void TextPos(const char* szName, int32_t* p_lX, int32_t* p_lY)
    {
        TempDir stDir{"layout"};
        stDir.write("Data/Scripts/habille.rst", fn_szRaceHudScript());
        const std::filesystem::path stHere = std::filesystem::current_path();
        std::filesystem::current_path(stDir.path());
        fn_vInitUi();
        fn_lCollectHudFonts("habille");
        ASSERT_EQ(fn_lReadHudScript("habille", 0, 0), 0);
        fn_vLayoutHudViews();
        const int32_t lText = fn_lFindHudText(szName);
        std::filesystem::current_path(stHere);
        ASSERT_GE(lText, 0) << szName;
        ASSERT_EQ(fn_vGetHudTextPos(lText, 0, p_lX, p_lY), 0);
        fn_vCloseUi();
    }
    static int32_t WhiteIn(const tdstTgaPicture& st, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        int32_t n = 0;
        for (int32_t y = std::max(y0, 0); y < std::min(y1, st.lHeight); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x1, st.lWidth); ++x) {
                const uint32_t ul = st.Pixel(x, y);
                n += ((ul >> 16) & 0xFF) > 200 && ((ul >> 8) & 0xFF) > 200 && (ul & 0xFF) > 200;
            }
        return n;
    }

    static inline FixtureTree* s_p_stTree = nullptr;
    static inline tdstRaceRun* s_p_stRun = nullptr;
};

TEST_F(ReleaseRaceTest, TheRaceRunsAndTheEndRaceEntryLeadsBackToTheMenusWhichQuit)
{
    const tdstRunResult& st = Run().stResult;
    EXPECT_FALSE(st.bTimedOut) << st.szStderr;
    EXPECT_EQ(st.iExitCode, 0) << st.szStderr;
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal", "FILEIO"})
        EXPECT_EQ(st.szStderr.find(szReport), std::string::npos) << st.szStderr;
    // Ctrl+F11 held over a frame or more: a shot or more each time.
    EXPECT_GE(Run().a_stShots.size(), 3u);
}

// The race shot: the position and lap texts in our font's white pixels where
// the layout puts them, and the speed needle's white pixels in its dial.
TEST_F(ReleaseRaceTest, TheHudDrawsOverTheRaceWhereTheLayoutPutsIt)
{
    ASSERT_GE(Run().a_stShots.size(), 1u);
    const tdstTgaPicture stShot = fn_stReadTga(Run().a_stShots[0]);
    ASSERT_TRUE(stShot.bOk) << stShot.szError;
    ASSERT_EQ(stShot.lWidth, 640);
    int32_t x = 0, y = 0;
    // "n/4" in Typo018 (glyphs 12 x 18 over the baseline).
    TextPos("Xst_ModeArcade_Position", &x, &y);
    EXPECT_GT(WhiteIn(stShot, x, y - 18, x + 12, y), 30) << "the position's digit";
    EXPECT_GT(WhiteIn(stShot, x + 24, y - 18, x + 36, y), 30) << "the racer count '4'";
    EXPECT_EQ(WhiteIn(stShot, x + 48, y - 18, x + 84, y), 0) << "three characters only";
    TextPos("Xst_ModeArcade_Tour", &x, &y);
    EXPECT_GT(WhiteIn(stShot, x, y - 18, x + 36, y), 60) << "the lap text";
    // The needle of radius 20 from the dial's centre, 64 above the text's point.
    TextPos("Xst_Commun_Speedometre", &x, &y);
    EXPECT_GT(WhiteIn(stShot, x - 20, y - 84, x + 21, y - 43), 10) << "the speed needle";
}

// Escape mid-race: the shots of the paused race show the pause menu's
// title, and nothing moved between the first and the last of them.
TEST_F(ReleaseRaceTest, EscapeShowsThePauseMenuAndTheRaceStandsStill)
{
    ASSERT_GE(Run().a_stShots.size(), 3u);
    int32_t x = 0, y = 0;
    TextPos("Xst_MenuPause_Pause", &x, &y);
    const tdstTgaPicture stRace = fn_stReadTga(Run().a_stShots[0]);
    ASSERT_TRUE(stRace.bOk) << stRace.szError;
    EXPECT_EQ(WhiteIn(stRace, x - 40, y - 18, x + 40, y), 0) << "no pause menu before Escape";
    std::vector<tdstTgaPicture> a_stPaused;
    for (const std::filesystem::path& path : Run().a_stShots) {
        tdstTgaPicture st = fn_stReadTga(path);
        ASSERT_TRUE(st.bOk) << st.szError;
        if (WhiteIn(st, x - 40, y - 18, x + 40, y) > 60) a_stPaused.push_back(std::move(st));   // the title "PAUSE"
    }
    ASSERT_GE(a_stPaused.size(), 2u) << "both shots taken while paused show the menu";
    EXPECT_EQ(a_stPaused.front().a_ucPixels, a_stPaused.back().a_ucPixels) << "the paused race stands still";
}

// The engine voices play into the wave file while the race runs, and the
// watched car's engine pitch rises while the accelerate key is held.
TEST_F(ReleaseRaceTest, TheEngineSoundsInTheWaveFileWithItsPitchRisingWithTheEngine)
{
    const std::vector<int16_t>& a_w = Run().a_wWave;
    ASSERT_GT(a_w.size(), 22050u) << "a second of sound at least";
    size_t ulLoud = 0;
    for (size_t i = 0; i + 1 < a_w.size(); i += 2) ulLoud += std::abs(a_w[i]) > 64 || std::abs(a_w[i + 1]) > 64;
    EXPECT_GT(ulLoud, 22050u / 2) << "half a second of non-silent frames";

    EXPECT_LT(fn_stWindow(a_w, 0, a_w.size() / 2).lPeak, 32767) << "nothing clips";

    // Per sound (a voice from its play on), the pitches the library asked
    // for in order; a voice the menus reuse afterwards starts a new list.
    std::vector<std::vector<int32_t>> a_a_lPitches;
    std::map<int32_t, size_t> mSoundOfVoice;
    for (const std::string& szLine : Run().a_szCalls) {
        const tdstDriverCall st = fn_stParseCall(szLine);
        if (st.szEntry == "play" || !mSoundOfVoice.count(st.lVoice)) {
            mSoundOfVoice[st.lVoice] = a_a_lPitches.size();
            a_a_lPitches.emplace_back();
        }
        a_a_lPitches[mSoundOfVoice[st.lVoice]].push_back(st.lPitch);
    }
    ASSERT_FALSE(a_a_lPitches.empty()) << "no voice in the call log";
    // Some sound's pitch climbs well above where it started.
    int32_t lBestRise = 0;
    for (const std::vector<int32_t>& a_l : a_a_lPitches) {
        const int32_t lTop = *std::max_element(a_l.begin(), a_l.end());
        lBestRise = std::max(lBestRise, lTop - a_l.front());
    }
    EXPECT_GT(lBestRise, 0x8000) << "the engine's pitch rose by half its rate at least";
}

// The start overlay's two announcer chimes: the first as the animation
// begins, the second as it ends 62 frames at 20 a second later; each sounds
// above the engines through its length, unclipped, and the first is not
// there before its time.
TEST_F(ReleaseRaceTest, TheStartSequenceSoundsItsFirstAndLastAnnouncerChimesAtItsStartAndEnd)
{
    const std::vector<int16_t>& a_w = Run().a_wWave;
    ASSERT_GT(a_w.size(), 2u * 22050u * 5u) << "five seconds of sound at least";
    constexpr double k_dHeard = 800.0, k_dAbsent = 400.0;   // the chimes sound at about 7900
    size_t a_ulOnset[2] = {};
    for (eAnnouncerSound e : {ANNOUNCER_START, ANNOUNCER_GO}) {
        SCOPED_TRACE(e == ANNOUNCER_START ? "the first chime" : "the last chime");
        const int32_t lHertz = k_a_lAnnouncerHertz[e];
        const size_t ulOnset = fn_ulToneOnset(a_w, lHertz, k_dHeard);
        ASSERT_NE(ulOnset, std::string::npos) << lHertz << " Hz never sounds";
        a_ulOnset[e] = ulOnset;
        const size_t ulLength = size_t(k_a_lAnnouncerMs[e]) * 22050 / 1000;
        EXPECT_GT(fn_dToneAmplitude(a_w, ulOnset + 1102, ulLength / 2, lHertz), k_dHeard * 4) << "through its length";
        EXPECT_LT(fn_stWindow(a_w, ulOnset, ulLength).lPeak, 32767) << "unclipped";
        const size_t ulBefore = std::min<size_t>(ulOnset, 22050 / 2);
        EXPECT_LT(fn_dToneAmplitude(a_w, ulOnset - ulBefore, ulBefore, lHertz), k_dAbsent) << "not before its time";
    }
    // 3.1 s apart, give or take a 40 ms game frame and the 50 ms search window.
    const double dApart = double(a_ulOnset[ANNOUNCER_GO]) - double(a_ulOnset[ANNOUNCER_START]);
    EXPECT_NEAR(dApart / 22050.0, 3.1, 0.07);
}

// The menus' sounds are in the same file: the speaker test is the first
// sound of the run, heard where the silence before it ends, and the volume
// test's two sounds are the last, after the race.
TEST_F(ReleaseRaceTest, TheMenusSpeakerAndVolumeTestsSoundInTheWaveFileBeforeAndAfterTheRace)
{
    const std::vector<int16_t>& a_w = Run().a_wWave;
    std::vector<tdstDriverCall> a_stPlays;
    for (const std::string& szLine : Run().a_szCalls)
        if (szLine.rfind("play ", 0) == 0) a_stPlays.push_back(fn_stParseCall(szLine));
    ASSERT_GE(a_stPlays.size(), 4u) << "the menu sounds and the race's";
    constexpr size_t k_ulTenth = 22050 / 10;
    const tdstDriverCall& stSpeaker = a_stPlays.front();
    const tdstWindow stBefore = fn_stWindow(a_w, stSpeaker.ulFrame >= k_ulTenth ? stSpeaker.ulFrame - k_ulTenth : 0,
                                            std::min(stSpeaker.ulFrame, k_ulTenth));
    const tdstWindow stTest = fn_stWindow(a_w, stSpeaker.ulFrame, k_ulTenth);
    EXPECT_EQ(stBefore.ulLoud, 0u) << "silence before the first sound";
    EXPECT_GT(stTest.ulLoud, k_ulTenth / 2) << "the speaker test at frame " << stSpeaker.ulFrame;
    EXPECT_LT(stTest.lPeak, 32767);

    const tdstDriverCall& stVolume = a_stPlays.back();
    ASSERT_GT(stVolume.ulFrame, stSpeaker.ulFrame + 22050) << "after the race";
    const tdstWindow stAfter = fn_stWindow(a_w, stVolume.ulFrame, k_ulTenth);
    EXPECT_GT(stAfter.ulLoud, k_ulTenth / 2) << "the volume test at frame " << stVolume.ulFrame;
    EXPECT_LT(stAfter.lPeak, 32767);
}

// Accelerate bound to S on the control set-up page by the menu script:
// held in the race, S revs the engine; Up, which the binding handed to the
// handbrake, does not.
int32_t fn_lEngineRiseWithBoundKey(const std::string& szHeldKey)
{
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=2\r\nVisualLevel=Low\r\n");
    const std::filesystem::path wave = stTree.root() / "race.wav", calls = stTree.root() / "calls.txt";
    stTree.write("kvx/dll/SND_KVX.INI", fn_szSndIniShipped(fn_szWindowsPath(wave)) + "CallLog=" + fn_szWindowsPath(calls) + "\r\n");
    std::string szKeys = std::to_string(k_lAccelerate) + " " + szHeldKey + "; " + std::to_string(k_lAccelerateEnd) + " -" +
                         szHeldKey + "; ";
    szKeys += fn_szPress(k_lEscape, "01", "-01") + fn_szEndRaceKeys();
    const std::filesystem::path script =
        stTree.write("menu_script.txt", "set ucGameKind 4\nset lNbOpponents 0\nset lCarVolume 100\n"
                                        "key down\nkey down\nkey down\nkey down\nkey down\nkey enter\n"   // options
                                        "key up\nkey up\nkey up\nkey enter\n"                           // controls
                                        "key enter\npress 0x1F\n"                                        // accelerate: S
                                        "post 100001\nleave\npost 100002\nleave\n");
    const tdstRunResult stResult = stTree.run("release", fn_stRaceRunOptions(szKeys, script));
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    // The largest rise of one voice's pitch over where it started.
    std::map<int32_t, std::pair<int32_t, int32_t>> mFirstAndTop;
    std::ifstream stCalls(calls);
    int32_t lBestRise = 0;
    for (std::string szLine; std::getline(stCalls, szLine);) {
        const tdstDriverCall st = fn_stParseCall(szLine);
        if (st.szEntry == "play" || !mFirstAndTop.count(st.lVoice)) mFirstAndTop[st.lVoice] = {st.lPitch, st.lPitch};
        auto& [lFirst, lTop] = mFirstAndTop[st.lVoice];
        lTop = std::max(lTop, st.lPitch);
        lBestRise = std::max(lBestRise, lTop - lFirst);
    }
    return lBestRise;
}

TEST(ReleaseControlSetUp, AKeyBoundOnTheControlPageDrivesTheCar)
{
    EXPECT_GT(fn_lEngineRiseWithBoundKey("1F"), 0x8000) << "S accelerates";
    EXPECT_LT(fn_lEngineRiseWithBoundKey("C8"), 0x4000) << "Up is the handbrake now";
}

} // namespace

} // namespace release_race_test
