// Sequences over the recording driver: member order with and without the
// repeated section, skipped members, bad loop indexes, the one end callback.
#include "snd_library_fixture.h"

#include "snd_internal.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_iEnds{0};
std::atomic<uintptr_t> g_ulEndArgument{0};
std::atomic<bool> g_bLockHeldInEnd{false};
void fn_vOnEnd(uintptr_t ulArgument)
{
    g_bLockHeldInEnd = g_bSndLocked != 0;
    g_ulEndArgument = ulArgument;
    ++g_iEnds;
}

bool fn_bWaitForEnds(int iCount)
{
    auto stDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_iEnds < iCount && std::chrono::steady_clock::now() < stDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_iEnds == iCount;
}

struct SequenceCase {
    int32_t lLoop, lStart, lEnd, lCount;
    int32_t lMissingElement;          // an element naming a resource of no bank, -1 none
    std::vector<int32_t> a_lOrder;    // sample indexes as played
};

class SndSequenceTest : public SndLibraryTest {
protected:
    void SetUp() override
    {
        SndLibraryTest::SetUp();
        g_iEnds = 0;
        g_ulEndArgument = 0;
    }

    // Bank 5: samples 0-2 and one sequence of them (resource 3), event 0 plays it.
    void loadSequence(const SequenceCase& c)
    {
        BankWriter stBank;
        for (int16_t w : {1, 2, 3}) stBank.addPcmSample({w, w});
        std::vector<uint8_t> a_ucTable;
        for (int32_t i = 0; i < 3; ++i) {
            std::vector<uint8_t> a_ucElement =
                fn_a_ucFields({0, 0, 0, i == c.lMissingElement ? fn_lId(77, 0) : fn_lId(5, i)});
            a_ucTable.insert(a_ucTable.end(), a_ucElement.begin(), a_ucElement.end());
        }
        int iSequence = stBank.addComposite(4, 40, 3, a_ucTable);
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(iSequence)], 24, uint32_t(c.lLoop));
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(iSequence)], 28, uint32_t(c.lStart));
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(iSequence)], 32, uint32_t(c.lEnd));
        fn_vPutDescriptionU32(stBank.a_aResources[size_t(iSequence)], 36, uint32_t(c.lCount));
        stBank.addEvent({1, fn_lId(5, iSequence), 0, 0, 0, 1, 1});
        load(5, stBank);
    }
};

TEST_F(SndSequenceTest, MembersPlayInOrderAndTheEndIsCalledOnceOnItsOwnThread)
{
    const SequenceCase k_aCases[] = {
        {0, 0, 0, 0, -1, {0, 1, 2}},
        {1, 1, 2, 2, -1, {0, 1, 2, 1, 2, 1, 2}},
        {1, 0, 0, 1, -1, {0, 0}},
        {0, 0, 0, 0, 1, {0, 2}}, // a member that names nothing is skipped
    };
    for (const SequenceCase& c : k_aCases) {
        SCOPED_TRACE(::testing::PrintToString(c.a_lOrder));
        SND_fn_bUnLoadBinaryBank(5);
        loadSequence(c);
        g_stFakeDriver.a_stCalls.clear();
        g_iEnds = 0;
        int32_t lId = SND_fn_lRequestEventOnObject(1, 0, SND_fn_pGetBinEvent(fn_lId(5, 0)), 0, fn_vOnEnd);
        ASSERT_GT(lId, 0);
        for (size_t i = 0; i < c.a_lOrder.size(); ++i) {
            ASSERT_EQ(playedIndexes(5).size(), i + 1);
            EXPECT_EQ(g_iEnds, 0);
            g_stFakeDriver.end(g_stFakeDriver.playedHandles().back());
        }
        EXPECT_EQ(playedIndexes(5), c.a_lOrder);
        ASSERT_TRUE(fn_bWaitForEnds(1));
        EXPECT_EQ(g_ulEndArgument, uintptr_t(uint32_t(lId)));
        EXPECT_TRUE(g_bLockHeldInEnd);
        SND_fn_vUpdateSound3D(); // the ended sequence leaves the active list
        tdstSndActiveSoundView stView;
        EXPECT_EQ(SND_fn_lGetActiveSounds(&stView, 1), 0);
        SND_fn_vStopAllSounds();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(g_iEnds, 1);
    }
}

TEST_F(SndSequenceTest, StoppingARunningSequenceStopsItsMemberAndCallsTheEnd)
{
    loadSequence({0, 0, 0, 0, -1, {}});
    ASSERT_GT(SND_fn_lRequestEventOnObject(1, 0, SND_fn_pGetBinEvent(fn_lId(5, 0)), 0, fn_vOnEnd), 0);
    int32_t lMember = g_stFakeDriver.playedHandles().back();
    SND_fn_vStopObjectSounds(1, 0);
    EXPECT_FALSE(g_stFakeDriver.voice(lMember).bPlaying);
    EXPECT_TRUE(fn_bWaitForEnds(1));
}

TEST_F(SndSequenceTest, LoopIndexesOutsideTheSequenceAreRefused)
{
    loadSequence({1, 3, 1, 1, -1, {}});
    EXPECT_EQ(SND_fn_lRequestEventOnObject(1, 0, SND_fn_pGetBinEvent(fn_lId(5, 0)), 0, fn_vOnEnd), -2);
    EXPECT_EQ(m_stBoxes.errors(), (std::vector<std::string>{" Invalid static parameters for resource "}));
    EXPECT_TRUE(g_stFakeDriver.names("play").empty());
}

} // namespace

namespace {

// A sequence that ended on its own leaves its play-core voice behind until
// the next play sweeps it; unloading its bank must let that voice go too,
// or the next play reads the freed resource through it.
TEST_F(SndSequenceTest, UnloadingTheBankOfAnEndedSequenceLeavesNoVoiceOnIt)
{
    BankWriter stBank;
    stBank.addPcmSample({1, 1});
    stBank.addPcmSample({2, 2});
    int iSequence = stBank.addComposite(4, 40, 2, [] {
        std::vector<uint8_t> a_ucTable;
        for (int32_t i = 0; i < 2; ++i) {
            std::vector<uint8_t> a_ucElement = fn_a_ucFields({0, 0, 0, fn_lId(5, i)});
            a_ucTable.insert(a_ucTable.end(), a_ucElement.begin(), a_ucElement.end());
        }
        return a_ucTable;
    }());
    stBank.addEvent({1, fn_lId(5, iSequence), 0, 0, 0, 0, 1}); // not stopped when its object's sounds are
    for (int iRound = 0; iRound < 2; ++iRound) {
        SCOPED_TRACE(iRound);
        load(5, stBank);
        ASSERT_GT(SND_fn_lRequestEventOnObject(1, 0, SND_fn_pGetBinEvent(fn_lId(5, 0)), 0, nullptr), 0);
        SND_fn_vStopObjectSounds(1, 0); // the sequence plays on, unowned
        g_stFakeDriver.end(g_stFakeDriver.playedHandles().back());
        g_stFakeDriver.end(g_stFakeDriver.playedHandles().back());
        ASSERT_EQ(playedIndexes(5).size(), size_t(2 * (iRound + 1)));
        ASSERT_TRUE(SND_fn_bUnLoadBinaryBank(5));
        for (int32_t i = 0; i < C_iSndVoiceCount; ++i) EXPECT_EQ(SND_fn_pGetVoice(i)->ulFree, 1u) << "voice " << i;
    }
}

} // namespace

namespace {

// A driver thread that ends a member plays the next one from its bank inside
// the engine lock; the game thread's bank changes must wait for it.
TEST_F(SndSequenceTest, BankChangesWaitForTheDriverThreadInsideTheEngine)
{
    struct Case {
        const char* szName;
        void (*fnChange)();
        int32_t lBanksAfter;
    };
    const Case k_aCases[] = {
        {"unload", [] { SND_fn_bUnLoadBinaryBank(5); }, 0},
        {"load", [] { SND_fn_bLoadBinaryBank(6); }, 2},
        {"pass", [] { SND_fn_bStartLoadBanks(); SND_fn_bEndLoadBanks(); }, 0},
    };
    BankWriter stOther;
    stOther.addPcmSample({3, 3});
    m_stTemp.write("bnk_6.BNM", stOther.buildString());
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        SND_fn_bUnLoadBinaryBank(6);
        SND_fn_bUnLoadBinaryBank(5);
        loadSequence({0, 0, 0, 0, -1, {}});
        ASSERT_EQ(SND_fn_iGetNumberOfBanks(), 1);
        std::atomic<bool> bInside{false};
        std::atomic<int32_t> lBanksSeenInside{-1};
        std::thread stDriver([&] {
            if (!SND_fn_bEnterCriticalSectionForDriverThreadSnd()) return;
            bInside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            lBanksSeenInside = SND_fn_iGetNumberOfBanks();
            SND_fn_vQuitCriticalSectionThreadSnd();
        });
        while (!bInside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::thread stGame(c.fnChange);
        stDriver.join();
        stGame.join();
        EXPECT_EQ(lBanksSeenInside, 1);
        EXPECT_EQ(SND_fn_iGetNumberOfBanks(), c.lBanksAfter);
    }
}

} // namespace
