// Message queues in waits: MsgWaitForMultipleObjects telling a signalled
// handle from waiting input, timers on the layer's clock, and threads
// blocked in message calls being suspended and terminated.
#include "user_helpers.h"

#include <future>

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

} // namespace
