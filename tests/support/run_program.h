// tests/support/run_program.h — runs a program as a child process with a time
// limit and collects what it printed. The child runs in a process group of
// its own, killed whole at the limit, and dies with the test program.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct tdstRunResult {
    int iExitCode = -1;        // exit status, or -1 when killed by a signal
    int iSignal = 0;           // the signal that ended it, 0 if it exited
    bool bTimedOut = false;    // killed because the time limit ran out
    bool bStopped = false;     // killed because fnStopWhen said so
    std::string szStdout;
    std::string szStderr;
};

struct tdstRunOptions {
    std::vector<std::string> a_szArgs;                    // after the program name
    std::filesystem::path workingDir;                      // empty: inherit
    std::map<std::string, std::string> mEnvSet;           // added or replaced (DASHMOOR_HOST is
                                                           // "headless" and DASHMOOR_MENU_TIME_LIMIT
                                                           // 30000 unless set or unset here)
    std::vector<std::string> a_szEnvUnset;
    // Only a hang should reach it: a sanitizer build on a loaded machine
    // takes tens of seconds to load the game's renderer libraries.
    std::chrono::milliseconds timeLimit{180000};
    std::string szStdin;                                   // fed then closed
    std::function<bool()> fnStopWhen;                      // asked at least every 100 ms while it runs: true
                                                           // kills it whole, as the time limit does
};

tdstRunResult fn_stRunProgram(const std::filesystem::path& program, const tdstRunOptions& options);
