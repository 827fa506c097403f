// Transport registry, polling, and the hook messages a transport can use.
#include <gtest/gtest.h>

#include "netfixture.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsession.h"
#include "nettransport.h"

using TransportTest = NetTest;

// The fixture's own wire already sits in the registry with id 2, so a second transport given that
// id shows that lookup and removal both take the earliest entry.
TEST_F(TransportTest, RegistryAddsDefaultsAndFindsAndRemovesTheFirstOfAnId)
{
    tdstNetTransport* t = NetLib_pAddTransport();
    ASSERT_NE(t, nullptr);
    // A fresh entry has id 255 and callable defaults that answer 0xFFFF, the end of the channel
    // list, while pfnSend stays null.
    EXPECT_EQ(t->ucId, 255);
    EXPECT_EQ(t->pfnFirstOpenChannel(t), 0xFFFF);
    EXPECT_EQ(t->pfnFirstBroadcastChannel(t), 0xFFFF);
    EXPECT_EQ(t->pfnChannelStatus(3), 51);
    EXPECT_EQ(t->pfnSend, nullptr);
    EXPECT_EQ(t->ucAddressable, 0);
    t->ucId = 2;  // a second transport with the wire's id
    t->ucAddressable = 7;
    EXPECT_EQ(NetLib_pFindTransport(2)->ucAddressable, 1);  // the wire, registered first
    NetLib_vRemoveTransport(2);
    EXPECT_EQ(NetLib_pFindTransport(2)->ucAddressable, 7);
    EXPECT_EQ(NetLib_uwCountTransports(), 1);
    // No entry has id 9, so the count stays at 1.
    NetLib_vRemoveTransport(9);
    EXPECT_EQ(NetLib_uwCountTransports(), 1);
}

TEST_F(TransportTest, RegistryRefusesWhenMemoryIsGone)
{
    Start(8 * 1024);
    // The pool is used up in 64-byte pieces until the allocator returns null, so the next
    // registration cannot get its memory.
    std::vector<void*> a;
    while (void* p = NetLib_pAlloc(64)) a.push_back(p);
    uint16_t n = NetLib_uwCountTransports();
    EXPECT_EQ(NetLib_pAddTransport(), nullptr);
    EXPECT_EQ(NetLib_uwCountTransports(), n);
    EXPECT_NE(NetLib_pFindTransport(2), nullptr);
}

TEST_F(TransportTest, PollKeepsReadingAChannelUntilItSaysStop)
{
    // Static, because a lambda that captures nothing, as a plain function pointer needs, cannot
    // reach a local variable.
    static int s_iCalls;
    s_iCalls = 0;
    tdstNetTransport* t = NetLib_pAddTransport();
    t->ucId = 3;
    t->pfnFirstOpenChannel = [](tdstNetTransport*) -> uint16_t { return 4; };
    t->pfnNextOpenChannel = [](uint16_t) -> uint16_t { return 0xFFFF; };
    // Nothing complete yet five times, then nothing more.
    t->pfnReceive = [](uint16_t*, uint8_t** pp) -> uint8_t {
        *pp = nullptr;
        // Calls one to five return 0 with a null buffer, which means read again; the sixth returns
        // 45 and ends the loop, hence 6 calls.
        return ++s_iCalls > 5 ? 45 : 0;
    };
    NetLib_vPollTransports();
    EXPECT_EQ(s_iCalls, 6);
}

namespace {
// Filled by the capture-free hook lambdas below, and emptied at the start of the test that uses
// them.
std::vector<std::pair<uint16_t, uint32_t>> g_a_stAnnounced;
std::vector<uint16_t> g_a_uwChannels;
}  // namespace

TEST_F(TransportTest, HookMessagesMoveRoutesAndGroups)
{
    fn_vAddWire(NETL0_TCP);
    AddRemote(20, 5);
    AddRemote(30, 6);
    g_a_stAnnounced.clear();
    g_a_uwChannels.clear();
    // Without hooks these are released without effect.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_SYS_CHANNEL, 10, 20, 10, {20, 1}), 5);
    // Answers wait in the send queue, so without the flush the empty list would prove nothing.
    NetLib_vFlushSendQueue();
    EXPECT_TRUE(g_stWire.a_stSent.empty());
    tdstNetTransportHooks* h = NetLib_pGetTransportHooks();
    h->pfnAnnounce = [](uint16_t c, uint32_t v) { g_a_stAnnounced.push_back({c, v}); };
    h->pfnChannel = [](uint16_t c) { g_a_uwChannels.push_back(c); };
    // The next NetLib_vUpdate asks this hook for a channel and sends the channel message there, on
    // 9.
    h->pfnChannelPoll = []() -> uint16_t { return 9; };
    NetLib_vUpdate();
    NetLib_vFlushSendQueue();
    auto a = fn_a_stSentOfType(NETL1_TYPE_SYS_CHANNEL);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].uwChannel, 9);
    // The payload starts at byte 12: the sender's id 10, then 1, which asks for an answer.
    EXPECT_EQ(std::vector<uint8_t>(a[0].a_ucBytes.begin() + 12, a[0].a_ucBytes.end()), (std::vector<uint8_t>{10, 1}));
    // With the poll hook gone and the sent list emptied, the counts below cover only what the call
    // from 20 causes.
    h->pfnChannelPoll = nullptr;
    g_stWire.a_stSent.clear();
    // 20 calls on channel 11: its route moves there, it is told the group changed and answered.
    NetLib_pRemoveFromGroup(10, 20);
    // 20 has just been taken out of the group of 10, so finding it there afterwards shows that
    // this message put it back.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_SYS_CHANNEL, 10, 20, 10, {20, 1}), 11);
    NetLib_vFlushSendQueue();
    EXPECT_EQ(NetLib_pGetRoute(NetLib_iFindRoute(20))->wChannel, 11);
    EXPECT_TRUE(NetLib_bIsInGroup(10, 20));
    EXPECT_EQ(fn_a_stSentOfType(NETL1_TYPE_SYS_UNGROUP).size(), 2u);
    auto b = fn_a_stSentOfType(NETL1_TYPE_SYS_CHANNEL);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].a_ucBytes[13], 0);  // the answer asks no answer
    EXPECT_TRUE(g_a_uwChannels.empty());  // only in mode 2
    // An announcement from outside our group reaches the transport.
    NetLib_pRemoveFromGroup(10, 30);
    // The payload is little-endian: 44 33 22 11 reads as 0x11223344 and 7, 0 as 7, which the hook
    // receives in the opposite order.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_SYS_ANNOUNCE, 10, 30, 254, {0x44, 0x33, 0x22, 0x11, 7, 0}), 6);
    ASSERT_EQ(g_a_stAnnounced.size(), 1u);
    EXPECT_EQ(g_a_stAnnounced[0], (std::pair<uint16_t, uint32_t>{7, 0x11223344}));
    // Leaving a group on notice.
    NetLib_pAddToGroup(30, 20);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_SYS_UNGROUP, 10, 30, 254, {30, 20}), 6);
    EXPECT_FALSE(NetLib_bIsInGroup(30, 20));
}

TEST(NetLevel1, ShutDownAfterAFailedStartLeavesNothingBehind)
{
    NetLib_vDesInitializeGlobalData();   // level 1 alone, without the session layer
    NetLib_eInitMemory(120);  // room for the first queue only
    // The start fails partway with 17 while the first queue is still allocated; the zero block
    // count below shows that shutting down frees such a partial start.
    EXPECT_EQ(NetLib_eInitLevel1(0, 0), 17);
    // A value other than 255, so the check after the shut-down proves a reset.
    NetLib_vSetLevel1Id(33);
    NetLib_vShutdownLevel1();
    EXPECT_EQ(g_ucNetL1LocalId, 255);
    EXPECT_EQ(NetLib_uwCountTransports(), 0);
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
    NetLib_vCloseMemory();
    NetLib_vClearLevel1();
}

TEST_F(TransportTest, ShutDownCallsEachTransportInRegistryOrder)
{
    static std::vector<uint8_t> s_a_ucDown;
    s_a_ucDown.clear();
    for (uint8_t id : {0, 3}) {
        tdstNetTransport* t = NetLib_pAddTransport();
        t->ucId = id;
        // The callback reads the id from its record, so it has to run before that record is freed.
        // The fixture's wire records nothing here, which leaves just 0 and 3.
        t->pfnShutDown = [](tdstNetTransport* p) { s_a_ucDown.push_back(p->ucId); };
    }
    NetLib_vDesInitializeGlobalData();
    EXPECT_EQ(s_a_ucDown, (std::vector<uint8_t>{0, 3}));
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
}
