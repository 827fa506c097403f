// tests/core/race_harness.h — a race run in process through the game's
// states on a copy of the staged install tree: the menu library's script
// chooses the race and asks for it, the race entry state loads it, the race
// frame state steps it on a fake millisecond clock (a fixed frame time, no
// wall clock), and the quit request leaves it for the menus. No renderer is
// bound: the frames step the race without drawing.
#pragma once
#include "cheats.h"
#include "controls.h"
#include "datafile.h"
#include "dictionary.h"
#include "beacons.h"
#include "cardynamics.h"
#include "car.h"
#include "drivers.h"
#include "eventactions.h"
#include "events.h"
#include "fixmath.h"
#include "fixture_tree.h"
#include "gamememory.h"
#include "gamesound.h"
#include "gamethread.h"
#include "inputops.h"
#include "menudll.h"
#include "objdisplay.h"
#include "race_engine.h"
#include "racequit.h"
#include "racecore.h"
#include "routes.h"
#include "skid.h"
#include "startup.h"
#include "tempdir.h"
#include "timing.h"
#include "carcatalogue.h"
#include "win32_kernel.h"
#include "win32_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

class RaceHarness {
public:
    static constexpr uint32_t k_ulFrameMs = 20;

    RaceHarness()
    {
        m_stOldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_stTree.root());
        s_ulFakeMs = 1000;
        // The Win32 layer's clock steps with the fake one: the race start
        // seeds the game's generator from timeGetTime, and the opponents'
        // draw from the time of day, so every run reads the same times.
        m_hMenu = fn_hStartRaceEngine(m_stTree.root(), s_ulFakeMs, k_ulFrameMs, fn_ulFakeClock);
        EXPECT_NE(m_hMenu, nullptr);
        if (!m_hMenu) return;
        m_pfnShutdownMenus = reinterpret_cast<void (*)()>(GetProcAddress(m_hMenu, "MenuDll_Shutdown"));
        m_bReady = true;
    }
    ~RaceHarness()
    {
        if (g_ucGameState == GAME_STATE_RACE) QuitRace();
        if (m_bReady) {
            fn_vCloseGameSound();
            fn_vCloseDataLayer();
            fn_vStopMemoryManager();
        }
        if (m_pfnShutdownMenus) m_pfnShutdownMenus();
        if (g_hSemAffichage) CloseHandle(g_hSemAffichage);
        if (g_hSemGameEngine) CloseHandle(g_hSemGameEngine);
        g_hSemAffichage = nullptr;
        unsetenv("DASHMOOR_MENU_SCRIPT");
        fn_vCloseGameCore();
        w32::fn_vUseRealClock();
        std::filesystem::current_path(m_stOldDir);
    }
    RaceHarness(const RaceHarness&) = delete;
    RaceHarness& operator=(const RaceHarness&) = delete;

    const FixtureTree& tree() const { return m_stTree; }
    bool ready() const { return m_bReady; }

    // From the game's start, through the menus and the race entry state, to
    // the first race frame. The menu library reads its script once and goes
    // on with it after each race: the first call gives the whole script (its
    // settings lines, then "post 100001" and "leave" for each race), later
    // calls enter the next race it asks for. False when no race started.
    bool EnterRace(const std::string& szScript = "") { return RunTo(GAME_STATE_RACE, szScript); }

    // As far as the menus' first frame, whose script lines up to the first
    // wait have run; EnterRace then goes on from there.
    bool EnterMenus(const std::string& szScript = "")
    {
        if (!RunTo(GAME_STATE_MENU, szScript)) return false;
        Step();
        return g_ucGameState == GAME_STATE_MENU;
    }

    // One game state step a frame's time after the last.
    static void Step()
    {
        s_ulFakeMs += k_ulFrameMs;
        w32::fn_vAdvanceManualClock(k_ulFrameMs);
        fn_vGameStateStep();
    }

    // Race frames until the predicate holds, the race state is left or the
    // frame budget runs out; the number of frames run.
    static int32_t RunUntil(const std::function<bool()>& fn_bDone, int32_t lMaxFrames)
    {
        int32_t lFrames = 0;
        while (lFrames < lMaxFrames && g_ucGameState == GAME_STATE_RACE && !fn_bDone()) {
            Step();
            ++lFrames;
        }
        return lFrames;
    }

    // The quit request, then the race end and leave states to the menus.
    static void QuitRace()
    {
        if (g_ucGameState == GAME_STATE_RACE) fn_vRequestRaceQuit();
        for (int32_t i = 0; i < 4 && g_ucGameState != GAME_STATE_MENU_ENTER; ++i) fn_vGameStateStep();
    }

    // Scripted control: the participant's car, from its place, follows main
    // trajectory 0 at a steady speed (m/s), placed each physics step as a
    // kinematic car, so the track logic sees it cross every gate in order;
    // dLeft metres to the left of the trajectory (several cars side by side).
    static void DriveAlongRoute(int32_t lSlot, double dSpeed, double dLeft = 0.0)
    {
        const tdstRoute& stRoute = g_a_stRoutes[0];
        tdstJoueur& J = g_a_stJoueurs[lSlot];
        if (!J.p_stCar || stRoute.lNbPoints < 2) return;
        const tdstVector3D& stAt = J.p_stCar->stDynamics.stPosition;
        int32_t lBest = 0;
        double dBest = 1e30;
        for (int32_t i = 0; i < stRoute.lNbPoints; ++i) {
            const tdstVector3D& stP = stRoute.p_stPoints[i].stPosition;
            const double dx = (stP.x - stAt.x) / 65536.0, dy = (stP.y - stAt.y) / 65536.0;
            if (dx * dx + dy * dy < dBest) dBest = dx * dx + dy * dy, lBest = i;
        }
        s_a_stScripted[lSlot] = {lBest, 0.0, dSpeed, dLeft};
        J.pfnPhysicsStep = fn_vScriptedStep;
    }

private:
    bool RunTo(uint8_t ucState, const std::string& szScript)
    {
        if (!m_bReady) return false;
        // After a race the game goes on from the menu start, keeping the
        // racers for the menus; only the first race starts the game.
        if (!m_bScriptSet) {
            m_bScriptSet = true;
            setenv("DASHMOOR_MENU_SCRIPT", m_stTemp.write("race_script.txt", szScript).string().c_str(), 1);
            fn_vInitMenuDll();
            fn_vBindMenuEngine(m_hMenu);
            g_ucGameState = GAME_STATE_START;
        } else if (g_ucGameState != GAME_STATE_MENU_ENTER && g_ucGameState != GAME_STATE_MENU) {
            g_ucGameState = GAME_STATE_START;
        }
        for (int32_t i = 0; i < 2000 && g_ucGameState != ucState; ++i) {
            if (g_ucGameState == GAME_STATE_NONE || g_ucGameState == GAME_STATE_QUIT) return false;
            Step();
        }
        return g_ucGameState == ucState;
    }

    struct tdstScripted {
        int32_t lPoint;
        double dAlong;                  // metres past the point
        double dSpeed;
        double dLeft;
    };
    static inline tdstScripted s_a_stScripted[k_lMaxCars] = {};

    static void fn_vScriptedStep(tdstJoueur* p_stPlayer, int32_t lStep)
    {
        const tdstRoute& stRoute = g_a_stRoutes[0];
        const int32_t lSlot = int32_t(p_stPlayer - g_a_stJoueurs);
        if (!p_stPlayer->p_stCar || stRoute.lNbPoints < 2 || lSlot < 0 || lSlot >= k_lMaxCars) return;
        tdstScripted& st = s_a_stScripted[lSlot];
        st.dAlong += st.dSpeed * lStep / 65536.0;
        double dx = 0, dy = 0, dz = 0, dLength = 0;
        for (;;) {
            const tdstVector3D& a = stRoute.p_stPoints[st.lPoint].stPosition;
            const tdstVector3D& b = stRoute.p_stPoints[(st.lPoint + 1) % stRoute.lNbPoints].stPosition;
            dx = (b.x - a.x) / 65536.0, dy = (b.y - a.y) / 65536.0, dz = (b.z - a.z) / 65536.0;
            dLength = std::sqrt(dx * dx + dy * dy);
            if (st.dAlong < dLength || dLength <= 0) break;
            st.dAlong -= dLength;
            st.lPoint = (st.lPoint + 1) % stRoute.lNbPoints;
        }
        if (dLength <= 0) return;
        const tdstVector3D& a = stRoute.p_stPoints[st.lPoint].stPosition;
        const double t = st.dAlong / dLength, ux = dx / dLength, uy = dy / dLength;
        const auto fn_lFix = [](double d) { return int32_t(std::lround(d * 65536.0)); };
        tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
        D.stPosition = {fn_lFix(a.x / 65536.0 + dx * t - uy * st.dLeft), fn_lFix(a.y / 65536.0 + dy * t + ux * st.dLeft),
                        fn_lFix(a.z / 65536.0 + dz * t + 0.5)};
        D.stAxisX = {fn_lFix(ux), fn_lFix(uy), 0};
        D.stAxisY = {fn_lFix(-uy), fn_lFix(ux), 0};
        D.stAxisZ = {0, 0, 65536};
        D.stVelocity = {fn_lFix(ux * st.dSpeed), fn_lFix(uy * st.dSpeed), 0};
        D.lSpeed = fn_lFix(st.dSpeed);
        // The gates see the body's anchor move, as after a dynamics step.
        const tdstVector3D stFrom = D.a_stWheel[k_lBodyContact].stAnchorWorld;
        for (tdstWheelDynamics& W : D.a_stWheel) W.stAnchorWorld = D.stPosition;
        fn_vCheckBeaconCrossings(p_stPlayer->p_stCar, stFrom, D.stPosition);
    }

    static uint32_t fn_ulFakeClock() { return s_ulFakeMs; }
    static inline uint32_t s_ulFakeMs = 0;

    std::filesystem::path m_stOldDir;
    FixtureTree m_stTree;
    TempDir m_stTemp{"dm-raceharness"};
    HMODULE m_hMenu = nullptr;
    void (*m_pfnShutdownMenus)() = nullptr;
    bool m_bScriptSet = false;
    bool m_bReady = false;
};

// The local player's slot in the racer table (0 before one is chosen).
inline int32_t fn_lLocalSlot()
{
    return Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
}

// A scripted drive: 40 m/s (144 km/h, above the radar's limit), for at
// most eight minutes of race.
inline constexpr double k_dScriptedSpeed = 40.0;
inline constexpr int32_t k_lMaxRaceFrames = 50 * 60 * 8;
