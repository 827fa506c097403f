// platform/video/video.cpp — the video player library the game loads as
// "video\video.dll": it plays our frame files (videofile.h) one at a time,
// paced by the Win32 clock, and hands each due frame to the caller, who
// draws it. A key press ends an interruptible video (VIDEO_WinProc, called
// by the window thread while the video plays); the frame loop runs on the
// game thread.
#include "exports.h"
#include "videofile.h"
#include "win32_file.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "win32_user.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr long c_lOk = 0;
constexpr long c_lFalse = 1;
constexpr long c_lFail = static_cast<long>(static_cast<int32_t>(0x80004005u));

struct tdstVideo {
    std::mutex mutex;
    bool bLoaded = false;
    tdstVideoFileHeader stHeader = {};
    std::vector<uint8_t> a_ucFile;
    std::vector<uint16_t> a_uwFrame;     // the frame handed out, in the asked format
    long lFormat = 16;                   // what the caller gets
    long lFirstFrame = 0, lEndFrame = 0; // played range, end excluded
    DWORD ulStartMs = 0;
    long lShown = -1;                    // last frame handed out, relative to the start
    long lFramesShown = 0, lFramesLate = 0;
    HANDLE hGraphEvent = nullptr;
    std::atomic<bool> bPlaying{false};
    std::atomic<bool> bDone{false};
    std::atomic<bool> bInterruptible{false};
    std::atomic<bool> bInterrupted{false};
};

tdstVideo& fn_stVideo()
{
    static tdstVideo s_stVideo;
    return s_stVideo;
}

bool fn_bReadFile(const char* szFile, std::vector<uint8_t>& a_ucData)
{
    HANDLE hFile = CreateFileA(szFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    const DWORD ulSize = GetFileSize(hFile, nullptr);
    bool bOk = ulSize != INVALID_FILE_SIZE;
    if (bOk) {
        a_ucData.resize(ulSize);
        DWORD ulRead = 0;
        bOk = ulSize == 0 || (ReadFile(hFile, a_ucData.data(), ulSize, &ulRead, nullptr) && ulRead == ulSize);
    }
    CloseHandle(hFile);
    return bOk;
}

uint16_t fn_uwConvert(uint16_t uwPixel, long lFrom, long lTo)
{
    if (lFrom == lTo) return uwPixel;
    if (lFrom == 15) // 5-5-5 to 5-6-5: green gets a low bit copied from its top
        return uint16_t(((uwPixel & 0x7FE0) << 1) | ((uwPixel & 0x0200) >> 4) | (uwPixel & 0x1F));
    return uint16_t(((uwPixel & 0xFFC0) >> 1) | (uwPixel & 0x1F));
}

// Milliseconds since the play began; frames are due at multiples of the
// frame time.
long fn_lDueFrame(const tdstVideo& stVideo)
{
    const DWORD ulElapsed = timeGetTime() - stVideo.ulStartMs;
    return static_cast<long>(ulElapsed / stVideo.stHeader.ulFrameMs);
}

long fn_lFrameCount(const tdstVideo& stVideo) { return stVideo.lEndFrame - stVideo.lFirstFrame; }

void fn_vFinish(tdstVideo& stVideo)
{
    if (stVideo.bDone.exchange(true)) return;
    stVideo.bPlaying = false;
    if (stVideo.hGraphEvent) SetEvent(stVideo.hGraphEvent);
}

void fn_vUnload(tdstVideo& stVideo)
{
    stVideo.bPlaying = false;
    stVideo.bLoaded = false;
    stVideo.a_ucFile.clear();
    stVideo.a_uwFrame.clear();
    stVideo.stHeader = {};
    if (stVideo.hGraphEvent) {
        CloseHandle(stVideo.hGraphEvent);
        stVideo.hGraphEvent = nullptr;
    }
}

} // namespace

// Opens szFile for playing. *p_lFormat asks 15 (5-5-5) or 16 (5-6-5) pixels;
// any other value is changed to the file's own format.
long VIDEO_InitVideo(const char* szFile, HWND, long, long* p_lFormat)
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    fn_vUnload(stVideo);
    stVideo.bDone = false;
    stVideo.bInterrupted = false;
    stVideo.bInterruptible = false;
    if (!szFile || !fn_bReadFile(szFile, stVideo.a_ucFile)) {
        fn_vUnload(stVideo);
        return c_lFail;
    }
    if (!fn_bReadVideoHeader(stVideo.a_ucFile.data(), stVideo.a_ucFile.size(), stVideo.stHeader)) {
        w32::fn_vSayFileOnce(szFile, "is damaged; the game goes on without this video");
        fn_vUnload(stVideo);
        return c_lFail;
    }
    long lAsked = p_lFormat ? *p_lFormat : 0;
    if (lAsked != 15 && lAsked != 16) lAsked = stVideo.stHeader.uwFormat;
    if (p_lFormat) *p_lFormat = lAsked;
    stVideo.lFormat = lAsked;
    stVideo.lFirstFrame = 0;
    stVideo.lEndFrame = static_cast<long>(stVideo.stHeader.ulFrameCount);
    stVideo.a_uwFrame.assign(size_t(stVideo.stHeader.uwWidth) * stVideo.stHeader.uwHeight, 0);
    stVideo.hGraphEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stVideo.lFramesShown = stVideo.lFramesLate = 0;
    stVideo.bLoaded = true;
    return c_lOk;
}

// Limits the opened video to the frames lFirst to lLast (inclusive).
long VIDEO_InitVideoCutList(long lFirst, long lLast)
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    if (!stVideo.bLoaded || stVideo.bPlaying || lFirst < 0 || lLast < lFirst ||
        lLast >= static_cast<long>(stVideo.stHeader.ulFrameCount))
        return c_lFail;
    stVideo.lFirstFrame = lFirst;
    stVideo.lEndFrame = lLast + 1;
    return c_lOk;
}

long VIDEO_CleanUpVideo(long* p_lInterrupted)
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    if (p_lInterrupted) *p_lInterrupted = stVideo.bInterrupted ? 1 : 0;
    const bool bWasLoaded = stVideo.bLoaded;
    fn_vUnload(stVideo);
    stVideo.bDone = false;
    stVideo.bInterrupted = false;
    return bWasLoaded ? c_lOk : c_lFalse;
}

long VIDEO_CanBeInterruptedByKeyDown(long lInterruptible)
{
    fn_stVideo().bInterruptible = lInterruptible != 0;
    return c_lOk;
}

long VIDEO_GetVideoInfo(long* p_lWidth, long* p_lHeight)
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    if (!stVideo.bLoaded) return c_lFail;
    if (p_lWidth) *p_lWidth = stVideo.stHeader.uwWidth;
    if (p_lHeight) *p_lHeight = stVideo.stHeader.uwHeight;
    return c_lOk;
}

long VIDEO_PlayVideo()
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    if (!stVideo.bLoaded || stVideo.bPlaying) return c_lFail;
    stVideo.ulStartMs = timeGetTime();
    stVideo.lShown = -1;
    stVideo.bDone = false;
    stVideo.bPlaying = true;
    return c_lOk;
}

// The next frame once its time has come: 0 and the pixels in *pp_vBuffer
// (valid until the next call); 1 when there is nothing new. Frames come one
// by one, never skipped: a late caller gets them back to back until it has
// caught up with the clock, so every play hands out every frame.
long VIDEO_GetVideoPlaybackBuffer(void** pp_vBuffer)
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    if (!pp_vBuffer) return c_lFail;
    if (!stVideo.bLoaded || !stVideo.bPlaying || stVideo.bDone) return c_lFalse;
    const long lDue = fn_lDueFrame(stVideo);
    const long lNext = stVideo.lShown + 1;
    if (lNext >= fn_lFrameCount(stVideo)) {
        if (lDue >= lNext) fn_vFinish(stVideo);
        return c_lFalse;
    }
    if (lDue < lNext) return c_lFalse;
    if (lDue > lNext) ++stVideo.lFramesLate;
    stVideo.lShown = lNext;
    ++stVideo.lFramesShown;
    const size_t ulPixels = stVideo.a_uwFrame.size();
    const uint8_t* p_ucFrame =
        stVideo.a_ucFile.data() + k_ulVideoHeaderSize + size_t(stVideo.lFirstFrame + lNext) * ulPixels * 2;
    for (size_t i = 0; i < ulPixels; ++i)
        stVideo.a_uwFrame[i] = fn_uwConvert(fn_uwVideoRead16(p_ucFrame + 2 * i), stVideo.stHeader.uwFormat,
                                            stVideo.lFormat);
    *pp_vBuffer = stVideo.a_uwFrame.data();
    return c_lOk;
}

// Our files carry no sound.
long VIDEO_GetAudioFormat(void*)
{
    return c_lFalse;
}

// The window thread saw the graph event: the video ended.
long VIDEO_NotifyGraph(long)
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    if (stVideo.hGraphEvent) ResetEvent(stVideo.hGraphEvent);
    return c_lOk;
}

// Set when the playing video ends; null while none is open.
HANDLE VIDEO_GetGraphEventHandle()
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    return stVideo.hGraphEvent;
}

long VIDEO_IsVideoReadyToPlay()
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    return stVideo.bLoaded ? 1 : 0;
}

// The window's messages while a video is open: a key ends an interruptible
// video that plays.
LRESULT VIDEO_WinProc(HWND hWnd, UINT ulMessage, WPARAM wParam, LPARAM lParam)
{
    tdstVideo& stVideo = fn_stVideo();
    if (ulMessage == WM_KEYDOWN) {
        std::lock_guard<std::mutex> lock(stVideo.mutex);
        if (stVideo.bPlaying && stVideo.bInterruptible) {
            stVideo.bInterrupted = true;
            fn_vFinish(stVideo);
        }
        return 0;
    }
    return DefWindowProcA(hWnd, ulMessage, wParam, lParam);
}

long VIDEO_IsVideoDone(long lResult)
{
    return lResult < 0 || fn_stVideo().bDone || !fn_stVideo().bPlaying ? 1 : 0;
}

// Waits until a frame is due or the video ends.
long VIDEO_ReadyToProcessFrame()
{
    tdstVideo& stVideo = fn_stVideo();
    DWORD ulWait = 0;
    {
        std::lock_guard<std::mutex> lock(stVideo.mutex);
        if (!stVideo.bPlaying || stVideo.bDone) return c_lFalse;
        const DWORD ulElapsed = timeGetTime() - stVideo.ulStartMs;
        const DWORD ulNext = DWORD(stVideo.lShown + 1) * stVideo.stHeader.ulFrameMs;
        if (ulNext > ulElapsed) ulWait = ulNext - ulElapsed;
    }
    if (ulWait) Sleep(ulWait);
    return c_lOk;
}

// The caller drew the frame; 1 once the last one has had its time.
long VIDEO_DoneProcessingFrame()
{
    tdstVideo& stVideo = fn_stVideo();
    std::lock_guard<std::mutex> lock(stVideo.mutex);
    if (stVideo.bLoaded && stVideo.bPlaying && stVideo.lShown + 1 >= fn_lFrameCount(stVideo) &&
        fn_lDueFrame(stVideo) >= fn_lFrameCount(stVideo))
        fn_vFinish(stVideo);
    return stVideo.bDone || !stVideo.bPlaying ? c_lFalse : c_lOk;
}

// Plays to the end without a caller drawing frames.
long VIDEO_PlayVideoDirect()
{
    long lResult = VIDEO_PlayVideo();
    while (lResult >= 0 && !VIDEO_IsVideoDone(lResult)) {
        VIDEO_ReadyToProcessFrame();
        void* p_vBuffer = nullptr;
        VIDEO_GetVideoPlaybackBuffer(&p_vBuffer);
        lResult = VIDEO_DoneProcessingFrame();
    }
    return lResult < 0 ? lResult : c_lOk;
}

long VIDEO_WaitForVideoEnd()
{
    while (!VIDEO_IsVideoDone(0)) {
        VIDEO_ReadyToProcessFrame();
        VIDEO_DoneProcessingFrame();
    }
    return c_lOk;
}

void VIDEO_PrintPlaybackStats()
{
    tdstVideo& stVideo = fn_stVideo();
    char szText[96];
    {
        std::lock_guard<std::mutex> lock(stVideo.mutex);
        std::snprintf(szText, sizeof szText, "video: %ld frames shown, %ld late\n", stVideo.lFramesShown,
                      stVideo.lFramesLate);
    }
    OutputDebugStringA(szText);
}

DM_EXPORTS_BEGIN
    DM_EXPORT("VIDEO_InitVideo", VIDEO_InitVideo)
    DM_EXPORT("VIDEO_InitVideoCutList", VIDEO_InitVideoCutList)
    DM_EXPORT("VIDEO_CleanUpVideo", VIDEO_CleanUpVideo)
    DM_EXPORT("VIDEO_CanBeInterruptedByKeyDown", VIDEO_CanBeInterruptedByKeyDown)
    DM_EXPORT("VIDEO_GetVideoInfo", VIDEO_GetVideoInfo)
    DM_EXPORT("VIDEO_PlayVideoDirect", VIDEO_PlayVideoDirect)
    DM_EXPORT("VIDEO_PlayVideo", VIDEO_PlayVideo)
    DM_EXPORT("VIDEO_GetVideoPlaybackBuffer", VIDEO_GetVideoPlaybackBuffer)
    DM_EXPORT("VIDEO_GetAudioFormat", VIDEO_GetAudioFormat)
    DM_EXPORT("VIDEO_NotifyGraph", VIDEO_NotifyGraph)
    DM_EXPORT("VIDEO_GetGraphEventHandle", VIDEO_GetGraphEventHandle)
    DM_EXPORT("VIDEO_IsVideoReadyToPlay", VIDEO_IsVideoReadyToPlay)
    DM_EXPORT("VIDEO_WinProc", VIDEO_WinProc)
    DM_EXPORT("VIDEO_WaitForVideoEnd", VIDEO_WaitForVideoEnd)
    DM_EXPORT("VIDEO_IsVideoDone", VIDEO_IsVideoDone)
    DM_EXPORT("VIDEO_PrintPlaybackStats", VIDEO_PrintPlaybackStats)
    DM_EXPORT("VIDEO_ReadyToProcessFrame", VIDEO_ReadyToProcessFrame)
    DM_EXPORT("VIDEO_DoneProcessingFrame", VIDEO_DoneProcessingFrame)
DM_EXPORTS_END
DM_VERSION_BEGIN("040904e4")
    DM_VERSION("ProductVersion", "1.00")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()
