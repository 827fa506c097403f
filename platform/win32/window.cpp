// Window classes and windows: the window table, geometry, showing,
// activation and focus, destruction and the default window procedure.
#include "paths.h"
#include "user_internal.h"
#include "win32_module.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

namespace w32 {

// Keeps a process-wide table of windows, classes and named icons and runs the Windows window calls
// on it. A call changes the table under the user lock, releases the lock and then sends the
// messages, because window procedures call back into these functions. Functions ending in Locked
// rely on their caller holding that lock. Activation from showing, destroying, focusing or the
// host passes through fn_vActivate, whose WM_ACTIVATE leads DefWindowProcA to set the focus.
// Windows are held by shared pointer, so a record stays readable after its handle has left the
// table.
void fn_vNotifyWindowChanged(HWND hwnd);

namespace {

// CreateWindowExA copies the name and procedure into each window, so a window goes on working
// after its class is unregistered. The icon is not copied and is looked up here when wanted.
struct tdstClass {
    std::string szName;
    WNDPROC pfnProc;
    HINSTANCE hInstance;
    ATOM uwAtom;
    HICON hIcon = nullptr;
};

// A module's named icon: the picture file "<name>.bmp" in the module's folder
// stands for the resource.
struct tdstNamedIcon {
    HINSTANCE hInstance;
    std::string szName;
};
// A named icon's handle is this base plus its index in a_stNamedIcons, so the third one is
// 0x21002. Entries must keep their positions while handles are in use.
constexpr uintptr_t c_ulNamedIconBase = 0x21000;

struct tdstWindowTable {
    std::map<HWND, std::shared_ptr<tdstWindow>> mapWindows;
    std::map<std::string, tdstClass> mapClasses;   // by lower-case name
    // Starts at 1 so that the first window is 0x10010 and not the desktop's 0x10000.
    // fn_vClearWindows leaves the counter running, so an old handle doesn't come to name a new
    // window.
    uintptr_t ulNextHandle = 1;
    // Starts at 1 because fn_hWindowAtLocked uses 0 for nothing found yet.
    uint64_t ullNextOrder = 1;
    ATOM uwNextAtom = 0xC000;
    HWND hActive = nullptr;
    HWND hFocus = nullptr;
    // Keeps its value when the application loses activation, which lets fn_vHostActivate return to
    // the same window.
    HWND hLastActive = nullptr;
    std::vector<tdstNamedIcon> a_stNamedIcons;
};

tdstWindowTable& fn_stTable()
{
    // Allocated on first use and not freed, so calls made while static objects are being destroyed
    // still find a table.
    static auto* s_p = new tdstWindowTable;
    return *s_p;
}

// Handles are made-up addresses; 0x10000 itself is the desktop.
constexpr uintptr_t c_ulHandleBase = 0x10000;
// Has no entry in mapWindows, so functions that accept the desktop test for this handle before
// they search.
HWND const c_hDesktop = reinterpret_cast<HWND>(c_ulHandleBase);

std::string fn_szLower(const char* sz)
{
    std::string s(sz ? sz : "");
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char can hold.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Classes every program finds without registering them.
struct tdstSystemClass {
    const char* szName;
    WNDPROC pfnProc;
};
// Names must be written in lower case, since fn_pFindClassLocked compares them with a key it has
// already lowered.
const tdstSystemClass c_a_stSystemClasses[] = {
    {"#32770", fn_lDialogWindowProc},   {"button", fn_lControlProc},  {"static", fn_lControlProc},
    {"edit", fn_lControlProc},          {"combobox", fn_lControlProc}, {"listbox", fn_lControlProc},
    {"msctls_trackbar32", fn_lControlProc},
};

// Finds a class by name or atom, or returns null. The pointer leads into the map, so it holds only
// while the lock is held and the class stays registered.
const tdstClass* fn_pFindClassLocked(LPCSTR szName)
{
    auto& stTable = fn_stTable();
    // An atom travels in the low 16 bits of the pointer. A null name takes this branch too, as
    // atom 0, which is below the range atoms are handed out from.
    if (IS_INTRESOURCE(szName)) {
        auto uwAtom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(szName));
        for (auto& [k, stClass] : stTable.mapClasses)
            if (stClass.uwAtom == uwAtom) return &stClass;
        return nullptr;
    }
    std::string szKey = fn_szLower(szName);
    auto it = stTable.mapClasses.find(szKey);
    if (it != stTable.mapClasses.end()) return &it->second;
    // A system class enters the map the first time it is looked up by name. A program that
    // registers the same name earlier therefore gets its own class, while one that tries later is
    // told it already exists.
    for (auto& stSystem : c_a_stSystemClasses) {
        if (szKey != stSystem.szName) continue;
        auto& stClass = stTable.mapClasses[szKey];
        stClass = {szKey, stSystem.pfnProc, nullptr, stTable.uwNextAtom++};
        return &stClass;
    }
    return nullptr;
}

// Frame widths around the client area, the same for AdjustWindowRectEx.
RECT fn_stInsets(DWORD ulStyle)
{
    int iFrame = 0;
    // The widest frame is tested first, because styles combine and a sizable window often has the
    // dialog frame and border bits as well.
    if (ulStyle & WS_THICKFRAME) iFrame = GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXBORDER);
    else if (ulStyle & WS_DLGFRAME) iFrame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (ulStyle & WS_BORDER) iFrame = GetSystemMetrics(SM_CXBORDER);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
    // border alone gets no title bar. With a frame of 3 and a caption of 19, the insets are 3
    // left, 22 top, 3 right and 3 bottom.
    int iTop = iFrame + ((ulStyle & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0);
    return RECT{iFrame, iTop, iFrame, iFrame};
}

// Decides how hParent is read: as the parent of a child window, or as the owner of a top-level
// one.
bool fn_bIsChild(const tdstWindow& rWindow)
{
    return (rWindow.ulStyle & WS_CHILD) != 0;
}

HWND fn_hTopLevelLocked(HWND hwnd)
{
    auto p = fn_pFindWindowLocked(hwnd);
    while (p && fn_bIsChild(*p)) {
        // If a parent is gone from the table, the walk ends at the last window found. An unknown
        // starting handle gives null.
        auto pParent = fn_pFindWindowLocked(p->hParent);
        if (!pParent) break;
        p = pParent;
    }
    return p ? p->hwnd : nullptr;
}

// The window that takes over when an active one is hidden or destroyed:
// its owner, when that can be active.
HWND fn_hSuccessorLocked(const tdstWindow& rWindow)
{
    if (fn_bIsChild(rWindow)) return nullptr;
    auto pOwner = fn_pFindWindowLocked(rWindow.hParent);
    if (!pOwner || !pOwner->bVisible || pOwner->bDestroyed || pOwner->bIconic) return nullptr;
    // The owner may itself be a child, and activation belongs to top-level windows, so its
    // top-level window is returned.
    return fn_hTopLevelLocked(pOwner->hwnd);
}

RECT fn_stScreenRect()
{
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// A top-level rectangle is already in screen coordinates; a child's is relative to its parent's
// client area. With the parent's client origin at (100, 50), a child at (10, 5) starts at (110,
// 55). Nested children resolve through fn_stClientOriginLocked, which calls back here for each
// level.
RECT fn_stWindowScreenRectLocked(const tdstWindow& rWindow)
{
    RECT stRect = rWindow.stRect;
    if (fn_bIsChild(rWindow)) {
        if (auto pParent = fn_pFindWindowLocked(rWindow.hParent)) {
            POINT stOrigin = fn_stClientOriginLocked(*pParent);
            stRect.left += stOrigin.x;
            stRect.right += stOrigin.x;
            stRect.top += stOrigin.y;
            stRect.bottom += stOrigin.y;
        }
    }
    return stRect;
}

SIZE_T fn_ulClientSizeParam(const tdstWindow& rWindow)
{
    RECT stIns = fn_stInsets(rWindow.ulStyle);
    // Clamped at zero because the frame can be larger than the window. The result packs width in
    // the low word and height in the high word: a 640 by 480 client area gives 0x01E00280.
    int iW = std::max<int>(0, rWindow.stRect.right - rWindow.stRect.left - stIns.left - stIns.right);
    int iH = std::max<int>(0, rWindow.stRect.bottom - rWindow.stRect.top - stIns.top - stIns.bottom);
    return static_cast<SIZE_T>(MAKELPARAM(iW, iH));
}

// Focus and activation messages are sent as Windows sends them: at once on
// the window's own thread, queued for its next message call on another.
void fn_vSendOrQueue(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    SendMessageCallbackA(hwnd, ulMsg, wParam, lParam, nullptr, 0);
}

// Makes hwnd (a top-level window, or null) the active window.
void fn_vActivate(HWND hwnd)
{
    auto lock = fn_stLockUser();
    auto& stTable = fn_stTable();
    HWND hOld = stTable.hActive;
    // Also ends the loop through the default procedure: WM_ACTIVATE makes it call SetFocus, which
    // calls back here for a window that is active by then.
    if (hOld == hwnd) return;
    stTable.hActive = hwnd;
    if (hwnd) stTable.hLastActive = hwnd;
    HWND hOldFocus = nullptr;
    // The focus survives only when it lies inside the newly active window. Otherwise it is cleared
    // now, and its holder is told once the lock is released.
    if (stTable.hFocus && (!hwnd || !fn_bIsSelfOrDescendantLocked(hwnd, stTable.hFocus))) {
        hOldFocus = stTable.hFocus;
        stTable.hFocus = nullptr;
    }
    // Looked up while the lock is held. A handle no longer in the table gives null, and its
    // message is left out.
    auto pOld = fn_pFindWindowLocked(hOld);
    auto pNew = fn_pFindWindowLocked(hwnd);
    bool bOldIconic = pOld && pOld->bIconic;
    bool bNewIconic = pNew && pNew->bIconic;
    // Released before sending, as a procedure on this thread runs at once and may take the lock or
    // change activation itself.
    lock.unlock();
    // The old window hears first, and each message names the other window. The high word says
    // whether the receiver is minimised, which DefWindowProcA uses to keep the focus off it.
    if (pOld) fn_vSendOrQueue(hOld, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, bOldIconic), reinterpret_cast<LPARAM>(hwnd));
    if (hOldFocus) fn_vSendOrQueue(hOldFocus, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (pNew) fn_vSendOrQueue(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, bNewIconic), reinterpret_cast<LPARAM>(hOld));
}

} // namespace

std::shared_ptr<tdstWindow> fn_pFindWindowLocked(HWND hwnd)
{
    if (!hwnd) return nullptr;
    auto& map = fn_stTable().mapWindows;
    auto it = map.find(hwnd);
    return it == map.end() ? nullptr : it->second;
}

std::shared_ptr<tdstWindow> fn_pFindWindowOrFailLocked(HWND hwnd)
{
    auto p = fn_pFindWindowLocked(hwnd);
    if (!p) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return p;
}

// The lock is released on return. The record stays alive through the shared pointer, but another
// thread may remove the window from the table meanwhile.
std::shared_ptr<tdstWindow> fn_pFindWindow(HWND hwnd)
{
    auto lock = fn_stLockUser();
    return fn_pFindWindowOrFailLocked(hwnd);
}

// Lists direct children by ullOrder and leaves out owned top-level windows. The shared pointers
// let DestroyWindow drop the lock and walk the list while entries disappear from the table.
std::vector<std::shared_ptr<tdstWindow>> fn_a_pChildrenLocked(HWND hwnd)
{
    std::vector<std::shared_ptr<tdstWindow>> a_p;
    for (auto& [h, p] : fn_stTable().mapWindows)
        if (p->hParent == hwnd && fn_bIsChild(*p)) a_p.push_back(p);
    std::sort(a_p.begin(), a_p.end(), [](auto& a, auto& b) { return a->ullOrder < b->ullOrder; });
    return a_p;
}

bool fn_bIsSelfOrDescendantLocked(HWND hAncestor, HWND hwnd)
{
    for (auto p = fn_pFindWindowLocked(hwnd); p; p = fn_pFindWindowLocked(p->hParent)) {
        if (p->hwnd == hAncestor) return true;
        // A top-level window's hParent is its owner, which doesn't count as an ancestor, so the
        // walk ends here.
        if (!fn_bIsChild(*p)) break;
    }
    return false;
}

// Calls fn_stWindowScreenRectLocked, which calls this for the parent of a child; the recursion
// stops at a top-level window.
POINT fn_stClientOriginLocked(const tdstWindow& rWindow)
{
    RECT stRect = fn_stWindowScreenRectLocked(rWindow);
    RECT stIns = fn_stInsets(rWindow.ulStyle);
    return POINT{stRect.left + stIns.left, stRect.top + stIns.top};
}

HWND fn_hWindowAtLocked(POINT stScreen)
{
    auto& stTable = fn_stTable();
    auto fn_bContains = [&](const tdstWindow& r) {
        RECT s = r.stRect;
        // Right and bottom edges are outside: a window from 0 to 640 contains x = 639 but not 640.
        // Neighbouring windows thus don't both claim a point.
        return r.bVisible && !r.bIconic && stScreen.x >= s.left && stScreen.x < s.right && stScreen.y >= s.top &&
               stScreen.y < s.bottom;
    };
    // The active window wins over others that overlap it. Among the rest, the highest ullOrder
    // wins.
    if (auto pActive = fn_pFindWindowLocked(stTable.hActive); pActive && fn_bContains(*pActive))
        return pActive->hwnd;
    HWND hFound = nullptr;
    uint64_t ullLatest = 0;
    for (auto& [h, p] : stTable.mapWindows)
        if (!fn_bIsChild(*p) && fn_bContains(*p) && p->ullOrder > ullLatest) {
            hFound = h;
            ullLatest = p->ullOrder;
        }
    return hFound;
}

// Picks the window for keyboard input. Without a valid focus window it falls back to the active
// one and sets bSystem, as Windows sends such keys as WM_SYSKEYDOWN. bSystem is also true when the
// result is null.
HWND fn_hKeyTargetLocked(bool& bSystem)
{
    auto& stTable = fn_stTable();
    bSystem = false;
    if (fn_pFindWindowLocked(stTable.hFocus)) return stTable.hFocus;
    bSystem = true;
    if (fn_pFindWindowLocked(stTable.hActive)) return stTable.hActive;
    return nullptr;
}

// Copies the procedure under the lock and calls it after the lock is gone. An unknown handle
// returns 0, and a window with a null procedure gets the default one.
LRESULT fn_lCallWindow(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC pfnProc = nullptr;
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hwnd);
        if (!p) return 0;
        pfnProc = p->pfnProc;
    }
    return pfnProc ? pfnProc(hwnd, ulMsg, wParam, lParam) : DefWindowProcA(hwnd, ulMsg, wParam, lParam);
}

void fn_vHostActivate(bool bGained)
{
    if (!bGained) {
        fn_vActivate(nullptr);
        return;
    }
    HWND hTarget = nullptr;
    bool bIconic = false;
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(fn_stTable().hLastActive);
        // A window hidden while the application was inactive isn't brought back, and then nothing
        // is activated.
        if (p && p->bVisible) {
            hTarget = p->hwnd;
            bIconic = p->bIconic;
        }
    }
    if (!hTarget) return;
    if (bIconic) ShowWindow(hTarget, SW_RESTORE);   // coming back restores a minimised window
    else fn_vActivate(hTarget);
}

// Drops a queue's windows without sending them messages. The active, focus and last-active handles
// are checked after the erasing, so that none is left naming a removed window.
void fn_vForgetWindowsOfLocked(const tdstQueue& rQueue)
{
    auto& stTable = fn_stTable();
    for (auto it = stTable.mapWindows.begin(); it != stTable.mapWindows.end();) {
        if (it->second->pQueue.get() == &rQueue) it = stTable.mapWindows.erase(it);
        else ++it;
    }
    if (!fn_pFindWindowLocked(stTable.hActive)) stTable.hActive = nullptr;
    if (!fn_pFindWindowLocked(stTable.hFocus)) stTable.hFocus = nullptr;
    if (!fn_pFindWindowLocked(stTable.hLastActive)) stTable.hLastActive = nullptr;
}

// The class map goes too, but system classes come back at their next lookup by name.
void fn_vClearWindows()
{
    auto lock = fn_stLockUser();
    auto& stTable = fn_stTable();
    stTable.mapWindows.clear();
    stTable.mapClasses.clear();
    stTable.a_stNamedIcons.clear();
    stTable.hActive = stTable.hFocus = stTable.hLastActive = nullptr;
}

} // namespace w32

using namespace w32;

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpszClassName || IS_INTRESOURCE(lpWndClass->lpszClassName) ||
        !lpWndClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto lock = fn_stLockUser();
    auto& stTable = fn_stTable();
    std::string szKey = fn_szLower(lpWndClass->lpszClassName);
    // Keys are in lower case, so "MyWnd" and "MYWND" count as the same class and the second
    // registration fails.
    if (stTable.mapClasses.count(szKey)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ATOM uwAtom = stTable.uwNextAtom++;
    stTable.mapClasses[szKey] = {szKey, lpWndClass->lpfnWndProc, lpWndClass->hInstance, uwAtom, lpWndClass->hIcon};
    return uwAtom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE)
{
    auto lock = fn_stLockUser();
    auto p = fn_pFindClassLocked(lpClassName);
    if (!p) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Uses the stored key, because the caller may have passed an atom or a different case.
    fn_stTable().mapClasses.erase(p->szName);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam)
{
    fn_vUserSafePoint();
    auto pQueue = fn_pCurrentQueue();
    auto pWindow = std::make_shared<tdstWindow>();
    {
        auto lock = fn_stLockUser();
        auto& stTable = fn_stTable();
        const tdstClass* p_stClass = fn_pFindClassLocked(lpClassName);
        if (!p_stClass) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        if (hWndParent && hWndParent != c_hDesktop && !fn_pFindWindowLocked(hWndParent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A child takes its coordinates and visibility from a parent, so it needs one that has a
        // record; the desktop has none.
        if ((dwStyle & WS_CHILD) && (!hWndParent || hWndParent == c_hDesktop)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The marker in X decides for both coordinates, and Y is then ignored. The width does the
        // same for the height below.
        if (X == CW_USEDEFAULT) X = Y = 0;
        if (nWidth == CW_USEDEFAULT) {
            nWidth = GetSystemMetrics(SM_CXSCREEN) / 2;
            nHeight = GetSystemMetrics(SM_CYSCREEN) / 2;
        }
        pWindow->hwnd = reinterpret_cast<HWND>(c_ulHandleBase + 0x10 * stTable.ulNextHandle++);
        pWindow->szClass = p_stClass->szName;
        pWindow->pfnProc = p_stClass->pfnProc;
        // These three states live in bVisible, bEnabled and bIconic, so the style word must not
        // hold a second copy. Visibility is applied by the ShowWindow call at the end, and the
        // window is still hidden during WM_CREATE.
        pWindow->ulStyle = dwStyle & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE);
        pWindow->ulExStyle = dwExStyle;
        pWindow->szText = lpWindowName ? lpWindowName : "";
        pWindow->stRect = RECT{X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
        pWindow->hParent = hWndParent == c_hDesktop ? nullptr : hWndParent;
        pWindow->hInstance = hInstance;
        // Ties the window to the creating thread's queue; DestroyWindow refuses calls from any
        // other.
        pWindow->pQueue = pQueue;
        pWindow->bEnabled = (dwStyle & WS_DISABLED) == 0;
        pWindow->bIconic = (dwStyle & WS_MINIMIZE) != 0;
        pWindow->ullOrder = stTable.ullNextOrder++;
        // For a child window the menu argument carries the control's number instead of a menu.
        if (dwStyle & WS_CHILD) pWindow->iId = static_cast<int>(reinterpret_cast<intptr_t>(hMenu));
        // Must come before the first message, because fn_lCallWindow finds the procedure through
        // the table.
        stTable.mapWindows[pWindow->hwnd] = pWindow;
    }
    HWND hwnd = pWindow->hwnd;
    // The record lists height before width and Y before X. It sits on this stack frame, so a
    // procedure may use the pointer only while it handles the two creation messages.
    CREATESTRUCTA stCreate{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                           static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
    auto lParam = reinterpret_cast<LPARAM>(&stCreate);
    // A zero answer refuses the window. It leaves the table without WM_DESTROY, whereas -1 from
    // WM_CREATE goes through the full DestroyWindow.
    if (!fn_lCallWindow(hwnd, WM_NCCREATE, 0, lParam)) {
        auto lock = fn_stLockUser();
        fn_stTable().mapWindows.erase(hwnd);
        return nullptr;
    }
    if (fn_lCallWindow(hwnd, WM_CREATE, 0, lParam) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    fn_lCallWindow(hwnd, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(fn_ulClientSizeParam(*pWindow)));
    POINT stOrigin;
    {
        auto lock = fn_stLockUser();
        stOrigin = fn_stClientOriginLocked(*pWindow);
    }
    fn_lCallWindow(hwnd, WM_MOVE, 0, MAKELPARAM(stOrigin.x, stOrigin.y));
    if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, (dwStyle & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    fn_vUserSafePoint();
    auto pQueue = fn_pCurrentQueue();
    std::shared_ptr<tdstWindow> pWindow;
    HWND hActivateNext = nullptr;
    bool bWasActive = false;
    std::vector<HWND> a_hOwned;
    {
        auto lock = fn_stLockUser();
        auto& stTable = fn_stTable();
        pWindow = fn_pFindWindowLocked(hWnd);
        // The mark makes destruction run once: a second call from inside a WM_DESTROY handler
        // fails here, although the window is still in the table.
        if (!pWindow || pWindow->bDestroyed) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (pWindow->pQueue != pQueue) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        pWindow->bDestroyed = true;
        if (stTable.hActive == hWnd) {
            bWasActive = true;
            hActivateNext = fn_hSuccessorLocked(*pWindow);
        }
        // When the window was active, the focus is left for fn_vActivate, which clears it and
        // sends WM_KILLFOCUS.
        if (stTable.hFocus && fn_bIsSelfOrDescendantLocked(hWnd, stTable.hFocus) && !bWasActive)
            stTable.hFocus = nullptr;
        if (stTable.hLastActive == hWnd) stTable.hLastActive = nullptr;
        // Handles are collected first, since destroying a window changes the map being walked.
        // Owned windows of other threads are left out because DestroyWindow would refuse them.
        for (auto& [h, p] : stTable.mapWindows)
            if (p->hParent == hWnd && !fn_bIsChild(*p) && p->pQueue == pQueue) a_hOwned.push_back(h);
        pWindow->bVisible = false;
    }
    // Done while the window is still in the table, so that it can receive its WA_INACTIVE message.
    if (bWasActive) fn_vActivate(hActivateNext);
    fn_vNotifyWindowChanged(hWnd);
    for (HWND h : a_hOwned) DestroyWindow(h);
    // Parents get WM_DESTROY before their children, so the handler can still reach its controls.
    // The child list is built afterwards and leaves out those the handler has removed.
    fn_lCallWindow(hWnd, WM_DESTROY, 0, 0);
    std::vector<std::shared_ptr<tdstWindow>> a_pChildren;
    {
        auto lock = fn_stLockUser();
        a_pChildren = fn_a_pChildrenLocked(hWnd);
    }
    for (auto& pChild : a_pChildren) DestroyWindow(pChild->hwnd);
    fn_lCallWindow(hWnd, WM_NCDESTROY, 0, 0);
    {
        auto lock = fn_stLockUser();
        auto& stTable = fn_stTable();
        // The entry goes after WM_NCDESTROY, as the messages need it. Focus and activation are
        // checked again because a handler may have given them back to this window.
        stTable.mapWindows.erase(hWnd);
        if (stTable.hFocus == hWnd) stTable.hFocus = nullptr;
        if (stTable.hActive == hWnd) stTable.hActive = nullptr;
        // Timers bound to the window would otherwise outlive it in the queue. pWindow still owns
        // the record here, so its queue can be reached after the erase.
        auto& a_st = pWindow->pQueue->a_stTimers;
        a_st.erase(std::remove_if(a_st.begin(), a_st.end(), [&](auto& t) { return t.hwnd == hWnd; }), a_st.end());
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    auto lock = fn_stLockUser();
    return hWnd == c_hDesktop || fn_pFindWindowLocked(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd)
{
    auto lock = fn_stLockUser();
    // A child counts as visible only when its whole chain up to the top-level window is. A missing
    // parent ends the loop and gives FALSE.
    for (auto p = fn_pFindWindowLocked(hWnd); p; p = fn_bIsChild(*p) ? fn_pFindWindowLocked(p->hParent) : nullptr) {
        if (!p->bVisible) return FALSE;
        if (!fn_bIsChild(*p)) return TRUE;
    }
    return hWnd == c_hDesktop;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd)
{
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowLocked(hWnd);
    return p && p->bEnabled ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd)
{
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowLocked(hWnd);
    return p && p->bIconic ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    fn_vUserSafePoint();
    // The return value is the visibility before the call, not success, so FALSE is also the normal
    // answer for a window that was hidden.
    bool bWasVisible, bWasIconic, bChild, bActivate = false, bDeactivate = false, bIconic;
    HWND hSuccessor = nullptr;
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowOrFailLocked(hWnd);
        if (!p) return FALSE;
        bWasVisible = p->bVisible;
        bWasIconic = p->bIconic;
        bChild = fn_bIsChild(*p);
        bool bIsActive = fn_stTable().hActive == hWnd;
        switch (nCmdShow) {
        case SW_HIDE:
            p->bVisible = false;
            bDeactivate = bIsActive;
            hSuccessor = fn_hSuccessorLocked(*p);
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            p->bVisible = true;
            p->bIconic = true;
            // No successor is chosen here, so nothing is active afterwards. hLastActive stays, and
            // fn_vHostActivate can later restore this window.
            bDeactivate = bIsActive;   // a minimised window gives up the keyboard
            break;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            p->bVisible = true;
            break;
        // Leaves bIconic alone: a minimised window becomes active but stays minimised. The default
        // branch is the one that restores it.
        case SW_SHOW:
            p->bVisible = true;
            bActivate = true;
            break;
        default:   // normal, default, restore, maximise
            p->bVisible = true;
            p->bIconic = false;
            bActivate = true;
            break;
        }
        bIconic = p->bIconic;
        // Activation belongs to top-level windows, so showing or hiding a child leaves it as it
        // is.
        if (bChild) bActivate = bDeactivate = false;
        if (bDeactivate && fn_stTable().hFocus && fn_bIsSelfOrDescendantLocked(hWnd, fn_stTable().hFocus) && bChild)
            fn_stTable().hFocus = nullptr;
    }
    // Sent only on a change: showing a window that is already visible sends no WM_SHOWWINDOW. The
    // size message below follows the same rule for the minimised state.
    if (bWasVisible != (nCmdShow != SW_HIDE)) fn_vSendOrQueue(hWnd, WM_SHOWWINDOW, nCmdShow != SW_HIDE, 0);
    if (bWasIconic != bIconic)
        fn_vSendOrQueue(hWnd, WM_SIZE, bIconic ? SIZE_MINIMIZED : SIZE_RESTORED, 0);
    if (bDeactivate) fn_vActivate(hSuccessor);
    if (bActivate) fn_vActivate(hWnd);
    fn_vNotifyWindowChanged(hWnd);
    return bWasVisible ? TRUE : FALSE;
}

// Reports whether the handle is valid and forces no repaint; a waiting WM_PAINT stays in the
// queue.
BOOL WINAPI UpdateWindow(HWND hWnd)
{
    return IsWindow(hWnd);
}

// Nothing is drawn headless, so an invalidated window is simply due one
// WM_PAINT: it is queued unless one already waits there. A null window
// names the whole desktop: every visible top-level window repaints.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL)
{
    auto lock = fn_stLockUser();
    std::vector<std::shared_ptr<tdstWindow>> a_pWindows;
    if (hWnd == nullptr) {
        for (auto& [h, p] : fn_stTable().mapWindows)
            if (!fn_bIsChild(*p) && p->bVisible) a_pWindows.push_back(p);
    } else {
        auto p = fn_pFindWindowOrFailLocked(hWnd);
        if (!p) return FALSE;
        a_pWindows.push_back(p);
    }
    for (auto& p : a_pWindows) {
        if (!p->pQueue) continue;
        tdstQueue& rQueue = *p->pQueue;
        // Searching the queue merges repeated calls: two before the message is fetched leave one
        // WM_PAINT, and one made after that queues another.
        const bool bWaiting = std::any_of(rQueue.a_stPosted.begin(), rQueue.a_stPosted.end(), [&](const MSG& st) {
            return st.hwnd == p->hwnd && st.message == WM_PAINT;
        });
        if (bWaiting) continue;
        MSG stMsg{};
        stMsg.hwnd = p->hwnd;
        stMsg.message = WM_PAINT;
        stMsg.time = fn_ulUserTickMs();
        stMsg.pt = fn_stCursorLocked();
        fn_vPostLocked(rQueue, stMsg);
    }
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    fn_vUserSafePoint();
    bool bMoved = false, bSized = false;
    SIZE_T ulSize = 0;
    POINT stOrigin{};
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowOrFailLocked(hWnd);
        if (!p) return FALSE;
        RECT stRect = p->stRect;
        if (!(uFlags & SWP_NOMOVE)) {
            bMoved = X != stRect.left || Y != stRect.top;
            // Right and bottom shift before left and top are overwritten, since the distance comes
            // from the old corner. Moving left from 10 to 30 takes right from 110 to 130 and keeps
            // the width at 100.
            stRect.right += X - stRect.left;
            stRect.bottom += Y - stRect.top;
            stRect.left = X;
            stRect.top = Y;
        }
        if (!(uFlags & SWP_NOSIZE)) {
            int iW = std::max(0, cx), iH = std::max(0, cy);
            bSized = iW != stRect.right - stRect.left || iH != stRect.bottom - stRect.top;
            // Measured from the corner the move step may just have changed, so the size step has
            // to come second.
            stRect.right = stRect.left + iW;
            stRect.bottom = stRect.top + iH;
        }
        p->stRect = stRect;
        ulSize = fn_ulClientSizeParam(*p);
        stOrigin = fn_stClientOriginLocked(*p);
        // WM_MOVE gives a child's position within its parent's client area, so the parent's origin
        // is taken off the screen position.
        if (fn_bIsChild(*p))
            if (auto pParent = fn_pFindWindowLocked(p->hParent)) {
                POINT stParent = fn_stClientOriginLocked(*pParent);
                stOrigin.x -= stParent.x;
                stOrigin.y -= stParent.y;
            }
    }
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    if (bSized) fn_vSendOrQueue(hWnd, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(ulSize));
    if (bMoved) fn_vSendOrQueue(hWnd, WM_MOVE, 0, MAKELPARAM(stOrigin.x, stOrigin.y));
    fn_vNotifyWindowChanged(hWnd);
    return TRUE;
}

namespace {
// The desktop's rectangle is the screen, for the window and its client area.
template <class Fn>
BOOL fn_bGetRect(HWND hWnd, LPRECT lpRect, Fn fnOf)
{
    // The desktop is answered before the table search, which wouldn't find it. fnOf runs with the
    // lock held and may therefore use the Locked helpers.
    if (!lpRect) return FALSE;
    if (hWnd == c_hDesktop) {
        *lpRect = fn_stScreenRect();
        return TRUE;
    }
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowOrFailLocked(hWnd);
    if (!p) return FALSE;
    *lpRect = fnOf(*p);
    return TRUE;
}
} // namespace

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    return fn_bGetRect(hWnd, lpRect, [](const tdstWindow& r) { return fn_stWindowScreenRectLocked(r); });
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    return fn_bGetRect(hWnd, lpRect, [](const tdstWindow& r) {
        auto ulSize = fn_ulClientSizeParam(r);
        // Client coordinates begin at the client origin, so left and top are 0 and the other two
        // are the size.
        return RECT{0, 0, LOWORD(ulSize), HIWORD(ulSize)};
    });
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL, DWORD)
{
    if (!lpRect) return FALSE;
    // Reverses the subtraction GetClientRect makes. With insets of 3, 22, 3 and 3, a client area
    // of 640 by 480 becomes (-3, -22, 643, 483), a window of 646 by 505. The menu flag and
    // extended style have no effect.
    RECT stIns = fn_stInsets(dwStyle);
    lpRect->left -= stIns.left;
    lpRect->top -= stIns.top;
    lpRect->right += stIns.right;
    lpRect->bottom += stIns.bottom;
    return TRUE;
}

namespace {
// Moves a point by the window's client origin, iSign +1 into screen
// coordinates, -1 out of them.
BOOL fn_bShiftByClientOrigin(HWND hWnd, LPPOINT lpPoint, int iSign)
{
    if (!lpPoint) return FALSE;
    // The desktop's client origin is (0, 0), so the point is already right.
    if (hWnd == c_hDesktop) return TRUE;
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowOrFailLocked(hWnd);
    if (!p) return FALSE;
    POINT stOrigin = fn_stClientOriginLocked(*p);
    lpPoint->x += iSign * stOrigin.x;
    lpPoint->y += iSign * stOrigin.y;
    return TRUE;
}
} // namespace

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    return fn_bShiftByClientOrigin(hWnd, lpPoint, -1);
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    return fn_bShiftByClientOrigin(hWnd, lpPoint, +1);
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString)
{
    if (!IsWindow(hWnd) || hWnd == c_hDesktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through the window's procedure, which can react to the new text; DefWindowProcA does
    // the storing.
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0) return 0;
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowLocked(hWnd);
    if (!p) {
        lpString[0] = '\0';
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // One byte is kept for the terminator, which std::string::copy doesn't write. With nMaxCount
    // 5, "window" becomes "wind" and the result is 4.
    size_t ulLen = std::min(p->szText.size(), static_cast<size_t>(nMaxCount - 1));
    p->szText.copy(lpString, ulLen);
    lpString[ulLen] = '\0';
    return static_cast<int>(ulLen);
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable)
{
    bool bWasDisabled;
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowOrFailLocked(hWnd);
        if (!p) return FALSE;
        bWasDisabled = !p->bEnabled;
        p->bEnabled = bEnable != FALSE;
    }
    // True when the state really changed: disabled before and enabled now, or the reverse.
    // Repeating the same setting sends nothing.
    if (bWasDisabled == (bEnable != FALSE)) fn_vSendOrQueue(hWnd, WM_ENABLE, bEnable != FALSE, 0);
    return bWasDisabled ? TRUE : FALSE;
}

HWND WINAPI GetDesktopWindow()
{
    return c_hDesktop;
}

// One screen device context: the headless desktop is a 16-bit display.
HDC WINAPI GetDC(HWND)
{
    // One shared handle for all windows, with nothing allocated behind it, so ReleaseDC has
    // nothing to free.
    return reinterpret_cast<HDC>(c_hDesktop);
}

int WINAPI ReleaseDC(HWND, HDC hDC)
{
    return hDC ? 1 : 0;
}

int WINAPI GetDeviceCaps(HDC hDC, int nIndex)
{
    if (!hDC) return 0;
    switch (nIndex) {
    case BITSPIXEL: return 16;
    case PLANES: return 1;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    default: return 0;
    }
}

// Activates the window's top-level window first, then moves the focus and tells both sides. A null
// handle takes the focus away and leaves activation alone.
HWND WINAPI SetFocus(HWND hWnd)
{
    fn_vUserSafePoint();
    HWND hOld;
    if (hWnd) {
        HWND hTop;
        {
            auto lock = fn_stLockUser();
            auto p = fn_pFindWindowOrFailLocked(hWnd);
            if (!p) return nullptr;
            hTop = fn_hTopLevelLocked(hWnd);
        }
        fn_vActivate(hTop);   // its WM_ACTIVATE may already move the focus
    }
    {
        auto lock = fn_stLockUser();
        auto& stTable = fn_stTable();
        hOld = stTable.hFocus;
        // Reached when the default WM_ACTIVATE handling has already focused this window; returning
        // here avoids a second WM_SETFOCUS.
        if (hOld == hWnd) return hOld;
        // Stored before the messages go out, so handlers that ask for the focus see the new
        // window.
        stTable.hFocus = hWnd;
    }
    if (hOld && IsWindow(hOld)) fn_vSendOrQueue(hOld, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd) {
        fn_vSendOrQueue(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
        fn_vRepeatHeldKeys();
    }
    return hOld;
}

HWND WINAPI GetFocus()
{
    auto pQueue = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowLocked(fn_stTable().hFocus);
    // The table has one focus for the process, but each thread sees only its own windows, so the
    // focus in another thread's window reads as null. GetActiveWindow follows the same rule.
    return p && p->pQueue == pQueue ? p->hwnd : nullptr;
}

HWND WINAPI GetActiveWindow()
{
    auto pQueue = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    auto p = fn_pFindWindowLocked(fn_stTable().hActive);
    return p && p->pQueue == pQueue ? p->hwnd : nullptr;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case WM_NCCREATE:
        // Zero would make CreateWindowExA drop the window.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_ACTIVATE:
        // A minimised window, marked in the high word, becomes active without taking the focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command for itself, so they are masked off: 0xF063
        // still counts as SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        // Sent as a message so that the window's own procedure can ask the user or refuse; the
        // default handling of WM_CLOSE destroys it.
        case SC_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
        default: break;
        }
        return 0;
    case WM_SETTEXT: {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hWnd);
        if (!p) return FALSE;
        auto sz = reinterpret_cast<LPCSTR>(lParam);
        p->szText = sz ? sz : "";
        return TRUE;
    }
    case WM_GETTEXT:
        return GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hWnd);
        return p ? static_cast<LRESULT>(p->szText.size()) : 0;
    }
    default:
        return 0;
    }
}

// Returns the host path of the picture for a window's class icon, or an empty string when any step
// fails. It goes from window to class to icon entry, and then to the module's folder.
std::string w32::fn_szWindowIconFile(HWND hwnd)
{
    HINSTANCE hInstance = nullptr;
    std::string szName;
    {
        auto lock = fn_stLockUser();
        auto& stTable = fn_stTable();
        auto pWindow = fn_pFindWindowLocked(hwnd);
        if (!pWindow) return {};
        auto it = stTable.mapClasses.find(fn_szLower(pWindow->szClass.c_str()));
        if (it == stTable.mapClasses.end()) return {};
        const uintptr_t ulIcon = reinterpret_cast<uintptr_t>(it->second.hIcon);
        // The lower bound is checked first because the unsigned subtraction would wrap for a
        // smaller value, such as the null icon.
        if (ulIcon < c_ulNamedIconBase || ulIcon - c_ulNamedIconBase >= stTable.a_stNamedIcons.size()) return {};
        // Copied out so that the path lookup and file check below run without the lock.
        hInstance = stTable.a_stNamedIcons[ulIcon - c_ulNamedIconBase].hInstance;
        szName = stTable.a_stNamedIcons[ulIcon - c_ulNamedIconBase].szName;
    }
    char szModule[MAX_PATH] = "";
    if (!GetModuleFileNameA(reinterpret_cast<HMODULE>(hInstance), szModule, sizeof szModule)) return {};
    std::string szFile = szModule;
    const size_t ulSlash = szFile.find_last_of('\\');
    // The folder keeps its trailing backslash: module "C:\APP\RUN.EXE" with icon "MAIN" gives
    // "C:\APP\MAIN.bmp".
    szFile = (ulSlash == std::string::npos ? std::string() : szFile.substr(0, ulSlash + 1)) + szName + ".bmp";
    std::string szHost;
    if (!fn_bMapPath(szFile.c_str(), szHost)) return {};
    struct stat stInfo;
    return stat(szHost.c_str(), &stInfo) == 0 && S_ISREG(stInfo.st_mode) ? szHost : std::string();
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!lpIconName) return nullptr;
    if (hInstance && !IS_INTRESOURCE(lpIconName)) {
        auto lock = fn_stLockUser();
        auto& a_stIcons = fn_stTable().a_stNamedIcons;
        size_t ul = 0;
        // Loading the same name from the same module again returns the same handle and adds no
        // entry. Names are compared with case.
        while (ul < a_stIcons.size() && (a_stIcons[ul].hInstance != hInstance || a_stIcons[ul].szName != lpIconName))
            ++ul;
        if (ul == a_stIcons.size()) a_stIcons.push_back({hInstance, lpIconName});
        return reinterpret_cast<HICON>(c_ulNamedIconBase + ul);
    }
    // Named icons of a module are taken as present (nothing draws them);
    // system icons are the standard ids.
    if (!hInstance && (!IS_INTRESOURCE(lpIconName) || reinterpret_cast<ULONG_PTR>(lpIconName) < 32512 ||
                       reinterpret_cast<ULONG_PTR>(lpIconName) > 32518)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The id stays readable in the handle: system icon 32512 becomes 0x27F00.
    return reinterpret_cast<HICON>(0x20000 + (IS_INTRESOURCE(lpIconName) ? reinterpret_cast<ULONG_PTR>(lpIconName) : 1));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    if (!lpCursorName) return nullptr;
    // A cursor named by text has no number and counts as 0, so it needs a module; all such cursors
    // share the handle 0x30000.
    ULONG_PTR ulId = IS_INTRESOURCE(lpCursorName) ? reinterpret_cast<ULONG_PTR>(lpCursorName) : 0;
    if (!hInstance && (ulId < 32512 || ulId > 32651)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(0x30000 + ulId);
}

HGDIOBJ WINAPI GetStockObject(int i)
{
    if (i < WHITE_BRUSH || i > 19) return nullptr;
    // Distinct nonzero values, since adding the base keeps object 0, the white brush, from looking
    // like a failure.
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x40000 + i));
}

HMENU WINAPI CreatePopupMenu()
{
    // Atomic, so threads get different handles without the user lock. No record of the menu is
    // kept.
    static std::atomic<uintptr_t> s_ulNext{0x50000};
    return reinterpret_cast<HMENU>(s_ulNext.fetch_add(0x10));
}

// Nothing to set up: the trackbar class is already in c_a_stSystemClasses and is found on first
// use.
void WINAPI InitCommonControls() {}
