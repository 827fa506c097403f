// tests/core/winproc_test.cpp — the main window's procedure fed with
// synthetic messages: key state and codes, rings, clicks, focus, system
// commands, the pause of the game thread and the game thread's requests.
#include "game_fixture.h"
#include "fatal.h"
#include "datapath.h"
#include "dictionary.h"
#include "dictionary_writer.h"
#include "tempdir.h"
#include "startup.h"
#include "videos.h"
#include "winproc.h"
#include "host_backend.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Drives the main window's procedure with synthetic messages and checks what it leaves in the
// shared key table, the key and mouse rings, the focus flag and the recorded menu calls. Some
// tests hand messages straight to the procedure through the fixture. Others press keys on the
// host, pump the window's queue, then run the game's two steps in order: fn_vStepKeyStates for the
// key table, fn_vDispatchKeyEvents for the menus. The state is global, so tests put clocks, hooks
// and handles back before they end.
LPARAM fn_lKeyParam(uint32_t ulScan, bool bExtended = false)
{
    // Lays the value out as Windows does for key messages: repeat count 1 in the low word, scan
    // code from bit 16, extended flag in bit 24. Scan 0x48 extended gives 0x01480001.
    return static_cast<LPARAM>((ulScan << 16) | (bExtended ? 1u << 24 : 0) | 1);
}

// The window belongs to a class whose procedure is DefWindowProcA, so messages the system delivers
// by itself, such as those of DestroyWindow, do not run the game's procedure. A test reaches that
// one through fn_lSend.
class WindowProcTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        WNDCLASSA stClass = {};
        stClass.lpfnWndProc = DefWindowProcA;
        stClass.lpszClassName = "Dashmoor test window";
        // The result is not checked: if the class is still registered from an earlier test this
        // call fails, and the window is created from the existing class.
        RegisterClassA(&stClass);
        m_hWnd = CreateWindowExA(0, stClass.lpszClassName, "test", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        g_hMainWindow = m_hWnd;
        // Created with its one count available, so the first wait on it passes at once.
        g_hSemAffichage = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, with the base fixture last. The globals are cleared so that
        // they do not keep closed handles.
        CloseHandle(g_hSemAffichage);
        g_hSemAffichage = nullptr;
        g_hMainWindow = nullptr;
        DestroyWindow(m_hWnd);
        DM_ShutdownUser();
        GameCoreTest::TearDown();
    }
    // Calls the procedure directly on the caller's thread, past the queue: the message has had its
    // effect on return, and its result can be checked.
    LRESULT fn_lSend(UINT ulMessage, WPARAM wParam, LPARAM lParam)
    {
        return fn_lMainWindowProc(m_hWnd, ulMessage, wParam, lParam);
    }
    HWND m_hWnd = nullptr;
};

} // namespace

TEST_F(WindowProcTest, KeysSetTheirScanCodeAndTheirSecondEntry)
{
    // The extended keys here expect their scan code with 0x80 added as ulCode, so Up's 0x48
    // becomes 0xC8; the others expect the plain scan code, except Pause, whose 0x45 becomes 0xA0.
    struct Case {
        WPARAM wVirtualKey;
        uint32_t ulScan;
        bool bExtended;
        uint8_t ucSecondEntry; // 0: none
        uint32_t ulCode;
    };
    const Case k_a_stCases[] = {
        {VK_UP, 0x48, true, 0xC8, 0xC8},
        {VK_PRIOR, 0x49, true, 0xC9, 0xC9},
        {VK_F11, 0x57, false, 0x57, 0x57},
        {VK_F1, 0x3B, false, 0x3B, 0x3B},
        {VK_HOME, 0x47, true, 0, 0xC7},
        {'A', 0x1E, false, 0, 0x1E},
        {VK_PAUSE, 0x45, false, 0, 0xA0},
        {VK_NUMLOCK, 0x45, true, 0, 0xC5},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.wVirtualKey);
        // Without this, a key left by the case before would be counted in the sum below.
        fn_vClearKeyStates();
        fn_lSend(WM_KEYDOWN, stCase.wVirtualKey, fn_lKeyParam(stCase.ulScan, stCase.bExtended));
        EXPECT_EQ(g_a_ucKeyState[stCase.ulScan], 1);
        EXPECT_EQ(g_ucLastKeyScanCode, stCase.ulScan);
        // Summing the whole table also catches entries set by mistake. Up expects 2 (0x48 and
        // 0xC8), Home 1, and F11 1 because its second entry is its own scan code.
        int lDown = 0;
        for (const auto& ucState : g_a_ucKeyState)
            lDown += ucState;
        EXPECT_EQ(lDown, stCase.ucSecondEntry && stCase.ucSecondEntry != stCase.ulScan ? 2 : 1);
        if (stCase.ucSecondEntry) {
            EXPECT_EQ(g_a_ucKeyState[stCase.ucSecondEntry], 1);
        }
        const tdstKeyEvent* p_stEvent = fn_p_stPopKeyEvent();
        ASSERT_NE(p_stEvent, nullptr);
        EXPECT_EQ(p_stEvent->ulKey, stCase.wVirtualKey);
        EXPECT_EQ(p_stEvent->ulCode, stCase.ulCode);
        // No WM_CHAR was sent, so the event carries no character.
        EXPECT_EQ(p_stEvent->ulCharacter, 0u);

        // A game step has seen it down: the release is the frames' at once.
        fn_vStepKeyStates();
        fn_lSend(WM_KEYUP, stCase.wVirtualKey, fn_lKeyParam(stCase.ulScan, stCase.bExtended));
        for (const auto& ucState : g_a_ucKeyState)
            EXPECT_EQ(ucState, 0);
        EXPECT_EQ(g_ucLastKeyScanCode, 0);
        EXPECT_EQ(fn_p_stPopKeyEvent(), nullptr) << "only Enter and Space report their release";
    }
}

// A key pressed and let go between two game steps is down for the next
// step, and up from the one after; held longer, it is up once let go.
TEST_F(WindowProcTest, ATapBetweenTwoStepsIsDownForTheNextStep)
{
    const LPARAM lF2 = fn_lKeyParam(0x3C);
    fn_lSend(WM_KEYDOWN, VK_F2, lF2);
    // Bits 30 and 31 mark the key as previously down and now being released, as Windows sets them
    // on a real WM_KEYUP.
    fn_lSend(WM_KEYUP, VK_F2, lF2 | (1u << 30) | (1u << 31));
    EXPECT_EQ(g_a_ucKeyState[0x3C], 1) << "let go before any step saw it";
    // Two views of one key: the table keeps the tap for the game step, while fn_bKeyHeldNow
    // already follows the real key.
    EXPECT_FALSE(fn_bKeyHeldNow(0x3C));
    fn_vStepKeyStates();
    EXPECT_EQ(g_a_ucKeyState[0x3C], 1) << "this step sees the tap";
    fn_vStepKeyStates();
    EXPECT_EQ(g_a_ucKeyState[0x3C], 0);

    // Pressed again before the late release: down, and up only once let go.
    fn_lSend(WM_KEYDOWN, VK_F2, lF2);
    fn_lSend(WM_KEYUP, VK_F2, lF2 | (1u << 30) | (1u << 31));
    // This press has to cancel the release still pending from the tap; otherwise the second of the
    // two steps below would clear the entry.
    fn_lSend(WM_KEYDOWN, VK_F2, lF2);
    fn_vStepKeyStates();
    fn_vStepKeyStates();
    EXPECT_EQ(g_a_ucKeyState[0x3C], 1);
    EXPECT_TRUE(fn_bKeyHeldNow(0x3C));
    fn_lSend(WM_KEYUP, VK_F2, lF2 | (1u << 30) | (1u << 31));
    EXPECT_EQ(g_a_ucKeyState[0x3C], 0);
}

namespace {

// One key held for ulHoldMs on the host, which auto-repeats it as a
// keyboard does (after 250 ms, every 33 ms), with a game step every
// ulFrameMs; how many times the menus were called for it.
struct tdstHold {
    const char* szWhat;
    uint8_t ucState;
    uint32_t ulScan;
    bool bExtended;
    // With 0 the key is let go at the instant it is pressed, before the first frame.
    uint32_t ulHoldMs;
    uint32_t ulFrameMs;
    size_t ulCalls;
};

} // namespace

// Keys go the game's way: the host, the window's queue, the character
// translation, the window procedure, then the game thread's steps.
TEST_F(WindowProcTest, MenuKeysActOncePerPressAndRepeatAtTheirOwnRateWhenHeld)
{
    // The menus' own repeat: the first 400 ms after the press, then every 80 ms.
    const tdstHold k_a_stHolds[] = {
        {"Down tapped between frames", GAME_STATE_MENU, 0x50, true, 0, 16, 1},
        {"Down 40 ms", GAME_STATE_MENU, 0x50, true, 40, 16, 1},
        {"Down 80 ms", GAME_STATE_MENU, 0x50, true, 80, 16, 1},
        {"Down 80 ms, a frame every 250 ms", GAME_STATE_MENU, 0x50, true, 80, 250, 1},
        {"Down 390 ms", GAME_STATE_MENU, 0x50, true, 390, 16, 1},
        {"Down 600 ms: again at 400, 480, 560", GAME_STATE_MENU, 0x50, true, 600, 16, 4},
        {"Left 600 ms", GAME_STATE_MENU, 0x4B, true, 600, 16, 4},
        {"keypad Up 600 ms", GAME_STATE_MENU, 0x48, false, 600, 16, 4},
        {"Down 1000 ms", GAME_STATE_MENU, 0x50, true, 1000, 16, 9},
        {"Down 700 ms, a frame every 250 ms: one repeat a frame", GAME_STATE_MENU, 0x50, true, 700, 250, 2},
        {"Enter 80 ms: its press and its release", GAME_STATE_MENU, 0x1C, false, 80, 16, 2},
        {"Enter 1000 ms", GAME_STATE_MENU, 0x1C, false, 1000, 16, 2},
        {"Escape 80 ms", GAME_STATE_MENU, 0x01, false, 80, 16, 1},
        {"Escape 1000 ms", GAME_STATE_MENU, 0x01, false, 1000, 16, 1},
        // In a box each press hands over its key, then its character.
        {"B tapped in a box", GAME_STATE_EDITBOX, 0x30, false, 0, 16, 2},
        {"B 100 ms in a box", GAME_STATE_EDITBOX, 0x30, false, 100, 16, 2},
        {"B 600 ms in a box", GAME_STATE_EDITBOX, 0x30, false, 600, 16, 5},
        {"Backspace 600 ms in a box", GAME_STATE_EDITBOX, 0x0E, false, 600, 16, 5},
        {"Escape 1000 ms in a box", GAME_STATE_EDITBOX, 0x01, false, 1000, 16, 2},
    };
    w32::fn_vUseManualClock(1000);
    SetFocus(m_hWnd);
    // Each message goes to the game's procedure by fn_lSend, since DispatchMessage would hand it
    // to the class's own. TranslateMessage posts the WM_CHAR to the same queue, so this loop picks
    // it up too.
    auto fn_vTakeMessages = [&] {
        MSG stMsg;
        while (PeekMessageA(&stMsg, m_hWnd, 0, 0, PM_REMOVE)) {
            TranslateMessage(&stMsg);
            fn_lSend(stMsg.message, stMsg.wParam, stMsg.lParam);
        }
    };
    for (const tdstHold& st : k_a_stHolds) {
        SCOPED_TRACE(st.szWhat);
        // The queue is drained first because that itself sets keys and adds events; the two calls
        // after it then wipe them.
        fn_vTakeMessages();
        fn_vClearKeyStates();
        fn_vFlushKeyEvents(true);
        g_ucGameState = st.ucState;
        // The first frame comes half a period after the press. With 250 ms frames they fall at
        // 125, 375, 625 and 875: a 700 ms hold acts at 125, and the repeats due at 400, 480 and
        // 560 make a single call at 625, so 2 in all.
        uint32_t ulTime = 0, ulNextFrame = st.ulFrameMs / 2, ulNextHostRepeat = 250;
        g_a_stMenuCalls.clear();
        w32::fn_vHostKey(uint8_t(st.ulScan), st.bExtended, true);
        bool bUp = false;
        // Runs a second past the release, so that a repeat coming after it would be counted.
        while (ulTime < st.ulHoldMs + 1000) {
            // Jumps to the nearest event: frame, host repeat or release. Once the key is up the
            // last two are set to the maximum and drop out.
            const uint32_t ulNext =
                std::min({ulNextFrame, bUp ? UINT32_MAX : ulNextHostRepeat, bUp ? UINT32_MAX : st.ulHoldMs});
            w32::fn_vAdvanceManualClock(ulNext - ulTime);
            ulTime = ulNext;
            if (!bUp && ulTime == st.ulHoldMs) {
                w32::fn_vHostKey(uint8_t(st.ulScan), st.bExtended, false);
                bUp = true;
            } else if (!bUp && ulTime == ulNextHostRepeat) {
                w32::fn_vHostKey(uint8_t(st.ulScan), st.bExtended, true);
                ulNextHostRepeat += 33;
            }
            // Tested after the key events, so a press or release falling on a frame's own time is
            // seen by that frame.
            if (ulTime == ulNextFrame) {
                fn_vTakeMessages();
                fn_vStepKeyStates();
                fn_vDispatchKeyEvents();
                ulNextFrame += st.ulFrameMs;
            }
        }
        EXPECT_EQ(g_a_stMenuCalls.size(), st.ulCalls);
        for (const tdstMenuCall& stCall : g_a_stMenuCalls)
            EXPECT_EQ(stCall.szEntry, st.ucState == GAME_STATE_MENU ? "Input" : "EditKey");
    }
    w32::fn_vUseRealClock();
}

// A host that takes its input in late (its thread busy showing a frame)
// hands the menus a short press's release late: the press still acts once,
// for the host had not taken in the time the repeat was due.
TEST_F(WindowProcTest, AReleaseTheHostTakesInLateAddsNoRepeat)
{
    w32::fn_vUseManualClock(1000);
    SetFocus(m_hWnd);
    g_ucGameState = GAME_STATE_MENU;
    auto fn_vFrame = [&] {
        MSG stMsg;
        while (PeekMessageA(&stMsg, m_hWnd, 0, 0, PM_REMOVE)) {
            TranslateMessage(&stMsg);
            fn_lSend(stMsg.message, stMsg.wParam, stMsg.lParam);
        }
        fn_vStepKeyStates();
        fn_vDispatchKeyEvents();
    };
    // Marks the host's input as taken in up to the press and no further, until the release.
    w32::fn_vHostInputTakenUpTo(w32::fn_ullClockNowNs());
    w32::fn_vHostKey(0x50, true, true);
    // 80 ms on the key is let go, but the host takes that in only 700 ms on.
    for (int i = 0; i < 44; ++i) {
        // 44 steps of 16 ms make 704 ms, well past the 400 ms at which a repeat would otherwise be
        // due.
        w32::fn_vAdvanceManualClock(16);
        fn_vFrame();
    }
    w32::fn_vHostKey(0x50, true, false);
    w32::fn_vHostInputTakenUpTo(w32::fn_ullClockNowNs());
    for (int i = 0; i < 10; ++i) {
        w32::fn_vAdvanceManualClock(16);
        fn_vFrame();
    }
    EXPECT_EQ(g_a_stMenuCalls.size(), 1u);

    // Held on with the host taking its input in: the repeats come.
    g_a_stMenuCalls.clear();
    w32::fn_vHostKey(0x50, true, true);
    // 38 steps of 16 ms make 608 ms: past the repeat at 560, short of the one at 640.
    for (int i = 0; i < 38; ++i) {
        w32::fn_vAdvanceManualClock(16);
        // Moved on before the frame runs, so that the frame finds the host's input up to date and
        // may repeat.
        w32::fn_vHostInputTakenUpTo(w32::fn_ullClockNowNs());
        fn_vFrame();
    }
    w32::fn_vHostKey(0x50, true, false);
    fn_vFrame();
    EXPECT_EQ(g_a_stMenuCalls.size(), 4u) << "the press, then at 400, 480 and 560 ms";
    // Lifts the limit, as no clock time lies beyond this value.
    w32::fn_vHostInputTakenUpTo(UINT64_MAX);
    w32::fn_vUseRealClock();
}

TEST_F(WindowProcTest, EnterReleaseReachesTheMenusButNotAnEditBox)
{
    g_ucGameState = GAME_STATE_MENU;
    fn_lSend(WM_KEYUP, VK_RETURN, fn_lKeyParam(0x1C));
    fn_vDispatchKeyEvents();
    ASSERT_EQ(g_a_stMenuCalls.size(), 1u);
    EXPECT_EQ(g_a_stMenuCalls[0].szEntry, "Input");
    EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[0], 0xEF);

    g_a_stMenuCalls.clear();
    g_ucGameState = GAME_STATE_EDITBOX;
    fn_lSend(WM_KEYUP, VK_RETURN, fn_lKeyParam(0x1C));
    // The character shows that the box still gets its input, so the single call below means the
    // Enter release alone was dropped.
    fn_lSend(WM_CHAR, 'z', fn_lKeyParam(0x2C));
    fn_vDispatchKeyEvents();
    ASSERT_EQ(g_a_stMenuCalls.size(), 1u);
    EXPECT_EQ(g_a_stMenuCalls[0].szEntry, "EditKey");
    EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[0], 'z');
    EXPECT_EQ(g_a_stMenuCalls[0].a_lArgs[1], 1);
}

TEST_F(WindowProcTest, TwentyKeysBeforeTheGameReadsKeepNineteen)
{
    for (int i = 0; i < 20; ++i)
        fn_lSend(WM_KEYDOWN, 'A' + i, fn_lKeyParam(0x10 + i));
    int lCount = 0;
    // Events come out oldest first and the newest is the one lost: 'A' to 'S' are read, 'T' is
    // not.
    while (const tdstKeyEvent* p_stEvent = fn_p_stPopKeyEvent()) {
        EXPECT_EQ(p_stEvent->ulKey, static_cast<uint32_t>('A' + lCount));
        ++lCount;
    }
    EXPECT_EQ(lCount, 19);
}

TEST_F(WindowProcTest, ClicksKeepTheirPositionAndMessage)
{
    fn_lSend(WM_LBUTTONDOWN, 0, MAKELONG(123, 45));
    // The move lies between the clicks to show that it takes no place in the ring: the second pop
    // gives the button release.
    fn_lSend(WM_MOUSEMOVE, 0, MAKELONG(1, 2));
    fn_lSend(WM_RBUTTONUP, 0, MAKELONG(300, 400));
    EXPECT_EQ(fn_ulPopMouseEvent(), static_cast<uint32_t>(WM_LBUTTONDOWN));
    EXPECT_EQ(fn_ulPopMouseEvent(), static_cast<uint32_t>(WM_RBUTTONUP));
    EXPECT_EQ(fn_ulPopMouseEvent(), 0u);
    EXPECT_EQ(g_stMenuCursorPos.x, 300);
    EXPECT_EQ(g_stMenuCursorPos.y, 400);
}

TEST_F(WindowProcTest, FocusChangesClearTheKeys)
{
    g_a_ucKeyState[0x1E] = 1;
    EXPECT_EQ(fn_lSend(WM_SETFOCUS, 0, 0), 1);
    EXPECT_TRUE(g_bWindowHasFocus);
    EXPECT_EQ(g_a_ucKeyState[0x1E], 0);
    // Set again so that a second clearing would show.
    g_a_ucKeyState[0x1E] = 1;
    fn_lSend(WM_SETFOCUS, 0, 0); // had it already: nothing changes
    EXPECT_EQ(g_a_ucKeyState[0x1E], 1);
    fn_lSend(WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(g_bWindowHasFocus);
    EXPECT_EQ(g_a_ucKeyState[0x1E], 0);
}

TEST_F(WindowProcTest, SystemCommandsAreFiltered)
{
    for (WPARAM wCommand : {0xF040, 0xF050, 0xF070, 0xF080, 0xF090, 0xF100, 0xF130, 0xF150, 0xF160, 0xF180})
        EXPECT_TRUE(fn_bFilterSysCommand(wCommand, 0)) << std::hex << wCommand;
    EXPECT_FALSE(fn_bFilterSysCommand(0xF100 | 1, 0)) << "the whole word is compared";
    EXPECT_FALSE(fn_bFilterSysCommand(0xF060, 0));
    // The window starts out shown, so being iconic at the end is the filter's doing.
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    EXPECT_FALSE(fn_bFilterSysCommand(0xF140, 0)) << "the screen saver still runs";
    EXPECT_TRUE(IsIconic(m_hWnd)) << "after the window was minimised";
}

TEST_F(WindowProcTest, AltTabInARacePausesAndResumesAfterTheMenuDrawing)
{
    std::atomic<bool> bStop{false};
    std::atomic<int> lTurns{0};
    // A real thread that sleeps until told to stop, so that the procedure has a valid handle to
    // suspend and resume.
    g_hGameThread = CreateThread(
        nullptr, 0,
        [](LPVOID p_vArg) -> DWORD {
            auto* p_bStop = static_cast<std::atomic<bool>*>(p_vArg);
            while (!*p_bStop)
                Sleep(1);
            return 0;
        },
        &bStop, 0, nullptr);
    g_bRaceRunning = true;
    g_bDisplayBusy = true;
    // Sent from a second thread because the call blocks until g_bDisplayBusy is cleared, which
    // this thread does.
    std::thread stWindow([&] {
        fn_lSend(WM_SYSKEYUP, VK_TAB, fn_lKeyParam(0x0F) | (1 << 29));
        ++lTurns;
    });
    Sleep(50);
    EXPECT_EQ(lTurns, 0) << "waits while a menu frame draws";
    g_bDisplayBusy = false;
    stWindow.join();
    EXPECT_FALSE(g_bGameThreadPaused);
    // SuspendThread returns the count before the call, so 0 means no suspension was left over. The
    // call itself suspends the thread, hence the ResumeThread next: without it the thread would
    // never see bStop and the endless wait would hang.
    EXPECT_EQ(SuspendThread(g_hGameThread), 0u) << "resumed as often as suspended";
    ResumeThread(g_hGameThread);
    bStop = true;
    WaitForSingleObject(g_hGameThread, INFINITE);
    CloseHandle(g_hGameThread);
    g_hGameThread = nullptr;
}

TEST_F(WindowProcTest, VideoRequestsSignalTheWaitingGameThread)
{
    // A manual-reset event stays signalled after a wait, so it is reset between the two requests;
    // otherwise the second check would pass on the first one's signal.
    g_hOpenCloseVideoEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    fn_lSend(WM_VIDEO_OPEN, 0, 0);
    EXPECT_EQ(WaitForSingleObject(g_hOpenCloseVideoEvent, 0), WAIT_OBJECT_0);
    ResetEvent(g_hOpenCloseVideoEvent);
    fn_lSend(WM_VIDEO_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(g_hOpenCloseVideoEvent, 0), WAIT_OBJECT_0);
    CloseHandle(g_hOpenCloseVideoEvent);
    g_hOpenCloseVideoEvent = nullptr;
}

TEST_F(WindowProcTest, DestroyEndsTheMessageLoop)
{
    fn_lSend(WM_DESTROY, 0, 0);
    MSG stMessage;
    // WM_QUIT belongs to the thread and not to a window, hence the null handle. Removing it keeps
    // it from later tests on this thread.
    ASSERT_TRUE(PeekMessageA(&stMessage, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(stMessage.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(WindowProcTest, FailingOnlineServiceStartShowsTheDictionarysWarning)
{
    TempDir stTemp;
    ASSERT_TRUE(fn_bWriteDictionaryFixture(stTemp.path(), "English", "DIC_ERR", "DIC_ERR",
                                           fn_a_stErrorDictionaryFixture()));
    std::string szInstall = stTemp.path().string() + "/";
    for (char& cChar : szInstall)
        if (cChar == '/')
            cChar = '\\';
    char szPrevious[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof szPrevious, szPrevious);
    SetCurrentDirectoryA(szInstall.c_str());
    std::snprintf(g_szLanguage, sizeof g_szLanguage, "English");
    const bool bRead = fn_bReadDictionnaryBin(&g_stErrDictionnary, "DIC_ERR");
    // Restored before the assertion, which leaves the test on failure and would otherwise keep the
    // process in the temporary directory.
    SetCurrentDirectoryA(szPrevious);
    ASSERT_TRUE(bRead);

    std::vector<w32::tdstMessageBox> a_stBoxes;
    // Records each box and answers OK at once, so the test does not wait for a user.
    w32::fn_vSetMessageBoxHook([&](const w32::tdstMessageBox& stBox) {
        a_stBoxes.push_back(stBox);
        return IDOK;
    });
    fn_lSend(WM_ONLINE_START, 0, 0); // the client library is absent
    // The hook refers to a local vector, so it must be gone before the test returns. It and the
    // dictionary are released ahead of the assertions, which may return early.
    w32::fn_vSetMessageBoxHook(nullptr);
    fn_vFreeDictionnary(&g_stErrDictionnary);

    ASSERT_EQ(a_stBoxes.size(), 1u);
    EXPECT_EQ(a_stBoxes[0].szText, "The online service is not installed");
    EXPECT_EQ(a_stBoxes[0].szCaption, "Error");
}
