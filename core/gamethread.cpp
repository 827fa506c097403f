// core/gamethread.cpp — the game thread and its state machine.
#include "gamethread.h"
#include "core_internal.h"
#include "events.h"
#include "cmdline.h"
#include "race.h"
#include "racecars.h"
#include "racetables.h"
#include "fatal.h"
#include "fixmath.h"
#include "gamememory.h"
#include "menudll.h"
#include "racecore.h"
#include "netkq.h"
#include "racecore.h"
#include "options.h"
#include "menustates.h"
#include "videos.h"
#include "particles.h"
#include "skid.h"
#include "particles.h"
#include "skid.h"
#include "texset.h"
#include "texset.h"
#include "enginedll.h"
#include "objdisplay.h"
#include "renderchoice.h"
#include "sectordraw.h"
#include "screenshot.h"
#include "win32.h"

#include <cstdio>

// Starts the game thread, brings up the renderer, and then runs the game as a state machine. The
// thread goes through start-up once and enters the loop, where a step dispatches input, pumps the
// network and calls the handler found in the table under g_ucGameState. Handlers move the game on
// by writing that variable, and GAME_STATE_NONE ends the loop. The semaphore is held during a step
// and free between two steps, which is when the window thread may suspend or end this one.
tdfn_vGameStateHandler g_a_pfnGameStateHandlers[k_lGameStateCount];
HANDLE g_hSemGameEngine = nullptr;
HANDLE g_hGameThread = nullptr;
int32_t* g_p_lBufferX3D = nullptr;
int32_t* g_p_lBufferY3D = nullptr;
int32_t* g_p_lBufferZ3D = nullptr;

namespace {

constexpr uint8_t k_ucScanCtrl = 0x1D;
constexpr uint8_t k_ucScanF11 = 0x57;

// Closes the main window from the game thread without waiting for it.
void fn_vAskWindowToClose()
{
    // SendMessage would block this thread until the window thread had handled WM_CLOSE; the
    // callback form returns at once for another thread's window.
    if (g_hMainWindow)
        SendMessageCallbackA(g_hMainWindow, WM_CLOSE, 0, 0, nullptr, 0);
}

} // namespace

// The semaphore comes before the thread, because the new thread waits on it in fn_vGameStateLoop.
// It starts with a count of 1 out of 1, so that first wait passes without anyone releasing it.
void fn_vStartGameThread()
{
    g_hSemGameEngine = CreateSemaphoreA(nullptr, 1, 1, "SEM_GameEngine");
    if (!g_hSemGameEngine)
        fn_vFatalErrorText("Creation of semaphore <Sem_GameEngine> has failed");
    static char s_szParameter[] = "Dashmoor";
    DWORD ulThreadId = 0;
    g_hGameThread = CreateThread(nullptr, 0, fn_ulGameThreadProc, s_szParameter, 0, &ulThreadId);
    SetThreadPriority(g_hGameThread, THREAD_PRIORITY_BELOW_NORMAL);
}

DWORD WINAPI fn_ulGameThreadProc(LPVOID)
{
    return static_cast<DWORD>(fn_lGameThreadMain());
}

long fn_lGameThreadMain()
{
    g_bGameThreadReady = 1;
    // The ready flag is 0 only while the memory mode is being set; fn_vStartEngine lowers it in
    // the same way around the default controls.
    g_bGameThreadReady = 0;
    fn_vSetGameMemoryMode();
    g_bGameThreadReady = 1;
    fn_vStartEngine();
    // Either kind of lobby launch goes straight to the loading picture.
    if (!g_bLodestarLaunch && !g_bNetLobbyLaunch)
        fn_vPlayIntroVideos();
    fn_vShowLoadingPicture();
    fn_vInitGameSound();
    Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryStartup, g_ucQ7rChannel);
    fn_vCreateParticleSystems();
    fn_vLoadCatalogues();
    fn_vGameStateLoop();
    return 0;
}

void fn_vCreateParticleSystems()
{
    for (tdstParticleSystem*& p_stSystem : g_a_p_stParticleSystems) {
        // The loop variable is a reference into the shared table, so the new system takes the slot
        // of the one just freed.
        fn_vFreeParticleSystem(p_stSystem);   // a second start leaks nothing
        p_stSystem = fn_p_stCreateParticleSystem(0);
    }
}

void fn_vStartEngine()
{
    // The sets must be allocated first, as Init3DEngine is handed the address of their list.
    fn_vAllocTextureSets();
    if (!g_st3DEngineDll.Init3DEngine)
        fn_vFatalErrorText("The renderer library has no _Init3DEngine@24");
    fn_vSetEngineCaps(g_st3DEngineDll.Init3DEngine(g_hMainWindow, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                                   fn_p_vRendererAlloc, fn_vRendererFree, g_lAdapterIndex));
    // Works on the capabilities stored by the call above, so it can't move before it.
    fn_ulFitResolutionToCaps();
    // The arrays belong to the renderer, so they are asked for only once it has been initialised.
    g_p_lBufferX3D = fn_xCall3DEngine(g_st3DEngineDll.GetBufferX3D);
    g_p_lBufferY3D = fn_xCall3DEngine(g_st3DEngineDll.GetBufferY3D);
    g_p_lBufferZ3D = fn_xCall3DEngine(g_st3DEngineDll.GetBufferZ3D);
    fn_vResetRaceFlags();
    fn_vBuildFixedTables();
    g_bGameThreadReady = 0;
    fn_vSetDefaultControls();
    g_bGameThreadReady = 1;
    fn_vEnableSkidMarks();
    fn_vRegisterEventActions();
    fn_vClearRaceKeys();
    fn_vClearKeyTyped();
    fn_p_stAllocModelInstances();
    fn_vSetFlyingPartsSource(fn_bGetFlyingPartsView);
}

void fn_vFillGameStateHandlers()
{
    // States left out below stay null, which is how fn_vGameStateStep recognises a state it can't
    // run. The lobby state is one of them; fn_vGameStateLoop adds its handler after this call, and
    // a later refill would remove it.
    for (tdfn_vGameStateHandler& pfnHandler : g_a_pfnGameStateHandlers)
        pfnHandler = nullptr;
    g_a_pfnGameStateHandlers[GAME_STATE_START] = fn_vStateStart;
    g_a_pfnGameStateHandlers[GAME_STATE_QUIT] = fn_vStateQuit;
    g_a_pfnGameStateHandlers[GAME_STATE_MENU] = fn_vMenuFrame;
    g_a_pfnGameStateHandlers[GAME_STATE_RACE] = fn_vRaceFrame;
    g_a_pfnGameStateHandlers[GAME_STATE_EDITBOX_ENTER] = fn_vMenuEditStart;
    g_a_pfnGameStateHandlers[GAME_STATE_EDITBOX] = fn_vMenuEditFrame;
    g_a_pfnGameStateHandlers[GAME_STATE_RACE_ENTER] = fn_vEnterRace;
    g_a_pfnGameStateHandlers[GAME_STATE_RACE_LEAVE] = fn_vEndOfRace;
    g_a_pfnGameStateHandlers[GAME_STATE_MENU_ENTER] = fn_vMenuStart;
    g_a_pfnGameStateHandlers[GAME_STATE_MENU_LEAVE] = fn_vApplyMenuResults;
    g_a_pfnGameStateHandlers[GAME_STATE_MENU_START] = fn_vMenuSoundProjectStart;
    g_a_pfnGameStateHandlers[GAME_STATE_RACE_END] = fn_vQuitRaceState;
}

void fn_vGameStateStep()
{
    // Each step is a frame: the keys tapped since the last one count as
    // down in this one (framestate.h).
    fn_vStepKeyStates();
    if (g_ucGameState == GAME_STATE_MENU) {
        if (g_a_ucKeyState[k_ucScanCtrl] && g_a_ucKeyState[k_ucScanF11])
            fn_vTakeScreenshot();
        // While the Zelt mouse is inactive the waiting events are reset instead of reaching the
        // menu.
        if (!Zelt_fn_bGetZeltMouseActive())
            fn_vResetMouseEvents(true);
        else
            fn_vDispatchMouseEvents();
    } else {
        // Outside the menu the dispatcher drops the clicks, so old ones don't wait in the ring for
        // the next menu.
        fn_vDispatchMouseEvents();
    }
    fn_vDispatchKeyEvents();
    if (g_bNetOpen)
        NetGame_Pump(g_ucGameState);
    // Read after the dispatch and the pump, which may have changed the state. The copy keeps the
    // range check, the table index and the message on one value.
    const uint8_t ucState = g_ucGameState;
    if (ucState == GAME_STATE_NONE)
        return;
    tdfn_vGameStateHandler pfnHandler = ucState < k_lGameStateCount ? g_a_pfnGameStateHandlers[ucState] : nullptr;
    if (!pfnHandler) {
        // Nothing would ever change the state again: stop instead of spinning.
        char szText[64];
        std::snprintf(szText, sizeof szText, "Game state %u has no handler", static_cast<unsigned>(ucState));
        // This call must not return, since the null handler would be called next.
        fn_vFatalErrorText(szText);
    }
    pfnHandler();
}

void fn_vGameStateLoop()
{
    fn_vFillGameStateHandlers();
    // Taken before the first state runs; the release at the top of the loop gives back this hold
    // on the first pass and the step's hold on later ones.
    WaitForSingleObject(g_hSemGameEngine, INFINITE);
    g_ucGameState = GAME_STATE_START;
    // Called directly, so the state is already GAME_STATE_MENU_ENTER when the set-up below decides
    // whether to replace it.
    fn_vStateStart();

    tdstNetGameSetup* p_stSetup = NetSetup_Get();
    if (!p_stSetup)
        p_stSetup = NetSetup_Create();
    if (p_stSetup && p_stSetup->lStartWithoutMenus) {
        NetSetup_ReadIni(p_stSetup);
        // Menus are bypassed only if the player type is set and pfnStart answers 1; otherwise the
        // game goes on to the menu.
        if (p_stSetup->ucPlayerType != 0 && p_stSetup->pfnStart && p_stSetup->pfnStart(p_stSetup) == 1) {
            g_ucGameState = GAME_STATE_LOBBY_START;
            g_a_pfnGameStateHandlers[GAME_STATE_LOBBY_START] = NetSetup_Step;
        }
    }

    for (;;) {
        ReleaseSemaphore(g_hSemGameEngine, 1, nullptr);
        // Between two steps: where the window thread may suspend or end us.
        DM_SafePoint();
        // Tested after the release, so the thread leaves the loop without holding the semaphore.
        if (g_ucGameState == GAME_STATE_NONE)
            break;
        WaitForSingleObject(g_hSemGameEngine, INFINITE);
        fn_vGameStateStep();
    }

    p_stSetup = NetSetup_Get();
    if (p_stSetup && p_stSetup->pfnEnd)
        p_stSetup->pfnEnd(p_stSetup);
    fn_vAskWindowToClose();
}

void fn_vStateStart()
{
    fn_vResetRacerTable();
    g_ucGameState = GAME_STATE_MENU_ENTER;
    g_stMenuLastCursorPos = {-1, -1};
    // Inclusive corners: 0 to 639 and 0 to 479 make 640 by 480 pixels.
    g_stMenuClientRect = {0, 0, 639, 479};
    fn_vSetExtraParticipantSlots(0);
    g_lMenuRequestedPage = -1;
    g_stGameMode.ucStartStyle = 0;
}

void fn_vStateQuit()
{
    if (Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryMenu))
        fn_vDeleteGameMemoryBlock(k_ucGameMemoryMenu);
    // The loop sees this right after the handler returns and leaves without another step.
    g_ucGameState = GAME_STATE_NONE;
}

// Forgets the handles, buffers and handlers without closing or freeing them. It must not run while
// the game thread is still stepping, as the loop uses both the table and the semaphore handle.
void fn_vClearGameThread()
{
    g_ucGameState = GAME_STATE_NONE;
    for (tdfn_vGameStateHandler& pfnHandler : g_a_pfnGameStateHandlers)
        pfnHandler = nullptr;
    g_hSemGameEngine = nullptr;
    g_hGameThread = nullptr;
    g_p_lBufferX3D = nullptr;
    g_p_lBufferY3D = nullptr;
    g_p_lBufferZ3D = nullptr;
}
