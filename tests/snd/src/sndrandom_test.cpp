// Random choices from the seeded generator: no immediate repeat without the
// repeat flag, silence never twice in a row.
#include "snd_library_fixture.h"
#include "snd_real_one.h"

#include "sndmath.h"
#include "sndrandom.h"

namespace {

// Draws many times from a random of two samples and checks the whole sequence, because the rules
// concern neighbouring draws. loadRandom builds the bank with the weights a test asks for, draws
// turns the chosen members into indexes, and the last test goes through a real play to the driver
// instead. The fixed seed keeps the counted limits repeatable.
class SndRandomTest : public SndLibraryTest {
protected:
    void SetUp() override
    {
        SndLibraryTest::SetUp();
        SND_fn_vSeedRandomSnd(1); // the same draws every run
    }
    // Bank 8: samples 0 and 1 and a random of them (resource 2).
    tdstSndResource* loadRandom(SndReal rSilence, SndReal rWeight, int32_t lRepeat)
    {
        BankWriter stBank;
        stBank.addPcmSample({1, 1});
        stBank.addPcmSample({2, 2});
        // Each member takes three fields: sample identifier, weight and repeat flag. Silence is no
        // member; its weight is a field of the description, at offset 28.
        int i = stBank.addComposite(10, 24, 2, fn_a_ucFields({fn_lId(8, 0), rWeight, lRepeat, fn_lId(8, 1), rWeight, lRepeat}));
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(i)], 28, uint32_t(rSilence));
        SND_fn_bUnLoadBinaryBank(8);
        load(8, stBank);
        return SND_fn_pGetBinRes(fn_lId(8, i));
    }
    // The members drawn, as sample indexes, -1 for silence.
    std::vector<int32_t> draws(tdstSndResource* p_stRandom, int iCount)
    {
        std::vector<int32_t> a_lDraws;
        for (int i = 0; i < iCount; ++i) {
            tdstSndResource* p_stMember = SND_fn_pChooseRandomMember(p_stRandom);
            a_lDraws.push_back(p_stMember ? fn_lIndexOf(8, p_stMember) : -1);
        }
        return a_lDraws;
    }
};

TEST_F(SndRandomTest, TwoEqualMembersWithoutRepeatAlternate)
{
    std::vector<int32_t> a_lDraws = draws(loadRandom(0, C_rOne / 2, 0), 40);
    for (size_t i = 1; i < a_lDraws.size(); ++i) {
        ASSERT_NE(a_lDraws[i], -1);
        EXPECT_NE(a_lDraws[i], a_lDraws[i - 1]) << i;
    }
}

TEST_F(SndRandomTest, SilenceIsNeverDrawnTwiceInARow)
{
    // The weights add up to one: 1/4 for silence and 3/8 for each sample.
    std::vector<int32_t> a_lDraws = draws(loadRandom(C_rOne / 4, 3 * C_rOne / 8, 1), 400);
    int iSilences = 0, iRepeats = 0;
    for (size_t i = 1; i < a_lDraws.size(); ++i) {
        iSilences += a_lDraws[i] == -1;
        EXPECT_FALSE(a_lDraws[i] == -1 && a_lDraws[i - 1] == -1) << i;
        iRepeats += a_lDraws[i] != -1 && a_lDraws[i] == a_lDraws[i - 1];
    }
    // A plain quarter of the 399 counted draws is about 100, so 40 leaves room for the draws where
    // silence was not allowed.
    EXPECT_GT(iSilences, 40);
    EXPECT_GT(iRepeats, 0); // members with the repeat flag may follow themselves
}

TEST_F(SndRandomTest, PlayedMemberCarriesTheRequestersEndCallback)
{
    tdstSndResource* p_stRandom = loadRandom(0, C_rOne / 2, 0);
    tdstTestParams uParams = fn_stTestParams();
    static int32_t s_lOwner;
    auto fn_vEnd = [](uintptr_t) {};
    int32_t lVoice = play(p_stRandom, &uParams.st, &s_lOwner, fn_vEnd, 42);
    ASSERT_GE(lVoice, 0);
    // The callback and its argument are looked up on the driver's voice for the drawn sample, and
    // stopping the voice handed to the requester must stop that one too.
    const tdstFakeVoice& stMember = g_stFakeDriver.voice(g_stFakeDriver.playedHandles().back());
    EXPECT_EQ(stMember.ulEndArgument, 42u);
    EXPECT_EQ(stMember.pfnEnd, static_cast<SND_tdpfnEndCallback>(fn_vEnd));
    SND_fn_vEnterCriticalSectionThreadSnd_();
    SND_fn_vStopVoice(lVoice);
    SND_fn_vQuitCriticalSectionThreadSnd();
    EXPECT_FALSE(stMember.bPlaying);
}

} // namespace
