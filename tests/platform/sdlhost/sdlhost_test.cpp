// The SDL2 host backend in process on SDL's dummy video driver: SDL events
// pushed into its thread come out as the Win32 messages and input state the
// game reads; frames show scaled with their aspect kept; a virtual SDL
// joystick is a host joystick the input wrapper reads and rumbles.
#include "dinput_host.h"
#include "dinput_records.h"
#include "fixture_tree.h"
#include "host_backend.h"
#include "sdl_backend_internal.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#if DM_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

#if !DM_HAVE_SDL2

// Feeds SDL events to the SDL host backend on its own thread and checks what arrives on the Win32
// side: window messages, key and joystick state, shown pixels, rumble. The SdlHost fixture starts
// the backend on the dummy video driver and opens a window whose procedure logs messages into a
// global list. A test pushes an event, waits for the backend thread to get past it, then empties
// that list with taken() and searches it with find(). The SdlHostChoice tests go without the
// fixture and steer the choice of host through environment variables, which the whole process
// shares. Without SDL2 just one test is built, which checks the refusal and skips.
TEST(SdlHost, NeedsSdl2)
{
    std::string szError;
    // The start function exists in a build without SDL2 too: it returns null and puts the reason,
    // naming the package to install, in szError.
    EXPECT_EQ(w32::fn_pStartSdlHost(szError), nullptr);
    EXPECT_NE(szError.find("libsdl2-dev"), std::string::npos) << szError;
    GTEST_SKIP() << "SDL2 is not in this build: install libsdl2-dev to build and test the SDL host backend";
}

#else

struct tdstLogged {
    UINT ulMsg;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled by fn_lLogProc and emptied by taken(). It outlives a single test, so SetUp clears it.
std::vector<tdstLogged> g_a_stLog;

// Logs a message before handling it, so messages that DefWindowProcA sends on in turn come later
// in the log. WM_CLOSE stops here because the default handling would destroy the window, and
// m_hwnd has to stay valid until the test is over.
LRESULT CALLBACK fn_lLogProc(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    g_a_stLog.push_back({ulMsg, wParam, lParam});
    if (ulMsg == WM_CLOSE) return 0;   // the test looks, the window stays
    return DefWindowProcA(hwnd, ulMsg, wParam, lParam);
}

// Waits until fnDone holds, pumping this thread's messages; false on time-out.
bool fn_bWaitFor(const std::function<bool()>& fnDone, int iMs = 3000)
{
    const auto stEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
    for (;;) {
        MSG stMsg;
        while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&stMsg);
        // The condition is tested before the clock, so it is tried at least once, and one that
        // comes true during the last sleep still counts.
        if (fnDone()) return true;
        if (std::chrono::steady_clock::now() > stEnd) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class SdlHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads this variable when its video starts, so it has to be set before
        // fn_pStartSdlHost.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        DM_InitModules();
        DM_InitUser();
        g_a_stLog.clear();
        std::string szError;
        auto pBackend = w32::fn_pStartSdlHost(szError);
        // A skip here leaves SetUp with m_hwnd still null. The test body does not run, but
        // GoogleTest still calls TearDown, which undoes the two init calls above.
        if (!pBackend) GTEST_SKIP() << "SDL's dummy video driver did not start: " << szError;
        w32::fn_vSetHostBackend(pBackend);
        ASSERT_STREQ(w32::fn_szHostName(), "sdl");

        WNDCLASSA stClass{};
        stClass.lpfnWndProc = fn_lLogProc;
        stClass.lpszClassName = "SdlHostTest";
        ASSERT_TRUE(RegisterClassA(&stClass));
        // A popup at 0,0 has no border or caption, so client and screen coordinates are the same;
        // the cursor check in the mouse test counts on that.
        m_hwnd = CreateWindowExA(0, "SdlHostTest", "Racing", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // Key messages go to the window with the focus, so without this the log would see no keys.
        SetFocus(m_hwnd);
        // The SDL window appears some time after CreateWindowExA returns. The push helpers put its
        // id in their events, so no test may start while the id is still 0.
        ASSERT_TRUE(fn_bWaitFor([&] { return windowId() != 0; })) << "no SDL window for a visible window";
    }

    void TearDown() override
    {
        // Shuts down in the reverse order of SetUp; this first call also stops the backend and its
        // thread.
        DM_ShutdownUser();
        DM_ShutdownModules();
        unsetenv("SDL_VIDEODRIVER");
    }

    uint32_t windowId(uint64_t* p_ullFrames = nullptr)
    {
        // Zero is never a valid SDL window id, so it serves as "no window yet" when
        // fn_bSdlHostWindow fills nothing in.
        uint32_t ulId = 0;
        uint64_t ullFrames = 0;
        w32::fn_bSdlHostWindow(m_hwnd, ulId, ullFrames);
        if (p_ullFrames) *p_ullFrames = ullFrames;
        return ulId;
    }
    uint64_t framesShown()
    {
        uint64_t ullFrames = 0;
        windowId(&ullFrames);
        return ullFrames;
    }

    // Pushes an event into SDL's queue on the backend's thread and waits
    // until the backend has handled it.
    void push(SDL_Event stEvent)
    {
        // The lambda holds a reference to the local event, which works because fn_bRunOnHostThread
        // returns after the function has run. SDL_PushEvent copies the event into the queue.
        ASSERT_TRUE(w32::fn_bRunOnHostThread([&] { SDL_PushEvent(&stEvent); }));
        // An empty function as a barrier: by the time it has run, the thread has been through the
        // event queued before it.
        ASSERT_TRUE(w32::fn_bRunOnHostThread([] {}));
    }
    void pushKey(SDL_Scancode eKey, bool bDown, bool bRepeat = false)
    {
        SDL_Event stEvent{};
        stEvent.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        stEvent.key.windowID = windowId();
        stEvent.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
        stEvent.key.repeat = bRepeat ? 1 : 0;
        // Just the scan code is filled in and the key symbol stays 0, so the backend has to
        // recognise keys by their position on the keyboard.
        stEvent.key.keysym.scancode = eKey;
        push(stEvent);
    }
    void pushWindowEvent(Uint8 ucWhat)
    {
        SDL_Event stEvent{};
        stEvent.type = SDL_WINDOWEVENT;
        stEvent.window.windowID = windowId();
        stEvent.window.event = ucWhat;
        push(stEvent);
    }
    void resize(int iWidth, int iHeight)
    {
        const uint32_t ulId = windowId();
        // Changes the SDL window alone. The game's window keeps its 640x480 client area, and that
        // difference is what the mouse and frame tests measure.
        ASSERT_TRUE(w32::fn_bRunOnHostThread([&] { SDL_SetWindowSize(SDL_GetWindowFromID(ulId), iWidth, iHeight); }));
    }
    // The messages the window got since the last call.
    std::vector<tdstLogged> taken()
    {
        MSG stMsg;
        while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&stMsg);
        // Hands over the log and leaves an empty one, so a call whose result is ignored serves to
        // drop old messages before the next step.
        return std::exchange(g_a_stLog, {});
    }
    // Returns a copy of the first match, not a pointer into the list, so it can be called on a
    // temporary as in find(taken(), WM_CLOSE).
    static std::optional<tdstLogged> find(const std::vector<tdstLogged>& a_st, UINT ulMsg)
    {
        for (const auto& st : a_st)
            if (st.ulMsg == ulMsg) return st;
        return std::nullopt;
    }
    // Presents a frame and waits until the window has drawn it.
    bool present(const void* p_vPixels, int iWidth, int iHeight, int iPitch, w32::ePixelFormat eFormat)
    {
        // The count is read before presenting. Read afterwards, it could already include the new
        // frame, and the wait would run out.
        const uint64_t ullBefore = framesShown();
        w32::fn_vPresentFrame(m_hwnd, p_vPixels, iWidth, iHeight, iPitch, eFormat);
        return fn_bWaitFor([&] { return framesShown() > ullBefore; }, 1000);
    }
    // The window's pixel as the person sees it, 0xRRGGBB.
    uint32_t shownPixel(int iX, int iY)
    {
        // A value no test expects: if there is no renderer or the read fails, the result is
        // 0xADBEEF after the mask and the comparison fails, where a start value of 0 would pass
        // for a black bar.
        uint32_t ulPixel = 0xDEADBEEF;
        const uint32_t ulId = windowId();
        EXPECT_TRUE(w32::fn_bRunOnHostThread([&] {
            SDL_Renderer* pRenderer = SDL_GetRenderer(SDL_GetWindowFromID(ulId));
            SDL_Rect stOne{iX, iY, 1, 1};
            if (pRenderer) SDL_RenderReadPixels(pRenderer, &stOne, SDL_PIXELFORMAT_RGB888, &ulPixel, 4);
        }));
        return ulPixel & 0xFFFFFF;
    }

    HWND m_hwnd = nullptr;
};

// The scan code belongs in bits 16 to 23 of lParam and the extended flag in bit 24. In these rows
// the DirectInput code is the scan code, plus 0x80 for an extended key: keypad Enter is 0x1C,
// extended, so 0x9C. Num Lock and Pause are the exceptions: both have scan code 0x45, and the
// extended one, Num Lock, keeps 0x45 while Pause gets 0xC5.
struct tdstKeyCase {
    SDL_Scancode eKey;
    uint8_t ucScanCode;
    bool bExtended;
    UINT ulDownMsg;
    uint8_t ucDirectInput;
};

TEST_F(SdlHost, KeysBecomeKeyMessagesWithTheirScanCodeAndExtendedFlag)
{
    const tdstKeyCase a_stCases[] = {
        {SDL_SCANCODE_A, 0x1E, false, WM_KEYDOWN, 0x1E},
        {SDL_SCANCODE_RETURN, 0x1C, false, WM_KEYDOWN, 0x1C},
        {SDL_SCANCODE_KP_ENTER, 0x1C, true, WM_KEYDOWN, 0x9C},
        {SDL_SCANCODE_LCTRL, 0x1D, false, WM_KEYDOWN, 0x1D},
        {SDL_SCANCODE_RCTRL, 0x1D, true, WM_KEYDOWN, 0x9D},
        {SDL_SCANCODE_RALT, 0x38, true, WM_SYSKEYDOWN, 0xB8},
        {SDL_SCANCODE_KP_DIVIDE, 0x35, true, WM_KEYDOWN, 0xB5},
        {SDL_SCANCODE_UP, 0x48, true, WM_KEYDOWN, 0xC8},
        {SDL_SCANCODE_KP_8, 0x48, false, WM_KEYDOWN, 0x48},
        {SDL_SCANCODE_INSERT, 0x52, true, WM_KEYDOWN, 0xD2},
        {SDL_SCANCODE_PAGEDOWN, 0x51, true, WM_KEYDOWN, 0xD1},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, true, WM_KEYDOWN, 0x45},
        {SDL_SCANCODE_PAUSE, 0x45, false, WM_KEYDOWN, 0xC5},
        {SDL_SCANCODE_F11, 0x57, false, WM_KEYDOWN, 0x57},
        {SDL_SCANCODE_ESCAPE, 0x01, false, WM_KEYDOWN, 0x01},
    };
    for (const tdstKeyCase& stCase : a_stCases) {
        SCOPED_TRACE(SDL_GetScancodeName(stCase.eKey));
        // Drops what earlier keys left behind, so the first match below belongs to this press.
        taken();
        pushKey(stCase.eKey, true);
        auto a_stDown = taken();
        std::optional<tdstLogged> p_stDown = find(a_stDown, stCase.ulDownMsg);
        ASSERT_TRUE(p_stDown.has_value());
        EXPECT_EQ((p_stDown->lParam >> 16) & 0xFF, stCase.ucScanCode);
        EXPECT_EQ(((p_stDown->lParam >> 24) & 1) != 0, stCase.bExtended);
        EXPECT_EQ((p_stDown->lParam >> 30) & 1, 0);   // a new press
        uint8_t a_ucState[256];
        w32::fn_vGetDirectInputKeyboard(a_ucState);
        // DirectInput marks a held key with the high bit of its byte, so exactly 0x80 is expected,
        // and 0 after the release.
        EXPECT_EQ(a_ucState[stCase.ucDirectInput], 0x80);
        // Releasing before the next row matters most for right Alt: keys pressed while Alt is held
        // arrive as WM_SYSKEYDOWN, and the next row expects WM_KEYDOWN.
        pushKey(stCase.eKey, false);
        auto a_stUp = taken();
        EXPECT_TRUE(find(a_stUp, WM_KEYUP) || find(a_stUp, WM_SYSKEYUP));
        w32::fn_vGetDirectInputKeyboard(a_ucState);
        EXPECT_EQ(a_ucState[stCase.ucDirectInput], 0);
    }
    // A key the game has no code for is ignored.
    pushKey(SDL_SCANCODE_F13, true);
    EXPECT_FALSE(find(taken(), WM_KEYDOWN));
}

TEST_F(SdlHost, SdlKeyRepeatsAreRepeatMessagesAndNoNewKeyChange)
{
    w32::tdstHostKeyEvent a_stEvents[8];
    // Empties the buffer first, so the count of two further down covers this test's keys alone.
    w32::fn_ulHostReadKeyBuffer(a_stEvents, 8);
    pushKey(SDL_SCANCODE_LEFT, true);
    pushKey(SDL_SCANCODE_LEFT, true, true);
    pushKey(SDL_SCANCODE_LEFT, true, true);
    pushKey(SDL_SCANCODE_LEFT, false);
    std::vector<LPARAM> a_lDowns;
    for (const auto& st : taken())
        if (st.ulMsg == WM_KEYDOWN) a_lDowns.push_back(st.lParam);
    // Repeats do reach the window as messages: one press and two repeats make three WM_KEYDOWN,
    // told apart by bit 30.
    ASSERT_EQ(a_lDowns.size(), 3u);
    EXPECT_EQ((a_lDowns[0] >> 30) & 1, 0);
    EXPECT_EQ((a_lDowns[1] >> 30) & 1, 1);   // "was down": a repeat
    EXPECT_EQ((a_lDowns[2] >> 30) & 1, 1);
    // The input wrapper's buffer: one press, one release.
    ASSERT_EQ(w32::fn_ulHostReadKeyBuffer(a_stEvents, 8), 2u);
    // Left arrow: scan code 0x4B plus 0x80 for an extended key.
    EXPECT_EQ(a_stEvents[0].ucCode, 0xCB);
    EXPECT_TRUE(a_stEvents[0].bDown);
    EXPECT_FALSE(a_stEvents[1].bDown);
}

struct tdstMouseCase {
    int iWindowWidth, iWindowHeight;
    int iX, iY;            // in the SDL window
    LONG lClientX, lClientY;
};

// The picture is scaled by the smaller of width/640 and height/480 and centred, so a position
// loses the bar, is divided by the scale and is held inside the picture. At 1280x480 the scale is
// 1 and the side bars are 320 wide: 420 gives 100, while 10 gives -310 and is held at 0. At
// 640x960 the bars above and below are 240 high: 959 gives 719, held at 479.
TEST_F(SdlHost, MousePositionsMapBackThroughTheScaledPicture)
{
    std::vector<uint16_t> a_uwFrame(640 * 480, 0x07E0);
    ASSERT_TRUE(present(a_uwFrame.data(), 640, 480, 640 * 2, w32::ePixelFormat::Rgb565));
    const tdstMouseCase a_stCases[] = {
        {640, 480, 100, 40, 100, 40},        // one to one
        {1280, 480, 420, 40, 100, 40},       // bars left and right
        {1280, 960, 200, 80, 100, 40},       // twice the size
        {1280, 480, 10, 10, 0, 10},          // in the bar: the picture's edge
        {640, 960, 639, 959, 639, 479},      // bars above and below, the far corner
        {640, 960, 320, 120, 320, 0},
    };
    for (const tdstMouseCase& stCase : a_stCases) {
        SCOPED_TRACE(std::to_string(stCase.iWindowWidth) + "x" + std::to_string(stCase.iWindowHeight) + " at " +
                     std::to_string(stCase.iX) + "," + std::to_string(stCase.iY));
        resize(stCase.iWindowWidth, stCase.iWindowHeight);
        // Drops messages caused by the resize, so the WM_MOUSEMOVE found below comes from the
        // pushed motion.
        taken();
        SDL_Event stEvent{};
        stEvent.type = SDL_MOUSEMOTION;
        stEvent.motion.windowID = windowId();
        stEvent.motion.x = stCase.iX;
        stEvent.motion.y = stCase.iY;
        push(stEvent);
        std::optional<tdstLogged> p_stMove = find(taken(), WM_MOUSEMOVE);
        ASSERT_TRUE(p_stMove.has_value());
        EXPECT_EQ(LOWORD(p_stMove->lParam), stCase.lClientX);
        EXPECT_EQ(HIWORD(p_stMove->lParam), stCase.lClientY);
    }

    // Buttons press where they happen.
    resize(1280, 960);
    const std::pair<Uint8, std::pair<UINT, UINT>> a_stButtons[] = {
        {SDL_BUTTON_LEFT, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {SDL_BUTTON_RIGHT, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {SDL_BUTTON_MIDDLE, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
    };
    for (const auto& [ucButton, stMsgs] : a_stButtons) {
        taken();
        SDL_Event stEvent{};
        stEvent.type = SDL_MOUSEBUTTONDOWN;
        stEvent.button.windowID = windowId();
        stEvent.button.button = ucButton;
        // At 1280x960 the scale is 2 with no bars, so 600,400 in the SDL window is 300,200 for the
        // game.
        stEvent.button.x = 600;
        stEvent.button.y = 400;
        push(stEvent);
        auto a_stDown = taken();
        std::optional<tdstLogged> p_stDown = find(a_stDown, stMsgs.first);
        ASSERT_TRUE(p_stDown.has_value()) << int(ucButton);
        EXPECT_EQ(LOWORD(p_stDown->lParam), 300);
        EXPECT_EQ(HIWORD(p_stDown->lParam), 200);
        // The same event with just its type changed, so the release lands where the press did.
        stEvent.type = SDL_MOUSEBUTTONUP;
        push(stEvent);
        EXPECT_TRUE(find(taken(), stMsgs.second)) << int(ucButton);
    }
    POINT stCursor{};
    // No motion event went to this point: the button events alone must have moved the cursor.
    GetCursorPos(&stCursor);
    EXPECT_EQ(stCursor.x, 300);
    EXPECT_EQ(stCursor.y, 200);
}

TEST_F(SdlHost, FocusAndClosingTheWindowReachTheGame)
{
    taken();
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    auto a_stLost = taken();
    std::optional<tdstLogged> p_stInactive = find(a_stLost, WM_ACTIVATE);
    ASSERT_TRUE(p_stInactive.has_value());
    // The low word of wParam holds the activation state; the high word is the minimised flag and
    // is left out of the comparison.
    EXPECT_EQ(LOWORD(p_stInactive->wParam), WA_INACTIVE);
    EXPECT_TRUE(find(a_stLost, WM_KILLFOCUS));

    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    std::optional<tdstLogged> p_stActive = find(taken(), WM_ACTIVATE);
    ASSERT_TRUE(p_stActive.has_value());
    // Activation by a click and by other means have different values, and either is accepted.
    EXPECT_NE(LOWORD(p_stActive->wParam), WA_INACTIVE);

    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(find(taken(), WM_CLOSE));
}

// The scale is the smaller of 640/64 = 10 and 480/32 = 15, so the picture is 640x320 and covers
// rows 80 to 399.
TEST_F(SdlHost, FramesShowWithTheirAspectKeptInEveryFormat)
{
    // 64x32: red on the left half, blue on the right; in a 640x480 window
    // 640x320 of picture, bars of 80 above and below.
    struct tdstFormatCase {
        w32::ePixelFormat eFormat;
        uint32_t ulRed, ulBlue;
    };
    const tdstFormatCase a_stCases[] = {
        {w32::ePixelFormat::Rgb565, 0xF800, 0x001F},
        {w32::ePixelFormat::Rgb555, 0x7C00, 0x001F},
        {w32::ePixelFormat::Xrgb8888, 0xFF0000, 0x0000FF},
    };
    for (const tdstFormatCase& stCase : a_stCases) {
        SCOPED_TRACE(int(stCase.eFormat));
        const int iBytes = w32::fn_iBytesPerPixel(stCase.eFormat);
        // The 6 extra bytes are three 16-bit pixels, or one and a half 32-bit ones. A backend that
        // took the rows as packed would shift each row against the last and smear the two halves.
        const int iPitch = 64 * iBytes + 6;   // rows need not be packed
        std::vector<uint8_t> a_ucFrame(size_t(iPitch) * 32, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t ul = x < 32 ? stCase.ulRed : stCase.ulBlue;
                // Copies the low iBytes of the value, which come first in memory on a
                // little-endian machine. memcpy is needed because with this pitch a pixel need not
                // be aligned to its size.
                std::memcpy(&a_ucFrame[size_t(y) * size_t(iPitch) + size_t(x * iBytes)], &ul, size_t(iBytes));
            }
        ASSERT_TRUE(present(a_ucFrame.data(), 64, 32, iPitch, stCase.eFormat));
        // Done for the first format alone: the window takes its size from the first frame and then
        // keeps the 640x480 set here for the other formats.
        if (stCase.eFormat == w32::ePixelFormat::Rgb565) {
            // The window takes the first frame's size; the person may resize it.
            int iWidth = 0, iHeight = 0;
            const uint32_t ulId = windowId();
            ASSERT_TRUE(w32::fn_bRunOnHostThread([&] { SDL_GetWindowSize(SDL_GetWindowFromID(ulId), &iWidth, &iHeight); }));
            EXPECT_EQ(iWidth, 64);
            EXPECT_EQ(iHeight, 32);
            resize(640, 480);
            ASSERT_TRUE(present(a_ucFrame.data(), 64, 32, iPitch, stCase.eFormat));
        }
        // Four probes: row 40 is in the upper bar, 100 and 390 are in the picture's left and right
        // halves, and 420 is in the lower bar.
        EXPECT_EQ(shownPixel(10, 40), 0x000000u);
        EXPECT_EQ(shownPixel(10, 100), 0xFF0000u);
        EXPECT_EQ(shownPixel(630, 390), 0x0000FFu);
        EXPECT_EQ(shownPixel(630, 420), 0x000000u);
    }

    // Frames that are not frames are dropped: the window keeps its picture.
    const uint64_t ullBefore = framesShown();
    // White pixels, so that a frame drawn by mistake would change the red checked at the end. The
    // 16384 bytes are more than a 64x32 frame of 4 bytes a pixel needs.
    std::vector<uint8_t> a_ucSome(64 * 64 * 4, 0xFF);
    w32::fn_vPresentFrame(m_hwnd, a_ucSome.data(), 64, 32, 64 * 4, static_cast<w32::ePixelFormat>(7));
    w32::fn_vPresentFrame(m_hwnd, a_ucSome.data(), 0, 32, 64 * 4, w32::ePixelFormat::Xrgb8888);
    // 63 * 4 = 252 bytes a row is less than the 256 that 64 pixels take.
    w32::fn_vPresentFrame(m_hwnd, a_ucSome.data(), 64, 32, 63 * 4, w32::ePixelFormat::Xrgb8888);
    // The size agrees with its pitch but claims 400000 bytes where the buffer has 16384, so it has
    // to be refused before any pixel is read.
    w32::fn_vPresentFrame(m_hwnd, a_ucSome.data(), 100000, 1, 400000, w32::ePixelFormat::Xrgb8888);
    w32::fn_vPresentFrame(m_hwnd, nullptr, 64, 32, 64 * 4, w32::ePixelFormat::Xrgb8888);
    // Two rounds through the backend's thread give it the chance to draw a frame it had accepted;
    // without them the unchanged count would prove little.
    ASSERT_TRUE(w32::fn_bRunOnHostThread([] {}));
    ASSERT_TRUE(w32::fn_bRunOnHostThread([] {}));
    EXPECT_EQ(framesShown(), ullBefore);
    EXPECT_EQ(shownPixel(10, 100), 0xFF0000u);
}

TEST_F(SdlHost, BoxesTakeTheHeadlessAnswerWhereSdlCannotShowThem)
{
    // The dummy driver has no message boxes.
    EXPECT_EQ(MessageBoxA(m_hwnd, "Insert the disc", "Dashmoor", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // The second button of this box is Retry, yet Ignore is expected: the headless answer here is
    // not simply the default button.
    EXPECT_EQ(MessageBoxA(nullptr, "Stop?", "Dashmoor", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2), IDIGNORE);
    EXPECT_EQ(MessageBoxA(nullptr, "Done", "Dashmoor", MB_OK), IDOK);
}

// ---- pads ---------------------------------------------------------------------

struct tdstRumbleSeen {
    // -1 means the callback has not run, which keeps "never rumbled" apart from the 0 of a stopped
    // motor. Atomic because SDL's callback writes these while the test thread reads them.
    std::atomic<int> iLow{-1}, iHigh{-1};
};
// Global because the virtual joystick is set up without user data, so the callback has no other
// way to reach it.
tdstRumbleSeen g_stRumble;

int SDLCALL fn_iVirtualRumble(void*, Uint16 uwLow, Uint16 uwHigh)
{
    g_stRumble.iLow = uwLow;
    g_stRumble.iHigh = uwHigh;
    // Zero tells SDL that the rumble worked.
    return 0;
}

struct tdstWrapper {
// Turns each entry of the lists into a null function pointer named after the export. DM_BIND later
// goes through the same lists, so the members and the names looked up cannot drift apart.
#define DM_SLOT(name, tdRet, params) tdfn_##name name = nullptr;
    DM_DINPUT_BASE_ENTRIES(DM_SLOT)
    DM_DINPUT_FF_ENTRIES(DM_SLOT)
#undef DM_SLOT
};

TEST_F(SdlHost, AVirtualPadIsAHostJoystickTheWrapperReadsAndRumbles)
{
    int iDevice = -1;
    SDL_Joystick* pStick = nullptr;
    ASSERT_TRUE(w32::fn_bRunOnHostThread([&] {
        SDL_VirtualJoystickDesc stDesc{};
        // SDL refuses a description whose version does not match.
        stDesc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        stDesc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        stDesc.naxes = SDL_CONTROLLER_AXIS_MAX;
        stDesc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        stDesc.name = "Test Pad";
        stDesc.Rumble = fn_iVirtualRumble;
        iDevice = SDL_JoystickAttachVirtualEx(&stDesc);
        // The test keeps its own open handle, as the calls that set virtual axes and buttons take
        // an SDL_Joystick and not a device index.
        if (iDevice >= 0) pStick = SDL_JoystickOpen(iDevice);
    }));
    ASSERT_GE(iDevice, 0) << "no virtual joystick";
    ASSERT_NE(pStick, nullptr);
    ASSERT_TRUE(fn_bWaitFor([] { return w32::fn_a_stHostListJoysticks().size() == 1; }));
    const w32::tdstHostJoystick stHost = w32::fn_a_stHostListJoysticks()[0];
    EXPECT_EQ(stHost.stDesc.szName, "Test Pad");
    EXPECT_EQ(stHost.stDesc.lCategory, 2);   // a pad
    EXPECT_EQ(stHost.stDesc.lNbAxes, 6);
    // A lower bound, because the number of controller buttons SDL defines depends on its version.
    EXPECT_GE(stHost.stDesc.lNbButtons, 15);
    EXPECT_TRUE(stHost.stDesc.bForceFeedback);

    // Left stick right, A and Start held.
    ASSERT_TRUE(w32::fn_bRunOnHostThread([&] {
        SDL_JoystickSetVirtualAxis(pStick, SDL_CONTROLLER_AXIS_LEFTX, 30000);
        SDL_JoystickSetVirtualAxis(pStick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        SDL_JoystickSetVirtualButton(pStick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
        SDL_JoystickSetVirtualButton(pStick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    }));
    // Virtual values show up at SDL's next joystick update, so the test polls until all four are
    // there before it brings in the wrapper.
    ASSERT_TRUE(fn_bWaitFor([&] {
        w32::tdstHostJoystick st;
        return w32::fn_bHostReadJoystick(stHost.lId, st) && st.a_lAxes[0] == 30000 && st.a_lAxes[5] == 32767 &&
               st.a_ucButtons[SDL_CONTROLLER_BUTTON_A] && st.a_ucButtons[SDL_CONTROLLER_BUTTON_START];
    }));

    // The input wrapper as the game loads it.
    char a_cOldDir[PATH_MAX];
    // The DLL's path is relative, so the staged game folder has to be the current one during the
    // load.
    ASSERT_NE(getcwd(a_cOldDir, sizeof a_cOldDir), nullptr);
    ASSERT_EQ(chdir(fn_GetStagedGameDir().c_str()), 0);
    HMODULE hWrapper = LoadLibraryA("KVX\\DLL\\Padlink5.dll");
    // Goes back before the handle is checked, so a failed load does not leave later tests in the
    // game's folder.
    ASSERT_EQ(chdir(a_cOldDir), 0);
    ASSERT_NE(hWrapper, nullptr);
    tdstWrapper st;
// Looks up each export under its own name; the cast goes by way of void* to reach the entry's own
// function type.
#define DM_BIND(name, tdRet, params) \
    st.name = reinterpret_cast<tdfn_##name>(reinterpret_cast<void*>(GetProcAddress(hWrapper, #name)));
    DM_DINPUT_BASE_ENTRIES(DM_BIND)
    DM_DINPUT_FF_ENTRIES(DM_BIND)
#undef DM_BIND
    ASSERT_EQ(st.DINPUT_Init(nullptr), 0);
    uint32_t ulCount = 0;
    tdstDInputDevice** a_p_stList = nullptr;
    ASSERT_EQ(st.DINPUT_GetJoysticksDev(&ulCount, &a_p_stList), 0);
    ASSERT_EQ(ulCount, 1u);
    tdstDInputDevice* p_stJoy = a_p_stList[0];
    EXPECT_STREQ(p_stJoy->szName, "Test Pad");
    ASSERT_EQ(st.DINPUT_ReadJoysticks(), 0);
    auto* p_stX = static_cast<tdstDInputAxisState*>(p_stJoy->a_stObjects[0].p_vState);
    EXPECT_EQ(p_stX->lValue, 30000);
    // The object list holds the six axes first and then the buttons, so button A, number 0, is
    // object 6.
    auto* p_stA = static_cast<tdstDInputButtonState*>(p_stJoy->a_stObjects[6 + SDL_CONTROLLER_BUTTON_A].p_vState);
    EXPECT_EQ(p_stA->lHeld, 1);
    // The held buttons are also kept as a mask with one bit for each button number: Start is
    // number 6, so bit 0x40.
    EXPECT_NE(p_stJoy->p_stInfo->ulHeldButtons & (1u << SDL_CONTROLLER_BUTTON_START), 0u);

    // Effects running rumble the pad; stopped, it is still.
    ASSERT_NE(p_stJoy->p_stInfo->lFFSupported, 0);
    ASSERT_NE(st.DINPUT_InitFF(p_stJoy, reinterpret_cast<tdstGCDPlayer*>(&st)), 0);
    st.DINPUT_StartFF(p_stJoy);
    // Both values begin at -1, so being above 0 proves that the callback ran and that both motors
    // were asked to turn.
    EXPECT_TRUE(fn_bWaitFor([] { return g_stRumble.iLow > 0 && g_stRumble.iHigh > 0; }));
    st.DINPUT_StopFF(p_stJoy);
    EXPECT_TRUE(fn_bWaitFor([] { return g_stRumble.iLow == 0 && g_stRumble.iHigh == 0; }));

    // Unplugged during the race: the wrapper keeps its record, not present.
    ASSERT_TRUE(w32::fn_bRunOnHostThread([&] {
        SDL_JoystickClose(pStick);
        SDL_JoystickDetachVirtual(iDevice);
    }));
    ASSERT_TRUE(fn_bWaitFor([] { return w32::fn_a_stHostListJoysticks().empty(); }));
    EXPECT_EQ(st.DINPUT_ReadJoysticks(), -1);
    EXPECT_EQ(p_stJoy->lPresent, 0);
    // Button A was still down when the pad was detached; the wrapper has to report it released, or
    // the game would see it held for good.
    EXPECT_EQ(p_stA->lHeld, 0);
    // Reset comes before FreeLibrary because it is code inside the library; after the unload the
    // pointers in st must not be called.
    st.DINPUT_Reset();
    FreeLibrary(hWrapper);
}

// ---- the choice at start-up ------------------------------------------------------

struct tdstChoiceCase {
    const char* szHost;        // DASHMOOR_HOST, null: unset
    const char* szDisplay;     // DISPLAY, null: unset
    const char* szVideo;       // SDL_VIDEODRIVER
    const char* szChosen;      // null: headless
    bool bMessage;
};

TEST(SdlHostChoice, DashmoorHostAndTheDisplayChooseAndSdlFailingFallsBackHeadless)
{
    const tdstChoiceCase a_stCases[] = {
        {"headless", ":0", "dummy", nullptr, false},
        {nullptr, nullptr, "dummy", nullptr, false},          // no display: headless, quietly
        {"sdl", nullptr, "dummy", "sdl", false},              // insisted on
        {"SDL", nullptr, "no-such-driver", nullptr, true},    // cannot start: one message
        {nullptr, ":0", "no-such-driver", nullptr, true},
        {"window", nullptr, "dummy", nullptr, true},          // not a host: said, then as unset
        // A display that cannot be opened: SDL would fall back to a driver
        // that shows nothing; the game says so and runs headless.
        {nullptr, ":987", nullptr, nullptr, true},
    };
    const char* szOldDisplay = std::getenv("DISPLAY");
    // A copy, because changing the environment below may overwrite the text getenv pointed to.
    // After the loop szOldDisplay tells only whether DISPLAY was set.
    const std::string szKeptDisplay = szOldDisplay ? szOldDisplay : "";
    // Rows with a null display mean no display at all, and a Wayland session on the test machine
    // would offer one.
    unsetenv("WAYLAND_DISPLAY");
    for (const tdstChoiceCase& stCase : a_stCases) {
        SCOPED_TRACE(std::string(stCase.szHost ? stCase.szHost : "(unset)") + " " +
                     (stCase.szDisplay ? stCase.szDisplay : "(no display)") + " " +
                     (stCase.szVideo ? stCase.szVideo : "(any driver)"));
        if (stCase.szHost) setenv("DASHMOOR_HOST", stCase.szHost, 1);
        else unsetenv("DASHMOOR_HOST");
        if (stCase.szDisplay) setenv("DISPLAY", stCase.szDisplay, 1);
        else unsetenv("DISPLAY");
        if (stCase.szVideo) setenv("SDL_VIDEODRIVER", stCase.szVideo, 1);
        else unsetenv("SDL_VIDEODRIVER");
        // Captures just the choice itself, so the text checked below is what choosing the host
        // said and nothing else.
        testing::internal::CaptureStderr();
        auto pChosen = w32::fn_pChooseHostBackend();
        const std::string szSaid = testing::internal::GetCapturedStderr();
        if (stCase.szChosen) {
            ASSERT_NE(pChosen, nullptr) << szSaid;
            EXPECT_STREQ(pChosen->fn_szName(), stCase.szChosen);
        } else {
            EXPECT_EQ(pChosen, nullptr);
        }
        EXPECT_EQ(!szSaid.empty(), stCase.bMessage) << szSaid;
        // At most one line, even where an unknown host name is reported and the choice then goes
        // on as if none were set.
        EXPECT_LE(std::count(szSaid.begin(), szSaid.end(), '\n'), 1) << szSaid;
    }
    // The variable holds for the whole process, so tests that run after this one start on the
    // headless host.
    setenv("DASHMOOR_HOST", "headless", 1);
    if (szOldDisplay) setenv("DISPLAY", szKeptDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

// The layer's shutdown stops the SDL backend and its next start chooses
// again, as a process's first start does.
TEST(SdlHostChoice, TheLayersShutdownPutsTheHeadlessHostBack)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DASHMOOR_HOST", "sdl", 1);
    DM_InitUser();
    EXPECT_STREQ(w32::fn_szHostName(), "sdl");
    // True shows that there is a backend thread to run the function; with the headless host the
    // same call returns false below.
    EXPECT_TRUE(w32::fn_bRunOnHostThread([] {}));
    DM_ShutdownUser();
    // Changed between shutdown and the next init, because the host is chosen during DM_InitUser.
    setenv("DASHMOOR_HOST", "headless", 1);
    DM_InitUser();
    EXPECT_STREQ(w32::fn_szHostName(), "headless");
    EXPECT_FALSE(w32::fn_bRunOnHostThread([] {}));
    DM_ShutdownUser();
    unsetenv("SDL_VIDEODRIVER");
}

#endif

} // namespace
