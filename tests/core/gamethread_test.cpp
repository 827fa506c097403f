// tests/core/gamethread_test.cpp — the state loop: steps, input
// dispatch between steps, the network start without the menus, a state
// without handler, and a run through the menus to the quit request.
#include "ui.h"
#include "game_fixture.h"
#include "fixture_tree.h"
#include "beacons.h"
#include "enginedll.h"
#include "gamememory.h"
#include "racecore.h"
#include "racequit.h"
#include "radars.h"
#include "screenshot.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "netsetup.h"
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Counts the runs of the stub below. A test can put that stub in several entries of the handler
// table, so the count adds up over states.
int32_t s_lSteps = 0;
void fn_vCountStep()
{
    ++s_lSteps;
}

// SetUp leaves this counter alone, so a test that uses it sets it to 0 itself.
int32_t s_lCaptures = 0;
void fn_vCountCapture(const char*)
{
    ++s_lCaptures;
}

int32_t s_lSetupEnds = 0;
// Starts at 255 so that an end callback that never ran cannot pass for one that saw
// GAME_STATE_NONE.
uint8_t s_ucStateAtEnd = 255;
long fn_lStartNetwork(tdstNetGameSetup*)
{
    return 1;
}
// Keeps the state as it is while the callback runs, so a test can tell that the loop's state had
// already changed by then.
void fn_vEndNetwork(tdstNetGameSetup*)
{
    ++s_lSetupEnds;
    s_ucStateAtEnd = g_ucGameState;
}

class GameStateTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        s_lSteps = 0;
        s_lSetupEnds = 0;
        s_ucStateAtEnd = 255;
        // One free count out of at most one: whoever waits first gets it, and a second wait blocks
        // until it is released.
        g_hSemGameEngine = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    }
    void TearDown() override
    {
        CloseHandle(g_hSemGameEngine);
        GameCoreTest::TearDown();
    }
};

} // namespace

TEST_F(GameStateTest, ScreenshotKeysWorkInTheMenuStateOnly)
{
    // The table is filled first and the stubs go in afterwards; the other way round the fill would
    // put the real handlers over them.
    fn_vFillGameStateHandlers();
    g_a_pfnGameStateHandlers[GAME_STATE_MENU] = fn_vCountStep;
    g_a_pfnGameStateHandlers[GAME_STATE_RACE] = fn_vCountStep;
    s_lCaptures = 0;
    g_st3DEngineDll.fn_vScreenCapture = fn_vCountCapture;
    // Both key entries stay set through all three steps below, so only the state decides whether a
    // step captures: none for the race step, one for each of the two menu steps.
    g_a_ucKeyState[0x1D] = 1;
    g_a_ucKeyState[0x57] = 1;
    g_ucGameState = GAME_STATE_RACE;
    fn_vGameStateStep();
    EXPECT_EQ(s_lCaptures, 0);
    g_ucGameState = GAME_STATE_MENU;
    fn_vGameStateStep();
    fn_vGameStateStep();
    // The engine table is global, so the stub is taken out again before another test can reach it.
    g_st3DEngineDll.fn_vScreenCapture = nullptr;
    fn_vCloseUi();
    EXPECT_EQ(s_lCaptures, 2) << "one a step while the keys are held";
    // One race step and two menu steps: a capture does not take the place of the state's handler.
    EXPECT_EQ(s_lSteps, 3);
}

TEST_F(GameStateTest, ClicksWhileTheMenuMouseIsInactiveAreDropped)
{
    fn_vFillGameStateHandlers();
    g_a_pfnGameStateHandlers[GAME_STATE_MENU] = fn_vCountStep;
    g_ucGameState = GAME_STATE_MENU;
    g_bMenuFrameShown = true;
    g_bFakeMouseActive = 0;
    fn_vPushMouseEvent(0x201);
    fn_vGameStateStep();
    // The mouse turns active with no new click pushed. If the first step had only put the click
    // off, this second step would deliver it and the list would not be empty.
    g_bFakeMouseActive = 1;
    fn_vGameStateStep();
    EXPECT_TRUE(g_a_stMenuCalls.empty());
    fn_vPushMouseEvent(0x201);
    fn_vGameStateStep();
    EXPECT_EQ(g_a_stMenuCalls.size(), 1u);
}

TEST_F(GameStateTest, NetworkStartWithoutMenusGoesStraightToItsStep)
{
    // "DMR.ini" of the current folder asks for a master without dialogs.
    TempDir stDir("netstart");
    stDir.write("DMR.ini", "[PNET]\nPlayerType=master\nSKIPMPLAYERWINDOW=yes\n");
    const std::filesystem::path stOld = std::filesystem::current_path();
    std::filesystem::current_path(stDir.path());
    NetSetup_SetRequested(true);
    tdstNetGameSetup* p_stSetup = NetSetup_Create();
    ASSERT_NE(p_stSetup, nullptr);
    p_stSetup->pfnEnd = fn_vEndNetwork;
    // Set before the loop starts, because the loop runs on this thread and nothing could cancel
    // the set-up once it is inside.
    g_bNetSetupCancel = true;
    fn_vGameStateLoop(); // the set-up's step selects 0 at once
    std::filesystem::current_path(stOld);
    EXPECT_FALSE(g_bMenuEngineOpened) << "the menus never started";
    EXPECT_EQ(s_lSetupEnds, 1);
    EXPECT_EQ(s_ucStateAtEnd, GAME_STATE_NONE);
    EXPECT_EQ(NetSetup_ExitCode(), -1) << "a cancelled set-up ends the program with -1";
    // The zero timeout makes this a test and not a wait: it succeeds only if the count is back at
    // 1, and it takes that count, which no one needs before TearDown closes the handle.
    EXPECT_EQ(WaitForSingleObject(g_hSemGameEngine, 0), WAIT_OBJECT_0) << "the loop left the semaphore free";
}

TEST_F(GameStateTest, WithoutTheNetworkWordTheMenusStart)
{
    // The set-up gets a player type and a start callback, but the test never sets the request as
    // the one above does. A filled set-up alone must not lead into the network state.
    tdstNetGameSetup* p_stSetup = NetSetup_Create();
    p_stSetup->ucPlayerType = 2;
    p_stSetup->pfnStart = fn_lStartNetwork;
    fn_vFillGameStateHandlers();
    // The handler is called directly and not through the loop, so the test holds the semaphore
    // around the call itself and gives it back at the end.
    WaitForSingleObject(g_hSemGameEngine, INFINITE);
    g_ucGameState = GAME_STATE_START;
    fn_vStateStart();
    EXPECT_EQ(g_ucGameState, GAME_STATE_MENU_ENTER);
    EXPECT_EQ(g_lMenuRequestedPage, -1);
    EXPECT_EQ(g_stMenuLastCursorPos.x, -1);
    EXPECT_EQ(g_stMenuClientRect.right, 639);
    ReleaseSemaphore(g_hSemGameEngine, 1, nullptr);
}

TEST_F(GameStateTest, StateWithoutHandlerStopsWithAFatalError)
{
    // In this style the child process runs the test binary again up to the death statement instead
    // of going on from a bare fork, which suits a program with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fn_vFillGameStateHandlers();
    // Each value ends its own child process, so the parent goes on to the next one. The state
    // number is part of the expected text, so a message naming another state fails.
    for (uint8_t ucState : {12, 14, 30, 200}) {
        g_ucGameState = ucState;
        EXPECT_EXIT(fn_vGameStateStep(), testing::ExitedWithCode(255),
                    "Game state " + std::to_string(ucState) + " has no handler");
    }
}

// The whole loop on our menu engine library, driven by its script.
TEST_F(GameStateTest, QuitRequestOfTheMenusEndsTheLoop)
{
    // The fixture bound the table to the recording entries. The binding starts over here so that
    // the calls reach the loaded library.
    fn_vInitMenuDll();
    HMODULE hMenu = LoadLibraryA((fn_GetStagedGameDir() / "kvx/dll/menu.dll").string().c_str());
    ASSERT_NE(hMenu, nullptr);
    fn_vBindMenuEngine(hMenu);
    auto pfnInitMenus = reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Init"));
    auto pfnShutdownMenus = reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Shutdown"));
    ASSERT_NE(pfnInitMenus, nullptr);
    ASSERT_NE(pfnShutdownMenus, nullptr);
    // All scripts end with the same post of 100002 and a leave, which is what lets the loop
    // return; a script without it would keep coming back to the menus.
    const char* const k_a_szScripts[] = {
        "wait 2\npost 100002\nleave\n",
        // A leave without a request starts the menus again, where the
        // script goes on.
        "leave\nwait 1\npost 100002\nleave\n",
        // A race that cannot start comes back to the menus.
        "post 100001\nleave\npost 100002\nleave\n",
    };
    for (const char* szScript : k_a_szScripts) {
        SCOPED_TRACE(szScript);
        pfnInitMenus();
        TempDir stTemp;
        // The script file lives as long as stTemp, that is to the end of this pass, so it is still
        // there whenever the library reads it during the loop.
        setenv("DASHMOOR_MENU_SCRIPT", stTemp.write("script.txt", szScript).string().c_str(), 1);
        fn_vInitMenuDll();
        fn_vBindMenuEngine(hMenu);
        fn_vInitMemoryManager(nullptr);

        fn_vGameStateLoop();
        unsetenv("DASHMOOR_MENU_SCRIPT");

        EXPECT_EQ(g_ucGameState, GAME_STATE_NONE);
        EXPECT_FALSE(g_bMenuEngineOpened) << "the menus' results closed the engine";
        // Asked while the memory manager still runs, since the answer comes from its own record of
        // blocks.
        EXPECT_FALSE(Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryMenu)) << "the quit state freed the block";
        fn_vStopMemoryManager(); // the library stays loaded: it keeps its state for the process
        pfnShutdownMenus();
    }
}

TEST_F(GameStateTest, AQuitRequestEndsTheRaceThenLeavesItForTheMenusWithItsBlockFreed)
{
    fn_vInitMenuDll();
    HMODULE hMenu = LoadLibraryA((fn_GetStagedGameDir() / "kvx/dll/menu.dll").string().c_str());
    ASSERT_NE(hMenu, nullptr);
    fn_vBindMenuEngine(hMenu);
    auto pfnInitMenus = reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Init"));
    auto pfnShutdownMenus = reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Shutdown"));
    ASSERT_NE(pfnInitMenus, nullptr);
    ASSERT_NE(pfnShutdownMenus, nullptr);
    pfnInitMenus();
    fn_vInitMenuDll();
    fn_vBindMenuEngine(hMenu);
    fn_vInitMemoryManager(nullptr);
    fn_vInitGameMemoryBlock(k_ucGameMemoryRace, 0);
    // Without this check the later test for a freed block could pass on a block that was never in
    // use.
    ASSERT_TRUE(Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryRace));
    // The track's beacons, as its level load leaves them in the race's block.
    const uint8_t ucMode = fn_ucGetGameMemoryMode();
    // The beacons must come out of the race's block, or freeing that block would not touch them;
    // the mode from before is put back after the allocation.
    fn_vSelectGameMemoryMode(k_ucGameMemoryRace);
    ASSERT_NE(fn_p_stAllocBeacons(2), nullptr);
    g_lNbBeacons = 2;
    // A second way into the beacon array besides g_p_stBeacons, so the count of inters has to drop
    // to 0 as well when the block goes.
    g_a_stInters[0].p_stBalise = &g_p_stBeacons[1];
    g_lNbInters = 1;
    fn_vSelectGameMemoryMode(ucMode);

    fn_vFillGameStateHandlers();
    g_ucGameState = GAME_STATE_RACE;
    // The request only changes the state. The two steps after it do the work, one to end the race
    // and one to leave it.
    fn_vRequestRaceQuit();
    EXPECT_EQ(g_ucGameState, GAME_STATE_RACE_END);
    fn_vGameStateStep();
    EXPECT_EQ(g_ucGameState, GAME_STATE_RACE_LEAVE);
    fn_vGameStateStep();
    EXPECT_EQ(g_ucGameState, GAME_STATE_MENU_ENTER);
    EXPECT_FALSE(Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryRace)) << "leaving the race freed its block";
    // Nothing reaches the freed beacons: the next race's radar set-up walks
    // the beacons (a use after free here without the clearing).
    EXPECT_EQ(g_p_stBeacons, nullptr);
    EXPECT_EQ(g_lNbBeacons, 0);
    EXPECT_EQ(g_lNbInters, 0);
    fn_vSetupRadars();
    EXPECT_EQ(g_stRadars.lCount, 0);
    fn_vStopMemoryManager();
    pfnShutdownMenus();
}
