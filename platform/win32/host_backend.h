// platform/win32/host_backend.h — the seam between our windows and the host:
// a backend shows what is presented into a window, and the host's keyboard,
// mouse and focus events come in through the fn_vHost* calls, which turn
// them into the messages Windows would queue. The default backend is
// headless: it keeps the last frame of each window in memory, and the input
// is what tests feed in. What varies from host to host (memory, system
// version, processor clock, DirectInput, ...) is answered by the backend too;
// the headless one answers from a record a test may set.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_module.h"
#include "win32_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace w32 {

enum class ePixelFormat { Rgb565, Rgb555, Xrgb8888 };

struct tdstFrame {
    HWND hwnd = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    ePixelFormat eFormat = ePixelFormat::Rgb565;
    std::vector<uint8_t> a_ucPixels;   // rows packed, top row first
    uint64_t ullSerial = 0;            // counts presents over all windows
};

int fn_iBytesPerPixel(ePixelFormat eFormat);

// What the game learns about the machine it runs on.
struct tdstHostFacts {
    // GlobalMemoryStatus; a total of 0 reads the host's /proc/meminfo at
    // each call.
    tdstHostMemory stMemory{};
    // GetVersionExA (Windows 95, build 950, by default).
    OSVERSIONINFOA stVersion{};
    // The processor clock as the host states it (DASHMOOR_CPU_CLOCK_HZ by
    // default); 0: not stated, the game measures the time-stamp counter.
    int64_t llCpuClockHz = 0;
    // Headless on the manual clock, the time-stamp counter follows the clock
    // at this rate (0: at llCpuClockHz, or 1 GHz while that is 0 too). On the
    // real clock it is the processor's own.
    int64_t llCounterHz = 0;
    // The highest DirectInput version the host offers; 0: none at all.
    DWORD ulDirectInputVersion = 0;
    // The sound library's first sound identifier after its start.
    uint32_t ulFirstSoundId = 1;
    // A person sees the dialogs the game opens (a windowed host); headless,
    // a dialog only answers its default, so a courtesy box is better left out.
    bool bShowsDialogs = false;
};

// The facts of a host nobody has set anything on.
tdstHostFacts fn_stDefaultHostFacts();

// The most buttons a host's box shows (SDL's boxes take no more).
constexpr size_t k_ulHostBoxMaxButtons = 8;

// A box shown to a person: a message box, or a dialog by its push buttons.
struct tdstHostBox {
    enum class eIcon { Information, Warning, Error };
    struct tdstButton {
        int iId;
        std::string szText;   // UTF-8
    };
    HWND hOwner = nullptr;
    std::string szCaption;    // UTF-8
    std::string szText;       // UTF-8
    eIcon eKind = eIcon::Information;
    std::vector<tdstButton> a_stButtons;   // left to right
    int iReturnId = 0;        // the button Return presses
    int iEscapeId = 0;        // the button Escape or closing the box presses
};

struct tdstHostBackend {
    virtual ~tdstHostBackend() = default;
    // A window's picture; the pixels are only valid during the call.
    virtual void fn_vPresent(HWND hwnd, const void* p_vPixels, int iWidth, int iHeight, int iPitch,
                             ePixelFormat eFormat) = 0;
    // Position (screen), visibility or minimised state of a top-level window
    // changed, or the window went (bExists false).
    virtual void fn_vWindowChanged(HWND hwnd, const RECT& stRect, bool bVisible, bool bIconic,
                                   bool bExists)
    {
        (void)hwnd, (void)stRect, (void)bVisible, (void)bIconic, (void)bExists;
    }
    virtual tdstHostFacts fn_stFacts() { return fn_stDefaultHostFacts(); }
    // The processor's time-stamp counter.
    virtual uint64_t fn_ullTimeStampCounter();
    // "headless" or "sdl".
    virtual const char* fn_szName() const { return "headless"; }
    // Shows a box and answers the id of the button the person pressed; 0
    // when this host has nobody to ask (the caller answers as headless).
    virtual int fn_iShowBox(const tdstHostBox& stBox)
    {
        (void)stBox;
        return 0;
    }
    // A joystick's rumble motors (0 to 65535; both 0 stop it).
    virtual void fn_vRumble(int lJoystickId, uint16_t uwLow, uint16_t uwHigh)
    {
        (void)lJoystickId, (void)uwLow, (void)uwHigh;
    }
    // A window a display device takes the whole screen with, or gives back.
    virtual void fn_vFullScreen(HWND hwnd, bool bFullScreen)
    {
        (void)hwnd, (void)bFullScreen;
    }
    // Runs fn on the backend's own thread and waits for it; false, without
    // running it, when the backend has no thread.
    virtual bool fn_bRunOnHostThread(const std::function<void()>& fn)
    {
        (void)fn;
        return false;
    }
};

// Null puts the headless backend back.
void fn_vSetHostBackend(std::shared_ptr<tdstHostBackend> p_stBackend);
// What renderers call to show a frame in a window (under the stepped clock
// it moves the clock on by a frame's step).
void fn_vPresentFrame(HWND hwnd, const void* p_vPixels, int iWidth, int iHeight, int iPitch,
                      ePixelFormat eFormat);
// A renderer that draws behind its caller presents in two steps:
// fn_vPresentFrameBehind as its caller presents (the clock and input move
// on as with fn_vPresentFrame), then fn_vShowFrameBehind with the pixels
// once they are drawn, from whichever thread drew them last. Whatever reads
// presented frames (fn_bGetLastFrame) first waits for every frame presented
// so far to be shown.
void fn_vPresentFrameBehind();
void fn_vShowFrameBehind(HWND hwnd, const void* p_vPixels, int iWidth, int iHeight, int iPitch,
                         ePixelFormat eFormat);
// A display device that takes the whole screen (a full-screen cooperative
// level, a Glide board not asked for a window) says so for its window: a
// desktop host shows that window full screen, the picture scaled to the
// screen with its aspect kept and bars beside it; false gives a window back.
void fn_vHostFullScreen(HWND hwnd, bool bFullScreen);
// The machine folder's DMR.INI asks for a window (section GRAPHICS, WINDOWED
// "1"); absent or anything else: full screen.
bool fn_bHostWindowedAsked();
// A program run whole shows the frames it presents to its test: with the
// folder variable of the board in use (DASHMOOR_SWGLIDE_DUMP,
// DASHMOOR_SWDDRAW_DUMP) set, the presented frames DASHMOOR_DUMP_SWAPS picks
// are written there as swap-<n>.ppm, n counting presented frames from 1.
// A pick is "FIRST-LAST" or "FIRST-LAST/EVERY" (LAST empty: no end; EVERY:
// every EVERYth frame from FIRST on); without one, the first four frames.
struct tdstSwapPick {
    uint32_t ulFirst = 1;
    uint32_t ulLast = 4; // UINT32_MAX: no end
    uint32_t ulEvery = 1;
    bool fn_bPicks(uint32_t ulPresent) const
    {
        return ulPresent >= ulFirst && ulPresent <= ulLast && (ulPresent - ulFirst) % ulEvery == 0;
    }
};
// False, stPick unchanged, when szPick is no such pick.
bool fn_bParseSwapPick(const char* szPick, tdstSwapPick& stPick);
// Where the ulPresent-th presented frame is written; empty when it is not.
std::string fn_szDumpedFramePath(const char* szFolderVariable, uint32_t ulPresent);
// A software board's memory in bytes: the whole megabytes its own setting
// (DASHMOOR_SWGLIDE_MEMORY for the Glide boards, DASHMOOR_SWDDRAW_MEMORY for
// the DirectDraw display) names, 16 by default: two colour buffers and a
// depth buffer at 1600x1200 with room beside them. A value that is no whole
// number from 1 to 1024 is named once on standard error and 16 taken.
uint32_t fn_ulBoardMemoryBytes(const char* szVariable);
// Headless: the last frame presented into hwnd (null: into any window).
// False when there is none or another backend is in use.
bool fn_bGetLastFrame(tdstFrame& stFrame, HWND hwnd = nullptr);

// The headless backend's facts (the user layer's init and shutdown put the
// defaults back); what the backend in use answers; its time-stamp counter.
void fn_vSetHostFacts(const tdstHostFacts& stFacts);
tdstHostFacts fn_stGetHostFacts();
uint64_t fn_ullHostTimeStampCounter();

// What the backend in use is and does (see tdstHostBackend).
const char* fn_szHostName();
int fn_iHostShowBox(const tdstHostBox& stBox);
bool fn_bRunOnHostThread(const std::function<void()>& fn);

// ---- choosing the host -----------------------------------------------------
// The first use of the backend after the layer's start chooses it:
// DASHMOOR_HOST=headless keeps the headless one; unset, the SDL2 backend when
// a display is there (DISPLAY or WAYLAND_DISPLAY) and SDL's video starts on
// it; DASHMOOR_HOST=sdl insists on SDL (any video driver SDL has). When SDL
// cannot start the program runs headless after one message on standard error
// (the game ends instead: fn_vRequireDisplay).
// fn_vSetHostBackend counts as the choice.
// The SDL2 backend started on a thread of its own, which makes every SDL call;
// null with the reason in szError when SDL's video cannot start or the build
// has no SDL2.
std::shared_ptr<tdstHostBackend> fn_pStartSdlHost(std::string& szError);
// What DASHMOOR_HOST and the display ask for; null: headless.
std::shared_ptr<tdstHostBackend> fn_pChooseHostBackend();
// True when the choice would go headless only for want of a display: neither
// DISPLAY nor WAYLAND_DISPLAY is set and DASHMOOR_HOST asks for no host. The
// game says so and stops rather than wait in menus nobody sees.
bool fn_bNoDisplayForHost();
// For the game: a display that is named but cannot be opened (a wrong
// DISPLAY) ends the program with exit 1 and one line, unless DASHMOOR_HOST
// asks for headless; other programs go on headless after the message.
void fn_vRequireDisplay();

// ---- host input ------------------------------------------------------------
// A program run whole can hold keys from its start: DASHMOOR_HELD_KEYS lists
// their codes (hex, +80 for an extended key, as fn_vGetHostKeyboard counts
// them). Every window that takes the focus gets them down, just
// after its WM_SETFOCUS, as a held key's auto-repeat would reach it.
// DASHMOOR_KEYS_AT_FRAME ("<n> <code> -<code>...; <n> ...", codes as above)
// presses keys later: just after the n-th frame presented (counted from 1)
// each code goes down, each "-" code up.
// DASHMOOR_UNFOCUSED_AT_FRAME ("<n> <ms> [<file>]; ...") takes the host's
// focus away just after the n-th frame presented and gives it back once the
// clock has gone on by ms milliseconds, or sooner once the file is there
// (a test's word that the others are where it wants them): a game that draws nothing without the focus
// then runs that stretch at the cost of its simulation alone (with the
// stepped clock, see fn_vUseSteppedClock, faster than real time). The
// stretch is counted from the n-th frame's time; the loss and the return
// are handled by the window's thread before the game goes on (see
// fn_bHostFocusHandled), so with the stepped clock they reach the game at
// the same frame and game time at every run.
// Each frame's keys are handled by the window's thread before the game goes
// on from that frame (see fn_bHostKeysHandled), so they reach the game at
// the same frame at every run however busy the machine is.
// Keys are set-1 scan codes plus the extended flag (arrows, right Ctrl and
// Alt, keypad Enter and /, Insert, Delete, Home, End, Page Up/Down, Num Lock).
// The message goes to the focus window (to the active one, as a system key,
// when nothing has the focus); Alt held makes system-key messages.
void fn_vHostKey(uint8_t ucScanCode, bool bExtended, bool bDown);
// Keys pressed so that they are in the program's state before the caller
// goes on: each goes down or up as fn_vHostKey sends it, then the caller
// waits until the thread of the window they went to has handled them (and
// the characters they make) and waits for its next message again. The
// stepped clock stands still meanwhile. False when that thread did not get
// there: it is blocked elsewhere, in the layer or outside it (it may be
// waiting for the caller), or neither took them nor blocked within a few
// seconds of real time. Keys for the caller's own windows wait in its queue
// for its next fetch.
// DASHMOOR_KEYS_AT_FRAME presses its keys this way.
struct tdstHostKeyStroke {
    uint8_t ucCode;   // scan code, +0x80 for an extended key
    bool bDown;
};
bool fn_bHostKeysHandled(const std::vector<tdstHostKeyStroke>& a_stKeys);
// Screen coordinates; the cursor stays inside the clip rectangle.
void fn_vHostMouseMove(int iX, int iY);
enum class eMouseButton { Left, Right, Middle };
void fn_vHostMouseButton(eMouseButton eButton, bool bDown);
// The program gains or loses the host's focus: its last active window is
// activated again, or the active one deactivated (WM_ACTIVATE, WM_SETFOCUS,
// WM_KILLFOCUS).
void fn_vHostFocus(bool bGained);
// The same, handled before the caller goes on: the threads of the windows
// the change went to have run their handlers, the stepped clock standing
// still meanwhile. False when a handler waits for something else; when that
// is a lock the caller holds, the caller's next release of a mutex or
// semaphore waits for the handlers instead (fn_vServeHandOff).
bool fn_bHostFocusHandled(bool bGained);

// What the input wrapper reads: key state by code (scan code, +0x80 for an
// extended key), the cursor and the buttons (bit 0 left, 1 right, 2 middle).
void fn_vGetHostKeyboard(uint8_t a_ucDown[256]);
void fn_vGetHostMouse(POINT& stCursor, unsigned& uiButtons);
// A key (code as above) as the host has it: down now, and since when on the
// clock of timeGetTime (its last press; repeats leave it).
bool fn_bHostKeyDown(uint8_t ucCode, DWORD& ulSinceMs);
// How far the host has taken in its input, on the same clock: a key the
// host has down was held at least until then. A backend that takes input
// in a loop of its own (SDL's) says so at each turn, with the time it
// started taking it in; until one does, input counts as taken in at once.
void fn_vHostInputTakenUpTo(uint64_t ullClockNs);
DWORD fn_ulHostInputTakenMs();

} // namespace w32

#pragma GCC visibility pop
