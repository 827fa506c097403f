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

#include "fixture_tree.h"
#include "netns.h"

namespace {

std::string fn_szWindowsPath(const std::filesystem::path& path)
{
    std::string sz = path.string();
    for (char& c : sz)
        if (c == '/')
            c = '\\';
    return sz;
}

void fn_vPrepare(const FixtureTree& stTree)
{
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    stTree.writeMachine("Quenby/Quenby.ini", "[DASHMOOR]\r\nDirectory=" + fn_szWindowsPath(stTree.root()) + "\r\n");
}

// Only the script's own quit ends a run in time: the menus' time limit is
// far beyond the run's.
tdstRunResult fn_stRun(const FixtureTree& stTree, const std::string& szScript, const std::string& szArgs,
                       const std::string& szAddress, const std::map<std::string, std::string>& mExtra = {},
                       int iLimitMs = 60000)
{
    tdstRunOptions st;
    st.mEnvSet = mExtra;
    st.a_szArgs = {szArgs};
    st.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
    st.mEnvSet["DASHMOOR_MENU_TIME_LIMIT"] = "600000";
    st.mEnvSet["DASHMOOR_MENU_SCRIPT"] = stTree.write("menu_script.txt", szScript).string();
    st.mEnvSet["DASHMOOR_NET_ADDRESS"] = szAddress;
    st.mEnvSet["DASHMOOR_NET_PEERS"] = "127.0.0.1,127.0.0.2,127.0.0.3";
    st.timeLimit = std::chrono::milliseconds(iLimitMs);
    return stTree.run("release", st);
}

} // namespace

TEST(ReleaseLobbyLaunch, AHostAndAJoinerStartedByAnOutsideLobbyMeetInTheLobby)
{
    DM_REQUIRE_NET_NAMESPACE();
    FixtureTree stHostTree, stJoinerTree;
    fn_vPrepare(stHostTree);
    fn_vPrepare(stJoinerTree);
    // The host page opens (100101), the session is created from it (100101
    // again); the host stays a while for the joiner. The joiner's 100101
    // comes only once it has joined the host's session.
    auto stHost = std::async(std::launch::async, [&] {
        return fn_stRun(stHostTree, "await 100101\npost 100205\nawait 100101\nwait 900\npost 100002\nleave\n",
                        "-WONHOST -name Hosty", "127.0.0.1");
    });
    const tdstRunResult stJoiner =
        fn_stRun(stJoinerTree, "await 100101\npost 100002\nleave\n", "-WONJOIN 127.0.0.1 -name Joiny", "127.0.0.2");
    const tdstRunResult stHosted = stHost.get();
    EXPECT_FALSE(stHosted.bTimedOut) << "the host never created its session\n" << stHosted.szStderr;
    EXPECT_EQ(stHosted.iExitCode, 0) << stHosted.szStderr;
    EXPECT_FALSE(stJoiner.bTimedOut) << "the joiner never reached the host's lobby\n" << stJoiner.szStderr;
    EXPECT_EQ(stJoiner.iExitCode, 0) << stJoiner.szStderr;
}

namespace {

// The three machines of a network race started from the network pages.
// Key presses on the pages: Escape to the main page, down to NETWORK. The
// host: LAN (TCP/IP here), HOST, CREATE SESSION; it marks itself READY once
// the others had time to join. The race start's "leave the menus" (100001)
// comes only after every player's settings, opponents and car were
// acknowledged; the menus then leave for the race, and once back from it
// quit.
const std::string k_szToNetwork = "key escape\nkey down\nkey down\nkey down\nkey down\nkey enter\n";
const std::string k_szRaceThenQuit = "await 100001\npost 100001\nleave\npost 100002\nleave\n";
const std::string k_szHost = "set lChosenTrack 0\n" + k_szToNetwork +
                             "key enter\nawait 100100\nkey down\nkey enter\nawait 100101\n"
                             "key down\nkey enter\nawait 100101\nwait 700\n"
                             "key down\nkey down\nkey down\nkey enter\n" + k_szRaceThenQuit;
// A joiner: LAN, FIND BY ADDRESS (the typed address), JOIN, READY. The
// second joiner comes a moment later: two joins at the same instant are not
// what these runs are about.
std::string fn_szJoiner(const char* szPause)
{
    return "set szHostAddress 127.0.0.1\n" + k_szToNetwork + "key enter\nawait 100100\n" + szPause +
           "key down\nkey down\nkey down\nkey enter\nawait 100101\nkey down\nkey enter\nawait 100101\n"
           "wait 60\nkey down\nkey enter\n" + k_szRaceThenQuit;
}

// In the race, by presented frame: Escape opens the pause menu, Down goes to
// its second entry (the next race, staying in the session) and Enter takes
// it, which ends this machine's race. The menus and the lobby take some 650
// to 750 frames and the start synchronisation some 50 more, so from frame
// lFrame every machine is racing. Each key is held three frames: the
// window's thread takes it in while the game thread draws.
std::string fn_szLeaveRaceAt(int lFrame)
{
    std::string sz;
    for (auto [iAt, szKey] : {std::pair{0, "01"}, std::pair{9, "D0"}, std::pair{18, "1C"}})
        sz += std::to_string(lFrame + iAt) + " " + szKey + "; " + std::to_string(lFrame + iAt + 3) + " -" + szKey + "; ";
    return sz;
}

struct tdstThreeMachines {
    tdstRunResult a_stResults[3];
};

// The host and two joiners, each with its keys and time limit.
tdstThreeMachines fn_stRunThree(const std::string a_szKeys[3], const int a_iLimitMs[3])
{
    FixtureTree a_stTrees[3];
    for (const FixtureTree& st : a_stTrees)
        fn_vPrepare(st);
    auto fn_mKeys = [&](int i) { return std::map<std::string, std::string>{{"DASHMOOR_KEYS_AT_FRAME", a_szKeys[i]}}; };
    auto stHost = std::async(std::launch::async, [&] {
        return fn_stRun(a_stTrees[0], k_szHost, "-name Hosty", "127.0.0.1", fn_mKeys(0), a_iLimitMs[0]);
    });
    auto stSecond = std::async(std::launch::async, [&] {
        return fn_stRun(a_stTrees[1], fn_szJoiner(""), "-name Joiny", "127.0.0.2", fn_mKeys(1), a_iLimitMs[1]);
    });
    tdstThreeMachines st;
    st.a_stResults[2] = fn_stRun(a_stTrees[2], fn_szJoiner("wait 150\n"), "-name Third", "127.0.0.3", fn_mKeys(2),
                                 a_iLimitMs[2]);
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
    const int a_iLimits[3] = {120000, 120000, 120000};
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
    // Killed after some 40 s: racing on this machine and in CI, and before
    // the other two leave (once every other racer has left, the third's own
    // race would end and it would go back to the menus by itself). On a
    // machine so loaded that the kill comes before the start, the host's
    // start exchange gives the silent joiner up after 45 s, so the others
    // are given room for that as well.
    const std::string a_szKeys[3] = {fn_szLeaveRaceAt(1800), fn_szLeaveRaceAt(1800), ""};
    const int a_iLimits[3] = {280000, 280000, 40000};
    const tdstThreeMachines st = fn_stRunThree(a_szKeys, a_iLimits);
    EXPECT_TRUE(st.a_stResults[2].bTimedOut) << "the third machine was to be killed in the race";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const tdstRunResult& r = st.a_stResults[i];
        EXPECT_FALSE(r.bTimedOut) << "hung after the third machine went\n" << r.szStderr;
        EXPECT_EQ(r.iExitCode, 0) << r.szStderr;
        EXPECT_EQ(r.szStderr.find("Fatal error"), std::string::npos) << r.szStderr;
    }
}

#include "lobby.h"
#include "win32_file.h"

#include <cstdlib>
#include <fstream>
#include <thread>

TEST(ReleaseOnlineService, TwoGamesMeetInTheServiceLobbyThroughTheLobbyServer)
{
    DM_REQUIRE_NET_NAMESPACE();
    tdstLobby stLobby;
    tdstLobbyConfig stConfig;
    stConfig.uwPort = 0;
    stConfig.ucExpectedPlayers = 2;
    stConfig.szDescription = "Oval 0 1 0 daylight";
    ASSERT_TRUE(Lobby_Start(&stLobby, stConfig));
    std::thread stServer([&] { Lobby_Run(&stLobby); });

    FixtureTree stAnnTree, stBobTree;
    const char* szOldMachine = std::getenv("DASHMOOR_WINDOWS_DIR");
    const std::string szOld = szOldMachine ? szOldMachine : "";
    for (auto [p_stTree, szName] : {std::pair{&stAnnTree, "Ann"}, std::pair{&stBobTree, "Bob"}}) {
        fn_vPrepare(*p_stTree);
        p_stTree->write("lodestar/KQGame.ini", "[SERVER]\nAddress=127.0.0.1\nPort=" + std::to_string(stLobby.uwPort) +
                                                   "\n[PLAYER]\nName=" + szName + "\n");
        // The client library's folder, in the tree's own registry.
        setenv("DASHMOOR_WINDOWS_DIR", p_stTree->machineDir().c_str(), 1);
        const std::string szFolder = fn_szWindowsPath(p_stTree->root() / "lodestar") + "\\";
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Lodestar Client", 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(hKey, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(szFolder.c_str()),
                       DWORD(szFolder.size() + 1));
        RegCloseKey(hKey);
    }
    if (szOldMachine)
        setenv("DASHMOOR_WINDOWS_DIR", szOld.c_str(), 1);
    else
        unsetenv("DASHMOOR_WINDOWS_DIR");

    // Keys: to the network page, down to ONLINE SERVICE: it connects to the
    // server's game and enters the service lobby (100124). Ann comes first
    // and is the master: her READY closes the session to newcomers, so she
    // marks it once Bob's mark (100222) has come; Bob marks his once he is
    // in (the player list refreshed after the wait for the players). The
    // master then starts the race and each leaves the menus for it (100001)
    // once the other's car choice has come. In the race, after the start
    // synchronisation (8 s of server time), each leaves from its pause menu
    // and, back in the menus, quits: the script goes on only once the race
    // is over. The pause keys come again later, for a machine whose race
    // started late.
    const std::string szToService = "key escape\nkey down\nkey down\nkey down\nkey down\nkey enter\n"
                                    "key down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey enter\n"
                                    "await 100124\n";
    const std::string szRace = "key up\nkey enter\n" + k_szRaceThenQuit;
    // On the stepped clock, as the race runs: the game time moves only while
    // the game waits, so the countdown's pumping must wait too.
    setenv("DASHMOOR_FRAME_CLOCK", "10", 1);
    std::string szLeave;
    for (int lFrame : {1000, 1150, 1300})
        szLeave += fn_szLeaveRaceAt(lFrame);
    const std::map<std::string, std::string> mKeys{{"DASHMOOR_KEYS_AT_FRAME", szLeave}};
    auto stAnn = std::async(std::launch::async, [&] {
        return fn_stRun(stAnnTree, szToService + "await 100222\n" + szRace, "", "127.0.0.1", mKeys, 280000);
    });
    for (int i = 0; i < 3000 && stLobby.iRegistered < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const tdstRunResult stBob = fn_stRun(stBobTree, szToService + "await 100106\nawait 100106\nwait 30\n" + szRace, "",
                                         "127.0.0.2", mKeys, 280000);
    const tdstRunResult stAnnResult = stAnn.get();
    unsetenv("DASHMOOR_FRAME_CLOCK");
    stLobby.bStop = true;
    stServer.join();
    EXPECT_FALSE(stAnnResult.bTimedOut) << "Ann never left the service lobby for the race or never came back\n" << stAnnResult.szStderr;
    EXPECT_EQ(stAnnResult.iExitCode, 0) << stAnnResult.szStderr;
    EXPECT_FALSE(stBob.bTimedOut) << "Bob never left the service lobby for the race or never came back\n" << stBob.szStderr;
    EXPECT_EQ(stBob.iExitCode, 0) << stBob.szStderr;
    for (const tdstRunResult* p_st : {&stAnnResult, &stBob})
        EXPECT_EQ(p_st->szStderr.find("Fatal error"), std::string::npos) << p_st->szStderr;
    // The server kept a record for each player it served.
    EXPECT_EQ(stLobby.mapRecords.count("Ann"), 1u);
    EXPECT_EQ(stLobby.mapRecords.count("Bob"), 1u);
    Lobby_Close(&stLobby);
}

