/*
 * Drives the Null wave driver through the sound library's calls and compares the frames it mixes
 * into a WAV file with values worked out by hand. The fixture starts the library on a manual
 * clock, so sound time moves when a test advances it: at 22050 frames a second, 10 ms are 220
 * frames. Tests play voices, move the clock, change something, and then read the file through
 * mixed(), which ends the driver, or written(), which does not. End callbacks add up in g_iEnded
 * and message boxes gather in g_a_szBoxes; both are global, so SetUp clears them.
 */
#include "snd_bank_writer.h"
#include "snd_ini_fixture.h"

#include "byteio.h"
#include "fixture_tree.h"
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

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Atomic, so that the callback may run on another thread than the test that reads the sum.
std::atomic<int> g_iEnded{0};
// Adds the argument given to the play, so the sum shows repeats too: with 5, one call leaves 5 and
// two leave 10.
void fn_vOnEnd(uintptr_t ulArgument) { g_iEnded += int(ulArgument); }

// The left sample, then the right, in the file's order.
typedef std::pair<int16_t, int16_t> tdFrame;

// The Null driver started from the shipped options, its mix going to a WAV
// file, with one sample resource loaded: a rising ramp.
class NullWaveDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before the driver starts, so that its mix begins at 0 ms and frame numbers follow from
        // the advances alone.
        w32::fn_vUseManualClock(0);
        g_iEnded = 0;
        g_a_szBoxes.clear();
        w32::fn_vSetMessageBoxHook(fn_iQuietBox);
        std::filesystem::copy_file(fn_GetStagedGameDir() / "kvx" / "dll" / "Nullbvr.dll", m_stTemp / "Nullbvr.dll");
        SND_fn_vSetSoftDirectory(fn_szWindowsPath(m_stTemp.path()).c_str());
        // The options name the mix file and must be in the folder before SND_fn_vInitDrivers
        // chooses a driver by them.
        m_stTemp.write("SND_KVX.INI", fn_szSndIniShipped(fn_szWindowsPath(m_stTemp / "mix.wav")));
        tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
        SND_fn_vInitThreadSnd();
        SND_fn_vInitDrivers(&stParams);
        ASSERT_EQ(SND_fn_iInitSxd(&stParams), 3);
        SND_fn_vQuitCriticalSectionThreadSnd();
        // Runs from 1 to 19981 without a zero or a repeat, so a sample tells its own index and
        // differs from silence. At 22050 frames a second it lasts about 45 ms.
        for (int i = 0; i < 1000; ++i) m_a_wRamp.push_back(int16_t(20 * i + 1));
        load(m_stRamp, m_a_wRamp, 22050, 1, false);
        // 0x10000 is normal speed, volume 127 leaves samples unscaled, and pan 64 favours neither
        // side, so a plain play gives the ramp unchanged.
        m_stParams.rPitch = 0x10000;
        m_stParams.ucVolume = 127;
        m_stParams.ucPan = 64;
    }
    void TearDown() override
    {
        // Runs a second time after a test that used mixed(). The driver ends before its resource
        // is unloaded and its library freed.
        SND_fn_vDesInitSxd();
        SND_fn_vUnLoadResSxd(&m_stRamp);
        SND_fn_vFreeDriverLibraries(); // also unbinds: the next test's drivers bind afresh
        SND_fn_vDesInitThreadSnd();
        w32::fn_vSetMessageBoxHook(nullptr);
        w32::fn_vUseRealClock();
    }

    static bool load(tdstSndResource& stRecord, const std::vector<int16_t>& a_wFrames, uint32_t ulRate,
                     uint16_t uwChannels, bool bLoop)
    {
        // The bank is gone on return, so the resource is played after the bytes it was loaded
        // from.
        BankWriter stBank;
        stBank.addPcmSample(a_wFrames, ulRate, uwChannels, bLoop);
        return SND_fn_bLoadResBinarySxd(stBank.a_aResources[0].data(), &stRecord, stBank.a_ucSample.data());
    }

    int32_t play(tdstSndResource& stRecord, uintptr_t ulEndArgument = 1)
    {
        // Gives a voice number of 0 or more, or -1 when refused. With the default argument
        // g_iEnded counts the voices that ended.
        return SND_fn_lPlaySxd(&stRecord, &m_stParams, 0, fn_vOnEnd, ulEndArgument);
    }

    // Ends the driver and reads back what it mixed.
    std::vector<tdFrame> mixed()
    {
        SND_fn_vDesInitSxd();
        return written();
    }

    // What the file holds so far, its header checked against its size.
    std::vector<tdFrame> written()
    {
        std::string szBytes = fn_szReadWholeFile(m_stTemp / "mix.wav");
        // The header checks read up to byte 43, so a shorter file stops here. ADD_FAILURE is used
        // because ASSERT macros cannot stand in a function that returns a value.
        if (szBytes.size() < 44) {
            ADD_FAILURE() << "no header";
            return {};
        }
        EXPECT_EQ(szBytes.substr(0, 4), "RIFF");
        EXPECT_EQ(fn_ulGetU32(reinterpret_cast<const uint8_t*>(szBytes.data()), 4), szBytes.size() - 8);
        const auto* p_ucBytes = reinterpret_cast<const uint8_t*>(szBytes.data());
        // Both sizes follow the file: 661 frames are 2644 bytes of data, 2688 with the header, so
        // the fields hold 2680 at 4 and 2644 at 40.
        EXPECT_EQ(fn_ulGetU32(p_ucBytes, 40), szBytes.size() - 44);
        std::vector<tdFrame> a_stFrames;
        for (size_t i = 44; i + 4 <= szBytes.size(); i += 4)
            a_stFrames.push_back({fn_wGetS16(p_ucBytes, i), fn_wGetS16(p_ucBytes, i + 2)});
        return a_stFrames;
    }

    TempDir m_stTemp{"sndwave"};
    std::vector<int16_t> m_a_wRamp;
    tdstSndResource m_stRamp{};
    tdstSnd3DParams m_stParams{};
};

TEST_F(NullWaveDriverTest, PanSendsTheVoiceToOneSide)
{
    struct Case { uint8_t ucPan; bool bLeft, bRight; };
    for (const Case& c : {Case{0, true, false}, Case{127, false, true}}) {
        m_stParams.ucPan = c.ucPan;
        ASSERT_GE(play(m_stRamp), 0);
        // Past the ramp's 45 ms, so the first voice is over before the second starts. 50 ms are
        // 1102.5 frames, cut to 1102, where the second play is looked for.
        w32::fn_vAdvanceManualClock(50);
        SND_fn_vSynchroSxd();
    }
    std::vector<tdFrame> a_stFrames = mixed();
    ASSERT_GE(a_stFrames.size(), 2000u);
    EXPECT_EQ(a_stFrames[10], (tdFrame{m_a_wRamp[10], 0}));
    EXPECT_EQ(a_stFrames[1102 + 10], (tdFrame{0, m_a_wRamp[10]})); // the second play began at 50 ms
}

TEST_F(NullWaveDriverTest, PitchTwoPlaysEveryOtherFrameInHalfTheTime)
{
    m_stParams.rPitch = 0x20000;
    ASSERT_GE(play(m_stRamp), 0);
    // 40 ms are 882 frames; at double speed the 1000 frames are used up after 500, so frame 500 is
    // silent.
    w32::fn_vAdvanceManualClock(40);
    std::vector<tdFrame> a_stFrames = mixed();
    ASSERT_GE(a_stFrames.size(), 600u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(a_stFrames[i].first, m_a_wRamp[2 * i]) << i;
    EXPECT_EQ(a_stFrames[500].first, 0);
}

TEST_F(NullWaveDriverTest, StopEndsTheVoiceWithoutItsCallback)
{
    int32_t lVoice = play(m_stRamp);
    w32::fn_vAdvanceManualClock(10); // 220 frames
    SND_fn_vStopSxd(lVoice);
    EXPECT_FALSE(SND_fn_bTestIsPlayingSxd(lVoice));
    // Takes the clock to 100 ms, past the ramp's natural end, so a voice still running would have
    // called back by now.
    w32::fn_vAdvanceManualClock(90);
    std::vector<tdFrame> a_stFrames = mixed();
    EXPECT_EQ(a_stFrames[219].first, m_a_wRamp[219]);
    EXPECT_EQ(a_stFrames[220].first, 0);
    EXPECT_EQ(g_iEnded, 0);
}

TEST_F(NullWaveDriverTest, PausedVoiceHoldsItsPlace)
{
    int32_t lVoice = play(m_stRamp);
    w32::fn_vAdvanceManualClock(10);
    SND_fn_vPauseSxd(lVoice);
    // The pause covers frames 220 to 440: 10 ms end at 220 and 20 ms at 441. A paused voice still
    // counts as playing.
    w32::fn_vAdvanceManualClock(10);
    EXPECT_TRUE(SND_fn_bTestIsPlayingSxd(lVoice));
    SND_fn_vResumeSxd(lVoice);
    w32::fn_vAdvanceManualClock(10);
    std::vector<tdFrame> a_stFrames = mixed();
    EXPECT_EQ(a_stFrames[219].first, m_a_wRamp[219]);
    EXPECT_EQ(a_stFrames[300].first, 0);
    EXPECT_EQ(a_stFrames[441].first, m_a_wRamp[220]); // resumed at 20 ms where it stopped
}

TEST_F(NullWaveDriverTest, MasterVolumeVoiceVolumeAndReversedSides)
{
    m_stParams.ucPan = 0;
    m_stParams.ucVolume = 127;
    SND_fn_vSetReverseStereoSxd(1);
    SND_fn_vSetSoundVolumeSxd(0x140); // the low byte, 64
    EXPECT_EQ(SND_fn_ucGetSoundVolumeSxd(), 64);
    int32_t lVoice = play(m_stRamp);
    w32::fn_vAdvanceManualClock(10);
    m_stParams.ucVolume = 0;
    // Takes effect from the clock's present time, frame 220, so frame 100 keeps the old volume and
    // frame 300 is silent.
    EXPECT_TRUE(SND_fn_bSetParamSxd(lVoice, &m_stParams));
    w32::fn_vAdvanceManualClock(10);
    std::vector<tdFrame> a_stFrames = mixed();
    // Pan 0 alone would be the left side; reversed, it is the right. Sample 100 is 2001, and 2001
    // * 64 / 127 gives 1008.
    EXPECT_EQ(a_stFrames[100], (tdFrame{0, int16_t(m_a_wRamp[100] * 64 / 127)}));
    EXPECT_EQ(a_stFrames[300], (tdFrame{0, 0}));
}

TEST_F(NullWaveDriverTest, LoopingVoicePlaysOnUntilStopped)
{
    tdstSndResource stLoop{};
    ASSERT_TRUE(load(stLoop, {100, 200}, 22050, 1, true));
    int32_t lVoice = play(stLoop);
    // 2205 frames of a two-frame loop: even frames hold 100 and odd ones 200, with no gap where
    // the loop turns.
    w32::fn_vAdvanceManualClock(100);
    EXPECT_TRUE(SND_fn_bTestIsPlayingSxd(lVoice));
    SND_fn_vStopSxd(lVoice);
    std::vector<tdFrame> a_stFrames = mixed();
    EXPECT_EQ(a_stFrames[2000].first, 100);
    EXPECT_EQ(a_stFrames[2001].first, 200);
    SND_fn_vUnLoadResSxd(&stLoop);
}

TEST_F(NullWaveDriverTest, UnloadingAResourceStopsItsVoices)
{
    tdstSndResource stOther{};
    ASSERT_TRUE(load(stOther, m_a_wRamp, 22050, 1, false));
    int32_t lVoice = play(stOther);
    // The clock has not moved since the play, so the voice can be over only because of the unload.
    SND_fn_vUnLoadResSxd(&stOther);
    EXPECT_FALSE(SND_fn_bIsResLoadedSxd(&stOther));
    EXPECT_FALSE(SND_fn_bTestIsPlayingSxd(lVoice));
    EXPECT_EQ(play(stOther), -1);
}

TEST_F(NullWaveDriverTest, DescriptionsItCannotPlayAreRefused)
{
    struct Case { size_t ulOffset; uint32_t ulValue; bool bU16; };
    // Each case overwrites one field of an otherwise playable description, so a refusal is due to
    // that field alone.
    const Case a_stCases[] = {{44, 1, false}, {68, 2, false}, {64, 12, true}, {66, 3, true}, {60, 0, false}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.ulOffset);
        BankWriter stBank;
        stBank.addPcmSample({1, 2});
        tdaResourceDescription aDesc = stBank.a_aResources[0];
        if (c.bU16) fn_vPutU16(aDesc.data(), c.ulOffset, uint16_t(c.ulValue));
        else fn_vPutDescriptionU32(aDesc, c.ulOffset, c.ulValue);
        tdstSndResource stRecord{};
        EXPECT_FALSE(SND_fn_bLoadResBinarySxd(aDesc.data(), &stRecord, stBank.a_ucSample.data()));
        EXPECT_FALSE(SND_fn_bIsResLoadedSxd(&stRecord));
    }
}

TEST_F(NullWaveDriverTest, EndCallbackWaitsWhileAnErrorBoxIsOpen)
{
    SND_fn_vEnterCriticalSectionForErrorDisplay(); // a box stays open on this thread
    play(m_stRamp, 5);
    for (int i = 0; i < 10; ++i) { // well past the sample's end
        w32::fn_vAdvanceManualClock(10);
        // The manual clock jumps at once; the real sleep gives other threads time to deliver a
        // callback, were one to come.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // EXPECT, not ASSERT, so that the critical section is left even when this fails.
    EXPECT_EQ(g_iEnded, 0);
    SND_fn_vQuitCriticalSectionForErrorDisplay();
    // Measured in real time, so that a callback that never comes fails the test instead of hanging
    // it.
    auto stDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_iEnded == 0 && std::chrono::steady_clock::now() < stDeadline) {
        w32::fn_vAdvanceManualClock(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(g_iEnded, 5); // delivered once, after the box closed
}

TEST_F(NullWaveDriverTest, LabelAndVoiceCounts)
{
    char szLabel[8];
    SND_fn_vGetTargetLabelSxd(szLabel, sizeof szLabel);
    EXPECT_STREQ(szLabel, "NL");
    SND_fn_vSetNbVoiceWishedSxd(SND_fn_eGetMainFormatSxd(), 1);
    EXPECT_EQ(SND_fn_lGetNbVoiceWishedSxd(), 1);
    EXPECT_GE(play(m_stRamp), 0);
    // The clock stands still, so the first voice still holds the one place.
    EXPECT_EQ(play(m_stRamp), -1); // no voice left
}

TEST_F(NullWaveDriverTest, SixtyFourVoicesAndTheNextRefusedWithTheLibrarysError)
{
    EXPECT_EQ(SND_fn_lGetNbVoiceOptimumSxd(), 64);
    EXPECT_EQ(SND_fn_lGetNbVoiceWishedSxd(), 64);
    for (int i = 0; i < 64; ++i) ASSERT_GE(play(m_stRamp), 0) << i;
    EXPECT_TRUE(g_a_szBoxes.empty());
    EXPECT_EQ(play(m_stRamp), -1);
    ASSERT_FALSE(g_a_szBoxes.empty());
    EXPECT_EQ(g_a_szBoxes[0], " Too many Voices for SNDXD ");
}

TEST_F(NullWaveDriverTest, ABurstOfLoudVoicesIsLimitedNotClipped)
{
    tdstSndResource stLoud{};
    ASSERT_TRUE(load(stLoud, std::vector<int16_t>(2205, 30000), 22050, 1, false));
    // Together 32 * 30000 = 960000, far past the 32767 a 16-bit sample can hold. The voices last
    // 2205 frames, so frame 3000 must be silent again.
    for (int i = 0; i < 32; ++i) ASSERT_GE(play(stLoud), 0);
    w32::fn_vAdvanceManualClock(200);
    std::vector<tdFrame> a_stFrames = mixed();
    ASSERT_GE(a_stFrames.size(), 4000u);
    int iAtTheRails = 0;
    for (const tdFrame& stFrame : a_stFrames)
        iAtTheRails += stFrame.first >= 32767 || stFrame.first <= -32768 || stFrame.second >= 32767 ||
                       stFrame.second <= -32768;
    EXPECT_EQ(iAtTheRails, 0);
    EXPECT_GT(a_stFrames[100].first, 30000); // held high, not squashed
    EXPECT_EQ(a_stFrames[3000], (tdFrame{0, 0}));
    SND_fn_vUnLoadResSxd(&stLoud);
}

TEST_F(NullWaveDriverTest, TheWaveHeaderIsCurrentWhileItWrites)
{
    ASSERT_GE(play(m_stRamp), 0);
    w32::fn_vAdvanceManualClock(30);
    SND_fn_vSynchroSxd();
    std::vector<tdFrame> a_stFrames = written(); // the driver still runs
    // 30 * 22050 / 1000 is 661.5, cut to 661.
    ASSERT_EQ(a_stFrames.size(), 30u * 22050 / 1000);
    EXPECT_EQ(a_stFrames[10].first, m_a_wRamp[10]);
}

// A transition voice plays its member, then the next one set, each change
// reported through its callback; a change with a fade takes the member down
// over 100 ms and starts the next one.
TEST_F(NullWaveDriverTest, TransitionsPlayTheNextMemberAndFadeOnRequest)
{
    // Two constant levels, so that a frame's value tells which member is playing and how far a
    // fade has come.
    tdstSndResource stHigh{}, stLow{};
    ASSERT_TRUE(load(stHigh, std::vector<int16_t>(441, 8000), 22050, 1, false)); // 20 ms
    ASSERT_TRUE(load(stLow, std::vector<int16_t>(22050, -4000), 22050, 1, false)); // 1 s
    int32_t lVoice = SND_fn_lPlayTransitionExSxd(&stHigh, &stLow, fn_vOnEnd, 1, &m_stParams);
    ASSERT_GE(lVoice, 0);
    // 40 ms are 882 frames: 441 of stHigh, then 441 of stLow. The fade asked for next therefore
    // starts at frame 882.
    w32::fn_vAdvanceManualClock(40);
    SND_fn_vSynchroSxd();
    EXPECT_TRUE(SND_fn_bTestIsPlayingSxd(lVoice));
    EXPECT_TRUE(SND_fn_bSetNextTransitionSxd(lVoice, &stHigh));
    EXPECT_TRUE(SND_fn_bDoTransitionWithFadeSxd(lVoice, &stHigh));
    w32::fn_vAdvanceManualClock(200);
    std::vector<tdFrame> a_stFrames = mixed();
    // The fade takes 2205 frames and stHigh 441 more, so the voice ends at frame 3528 of the 5292
    // that 240 ms give.
    ASSERT_GE(a_stFrames.size(), 882u + 2205 + 441);
    EXPECT_EQ(a_stFrames[0].first, 8000);
    EXPECT_EQ(a_stFrames[440].first, 8000);
    EXPECT_EQ(a_stFrames[441].first, -4000);          // the next member at once
    EXPECT_EQ(a_stFrames[882].first, -4000);          // the fade begins
    EXPECT_EQ(a_stFrames[882 + 1102].first, -2000);   // halfway down
    EXPECT_EQ(a_stFrames[882 + 2205].first, 8000);    // and the next member follows
    EXPECT_EQ(a_stFrames[882 + 2205 + 441].first, 0); // nothing set after it: the voice ends
    SND_fn_vUnLoadResSxd(&stHigh);
    SND_fn_vUnLoadResSxd(&stLow);
}

} // namespace
