// core/startup.cpp — WinMain: start-up, message loop and shutdown.
#include "startup.h"
#include "random.h"
#include "cmdline.h"
#include "core_internal.h"
#include "race.h"
#include "racecars.h"
#include "racenet.h"
#include "racetables.h"
#include "loading.h"
#include "datafile.h"
#include "datamem.h"
#include "datapath.h"
#include "dictionary.h"
#include "events.h"
#include "fatal.h"
#include "gamememory.h"
#include "gamethread.h"
#include "menudll.h"
#include "menuengine.h"
#include "racecore.h"
#include "netkq.h"
#include "netlaunch.h"
#include "racecore.h"
#include "options.h"
#include "anim3d.h"
#include "camera.h"
#include "anitex.h"
#include "hudfonts.h"
#include "menustates.h"
#include "videos.h"
#include "enginedll.h"
#include "renderchoice.h"
#include "timing.h"
#include "ui.h"
#include "vector3d.h"
#include "win32_file.h"
#include "winproc.h"
#include "world.h"

#include <algorithm>
#include <cstring>
#include <string>

UINT g_uiWONStartMsg = 0;
HMODULE g_hMenuDll = nullptr;
HANDLE g_hSingleInstanceMutex = nullptr;
HACCEL g_hAccelerators = nullptr;

namespace {

constexpr const char* k_szWindowClass = "Fenetre Dashmoor";
constexpr const char* k_szMenuDllPath = "kvx\\dll\\menu.dll";
constexpr DWORD k_ulMinimumMemory = 12000000;

// The menu engine asks the game's dictionaries for its texts.
const char* fn_szMenuDictionaryText(void* p_vDictionary, const char* szSection, const char* szKey)
{
    return fn_szGetDictionnaryText(static_cast<const tdstDictionnary*>(p_vDictionary), szSection, szKey);
}

// The data layer's memory comes from the game's channel once it runs.
void* fn_p_vDataMemoryAlloc(size_t ulSize)
{
    return ulSize > UINT32_MAX ? nullptr : fn_p_vAlloc(static_cast<uint32_t>(ulSize));
}

void fn_vDataMemoryFree(void* p_vBlock)
{
    if (p_vBlock)
        fn_vGenFree(p_vBlock, g_ucQ7rChannel);
}

void fn_vMathFatalError(const char* szSection, const char* szKey)
{
    fn_vLocalizedFatalError(szSection, szKey);
}

void fn_vShowRunningBox()
{
    char szText[256];
    char szCaption[128];
    fn_vFormatDictionnaryText(&g_stErrDictionnary, "ERROR", "RUNNING", szText, sizeof szText);
    fn_vFormatDictionnaryText(&g_stErrDictionnary, "ERROR", "FATAL", szCaption, sizeof szCaption);
    MessageBoxA(nullptr, szText, szCaption, MB_OK);
}

std::string fn_szDataFolderMissingText(const std::string& szFolder)
{
    return "Dashmoor cannot find its data folder " + szFolder +
           ".\nReinstall the game, or build its data set again (cmake --build build).";
}

std::string fn_szSettingsFolderUnusableText()
{
    char szWindows[MAX_PATH] = "";
    GetWindowsDirectoryA(szWindows, sizeof szWindows);
    return std::string("Dashmoor cannot use its settings folder ") + szWindows +
           ".\nIt must be a folder Dashmoor can create files in.";
}

// Runs one message; false on WM_QUIT.
bool fn_bDispatch(MSG& stMessage)
{
    if (stMessage.message == WM_QUIT)
        return false;
    TranslateMessage(&stMessage);
    DispatchMessageA(&stMessage);
    return true;
}

// The HUD dressing's sprites (its glyph sets) show animated textures too.
// The car models join once the race keeps a table of them.
void fn_vVisitGameBindables(tdfn_vBindObject pfnObject, tdfn_vBindSprite pfnSprite)
{
    // The race's car models, part by part.
    for (int32_t i = 0; i < std::min(g_a_stCars.lCount, k_lMaxCars); ++i)
        if (const tdst3DCar* p_st3DCar = g_a_stCars.a_stCar[i].p_st3DCar; p_st3DCar && p_st3DCar->pp_stStructure)
            for (int32_t p = 0; p < p_st3DCar->lNbParts; ++p) pfnObject(p_st3DCar->pp_stStructure[p]);
    for (int32_t f = 0; f < std::min(g_lNbHudFonts, k_lMaxHudFonts); ++f) {
        const tdstPolice& stFont = g_a_stHudFonts[f];
        for (int32_t c = stFont.ucFirst; stFont.a_p_stGlyph && c <= stFont.ucLast; ++c)
            if (tdstDesSprite* p_stSprite = stFont.a_p_stGlyph[c - stFont.ucFirst]) pfnSprite(p_stSprite);
    }
}

// The animated objects' view of the race: the sector under the second
// wheel of the car each race view follows, and the race mode.
int32_t fn_lAnimFollowedSectors(int32_t* a_lSectors)
{
    const int32_t lViews = fn_bSplitScreen() ? 2 : 1;
    for (int32_t i = 0; i < lViews; ++i) {
        const tdstCar* p_stCar = fn_p_stCameraCar(g_a_stCameras[i].lFollowedCar);
        a_lSectors[i] = p_stCar ? p_stCar->stDynamics.lSectorIndex : -1;
    }
    return lViews;
}

int32_t fn_lAnimRaceModeOfGame()
{
    return g_stGameMode.eGameMode & 7;
}

} // namespace

namespace {

// A folder is an install tree when it holds the menu library, the first
// thing the game loads from it.
bool fn_bHoldsInstallTree(const std::string& szFolder)
{
    const DWORD ulAttributes = GetFileAttributesA((szFolder + "\\" + k_szMenuDllPath).c_str());
    return ulAttributes != INVALID_FILE_ATTRIBUTES && !(ulAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// With no install folder registered: the program's own folder (its file's,
// links resolved), so a game started from a menu or another folder finds its
// tree. Never the current folder for itself: a folder someone else filled
// would have its libraries run as the player. When the program's folder holds
// no tree, the game stops naming where it looked and what for.
std::string fn_szUnregisteredInstallDir()
{
    char szProgram[MAX_PATH] = "";
    const DWORD ulLength = GetModuleFileNameA(nullptr, szProgram, sizeof szProgram);
    std::string szFolder(szProgram, ulLength < sizeof szProgram ? ulLength : 0);
    const size_t ulSlash = szFolder.find_last_of('\\');
    szFolder = ulSlash == std::string::npos ? std::string() : szFolder.substr(0, ulSlash);
    if (!szFolder.empty() && fn_bHoldsInstallTree(szFolder))
        return szFolder;
    const std::string szText = "Dashmoor cannot find its install folder: it looked in " +
                               (szFolder.empty() ? std::string("the program's folder") : szFolder) +
                               " (the program's folder) for " + k_szMenuDllPath +
                               ".\nPlease install Dashmoor again, or name its folder in the Directory entry of "
                               "Quenby\\Quenby.ini in the settings folder.";
    fn_vFatalErrorText(szText.c_str());
    return szFolder;
}

} // namespace

void fn_vReadInstallSettings(const char*)
{
    char szWindows[MAX_PATH] = "";
    GetWindowsDirectoryA(szWindows, sizeof szWindows);
    char szMakerIni[MAX_PATH + 32];
    std::snprintf(szMakerIni, sizeof szMakerIni, "%s\\Quenby\\Quenby.ini", szWindows);
    // Room is kept for the backslash that may be added.
    char szInstallDir[sizeof g_szInstallDir] = "";
    GetPrivateProfileStringA("DASHMOOR", "Directory", "", szInstallDir, sizeof szInstallDir - 1, szMakerIni);
    if (szInstallDir[0] == '\0')
        std::snprintf(szInstallDir, sizeof szInstallDir - 1, "%s", fn_szUnregisteredInstallDir().c_str());
    const size_t ulLength = std::strlen(szInstallDir);
    if (ulLength == 0 || szInstallDir[ulLength - 1] != '\\') {
        szInstallDir[ulLength] = '\\';
        szInstallDir[ulLength + 1] = '\0';
    }
    fn_vSetDataPaths(szInstallDir, "English");
    // Everything the game loads is found from here: a folder that is not
    // there is named now, before a later search fails for want of it.
    if (!SetCurrentDirectoryA(g_szInstallDir)) {
        const std::string szText = std::string("Dashmoor cannot find its install folder ") + g_szInstallDir +
                                   "\n(the Directory entry of " + szMakerIni + ").\nPlease install Dashmoor again.";
        fn_vFatalErrorText(szText.c_str());
    }
}

bool fn_bCreateSingleInstanceMutex(const char* szName, HANDLE* p_hMutex)
{
    *p_hMutex = CreateMutexA(nullptr, TRUE, szName);
    return !(*p_hMutex && GetLastError() == ERROR_ALREADY_EXISTS);
}

void fn_vCloseSingleInstanceMutex(const char*, HANDLE hMutex)
{
    if (hMutex)
        CloseHandle(hMutex);
}

void fn_vSetHighPriority()
{
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
}

bool fn_bCreateMainWindow(HINSTANCE hInstance, HINSTANCE, int nCmdShow, const char*)
{
    MEMORYSTATUS stMemory = {};
    stMemory.dwLength = sizeof stMemory;
    GlobalMemoryStatus(&stMemory);
    if (static_cast<uint64_t>(stMemory.dwAvailPageFile) + stMemory.dwAvailPhys < k_ulMinimumMemory)
        fn_vFatalErrorText("Cannot initialize Dashmoor.\n You do not have enough space on your hard drive.");

    WNDCLASSA stClass = {};
    stClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    stClass.lpfnWndProc = fn_lMainWindowProc;
    stClass.hInstance = hInstance;
    stClass.hIcon = LoadIconA(hInstance, "ICO_AQ7_0");
    stClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    if (!stClass.hCursor)
        fn_vFatalErrorText("Error loading cursor");
    stClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    stClass.lpszClassName = k_szWindowClass;
    if (!RegisterClassA(&stClass))
        return false;

    fn_vSetMainWindow(CreateWindowExA(0, k_szWindowClass, "Dashmoor",
                                      WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0, 1, 1,
                                      nullptr, nullptr, hInstance, nullptr));
    if (!g_hMainWindow)
        fn_vFatalErrorText("CreateWindowEx failed");
    g_hAccelerators = nullptr;
    ShowWindow(g_hMainWindow, nCmdShow);
    UpdateWindow(g_hMainWindow);
    CreatePopupMenu(); // the window keeps an empty popup menu it never shows
    ShowCursor(FALSE);
    fn_vInstallInputOps(g_hMainWindow);
    return true;
}

long fn_lMessageLoop()
{
    MSG stMessage = {};
    for (;;) {
        if (fn_bVideoPlaying()) {
            HANDLE hEvent = g_stVideoDll.pfnGetGraphEventHandle ? g_stVideoDll.pfnGetGraphEventHandle() : nullptr;
            if (hEvent) {
                const DWORD ulResult = MsgWaitForMultipleObjects(1, &hEvent, FALSE, INFINITE, QS_ALLINPUT);
                if (ulResult == WAIT_OBJECT_0) {
                    if (g_stVideoDll.pfnNotifyGraph)
                        g_stVideoDll.pfnNotifyGraph(0);
                    continue;
                }
                if (ulResult != WAIT_OBJECT_0 + 1)
                    continue;
            } else {
                WaitMessage();
            }
            while (PeekMessageA(&stMessage, nullptr, 0, 0, PM_REMOVE))
                if (!fn_bDispatch(stMessage))
                    return static_cast<long>(stMessage.wParam);
            continue;
        }
        // GetMessage answers 0 for WM_QUIT and -1 on failure.
        if (GetMessageA(&stMessage, nullptr, 0, 0) <= 0 && stMessage.message != WM_QUIT)
            continue;
        if (!fn_bDispatch(stMessage))
            return static_cast<long>(stMessage.wParam);
    }
}

void fn_vEndGameThread()
{
    // Taking the semaphore first: the thread ends between two state steps.
    while (g_hGameThread && WaitForSingleObject(g_hGameThread, 0) == WAIT_TIMEOUT) {
        WaitForSingleObject(g_hSemGameEngine, INFINITE);
        TerminateThread(g_hGameThread, 0);
        ReleaseSemaphore(g_hSemGameEngine, 1, nullptr);
        WaitForSingleObject(g_hGameThread, 250);
    }
}

void fn_vShutdown()
{
    fn_vEndGameThread();
    fn_vCloseGameSound();
    fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
    if (g_bNetSessionActive)
        NetGame_LeaveSession();
    fn_vCloseSingleInstanceMutex("Dashmoor", g_hSingleInstanceMutex);
    g_hSingleInstanceMutex = nullptr;
    if (g_stInputOps.p_fn_lReset)
        g_stInputOps.p_fn_lReset();
    if (g_bMenuEngineOpened) {
        Menu_fn_vExit();
        Zelt_fn_vCloseProject();
        Zelt_fn_vCloseEngine();
        g_bMenuEngineOpened = false;
    }
    // Its buffer and dictionaries are the game memory's: freed before it stops.
    fn_vCloseDataLayer();
    fn_vStopMemoryManager();
    FreeLibrary(g_hMenuDll);
    g_hMenuDll = nullptr;
    fn_vFree3DEngineDll();
    ShowCursor(TRUE);
    fn_vCloseOpenCloseVideoEvent();
    fn_vCloseGameCore();
}

void fn_vClearNetGame()
{
    NetGame_ClearSession();
    fn_vResetRaceValues();
    NetSetup_ClearSetup();
}

void fn_vInitGameCore()
{
    fn_vClearCommandLine();
    // The install folder and language a run read (or a caller set) are not
    // the next run's: it reads its own.
    fn_vResetDataPaths();
    // The game's generator runs for the whole process; a game started again
    // draws the pilots' routes and the opponents' moves from where a fresh
    // process starts.
    fn_vSRand(1);
    fn_vClearEvents();
    fn_vClearGameThread();
    fn_vClearTiming();
    fn_vClearMenuAndHud();
    fn_vClearNetGame();
    fn_vClearRaceState();
    fn_vClearEventActions();
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    fn_vSetAppInstance(nullptr);
    g_uiWONStartMsg = 0;
    fn_vCloseOpenCloseVideoEvent();
    g_hMenuDll = nullptr;
    g_hSingleInstanceMutex = nullptr;
    g_hAccelerators = nullptr;
    g_p_stMenuSettings = nullptr;
    fn_vInitInputLayer();
    fn_vInitLoading();
    fn_vInitMenuDll();
    fn_vInitWorld();
    fn_vSetTimedEventRunner(fn_vRunTimedEventChain);
    fn_vSetAnimatedTextureSources(fn_vVisitGameBindables);
    fn_vSetAnimRaceView(fn_lAnimFollowedSectors, fn_lAnimRaceModeOfGame);
    fn_vInitLoaders();
    fn_vInitUi();
}

void fn_vCloseGameCore()
{
    // The menu library never gives its settings block back when it is
    // unloaded; until it does, the pointer keeps that block accounted for.
    // The next init forgets it.
    tdstMenuSettings* p_stMenuSettings = g_p_stMenuSettings;
    // The HUD and the world close (their hooks gone) before the core starts
    // everything afresh.
    fn_vCloseUi();
    fn_vCloseWorld();
    // The car library keeps its per-car arrays from the first race on.
    CAR_fn_vShutdownLibrary();
    fn_vInitGameCore();
    g_p_stMenuSettings = p_stMenuSettings;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    const char* szCommandLine = lpCmdLine ? lpCmdLine : "";
    fn_vInitGameCore();
    fn_vInitClocks(szCommandLine);
    const bool bLodestar = fn_bIsLodestarCommandLine(szCommandLine);
    const bool bLobby = fn_lParseLobbyCommandLine(szCommandLine) != 0;
    NetLaunch_SetLaunches(bLodestar, bLobby, RegisterWindowMessageA("LodestarStart"));
    g_uiWONStartMsg = RegisterWindowMessageA("WONStart");
    NetKQ_ResetState();
    fn_vReadInstallSettings(szCommandLine);
    fn_vCreateOpenCloseVideoEvent();

    g_hMenuDll = LoadLibraryA(k_szMenuDllPath);
    if (!g_hMenuDll) {
        MessageBoxA(nullptr, "Cannot find file : kvx\\dll\\menu.dll", "error", MB_OK);
        ExitProcess(static_cast<UINT>(-1));
    }
    fn_vSetMenuDllFatalHandler(fn_vFatalErrorText);
    fn_vSetMathFatalErrorHandler(fn_vMathFatalError);
    fn_vSetInputFatalHandler(fn_vFatalErrorText);
    fn_vBindMenuEngine(g_hMenuDll);
    Menu_fn_vGetMenuSettings(&g_p_stMenuSettings);
    if (g_p_stMenuSettings) {
        if (g_bNetLobbyLaunch) {
            fn_vParseLobbyPlayerName(g_p_stMenuSettings, szCommandLine);
            g_p_stMenuSettings->lLobbyLaunched = 1;
        } else {
            g_p_stMenuSettings->lLobbyLaunched = 0;
        }
        g_p_stMenuSettings->p_szInstallDir = g_szInstallDir;
    }

    // Without the data set every later load fails on its own, each with a
    // box of its own; one message naming the folder says what is wrong.
    const std::string szDataFolder = std::string(g_szInstallDir) + "Databin\\Scripts";
    const DWORD ulDataAttributes = GetFileAttributesA(szDataFolder.c_str());
    if (ulDataAttributes == INVALID_FILE_ATTRIBUTES || !(ulDataAttributes & FILE_ATTRIBUTE_DIRECTORY))
        fn_vFatalErrorText(fn_szDataFolderMissingText(szDataFolder).c_str());

    TDE_fn_vSetRBGFormat(1);
    fn_vInitMemoryManager(g_hMainWindow);
    Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryStartup, g_ucQ7rChannel);
    fn_vSetDataMemory(fn_p_vDataMemoryAlloc, fn_vDataMemoryFree);
    fn_vInitDataLayer();

    fn_bReadDictionnaryBin(&g_stErrDictionnary, "DIC_ERR");
    fn_bReadDictionnaryBin(&g_stGameDictionnary, "DIC_GAM");
    fn_bReadDictionnaryBin(&g_stMenuDictionnary, "DIC_MNU");
    Menu_fn_vSetDictionnaryAccess(fn_szMenuDictionaryText, &g_stMenuDictionnary);

    fn_vInitKeyboardLayout();
    fn_vInitCheatCodes();

    if (!fn_bCreateSingleInstanceMutex("Dashmoor", &g_hSingleInstanceMutex)) {
        fn_vShowRunningBox();
        ExitProcess(0);
    }
    // No lock means no way to tell whether another copy runs: two copies
    // would share one settings folder, so the game stops here.
    if (!g_hSingleInstanceMutex)
        fn_vFatalErrorText(fn_szSettingsFolderUnusableText().c_str());

    g_bGameThreadReady = 0;
    g_hSemAffichage = CreateSemaphoreA(nullptr, 1, 1, "SEM_AFFICHAGE");
    if (!g_hSemAffichage)
        fn_vFatalErrorText("Creation of semaphore <Sem_Affichage> has failed");
    fn_vSetAppInstance(hInstance);
    fn_vSetHighPriority();

    if (!fn_bChooseRendererAndMode())
        ExitProcess(0);
    if (!fn_bCreateMainWindow(hInstance, hPrevInstance, nCmdShow, szCommandLine))
        return 0;

    tdstMenuEngineSources stSources = g_stMenuEngineSources;
    stSources.szInstallDir = g_szInstallDir;
    stSources.szDiscDir = g_szInstallDir;
    stSources.szLanguage = g_szLanguage;
    stSources.szMenuSoundDir = g_szInstallDir;
    stSources.hWindow = g_hMainWindow;
    stSources.hInstance = g_hInstance;
    fn_vSetMenuEngineSources(stSources);

    NetSetup_SetRequested(fn_bCommandLineAsksNetwork(szCommandLine));
    fn_vRestartEventRings();
    const RECT stScreen = {0, 0, 639, 479};
    ClipCursor(&stScreen);
    InitCommonControls();

    fn_vStartGameThread();
    fn_lMessageLoop();
    WaitForSingleObject(g_hSemGameEngine, INFINITE);
    ReleaseSemaphore(g_hSemGameEngine, 1, nullptr);
    // -1 after a cancelled network set-up.
    const int iExitCode = NetSetup_ExitCode();
    fn_vShutdown();
    ClipCursor(nullptr);
    return iExitCode;
}

// ---- kept routines --------------------------------------------------------

namespace {

constexpr const char* k_a_szLanguages[] = {"English", "French", "German", "Spanish", "Italian", "Japanese"};

} // namespace

void fn_vStopGameForLobby()
{
    g_bDisplayBusy = false;
    fn_vPauseGameThread();
    NetKQ_Shutdown();
}

void fn_vClampRectToScreen(RECT* p_stRect, int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom)
{
    const int32_t lFullWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int32_t lFullHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    if (lRight >= lFullWidth)
        lRight = lFullWidth - 2 * GetSystemMetrics(SM_CXBORDER) - 2 * GetSystemMetrics(SM_CXDLGFRAME);
    if (lBottom >= lFullHeight)
        lBottom = lFullHeight - 2 * GetSystemMetrics(SM_CYBORDER) - 2 * GetSystemMetrics(SM_CYDLGFRAME);
    *p_stRect = RECT{lLeft, lTop, lRight, lBottom};
}

int32_t fn_lLanguageIndex(const char* szName)
{
    for (int32_t i = 0; szName && i < 6; ++i)
        if (std::strcmp(szName, k_a_szLanguages[i]) == 0)
            return i;
    return -1;
}

bool fn_bIsKnownLanguage()
{
    return fn_lLanguageIndex(g_szLanguage) >= 0;
}

// The menus' and the video binding's state back to a first start.
void fn_vClearMenuAndHud()
{
    fn_vClearMenuStates();
    fn_vClearVideoLibraryBinding();
}
