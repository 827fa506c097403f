// Start the drivers from the shipped options naming our wave driver, load a
// bank, play one of its samples and find it, at its volume, in the WAV file.
#include "snd_bank_writer.h"
#include "snd_real_one.h"
#include "snd_driver_dir.h"
#include "snd_ini_fixture.h"

#include "byteio.h"
#include "sndlib.h"
#include "sound3d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<uintptr_t> g_ulEndedWith{0};
void fn_vOnEnd(uintptr_t ulArgument) { g_ulEndedWith = ulArgument; }

class SndWaveEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w32::fn_vUseManualClock(0);
        g_ulEndedWith = 0;
    }
    void TearDown() override { w32::fn_vUseRealClock(); }

    // Moves the clock on in 10-ms steps, at most ulMaxMs in all, until the
    // condition holds. Each step waits until the driver's thread is asleep
    // on the clock, and after it until that thread has woken and slept
    // again: a step is one turn of the driver however late a loaded machine
    // runs it. The real-time bounds only end a wait on a driver that hangs.
    template <class F>
    static bool fn_bAdvanceUntil(F fnDone, uint32_t ulMaxMs)
    {
        constexpr unsigned k_ulHungMs = 60000;
        uint64_t ullSeen = 0;
        w32::fn_bWaitForNextTimedWait(ullSeen, k_ulHungMs);
        for (uint32_t ulMs = 0; ulMs < ulMaxMs && !fnDone(); ulMs += 10) {
            w32::fn_bWaitForTimedWaiters(1, k_ulHungMs);
            w32::fn_vAdvanceManualClock(10);
            w32::fn_bWaitForNextTimedWait(ullSeen, k_ulHungMs);
        }
        // An end's callback runs on a thread of its own: waited for, as the
        // event it is.
        const auto stHung = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_ulHungMs);
        while (!fnDone() && std::chrono::steady_clock::now() < stHung)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fnDone();
    }

    // Moves the clock on in 10-ms steps, letting the driver's thread run
    // (and hand over what ended) between them.
    static void fn_vAdvance(uint32_t ulMs)
    {
        for (uint32_t ul = 0; ul < ulMs; ul += 10) {
            w32::fn_vAdvanceManualClock(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    SndBoxRecorder m_stBoxes;
};

TEST_F(SndWaveEndToEndTest, PlayedSampleIsInTheWaveFileAtItsVolume)
{
    SndDriverDir stDir;
    std::string szWave = stDir.windowsPath() + "\\mix.wav";
    stDir.writeIni(fn_szSndIniShipped(szWave));
    std::vector<int16_t> a_wRamp;
    for (int i = 0; i < 1000; ++i) a_wRamp.push_back(int16_t(30 * i));
    BankWriter stBank;
    stBank.addPcmSample(a_wRamp, 22050, 1, false);
    stBank.addEvent({1, 0x00070000, 0, 0, 0, 0, 0});
    stDir.temp().write("bnk_7.BNM", stBank.buildString());

    // The library's start-up, as far as this base goes.
    tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
    SND_fn_vInitThreadSnd();
    SND_fn_vInitErrorSnd(&stParams);
    SND_fn_vInitDrivers(&stParams);
    ASSERT_EQ(SND_fn_iInitSxd(&stParams), 3);
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vAddDataDirectory((stDir.windowsPath() + "\\").c_str());
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(7));
    EXPECT_TRUE(m_stBoxes.errors().empty());

    tdstSndResource* p_stResource = SND_fn_pGetBinRes(SND_fn_pGetBinEvent(0x00070000)->lParam8);
    ASSERT_NE(p_stResource, nullptr);
    EXPECT_TRUE(SND_fn_bIsResLoadedSxd(p_stResource));
    tdstSnd3DParams stPlay{};
    stPlay.rPitch = 0x10000;
    stPlay.ucVolume = 64;
    stPlay.ucPan = 64;
    SND_fn_vEnterCriticalSectionThreadSnd_();
    int32_t lVoice = SND_fn_lPlaySxd(p_stResource, &stPlay, 0, fn_vOnEnd, 42);
    SND_fn_vQuitCriticalSectionThreadSnd();
    ASSERT_GE(lVoice, 0);
    EXPECT_TRUE(SND_fn_bTestIsPlayingSxd(lVoice));

    // 1000 frames at 22050 Hz last about 45 ms; the end comes from the driver's
    // thread, which sleeps on the game clock: keep the clock moving until it runs.
    EXPECT_TRUE(fn_bAdvanceUntil([] { return g_ulEndedWith == 42; }, 5000));
    EXPECT_FALSE(SND_fn_bTestIsPlayingSxd(lVoice));
    w32::fn_vAdvanceManualClock(100 - timeGetTime() % 100); // to a round 100 ms of sound
    DWORD ulMs = timeGetTime();
    SND_fn_vDesInitSxd();
    SND_fn_bUnLoadBinaryBank(7);
    SND_fn_vFreeDriverLibraries();
    SND_fn_vDesInitThreadSnd();

    std::string szBytes = fn_szReadWholeFile(stDir.temp() / "mix.wav");
    const auto* p_ucWave = reinterpret_cast<const uint8_t*>(szBytes.data());
    uint32_t ulFrames = ulMs * 22050 / 1000;
    ASSERT_EQ(szBytes.size(), 44 + 4 * size_t(ulFrames));
    EXPECT_EQ(szBytes.substr(0, 4), "RIFF");
    EXPECT_EQ(fn_ulGetU32(p_ucWave, 4), 36 + 4 * ulFrames);
    EXPECT_EQ(fn_ulGetU32(p_ucWave, 40), 4 * ulFrames);
    for (uint32_t i = 0; i < ulFrames; ++i) {
        int16_t wExpected = i < 1000 ? int16_t(a_wRamp[i] * 64 / 127) : 0;
        ASSERT_EQ(fn_wGetS16(p_ucWave, 44 + 4 * i), wExpected) << "left " << i;
        ASSERT_EQ(fn_wGetS16(p_ucWave, 46 + 4 * i), wExpected) << "right " << i;
    }
}

} // namespace

namespace {

int32_t fn_lActiveSounds()
{
    tdstSndActiveSoundView a_stViews[4];
    return SND_fn_lGetActiveSounds(a_stViews, 4);
}

// The whole library over our wave driver: a requested sample leaves the
// active list once the driver has played it out, and a sequence of two
// samples ends with its callback from a thread of its own.
TEST_F(SndWaveEndToEndTest, RequestedSoundsEndWithTheWaveDriver)
{
    SndDriverDir stDir;
    stDir.writeIni(fn_szSndIniShipped());
    BankWriter stBank;
    stBank.addPcmSample(std::vector<int16_t>(1000, 100));
    stBank.addPcmSample(std::vector<int16_t>(500, 200));
    stBank.addComposite(4, 40, 2, [] {
        ByteWriter w;
        for (int32_t i = 0; i < 2; ++i) {
            w.s32(0);
            w.s32(0);
            w.s32(0);
            w.s32((7 << 16) | i);
        }
        return w.take_buffer();
    }());
    stBank.addEvent({1, 0x00070000, 0, 0, 0, 1, 1});
    stBank.addEvent({1, 0x00070002, 0, 0, 0, 1, 1});
    stDir.temp().write("bnk_7.BNM", stBank.buildString());

    tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
    ASSERT_EQ(SND_fn_iInitSoundLibrary(&stParams), 1);
    SND_fn_vAddDataDirectory((stDir.windowsPath() + "\\").c_str());
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(7));

    ASSERT_GT(SND_fn_lRequestEventOnObject(1, 0, SND_fn_pGetBinEvent(0x00070000), 0, nullptr), 0);
    SND_fn_vUpdateSound3D();
    EXPECT_EQ(fn_lActiveSounds(), 1);
    EXPECT_TRUE(fn_bAdvanceUntil(
        [] {
            SND_fn_vUpdateSound3D();
            return fn_lActiveSounds() == 0;
        },
        200));

    int32_t lId = SND_fn_lRequestEventOnObject(1, 0, SND_fn_pGetBinEvent(0x00070001), 0, fn_vOnEnd);
    ASSERT_GT(lId, 0);
    EXPECT_TRUE(fn_bAdvanceUntil([lId] { return g_ulEndedWith == uintptr_t(uint32_t(lId)); }, 300));
    SND_fn_vUpdateSound3D();
    EXPECT_EQ(fn_lActiveSounds(), 0);
    SND_fn_vDesInitSoundLibrary();
    EXPECT_TRUE(m_stBoxes.errors().empty());
}

} // namespace

namespace {

SndReal fn_rZero(int32_t) { return 0; }
SndReal fn_rSixteenToTheRight(int32_t) { return 16 * C_rOne; }
SndReal fn_rComingAt100(int32_t) { return -100 * C_rOne; }
SndReal fn_rMicroZero(tdstSndMicrophone*) { return 0; }
SndReal fn_rMicroOne(tdstSndMicrophone*) { return C_rOne; }

// Runs of equal frames in the WAV file after the header: {left, right, count}.
struct tdstRun {
    int16_t wLeft, wRight;
    uint32_t ulCount;
};
std::vector<tdstRun> fn_a_stRuns(const std::string& szWave, uint32_t ulFromFrame)
{
    std::vector<tdstRun> a_stRuns;
    const auto* p_uc = reinterpret_cast<const uint8_t*>(szWave.data());
    for (size_t i = 44 + 4 * size_t(ulFromFrame); i + 4 <= szWave.size(); i += 4) {
        int16_t wL = fn_wGetS16(p_uc, i), wR = fn_wGetS16(p_uc, i + 2);
        if (a_stRuns.empty() || a_stRuns.back().wLeft != wL || a_stRuns.back().wRight != wR)
            a_stRuns.push_back({wL, wR, 0});
        a_stRuns.back().ulCount++;
    }
    return a_stRuns;
}

// The whole library over our wave driver with one microphone at the origin
// looking along +z: a source 16 units to its right coming at 100 units a
// second is heard at its roll-off volume, on the right only, at the Doppler
// pitch 1.5; then a list of two members plays through the driver's
// transitions, the second member right where the first ends.
TEST_F(SndWaveEndToEndTest, MicrophoneAndListArePlayedIntoTheWaveFile)
{
    SndDriverDir stDir;
    stDir.writeIni(fn_szSndIniShipped(stDir.windowsPath() + "\\mix.wav"));
    BankWriter stBank;
    stBank.addPcmSample(std::vector<int16_t>(2205, 10000));
    stBank.addPcmSample(std::vector<int16_t>(2205, 5000));
    stBank.addPcmSample(std::vector<int16_t>(2205, -5000));
    ByteWriter stList;
    for (int32_t lSample : {1, 2})
        for (int32_t lField : {(7 << 16) | lSample, 0, 0, 0, 1}) stList.s32(lField);
    int iList = stBank.addComposite(9, 28, 2, stList.take_buffer());
    fn_vPutU8(stBank.a_aResources[size_t(iList)].data(), 20, 127); // the list's volume
    stBank.addEvent({1, 0x00070000, 0, 0, 0, 1, 1});
    stBank.addEvent({1, (7 << 16) | iList, 0, 0, 0, 1, 1});
    stDir.temp().write("bnk_7.BNM", stBank.buildString());

    tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
    ASSERT_EQ(SND_fn_iInitSoundLibrary(&stParams), 1);
    SND_fn_vAddDataDirectory((stDir.windowsPath() + "\\").c_str());
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(7));
    tdstSndMicroCallbacks stMicro{{fn_rMicroZero, fn_rMicroZero, fn_rMicroZero},
                                  {fn_rMicroZero, fn_rMicroZero, fn_rMicroZero},
                                  {fn_rMicroZero, fn_rMicroZero, fn_rMicroOne},
                                  {fn_rMicroZero, fn_rMicroOne, fn_rMicroZero},
                                  fn_rMicroZero};
    SND_fn_vSetMicrophoneCallbacks(&stMicro);
    ASSERT_NE(SND_fn_hCreateMicrophone(), C_hSndNoMicrophone);
    tdstSndObjectTypeCallbacks stMoving{};
    stMoving.a_pfnPosition[0] = fn_rSixteenToTheRight;
    stMoving.a_pfnPosition[1] = stMoving.a_pfnPosition[2] = fn_rZero;
    stMoving.a_pfnSpeed[0] = fn_rComingAt100;
    int32_t lType = SND_fn_lRegisterObjectType(&stMoving, nullptr);
    SND_fn_vUpdateSound3D(); // places the microphone

    uint32_t ulSourceFrame = timeGetTime() * 22050 / 1000;
    ASSERT_GT(SND_fn_lRequestEventOnObject(1, lType, SND_fn_pGetBinEvent(0x00070000), 0, nullptr), 0);
    fn_vAdvance(200);
    uint32_t ulListFrame = timeGetTime() * 22050 / 1000;
    ASSERT_GT(SND_fn_lRequestEventOnObject(C_lSndNoObject, 0, SND_fn_pGetBinEvent(0x00070001), 0, nullptr), 0);
    fn_vAdvance(300);
    SND_fn_vDesInitSoundLibrary();
    EXPECT_TRUE(m_stBoxes.errors().empty());

    std::string szWave = fn_szReadWholeFile(stDir.temp() / "mix.wav");
    ASSERT_GT(szWave.size(), 44 + 4 * size_t(ulListFrame + 4410));
    // Roll-off 127 x (64 - 16) / (64 - 8) = 108 of 127; 2205 frames at pitch 1.5.
    std::vector<tdstRun> a_stSource = fn_a_stRuns(szWave.substr(0, 44 + 4 * size_t(ulListFrame)), ulSourceFrame);
    ASSERT_GE(a_stSource.size(), 2u);
    EXPECT_EQ(a_stSource[0].wLeft, 0);
    EXPECT_EQ(a_stSource[0].wRight, int16_t(10000 * 108 / 127));
    EXPECT_EQ(a_stSource[0].ulCount, 1470u);
    EXPECT_EQ(a_stSource[1].wRight, 0);
    // The list at 127 x 127 / 128 = 126, centred: member 1, then member 2 at once.
    std::vector<tdstRun> a_stList = fn_a_stRuns(szWave, ulListFrame);
    ASSERT_GE(a_stList.size(), 2u);
    EXPECT_EQ(a_stList[0].wLeft, int16_t(5000 * 126 / 127));
    EXPECT_EQ(a_stList[0].wRight, a_stList[0].wLeft);
    EXPECT_EQ(a_stList[0].ulCount, 2205u);
    EXPECT_EQ(a_stList[1].wLeft, int16_t(-5000 * 126 / 127));
    EXPECT_EQ(a_stList[1].wRight, a_stList[1].wLeft);
    EXPECT_GE(a_stList[1].ulCount, 2205u - 1);
}

} // namespace
