// The play core over the recording driver: the voice limit, the nested
// global pause and what unloading a bank does to its voices.
#include "snd_library_fixture.h"

#include "snd_internal.h"

namespace {

// Plays samples of bank 3 through the play core and checks the outcome from three sides: the voice
// table, the owner flags and the calls the driver recorded. A play answers a voice index or -1 and
// raises the caller's owner flag to 1; the flag drops to 0 when the voice is stopped or found to
// be over. Driver handles are a separate numbering, reached through the voice's lHandle. The pause
// and unload tests clear the driver's call list just before the step they measure, so what they
// count belongs to that step alone.
class SndPlayTest : public SndLibraryTest {
protected:
    void SetUp() override
    {
        SndLibraryTest::SetUp();
        BankWriter stBank;
        stBank.addPcmSample({1, 2, 3, 4});
        stBank.addPcmSample({5, 6, 7, 8});
        load(3, stBank);
        m_p_stSample = SND_fn_pGetBinRes(fn_lId(3, 0));
        ASSERT_NE(m_p_stSample, nullptr);
    }
    tdstSndResource* m_p_stSample = nullptr;
    // Owner flags outlive the test body: the close still frees their voices.
    int32_t m_a_lOwners[C_iSndVoiceCount + 1] = {};
};

TEST_F(SndPlayTest, SixtyFifthVoiceIsRefusedWhileSixtyFourPlay)
{
    tdstTestParams uParams = fn_stTestParams();
    int32_t* a_lOwners = m_a_lOwners;
    for (int i = 0; i < C_iSndVoiceCount; ++i)
        ASSERT_EQ(play(m_p_stSample, &uParams.st, &a_lOwners[i]), i);
    EXPECT_EQ(play(m_p_stSample, &uParams.st, &a_lOwners[C_iSndVoiceCount]), -1);
    EXPECT_EQ(a_lOwners[C_iSndVoiceCount], 0);
    ASSERT_FALSE(m_stBoxes.errors().empty());
    EXPECT_EQ(m_stBoxes.errors()[0], " Too many Voices for SNDPLAY ");
    EXPECT_EQ(g_stFakeDriver.playingCount(), C_iSndVoiceCount);
    for (int i = 0; i < C_iSndVoiceCount; ++i) EXPECT_EQ(a_lOwners[i], 1) << i;
    EXPECT_EQ(g_stFakeDriver.names("stop").size(), 0u); // voices are never stolen
}

TEST_F(SndPlayTest, DriverRefusalFreesTheVoiceAndReusedHandlesEndTheOldVoice)
{
    tdstTestParams uParams = fn_stTestParams();
    // With a driver that takes no sound, the -1 below comes from the driver and not from the voice
    // limit: the voice table is still empty.
    g_stFakeDriver.lMaxPlaying = 0;
    int32_t& lOwner = m_a_lOwners[0];
    EXPECT_EQ(play(m_p_stSample, &uParams.st, &lOwner), -1);
    EXPECT_TRUE(SND_fn_pGetVoice(0)->ulFree);

    g_stFakeDriver.lMaxPlaying = 1000;
    g_stFakeDriver.bReuseHandles = true;
    int32_t& lFirst = m_a_lOwners[1];
    int32_t& lSecond = m_a_lOwners[2];
    ASSERT_EQ(play(m_p_stSample, &uParams.st, &lFirst), 0);
    g_stFakeDriver.end(g_stFakeDriver.playedHandles().back());
    // Voice 1 is the answer because voice 0 still counted as taken when the new voice was picked;
    // it is let go only when its handle comes back from the driver.
    ASSERT_EQ(play(m_p_stSample, &uParams.st, &lSecond), 1);
    // The driver gave the ended voice's handle out again: the old voice is over.
    EXPECT_EQ(lFirst, 0);
    EXPECT_EQ(lSecond, 1);
    EXPECT_TRUE(SND_fn_pGetVoice(0)->ulFree);
}

TEST_F(SndPlayTest, PausesNestAndTheFirstResumeRestartsEveryPausedVoice)
{
    tdstTestParams uParams = fn_stTestParams();
    int32_t* a_lOwners = m_a_lOwners;
    int32_t lFirst = play(m_p_stSample, &uParams.st, &a_lOwners[0]);
    int32_t lStopped = play(m_p_stSample, &uParams.st, &a_lOwners[1]);
    // The depth starts at 1, and a pause marks each playing voice with the depth before raising
    // it: this one gives level 1 and depth 2, the next gives level 2 and depth 3. Level 0 is left
    // to mean not paused.
    SND_fn_vPauseAllSounds();
    EXPECT_EQ(SND_fn_pGetVoice(lFirst)->lPauseLevel, 1);
    int32_t lBetween = play(m_p_stSample, &uParams.st, &a_lOwners[2]);
    SND_fn_vPauseAllSounds();
    EXPECT_EQ(SND_fn_pGetVoice(lBetween)->lPauseLevel, 2);
    EXPECT_EQ(SND_fn_pGetVoice(lFirst)->lPauseLevel, 1); // not paused twice
    EXPECT_EQ(SND_fn_lGetPauseDepth(), 3);
    int32_t lStoppedHandle = SND_fn_pGetVoice(lStopped)->lHandle;
    SND_fn_vEnterCriticalSectionThreadSnd_();
    SND_fn_vStopVoice(lStopped);
    SND_fn_vQuitCriticalSectionThreadSnd();
    g_stFakeDriver.a_stCalls.clear();

    SND_fn_vResumeAllSounds();
    // One resume clears both levels, 1 and 2, while the depth only goes from 3 to 2. The voice
    // stopped in between gets no driver call.
    EXPECT_EQ(g_stFakeDriver.names("resume").size(), 2u);
    for (const tdstFakeCall& stCall : g_stFakeDriver.a_stCalls) EXPECT_NE(stCall.lHandle, lStoppedHandle);
    for (int32_t lVoice : {lFirst, lBetween}) {
        EXPECT_EQ(SND_fn_pGetVoice(lVoice)->lPauseLevel, 0);
        EXPECT_FALSE(g_stFakeDriver.voice(SND_fn_pGetVoice(lVoice)->lHandle).bPaused);
    }
    EXPECT_EQ(SND_fn_lGetPauseDepth(), 2);

    // Resumes without pauses keep the depth at its floor, so the next pause
    // still marks its voices as paused.
    for (int i = 0; i < 4; ++i) SND_fn_vResumeAllSounds();
    EXPECT_EQ(SND_fn_lGetPauseDepth(), 1);
    SND_fn_vPauseAllSounds();
    EXPECT_EQ(SND_fn_pGetVoice(lFirst)->lPauseLevel, 1);
    EXPECT_TRUE(g_stFakeDriver.voice(SND_fn_pGetVoice(lFirst)->lHandle).bPaused);
}

TEST_F(SndPlayTest, MarkingAVoiceFreeLeavesItsOwnerAlone)
{
    tdstTestParams uParams = fn_stTestParams();
    int32_t lVoice = play(m_p_stSample, &uParams.st, &m_a_lOwners[0]);
    ASSERT_GE(lVoice, 0);
    SND_fn_vMarkVoiceFree(lVoice);
    EXPECT_EQ(SND_fn_pGetVoice(lVoice)->ulFree, 1u);
    EXPECT_EQ(SND_fn_pGetVoice(lVoice)->p_lOwnerFlag, &m_a_lOwners[0]);
    EXPECT_EQ(m_a_lOwners[0], 1);
    SND_fn_vMarkVoiceFree(-1); // outside the table: nothing
    SND_fn_vMarkVoiceFree(C_iSndVoiceCount);
}

TEST_F(SndPlayTest, UnloadingABankStopsItsVoicesFirst)
{
    tdstTestParams uParams = fn_stTestParams();
    int32_t& lOwner = m_a_lOwners[0];
    int32_t lVoice = play(SND_fn_pGetBinRes(fn_lId(3, 1)), &uParams.st, &lOwner);
    int32_t lHandle = SND_fn_pGetVoice(lVoice)->lHandle;
    // Clearing here makes index 0 below the first driver call of the unload itself. That has to be
    // the stop, or the voice would still be playing a sample the driver had let go.
    g_stFakeDriver.a_stCalls.clear();
    ASSERT_TRUE(SND_fn_bUnLoadBinaryBank(3));
    std::vector<std::string> a_szNames = g_stFakeDriver.names();
    ASSERT_GE(a_szNames.size(), 2u);
    EXPECT_EQ(a_szNames[0], "stop");
    EXPECT_EQ(g_stFakeDriver.a_stCalls[0].lHandle, lHandle);
    EXPECT_EQ(a_szNames[1], "unload");
    EXPECT_EQ(lOwner, 0);
    EXPECT_TRUE(SND_fn_pGetVoice(lVoice)->ulFree);
}

TEST_F(SndPlayTest, ResourceFromWaveIsAPcmSampleAndOtherFormatsAreRefused)
{
    // Eight 16-bit values are 4 frames of 2 channels, the sizes the description below states.
    int16_t a_wData[8] = {};
    tdstSndWaveDescription stWave{1, 4, 16, 2, 11025};
    tdstSndResource* p_stResource = SND_fn_pCreateResourceFromWave(a_wData, &stWave, 1);
    ASSERT_NE(p_stResource, nullptr);
    EXPECT_EQ(p_stResource->ulType, 1u);
    const uint8_t* p = p_stResource->a_ucDescription;
    EXPECT_EQ(fn_ulGetU32(p, 12), 16u); // 4 frames x 2 bytes x 2 channels
    EXPECT_EQ(fn_ulGetU32(p, 48), 1u);
    EXPECT_EQ(fn_ulGetU32(p, 56), 4u);
    EXPECT_EQ(fn_ulGetU32(p, 60), 11025u);
    EXPECT_EQ(fn_uwGetU16(p, 64), 16u);
    EXPECT_EQ(fn_uwGetU16(p, 66), 2u);
    EXPECT_EQ(fn_ulGetU32(p, 68), 1u);
    SND_fn_vDestroyResourceFromWave(p_stResource);

    // Only the first field differs from the description accepted above, so the refusal and the
    // single error come from the format.
    tdstSndWaveDescription stCompressed{2, 4, 16, 2, 11025};
    EXPECT_EQ(SND_fn_pCreateResourceFromWave(a_wData, &stCompressed, 0), nullptr);
    ASSERT_EQ(m_stBoxes.errors().size(), 1u);
    EXPECT_EQ(m_stBoxes.errors()[0], " Invalid type of Sound Resource ");
}

} // namespace
