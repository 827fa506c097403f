// The Sdl wave driver, Sdlbvr.dll: chosen by the shipped options when the
// host is SDL and an audio device opens (SDL's disk driver here, which
// writes what the device plays to a file), the Null driver otherwise.
#include "snd_bank_writer.h"

#include "fixture_tree.h"
#include "host_backend.h"
#include "snddll.h"
#include "snddrv.h"
#include "snderr.h"
#include "sndfile.h"
#include "sndthrd.h"
#include "tempdir.h"
#include "win32.h"

#include "quiet_box.h"
#include "wave_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

#if !DM_HAVE_SDL2

TEST(SdlWaveDriver, NeedsSdl2)
{
    EXPECT_FALSE(std::filesystem::exists(fn_GetStagedGameDir() / "kvx" / "dll" / "Sdlbvr.dll"));
    GTEST_SKIP() << "SDL2 is not in this build: install libsdl2-dev to build and test the Sdl wave driver";
}

#else

namespace fs = std::filesystem;

// The shipped drivers and options in a folder of their own, on an SDL host
// (SDL's dummy video) with the audio driver the test names.
class SdlWaveDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_a_szBoxes.clear();
        w32::fn_vSetMessageBoxHook(fn_iQuietBox);
        for (const char* szFile : {"Nullbvr.dll", "Sdlbvr.dll", "SND_KVX.INI"})
            fs::copy_file(fn_GetStagedGameDir() / "kvx" / "dll" / szFile, m_stTemp / szFile);
        SND_fn_vSetSoftDirectory(fn_szWindowsPath(m_stTemp.path()).c_str());
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_DISKAUDIOFILE", (m_stTemp / "device.raw").c_str(), 1);
    }
    void TearDown() override
    {
        SND_fn_vFreeDriverLibraries();
        w32::fn_vSetHostBackend(nullptr);
        w32::fn_vSetMessageBoxHook(nullptr);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Starts the SDL host; false (the test skips) when SDL's dummy video
    // cannot start here.
    bool sdlHost()
    {
        std::string szError;
        auto pHost = w32::fn_pStartSdlHost(szError);
        if (!pHost) return false;
        w32::fn_vSetHostBackend(pHost);
        return true;
    }
    // What the driver choice took: the bound driver's target label.
    std::string chooseDriver()
    {
        tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
        SND_fn_vInitDrivers(&stParams);
        char szLabel[16] = "";
        SND_fn_vGetTargetLabelSxd(szLabel, sizeof szLabel);
        return szLabel;
    }
    // The exported probe of Sdlbvr.dll, asked directly.
    int32_t probe()
    {
        HMODULE h = LoadLibraryA((fn_szWindowsPath(m_stTemp.path()) + "\\Sdlbvr.dll").c_str());
        EXPECT_NE(h, nullptr);
        if (!h) return -1;
        auto pfnTest = reinterpret_cast<int32_t (*)()>(GetProcAddress(h, "_SND_fn_bTestSdlAudio@0"));
        EXPECT_NE(pfnTest, nullptr);
        const int32_t lAnswer = pfnTest ? pfnTest() : -1;
        FreeLibrary(h);
        return lAnswer;
    }

    TempDir m_stTemp{"sdlwave"};
};

TEST_F(SdlWaveDriverTest, TheShippedOptionsProbeForSdlAndFallBackToNull)
{
    std::ifstream stIn(m_stTemp / "SND_KVX.INI");
    const std::string szIni((std::istreambuf_iterator<char>(stIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(szIni.find("[DLL_Test]\r\nFile0=Sdl\r\n"), std::string::npos) << szIni;
    EXPECT_NE(szIni.find("Test0=_SND_fn_bTestSdlAudio@0\r\nFile0=Sdl\r\nDefault=Null\r\n"), std::string::npos) << szIni;
    EXPECT_EQ(szIni.find("Unconditionnal"), std::string::npos) << szIni;
}

struct tdstChoiceCase {
    const char* szWhat;
    bool bSdlHost;
    const char* szAudioDriver;
    int32_t lProbe;
    const char* szChosen;   // target label
};

TEST_F(SdlWaveDriverTest, TheSdlDriverIsChosenOnlyWhenTheHostIsSdlAndADeviceOpens)
{
    const tdstChoiceCase a_stCases[] = {
        {"headless host", false, "disk", 0, "NL"},
        {"SDL host, no such audio driver", true, "no-such-driver", 0, "NL"},
        {"SDL host, disk audio", true, "disk", 1, "SD"},
    };
    for (const tdstChoiceCase& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szWhat);
        setenv("SDL_AUDIODRIVER", stCase.szAudioDriver, 1);
        if (stCase.bSdlHost && !sdlHost()) GTEST_SKIP() << "SDL's dummy video driver did not start";
        EXPECT_EQ(probe(), stCase.lProbe);
        EXPECT_EQ(chooseDriver(), stCase.szChosen);
        EXPECT_TRUE(g_a_szBoxes.empty()) << g_a_szBoxes[0];
        SND_fn_vFreeDriverLibraries();
        w32::fn_vSetHostBackend(nullptr);
    }
}

TEST_F(SdlWaveDriverTest, APlayedSampleReachesTheDevice)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    if (!sdlHost()) GTEST_SKIP() << "SDL's dummy video driver did not start";
    ASSERT_EQ(chooseDriver(), "SD");
    tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
    SND_fn_vInitThreadSnd();
    ASSERT_EQ(SND_fn_iInitSxd(&stParams), 3);
    SND_fn_vQuitCriticalSectionThreadSnd();

    // A rising ramp, loud enough to tell from silence everywhere.
    std::vector<int16_t> a_wRamp;
    for (int i = 0; i < 2000; ++i) a_wRamp.push_back(int16_t(10 * i + 7));
    BankWriter stBank;
    stBank.addPcmSample(a_wRamp, 22050, 1, false);
    tdstSndResource stRamp{};
    ASSERT_TRUE(SND_fn_bLoadResBinarySxd(stBank.a_aResources[0].data(), &stRamp, stBank.a_ucSample.data()));
    tdstSnd3DParams stPlay{};
    stPlay.rPitch = 0x10000;
    stPlay.ucVolume = 127;
    stPlay.ucPan = 64;
    ASSERT_GE(SND_fn_lPlaySxd(&stRamp, &stPlay, 0, nullptr, 0), 0);
    // The ramp lasts 90 ms; the device plays in real time a few buffers on.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SND_fn_vDesInitSxd();
    SND_fn_vUnLoadResSxd(&stRamp);
    SND_fn_vDesInitThreadSnd();

    // The device file: 16-bit stereo frames; the ramp whole and in order.
    std::ifstream stIn(m_stTemp / "device.raw", std::ios::binary);
    const std::string szRaw((std::istreambuf_iterator<char>(stIn)), std::istreambuf_iterator<char>());
    std::vector<int16_t> a_wLeft, a_wRight;
    for (size_t i = 0; i + 4 <= szRaw.size(); i += 4) {
        a_wLeft.push_back(int16_t(uint8_t(szRaw[i]) | uint8_t(szRaw[i + 1]) << 8));
        a_wRight.push_back(int16_t(uint8_t(szRaw[i + 2]) | uint8_t(szRaw[i + 3]) << 8));
    }
    size_t ulStart = 0;
    while (ulStart < a_wLeft.size() && a_wLeft[ulStart] != a_wRamp[0]) ++ulStart;
    ASSERT_LT(ulStart + a_wRamp.size(), a_wLeft.size() + 1) << "the ramp is not in the " << a_wLeft.size()
                                                            << " frames the device played";
    for (size_t i = 0; i < a_wRamp.size(); ++i) {
        ASSERT_EQ(a_wLeft[ulStart + i], a_wRamp[i]) << i;
        ASSERT_EQ(a_wRight[ulStart + i], a_wRamp[i]) << i;
    }
}

#endif

} // namespace
