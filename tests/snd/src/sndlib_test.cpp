// The library's start-up and close over our wave driver: a start-up after a
// close finds the library as the first one did, and the close gives back
// every block it held.
#include "snd_bank_writer.h"
#include "snd_real_one.h"
#include "snd_driver_dir.h"
#include "snd_ini_fixture.h"

#include "sndlib.h"
#include "sound3d.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr int32_t C_lEvent = 0x00070000;

// What can be seen of the library right after a start-up.
struct tdstStartedLibrary {
    int32_t lResult;
    bool bReady;
    std::string szWaveLibrary;
    int32_t lObjectTypes, lTypeVolume, lMicrophones, lBanks, lActiveSounds, lBusyVoices, lPauseDepth;
    SndReal rNear, rMax;
    SndReal rDopplerPitch;       // a source closing in on a still listener
    int32_t lFirstSoundId;       // of the first request once its bank is loaded

    bool operator==(const tdstStartedLibrary&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const tdstStartedLibrary& s)
    {
        return os << "{result " << s.lResult << ", ready " << s.bReady << ", wave '" << s.szWaveLibrary << "', types "
                  << s.lObjectTypes << ", type volume " << s.lTypeVolume << ", microphones " << s.lMicrophones
                  << ", banks " << s.lBanks << ", sounds " << s.lActiveSounds << ", busy voices " << s.lBusyVoices
                  << ", pause depth " << s.lPauseDepth << ", roll-off " << s.rNear << "/" << s.rMax << ", Doppler "
                  << s.rDopplerPitch << ", first sound " << s.lFirstSoundId << "}";
    }
};

class SndLibraryLifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w32::fn_vUseManualClock(0); // the driver's sounds play on until the close
        m_stDir.writeIni(fn_szSndIniShipped());
        BankWriter stBank;
        stBank.addPcmSample(std::vector<int16_t>(1000, 100));
        stBank.addEvent({1, C_lEvent, 0, 0, 0, 1, 1});
        m_stDir.temp().write("bnk_7.BNM", stBank.buildString());
        SND_fn_vAddDataDirectory((m_stDir.windowsPath() + "\\").c_str());
    }
    void TearDown() override
    {
        SND_fn_vDesInitSoundLibrary();
        w32::fn_vUseRealClock();
    }

    static tdstStartedLibrary fn_stStart()
    {
        tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
        tdstStartedLibrary s{};
        s.lResult = SND_fn_iInitSoundLibrary(&stParams);
        s.bReady = SND_fn_bIsSoundLibraryReady();
        s.szWaveLibrary = SndDriverDir::fn_szModuleName(SND_fn_vGetHModuleWav());
        s.lObjectTypes = SND_fn_lGetObjectTypeCount();
        s.lTypeVolume = SND_fn_lGetTypeVolume(0);
        s.lMicrophones = SND_fn_lGetMicrophoneCount();
        s.lBanks = SND_fn_iGetNumberOfBanks();
        s.lActiveSounds = SND_fn_lGetActiveSounds(nullptr, 0);
        for (int32_t i = 0; i < C_iSndVoiceCount; ++i) s.lBusyVoices += SND_fn_pGetVoice(i)->ulFree ? 0 : 1;
        s.lPauseDepth = SND_fn_lGetPauseDepth();
        tdstSndRollOff stPair;
        SND_fn_vGetDefaultRollOff(&stPair);
        s.rNear = stPair.rNear;
        s.rMax = stPair.rMax;
        SndVector stSource{0, 0, 0}, stMoving{30 * C_rOne, 0, 0}, stListener{100 * C_rOne, 0, 0}, stStill{0, 0, 0};
        s.rDopplerPitch = SND_fn_rDopplerPitch(&stSource, &stMoving, &stListener, &stStill);
        EXPECT_TRUE(SND_fn_bLoadBinaryBank(7));
        s.lFirstSoundId = SND_fn_lRequestEventOnObject(1, 0, SND_fn_pGetBinEvent(C_lEvent), 0, nullptr);
        return s;
    }

    SndBoxRecorder m_stBoxes;
    SndDriverDir m_stDir;
};

TEST_F(SndLibraryLifeTest, InitAfterCloseEqualsAFirstInit)
{
    const int32_t lBlocksBefore = SND_fn_lGetLiveBlocks();
    const tdstStartedLibrary stFirst = fn_stStart();
    ASSERT_EQ(stFirst.lResult, 1);
    ASSERT_EQ(stFirst.szWaveLibrary, "Nullbvr.dll");
    ASSERT_GT(stFirst.lFirstSoundId, 0);

    // A run that changes all it can before its close.
    tdstSndRollOff stPair{2 * C_rOne, 10 * C_rOne};
    SND_fn_vSetRollOff(&stPair);
    SND_fn_vSetDopplerOnObjects(0);
    ASSERT_NE(SND_fn_hCreateMicrophone(), C_hSndNoMicrophone);
    ASSERT_GT(SND_fn_lRegisterObjectType(nullptr, SND_fn_hCreateVolumeLine()), 0);
    SND_fn_vSetTypeVolumeEx(0, 40);
    ASSERT_GT(SND_fn_lRequestEventOnObject(2, 0, SND_fn_pGetBinEvent(C_lEvent), 0, nullptr), stFirst.lFirstSoundId);
    SND_fn_vPauseAllSounds();

    SND_fn_vDesInitSoundLibrary();
    EXPECT_FALSE(SND_fn_bIsSoundLibraryReady());
    EXPECT_EQ(SND_fn_lGetLiveBlocks(), lBlocksBefore); // every bank, sound, line and microphone given back

    EXPECT_EQ(fn_stStart(), stFirst);
    SND_fn_vDesInitSoundLibrary();
    EXPECT_EQ(SND_fn_lGetLiveBlocks(), lBlocksBefore);
    EXPECT_TRUE(m_stBoxes.errors().empty());
}

} // namespace
