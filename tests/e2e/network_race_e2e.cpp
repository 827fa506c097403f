// tests/e2e/network_race_e2e.cpp — three games race each other over UDP
// loopback, in the private network namespace, from the network pages to
// the results: the host chooses two computer opponents, the two joiners
// find it by its address, all mark ready and race on the first track. The
// players' cars stay on the grid; the opponents race their laps, and once
// the first of them is home the finish countdown times the others out on
// the machine that simulates each, which reports them to the others: every
// game comes to the results with one finishing order. The host's pause
// menu then takes the session back to the lobby and every game quits.
//
// The games keep the machine's clock, as their network clocks must agree,
// run four times as fast in each alike, and race without the focus: nothing
// is drawn, each game costs its simulation alone. The track is raced over
// one lap, not its four: the finish, the countdown and the results are the
// same, in a quarter of the time.
#include "menu_race_run.h"
#include "net_release_run.h"
#include "netns.h"
#include "picture_areas.h"
#include "track_laps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Presented frames, each game counting its own: the menus and the lobby
// take a few hundred of them (the host marks ready as soon as both joiners
// have) and the start synchronisation some 50 more. Each game captures its
// view at a few frames before the focus goes, so that some of them fall in
// the race while the players' cars (nobody drives them) and the opponents
// stand on the grid, however many frames the lobby took. The focus then
// goes; it comes back to the joiners well after the race is over, and each
// captures the results. The host (the master) leaves for the lobby after
// its own capture, which alters the others' pictures: it comes back only
// once the test has seen every joiner's capture of the results.
constexpr int32_t k_a_lGridShots[] = {500, 650, 800, 950};
constexpr int32_t k_lAway = 1040, k_lResultsShot = 1200, k_lHostLeaves = 1400, k_lResultsShots = 3;
// The first finisher is home after some 150 s of race (one lap of the hills),
// later on a busy machine; then the 60 s countdown: all of it on the games'
// clock, a quarter of that on the machine's. The focus goes some hundreds of
// frames into the race. Every spell ends at the test's word, or else at its
// limit: a joiner's once its player's record is written (the countdown has
// timed it out, so its race is over), the master's once the joiners'
// captures show the results.
constexpr int32_t k_lJoinersAwayMostMs = 300000, k_lMasterAwayMostMs = 600000;

// Three games by address on a clock twice as fast: at four times, on a busy
// machine, the joiners did not come back from the race.
constexpr const char* k_szThreeGamesClock = "2";

struct tdstGame {
    tdstRunResult stResult;
    std::vector<tdstTgaPicture> a_stShots;   // the grid's first, the results' last three
};

// ---- what the captures show -------------------------------------------------

// The results: a racer's page above the middle ("PLAYER :" and the
// driver), and below it the list on a band of its own, a row per
// place: the place and driver on the left, the time, gap or status on the
// right, in white. (The title between them shows for a few seconds only.)
constexpr tdstArea k_stPage{0.35, 0.3, 0.65, 0.345};
constexpr tdstArea k_stList{0.2, 0.57, 0.85, 0.8};
bool fn_bWhite(const tdstRgb& c)
{
    return c.r > 200 && c.g > 200 && c.b > 200;
}

// The other cars' red bodies.
bool fn_bCarRed(const tdstRgb& c)
{
    return c.r > 150 && c.g < 80 && c.b < 80;
}

// A capture in the race: the HUD's position and lap in white, top left.
bool fn_bInRace(const tdstTgaPicture& st)
{
    return fn_lCount(st, {0.0, 0.0, 0.12, 0.22}, fn_bWhite) > 30;
}

// A race capture before the focus went shows red car bodies ahead.
bool fn_bSeesCars(const tdstGame& st)
{
    for (size_t k = 0; k + k_lResultsShots < st.a_stShots.size(); ++k)
        if (fn_bInRace(st.a_stShots[k]) && fn_lCount(st.a_stShots[k], {0.1, 0.35, 0.9, 0.75}, fn_bCarRed) > 300)
            return true;
    return false;
}

// The list's text as a set of pixels, between two heights of the picture.
std::vector<bool> fn_a_bListText(const tdstTgaPicture& st, double dX0, double dX1)
{
    std::vector<bool> a_b;
    for (int32_t y = int32_t(k_stList.dY0 * st.lHeight); y < int32_t(k_stList.dY1 * st.lHeight); ++y)
        for (int32_t x = int32_t(dX0 * st.lWidth); x < int32_t(dX1 * st.lWidth); ++x)
            a_b.push_back(fn_bWhite(fn_stRgb(st.Pixel(x, y))));
    return a_b;
}

// Two games' lists name the same driver in every place: their left halves
// (place and driver) agree pixel by pixel but for a few (the glyphs are
// drawn over slightly different scenes). The right halves (times, gaps,
// status) are reported beside.
void fn_vExpectTheSameList(const tdstTgaPicture& stFirst, const tdstTgaPicture& stOther, int32_t lMinText)
{
    auto fn_stCompare = [&](double dX0, double dX1) {
        const std::vector<bool> a_bFirst = fn_a_bListText(stFirst, dX0, dX1), a_bOther = fn_a_bListText(stOther, dX0, dX1);
        std::pair<int32_t, int32_t> st{0, 0};   // text, differing
        for (size_t k = 0; k < a_bFirst.size() && k < a_bOther.size(); ++k)
            st.first += a_bFirst[k] || a_bOther[k], st.second += a_bFirst[k] != a_bOther[k];
        return st;
    };
    const auto [lNames, lNamesDiffer] = fn_stCompare(k_stList.dX0, 0.5);
    const auto [lTimes, lTimesDiffer] = fn_stCompare(0.5, k_stList.dX1);
    EXPECT_GT(lNames + lTimes, lMinText);
    EXPECT_LT(lNamesDiffer, lNames / 20) << "the places name other drivers";
    if (lTimesDiffer >= lTimes / 20)
        std::printf("the lists' times differ: %d of %d pixels\n", lTimesDiffer, lTimes);
}

// A racer's page above the list. In a network race the results page on by
// themselves, each racer's page and then the summary, which has none: a
// capture that falls on the summary is only reported. The list below stays
// on every page and is what the tests compare.
void fn_vReportRacerPage(const tdstTgaPicture& st)
{
    if (fn_lCount(st, k_stPage, fn_bWhite) <= 40) std::printf("the results were on their summary page\n");
}

// Rows of the list that hold text left of its middle (place and driver).
int32_t fn_lNamedRows(const tdstTgaPicture& st)
{
    int32_t lRows = 0;
    for (int32_t lRow = 0; lRow < 6; ++lRow) {
        // Rows 18 of 480 apart, the first's glyphs below 284.
        const double dY = (282.0 + 18.0 * lRow) / 480.0;
        lRows += fn_lCount(st, {0.25, dY, 0.5, dY + 18.0 / 480.0}, fn_bWhite) > 20;
    }
    return lRows;
}

// The word for the master to come back: every joiner's latest capture
// shows the results, a row for each racer, and the master's own list has
// had a while to settle (it was seen without its time-outs when the master
// came back at once). A capture still being written reads short and is
// looked at again.
bool fn_bHasResults(const FixtureTree& stTree, int32_t lRows)
{
    try {
        const std::vector<std::filesystem::path> a_Shots = fn_a_ShotsBelow(stTree.root());
        if (a_Shots.empty()) return false;
        const tdstTgaPicture st = fn_stReadTga(a_Shots.back());
        return st.szError.empty() && !fn_bInRace(st) && fn_lNamedRows(st) == lRows;
    } catch (const std::filesystem::filesystem_error&) {
        return false;   // the game's folders changed under the look
    }
}

// The player's record for the track, written when the player's race ends
// (its finish or its time-out); the tree has none before.
bool fn_bRecordWritten(const FixtureTree& stTree)
{
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(stTree.root(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".rcd") return true;
    return false;
}

// A joiner comes back once its race is over, and some seconds more: the
// others' time-outs reach its list over the loopback meanwhile.
class RaceOverWatch : public SpellWord {
public:
    explicit RaceOverWatch(const FixtureTree& stJoiner)
        : SpellWord(stJoiner.root() / "back_from_spell", [&stJoiner] { return fn_bRecordWritten(stJoiner); },
                    std::chrono::seconds(10))
    {
    }
};

class ResultsWatch : public SpellWord {
public:
    ResultsWatch(const FixtureTree& stMaster, std::vector<const FixtureTree*> a_pJoiners, int32_t lRows)
        : SpellWord(stMaster.root() / "back_from_spell",
                    [a_pJoiners, lRows] {
                        for (const FixtureTree* p_st : a_pJoiners)
                            if (!fn_bHasResults(*p_st, lRows)) return false;
                        return true;
                    },
                    std::chrono::seconds(15))
    {
    }
};

std::string fn_szKeys(bool bHost)
{
    KeySchedule stKeys;
    for (int32_t lFrame : k_a_lGridShots) stKeys.Shot(lFrame, 3);
    stKeys.Shot(k_lResultsShot, k_lResultsShots);
    return stKeys.Text() + (bHost ? fn_szLeaveRaceAt(k_lHostLeaves) : std::string());
}

// Each game's keys and spell, which ends at its watch's word.
std::map<std::string, std::string> fn_mRaceEnv(const ResultsWatch& stMasterWatch)
{
    return {{"DASHMOOR_KEYS_AT_FRAME", fn_szKeys(true)},
            {"DASHMOOR_UNFOCUSED_AT_FRAME", stMasterWatch.AwayUntil(k_lAway, k_lMasterAwayMostMs)}};
}
std::map<std::string, std::string> fn_mRaceEnv(const RaceOverWatch& stJoinerWatch)
{
    return {{"DASHMOOR_KEYS_AT_FRAME", fn_szKeys(false)},
            {"DASHMOOR_UNFOCUSED_AT_FRAME", stJoinerWatch.AwayUntil(k_lAway, k_lJoinersAwayMostMs)}};
}

tdstGame fn_stCollect(const FixtureTree& stTree, tdstRunResult stResult, const std::string& szName)
{
    tdstGame st;
    st.stResult = std::move(stResult);
    const std::vector<std::filesystem::path> a_Shots = fn_a_ShotsBelow(stTree.root());
    for (const std::filesystem::path& path : a_Shots) st.a_stShots.push_back(fn_stReadTga(path));
    fn_vKeepShots(a_Shots, "network-" + szName);
    return st;
}

std::vector<tdstGame> fn_a_stRaceThree()
{
    FixtureTree a_stTrees[3];
    for (const FixtureTree& st : a_stTrees) {
        fn_vPrepareNetTree(st);
        fn_vRaceTrackOverLaps(st, "Hills", 1);
    }
    const ResultsWatch stWatch(a_stTrees[0], {&a_stTrees[1], &a_stTrees[2]}, 5);
    const RaceOverWatch stSecondWatch(a_stTrees[1]), stThirdWatch(a_stTrees[2]);
    auto fn_mEnv = [&](const auto& stGameWatch) {
        std::map<std::string, std::string> m = fn_mRaceEnv(stGameWatch);
        m["DASHMOOR_FAST_CLOCK"] = k_szThreeGamesClock;
        return m;
    };
    constexpr int iLimitMs = 1000000;
    // The joiners wait for the host to take them from the results back to the
    // lobby: a host that did not quit as it should ends their runs at once.
    std::atomic<bool> bHostGone{false};
    auto fnHostGone = [&bHostGone] { return bHostGone.load(); };
    auto stHost = std::async(std::launch::async, [&] {
        tdstRunResult st =
            fn_stRunNetGame(a_stTrees[0], fn_szHostScript(2, "Hosty"), "-name Hosty", "127.0.0.1", fn_mEnv(stWatch), iLimitMs);
        bHostGone = st.iExitCode != 0;
        return st;
    });
    auto stSecond = std::async(std::launch::async, [&] {
        return fn_stRunNetGame(a_stTrees[1], fn_szJoinerScript("", "Joiny"), "-name Joiny", "127.0.0.2", fn_mEnv(stSecondWatch), iLimitMs,
                               fnHostGone);
    });
    tdstRunResult stThird = fn_stRunNetGame(a_stTrees[2], fn_szJoinerScript("wait 150\n", "Third"), "-name Third", "127.0.0.3",
                                            fn_mEnv(stThirdWatch), iLimitMs, fnHostGone);
    std::vector<tdstGame> a_st;
    a_st.push_back(fn_stCollect(a_stTrees[0], stHost.get(), "host"));
    a_st.push_back(fn_stCollect(a_stTrees[1], stSecond.get(), "joiner"));
    a_st.push_back(fn_stCollect(a_stTrees[2], std::move(stThird), "third"));
    return a_st;
}

} // namespace

TEST(NetworkRaceEndToEnd, ThreeGamesRaceFromTheNetworkPagesToOneFinishingOrder)
{
    DM_REQUIRE_NET_NAMESPACE();
    const std::vector<tdstGame> a_stGames = fn_a_stRaceThree();
    const char* const a_szWho[3] = {"host", "joiner", "third"};
    int32_t lSeeingCars = 0;
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(a_szWho[i]);
        fn_vExpectQuitCleanly(a_stGames[i].stResult);
        ASSERT_GT(a_stGames[i].a_stShots.size(), size_t(k_lResultsShots)) << "the grid's captures and the results'";
        // The grid: the other players' and the opponents' cars ahead.
        lSeeingCars += fn_bSeesCars(a_stGames[i]);
        // The results: the title, and five rows, each with its driver.
        const tdstTgaPicture& stResults = a_stGames[i].a_stShots.back();
        fn_vReportRacerPage(stResults);
        EXPECT_EQ(fn_lNamedRows(stResults), 5) << "a row for each of the five racers";
    }
    EXPECT_GE(lSeeingCars, 2) << "the games behind the first grid place see the cars ahead";
    // One finishing order: the same rows, driver by driver, on every game.
    for (int32_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(a_szWho[i]);
        fn_vExpectTheSameList(a_stGames[0].a_stShots.back(), a_stGames[i].a_stShots.back(), 500);
    }
}

// Two games meet in the online service's lobby through our lobby server,
// from the network page's keys: Ann, first and so the master, chooses two
// computer opponents and, once Bob is in, both mark ready and race the
// server's game on the first track to the results, as above.
TEST(NetworkRaceEndToEnd, TwoGamesThroughTheLobbyServerRaceToOneFinishingOrder)
{
    DM_REQUIRE_NET_NAMESPACE();
    LobbyServerRun stServer("Hills 0 1 0 daylight");
    ASSERT_TRUE(stServer.Started());
    FixtureTree stAnnTree, stBobTree;
    ASSERT_TRUE(stServer.Prepare(stAnnTree, "Ann"));
    ASSERT_TRUE(stServer.Prepare(stBobTree, "Bob"));
    fn_vRaceTrackOverLaps(stAnnTree, "Hills", 1);
    fn_vRaceTrackOverLaps(stBobTree, "Hills", 1);
    // Once Bob's mark (100222) has come, Ann, the master by then, sets the
    // opponents (OPPONENTS, right twice) and marks READY; Bob marks his once
    // he is in.
    const std::string szReady = "key up\nkey enter\n" + k_szRaceThenQuit;
    const ResultsWatch stWatch(stAnnTree, {&stBobTree}, 4);
    const RaceOverWatch stBobWatch(stBobTree);
    tdstServiceRuns st = fn_stRunServiceGames(
        stServer, stAnnTree, k_szToServiceLobby + "await 100222\nkey down\nkey right\nkey right\nkey up\n" + szReady,
        stBobTree, k_szToServiceLobby + "await 100106\nawait 100106\nwait 30\n" + szReady, fn_mRaceEnv(stWatch),
        fn_mRaceEnv(stBobWatch), 1000000);
    const std::vector<tdstGame> a_stGames = {fn_stCollect(stAnnTree, std::move(st.stAnn), "ann"),
                                             fn_stCollect(stBobTree, std::move(st.stBob), "bob")};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "Bob" : "Ann");
        fn_vExpectQuitCleanly(a_stGames[i].stResult);
        ASSERT_GE(a_stGames[i].a_stShots.size(), 2u) << "the grid's capture and the results'";
        const tdstTgaPicture& stResults = a_stGames[i].a_stShots.back();
        fn_vReportRacerPage(stResults);
        EXPECT_EQ(fn_lNamedRows(stResults), 4) << "a row for each of the four racers";
    }
    fn_vExpectTheSameList(a_stGames[0].a_stShots.back(), a_stGames[1].a_stShots.back(), 400);
}
