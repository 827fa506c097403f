// Level-1 header: layout, checksums, byte-order bits and the receive checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "netfixture.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netqueue.h"

namespace {
std::vector<uint8_t> fn_a_ucBuild(const std::vector<uint8_t>& a_ucPayload, uint8_t ucSource)
{
    std::vector<uint8_t> a(NETL1_HEADER_SIZE + a_ucPayload.size(), 0);
    uint8_t* m = a.data();
    NetMsg_vSetSize(m, uint16_t(a_ucPayload.size()));
    NetMsg_vSetSource(m, ucSource);
    NetMsg_vSetDest(m, 20);
    NetMsg_vSetTag(m, 255);
    NetMsg_vSetType(m, NETL1_TYPE_USER);
    NetMsg_vSetUrgency(m, 5, 3, 1);
    if (!a_ucPayload.empty()) std::memcpy(m + 12, a_ucPayload.data(), a_ucPayload.size());
    return a;
}

struct HeaderTest : ::testing::Test {
    void SetUp() override
    {
        g_ucNetL1SessionByte = 0x2A;
        g_ucNetL1LocalId = 10;
        g_ucNetL1ByteOrder = 0;
    }
    void TearDown() override
    {
        g_ucNetL1SessionByte = 0;
        g_ucNetL1LocalId = 255;
    }
};
}  // namespace

TEST_F(HeaderTest, FinishedHeaderHasGoldenBytes)
{
    auto a = fn_a_ucBuild({0x01, 0x02, 0x03}, 10);
    NetLib_vFinishHeader(a.data());
    const std::vector<uint8_t> k_aGolden = {
        0x55, 0x00, 0x01, 0x02,  // header sum 0x0055, payload sum 0x0201 (odd byte not covered)
        0x03, 0x00,              // payload size
        0x2A,                    // session byte
        0x0A, 0x14, 0xFF,        // source, destination, tag
        0x35, 0x03,              // priority 5, class 3, replaceable, type 1, both orders little-endian
        0x01, 0x02, 0x03,
    };
    EXPECT_EQ(a, k_aGolden);
    EXPECT_EQ(NetLib_bCheckHeader(a.data()), 0);
}

TEST_F(HeaderTest, PayloadSumCoversWholeWordsOnly)
{
    struct Case { std::vector<uint8_t> a_ucPayload; uint16_t uwSum; };
    const Case k_aCases[] = {
        {{}, 0},
        {{0x7F}, 0},
        {{0xFF, 0xFF, 0x02, 0x00}, 0x0001},  // wraps at 16 bits
        {{0x34, 0x12, 0x99}, 0x1234},
    };
    for (const Case& c : k_aCases) {
        auto a = fn_a_ucBuild(c.a_ucPayload, 10);
        EXPECT_EQ(NetLib_uwPayloadSum(a.data()), c.uwSum) << c.a_ucPayload.size();
    }
}

TEST_F(HeaderTest, TagIsNotCoveredByTheChecksum)
{
    auto a = fn_a_ucBuild({1, 2, 3, 4}, 10);
    NetLib_vFinishHeader(a.data());
    uint32_t ulBefore = NetMsg_ulChecksum(a.data());
    NetMsg_vSetTag(a.data(), 17);
    EXPECT_EQ(NetLib_uwHeaderSum(a.data()), ulBefore & 0xFFFF);
    EXPECT_EQ(NetLib_bCheckHeader(a.data()), 0);
}

TEST_F(HeaderTest, RelayKeepsOriginatorByteOrderAndShowsItsOwn)
{
    // Built elsewhere by a machine of the other byte order, relayed here.
    auto a = fn_a_ucBuild({9, 9}, 33);
    NetMsg_vSetFlags(a.data(), NetMsg_uwFlags(a.data()) | 0xC000);
    NetLib_vFinishHeader(a.data());
    EXPECT_EQ(NetMsg_ucSenderOrder(a.data()), 0);
    EXPECT_EQ(NetMsg_ucOriginOrder(a.data()), 1);
    // Our own message takes our order in both bits.
    auto b = fn_a_ucBuild({9, 9}, 10);
    NetMsg_vSetFlags(b.data(), NetMsg_uwFlags(b.data()) | 0xC000);
    NetLib_vFinishHeader(b.data());
    EXPECT_EQ(NetMsg_ucOriginOrder(b.data()), 0);
    EXPECT_EQ(NetMsg_ucSenderOrder(b.data()), 0);
}

TEST_F(HeaderTest, SwapReversesChecksumAndSizeOnly)
{
    auto a = fn_a_ucBuild({1, 2}, 10);
    NetLib_vFinishHeader(a.data());
    auto b = a;
    NetLib_vSwapHeader(b.data());
    const std::vector<uint8_t> k_aExpected = {a[3], a[2], a[1], a[0], a[5], a[4], a[6], a[7], a[8], a[9],
                                              a[10], a[11], a[12], a[13]};
    EXPECT_EQ(b, k_aExpected);
    // A header from a machine of the other byte order: swapped back on receipt.
    auto c = fn_a_ucBuild({1, 2}, 10);
    NetMsg_vSetFlags(c.data(), NetMsg_uwFlags(c.data()) | 0x4000);
    fn_vPutU32(c.data(), 0, (uint32_t(NetLib_uwPayloadSum(c.data())) << 16) | NetLib_uwHeaderSum(c.data()));
    auto wire = c;
    NetLib_vSwapHeader(wire.data());
    EXPECT_TRUE(NetLib_bAcceptReceivedHeader(wire.data()));
    EXPECT_EQ(wire, c);
}

TEST_F(NetTest, DamagedMessagesAreDroppedWithoutEffect)
{
    auto a = fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {1, 2, 3, 4});
    size_t ulBlocks = NetLib_ulMemoryBlocks();
    auto bad = a;
    bad[13] ^= 0x40;  // payload sum no longer matches
    EXPECT_EQ(fn_eDeliver(bad), 0);
    auto badHeader = a;
    badHeader[7] = 21;  // source changed under the header sum
    EXPECT_EQ(fn_eDeliver(badHeader), 13);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetUserQueue), 0u);
    EXPECT_EQ(NetLib_ulMemoryBlocks(), ulBlocks);
    EXPECT_EQ(fn_eDeliver(a), 0);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetUserQueue), 1u);
}
