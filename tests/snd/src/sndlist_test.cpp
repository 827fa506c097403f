// The list player over the recording driver's transitions: members in turn
// with the loop point, repeated blocks, the same list requested again, and
// changes of list now with a fade or at the end of the playing member.
#include "snd_library_fixture.h"

#include "sndlist.h"

namespace {

enum { E_iListA = 3, E_iListB, E_iBlocks, E_iEmpty };

class SndListTest : public SndLibraryTest {
protected:
    // Bank 9: samples 0-2; list A {0, 1, 2} looping to 1 with the given
    // transition mode; list B {2, 0}; the block list {0 opens a block
    // repeated once, 1 ends it, 2} looping to 0; an empty list. Event i plays resource i.
    void loadLists(int32_t lModeOfA)
    {
        BankWriter stBank;
        for (int16_t w : {1, 2, 3}) stBank.addPcmSample({w, w});
        auto fn_a_ucElement = [](int32_t lSample, int32_t lStart, int32_t lEnd, int32_t lRepeat, int32_t lMode) {
            return fn_a_ucFields({fn_lId(9, lSample), lStart, lEnd, lRepeat, lMode});
        };
        std::vector<uint8_t> a_ucA, a_ucB, a_ucBlocks;
        for (int32_t i : {0, 1, 2}) {
            std::vector<uint8_t> a_uc = fn_a_ucElement(i, 0, 0, 0, lModeOfA);
            a_ucA.insert(a_ucA.end(), a_uc.begin(), a_uc.end());
        }
        for (int32_t i : {2, 0}) {
            std::vector<uint8_t> a_uc = fn_a_ucElement(i, 0, 0, 0, 1);
            a_ucB.insert(a_ucB.end(), a_uc.begin(), a_uc.end());
        }
        for (const std::vector<uint8_t>& a_uc :
             {fn_a_ucElement(0, 1, 0, 1, 1), fn_a_ucElement(1, 0, 1, 0, 1), fn_a_ucElement(2, 0, 0, 0, 1)})
            a_ucBlocks.insert(a_ucBlocks.end(), a_uc.begin(), a_uc.end());
        int iA = stBank.addComposite(9, 28, 3, a_ucA);
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(iA)], 24, 1);
        stBank.addComposite(9, 28, 2, a_ucB);
        stBank.addComposite(9, 28, 3, a_ucBlocks);
        stBank.addComposite(9, 28, 0, {});
        for (int i = 0; i <= E_iEmpty; ++i) stBank.addEvent({1, fn_lId(9, i), 0, 0, 0, 1, 1});
        SND_fn_bUnLoadBinaryBank(9);
        load(9, stBank);
        g_stFakeDriver.a_stCalls.clear();
    }
    static int32_t request(int iEvent)
    {
        return SND_fn_lRequestEventOnObject(-1, 0, SND_fn_pGetBinEvent(fn_lId(9, iEvent)), 0, nullptr);
    }
    // The transition calls as "name index".
    static std::vector<std::string> transitions()
    {
        std::vector<std::string> a_sz;
        for (const tdstFakeCall& stCall : g_stFakeDriver.a_stCalls)
            if (stCall.szName == "transition" || stCall.szName == "next" || stCall.szName == "fade")
                a_sz.push_back(stCall.szName + " " + std::to_string(fn_lIndexOf(9, stCall.p_stResource)));
        return a_sz;
    }
    static int32_t transitionHandle()
    {
        for (const tdstFakeCall& stCall : g_stFakeDriver.a_stCalls)
            if (stCall.szName == "transition") return stCall.lHandle;
        return -1;
    }
};

TEST_F(SndListTest, MembersFollowEachOtherAndLoopToTheLoopPoint)
{
    loadLists(1);
    ASSERT_GT(request(E_iListA), 0);
    int32_t lVoice = transitionHandle();
    for (int i = 0; i < 4; ++i) g_stFakeDriver.end(lVoice);
    EXPECT_EQ(transitions(), (std::vector<std::string>{"transition 0", "next 1", "next 2", "next 1", "next 2", "next 1"}));
}

TEST_F(SndListTest, BlockIsRepeatedItsCountAndOpenedAgainAtTheLoop)
{
    loadLists(1);
    ASSERT_GT(request(E_iBlocks), 0);
    int32_t lVoice = transitionHandle();
    for (int i = 0; i < 5; ++i) g_stFakeDriver.end(lVoice);
    EXPECT_EQ(transitions(),
              (std::vector<std::string>{"transition 0", "next 1", "next 0", "next 1", "next 2", "next 0", "next 1"}));
}

TEST_F(SndListTest, PlayingListRequestedAgainDoesNotRestart)
{
    loadLists(1);
    ASSERT_GT(request(E_iListA), 0);
    ASSERT_GT(request(E_iListA), 0);
    EXPECT_EQ(g_stFakeDriver.names("transition").size(), 1u);
    EXPECT_TRUE(g_stFakeDriver.names("stop").empty());
    SND_fn_vUpdateSound3D(); // the first request's sound gives way to the second
    tdstSndActiveSoundView a_stViews[3];
    EXPECT_EQ(SND_fn_lGetActiveSounds(a_stViews, 3), 1);
}

TEST_F(SndListTest, ChangeWaitsForTheMembersEndOrFadesAtOnce)
{
    for (int32_t lMode : {1, 0}) {
        SCOPED_TRACE(lMode);
        loadLists(lMode);
        ASSERT_GT(request(E_iListA), 0);
        int32_t lVoice = transitionHandle();
        ASSERT_GT(request(E_iListB), 0);
        g_stFakeDriver.end(lVoice); // B's first member now plays
        EXPECT_EQ(transitions(), (std::vector<std::string>{"transition 0", "next 1", lMode ? "next 2" : "fade 2",
                                                           "next 0"}));
        tdstSndResource* p_stList = nullptr;
        SND_fn_vGetListPlayerState(&p_stList, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(p_stList, SND_fn_pGetBinRes(fn_lId(9, E_iListB)));
        SND_fn_vStopAllSounds();
        EXPECT_FALSE(g_stFakeDriver.voice(lVoice).bPlaying);
    }
}

TEST_F(SndListTest, EmptyListIsNotPlayed)
{
    loadLists(1);
    EXPECT_EQ(request(E_iEmpty), -2);
    EXPECT_TRUE(transitions().empty());
}

} // namespace

namespace {

// The block flags as {start, end} per element.
class SndListBlocksTest : public SndLibraryTest {};

TEST_F(SndListBlocksTest, BlockFlagsAreCheckedForOrder)
{
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> a_stFlags;
        bool bConsistent;
    };
    const Case k_aCases[] = {
        {{{0, 0}, {0, 0}}, true},           // no block
        {{{1, 0}, {0, 1}, {0, 0}}, true},   // one block
        {{{1, 1}, {1, 1}}, true},           // one-element blocks
        {{{1, 0}, {1, 0}, {0, 1}}, false},  // opened inside another
        {{{0, 1}, {0, 0}}, false},          // ended before it opened
        {{{0, 0}, {1, 0}}, false},          // left open
        {{}, true},
    };
    int32_t lBank = 10;
    for (const Case& c : k_aCases) {
        BankWriter stBank;
        stBank.addPcmSample({1});
        ByteWriter w;
        for (const auto& [lStart, lEnd] : c.a_stFlags)
            for (int32_t l : {fn_lId(lBank, 0), lStart, lEnd, 0, 1}) w.s32(l);
        stBank.addComposite(9, 28, uint32_t(c.a_stFlags.size()), w.take_buffer());
        load(lBank, stBank);
        EXPECT_EQ(SND_fn_bCheckListBlocks(SND_fn_pGetBinRes(fn_lId(lBank, 1))), c.bConsistent) << lBank;
        ++lBank;
    }
    EXPECT_FALSE(SND_fn_bCheckListBlocks(nullptr));
}

} // namespace
