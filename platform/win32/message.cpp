// Per-thread message queues: posting, cross-thread sending, getting and
// peeking, dispatch, timers and registered messages.
#include "user_internal.h"
#include "waits.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace w32 {

namespace {

// Every queue of a live thread, so a test reset reaches them all.
std::vector<std::weak_ptr<tdstQueue>>& fn_a_pAllQueues()
{
    // The pointers are weak, so the list keeps no queue alive. The vector is never freed, so
    // thread-exit code can still reach it while static objects are being destroyed. Users hold the
    // user lock.
    static auto* s_p = new std::vector<std::weak_ptr<tdstQueue>>;
    return *s_p;
}

// A thread's queue; when the thread ends, its windows go and whoever still
// waits on a message sent to it is answered 0 rather than left waiting.
struct tdstQueueHolder {
    std::shared_ptr<tdstQueue> p;
    ~tdstQueueHolder()
    {
        if (!p) return;
        auto lock = fn_stLockUser();
        // Other threads can still hold a shared pointer to this queue, so it may outlive its
        // thread. With bEnded set, fn_vPostLocked drops new messages and SendMessageA returns 0
        // instead of waiting for an answer nobody would give.
        p->bEnded = true;
        for (auto& pSent : p->a_pSent) pSent->bDone = true;
        p->a_pSent.clear();
        p->a_pReplies.clear();
        p->a_stPosted.clear();
        p->a_stTimers.clear();
        fn_vForgetWindowsOfLocked(*p);
        fn_vWakeUser();
    }
};
thread_local tdstQueueHolder g_stQueueHolder;

// Names the next timer set without a window; read and advanced under the user lock.
UINT_PTR g_ulNextThreadTimerId = 1;

std::map<std::string, UINT>& fn_mapRegisteredMessages()
{
    static auto* s_p = new std::map<std::string, UINT>;
    return *s_p;
}
UINT g_ulNextRegisteredMessage = 0xC000;

bool fn_bInRange(UINT ulMsg, UINT ulMin, UINT ulMax)
{
    // A range of 0 to 0 means no filter at all. Otherwise both ends count: 0x100 to 0x108 lets
    // 0x100 and 0x108 through but not 0x109.
    return (ulMin == 0 && ulMax == 0) || (ulMsg >= ulMin && ulMsg <= ulMax);
}

bool fn_bWindowMatches(HWND hFilter, HWND hwnd)
{
    if (hFilter == nullptr) return true;
    // The handle value -1 asks for messages that belong to the thread and not to a window, so only
    // a null hwnd matches.
    if (hFilter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
    return fn_bIsSelfOrDescendantLocked(hFilter, hwnd);
}

MSG fn_stMakeMsg(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    MSG stMsg{};
    stMsg.hwnd = hwnd;
    stMsg.message = ulMsg;
    stMsg.wParam = wParam;
    stMsg.lParam = lParam;
    stMsg.time = fn_ulUserTickMs();
    stMsg.pt = fn_stCursorLocked();
    return stMsg;
}

// With the lock held: the next message the filter lets through, in the order
// Windows hands them out (posted and input, quit, timers).
bool fn_bTakeLocked(tdstQueue& rQueue, MSG& stOut, HWND hFilter, UINT ulMin, UINT ulMax, bool bRemove)
{
    for (auto it = rQueue.a_stPosted.begin(); it != rQueue.a_stPosted.end(); ++it) {
        if (!fn_bInRange(it->message, ulMin, ulMax) || !fn_bWindowMatches(hFilter, it->hwnd)) continue;
        stOut = *it;
        if (bRemove) rQueue.a_stPosted.erase(it);
        return true;
    }
    // Quit is a flag, not a queued entry, so it surfaces only once no posted message passes the
    // filter. The window filter is not applied to it.
    if (rQueue.bQuit && fn_bInRange(WM_QUIT, ulMin, ulMax)) {
        stOut = fn_stMakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(rQueue.iQuitCode), 0);
        if (bRemove) rQueue.bQuit = false;
        return true;
    }
    if (!fn_bInRange(WM_TIMER, ulMin, ulMax)) return false;
    // Timer messages are made up here on demand from the due times. With a period of 100 ms, a
    // timer due at 100 and taken at 350 is next due at 450; the periods missed in between yield
    // nothing. A look without removal leaves the due time alone, so the same timer is found again.
    uint64_t ullNow = fn_ullUserNowNs();
    tdstTimer* p_stDue = nullptr;
    for (auto& stTimer : rQueue.a_stTimers) {
        if (stTimer.ullDueNs > ullNow || !fn_bWindowMatches(hFilter, stTimer.hwnd)) continue;
        // The most overdue timer wins; on equal due times the strict comparison keeps the one
        // earlier in the list.
        if (!p_stDue || stTimer.ullDueNs < p_stDue->ullDueNs) p_stDue = &stTimer;
    }
    if (!p_stDue) return false;
    stOut = fn_stMakeMsg(p_stDue->hwnd, WM_TIMER, p_stDue->ulId,
                         reinterpret_cast<LPARAM>(p_stDue->pfnProc));
    // One WM_TIMER however late the thread is, as on Windows.
    if (bRemove) p_stDue->ullDueNs = ullNow + p_stDue->ullPeriodNs;
    return true;
}

bool fn_bHasWork(const tdstQueue& rQueue)
{
    return !rQueue.a_pSent.empty() || !rQueue.a_pReplies.empty();
}

// GetMessage / PeekMessage / WaitMessage share this: serve what was sent,
// then take a message; block only when asked to.
bool fn_bFetch(MSG* p_stMsg, HWND hFilter, UINT ulMin, UINT ulMax, bool bRemove, bool bBlock)
{
    fn_vUserSafePoint();
    auto pQueue = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    for (;;) {
        // WaitMessage returns once something came in, handled or not.
        if (fn_bServeSent(lock, *pQueue) && !p_stMsg) return true;
        fn_vQueueDueHeldRepeatsLocked(*pQueue);
        MSG stMsg;
        if (fn_bTakeLocked(*pQueue, stMsg, hFilter, ulMin, ulMax, bRemove)) {
            if (p_stMsg) *p_stMsg = stMsg;
            return true;
        }
        if (!bBlock) return false;
        // The nearest moment at which time alone can produce a message: a timer or a held key's
        // repeat.
        auto fn_ullNextDue = [&] { return std::min(fn_ullNextTimerLocked(*pQueue), fn_ullNextHeldRepeatLocked(*pQueue)); };
        const uint64_t ullDeadline = fn_ullNextDue();
        pQueue->bWaitingForInput = true;
        // The wake-up lets a thread blocked on the user lock's condition see the changed
        // bWaitingForInput. The guard below clears the flag on every way out of this turn, an
        // exception included.
        fn_vWakeUser();
        struct tdstBusyAgain {
            tdstQueue& r;
            ~tdstBusyAgain() { r.bWaitingForInput = false; }
        } stBusyAgain{*pQueue};
        // The condition only peeks; the message is taken at the top of the loop, after sent
        // messages have been served. Comparing the due time with the one the wait began with ends
        // the block when another thread sets or kills a timer, so that the next turn waits on the
        // new deadline.
        fn_bBlockUser(lock, ullDeadline, [&] {
            MSG stPeek;
            return fn_bHasWork(*pQueue) || fn_ullNextDue() != ullDeadline ||
                   fn_bTakeLocked(*pQueue, stPeek, hFilter, ulMin, ulMax, false);
        });
    }
}

// Marks a sent message answered even when its handler unwinds (a thread
// terminated inside a window procedure), so the sender is not left waiting.
struct tdstAnswerGuard {
    std::unique_lock<std::mutex>& rLock;
    std::shared_ptr<tdstSentMessage> pSent;
    ~tdstAnswerGuard()
    {
        if (pSent->bDone) return;
        // The handler runs with the lock released, so an unwinding exception arrives here without
        // it. It is taken again because bDone is read by the sender under the lock; the caller's
        // unique_lock then releases it. On the normal path bDone is already set and nothing
        // happens here.
        if (!rLock.owns_lock()) rLock.lock();
        pSent->bDone = true;
        fn_vWakeUser();
    }
};

// With the lock held: the queue of the window's thread, the caller's own for
// a null window (a thread message or timer); null for a bad window.
std::shared_ptr<tdstQueue> fn_pQueueForLocked(HWND hwnd, const std::shared_ptr<tdstQueue>& pSelf)
{
    if (!hwnd) return pSelf;
    auto pWindow = fn_pFindWindowOrFailLocked(hwnd);
    return pWindow ? pWindow->pQueue : nullptr;
}

} // namespace

// The first call on a thread creates its queue and takes the user lock to register it. That lock
// is not recursive, so callers fetch their queue before they lock, as the functions below do.
// Registering also drops the entries of queues that are gone.
std::shared_ptr<tdstQueue> fn_pCurrentQueue()
{
    if (!g_stQueueHolder.p) {
        g_stQueueHolder.p = std::make_shared<tdstQueue>();
        g_stQueueHolder.p->pOwner = fn_pCurrentThreadShared();
        auto lock = fn_stLockUser();
        auto& a_p = fn_a_pAllQueues();
        a_p.erase(std::remove_if(a_p.begin(), a_p.end(), [](auto& w) { return w.expired(); }), a_p.end());
        a_p.push_back(g_stQueueHolder.p);
    }
    return g_stQueueHolder.p;
}

void fn_vPostLocked(tdstQueue& rQueue, const MSG& stMsg)
{
    if (rQueue.bEnded) return;
    rQueue.a_stPosted.push_back(stMsg);
    fn_vWakeUser();
}

uint64_t fn_ullNextTimerLocked(const tdstQueue& rQueue)
{
    // UINT64_MAX stands for no timer and, used as a deadline, for a wait without end.
    uint64_t ullNext = UINT64_MAX;
    for (auto& stTimer : rQueue.a_stTimers) ullNext = std::min(ullNext, stTimer.ullDueNs);
    return ullNext;
}

DWORD fn_ulQueueStatusLocked(tdstQueue& rQueue, uint64_t ullNowNs)
{
    DWORD ulStatus = 0;
    for (auto& stMsg : rQueue.a_stPosted) {
        if (stMsg.message >= WM_KEYFIRST && stMsg.message <= WM_KEYLAST) ulStatus |= QS_KEY;
        else if (stMsg.message == WM_MOUSEMOVE) ulStatus |= QS_MOUSEMOVE;
        else if (stMsg.message >= WM_MOUSEFIRST && stMsg.message <= WM_MOUSELAST) ulStatus |= QS_MOUSEBUTTON;
        else ulStatus |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    if (rQueue.bQuit) ulStatus |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (fn_ullNextTimerLocked(rQueue) <= ullNowNs) ulStatus |= QS_TIMER;
    if (fn_ullNextHeldRepeatLocked(rQueue) <= ullNowNs) ulStatus |= QS_KEY;
    if (fn_bHasWork(rQueue)) ulStatus |= QS_SENDMESSAGE;
    return ulStatus;
}

bool fn_bServeSent(std::unique_lock<std::mutex>& rLock, tdstQueue& rQueue)
{
    bool bAny = false;
    while (!rQueue.a_pSent.empty()) {
        auto pSent = rQueue.a_pSent.front();
        // The entry leaves the queue before the lock is released: the handler may itself fetch or
        // send, which serves this queue again, and must not find the same message there. For the
        // same reason the loop looks at the front afresh each time and keeps no iterator.
        rQueue.a_pSent.pop_front();
        tdstAnswerGuard stGuard{rLock, pSent};
        rLock.unlock();
        LRESULT lResult = fn_lCallWindow(pSent->hwnd, pSent->ulMsg, pSent->wParam, pSent->lParam);
        rLock.lock();
        pSent->lResult = lResult;
        pSent->bDone = true;
        // A callback must run on the thread that asked for it, so the finished message goes back
        // to the sender's queue and the loop below runs it when that thread next serves its queue.
        if (pSent->pSender && pSent->pfnCallback && !pSent->pSender->bEnded)
            pSent->pSender->a_pReplies.push_back(pSent);
        fn_vWakeUser();
        bAny = true;
    }
    while (!rQueue.a_pReplies.empty()) {
        auto pSent = rQueue.a_pReplies.front();
        rQueue.a_pReplies.pop_front();
        rLock.unlock();
        pSent->pfnCallback(pSent->hwnd, pSent->ulMsg, pSent->ulData, pSent->lResult);
        rLock.lock();
        bAny = true;
    }
    return bAny;
}

// The pairs hold shared pointers, so they stay valid after the lock is released. A message whose
// handler is already running has left its queue and is not listed.
std::vector<std::pair<std::shared_ptr<tdstQueue>, std::shared_ptr<tdstSentMessage>>> fn_a_stSentPendingLocked()
{
    std::vector<std::pair<std::shared_ptr<tdstQueue>, std::shared_ptr<tdstSentMessage>>> a_st;
    for (auto& w : fn_a_pAllQueues())
        if (auto p = w.lock())
            for (auto& pSent : p->a_pSent) a_st.emplace_back(p, pSent);
    return a_st;
}

void fn_vClearQueues()
{
    auto lock = fn_stLockUser();
    for (auto& w : fn_a_pAllQueues()) {
        auto p = w.lock();
        if (!p) continue;
        // Releases senders blocked in SendMessageA, which would otherwise wait for a message that
        // is about to be dropped.
        for (auto& pSent : p->a_pSent) pSent->bDone = true;
        p->a_pSent.clear();
        p->a_pReplies.clear();
        p->a_stPosted.clear();
        p->a_stTimers.clear();
        p->bQuit = false;
        p->iQuitCode = 0;
    }
    // The names and the counter are reset together; with the counter alone put back, a new name
    // would get a number an old name still holds.
    fn_mapRegisteredMessages().clear();
    g_ulNextRegisteredMessage = 0xC000;
    g_ulNextThreadTimerId = 1;
    fn_vWakeUser();
}

} // namespace w32

using namespace w32;

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    fn_vUserSafePoint();
    auto pSelf = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    auto pQueue = fn_pQueueForLocked(hWnd, pSelf);
    if (!pQueue) return FALSE;
    fn_vPostLocked(*pQueue, fn_stMakeMsg(hWnd, Msg, wParam, lParam));
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode)
{
    auto pQueue = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    // Calling this again before the quit is fetched only replaces the code: 1 followed by 2 gives
    // a single WM_QUIT carrying 2.
    pQueue->bQuit = true;
    pQueue->iQuitCode = nExitCode;
    fn_vWakeUser();
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    fn_vUserSafePoint();
    auto pSelf = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    auto pWindow = fn_pFindWindowOrFailLocked(hWnd);
    if (!pWindow) return 0;
    auto pTarget = pWindow->pQueue;
    if (pTarget == pSelf) {
        // The window procedure is called directly and without the lock, since it may call
        // functions here that take it.
        lock.unlock();
        return fn_lCallWindow(hWnd, Msg, wParam, lParam);
    }
    if (pTarget->bEnded) return 0;
    auto pSent = std::make_shared<tdstSentMessage>();
    pSent->hwnd = hWnd;
    pSent->ulMsg = Msg;
    pSent->wParam = wParam;
    pSent->lParam = lParam;
    pTarget->a_pSent.push_back(pSent);
    fn_vWakeUser();
    // Two threads may send to each other. If A sends to B and B's procedure sends back to A, A
    // wakes because its own queue has work, serves it, and so lets B finish and answer A. Waiting
    // for bDone alone would block both for good.
    for (;;) {
        fn_bBlockUser(lock, UINT64_MAX, [&] { return pSent->bDone || fn_bHasWork(*pSelf); });
        if (pSent->bDone) return pSent->lResult;
        fn_bServeSent(lock, *pSelf);   // others may be waiting on us meanwhile
    }
}

BOOL WINAPI SendMessageCallbackA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                 SENDASYNCPROC lpResultCallBack, ULONG_PTR dwData)
{
    fn_vUserSafePoint();
    auto pSelf = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    auto pWindow = fn_pFindWindowOrFailLocked(hWnd);
    if (!pWindow) return FALSE;
    if (pWindow->pQueue == pSelf) {
        lock.unlock();
        LRESULT lResult = fn_lCallWindow(hWnd, Msg, wParam, lParam);
        if (lpResultCallBack) lpResultCallBack(hWnd, Msg, dwData, lResult);
        return TRUE;
    }
    auto pSent = std::make_shared<tdstSentMessage>();
    pSent->hwnd = hWnd;
    pSent->ulMsg = Msg;
    pSent->wParam = wParam;
    pSent->lParam = lParam;
    pSent->pfnCallback = lpResultCallBack;
    pSent->ulData = dwData;
    // Without a callback no sender is recorded, so fn_bServeSent queues no reply.
    if (lpResultCallBack) pSent->pSender = pSelf;
    pWindow->pQueue->a_pSent.push_back(pSent);
    fn_vWakeUser();
    return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    // Checked up front, as a fetch filtered on a window that does not exist could block without
    // end. The value -1 is a filter, not a window.
    if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !fn_pFindWindow(hWnd)) return -1;
    MSG stMsg;
    // The result needs no check: a blocking fetch with a message to fill returns only once it has
    // one.
    fn_bFetch(&stMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true);
    if (lpMsg) *lpMsg = stMsg;
    return stMsg.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    // Messages sent by other threads are served even when this finds nothing and returns FALSE.
    return fn_bFetch(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, false)
               ? TRUE
               : FALSE;
}

BOOL WINAPI WaitMessage()
{
    fn_bFetch(nullptr, nullptr, 0, 0, false, true);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg) return FALSE;
    UINT ulMsg = lpMsg->message;
    if (ulMsg != WM_KEYDOWN && ulMsg != WM_KEYUP && ulMsg != WM_SYSKEYDOWN && ulMsg != WM_SYSKEYUP)
        return FALSE;
    if (ulMsg == WM_KEYDOWN || ulMsg == WM_SYSKEYDOWN) {
        int iChar = fn_iCharacterOf(static_cast<UINT>(lpMsg->wParam), fn_bKeyIsDown(VK_SHIFT));
        if (iChar != 0) {
            auto pQueue = fn_pCurrentQueue();
            auto lock = fn_stLockUser();
            // The character comes next, before anything queued after the key.
            MSG stChar = fn_stMakeMsg(lpMsg->hwnd, ulMsg == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                                      static_cast<WPARAM>(iChar), lpMsg->lParam);
            // Put at the front directly, because fn_vPostLocked would append it.
            pQueue->a_stPosted.push_front(stChar);
            fn_vWakeUser();
        }
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    if (!lpMsg) return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        auto pfnProc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        auto pQueue = fn_pCurrentQueue();
        auto lock = fn_stLockUser();
        // Only a procedure one of our timers still names is called.
        bool bKnown = std::any_of(pQueue->a_stTimers.begin(), pQueue->a_stTimers.end(), [&](auto& t) {
            return t.pfnProc == pfnProc && t.ulId == lpMsg->wParam && t.hwnd == lpMsg->hwnd;
        });
        // Released before the call so that the procedure can set or kill timers itself. A timer
        // killed after its message was fetched no longer matches, and the message is dropped.
        lock.unlock();
        if (bKnown) pfnProc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, fn_ulUserTickMs());
        return 0;
    }
    if (!lpMsg->hwnd) return 0;
    {
        auto pQueue = fn_pCurrentQueue();
        auto lock = fn_stLockUser();
        auto pWindow = fn_pFindWindowLocked(lpMsg->hwnd);
        if (!pWindow) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (pWindow->pQueue != pQueue) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
    }
    return fn_lCallWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

UINT WINAPI RegisterWindowMessageA(LPCSTR lpString)
{
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string szKey(lpString);
    // Names differing only in case share one number, so the key is stored in lower case.
    for (auto& c : szKey) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto lock = fn_stLockUser();
    auto& map = fn_mapRegisteredMessages();
    auto it = map.find(szKey);
    if (it != map.end()) return it->second;
    // Numbers run from 0xC000 to 0xFFFF, which allows 16384 names; a known name is still found
    // above once they run out.
    if (g_ulNextRegisteredMessage > 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT ulId = g_ulNextRegisteredMessage++;
    map.emplace(szKey, ulId);
    return ulId;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    fn_vUserSafePoint();
    // An interval of 0 is raised to the minimum; a zero period would leave the timer due again at
    // every look.
    uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, 0x7FFFFFFFu);
    auto pSelf = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    auto pQueue = fn_pQueueForLocked(hWnd, pSelf);
    if (!pQueue) return 0;
    auto it = std::find_if(pQueue->a_stTimers.begin(), pQueue->a_stTimers.end(),
                           [&](auto& t) { return t.hwnd == hWnd && t.ulId == nIDEvent; });
    // Without a window the given number counts only if it names an existing thread timer, which is
    // then replaced; otherwise a fresh one is handed out.
    if (!hWnd && it == pQueue->a_stTimers.end()) nIDEvent = g_ulNextThreadTimerId++;
    // Widened before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
    uint64_t ullPeriod = static_cast<uint64_t>(uElapse) * 1000000u;
    tdstTimer stTimer{hWnd, nIDEvent, ullPeriod, fn_ullUserNowNs() + ullPeriod, lpTimerFunc};
    if (it != pQueue->a_stTimers.end()) *it = stTimer;
    else pQueue->a_stTimers.push_back(stTimer);
    fn_vWakeUser();   // a blocked owner takes the new deadline
    // Zero means failure to the caller, so a window timer numbered 0 is reported as 1 though it is
    // stored under 0.
    return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    auto pSelf = fn_pCurrentQueue();
    auto lock = fn_stLockUser();
    auto pQueue = fn_pQueueForLocked(hWnd, pSelf);
    if (!pQueue) return FALSE;
    auto& a_st = pQueue->a_stTimers;
    auto it = std::find_if(a_st.begin(), a_st.end(),
                           [&](auto& t) { return t.hwnd == hWnd && t.ulId == uIDEvent; });
    if (it == a_st.end()) return FALSE;
    // No queue clean-up is needed for the timer's own messages, as they are created only when
    // fetched.
    a_st.erase(it);
    fn_vWakeUser();
    return TRUE;
}
