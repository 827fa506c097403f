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

#include <atomic>
#include <thread>

namespace {

LPARAM fn_lKeyParam(uint32_t ulScan, bool bExtended = false)
{
    return static_cast<LPARAM>((ulScan << 16) | (bExtended ? 1u << 24 : 0) | 1);
}

class WindowProcTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        WNDCLASSA stClass = {};
        stClass.lpfnWndProc = DefWindowProcA;
        stClass.lpszClassName = "Dashmoor test window";
        RegisterClassA(&stClass);
        m_hWnd = CreateWindowExA(0, stClass.lpszClassName, "test", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        g_hMainWindow = m_hWnd;
        g_hSemAffichage = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    }
    void TearDown() override
    {
        CloseHandle(g_hSemAffichage);
        g_hSemAffichage = nullptr;
        g_hMainWindow = nullptr;
        DestroyWindow(m_hWnd);
        DM_ShutdownUser();
        GameCoreTest::TearDown();
    }
    LRESULT fn_lSend(UINT ulMessage, WPARAM wParam, LPARAM lParam)
    {
        return fn_lMainWindowProc(m_hWnd, ulMessage, wParam, lParam);
    }
    HWND m_hWnd = nullptr;
};

} // namespace

TEST_F(WindowProcTest, KeysSetTheirScanCodeAndTheirSecondEntry)
{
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
        fn_vClearKeyStates();
        fn_lSend(WM_KEYDOWN, stCase.wVirtualKey, fn_lKeyParam(stCase.ulScan, stCase.bExtended));
        EXPECT_EQ(g_a_ucKeyState[stCase.ulScan], 1);
        EXPECT_EQ(g_ucLastKeyScanCode, stCase.ulScan);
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
        EXPECT_EQ(p_stEvent->ulCharacter, 0u);

        fn_lSend(WM_KEYUP, stCase.wVirtualKey, fn_lKeyParam(stCase.ulScan, stCase.bExtended));
        for (const auto& ucState : g_a_ucKeyState)
            EXPECT_EQ(ucState, 0);
        EXPECT_EQ(g_ucLastKeyScanCode, 0);
        EXPECT_EQ(fn_p_stPopKeyEvent(), nullptr) << "only Enter and Space report their release";
    }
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
    while (const tdstKeyEvent* p_stEvent = fn_p_stPopKeyEvent()) {
        EXPECT_EQ(p_stEvent->ulKey, static_cast<uint32_t>('A' + lCount));
        ++lCount;
    }
    EXPECT_EQ(lCount, 19);
}

TEST_F(WindowProcTest, ClicksKeepTheirPositionAndMessage)
{
    fn_lSend(WM_LBUTTONDOWN, 0, MAKELONG(123, 45));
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
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    EXPECT_FALSE(fn_bFilterSysCommand(0xF140, 0)) << "the screen saver still runs";
    EXPECT_TRUE(IsIconic(m_hWnd)) << "after the window was minimised";
}

TEST_F(WindowProcTest, AltTabInARacePausesAndResumesAfterTheMenuDrawing)
{
    std::atomic<bool> bStop{false};
    std::atomic<int> lTurns{0};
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
    std::thread stWindow([&] {
        fn_lSend(WM_SYSKEYUP, VK_TAB, fn_lKeyParam(0x0F) | (1 << 29));
        ++lTurns;
    });
    Sleep(50);
    EXPECT_EQ(lTurns, 0) << "waits while a menu frame draws";
    g_bDisplayBusy = false;
    stWindow.join();
    EXPECT_FALSE(g_bGameThreadPaused);
    EXPECT_EQ(SuspendThread(g_hGameThread), 0u) << "resumed as often as suspended";
    ResumeThread(g_hGameThread);
    bStop = true;
    WaitForSingleObject(g_hGameThread, INFINITE);
    CloseHandle(g_hGameThread);
    g_hGameThread = nullptr;
}

TEST_F(WindowProcTest, VideoRequestsSignalTheWaitingGameThread)
{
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
    SetCurrentDirectoryA(szPrevious);
    ASSERT_TRUE(bRead);

    std::vector<w32::tdstMessageBox> a_stBoxes;
    w32::fn_vSetMessageBoxHook([&](const w32::tdstMessageBox& stBox) {
        a_stBoxes.push_back(stBox);
        return IDOK;
    });
    fn_lSend(WM_ONLINE_START, 0, 0); // the client library is absent
    w32::fn_vSetMessageBoxHook(nullptr);
    fn_vFreeDictionnary(&g_stErrDictionnary);

    ASSERT_EQ(a_stBoxes.size(), 1u);
    EXPECT_EQ(a_stBoxes[0].szText, "The online service is not installed");
    EXPECT_EQ(a_stBoxes[0].szCaption, "Error");
}
