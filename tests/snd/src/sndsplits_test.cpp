// Splits over the recording driver: zones selected by the pitch factor,
// their ramps and plateau, and the end once the value leaves every zone.
#include "snd_library_fixture.h"
#include "snd_real_one.h"

namespace {

class SndSplitsTest : public SndLibraryTest {
protected:
    // Bank 6: samples 0 and 1; splits 2 with zones [0,1,2,3] x1.0 and
    // [2,3,4,5] x2.0 of samples 0 and 1, volume 127; splits 3 the same, kept alive.
    void SetUp() override
    {
        SndLibraryTest::SetUp();
        BankWriter stBank;
        stBank.addPcmSample({1, 1});
        stBank.addPcmSample({2, 2});
        std::vector<uint8_t> a_ucZones = fn_a_ucFields({fn_lId(6, 0), 0, C_rOne, 2 * C_rOne, 3 * C_rOne, C_rOne, 127, 0, 0,
                                                        fn_lId(6, 1), 2 * C_rOne, 3 * C_rOne, 4 * C_rOne, 5 * C_rOne,
                                                        2 * C_rOne, 127, 0, 0});
        stBank.addComposite(6, 24, 2, a_ucZones);
        int iKept = stBank.addComposite(6, 24, 2, a_ucZones);
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(iKept)], 28, 1);
        load(6, stBank);
    }
    // The fake voice playing a sample, null when none plays it.
    static tdstFakeVoice* playing(int32_t lSample)
    {
        for (auto& [lHandle, stVoice] : g_stFakeDriver.m_stVoices)
            if (stVoice.bPlaying && stVoice.p_stResource == SND_fn_pGetBinRes(fn_lId(6, lSample))) return &stVoice;
        return nullptr;
    }
    int32_t m_lOwner = 0;
};

TEST_F(SndSplitsTest, ZonesFadeByThePitchFactor)
{
    tdstTestParams uParams = fn_stTestParams(5 * C_rOne / 2, 127);
    int32_t lVoice = play(SND_fn_pGetBinRes(fn_lId(6, 2)), &uParams.st, &m_lOwner);
    ASSERT_GE(lVoice, 0);
    ASSERT_TRUE(playing(0) && playing(1));
    // 2.5 is halfway down the first zone's fade-out and up the second's fade-in.
    EXPECT_EQ(playing(0)->params().ucVolume, 63);
    EXPECT_EQ(playing(1)->params().ucVolume, 63);
    EXPECT_EQ(playing(0)->params().rPitch, 5 * C_rOne / 2);
    EXPECT_EQ(playing(1)->params().rPitch, 5 * C_rOne);
    EXPECT_TRUE(playing(0)->params().ucFlags & C_ucSnd3DSplits);

    uParams = fn_stTestParams(3 * C_rOne / 2, 64);
    SND_fn_vEnterCriticalSectionThreadSnd_();
    EXPECT_TRUE(SND_fn_bSetVoiceParams(lVoice, &uParams.st));
    EXPECT_EQ(playing(1), nullptr);                       // left its zone: stopped
    ASSERT_NE(playing(0), nullptr);
    EXPECT_EQ(playing(0)->params().ucVolume, 127 * 64 / 128); // plateau scales the given volume
    uParams = fn_stTestParams(C_rOne / 4, 64);
    EXPECT_TRUE(SND_fn_bSetVoiceParams(lVoice, &uParams.st));
    EXPECT_EQ(playing(0)->params().ucVolume, 31);         // the ramp uses the zone's own volume

    uParams = fn_stTestParams(6 * C_rOne, 127);
    EXPECT_FALSE(SND_fn_bSetVoiceParams(lVoice, &uParams.st));
    SND_fn_vQuitCriticalSectionThreadSnd();
    EXPECT_EQ(g_stFakeDriver.playingCount(), 0);
    EXPECT_EQ(m_lOwner, 0);
    EXPECT_TRUE(SND_fn_pGetVoice(lVoice)->ulFree);
}

TEST_F(SndSplitsTest, OutsideEveryZoneNothingPlaysUnlessKeptAlive)
{
    tdstTestParams uParams = fn_stTestParams(9 * C_rOne, 127);
    EXPECT_EQ(play(SND_fn_pGetBinRes(fn_lId(6, 2)), &uParams.st, &m_lOwner), -1);
    int32_t lKept = play(SND_fn_pGetBinRes(fn_lId(6, 3)), &uParams.st, &m_lOwner);
    ASSERT_GE(lKept, 0);
    EXPECT_EQ(g_stFakeDriver.playingCount(), 0);
    SND_fn_vEnterCriticalSectionThreadSnd_();
    EXPECT_TRUE(SND_fn_bTestVoicePlaying(lKept));
    uParams = fn_stTestParams(C_rOne, 127);
    EXPECT_TRUE(SND_fn_bSetVoiceParams(lKept, &uParams.st));
    EXPECT_NE(playing(0), nullptr);
    SND_fn_vStopVoice(lKept);
    SND_fn_vQuitCriticalSectionThreadSnd();
    EXPECT_EQ(g_stFakeDriver.playingCount(), 0);
}

} // namespace
