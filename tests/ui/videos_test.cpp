// The intro videos: the video library's binding, the frame loop on the test
// clock, the pixel formats, the file names, the codec and filter
// registration, and frame files the library must refuse.
#include "videos.h"

#include "datapath.h"
#include "enginedll.h"
#include "fixture_tree.h"
#include "machine_dir.h"
#include "renderchoice.h"
#include "video_writer.h"
#include "videofile.h"
#include "win32_file.h"
#include "win32_kernel.h"
#include "win32_user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Plays generated video files through the loaded video library and records what reaches the
// engine's page call. fn_vRecordPage takes the place of AffichePageEcran and keeps the calls,
// where a null source is a page clear and a frame's first pixel tells its number. VideoTest sets
// up the directories, the engine table and a manual clock, and fn_vRunOnClock plays on a second
// thread while the test thread moves that clock. A test has to open the library before it plays.
// Format choice, file names and registration are checked without playing.
struct tdstPageCall {
    bool bSource;
    int32_t lX, lY, lWidth, lHeight, lMode, lFlip, lPresent;
    uint16_t uwFirstPixel;
};

// Playing happens off the test thread, so the recorder locks the list. The tests read it without
// the lock once fn_vRunOnClock has joined its thread. g_iFramesDrawn is atomic because a step
// callback polls it during play.
std::mutex g_oPageMutex;
std::vector<tdstPageCall> g_a_stPageCalls;
std::atomic<int> g_iFramesDrawn{0};

void fn_vRecordPage(const uint16_t* p_uwSource, int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight,
                    int32_t lMode, int32_t lFlip, int32_t lPresent)
{
    std::lock_guard lock(g_oPageMutex);
    g_a_stPageCalls.push_back({p_uwSource != nullptr, lX, lY, lWidth, lHeight, lMode, lFlip, lPresent,
                               p_uwSource ? p_uwSource[0] : uint16_t(0)});
    // Page clears are left out, so the counter means frames shown.
    if (p_uwSource) ++g_iFramesDrawn;
}

// A video whose frame f is filled with the value 0x100 + f.
tdstVideoFixture fn_stNumberedVideo(uint16_t uwWidth, uint16_t uwHeight, int32_t lFrames, uint16_t uwFormat = 16)
{
    tdstVideoFixture st;
    st.uwFormat = uwFormat;
    st.uwWidth = uwWidth;
    st.uwHeight = uwHeight;
    st.ulFrameMs = 40;
    st.lFrames = lFrames;
    // A 5-6-5 play hands this value back unchanged, so the first pixel minus 0x100 is the frame
    // number.
    st.fnPixel = [](int32_t f, int32_t, int32_t) { return uint16_t(0x100 + f); };
    return st;
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetCurrentDirectoryA(sizeof m_szOldDir, m_szOldDir);
        const std::string szGame = fn_GetStagedGameDir().string() + "/";
        // The library is looked up from the current directory, so the staged game folder has to be
        // current before a test opens it.
        SetCurrentDirectoryA(szGame.c_str());
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", szGame.c_str());
        m_stOldEngine = g_st3DEngineDll;
        g_st3DEngineDll = tdst3DEngineDll{};
        g_st3DEngineDll.AffichePageEcran = fn_vRecordPage;
        m_p_stOldCaps = g_p_stEngineCaps;
        // Without caps the player takes the 5-6-5 format; a test that wants 5-5-5 installs caps of
        // its own.
        g_p_stEngineCaps = nullptr;
        g_bVideoEveryOtherLine = false;
        g_a_stPageCalls.clear();
        g_iFramesDrawn = 0;
        w32::fn_vUseManualClock(1000);
        fn_vInitVideoLibraryBinding(nullptr);
    }
    void TearDown() override
    {
        // The library is closed first, while the recorder and the test clock are still in place.
        // The result is ignored, since a test may have closed it already and a second close fails.
        fn_lCloseVideoLibrary();
        fn_vClearVideoLibraryBinding();
        w32::fn_vUseRealClock();
        g_st3DEngineDll = m_stOldEngine;
        g_p_stEngineCaps = m_p_stOldCaps;
        SetCurrentDirectoryA(m_szOldDir);
    }

    std::string write(const char* szName, const std::vector<uint8_t>& a_uc)
    {
        const std::filesystem::path path = m_dir / szName;
        // Binary mode matters: in text mode Windows would write a byte of value 10 as two bytes
        // and shift what follows.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(a_uc.data()), std::streamsize(a_uc.size()));
        return path.string();
    }

    // Runs fnPlay on a thread of its own while the test clock moves on in
    // small steps; fnEachStep runs between steps.
    static void fn_vRunOnClock(const std::function<void()>& fnPlay, const std::function<void()>& fnEachStep = {})
    {
        // The player thread holds this by reference, so the join below has to come before the
        // function returns.
        std::atomic<bool> bDone{false};
        std::thread oPlayer([&] {
            fnPlay();
            bDone = true;
        });
        for (int i = 0; i < 20000 && !bDone; ++i) {
            // The real sleep gives the player thread a chance to see the clock and draw before
            // time moves on by another 2.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (fnEachStep) fnEachStep();
            w32::fn_vAdvanceManualClock(2);
        }
        // Still running here means the 20000 steps, 40000 on the clock, were used up. The clock
        // then jumps by 100 without callbacks until fnPlay returns; this loop has no limit, so
        // fnPlay has to end as time passes.
        while (!bDone) {
            w32::fn_vAdvanceManualClock(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        oPlayer.join();
    }

    TempDir m_dir{"dmvideo"};
    char m_szOldDir[1024] = {};
    tdst3DEngineDll m_stOldEngine = {};
    tdst3DEngineCaps* m_p_stOldCaps = nullptr;
};

TEST_F(VideoTest, OpenBindsEveryEntryOnceAndCloseUndoesIt)
{
    ASSERT_EQ(fn_lOpenVideoLibrary(), 0);
    EXPECT_TRUE(g_bVideoEntriesBound);
    EXPECT_NE(g_stVideoDll.hLibrary, nullptr);
    for (void* p : {reinterpret_cast<void*>(g_stVideoDll.pfnInitVideo), reinterpret_cast<void*>(g_stVideoDll.pfnWinProc),
                    reinterpret_cast<void*>(g_stVideoDll.pfnDoneProcessingFrame)})
        EXPECT_NE(p, nullptr);
    EXPECT_FALSE(fn_bVideoPlaying()) << "nothing is open yet";
    // The refused second open leaves the first one intact, as the successful close after it shows.
    EXPECT_LT(fn_lOpenVideoLibrary(), 0) << "a second open fails";
    EXPECT_EQ(fn_lCloseVideoLibrary(), 0);
    EXPECT_FALSE(g_bVideoEntriesBound);
    EXPECT_EQ(g_stVideoDll.pfnInitVideo, nullptr);
    EXPECT_TRUE(g_stVideoDll.bNotLoaded);
    EXPECT_LT(fn_lCloseVideoLibrary(), 0) << "a second close fails";
    // Open again after a close: the library loads anew.
    EXPECT_EQ(fn_lOpenVideoLibrary(), 0);
    EXPECT_EQ(fn_lUnloadVideoLibrary(), 0) << "the window thread's unload is the installed close";
    EXPECT_FALSE(g_stVideoDll.bOpen);
}

TEST_F(VideoTest, AMissingLibraryFailsTheOpenButCountsAsOpen)
{
    // The temporary folder holds no library. g_szInstallDir still names the game folder, so the
    // lookup does not fall back to it.
    SetCurrentDirectoryA(m_dir.path().string().c_str());
    EXPECT_LT(fn_lOpenVideoLibrary(), 0);
    EXPECT_FALSE(g_bVideoEntriesBound);
    // bOpen is set though nothing was bound, so a failed open still has to be paired with a close,
    // which then succeeds.
    EXPECT_TRUE(g_stVideoDll.bOpen);
    EXPECT_EQ(fn_lCloseVideoLibrary(), 0);
}

TEST_F(VideoTest, FramesAreCentredInOrderAndThePageIsClearedAround)
{
    const std::string szFile = write("small.avi", fn_a_ucVideoFileBytes(fn_stNumberedVideo(100, 60, 5)));
    ASSERT_EQ(fn_lOpenVideoLibrary(), 0);
    // The 7 is a value that play has to overwrite with 0, so an untouched result would show.
    long lResult = -1, lInterrupted = 7;
    fn_vRunOnClock([&] { lResult = fn_lPlayVideo(szFile.c_str(), true, &lInterrupted); });
    EXPECT_GE(lResult, 0);
    EXPECT_EQ(lInterrupted, 0);
    ASSERT_GE(g_a_stPageCalls.size(), 3u);
    EXPECT_FALSE(g_a_stPageCalls.front().bSource) << "the page is cleared first";
    EXPECT_FALSE(g_a_stPageCalls.back().bSource) << "and last";
    // Starting at -1 requires frame 0 first; a skipped or repeated frame then breaks the chain.
    int32_t lLastFrame = -1;
    for (size_t i = 1; i + 1 < g_a_stPageCalls.size(); ++i) {
        const tdstPageCall& st = g_a_stPageCalls[i];
        ASSERT_TRUE(st.bSource);
        // The page is 512 x 384, so a 100 x 60 picture lands at x 206, y 162.
        EXPECT_EQ(st.lX, (512 - 100) / 2);
        EXPECT_EQ(st.lY, (384 - 60) / 2);
        EXPECT_EQ(st.lWidth, 100);
        EXPECT_EQ(st.lHeight, 60);
        EXPECT_EQ(st.lMode, 1) << "5-6-5 pages copy as they are";
        EXPECT_EQ(st.lFlip, 1);
        const int32_t lFrame = st.uwFirstPixel - 0x100;
        EXPECT_EQ(lFrame, lLastFrame + 1) << "every frame once, in order";
        lLastFrame = lFrame;
    }
    EXPECT_EQ(lLastFrame, 4) << "the last frame is shown";
    EXPECT_FALSE(fn_bVideoPlaying()) << "the clean-up closes the video";
}

TEST_F(VideoTest, A555DisplayAsksForFormat15AndCopiesWithMode2)
{
    tdst3DEngineCaps stCaps = {};
    // This flag makes the player ask for 5-5-5 pixels and use mode 2; the every-other-line setting
    // adds the top bit, giving 0x80000002.
    stCaps.ucFeatures = k_ucCapsVideo555;
    g_p_stEngineCaps = &stCaps;
    g_bVideoEveryOtherLine = true;
    // A 5-6-5 file: the library converts the pixels to what was asked.
    const std::string szFile = write("green.avi", fn_a_ucVideoFileBytes(fn_stNumberedVideo(8, 8, 2)));
    ASSERT_EQ(fn_lOpenVideoLibrary(), 0);
    long lInterrupted = 0;
    fn_vRunOnClock([&] { fn_lPlayVideo(szFile.c_str(), false, &lInterrupted); });
    ASSERT_GE(g_iFramesDrawn.load(), 1);
    for (const tdstPageCall& st : g_a_stPageCalls) {
        EXPECT_EQ(st.lMode, int32_t(0x80000002u)) << "mode 2, every other line";
        if (st.bSource) {
            // The conversion keeps the five blue bits, drops the lowest green bit and moves the
            // rest down by one: 0x100 becomes 0x80 and 0x101 becomes 0x81, one value for each of
            // the two frames.
            EXPECT_TRUE(st.uwFirstPixel == ((0x100 & 0x1F) | ((0x100 & 0xFFC0) >> 1)) ||
                        st.uwFirstPixel == ((0x101 & 0x1F) | ((0x101 & 0xFFC0) >> 1)))
                << "5-6-5 pixels turned to 5-5-5";
        }
    }
}

TEST_F(VideoTest, AKeyEndsAnInterruptibleVideoOnly)
{
    const std::string szFile = write("long.avi", fn_a_ucVideoFileBytes(fn_stNumberedVideo(16, 16, 200)));
    ASSERT_EQ(fn_lOpenVideoLibrary(), 0);
    // One opened library serves both plays, so the clean-up after an interrupted video has to
    // leave it ready for the next.
    for (bool bInterruptible : {true, false}) {
        SCOPED_TRACE(bInterruptible ? "interruptible" : "not interruptible");
        g_a_stPageCalls.clear();
        g_iFramesDrawn = 0;
        long lInterrupted = -1;
        bool bSent = false;
        fn_vRunOnClock([&] { fn_lPlayVideo(szFile.c_str(), bInterruptible, &lInterrupted); },
                       [&] {
                           // Waiting for two frames puts the key in the middle of play, and bSent
                           // keeps it to one key. A failed ASSERT here leaves only the lambda;
                           // bSent then stays false and the check after the run ends the test.
                           if (!bSent && g_iFramesDrawn >= 2) {
                               ASSERT_TRUE(fn_bVideoPlaying());
                               g_stVideoDll.pfnWinProc(nullptr, WM_KEYDOWN, 0x20, 0);
                               bSent = true;
                           }
                       });
        ASSERT_TRUE(bSent);
        if (bInterruptible) {
            EXPECT_EQ(lInterrupted, 1);
            EXPECT_LT(g_iFramesDrawn.load(), 150) << "the key ended the video early";
        } else {
            EXPECT_EQ(lInterrupted, 0);
            EXPECT_EQ(g_iFramesDrawn.load(), 200) << "the video played to its end";
        }
    }
}

TEST_F(VideoTest, FilesTheLibraryRefuses)
{
    std::vector<uint8_t> a_ucGood = fn_a_ucVideoFileBytes(fn_stNumberedVideo(4, 4, 3));
    struct tdstCase {
        const char* szName;
        std::function<void(std::vector<uint8_t>&)> fnSpoil;
    };
    // The cases spoil a good file of three 4 x 4 frames. Byte 6 is the low byte of the format, 8
    // of the width and 12 of the frame count. The case without frames also drops the pixel data,
    // so that the zero count alone is wrong, and the 10 bytes of the last case end before the
    // count.
    const tdstCase a_stCases[] = {
        {"cut short", [](std::vector<uint8_t>& a) { a.pop_back(); }},
        {"bytes past the frames", [](std::vector<uint8_t>& a) { a.push_back(0); }},
        {"frame count past the end", [](std::vector<uint8_t>& a) { a[12] = 4; }},
        {"width past the end", [](std::vector<uint8_t>& a) { a[8] = 5; }},
        {"no frames", [](std::vector<uint8_t>& a) { a[12] = 0; a.resize(k_ulVideoHeaderSize); }},
        {"format 24", [](std::vector<uint8_t>& a) { a[6] = 24; }},
        {"not ours", [](std::vector<uint8_t>& a) { a[0] = 'R'; }},
        {"header only", [](std::vector<uint8_t>& a) { a.resize(10); }},
    };
    tdstVideoFileHeader stHeader;
    // The unspoiled file has to pass, or the refusals below would prove nothing.
    ASSERT_TRUE(fn_bReadVideoHeader(a_ucGood.data(), a_ucGood.size(), stHeader));
    ASSERT_EQ(fn_lOpenVideoLibrary(), 0);
    for (const tdstCase& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        std::vector<uint8_t> a_uc = a_ucGood;
        stCase.fnSpoil(a_uc);
        EXPECT_FALSE(fn_bReadVideoHeader(a_uc.data(), a_uc.size(), stHeader));
        const std::string szFile = write("bad.avi", a_uc);
        long lInterrupted = 0;
        EXPECT_LT(fn_lPlayVideo(szFile.c_str(), true, &lInterrupted), 0);
        // The counter is not reset between cases, so a single frame drawn in one of them also
        // fails those after it.
        EXPECT_EQ(g_iFramesDrawn.load(), 0);
    }
    long lInterrupted = 0;
    EXPECT_LT(fn_lPlayVideo((m_dir.path() / "missing.avi").string().c_str(), true, &lInterrupted), 0);
}

TEST(VideoFormatTest, FormatsAndModes)
{
    struct tdstCase {
        bool b555, bEveryOtherLine;
        long lFormat;
        int32_t lMode;
    };
    // The low part of the mode is 1 for format 16 and 2 for format 15. Every other line sets bit
    // 31, which makes the int32_t negative, hence the casts.
    const tdstCase a_stCases[] = {
        {false, false, 16, 1},
        {true, false, 15, 2},
        {false, true, 16, int32_t(0x80000001u)},
        {true, true, 15, int32_t(0x80000002u)},
    };
    for (const tdstCase& st : a_stCases) {
        const tdstVideoPixelFormat stFormat = fn_stChooseVideoFormat(st.b555, st.bEveryOtherLine);
        EXPECT_EQ(stFormat.lFormat, st.lFormat);
        EXPECT_EQ(stFormat.lMode, st.lMode);
    }
    int32_t lMode = 0;
    EXPECT_TRUE(fn_bVideoModeForFormat(15, false, lMode));
    EXPECT_EQ(lMode, 2);
    EXPECT_TRUE(fn_bVideoModeForFormat(16, true, lMode));
    EXPECT_EQ(lMode, int32_t(0x80000001u));
    // Format 24 has no mode; the false result is what counts, and lMode is not looked at
    // afterwards.
    EXPECT_FALSE(fn_bVideoModeForFormat(24, false, lMode));
}

TEST(VideoNamesTest, DiscRootWinsOverTheInstallDirectory)
{
    tdstIntroVideoNames st;
    // A null disc root falls back to the install directory. The root is put in front as it stands,
    // so it has to end in a backslash, and the language name becomes the file name.
    fn_vBuildIntroVideoNames(nullptr, "C:\\Game\\", "English", st);
    EXPECT_STREQ(st.szLogo, "C:\\Game\\databin\\video\\Quenbylogo.avi");
    EXPECT_STREQ(st.szLanguage, "C:\\Game\\databin\\video\\English.avi");
    EXPECT_STREQ(st.szIntro, "C:\\Game\\databin\\video\\dmintro.avi");
    fn_vBuildIntroVideoNames("D:\\", "C:\\Game\\", "Deutsch", st);
    EXPECT_STREQ(st.szLanguage, "D:\\databin\\video\\Deutsch.avi");
}

class VideoRegistrationTest : public VideoTest {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it is in place for the
    // whole test.
    MachineDir m_machine;
};

TEST_F(VideoRegistrationTest, CodecAndFilterRegisterOnceAndAStaleEntryIsRemoved)
{
    EXPECT_TRUE(fn_bVideoPlayersPresent());
    // A fresh machine: nothing registered; registering makes the checks pass.
    EXPECT_FALSE(fn_bIndeoRegistered());
    EXPECT_FALSE(fn_bVideoFilterRegistered());
    ASSERT_TRUE(fn_bRegisterIndeo(true));
    ASSERT_TRUE(fn_bRegisterVideoFilter(true));
    EXPECT_TRUE(fn_bIndeoRegistered());
    EXPECT_TRUE(fn_bVideoFilterRegistered());
    EXPECT_TRUE(fn_bIndeoRegistered()) << "a check leaves a good entry alone";

    // The filter's file answers the version; the player library's does not.
    const std::string szFilter = fn_GetStagedGameDir().string() + "/Video/Ornvid/DMfrRndr.ax";
    EXPECT_TRUE(fn_bVideoFilterVersionOk(szFilter.c_str()));
    const std::string szPlayer = fn_GetStagedGameDir().string() + "/video/video.dll";
    EXPECT_FALSE(fn_bVideoFilterVersionOk(szPlayer.c_str()));
    EXPECT_FALSE(fn_bVideoFilterVersionOk((m_dir.path() / "none.ax").string().c_str()));

    // An entry naming a file that is gone: the check fails and unregisters.
    for (const char* szClass : {"{30355649-0000-0010-8000-00AA00389B71}", "{5D1E7A30-2C4B-11D3-9A61-0040052A6B3E}"}) {
        SCOPED_TRACE(szClass);
        HKEY hKey = nullptr;
        const std::string szKey = std::string("CLSID\\") + szClass + "\\InprocServer32";
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, szKey.c_str(), 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
        const char szGone[] = "C:\\nowhere\\gone.dll";
        // A null name writes the key's unnamed value, which is the DLL path COM loads for the
        // class. sizeof counts the closing zero, which REG_SZ data has to include.
        RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(szGone), sizeof szGone);
        RegCloseKey(hKey);
    }
    // The checks do the removal themselves, so they have to run before the keys are looked up
    // below.
    EXPECT_FALSE(fn_bIndeoRegistered());
    EXPECT_FALSE(fn_bVideoFilterRegistered());
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{30355649-0000-0010-8000-00AA00389B71}", 0, KEY_READ, &hKey),
              ERROR_FILE_NOT_FOUND);
    // The filter has a second entry in the Instance list of its category, apart from its class
    // key, and that one has to go too.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                            "CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{5D1E7A30-2C4B-11D3-9A61-0040052A6B3E}",
                            0, KEY_READ, &hKey),
              ERROR_FILE_NOT_FOUND);
}

} // namespace
