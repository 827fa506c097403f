// tests/multiplayer/net_release_run.h — staged games on UDP loopback, each
// driven by a menu script: the tree each plays from, one run, and the
// network page's keys from the game's first page to a race and out.
#pragma once
#include "fixture_tree.h"
#include "wave_windows.h"   // the game's form of a path

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

// TesselFalcon at the smallest resolution; the machine's own INI names the
// install folder.
inline void fn_vPrepareNetTree(const FixtureTree& stTree)
{
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    stTree.writeMachine("Quenby/Quenby.ini", "[DASHMOOR]\r\nDirectory=" + fn_szWindowsPath(stTree.root()) + "\r\n");
}

// The games of a network race keep one clock, the machine's, here run four
// times as fast in every game alike (DASHMOOR_FAST_CLOCK): the race, its
// time-outs and the finish countdown last a quarter of their real time,
// and the games agree on them as on the real clock. A run that sets the
// stepped clock races on that instead; one given a factor of its own (1:
// the real clock) on that.
inline const std::string k_szNetClockFactor = "4";

// Only the script's own quit ends a run in time: the menus' time limit is
// far beyond the run's. fnStopWhen, when given, kills the game once it
// says so (see tdstRunOptions).
inline tdstRunResult fn_stRunNetGame(const FixtureTree& stTree, const std::string& szScript, const std::string& szArgs,
                                     const std::string& szAddress, const std::map<std::string, std::string>& mExtra = {},
                                     int iLimitMs = 60000, std::function<bool()> fnStopWhen = {})
{
    tdstRunOptions st;
    st.fnStopWhen = std::move(fnStopWhen);
    st.mEnvSet = mExtra;
    st.a_szArgs = {szArgs};
    st.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
    st.mEnvSet.emplace("DASHMOOR_FAST_CLOCK", k_szNetClockFactor);
    st.mEnvSet["DASHMOOR_MENU_TIME_LIMIT"] = "900000";
    st.mEnvSet["DASHMOOR_MENU_SCRIPT"] = stTree.write("menu_script.txt", szScript).string();
    st.mEnvSet["DASHMOOR_NET_ADDRESS"] = szAddress;
    st.mEnvSet["DASHMOOR_NET_PEERS"] = "127.0.0.1,127.0.0.2,127.0.0.3";
    st.timeLimit = std::chrono::milliseconds(iLimitMs);
    return stTree.run("release", st);
}

// In the race, by presented frame: Escape opens the pause menu, Down goes to
// its second entry (the next race, staying in the session) and Enter takes
// it, which ends this machine's race. The menus and the lobby take some 650
// to 750 frames and the start synchronisation some 50 more, so from frame
// lFrame every machine is racing. Each key is held three frames: the
// window's thread takes it in while the game thread draws.
inline std::string fn_szLeaveRaceAt(int lFrame)
{
    std::string sz;
    for (auto [iAt, szKey] : {std::pair{0, "01"}, std::pair{9, "D0"}, std::pair{18, "1C"}})
        sz += std::to_string(lFrame + iAt) + " " + szKey + "; " + std::to_string(lFrame + iAt + 3) + " -" + szKey + "; ";
    return sz;
}

// Key presses on the pages: Escape to the main page, down to NETWORK. The
// host: LAN (TCP/IP here), HOST, CREATE SESSION, then lOpponents computer
// opponents (the page's OPPONENTS, right); it marks itself READY once both
// joiners' marks have come (100222 each), so every game enters the race
// after about as many frames of its own, however fast the others draw
// theirs. The race start's "leave the menus" (100001)
// comes only after every player's settings, opponents and car were
// acknowledged; the menus then leave for the race, and once back from it
// quit.
inline const std::string k_szToNetworkPage = "key down\nkey down\nkey down\nkey down\nkey enter\n";
// The same with the player's name typed on the main page's NAME first: the
// name the others see in the lobby and the race.
inline std::string fn_szToNetworkPage(const std::string& szName)
{
    if (szName.empty()) return k_szToNetworkPage;
    return "key enter\nwait 1\ntext " + szName + "\nkey enter\nwait 1\n" + k_szToNetworkPage;
}
// The menus leave by themselves at the game's call; the script goes on
// back from the race.
inline const std::string k_szRaceThenQuit = "await 100001\npost 100002\nleave\n";
inline std::string fn_szHostScript(int iOpponents = 0, const std::string& szName = "")
{
    std::string sz = "set lChosenTrack 0\n" + fn_szToNetworkPage(szName) +
                     "key enter\nawait 100100\nkey down\nkey enter\nawait 100101\n"
                     "key down\nkey enter\nawait 100101\n";
    if (iOpponents > 0) {
        sz += "key down\nkey down\nkey down\nkey down\nkey down\n";
        for (int i = 0; i < iOpponents; ++i) sz += "key right\n";
        sz += "key up\nkey up\nkey up\nkey up\nkey up\n";
    }
    return sz + "await 100222\nawait 100222\nkey down\nkey down\nkey down\nkey enter\n" + k_szRaceThenQuit;
}
// A joiner: LAN, FIND BY ADDRESS (the typed address), JOIN, READY. The
// second joiner comes a moment later: two joins at the same instant are not
// what these runs are about.
inline std::string fn_szJoinerScript(const char* szPause, const std::string& szName = "")
{
    return "set szHostAddress 127.0.0.1\n" + fn_szToNetworkPage(szName) + "key enter\nawait 100100\n" + szPause +
           "key down\nkey down\nkey down\nkey enter\nawait 100101\nkey down\nkey enter\nawait 100101\n"
           "wait 60\nkey down\nkey enter\n" + k_szRaceThenQuit;
}

#include "lobby.h"
#include "lodestar_folder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <unistd.h>

// Our lobby server on loopback with one game for two players, for the
// length of a test. Its log goes to a file the test reads while it runs
// (what the games did is read there); at the end it is copied to standard
// output.
class LobbyServerRun {
public:
    explicit LobbyServerRun(const char* szDescription)
    {
        static std::atomic<int> s_iRuns{0};
        m_LogPath = std::filesystem::temp_directory_path() /
                    ("dmlobby_" + std::to_string(getpid()) + "_" + std::to_string(s_iRuns++) + ".log");
        m_stLobby.p_stLog = std::fopen(m_LogPath.c_str(), "w");
        if (!m_stLobby.p_stLog) m_stLobby.p_stLog = stdout;
        tdstLobbyConfig st;
        st.uwPort = 0;
        st.ucExpectedPlayers = 2;
        st.szDescription = szDescription;
        m_bStarted = Lobby_Start(&m_stLobby, st);
        if (m_bStarted) m_stThread = std::thread([this] { Lobby_Run(&m_stLobby); });
    }
    ~LobbyServerRun()
    {
        Stop();
        if (m_bStarted) Lobby_Close(&m_stLobby);
        if (m_stLobby.p_stLog == stdout) return;
        std::fclose(m_stLobby.p_stLog);
        std::fputs(Log().c_str(), stdout);
        std::error_code ec;
        std::filesystem::remove(m_LogPath, ec);
    }
    // The log so far (each line is flushed as it is written).
    std::string Log() const
    {
        std::ifstream stIn(m_LogPath);
        return std::string(std::istreambuf_iterator<char>(stIn), std::istreambuf_iterator<char>());
    }
    LobbyServerRun(const LobbyServerRun&) = delete;
    LobbyServerRun& operator=(const LobbyServerRun&) = delete;
    bool Started() const { return m_bStarted; }
    void Stop()
    {
        if (!m_stThread.joinable()) return;
        m_stLobby.bStop = true;
        m_stThread.join();
    }
    tdstLobby& Lobby() { return m_stLobby; }
    // A game's tree set to reach it: the client library's INI with the
    // player's name, and the library's folder in the tree's own registry.
    bool Prepare(const FixtureTree& stTree, const char* szName)
    {
        fn_vPrepareNetTree(stTree);
        stTree.write("lodestar/KQGame.ini", "[SERVER]\nAddress=127.0.0.1\nPort=" + std::to_string(m_stLobby.uwPort) +
                                                "\n[PLAYER]\nName=" + szName + "\n");
        const char* szOldMachine = std::getenv("DASHMOOR_WINDOWS_DIR");
        const std::string szOld = szOldMachine ? szOldMachine : "";
        setenv("DASHMOOR_WINDOWS_DIR", stTree.machineDir().c_str(), 1);
        const bool bSet = fn_bSetLodestarFolder(fn_szWindowsPath(stTree.root() / "lodestar") + "\\");
        if (szOldMachine)
            setenv("DASHMOOR_WINDOWS_DIR", szOld.c_str(), 1);
        else
            unsetenv("DASHMOOR_WINDOWS_DIR");
        return bSet;
    }

private:
    std::filesystem::path m_LogPath;
    tdstLobby m_stLobby;
    std::thread m_stThread;
    bool m_bStarted = false;
};

// A test's word to a game away (DASHMOOR_UNFOCUSED_AT_FRAME's file): the
// file is written once fnReady holds (looked at every 100 ms on a thread of
// its own) and a settle after it has passed.
class SpellWord {
public:
    SpellWord(std::filesystem::path File, std::function<bool()> fnReady,
              std::chrono::milliseconds settle = std::chrono::milliseconds(0))
        : m_File(std::move(File)), m_fnReady(std::move(fnReady)), m_settle(settle), m_stThread([this] { Watch(); })
    {
    }
    ~SpellWord()
    {
        m_bStop = true;
        m_stThread.join();
    }
    SpellWord(const SpellWord&) = delete;
    SpellWord& operator=(const SpellWord&) = delete;
    // The spell's entry: away from lFrame until the word, or at most ulMostMs
    // of the game's clock.
    std::string AwayUntil(int32_t lFrame, uint32_t ulMostMs) const
    {
        return std::to_string(lFrame) + " " + std::to_string(ulMostMs) + " " + m_File.string();
    }

private:
    void Watch()
    {
        constexpr auto k_look = std::chrono::milliseconds(100);
        while (!m_bStop && !m_fnReady()) std::this_thread::sleep_for(k_look);
        for (auto waited = std::chrono::milliseconds(0); !m_bStop && waited < m_settle; waited += k_look)
            std::this_thread::sleep_for(k_look);
        if (!m_bStop) std::ofstream(m_File).put('\n');
    }

    std::filesystem::path m_File;
    std::function<bool()> m_fnReady;
    std::chrono::milliseconds m_settle;
    std::atomic<bool> m_bStop{false};
    std::thread m_stThread;
};

// The games' word that the master has started the race: the server's log
// shows the start. A game away from an early frame until then runs its
// menus and its lobby without presenting a frame (the script goes on), so
// its frames count from the start on, however long the lobby took in real
// time and however fast the frames are drawn: keys by frame then fall in
// the race. The start's countdown and synchronisation that follow present
// none either.
inline std::function<bool()> fn_fnRaceStarted(const LobbyServerRun& stServer)
{
    return [&stServer] { return stServer.Log().find("race start") != std::string::npos; };
}

// Keys to the network page, then down to ONLINE SERVICE: it connects to the
// server's game and enters the service lobby (100124).
inline const std::string k_szToServiceLobby = "key down\nkey down\nkey down\nkey down\nkey enter\n"
                                              "key down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey enter\n"
                                              "await 100124\n";

// Ann, first in and so the master, and Bob, once Ann is registered: each
// with its script and environment, on the machine's clock run fast alike in
// both (fn_stRunNetGame): the two keep one time, and the server's, the
// machine's own, runs at a steady ratio to it. Not on the
// stepped clock: a game's clock there moves by its frames and leaps while
// it waits, so the two games and the server each keep a time of their own,
// and a limit counted on one (the menus' time limit ends a game quietly)
// runs out while the others are still on their way.
struct tdstServiceRuns {
    tdstRunResult stAnn, stBob;
};
inline tdstServiceRuns fn_stRunServiceGames(LobbyServerRun& stServer, const FixtureTree& stAnnTree,
                                            const std::string& szAnnScript, const FixtureTree& stBobTree,
                                            const std::string& szBobScript,
                                            const std::map<std::string, std::string>& mAnnEnv,
                                            const std::map<std::string, std::string>& mBobEnv, int iLimitMs)
{
    auto stAnn = std::async(std::launch::async, [&] {
        return fn_stRunNetGame(stAnnTree, szAnnScript, "", "127.0.0.1", mAnnEnv, iLimitMs);
    });
    for (int i = 0; i < 3000 && stServer.Lobby().iRegistered < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tdstServiceRuns st;
    st.stBob = fn_stRunNetGame(stBobTree, szBobScript, "", "127.0.0.2", mBobEnv, iLimitMs);
    st.stAnn = stAnn.get();
    stServer.Stop();
    return st;
}
