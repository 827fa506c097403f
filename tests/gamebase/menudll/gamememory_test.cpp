// The game's memory on the menu engine's memory manager.
#include "menudll_fixture.h"
#include "sndfile.h"

#include <cstring>
#include <vector>

namespace {

// Exercises the game's allocation calls on top of the memory manager. The mode of the game's
// channel decides where memory comes from: a block number takes it from that block, 255 from the
// general heap. Start-up makes block 0 but leaves the mode at 255, so tests that allocate from the
// block call fn_vSetGameMemoryMode first. Failures are read back as a code recorded for the game's
// module, while the manager's own error is expected to be back at 0.
class GameMemoryTest : public MenuDllTest {
protected:
    void SetUp() override
    {
        MenuDllTest::SetUp();
        fn_vInitMemoryManager(nullptr);
    }

    static uint16_t fn_uwGameError() { return Erm_fn_uwCheckErrorForModule("Q7r", 0); }
    static uint16_t fn_uwManagerError() { return Erm_fn_uwCheckErrorForModule("Mmg", 0); }
};

TEST_F(GameMemoryTest, StartUpMakesTheModulesBlockZeroAndTheChannel)
{
    for (const char* szModule : {"Mmg", "Mrc", "Q7r"})
        EXPECT_TRUE(Erm_fn_bIsModuleInitialized(szModule)) << szModule;
    EXPECT_TRUE(Mmg_fn_bBlockIsInUseForModule("Q7r", 0));
    EXPECT_FALSE(Mmg_fn_bBlockIsInUseForModule("Q7r", 1));
    // The channel starts on the heap; only the next call turns it to block 0.
    EXPECT_EQ(Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel), 255);
    fn_vSetGameMemoryMode();
    EXPECT_EQ(Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel), 0);
    EXPECT_EQ(fn_uwGameError(), 0);
    EXPECT_EQ(fn_uwManagerError(), 0);
    EXPECT_STREQ(SND_fn_szGetSoftDirectory(), "kvx\\dll");
}

TEST_F(GameMemoryTest, AllocationIsZeroedAndZeroBytesGiveNothing)
{
    fn_vSetGameMemoryMode();
    EXPECT_EQ(fn_p_vAlloc(0), nullptr);
    // Dirty the heap so that zeroing is not luck.
    for (int i = 0; i < 8; ++i) {
        void* p_vDirty = fn_p_vAlloc(256);
        ASSERT_NE(p_vDirty, nullptr);
        std::memset(p_vDirty, 0xAB, 256);
        // Giving back a single address is done in heap mode; the mode returns to block 0 before
        // the next round allocates.
        Mmg_fn_vSetModeForModule("Q7r", 255, g_ucQ7rChannel);
        fn_vGenFree(p_vDirty, g_ucQ7rChannel); // a block allocation given back by address
        fn_vSetGameMemoryMode();
    }
    // This may land on bytes just filled with 0xAB, so zeros here come from the allocation itself.
    auto* p_ucBlock = static_cast<unsigned char*>(fn_p_vAlloc(256));
    ASSERT_NE(p_ucBlock, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p_ucBlock[i], 0) << i;
    EXPECT_EQ(fn_uwGameError(), 0);
}

TEST_F(GameMemoryTest, BlockLimitsAllocationsAndIsFreedWhole)
{
    fn_vSetGameMemoryMode();
    const uint64_t ulBlock = fn_ulGameMemoryBlockSize(0);
    ASSERT_EQ(ulBlock, 2u * 1458192u);
    // Two thirds of 2916384 is 1944256: one fits, two would need 3888512.
    const uint32_t ulBig = static_cast<uint32_t>(ulBlock * 2 / 3);
    ASSERT_NE(fn_p_vAlloc(ulBig), nullptr);
    EXPECT_EQ(fn_p_vAlloc(ulBig), nullptr) << "a second two thirds does not fit";
    EXPECT_EQ(fn_uwGameError(), GAME_MEMORY_ERROR_ALLOC);
    EXPECT_EQ(fn_uwManagerError(), 0) << "the manager's error is cleared";

    // Empties the block in one go, without the address of the allocation in it, and the same size
    // then fits again.
    fn_vFreeGameMemoryBlock(0);
    EXPECT_TRUE(Mmg_fn_bBlockIsInUseForModule("Q7r", 0)) << "a freed block stays, empty";
    EXPECT_NE(fn_p_vAlloc(ulBig), nullptr);

    // The general heap knows no block size.
    Mmg_fn_vSetModeForModule("Q7r", 255, g_ucQ7rChannel);
    // One byte more than block 0 holds, so success shows that the heap served it.
    void* p_vHeap = fn_p_vAlloc(static_cast<uint32_t>(ulBlock + 1));
    ASSERT_NE(p_vHeap, nullptr);
    fn_vGenFree(p_vHeap, g_ucQ7rChannel);
    EXPECT_EQ(fn_uwManagerError(), 0);
}

TEST_F(GameMemoryTest, MakingAnExistingBlockAgainChangesNothing)
{
    fn_vSetGameMemoryMode();
    const uint32_t ulBig = static_cast<uint32_t>(fn_ulGameMemoryBlockSize(0) * 2 / 3);
    auto* p_ucKept = static_cast<unsigned char*>(fn_p_vAlloc(ulBig));
    ASSERT_NE(p_ucKept, nullptr);
    p_ucKept[0] = 42;
    // The block is already in use, so the call must neither record an error nor empty it; the kept
    // byte and the refused second allocation below show both.
    fn_vInitGameMemoryBlock(0, 0);
    EXPECT_EQ(fn_uwGameError(), 0);
    EXPECT_EQ(p_ucKept[0], 42);
    EXPECT_EQ(fn_p_vAlloc(ulBig), nullptr) << "the block still holds the first allocation";
}

TEST_F(GameMemoryTest, EachFailedCallRecordsItsCodeForTheGame)
{
    struct Case {
        const char* szWhat;
        // A plain function pointer, so the cases are lambdas without captures; what they need has
        // to be static or global.
        void (*pfnProvoke)();
        uint16_t uwCode;
    };
    // Static storage, an address the manager never handed out.
    static int s_lNotOurs = 0;
    const Case a_stCases[] = {
        {"allocation past the block", [] {
             fn_vSetGameMemoryMode();
             fn_p_vAlloc(static_cast<uint32_t>(fn_ulGameMemoryBlockSize(0) + 1));
         }, GAME_MEMORY_ERROR_ALLOC},
        {"release of memory not from the manager", [] { fn_vRendererFree(&s_lNotOurs); }, GAME_MEMORY_ERROR_FREE},
        {"block creation once the manager is stopped", [] {
             Mmg_fn_vStopMmgModule();
             fn_vInitGameMemoryBlock(1, 0);
         }, GAME_MEMORY_ERROR_BLOCK_CREATE},
        {"release of a block never made", [] { fn_vFreeGameMemoryBlock(1); }, GAME_MEMORY_ERROR_BLOCK_FREE},
        {"deletion of a block never made", [] { fn_vDeleteGameMemoryBlock(3); }, GAME_MEMORY_ERROR_BLOCK_DELETE},
    };
    for (const Case& stCase : a_stCases) {
        // Runs start-up again for each case, since one of them stops the manager and those after
        // it need it running, and a code left by an earlier case must not count.
        SetUp();
        stCase.pfnProvoke();
        EXPECT_EQ(fn_uwGameError(), stCase.uwCode) << stCase.szWhat;
        EXPECT_EQ(fn_uwManagerError(), 0) << stCase.szWhat;
    }
}

TEST_F(GameMemoryTest, RendererMemoryComesFromTheHeapAndKeepsTheMode)
{
    fn_vInitGameMemoryBlock(3, 0);
    // Sets a mode other than heap or block 0, so that a renderer call which failed to restore it
    // would show.
    Mmg_fn_vSetModeForModule("Q7r", 3, g_ucQ7rChannel);
    // Larger than block 3: only the heap can give it.
    const uint32_t ulSize = static_cast<uint32_t>(fn_ulGameMemoryBlockSize(3) + 16);
    auto* p_ucTexture = static_cast<unsigned char*>(fn_p_vRendererAlloc(ulSize));
    ASSERT_NE(p_ucTexture, nullptr);
    // The first and last bytes stand for the whole: renderer memory is zeroed over its full size.
    EXPECT_EQ(p_ucTexture[0], 0);
    EXPECT_EQ(p_ucTexture[ulSize - 1], 0);
    EXPECT_EQ(Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel), 3);

    fn_vFreeGameMemoryBlock(3); // the renderer's memory is not in the block
    // Released after block 3 was emptied; this records no error because the memory belongs to the
    // heap. Releasing null is accepted as well.
    fn_vRendererFree(p_ucTexture);
    fn_vRendererFree(nullptr);
    EXPECT_EQ(fn_uwGameError(), 0);
    EXPECT_EQ(Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel), 3);
}

TEST_F(GameMemoryTest, ShutdownDeletesTheBlocksInUse)
{
    // A second block beside block 0, so that the stop has more than one to delete.
    fn_vInitGameMemoryBlock(1, 1000);
    fn_vSetGameMemoryMode();
    // Block 0 still holds this allocation when the manager stops, and that must not count as an
    // error.
    ASSERT_NE(fn_p_vAlloc(64), nullptr);
    fn_vStopMemoryManager();
    EXPECT_EQ(fn_uwGameError(), 0);
    EXPECT_FALSE(Mmg_fn_bBlockIsInUseForModule("Q7r", 0));
    EXPECT_FALSE(Mmg_fn_bBlockIsInUseForModule("Q7r", 1));
}

} // namespace
