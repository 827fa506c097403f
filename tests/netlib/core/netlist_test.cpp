// Lists: cursor moves, insert and remove at the edges, seeking.
#include <gtest/gtest.h>

#include "netlist.h"
#include "netmem.h"

namespace {
// Checks the cursor list through a fixture that opens 64 KB of library memory and creates a list
// before a test, then closes the memory after it. Cursor positions run from 0 to the element
// count, where the count itself is the end position and holds no element. Fill appends the numbers
// 0 to n-1, and Value turns the null found at the end into -1, so tests can compare plain
// integers.
struct ListTest : ::testing::Test {
    tdstNetList stList{};
    void SetUp() override
    {
        NetLib_eInitMemory(64 * 1024);
        ASSERT_EQ(NetLib_eListCreate(&stList), 0);
    }
    void TearDown() override { NetLib_vCloseMemory(); }
    void Fill(int n)
    {
        tdstNetListCursor c;
        NetLib_pListBegin(&c, &stList);
        NetLib_vListToEnd(&c);
        for (int i = 0; i < n; ++i) {
            NetLib_pListInsertCopy(&c, &i, sizeof i);
            // Inserting leaves the cursor on the new element, so it must step back to the end;
            // otherwise the numbers would come out in reverse.
            NetLib_pListNext(&c);
        }
    }
    static int Value(void* p) { return p ? *static_cast<int*>(p) : -1; }
};
}  // namespace

TEST_F(ListTest, InsertIntoEmptyListMakesTheOnlyElement)
{
    tdstNetListCursor c;
    EXPECT_EQ(NetLib_pListBegin(&c, &stList), nullptr);
    EXPECT_TRUE(NetLib_bListAtEnd(&c));
    int v = 7;
    ASSERT_NE(NetLib_pListInsertCopy(&c, &v, sizeof v), nullptr);
    EXPECT_EQ(NetLib_uwListCount(&stList), 1u);
    EXPECT_EQ(NetLib_uwListIndex(&c), 0u);
    EXPECT_EQ(Value(NetLib_pListFirst(&c)), 7);
    EXPECT_TRUE(NetLib_bListAtLast(&c));
}

TEST_F(ListTest, InsertBeforeTheCurrentElementTakesItsIndex)
{
    Fill(3);  // 0 1 2
    tdstNetListCursor c;
    NetLib_pListBegin(&c, &stList);
    NetLib_pListSeek(&c, 2);
    int v = 9;
    // The list becomes 0 1 9 2, with the cursor on the 9.
    NetLib_pListInsertCopy(&c, &v, sizeof v);
    EXPECT_EQ(NetLib_uwListIndex(&c), 2u);
    EXPECT_EQ(Value(NetLib_pListCurrent(&c)), 9);
    EXPECT_EQ(Value(NetLib_pListNext(&c)), 2);
    EXPECT_EQ(NetLib_uwListIndex(&c), 3u);
}

TEST_F(ListTest, RemovingTheLastLeavesTheCursorOnTheTail)
{
    Fill(3);
    tdstNetListCursor c;
    NetLib_pListBegin(&c, &stList);
    NetLib_pListToLast(&c);
    // Removal returns the element that followed, here none, and the index equals the new count, 2.
    EXPECT_EQ(NetLib_pListRemove(&c), nullptr);
    EXPECT_TRUE(NetLib_bListAtEnd(&c));
    EXPECT_EQ(NetLib_uwListIndex(&c), 2u);
    EXPECT_EQ(NetLib_uwListCount(&stList), 2u);
    // Walking with removal keeps the rest in order.
    EXPECT_EQ(Value(NetLib_pListFirst(&c)), 0);
    EXPECT_EQ(Value(NetLib_pListRemove(&c)), 1);
    EXPECT_EQ(NetLib_uwListIndex(&c), 0u);
}

TEST_F(ListTest, SeekReachesEveryIndexFromEveryIndex)
{
    Fill(6);
    tdstNetListCursor c;
    NetLib_pListBegin(&c, &stList);
    // Index 6 is the end position of six elements, so seeks to and from the end are covered too.
    for (uint32_t from = 0; from <= 6; ++from)
        for (uint32_t to = 0; to <= 6; ++to) {
            NetLib_pListSeek(&c, from);
            EXPECT_EQ(Value(NetLib_pListSeek(&c, to)), to == 6 ? -1 : int(to)) << from << "->" << to;
            EXPECT_EQ(NetLib_uwListIndex(&c), to);
        }
}

TEST_F(ListTest, ClearAndDestroyGiveEveryBlockBack)
{
    // Taken after the list was created, so it includes the list's own blocks; these go only with
    // the destroy.
    size_t ulBlocks = NetLib_ulMemoryBlocks();
    Fill(5);
    tdstNetListCursor c;
    NetLib_pListBegin(&c, &stList);
    NetLib_vListClear(&c);
    EXPECT_EQ(NetLib_uwListCount(&stList), 0u);
    EXPECT_EQ(NetLib_ulMemoryBlocks(), ulBlocks);
    NetLib_vListDestroy(&stList);
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
}

TEST(NetListCreate, ReportsWhichSentinelFailed)
{
    tdstNetList l{};
    NetLib_eInitMemory(8);
    EXPECT_EQ(NetLib_eListCreate(&l), -1);
    NetLib_eInitMemory(80);  // room for one sentinel only
    EXPECT_EQ(NetLib_eListCreate(&l), -2);
    // Zero blocks shows that the first sentinel was given back when the second failed.
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
    NetLib_vCloseMemory();
}
