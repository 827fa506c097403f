// The network library's "Net" block on the menu engine's memory manager.
#include "menudll_fixture.h"
#include "netmemory.h"

#include <vector>

namespace {
class NetMemoryTest : public MenuDllTest {
protected:
    void SetUp() override
    {
        MenuDllTest::SetUp();
        fn_vInitMemoryManager(nullptr);
        fn_vSetGameMemoryMode();
    }
};
}  // namespace

TEST_F(NetMemoryTest, TheNetBlockIsBoundedAndLeavesTheGamesModeAlone)
{
    ASSERT_EQ(fn_ucReserveNetMemory(16 * 1024), 0);
    EXPECT_TRUE(Mmg_fn_bBlockIsInUseForModule("Net", 0));
    for (const char* szModule : {"Erm", "Mmg", "Net"}) EXPECT_TRUE(Erm_fn_bIsModuleInitialized(szModule)) << szModule;
    std::vector<void*> a;
    for (int i = 0; i < 100; ++i) {
        void* p = fn_p_vNetAlloc(1000);
        if (!p) break;
        a.push_back(p);
    }
    EXPECT_GT(a.size(), 5u);
    EXPECT_LT(a.size(), 17u);  // the block is full well before 100 KB
    EXPECT_EQ(Erm_fn_uwCheckErrorForModule("Mmg", 0), 0);  // exhaustion is an answer, not a pending error
    // The game's own allocations still go to its own block.
    EXPECT_EQ(Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel), 0);
    void* p_vGame = fn_p_vAlloc(64);
    EXPECT_NE(p_vGame, nullptr);
    fn_vNetFree(a.back());
    a.pop_back();
    EXPECT_NE(fn_p_vNetAlloc(1000), nullptr);
    fn_vReleaseNetMemory();
    EXPECT_FALSE(Mmg_fn_bBlockIsInUseForModule("Net", 0));
    ASSERT_EQ(fn_ucReserveNetMemory(8 * 1024), 0);  // a later session reserves anew
    EXPECT_NE(fn_p_vNetAlloc(100), nullptr);
    fn_vReleaseNetMemory();
}
