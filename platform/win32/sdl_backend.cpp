// platform/win32/sdl_backend.cpp — the SDL2 host backend: a window on the
// desktop for each visible top-level window, showing the newest frame
// presented into it scaled with its aspect kept; SDL's keyboard, mouse, focus
// and pad events turned into the host input calls; boxes shown as SDL message
// boxes. One thread of its own makes every SDL call: the game's threads only
// hand frames, window changes and requests over under a lock.
// Without SDL2 in the build only the choice of the host is here.
#include "dinput_host.h"
#include "sdl_backend_internal.h"
#include "user_internal.h"
#include "win32.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <strings.h>

#if DM_HAVE_SDL2
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace w32 {

#if DM_HAVE_SDL2
namespace {

// ---- keys -------------------------------------------------------------------

struct tdstKeyMapping {
    SDL_Scancode eSdl;
    uint8_t ucScanCode;    // set 1
    bool bExtended;
};

// Every key of a PC keyboard the game has a code for; other keys are ignored.
constexpr tdstKeyMapping k_a_stKeyTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false},
    {SDL_SCANCODE_1, 0x02, false}, {SDL_SCANCODE_2, 0x03, false}, {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false}, {SDL_SCANCODE_5, 0x06, false}, {SDL_SCANCODE_6, 0x07, false},
    {SDL_SCANCODE_7, 0x08, false}, {SDL_SCANCODE_8, 0x09, false}, {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, 0x0B, false}, {SDL_SCANCODE_MINUS, 0x0C, false}, {SDL_SCANCODE_EQUALS, 0x0D, false},
    {SDL_SCANCODE_BACKSPACE, 0x0E, false}, {SDL_SCANCODE_TAB, 0x0F, false},
    {SDL_SCANCODE_Q, 0x10, false}, {SDL_SCANCODE_W, 0x11, false}, {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false}, {SDL_SCANCODE_T, 0x14, false}, {SDL_SCANCODE_Y, 0x15, false},
    {SDL_SCANCODE_U, 0x16, false}, {SDL_SCANCODE_I, 0x17, false}, {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, false}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
    {SDL_SCANCODE_RETURN, 0x1C, false}, {SDL_SCANCODE_LCTRL, 0x1D, false},
    {SDL_SCANCODE_A, 0x1E, false}, {SDL_SCANCODE_S, 0x1F, false}, {SDL_SCANCODE_D, 0x20, false},
    {SDL_SCANCODE_F, 0x21, false}, {SDL_SCANCODE_G, 0x22, false}, {SDL_SCANCODE_H, 0x23, false},
    {SDL_SCANCODE_J, 0x24, false}, {SDL_SCANCODE_K, 0x25, false}, {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, 0x28, false}, {SDL_SCANCODE_GRAVE, 0x29, false},
    {SDL_SCANCODE_LSHIFT, 0x2A, false}, {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_NONUSHASH, 0x2B, false},
    {SDL_SCANCODE_Z, 0x2C, false}, {SDL_SCANCODE_X, 0x2D, false}, {SDL_SCANCODE_C, 0x2E, false},
    {SDL_SCANCODE_V, 0x2F, false}, {SDL_SCANCODE_B, 0x30, false}, {SDL_SCANCODE_N, 0x31, false},
    {SDL_SCANCODE_M, 0x32, false}, {SDL_SCANCODE_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 0x35, false}, {SDL_SCANCODE_RSHIFT, 0x36, false}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, 0x38, false}, {SDL_SCANCODE_SPACE, 0x39, false}, {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false}, {SDL_SCANCODE_F2, 0x3C, false}, {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false}, {SDL_SCANCODE_F5, 0x3F, false}, {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false}, {SDL_SCANCODE_F8, 0x42, false}, {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, 0x44, false}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, true}, {SDL_SCANCODE_PAUSE, 0x45, false},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
    {SDL_SCANCODE_KP_7, 0x47, false}, {SDL_SCANCODE_KP_8, 0x48, false}, {SDL_SCANCODE_KP_9, 0x49, false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false}, {SDL_SCANCODE_KP_4, 0x4B, false}, {SDL_SCANCODE_KP_5, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x4D, false}, {SDL_SCANCODE_KP_PLUS, 0x4E, false}, {SDL_SCANCODE_KP_1, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x50, false}, {SDL_SCANCODE_KP_3, 0x51, false}, {SDL_SCANCODE_KP_0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
    {SDL_SCANCODE_F11, 0x57, false}, {SDL_SCANCODE_F12, 0x58, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true}, {SDL_SCANCODE_RCTRL, 0x1D, true}, {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, true}, {SDL_SCANCODE_RALT, 0x38, true},
    {SDL_SCANCODE_HOME, 0x47, true}, {SDL_SCANCODE_UP, 0x48, true}, {SDL_SCANCODE_PAGEUP, 0x49, true},
    {SDL_SCANCODE_LEFT, 0x4B, true}, {SDL_SCANCODE_RIGHT, 0x4D, true}, {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x50, true}, {SDL_SCANCODE_PAGEDOWN, 0x51, true}, {SDL_SCANCODE_INSERT, 0x52, true},
    {SDL_SCANCODE_DELETE, 0x53, true}, {SDL_SCANCODE_LGUI, 0x5B, true}, {SDL_SCANCODE_RGUI, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true},
};

// The set-1 scan code and extended flag of an SDL scan code; false for a key
// the game has no code for.
bool fn_bSdlKeyToScanCode(int iSdlScancode, uint8_t& ucScanCode, bool& bExtended)
{
    for (const tdstKeyMapping& stKey : k_a_stKeyTable)
        if (stKey.eSdl == iSdlScancode) {
            ucScanCode = stKey.ucScanCode;
            bExtended = stKey.bExtended;
            return true;
        }
    return false;
}

// ---- pads -------------------------------------------------------------------

// Host axes of a game controller, in the order a pad's axes have under
// DirectInput: X and Y the left stick, Z the left trigger, the rotations the
// right stick and the right trigger.
constexpr SDL_GameControllerAxis k_a_eControllerAxes[] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,  SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};
// SDL caps one rumble request at this: a long one is renewed before it ends.
constexpr uint32_t k_ulRumbleMs = 1000;

struct tdstPad {
    int lHostId = 0;
    SDL_GameController* pController = nullptr;   // null: a plain joystick
    SDL_Joystick* pJoystick = nullptr;
    uint16_t uwLow = 0, uwHigh = 0;
    uint32_t ulRumbleRenewMs = 0;
};

// ---- windows ----------------------------------------------------------------

// What the game's side asks for a window, under the backend's lock.
struct tdstWanted {
    bool bVisible = false;
    bool bIconic = false;
    bool bExists = true;
    bool bChanged = true;
};

// The newest frame presented into a window, under the backend's lock.
struct tdstPending {
    std::vector<uint8_t> a_ucPixels;   // rows packed
    int iWidth = 0, iHeight = 0;
    ePixelFormat eFormat = ePixelFormat::Rgb565;
    bool bFresh = false;
};

// A window as the backend's thread shows it.
struct tdstShown {
    SDL_Window* pWindow = nullptr;
    SDL_Renderer* pRenderer = nullptr;
    SDL_Texture* pTexture = nullptr;
    int iTexWidth = 0, iTexHeight = 0;
    ePixelFormat eTexFormat = ePixelFormat::Rgb565;
    bool bShown = false, bIconic = false;
    bool bDialog = false;
    bool bFullScreen = false;
    std::string szTitle;
    int iClientWidth = 0, iClientHeight = 0;
    POINT stClientOrigin{0, 0};
    uint64_t ullFramesShown = 0;
};

Uint32 fn_ulSdlFormat(ePixelFormat eFormat)
{
    switch (eFormat) {
    case ePixelFormat::Rgb565: return SDL_PIXELFORMAT_RGB565;
    case ePixelFormat::Rgb555: return SDL_PIXELFORMAT_RGB555;
    case ePixelFormat::Xrgb8888: return SDL_PIXELFORMAT_RGB888;
    }
    return SDL_PIXELFORMAT_UNKNOWN;
}

// The largest rectangle of the frame's aspect inside the window, centred.
SDL_Rect fn_stFit(int iFrameWidth, int iFrameHeight, int iWidth, int iHeight)
{
    if (iFrameWidth <= 0 || iFrameHeight <= 0 || iWidth <= 0 || iHeight <= 0) return SDL_Rect{0, 0, iWidth, iHeight};
    SDL_Rect stRect;
    if (int64_t(iWidth) * iFrameHeight <= int64_t(iHeight) * iFrameWidth) {
        stRect.w = iWidth;
        stRect.h = std::max(1, int(int64_t(iWidth) * iFrameHeight / iFrameWidth));
    } else {
        stRect.h = iHeight;
        stRect.w = std::max(1, int(int64_t(iHeight) * iFrameWidth / iFrameHeight));
    }
    stRect.x = (iWidth - stRect.w) / 2;
    stRect.y = (iHeight - stRect.h) / 2;
    return stRect;
}

// A window smaller than this shows at the default size until its first
// frame gives it the frame's: the game's own window is a 1x1 popup the board
// draws over the whole screen.
constexpr int k_iSmallestShownSide = 64;
constexpr int k_iDefaultWidth = 640, k_iDefaultHeight = 480;
// Frames larger than this are not frames.
constexpr int k_iLargestFrameSide = 8192;

class tdstSdlBackend final : public tdstHostBackend {
public:
    // Starts the thread; false with the reason when SDL's video does not start.
    bool fn_bStart(std::string& szError)
    {
        // The desktop knows the game's windows by its name (its launcher's
        // StartupWMClass), not by the program's file name: SDL's own
        // variables for the class, read when its video starts; one the
        // person set stays.
        setenv("SDL_VIDEO_X11_WMCLASS", "dashmoor", 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", "dashmoor", 0);
        std::promise<std::string> stStarted;
        auto stResult = stStarted.get_future();
        m_thread = std::thread([this, &stStarted] { fn_vRun(stStarted); });
        szError = stResult.get();
        if (szError.empty()) return true;
        m_thread.join();
        return false;
    }

    ~tdstSdlBackend() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cv.notify_all();
        // The display going away ends the process from this very thread
        // (exit runs the destructors there); it cannot wait for itself.
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
            else m_thread.join();
        }
    }

    const char* fn_szName() const override { return "sdl"; }

    tdstHostFacts fn_stFacts() override
    {
        tdstHostFacts stFacts = m_pHeadless->fn_stFacts();
        stFacts.bShowsDialogs = true;
        return stFacts;
    }
    uint64_t fn_ullTimeStampCounter() override { return m_pHeadless->fn_ullTimeStampCounter(); }

    void fn_vPresent(HWND hwnd, const void* p_vPixels, int iWidth, int iHeight, int iPitch,
                     ePixelFormat eFormat) override
    {
        // A frame of unknown format or size is dropped.
        if (!p_vPixels || fn_ulSdlFormat(eFormat) == SDL_PIXELFORMAT_UNKNOWN) return;
        if (iWidth <= 0 || iHeight <= 0 || iWidth > k_iLargestFrameSide || iHeight > k_iLargestFrameSide) return;
        const size_t ulRow = size_t(iWidth) * size_t(fn_iBytesPerPixel(eFormat));
        if (size_t(iPitch < 0 ? -int64_t(iPitch) : iPitch) < ulRow) return;
        auto p_ucSource = static_cast<const uint8_t*>(p_vPixels);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tdstPending& stPending = m_mapPending[hwnd];
            stPending.a_ucPixels.resize(ulRow * size_t(iHeight));
            if (size_t(iPitch) == ulRow) {
                std::memcpy(stPending.a_ucPixels.data(), p_ucSource, ulRow * size_t(iHeight));
            } else {
                for (int y = 0; y < iHeight; ++y)
                    std::memcpy(stPending.a_ucPixels.data() + ulRow * size_t(y),
                                p_ucSource + ptrdiff_t(iPitch) * y, ulRow);
            }
            stPending.iWidth = iWidth;
            stPending.iHeight = iHeight;
            stPending.eFormat = eFormat;
            stPending.bFresh = true;
            m_bWork = true;
        }
        m_cv.notify_one();
    }

    void fn_vWindowChanged(HWND hwnd, const RECT&, bool bVisible, bool bIconic, bool bExists) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_mapWanted[hwnd] = tdstWanted{bVisible, bIconic, bExists, true};
            if (!bExists) m_mapPending.erase(hwnd);
            m_bWork = true;
        }
        m_cv.notify_one();
    }

    void fn_vFullScreen(HWND hwnd, bool bFullScreen) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_mapFullScreen[hwnd] = bFullScreen;
            m_bWork = true;
        }
        m_cv.notify_one();
    }

    void fn_vRumble(int lJoystickId, uint16_t uwLow, uint16_t uwHigh) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_mapRumble[lJoystickId] = {uwLow, uwHigh};
            m_bWork = true;
        }
        m_cv.notify_one();
    }

    bool fn_bRunOnHostThread(const std::function<void()>& fn) override
    {
        auto stDone = fn_stQueue(fn);
        return stDone.valid() && stDone.get();
    }

    int fn_iShowBox(const tdstHostBox& stBox) override
    {
        int iAnswer = 0;
        const std::function<void()> fnShow = [&] { iAnswer = fn_iShowBoxOnThread(stBox); };
        auto stDone = fn_stQueue(fnShow);
        if (!stDone.valid()) return 0;
        // A modal box: messages other threads send to this one are handled
        // while it waits, so nobody waits on us waiting on them.
        while (stDone.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            auto pQueue = fn_pCurrentQueue();
            auto lock = fn_stLockUser();
            fn_bServeSent(lock, *pQueue);
        }
        return stDone.get() ? iAnswer : 0;
    }

    bool fn_bProbe(HWND hwnd, uint32_t& ulWindowId, uint64_t& ullFrames)
    {
        ulWindowId = 0;
        ullFrames = 0;
        fn_bRunOnHostThread([&] {
            auto it = m_mapShown.find(hwnd);
            if (it == m_mapShown.end()) return;
            ulWindowId = it->second.pWindow ? SDL_GetWindowID(it->second.pWindow) : 0;
            ullFrames = it->second.ullFramesShown;
        });
        return true;
    }

private:
    // A call waiting for the backend's thread. The function stays the
    // caller's, who waits: the thread neither copies nor destroys it, so code
    // of a library the caller unloads right after is never run again.
    struct tdstTask {
        const std::function<void()>* p_fn;
        std::promise<bool> stRan;
    };

    // The answer says whether the function ran (not once the thread stops).
    std::future<bool> fn_stQueue(const std::function<void()>& fn)
    {
        tdstTask stTask{&fn, {}};
        auto stDone = stTask.stRan.get_future();
        if (std::this_thread::get_id() == m_thread.get_id()) {
            fn();
            stTask.stRan.set_value(true);
            return stDone;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop || m_bStopped) return {};
            m_a_stTasks.push_back(std::move(stTask));
            m_bWork = true;
        }
        m_cv.notify_one();
        return stDone;
    }

    // ---- the thread -----------------------------------------------------------

    void fn_vRun(std::promise<std::string>& stStarted)
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Pads keep reporting while another program has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // An X display and no Wayland one: only X is tried, so a display
        // that cannot be opened is said in one line, not after the other
        // drivers' own complaints.
        const char* szWayland = std::getenv("WAYLAND_DISPLAY");
        const char* szVideoDriver = std::getenv("SDL_VIDEODRIVER");
        const char* szXDisplay = std::getenv("DISPLAY");
        if ((!szVideoDriver || !*szVideoDriver) && (!szWayland || !*szWayland) && szXDisplay && *szXDisplay)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::string szError = SDL_GetError();
            SDL_Quit();
            stStarted.set_value(szError.empty() ? "SDL_Init failed" : szError);
            return;
        }
        // Without SDL_VIDEODRIVER, SDL falls back to a driver that shows
        // nothing when the display cannot be opened; a player who has a
        // display set wants to hear that, not an invisible window.
        const char* szAskedDriver = std::getenv("SDL_VIDEODRIVER");
        const char* szDriver = SDL_GetCurrentVideoDriver();
        if ((!szAskedDriver || !*szAskedDriver) && szDriver &&
            (strcasecmp(szDriver, "offscreen") == 0 || strcasecmp(szDriver, "dummy") == 0)) {
            std::string szError = std::string("no display could be opened; SDL found only its ") + szDriver + " driver";
            SDL_Quit();
            stStarted.set_value(szError);
            return;
        }
        if (szDriver && strcasecmp(szDriver, "x11") == 0) fn_vWatchForTheDisplayGoing();
        // Pads are welcome, not needed.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_StopTextInput();
        stStarted.set_value("");

        for (;;) {
            std::deque<tdstTask> a_stTasks;
            std::map<HWND, tdstWanted> mapWanted;
            std::map<int, std::pair<uint16_t, uint16_t>> mapRumble;
            std::map<HWND, bool> mapFullScreen;
            std::vector<HWND> a_hFresh;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait_for(lock, std::chrono::milliseconds(4), [this] { return m_bWork || m_bStop; });
                if (m_bStop) break;
                m_bWork = false;
                a_stTasks.swap(m_a_stTasks);
                for (auto& [hwnd, stWanted] : m_mapWanted)
                    if (stWanted.bChanged) {
                        mapWanted[hwnd] = stWanted;
                        stWanted.bChanged = false;
                    }
                for (auto it = m_mapWanted.begin(); it != m_mapWanted.end();)
                    it = it->second.bExists ? std::next(it) : m_mapWanted.erase(it);
                mapRumble.swap(m_mapRumble);
                mapFullScreen.swap(m_mapFullScreen);
                for (auto& [hwnd, stPending] : m_mapPending)
                    if (stPending.bFresh) {
                        tdstPending& stMine = m_mapFrames[hwnd];
                        std::swap(stMine.a_ucPixels, stPending.a_ucPixels);
                        stMine.iWidth = stPending.iWidth;
                        stMine.iHeight = stPending.iHeight;
                        stMine.eFormat = stPending.eFormat;
                        stPending.bFresh = false;
                        a_hFresh.push_back(hwnd);
                    }
            }
            for (auto& [hwnd, bFull] : mapFullScreen) fn_vSetFullScreen(hwnd, bFull);
            for (auto& [hwnd, stWanted] : mapWanted) fn_vSyncWindow(hwnd, stWanted);
            fn_vRefreshWindows();
            for (HWND hwnd : a_hFresh) fn_vShowFrame(hwnd, true);
            for (auto& [lId, stLevels] : mapRumble) fn_vSetRumble(lId, stLevels.first, stLevels.second);
            fn_vRenewRumble();
            // What SDL has by now is taken in before the time is told: a
            // key it still has down was held at least until then.
            const uint64_t ullPolledNs = fn_ullClockNowNs();
            SDL_Event stEvent;
            while (SDL_PollEvent(&stEvent)) fn_vHandle(stEvent);
            fn_vHostInputTakenUpTo(ullPolledNs);
            for (auto& stTask : a_stTasks) {
                (*stTask.p_fn)();
                stTask.stRan.set_value(true);
            }
        }

        fn_vHostInputTakenUpTo(UINT64_MAX);   // no loop takes input in any more
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopped = true;
            for (auto& stTask : m_a_stTasks) stTask.stRan.set_value(false);   // nobody is left waiting
            m_a_stTasks.clear();
        }
        for (auto& [hwnd, stShown] : m_mapShown) fn_vDestroy(stShown);
        m_mapShown.clear();
        for (auto& [iInstance, stPad] : m_mapPads) {
            fn_bHostDetachJoystick(stPad.lHostId);
            if (stPad.pController) SDL_GameControllerClose(stPad.pController);
            else SDL_JoystickClose(stPad.pJoystick);
        }
        m_mapPads.clear();
        SDL_Quit();
    }

    // The X server ending under the game: Xlib's own handler prints several
    // lines and exits while every thread still runs. One line and a plain
    // exit status instead; the library is SDL's, found without loading it.
    static int fn_iDisplayLost(void*)
    {
        // Every thread with a connection finds it broken; one says so.
        static std::atomic<bool> s_bSaid{false};
        if (s_bSaid.exchange(true)) for (;;) pause();
        const char* szDisplay = std::getenv("DISPLAY");
        std::fprintf(stderr, "the display \"%s\" went away: the game ends\n", szDisplay ? szDisplay : "");
        std::fflush(stderr);
        _exit(1);
    }
    static void fn_vWatchForTheDisplayGoing()
    {
        void* hX11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!hX11) return;
        using tdfnHandler = int (*)(void*);
        auto pfnSet = reinterpret_cast<tdfnHandler (*)(tdfnHandler)>(dlsym(hX11, "XSetIOErrorHandler"));
        if (pfnSet) pfnSet(&fn_iDisplayLost);
        dlclose(hX11);
    }

    static void fn_vDestroy(tdstShown& stShown)
    {
        if (stShown.pTexture) SDL_DestroyTexture(stShown.pTexture);
        if (stShown.pRenderer) SDL_DestroyRenderer(stShown.pRenderer);
        if (stShown.pWindow) SDL_DestroyWindow(stShown.pWindow);
        stShown.pTexture = nullptr;
        stShown.pRenderer = nullptr;
        stShown.pWindow = nullptr;
        stShown.bShown = false;
    }

    // Reads what the window layer holds of a window: its class, client area
    // and text.
    void fn_vReadWindow(HWND hwnd, tdstShown& stShown)
    {
        RECT stClient{};
        GetClientRect(hwnd, &stClient);
        POINT stOrigin{0, 0};
        ClientToScreen(hwnd, &stOrigin);
        char szText[256] = "";
        GetWindowTextA(hwnd, szText, sizeof szText);
        bool bDialog = false;
        {
            auto lock = fn_stLockUser();
            auto p = fn_pFindWindowLocked(hwnd);
            bDialog = p && p->szClass == "#32770";
        }
        stShown.iClientWidth = int(stClient.right - stClient.left);
        stShown.iClientHeight = int(stClient.bottom - stClient.top);
        stShown.stClientOrigin = stOrigin;
        // Dialogs show as boxes, not as windows.
        stShown.bDialog = bDialog;
        if (stShown.pWindow && stShown.szTitle != szText) SDL_SetWindowTitle(stShown.pWindow, szText);
        stShown.szTitle = szText;
    }

    // The size the picture has: the frame's, or the client area's before one.
    void fn_vLogicalSize(HWND hwnd, const tdstShown& stShown, int& iWidth, int& iHeight)
    {
        auto it = m_mapFrames.find(hwnd);
        if (it != m_mapFrames.end() && it->second.iWidth > 0) {
            iWidth = it->second.iWidth;
            iHeight = it->second.iHeight;
        } else {
            iWidth = stShown.iClientWidth;
            iHeight = stShown.iClientHeight;
        }
    }

    void fn_vSyncWindow(HWND hwnd, const tdstWanted& stWanted)
    {
        if (!stWanted.bExists) {
            auto it = m_mapShown.find(hwnd);
            if (it != m_mapShown.end()) {
                fn_vDestroy(it->second);
                m_mapShown.erase(it);
            }
            m_mapFrames.erase(hwnd);
            m_mapFullScreenOf.erase(hwnd);
            return;
        }
        tdstShown& stShown = m_mapShown[hwnd];
        if (m_mapFullScreenOf.count(hwnd)) stShown.bFullScreen = m_mapFullScreenOf[hwnd];
        stShown.bIconic = stWanted.bIconic;
        stShown.bShown = stWanted.bVisible;
        fn_vReadWindow(hwnd, stShown);
        fn_vApplyShown(hwnd, stShown);
    }

    // Full screen: the desktop's whole screen (no mode change), the picture
    // fitted in it with its aspect kept; a window again at the picture's size.
    void fn_vSetFullScreen(HWND hwnd, bool bFullScreen)
    {
        m_mapFullScreenOf[hwnd] = bFullScreen;
        auto it = m_mapShown.find(hwnd);
        if (it == m_mapShown.end()) return;
        tdstShown& stShown = it->second;
        if (stShown.bFullScreen == bFullScreen) return;
        stShown.bFullScreen = bFullScreen;
        if (!stShown.pWindow) return;
        // Made again in its new state: a window shown already is resized by
        // the window manager alone, and a desktop may have none.
        const bool bShown = stShown.bShown;
        m_mapWindowIds.erase(SDL_GetWindowID(stShown.pWindow));
        fn_vDestroy(stShown);
        stShown.bShown = bShown;
        stShown.iTexWidth = stShown.iTexHeight = 0;
        fn_vApplyShown(hwnd, stShown);
    }

    // The window's class icon, as the desktop shows it.
    static void fn_vSetIcon(HWND hwnd, SDL_Window* pWindow)
    {
        const std::string szFile = fn_szWindowIconFile(hwnd);
        if (szFile.empty()) return;
        SDL_Surface* pIcon = SDL_LoadBMP(szFile.c_str());
        if (!pIcon) {
            std::fprintf(stderr, "SDL: the window's icon %s does not load: %s\n", szFile.c_str(), SDL_GetError());
            return;
        }
        SDL_SetWindowIcon(pWindow, pIcon);
        SDL_FreeSurface(pIcon);
    }

    // Creates, shows, hides or minimises the SDL window as the Win32 one is.
    void fn_vApplyShown(HWND hwnd, tdstShown& stShown)
    {
        const bool bWanted = stShown.bShown && !stShown.bDialog;
        const bool bCreated = !stShown.pWindow;
        if (bCreated) {
            if (!bWanted) return;
            int iWidth = 0, iHeight = 0;
            fn_vLogicalSize(hwnd, stShown, iWidth, iHeight);
            if (iWidth < k_iSmallestShownSide || iHeight < k_iSmallestShownSide) {
                iWidth = k_iDefaultWidth;
                iHeight = k_iDefaultHeight;
            }
            // Hidden until it has its renderer: an accelerated renderer may
            // put a new system window in place of the first, and a window
            // shown before that would vanish under the person's eyes, taking
            // the keys and the close request sent to it along.
            Uint32 ulFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
            int iX = SDL_WINDOWPOS_CENTERED, iY = SDL_WINDOWPOS_CENTERED;
            // Full screen: made at the screen's place and size too, which
            // is all a display without a window manager does of it.
            SDL_Rect stScreen;
            if (stShown.bFullScreen && SDL_GetDisplayBounds(0, &stScreen) == 0) {
                ulFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
                iX = stScreen.x, iY = stScreen.y, iWidth = stScreen.w, iHeight = stScreen.h;
            }
            stShown.pWindow = SDL_CreateWindow(stShown.szTitle.c_str(), iX, iY, iWidth, iHeight, ulFlags);
            if (!stShown.pWindow) {
                std::fprintf(stderr, "SDL: no window for \"%s\": %s\n", stShown.szTitle.c_str(), SDL_GetError());
                stShown.bShown = false;
                return;
            }
            fn_vSetIcon(hwnd, stShown.pWindow);
            stShown.pRenderer = SDL_CreateRenderer(stShown.pWindow, -1, 0);
            if (!stShown.pRenderer) stShown.pRenderer = SDL_CreateRenderer(stShown.pWindow, -1, SDL_RENDERER_SOFTWARE);
            m_mapWindowIds[SDL_GetWindowID(stShown.pWindow)] = hwnd;
        } else if (!bWanted) {
            SDL_HideWindow(stShown.pWindow);
            return;
        }
        SDL_ShowWindow(stShown.pWindow);
        if (stShown.bIconic) SDL_MinimizeWindow(stShown.pWindow);
        else if (SDL_GetWindowFlags(stShown.pWindow) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(stShown.pWindow);
        if (bCreated) fn_vShowFrame(hwnd, false);
    }

    // Titles and client areas change without a window change: looked at a
    // few times a second.
    void fn_vRefreshWindows()
    {
        const uint32_t ulNow = SDL_GetTicks();
        if (ulNow - m_ulLastRefreshMs < 250) return;
        m_ulLastRefreshMs = ulNow;
        for (auto& [hwnd, stShown] : m_mapShown) {
            fn_vReadWindow(hwnd, stShown);
            if (!stShown.pWindow) fn_vApplyShown(hwnd, stShown);
        }
    }

    // Draws the window's newest frame (uploading it first when it is new).
    void fn_vShowFrame(HWND hwnd, bool bUpload)
    {
        auto itFrame = m_mapFrames.find(hwnd);
        if (itFrame == m_mapFrames.end()) return;
        tdstPending& stFrame = itFrame->second;
        auto itShown = m_mapShown.find(hwnd);
        if (itShown == m_mapShown.end()) return;
        tdstShown& stShown = itShown->second;
        if (!stShown.pWindow) return;
        if (!stShown.pRenderer) return;
        if (!stShown.pTexture || stShown.iTexWidth != stFrame.iWidth || stShown.iTexHeight != stFrame.iHeight ||
            stShown.eTexFormat != stFrame.eFormat) {
            if (stShown.pTexture) SDL_DestroyTexture(stShown.pTexture);
            stShown.pTexture = SDL_CreateTexture(stShown.pRenderer, fn_ulSdlFormat(stFrame.eFormat),
                                                 SDL_TEXTUREACCESS_STREAMING, stFrame.iWidth, stFrame.iHeight);
            // The first frame, or a new mode: a window takes its size.
            if (stShown.pTexture && !stShown.bFullScreen &&
                (stShown.iTexWidth != stFrame.iWidth || stShown.iTexHeight != stFrame.iHeight))
                SDL_SetWindowSize(stShown.pWindow, stFrame.iWidth, stFrame.iHeight);
            stShown.iTexWidth = stFrame.iWidth;
            stShown.iTexHeight = stFrame.iHeight;
            stShown.eTexFormat = stFrame.eFormat;
            bUpload = true;
        }
        if (!stShown.pTexture) return;
        if (bUpload)
            SDL_UpdateTexture(stShown.pTexture, nullptr, stFrame.a_ucPixels.data(),
                              stFrame.iWidth * fn_iBytesPerPixel(stFrame.eFormat));
        int iOutWidth = 0, iOutHeight = 0;
        SDL_GetRendererOutputSize(stShown.pRenderer, &iOutWidth, &iOutHeight);
        const SDL_Rect stTarget = fn_stFit(stFrame.iWidth, stFrame.iHeight, iOutWidth, iOutHeight);
        SDL_SetRenderDrawColor(stShown.pRenderer, 0, 0, 0, 255);
        SDL_RenderClear(stShown.pRenderer);
        SDL_RenderCopy(stShown.pRenderer, stShown.pTexture, nullptr, &stTarget);
        SDL_RenderPresent(stShown.pRenderer);
        ++stShown.ullFramesShown;
    }

    // ---- events ---------------------------------------------------------------

    HWND fn_hWindowOf(Uint32 ulWindowId)
    {
        auto it = m_mapWindowIds.find(ulWindowId);
        if (it == m_mapWindowIds.end()) return nullptr;
        return m_mapShown.count(it->second) ? it->second : nullptr;
    }

    // A point of an SDL window in the Win32 screen: through the picture's
    // place in the window back to the client area the picture stands for.
    bool fn_bToScreen(Uint32 ulWindowId, int iX, int iY, POINT& stScreen)
    {
        HWND hwnd = fn_hWindowOf(ulWindowId);
        if (!hwnd) return false;
        tdstShown& stShown = m_mapShown[hwnd];
        if (!stShown.pWindow) return false;
        int iLogicalWidth = 0, iLogicalHeight = 0;
        fn_vLogicalSize(hwnd, stShown, iLogicalWidth, iLogicalHeight);
        int iWidth = 0, iHeight = 0;
        SDL_GetWindowSize(stShown.pWindow, &iWidth, &iHeight);
        const SDL_Rect stTarget = fn_stFit(iLogicalWidth, iLogicalHeight, iWidth, iHeight);
        if (stTarget.w <= 0 || stTarget.h <= 0) return false;
        const int64_t llX = (int64_t(iX) - stTarget.x) * iLogicalWidth / stTarget.w;
        const int64_t llY = (int64_t(iY) - stTarget.y) * iLogicalHeight / stTarget.h;
        stScreen.x = LONG(stShown.stClientOrigin.x + std::clamp<int64_t>(llX, 0, std::max(0, iLogicalWidth - 1)));
        stScreen.y = LONG(stShown.stClientOrigin.y + std::clamp<int64_t>(llY, 0, std::max(0, iLogicalHeight - 1)));
        return true;
    }

    void fn_vHandle(const SDL_Event& stEvent)
    {
        switch (stEvent.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint8_t ucScanCode = 0;
            bool bExtended = false;
            if (!fn_bSdlKeyToScanCode(stEvent.key.keysym.scancode, ucScanCode, bExtended)) return;
            // SDL's repeats arrive as downs of a key held: the window layer
            // makes them the repeat messages Windows sends, and no new
            // DirectInput key change.
            fn_vHostKey(ucScanCode, bExtended, stEvent.type == SDL_KEYDOWN);
            return;
        }
        case SDL_MOUSEMOTION: {
            POINT stScreen;
            if (fn_bToScreen(stEvent.motion.windowID, stEvent.motion.x, stEvent.motion.y, stScreen))
                fn_vHostMouseMove(int(stScreen.x), int(stScreen.y));
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            eMouseButton eButton;
            if (stEvent.button.button == SDL_BUTTON_LEFT) eButton = eMouseButton::Left;
            else if (stEvent.button.button == SDL_BUTTON_RIGHT) eButton = eMouseButton::Right;
            else if (stEvent.button.button == SDL_BUTTON_MIDDLE) eButton = eMouseButton::Middle;
            else return;
            POINT stScreen;
            if (fn_bToScreen(stEvent.button.windowID, stEvent.button.x, stEvent.button.y, stScreen))
                fn_vHostMouseMove(int(stScreen.x), int(stScreen.y));
            fn_vHostMouseButton(eButton, stEvent.type == SDL_MOUSEBUTTONDOWN);
            return;
        }
        case SDL_WINDOWEVENT: {
            HWND hwnd = fn_hWindowOf(stEvent.window.windowID);
            if (!hwnd) return;
            switch (stEvent.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: fn_vHostFocus(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: fn_vHostFocus(false); break;
            // Closing the window is the close box's WM_CLOSE.
            case SDL_WINDOWEVENT_CLOSE: PostMessageA(hwnd, WM_CLOSE, 0, 0); break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: fn_vShowFrame(hwnd, false); break;
            default: break;
            }
            return;
        }
        case SDL_JOYDEVICEADDED: fn_vAttachPad(stEvent.jdevice.which); return;
        case SDL_JOYDEVICEREMOVED: fn_vDetachPad(stEvent.jdevice.which); return;
        case SDL_CONTROLLERAXISMOTION: {
            auto it = m_mapPads.find(stEvent.caxis.which);
            if (it == m_mapPads.end() || !it->second.pController) return;
            for (int i = 0; i < int(std::size(k_a_eControllerAxes)); ++i)
                if (k_a_eControllerAxes[i] == stEvent.caxis.axis)
                    fn_vHostSetJoystickAxis(it->second.lHostId, i, stEvent.caxis.value);
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = m_mapPads.find(stEvent.cbutton.which);
            if (it == m_mapPads.end() || !it->second.pController) return;
            fn_vHostSetJoystickButton(it->second.lHostId, stEvent.cbutton.button,
                                      stEvent.type == SDL_CONTROLLERBUTTONDOWN);
            return;
        }
        case SDL_JOYAXISMOTION: {
            auto it = m_mapPads.find(stEvent.jaxis.which);
            if (it == m_mapPads.end() || it->second.pController) return;
            fn_vHostSetJoystickAxis(it->second.lHostId, stEvent.jaxis.axis, stEvent.jaxis.value);
            return;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            auto it = m_mapPads.find(stEvent.jbutton.which);
            if (it == m_mapPads.end() || it->second.pController) return;
            fn_vHostSetJoystickButton(it->second.lHostId, stEvent.jbutton.button, stEvent.type == SDL_JOYBUTTONDOWN);
            return;
        }
        default: return;
        }
    }

    // A pad plugged in (or there at the start) becomes a host joystick:
    // a game controller as a pad of six axes, a plain joystick as it is.
    void fn_vAttachPad(int iDeviceIndex)
    {
        tdstPad stPad;
        tdstHostJoystickDesc stDesc;
        stDesc.lMin = -32768;
        stDesc.lMax = 32767;
        if (SDL_IsGameController(iDeviceIndex)) {
            stPad.pController = SDL_GameControllerOpen(iDeviceIndex);
            if (!stPad.pController) return;
            stPad.pJoystick = SDL_GameControllerGetJoystick(stPad.pController);
            const char* szName = SDL_GameControllerName(stPad.pController);
            stDesc.szName = szName ? szName : "Pad";
            stDesc.lNbAxes = int(std::size(k_a_eControllerAxes));
            stDesc.lNbButtons = SDL_CONTROLLER_BUTTON_MAX;
            stDesc.lCategory = 2;
            stDesc.bForceFeedback = SDL_GameControllerHasRumble(stPad.pController) == SDL_TRUE;
        } else {
            stPad.pJoystick = SDL_JoystickOpen(iDeviceIndex);
            if (!stPad.pJoystick) return;
            const char* szName = SDL_JoystickName(stPad.pJoystick);
            stDesc.szName = szName ? szName : "Joystick";
            stDesc.lNbAxes = std::max(0, SDL_JoystickNumAxes(stPad.pJoystick));
            stDesc.lNbButtons = std::max(0, SDL_JoystickNumButtons(stPad.pJoystick));
            const SDL_JoystickType eType = SDL_JoystickGetType(stPad.pJoystick);
            stDesc.lCategory = eType == SDL_JOYSTICK_TYPE_WHEEL ? 3 : eType == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? 2 : 1;
            stDesc.bForceFeedback = SDL_JoystickHasRumble(stPad.pJoystick) == SDL_TRUE;
        }
        const SDL_JoystickID iInstance = SDL_JoystickInstanceID(stPad.pJoystick);
        if (m_mapPads.count(iInstance)) {   // seen already: the extra handle goes
            if (stPad.pController) SDL_GameControllerClose(stPad.pController);
            else SDL_JoystickClose(stPad.pJoystick);
            return;
        }
        stPad.lHostId = fn_lHostAttachJoystick(stDesc);
        // What is held already counts from the start.
        for (int i = 0; i < stDesc.lNbAxes; ++i)
            fn_vHostSetJoystickAxis(stPad.lHostId, i,
                                    stPad.pController
                                        ? SDL_GameControllerGetAxis(stPad.pController, k_a_eControllerAxes[i])
                                        : SDL_JoystickGetAxis(stPad.pJoystick, i));
        for (int i = 0; i < stDesc.lNbButtons; ++i)
            fn_vHostSetJoystickButton(stPad.lHostId, i,
                                      stPad.pController
                                          ? SDL_GameControllerGetButton(stPad.pController, SDL_GameControllerButton(i))
                                          : SDL_JoystickGetButton(stPad.pJoystick, i));
        m_mapPads[iInstance] = stPad;
    }

    // Unplugged: the host joystick goes (the input wrapper keeps its record,
    // not present).
    void fn_vDetachPad(SDL_JoystickID iInstance)
    {
        auto it = m_mapPads.find(iInstance);
        if (it == m_mapPads.end()) return;
        fn_bHostDetachJoystick(it->second.lHostId);
        if (it->second.pController) SDL_GameControllerClose(it->second.pController);
        else SDL_JoystickClose(it->second.pJoystick);
        m_mapPads.erase(it);
    }

    static int fn_iRumble(tdstPad& stPad)
    {
        return stPad.pController ? SDL_GameControllerRumble(stPad.pController, stPad.uwLow, stPad.uwHigh, k_ulRumbleMs)
                                 : SDL_JoystickRumble(stPad.pJoystick, stPad.uwLow, stPad.uwHigh, k_ulRumbleMs);
    }

    void fn_vSetRumble(int lHostId, uint16_t uwLow, uint16_t uwHigh)
    {
        for (auto& [iInstance, stPad] : m_mapPads) {
            if (stPad.lHostId != lHostId) continue;
            stPad.uwLow = uwLow;
            stPad.uwHigh = uwHigh;
            fn_iRumble(stPad);
            stPad.ulRumbleRenewMs = SDL_GetTicks() + k_ulRumbleMs / 2;
        }
    }

    void fn_vRenewRumble()
    {
        const uint32_t ulNow = SDL_GetTicks();
        for (auto& [iInstance, stPad] : m_mapPads)
            if ((stPad.uwLow || stPad.uwHigh) && int32_t(ulNow - stPad.ulRumbleRenewMs) >= 0) {
                fn_iRumble(stPad);
                stPad.ulRumbleRenewMs = ulNow + k_ulRumbleMs / 2;
            }
    }

    // ---- boxes ----------------------------------------------------------------

    int fn_iShowBoxOnThread(const tdstHostBox& stBox)
    {
        std::vector<SDL_MessageBoxButtonData> a_stButtons;
        for (const auto& stButton : stBox.a_stButtons) {
            Uint32 ulFlags = 0;
            if (stButton.iId == stBox.iReturnId) ulFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (stButton.iId == stBox.iEscapeId) ulFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            a_stButtons.push_back({ulFlags, stButton.iId, stButton.szText.c_str()});
        }
        SDL_MessageBoxData stData{};
        stData.flags = stBox.eKind == tdstHostBox::eIcon::Error     ? SDL_MESSAGEBOX_ERROR
                       : stBox.eKind == tdstHostBox::eIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                                    : SDL_MESSAGEBOX_INFORMATION;
        // The owner's window, or the top-level window it belongs to.
        HWND hOwner = stBox.hOwner;
        {
            auto lock = fn_stLockUser();
            for (auto p = fn_pFindWindowLocked(hOwner); p && (p->ulStyle & WS_CHILD); p = fn_pFindWindowLocked(p->hParent))
                hOwner = p->hParent;
        }
        auto it = hOwner ? m_mapShown.find(hOwner) : m_mapShown.end();
        stData.window = it != m_mapShown.end() && it->second.pWindow && it->second.bShown ? it->second.pWindow : nullptr;
        stData.title = stBox.szCaption.c_str();
        stData.message = stBox.szText.c_str();
        stData.numbuttons = int(a_stButtons.size());
        stData.buttons = a_stButtons.data();
        int iPressed = -1;
        if (SDL_ShowMessageBox(&stData, &iPressed) != 0) return 0;   // SDL cannot show one here
        return iPressed < 0 ? stBox.iEscapeId : iPressed;
    }

    std::shared_ptr<tdstHostBackend> m_pHeadless = fn_pHeadlessBackend();
    std::thread m_thread;

    // Shared with the game's threads.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bWork = false;
    bool m_bStop = false;
    bool m_bStopped = false;
    std::deque<tdstTask> m_a_stTasks;
    std::map<HWND, tdstWanted> m_mapWanted;
    std::map<HWND, tdstPending> m_mapPending;
    std::map<int, std::pair<uint16_t, uint16_t>> m_mapRumble;
    std::map<HWND, bool> m_mapFullScreen;

    // The backend thread's own.
    std::map<HWND, tdstPending> m_mapFrames;
    std::map<HWND, tdstShown> m_mapShown;
    std::map<HWND, bool> m_mapFullScreenOf;   // what the devices asked, shown or not
    std::map<Uint32, HWND> m_mapWindowIds;
    std::map<SDL_JoystickID, tdstPad> m_mapPads;
    uint32_t m_ulLastRefreshMs = 0;
};

} // namespace

bool fn_bSdlHostWindow(HWND hwnd, uint32_t& ulSdlWindowId, uint64_t& ullFramesShown)
{
    auto pSdl = std::dynamic_pointer_cast<tdstSdlBackend>(fn_pHostBackend());
    if (!pSdl) {
        ulSdlWindowId = 0;
        ullFramesShown = 0;
        return false;
    }
    return pSdl->fn_bProbe(hwnd, ulSdlWindowId, ullFramesShown);
}

std::shared_ptr<tdstHostBackend> fn_pStartSdlHost(std::string& szError)
{
    auto pBackend = std::make_shared<tdstSdlBackend>();
    if (!pBackend->fn_bStart(szError)) return nullptr;
    return pBackend;
}

#else // no SDL2 in this build

bool fn_bSdlHostWindow(HWND, uint32_t& ulSdlWindowId, uint64_t& ullFramesShown)
{
    ulSdlWindowId = 0;
    ullFramesShown = 0;
    return false;
}

std::shared_ptr<tdstHostBackend> fn_pStartSdlHost(std::string& szError)
{
    szError = "this build has no SDL2 (libsdl2-dev)";
    return nullptr;
}

#endif

namespace {

bool fn_bHostAsked(const char* szName)
{
    const char* szHost = std::getenv("DASHMOOR_HOST");
    return strcasecmp(szHost ? szHost : "", szName) == 0;
}

bool fn_bDisplaySet()
{
    const char* szDisplay = std::getenv("DISPLAY");
    const char* szWayland = std::getenv("WAYLAND_DISPLAY");
    return (szDisplay && *szDisplay) || (szWayland && *szWayland);
}

} // namespace

namespace {
std::atomic<bool> g_bDisplayRequired{false};
} // namespace

void fn_vRequireDisplay()
{
    g_bDisplayRequired = true;
}

bool fn_bNoDisplayForHost()
{
    return !fn_bHostAsked("headless") && !fn_bHostAsked("sdl") && !fn_bDisplaySet();
}

std::shared_ptr<tdstHostBackend> fn_pChooseHostBackend()
{
    const char* szHost = std::getenv("DASHMOOR_HOST");
    const std::string szWanted = szHost ? szHost : "";
    if (fn_bHostAsked("headless")) return nullptr;
    const bool bInsist = fn_bHostAsked("sdl");
    if (!szWanted.empty() && !bInsist)
        std::fprintf(stderr, "DASHMOOR_HOST: \"%s\" is neither \"sdl\" nor \"headless\"; choosing as without it\n",
                     szWanted.c_str());
    const char* szDisplay = std::getenv("DISPLAY");
    if (!bInsist && !fn_bDisplaySet()) return nullptr;
    std::string szError;
    auto pBackend = fn_pStartSdlHost(szError);
    if (!pBackend) {
        const std::string szWhere = szDisplay && *szDisplay ? std::string(" on DISPLAY=\"") + szDisplay + "\"" : "";
#if DM_HAVE_SDL2
        // A display named but not there: a game nobody sees would wait in
        // its menus. Said in one line, and the program ends.
        if (g_bDisplayRequired) {
            std::fprintf(stderr,
                         "Dashmoor has no display: SDL video did not start%s (%s). Start it on a desktop, or set "
                         "DASHMOOR_HOST=headless to run it without a window.\n",
                         szWhere.c_str(), szError.c_str());
            std::fflush(stderr);
            std::exit(1);
        }
#endif
        std::fprintf(stderr,
                     "SDL video did not start%s (%s): the game runs headless, without a window "
                     "(check DISPLAY, or set DASHMOOR_HOST=headless to run without one on purpose)\n",
                     szWhere.c_str(), szError.c_str());
        std::fflush(stderr);
    }
    return pBackend;
}

} // namespace w32
