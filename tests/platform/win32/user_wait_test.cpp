// Message queues in waits: MsgWaitForMultipleObjects telling a signalled
// handle from waiting input, timers on the layer's clock, and threads
// blocked in message calls being suspended and terminated.
#include "kernel_helpers.h"
#include "user_helpers.h"

#include <future>
#include <string>

namespace {

class UserWaitTest : public UserTest {
protected:
    void TearDown() override
    {
        w32::fn_vUseRealClock();
        UserTest::TearDown();
    }
};

TEST_F(UserWaitTest, MsgWaitTellsASignalledHandleFromWaitingInput)
{
    Watchdog stWatchdog;
    HWND hWindow = fn_hMakeWindow();
    MSG stMsg;
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {}
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(hEvent, nullptr);

    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(hEvent);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    // The auto-reset event was taken by the wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));

    PostMessageA(hWindow, WM_APP, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    // Only what the mask asks for counts.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, 0, QS_KEY), static_cast<DWORD>(WAIT_TIMEOUT));
    w32::fn_vHostKey(0x1E, false, true);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, 0, QS_KEY), WAIT_OBJECT_0 + 1);
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {}
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));

    // From other threads while we are blocked: first the handle, then a send
    // that our own loop serves.
    std::thread([&] { SetEvent(hEvent); }).join();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    auto stAnswer = std::async(std::launch::async, [&] { return SendMessageA(hWindow, WM_GETTEXTLENGTH, 0, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));   // serves the send; nothing posted
    EXPECT_EQ(stAnswer.get(), 4);   // "Test"

    HANDLE hBad = reinterpret_cast<HANDLE>(0x7777);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &hBad, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    CloseHandle(hEvent);
}

TEST_F(UserWaitTest, TimersFollowTheLayersClockAndCoalesce)
{
    w32::fn_vUseManualClock(1000);
    MSG stMsg;
    UINT_PTR ulId = SetTimer(nullptr, 0, 25, nullptr);
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    w32::fn_vAdvanceManualClock(24);
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    w32::fn_vAdvanceManualClock(1);
    ASSERT_TRUE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_NOREMOVE));   // looking does not use it up
    ASSERT_TRUE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(stMsg.wParam, ulId);
    EXPECT_EQ(stMsg.time, 1025u);
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    w32::fn_vAdvanceManualClock(100);   // four periods late: still one message
    EXPECT_TRUE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(KillTimer(nullptr, ulId));
}

TEST_F(UserWaitTest, BlockedMessageCallsWakeWhenTheClockReachesATimer)
{
    Watchdog stWatchdog;
    w32::fn_vUseManualClock(0);
    std::promise<HWND> stReady;
    std::promise<void> stFirst;
    std::thread worker([&] {
        HWND h = fn_hMakeWindow(0, 0, 10, 10, WS_POPUP, DefWindowProcA);
        SetTimer(h, 66, 25, nullptr);
        stReady.set_value(h);
        MSG stMsg;
        EXPECT_TRUE(GetMessageA(&stMsg, nullptr, 0, 0));
        EXPECT_EQ(stMsg.message, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(stMsg.wParam, 66u);
        stFirst.set_value();
        // The same through the wait the game's video loop uses.
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    });
    stReady.get_future().get();
    ASSERT_TRUE(w32::fn_bWaitForTimedWaiters(1, 20000));
    w32::fn_vAdvanceManualClock(25);
    stFirst.get_future().get();
    ASSERT_TRUE(w32::fn_bWaitForTimedWaiters(1, 20000));
    w32::fn_vAdvanceManualClock(25);
    worker.join();
}

DWORD WINAPI fn_ulPumpThread(LPVOID p_vWindow)
{
    static_cast<std::atomic<HWND>*>(p_vWindow)->store(fn_hMakeWindow(0, 0, 10, 10, WS_POPUP));
    MSG stMsg;
    while (GetMessageA(&stMsg, nullptr, 0, 0) > 0) DispatchMessageA(&stMsg);
    return 3;
}

TEST_F(UserWaitTest, AThreadWaitingForMessagesCanBeSuspendedAndTerminated)
{
    Watchdog stWatchdog;
    std::atomic<HWND> hWindow{nullptr};
    HANDLE hThread = CreateThread(nullptr, 0, fn_ulPumpThread, &hWindow, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    while (!hWindow.load()) Sleep(1);
    ASSERT_NE(SuspendThread(hThread), static_cast<DWORD>(-1));   // it is parked in GetMessage
    g_stLog.clear();
    PostMessageA(hWindow, WM_APP, 0, 0);
    EXPECT_TRUE(g_stLog.of(WM_APP).empty());
    ResumeThread(hThread);
    // Two sends: by the time the second is answered the post has been handled.
    EXPECT_EQ(SendMessageA(hWindow, WM_GETTEXTLENGTH, 0, 0), 4);
    EXPECT_EQ(SendMessageA(hWindow, WM_GETTEXTLENGTH, 0, 0), 4);
    EXPECT_EQ(g_stLog.of(WM_APP).size(), 1u);

    ASSERT_TRUE(TerminateThread(hThread, 9));
    EXPECT_EQ(WaitForSingleObject(hThread, 20000), WAIT_OBJECT_0);
    DWORD ulCode = 0;
    GetExitCodeThread(hThread, &ulCode);
    EXPECT_EQ(ulCode, 9u);
    // Its windows go as the thread's last act (its thread-local clean-up
    // runs just after the handle is signalled).
    while (IsWindow(hWindow)) Sleep(1);
    CloseHandle(hThread);
}

// What the window thread of the hand-over tests has handled so far.
struct tdstHandled {
    std::atomic<bool> a_bDown[256] = {};
    std::mutex mutex;
    std::string szTyped;
    std::atomic<HANDLE> hGame{nullptr};   // suspended and resumed at each F12
    HANDLE hBusy = nullptr;               // WM_APP waits for it
    std::mutex mutexBusy;                 // WM_APP + 1 takes it
};
tdstHandled* g_p_stHandled = nullptr;

LRESULT CALLBACK fn_lHandlingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    tdstHandled& st = *g_p_stHandled;
    const uint8_t ucScan = static_cast<uint8_t>((static_cast<uint32_t>(l) >> 16) & 0xFF);
    if (m == WM_KEYDOWN || m == WM_KEYUP) st.a_bDown[ucScan] = m == WM_KEYDOWN;
    // The game's window thread pauses the game thread on some keys.
    if (m == WM_KEYDOWN && ucScan == 0x58) {
        SuspendThread(st.hGame);
        ResumeThread(st.hGame);
    }
    if (m == WM_CHAR) {
        std::lock_guard lock(st.mutex);
        st.szTyped += static_cast<char>(w);
    }
    if (m == WM_APP) WaitForSingleObject(st.hBusy, INFINITE);
    if (m == WM_APP + 1) std::lock_guard lock(st.mutexBusy);
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(h, m, w, l);
}

// A game's window thread: its window has the focus; it handles its messages
// until the window goes.
HANDLE fn_hStartWindowThread(std::atomic<HWND>& hWindow)
{
    return kernel_helpers::fn_hStartThread([&hWindow] {
        HWND h = fn_hMakeWindow(0, 0, 640, 480, WS_POPUP | WS_VISIBLE, fn_lHandlingProc);
        SetFocus(h);
        hWindow = h;
        MSG stMsg;
        while (GetMessageA(&stMsg, nullptr, 0, 0) > 0) {
            TranslateMessage(&stMsg);
            DispatchMessageA(&stMsg);
        }
        return DWORD(0);
    });
}

TEST_F(UserWaitTest, KeysHandedOverAreHandledByTheWindowThreadBeforeTheCallerGoesOn)
{
    Watchdog stWatchdog(60);
    tdstHandled stHandled;
    g_p_stHandled = &stHandled;
    w32::fn_vUseSteppedClock(1000, 10'000'000);
    std::atomic<HWND> hWindow{nullptr};
    HANDLE hWindowThread = fn_hStartWindowThread(hWindow);
    // A thread asleep on the clock: it would have the clock moved on while
    // the game waits for the window thread, were the clock let go.
    std::atomic<bool> bStop{false};
    HANDLE hSleeper = kernel_helpers::fn_hStartThread([&] {
        while (!bStop) Sleep(3);
        return DWORD(0);
    });
    while (!hWindow.load()) Sleep(1);

    struct Frame {
        std::vector<w32::tdstHostKeyStroke> a_stKeys;
        bool bADown;
        const char* szTypedNow;
    };
    const Frame a_stFrames[] = {
        {{{0x1E, true}}, true, "a"},
        {{{0x1E, false}}, false, ""},
        {{{0x2A, true}, {0x1E, true}}, true, "A"},          // Shift, then A
        {{{0x1E, false}, {0x2A, false}}, false, ""},
        {{{0x58, true}}, false, ""},                        // F12: the game thread paused and resumed
        {{{0x58, false}, {0x1E, true}, {0x1E, false}}, false, "a"},
    };
    std::atomic<int> iFailures{0};
    HANDLE hGame = kernel_helpers::fn_hStartThread(
        [&] {
            std::string szTyped;
            for (int iRound = 0; iRound < 30; ++iRound)
                for (const Frame& stFrame : a_stFrames) {
                    const DWORD ulBefore = timeGetTime();
                    const bool bHandled = w32::fn_bHostKeysHandled(stFrame.a_stKeys);
                    szTyped += stFrame.szTypedNow;
                    std::string szSeen;
                    {
                        std::lock_guard lock(stHandled.mutex);
                        szSeen = stHandled.szTyped;
                    }
                    const bool bOk = bHandled && timeGetTime() == ulBefore && stHandled.a_bDown[0x1E] == stFrame.bADown &&
                                     stHandled.a_bDown[0x58] == (stFrame.a_stKeys[0].ucCode == 0x58 && stFrame.a_stKeys[0].bDown) &&
                                     szSeen == szTyped;
                    if (!bOk && iFailures++ == 0)
                        ADD_FAILURE() << "round " << iRound << ", keys " << int(stFrame.a_stKeys[0].ucCode) << ": handled "
                                      << bHandled << ", clock " << ulBefore << " -> " << timeGetTime() << ", typed \""
                                      << szSeen << "\" for \"" << szTyped << "\"";
                    w32::fn_vStepClockForFrame();
                }
            return DWORD(0);
        },
        CREATE_SUSPENDED);
    stHandled.hGame = hGame;
    ResumeThread(hGame);
    // Joined without a time-out: on the stepped clock one would come at once.
    auto fn_vJoin = [](HANDLE h) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    };
    fn_vJoin(hGame);
    EXPECT_EQ(iFailures.load(), 0);

    bStop = true;
    fn_vJoin(hSleeper);
    PostMessageA(hWindow, WM_CLOSE, 0, 0);
    fn_vJoin(hWindowThread);
    g_p_stHandled = nullptr;
}

TEST_F(UserWaitTest, KeysHandedOverToAWindowThreadBusyElsewhereAreLeftInItsQueue)
{
    Watchdog stWatchdog;
    tdstHandled stHandled;
    stHandled.hBusy = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_p_stHandled = &stHandled;
    std::atomic<HWND> hWindow{nullptr};
    HANDLE hWindowThread = fn_hStartWindowThread(hWindow);
    while (!hWindow.load()) Sleep(1);

    // The window thread waits for us, on a layer object or on a lock the
    // layer does not see: the caller is told, not held.
    struct Case {
        const char* szHow;
        UINT ulMsg;
    };
    for (const Case& c : {Case{"an event", WM_APP}, Case{"a lock", WM_APP + 1}}) {
        std::unique_lock lockBusy(stHandled.mutexBusy);
        PostMessageA(hWindow, c.ulMsg, 0, 0);
        const auto stStart = std::chrono::steady_clock::now();
        EXPECT_FALSE(w32::fn_bHostKeysHandled({{0x1E, true}})) << c.szHow;
        EXPECT_LT(std::chrono::steady_clock::now() - stStart, std::chrono::seconds(5)) << c.szHow;
        EXPECT_FALSE(stHandled.a_bDown[0x1E]) << c.szHow;
        SetEvent(stHandled.hBusy);
        lockBusy.unlock();
        while (!stHandled.a_bDown[0x1E]) Sleep(1);
        // Back at its messages, it takes the next keys before we go on.
        EXPECT_TRUE(w32::fn_bHostKeysHandled({{0x1E, false}})) << c.szHow;
        EXPECT_FALSE(stHandled.a_bDown[0x1E]) << c.szHow;
    }

    PostMessageA(hWindow, WM_CLOSE, 0, 0);
    kernel_helpers::fn_ulJoin(hWindowThread);
    CloseHandle(stHandled.hBusy);
    g_p_stHandled = nullptr;
}

} // namespace
