// platform/win32/user_internal.h — what the window, message, dialog and
// input modules share: the window and queue records and the one lock that
// guards them (the wait core's, so a queue can take part in a wait).
#pragma once
#include "host_backend.h"
#include "win32_user.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <utility>

namespace w32 {

// ---- the lock, blocking and time ----------------------------------------------

std::unique_lock<std::mutex> fn_stLockUser();
// Wakes every thread blocked in fn_bBlockUser; call with the lock held.
void fn_vWakeUser();
// Blocks (lock held) until bReady() or the clock reaches ullDeadlineNs
// (UINT64_MAX: never); the thread may be suspended or terminated meanwhile.
// False on time-out.
bool fn_bBlockUserImpl(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs,
                       const std::function<bool()>& fnReady);
template <class Pred>
bool fn_bBlockUser(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs, Pred bReady)
{
    return fn_bBlockUserImpl(rLock, ullDeadlineNs, std::function<bool()>(bReady));
}
uint64_t fn_ullUserNowNs();
DWORD fn_ulUserTickMs();
// Where every message call lets a suspend or terminate request take effect.
void fn_vUserSafePoint();

// ---- queues -------------------------------------------------------------------

struct tdstQueue;
struct tdstThread;

struct tdstSentMessage {
    HWND hwnd;
    UINT ulMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool bDone = false;
    LRESULT lResult = 0;
    SENDASYNCPROC pfnCallback = nullptr;   // SendMessageCallback
    ULONG_PTR ulData = 0;
    std::shared_ptr<tdstQueue> pSender;    // where the callback runs; null for SendMessage
};

struct tdstTimer {
    HWND hwnd;
    UINT_PTR ulId;
    uint64_t ullPeriodNs;
    uint64_t ullDueNs;
    TIMERPROC pfnProc;
};

struct tdstQueue {
    std::deque<MSG> a_stPosted;                               // posted and input messages
    std::deque<std::shared_ptr<tdstSentMessage>> a_pSent;     // waiting to be handled here
    std::deque<std::shared_ptr<tdstSentMessage>> a_pReplies;  // callbacks to run here
    std::vector<tdstTimer> a_stTimers;
    bool bQuit = false;
    int iQuitCode = 0;
    bool bEnded = false;                                      // the thread is gone
    // The owning thread, and whether it is blocked for its next message
    // (GetMessage, WaitMessage, or a wait that input ends), so a thread that
    // hands it keys can tell when they are handled.
    std::weak_ptr<tdstThread> pOwner;
    bool bWaitingForInput = false;
};

// The calling thread's queue (made on first use).
std::shared_ptr<tdstQueue> fn_pCurrentQueue();
// With the lock held: appends and wakes the owner.
void fn_vPostLocked(tdstQueue& rQueue, const MSG& stMsg);
// With the lock held: the QS_ bits of what the queue holds now.
DWORD fn_ulQueueStatusLocked(tdstQueue& rQueue, uint64_t ullNowNs);
// Handles the messages other threads sent to this thread's windows and runs
// finished callbacks; takes and gives back the lock. True when it did any.
bool fn_bServeSent(std::unique_lock<std::mutex>& rLock, tdstQueue& rQueue);
// The earliest timer deadline of the queue, UINT64_MAX when none.
uint64_t fn_ullNextTimerLocked(const tdstQueue& rQueue);
// With the lock held: every message sent to a queue and not yet handled
// there, with its queue.
std::vector<std::pair<std::shared_ptr<tdstQueue>, std::shared_ptr<tdstSentMessage>>> fn_a_stSentPendingLocked();
// Every queue empties; what waits on a sent message is let go.
void fn_vClearQueues();

// ---- windows ------------------------------------------------------------------

constexpr int c_iNoControl = -1;

struct tdstWindow {
    HWND hwnd = nullptr;
    std::string szClass;
    WNDPROC pfnProc = nullptr;
    DWORD ulStyle = 0;
    DWORD ulExStyle = 0;
    std::string szText;
    RECT stRect{};                       // screen, or the parent's client area for a child
    HWND hParent = nullptr;              // parent of a child, owner of a popup
    HINSTANCE hInstance = nullptr;
    std::shared_ptr<tdstQueue> pQueue;   // the owning thread's
    bool bVisible = false;
    bool bIconic = false;
    bool bEnabled = true;
    bool bDestroyed = false;
    uint64_t ullOrder = 0;               // creation order (children in dialog order)
    // controls
    int iId = 0;
    int iControlKind = c_iNoControl;     // an eDialogControl
    int iCheck = BST_UNCHECKED;
    std::vector<std::string> a_szItems;
    int iCurSel = -1;
    int iTrackMin = 0, iTrackMax = 100, iTrackPos = 0;
    // dialogs
    bool bDialog = false;
    DLGPROC pfnDlgProc = nullptr;
    bool bDialogEnded = false;
    INT_PTR iDialogResult = 0;
    int iTemplateId = 0;
};

// Takes the lock: the host file of the picture of the window's class icon
// (a module's named icon: "<name>.bmp" in the module's folder), or "" when it
// has none.
std::string fn_szWindowIconFile(HWND hwnd);
// With the lock held: the live window, or null.
std::shared_ptr<tdstWindow> fn_pFindWindowLocked(HWND hwnd);
// With the lock held: the live window, or null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<tdstWindow> fn_pFindWindowOrFailLocked(HWND hwnd);
// Takes the lock: the live window, or null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<tdstWindow> fn_pFindWindow(HWND hwnd);
// With the lock held: the children of a window in creation order.
std::vector<std::shared_ptr<tdstWindow>> fn_a_pChildrenLocked(HWND hwnd);
// With the lock held: true for hwnd itself or one of its descendants of hAncestor.
bool fn_bIsSelfOrDescendantLocked(HWND hAncestor, HWND hwnd);
// With the lock held: the window's client origin in screen coordinates.
POINT fn_stClientOriginLocked(const tdstWindow& rWindow);
// With the lock held: the cursor's screen position, as messages carry it.
POINT fn_stCursorLocked();
// With the lock held: the visible top-level window under a screen point,
// preferring the active one; null when none.
HWND fn_hWindowAtLocked(POINT stScreen);
// The window that receives keys (focus, else active) and whether it gets
// them as system keys; with the lock held.
HWND fn_hKeyTargetLocked(bool& bSystem);
// With the lock held: the windows of a thread that has ended go, without
// messages (nobody is left to handle them).
void fn_vForgetWindowsOfLocked(const tdstQueue& rQueue);
// Every window and class goes, without messages.
void fn_vClearWindows();

// Calls a window's procedure (or its timer procedure) on this thread.
LRESULT fn_lCallWindow(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam);

// Activation on behalf of the host (backend focus events).
void fn_vHostActivate(bool bGained);
// A window took the focus: the keys the host holds for the whole run
// (DASHMOOR_HELD_KEYS) repeat into it, as a held key's auto-repeat would.
void fn_vRepeatHeldKeys();
// With the lock held: when the held keys next repeat into a window of
// rQueue (UINT64_MAX: not into one of its windows, or no keys held).
uint64_t fn_ullNextHeldRepeatLocked(const tdstQueue& rQueue);
// With the lock held: the held keys' repeats, when due, are queued in rQueue
// (the thread of the window they go to asks for its messages).
void fn_vQueueDueHeldRepeatsLocked(tdstQueue& rQueue);

// ---- dialogs and controls ---------------------------------------------------

// The window procedure of dialog windows and of every control kind.
LRESULT CALLBACK fn_lDialogWindowProc(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK fn_lControlProc(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam);
// No dialog template, no dialog driver.
void fn_vClearDialogs();

// ---- keyboard -------------------------------------------------------------------

// The headless backend, which keeps the host facts tests set whatever
// backend is in use.
std::shared_ptr<tdstHostBackend> fn_pHeadlessBackend();
// The backend in use (chosen at its first use).
std::shared_ptr<tdstHostBackend> fn_pHostBackend();

// Hands a joystick's rumble to the backend in use.
void fn_vHostRumble(int lJoystickId, uint16_t uwLow, uint16_t uwHigh);

// The virtual key of a scan code under the current layout (0 when none).
UINT fn_ulVirtualKeyOf(uint8_t ucScanCode, bool bExtended);
// The character a key-down makes with the current shift state (0 when none).
int fn_iCharacterOf(UINT ulVirtualKey, bool bShift);
bool fn_bKeyIsDown(UINT ulVirtualKey);
// The host's keys, buttons and cursor back at rest; the headless backend in
// use again, without frames and with the default host facts.
void fn_vClearHostInput();
// The keyboard layout back to the first one.
void fn_vClearKeyboardLayout();
// An empty DirectInput key buffer and no joystick.
void fn_vClearDirectInputHost();

} // namespace w32
