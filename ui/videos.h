// ui/videos.h — the intro videos: the binding of the video player library
// ("video\video.dll", loaded and bound by name on the game thread), the
// checks and self-registration of its codec and renderer filter under
// HKEY_CLASSES_ROOT, and the start-up sequence that plays the logo, the
// language and the intro videos into a 512 x 384 display.
#pragma once
#include "win32_types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The video library's 18 entries, bound by name; null while it is not open.
struct tdstVideoDll {
    HMODULE hLibrary;
    bool bNotLoaded;          // set at start and by every close
    bool bOpen;               // the open was tried and not closed since
    HINSTANCE hInstance;
    long (*pfnOpen)();        // fn_lOpenVideoLibrary
    long (*pfnClose)();       // fn_lCloseVideoLibrary
    long (*pfnInitVideo)(const char* szFile, HWND hWnd, long lFlags, long* p_lFormat);
    long (*pfnInitVideoCutList)(long lFirst, long lLast);
    long (*pfnCleanUpVideo)(long* p_lInterrupted);
    long (*pfnCanBeInterruptedByKeyDown)(long lInterruptible);
    long (*pfnGetVideoInfo)(long* p_lWidth, long* p_lHeight);
    long (*pfnPlayVideoDirect)();
    long (*pfnPlayVideo)();
    long (*pfnGetVideoPlaybackBuffer)(void** pp_vBuffer);
    long (*pfnGetAudioFormat)(void* p_vFormat);
    long (*pfnNotifyGraph)(long lValue);
    HANDLE (*pfnGetGraphEventHandle)();
    long (*pfnIsVideoReadyToPlay)();
    LRESULT (*pfnWinProc)(HWND hWnd, UINT ulMessage, WPARAM wParam, LPARAM lParam);
    long (*pfnWaitForVideoEnd)();
    long (*pfnIsVideoDone)(long lResult);
    void (*pfnPrintPlaybackStats)();
    long (*pfnReadyToProcessFrame)();
    long (*pfnDoneProcessingFrame)();
};
extern tdstVideoDll g_stVideoDll;
// Set once every entry is bound, cleared before they are: the window thread
// asks it before it calls into the library.
extern std::atomic<bool> g_bVideoEntriesBound;

// "OpenCloseVideo": the window thread sets it once it has served a
// video open or close request (created by the start-up).
extern HANDLE g_hOpenCloseVideoEvent;
// The event made, and closed (none after).
void fn_vCreateOpenCloseVideoEvent();
void fn_vCloseOpenCloseVideoEvent();

// The names bound, in the record's order.
constexpr int32_t k_lVideoEntryCount = 18;
extern const char* const g_a_szVideoEntryNames[k_lVideoEntryCount];

// Keeps the instance, installs the open and close operations, clears the
// entries, marks the library unloaded.
long fn_vInitVideoLibraryBinding(HINSTANCE hInstance);
// E_FAIL when already open; loads ".\video\video.dll" and binds every entry
// (any missing: E_FAIL). Marks the library open once the load was tried.
long fn_lOpenVideoLibrary();
// E_FAIL when not open or when the free fails (the library then stays
// loaded, marked unloaded); clears the entries.
long fn_lCloseVideoLibrary();
// Everything zero again, as before the first binding.
void fn_vClearVideoLibraryBinding();
// The window thread's side of the end of the videos: the installed close.
long fn_lUnloadVideoLibrary();
// True while a bound video library says a video is open.
bool fn_bVideoPlaying();

// "Quartz.dll" and the install directory's "video\video.dll" both load.
bool fn_bVideoPlayersPresent();
bool fn_bIndeoRegistered();
bool fn_bRegisterIndeo(bool bRegister);
bool fn_bVideoFilterRegistered();
bool fn_bRegisterVideoFilter(bool bRegister);
// The file's "\StringFileInfo\040904e4\ProductVersion" is "1.10".
bool fn_bVideoFilterVersionOk(const char* szPath);

// The graphics option for drawing every other line of the video pages.
extern bool g_bVideoEveryOtherLine;
// The format asked of the library and the page-copy mode it goes with.
struct tdstVideoPixelFormat {
    long lFormat;     // 15: 5-5-5, 16: 5-6-5
    int32_t lMode;    // 2 converts 5-5-5, 1 copies; top bit: every other line
};
tdstVideoPixelFormat fn_stChooseVideoFormat(bool b555Pages, bool bEveryOtherLine);
// The mode for a format the library changed to; false for any other format.
bool fn_bVideoModeForFormat(long lFormat, bool bEveryOtherLine, int32_t& lMode);

// The video folder (disc root when known, else the install directory, then
// "databin\video\") and the three file names.
struct tdstIntroVideoNames {
    char szLogo[512], szLanguage[512], szIntro[512];
};
void fn_vBuildIntroVideoNames(const char* szDiscRoot, const char* szInstallDir, const char* szLanguage,
                              tdstIntroVideoNames& stNames);

// Plays one video into the 512 x 384 display; a negative result when it did
// not play. *p_lInterrupted: a key ended it.
long fn_lPlayVideo(const char* szFile, bool bInterruptible, long* p_lInterrupted);
// The whole start-up sequence, on the game thread.
void fn_vPlayIntroVideos();
