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
#include "win32_file.h"
#include "carcatalogue.h"
#include "datapath.h"
#include "drivers.h"
#include "menusettings.h"
#include "options.h"
#include "raceinit.h"

#include <cstdio>
#include <string>
#include <vector>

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

// The track folders under Databin\Tracks, in name order.
std::vector<std::string> fn_a_szTrackFolders()
{
    std::vector<std::string> a_sz;
    const std::string szPattern = std::string(g_szInstallDir) + "Databin\\Tracks\\*";
    WIN32_FIND_DATAA stFound{};
    HANDLE hFind = FindFirstFileA(szPattern.c_str(), &stFound);
    if (hFind == INVALID_HANDLE_VALUE) return a_sz;
    do {
        if ((stFound.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && stFound.cFileName[0] != '.')
            a_sz.push_back(stFound.cFileName);
    } while (FindNextFileA(hFind, &stFound));
    FindClose(hFind);
    std::sort(a_sz.begin(), a_sz.end());
    return a_sz;
}

// What the menus chose, copied into the game mode and the racer table; every
// value held to what the tables take.
void fn_vHandOverRace()
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (!p_stMenu) return;
    g_stGameMode = {};
    switch (p_stMenu->ucGameKind) {
    case 4: g_stGameMode.eGameMode = GAMEMODE_ARCADE; break;
    case 6: g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK; break;
    default: g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP; break;
    }
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK)
        g_stGameMode.ucTimeAttackKind = p_stMenu->ucTimeAttackVariant == 1 ? 2 : 1;
    g_stGameMode.ucDifficulty = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP ? 2 : std::min<int>(p_stMenu->ucDifficulty, 2);
    g_stGameMode.bReverse = p_stMenu->ucReversed != 0;
    g_stGameMode.bMirror = p_stMenu->lMirrored != 0;

    fn_vResetRacerTable();
    const int32_t lOpponents = std::clamp<int32_t>(p_stMenu->lNbOpponents, 0, k_lMaxRacers - 1);
    Table_Joueurs.ucHumans = 1;
    Table_Joueurs.ucComputers = uint8_t(g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK ? 0 : lOpponents);
    Table_Joueurs.ucTotal = uint8_t(1 + Table_Joueurs.ucComputers);

    // The car by its catalogue index, handed on as its id; its skin by index.
    const int32_t lNbCars = std::max<int32_t>(g_stCarCatalogue.ucNbCars, 1);
    const tdstCarCatalogueEntry& stCar = g_stCarCatalogue.a_stCars[std::clamp<int32_t>(p_stMenu->lChosenCar, 0, lNbCars - 1)];
    p_stMenu->lChosenCar = int32_t(stCar.ulCarId);
    if (stCar.ucNbSkins > 0)
        std::snprintf(Table_Joueurs.a_stRacer[0].szSkinName, sizeof Table_Joueurs.a_stRacer[0].szSkinName, "%s",
                      stCar.a_stSkins[std::clamp<int32_t>(p_stMenu->lChosenSkin, 0, stCar.ucNbSkins - 1)].szFile);

    const std::vector<std::string> a_szTracks = fn_a_szTrackFolders();
    if (!a_szTracks.empty()) {
        const int32_t lTrack = std::clamp<int32_t>(p_stMenu->lChosenTrack & 0xFF, 0, int32_t(a_szTracks.size()) - 1);
        std::snprintf(g_szRaceTrackName, sizeof g_szRaceTrackName, "%s", a_szTracks[size_t(lTrack)].c_str());
    }
}

void fn_vDispatchMenuRequests()
{
    tdstMenuRequestQueue* p_stQueue = Menu_fn_pstGetMenuToGameRequestsQueue();
    if (!p_stQueue)
        return;
    for (int32_t i = 0; i < fn_lMenuRequestQueueCount(p_stQueue); ++i) {
        switch (p_stQueue->a_stRequests[i].lCode) {
        case k_lMenuRequestStartRace:
            fn_vHandOverRace();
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
    Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryMenu, g_ucGameMemoryChannel);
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
