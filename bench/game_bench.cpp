// The whole game as a player runs it: `release` started from a copy of the
// staged install tree (headless host, software board, 640x480), timed on one
// core from its start to the first presented menu frame, then entered into a
// single race with seven opponents (the local car accelerating) on each
// default track with 1, 2, 4 and 8 drawing threads on as many cores. The race
// runs on the stepped clock, every frame 9 ms of game time: the game's pacing
// never waits, so the frames a second are the uncapped speed. Frames a second
// come from the presented frames' serial numbers and the wall clock, CPU per
// frame from the process's own time. Then the clear, rain and fog races side
// by side at 1 and 8 threads, per CPU second. Last, the census: the
// rasteriser's states by share of a race's pixels on each library in each
// weather (DASHMOOR_RASTER_CENSUS). Then the figures load cannot blur
// (bench/figures.h) at a size: ratios of races run in turn, and the
// instructions a race frame takes under callgrind. Arguments: seconds a
// race, a folder to keep frames in (or ""), the parts to run
// (start,threads,weather,census,figures,count), the weather sets (the
// figures take at least 7), the figures' size (DMR.ini's Resolution, 6:
// 1600x1200). DASHMOOR_RASTER_SPANS passes on to the game. Not a
// test, asserts nothing.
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
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "figures.h"
#include "staged_tree.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using tdClock = std::chrono::steady_clock;

// Where the frames looked at are kept (the second argument), if anywhere.
fs::path s_keep;

// `release` of the tree in a child pinned to cores 0..lCores-1, with these
// settings.
pid_t fn_iStart(const tdstStagedTree& st, const std::map<std::string, std::string>& mEnv, int32_t lCores = 1,
                std::vector<std::string> a_szBefore = {})
{
    std::map<std::string, std::string> mAll;
    for (char** p = environ; *p; ++p) {
        const char* szEq = std::strchr(*p, '=');
        if (szEq) mAll[std::string(*p, size_t(szEq - *p))] = szEq + 1;
    }
    mAll["DASHMOOR_HOST"] = "headless";
    mAll["DASHMOOR_WINDOWS_DIR"] = st.machine.string();
    // A player's folder of the bench's own, without the choices the last
    // run stored there: the tree's DMR.ini (the renderer and size the caller
    // wrote) holds, not whatever the machine's player chose last.
    const fs::path player = st.root.parent_path() / "player";
    std::error_code ec;
    fs::remove(player / "DMR.ini", ec);
    mAll["DASHMOOR_USER_DIR"] = player.string();
    mAll["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
    mAll["DASHMOOR_MENU_TIME_LIMIT"] = "600000";
    for (const auto& [k, v] : mEnv) mAll[k] = v;
    std::vector<std::string> a_szEnv;
    for (const auto& [k, v] : mAll) a_szEnv.push_back(k + "=" + v);
    std::vector<char*> a_pEnv;
    for (auto& sz : a_szEnv) a_pEnv.push_back(sz.data());
    a_pEnv.push_back(nullptr);
    // The game, or the game run by a tool (a_szBefore: the tool and its
    // arguments).
    a_szBefore.push_back((st.root / "release").string());
    std::vector<char*> a_pArgs;
    for (std::string& sz : a_szBefore) a_pArgs.push_back(sz.data());
    a_pArgs.push_back(nullptr);
    const std::string szProgram = a_szBefore.front();
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t stSet;
        CPU_ZERO(&stSet);
        for (int32_t i = 0; i < lCores; ++i) CPU_SET(i, &stSet);
        sched_setaffinity(0, sizeof stSet, &stSet);
        if (chdir(st.root.c_str()) != 0) _exit(127);
        std::freopen("/dev/null", "w", stderr);
        if (a_szBefore.size() > 1)
            execvpe(szProgram.c_str(), a_pArgs.data(), a_pEnv.data());
        else
            execve(szProgram.c_str(), a_pArgs.data(), a_pEnv.data());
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

// CPU seconds (user and system) the process has used so far.
double fn_dCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string sz;
    std::getline(in, sz);
    const size_t ulParen = sz.rfind(')');
    if (ulParen == std::string::npos) return 0;
    std::istringstream fields(sz.substr(ulParen + 2));
    std::string szField;
    unsigned long long ullUser = 0, ullSystem = 0;
    for (int i = 3; i <= 15 && fields >> szField; ++i) {
        if (i == 14) ullUser = std::stoull(szField);
        if (i == 15) ullSystem = std::stoull(szField);
    }
    return double(ullUser + ullSystem) / double(sysconf(_SC_CLK_TCK));
}

struct tdstRace {
    double dRate = 0, dCpuMs = 0;
    std::vector<double> a_dRates; // of the 50-frame stretches, sorted
};

// A race on lTrack with lThreads drawing threads: every 50th presented frame
// from the 200th is kept; the bench notes when each appears, and the CPU
// time then.
tdstRace fn_stRace(const tdstStagedTree& st, int32_t lTrack, int32_t lThreads, int iSeconds, int32_t lRenderer = 0,
                   const fs::path& census = {}, int32_t lWeather = 0, int32_t lResolution = 2)
{
    std::ofstream(st.root / "DMR.ini") << "[GRAPHICS]\r\nRenderer=" << lRenderer << "\r\nResolution=" << lResolution
                                       << "\r\n";
    fs::remove_all(st.frames);
    fs::create_directories(st.frames);
    std::ofstream(st.root / "bench_script.txt") << "set ucGameKind 4\nset ucAutomaticGearbox 1\nset lNbOpponents 7\n"
                                                   "set lWeather "
                                                << lWeather << "\nset lChosenTrack " << lTrack
                                                << "\npost 100001\nleave\n";
    std::map<std::string, std::string> mEnv = {{"DASHMOOR_SWGLIDE_DUMP", st.frames.string()},
                                               {"DASHMOOR_SWDDRAW_DUMP", st.frames.string()},
                                 {"DASHMOOR_DUMP_SWAPS", "200-/50"},
                                 {"DASHMOOR_HELD_KEYS", "C8"},
                                 {"DASHMOOR_FRAME_CLOCK", "9"},
                                 {"DASHMOOR_RASTER_THREADS", std::to_string(lThreads)},
                                               {"DASHMOOR_MENU_SCRIPT", (st.root / "bench_script.txt").string()}};
    if (!census.empty()) mEnv["DASHMOOR_RASTER_CENSUS"] = census.string();
    const pid_t pid = fn_iStart(st, mEnv, lThreads);
    struct tdstSeen {
        uint32_t ulFrame;
        double dTime, dCpu;
    };
    std::vector<tdstSeen> a_stSeen;
    std::map<uint32_t, bool> mKnown;
    const auto t0 = tdClock::now();
    while (tdClock::now() - t0 < std::chrono::seconds(iSeconds)) {
        std::error_code ec;
        for (const auto& stEntry : fs::directory_iterator(st.frames, ec)) {
            const std::string szName = stEntry.path().filename().string();
            if (szName.rfind("swap-", 0) != 0) continue;
            const uint32_t ulFrame = uint32_t(std::stoul(szName.substr(5)));
            if (mKnown.emplace(ulFrame, true).second && mKnown.size() == 1 && !census.empty()) {
                // The race's own pixels: the census from its 200th frame on.
                std::error_code ecCopy;
                fs::copy_file(census, census.string() + ".start", fs::copy_options::overwrite_existing, ecCopy);
            }
            if (mKnown.size() > a_stSeen.size())
                a_stSeen.push_back({ulFrame, std::chrono::duration<double>(tdClock::now() - t0).count(),
                                    fn_dCpuSeconds(pid)});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fn_vStop(pid);
    tdstRace stRace;
    std::sort(a_stSeen.begin(), a_stSeen.end(), [](const tdstSeen& a, const tdstSeen& b) { return a.ulFrame < b.ulFrame; });
    if (a_stSeen.size() < 3) return stRace;
    const tdstSeen& stFirst = a_stSeen.front();
    const tdstSeen& stLast = a_stSeen.back();
    const double dFrames = double(stLast.ulFrame - stFirst.ulFrame);
    stRace.dRate = dFrames / (stLast.dTime - stFirst.dTime);
    stRace.dCpuMs = 1000.0 * (stLast.dCpu - stFirst.dCpu) / dFrames;
    for (size_t i = 0; i + 1 < a_stSeen.size(); ++i)
        if (a_stSeen[i + 1].dTime > a_stSeen[i].dTime)
            stRace.a_dRates.push_back(double(a_stSeen[i + 1].ulFrame - a_stSeen[i].ulFrame) /
                                      (a_stSeen[i + 1].dTime - a_stSeen[i].dTime));
    std::sort(stRace.a_dRates.begin(), stRace.a_dRates.end());
    if (!s_keep.empty()) {
        const fs::path to = s_keep / ("track" + std::to_string(lTrack) + "-threads" + std::to_string(lThreads));
        std::error_code ec;
        fs::create_directories(to, ec);
        fs::copy(st.frames, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    return stRace;
}

// A census file: pixels by state line.
std::map<std::string, double> fn_mReadCensus(const fs::path& path)
{
    std::map<std::string, double> m;
    std::ifstream in(path);
    std::string szLine;
    while (std::getline(in, szLine)) {
        const size_t ulSpace = szLine.find(' ');
        if (ulSpace != std::string::npos) m[szLine.substr(ulSpace + 1)] = std::stod(szLine.substr(0, ulSpace));
    }
    return m;
}

// The weathers the bench races in: the clear race and the two that fill
// the air (menu values).
struct tdstWeather {
    const char* szName;
    int32_t lValue;
};
constexpr tdstWeather k_a_stWeathers[] = {{"clear", 0}, {"rain", 4}, {"fog", 5}};

// The states a race draws with on each library in each weather on track 0,
// by share of the race's pixels (from its 200th frame), one thread.
void fn_vCensus(const tdstStagedTree& st, int iSeconds)
{
    const char* a_szLibrary[] = {"TesselFalcon", "TesselHeron", "TesselPrism"};
    for (int32_t lRenderer : {0, 1, 2})
        for (const tdstWeather& stWeather : k_a_stWeathers) {
            const int32_t lTrack = 0;
            const fs::path census = st.root.parent_path() / "census.txt";
            std::error_code ec;
            fs::remove(census, ec);
            fs::remove(census.string() + ".start", ec);
            const tdstRace stRace =
                fn_stRace(st, lTrack, 1, iSeconds, lRenderer, census, stWeather.lValue);
            std::map<std::string, double> mEnd = fn_mReadCensus(census);
            const std::map<std::string, double> mStart = fn_mReadCensus(census.string() + ".start");
            double dTotal = 0;
            std::string szBatches;
            for (auto& [sz, d] : mEnd) {
                const auto it = mStart.find(sz);
                if (it != mStart.end()) d -= it->second;
                if (sz.rfind("batches", 0) == 0) {
                    szBatches += "  " + std::to_string(int64_t(d)) + " " + sz + "\n";
                    d = 0;
                }
                dTotal += d;
            }
            std::printf("census, %s, track %d, %s (%.1f frames/s, one thread): %.0f pixels\n", a_szLibrary[lRenderer],
                        lTrack, stWeather.szName, stRace.dRate, dTotal);
            std::vector<std::pair<double, std::string>> a_st;
            for (const auto& [sz, d] : mEnd)
                if (dTotal > 0 && d / dTotal >= 0.001) a_st.push_back({d / dTotal, sz});
            std::sort(a_st.rbegin(), a_st.rend());
            for (const auto& [d, sz] : a_st) std::printf("  %5.1f%%  %s\n", 100.0 * d, sz.c_str());
            std::printf("%s", szBatches.c_str());
        }
}

// The clear, rain and fog races on each default track at 1 and 8 threads,
// lPairs times in turn, so that each ratio to the clear race is of races
// run side by side: frames per CPU second (the work a frame takes) and
// frames a second (the wall), the load beside each set.
void fn_vWeather(const tdstStagedTree& st, int iSeconds, int32_t lPairs)
{
    std::printf("weather, frames per CPU second (and a wall second), %d s a race, %d sets side by side:\n", iSeconds,
                lPairs);
    for (int32_t lTrack : {0, 1})
        for (int32_t lPair = 0; lPair < lPairs; ++lPair) {
            const std::string szLoad = fn_szLoadAverage();
            tdstRace a_a_st[3][2];
            for (size_t w = 0; w < std::size(k_a_stWeathers); ++w)
                for (int32_t t = 0; t < 2; ++t)
                    a_a_st[w][t] = fn_stRace(st, lTrack, t ? 8 : 1, iSeconds, 0, {}, k_a_stWeathers[w].lValue);
            auto fn_dPerCpu = [](const tdstRace& r) { return r.dCpuMs > 0 ? 1000.0 / r.dCpuMs : 0.0; };
            std::printf("  track %d, set %d (%s):\n", lTrack, lPair + 1, szLoad.c_str());
            for (size_t w = 0; w < std::size(k_a_stWeathers); ++w) {
                const tdstRace &r1 = a_a_st[w][0], &r8 = a_a_st[w][1];
                const double dClear1 = fn_dPerCpu(a_a_st[0][0]), dClear8 = fn_dPerCpu(a_a_st[0][1]);
                std::printf("    %-5s 1 thread %6.1f /CPU s (%6.1f /s, %.2f of clear)   8 threads %6.1f /CPU s (%6.1f /s, "
                            "%.2f of clear)   8 threads' wall %.2fx one\n",
                            k_a_stWeathers[w].szName, fn_dPerCpu(r1), r1.dRate,
                            dClear1 > 0 ? fn_dPerCpu(r1) / dClear1 : 0.0, fn_dPerCpu(r8), r8.dRate,
                            dClear8 > 0 ? fn_dPerCpu(r8) / dClear8 : 0.0, r1.dRate > 0 ? r8.dRate / r1.dRate : 0.0);
            }
        }
}

// The dialog's sizes by DMR.ini's Resolution.
const char* const k_a_szSize[] = {"512x384", "640x400", "640x480", "800x600", "1024x768", "1280x1024", "1600x1200"};

// The instructions callgrind counts in a whole run of the game on one
// drawing thread with the spans of szTier, into a race on track 0 at
// lResolution ended just after its lEnd-th frame (the stepped clock makes
// every run present the same frames); -1 when valgrind did not run.
double fn_dRunInstructions(const tdstStagedTree& st, const char* szTier, int32_t lResolution, int32_t lEnd)
{
    std::ofstream(st.root / "DMR.ini") << "[GRAPHICS]\r\nRenderer=0\r\nResolution=" << lResolution << "\r\n";
    std::ofstream(st.root / "count_script.txt") << "set ucGameKind 4\nset ucAutomaticGearbox 1\nset lNbOpponents 7\n"
                                                   "set lChosenTrack 0\npost 100001\nleave\npost 100002\nleave\n";
    // Escape, the pause menu's "END RACE" and Enter, each held three frames.
    std::string szKeys;
    const std::pair<int32_t, const char*> a_stKeys[] = {{0, "01"}, {6, "D0"}, {12, "D0"}, {18, "1C"}};
    for (const auto& [lAfter, szCode] : a_stKeys)
        szKeys += std::to_string(lEnd + lAfter) + " " + szCode + "; " + std::to_string(lEnd + lAfter + 3) + " -" + szCode + "; ";
    const fs::path out = st.root.parent_path() / (std::string("callgrind.") + szTier);
    fs::remove(out);
    const pid_t pid = fn_iStart(st,
                                {{"DASHMOOR_FRAME_CLOCK", "9"},
                                 {"DASHMOOR_RASTER_THREADS", "1"},
                                 {"DASHMOOR_RASTER_SPANS", szTier},
                                 {"DASHMOOR_KEYS_AT_FRAME", szKeys},
                                 {"DASHMOOR_MENU_SCRIPT", (st.root / "count_script.txt").string()}},
                                1, {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.string()});
    int iStatus = 0;
    const auto t0 = tdClock::now();
    while (waitpid(pid, &iStatus, WNOHANG) == 0) {
        if (tdClock::now() - t0 > std::chrono::minutes(20)) {
            fn_vStop(pid);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return fn_dCallgrindTotal(out.string());
}

// The figures load cannot blur, of a race with seven opponents on track 0
// at lResolution: lPairs sets of races at 1, 2 and 8 drawing threads run in
// turn (the order reversed every other set), each figure the median over
// the sets: frames per CPU second on one thread; CPU a frame at 2 and at 8
// threads over one; the wall speed-up, the load beside it.
void fn_vFigures(const tdstStagedTree& st, int iSeconds, int32_t lPairs, int32_t lResolution)
{
    std::printf("figures, race on track 0 at %s, 8 cars, %d s a race, %d sets side by side (%s before):\n",
                k_a_szSize[lResolution], iSeconds, lPairs, fn_szLoadAverage().c_str());
    fn_vThreadFigures(lPairs, 8, [&](int32_t l) {
        const tdstRace r = fn_stRace(st, 0, l, iSeconds, 0, {}, 0, lResolution);
        return tdstFrameCost{r.dRate > 0 ? 1.0 / r.dRate : 0.0, r.dCpuMs / 1000.0};
    });
}

// The instructions a race frame takes (callgrind, one thread) on the SSE2
// and the AVX2 spans: two whole runs each, ended 40 race frames apart.
void fn_vCount(const tdstStagedTree& st, int32_t lResolution)
{
    constexpr int32_t k_lShort = 60, k_lLong = 100;
    for (const char* szTier : {"sse2", "avx2"}) {
        const double dShort = fn_dRunInstructions(st, szTier, lResolution, k_lShort);
        const double dLong = fn_dRunInstructions(st, szTier, lResolution, k_lLong);
        if (dShort < 0 || dLong < 0)
            std::printf("  instructions a race frame, %s spans: no count (is valgrind installed?)\n", szTier);
        else
            std::printf("instructions a race frame on track 0 at %s, %s spans (callgrind, one thread): %.1f million\n",
                        k_a_szSize[lResolution], szTier, (dLong - dShort) / (k_lLong - k_lShort) / 1e6);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int iSeconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 12;
    if (argc > 2 && *argv[2]) s_keep = argv[2];
    // The parts to run (all by default): start, threads, weather, census,
    // figures, count (the figures' callgrind runs).
    const std::string szParts = argc > 3 ? argv[3] : "start,threads,weather,census,figures,count";
    auto fn_bPart = [&](const char* sz) { return szParts.find(sz) != std::string::npos; };
    const int32_t lPairs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const int32_t lResolution = argc > 5 ? std::clamp(std::atoi(argv[5]), 0, 6) : 6;
    if (!fs::exists(fs::path(DM_GAME_DIR) / "release")) {
        std::fprintf(stderr, "game_bench: no staged game in %s (build the game first)\n", DM_GAME_DIR);
        return 1;
    }
    char szBase[] = "/tmp/dm-game-bench-XXXXXX";
    if (!mkdtemp(szBase)) return 1;
    const tdstStagedTree st = fn_stStageTree(szBase);

    if (fn_bPart("start")) {
        std::vector<double> a_dStart;
        for (int i = 0; i < 5; ++i) a_dStart.push_back(fn_dStartToMenus(st));
        std::sort(a_dStart.begin(), a_dStart.end());
        std::printf("start to the first menu frame, one core: median %.1f ms (best %.1f, worst %.1f, 5 runs)\n",
                    a_dStart[2], a_dStart[0], a_dStart[4]);
    }

    if (fn_bPart("threads"))
        std::printf("race frame, 8 cars (7 opponents), software board 640x480, uncapped (stepped clock), %d s a run:\n",
                    iSeconds);
    for (int32_t lTrack : {0, 1})
        for (int32_t lThreads : {1, 2, 4, 8}) {
            if (!fn_bPart("threads")) break;
            const tdstRace stRace = fn_stRace(st, lTrack, lThreads, iSeconds);
            if (stRace.a_dRates.empty()) {
                std::printf("  track %d, %d thread(s): too few frames kept (the race did not run long enough)\n",
                            lTrack, lThreads);
                continue;
            }
            const std::vector<double>& a = stRace.a_dRates;
            std::printf("  track %d, %d thread(s): %.1f frames/s (50-frame stretches: least %.1f, median %.1f, most "
                        "%.1f), CPU %.2f ms a frame\n",
                        lTrack, lThreads, stRace.dRate, a.front(), a[a.size() / 2], a.back(), stRace.dCpuMs);
        }
    if (fn_bPart("weather")) fn_vWeather(st, iSeconds, lPairs);
    if (fn_bPart("census")) fn_vCensus(st, iSeconds);
    if (fn_bPart("figures")) fn_vFigures(st, iSeconds, std::max(7, lPairs), lResolution);
    if (fn_bPart("count")) fn_vCount(st, lResolution);
    std::error_code ec;
    fs::remove_all(szBase, ec);
    return 0;
}
