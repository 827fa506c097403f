// The window and message layer's life cycle: after a scenario has left
// windows, queued messages, timers, held keys, a clipped cursor, joysticks,
// frames, hooks, a layout and host facts behind, a shutdown and an init give
// what a first init gives.
#include "dinput_host.h"
#include "user_helpers.h"

#include <array>
#include <string>

namespace {

// Everything of the layer a caller can observe, read without changing it
// (what it reads once it puts back).
struct tdstUserView {
    HWND hFocus, hActive;
    bool bMessageWaiting;
    std::array<LONG, 2> a_lCursor;
    // Left, top, right, bottom; an array, unlike RECT, compares with ==.
    std::array<LONG, 4> a_lClip;
    int iCursorCount;
    bool bShiftDown, bLeftButtonDown;
    // The 256 key bytes as raw data, held in a string only so that two views compare with ==.
    std::string szHostKeys;
    size_t ulKeyEvents;
    size_t ulJoysticks;
    bool bFrame;
    int iBoxAnswer;
    std::string szKeyName;
    DWORD ulPlatform, ulDirectInput;
    int64_t llCpuClockHz;
    uint32_t ulFirstSoundId;
    bool bShowsDialogs;
    // Whether c_szLifeClass could be registered, which fails while an earlier registration of that
    // name is still alive.
    bool bClassFree;
};

constexpr const char* c_szLifeClass = "LifeCycleClass";

// Takes one snapshot. The test calls it after the first init, after the scenario and after the
// second init, and compares the results field by field.
tdstUserView fn_stView()
{
    tdstUserView st{};
    st.hFocus = GetFocus();
    st.hActive = GetActiveWindow();
    MSG stMsg;
    st.bMessageWaiting = PeekMessageA(&stMsg, nullptr, 0, 0, PM_NOREMOVE) != 0;
    POINT stCursor{};
    GetCursorPos(&stCursor);
    st.a_lCursor = {stCursor.x, stCursor.y};
    RECT stClip{};
    GetClipCursor(&stClip);
    st.a_lClip = {stClip.left, stClip.top, stClip.right, stClip.bottom};
    // ShowCursor answers the count after the change, so this is one above the resting count. Every
    // view has the same offset, so comparing them still works.
    st.iCursorCount = ShowCursor(TRUE);
    ShowCursor(FALSE);
    st.bShiftDown = GetAsyncKeyState(VK_SHIFT) != 0;
    st.bLeftButtonDown = GetAsyncKeyState(VK_LBUTTON) != 0;
    uint8_t a_ucDown[256];
    w32::fn_vGetHostKeyboard(a_ucDown);
    // The length is given explicitly because the table contains zero bytes, which would end a
    // plain C string.
    st.szHostKeys.assign(reinterpret_cast<const char*>(a_ucDown), 256);
    w32::tdstHostKeyEvent a_stEvents[w32::k_ulHostKeyBufferSize];
    st.ulKeyEvents = w32::fn_ulHostReadKeyBuffer(a_stEvents, w32::k_ulHostKeyBufferSize);
    st.ulJoysticks = w32::fn_a_stHostListJoysticks().size();
    w32::tdstFrame stFrame;
    st.bFrame = w32::fn_bGetLastFrame(stFrame);
    st.iBoxAnswer = MessageBoxA(nullptr, "life cycle", "test", MB_OKCANCEL);
    char szName[16] = "";
    // The scan code sits in bits 16 to 23. 0x10 is a key whose name depends on the layout, Q on
    // Qwerty and A on Azerty, so a layout left behind shows up here.
    GetKeyNameTextA((0x10 << 16) | 1, szName, sizeof szName);
    st.szKeyName = szName;
    const w32::tdstHostFacts stFacts = w32::fn_stGetHostFacts();
    st.ulPlatform = stFacts.stVersion.dwPlatformId;
    st.ulDirectInput = stFacts.ulDirectInputVersion;
    st.llCpuClockHz = stFacts.llCpuClockHz;
    st.ulFirstSoundId = stFacts.ulFirstSoundId;
    st.bShowsDialogs = stFacts.bShowsDialogs;
    WNDCLASSA stClass{};
    stClass.lpfnWndProc = fn_lRecordingProc;
    stClass.lpszClassName = c_szLifeClass;
    st.bClassFree = RegisterClassA(&stClass) != 0;
    // Undone only if this call registered the class; a class left by the scenario must survive the
    // look.
    if (st.bClassFree) UnregisterClassA(c_szLifeClass, nullptr);
    return st;
}

// A backend that drops frames and reports facts of its own. Its sound id 99 differs from the 7 the
// scenario installs directly, so the view can tell which source is in force.
struct tdstOtherHost : w32::tdstHostBackend {
    void fn_vPresent(HWND, const void*, int, int, int, w32::ePixelFormat) override {}
    w32::tdstHostFacts fn_stFacts() override
    {
        w32::tdstHostFacts st = w32::fn_stDefaultHostFacts();
        st.ulFirstSoundId = 99;
        return st;
    }
};

TEST_F(UserTest, InitAfterShutdownEqualsFirstInit)
{
    // The fixture has already run DM_InitUser, so this is the reference state.
    const tdstUserView stFirst = fn_stView();

    // A scenario that leaves everything behind.
    WNDCLASSA stClass{};
    stClass.lpfnWndProc = fn_lRecordingProc;
    stClass.lpszClassName = c_szLifeClass;
    ASSERT_NE(RegisterClassA(&stClass), 0);
    HWND hWindow = CreateWindowExA(0, c_szLifeClass, "left", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(hWindow, nullptr);
    w32::fn_vHostFocus(true);
    SetFocus(hWindow);
    PostMessageA(hWindow, WM_APP, 1, 2);
    SetTimer(hWindow, 1, 10, nullptr);
    w32::fn_vHostKey(0x2A, false, true);   // left Shift held
    w32::fn_vHostMouseMove(100, 90);
    w32::fn_vHostMouseButton(w32::eMouseButton::Left, true);
    const RECT stClip{50, 50, 200, 200};
    ClipCursor(&stClip);
    ShowCursor(FALSE);
    w32::fn_lHostAttachJoystick(w32::tdstHostJoystickDesc{});
    const uint16_t a_uwPixels[4] = {1, 2, 3, 4};
    // Two pixels of two bytes each make the pitch of 4 bytes, with no padding.
    w32::fn_vPresentFrame(hWindow, a_uwPixels, 2, 2, 4, w32::ePixelFormat::Rgb565);
    w32::fn_vSetMessageBoxHook([](const w32::tdstMessageBox&) { return IDCANCEL; });
    w32::fn_vSetKeyboardLayout(w32::eKeyboardLayout::Azerty);
    w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
    stFacts.stVersion.dwPlatformId = VER_PLATFORM_WIN32_NT;
    stFacts.ulDirectInputVersion = 0;
    stFacts.llCpuClockHz = 123456789;
    stFacts.ulFirstSoundId = 7;
    stFacts.bShowsDialogs = true;
    w32::fn_vSetHostFacts(stFacts);
    // Comes after fn_vSetHostFacts on purpose: the 99 expected below shows that the new backend's
    // facts take the place of the ones just set.
    w32::fn_vSetHostBackend(std::make_shared<tdstOtherHost>());

    const tdstUserView stLeft = fn_stView();
    // The scenario did change what the view sees, so the comparison below
    // is not vacuous.
    EXPECT_NE(stLeft.hFocus, stFirst.hFocus);
    EXPECT_NE(stLeft.a_lClip, stFirst.a_lClip);
    EXPECT_TRUE(stLeft.bShiftDown);
    EXPECT_EQ(stLeft.iBoxAnswer, IDCANCEL);
    EXPECT_EQ(stLeft.ulFirstSoundId, 99u);
    EXPECT_FALSE(stLeft.bClassFree);

    // Both calls are needed in this order: the shutdown drops the state, and the init makes the
    // layer ready for the second view.
    DM_ShutdownUser();
    DM_InitUser();

    // A handle from before the shutdown must not name a window afterwards.
    EXPECT_FALSE(IsWindow(hWindow));
    const tdstUserView stAgain = fn_stView();
    EXPECT_EQ(stAgain.hFocus, stFirst.hFocus);
    EXPECT_EQ(stAgain.hActive, stFirst.hActive);
    EXPECT_EQ(stAgain.bMessageWaiting, stFirst.bMessageWaiting);
    EXPECT_EQ(stAgain.a_lCursor, stFirst.a_lCursor);
    EXPECT_EQ(stAgain.a_lClip, stFirst.a_lClip);
    EXPECT_EQ(stAgain.iCursorCount, stFirst.iCursorCount);
    EXPECT_EQ(stAgain.bShiftDown, stFirst.bShiftDown);
    EXPECT_EQ(stAgain.bLeftButtonDown, stFirst.bLeftButtonDown);
    EXPECT_EQ(stAgain.szHostKeys, stFirst.szHostKeys);
    EXPECT_EQ(stAgain.ulKeyEvents, stFirst.ulKeyEvents);
    EXPECT_EQ(stAgain.ulJoysticks, stFirst.ulJoysticks);
    EXPECT_EQ(stAgain.bFrame, stFirst.bFrame);
    EXPECT_EQ(stAgain.iBoxAnswer, stFirst.iBoxAnswer);
    EXPECT_EQ(stAgain.szKeyName, stFirst.szKeyName);
    EXPECT_EQ(stAgain.ulPlatform, stFirst.ulPlatform);
    EXPECT_EQ(stAgain.ulDirectInput, stFirst.ulDirectInput);
    EXPECT_EQ(stAgain.llCpuClockHz, stFirst.llCpuClockHz);
    EXPECT_EQ(stAgain.ulFirstSoundId, stFirst.ulFirstSoundId);
    EXPECT_EQ(stAgain.bShowsDialogs, stFirst.bShowsDialogs);
    // The comparison above would also pass if both views said true, so the value itself is pinned
    // too.
    EXPECT_FALSE(stAgain.bShowsDialogs);
    EXPECT_EQ(stAgain.bClassFree, stFirst.bClassFree);
}

} // namespace
