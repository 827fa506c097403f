// Routing into the send queue, flushing to transports, the receive path.
#include <gtest/gtest.h>

#include "netfixture.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsession.h"
#include "nettransport.h"

using QueueTest = NetTest;

namespace {
uint8_t* fn_pMsg(uint8_t ucDest, uint8_t ucPriority, uint8_t ucClass = 0, uint8_t ucReplaceable = 0,
                 uint8_t ucMark = 0)
{
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_USER, 1, ucDest, ucPriority, ucClass, ucReplaceable);
    NetMsg_pPayload(m)[0] = ucMark;
    return m;
}

std::vector<uint8_t> fn_a_ucQueueMarks()
{
    std::vector<uint8_t> a;
    tdstNetListCursor c;
    for (auto* e = static_cast<tdstNetQueueEntry*>(NetLib_pListBegin(&c, &g_stNetSendQueue)); e;
         e = static_cast<tdstNetQueueEntry*>(NetLib_pListNext(&c)))
        a.push_back(NetMsg_pPayload(e->p_ucMessage)[0]);
    return a;
}
}  // namespace

TEST_F(QueueTest, HigherPriorityFirstThenFirstComeFirstServed)
{
    AddRemote(20, 5);
    const uint8_t k_a[][2] = {{3, 1}, {7, 2}, {3, 3}, {15, 4}, {7, 5}};
    for (auto& c : k_a) ASSERT_EQ(NetLib_eRouteByTable(fn_pMsg(20, c[0], 0, 0, c[1])), 0);
    EXPECT_EQ(fn_a_ucQueueMarks(), (std::vector<uint8_t>{4, 2, 5, 1, 3}));
}

TEST_F(QueueTest, NewerReplaceableMessageTakesTheOlderOnesPlace)
{
    AddRemote(20, 5);
    NetLib_eRouteByTable(fn_pMsg(20, 5, 1, 1, 1));
    NetLib_eRouteByTable(fn_pMsg(20, 5, 0, 0, 2));
    NetLib_eRouteByTable(fn_pMsg(20, 5, 1, 1, 3));  // supersedes 1 in place
    NetLib_eRouteByTable(fn_pMsg(20, 5, 2, 1, 4));  // other class: queued by priority
    EXPECT_EQ(fn_a_ucQueueMarks(), (std::vector<uint8_t>{3, 2, 4}));
}

TEST_F(QueueTest, FullQueueRefusesTheLowestAndDropsItsTailForHigher)
{
    AddRemote(20, 5);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(NetLib_eRouteByTable(fn_pMsg(20, 5, 0, 0, uint8_t(i))), 0);
    uint8_t* m = fn_pMsg(20, 5, 0, 0, 250);
    EXPECT_EQ(NetLib_eRouteByTable(m), 10);
    NetLib_vFree(m);  // refused: still ours
    EXPECT_EQ(NetLib_eRouteByTable(fn_pMsg(20, 6, 0, 0, 251)), 0);
    auto a = fn_a_ucQueueMarks();
    ASSERT_EQ(a.size(), 200u);
    EXPECT_EQ(a.front(), 251);
    EXPECT_EQ(a.back(), 198);  // 199 was pushed out
}

TEST_F(QueueTest, FanOutCopiesOncePerChannelAndBusyTransportWaitsForNextPump)
{
    AddRemote(20, 5);
    AddRemote(21, 5);  // behind the same relay
    AddRemote(22, 6);
    ASSERT_EQ(NetLib_eRouteByTable(fn_pMsg(254, 0, 0, 0, 1)), 0);
    g_stWire.iRefuseAfter = 1;
    NetLib_vFlushSendQueue();
    EXPECT_EQ(g_stWire.a_stSent.size(), 1u);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 1u);  // keeps its other address
    g_stWire.iRefuseAfter = -1;
    NetLib_vFlushSendQueue();
    ASSERT_EQ(g_stWire.a_stSent.size(), 2u);
    EXPECT_NE(g_stWire.a_stSent[0].uwChannel, g_stWire.a_stSent[1].uwChannel);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 0u);
}

TEST_F(QueueTest, HeldChannelsAndMissingTransportsKeepMessages)
{
    AddRemote(20, 5);
    NetLib_eRouteByTable(fn_pMsg(20, 0));
    for (uint8_t ucHold : {8, 47, 49, 50, 62, 63}) {
        g_stWire.ucStatus = ucHold;
        NetLib_vPumpLevel1();
        EXPECT_TRUE(g_stWire.a_stSent.empty()) << int(ucHold);
    }
    g_stWire.ucStatus = 0;
    NetLib_vRemoveTransport(2);
    NetLib_vRemoveTransport(2);  // not registered: nothing happens
    NetLib_vPumpLevel1();
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 1u);
    fn_vAddWire();
    NetLib_vPumpLevel1();
    EXPECT_EQ(g_stWire.a_stSent.size(), 1u);
}

TEST_F(QueueTest, LocalDestinationHasNoRoute)
{
    uint8_t* m = fn_pMsg(10, 0);
    EXPECT_EQ(NetLib_eRouteByTable(m), 35);
    NetLib_vFree(m);
}

TEST_F(QueueTest, UserMessageForAnotherPlayerIsRelayedNotDelivered)
{
    AddRemote(20, 5);
    AddRemote(30, 7);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 30, 20, {1, 2}), 7);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetUserQueue), 0u);
    ASSERT_EQ(g_stWire.a_stSent.size(), 1u);
    EXPECT_EQ(g_stWire.a_stSent[0].uwChannel, 5);
    EXPECT_EQ(NetMsg_ucSource(g_stWire.a_stSent[0].a_ucBytes.data()), 30);
}

TEST_F(QueueTest, BroadcastIsPassedOnToTheSendersGroupAndDelivered)
{
    AddRemote(20, 5);
    AddRemote(30, 7);
    NetLib_pAddToGroup(30, 20);  // we relay 30's broadcasts to 20
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 30, 254, {1, 2}), 7);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetUserQueue), 1u);
    ASSERT_EQ(g_stWire.a_stSent.size(), 1u);
    EXPECT_EQ(g_stWire.a_stSent[0].uwChannel, 5);
    EXPECT_EQ(NetMsg_ucOriginOrder(g_stWire.a_stSent[0].a_ucBytes.data()), 0);
}

TEST_F(QueueTest, FullReceiveQueueBouncesTheMessageBack)
{
    AddRemote(20, 5);
    NetLib_vSetQueueLimit(1);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {9}), 5, false);  // fills the user queue
    auto a = fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {1, 2, 3});
    EXPECT_EQ(fn_eDeliver(a, 5, false), 10);
    NetLib_vSetQueueLimit(200);
    NetLib_vFlushSendQueue();
    auto b = fn_a_stSentOfType(NETL1_TYPE_BOUNCED);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(NetMsg_ucDest(b[0].a_ucBytes.data()), 20);
    EXPECT_EQ(std::vector<uint8_t>(b[0].a_ucBytes.begin() + 12, b[0].a_ucBytes.end()), a);
}

TEST_F(QueueTest, MessageTooBigToWrapIsDroppedNotBounced)
{
    Start(512 * 1024);
    AddRemote(20, 5);
    NetLib_vSetQueueLimit(1);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {9}), 5, false);
    size_t ulBlocks = NetLib_ulMemoryBlocks();
    auto a = fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, std::vector<uint8_t>(65530, 7));
    EXPECT_EQ(fn_eDeliver(a, 5, false), 10);
    NetLib_vSetQueueLimit(200);
    NetLib_vFlushSendQueue();
    EXPECT_TRUE(g_stWire.a_stSent.empty());
    EXPECT_EQ(NetLib_ulMemoryBlocks(), ulBlocks);
}

TEST_F(QueueTest, PollDrainsEveryChannelCompletely)
{
    for (int i = 0; i < 3; ++i)
        g_stWire.a_a_ucIncoming.push_back(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {uint8_t(i)}));
    NetLib_vPollTransports();
    EXPECT_EQ(NetLib_uwListCount(&g_stNetUserQueue), 3u);
}
