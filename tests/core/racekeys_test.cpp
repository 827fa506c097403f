// tests/core/racekeys_test.cpp — the demo key, the camera keys and the key
// that watches the first racer still racing.
#include "racekeys.h"

#include "camera.h"
#include "championship.h"
#include "cheats.h"
#include "car.h"
#include "drivers.h"
#include "events.h"
#include "fixmath.h"
#include "grid.h"
#include "sector.h"
#include "gamethread.h"
#include "options.h"
#include "pause.h"
#include "racehud.h"
#include "staged_cars.h"

#include "replay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Runs the key handlers directly on the game's global state, with no race loaded: a test writes a
// scan code into g_a_ucKeyState or g_ucLastKeyScanCode, calls a handler, then reads the globals it
// changed. That state outlives a test, so Clear runs both before and after each one. State that
// Clear does not assign, such as a frame handler or the sector list, has to be put back by the
// test that changes it.
class RaceKeysTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        fn_vClearKeyStates();
        g_ucLastKeyScanCode = 0;
        fn_vClearCameraRecords();
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        g_stGameMode = {};
        fn_vResetNetParticipants();
        fn_vSetRaceKeyDefaults();
        g_stRaceEnd = {};
        g_ucCheatDemoKey = 0;
        g_bDemoMode = 0;
        fn_vSetHudOverlay(true);
        g_ucGameState = GAME_STATE_NONE;
    }
    // Holds what a handler asked for, not the camera in use. Tests that look for a second request
    // write -1 here first, so that a 3 left by an earlier call cannot pass.
    static int32_t RequestedSet(int32_t lView) { return g_stCameraControl.a_stViewport[lView].lRequestedSet; }
};

TEST_F(RaceKeysTest, F12IsSwallowedWithoutChangeAfterTheRaceOrTheLocalFinish)
{
    struct Case { const char* szWhat; bool bRaceOver; bool bFinished; };
    constexpr Case k_a_stCases[] = {{"race over", true, false}, {"local racer finished", false, true}};
    for (const Case& c : k_a_stCases) {
        // Without this the second case would still have lRaceOver set by the first, and would pass
        // without the finished flag being looked at.
        Clear();
        g_stRaceEnd.lRaceOver = c.bRaceOver;
        if (c.bFinished) g_a_stJoueurs[0].ulDriveFlags |= k_ulDriveFinished;
        g_a_ucKeyState[0x58] = 1;
        fn_vToggleDemoMode();
        EXPECT_EQ(g_a_ucKeyState[0x58], 0) << c.szWhat;
        EXPECT_EQ(g_bDemoMode, 0) << c.szWhat;
        EXPECT_EQ(g_bHudOverlay, 1u) << c.szWhat;
    }
}

TEST_F(RaceKeysTest, F12HandsTheCarToTheComputerAndBackWithTheCameraAndHud)
{
    g_a_ucKeyState[0x58] = 1;
    fn_vToggleDemoMode();
    EXPECT_EQ(g_bDemoMode, 1);
    EXPECT_EQ(g_bHudOverlay, 0u);
    EXPECT_EQ(g_a_ucKeyState[0x58], 0);
    g_stCameraControl.a_stViewport[0].lRequestedSet = -1;
    // The key is already back at 0 here, yet the toggle still happens: fn_vToggleDemoMode relies
    // on its caller to have seen the press.
    fn_vToggleDemoMode();
    EXPECT_EQ(g_bDemoMode, 0);
    EXPECT_EQ(g_bHudOverlay, 1u);
    EXPECT_EQ(RequestedSet(0), 3) << "the car camera";
    // Outside network play a local race that is over leaves the key down.
    g_stRaceEnd.lLocalRaceOver = 1;
    g_a_ucKeyState[0x58] = 1;
    fn_vToggleDemoMode();
    // A 1 here tells this refusal from the one after lRaceOver, where the key is cleared although
    // demo mode does not change either.
    EXPECT_EQ(g_a_ucKeyState[0x58], 1);
    EXPECT_EQ(g_bDemoMode, 0);
}

TEST_F(RaceKeysTest, InANetworkRaceF12OnlySwitchesTheCamera)
{
    g_stGameMode.bNetwork = 1;
    // The same flag blocks the toggle in a local race, so reaching demo mode 1 below depends on
    // bNetwork.
    g_stRaceEnd.lLocalRaceOver = 1;
    fn_vToggleDemoMode();
    EXPECT_EQ(g_bDemoMode, 1);
    EXPECT_EQ(g_bHudOverlay, 1u) << "the HUD stays";
    g_stCameraControl.a_stViewport[0].lRequestedSet = -1;
    fn_vToggleDemoMode();
    EXPECT_EQ(g_bDemoMode, 0);
    EXPECT_EQ(RequestedSet(0), 3);
}

TEST_F(RaceKeysTest, F12NeedsTheDemoCheatInTheRaceState)
{
    g_ucGameState = GAME_STATE_RACE;
    g_a_ucKeyState[0x58] = 1;
    fn_vHandleRaceKeys();
    EXPECT_EQ(g_bDemoMode, 0);
    g_ucCheatDemoKey = 1;
    // The key is not pressed again: the refused first call must have left it down for this one to
    // act on.
    fn_vHandleRaceKeys();
    EXPECT_EQ(g_bDemoMode, 1);
}

TEST_F(RaceKeysTest, TheCameraKeyTurnsTheCarCameraOnThenStepsTheChaseTypeWithTwoPlayers)
{
    g_a_ucKeyState[0x3C] = 1;
    fn_vHandleCameraKeys();
    EXPECT_EQ(RequestedSet(0), 3);
    EXPECT_EQ(g_a_ucKeyState[0x3C], 0) << "acted on: cleared";
    g_stNetParticipants.stLocal.ucFlags |= 1;   // two players on this machine
    // The step counts from the camera's current type, so 3 gives a request for 4.
    g_a_stCameras[0].lType = 3;
    g_ucLastKeyScanCode = 0x3C;   // a new press lifts the repeat lock
    g_a_ucKeyState[0x3C] = 1;
    fn_vHandleCameraKeys();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lRequestedType, 4);
}

TEST_F(RaceKeysTest, F3TogglesThePullBackAndF8SwitchesTrackSideAndCarCameras)
{
    // These two keys are given through the last scan code alone, and it is written again before
    // each call so that each counts as a new press.
    g_ucLastKeyScanCode = 0x3D;
    fn_vHandleCameraKeys();
    EXPECT_EQ(g_bCameraPullBack, 1);
    g_ucLastKeyScanCode = 0x42;
    fn_vHandleCameraKeys();
    EXPECT_EQ(RequestedSet(0), 3);
    // Back to the trackside cameras (none on this empty track: only the HUD goes).
    g_ucLastKeyScanCode = 0x42;
    fn_vHandleCameraKeys();
    EXPECT_EQ(g_bHudOverlay, 0u);
    // Clear does not assign this flag itself, and the test expects its first toggle to go from 0
    // to 1.
    g_bCameraPullBack = 0;
}

TEST_F(RaceKeysTest, TheZeroKeyWatchesTheNextRacerWhenTheFirstHasFinished)
{
    g_ucGameState = GAME_STATE_RACE;
    Table_Joueurs.ucTotal = 3;
    Table_Joueurs.a_stRacer[0].ucKind = RACER_AI;
    g_a_stJoueurs[0].ulDriveFlags = k_ulDriveFinished;
    // The camera starts on the last of racers 0 to 2. Racer 0 has finished, so the search from the
    // front must stop at 1, a value that neither the start nor a skipped search would give.
    g_a_stCameras[0].lFollowedCar = 2;
    g_a_ucKeyState[0x0B] = 1;
    // Lets the key up from a second thread after 20 ms, so a handler that waits for the release
    // can return.
    std::thread stRelease([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_a_ucKeyState[0x0B] = 0;
    });
    fn_vHandleRaceKeys();
    // Joined before the checks, as destroying a thread that is still joinable ends the program,
    // and so its write cannot land after TearDown.
    stRelease.join();
    EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 1);
}

} // namespace

namespace {

TEST_F(RaceKeysTest, ARestartSettlesTheCarsOnTheirGridPlacesAgain)
{
    fn_vBuildFixedTables();
    // Static because the global sector list points at it. Positions are 16.16 fixed point, so the
    // box reaches 1000 units each way in x and y and holds both grid places and the displaced car.
    static tdstSector s_stSector{};
    s_stSector.stMin = {-1000 * 65536, -1000 * 65536, -100 * 65536};
    s_stSector.stMax = {1000 * 65536, 1000 * 65536, 100 * 65536};
    g_a_stSectors = &s_stSector;
    g_lNbSectors = 1;
    StagedCars stCars;
    stCars.Racer(0, k_ucRacerHuman);
    stCars.Racer(1, k_ucRacerOpponent);
    StagedCars::Bind();
    // The restart's own placing: the settling steps leave the cars still.
    const tdfn_vFrameHandler pfnSavedPhysics = CAR_g_a_pfnFrameHandlers[1];
    CAR_g_a_pfnFrameHandlers[1] = [](tdstJoueur*, int32_t) {};
    g_lNbStartPositions = 2;
    g_a_stStartPositions[0] = {{0, 0, 0}, {65536, 0, 0}, {}};
    g_a_stStartPositions[1] = {{0, 5 * 65536, 0}, {65536, 0, 0}, {}};
    // Car 1 starts 40 units off in x, so the final x of 0 and y of 5 can only come from the
    // restart's placing.
    g_a_stCars.a_stCar[1].stDynamics.stPosition = {40 * 65536, 0, 0};
    // A live race (no replay playing), paused with a key held: the restart
    // starts it again with the race keys at their defaults and the latch
    // clear.
    g_bReplayActive = false;
    g_bRaceRunning = false;
    // Wiping the codes and enable flags, then setting the latch, makes each key check below depend
    // on the restart having written its defaults.
    std::memset(&g_stRaceKeys, 0, sizeof g_stRaceKeys);
    g_stRaceKeys.bLatch = true;
    fn_vRestartRace();
    EXPECT_TRUE(g_bRaceRunning);
    EXPECT_EQ(g_stRaceKeys.a_ucCode[E_KEY_PAUSE], 1);
    EXPECT_TRUE(g_stRaceKeys.a_a_bEnabled[0][E_KEY_PAUSE]);
    EXPECT_FALSE(g_stRaceKeys.bLatch);
    g_bRaceRunning = false;
    EXPECT_EQ(g_a_stCars.a_stCar[1].stDynamics.stPosition.y, 5 * 65536);
    EXPECT_EQ(g_a_stCars.a_stCar[1].stDynamics.stPosition.x, 0);
    EXPECT_NE(g_a_stJoueurs[1].p_stCarBehaviour, nullptr);
    // The handler table is global, so later tests would otherwise run with the empty physics step.
    // The checks above are EXPECTs, which let this clean-up run even when one fails.
    CAR_g_a_pfnFrameHandlers[1] = pfnSavedPhysics;
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
    g_lNbStartPositions = 0;
}

} // namespace
