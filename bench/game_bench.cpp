// The whole game as a player runs it, on one core: `release` started from a
// copy of the staged install tree (headless host, software board, 640x480),
// timed from its start to the first presented menu frame, then entered into
// a single race with seven opponents (the local car accelerating) whose race
// frames per second are read from the presented frames' serial numbers and
// times. Not a test, asserts nothing.
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "staged_tree.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using tdClock = std::chrono::steady_clock;

// Where the frames looked at are kept (the second argument), if anywhere.
fs::path s_keep;

// `release` of the tree in a child pinned to core 0, with these settings.
pid_t fn_iStart(const tdstStagedTree& st, const std::map<std::string, std::string>& mEnv)
{
    std::map<std::string, std::string> mAll;
    for (char** p = environ; *p; ++p) {
        const char* szEq = std::strchr(*p, '=');
        if (szEq) mAll[std::string(*p, size_t(szEq - *p))] = szEq + 1;
    }
    mAll["DASHMOOR_HOST"] = "headless";
    mAll["DASHMOOR_WINDOWS_DIR"] = st.machine.string();
    mAll["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
    mAll["DASHMOOR_MENU_TIME_LIMIT"] = "600000";
    for (const auto& [k, v] : mEnv) mAll[k] = v;
    std::vector<std::string> a_szEnv;
    for (const auto& [k, v] : mAll) a_szEnv.push_back(k + "=" + v);
    std::vector<char*> a_pEnv;
    for (auto& sz : a_szEnv) a_pEnv.push_back(sz.data());
    a_pEnv.push_back(nullptr);
    const std::string szProgram = (st.root / "release").string();
    char* a_pArgs[] = {const_cast<char*>(szProgram.c_str()), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t stSet;
        CPU_ZERO(&stSet);
        CPU_SET(0, &stSet);
        sched_setaffinity(0, sizeof stSet, &stSet);
        if (chdir(st.root.c_str()) != 0) _exit(127);
        std::freopen("/dev/null", "w", stderr);
        execve(szProgram.c_str(), a_pArgs, a_pEnv.data());
        _exit(127);
    }
    return pid;
}

void fn_vStop(pid_t pid)
{
    kill(pid, SIGKILL);
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
}

// Milliseconds from the start until the first menu frame is presented (the
// third: the loading picture is shown twice before the menus).
double fn_dStartToMenus(const tdstStagedTree& st)
{
    fs::remove_all(st.frames);
    fs::create_directories(st.frames);
    const fs::path first = st.frames / "swap-3.ppm";
    const auto t0 = tdClock::now();
    const pid_t pid = fn_iStart(st, {{"DASHMOOR_SWGLIDE_DUMP", st.frames.string()}, {"DASHMOOR_DUMP_SWAPS", "3-3"}});
    double dMs = -1;
    while (tdClock::now() - t0 < std::chrono::seconds(20)) {
        struct stat stInfo {};
        if (stat(first.c_str(), &stInfo) == 0 && stInfo.st_size > 0) {
            dMs = std::chrono::duration<double, std::milli>(tdClock::now() - t0).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    fn_vStop(pid);
    if (!s_keep.empty()) {
        std::error_code ec;
        fs::copy_file(first, s_keep / "menus.ppm", fs::copy_options::overwrite_existing, ec);
    }
    return dMs;
}

double fn_dModified(const fs::path& path)
{
    struct stat stInfo {};
    if (stat(path.c_str(), &stInfo) != 0) return -1;
    return double(stInfo.st_mtim.tv_sec) + double(stInfo.st_mtim.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    const int iSeconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    if (argc > 2) s_keep = argv[2];
    if (!fs::exists(fs::path(DM_GAME_DIR) / "release")) {
        std::fprintf(stderr, "game_bench: no staged game in %s (build the game first)\n", DM_GAME_DIR);
        return 1;
    }
    char szBase[] = "/tmp/dm-game-bench-XXXXXX";
    if (!mkdtemp(szBase)) return 1;
    const tdstStagedTree st = fn_stStageTree(szBase);

    std::vector<double> a_dStart;
    for (int i = 0; i < 5; ++i) a_dStart.push_back(fn_dStartToMenus(st));
    std::sort(a_dStart.begin(), a_dStart.end());
    std::printf("start to the first menu frame, one core: median %.1f ms (best %.1f, worst %.1f, 5 runs)\n",
                a_dStart[2], a_dStart[0], a_dStart[4]);

    // The race: every 50th presented frame from the 200th is kept, with its
    // time; the menus and the loading take the first few frames.
    fs::remove_all(st.frames);
    fs::create_directories(st.frames);
    std::ofstream(st.root / "bench_script.txt")
        << "set ucGameKind 4\nset ucAutomaticGearbox 1\nset lNbOpponents 7\npost 100001\nleave\n";
    const pid_t pid = fn_iStart(st, {{"DASHMOOR_SWGLIDE_DUMP", st.frames.string()},
                                     {"DASHMOOR_DUMP_SWAPS", "200-/50"},
                                     {"DASHMOOR_HELD_KEYS", "C8"},
                                     {"DASHMOOR_MENU_SCRIPT", (st.root / "bench_script.txt").string()}});
    std::this_thread::sleep_for(std::chrono::seconds(iSeconds));
    fn_vStop(pid);
    std::map<uint32_t, double> mTimes;
    for (const auto& stEntry : fs::directory_iterator(st.frames)) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("swap-", 0) == 0) mTimes[uint32_t(std::stoul(szName.substr(5)))] = fn_dModified(stEntry.path());
    }
    if (mTimes.size() < 3) {
        std::printf("race frame: fewer than 3 kept frames in %d s (the race did not run long enough)\n", iSeconds);
    } else {
        // The last kept frame may have been cut short by the stop.
        const auto itFirst = mTimes.begin();
        const auto itLast = std::prev(mTimes.end(), 2);
        const double dFrames = double(itLast->first - itFirst->first);
        const double dTime = itLast->second - itFirst->second;
        std::vector<double> a_dRates;
        for (auto it = itFirst; it != itLast; ++it) {
            const auto itNext = std::next(it);
            if (itNext->second > it->second) a_dRates.push_back(double(itNext->first - it->first) / (itNext->second - it->second));
        }
        std::sort(a_dRates.begin(), a_dRates.end());
        std::printf("race frame, 8 cars (7 opponents), software board 640x480, one core: %.1f frames/s over frames "
                    "%u-%u (slowest 50-frame stretch %.1f, fastest %.1f)\n",
                    dFrames / dTime, itFirst->first, itLast->first, a_dRates.front(), a_dRates.back());
    }
    // A second argument names a folder that keeps the race's frames to look at.
    std::error_code ec;
    if (!s_keep.empty()) fs::copy(st.frames, s_keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    fs::remove_all(szBase, ec);
    return 0;
}
