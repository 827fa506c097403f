// bench/fullrace_bench.cpp — the whole race stepping of eight cars on one
// core: a single race with seven opponents on the first default track,
// entered in process through the menus' script and the game's states from a
// copy of the staged tree (no renderer bound), the local car handed to the
// computer as the demo key does. Past the start, stretches of race frames
// are timed two ways: the race stepping alone (every physics sub-step: the
// pre-steps with cursors and road relation, the opponents' driving, control,
// car dynamics, collisions, gates and ranking) and the whole race frame
// without drawing (sound, HUD feed, records, animations on top). Prints
// sub-steps and frames a second, min/median/max over the stretches; asserts
// nothing.
#include "aidriver.h"
#include "car.h"
#include "cheats.h"
#include "drivers.h"
#include "frametime.h"
#include "gamethread.h"
#include "laps.h"
#include "race_engine.h"
#include "racequit.h"
#include "racecore.h"
#include "racekeys.h"
#include "racestep.h"
#include "simchoice.h"

#include "staged_tree.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using tdClock = std::chrono::steady_clock;

constexpr uint32_t k_ulFrameMs = 20;
uint32_t s_ulFakeMs = 1000;

uint32_t fn_ulFakeClock() { return s_ulFakeMs; }

// One game state step a frame's time after the last (the fake clock gives
// the race frame its frame time).
void fn_vStep()
{
    s_ulFakeMs += k_ulFrameMs;
    w32::fn_vAdvanceManualClock(k_ulFrameMs);
    fn_vGameStateStep();
}

struct tdstSpread {
    double dMin, dMedian, dMax;
};

tdstSpread fn_stSpread(std::vector<double> a)
{
    std::sort(a.begin(), a.end());
    return {a.front(), a[a.size() / 2], a.back()};
}

} // namespace

int main(int argc, char** argv)
{
    // Stretches of race frames timed each way, and their length (20 ms frames).
    const int32_t lStretches = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    const int32_t lFrames = argc > 2 ? std::max(50, std::atoi(argv[2])) : 1000;
    if (!fs::exists(fs::path(DM_GAME_DIR) / "kvx/dll/menu.dll")) {
        std::fprintf(stderr, "fullrace_bench: no staged game in %s (build the game first)\n", DM_GAME_DIR);
        return 1;
    }
    char szBase[] = "/tmp/dm-fullrace-bench-XXXXXX";
    if (!mkdtemp(szBase)) return 1;
    const tdstStagedTree st = fn_stStageTree(szBase);
    fs::current_path(st.root);
    std::ofstream(st.root / "bench_script.txt")
        << "set ucGameKind 4\nset lNbOpponents 7\nset ucAutomaticGearbox 1\npost 100001\nleave\n";
    setenv("DASHMOOR_MENU_SCRIPT", (st.root / "bench_script.txt").c_str(), 1);
    if (!fn_hStartRaceEngine(st.root, s_ulFakeMs, k_ulFrameMs, fn_ulFakeClock)) {
        std::fprintf(stderr, "fullrace_bench: the menu library does not load\n");
        return 1;
    }
    g_ucGameState = GAME_STATE_START;
    for (int32_t i = 0; i < 2000 && g_ucGameState != GAME_STATE_RACE; ++i) fn_vStep();
    if (g_ucGameState != GAME_STATE_RACE || Table_Joueurs.ucTotal != 8) {
        std::fprintf(stderr, "fullrace_bench: the menus' race with seven opponents did not start\n");
        return 1;
    }
    const int32_t lLocal =
        Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
    fn_vGiveCarToAI(&g_a_stJoueurs[lLocal]);
    g_bDemoMode = 1;
    g_ucCheatNoTimeOut = 1;
    // Through the start overlay and the grid start, till every car drives.
    for (int32_t i = 0; i < 10 * 1000 / int32_t(k_ulFrameMs) && g_ucGameState == GAME_STATE_RACE; ++i) fn_vStep();

    // The race frame's own frame time, as the fake clock gave it.
    const int32_t lFrameDelta = g_lFrameDelta;
    std::vector<double> a_dSubSteps, a_dStepFrames, a_dWholeFrames;
    for (int32_t s = 0; s < lStretches && g_ucGameState == GAME_STATE_RACE; ++s) {
        // The stepping alone: the race clock goes on as the race frame moves it.
        int64_t llSubSteps = 0;
        auto t0 = tdClock::now();
        for (int32_t f = 0; f < lFrames; ++f) {
            g_lFrameDelta = lFrameDelta;
            llSubSteps += fn_stSplitFrame(g_lFrameDelta, g_lNbSimplifiedCars, g_a_stCars.lCount).lNbSteps;
            fn_vStepRaceSimulation(false);
            g_lRaceClock += g_lFrameDelta;
        }
        double dSeconds = std::chrono::duration<double>(tdClock::now() - t0).count();
        a_dSubSteps.push_back(double(llSubSteps) / dSeconds);
        a_dStepFrames.push_back(double(lFrames) / dSeconds);
        // The whole race frame, drawing aside.
        t0 = tdClock::now();
        int32_t f = 0;
        for (; f < lFrames && g_ucGameState == GAME_STATE_RACE; ++f) fn_vStep();
        dSeconds = std::chrono::duration<double>(tdClock::now() - t0).count();
        a_dWholeFrames.push_back(double(f) / dSeconds);
    }
    int32_t lLapsDone = 0;
    for (int32_t i = 0; i < Table_Joueurs.ucTotal; ++i) lLapsDone += g_a_stRaceProgress[i].lLaps;
    if (a_dSubSteps.empty()) {
        std::fprintf(stderr, "fullrace_bench: the race ended before the first stretch\n");
        return 1;
    }
    const tdstSpread stSub = fn_stSpread(a_dSubSteps), stStep = fn_stSpread(a_dStepFrames),
                     stWhole = fn_stSpread(a_dWholeFrames);
    std::printf("fullrace: 8 cars (all computer-driven), %zu stretches of %d frames of %u ms, %d laps driven in all\n",
                a_dSubSteps.size(), lFrames, k_ulFrameMs, lLapsDone);
    std::printf("race stepping: sub-steps/s min %.0f median %.0f max %.0f (race frames/s min %.0f median %.0f max %.0f)\n",
                stSub.dMin, stSub.dMedian, stSub.dMax, stStep.dMin, stStep.dMedian, stStep.dMax);
    std::printf("whole race frame without drawing: frames/s min %.0f median %.0f max %.0f\n", stWhole.dMin,
                stWhole.dMedian, stWhole.dMax);
    // The race left for the menus, the libraries closed, as the game does.
    fn_vRequestRaceQuit();
    for (int32_t i = 0; i < 4 && g_ucGameState != GAME_STATE_MENU_ENTER; ++i) fn_vGameStateStep();
    fn_vCloseGameSound();
    fn_vCloseDataLayer();
    fn_vStopMemoryManager();
    fn_vCloseGameCore();
    w32::fn_vUseRealClock();
    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(szBase, ec);
    return 0;
}
