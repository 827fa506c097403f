// The game run whole on a display (Xvfb): with DISPLAY set it chooses the SDL
// host, its dialog shows as a box a key answers, its window opens, keys sent
// to the window reach the game, the window shows what the game presents, and
// closing the window ends the game with exit code 0; on the default data set
// the menus answer keys and a race shows in the window.
#include "dictionary_writer.h"
#include "fixture_tree.h"
#include "loading_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if DM_HAVE_SDL2 && DM_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#endif

namespace {

#if !(DM_HAVE_SDL2 && DM_HAVE_X11)

TEST(GameWindow, NeedsSdl2AndX11)
{
    GTEST_SKIP() << "the game-window tests need SDL2 and Xlib in the build: install libsdl2-dev and libx11-dev";
}

#else

namespace fs = std::filesystem;

std::string fn_szFindOnPath(const char* szName)
{
    const char* szPath = std::getenv("PATH");
    std::string szAll = szPath ? szPath : "/usr/bin";
    size_t ulStart = 0;
    while (ulStart <= szAll.size()) {
        size_t ulEnd = szAll.find(':', ulStart);
        if (ulEnd == std::string::npos) ulEnd = szAll.size();
        const fs::path stCandidate = fs::path(szAll.substr(ulStart, ulEnd - ulStart)) / szName;
        if (access(stCandidate.c_str(), X_OK) == 0) return stCandidate.string();
        ulStart = ulEnd + 1;
    }
    return "";
}

// An X server of the test's own on a display number it picks itself.
class XvfbServer {
public:
    bool start(std::string& szError)
    {
        const std::string szXvfb = fn_szFindOnPath("Xvfb");
        if (szXvfb.empty()) {
            szError = "Xvfb is not installed (package xvfb)";
            return false;
        }
        int a_iPipe[2];
        if (pipe(a_iPipe) != 0) return false;
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);   // the server goes with the test, however it ends
            close(a_iPipe[0]);
            const int iDevNull = open("/dev/null", O_RDWR);
            dup2(iDevNull, 1);
            dup2(iDevNull, 2);
            const std::string szFd = std::to_string(a_iPipe[1]);
            execl(szXvfb.c_str(), "Xvfb", "-displayfd", szFd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(a_iPipe[1]);
        std::string szNumber;
        pollfd stPoll{a_iPipe[0], POLLIN, 0};
        while (szNumber.find('\n') == std::string::npos && poll(&stPoll, 1, 10000) > 0) {
            char a_c[16];
            const ssize_t n = read(a_iPipe[0], a_c, sizeof a_c);
            if (n <= 0) break;
            szNumber.append(a_c, size_t(n));
        }
        close(a_iPipe[0]);
        if (szNumber.find('\n') == std::string::npos) {
            szError = "Xvfb did not start";
            return false;
        }
        m_szDisplay = ":" + szNumber.substr(0, szNumber.find('\n'));
        return true;
    }
    ~XvfbServer() { stop(); }
    // The X server ends, as when a desktop session closes under the game.
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    const std::string& display() const { return m_szDisplay; }

private:
    pid_t m_pid = -1;
    std::string m_szDisplay;
};

// Windows come and go while the test looks at them (a box closes): a request
// about one that went fails, and the test looks again.
int fn_iIgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

std::string fn_szWindowsPath(const fs::path& path)
{
    std::string szPath = path.string();
    for (char& c : szPath)
        if (c == '/') c = '\\';
    return szPath;
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string szError;
        if (!m_stServer.start(szError)) GTEST_SKIP() << szError;
        XSetErrorHandler(fn_iIgnoreXError);
        m_pDisplay = XOpenDisplay(m_stServer.display().c_str());
        ASSERT_NE(m_pDisplay, nullptr) << m_stServer.display();

        if (!m_bStagedData) {
            fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_ERR", "DIC_ERR",
                                       fn_a_stErrorDictionaryFixture());
            fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_GAM", "DIC_GAM",
                                       {{"GROPTDG", "Options", {{"TITLE", "Graphics"}}}});
            fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_MNU", "DIC_MNU",
                                       {{"MENU", "Menu", {{"PLAY", "Play"}}}});
            // A loading picture with a different colour nearly everywhere.
            fn_bWriteLoadingImage(m_stTree.root(), fn_a_uwLoadingPattern([](int32_t x, int32_t y) {
                                      return uint16_t((x * 7) ^ (y << 5));
                                  }));
        }
        m_stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
        // In a window, which the tests read at the game's own size; the
        // full-screen test takes this away.
        m_stTree.writeMachine("DMR.INI", "[GRAPHICS]\r\nWINDOWED=1\r\n");
        m_stTree.writeMachine("Quenby/Quenby.ini",
                              "[DASHMOOR]\r\nDirectory=" + fn_szWindowsPath(m_stTree.root()) + "\r\n");
    }

    void TearDown() override
    {
        if (m_runner.joinable()) {
            // Whatever happened, the game goes: its time limit ends it.
            m_runner.join();
        }
        if (m_pDisplay) XCloseDisplay(m_pDisplay);
    }

    // Starts the game on the display, choosing its host as a desktop run
    // does (DASHMOOR_HOST unset).
    void startGame(const std::map<std::string, std::string>& mEnv = {})
    {
        tdstRunOptions stOptions;
        stOptions.mEnvSet = mEnv;
        stOptions.a_szEnvUnset = {"DASHMOOR_HOST", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        stOptions.mEnvSet["DISPLAY"] = m_stServer.display();
        stOptions.mEnvSet["SDL_AUDIODRIVER"] = "dummy";
        stOptions.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
        stOptions.mEnvSet["DASHMOOR_MENU_TIME_LIMIT"] = "600000";
        // Generous: a sanitised start on a loaded machine can take half a
        // minute before the window shows.
        stOptions.timeLimit = std::chrono::milliseconds(150000);
        // Sanitised builds: the display libraries SDL loads keep data to
        // the end of the process and are unloaded before the leak check can
        // name them. The game's own leaks are checked in its headless runs,
        // the backend's in its in-process tests.
        stOptions.mEnvSet["LSAN_OPTIONS"] = "detect_leaks=0";
        m_runner = std::thread([this, stOptions] {
            m_stResult = m_stTree.run("release", stOptions);
            m_bEnded = true;
        });
    }

    // A window's title as a window manager reads it (UTF-8 first).
    std::string title(Window w)
    {
        Atom ulType = 0;
        int iFormat = 0;
        unsigned long ulCount = 0, ulAfter = 0;
        unsigned char* p_ucData = nullptr;
        std::string szTitle;
        if (XGetWindowProperty(m_pDisplay, w, XInternAtom(m_pDisplay, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(m_pDisplay, "UTF8_STRING", False), &ulType, &iFormat, &ulCount, &ulAfter,
                               &p_ucData) == Success &&
            p_ucData && iFormat == 8)
            szTitle.assign(reinterpret_cast<char*>(p_ucData), ulCount);
        if (p_ucData) XFree(p_ucData);
        if (szTitle.empty()) {
            char* szName = nullptr;
            XFetchName(m_pDisplay, w, &szName);
            if (szName) {
                szTitle = szName;
                XFree(szName);
            }
        }
        return szTitle;
    }

    std::map<Window, std::string> topLevelWindows()
    {
        std::map<Window, std::string> mapWindows;
        Window wRoot, wParent;
        Window* a_wChildren = nullptr;
        unsigned uiCount = 0;
        if (!XQueryTree(m_pDisplay, DefaultRootWindow(m_pDisplay), &wRoot, &wParent, &a_wChildren, &uiCount))
            return mapWindows;
        for (unsigned i = 0; i < uiCount; ++i) {
            XWindowAttributes stAttributes;
            if (!XGetWindowAttributes(m_pDisplay, a_wChildren[i], &stAttributes) ||
                stAttributes.map_state != IsViewable)
                continue;
            mapWindows[a_wChildren[i]] = title(a_wChildren[i]);
        }
        if (a_wChildren) XFree(a_wChildren);
        return mapWindows;
    }

    void sendKey(Window w, KeySym ulKey, bool bDown, unsigned uiState = 0)
    {
        XKeyEvent stKey{};
        stKey.type = bDown ? KeyPress : KeyRelease;
        stKey.display = m_pDisplay;
        stKey.window = w;
        stKey.root = DefaultRootWindow(m_pDisplay);
        stKey.time = CurrentTime;
        stKey.same_screen = True;
        stKey.keycode = XKeysymToKeycode(m_pDisplay, ulKey);
        stKey.state = uiState;
        XEvent stEvent{};
        stEvent.xkey = stKey;
        XSendEvent(m_pDisplay, w, True, bDown ? KeyPressMask : KeyReleaseMask, &stEvent);
        XFlush(m_pDisplay);
    }

    // Waits for the game's window, answering with Return every box shown
    // before it (the graphics options dialog); 0 when none came.
    Window waitForGameWindow()
    {
        std::set<Window> setAnswered;
        const auto stEnd = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < stEnd && !m_bEnded) {
            for (const auto& [w, szName] : topLevelWindows()) {
                if (szName == "Dashmoor") return w;
                if (setAnswered.insert(w).second) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // let the box settle
                    // On a busy machine the game's window can be listed
                    // before its title is set, and stay untitled longer
                    // than the settling: it is no box to answer. Every
                    // box has its caption; an untitled window is looked
                    // at again until it has one.
                    const std::string szSettled = title(w);
                    if (szSettled == "Dashmoor") return w;
                    if (szSettled.empty()) {
                        setAnswered.erase(w);
                        continue;
                    }
                    m_a_szBoxes.push_back(szSettled);
                    sendKey(w, XK_Return, true);
                    sendKey(w, XK_Return, false);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // Holds Ctrl+F11 on the window until the game has written a screenshot.
    std::vector<fs::path> takeScreenshots(Window w)
    {
        XSetInputFocus(m_pDisplay, w, RevertToParent, CurrentTime);
        sendKey(w, XK_Control_L, true);
        sendKey(w, XK_F11, true, ControlMask);
        std::vector<fs::path> a_shots;
        const auto stEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (a_shots.size() < 2 && std::chrono::steady_clock::now() < stEnd && !m_bEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            a_shots.clear();
            for (const auto& stEntry : fs::recursive_directory_iterator(m_stTree.root()))
                if (stEntry.path().filename().string().rfind("DMSHOT", 0) == 0) a_shots.push_back(stEntry.path());
        }
        sendKey(w, XK_F11, false, ControlMask);
        sendKey(w, XK_Control_L, false);
        std::sort(a_shots.begin(), a_shots.end());
        return a_shots;
    }

    // The person closes the window: the window manager's delete request.
    void closeWindow(Window w)
    {
        XEvent stEvent{};
        stEvent.xclient.type = ClientMessage;
        stEvent.xclient.window = w;
        stEvent.xclient.message_type = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        stEvent.xclient.format = 32;
        stEvent.xclient.data.l[0] = long(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
        stEvent.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_pDisplay, w, False, NoEventMask, &stEvent);
        XFlush(m_pDisplay);
    }

    XvfbServer m_stServer;
    Display* m_pDisplay = nullptr;
    FixtureTree m_stTree;
    std::thread m_runner;
    std::atomic<bool> m_bEnded{false};
    tdstRunResult m_stResult;
    std::vector<std::string> m_a_szBoxes;
    bool m_bStagedData = false;   // the default data set as staged, untouched
};

TEST_F(GameWindow, OpensOnTheDisplayTakesKeysAndEndsWhenClosed)
{
    startGame();
    const Window wGame = waitForGameWindow();
    ASSERT_NE(wGame, 0u) << "no game window; boxes answered: " << m_a_szBoxes.size() << "\n" << m_stResult.szStderr;
    // The graphics options dialog came first, as a box on the display.
    std::string szBoxes;
    for (const std::string& sz : m_a_szBoxes) szBoxes += " \"" + sz + "\"";
    ASSERT_EQ(m_a_szBoxes.size(), 1u) << "boxes:" << szBoxes;
    EXPECT_EQ(m_a_szBoxes[0], "Dashmoor - Graphics");

    XWindowAttributes stAttributes;
    ASSERT_TRUE(XGetWindowAttributes(m_pDisplay, wGame, &stAttributes));
    EXPECT_EQ(stAttributes.width, 640);
    EXPECT_EQ(stAttributes.height, 480);

    // Ctrl+F11 typed into the window: the game takes screenshots.
    const std::vector<fs::path> a_shots = takeScreenshots(wGame);
    EXPECT_FALSE(a_shots.empty()) << "the keys sent to the window did not reach the game";

    closeWindow(wGame);
    m_runner.join();
    EXPECT_FALSE(m_stResult.bTimedOut);
    EXPECT_EQ(m_stResult.iExitCode, 0) << m_stResult.szStderr;
    EXPECT_EQ(m_stResult.szStderr.find("runs headless"), std::string::npos) << m_stResult.szStderr;
}

// Without WINDOWED=1 in the machine folder's DMR.INI the game's window takes
// the whole screen, the 640x480 picture scaled with its aspect kept (bars
// beside it on a wider screen); the desktop knows it as "dashmoor" with the
// game's own icon.
TEST_F(GameWindow, WithoutWindowedItFillsTheScreenAsDashmoorWithItsIcon)
{
    fs::remove(m_stTree.machineDir() / "DMR.INI");
    startGame();
    ASSERT_NE(waitForGameWindow(), 0u) << m_stResult.szStderr;
    // The board takes the screen once the 3D engine starts: the game's
    // window, made again full screen.
    XWindowAttributes stRoot;
    ASSERT_TRUE(XGetWindowAttributes(m_pDisplay, DefaultRootWindow(m_pDisplay), &stRoot));
    Window wGame = 0;
    const auto stEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!wGame && std::chrono::steady_clock::now() < stEnd && !m_bEnded) {
        for (const auto& [w, szName] : topLevelWindows()) {
            XWindowAttributes stAttributes;
            if (szName == "Dashmoor" && XGetWindowAttributes(m_pDisplay, w, &stAttributes) &&
                stAttributes.width == stRoot.width && stAttributes.height == stRoot.height)
                wGame = w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(wGame, 0u) << "no window of the screen's size " << stRoot.width << "x" << stRoot.height;
    EXPECT_EQ(topLevelWindows().size(), 1u);

    XClassHint stClass{};
    ASSERT_TRUE(XGetClassHint(m_pDisplay, wGame, &stClass));
    EXPECT_STREQ(stClass.res_name, "dashmoor");
    EXPECT_STREQ(stClass.res_class, "dashmoor");
    XFree(stClass.res_name);
    XFree(stClass.res_class);

    Atom ulType = 0;
    int iFormat = 0;
    unsigned long ulCount = 0, ulAfter = 0;
    unsigned char* p_ucIcon = nullptr;
    ASSERT_EQ(XGetWindowProperty(m_pDisplay, wGame, XInternAtom(m_pDisplay, "_NET_WM_ICON", False), 0, 2, False,
                                 AnyPropertyType, &ulType, &iFormat, &ulCount, &ulAfter, &p_ucIcon),
              Success);
    ASSERT_NE(p_ucIcon, nullptr) << "no icon";
    ASSERT_EQ(ulCount, 2u);
    const long* a_lSize = reinterpret_cast<const long*>(p_ucIcon);
    EXPECT_EQ(a_lSize[0], 64);
    EXPECT_EQ(a_lSize[1], 64);
    XFree(p_ucIcon);

    closeWindow(wGame);
    m_runner.join();
    EXPECT_EQ(m_stResult.iExitCode, 0) << m_stResult.szStderr;
}

// The X server ending under a windowed game: one line says so and the game
// ends with 1, no abort (it once joined its own host thread on the way out).
TEST_F(GameWindow, TheDisplayGoingAwayEndsTheGameWithOneLine)
{
    startGame();
    const Window wGame = waitForGameWindow();
    ASSERT_NE(wGame, 0u) << m_stResult.szStderr;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XCloseDisplay(m_pDisplay);
    m_pDisplay = nullptr;
    m_stServer.stop();
    m_runner.join();
    EXPECT_FALSE(m_stResult.bTimedOut);
    EXPECT_EQ(m_stResult.iSignal, 0) << m_stResult.szStderr;
    EXPECT_EQ(m_stResult.iExitCode, 1) << m_stResult.szStderr;
    const std::string szLine = "the display \"" + m_stServer.display() + "\" went away: the game ends\n";
    const std::string& szErr = m_stResult.szStderr;
    size_t ulCount = 0;
    for (size_t ul = szErr.find(szLine); ul != std::string::npos; ul = szErr.find(szLine, ul + 1)) ++ulCount;
    EXPECT_EQ(ulCount, 1u) << szErr;
    EXPECT_EQ(szErr.find("system_error"), std::string::npos) << szErr;
}

// The newest frame the board dumped as it presented it (8 bits a channel by
// bit replication of its 565 pixels); empty when none.
std::string fn_szNewestDumpedFrame(const fs::path& stFolder)
{
    for (int i = 64; i >= 1; --i) {
        std::ifstream stIn(stFolder / ("swap-" + std::to_string(i) + ".ppm"), std::ios::binary);
        if (stIn) return std::string((std::istreambuf_iterator<char>(stIn)), std::istreambuf_iterator<char>());
    }
    return "";
}

TEST_F(GameWindow, ShowsTheFrameTheGamePresents)
{
    const fs::path stFrames = m_stTree.root() / "frames";
    fs::create_directories(stFrames);
    startGame({{"DASHMOOR_SWGLIDE_DUMP", stFrames.string()}});
    const Window wGame = waitForGameWindow();
    ASSERT_NE(wGame, 0u);
    // Compared at the frame's 565 precision: how 5 and 6 bits widen to 8 is
    // the renderer's business. -1: no whole frame dumped yet.
    const std::string szHeader = "P6\n640 480\n255\n";
    auto fn_iDifferingPixels = [&] {
        XImage* pImage = XGetImage(m_pDisplay, wGame, 0, 0, 640, 480, AllPlanes, ZPixmap);
        const std::string szFrame = fn_szNewestDumpedFrame(stFrames);
        if (!pImage || szFrame.size() != szHeader.size() + 640u * 480u * 3u) {
            if (pImage) XDestroyImage(pImage);
            return -1;
        }
        auto fn_ul565 = [](uint32_t ul) { return ((ul >> 19) & 0x1F) << 11 | ((ul >> 10) & 0x3F) << 5 | ((ul >> 3) & 0x1F); };
        int iDiffering = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const size_t i = szHeader.size() + (size_t(y) * 640 + size_t(x)) * 3;
                const uint32_t ulPresented = uint32_t(uint8_t(szFrame[i])) << 16 |
                                             uint32_t(uint8_t(szFrame[i + 1])) << 8 | uint8_t(szFrame[i + 2]);
                if (fn_ul565(uint32_t(XGetPixel(pImage, x, y))) != fn_ul565(ulPresented)) ++iDiffering;
            }
        XDestroyImage(pImage);
        return iDiffering;
    };
    // The game presents frames while it settles in its menus: the window
    // comes to show the newest one presented, however slowly a loaded
    // machine gets there (the bound only ends a window that never does).
    int iDiffering = fn_iDifferingPixels();
    for (auto stHung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         iDiffering != 0 && std::chrono::steady_clock::now() < stHung; iDiffering = fn_iDifferingPixels())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(iDiffering, -1) << "no presented frame dumped";
    EXPECT_EQ(iDiffering, 0);

    closeWindow(wGame);
    m_runner.join();
    EXPECT_EQ(m_stResult.iExitCode, 0) << m_stResult.szStderr;
}


// The default data set in the window: the menus' pages answer keys typed into
// the window, and the keys alone start a race the window shows.
class GameWindowOnStagedData : public GameWindow {
protected:
    GameWindowOnStagedData() { m_bStagedData = true; }

    // The window's picture, one 0xRRGGBB value a pixel, rows of its width;
    // empty when unreadable.
    std::vector<uint32_t> picture(Window w)
    {
        std::vector<uint32_t> a_ul;
        XWindowAttributes stAttributes;
        if (!XGetWindowAttributes(m_pDisplay, w, &stAttributes)) return a_ul;
        const int iWidth = stAttributes.width, iHeight = stAttributes.height;
        XImage* pImage = XGetImage(m_pDisplay, w, 0, 0, unsigned(iWidth), unsigned(iHeight), AllPlanes, ZPixmap);
        if (!pImage) return a_ul;
        a_ul.reserve(size_t(iWidth) * size_t(iHeight));
        for (int y = 0; y < iHeight; ++y)
            for (int x = 0; x < iWidth; ++x) a_ul.push_back(uint32_t(XGetPixel(pImage, x, y)) & 0xFFFFFF);
        XDestroyImage(pImage);
        return a_ul;
    }

    static double changedShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size() || a.empty()) return 1.0;
        size_t ulChanged = 0;
        for (size_t i = 0; i < a.size(); ++i) ulChanged += a[i] != b[i];
        return double(ulChanged) / double(a.size());
    }

    // Waits until the window's picture stops changing for a while (the
    // menus settled); the settled picture.
    std::vector<uint32_t> settledPicture(Window w, int iSeconds = 20)
    {
        std::vector<uint32_t> a_ulLast = picture(w);
        int iSame = 0;
        const auto stEnd = std::chrono::steady_clock::now() + std::chrono::seconds(iSeconds);
        while (iSame < 5 && std::chrono::steady_clock::now() < stEnd && !m_bEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::vector<uint32_t> a_ul = picture(w);
            iSame = a_ul == a_ulLast ? iSame + 1 : 0;
            a_ulLast = std::move(a_ul);
        }
        return a_ulLast;
    }

    static size_t fn_ulColours(const std::vector<uint32_t>& a_ul)
    {
        return std::set<uint32_t>(a_ul.begin(), a_ul.end()).size();
    }

    // The race: a textured view with its HUD, unlike the menus' flat pages
    // and the loading screen (a handful of colours each). The race may size
    // the window to its own resolution, or open another: wRace follows it.
    std::vector<uint32_t> waitForRace(Window& wRace)
    {
        std::vector<uint32_t> a_ulRace;
        const auto stEnd = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < stEnd && !m_bEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            a_ulRace = picture(wRace);
            if (a_ulRace.empty())
                for (const auto& [w, szName] : topLevelWindows())
                    if (szName == "Dashmoor") wRace = w;
            if (fn_ulColours(a_ulRace) > 64) break;
        }
        return a_ulRace;
    }

    void typeKey(Window w, KeySym ulKey)
    {
        sendKey(w, ulKey, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        sendKey(w, ulKey, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
};

// Keys held as a person holds them: the X server's own key events (the
// XTest extension, found at run time), press and release from one process,
// so the hold is what the server sees and not a program's start-up time.
class XTestKeys {
public:
    explicit XTestKeys(Display* pDisplay) : m_pDisplay(pDisplay)
    {
        // Never unloaded: its first call hooks the display's close to the
        // library, and XCloseDisplay would jump into unmapped code.
        m_pLibrary = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (m_pLibrary) m_pfnFakeKey = reinterpret_cast<tdfnFakeKey>(dlsym(m_pLibrary, "XTestFakeKeyEvent"));
    }
    ~XTestKeys()
    {
        if (m_pLibrary) dlclose(m_pLibrary);
    }
    bool usable() const { return m_pfnFakeKey != nullptr; }
    // Down, ulHoldMs, up; how long the key was down between the server's
    // answers to the two (a machine too busy for the test itself holds it
    // longer than asked).
    std::chrono::milliseconds hold(KeySym ulKey, int iHoldMs)
    {
        const unsigned uiCode = XKeysymToKeycode(m_pDisplay, ulKey);
        m_pfnFakeKey(m_pDisplay, uiCode, True, 0);
        XSync(m_pDisplay, False);
        const auto stDown = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(stDown + std::chrono::milliseconds(iHoldMs));
        m_pfnFakeKey(m_pDisplay, uiCode, False, 0);
        XSync(m_pDisplay, False);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stDown);
    }

private:
    using tdfnFakeKey = int (*)(Display*, unsigned, int, unsigned long);
    Display* m_pDisplay;
    void* m_pLibrary = nullptr;
    tdfnFakeKey m_pfnFakeKey = nullptr;
};

// Processes that only spin, as many as asked, beside the game while they
// live: a busy machine, whatever the machine is doing besides.
class CpuStressor {
public:
    explicit CpuStressor(int iCount)
    {
        for (int i = 0; i < iCount; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;) asm volatile("" ::: "memory");
            }
            if (pid > 0) m_a_pid.push_back(pid);
        }
    }
    ~CpuStressor()
    {
        for (pid_t pid : m_a_pid) kill(pid, SIGKILL);
        for (pid_t pid : m_a_pid) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_a_pid;
};

// The highlighted line of a menu page in the frame the board presented last
// (a 640x480 PPM): its band's orange at the left of the lines; -1 when
// none or the file is being written.
int fn_iHighlightedLine(const fs::path& stFrame)
{
    std::ifstream stIn(stFrame, std::ios::binary);
    const std::string sz((std::istreambuf_iterator<char>(stIn)), std::istreambuf_iterator<char>());
    const std::string szHeader = "P6\n640 480\n255\n";
    if (sz.size() != szHeader.size() + 640u * 480u * 3u || sz.compare(0, szHeader.size(), szHeader) != 0) return -1;
    int iLine = -1;
    for (int i = 0; i < 12; ++i) {
        const size_t ul = szHeader.size() + (size_t(120 + 28 * i + 12) * 640 + 84) * 3;
        const int r = uint8_t(sz[ul]), g = uint8_t(sz[ul + 1]), b = uint8_t(sz[ul + 2]);
        if (r > 180 && g > 90 && g < 150 && b < 60) {
            if (iLine >= 0) return -1;
            iLine = i;
        }
    }
    return iLine;
}

std::string fn_szLoadAverage()
{
    std::ifstream stIn("/proc/loadavg");
    std::string sz;
    std::getline(stIn, sz);
    return sz;
}

// Full screen on a busy machine (spinning processes beside the game and
// whatever else runs, 30 on eight cores and as many per core elsewhere):
// one 80 ms press of Down moves the highlight one line, as in a window on a
// quiet machine; held 600 ms it moves on at the menus'
// own rate (again at 400, 480 and 560 ms), not at every frame.
TEST_F(GameWindowOnStagedData, FullScreenBesideALoadA80MsPressMovesOneLine)
{
    fs::remove(m_stTree.machineDir() / "DMR.INI");
    XTestKeys stKeys(m_pDisplay);
    if (!stKeys.usable()) GTEST_SKIP() << "no XTest extension library (package libxtst6)";
    const fs::path stFrame = m_stTree.root() / "last.ppm";
    startGame({{"DASHMOOR_SWGLIDE_DUMP_LAST", stFrame.string()}});
    ASSERT_NE(waitForGameWindow(), 0u) << m_stResult.szStderr;
    XWindowAttributes stRoot;
    ASSERT_TRUE(XGetWindowAttributes(m_pDisplay, DefaultRootWindow(m_pDisplay), &stRoot));
    Window wGame = 0;
    for (auto stEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !wGame && std::chrono::steady_clock::now() < stEnd && !m_bEnded;
         std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        for (const auto& [w, szName] : topLevelWindows()) {
            XWindowAttributes stAttributes;
            if (szName == "Dashmoor" && XGetWindowAttributes(m_pDisplay, w, &stAttributes) &&
                stAttributes.width == stRoot.width && stAttributes.height == stRoot.height)
                wGame = w;
        }
    ASSERT_NE(wGame, 0u) << "no full-screen window\n" << m_stResult.szStderr;
    XSetInputFocus(m_pDisplay, wGame, RevertToParent, CurrentTime);
    XSync(m_pDisplay, False);

    // The line the menus settle on: the same in the presented frame for a
    // second and a half.
    auto fn_iSettledLine = [&] {
        int iLast = -2, iSame = 0;
        for (auto stEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             iSame < 6 && std::chrono::steady_clock::now() < stEnd && !m_bEnded;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const int iLine = fn_iHighlightedLine(stFrame);
            iSame = iLine == iLast && iLine >= 0 ? iSame + 1 : 0;
            iLast = iLine;
        }
        return iSame >= 6 ? iLast : -1;
    };
    ASSERT_EQ(fn_iSettledLine(), 0) << "the main page, on its first line\n" << m_stResult.szStderr;

    // The main page's seven lines, Down going round from the last.
    auto fn_iMoved = [](int iFrom, int iTo) { return iFrom < 0 || iTo < 0 ? -1 : (iTo - iFrom + 7) % 7; };
    const unsigned uiCores = std::max(1u, std::thread::hardware_concurrency());
    CpuStressor stLoad(int((30 * uiCores + 7) / 8));
    // 80 ms presses: one line each. A press the test itself could not let
    // go of in time is told and not counted.
    int iLine = 0, iCounted = 0;
    for (int iTry = 0; iTry < 8 && iCounted < 3; ++iTry) {
        const auto stHeld = stKeys.hold(XK_Down, 80);
        const int iNow = fn_iSettledLine();
        std::printf("80 ms Down (%lld ms at the server): line %d -> %d; load %s\n", (long long)stHeld.count(), iLine,
                    iNow, fn_szLoadAverage().c_str());
        if (stHeld.count() < 300) {
            EXPECT_EQ(fn_iMoved(iLine, iNow), 1) << "held " << stHeld.count() << " ms";
            ++iCounted;
        }
        iLine = iNow;
    }
    EXPECT_EQ(iCounted, 3) << "too few presses held as asked";
    // Held 600 ms: the press, then the menus' repeats.
    const auto stLongHold = stKeys.hold(XK_Down, 600);
    const int iAfterHold = fn_iSettledLine();
    std::printf("600 ms Down (%lld ms at the server): line %d -> %d; load %s\n", (long long)stLongHold.count(), iLine,
                iAfterHold, fn_szLoadAverage().c_str());
    const int iMoved = fn_iMoved(iLine, iAfterHold);
    EXPECT_GE(iMoved, 2) << "held, the key repeats";
    EXPECT_LE(iMoved, 1 + 1 + int(stLongHold.count() - 400) / 80) << "at the menus' rate, not every frame";

    closeWindow(wGame);
    m_runner.join();
    EXPECT_EQ(m_stResult.iExitCode, 0) << m_stResult.szStderr;
}

TEST_F(GameWindowOnStagedData, MenuKeysMoveTheSelectionAndARaceShowsInTheWindow)
{
    // The menus start a single race by themselves a while after they open;
    // until then the test types into the window.
    startGame({{"DASHMOOR_MENU_SCRIPT",
                m_stTree.write("menu_script.txt", "wait 400\nset ucGameKind 4\nset lNbOpponents 3\npost 100001\nleave\n")
                    .string()}});
    const Window wGame = waitForGameWindow();
    ASSERT_NE(wGame, 0u) << m_stResult.szStderr;
    XSetInputFocus(m_pDisplay, wGame, RevertToParent, CurrentTime);
    const std::vector<uint32_t> a_ulMain = settledPicture(wGame);
    ASSERT_FALSE(a_ulMain.empty());

    // Down moves the highlight: a few rows of the page change, not the page.
    typeKey(wGame, XK_Down);
    const std::vector<uint32_t> a_ulMoved = settledPicture(wGame);
    const double dMoved = changedShare(a_ulMain, a_ulMoved);
    EXPECT_GT(dMoved, 0.0) << "the selection did not move";
    EXPECT_LT(dMoved, 0.25) << "a key changed the whole page";

    Window wRace = wGame;
    const std::vector<uint32_t> a_ulRace = waitForRace(wRace);
    EXPECT_GT(fn_ulColours(a_ulRace), 64u) << "no race in the window";
    EXPECT_GT(changedShare(a_ulMoved, a_ulRace), 0.5);
    EXPECT_LT(fn_ulColours(a_ulMain), 64u) << "the menus' page is flat";

    closeWindow(wRace);
    m_runner.join();
    EXPECT_FALSE(m_stResult.bTimedOut);
    EXPECT_EQ(m_stResult.iExitCode, 0) << m_stResult.szStderr;
}

// A new player's first race, with nothing set up beforehand: the menus'
// keys typed into the window reach SINGLE RACE and GO, Up held moves the car
// (the automatic gearbox is the new player's), the sound the SDL driver
// plays is not silence, and the window's close box ends the game with 0.
TEST_F(GameWindowOnStagedData, ANewPlayersRaceMovesSoundsAndEndsWithTheCloseBox)
{
    // The options the game ships with, the SDL driver's mix also kept in a file.
    const fs::path wave = m_stTree.root() / "newplayer.wav";
    m_stTree.write("kvx/dll/SND_KVX.INI", "[Options]\r\nSound_ON_OFF=ON\r\nWAV_ON_OFF=ON\r\n[DLL_Test]\r\nFile0=Sdl\r\n"
                                          "[DLL_Sxd]\r\nTest0=_SND_fn_bTestSdlAudio@0\r\nFile0=Sdl\r\nDefault=Null\r\n"
                                          "[Sdl]\r\nWaveFile=" + fn_szWindowsPath(wave) + "\r\n");
    startGame();
    const Window wGame = waitForGameWindow();
    ASSERT_NE(wGame, 0u) << m_stResult.szStderr;
    XSetInputFocus(m_pDisplay, wGame, RevertToParent, CurrentTime);
    settledPicture(wGame);
    // The game opens on the main page: SINGLE RACE; from its first line Up
    // goes round to START; GO.
    for (KeySym ulKey : {XK_Down, XK_Return}) typeKey(wGame, ulKey);
    settledPicture(wGame);
    for (KeySym ulKey : {XK_Up, XK_Return}) typeKey(wGame, ulKey);
    settledPicture(wGame);
    typeKey(wGame, XK_Return);

    Window wRace = wGame;
    const std::vector<uint32_t> a_ulRace = waitForRace(wRace);
    ASSERT_GT(fn_ulColours(a_ulRace), 64u) << "no race in the window\n" << m_stResult.szStderr;

    // Up held through the start and on: the road and verges stream past the
    // camera, so most of the view changes from one second to the next.
    XSetInputFocus(m_pDisplay, wRace, RevertToParent, CurrentTime);
    sendKey(wRace, XK_Up, true);
    double dMoving = 0.0;
    const auto stDriving = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<uint32_t> a_ulBefore = picture(wRace);
    while (std::chrono::steady_clock::now() < stDriving && !m_bEnded && dMoving < 0.5) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<uint32_t> a_ulNow = picture(wRace);
        dMoving = changedShare(a_ulBefore, a_ulNow);
        a_ulBefore = std::move(a_ulNow);
    }
    sendKey(wRace, XK_Up, false);
    EXPECT_GE(dMoving, 0.5) << "Up held, the view stays: the car does not move";

    closeWindow(wRace);
    m_runner.join();
    EXPECT_FALSE(m_stResult.bTimedOut);
    EXPECT_EQ(m_stResult.iExitCode, 0) << m_stResult.szStderr;

    // The new player's volumes: the race is heard.
    std::ifstream stWave(wave, std::ios::binary);
    const std::string szWave((std::istreambuf_iterator<char>(stWave)), std::istreambuf_iterator<char>());
    ASSERT_GT(szWave.size(), 44u + 22050u * 4u) << "no second of sound recorded";
    int32_t lPeak = 0;
    for (size_t i = 44; i + 1 < szWave.size(); i += 2) {
        const int16_t w = int16_t(uint16_t(uint8_t(szWave[i])) | uint16_t(uint8_t(szWave[i + 1])) << 8);
        lPeak = std::max<int32_t>(lPeak, std::abs(int32_t(w)));
    }
    EXPECT_GT(lPeak, 2000) << "the recorded sound is silent";
}

#endif

} // namespace
