// The host backend seam and the headless backend; host input turned into
// queued messages; the cursor and the asynchronous key state.
#include "dinput_host.h"
#include "user_internal.h"
#include "win32_file.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "waits.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define DM_HAVE_TSC 1
#endif

namespace w32 {

uint64_t tdstHostBackend::fn_ullTimeStampCounter()
{
#if DM_HAVE_TSC
    return __rdtsc();
#else
    LARGE_INTEGER stNow;
    QueryPerformanceCounter(&stNow);
    return static_cast<uint64_t>(stNow.QuadPart);
#endif
}

namespace {

// Keeps the last frame of each window, and answers the facts a test set.
struct tdstHeadlessBackend : tdstHostBackend {
    std::mutex mutex;
    std::map<HWND, tdstFrame> mapFrames;
    HWND hLast = nullptr; // the window of the frame presented last
    uint64_t ullSerial = 0;
    tdstHostFacts stFacts = fn_stDefaultHostFacts();

    tdstHostFacts fn_stFacts() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stFacts;
    }

    uint64_t fn_ullTimeStampCounter() override
    {
        if (fn_bHostClockInUse()) return tdstHostBackend::fn_ullTimeStampCounter();
        int64_t llHz;
        {
            std::lock_guard<std::mutex> lock(mutex);
            llHz = stFacts.llCounterHz ? stFacts.llCounterHz : stFacts.llCpuClockHz;
        }
        if (llHz <= 0) llHz = 1000000000;
        // 128 bits: hours of a clock above 2 GHz overflow 64.
        return static_cast<uint64_t>(static_cast<unsigned __int128>(fn_ullClockNowNs()) *
                                     static_cast<uint64_t>(llHz) / 1000000000u);
    }

    void fn_vPresent(HWND hwnd, const void* p_vPixels, int iWidth, int iHeight, int iPitch,
                     ePixelFormat eFormat) override
    {
        if (!p_vPixels || iWidth <= 0 || iHeight <= 0) return;
        size_t ulRow = static_cast<size_t>(iWidth) * fn_iBytesPerPixel(eFormat);
        if (static_cast<size_t>(iPitch < 0 ? -iPitch : iPitch) < ulRow) return;
        std::lock_guard<std::mutex> lock(mutex);
        // Into the window's own frame: a frame every few milliseconds is
        // copied once, into memory it already has.
        tdstFrame& stFrame = mapFrames[hwnd];
        stFrame.hwnd = hwnd;
        stFrame.iWidth = iWidth;
        stFrame.iHeight = iHeight;
        stFrame.eFormat = eFormat;
        stFrame.a_ucPixels.resize(ulRow * static_cast<size_t>(iHeight));
        auto p_ucSource = static_cast<const uint8_t*>(p_vPixels);
        for (int y = 0; y < iHeight; ++y)
            std::memcpy(stFrame.a_ucPixels.data() + ulRow * y, p_ucSource + static_cast<ptrdiff_t>(iPitch) * y, ulRow);
        stFrame.ullSerial = ++ullSerial;
        hLast = hwnd;
    }
};

struct tdstBackendSlot {
    std::mutex mutex;
    std::shared_ptr<tdstHeadlessBackend> pHeadless = std::make_shared<tdstHeadlessBackend>();
    std::shared_ptr<tdstHostBackend> pCurrent = pHeadless;
    bool bChosen = false;        // the first use since the layer's start chose
    bool bStopAtExit = false;    // a backend thread is stopped before exit
};

tdstBackendSlot& fn_stSlot()
{
    static auto* s_p = new tdstBackendSlot;
    return *s_p;
}

// A backend with a thread of its own stops before the process's own
// teardown, not while libraries unload under it.
void fn_vStopHostAtExit()
{
    std::shared_ptr<tdstHostBackend> pOld;
    auto& stSlot = fn_stSlot();
    std::lock_guard<std::mutex> lock(stSlot.mutex);
    pOld = std::exchange(stSlot.pCurrent, stSlot.pHeadless);
    stSlot.bChosen = true;
}

std::shared_ptr<tdstHostBackend> fn_pBackend()
{
    auto& stSlot = fn_stSlot();
    {
        std::lock_guard<std::mutex> lock(stSlot.mutex);
        if (stSlot.bChosen) return stSlot.pCurrent;
        stSlot.bChosen = true;
    }
    // Outside the lock: starting a backend may use the layer (and through it
    // the headless backend) meanwhile.
    std::shared_ptr<tdstHostBackend> pChosen = fn_pChooseHostBackend();
    std::lock_guard<std::mutex> lock(stSlot.mutex);
    if (pChosen && stSlot.pCurrent == stSlot.pHeadless) {
        stSlot.pCurrent = pChosen;
        if (!stSlot.bStopAtExit) {
            stSlot.bStopAtExit = true;
            std::atexit(fn_vStopHostAtExit);
        }
    }
    return stSlot.pCurrent;
}

// Guarded by the user lock.
struct tdstInputState {
    bool a_bVirtualDown[256] = {};
    uint8_t a_ucCodeDown[256] = {};     // scan code, +0x80 when extended
    DWORD a_ulCodeDownMs[256] = {};     // when each went down, on the user clock
    // The host's input is taken in up to this time (UINT64_MAX: as it
    // comes, nothing waits anywhere before the layer).
    uint64_t ullInputTakenNs = UINT64_MAX;
    unsigned uiButtons = 0;
    POINT stCursor{0, 0};
    bool bClipped = false;
    RECT stClip{};
    int iDisplayCount = 0;
    // The keys held for the run (DASHMOOR_HELD_KEYS), read when a window
    // takes the focus, and when they next repeat (UINT64_MAX: never).
    std::vector<uint8_t> a_ucHeld;
    uint64_t ullHeldRepeatNs = UINT64_MAX;
};

tdstInputState& fn_stInput()
{
    static auto* s_p = new tdstInputState;
    return *s_p;
}

RECT fn_stClipLocked()
{
    RECT stScreen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    auto& stInput = fn_stInput();
    if (!stInput.bClipped) return stScreen;
    RECT stClip = stInput.stClip;
    stClip.left = std::max(stClip.left, stScreen.left);
    stClip.top = std::max(stClip.top, stScreen.top);
    stClip.right = std::max(stClip.left + 1, std::min(stClip.right, stScreen.right));
    stClip.bottom = std::max(stClip.top + 1, std::min(stClip.bottom, stScreen.bottom));
    return stClip;
}

void fn_vPlaceCursorLocked(int iX, int iY)
{
    RECT stClip = fn_stClipLocked();
    fn_stInput().stCursor = POINT{std::clamp<LONG>(iX, stClip.left, stClip.right - 1),
                                  std::clamp<LONG>(iY, stClip.top, stClip.bottom - 1)};
}

WPARAM fn_ulMouseKeysLocked()
{
    auto& stInput = fn_stInput();
    WPARAM ulKeys = 0;
    if (stInput.uiButtons & 1) ulKeys |= MK_LBUTTON;
    if (stInput.uiButtons & 2) ulKeys |= MK_RBUTTON;
    if (stInput.uiButtons & 4) ulKeys |= MK_MBUTTON;
    if (stInput.a_bVirtualDown[VK_SHIFT]) ulKeys |= MK_SHIFT;
    if (stInput.a_bVirtualDown[VK_CONTROL]) ulKeys |= MK_CONTROL;
    return ulKeys;
}

// With the lock held: a mouse message to the window under the cursor, in
// its client coordinates.
void fn_vPostMouseLocked(UINT ulMsg)
{
    POINT stCursor = fn_stInput().stCursor;
    auto pWindow = fn_pFindWindowLocked(fn_hWindowAtLocked(stCursor));
    if (!pWindow) return;
    POINT stOrigin = fn_stClientOriginLocked(*pWindow);
    MSG stMsg{};
    stMsg.hwnd = pWindow->hwnd;
    stMsg.message = ulMsg;
    stMsg.wParam = fn_ulMouseKeysLocked();
    stMsg.lParam = MAKELPARAM(stCursor.x - stOrigin.x, stCursor.y - stOrigin.y);
    stMsg.time = fn_ulUserTickMs();
    stMsg.pt = stCursor;
    fn_vPostLocked(*pWindow->pQueue, stMsg);
}

} // namespace

int fn_iBytesPerPixel(ePixelFormat eFormat)
{
    return eFormat == ePixelFormat::Xrgb8888 ? 4 : 2;
}

std::shared_ptr<tdstHostBackend> fn_pHostBackend()
{
    return fn_pBackend();
}

std::shared_ptr<tdstHostBackend> fn_pHeadlessBackend()
{
    auto& stSlot = fn_stSlot();
    std::lock_guard<std::mutex> lock(stSlot.mutex);
    return stSlot.pHeadless;
}

void fn_vSetHostBackend(std::shared_ptr<tdstHostBackend> p_stBackend)
{
    std::shared_ptr<tdstHostBackend> pOld;   // a backend's thread stops outside the lock
    auto& stSlot = fn_stSlot();
    std::lock_guard<std::mutex> lock(stSlot.mutex);
    pOld = std::exchange(stSlot.pCurrent, p_stBackend ? std::move(p_stBackend) : stSlot.pHeadless);
    stSlot.bChosen = true;
}

namespace {

// DASHMOOR_KEYS_AT_FRAME: per frame number, the keys it presses (true) or
// releases (false).
using tdKeysAtFrame = std::multimap<unsigned long long, std::pair<uint8_t, bool>>;

// The ';'-separated entries of a variable's value.
std::vector<std::string> fn_a_szEntriesOf(const char* szVariable)
{
    std::vector<std::string> a_sz;
    const char* szSpec = std::getenv(szVariable);
    std::istringstream stEntries(szSpec ? szSpec : "");
    for (std::string szEntry; std::getline(stEntries, szEntry, ';');) a_sz.push_back(szEntry);
    return a_sz;
}

tdKeysAtFrame fn_mKeysAtFrame()
{
    tdKeysAtFrame mKeys;
    for (const std::string& szEntry : fn_a_szEntriesOf("DASHMOOR_KEYS_AT_FRAME")) {
        std::istringstream stIn(szEntry);
        unsigned long long ullFrame = 0;
        std::string szWord;
        if (!(stIn >> ullFrame)) continue;
        while (stIn >> szWord) {
            const bool bDown = szWord[0] != '-';
            char* p_cEnd = nullptr;
            const unsigned long ulCode = std::strtoul(szWord.c_str() + (bDown ? 0 : 1), &p_cEnd, 16);
            if (*p_cEnd != '\0' || ulCode == 0 || ulCode > 0xFF)
                std::fprintf(stderr, "DASHMOOR_KEYS_AT_FRAME: \"%s\" is not a key code\n", szWord.c_str());
            else
                mKeys.emplace(ullFrame, std::make_pair(static_cast<uint8_t>(ulCode), bDown));
        }
    }
    return mKeys;
}

// DASHMOOR_UNFOCUSED_AT_FRAME: per frame number, how long (clock
// milliseconds) the program is without the host's focus from then on, and
// the file whose coming ends the spell sooner (empty: none).
struct tdstUnfocusedSpell {
    DWORD ulMs;
    std::string szBackWhen;
    DWORD ulFromMs = 0;   // the clock at the frame that starts it
};

std::multimap<unsigned long long, tdstUnfocusedSpell> fn_mUnfocusedAtFrame()
{
    std::multimap<unsigned long long, tdstUnfocusedSpell> mSpells;
    for (const std::string& szEntry : fn_a_szEntriesOf("DASHMOOR_UNFOCUSED_AT_FRAME")) {
        std::istringstream stIn(szEntry);
        unsigned long long ullFrame = 0;
        unsigned long ulMs = 0;
        std::string szFile, szRest;
        if (szEntry.find_first_not_of(" \t") == std::string::npos) continue;
        if (!(stIn >> ullFrame >> ulMs) || ulMs == 0 || ulMs > 0x7FFFFFFF || (stIn >> szFile && stIn >> szRest))
            std::fprintf(stderr, "DASHMOOR_UNFOCUSED_AT_FRAME: \"%s\" is not \"<frame> <milliseconds> [<file>]\"\n",
                         szEntry.c_str());
        else
            mSpells.emplace(ullFrame, tdstUnfocusedSpell{static_cast<DWORD>(ulMs), szFile});
    }
    return mSpells;
}

// The focus comes back once the clock has gone on from the spell's frame,
// or once the spell's file is there: on a thread of its own, so the stepped
// clock counts the time as the sleep of a thread it knows.
DWORD WINAPI fn_ulUnfocusedSpell(LPVOID p_vSpell)
{
    const std::unique_ptr<tdstUnfocusedSpell> p_stSpell(static_cast<tdstUnfocusedSpell*>(p_vSpell));
    constexpr DWORD k_ulLook = 100;
    for (;;) {
        const DWORD ulGone = timeGetTime() - p_stSpell->ulFromMs;
        if (ulGone >= p_stSpell->ulMs) break;
        if (!p_stSpell->szBackWhen.empty() && access(p_stSpell->szBackWhen.c_str(), F_OK) == 0) break;
        Sleep(p_stSpell->szBackWhen.empty() ? p_stSpell->ulMs - ulGone : std::min(k_ulLook, p_stSpell->ulMs - ulGone));
    }
    if (!fn_bHostFocusHandled(true))
        std::fprintf(stderr, "DASHMOOR_UNFOCUSED_AT_FRAME: the window's thread was busy elsewhere; the focus reaches it later\n");
    return 0;
}

std::atomic<unsigned long long> g_ullFramesPresented{0};

// Frames presented behind their drawing, and those of them shown since.
struct tdstBehind {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t ullPresented = 0, ullShown = 0;
};

tdstBehind& fn_stBehind()
{
    static auto* s_p = new tdstBehind;
    return *s_p;
}

// The clock and input moved on for a frame presented now.
void fn_vFramePresented()
{
    fn_vStepClockForFrame();
    static const tdKeysAtFrame s_mKeys = fn_mKeysAtFrame();
    static const std::multimap<unsigned long long, tdstUnfocusedSpell> s_mUnfocused = fn_mUnfocusedAtFrame();
    if (s_mKeys.empty() && s_mUnfocused.empty()) return;
    const unsigned long long ullFrame = ++g_ullFramesPresented;
    const auto stRange = s_mKeys.equal_range(ullFrame);
    std::vector<tdstHostKeyStroke> a_stKeys;
    for (auto it = stRange.first; it != stRange.second; ++it) a_stKeys.push_back({it->second.first, it->second.second});
    if (!a_stKeys.empty() && !fn_bHostKeysHandled(a_stKeys))
        std::fprintf(stderr, "DASHMOOR_KEYS_AT_FRAME: the window's thread was busy elsewhere; frame %llu's keys reach it later\n",
                     ullFrame);
    const auto stSpells = s_mUnfocused.equal_range(ullFrame);
    for (auto it = stSpells.first; it != stSpells.second; ++it) {
        // The loss reaches the game before its next frame: now, or as the
        // frame lets the renderer go.
        fn_bHostFocusHandled(false);
        auto* p_stSpell = new tdstUnfocusedSpell(it->second);
        p_stSpell->ulFromMs = timeGetTime();
        HANDLE hSpell = CreateThread(nullptr, 0, fn_ulUnfocusedSpell, p_stSpell, 0, nullptr);
        if (hSpell)
            CloseHandle(hSpell);
        else
            delete p_stSpell;
    }
}

} // namespace

void fn_vHostFullScreen(HWND hwnd, bool bFullScreen)
{
    fn_pBackend()->fn_vFullScreen(hwnd, bFullScreen);
}

bool fn_bHostWindowedAsked()
{
    char szIni[MAX_PATH + 16] = "";
    GetWindowsDirectoryA(szIni, MAX_PATH);
    std::strcat(szIni, "\\DMR.INI");
    char szValue[8] = "";
    GetPrivateProfileStringA("GRAPHICS", "WINDOWED", "0", szValue, sizeof szValue, szIni);
    return std::strcmp(szValue, "1") == 0;
}

void fn_vPresentFrame(HWND hwnd, const void* p_vPixels, int iWidth, int iHeight, int iPitch, ePixelFormat eFormat)
{
    fn_pBackend()->fn_vPresent(hwnd, p_vPixels, iWidth, iHeight, iPitch, eFormat);
    fn_vFramePresented();
}

void fn_vPresentFrameBehind()
{
    tdstBehind& st = fn_stBehind();
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        ++st.ullPresented;
    }
    fn_vFramePresented();
}

void fn_vShowFrameBehind(HWND hwnd, const void* p_vPixels, int iWidth, int iHeight, int iPitch, ePixelFormat eFormat)
{
    fn_pBackend()->fn_vPresent(hwnd, p_vPixels, iWidth, iHeight, iPitch, eFormat);
    tdstBehind& st = fn_stBehind();
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        ++st.ullShown;
    }
    st.cv.notify_all();
}

bool fn_bParseSwapPick(const char* szPick, tdstSwapPick& stPick)
{
    if (!szPick) return false;
    auto fn_bNumber = [](const char*& p, uint32_t& ul) {
        if (*p < '0' || *p > '9') return false;
        char* p_cEnd = nullptr;
        const unsigned long long ull = std::strtoull(p, &p_cEnd, 10);
        if (ull == 0 || ull >= UINT32_MAX) return false;
        ul = static_cast<uint32_t>(ull);
        p = p_cEnd;
        return true;
    };
    tdstSwapPick stRead;
    const char* p = szPick;
    if (!fn_bNumber(p, stRead.ulFirst) || *p++ != '-') return false;
    stRead.ulLast = UINT32_MAX;
    if (*p != '\0' && *p != '/' && !fn_bNumber(p, stRead.ulLast)) return false;
    if (*p == '/' && !fn_bNumber(++p, stRead.ulEvery)) return false;
    if (*p != '\0' || stRead.ulLast < stRead.ulFirst) return false;
    stPick = stRead;
    return true;
}

std::string fn_szDumpedFramePath(const char* szFolderVariable, uint32_t ulPresent)
{
    const char* szFolder = std::getenv(szFolderVariable);
    if (!szFolder || !*szFolder) return {};
    tdstSwapPick stPick;
    const char* szPick = std::getenv("DASHMOOR_DUMP_SWAPS");
    if (szPick && !fn_bParseSwapPick(szPick, stPick)) {
        static std::atomic<bool> s_bTold{false};
        if (!s_bTold.exchange(true))
            std::fprintf(stderr, "DASHMOOR_DUMP_SWAPS: \"%s\" is not FIRST-LAST or FIRST-LAST/EVERY; the first four frames\n",
                         szPick);
    }
    if (!stPick.fn_bPicks(ulPresent)) return {};
    return std::string(szFolder) + "/swap-" + std::to_string(ulPresent) + ".ppm";
}

uint32_t fn_ulBoardMemoryBytes(const char* szVariable)
{
    constexpr long k_lDefaultMegabytes = 16, k_lMostMegabytes = 1024;
    const char* sz = std::getenv(szVariable);
    if (!sz || !*sz) return uint32_t(k_lDefaultMegabytes) << 20;
    char* p_szEnd = nullptr;
    errno = 0;
    const long l = std::strtol(sz, &p_szEnd, 10);
    if (errno == 0 && p_szEnd != sz && *p_szEnd == '\0' && l >= 1 && l <= k_lMostMegabytes) return uint32_t(l) << 20;
    static std::mutex s_mutex;
    static std::set<std::string> s_a_szTold;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_a_szTold.insert(std::string(szVariable) + "=" + sz).second)
        std::fprintf(stderr, "%s: \"%s\" is not a number of megabytes from 1 to %ld; the board has %ld\n", szVariable, sz,
                     k_lMostMegabytes, k_lDefaultMegabytes);
    return uint32_t(k_lDefaultMegabytes) << 20;
}

bool fn_bGetLastFrame(tdstFrame& stFrame, HWND hwnd)
{
    {
        tdstBehind& st = fn_stBehind();
        std::unique_lock<std::mutex> lock(st.mutex);
        st.cv.wait(lock, [&] { return st.ullShown >= st.ullPresented; });
    }
    auto& stSlot = fn_stSlot();
    std::shared_ptr<tdstHeadlessBackend> pHeadless;
    {
        std::lock_guard<std::mutex> lock(stSlot.mutex);
        if (stSlot.pCurrent != stSlot.pHeadless) return false;
        pHeadless = stSlot.pHeadless;
    }
    std::lock_guard<std::mutex> lock(pHeadless->mutex);
    // No window: the frame presented last, whichever window showed it.
    auto it = pHeadless->mapFrames.find(hwnd ? hwnd : pHeadless->hLast);
    if (it == pHeadless->mapFrames.end()) return false;
    stFrame = it->second;
    return true;
}

void fn_vSetHostFacts(const tdstHostFacts& stFacts)
{
    auto& stSlot = fn_stSlot();
    std::lock_guard<std::mutex> lock(stSlot.pHeadless->mutex);
    stSlot.pHeadless->stFacts = stFacts;
}

tdstHostFacts fn_stGetHostFacts()
{
    return fn_pBackend()->fn_stFacts();
}

uint64_t fn_ullHostTimeStampCounter()
{
    return fn_pBackend()->fn_ullTimeStampCounter();
}

const char* fn_szHostName()
{
    return fn_pBackend()->fn_szName();
}

int fn_iHostShowBox(const tdstHostBox& stBox)
{
    return fn_pBackend()->fn_iShowBox(stBox);
}

bool fn_bRunOnHostThread(const std::function<void()>& fn)
{
    return fn_pBackend()->fn_bRunOnHostThread(fn);
}

void fn_vHostRumble(int lJoystickId, uint16_t uwLow, uint16_t uwHigh)
{
    fn_pBackend()->fn_vRumble(lJoystickId, uwLow, uwHigh);
}

void fn_vNotifyWindowChanged(HWND hwnd)
{
    RECT stRect{};
    bool bVisible = false, bIconic = false, bExists = false;
    {
        auto lock = fn_stLockUser();
        auto p = fn_pFindWindowLocked(hwnd);
        if (p && (p->ulStyle & WS_CHILD)) return;
        if (p && !p->bDestroyed) {
            stRect = p->stRect;
            bVisible = p->bVisible;
            bIconic = p->bIconic;
            bExists = true;
        }
    }
    fn_pBackend()->fn_vWindowChanged(hwnd, stRect, bVisible, bIconic, bExists);
}

POINT fn_stCursorLocked()
{
    return fn_stInput().stCursor;
}

bool fn_bKeyIsDown(UINT ulVirtualKey)
{
    auto lock = fn_stLockUser();
    return ulVirtualKey < 256 && fn_stInput().a_bVirtualDown[ulVirtualKey];
}

namespace {

// With the lock held: the host's key state follows the key, and stMsg is the
// message Windows would queue for it (false when no window takes it).
bool fn_bHostKeyLocked(uint8_t ucScanCode, bool bExtended, bool bDown, MSG& stMsg)
{
    UINT ulVk = fn_ulVirtualKeyOf(ucScanCode, bExtended);
    auto& stInput = fn_stInput();
    uint8_t ucCode = static_cast<uint8_t>((ucScanCode & 0x7F) | (bExtended ? 0x80 : 0));
    bool bWasDown = stInput.a_ucCodeDown[ucCode] != 0;
    bool bAltBefore = stInput.a_bVirtualDown[VK_MENU];
    stInput.a_ucCodeDown[ucCode] = bDown ? 1 : 0;
    if (bDown && !bWasDown) stInput.a_ulCodeDownMs[ucCode] = fn_ulUserTickMs();
    // The input wrappers' key buffer sees changes only, not auto-repeats.
    if (bDown != bWasDown)
        fn_vQueueDirectInputKey(ucScanCode, bExtended, bDown);
    if (ulVk) {
        // Left and right Shift, Ctrl and Alt share one virtual key: it is up
        // only when both are.
        bool bAnyDown = bDown;
        if (!bDown)
            for (int i = 0; i < 256; ++i)
                if (stInput.a_ucCodeDown[i] && fn_ulVirtualKeyOf(static_cast<uint8_t>(i & 0x7F), (i & 0x80) != 0) == ulVk)
                    bAnyDown = true;
        stInput.a_bVirtualDown[ulVk] = bAnyDown;
    }
    bool bSystemTarget = false;
    HWND hTarget = fn_hKeyTargetLocked(bSystemTarget);
    auto pWindow = fn_pFindWindowLocked(hTarget);
    if (!pWindow || !ulVk) return false;
    bool bSystem = bSystemTarget || bAltBefore || ulVk == VK_MENU || ulVk == VK_F10;
    bool bAltContext = bAltBefore || (bDown && ulVk == VK_MENU);
    DWORD ulParam = 1u | (static_cast<DWORD>(ucScanCode) << 16) | (bExtended ? 1u << 24 : 0u) |
                    (bAltContext ? 1u << 29 : 0u) | (bWasDown || !bDown ? 1u << 30 : 0u) | (bDown ? 0u : 1u << 31);
    stMsg = MSG{};
    stMsg.hwnd = hTarget;
    stMsg.message = bDown ? (bSystem ? WM_SYSKEYDOWN : WM_KEYDOWN) : (bSystem ? WM_SYSKEYUP : WM_KEYUP);
    stMsg.wParam = ulVk;
    stMsg.lParam = static_cast<LPARAM>(static_cast<LONG>(ulParam));
    stMsg.time = fn_ulUserTickMs();
    stMsg.pt = stInput.stCursor;
    return true;
}

// A key held for the run repeats as a keyboard's auto-repeat does: first
// after the typematic delay, then at its rate. A key the program clears from
// its own table while it stays held so comes down again.
constexpr uint64_t k_ullHeldRepeatDelayNs = 500'000'000;
constexpr uint64_t k_ullHeldRepeatPeriodNs = 33'000'000;

// The keys the host holds for the whole run, as fn_vGetHostKeyboard counts
// them.
std::vector<uint8_t> fn_a_ucHeldKeys()
{
    std::vector<uint8_t> a_ucKeys;
    const char* szKeys = std::getenv("DASHMOOR_HELD_KEYS");
    std::istringstream stIn(szKeys ? szKeys : "");
    std::string szWord;
    while (stIn >> szWord) {
        char* p_cEnd = nullptr;
        const unsigned long ulCode = std::strtoul(szWord.c_str(), &p_cEnd, 16);
        if (*p_cEnd != '\0' || ulCode == 0 || ulCode > 0xFF)
            std::fprintf(stderr, "DASHMOOR_HELD_KEYS: \"%s\" is not a key code (hex, +80 for an extended key)\n",
                         szWord.c_str());
        else
            a_ucKeys.push_back(static_cast<uint8_t>(ulCode));
    }
    return a_ucKeys;
}

// With the lock held, the stepped clock standing still: waits until the
// queue's owner has done what bThere tells (true), has ended (true), or is
// blocked elsewhere, in the layer or asleep outside it, or neither within a
// few seconds of real time (false).
bool fn_bOwnerGotThere(std::unique_lock<std::mutex>& lock, const tdstQueue& rQueue, const tdstThread& rOwner,
                       const std::function<bool()>& bThere)
{
    bool bGotThere = false;
    // Asleep outside the layer for this long (a lock the caller holds,
    // say), the owner is not waited for; one look could catch it on the
    // wait lock for a moment.
    constexpr auto k_AsleepLimit = std::chrono::milliseconds(100);
    std::chrono::steady_clock::time_point stAsleepSince{};
    // Polled too: a thread blocking elsewhere wakes nobody.
    fn_bBlockHoldingClock(lock, std::chrono::milliseconds(20), std::chrono::seconds(10), [&] {
        if (rQueue.bEnded || rOwner.bEnded || bThere()) return bGotThere = true;
        if (rQueue.bWaitingForInput) return false;
        // Blocked in the layer: given up only once it has looked since its
        // last wake-up (woken by a release, it may be about to get there).
        if (rOwner.bStopped) return fn_bBlockedSinceWake(rOwner);
        if (!fn_bAsleepOutsideLayer(rOwner)) {
            stAsleepSince = {};
            return false;
        }
        const auto stNow = std::chrono::steady_clock::now();
        if (stAsleepSince == std::chrono::steady_clock::time_point{}) stAsleepSince = stNow;
        return stNow - stAsleepSince >= k_AsleepLimit;
    });
    return bGotThere;
}

} // namespace

void fn_vHostKey(uint8_t ucScanCode, bool bExtended, bool bDown)
{
    auto lock = fn_stLockUser();
    MSG stMsg;
    if (!fn_bHostKeyLocked(ucScanCode, bExtended, bDown, stMsg)) return;
    auto pWindow = fn_pFindWindowLocked(stMsg.hwnd);
    if (pWindow) fn_vPostLocked(*pWindow->pQueue, stMsg);
}

bool fn_bHostKeysHandled(const std::vector<tdstHostKeyStroke>& a_stKeys)
{
    const std::shared_ptr<tdstThread> pSelf = fn_pCurrentThreadShared();
    auto lock = fn_stLockUser();
    std::vector<std::shared_ptr<tdstQueue>> a_pTargets;
    for (const tdstHostKeyStroke& stKey : a_stKeys) {
        MSG stMsg;
        if (!fn_bHostKeyLocked(static_cast<uint8_t>(stKey.ucCode & 0x7F), (stKey.ucCode & 0x80) != 0, stKey.bDown, stMsg))
            continue;
        auto pWindow = fn_pFindWindowLocked(stMsg.hwnd);
        if (!pWindow) continue;
        fn_vPostLocked(*pWindow->pQueue, stMsg);
        if (std::find(a_pTargets.begin(), a_pTargets.end(), pWindow->pQueue) == a_pTargets.end())
            a_pTargets.push_back(pWindow->pQueue);
    }
    bool bHandled = true;
    for (const std::shared_ptr<tdstQueue>& pQueue : a_pTargets) {
        const std::shared_ptr<tdstThread> pOwner = pQueue->pOwner.lock();
        // The caller's own queue: handled at its next fetch, in its own order.
        if (!pOwner || pOwner == pSelf) continue;
        auto fn_bKeysQueued = [&] {
            return std::any_of(pQueue->a_stPosted.begin(), pQueue->a_stPosted.end(), [](const MSG& stMsg) {
                return stMsg.message >= WM_KEYFIRST && stMsg.message <= WM_KEYLAST;
            });
        };
        bHandled = fn_bOwnerGotThere(lock, *pQueue, *pOwner, [&] { return pQueue->bWaitingForInput && !fn_bKeysQueued(); }) &&
                   bHandled;
    }
    return bHandled;
}

namespace {

using tdaSentMessages = std::vector<std::pair<std::shared_ptr<tdstQueue>, std::shared_ptr<tdstSentMessage>>>;

// A focus change the caller made while holding a lock its handlers wait
// for (the renderer's, during a frame): the caller finishes waiting for it
// as it lets the lock go (fn_vServeHandOff).
struct tdstHandOff {
    std::shared_ptr<tdstThread> pCaller;
    tdaSentMessages a_stSent;
};
tdstHandOff g_stHandOff;   // under the lock
std::atomic<bool> g_bHandOffPending{false};

// With the lock held: waits until each message is handled; the ones whose
// owner waits for something else meanwhile are handed back.
tdaSentMessages fn_a_stWaitHandled(std::unique_lock<std::mutex>& lock, const std::shared_ptr<tdstThread>& pSelf,
                                    const tdaSentMessages& a_stSent)
{
    tdaSentMessages a_stLeft;
    // Not a structured binding: clang 14 cannot capture one in a lambda.
    for (const auto& stSent : a_stSent) {
        const auto& pQueue = stSent.first;
        const auto& pSent = stSent.second;
        const std::shared_ptr<tdstThread> pOwner = pQueue->pOwner.lock();
        if (!pOwner || pOwner == pSelf) continue;
        if (!fn_bOwnerGotThere(lock, *pQueue, *pOwner, [&] { return pSent->bDone; })) a_stLeft.emplace_back(pQueue, pSent);
    }
    return a_stLeft;
}

} // namespace

bool fn_bHostFocusHandled(bool bGained)
{
    const std::shared_ptr<tdstThread> pSelf = fn_pCurrentThreadShared();
    fn_vHostFocus(bGained);
    auto lock = fn_stLockUser();
    // The activation and focus messages are among those sent so far.
    tdaSentMessages a_stLeft = fn_a_stWaitHandled(lock, pSelf, fn_a_stSentPendingLocked());
    if (a_stLeft.empty()) return true;
    g_stHandOff = {pSelf, std::move(a_stLeft)};
    g_bHandOffPending = true;
    return false;
}

void fn_vServeHandOff()
{
    if (!g_bHandOffPending) return;
    const std::shared_ptr<tdstThread> pSelf = fn_pCurrentThreadShared();
    auto lock = fn_stLockUser();
    if (g_stHandOff.pCaller != pSelf) {
        // Left by a thread that has ended since: nobody serves it.
        if (!g_stHandOff.pCaller || g_stHandOff.pCaller->bEnded) {
            g_stHandOff = {};
            g_bHandOffPending = false;
        }
        return;
    }
    g_stHandOff.a_stSent = fn_a_stWaitHandled(lock, pSelf, g_stHandOff.a_stSent);
    if (g_stHandOff.a_stSent.empty()) {
        g_stHandOff.pCaller = nullptr;
        g_bHandOffPending = false;
    }
}

void fn_vRepeatHeldKeys()
{
    std::vector<uint8_t> a_ucHeld = fn_a_ucHeldKeys();
    {
        auto lock = fn_stLockUser();
        auto& stInput = fn_stInput();
        stInput.a_ucHeld = a_ucHeld;
        stInput.ullHeldRepeatNs = a_ucHeld.empty() ? UINT64_MAX : fn_ullUserNowNs() + k_ullHeldRepeatDelayNs;
    }
    for (uint8_t ucCode : a_ucHeld) {
        MSG stMsg;
        {
            auto lock = fn_stLockUser();
            if (!fn_bHostKeyLocked(static_cast<uint8_t>(ucCode & 0x7F), (ucCode & 0x80) != 0, true, stMsg))
                continue;
        }
        // Sent, not queued: on the focus window's thread the key is down in
        // its procedure before SetFocus returns.
        SendMessageCallbackA(stMsg.hwnd, stMsg.message, stMsg.wParam, stMsg.lParam, nullptr, 0);
    }
}

uint64_t fn_ullNextHeldRepeatLocked(const tdstQueue& rQueue)
{
    const auto& stInput = fn_stInput();
    if (stInput.a_ucHeld.empty()) return UINT64_MAX;
    bool bSystemTarget = false;
    auto pWindow = fn_pFindWindowLocked(fn_hKeyTargetLocked(bSystemTarget));
    return pWindow && pWindow->pQueue.get() == &rQueue ? stInput.ullHeldRepeatNs : UINT64_MAX;
}

void fn_vQueueDueHeldRepeatsLocked(tdstQueue& rQueue)
{
    const uint64_t ullNow = fn_ullUserNowNs();
    if (fn_ullNextHeldRepeatLocked(rQueue) > ullNow) return;
    auto& stInput = fn_stInput();
    // One repeat a period however late the thread is, as with timers.
    stInput.ullHeldRepeatNs = ullNow + k_ullHeldRepeatPeriodNs;
    for (uint8_t ucCode : stInput.a_ucHeld) {
        MSG stMsg;
        if (fn_bHostKeyLocked(static_cast<uint8_t>(ucCode & 0x7F), (ucCode & 0x80) != 0, true, stMsg))
            fn_vPostLocked(rQueue, stMsg);
    }
}

void fn_vHostMouseMove(int iX, int iY)
{
    auto lock = fn_stLockUser();
    fn_vPlaceCursorLocked(iX, iY);
    fn_vPostMouseLocked(WM_MOUSEMOVE);
}

void fn_vHostMouseButton(eMouseButton eButton, bool bDown)
{
    static constexpr UINT c_a_ulDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT c_a_ulUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    auto i = static_cast<unsigned>(eButton);
    auto lock = fn_stLockUser();
    auto& stInput = fn_stInput();
    if (bDown) stInput.uiButtons |= 1u << i;
    else stInput.uiButtons &= ~(1u << i);
    fn_vPostMouseLocked(bDown ? c_a_ulDown[i] : c_a_ulUp[i]);
}

void fn_vHostFocus(bool bGained)
{
    fn_vHostActivate(bGained);
}

void fn_vGetHostKeyboard(uint8_t a_ucDown[256])
{
    auto lock = fn_stLockUser();
    std::memcpy(a_ucDown, fn_stInput().a_ucCodeDown, 256);
}

bool fn_bHostKeyDown(uint8_t ucCode, DWORD& ulSinceMs)
{
    auto lock = fn_stLockUser();
    const auto& stInput = fn_stInput();
    ulSinceMs = stInput.a_ulCodeDownMs[ucCode];
    return stInput.a_ucCodeDown[ucCode] != 0;
}

void fn_vHostInputTakenUpTo(uint64_t ullNs)
{
    auto lock = fn_stLockUser();
    fn_stInput().ullInputTakenNs = ullNs;
}

DWORD fn_ulHostInputTakenMs()
{
    auto lock = fn_stLockUser();
    const uint64_t ullNs = fn_stInput().ullInputTakenNs;
    return ullNs == UINT64_MAX ? fn_ulUserTickMs() : static_cast<DWORD>(ullNs / 1000000u);
}

void fn_vGetHostMouse(POINT& stCursor, unsigned& uiButtons)
{
    auto lock = fn_stLockUser();
    stCursor = fn_stInput().stCursor;
    uiButtons = fn_stInput().uiButtons;
}

void fn_vClearHostInput()
{
    {
        auto lock = fn_stLockUser();
        fn_stInput() = tdstInputState{};
    }
    fn_vSetHostBackend(nullptr);
    auto& stSlot = fn_stSlot();
    std::lock_guard<std::mutex> lock(stSlot.mutex);
    stSlot.bChosen = false;   // the next use chooses again, as at the start
    std::lock_guard<std::mutex> lockFrames(stSlot.pHeadless->mutex);
    stSlot.pHeadless->mapFrames.clear();
    stSlot.pHeadless->hLast = nullptr;
    stSlot.pHeadless->ullSerial = 0;
    stSlot.pHeadless->stFacts = fn_stDefaultHostFacts();
}

} // namespace w32

using namespace w32;

SHORT WINAPI GetAsyncKeyState(int vKey)
{
    if (vKey <= 0 || vKey > 255) return 0;
    auto lock = fn_stLockUser();
    auto& stInput = fn_stInput();
    bool bDown = stInput.a_bVirtualDown[vKey];
    if (vKey == VK_LBUTTON) bDown = (stInput.uiButtons & 1) != 0;
    if (vKey == VK_RBUTTON) bDown = (stInput.uiButtons & 2) != 0;
    if (vKey == VK_MBUTTON) bDown = (stInput.uiButtons & 4) != 0;
    return bDown ? static_cast<SHORT>(0x8000) : 0;
}

int WINAPI ShowCursor(BOOL bShow)
{
    auto lock = fn_stLockUser();
    return bShow ? ++fn_stInput().iDisplayCount : --fn_stInput().iDisplayCount;
}

BOOL WINAPI ClipCursor(const RECT* lpRect)
{
    auto lock = fn_stLockUser();
    auto& stInput = fn_stInput();
    stInput.bClipped = lpRect != nullptr;
    if (lpRect) stInput.stClip = *lpRect;
    fn_vPlaceCursorLocked(stInput.stCursor.x, stInput.stCursor.y);
    return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT lpRect)
{
    if (!lpRect) return FALSE;
    auto lock = fn_stLockUser();
    *lpRect = fn_stClipLocked();
    return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y)
{
    auto lock = fn_stLockUser();
    fn_vPlaceCursorLocked(X, Y);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint) return FALSE;
    auto lock = fn_stLockUser();
    *lpPoint = fn_stInput().stCursor;
    return TRUE;
}
