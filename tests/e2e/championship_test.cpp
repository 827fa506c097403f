// tests/e2e/championship_test.cpp — a championship of two races played from
// the staged install tree by key presses alone: a new championship on the
// menu pages; in each race the computer drives the player's car to the
// finish (the demo key, F12) while the window is away; between the races
// the championship page shows the money, the shop sells a preparation
// level from it, and the next race starts on the championship's second
// track; after the second race the money is shown again and the game quits.
//
// The computer is handed the car once the start sequence is over (the
// window away for it). A championship race pays the radar bonuses the car
// won, times the factor of its place; the computer keeps to the radar's
// limit, so the prize may be nothing: the money shown after a race is at
// least what it was.
//
// One run on the stepped clock, each track over two laps (its three or four
// are not what the checks read). The menu pages are read from captures as a
// player reads them, glyph by glyph in the menus' font.
#include "menu_race_run.h"
#include "menu_text.h"
#include "snd_ini_fixture.h"
#include "sound_writer.h"
#include "track_laps.h"
#include "wave_windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace championship_test {

namespace {

// Menu pages (keys only). The game starts on the main page; the options page raises the engine and effect volumes;
// CHAMPIONSHIP, NEW CHAMPIONSHIP (the starting money; the highlight moves to
// NEXT RACE), NEXT RACE and GO. After the first race the menus open on the
// championship page: it stands for 30 frames, then SHOP, its second row
// (PREPARATION) bought at its first level, the shop stands for 30 frames;
// back, NEXT RACE and GO. After the second race: the championship page for
// 30 frames, the main page, its quit page, QUIT GAME.
std::string fn_szMenuScript()
{
    std::string sz = fn_szRaiseVolumesMenuScript() + "key escape\n";
    sz += "key down\nkey down\nkey down\nkey enter\nwait 1\nkey enter\nwait 1\nkey enter\nwait 1\nkey enter\n";
    sz += "wait 30\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 1\nkey down\nkey enter\nwait 30\n";
    sz += "key escape\nwait 1\nkey down\nkey enter\nwait 1\nkey enter\n";
    return sz + "wait 30\nkey escape\nwait 1\nkey escape\nwait 1\nkey enter\n";
}

// Presented frames. The first race's first comes after the loading
// picture, the menus' waits and the race's loading. Race frames from a
// race's first: the demo key's code typed, the start sequence without the focus, F12,
// the race without the focus (its laps, the opponents' and the finish
// countdown), a capture once the focus is back, Escape and the pause menu's
// third entry (the next race). The focus goes some frames after it is taken
// away: the keys for after it come a good number later; the frames after
// the Escape, the menus' and the next race's are then the same at every
// run.
constexpr int32_t k_lFirstRace = 22;
constexpr int32_t k_lCodeTyped = 8, k_lStartUnfocused = 50, k_lDemoKey = 80, k_lRaceUnfocused = 90;
constexpr int32_t k_lRaceShot = k_lRaceUnfocused + 180, k_lEscape = k_lRaceShot + 10;
// The menus are back three frames after the pause menu's Enter; the next
// race's first frame comes after the menus' 63 frames and the loading.
constexpr int32_t k_lMenusBack = k_lEscape + 21, k_lFirstMenuShot = 15, k_lShopShot = 46, k_lNextRace = 79;
constexpr int32_t k_lSecondRace = k_lFirstRace + k_lMenusBack + k_lNextRace;
// Game time without the focus: the start sequence; two laps of the oval
// and two of the hills, with a margin. In the championship's fog with five
// opponents, drawn anew at each run, the computer's car finished each in
// 2 min 49 s to 2 min 59 s (the run prints it); over more laps one run in
// five took a quarter longer. The focus stays away for that and the finish
// countdown after it.
// Odd: the focus comes back while the game waits for its next 10 ms.
constexpr int32_t k_lLaps = 2;
constexpr int32_t k_lStartSequenceMs = 4505, k_lFirstRaceMs = 300005, k_lSecondRaceMs = 300005;

std::string fn_szKeys()
{
    KeySchedule stKeys;
    auto fn_vRaceEnd = [&](int32_t lRace) {
        stKeys.Shot(lRace + k_lRaceShot, 3);
        stKeys.EndRace(lRace + k_lEscape);
    };
    // The first race: the code, the hand-over. The code stays on for the
    // second race, and so does the demo mode: the first F12 there gives the
    // car back, the second hands it over again.
    stKeys.DemoKey(k_lFirstRace + k_lCodeTyped, k_lFirstRace + k_lDemoKey);
    fn_vRaceEnd(k_lFirstRace);
    const int32_t lMenus = k_lFirstRace + k_lMenusBack;
    stKeys.Shot(lMenus + k_lFirstMenuShot, 3);
    stKeys.Shot(lMenus + k_lShopShot, 3);
    stKeys.Press(k_lSecondRace + k_lDemoKey - 10, 3, "58", "-58");
    stKeys.Press(k_lSecondRace + k_lDemoKey, 3, "58", "-58");
    fn_vRaceEnd(k_lSecondRace);
    stKeys.Shot(k_lSecondRace + k_lMenusBack + k_lFirstMenuShot, 3);
    return stKeys.Text();
}

std::string fn_szUnfocused()
{
    auto fn_szAway = [](int32_t lFrame, int32_t lMs) { return std::to_string(lFrame) + " " + std::to_string(lMs) + "; "; };
    return fn_szAway(k_lFirstRace + k_lStartUnfocused, k_lStartSequenceMs) +
           fn_szAway(k_lFirstRace + k_lRaceUnfocused, k_lFirstRaceMs) +
           fn_szAway(k_lSecondRace + k_lStartUnfocused, k_lStartSequenceMs) +
           fn_szAway(k_lSecondRace + k_lRaceUnfocused, k_lSecondRaceMs);
}

// The menu pages captured, in order, with what a player reads on them.
struct tdstMenuShot {
    std::string szTitle;
    std::vector<std::string> a_szLabels, a_szValues;
};

struct tdstChampionshipRun {
    tdstRunResult stResult;
    std::vector<tdstMenuShot> a_stMenus;
    size_t ulRaceShots = 0;
    std::vector<int16_t> a_wWave;
};

tdstChampionshipRun fn_stPlay()
{
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    for (const char* szTrack : {"Oval", "Hills"}) fn_vRaceTrackOverLaps(stTree, szTrack, k_lLaps);
    const std::filesystem::path wave = stTree.root() / "race.wav";
    stTree.write("kvx/dll/SND_KVX.INI", fn_szSndIniShipped(fn_szWindowsPath(wave)));
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_FRAME_CLOCK", "10"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "600000"},
                         {"DASHMOOR_KEYS_AT_FRAME", fn_szKeys()},
                         {"DASHMOOR_UNFOCUSED_AT_FRAME", fn_szUnfocused()},
                         {"DASHMOOR_MENU_SCRIPT", stTree.write("menu_script.txt", fn_szMenuScript()).string()}};
    stOptions.timeLimit = std::chrono::milliseconds(840000);
    tdstChampionshipRun stRun;
    stRun.stResult = stTree.run("release", stOptions);
    const std::vector<std::filesystem::path> a_Shots = fn_a_ShotsBelow(stTree.root());
    fn_vKeepShots(a_Shots, "championship");
    for (const std::filesystem::path& path : a_Shots) {
        const tdstTgaPicture st = fn_stReadTga(path);
        if (!st.bOk || st.lWidth != k_lMenuPageWidth) {
            stRun.ulRaceShots += st.bOk;
            continue;
        }
        tdstMenuShot stShot{fn_szMenuTitle(st), {}, {}};
        for (int32_t lRow = 0; lRow < 10; ++lRow) {
            stShot.a_szLabels.push_back(fn_szMenuRowLabel(st, lRow));
            stShot.a_szValues.push_back(fn_szMenuRowValue(st, lRow));
        }
        stRun.a_stMenus.push_back(stShot);
    }
    stRun.a_wWave = fn_a_wReadWave(wave);
    return stRun;
}

// The menu captures of one page in a row, as one: the first of each run
// of captures with the same title.
std::vector<tdstMenuShot> fn_a_stPagesShown(const std::vector<tdstMenuShot>& a_stMenus)
{
    std::vector<tdstMenuShot> a;
    for (const tdstMenuShot& st : a_stMenus)
        if (a.empty() || a.back().szTitle != st.szTitle) a.push_back(st);
    return a;
}

// The row whose label is szLabel, or -1.
int32_t fn_lRow(const tdstMenuShot& st, const std::string& szLabel)
{
    for (size_t i = 0; i < st.a_szLabels.size(); ++i)
        if (st.a_szLabels[i] == szLabel) return int32_t(i);
    return -1;
}

int32_t fn_lMoney(const tdstMenuShot& st)
{
    const int32_t lRow = fn_lRow(st, "MONEY");
    return lRow < 0 ? -1 : fn_lLeadingNumber(st.a_szValues[size_t(lRow)]);
}

// The pages read between and after the races: the money, the shop's sale.
void fn_vExpectTheShopSoldAPreparationFromTheMoneyBetweenTheRaces(const tdstChampionshipRun& stRun)
{

    // The pages read: the championship page after the first race, the shop
    // after the purchase, the championship page after the second race.
    const std::vector<tdstMenuShot> a_stPages = fn_a_stPagesShown(stRun.a_stMenus);
    ASSERT_EQ(a_stPages.size(), 3u) << stRun.a_stMenus.size() << " menu captures";
    const tdstMenuShot &stAfterFirst = a_stPages[0], &stShop = a_stPages[1], &stAfterSecond = a_stPages[2];
    EXPECT_EQ(stAfterFirst.szTitle, "CHAMPIONSHIP");
    EXPECT_EQ(stShop.szTitle, "SHOP");
    EXPECT_EQ(stAfterSecond.szTitle, "CHAMPIONSHIP");

    // The starting money, and the first race's prize on it.
    const int32_t lAfterFirst = fn_lMoney(stAfterFirst);
    EXPECT_GE(lAfterFirst, 36000);
    // The next race is the championship's second track.
    const int32_t lTrackRow = fn_lRow(stAfterFirst, "TRACK");
    ASSERT_GE(lTrackRow, 0);
    EXPECT_EQ(stAfterFirst.a_szValues[size_t(lTrackRow)], "HILLS");

    // The shop sold the preparation's first level from that money: marked
    // as fitted, its price gone from the money.
    const int32_t lPreparationRow = fn_lRow(stShop, "PREPARATION");
    ASSERT_GE(lPreparationRow, 0);
    const std::string& szPreparation = stShop.a_szValues[size_t(lPreparationRow)];
    ASSERT_GE(szPreparation.size(), 2u);
    EXPECT_EQ(szPreparation.substr(szPreparation.size() - 2), " *") << szPreparation;
    const size_t ulPrice = szPreparation.find_last_of(' ', szPreparation.size() - 3);
    ASSERT_NE(ulPrice, std::string::npos) << szPreparation;
    const int32_t lPrice = fn_lLeadingNumber(szPreparation.substr(ulPrice + 1));
    EXPECT_GT(lPrice, 0) << szPreparation;
    EXPECT_EQ(fn_lMoney(stShop), lAfterFirst - lPrice);

    // What the shop left, and the second race's prize on it.
    EXPECT_GE(fn_lMoney(stAfterSecond), fn_lMoney(stShop));
}

// Both races were run to the finish: each start sequence's chimes, then the
// results chime of the player's car finishing; never the race-over chime.
void fn_vExpectEachRaceIsStartedAndFinishedAsTheSoundTells(const std::vector<int16_t>& a_w)
{
    constexpr double k_dHeard = 2500.0;
    size_t ulFrom = 0;
    for (int32_t lRace = 0; lRace < 2; ++lRace) {
        SCOPED_TRACE(lRace == 0 ? "the first race" : "the second race");
        const size_t ulGo = fn_ulToneOnset(a_w, k_a_lAnnouncerHertz[ANNOUNCER_GO], k_dHeard, ulFrom);
        ASSERT_NE(ulGo, std::string::npos) << "the start sequence's last chime";
        const size_t ulResults = fn_ulToneOnset(a_w, k_a_lAnnouncerHertz[ANNOUNCER_RESULTS], k_dHeard, ulGo);
        ASSERT_NE(ulResults, std::string::npos) << "the results chime";
        EXPECT_GT(ulResults, ulGo + 60u * k_lWaveRate) << "the laps take more than a minute";
        // The finish against the time the focus stays away.
        std::printf("race %d: finished %.0f s after the start\n", lRace + 1, double(ulResults - ulGo) / k_lWaveRate);
        // The next race's start comes after this race's results.
        ulFrom = ulResults;
        if (lRace == 0) {
            const size_t ulNextStart = fn_ulToneOnset(a_w, k_a_lAnnouncerHertz[ANNOUNCER_START], k_dHeard, ulGo + k_lWaveRate);
            ASSERT_NE(ulNextStart, std::string::npos) << "the second race's start";
            EXPECT_GT(ulNextStart, ulResults);
            ulFrom = ulNextStart;
        }
    }
    EXPECT_EQ(fn_ulToneOnset(a_w, k_a_lAnnouncerHertz[ANNOUNCER_RACE_OVER], k_dHeard), std::string::npos)
        << "no race ended without a finish";
}

// One championship, then every check on what it left.
TEST(ChampionshipEndToEnd, TwoRacesByKeysWithAPreparationBoughtInTheShopBetweenThem)
{
    const tdstChampionshipRun stRun = fn_stPlay();
    fn_vExpectQuitCleanly(stRun.stResult);
    EXPECT_GE(stRun.ulRaceShots, 2u) << "a capture after each race";
    {
        SCOPED_TRACE("the menu pages");
        fn_vExpectTheShopSoldAPreparationFromTheMoneyBetweenTheRaces(stRun);
    }
    {
        SCOPED_TRACE("the sound");
        fn_vExpectEachRaceIsStartedAndFinishedAsTheSoundTells(stRun.a_wWave);
    }
}

} // namespace

} // namespace championship_test
