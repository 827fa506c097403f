// ui/videos.cpp — the intro videos and the video library's binding.
#include "videos.h"

#include "datapath.h"
#include "enginedll.h"
#include "fatal.h"
#include "renderchoice.h"
#include "windowrequests.h"
#include "win32_file.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "win32_user.h"

#include <cstdio>
#include <cstring>

// Plays the start-up videos through a player library that is loaded and bound by name at run time.
// fn_vPlayIntroVideos drives the sequence: it checks the codec and filter registrations, repairs
// them where it can, has the window thread prepare, opens the library, restarts the 3D engine at
// the video size and plays the files in turn. fn_lPlayVideo copies each decoded frame to the
// screen through the engine. Both threads share g_stVideoDll and g_bVideoEntriesBound; the flag is
// up only while the full set of entries is bound. The binding must be initialised and the event
// created before the sequence runs.
tdstVideoDll g_stVideoDll = {};
std::atomic<bool> g_bVideoEntriesBound{false};
HANDLE g_hOpenCloseVideoEvent = nullptr;

// Manual reset (TRUE) and unsignalled at first (FALSE): once set, the event stays set until
// fn_vAskWindowThread resets it for the next request.
void fn_vCreateOpenCloseVideoEvent() { g_hOpenCloseVideoEvent = CreateEventA(nullptr, TRUE, FALSE, "OpenCloseVideo"); }

void fn_vCloseOpenCloseVideoEvent()
{
    // Clearing the handle afterwards makes a second close do nothing.
    if (g_hOpenCloseVideoEvent) CloseHandle(g_hOpenCloseVideoEvent);
    g_hOpenCloseVideoEvent = nullptr;
}
bool g_bVideoEveryOtherLine = false;

// Paired by index with the slots in fn_pp_vEntrySlot. Changing the order of one list alone would
// put a function behind a pointer of another signature.
const char* const g_a_szVideoEntryNames[k_lVideoEntryCount] = {
    "VIDEO_InitVideo",          "VIDEO_InitVideoCutList",          "VIDEO_CleanUpVideo",
    "VIDEO_CanBeInterruptedByKeyDown", "VIDEO_GetVideoInfo",       "VIDEO_PlayVideoDirect",
    "VIDEO_PlayVideo",          "VIDEO_GetVideoPlaybackBuffer",    "VIDEO_GetAudioFormat",
    "VIDEO_NotifyGraph",        "VIDEO_GetGraphEventHandle",       "VIDEO_IsVideoReadyToPlay",
    "VIDEO_WinProc",            "VIDEO_WaitForVideoEnd",           "VIDEO_IsVideoDone",
    "VIDEO_PrintPlaybackStats", "VIDEO_ReadyToProcessFrame",       "VIDEO_DoneProcessingFrame",
};

namespace {

// E_FAIL. The step through int32_t makes it negative (-2147467259), which is what the callers' "<
// 0" and ">= 0" tests rely on.
constexpr long c_lFail = static_cast<long>(static_cast<int32_t>(0x80004005u));
constexpr int32_t c_lVideoWidth = 512, c_lVideoHeight = 384;
// A flag bit OR-ed onto the copy mode, so mode 2 becomes 0x80000002.
constexpr int32_t c_lModeEveryOtherLine = static_cast<int32_t>(0x80000000u);

// The category the graph lists codecs and filters in, and the codec's class.
const char* const c_szCategory = "CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}";
const char* const c_szCodecClass = "{30355649-0000-0010-8000-00AA00389B71}";
// Our renderer filter's class and the version its file must carry.
const char* const c_szFilterClass = "{5D1E7A30-2C4B-11D3-9A61-0040052A6B3E}";
const char* const c_szFilterVersion = "1.10";

// The entry slots in the order of g_a_szVideoEntryNames.
void** fn_pp_vEntrySlot(tdstVideoDll& stDll, int32_t i)
{
    // The addresses are taken inside the record passed in, so the same table serves both to clear
    // the global record and to fill a local copy. The index must be below k_lVideoEntryCount, as
    // nothing checks it.
    void** a_pp_vSlots[k_lVideoEntryCount] = {
        reinterpret_cast<void**>(&stDll.pfnInitVideo),
        reinterpret_cast<void**>(&stDll.pfnInitVideoCutList),
        reinterpret_cast<void**>(&stDll.pfnCleanUpVideo),
        reinterpret_cast<void**>(&stDll.pfnCanBeInterruptedByKeyDown),
        reinterpret_cast<void**>(&stDll.pfnGetVideoInfo),
        reinterpret_cast<void**>(&stDll.pfnPlayVideoDirect),
        reinterpret_cast<void**>(&stDll.pfnPlayVideo),
        reinterpret_cast<void**>(&stDll.pfnGetVideoPlaybackBuffer),
        reinterpret_cast<void**>(&stDll.pfnGetAudioFormat),
        reinterpret_cast<void**>(&stDll.pfnNotifyGraph),
        reinterpret_cast<void**>(&stDll.pfnGetGraphEventHandle),
        reinterpret_cast<void**>(&stDll.pfnIsVideoReadyToPlay),
        reinterpret_cast<void**>(&stDll.pfnWinProc),
        reinterpret_cast<void**>(&stDll.pfnWaitForVideoEnd),
        reinterpret_cast<void**>(&stDll.pfnIsVideoDone),
        reinterpret_cast<void**>(&stDll.pfnPrintPlaybackStats),
        reinterpret_cast<void**>(&stDll.pfnReadyToProcessFrame),
        reinterpret_cast<void**>(&stDll.pfnDoneProcessingFrame),
    };
    return a_pp_vSlots[i];
}

// The flag goes down before the pointers do, so a thread that finds it false keeps away from
// entries that are about to become null.
void fn_vClearEntries()
{
    g_bVideoEntriesBound = false;
    for (int32_t i = 0; i < k_lVideoEntryCount; ++i) *fn_pp_vEntrySlot(g_stVideoDll, i) = nullptr;
}

bool fn_bKeyExists(const char* szKey)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
}

// The file the class's InprocServer32 key names; false when there is none.
bool fn_bServerFile(const char* szClass, char* szFile, DWORD ulSize)
{
    char szKey[160];
    std::snprintf(szKey, sizeof szKey, "CLSID\\%s\\InprocServer32", szClass);
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    // One byte is held back for the terminator, because a registry string can be stored without
    // one.
    DWORD ulType = 0, ulLen = ulSize - 1;
    const LONG lErr = RegQueryValueExA(hKey, nullptr, nullptr, &ulType, reinterpret_cast<LPBYTE>(szFile), &ulLen);
    RegCloseKey(hKey);
    // Only a plain REG_SZ counts; a value of another type or an empty one is treated as no server
    // at all.
    if (lErr != ERROR_SUCCESS || ulType != REG_SZ || ulLen == 0) return false;
    szFile[ulLen < ulSize ? ulLen : ulSize - 1] = '\0';
    return szFile[0] != '\0';
}

bool fn_bFileExists(const char* szFile)
{
    return GetFileAttributesA(szFile) != INVALID_FILE_ATTRIBUTES;
}

// Loads the library and runs its self-registration; a negative result fails.
bool fn_bRunServerRegistration(const char* szFile, bool bRegister)
{
    HMODULE hModule = LoadLibraryA(szFile);
    if (!hModule) return false;
    typedef LONG (*tdfn_lServer)();
    const auto pfnServer = reinterpret_cast<tdfn_lServer>(
        GetProcAddress(hModule, bRegister ? "DllRegisterServer" : "DllUnregisterServer"));
    // A library without the export fails like one whose export returns a negative HRESULT. The
    // result is taken before FreeLibrary, since the function lives in that module.
    const bool bOk = pfnServer && pfnServer() >= 0;
    FreeLibrary(hModule);
    return bOk;
}

// A real load proves more than the file's presence: the libraries it depends on must be found too.
// The module is let go again at once.
bool fn_bCanLoad(const char* szFile)
{
    HMODULE hModule = LoadLibraryA(szFile);
    if (!hModule) return false;
    FreeLibrary(hModule);
    return true;
}

// Hands a request to the window thread and blocks until it is served. The reset must come before
// the send: done afterwards, it could wipe out the answer and leave the wait without end.
void fn_vAskWindowThread(UINT ulMessage)
{
    ResetEvent(g_hOpenCloseVideoEvent);
    SendMessageA(g_hMainWindow, ulMessage, 0, 0);
    WaitForSingleObject(g_hOpenCloseVideoEvent, INFINITE);
}

// The 3D engine restarted on a whole-screen view of the given size.
void fn_vRestart3DEngine(int32_t lWidth, int32_t lHeight)
{
    // Static, so the view handed to the engine remains valid after the function returns.
    static tdstViewport s_stViewport;
    if (g_st3DEngineDll.Close3DEngine) fn_xCall3DEngine(g_st3DEngineDll.Close3DEngine);
    s_stViewport = tdstViewport{};
    s_stViewport.lFieldOfView = 110000;
    s_stViewport.lWidth = lWidth;
    s_stViewport.lHeight = lHeight;
    // The right and bottom edges are inclusive: a 512 x 384 view ends at 511 and 383.
    s_stViewport.lRight = s_stViewport.lClipRight = lWidth - 1;
    s_stViewport.lBottom = s_stViewport.lClipBottom = lHeight - 1;
    s_stViewport.lScale = 0xFFFF;
    if (g_st3DEngineDll.Start3DEngine) fn_xCall3DEngine(g_st3DEngineDll.Start3DEngine, &s_stViewport);
}

// Goes through the same engine call as the frames, with a null page over the whole display.
// fn_lPlayVideo runs it before the first frame and after the last.
void fn_vClearVideoPage(int32_t lMode)
{
    if (g_st3DEngineDll.AffichePageEcran)
        fn_xCall3DEngine(g_st3DEngineDll.AffichePageEcran, static_cast<const uint16_t*>(nullptr), 0, 0,
                         c_lVideoWidth, c_lVideoHeight, lMode, 1, 1);
}

} // namespace

long fn_vInitVideoLibraryBinding(HINSTANCE hInstance)
{
    fn_vClearEntries();
    g_stVideoDll.hInstance = hInstance;
    g_stVideoDll.pfnOpen = fn_lOpenVideoLibrary;
    g_stVideoDll.pfnClose = fn_lCloseVideoLibrary;
    // Makes the first fn_lOpenVideoLibrary load the module instead of relying on hLibrary.
    g_stVideoDll.bNotLoaded = true;
    return 1;
}

long fn_lOpenVideoLibrary()
{
    // bOpen is also set by an attempt that failed, so a new try needs fn_lCloseVideoLibrary first.
    if (g_stVideoDll.bOpen) return c_lFail;
    long lResult = 0;
    if (g_stVideoDll.bNotLoaded) {
        HMODULE hModule = LoadLibraryA(".\\video\\video.dll");
        // A handle of 32 or less is a failure code.
        if (reinterpret_cast<uintptr_t>(hModule) <= 32) {
            lResult = c_lFail;
        } else {
            g_stVideoDll.hLibrary = hModule;
            g_stVideoDll.bNotLoaded = false;
        }
    }
    if (lResult == 0) {
        // Binding goes into a copy, so a library lacking some entry never leaves the global record
        // half filled. The copy is taken after the load so that it carries the new handle and
        // bNotLoaded along.
        tdstVideoDll stBound = g_stVideoDll;
        for (int32_t i = 0; i < k_lVideoEntryCount; ++i) {
            FARPROC pfnEntry = GetProcAddress(g_stVideoDll.hLibrary, g_a_szVideoEntryNames[i]);
            if (!pfnEntry) lResult = c_lFail;
            *fn_pp_vEntrySlot(stBound, i) = reinterpret_cast<void*>(pfnEntry);
        }
        if (lResult == 0) {
            g_stVideoDll = stBound;
            // Raised only after the whole record is in place, because other code takes the flag as
            // leave to call through it.
            g_bVideoEntriesBound = true;
        }
    }
    // Set on failure too: a module that loaded but lacks an entry can then still be freed by
    // fn_lCloseVideoLibrary.
    g_stVideoDll.bOpen = true;
    return lResult;
}

long fn_lCloseVideoLibrary()
{
    if (!g_stVideoDll.bOpen) return c_lFail;
    long lResult = 0;
    // The entries go before the module is freed, so no bound pointer is left aiming into unloaded
    // code.
    fn_vClearEntries();
    if (!g_stVideoDll.bNotLoaded) {
        if (FreeLibrary(g_stVideoDll.hLibrary)) g_stVideoDll.hLibrary = nullptr;
        else lResult = c_lFail;
    }
    g_stVideoDll.bNotLoaded = true;
    g_stVideoDll.bOpen = false;
    return lResult;
}

// Forgets the handle without freeing it; a loaded library has to be closed beforehand.
void fn_vClearVideoLibraryBinding()
{
    g_bVideoEntriesBound = false;
    g_stVideoDll = tdstVideoDll{};
}

long fn_lUnloadVideoLibrary()
{
    // Goes through the installed operation, so before fn_vInitVideoLibraryBinding it simply
    // returns E_FAIL.
    return g_stVideoDll.pfnClose ? g_stVideoDll.pfnClose() : c_lFail;
}

bool fn_bVideoPlaying()
{
    return g_bVideoEntriesBound && g_stVideoDll.pfnIsVideoReadyToPlay && g_stVideoDll.pfnIsVideoReadyToPlay() != 0;
}

bool fn_bVideoPlayersPresent()
{
    char szVideo[600];
    std::snprintf(szVideo, sizeof szVideo, "%svideo\\video.dll", g_szInstallDir);
    return fn_bCanLoad("Quartz.dll") && fn_bCanLoad(szVideo);
}

// Wants both the codec's entry in the category and a server file that exists on disk.
bool fn_bIndeoRegistered()
{
    char szKey[160];
    std::snprintf(szKey, sizeof szKey, "%s\\Instance\\%s", c_szCategory, c_szCodecClass);
    if (!fn_bKeyExists(szKey)) return false;
    char szFile[MAX_PATH];
    if (fn_bServerFile(c_szCodecClass, szFile, sizeof szFile) && fn_bFileExists(szFile)) return true;
    // The key is there but its file is not: the stale registration is removed, and false sends the
    // caller on to register afresh.
    fn_bRegisterIndeo(false);
    return false;
}

bool fn_bRegisterIndeo(bool bRegister)
{
    char szSystem[MAX_PATH];
    const UINT ulLen = GetSystemDirectoryA(szSystem, sizeof szSystem);
    // Zero is a failure, and a length of the buffer's size or more means that the path did not
    // fit.
    if (ulLen == 0 || ulLen >= sizeof szSystem) return false;
    char szFile[MAX_PATH + 16];
    std::snprintf(szFile, sizeof szFile, "%s\\ir50_32.dll", szSystem);
    return fn_bRunServerRegistration(szFile, bRegister);
}

// Like the codec check, with the file's version as a further condition. A filter of another
// version is unregistered, so fn_vPlayIntroVideos goes on to register the one in the install
// directory.
bool fn_bVideoFilterRegistered()
{
    char szKey[160];
    std::snprintf(szKey, sizeof szKey, "%s\\Instance\\%s", c_szCategory, c_szFilterClass);
    if (!fn_bKeyExists(szKey)) return false;
    char szFile[MAX_PATH];
    if (fn_bServerFile(c_szFilterClass, szFile, sizeof szFile) && fn_bFileExists(szFile) &&
        fn_bVideoFilterVersionOk(szFile))
        return true;
    fn_bRegisterVideoFilter(false);
    return false;
}

bool fn_bRegisterVideoFilter(bool bRegister)
{
    char szFile[600];
    // The folder is joined without a separator, so g_szInstallDir must end in a backslash.
    std::snprintf(szFile, sizeof szFile, "%sVideo\\Ornvid\\DMfrRndr.ax", g_szInstallDir);
    return fn_bRunServerRegistration(szFile, bRegister);
}

bool fn_bVideoFilterVersionOk(const char* szPath)
{
    if (!szPath) return false;
    DWORD ulHandle = 0;
    const DWORD ulSize = GetFileVersionInfoSizeA(szPath, &ulHandle);
    if (ulSize == 0) return false;
    char* p_cBlock = new char[ulSize];
    bool bOk = false;
    if (GetFileVersionInfoA(szPath, ulHandle, ulSize, p_cBlock)) {
        void* p_vValue = nullptr;
        UINT ulLen = 0;
        // The comparison is of exact text, so "1.1" does not pass. p_vValue points into the block,
        // which is why the block is freed only afterwards.
        bOk = VerQueryValueA(p_cBlock, "\\StringFileInfo\\040904e4\\ProductVersion", &p_vValue, &ulLen) &&
              p_vValue && std::strcmp(static_cast<const char*>(p_vValue), c_szFilterVersion) == 0;
    }
    delete[] p_cBlock;
    return bOk;
}

tdstVideoPixelFormat fn_stChooseVideoFormat(bool b555Pages, bool bEveryOtherLine)
{
    tdstVideoPixelFormat stFormat = b555Pages ? tdstVideoPixelFormat{15, 2} : tdstVideoPixelFormat{16, 1};
    if (bEveryOtherLine) stFormat.lMode |= c_lModeEveryOtherLine;
    return stFormat;
}

// On false lMode is left as it was, so the caller must not go on with it as a match for the new
// format.
bool fn_bVideoModeForFormat(long lFormat, bool bEveryOtherLine, int32_t& lMode)
{
    if (lFormat != 15 && lFormat != 16) return false;
    lMode = fn_stChooseVideoFormat(lFormat == 15, bEveryOtherLine).lMode;
    return true;
}

void fn_vBuildIntroVideoNames(const char* szDiscRoot, const char* szInstallDir, const char* szLanguage,
                              tdstIntroVideoNames& stNames)
{
    char szFolder[400];
    // An empty disc root counts as unknown. The base must end in a backslash: "D:\" gives
    // "D:\databin\video\dmintro.avi". With neither folder the names are relative.
    const char* szBase = szDiscRoot && *szDiscRoot ? szDiscRoot : (szInstallDir ? szInstallDir : "");
    std::snprintf(szFolder, sizeof szFolder, "%sdatabin\\video\\", szBase);
    std::snprintf(stNames.szLogo, sizeof stNames.szLogo, "%sQuenbylogo.avi", szFolder);
    std::snprintf(stNames.szLanguage, sizeof stNames.szLanguage, "%s%s.avi", szFolder, szLanguage ? szLanguage : "");
    std::snprintf(stNames.szIntro, sizeof stNames.szIntro, "%sdmintro.avi", szFolder);
}

long fn_lPlayVideo(const char* szFile, bool bInterruptible, long* p_lInterrupted)
{
    long lInterrupted = 0;
    if (p_lInterrupted) *p_lInterrupted = 0;
    // The flag stands for the whole set of entries, which is why the calls below do not test their
    // pointers one by one.
    if (!g_bVideoEntriesBound) return c_lFail;
    const bool b555 = g_p_stEngineCaps && (g_p_stEngineCaps->ucFeatures & k_ucCapsVideo555);
    tdstVideoPixelFormat stFormat = fn_stChooseVideoFormat(b555, g_bVideoEveryOtherLine);
    // pfnInitVideo can write another format through the pointer. The one asked for is kept to
    // notice that: 16 asked and 15 returned changes the copy mode from 1 to 2, and a format other
    // than these two fails.
    const long lAsked = stFormat.lFormat;
    long lResult = g_stVideoDll.pfnInitVideo(szFile, g_hMainWindow, 0, &stFormat.lFormat);
    if (lResult >= 0 && stFormat.lFormat != lAsked &&
        !fn_bVideoModeForFormat(stFormat.lFormat, g_bVideoEveryOtherLine, stFormat.lMode))
        lResult = c_lFail;
    if (lResult >= 0) {
        g_stVideoDll.pfnCanBeInterruptedByKeyDown(bInterruptible ? 1 : 0);
        long lWidth = 0, lHeight = 0;
        g_stVideoDll.pfnGetVideoInfo(&lWidth, &lHeight);
        lResult = g_stVideoDll.pfnPlayVideo();
        if (lResult >= 0) {
            fn_vClearVideoPage(stFormat.lMode);
            // Frames wider or taller than the display are cut by the page copy.
            const int32_t lX = (c_lVideoWidth - int32_t(lWidth)) / 2;
            // Centres the frame: a 320 x 240 video lands at lX = 96, lY = 72. A larger video gives
            // negative offsets.
            const int32_t lY = (c_lVideoHeight - int32_t(lHeight)) / 2;
            // Each turn waits for a frame, copies it and hands it back. The result of handing it
            // back is what pfnIsVideoDone judges the end by, so that call must stay last in the
            // body.
            do {
                g_stVideoDll.pfnReadyToProcessFrame();
                void* p_vBuffer = nullptr;
                // A result of 1 or a null buffer skips the copy only; the turn still completes
                // with pfnDoneProcessingFrame.
                if (g_stVideoDll.pfnGetVideoPlaybackBuffer(&p_vBuffer) != 1 && p_vBuffer &&
                    g_st3DEngineDll.AffichePageEcran)
                    fn_xCall3DEngine(g_st3DEngineDll.AffichePageEcran, static_cast<const uint16_t*>(p_vBuffer), lX,
                                     lY, int32_t(lWidth), int32_t(lHeight), stFormat.lMode, 1, 1);
                lResult = g_stVideoDll.pfnDoneProcessingFrame();
            } while (!g_stVideoDll.pfnIsVideoDone(lResult));
            fn_vClearVideoPage(stFormat.lMode);
            // Positive codes are success variants; callers get a plain 0 for them.
            if (lResult > 0) lResult = 0;
        }
    }
    // Runs after a failed start as well, and is also what reports whether a key ended the video.
    g_stVideoDll.pfnCleanUpVideo(&lInterrupted);
    if (p_lInterrupted) *p_lInterrupted = lInterrupted;
    return lResult;
}

void fn_vPlayIntroVideos()
{
    if (!fn_bVideoPlayersPresent()) return;
    // Registration is attempted only when the check fails, and the sequence is given up when that
    // fails too.
    if (!fn_bIndeoRegistered() && !fn_bRegisterIndeo(true)) return;
    if (!fn_bVideoFilterRegistered() && !fn_bRegisterVideoFilter(true)) return;
    // Must be answered before the library is opened, hence the blocking request.
    fn_vAskWindowThread(WM_VIDEO_OPEN);
    if (fn_lOpenVideoLibrary() >= 0) {
        tdstIntroVideoNames stNames;
        fn_vBuildIntroVideoNames(nullptr, g_szInstallDir, g_szLanguage, stNames);
        fn_vRestart3DEngine(c_lVideoWidth, c_lVideoHeight);
        long lInterrupted = 0;
        // Each call overwrites lInterrupted, so the test concerns the language video: a key there
        // skips the intro too. The logo cannot be interrupted, and a failure of either video ends
        // the sequence.
        if (fn_lPlayVideo(stNames.szLogo, false, &lInterrupted) >= 0 &&
            fn_lPlayVideo(stNames.szLanguage, true, &lInterrupted) >= 0 && !lInterrupted)
            fn_lPlayVideo(stNames.szIntro, true, &lInterrupted);
        fn_vRestart3DEngine(640, 480);
    }
    // Sent even if the open failed, because the library may have been loaded by then and the
    // window thread's side does the closing.
    fn_vAskWindowThread(WM_VIDEO_CLOSE);
}
