// bench/figures.h — figures a busy machine cannot blur, for the benches that
// time drawing: the load average printed beside any wall-clock figure, the
// median of ratios of pairs run alternately (what load does to both halves
// of a pair cancels), and instruction counts from callgrind (no load
// changes them).
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// "load 1.23 0.98 0.75": the machine's load average now.
inline std::string fn_szLoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double a_d[3] = {-1, -1, -1};
    in >> a_d[0] >> a_d[1] >> a_d[2];
    char sz[64];
    std::snprintf(sz, sizeof sz, "load %.2f %.2f %.2f", a_d[0], a_d[1], a_d[2]);
    return sz;
}

// The median of the values (0 when there are none).
inline double fn_dMedian(std::vector<double> a_d)
{
    if (a_d.empty()) return 0.0;
    std::sort(a_d.begin(), a_d.end());
    const size_t n = a_d.size();
    return n % 2 ? a_d[n / 2] : 0.5 * (a_d[n / 2 - 1] + a_d[n / 2]);
}

// "median 1.02 (0.97 .. 1.10, 7 pairs)".
inline std::string fn_szMedianOf(const std::vector<double>& a_d, const char* szFormat = "%.2f")
{
    if (a_d.empty()) return "no pairs";
    const auto [itLow, itHigh] = std::minmax_element(a_d.begin(), a_d.end());
    const std::string szFull = std::string("median ") + szFormat + " (" + szFormat + " .. " + szFormat + ", %zu pairs)";
    char sz[128];
    std::snprintf(sz, sizeof sz, szFull.c_str(), fn_dMedian(a_d), *itLow, *itHigh, a_d.size());
    return sz;
}

// The instructions a callgrind output file counts, -1 when it has none.
inline double fn_dCallgrindTotal(const std::string& szOutFile)
{
    std::ifstream in(szOutFile);
    for (std::string szLine; std::getline(in, szLine);)
        if (szLine.rfind("totals:", 0) == 0 || szLine.rfind("summary:", 0) == 0) {
            std::istringstream stFields(szLine.substr(szLine.find(':') + 1));
            double d = -1;
            stFields >> d;
            return d;
        }
    return -1;
}

// Runs szCommand (a program and its arguments, for the shell) under
// callgrind with the settings szEnvironment gives ("NAME=value ..."),
// counting instructions only while a function whose name matches
// szFunction runs; the instructions counted, -1 when valgrind did not run
// or wrote no count.
inline double fn_dCallgrindInstructions(const std::string& szEnvironment, const std::string& szCommand,
                                        const std::string& szFunction, const std::string& szOutFile)
{
    std::remove(szOutFile.c_str());
    const std::string szRun = "env " + szEnvironment + " valgrind --tool=callgrind --callgrind-out-file=" + szOutFile +
                              " --toggle-collect='" + szFunction + "' " + szCommand + " >/dev/null 2>&1";
    if (std::system(szRun.c_str()) != 0) return -1;
    return fn_dCallgrindTotal(szOutFile);
}

// What a frame cost in one run: wall and CPU seconds (0: the run measured
// nothing).
struct tdstFrameCost {
    double dWall = 0, dCpu = 0;
};

// lPairs sets of runs at 1, 2 and lThreads drawing threads in turn (the
// order reversed every other set), fn_stRun(threads) giving each one's
// frame cost; printed, each the median over the sets: frames per CPU second
// on one thread, CPU a frame at 2 and at lThreads threads over one, the wall
// speed-up with the load average beside it.
template <typename tdfn>
void fn_vThreadFigures(int32_t lPairs, int32_t lThreads, tdfn fn_stRun)
{
    std::vector<double> a_dPerCpu, a_dCost2, a_dCostN, a_dWall2, a_dWallN;
    for (int32_t lPair = 0; lPair < lPairs; ++lPair) {
        const int32_t a_lOrder[2][3] = {{1, 2, lThreads}, {lThreads, 2, 1}};
        tdstFrameCost a_st[3];
        for (int32_t l : a_lOrder[lPair & 1]) a_st[l == 1 ? 0 : l == 2 ? 1 : 2] = fn_stRun(l);
        if (a_st[0].dCpu <= 0 || a_st[1].dCpu <= 0 || a_st[2].dCpu <= 0 || a_st[1].dWall <= 0 || a_st[2].dWall <= 0) {
            std::printf("  set %d: a run measured nothing (longer runs, or a quieter machine)\n", lPair + 1);
            continue;
        }
        a_dPerCpu.push_back(1.0 / a_st[0].dCpu);
        a_dCost2.push_back(a_st[1].dCpu / a_st[0].dCpu);
        a_dCostN.push_back(a_st[2].dCpu / a_st[0].dCpu);
        a_dWall2.push_back(a_st[0].dWall / a_st[1].dWall);
        a_dWallN.push_back(a_st[0].dWall / a_st[2].dWall);
    }
    const std::string szLoad = fn_szLoadAverage();
    std::printf("  one thread: frames per CPU second %s\n", fn_szMedianOf(a_dPerCpu, "%.1f").c_str());
    std::printf("  CPU a frame, 2 threads over 1: %s\n", fn_szMedianOf(a_dCost2).c_str());
    std::printf("  CPU a frame, %d threads over 1: %s\n", lThreads, fn_szMedianOf(a_dCostN).c_str());
    std::printf("  wall speed-up, 2 threads: %s; %d threads: %s (%s after)\n", fn_szMedianOf(a_dWall2).c_str(),
                lThreads, fn_szMedianOf(a_dWallN).c_str(), szLoad.c_str());
}
