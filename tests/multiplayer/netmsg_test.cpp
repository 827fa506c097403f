// tests/multiplayer/netmsg_test.cpp — game messages and their wire form,
// the handler table and dispatch, reliable sends, the scheduler and pumps.
#include <cstring>

#include "mpfixture.h"
#include "netgame.h"

namespace {

// Exercises the message layer from the bottom up: building and encoding, handler dispatch,
// reliable sends kept until acknowledged, the task scheduler, and the pump with its clock. Plain
// tests drive the functions alone, while fixtures based on MpTest open a session with fn_vSession,
// inject traffic with fn_vDeliver and read what went out from FakeNet::a_stSent. Time is
// FakeNet::ulNow, which the tests move by hand, so time-outs can be checked to the millisecond.
// Much of the state is global (send message, pending lists, handler table, counters), so order
// matters: what a test changes can reach the next one.
std::vector<uint8_t> fn_a_ucWire(const tdstNetGameMessage& m)
{
    uint8_t a[k_uwNetWireMax];
    const size_t n = NetMsg_Encode(&m, a, sizeof a);
    return std::vector<uint8_t>(a, a + n);
}

TEST(NetMsg, BuildAppendAndClear)
{
    // Both are globals that the message functions consult, so they are set here instead of being
    // inherited from an earlier test.
    g_uwNetNoPlayer = 255;
    g_uwNetPayloadLimit = k_uwNetPayloadMax;
    tdstNetGameMessage m;
    const uint8_t a[3] = {1, 2, 3};
    struct Case {
        const char* szWhat;
        int iResult;
    };
    // Bad arguments change nothing.
    NetMsg_Clear(&m);
    EXPECT_EQ(NetMsg_Build(nullptr, 1, a, 3, -1), k_iNetBadArgument);
    EXPECT_EQ(NetMsg_Build(&m, 1, nullptr, 3, -1), k_iNetBadArgument);
    EXPECT_EQ(m.uwLength, 0);
    // A null payload of length 0 is a message without payload.
    EXPECT_EQ(NetMsg_Build(&m, 0x45, nullptr, 0, 77), k_iNetOk);
    EXPECT_EQ(m.ucId, 0x45);
    EXPECT_EQ(m.lTimeStamp, 77);
    EXPECT_EQ(m.uwLength, 0);
    EXPECT_EQ(NetMsg_Append(&m, a, 3), k_iNetOk);
    EXPECT_EQ(NetMsg_Append(&m, nullptr, 0), k_iNetOk);
    // Null is accepted only together with length 0. The refused call leaves the three bytes
    // appended before it.
    EXPECT_EQ(NetMsg_Append(&m, nullptr, 2), k_iNetBadArgument);
    EXPECT_EQ(NetMsg_Append(nullptr, a, 1), k_iNetBadArgument);
    EXPECT_EQ(m.uwLength, 3);
    EXPECT_EQ(m.a_ucPayload[2], 3);
    // Appending is cut at the bound: 512, and 507 over NetLib.
    std::vector<uint8_t> big(600, 0xAB);
    // Three bytes are already held, so 509 of the 600 fit. The result is still k_iNetOk: a caller
    // learns of the cut from uwLength alone.
    EXPECT_EQ(NetMsg_Append(&m, big.data(), 600), k_iNetOk);
    EXPECT_EQ(m.uwLength, 512);
    // The bound is read at each call. 500 bytes are built and 7 of the next 100 fit; 507 plus the
    // 5 header bytes makes 512.
    g_uwNetPayloadLimit = k_uwNetNetLibPayloadMax;
    NetMsg_Build(&m, 1, big.data(), 500, -1);
    NetMsg_Append(&m, big.data(), 100);
    EXPECT_EQ(m.uwLength, 507);
    // The limit outlives the test, so it is put back; later appends would otherwise be cut at 507.
    g_uwNetPayloadLimit = k_uwNetPayloadMax;
    // Any value other than 255 will do: it makes the reset of the peer by the clear visible.
    m.uwPeer = 3;
    EXPECT_EQ(NetMsg_Clear(&m), k_iNetOk);
    EXPECT_EQ(m.ucId, 0);
    EXPECT_EQ(m.lTimeStamp, -1);
    EXPECT_EQ(m.uwPeer, 255);
    EXPECT_EQ(m.uwLength, 0);
    // The 600-byte append wrote this last byte, so the check covers the far end of the array and
    // not just uwLength.
    EXPECT_EQ(m.a_ucPayload[511], 0);
}

TEST(NetMsg, WireFormIsTimeStampIdThenPayload)
{
    tdstNetGameMessage m;
    NetMsg_Clear(&m);
    // The four bytes of the stamp all differ, so the expected 04 03 02 01 proves little-endian
    // order. No length is sent: the decoder derives it, here 7 - 5 = 2.
    NetMsg_Build(&m, 0x45, "hi", 2, 0x01020304);
    EXPECT_EQ(fn_a_ucWire(m), fn_a_ucBytes({0x04, 0x03, 0x02, 0x01, 0x45, 'h', 'i'}));
    tdstNetGameMessage d;
    ASSERT_TRUE(NetMsg_Decode(&d, fn_a_ucWire(m).data(), 7));
    EXPECT_EQ(d.lTimeStamp, 0x01020304);
    EXPECT_EQ(d.ucId, 0x45);
    EXPECT_EQ(d.uwLength, 2);
    // Fewer than 5 bytes, or more than a header and 512 bytes, are not a message.
    const uint8_t a[600] = {};
    // 4 is the longest input that is too short and 518 (5 + 512 + 1) the shortest that is too
    // long. The accepted ends, 5 and 517, are checked below.
    for (size_t n : {0u, 1u, 4u, 518u, 600u})
        EXPECT_FALSE(NetMsg_Decode(&d, a, n)) << n;
    EXPECT_TRUE(NetMsg_Decode(&d, a, 5));
    EXPECT_EQ(d.uwLength, 0);
    EXPECT_TRUE(NetMsg_Decode(&d, a, 517));
}

TEST(NetMsg, HandlerTableRegistersByMaskedIdAndRefusesBadSlots)
{
    ASSERT_NE(NetMsg_CreateHandlerTable(), nullptr);
    // There is one shared table. A second create returns null and leaves the first in place, so
    // the table must be destroyed before another can be made.
    EXPECT_EQ(NetMsg_CreateHandlerTable(), nullptr);
    tdstNetGameHandlerTable* t = NetMsg_GetHandlerTable();
    // Without captures the lambda converts to the plain function pointer that the table stores.
    auto h = [](tdstNetGameMessage*, int32_t) {};
    EXPECT_EQ(NetMsg_RegisterHandler(nullptr, 1, h, 1, 0), k_iNetNoTable);
    EXPECT_EQ(NetMsg_RegisterHandler(t, 1, nullptr, 1, 0), k_iNetBadArgument);
    // 32 is one past the last slot, and it has no reliable bit whose removal would bring it into
    // range.
    EXPECT_EQ(NetMsg_RegisterHandler(t, 32, h, 1, 0), k_iNetBadArgument);
    // 72 is id 8 with the reliable bit: stored in slot 8...
    EXPECT_EQ(t->pfnRegister(t, 72, h, 1, 5), k_iNetOk);
    ASSERT_NE(t->a_pSlots[8], nullptr);
    // The record keeps the id as it was given, 72, although it sits in slot 8.
    EXPECT_EQ(t->a_pSlots[8]->uwId, 72);
    EXPECT_EQ(t->a_pSlots[8]->lUser, 5);
    // Id 8 lands in the slot that 72 already took. An occupied slot is refused, never overwritten,
    // so replacing a handler means unregistering first.
    EXPECT_EQ(NetMsg_RegisterHandler(t, 8, h, 1, 0), k_iNetFailed);
    // ...but unregister compares the unmasked id.
    EXPECT_EQ(t->pfnUnregister(t, 72), k_iNetBadArgument);
    EXPECT_EQ(t->pfnUnregister(t, 8), k_iNetOk);
    // The two failures differ: an id outside the table is a bad argument, while a valid id with an
    // empty slot is k_iNetFailed.
    EXPECT_EQ(t->pfnUnregister(t, 8), k_iNetFailed);
    EXPECT_EQ(NetMsg_UnregisterHandler(nullptr, 8), k_iNetNoTable);
    NetMsg_DestroyHandlerTable();
    EXPECT_EQ(NetMsg_GetHandlerTable(), nullptr);
    // A table of the caller's initialises the same way.
    tdstNetGameHandlerTable stOwn;
    // Filled with garbage first, so the null slots below must come from the initialiser and not
    // from memory that happened to be zero.
    std::memset(&stOwn, 0x5A, sizeof stOwn);
    NetMsg_InitHandlerTable(&stOwn);
    EXPECT_EQ(stOwn.a_pSlots[31], nullptr);
    EXPECT_EQ(stOwn.pfnRegister, NetMsg_RegisterHandler);
    tdstNetGameHandler* p = NetMsg_CreateHandler();
    EXPECT_EQ(p->pfnHandler, nullptr);
    p->pfnRelease(p);
}

// ---------------------------------------------------------------- dispatch

int g_iCalls = 0;
// This and g_uwLength hold what the last handler call saw. SetUp resets only g_iCalls, so read
// them after the counter has shown a call.
int32_t g_lUser = 0;
uint16_t g_uwLength = 0;
// Serves both registered ids, so the count alone does not tell which one ran. The length is taken
// as the handler sees it, after dispatch has removed any tag.
void fn_vCount(tdstNetGameMessage* m, int32_t l)
{
    ++g_iCalls;
    g_lUser = l;
    g_uwLength = m->uwLength;
}

// Gives id 3 a handler for the menus only and id 12 one for the race only, so that a single
// delivery shows which context dispatch used.
class NetDispatch : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        g_iCalls = 0;
        // A register on a taken slot is refused, so the slot is emptied first. The result is
        // ignored because the slot may already be empty.
        NetMsg_UnregisterHandler(NetMsg_GetHandlerTable(), 3);
        NetMsg_RegisterHandler(NetMsg_GetHandlerTable(), 3, fn_vCount, k_uwNetCtxMenus, 9);
        NetMsg_UnregisterHandler(NetMsg_GetHandlerTable(), 12);
        NetMsg_RegisterHandler(NetMsg_GetHandlerTable(), 12, fn_vCount, k_uwNetCtxRace, 9);
        fn_vSession({10, 20, 30}, 10);
    }
};

TEST_F(NetDispatch, ContextComesFromTheGameState)
{
    // For example {4, 3, 0}: state 4 gives the race context, id 3 accepts only the menus, so no
    // call. State 9 suits neither handler.
    struct Case {
        uint8_t ucState, ucId;
        int iCalls;
    } a[] = {{3, 3, 1}, {6, 3, 1}, {31, 3, 1}, {4, 3, 0}, {4, 12, 1}, {7, 12, 1}, {3, 12, 0}, {9, 3, 0}, {9, 12, 0}};
    for (const Case& c : a) {
        g_iCalls = 0;
        g_ucNetGameState = c.ucState;
        fn_vDeliver(20, c.ucId, {1, 2});
        EXPECT_EQ(g_iCalls, c.iCalls) << int(c.ucState) << " " << int(c.ucId);
        // The test never sets the scheduler's context itself; delivering a message is what brings
        // it in line with the game state.
        EXPECT_EQ(NetMsg_GetScheduler()->uwContext, NetGame_ContextOf(c.ucState));
    }
    EXPECT_EQ(g_lUser, 9);
}

TEST_F(NetDispatch, TopBitsOfTheIdByte)
{
    g_ucNetGameState = 3;
    // 0x40: acknowledged first (tag removed), then handled.
    fn_vDeliver(20, 0x43, fn_a_ucBytes({7, 0x05, 0, 0, 0x8F}));
    EXPECT_EQ(g_iCalls, 1);
    // The last four of the five payload bytes are the tag, 0x8F000005 in little-endian order. Once
    // it is removed, only the byte 7 is left for the handler.
    EXPECT_EQ(g_uwLength, 1);
    ASSERT_EQ(FakeNet::a_stSent.size(), 1u);
    EXPECT_EQ(FakeNet::a_stSent[0].uwTo, 20);
    EXPECT_EQ(FakeNet::a_stSent[0].ucPriority, 15);
    // The first four bytes are the time stamp and are skipped. The answer has the same id with
    // 0x80 in place of 0x40, and the tag is echoed unchanged so that the sender can match it.
    EXPECT_EQ(std::vector<uint8_t>(FakeNet::a_stSent[0].a_ucWire.begin() + 4, FakeNet::a_stSent[0].a_ucWire.end()),
              fn_a_ucBytes({0x83, 0x05, 0, 0, 0x8F}));
    // 0x80: an acknowledgement, never handled.
    fn_vDeliver(20, 0x83, fn_a_ucBytes({0x05, 0, 0, 0x8F}));
    EXPECT_EQ(g_iCalls, 1);
    // 0xC0: handled as a plain message, nothing sent back.
    fn_vDeliver(20, 0xC3, fn_a_ucBytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(g_iCalls, 2);
    // With both bits set no tag is taken off, so all five bytes reach the handler.
    EXPECT_EQ(g_uwLength, 5);
    EXPECT_EQ(FakeNet::a_stSent.size(), 1u);
    // A reliable message in no accepting context is still acknowledged.
    g_ucNetGameState = 9;
    fn_vDeliver(20, 0x43, fn_a_ucBytes({0x06, 0, 0, 0x80}));
    EXPECT_EQ(g_iCalls, 2);
    // The acknowledgement confirms arrival, not handling: without it the sender would go on
    // resending a message that this state ignores.
    EXPECT_EQ(FakeNet::a_stSent.size(), 2u);
    // A reliable message without room for its tag is dropped unanswered.
    g_ucNetGameState = 3;
    fn_vDeliver(20, 0x43, fn_a_ucBytes({1, 2, 3}));
    EXPECT_EQ(g_iCalls, 2);
    EXPECT_EQ(FakeNet::a_stSent.size(), 2u);
    // Ids of 32 and more are dropped.
    fn_vDeliver(20, 0x23, {});
    // 0x23 is 35. Its low five bits are 3, so a mask that also cut off 0x20 would wrongly run the
    // handler of id 3.
    EXPECT_EQ(g_iCalls, 2);
}

// ---------------------------------------------------------------- reliable sends

int g_iTimeOuts = 0;
uint8_t g_ucAnswer = 0;
// Kind 0 is the time-out, the only kind counted. The answer decides the fate of the pending copy:
// k_ucNetAckResendNow keeps it and sends again, k_ucNetAckDrop frees it.
uint8_t fn_ucCallback(uint8_t ucKind, tdstNetGamePending*, int32_t, tdstNetGameMessage*)
{
    if (ucKind == 0)
        ++g_iTimeOuts;
    return g_ucAnswer;
}

class NetReliable : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        g_iTimeOuts = 0;
        g_ucAnswer = 0;
        fn_vSession({10, 20, 30, 40}, 10);
    }
    // -1 means that there is no list at this index, as distinct from 0 for an empty one; the
    // re-sort test depends on the difference.
    static int fn_iPending(int i) { return g_a_pNetPendingLists[i] ? g_a_pNetPendingLists[i]->m_ulNbr : -1; }
};

TEST_F(NetReliable, TagCarriesSerialAndPriority)
{
    // The low 24 bits are the serial and the top byte is the priority with 0x80 set.
    EXPECT_EQ(NetMsg_MakeTag(0x123456, 15), 0x8F123456u);
    // A serial beyond 24 bits wraps: 0x1000001 becomes 1. The priority already has 0x80, so it
    // stays 0x85.
    EXPECT_EQ(NetMsg_MakeTag(0x1000001, 0x85), 0x85000001u);
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_CHAT, "a", 1, -1);
    // Time-out 10000 ms, resend period 5000 ms. On the wire that is stamp 100000 (A0 86 01 00), an
    // id byte with the 0x40 bit, the text, then tag 0x8F000001: serial 1, priority 15.
    ASSERT_EQ(NetMsg_SendReliable(20, &g_stNetSendMessage, 15, 10000, 5000, NetMsg_AckDrop, 0), k_iNetOk);
    ASSERT_EQ(FakeNet::a_stSent.size(), 1u);
    // Stamped with the network time when sent.
    EXPECT_EQ(FakeNet::a_stSent[0].a_ucWire,
              fn_a_ucBytes({0xA0, 0x86, 0x01, 0x00, 0x45, 'a', 0x01, 0x00, 0x00, 0x8F}));
    // Index 1 is player 20. The copy stays in that player's list until it is acknowledged or given
    // up.
    EXPECT_EQ(fn_iPending(1), 1);
    // To nobody in the session: nothing kept, nothing sent.
    EXPECT_EQ(NetMsg_SendReliable(99, &g_stNetSendMessage, 15, 10000, 5000, NetMsg_AckDrop, 0), k_iNetNotDone);
    EXPECT_EQ(NetMsg_SendReliable(255, &g_stNetSendMessage, 15, 10000, 5000, NetMsg_AckDrop, 0), k_iNetNotDone);
    EXPECT_EQ(FakeNet::a_stSent.size(), 1u);
}

TEST_F(NetReliable, ResendPeriodsAndTimeOutCallbacks)
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_LEFTRACE, nullptr, 0, -1);
    g_ucAnswer = k_ucNetAckResendNow;
    ASSERT_EQ(NetMsg_SendReliable(20, &g_stNetSendMessage, 0, 10000, 3333, fn_ucCallback, 0), k_iNetOk);
    // Forgets the first transmission, so that everything recorded from here on is a resend.
    FakeNet::a_stSent.clear();
    const uint32_t ulStart = FakeNet::ulNow;
    // Service every 100 ms for 10.5 s: resends at 3334, 6668, 10001 (time-out).
    std::vector<uint32_t> a_ulAt;
    // One service call for each millisecond pins every resend to its exact time.
    for (uint32_t t = 0; t <= 10500; t += 1) {
        FakeNet::ulNow = ulStart + t;
        const size_t n = FakeNet::a_stSent.size();
        NetMsg_ServicePending();
        if (FakeNet::a_stSent.size() != n)
            a_ulAt.push_back(t);
    }
    // A period has passed only when more than 3333 ms have gone by, hence 3334 and then 6668. The
    // next would fall at 10002, but the time-out is due first, at 10001, and the callback's answer
    // sends at once.
    EXPECT_EQ(a_ulAt, (std::vector<uint32_t>{3334, 6668, 10001}));
    EXPECT_EQ(g_iTimeOuts, 1);
    EXPECT_EQ(FakeNet::a_stSent[0].a_ucWire[4], 0x40 | NETMSG_LEFTRACE);
    // Given up at the next time-out.
    g_ucAnswer = k_ucNetAckDrop;
    // The answer at 10001 restarted the time-out, so it is due again once more than another 10000
    // ms have passed.
    FakeNet::ulNow = ulStart + 10001 + 10001;
    NetMsg_ServicePending();
    EXPECT_EQ(g_iTimeOuts, 2);
    EXPECT_EQ(fn_iPending(1), 0);
}

TEST_F(NetReliable, OneAckOfASendToThreePlayersRemovesOneCopy)
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_ENDRACE, nullptr, 0, -1);
    ASSERT_EQ(NetMsg_SendReliableToAll(&g_stNetSendMessage, 15, 10000, 3333, NetGame_AckMark, 0), k_iNetOk);
    ASSERT_EQ(FakeNet::a_stSent.size(), 1u);
    // A single transmission goes out, addressed to 254 for everybody, yet one copy is kept for
    // each other player. Our own index 0 gets none.
    EXPECT_EQ(FakeNet::a_stSent[0].uwTo, 254);
    EXPECT_EQ((std::vector<int>{fn_iPending(0), fn_iPending(1), fn_iPending(2), fn_iPending(3)}),
              (std::vector<int>{0, 1, 1, 1}));
    // The tag is the last four bytes of the wire form. An acknowledgement must carry it back to be
    // matched.
    const std::vector<uint8_t> a_ucTag(FakeNet::a_stSent[0].a_ucWire.end() - 4, FakeNet::a_stSent[0].a_ucWire.end());
    tdstNetGameMessage ack;
    NetMsg_Clear(&ack);
    NetMsg_Build(&ack, 0x80 | NETMSG_ENDRACE, a_ucTag.data(), 4, 0);
    ack.uwPeer = 30;
    EXPECT_EQ(NetMsg_OnAck(&ack), k_iNetOk);
    // The match is by sender as well as by tag: all three copies came from one send, but only the
    // one for player 30, at index 2, goes.
    EXPECT_EQ((std::vector<int>{fn_iPending(1), fn_iPending(2), fn_iPending(3)}), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(g_a_bNetAckFlags[2], 1);
    EXPECT_EQ(g_a_bNetAckFlags[1], 0);
    // A duplicate matches nothing; nor does an ack from ourselves or a stranger.
    EXPECT_EQ(NetMsg_OnAck(&ack), k_iNetFailed);
    ack.uwPeer = 10;
    EXPECT_EQ(NetMsg_OnAck(&ack), k_iNetNotDone);
    ack.uwPeer = 77;
    EXPECT_EQ(NetMsg_OnAck(&ack), k_iNetNotDone);
    // A short acknowledgement is dropped.
    ack.uwPeer = 20;
    ack.uwLength = 3;
    EXPECT_EQ(NetMsg_OnAck(&ack), k_iNetNotDone);
    // The payload still holds the tag, but a length of 3 is too short for it, so the copy for
    // player 20 survives.
    EXPECT_EQ(fn_iPending(1), 1);
}

TEST_F(NetReliable, SendToAllWithNobodyElseSendsNothing)
{
    // Replaces the fixture's session with one that holds only ourselves.
    fn_vSession({10}, 10);
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_ENDRACE, nullptr, 0, -1);
    EXPECT_EQ(NetMsg_SendReliableToAll(&g_stNetSendMessage, 15, 10000, 3333, NetGame_AckMark, 0), k_iNetNotDone);
    EXPECT_TRUE(FakeNet::a_stSent.empty());
}

TEST_F(NetReliable, PendingCopiesFollowTheirPlayerOnAReSort)
{
    // Copies for 20 and 40 at indices 1 and 3; then 30 leaves and 25 joins.
    for (uint16_t u : {20, 40}) {
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_CHAT, "x", 1, -1);
        NetMsg_SendReliable(u, &g_stNetSendMessage, 15, 10000, 5000, NetMsg_AckDrop, 0);
    }
    // The second send was the one to 40. Its tag is saved now to prove later that the copy is
    // still found under that player.
    const std::vector<uint8_t> a_ucTag40(FakeNet::a_stSent[1].a_ucWire.end() - 4, FakeNet::a_stSent[1].a_ucWire.end());
    // The NetLib transport's refresh reorders per-player state with the lists.
    int a_iOld[k_iNetMaxPlayers] = {0, 1, -1, 3, -1, -1, -1, -1};   // 10, 20, 25 (new), 40
    // The array is indexed by the new position and holds the old one; -1 marks a newcomer, who
    // starts with an empty list. Here 40 comes from old index 3 and 25, at index 2, is new.
    NetMsg_ReorderPendingLists(a_iOld);
    const uint16_t a_uwIds[] = {10, 20, 25, 40, 255, 255, 255, 255};
    // The reorder call is given only old positions, so the ids are written separately. The two
    // must agree, or copies would belong to the wrong player.
    std::memcpy(g_a_uwNetPlayerIds, a_uwIds, sizeof a_uwIds);
    EXPECT_EQ(fn_iPending(1), 1);
    EXPECT_EQ(fn_iPending(2), 0);
    EXPECT_EQ(fn_iPending(3), 1);
    // Positions without a player must still have a list, if an empty one; a missing list would
    // read as -1.
    for (int i = 4; i < 8; ++i)
        EXPECT_GE(fn_iPending(i), 0) << i;
    tdstNetGameMessage ack;
    NetMsg_Clear(&ack);
    NetMsg_Build(&ack, 0x80 | NETMSG_CHAT, a_ucTag40.data(), 4, 0);
    ack.uwPeer = 40;
    EXPECT_EQ(NetMsg_OnAck(&ack), k_iNetOk);
    EXPECT_EQ(fn_iPending(3), 0);
}

TEST_F(NetReliable, FreeAllEmptiesEveryList)
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_ENDRACE, nullptr, 0, -1);
    NetMsg_SendReliableToAll(&g_stNetSendMessage, 15, 10000, 3333, NetGame_AckMark, 0);
    NetMsg_FreeAllPending();
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        EXPECT_EQ(fn_iPending(i), 0);
    // The small accessors.
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_AppendU32(&g_stNetSendMessage, 0x81000007u);
    // Reading the serial masks off the priority byte and leaves the message alone. Popping returns
    // the whole word and shortens the message by its four bytes, so the read has to come first.
    EXPECT_EQ(NetMsg_ReadSerial(&g_stNetSendMessage), 7u);
    EXPECT_EQ(NetMsg_PopTag(&g_stNetSendMessage), 0x81000007u);
    EXPECT_EQ(g_stNetSendMessage.uwLength, 0);
}

// ---------------------------------------------------------------- scheduler

std::vector<std::string> g_a_szRan;
// Each task only notes its letter, so g_a_szRan shows both which tasks ran and in what order.
int fn_iTaskA(int32_t) { g_a_szRan.push_back("A"); return 0; }
int fn_iTaskB(int32_t) { g_a_szRan.push_back("B"); return 0; }
int fn_iTaskC(int32_t) { g_a_szRan.push_back("C"); return 0; }

TEST(NetScheduler, MasksPrioritiesAndTheFirstContextList)
{
    tdstNetGameScheduler* s = NetMsg_CreateScheduler();
    ASSERT_NE(s, nullptr);
    // As with the handler table there is a single scheduler, and a second create is refused while
    // it exists.
    EXPECT_EQ(NetMsg_CreateScheduler(), nullptr);
    EXPECT_EQ(NetMsg_SchedulerAdd(nullptr, fn_iTaskA, 1, 0, 0), k_iNetBadArgument);
    EXPECT_EQ(NetMsg_SchedulerAdd(s, nullptr, 1, 0, 0), k_iNetBadArgument);
    // 239 files a task under 1, 2, 4 and 8, never 16.
    EXPECT_EQ(s->pfnAdd(s, fn_iTaskA, 239, 0, 0), k_iNetOk);
    std::vector<int> a_iCounts;
    for (TArray* l : s->a_pLists)
        a_iCounts.push_back(l->m_ulNbr);
    // The lists stand for the bits 1, 2, 4, 8 and 16 in that order. 239 is 255 - 16, so the last
    // list stays empty.
    EXPECT_EQ(a_iCounts, (std::vector<int>{1, 1, 1, 1, 0}));
    // The task is already filed under bit 1, so the add is not done, even with another priority.
    EXPECT_EQ(s->pfnAdd(s, fn_iTaskA, 1, 50, 0), k_iNetNotDone);
    EXPECT_EQ(s->pfnAdd(s, fn_iTaskB, 5, 20, 0), k_iNetOk);
    EXPECT_EQ(s->pfnAdd(s, fn_iTaskC, 4 | 16, -10, 0), k_iNetOk);
    // One record for each successful add, however many context lists it is filed in.
    EXPECT_EQ(s->p_stAllTasks->m_ulNbr, 3);
    // Higher priorities run first: B (20), A (0), C (-10). Context 5 is 1 | 4, but only the list
    // of its lowest bit runs, so C, filed under 4 and 16, stays out. Context 0 selects no list.
    struct Case {
        uint16_t uwContext;
        std::vector<std::string> a_szRan;
    } a[] = {
        {1, {"B", "A"}}, {5, {"B", "A"}}, {4, {"B", "A", "C"}}, {16, {"C"}}, {0, {}}, {2, {"A"}},
    };
    for (const Case& c : a) {
        g_a_szRan.clear();
        s->uwContext = c.uwContext;
        // This is also the result after tasks have run, so it does not mean that the run was
        // empty.
        EXPECT_EQ(s->pfnRun(s), k_iNetNothingToRun);
        EXPECT_EQ(g_a_szRan, c.a_szRan) << c.uwContext;
    }
    // Removed from the race list only: still runs in the menus.
    EXPECT_EQ(s->pfnRemove(s, fn_iTaskB, 4), k_iNetOk);
    g_a_szRan.clear();
    s->uwContext = 4;
    s->pfnRun(s);
    EXPECT_EQ(g_a_szRan, (std::vector<std::string>{"A", "C"}));
    // B is still filed under bit 1, so its record stays. It goes only with its last context bit,
    // as the next removal shows.
    EXPECT_EQ(s->p_stAllTasks->m_ulNbr, 3);
    EXPECT_EQ(s->pfnRemove(s, fn_iTaskB, 1), k_iNetOk);
    EXPECT_EQ(s->p_stAllTasks->m_ulNbr, 2);
    EXPECT_NE(NetMsg_FindTask(s->a_pLists[4], fn_iTaskC), nullptr);
    // A function added twice under other bits is two records; removing it
    // everywhere frees both (the leak check sees any left).
    EXPECT_EQ(s->pfnAdd(s, fn_iTaskB, 1, 1, 0), k_iNetOk);
    EXPECT_EQ(s->pfnAdd(s, fn_iTaskB, 4, 2, 0), k_iNetOk);
    EXPECT_EQ(s->pfnRemove(s, fn_iTaskB, 1), k_iNetOk);
    EXPECT_EQ(s->pfnRemove(s, fn_iTaskB, 4), k_iNetOk);
    EXPECT_EQ(NetMsg_FindTask(s->p_stAllTasks, fn_iTaskB), nullptr);
    EXPECT_EQ(s->pfnRemove(s, nullptr, 1), k_iNetBadArgument);
    // The scheduler is global, so it must go before another test can create one.
    NetMsg_DestroyScheduler();
    EXPECT_EQ(NetMsg_GetScheduler(), nullptr);
}

class NetPump : public MpTest {};

TEST_F(NetPump, PumpOrderAndKeepAlive)
{
    fn_vSession({10, 20}, 10);
    // Makes the last send to all as recent as possible, so that no keep-alive is due in the first
    // pumps.
    g_lNetLastSend = int32_t(FakeNet::ulNow);
    FakeNet::a_szCalls.clear();
    g_bNetOpen = false;
    NetGame_Pump(3);
    // While the network is closed the pump does not touch the transport at all.
    EXPECT_TRUE(FakeNet::a_szCalls.empty());
    g_bNetOpen = true;
    NetGame_Pump(3);
    // One game pump pumps the transport twice.
    EXPECT_EQ(FakeNet::a_szCalls, (std::vector<std::string>{"pump", "pump"}));
    EXPECT_EQ(NetMsg_GetScheduler()->uwContext, k_uwNetCtxMenus);
    // The keep-alive goes out once more than 5000 ms passed since a send to all.
    FakeNet::ulNow += 5000;
    // Exactly 5000 ms is not enough; one millisecond more, below, is.
    NetGame_Pump(4);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_ALIVE).empty());
    FakeNet::ulNow += 1;
    NetGame_Pump(4);
    auto v = fn_a_stSentWithId(NETMSG_ALIVE);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].uwTo, 254);
    // The stamp is skipped. The id byte 0x01 has neither top bit, so the keep-alive is an ordinary
    // message that nobody acknowledges.
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 4, v[0].a_ucWire.end()), fn_a_ucBytes({0x01, 51}));
    // A refused send leaves the last send time: the next run tries again.
    FakeNet::iSendResult = k_iNetFailed;
    FakeNet::ulNow += 5001;
    NetGame_Pump(3);
    NetGame_Pump(3);
    // One sent before plus two refused attempts, which are recorded too. If a refusal had updated
    // the last send time, the second pump would have kept quiet and the count would be 2.
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_ALIVE).size(), 3u);
}

TEST_F(NetPump, ClockBeforeAndAfterAStartTime)
{
    EXPECT_EQ(NetGame_GetTime(), int32_t(FakeNet::ulNow));
    // With a start time in the future the clock counts up to it from below zero: now - (now +
    // 4000) = -4000.
    g_a_lNetTiming[NETTIME_START] = int32_t(FakeNet::ulNow) + 4000;
    EXPECT_EQ(NetGame_GetTime(), -4000);
    FakeNet::ulNow += 4000;
    EXPECT_EQ(NetGame_GetTime(), 0);
    // Converts by subtracting the start time, which by now equals the network time: (now + 5) -
    // now = 5.
    EXPECT_EQ(NetGame_ToNetTime(int32_t(FakeNet::ulNow) + 5), 5);
    // With the mapping off, time stamps pass unchanged whatever is estimated.
    g_a_stNetClock[1].fDrift = 0.5f;
    g_a_stNetClock[1].lOffset = -20;
    EXPECT_EQ(NetGame_MapTime(1, 1000), 1000);
    NetGame_SetClockMapping(true);
    // 1000 plus the drift of 0.5 * 1000, plus the offset of -20, gives 1480.
    EXPECT_EQ(NetGame_MapTime(1, 1000), 1480);
    // There is no estimate for index 9, so the stamp passes unchanged even with the mapping on.
    EXPECT_EQ(NetGame_MapTime(9, 1000), 1000);
}

TEST_F(NetPump, ClockEstimatorOnSyntheticSamples)
{
    NetGame_ResetClockEstimate();
    // First stage: delays 50..., smallest 40 at time 1000.
    for (int i = 0; i < k_lNetClockStage; ++i)
        NetGame_AddClockSample(2, 1000 + i, i == 7 ? 40 : 50 + i % 5);
    EXPECT_EQ(g_a_stNetClock[2].lFirstDelay, 40);
    // The stage keeps its smallest delay together with the time of that sample: i = 7 gives 40 at
    // 1000 + 7.
    EXPECT_EQ(g_a_stNetClock[2].lFirstTime, 1007);
    // The second stage waits 90 s of network time.
    NetGame_AddClockSample(2, 5000, 10);
    // The sample arrived during the pause and is discarded; its delay of 10 would otherwise have
    // become the minimum of the second stage.
    EXPECT_EQ(g_a_stNetClock[2].lSecondCount, 0);
    // The pause is measured on the network clock, not by the times carried in the samples.
    FakeNet::ulNow += k_lNetClockPause;
    for (int i = 0; i < k_lNetClockStage; ++i)
        NetGame_AddClockSample(2, 101007, i == 3 ? 140 : 200);
    const tdstNetClockEstimate& e = g_a_stNetClock[2];
    EXPECT_EQ(e.lSecondCount, k_lNetClockStage);
    // The slope between the two minima: (140 - 40) / (101007 - 1007) = 100 / 100000 = 0.001.
    EXPECT_FLOAT_EQ(e.fDrift, 0.001f);
    EXPECT_EQ(e.lOffset, 0);   // 40 - trunc(1.007) = 39, positive, so 0
    NetGame_AddClockSample(2, 200000, 1);
    // Both stages are full, so the estimate is final and even a smaller delay no longer changes
    // it.
    EXPECT_EQ(e.lSecondDelay, 140);
    // Out of range players are ignored.
    NetGame_AddClockSample(8, 0, 0);
    NetGame_AddClockSample(-1, 0, 0);
}

}  // namespace
