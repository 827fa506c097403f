// Switches over the recording driver: the member follows the object's value
// when the switch is dynamic, keeps its first choice otherwise, and nothing
// plays for a value that matches nothing.
#include "snd_library_fixture.h"

namespace {

int32_t g_lValue = 1;
int32_t g_lAskedParameter = 0;
int32_t fn_lSwitchValue(int32_t, int32_t lParameter)
{
    g_lAskedParameter = lParameter;
    return g_lValue;
}

class SndSwitchTest : public SndLibraryTest {
protected:
    // Bank 7: samples 0 and 1; switches on parameter 5: 2 dynamic, 3 fixed,
    // 4 dynamic with default value 2; events 0, 1, 2 play them.
    void SetUp() override
    {
        SndLibraryTest::SetUp();
        g_lValue = 1;
        BankWriter stBank;
        stBank.addPcmSample({1, 1});
        stBank.addPcmSample({2, 2});
        std::vector<uint8_t> a_ucTable = fn_a_ucFields({fn_lId(7, 0), 1, fn_lId(7, 1), 2});
        const int32_t a_a_lSwitches[3][2] = {{1, -1}, {0, -1}, {1, 2}}; // {dynamic, default}
        for (const auto& a_lSwitch : a_a_lSwitches) {
            int i = stBank.addComposite(8, 32, 2, a_ucTable);
            fn_vPutDescriptionU32(stBank.a_aResources[size_t(i)], 36, 5);
            fn_vPutDescriptionU32(stBank.a_aResources[size_t(i)], 40, uint32_t(a_lSwitch[1]));
            fn_vPutDescriptionU32(stBank.a_aResources[size_t(i)], 44, uint32_t(a_lSwitch[0]));
            stBank.addEvent({1, fn_lId(7, i), 0, 0, 0, 1, 1});
        }
        load(7, stBank);
        tdstSndObjectTypeCallbacks stCallbacks{};
        stCallbacks.pfnSwitchValue = fn_lSwitchValue;
        m_lType = SND_fn_lRegisterObjectType(&stCallbacks, nullptr);
        g_stFakeDriver.a_stCalls.clear();
    }
    int32_t request(int iEvent)
    {
        return SND_fn_lRequestEventOnObject(3, m_lType, SND_fn_pGetBinEvent(fn_lId(7, iEvent)), 0, nullptr);
    }
    static int32_t sounds()
    {
        tdstSndActiveSoundView a_stViews[4];
        return SND_fn_lGetActiveSounds(a_stViews, 4);
    }
    int32_t m_lType = 0;
};

TEST_F(SndSwitchTest, DynamicSwitchFollowsTheObjectsValue)
{
    ASSERT_GT(request(0), 0);
    EXPECT_EQ(g_lAskedParameter, 5);
    EXPECT_EQ(playedIndexes(7), (std::vector<int32_t>{0}));
    int32_t lFirst = g_stFakeDriver.playedHandles().back();
    g_lValue = 2;
    SND_fn_vUpdateSound3D();
    EXPECT_FALSE(g_stFakeDriver.voice(lFirst).bPlaying);
    EXPECT_EQ(playedIndexes(7), (std::vector<int32_t>{0, 1}));
    SND_fn_vUpdateSound3D(); // the same value: the member only takes the parameters
    EXPECT_EQ(playedIndexes(7).size(), 2u);
    // A value that matches nothing ends the switch and its sound.
    g_lValue = 9;
    SND_fn_vUpdateSound3D();
    EXPECT_EQ(g_stFakeDriver.playingCount(), 0);
    EXPECT_EQ(sounds(), 0);
}

TEST_F(SndSwitchTest, FixedSwitchKeepsItsFirstChoice)
{
    ASSERT_GT(request(1), 0);
    g_lValue = 2;
    SND_fn_vUpdateSound3D();
    SND_fn_vUpdateSound3D();
    EXPECT_EQ(playedIndexes(7), (std::vector<int32_t>{0}));
    EXPECT_EQ(g_stFakeDriver.playingCount(), 1);
    EXPECT_EQ(sounds(), 1);
}

TEST_F(SndSwitchTest, UnmatchedValueFallsBackToTheDefaultOrPlaysNothing)
{
    g_lValue = 9;
    EXPECT_EQ(request(0), -2);
    EXPECT_TRUE(g_stFakeDriver.names("play").empty());
    ASSERT_GT(request(2), 0);
    EXPECT_EQ(playedIndexes(7), (std::vector<int32_t>{1}));
}

} // namespace
