// tests/tools/lobby/dmlobby_test.cpp — the staged dmlobby program as an
// operator runs it: its help and version, a bad config refused with one
// message and exit 2, and a run that logs its start and, on SIGTERM or
// SIGINT, its end. In the private network namespace, so its port is free.
#include "fixture_tree.h"
#include "netns.h"
#include "run_program.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::filesystem::path fn_Program()
{
    return fn_GetStagedGameDir() / "dmlobby";
}

tdstRunResult fn_stRun(const std::vector<std::string>& a_szArgs, const std::filesystem::path& dir = {})
{
    tdstRunOptions st;
    st.a_szArgs = a_szArgs;
    st.workingDir = dir;
    st.timeLimit = std::chrono::milliseconds(10000);
    return fn_stRunProgram(fn_Program(), st);
}

} // namespace

TEST(LobbyProgram, HelpAndVersionAnswerWithoutServing)
{
    const tdstRunResult stHelp = fn_stRun({"--help"});
    EXPECT_FALSE(stHelp.bTimedOut);
    EXPECT_EQ(stHelp.iExitCode, 0);
    EXPECT_EQ(stHelp.szStdout.rfind("Usage: dmlobby [CONFIG]\n", 0), 0u) << stHelp.szStdout;
    for (const char* szKey : {"Address=", "Port=", "Description=", "Players="})
        EXPECT_NE(stHelp.szStdout.find(szKey), std::string::npos) << szKey;
    const tdstRunResult stVersion = fn_stRun({"--version"});
    EXPECT_EQ(stVersion.iExitCode, 0);
    EXPECT_EQ(stVersion.szStdout, "dmlobby 1.1\n");
    const tdstRunResult stWrong = fn_stRun({"--port", "4711"});
    EXPECT_EQ(stWrong.iExitCode, 2);
    EXPECT_EQ(stWrong.szStderr.rfind("dmlobby: unexpected argument --port\nUsage:", 0), 0u) << stWrong.szStderr;
}

// A bad file, a missing one named on the command line, and a bad default
// file in the current folder: one line on standard error, exit 2, nothing
// served.
TEST(LobbyProgram, ABadConfigIsOneMessageAndExitTwo)
{
    TempDir stDir("dmlobby-program");
    stDir.write("bad.ini", "[LOBBY]\nPort=99999\n[GAME]\nDescription=Harbour 0 1 0 daylight\n");
    stDir.write("dmlobby.ini", "[LOBBY]\nPrt=4711\n");
    struct tdstCase {
        std::vector<std::string> a_szArgs;
        std::string szMessage;
    } const a_stCases[] = {
        {{"bad.ini"},
         "dmlobby: bad.ini: Port=99999 is not a port (1 to 65535); Description=Harbour 0 1 0 daylight: the data set has no "
         "track Harbour (its tracks: Hills, Oval)\n"},
        {{"missing.ini"}, "dmlobby: missing.ini: cannot be read\n"},
        {{}, "dmlobby: dmlobby.ini: unknown key Prt in [LOBBY]\n"},
    };
    for (const tdstCase& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szMessage);
        const tdstRunResult st = fn_stRun(stCase.a_szArgs, stDir.path());
        EXPECT_FALSE(st.bTimedOut);
        EXPECT_EQ(st.iExitCode, 2);
        EXPECT_EQ(st.szStderr, stCase.szMessage);
        EXPECT_EQ(st.szStdout, "");
    }
}

// Started from a folder without a config it serves the defaults on every
// interface; a game's hello is answered; the signal ends it with a last
// line and exit 0.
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
        st.timeLimit = std::chrono::milliseconds(20000);
        const tdstRunResult r = fn_stRunProgram("/bin/bash", st);
        ASSERT_FALSE(r.bTimedOut) << r.szStdout << r.szStderr;
        // The game: the frame's length (its type, the players and the
        // description), its type, 2 players, "Oval...".
        EXPECT_NE(r.szStdout.find("21   0   0   0 101   2  79 118  97 108  32"), std::string::npos) << r.szStdout;
        EXPECT_NE(r.szStdout.find("exit 0\n"), std::string::npos) << r.szStdout;
        for (const char* szLine : {" dmlobby: no dmlobby.ini here: serving the defaults\n",
                                   " dmlobby: listening on 0.0.0.0:4711 (every interface), serving \"Oval 0 1 0 daylight\" for 2 players\n",
                                   " dmlobby: connection 1 from 127.0.0.1:", " closed: hung up\n"})
            EXPECT_NE(r.szStdout.find(szLine), std::string::npos) << szLine << r.szStdout;
        EXPECT_NE(r.szStdout.find(std::string(" dmlobby: stopped by SIG") + szSignal +
                                  " with 0 players in the game and 0 connections: all closed\n"),
                  std::string::npos)
            << r.szStdout;
        EXPECT_EQ(r.szStderr, "");
    }
}
