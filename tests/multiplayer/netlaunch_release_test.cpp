// tests/multiplayer/netlaunch_release_test.cpp — staged games on UDP
// loopback in the private network namespace, each driven by a menu script:
// two started by an outside lobby ("-WONHOST", "-WONJOIN 127.0.0.1") meet in
// the lobby; three host and join by address from the network pages, mark
// ready, race together and come back to the menus, also when one of them is
// killed in the race; two meet in the online service's lobby through our
// lobby server, from the network page's keys, leave it for the race once
// both are ready, start the race together and come back from it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>

#include "net_release_run.h"
#include "netns.h"

TEST(ReleaseLobbyLaunch, AHostAndAJoinerStartedByAnOutsideLobbyMeetInTheLobby)
{
    DM_REQUIRE_NET_NAMESPACE();
    FixtureTree stHostTree, stJoinerTree;
    fn_vPrepareNetTree(stHostTree);
    fn_vPrepareNetTree(stJoinerTree);
    // The host page opens (100101), the session is created from it (100101
    // again); the host stays a while for the joiner. The joiner's 100101
    // comes only once it has joined the host's session. The host's stay is
    // counted in menu frames: beside the suite's other network games a
    // sanitised build draws them slowly, so the clock's limit is wide.
    constexpr int k_iLimitMs = 150000;
    auto stHost = std::async(std::launch::async, [&] {
        return fn_stRunNetGame(stHostTree, "await 100101\npost 100205\nawait 100101\nwait 900\npost 100002\nleave\n",
                        "-WONHOST -name Hosty", "127.0.0.1", {}, k_iLimitMs);
    });
    const tdstRunResult stJoiner = fn_stRunNetGame(stJoinerTree, "await 100101\npost 100002\nleave\n",
                                                   "-WONJOIN 127.0.0.1 -name Joiny", "127.0.0.2", {}, k_iLimitMs);
    const tdstRunResult stHosted = stHost.get();
    EXPECT_FALSE(stHosted.bTimedOut) << "the host never created its session\n" << stHosted.szStderr;
    EXPECT_EQ(stHosted.iExitCode, 0) << stHosted.szStderr;
    EXPECT_FALSE(stJoiner.bTimedOut) << "the joiner never reached the host's lobby\n" << stJoiner.szStderr;
    EXPECT_EQ(stJoiner.iExitCode, 0) << stJoiner.szStderr;
}

namespace {

struct tdstThreeMachines {
    tdstRunResult a_stResults[3];
};

// The host and two joiners, each with its keys and time limit, on the
// clock factor given; the third is killed once fnStopThird says so. Each
// types a name of its own: machines that all keep the default name clash,
// and a joiner whose name is taken is refused.
tdstThreeMachines fn_stRunThree(const std::string a_szKeys[3], const int a_iLimitMs[3],
                                std::function<bool(const FixtureTree&)> fnStopThird = {})
{
    FixtureTree a_stTrees[3];
    for (const FixtureTree& st : a_stTrees)
        fn_vPrepareNetTree(st);
    auto fn_mKeys = [&](int i) {
        return std::map<std::string, std::string>{{"DASHMOOR_KEYS_AT_FRAME", a_szKeys[i]},
                                                  {"DASHMOOR_FAST_CLOCK", k_szNetClockFactor}};
    };
    auto stHost = std::async(std::launch::async, [&] {
        return fn_stRunNetGame(a_stTrees[0], fn_szHostScript(0, "Hosty"), "-name Hosty", "127.0.0.1", fn_mKeys(0), a_iLimitMs[0]);
    });
    auto stSecond = std::async(std::launch::async, [&] {
        return fn_stRunNetGame(a_stTrees[1], fn_szJoinerScript("", "Joiny"), "-name Joiny", "127.0.0.2", fn_mKeys(1), a_iLimitMs[1]);
    });
    tdstThreeMachines st;
    std::function<bool()> fnStop;
    if (fnStopThird) fnStop = [&] { return fnStopThird(a_stTrees[2]); };
    st.a_stResults[2] = fn_stRunNetGame(a_stTrees[2], fn_szJoinerScript("wait 150\n", "Third"), "-name Third", "127.0.0.3", fn_mKeys(2),
                                 a_iLimitMs[2], fnStop);
    st.a_stResults[0] = stHost.get();
    st.a_stResults[1] = stSecond.get();
    return st;
}

} // namespace

// Every machine enters the race, waits at the grid for the others and
// starts with them, leaves the race from its pause menu, comes back to the
// menus and quits: none hangs at the grid or on the way back.
TEST(ReleaseNetworkPages, AHostAndTwoJoinersByAddressAreReadyAndStartTheRaceTogether)
{
    DM_REQUIRE_NET_NAMESPACE();
    const std::string a_szKeys[3] = {fn_szLeaveRaceAt(950), fn_szLeaveRaceAt(950), fn_szLeaveRaceAt(950)};
    // Only a hang runs into the limit: beside the suite's other network games
    // on a loaded machine, three sanitised games took four minutes.
    const int a_iLimits[3] = {600000, 600000, 600000};
    const tdstThreeMachines st = fn_stRunThree(a_szKeys, a_iLimits);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const tdstRunResult& r = st.a_stResults[i];
        EXPECT_FALSE(r.bTimedOut) << "never left the lobby for the race, or never came back from it\n" << r.szStderr;
        EXPECT_EQ(r.iExitCode, 0) << r.szStderr;
        EXPECT_EQ(r.szStderr.find("Fatal error"), std::string::npos) << r.szStderr;
    }
}

// The last joiner is killed in the race; the other two drop it from their
// race and session and still end their race and quit.
TEST(ReleaseNetworkPages, AJoinerKilledMidRaceIsDroppedByTheOthersWithoutAHang)
{
    DM_REQUIRE_NET_NAMESPACE();
    // The third captures its view a few hundred frames into the race (the
    // menus, the lobby and the start take some 650 to 950 of its frames)
    // and is killed as soon as the capture is there; the other two leave
    // their race some 900 frames later (once every other racer has left,
    // the third's own race would end and it would go back to the menus by
    // itself). All three count frames alike, so the order holds however
    // fast the machine draws them.
    const std::string a_szKeys[3] = {fn_szLeaveRaceAt(2200), fn_szLeaveRaceAt(2200), "1300 1D 57; 1303 -57 -1D; "};
    const int a_iLimits[3] = {600000, 600000, 600000};   // a hang's limit, as above
    const tdstThreeMachines st = fn_stRunThree(a_szKeys, a_iLimits, [](const FixtureTree& stTree) {
        std::error_code ec;   // the game's folders change under the look
        for (std::filesystem::recursive_directory_iterator it(stTree.root(), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind("DMSHOT", 0) == 0) return true;
        return false;
    });
    EXPECT_TRUE(st.a_stResults[2].bStopped) << "the third machine was to be killed in the race\n" << st.a_stResults[2].szStderr;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const tdstRunResult& r = st.a_stResults[i];
        EXPECT_FALSE(r.bTimedOut) << "hung after the third machine went\n" << r.szStderr;
        EXPECT_EQ(r.iExitCode, 0) << r.szStderr;
        EXPECT_EQ(r.szStderr.find("Fatal error"), std::string::npos) << r.szStderr;
    }
}

TEST(ReleaseOnlineService, TwoGamesMeetInTheServiceLobbyThroughTheLobbyServer)
{
    DM_REQUIRE_NET_NAMESPACE();
    LobbyServerRun stServer("Oval 0 1 0 daylight");
    ASSERT_TRUE(stServer.Started());
    FixtureTree stAnnTree, stBobTree;
    ASSERT_TRUE(stServer.Prepare(stAnnTree, "Ann"));
    ASSERT_TRUE(stServer.Prepare(stBobTree, "Bob"));

    // Ann comes first and is the master: her READY closes the session to
    // newcomers, so she marks it once Bob's mark (100222) has come; Bob
    // marks his once he is in (the player list refreshed after the wait for
    // the players). The master then starts the race and each leaves the
    // menus for it (100001) once the other's car choice has come. Both are
    // away from an early menu frame until the server has seen the start, so
    // their frames count from there: the menus' few, the race's load and,
    // after the start synchronisation (8 s of server time, no frame drawn),
    // the race. In it each leaves from its pause menu and, back in the
    // menus, quits: the script goes on only once the race is over. The
    // pause keys come again later, for a machine whose race started late.
    const std::string szRace = "key up\nkey enter\n" + k_szRaceThenQuit;
    std::string szLeave;
    for (int lFrame : {600, 750, 900})
        szLeave += fn_szLeaveRaceAt(lFrame);
    const SpellWord stStart(stAnnTree.root() / "race_started", fn_fnRaceStarted(stServer));
    // The menus' own limit (900 s of game clock) ends the spell at the latest.
    const std::map<std::string, std::string> mKeys{{"DASHMOOR_KEYS_AT_FRAME", szLeave},
                                                   {"DASHMOOR_UNFOCUSED_AT_FRAME", stStart.AwayUntil(50, 900000)}};
    const tdstServiceRuns st = fn_stRunServiceGames(stServer, stAnnTree, k_szToServiceLobby + "await 100222\n" + szRace,
                                                    stBobTree, k_szToServiceLobby + "await 100106\nawait 100106\nwait 30\n" + szRace,
                                                    mKeys, mKeys, 280000);
    // The race was started: a game whose menus ran out of time quits as
    // cleanly as one that raced.
    EXPECT_NE(stServer.Log().find("race start"), std::string::npos) << "the master never started the race";
    EXPECT_FALSE(st.stAnn.bTimedOut) << "Ann never left the service lobby for the race or never came back\n" << st.stAnn.szStderr;
    EXPECT_EQ(st.stAnn.iExitCode, 0) << st.stAnn.szStderr;
    EXPECT_FALSE(st.stBob.bTimedOut) << "Bob never left the service lobby for the race or never came back\n" << st.stBob.szStderr;
    EXPECT_EQ(st.stBob.iExitCode, 0) << st.stBob.szStderr;
    for (const tdstRunResult* p_st : {&st.stAnn, &st.stBob})
        EXPECT_EQ(p_st->szStderr.find("Fatal error"), std::string::npos) << p_st->szStderr;
    // A single race pays no prize: the server made no record for it.
    EXPECT_EQ(stServer.Lobby().mapRecords.count("Ann"), 0u);
    EXPECT_EQ(stServer.Lobby().mapRecords.count("Bob"), 0u);
}
