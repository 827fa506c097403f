// Windows, queues and messages: cross-thread sends, the quit flow, timers,
// registered messages, activation and focus, keyboard and mouse input.
#include "user_helpers.h"

#include <algorithm>
#include <future>

namespace {

// Private message numbers for the two-thread test. Pings are posted and asks are sent; handling
// either one makes the worker send c_ulAnswer back to the main window.
constexpr UINT c_ulPing = WM_APP + 1;      // posted to the worker's window
constexpr UINT c_ulAsk = WM_APP + 2;       // sent to the worker's window
constexpr UINT c_ulAnswer = WM_APP + 3;    // sent back to the main window
// Posted by the worker's window as it is destroyed; it ends the main thread's loop.
constexpr UINT c_ulWorkerGone = WM_APP + 4;

// Set before the worker thread starts, which then only reads it.
HWND g_hMain = nullptr;
std::vector<WPARAM> g_a_ulPings, g_a_ulAnswers;   // touched by one thread each

// Runs on the main thread, also while that thread is itself blocked in SendMessageA. It notes the
// value and answers twice as much.
LRESULT CALLBACK fn_lMainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == c_ulAnswer) {
        g_a_ulAnswers.push_back(w);
        return static_cast<LRESULT>(w * 2);
    }
    return DefWindowProcA(h, m, w, l);
}

// Runs on the worker. Both message kinds call back into the main window before they return, so
// each side can be waiting for the other in the middle of a send.
LRESULT CALLBACK fn_lWorkerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case c_ulPing:
        g_a_ulPings.push_back(w);
        // Sent back while the main thread may itself be sending to us.
        SendMessageA(g_hMain, c_ulAnswer, w, 0);
        return 0;
    case c_ulAsk:
        // The main window answers 2w and the worker adds 1, so the result shows that the request
        // went through both procedures.
        return SendMessageA(g_hMain, c_ulAnswer, w, 0) + 1;
    case WM_DESTROY:
        PostQuitMessage(0);
        // Posted and not sent, so the worker can finish without waiting for the main thread.
        PostMessageA(g_hMain, c_ulWorkerGone, 0, 0);
        return 0;
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

// Each round posts a ping and then sends an ask. While the main thread waits for the ask it has to
// serve the worker's nested sends; if it did not, both threads would wait forever and the watchdog
// would abort the run.
TEST_F(UserTest, CrossThreadSendsWhileBothSidesPostKeepOrderWithoutDeadlock)
{
    Watchdog stWatchdog;
    g_a_ulPings.clear();
    g_a_ulAnswers.clear();
    g_hMain = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP, fn_lMainProc);
    ASSERT_NE(g_hMain, nullptr);
    std::promise<HWND> stReady;
    std::thread worker([&] {
        HWND hWorker = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP, fn_lWorkerProc);
        // The handle is passed on only once the window exists, since the main thread uses it
        // straight away.
        stReady.set_value(hWorker);
        MSG stMsg;
        while (GetMessageA(&stMsg, nullptr, 0, 0) > 0) DispatchMessageA(&stMsg);
    });
    HWND hWorker = stReady.get_future().get();
    ASSERT_NE(hWorker, nullptr);

    constexpr WPARAM c_ulRounds = 200;
    // Pings carry 0 to 199 and asks 1000 to 1199, so the value alone tells the streams apart
    // later. In round 3 the ask carries 1003, the main window answers 2006 and the send returns
    // 2007.
    for (WPARAM i = 0; i < c_ulRounds; ++i) {
        ASSERT_TRUE(PostMessageA(hWorker, c_ulPing, i, 0));
        // Answered on the worker, which sends back to us meanwhile: 2i + 1.
        EXPECT_EQ(SendMessageA(hWorker, c_ulAsk, 1000 + i, 0), static_cast<LRESULT>(2 * (1000 + i) + 1));
    }
    ASSERT_TRUE(PostMessageA(hWorker, WM_CLOSE, 0, 0));
    // Pings may still be waiting ahead of the close, and each one sends back to this thread, so it
    // has to keep pumping before it can join.
    MSG stMsg;
    while (GetMessageA(&stMsg, nullptr, 0, 0) > 0 && stMsg.message != c_ulWorkerGone) DispatchMessageA(&stMsg);
    worker.join();

    ASSERT_EQ(g_a_ulPings.size(), c_ulRounds);
    for (WPARAM i = 0; i < c_ulRounds; ++i) EXPECT_EQ(g_a_ulPings[i], i);   // posts keep their order
    // One answer for each ping and one for each ask: 2 * 200 = 400.
    ASSERT_EQ(g_a_ulAnswers.size(), 2 * c_ulRounds);
    WPARAM ulNextPing = 0, ulNextAsk = 1000;
    for (WPARAM w : g_a_ulAnswers) {   // each stream in order, however they interleave
        if (w >= 1000) {
            EXPECT_EQ(w, ulNextAsk++);
        } else {
            EXPECT_EQ(w, ulNextPing++);
        }
    }
    EXPECT_FALSE(IsWindow(hWorker));
}

TEST_F(UserTest, SendToAWindowWhoseThreadEndedAnswersZero)
{
    Watchdog stWatchdog;
    HWND hOrphan = nullptr;
    // The temporary thread is joined within the statement, so its window's owner has ended before
    // the checks start.
    std::thread([&] { hOrphan = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP); }).join();
    EXPECT_FALSE(IsWindow(hOrphan));   // a thread's windows end with it
    EXPECT_EQ(SendMessageA(hOrphan, WM_APP, 0, 0), 0);
    // A number that was never a window handle gets the same answer of 0, and the last error names
    // the reason.
    EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x1234), WM_APP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(UserTest, CloseFromTheGameThreadDestroysAndQuitsTheLoop)
{
    Watchdog stWatchdog;
    HWND hWindow = fn_hMakeWindow();
    ASSERT_NE(hWindow, nullptr);
    g_stLog.clear();
    // As the game thread ends: an asynchronous WM_CLOSE that returns at once,
    // though the window's thread is not pumping yet.
    std::thread([&] { EXPECT_TRUE(SendMessageCallbackA(hWindow, WM_CLOSE, 0, 0, nullptr, 0)); }).join();
    // The message is waiting but has not been handled, because this thread has not yet asked for
    // messages.
    EXPECT_TRUE(g_stLog.of(WM_CLOSE).empty());

    // Fetching delivers the close: the default handling destroys the window, the recording
    // procedure posts the quit on WM_DESTROY, and GetMessageA then answers 0.
    MSG stMsg;
    BOOL bResult;
    while ((bResult = GetMessageA(&stMsg, nullptr, 0, 0)) > 0) DispatchMessageA(&stMsg);
    EXPECT_EQ(bResult, FALSE);
    EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(g_stLog.sequence({WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hWindow));
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));   // WM_QUIT was taken
}

TEST_F(UserTest, DestroyWindowAloneDoesNotQuit)
{
    // Uses the default procedure directly. The quit comes from a window procedure calling
    // PostQuitMessage, which this one does not do.
    HWND hWindow = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP, DefWindowProcA);
    ASSERT_TRUE(DestroyWindow(hWindow));
    MSG stMsg;
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    // The handle is already dead, so a second destroy fails.
    EXPECT_FALSE(DestroyWindow(hWindow));
}

// Logs the caller's data value as wParam and the window's result as lParam, so the test can read
// both from g_stLog.
void CALLBACK fn_vReplyCallback(HWND, UINT ulMsg, ULONG_PTR ulData, LRESULT lResult)
{
    g_stLog.add(nullptr, ulMsg, ulData, lResult);
}

TEST_F(UserTest, SendMessageCallbackRunsTheCallbackOnTheSender)
{
    Watchdog stWatchdog;
    std::promise<HWND> stReady;
    std::thread worker([&] {
        // The worker's procedure does not record, so a WM_APP entry in the log can only come from
        // the reply callback.
        HWND h = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_APP) return 42;
            if (m == WM_DESTROY) PostQuitMessage(0);
            return DefWindowProcA(h, m, w, l);
        });
        stReady.set_value(h);
        MSG stMsg;
        while (GetMessageA(&stMsg, nullptr, 0, 0) > 0) DispatchMessageA(&stMsg);
    });
    HWND hWorker = stReady.get_future().get();
    ASSERT_TRUE(SendMessageCallbackA(hWorker, WM_APP, 0, 0, fn_vReplyCallback, 7));
    MSG stMsg;
    // The callback runs while this thread looks for messages. The peek is made for that effect, so
    // its result does not matter.
    while (g_stLog.of(WM_APP).empty()) {
        WaitMessage();
        PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE);
    }
    auto a = g_stLog.of(WM_APP);
    ASSERT_EQ(a.size(), 1u);
    // 7 is the data value given to the send and 42 is the worker procedure's answer.
    EXPECT_EQ(a[0].wParam, 7u);
    EXPECT_EQ(a[0].lParam, 42);
    PostMessageA(hWorker, WM_CLOSE, 0, 0);
    worker.join();
}

TEST_F(UserTest, PeekWithoutRemovalLeavesTheMessageAndFiltersApply)
{
    HWND hWindow = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP);
    PostMessageA(hWindow, WM_APP + 5, 1, 0);
    PostMessageA(nullptr, WM_APP + 6, 2, 0);   // a thread message
    MSG stMsg;
    ASSERT_TRUE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_APP + 5));
    // A window argument of -1 selects thread messages only, so the window's older message is
    // passed over and stays queued.
    ASSERT_TRUE(PeekMessageA(&stMsg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_APP + 6));
    EXPECT_EQ(stMsg.hwnd, nullptr);
    // WM_APP + 5 is still waiting but lies outside the range 7 to 9, so nothing is found.
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, WM_APP + 7, WM_APP + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&stMsg, hWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(stMsg.wParam, 1u);
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    // A handle that is no window gives -1 and not 0. Loops therefore test for > 0; a plain truth
    // test would go on after the error.
    EXPECT_EQ(GetMessageA(&stMsg, reinterpret_cast<HWND>(0x4321), 0, 0), -1);
}

TEST_F(UserTest, RegisteredMessagesAreUniqueAndStablePerName)
{
    UINT ulLodestar = RegisterWindowMessageA("LodestarStart");
    UINT ulWon = RegisterWindowMessageA("WONStart");
    // Registered messages start at 0xC000, above the range programs number themselves from WM_APP.
    EXPECT_GE(ulLodestar, 0xC000u);
    EXPECT_GE(ulWon, 0xC000u);
    EXPECT_NE(ulLodestar, ulWon);
    // Names are matched without regard to case.
    EXPECT_EQ(RegisterWindowMessageA("lodestarstart"), ulLodestar);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST_F(UserTest, TimerMessagesArriveOnTheWindowsThreadUntilKilled)
{
    Watchdog stWatchdog;
    std::promise<HWND> stReady;
    std::atomic<int> iTicks{0};
    std::thread::id idWorker;
    std::thread worker([&] {
        idWorker = std::this_thread::get_id();
        HWND h = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP, DefWindowProcA);
        stReady.set_value(h);
        MSG stMsg;
        while (GetMessageA(&stMsg, nullptr, 0, 0) > 0) {
            // The increment comes last in the chain, so only this window's timer 66 is counted.
            // The third tick kills the timer and ends the loop.
            if (stMsg.message == WM_TIMER && stMsg.wParam == 66 && stMsg.hwnd == h && ++iTicks == 3) {
                EXPECT_TRUE(KillTimer(h, 66));
                PostQuitMessage(0);
            }
        }
    });
    HWND hWorker = stReady.get_future().get();
    // Set from another thread, as the network layer does; ticks on the owner.
    EXPECT_EQ(SetTimer(hWorker, 66, 25, nullptr), 66u);
    worker.join();
    EXPECT_EQ(iTicks, 3);
    // The worker has already killed this timer, so there is nothing left to remove.
    EXPECT_FALSE(KillTimer(hWorker, 66));
}

void CALLBACK fn_vTimerProc(HWND, UINT, UINT_PTR ulId, DWORD)
{
    g_stLog.add(nullptr, WM_TIMER, ulId, 0);
}

TEST_F(UserTest, ThreadTimerWithProcedureIsCalledByDispatch)
{
    Watchdog stWatchdog;
    // Without a window the requested id 0 is not used; the call picks an id, and that one has to
    // be kept for the kill.
    UINT_PTR ulId = SetTimer(nullptr, 0, 10, fn_vTimerProc);
    ASSERT_NE(ulId, 0u);
    MSG stMsg;
    ASSERT_TRUE(GetMessageA(&stMsg, nullptr, 0, 0));
    EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_TIMER));
    // The timer message carries the procedure, and dispatching it is what makes the call; fetching
    // alone would leave the log empty.
    DispatchMessageA(&stMsg);
    auto a = g_stLog.of(WM_TIMER);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].wParam, ulId);
    EXPECT_TRUE(KillTimer(nullptr, ulId));
}

TEST_F(UserTest, ActivationAndFocusFollowTheHost)
{
    HWND hWindow = fn_hMakeWindow();
    // Shown at creation: activated, and the default handling gives it the focus.
    EXPECT_EQ(g_stLog.sequence({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(LOWORD(g_stLog.of(WM_ACTIVATE)[0].wParam), WA_ACTIVE);
    EXPECT_EQ(GetFocus(), hWindow);
    EXPECT_EQ(GetActiveWindow(), hWindow);

    g_stLog.clear();
    // Losing the host's focus deactivates the window first and then takes its keyboard focus, with
    // one message for each step.
    w32::fn_vHostFocus(false);
    EXPECT_EQ(g_stLog.sequence({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(LOWORD(g_stLog.of(WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    EXPECT_EQ(GetFocus(), nullptr);

    g_stLog.clear();
    w32::fn_vHostFocus(true);
    EXPECT_EQ(g_stLog.sequence({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetFocus(), hWindow);

    // A minimise request gives the focus up; coming back restores the window.
    g_stLog.clear();
    // The recording procedure passes the command on to the default handling, which does the
    // minimising.
    SendMessageA(hWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hWindow));
    EXPECT_EQ(g_stLog.of(WM_KILLFOCUS).size(), 1u);
    w32::fn_vHostFocus(true);
    EXPECT_FALSE(IsIconic(hWindow));
    EXPECT_EQ(GetFocus(), hWindow);
}

TEST_F(UserTest, FocusMessagesForAnotherThreadsWindowWaitForItsPump)
{
    Watchdog stWatchdog;
    std::promise<HWND> stReady;
    std::promise<void> stGo;
    std::thread worker([&] {
        // The window is shown on the worker, so the focus belongs to a thread that is not pumping
        // until stGo is set.
        HWND h = fn_hMakeWindow();
        stReady.set_value(h);
        stGo.get_future().wait();
        MSG stMsg;
        while (GetMessageA(&stMsg, nullptr, 0, 0) > 0) DispatchMessageA(&stMsg);
    });
    HWND hWorker = stReady.get_future().get();
    g_stLog.clear();
    w32::fn_vHostFocus(false);   // must not block on the busy worker
    // Checked before the worker is let go: its window procedure must not run on this thread.
    EXPECT_TRUE(g_stLog.of(WM_KILLFOCUS).empty());
    stGo.set_value();
    PostMessageA(hWorker, WM_CLOSE, 0, 0);
    worker.join();
    // The focus messages were queued first, so they arrive ahead of the close that was posted
    // later.
    EXPECT_EQ(g_stLog.sequence({WM_ACTIVATE, WM_KILLFOCUS, WM_CLOSE}),
              (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_CLOSE}));
}

// A hardware scan code, its extended flag and the virtual key expected for the pair.
struct KeyCase {
    uint8_t ucScan;
    bool bExtended;
    UINT ulVk;
};
// The flag can decide the key: 0x45 is Pause without it and Num Lock with it, while 0x48 gives
// VK_UP both ways.
constexpr KeyCase c_a_stKeyCases[] = {
    {0x48, true, VK_UP},       {0x48, false, VK_UP},     {0x45, false, VK_PAUSE}, {0x45, true, VK_NUMLOCK},
    {0x1D, true, VK_CONTROL},  {0x1C, false, VK_RETURN}, {0x39, false, VK_SPACE}, {0x57, false, VK_F11},
    {0x1E, false, 'A'},        {0x0B, false, '0'},       {0x01, false, VK_ESCAPE}, {0x49, true, VK_PRIOR},
};

TEST_F(UserTest, KeyMessagesCarryScanCodeAndExtendedFlag)
{
    HWND hWindow = fn_hMakeWindow();
    MSG stMsg;
    // Creating and showing the window may have queued messages; they must not be taken for key
    // messages.
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {}
    for (auto& c : c_a_stKeyCases) {
        SCOPED_TRACE(testing::Message() << "scan " << int(c.ucScan) << (c.bExtended ? " extended" : ""));
        w32::fn_vHostKey(c.ucScan, c.bExtended, true);
        w32::fn_vHostKey(c.ucScan, c.bExtended, true);   // auto-repeat
        w32::fn_vHostKey(c.ucScan, c.bExtended, false);
        UINT a_ulExpected[] = {WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
            // For the extended 0x48 the bits checked below add up to 0x01480001 for the first
            // press, 0x41480001 for the repeat and 0xC1480001 for the release.
            auto ulParam = static_cast<DWORD>(stMsg.lParam);
            EXPECT_EQ(stMsg.hwnd, hWindow);
            EXPECT_EQ(stMsg.message, a_ulExpected[i]);
            EXPECT_EQ(stMsg.wParam, c.ulVk);
            EXPECT_EQ((ulParam >> 16) & 0xFF, c.ucScan);
            EXPECT_EQ((ulParam >> 24) & 1, c.bExtended ? 1u : 0u);
            EXPECT_EQ(ulParam & 0xFFFF, 1u);                      // repeat count
            EXPECT_EQ((ulParam >> 30) & 1, i == 0 ? 0u : 1u);     // was down before
            EXPECT_EQ((ulParam >> 31) & 1, i == 2 ? 1u : 0u);     // released
        }
    }
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserTest, KeysHeldForTheRunGoDownInEveryWindowThatTakesTheFocus)
{
    // The words are hexadecimal scan codes. 1d, 57 and C8 are taken; zz is not a number and 100
    // does not fit in a byte. The variable has to be set before the window takes the focus.
    setenv("DASHMOOR_HELD_KEYS", "1d zz 57 C8 100", 1);
    HWND hFirst = fn_hMakeWindow();
    ASSERT_EQ(GetFocus(), hFirst);
    // Already handled when the window was shown, after its WM_SETFOCUS; the
    // bad words are skipped.
    EXPECT_EQ(g_stLog.sequence({WM_SETFOCUS, WM_KEYDOWN}),
              (std::vector<UINT>{WM_SETFOCUS, WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN}));
    std::vector<WPARAM> a_ulKeys;
    for (const tdstLogged& st : g_stLog.of(WM_KEYDOWN))
        a_ulKeys.push_back(st.wParam);
    EXPECT_EQ(a_ulKeys, (std::vector<WPARAM>{VK_CONTROL, VK_F11, VK_UP}));
    uint8_t a_ucDown[256];
    w32::fn_vGetHostKeyboard(a_ucDown);
    // Extended keys sit at scan code + 0x80 in this table, so Up, extended 0x48, is found at 0xC8.
    EXPECT_TRUE(a_ucDown[0x1D] && a_ucDown[0x57] && a_ucDown[0xC8]);
    MSG stMsg;
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "sent, never queued";

    // The next window to take the focus gets them again, as repeats.
    g_stLog.clear();
    HWND hSecond = fn_hMakeWindow();
    unsetenv("DASHMOOR_HELD_KEYS");
    ASSERT_EQ(GetFocus(), hSecond);
    const std::vector<tdstLogged> a_stAgain = g_stLog.of(WM_KEYDOWN);
    ASSERT_EQ(a_stAgain.size(), 3u);
    for (const tdstLogged& st : a_stAgain) {
        EXPECT_EQ(st.hwnd, hSecond);
        EXPECT_EQ((static_cast<DWORD>(st.lParam) >> 30) & 1, 1u); // was down before
    }
}

// A program that clears its own key table while the keys stay held gets them
// back from the auto-repeat: after the typematic delay, then once a period
// however late its thread asks; a thread waiting for input wakes for them.
TEST_F(UserTest, KeysHeldForTheRunRepeatIntoTheFocusWindow)
{
    Watchdog stWatchdog;
    // Repeats are tested on a clock that moves only when told to, so the exact millisecond limits
    // below do not depend on the machine's speed.
    w32::fn_vUseManualClock(1000);
    setenv("DASHMOOR_HELD_KEYS", "1d 57", 1);
    HWND hWindow = fn_hMakeWindow();
    // The window has the keys by now; the repeats checked below go on without the variable.
    unsetenv("DASHMOOR_HELD_KEYS");
    ASSERT_EQ(GetFocus(), hWindow);
    MSG stMsg{};
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {}
    auto fn_a_ulQueuedKeys = [] {
        std::vector<WPARAM> a_ulKeys;
        MSG stMsg;
        while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_KEYDOWN));
            EXPECT_EQ((static_cast<DWORD>(stMsg.lParam) >> 30) & 1, 1u); // a repeat: was down before
            a_ulKeys.push_back(stMsg.wParam);
        }
        return a_ulKeys;
    };
    const std::vector<WPARAM> a_ulBoth{VK_CONTROL, VK_F11};
    struct tdstStep {
        uint64_t ullAdvanceMs;
        size_t ulRepeats;
    };
    // Delay 500 ms, period 33 ms; a thread 1 s late gets one round.
    for (const tdstStep& st : {tdstStep{499, 0}, {1, 1}, {32, 0}, {1, 1}, {1000, 1}, {0, 0}, {33, 1}}) {
        // Times since the keys went down: 499 ms gives nothing, 500 the first round, 532 nothing,
        // 533 the second. The jump to 1533 gives one round and not thirty, asking again at once
        // gives none, and 1566 gives the next.
        SCOPED_TRACE(st.ullAdvanceMs);
        w32::fn_vAdvanceManualClock(st.ullAdvanceMs);
        std::vector<WPARAM> a_ulExpected;
        for (size_t i = 0; i < st.ulRepeats; ++i)
            a_ulExpected.insert(a_ulExpected.end(), a_ulBoth.begin(), a_ulBoth.end());
        EXPECT_EQ(fn_a_ulQueuedKeys(), a_ulExpected);
    }

    // Blocked in GetMessage or in a wait on input, the thread wakes for the
    // next repeat.
    auto fn_vAdvanceOnceAsleep = [] {
        return std::async(std::launch::async, [] {
            // The clock must not move before the main thread sleeps, or the repeat would already
            // be due and no wake-up would be tested.
            ASSERT_TRUE(w32::fn_bWaitForTimedWaiters(1, 5000));
            w32::fn_vAdvanceManualClock(33);
        });
    };
    auto stAdvance = fn_vAdvanceOnceAsleep();
    ASSERT_EQ(GetMessageA(&stMsg, nullptr, 0, 0), TRUE);
    stAdvance.get();
    EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(stMsg.wParam, static_cast<WPARAM>(VK_CONTROL));
    // One round queues both keys: GetMessageA took Control, so F11 is left.
    EXPECT_EQ(fn_a_ulQueuedKeys(), std::vector<WPARAM>{VK_F11});
    stAdvance = fn_vAdvanceOnceAsleep();
    // With no handles to wait for, WAIT_OBJECT_0 + 0 means that input has arrived. The wait
    // removes nothing, so both keys are still there for the check below.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_KEY), static_cast<DWORD>(WAIT_OBJECT_0));
    stAdvance.get();
    EXPECT_EQ(fn_a_ulQueuedKeys(), a_ulBoth);
    // The clock is shared by the whole process, so later tests need the real one back.
    w32::fn_vUseRealClock();
}

TEST_F(UserTest, AltMakesSystemKeysAndTranslateMakesCharacters)
{
    fn_hMakeWindow();
    MSG stMsg;
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {}
    w32::fn_vHostKey(0x38, false, true);    // Alt
    w32::fn_vHostKey(0x0F, false, true);    // Tab
    w32::fn_vHostKey(0x0F, false, false);
    w32::fn_vHostKey(0x38, false, false);
    // Alt's own release still counts as a system key, because Tab was pressed in between.
    UINT a_ulExpected[] = {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSKEYUP};
    UINT a_ulVk[] = {VK_MENU, VK_TAB, VK_TAB, VK_MENU};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(stMsg.message, a_ulExpected[i]);
        EXPECT_EQ(stMsg.wParam, a_ulVk[i]);
        EXPECT_EQ((static_cast<DWORD>(stMsg.lParam) >> 29) & 1, 1u);   // Alt context
    }

    // Each key-down read and translated at once: the character comes next,
    // in the case the shift state gives.
    auto fn_a_stDrain = [] {
        // Translates each message before fetching the next, so the character is found right behind
        // its key-down, ahead of keys that were already waiting.
        std::vector<std::pair<UINT, WPARAM>> a_st;
        MSG stMsg;
        while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {
            a_st.push_back({stMsg.message, stMsg.wParam});
            TranslateMessage(&stMsg);
        }
        return a_st;
    };
    using Seen = std::vector<std::pair<UINT, WPARAM>>;
    w32::fn_vHostKey(0x2A, false, true);    // Shift
    w32::fn_vHostKey(0x1E, false, true);    // A
    EXPECT_EQ(fn_a_stDrain(), (Seen{{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}}));
    w32::fn_vHostKey(0x2A, false, false);
    // A was never released, so this is a repeat. With Shift up by now, the same key gives a small
    // letter.
    w32::fn_vHostKey(0x1E, false, true);
    w32::fn_vHostKey(0x1C, false, true);    // Enter
    EXPECT_EQ(fn_a_stDrain(), (Seen{{WM_KEYUP, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},
                                    {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'}}));
}

TEST_F(UserTest, KeyNamesFitTheGamesBufferAndFollowTheLayout)
{
    struct Case {
        w32::eKeyboardLayout eLayout;
        uint8_t ucScan;
        bool bExtended;
        const char* szName;
    };
    const Case a_stCases[] = {
        {w32::eKeyboardLayout::Qwerty, 0x10, false, "Q"},   {w32::eKeyboardLayout::Qwerty, 0x15, false, "Y"},
        {w32::eKeyboardLayout::Azerty, 0x10, false, "A"},   {w32::eKeyboardLayout::Qwertz, 0x15, false, "Z"},
        {w32::eKeyboardLayout::Qwerty, 0x48, true, "Up"},   {w32::eKeyboardLayout::Qwerty, 0x48, false, "Num "},
        {w32::eKeyboardLayout::Qwerty, 0x0E, false, "Back"}, {w32::eKeyboardLayout::Qwerty, 0x7F, false, ""},
    };
    for (auto& c : a_stCases) {
        w32::fn_vSetKeyboardLayout(c.eLayout);
        // Room for four characters and the null, so a longer name is cut, as with "Back". The x's
        // show whether the call wrote at all: an unknown scan code must leave an empty string.
        char szName[5] = "xxxx";
        // The same layout as a key message's lParam: scan code from bit 16, extended flag in bit
        // 24. The extended 0x48 gives 0x01480001.
        LONG lParam = (static_cast<LONG>(c.ucScan) << 16) | (c.bExtended ? 1 << 24 : 0) | 1;
        int iLen = GetKeyNameTextA(lParam, szName, sizeof szName);
        EXPECT_STREQ(szName, c.szName);
        EXPECT_EQ(iLen, static_cast<int>(strlen(c.szName)));
    }
}

TEST_F(UserTest, MouseMessagesUseClientCoordinatesAndTheCursorStaysClipped)
{
    HWND hWindow = fn_hMakeWindow(100, 50, 200, 100);
    MSG stMsg;
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {}
    // The window's corner is at (100, 50), so the screen point (130, 70) is (30, 20) in client
    // coordinates.
    w32::fn_vHostMouseMove(130, 70);
    w32::fn_vHostMouseButton(w32::eMouseButton::Left, true);
    // The top bit of the 16-bit result means the key is down, which makes the value negative.
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    w32::fn_vHostMouseButton(w32::eMouseButton::Left, false);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    UINT a_ulExpected[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    for (UINT ulExpected : a_ulExpected) {
        ASSERT_TRUE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(stMsg.hwnd, hWindow);
        EXPECT_EQ(stMsg.message, ulExpected);
        EXPECT_EQ(GET_X_LPARAM(stMsg.lParam), 30);
        EXPECT_EQ(GET_Y_LPARAM(stMsg.lParam), 20);
    }
    POINT stPoint;
    ASSERT_TRUE(GetCursorPos(&stPoint));
    ASSERT_TRUE(ScreenToClient(hWindow, &stPoint));
    EXPECT_EQ(stPoint.x, 30);
    EXPECT_EQ(stPoint.y, 20);
    ASSERT_TRUE(ClientToScreen(hWindow, &stPoint));
    EXPECT_EQ(stPoint.x, 130);

    RECT stClip{10, 10, 20, 20};
    ClipCursor(&stClip);
    w32::fn_vHostMouseMove(500, 5);
    GetCursorPos(&stPoint);
    // x is pulled back from 500 to 19, the last column inside the clip, and y is raised from 5 to
    // the top edge at 10.
    EXPECT_EQ(stPoint.x, 19);   // right and bottom are outside
    EXPECT_EQ(stPoint.y, 10);
    ClipCursor(nullptr);
    SetCursorPos(639, 479);
    GetCursorPos(&stPoint);
    EXPECT_EQ(stPoint.x, 639);

    // The count starts at 0 and each call answers the new value, so hiding twice needs two shows.
    // It is left at -1 here, and the fixture's shutdown resets it.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
}

TEST_F(UserTest, GeometryAndTheDefaultHandlingOfTextAndSystemCommands)
{
    HWND hWindow = fn_hMakeWindow(0, 0, 1, 1, WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX);
    g_stLog.clear();
    // SWP_NOMOVE makes the call ignore the position, so one WM_SIZE and no WM_MOVE is expected.
    ASSERT_TRUE(SetWindowPos(hWindow, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER));
    RECT stRect;
    GetClientRect(hWindow, &stRect);
    EXPECT_EQ(stRect.right, 640);
    EXPECT_EQ(stRect.bottom, 480);
    EXPECT_EQ(g_stLog.of(WM_SIZE).size(), 1u);
    EXPECT_TRUE(g_stLog.of(WM_MOVE).empty());
    ASSERT_TRUE(SetWindowPos(hWindow, nullptr, 16, 8, 320, 480, SWP_NOZORDER | SWP_NOACTIVATE));
    GetWindowRect(hWindow, &stRect);
    EXPECT_EQ(stRect.left, 16);
    // Left 16 plus width 320.
    EXPECT_EQ(stRect.right, 336);
    auto a_stMoves = g_stLog.of(WM_MOVE);
    ASSERT_EQ(a_stMoves.size(), 1u);
    EXPECT_EQ(LOWORD(a_stMoves[0].lParam), 16);

    GetWindowRect(GetDesktopWindow(), &stRect);
    EXPECT_EQ(stRect.right, GetSystemMetrics(SM_CXSCREEN));

    RECT stAdjusted{0, 0, 640, 480};
    AdjustWindowRectEx(&stAdjusted, WS_POPUP, FALSE, 0);
    EXPECT_EQ(stAdjusted.right, 640);   // no frame: the client is the window

    ASSERT_TRUE(SetWindowTextA(hWindow, "Dashmoor"));
    char szText[16];
    // The limit of 5 includes the terminating null, so four characters are copied and counted.
    EXPECT_EQ(GetWindowTextA(hWindow, szText, 5), 4);
    EXPECT_STREQ(szText, "Dash");

    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    // 12 is no standard cursor, so the load fails with null and no default takes its place.
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(12)), nullptr);
    EXPECT_NE(LoadIconA(reinterpret_cast<HINSTANCE>(0x400000), "ICO_AQ7_0"), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_NE(CreatePopupMenu(), nullptr);
}

// An invalidated window gets one WM_PAINT however often it is invalidated
// before it looks; the desktop (a null window) is every visible top-level
// window, hidden ones and children left out.
TEST_F(UserTest, InvalidatedWindowsAreDueOnePaint)
{
    HWND hShown = fn_hMakeWindow();
    HWND hOther = fn_hMakeWindow(10, 10, 100, 100);
    HWND hHidden = fn_hMakeWindow(0, 0, 100, 100, WS_POPUP);
    // Takes only paint messages off the queue and returns their windows sorted, so the checks do
    // not depend on the order in which windows are served.
    auto Paints = [] {
        std::vector<HWND> a;
        MSG stMsg;
        while (PeekMessageA(&stMsg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) a.push_back(stMsg.hwnd);
        std::sort(a.begin(), a.end());
        return a;
    };
    // Clears the paints that are due from creating and showing the windows.
    Paints();
    EXPECT_TRUE(InvalidateRect(hShown, nullptr, FALSE));
    EXPECT_TRUE(InvalidateRect(hShown, nullptr, TRUE));
    EXPECT_EQ(Paints(), std::vector<HWND>{hShown});

    EXPECT_TRUE(InvalidateRect(nullptr, nullptr, FALSE));
    std::vector<HWND> a_hExpected{hShown, hOther};
    std::sort(a_hExpected.begin(), a_hExpected.end());
    EXPECT_EQ(Paints(), a_hExpected);
    (void)hHidden;

    EXPECT_FALSE(InvalidateRect(reinterpret_cast<HWND>(0x7777), nullptr, FALSE));
    EXPECT_TRUE(Paints().empty());
}

TEST_F(UserTest, HeadlessBackendKeepsTheLastFrameOfEachWindow)
{
    HWND hWindow = fn_hMakeWindow();
    // Each row has two pixels and one padding value. The padding must not turn up in the stored
    // frame.
    const uint16_t a_uwPixels[2 * 3] = {1, 2, 0xAAAA, 3, 4, 0xBBBB};   // pitch wider than the rows
    w32::fn_vPresentFrame(hWindow, a_uwPixels, 2, 2, 6, w32::ePixelFormat::Rgb565);
    w32::tdstFrame stFrame;
    ASSERT_TRUE(w32::fn_bGetLastFrame(stFrame, hWindow));
    EXPECT_EQ(stFrame.iWidth, 2);
    EXPECT_EQ(stFrame.iHeight, 2);
    // The frame is kept without padding: 2 * 2 pixels of 2 bytes each.
    ASSERT_EQ(stFrame.a_ucPixels.size(), 8u);
    // Each 16-bit pixel is stored low byte first, so 1 becomes the bytes 1, 0.
    const uint8_t a_ucExpected[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    EXPECT_TRUE(std::equal(stFrame.a_ucPixels.begin(), stFrame.a_ucPixels.end(), a_ucExpected));
    EXPECT_FALSE(w32::fn_bGetLastFrame(stFrame, reinterpret_cast<HWND>(0x999)));
    w32::fn_vPresentFrame(hWindow, a_uwPixels, 4, 2, 6, w32::ePixelFormat::Rgb565);   // pitch too short: refused
    ASSERT_TRUE(w32::fn_bGetLastFrame(stFrame));
    // Four pixels need 8 bytes a row and the pitch gives only 6, so the earlier frame of width 2
    // must still be the last one.
    EXPECT_EQ(stFrame.iWidth, 2);
}

} // namespace
