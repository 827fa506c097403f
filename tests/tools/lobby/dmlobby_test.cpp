// tests/tools/lobby/dmlobby_test.cpp — the staged dmlobby program as an
// operator runs it: its help and version, a bad config refused with one
// message and exit 2, and a run that logs its start and, on SIGTERM or
// SIGINT, its end; a log reader that goes away and a log rotated under
// SIGHUP. In the private network namespace, so its port is free.
#include "fixture_tree.h"
#include "netns.h"
#include "run_program.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::filesystem::path fn_Program()
{
    return fn_GetStagedGameDir() / "dmlobby";
}

// Run with a config folder of the test's own, so the user's is never read.
tdstRunResult fn_stRun(const std::vector<std::string>& a_szArgs, const std::filesystem::path& dir = {},
                       const std::string& szConfigHome = "/nonexistent")
{
    tdstRunOptions st;
    st.a_szArgs = a_szArgs;
    st.workingDir = dir;
    st.mEnvSet["XDG_CONFIG_HOME"] = szConfigHome;
    st.timeLimit = std::chrono::milliseconds(10000);
    return fn_stRunProgram(fn_Program(), st);
}

} // namespace

TEST(LobbyProgram, HelpAndVersionAnswerWithoutServing)
{
    const tdstRunResult stHelp = fn_stRun({"--help"});
    EXPECT_FALSE(stHelp.bTimedOut);
    EXPECT_EQ(stHelp.iExitCode, 0);
    EXPECT_EQ(stHelp.szStdout.rfind("Usage: dmlobby [--config FILE]\n", 0), 0u) << stHelp.szStdout;
    for (const char* szKey : {"Address=", "Port=", "MaxPerAddress=", "Log=", "State=", "Description=", "Players="})
        EXPECT_NE(stHelp.szStdout.find(szKey), std::string::npos) << szKey;
    const tdstRunResult stVersion = fn_stRun({"--version"});
    EXPECT_EQ(stVersion.iExitCode, 0);
    EXPECT_EQ(stVersion.szStdout, "dmlobby 1.2\n");
    const tdstRunResult stWrong = fn_stRun({"--port", "4711"});
    EXPECT_EQ(stWrong.iExitCode, 2);
    EXPECT_EQ(stWrong.szStderr.rfind("dmlobby: unexpected argument --port\nUsage:", 0), 0u) << stWrong.szStderr;
}

// A bad file, a missing one named on the command line, a bad one in the
// user's config folder, and a state file that is not one: one line on standard
// error, exit 2, nothing served, the state file kept. A file in the current
// folder is never taken for the config.
TEST(LobbyProgram, ABadConfigIsOneMessageAndExitTwo)
{
    TempDir stDir("dmlobby-program");
    stDir.write("bad.ini", "[LOBBY]\nPort=99999\n[GAME]\nDescription=Harbour 0 1 0 daylight\n");
    stDir.write("dmlobby.conf", "[LOBBY]\nPrt=4711\n");
    stDir.write("home/dashmoor/dmlobby.conf", "[LOBBY]\nPrt=4711\n");
    stDir.write("damaged.ini", "[LOBBY]\nState=damaged.state\n");
    stDir.write("damaged.state", "[LOBBY]\n");
    struct tdstCase {
        std::vector<std::string> a_szArgs;
        std::string szConfigHome;
        std::string szMessage;
    } const a_stCases[] = {
        {{"--config", "bad.ini"}, "/nonexistent",
         "dmlobby: bad.ini: Port=99999 is not a port (1 to 65535); Description=Harbour 0 1 0 daylight: the data set has no "
         "track Harbour (its tracks: Hills, Oval)\n"},
        {{"--config=missing.ini"}, "/nonexistent", "dmlobby: missing.ini: cannot be read\n"},
        {{}, (stDir / "home").string(),
         "dmlobby: " + (stDir / "home/dashmoor/dmlobby.conf").string() + ": unknown key Prt in [LOBBY]\n"},
        {{"--config", "damaged.ini"}, "/nonexistent",
         "dmlobby: " + (stDir / "damaged.state").string() + ": damaged at line 1: not a dmlobby records file; not served, the file is kept as it is\n"},
    };
    for (const tdstCase& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szMessage);
        const tdstRunResult st = fn_stRun(stCase.a_szArgs, stDir.path(), stCase.szConfigHome);
        EXPECT_FALSE(st.bTimedOut);
        EXPECT_EQ(st.iExitCode, 2);
        EXPECT_EQ(st.szStderr, stCase.szMessage);
        EXPECT_EQ(st.szStdout, "");
    }
    EXPECT_EQ(fn_szReadWholeFile(stDir / "damaged.state"), "[LOBBY]\n");
}

// Started without a config it serves the defaults on loopback; a game's
// hello is answered; the signal ends it with a last line and exit 0.
TEST(LobbyProgram, ServesUntilASignalAndLogsItsStartAndEnd)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir stDir("dmlobby-program");
    for (const char* szSignal : {"TERM", "INT"}) {
        SCOPED_TRACE(szSignal);
        // The shell answers a hello on the server's port, then signals it.
        const std::string szScript = std::string("\"$1\" > lobby.log & server=$!\n") +
                                     "for i in $(seq 100); do grep -q listening lobby.log 2>/dev/null && break; sleep 0.1; done\n"
                                     "exec 3<>/dev/tcp/127.0.0.1/4711\n"
                                     "printf '\\001\\000\\000\\000\\001' >&3\n"
                                     "head -c 25 <&3 | od -An -tu1\n"
                                     "exec 3>&-\n"
                                     "for i in $(seq 100); do grep -q closed lobby.log && break; sleep 0.1; done\n"
                                     "kill -" + szSignal + " $server\n"
                                     "wait $server; echo exit $?\n"
                                     "cat lobby.log\n";
        tdstRunOptions st;
        st.a_szArgs = {"-c", szScript, "run", fn_Program().string()};
        st.workingDir = stDir.path();
        st.mEnvSet["XDG_CONFIG_HOME"] = "/nonexistent";
        st.timeLimit = std::chrono::milliseconds(20000);
        const tdstRunResult r = fn_stRunProgram("/bin/bash", st);
        ASSERT_FALSE(r.bTimedOut) << r.szStdout << r.szStderr;
        // The game: the frame's length (its type, the players and the
        // description), its type, 2 players, "Oval...".
        EXPECT_NE(r.szStdout.find("21   0   0   0 101   2  79 118  97 108  32"), std::string::npos) << r.szStdout;
        EXPECT_NE(r.szStdout.find("exit 0\n"), std::string::npos) << r.szStdout;
        for (const char* szLine : {" dmlobby: no config in /nonexistent/dashmoor/dmlobby.conf and ",
                                   "dmlobby.conf: serving the defaults, the records in memory only\n",
                                   " dmlobby: listening on 127.0.0.1:4711, serving \"Oval 0 1 0 daylight\" for 2 players\n",
                                   " dmlobby: connection 1 from 127.0.0.1:", " closed: hung up\n"})
            EXPECT_NE(r.szStdout.find(szLine), std::string::npos) << szLine << r.szStdout;
        EXPECT_NE(r.szStdout.find(std::string(" dmlobby: stopped by SIG") + szSignal +
                                  " with 0 players in the game and 0 connections: all closed\n"),
                  std::string::npos)
            << r.szStdout;
        EXPECT_EQ(r.szStderr, "");
    }
}

namespace {

// A shell script run beside the staged program ("$1"), in the test's folder.
tdstRunResult fn_stRunScript(const TempDir& stDir, const std::string& szScript)
{
    tdstRunOptions st;
    st.a_szArgs = {"-c", szScript, "run", fn_Program().string()};
    st.workingDir = stDir.path();
    st.mEnvSet["XDG_CONFIG_HOME"] = "/nonexistent";
    st.timeLimit = std::chrono::milliseconds(30000);
    return fn_stRunProgram("/bin/bash", st);
}

// The shell's wait for a line in a file, ten seconds at most.
std::string fn_szAwait(const std::string& szWhat, const std::string& szFile)
{
    return "for i in $(seq 100); do grep -q '" + szWhat + "' " + szFile + " 2>/dev/null && break; sleep 0.1; done\n";
}

// A game's hello over the shell's own TCP, answered with the game.
const std::string k_szHello = "for i in $(seq 100); do exec 3<>/dev/tcp/127.0.0.1/4711 && break; sleep 0.1; done 2>/dev/null\n"
                              "printf '\\001\\000\\000\\000\\001' >&3\n"
                              "head -c 25 <&3 | od -An -tu1\n"
                              "exec 3>&-\n";

} // namespace

// What reads the log goes away after the first line (as `dmlobby | head -1`
// does): the server lives on, still answers, and a signal still ends it
// with exit 0.
TEST(LobbyProgram, AClosedLogReaderDoesNotEndTheServer)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir stDir("dmlobby-program");
    const tdstRunResult r = fn_stRunScript(stDir, "mkfifo log\n"
                                                  "\"$1\" > log & server=$!\n"
                                                  "head -1 < log > first.txt\n" +
                                                      k_szHello + k_szHello +
                                                      "kill -0 $server && echo alive\n"
                                                      "kill -TERM $server\n"
                                                      "wait $server; echo exit $?\n"
                                                      "cat first.txt\n");
    ASSERT_FALSE(r.bTimedOut) << r.szStdout << r.szStderr;
    size_t ulAnswers = 0;
    for (size_t ul = r.szStdout.find("21   0   0   0 101   2"); ul != std::string::npos; ul = r.szStdout.find("21   0   0   0 101   2", ul + 1))
        ++ulAnswers;
    EXPECT_EQ(ulAnswers, 2u) << "both hellos answered after the reader left\n" << r.szStdout;
    EXPECT_NE(r.szStdout.find("alive\nexit 0\n"), std::string::npos) << r.szStdout;
    EXPECT_NE(r.szStdout.find(" dmlobby: no config in "), std::string::npos) << r.szStdout;
}

// The config names a log file; it is moved away and SIGHUP makes the server
// write to a new one under the name, saying so; SIGTERM with a player in the
// game ends it with a line naming the player dropped.
TEST(LobbyProgram, SIGHUPReopensTheLogAndSIGTERMNamesThePlayersDropped)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir stDir("dmlobby-program");
    stDir.write("dmlobby.conf", "[LOBBY]\nLog=lobby.log\n");
    const tdstRunResult r = fn_stRunScript(stDir, "\"$1\" --config dmlobby.conf > stdout.txt & server=$!\n" +
                                                      fn_szAwait("listening", "lobby.log") +
                                                      "mv lobby.log lobby.log.1\n"
                                                      "kill -HUP $server\n" +
                                                      fn_szAwait("SIGHUP", "lobby.log") +
                                                      "exec 3<>/dev/tcp/127.0.0.1/4711\n"
                                                      "printf '\\004\\000\\000\\000\\002Ann' >&3\n" +
                                                      fn_szAwait("joined", "lobby.log") +
                                                      "kill -TERM $server\n"
                                                      "wait $server; echo exit $?\n"
                                                      "echo '-- old'; cat lobby.log.1; echo '-- new'; cat lobby.log; echo '-- stdout'; cat stdout.txt\n");
    ASSERT_FALSE(r.bTimedOut) << r.szStdout << r.szStderr;
    EXPECT_NE(r.szStdout.find("exit 0\n"), std::string::npos) << r.szStdout;
    const size_t ulNew = r.szStdout.find("-- new\n"), ulOut = r.szStdout.find("-- stdout\n");
    ASSERT_NE(ulNew, std::string::npos);
    ASSERT_NE(ulOut, std::string::npos);
    const std::string szOld = r.szStdout.substr(0, ulNew), szNew = r.szStdout.substr(ulNew, ulOut - ulNew);
    EXPECT_NE(szOld.find(" dmlobby: listening on 127.0.0.1:4711"), std::string::npos) << szOld;
    EXPECT_EQ(szOld.find("joined"), std::string::npos) << szOld;
    EXPECT_NE(szNew.find(" dmlobby: SIGHUP: the log " + (stDir / "lobby.log").string() + " reopened\n"), std::string::npos) << szNew;
    EXPECT_NE(szNew.find(" dmlobby: player 1 \"Ann\" joined the game (connection 1), 1 in it\n"), std::string::npos) << szNew;
    EXPECT_NE(szNew.find(" dmlobby: stopped by SIGTERM with 1 players in the game (1 \"Ann\") and 1 connections: all closed\n"),
              std::string::npos)
        << szNew;
    EXPECT_EQ(r.szStdout.substr(ulOut), "-- stdout\n") << "everything went to the log file";
}

// A race counts while the state file's folder is gone: the records cannot
// be written, the stop says so in the line before its last and exits 3.
TEST(LobbyProgram, AStopThatCannotWriteTheRecordsSaysSoAndExitsThree)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir stDir("dmlobby-program");
    stDir.write("dmlobby.conf", "[LOBBY]\nLog=lobby.log\nState=state/dmlobby.state\n");
    std::filesystem::create_directories(stDir / "state");
    // Ann joins, starts a race and, the folder gone, sends her result: first
    // place, a bonus of 1000 and its prize.
    const tdstRunResult r = fn_stRunScript(stDir, "\"$1\" --config dmlobby.conf & server=$!\n" +
                                                      fn_szAwait("listening", "lobby.log") +
                                                      "exec 3<>/dev/tcp/127.0.0.1/4711\n"
                                                      "printf '\\004\\000\\000\\000\\002Ann' >&3\n" +
                                                      fn_szAwait("joined", "lobby.log") +
                                                      "printf '\\010\\000\\000\\000\\003\\014\\000\\000\\000\\000\\014\\000' >&3\n" +
                                                      fn_szAwait("race start", "lobby.log") +
                                                      "rm -rf state\n"
                                                      "{ printf '\\353\\001\\000\\000\\005\\013\\001\\001\\000\\350\\003\\000\\000"
                                                      "\\003\\000\\000\\000\\350\\003\\000\\000'; head -c 474 /dev/zero; } >&3\n" +
                                                      fn_szAwait("cannot write the records", "lobby.log") +
                                                      "kill -TERM $server\n"
                                                      "wait $server; echo exit $?\n"
                                                      "tail -2 lobby.log\n");
    ASSERT_FALSE(r.bTimedOut) << r.szStdout << r.szStderr;
    EXPECT_NE(r.szStdout.find("exit 3\n"), std::string::npos) << r.szStdout;
    const size_t ulLast = r.szStdout.find(" dmlobby: stopped by SIGTERM");
    ASSERT_NE(ulLast, std::string::npos) << r.szStdout;
    EXPECT_NE(r.szStdout.find("; the records could not be written (exit 3)\n", ulLast), std::string::npos) << r.szStdout;
    const size_t ulFailure = r.szStdout.find(" dmlobby: cannot write the records to " + (stDir / "state/dmlobby.state").string());
    EXPECT_LT(ulFailure, ulLast) << "the failure comes before the last line\n" << r.szStdout;
}

// The example unit passes systemd's check (with the program where it
// names it) and its security review rates it OK or better.
TEST(LobbyProgram, TheExampleUnitPassesSystemdsChecks)
{
    const std::filesystem::path analyze = "/usr/bin/systemd-analyze";
    if (!std::filesystem::exists(analyze))
        GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir stDir("dmlobby-unit");
    std::string szUnit = fn_szReadWholeFile(DM_LOBBY_UNIT);
    const std::string szProgram = "/opt/dashmoor/dmlobby";
    ASSERT_NE(szUnit.find("ExecStart=" + szProgram + " "), std::string::npos) << szUnit;
    szUnit.replace(szUnit.find(szProgram), szProgram.size(), fn_Program().string());
    stDir.write("dmlobby.service", szUnit);
    tdstRunOptions st;
    st.a_szArgs = {"verify", "--man=no", (stDir / "dmlobby.service").string()};
    st.timeLimit = std::chrono::milliseconds(60000);
    const tdstRunResult stVerify = fn_stRunProgram(analyze, st);
    EXPECT_EQ(stVerify.iExitCode, 0) << stVerify.szStdout << stVerify.szStderr;
    st.a_szArgs = {"security", "--offline=yes", "--no-pager", (stDir / "dmlobby.service").string()};
    const tdstRunResult stSecurity = fn_stRunProgram(analyze, st);
    const size_t ulLevel = stSecurity.szStdout.find("Overall exposure level for dmlobby.service: ");
    ASSERT_NE(ulLevel, std::string::npos) << stSecurity.szStdout << stSecurity.szStderr;
    const std::string szLevel = stSecurity.szStdout.substr(ulLevel, stSecurity.szStdout.find('\n', ulLevel) - ulLevel);
    EXPECT_TRUE(szLevel.find(" OK") != std::string::npos || szLevel.find(" SAFE") != std::string::npos) << szLevel;
}
