// core/winproc.cpp — the main window's procedure.
#include "winproc.h"
#include "dictionary.h"
#include "events.h"
#include "fatal.h"
#include "gamethread.h"
#include "startup.h"
#include "netconn.h"
#include "netkq.h"
#include "netlaunch.h"
#include "racecore.h"
#include "options.h"
#include "race.h"
#include "sndlib.h"
#include "videos.h"
#include "enginedll.h"

namespace {

// Window messages come in at fn_lMainWindowProc, which passes them all to a separate video handler
// while a video plays and otherwise turns them into key states, queued key and mouse events, focus
// changes and network or video requests. Cases that break go on to DefWindowProcA, while cases
// that return keep the message from it. The focus flag g_bWindowHasFocus is shared by both
// handlers. Pausing and resuming the game thread go through one flag and one semaphore, and both
// wait first until the display is no longer busy.
constexpr int32_t k_lScreenWidth = 640;
constexpr int32_t k_lScreenHeight = 480;

// Keys that also set a second entry of the key state, by virtual-key code.
struct tdstExtraKey {
    UINT ulVirtualKey;
    uint8_t ucEntry;
};
// The scan code taken from lParam lacks the extended-key bit, so the left arrow arrives as 0x4B,
// the same as keypad 4. Its row here sets 0xCB as well. The function keys' rows repeat their own
// scan codes, F1 being 0x3B.
constexpr tdstExtraKey k_a_stExtraKeys[] = {
    {VK_PRIOR, 0xC9}, {VK_NEXT, 0xD1}, {VK_LEFT, 0xCB}, {VK_UP, 0xC8}, {VK_RIGHT, 0xCD}, {VK_DOWN, 0xD0},
    {VK_F1, 0x3B},    {VK_F2, 0x3C},   {VK_F3, 0x3D},   {VK_F4, 0x3E}, {VK_F5, 0x3F},    {VK_F6, 0x40},
    {VK_F7, 0x41},    {VK_F8, 0x42},   {VK_F9, 0x43},   {VK_F10, 0x44}, {VK_F11, 0x57},  {VK_F12, 0x58},
};

// System commands that never reach the default handling.
constexpr WPARAM k_a_wSwallowedCommands[] = {
    0xF040, // SC_NEXTWINDOW
    0xF050, // SC_PREVWINDOW
    0xF070, // SC_VSCROLL
    0xF080, // SC_HSCROLL
    0xF090, // SC_MOUSEMENU
    0xF100, // SC_KEYMENU
    0xF130, // SC_TASKLIST
    0xF150, // SC_HOTKEY
    0xF160, // SC_DEFAULT
    0xF180, // SC_CONTEXTHELP
};
constexpr WPARAM k_wScreenSave = 0xF140;
constexpr WPARAM k_wMonitorPower = 0xF170;
constexpr WPARAM k_wMinimize = 0xF020;

// Bits 16 to 23 of a key message's lParam: 0x014B0001 gives 0x4B, and bit 24, the extended-key
// flag, is cut off.
uint8_t fn_ucScanCode(LPARAM lParam)
{
    return static_cast<uint8_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFF);
}

// A key message the host's auto-repeat made: the key was down before it.
bool fn_bHostRepeat(LPARAM lParam)
{
    return (static_cast<uint32_t>(lParam) >> 30) & 1;
}

// Must be called with 1 on the press and 0 on the release, or the second entry stays down. Keys
// without a row change nothing.
void fn_vSetExtraKey(WPARAM wVirtualKey, uint8_t ucValue)
{
    for (const tdstExtraKey& stKey : k_a_stExtraKeys)
        if (stKey.ulVirtualKey == wVirtualKey)
            fn_vSetKeyState(stKey.ucEntry, ucValue);
}

// Clips the cursor to the window when it lies outside the 640x480 screen.
void fn_vClipCursorWhenOutside(HWND hWnd)
{
    POINT stCursor;
    if (!GetCursorPos(&stCursor))
        return;
    // The cursor comes in screen coordinates and is tested in client ones, so x = 639 is inside
    // and x = 640 outside. The clip rectangle below is in screen coordinates again and covers the
    // whole window, frame included.
    ScreenToClient(hWnd, &stCursor);
    if (stCursor.x < 0 || stCursor.x >= k_lScreenWidth || stCursor.y < 0 || stCursor.y >= k_lScreenHeight) {
        RECT stWindow;
        if (GetWindowRect(hWnd, &stWindow))
            ClipCursor(&stWindow);
    }
}

// There is no timeout: while the flag stays set the window thread handles no messages. Sleep(0)
// gives up the rest of the time slice on each turn.
void fn_vWaitDisplayFree()
{
    while (g_bDisplayBusy.load(std::memory_order_acquire))
        Sleep(0);
}

void fn_vShowOnlineServiceMissing()
{
    char szText[256];
    fn_vFormatDictionnaryText(&g_stErrDictionnary, "WARNING", "KQNINST", szText, sizeof szText);
    // The box runs its own message loop until it is closed, so the window procedure can be entered
    // again meanwhile.
    MessageBoxA(g_hMainWindow, szText, "Error", MB_OK);
}

LRESULT fn_lVideoWindowProc(HWND hWnd, UINT ulMessage, WPARAM wParam, LPARAM lParam)
{
    switch (ulMessage) {
    case WM_ACTIVATE:
        fn_xCall3DEngine(g_st3DEngineDll.fn_WMACTIVATE, wParam, lParam);
        return 1;
    case WM_SETFOCUS:
        g_bWindowHasFocus = !g_bWindowHasFocus;
        fn_xCall3DEngine(g_st3DEngineDll.fn_WMFOCUS, ulMessage, wParam, lParam);
        fn_vClipCursorWhenOutside(hWnd);
        return 1;
    case WM_KILLFOCUS:
        g_bWindowHasFocus = !g_bWindowHasFocus;
        fn_xCall3DEngine(g_st3DEngineDll.fn_WMFOCUS, ulMessage, wParam, lParam);
        ClipCursor(nullptr);
        return 1;
    case WM_SYSCOMMAND:
        return fn_bFilterSysCommand(wParam, lParam) ? 1 : DefWindowProcA(hWnd, ulMessage, wParam, lParam);
    default:
        // Everything else belongs to the video library; with no handler bound the answer is 0 and
        // the default handling is not run.
        return g_stVideoDll.pfnWinProc ? g_stVideoDll.pfnWinProc(hWnd, ulMessage, wParam, lParam) : 0;
    }
}

void fn_vOnSetFocus(UINT ulMessage, WPARAM wParam, LPARAM lParam, HWND hWnd)
{
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    fn_vResumeGameThread();
    g_bWindowHasFocus = true;
    fn_xCall3DEngine(g_st3DEngineDll.fn_WMFOCUS, ulMessage, wParam, lParam);
    // A key released while another window had the focus sent its release there, so old states
    // would otherwise stay down.
    fn_vClearKeyStates();
    fn_vClipCursorWhenOutside(hWnd);
    SND_fn_bRestoreDrivers();
}

void fn_vOnKillFocus(UINT ulMessage, WPARAM wParam, LPARAM lParam)
{
    g_bWindowHasFocus = false;
    fn_xCall3DEngine(g_st3DEngineDll.fn_WMFOCUS, ulMessage, wParam, lParam);
    fn_vClearKeyStates();
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    // Does nothing unless the thread was paused, since the resume checks its own flag.
    if (g_bGameThreadReady == 0)
        fn_vResumeGameThread();
    SND_fn_bReleaseDrivers();
}

} // namespace

bool fn_bFilterSysCommand(WPARAM wCommand, LPARAM)
{
    for (WPARAM wSwallowed : k_a_wSwallowedCommands)
        if (wCommand == wSwallowed)
            return true;
    if (wCommand == k_wScreenSave || wCommand == k_wMonitorPower) {
        // SendMessageA returns only once the minimize has been handled. That command comes back
        // through the window procedure, is not in the swallowed list and so reaches the default
        // handling. The IsIconic test avoids minimizing twice, and the original command still
        // returns false.
        if (g_hMainWindow && !IsIconic(g_hMainWindow))
            SendMessageA(g_hMainWindow, WM_SYSCOMMAND, k_wMinimize, 0);
    }
    return false;
}

void fn_vPauseGameThread()
{
    // SuspendThread counts its calls, so a second suspend would need a second resume. The flag
    // keeps the count from this pair at one.
    if (g_bGameThreadPaused)
        return;
    fn_vWaitDisplayFree();
    g_bGameThreadPaused = true;
    // The semaphore is taken before the suspend and given back right after it, so this thread does
    // not keep it while the game thread stands still.
    WaitForSingleObject(g_hSemAffichage, INFINITE);
    SuspendThread(g_hGameThread);
    ReleaseSemaphore(g_hSemAffichage, 1, nullptr);
}

void fn_vResumeGameThread()
{
    // Callers may resume freely: without an earlier pause this returns before touching the
    // semaphore or the thread.
    if (!g_bGameThreadPaused)
        return;
    fn_vWaitDisplayFree();
    g_bGameThreadPaused = false;
    WaitForSingleObject(g_hSemAffichage, INFINITE);
    ResumeThread(g_hGameThread);
    ReleaseSemaphore(g_hSemAffichage, 1, nullptr);
}

LRESULT CALLBACK fn_lMainWindowProc(HWND hWnd, UINT ulMessage, WPARAM wParam, LPARAM lParam)
{
    // Tested before the switch, so during a video even key, close and destroy messages skip the
    // cases below.
    if (fn_bVideoPlaying())
        return fn_lVideoWindowProc(hWnd, ulMessage, wParam, lParam);

    switch (ulMessage) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_MOVE:
        if (g_bWindowHasFocus) {
            // The coordinates are signed 16-bit values: a window at x = -8 sends 0xFFF8, which
            // would read as 65528 without the cast. A client area at 100, 50 gives the clip 100,
            // 50, 740, 530.
            const LONG lX = static_cast<int16_t>(LOWORD(lParam));
            const LONG lY = static_cast<int16_t>(HIWORD(lParam));
            const RECT stClip = {lX, lY, lX + k_lScreenWidth, lY + k_lScreenHeight};
            ClipCursor(&stClip);
            return 1;
        }
        break;
    case WM_ACTIVATE:
        fn_xCall3DEngine(g_st3DEngineDll.fn_WMACTIVATE, wParam, lParam);
        break;
    case WM_SETFOCUS:
        // Only a real change of focus runs the steps; a repeated message goes to the default
        // handling.
        if (!g_bWindowHasFocus) {
            fn_vOnSetFocus(ulMessage, wParam, lParam, hWnd);
            return 1;
        }
        break;
    case WM_KILLFOCUS:
        if (g_bWindowHasFocus)
            fn_vOnKillFocus(ulMessage, wParam, lParam);
        ClipCursor(nullptr);
        break;
    case WM_CLOSE:
        // DestroyWindow sends WM_DESTROY, whose case posts the quit message that ends the message
        // loop.
        DestroyWindow(hWnd);
        break;
    case WM_KEYDOWN: {
        const uint8_t ucScan = fn_ucScanCode(lParam);
        g_ucLastKeyScanCode = ucScan;
        // The state is set on repeats too; only the queued event below is held back for them.
        fn_vSetKeyState(ucScan, 1);
        // The menus make their own repeats (events.h): the host's are not theirs.
        if (!fn_bHostRepeat(lParam))
            fn_vPushKeyEvent(static_cast<uint32_t>(wParam), fn_ulKeyboardCode(lParam), 0);
        fn_vSetExtraKey(wParam, 1);
        break;
    }
    case WM_KEYUP:
        fn_vKeyReleased(fn_ucScanCode(lParam));
        // Enter and Space alone also queue an event on release, under a code of its own; other
        // releases change only the key state.
        if (wParam == VK_RETURN || wParam == VK_SPACE)
            fn_vPushKeyEvent(static_cast<uint32_t>(wParam), k_ulKeyCodeReleaseEnterSpace, 0);
        fn_vSetExtraKey(wParam, 0);
        break;
    case WM_CHAR:
        fn_vCheatKeyTyped(fn_ucScanCode(lParam));
        // Here wParam is a character, not a virtual key, and the last argument is 1 where the key
        // events pass 0.
        if (!fn_bHostRepeat(lParam))
            fn_vPushKeyEvent(static_cast<uint32_t>(wParam), fn_ucScanCode(lParam), 1);
        break;
    case WM_SYSKEYUP:
        // Leaving by Alt+Tab or Alt+Esc during a race stops the game thread once and lets it go at
        // once. If it was already paused, the first call returns and the second resumes it.
        if ((wParam == VK_TAB || wParam == VK_ESCAPE) && g_bRaceRunning) {
            fn_vPauseGameThread();
            fn_vResumeGameThread();
        }
        return fn_xCall3DEngine(g_st3DEngineDll.fn_WMSYSKEYUP, wParam, lParam);
    case WM_SYSCOMMAND:
        if (fn_bFilterSysCommand(wParam, lParam))
            return 1;
        break;
    case WM_TIMER:
        if (wParam == k_ulNetReceiveTimer)
            NetMsg_ReceiveTimer();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // Stored before the event is queued, so whoever reads the event finds the position already
        // updated.
        g_stMenuCursorPos.x = LOWORD(lParam);
        g_stMenuCursorPos.y = HIWORD(lParam);
        fn_vPushMouseEvent(ulMessage);
        break;
    case WM_NETMODEM_INIT:
        NetConn_InstallSerialLink();
        break;
    case WM_NETLIB_INIT:
        NetInit();
        break;
    case WM_ONLINE_START: {
        const long lResult = KQ_StartLodestarInterface();
        // Results 1 and -18 pass without a message; any other shows the warning.
        if (lResult != 1 && lResult != -18)
            fn_vShowOnlineServiceMissing();
        break;
    }
    case WM_NETMODEM_CLOSE:
        NetConn_HangUpModem();
        break;
    case WM_VIDEO_CLOSE:
        fn_lUnloadVideoLibrary();
        // Signalled only after the unload, so a thread waiting on the event goes on when the work
        // is done. Opening uses the same event.
        SetEvent(g_hOpenCloseVideoEvent);
        break;
    case WM_VIDEO_OPEN:
        fn_vInitVideoLibraryBinding(g_hInstance);
        SetEvent(g_hOpenCloseVideoEvent);
        break;
    default:
        // These message numbers are variables, so they cannot be case labels. The test against 0
        // keeps a number that is still unset from matching WM_NULL.
        if (ulMessage != 0 && ulMessage == g_uiLodestarStartMsg) {
            NetMenu_OnKQServiceStart(ulMessage, wParam, lParam);
        } else if (ulMessage != 0 && ulMessage == g_uiWONStartMsg) {
            NetMenu_OnWONStart((wParam & 1) != 0);
            // Posted, not sent, so it is handled after this message; the focus steps then run only
            // if the focus flag is off.
            PostMessageA(g_hMainWindow, WM_SETFOCUS, 0, 0);
        }
        break;
    }
    return DefWindowProcA(hWnd, ulMessage, wParam, lParam);
}
