// The bounded "Net" memory: refusals, exhaustion and recovery, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netmem.h"

TEST(NetMemory, ZeroSizesGiveNullWithoutTouchingTheBlock)
{
    // The refused zero sizes must leave the count at 0 bytes, which shows that no bookkeeping is
    // charged for them either.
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
    // The next steps use a.back(), which is undefined on an empty vector, so the test has to stop
    // here if not even one block fitted.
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
    // Seven letters and the terminator make exactly 8 bytes, so the string comparisons below also
    // rely on the terminator having been carried over.
    std::memcpy(p, "dashmoo", 8);
    p = static_cast<char*>(NetLib_pRealloc(p, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "dashmoo");
    // The result is deliberately not stored in p: 4000 bytes cannot fit in 1024, and overwriting p
    // with null would lose the block that is still held.
    EXPECT_EQ(NetLib_pRealloc(p, 4000), nullptr);
    EXPECT_STREQ(p, "dashmoo");  // the old block stays valid
    NetLib_vCloseMemory();
}

