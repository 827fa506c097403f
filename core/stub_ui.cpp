// core/stub_ui.cpp — stand-ins for the menus. The menu states run
// the menu engine's session (start, frames, edit box, leave) and handle only
// the two leave requests, race and quit, so a script can take the game
// through the menus; the menu page is the engine's plain page, no video is
// played. The menus subsystem replaces this file.
#include "stub_ui.h"

#include <algorithm>

#include "core_internal.h"
#include "enginedll.h"
#include "events.h"
#include "gamememory.h"
#include "gamethread.h"
#include "hudfonts.h"
#include "menudll.h"
#include "menuengine.h"
#include "win32_kernel.h"

#include <algorithm>
#include <strings.h>

POINT g_stMenuLastCursorPos = {-1, -1};
RECT g_stMenuClientRect = {0, 0, 639, 479};
int32_t g_lMenuRequestedPage = -1;
bool g_bMenuEngineOpened = false;
tdstVideoDll g_stVideoDll = {};

namespace {

// The menus show at the display rate, 60 frames a second, on the Win32
// layer's clock (a test's manual clock drives them too).
constexpr int64_t k_llMenuFrameNs = 1000000000 / 60;
int64_t g_llMenuNextFrameNs = 0;

int64_t fn_llClockNs()
{
    LARGE_INTEGER st{};
    QueryPerformanceCounter(&st);
    return st.QuadPart;
}

// Sleeps until the next frame is due (at least a millisecond, so the window
// thread gets its turn); a frame that ran late starts the count again.
void fn_vPaceMenuFrame()
{
    const int64_t llNow = fn_llClockNs();
    if (g_llMenuNextFrameNs == 0 || llNow - g_llMenuNextFrameNs > k_llMenuFrameNs) g_llMenuNextFrameNs = llNow;
    g_llMenuNextFrameNs += k_llMenuFrameNs;
    const int64_t llWaitMs = (g_llMenuNextFrameNs - llNow + 999999) / 1000000;
    Sleep(DWORD(std::max<int64_t>(llWaitMs, 1)));
}

void fn_vDispatchMenuRequests()
{
    tdstMenuRequestQueue* p_stQueue = Menu_fn_pstGetMenuToGameRequestsQueue();
    if (!p_stQueue)
        return;
    for (int32_t i = 0; i < fn_lMenuRequestQueueCount(p_stQueue); ++i) {
        switch (p_stQueue->a_stRequests[i].lCode) {
        case k_lMenuRequestStartRace:
            fn_vApplyMenuResults();
            g_ucGameState = GAME_STATE_RACE_ENTER;
            break;
        case k_lMenuRequestQuit:
            fn_vApplyMenuResults();
            g_ucGameState = GAME_STATE_QUIT;
            break;
        default:
            break;
        }
    }
    p_stQueue->lCount = 0;
}

} // namespace

void fn_vMenuStart()
{
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryMenu, g_ucQ7rChannel);
    fn_vInitMenuEngine();
    g_bMenuEngineOpened = true;
    char szText[256] = "";
    InitGameMenu(szText, g_stMenuEngineSources.szDiscDir, "DMRMenu.BME", g_stMenuEngineSources.szLanguage, 0);
    Zelt_fn_vSetZeltEngineStatus(0);
    Zelt_fn_vSetZeltEngineMouseInClientArea(0);
    g_bMenuFrameShown = false;
    g_llMenuNextFrameNs = 0;
    g_ucGameState = GAME_STATE_MENU;
}

void fn_vMenuFrame()
{
    Menu_fn_vProcessGameToMenuRequests();
    if (Zelt_fn_eGetZeltEngineStatus() != 0) {
        g_ucGameState = GAME_STATE_MENU_LEAVE;
        fn_vDispatchMenuRequests();
        return;
    }
    if (g_bWindowHasFocus) {
        if (!g_bGameThreadPaused) {
            g_bDisplayBusy = true;
            WaitForSingleObject(g_hSemAffichage, INFINITE);
            Menu_PreparePage();
            if (g_bWindowHasFocus && !g_bGameThreadPaused)
                fn_xCall3DEngine(g_st3DEngineDll.AffichePageEcran,
                                 reinterpret_cast<const uint16_t*>(Zelt_fn_lGetZeltEngineRenderBufferAdr()), 0, 0,
                                 640, 480, 1, 0, -1);
            ReleaseSemaphore(g_hSemAffichage, 1, nullptr);
            g_bDisplayBusy = false;
        }
        if (Menu_fn_pstGetEditBox())
            g_ucGameState = GAME_STATE_EDITBOX_ENTER;
    }
    g_bMenuFrameShown = true;
    fn_vDispatchMenuRequests();
    fn_vPaceMenuFrame();
}

void fn_vMenuEditStart()
{
    fn_vFlushKeyEvents(true);
    g_ucGameState = GAME_STATE_EDITBOX;
}

void fn_vMenuEditFrame()
{
    Menu_fn_vProcessGameToMenuRequests();
    fn_vDispatchMenuRequests();
    if (!Menu_fn_pstGetEditBox() && g_ucGameState == GAME_STATE_EDITBOX)
        g_ucGameState = GAME_STATE_MENU;
    fn_vPaceMenuFrame();
}

void fn_vApplyMenuResults()
{
    if (g_bMenuEngineOpened) {
        Menu_fn_vDeleteRunTimeIncludedBitmaps();
        Menu_fn_vExit();
        Zelt_fn_vCloseProject();
        fn_vCloseMenuEngine();
        g_bMenuEngineOpened = false;
        g_bMenuFrameShown = false;
        fn_vClearKeyStates();
    }
    // The menus left without asking for a race or to quit: they start again.
    if (g_ucGameState == GAME_STATE_MENU_LEAVE)
        g_ucGameState = GAME_STATE_MENU_ENTER;
}

void fn_vMenuSoundProjectStart()
{
    g_ucGameState = GAME_STATE_MENU_ENTER;
}

bool fn_bVideoPlaying()
{
    return g_stVideoDll.pfnIsVideoReadyToPlay && g_stVideoDll.pfnIsVideoReadyToPlay() != 0;
}

long fn_vInitVideoLibraryBinding(HINSTANCE)
{
    g_stVideoDll = tdstVideoDll{};
    return 1;
}

long fn_lUnloadVideoLibrary()
{
    return static_cast<long>(0x80004005L); // E_FAIL: it was never loaded
}

void fn_vPlayIntroVideos() {}

void MnuQ7_ChangeInstanceObject(int32_t lFirst, int32_t lSecond, int32_t lInstance)
{
    Menu_fn_vChangeCurrentInstance(Menu_fn_pFindObjectInArea(lSecond, lFirst), lInstance);
}

void fn_vClearMenuAndHud()
{
    g_stMenuLastCursorPos = {-1, -1};
    g_stMenuClientRect = {0, 0, 639, 479};
    g_lMenuRequestedPage = -1;
    g_bMenuEngineOpened = false;
    g_stVideoDll = tdstVideoDll{};
}
