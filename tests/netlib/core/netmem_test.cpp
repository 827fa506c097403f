// The bounded "Net" memory: refusals, exhaustion and recovery, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netmem.h"

TEST(NetMemory, ZeroSizesGiveNullWithoutTouchingTheBlock)
{
    NetLib_eInitMemory(1024);
    EXPECT_EQ(NetLib_pAlloc(0), nullptr);
    EXPECT_EQ(NetLib_pRealloc(nullptr, 0), nullptr);
    EXPECT_EQ(NetLib_ulMemoryUsed(), 0u);
    void* p = NetLib_pAlloc(10);
    EXPECT_EQ(NetLib_pRealloc(p, 0), nullptr);  // frees
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
    NetLib_vCloseMemory();
    EXPECT_EQ(NetLib_pAlloc(10), nullptr);  // no block once closed
}

TEST(NetMemory, ExhaustionIsAnAnswerAndFreeingRecovers)
{
    NetLib_eInitMemory(4096);
    std::vector<void*> a;
    while (void* p = NetLib_pAlloc(100)) a.push_back(p);
    ASSERT_FALSE(a.empty());
    EXPECT_LE(NetLib_ulMemoryUsed(), 4096u);
    EXPECT_EQ(NetLib_pAlloc(100), nullptr);
    NetLib_vFree(a.back());
    a.pop_back();
    EXPECT_NE(NetLib_pAlloc(100), nullptr);
    NetLib_vCloseMemory();  // frees what is still held
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
    EXPECT_EQ(NetLib_ulMemoryUsed(), 0u);
}

TEST(NetMemory, ReallocKeepsContentsAndFailsWithoutLosingTheBlock)
{
    NetLib_eInitMemory(1024);
    auto* p = static_cast<char*>(NetLib_pAlloc(8));
    std::memcpy(p, "dashmoo", 8);
    p = static_cast<char*>(NetLib_pRealloc(p, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "dashmoo");
    EXPECT_EQ(NetLib_pRealloc(p, 4000), nullptr);
    EXPECT_STREQ(p, "dashmoo");  // the old block stays valid
    NetLib_vCloseMemory();
}

namespace {
// A stand-in for the game's manager: counts what passes through it.
struct tdstFakeManager {
    uint32_t ulReserved = 0;
    int iReleases = 0;
    bool bRefuse = false;
    std::vector<void*> a_pLive;
} g_stFake;
uint8_t fn_ucFakeReserve(uint32_t n)
{
    g_stFake.ulReserved = n;
    return g_stFake.bRefuse ? 17 : 0;
}
// Releasing the block frees whatever is still in it.
void fn_vFakeRelease()
{
    ++g_stFake.iReleases;
    for (void* p : g_stFake.a_pLive) std::free(p);
    g_stFake.a_pLive.clear();
}
void* fn_pFakeAlloc(size_t n)
{
    g_stFake.a_pLive.push_back(std::malloc(n));
    return g_stFake.a_pLive.back();
}
void fn_vFakeFree(void* p)
{
    g_stFake.a_pLive.erase(std::find(g_stFake.a_pLive.begin(), g_stFake.a_pLive.end(), p));
    std::free(p);
}
const tdstNetMemoryManager k_stFake = {fn_ucFakeReserve, fn_vFakeRelease, fn_pFakeAlloc, fn_vFakeFree};
}  // namespace

TEST(NetMemManager, BlocksComeFromTheInstalledManagerAndGoBackWithItsBlock)
{
    g_stFake = {};
    NetLib_vUseMemoryManager(&k_stFake);
    ASSERT_EQ(NetLib_eInitMemory(4096), 0);
    EXPECT_EQ(g_stFake.ulReserved, 4096u);
    void* a = NetLib_pAlloc(100);
    void* b = NetLib_pAlloc(100);
    EXPECT_TRUE(a && b);
    EXPECT_EQ(g_stFake.a_pLive.size(), 2u);
    NetLib_vFree(a);
    EXPECT_EQ(g_stFake.a_pLive.size(), 1u);
    EXPECT_EQ(NetLib_pAlloc(5000), nullptr);  // still bounded
    NetLib_vCloseMemory();
    EXPECT_EQ(g_stFake.iReleases, 1);  // the block goes back whole, b with it
    g_stFake.bRefuse = true;
    EXPECT_EQ(NetLib_eInitMemory(4096), 17);
    NetLib_vUseMemoryManager(nullptr);
    EXPECT_EQ(NetLib_eInitMemory(4096), 0);
    NetLib_vCloseMemory();
}
