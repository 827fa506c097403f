// Routing into the send queue, flushing to transports, the receive path.
#include <gtest/gtest.h>

#include "netfixture.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsession.h"
#include "nettransport.h"

using QueueTest = NetTest;

namespace {
// Builds a user message with a one-byte payload, the mark, by which the tests recognise it in the
// queue. The caller hands the message over when routing returns 0. After a refusal it still owns
// the message and has to free it.
uint8_t* fn_pMsg(uint8_t ucDest, uint8_t ucPriority, uint8_t ucClass = 0, uint8_t ucReplaceable = 0,
                 uint8_t ucMark = 0)
{
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_USER, 1, ucDest, ucPriority, ucClass, ucReplaceable);
    NetMsg_pPayload(m)[0] = ucMark;
    return m;
}

// Reads the marks from the front of the send queue to its tail without unlinking anything, so it
// shows the order in which messages would leave. Each queued message needs at least one payload
// byte, which fn_pMsg provides.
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
    // Each pair is a priority and a mark. Priority 15 puts mark 4 first, the two sevens keep their
    // arrival order 2, 5, and the two threes theirs, 1, 3.
    const uint8_t k_a[][2] = {{3, 1}, {7, 2}, {3, 3}, {15, 4}, {7, 5}};
    for (auto& c : k_a) ASSERT_EQ(NetLib_eRouteByTable(fn_pMsg(20, c[0], 0, 0, c[1])), 0);
    EXPECT_EQ(fn_a_ucQueueMarks(), (std::vector<uint8_t>{4, 2, 5, 1, 3}));
}

TEST_F(QueueTest, NewerReplaceableMessageTakesTheOlderOnesPlace)
{
    AddRemote(20, 5);
    // Marks 1 and 3 share class 1 and are both replaceable, so 3 moves into the front slot
    // although 2 arrived before it. Mark 4 is replaceable too but has class 2, so it finds nothing
    // to supersede and goes behind its equals in priority.
    NetLib_eRouteByTable(fn_pMsg(20, 5, 1, 1, 1));
    NetLib_eRouteByTable(fn_pMsg(20, 5, 0, 0, 2));
    NetLib_eRouteByTable(fn_pMsg(20, 5, 1, 1, 3));  // supersedes 1 in place
    NetLib_eRouteByTable(fn_pMsg(20, 5, 2, 1, 4));  // other class: queued by priority
    EXPECT_EQ(fn_a_ucQueueMarks(), (std::vector<uint8_t>{3, 2, 4}));
}

TEST_F(QueueTest, FullQueueRefusesTheLowestAndDropsItsTailForHigher)
{
    AddRemote(20, 5);
    // The queue takes 200 messages of equal priority. Their marks 0 to 199 fit in a byte and give
    // the arrival order.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(NetLib_eRouteByTable(fn_pMsg(20, 5, 0, 0, uint8_t(i))), 0);
    uint8_t* m = fn_pMsg(20, 5, 0, 0, 250);
    // Equal priority is not enough to push anything out, so the newcomer is the one refused.
    EXPECT_EQ(NetLib_eRouteByTable(m), 10);
    NetLib_vFree(m);  // refused: still ours
    EXPECT_EQ(NetLib_eRouteByTable(fn_pMsg(20, 6, 0, 0, 251)), 0);
    auto a = fn_a_ucQueueMarks();
    // The size stays at 200: mark 251 enters at the front and the last one leaves, which gives
    // 251, 0, 1 and so on up to 198.
    ASSERT_EQ(a.size(), 200u);
    EXPECT_EQ(a.front(), 251);
    EXPECT_EQ(a.back(), 198);  // 199 was pushed out
}

TEST_F(QueueTest, FanOutCopiesOncePerChannelAndBusyTransportWaitsForNextPump)
{
    AddRemote(20, 5);
    AddRemote(21, 5);  // behind the same relay
    AddRemote(22, 6);
    // Three players sit behind two channels, so this one queue entry needs two sends: one on
    // channel 5 for both 20 and 21, and one on channel 6 for 22.
    ASSERT_EQ(NetLib_eRouteByTable(fn_pMsg(254, 0, 0, 0, 1)), 0);
    g_stWire.iRefuseAfter = 1;
    NetLib_vFlushSendQueue();
    EXPECT_EQ(g_stWire.a_stSent.size(), 1u);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 1u);  // keeps its other address
    g_stWire.iRefuseAfter = -1;
    NetLib_vFlushSendQueue();
    // Two sends in total, not three: the second flush serves only the address that was refused
    // before and does not repeat the one already served.
    ASSERT_EQ(g_stWire.a_stSent.size(), 2u);
    EXPECT_NE(g_stWire.a_stSent[0].uwChannel, g_stWire.a_stSent[1].uwChannel);
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 0u);
}

TEST_F(QueueTest, BusyChannelsAndMissingTransportsKeepMessagesClosedOnesDropThem)
{
    AddRemote(20, 5);
    struct Case { uint8_t ucStatus; bool bKept; };
    // The first three statuses leave the message queued for a later pump, the last three take it
    // out of the queue. In neither case does anything reach the wire.
    for (const Case& k : {Case{8, true}, Case{62, true}, Case{63, true}, Case{47, false}, Case{49, false},
                          Case{50, false}}) {
        g_stWire.ucStatus = k.ucStatus;
        NetLib_eRouteByTable(fn_pMsg(20, 0));
        NetLib_vPumpLevel1();
        EXPECT_TRUE(g_stWire.a_stSent.empty()) << int(k.ucStatus);
        EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), k.bKept ? 1u : 0u) << int(k.ucStatus);
        // Empties the queue between cases. Without it a message kept by one status would still be
        // there in the next round and spoil its count.
        NetLib_vPurgeSendQueue([](const uint8_t*, uint32_t) -> uint8_t { return 32; }, 0);
    }
    g_stWire.ucStatus = 0;
    NetLib_eRouteByTable(fn_pMsg(20, 0));
    // The message was queued while transport 2 existed. With the transport gone the pump leaves it
    // in place, and it goes out once fn_vAddWire has registered the transport again.
    NetLib_vRemoveTransport(2);
    NetLib_vRemoveTransport(2);  // not registered: nothing happens
    NetLib_vPumpLevel1();
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 1u);
    fn_vAddWire();
    NetLib_vPumpLevel1();
    EXPECT_EQ(g_stWire.a_stSent.size(), 1u);
}

TEST_F(QueueTest, ADeadPeersChannelNeverFillsTheQueueForTheLiveOnes)
{
    AddRemote(20, 5);
    AddRemote(21, 6);
    g_stWire.mChannelStatus[6] = NETLIB_CHANNEL_CLOSED;  // 21's connection went down
    // 250 rounds are more than the 200 messages the queue holds. If the closed channel kept its
    // address alive, each round would leave one message behind and routing would be refused before
    // the loop ended.
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(NetLib_eRouteByTable(fn_pMsg(254, 0, 0, 0, uint8_t(i))), 0) << i;
        NetLib_vPumpLevel1();
    }
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 0u);
    // Each broadcast still reaches the live player exactly once, so dropping the dead address does
    // not take the other address of the same entry with it.
    ASSERT_EQ(g_stWire.a_stSent.size(), 250u);
    for (const tdstWireSend& s : g_stWire.a_stSent) EXPECT_EQ(s.uwChannel, 5);
}

TEST_F(QueueTest, RemovingAPlayerPurgesWhatWaitsForItButNotTheNoticeOfItsRemoval)
{
    AddRemote(20, 5);
    AddRemote(21, 6);
    // A blocked transport keeps all messages in the queue, so the purge has something to work on.
    // Three messages for each of two players make the 6 counted below.
    g_stWire.ucStatus = NETLIB_WOULD_BLOCK;  // nothing leaves yet
    for (uint8_t i = 0; i < 3; ++i) {
        NetLib_eRouteByTable(fn_pMsg(20, 0, 0, 0, i));
        NetLib_eRouteByTable(fn_pMsg(21, 0, 0, 0, uint8_t(10 + i)));
    }
    ASSERT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 6u);
    // Of the 6 messages the three for player 20 go and one notice is added: 6 - 3 + 1 = 4.
    ASSERT_EQ(NetLib_eRemovePlayer(20), 0);
    // 21's messages and the removal notice to everybody are left.
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 4u);
    g_stWire.ucStatus = 0;
    NetLib_vPumpLevel1();
    auto a = fn_a_stSentOfType(NETL1_TYPE_REMOVE_PLAYER);
    // The notice leaves on channels 5 and 6 although player 20 has already been removed, so its
    // addresses must outlast the removal of the route.
    ASSERT_EQ(a.size(), 2u);  // the removed player's machine learns it too
    EXPECT_NE(a[0].uwChannel, a[1].uwChannel);
    std::vector<uint16_t> a_uwUser;
    for (auto& s : fn_a_stSentOfType(NETL1_TYPE_USER)) a_uwUser.push_back(s.uwChannel);
    // Only channel 6 carries user messages. A 5 in this list would mean that something for the
    // removed player had survived the purge.
    EXPECT_EQ(a_uwUser, (std::vector<uint16_t>{6, 6, 6}));
}

TEST_F(QueueTest, LocalDestinationHasNoRoute)
{
    uint8_t* m = fn_pMsg(10, 0);
    // Player 10 is the local one and the route table has no entry for it. The refusal leaves the
    // message with the caller, hence the free below.
    EXPECT_EQ(NetLib_eRouteByTable(m), 35);
    NetLib_vFree(m);
}

TEST_F(QueueTest, UserMessageForAnotherPlayerIsRelayedNotDelivered)
{
    AddRemote(20, 5);
    AddRemote(30, 7);
    // The message comes from 30 on channel 7 and is addressed to 20, so it goes straight out again
    // on channel 5. Its source stays 30, otherwise the receiver would take the relaying machine
    // for the sender.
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
    // The group of player 30 decides where its broadcasts are passed on. With only 20 in it, one
    // copy goes out on channel 5 and none goes back to channel 7, while the local user queue gets
    // the message as well.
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
    // With a limit of one, the first message fills the user queue and the second, from the same
    // player, has to be refused.
    NetLib_vSetQueueLimit(1);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {9}), 5, false);  // fills the user queue
    auto a = fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {1, 2, 3});
    EXPECT_EQ(fn_eDeliver(a, 5, false), 10);
    NetLib_vSetQueueLimit(200);
    NetLib_vFlushSendQueue();
    auto b = fn_a_stSentOfType(NETL1_TYPE_BOUNCED);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(NetMsg_ucDest(b[0].a_ucBytes.data()), 20);
    // The bounce carries the refused message whole, header included, behind its own 12-byte
    // header. For the 3 payload bytes here that makes 12 + 12 + 3 = 27 bytes.
    EXPECT_EQ(std::vector<uint8_t>(b[0].a_ucBytes.begin() + 12, b[0].a_ucBytes.end()), a);
}

TEST_F(QueueTest, MessageTooBigToWrapIsDroppedNotBounced)
{
    // The session is started again with 512 KB, since the message below takes about 64 KB by
    // itself. The players have to be added anew afterwards.
    Start(512 * 1024);
    AddRemote(20, 5);
    NetLib_vSetQueueLimit(1);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {9}), 5, false);
    // Counted after the first message was queued, because that one legitimately keeps its memory
    // until the end of the test.
    size_t ulBlocks = NetLib_ulMemoryBlocks();
    // A payload of 65530 bytes still fits a 16-bit size, but with its 12-byte header the message
    // is 65542 bytes long. That is over 65535, so it cannot be the payload of a bounce.
    auto a = fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, std::vector<uint8_t>(65530, 7));
    EXPECT_EQ(fn_eDeliver(a, 5, false), 10);
    NetLib_vSetQueueLimit(200);
    NetLib_vFlushSendQueue();
    EXPECT_TRUE(g_stWire.a_stSent.empty());
    // The same number of blocks as before shows that neither the refused message nor a half-made
    // bounce is left allocated.
    EXPECT_EQ(NetLib_ulMemoryBlocks(), ulBlocks);
}

TEST_F(QueueTest, PollDrainsEveryChannelCompletely)
{
    // Three messages wait on the wire before a single poll. A poll that took one message per call
    // would leave two of them behind.
    for (int i = 0; i < 3; ++i)
        g_stWire.a_a_ucIncoming.push_back(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 20, 10, {uint8_t(i)}));
    NetLib_vPollTransports();
    EXPECT_EQ(NetLib_uwListCount(&g_stNetUserQueue), 3u);
}
