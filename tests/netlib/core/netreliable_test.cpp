// Sending and receiving, reliable delivery, timing probes, simulated
// latency, the barrier, and the bounded memory running out mid-session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netbarrier.h"
#include "netfixture.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netsend.h"
#include "netsession.h"
#include "nettiming.h"
#include "win32_kernel.h"

using ReliableTest = NetTest;

namespace {
// Holds the arguments of one end callback in the order they are passed. The list is global because
// the callback is a plain function and cannot carry a reference to the test; the fixture clears it
// before each test.
struct tdstEnded { uint8_t ucPlayer, ucTag, ucReason; uint32_t ulUser; };
std::vector<tdstEnded> g_a_stEnded;
void fn_vEnded(uint8_t p, uint8_t t, uint8_t r, uint32_t u) { g_a_stEnded.push_back({p, t, r, u}); }

// Fills a request with fixed limits: give up after 1000 ticks, resend every 100 unless told
// otherwise. The tests pass reliability 1 for messages that wait for an acknowledgement and 255
// for those that do not.
tdstNetSendRequest fn_stRequest(uint8_t ucDest, const char* szText, uint8_t ucReliability, int32_t lResend = 100)
{
    tdstNetSendRequest r{};
    r.ucDestination = ucDest;
    // Only the pointer is stored, so the text has to stay alive as long as the request is used for
    // sending.
    r.p_vData = szText;
    // The terminator is not counted, so the receiver gets the bare letters.
    r.uwSize = uint16_t(std::strlen(szText));
    r.ucReliability = ucReliability;
    r.lGiveUpTime = 1000;
    r.lResendInterval = lResend;
    r.ucTag = 42;
    r.ulUserValue = 7;
    r.pfnEnd = fn_vEnded;
    return r;
}

// Adds three players on three different channels. A broadcast therefore makes three separate
// sends, and the tests can tell the players apart by channel as well as by id.
struct ReliableFixture : NetTest {
    void SetUp() override
    {
        // The base set-up has to come first, because it prepares the state that the players are
        // then added to.
        NetTest::SetUp();
        g_a_stEnded.clear();
        AddRemote(20, 5);
        AddRemote(21, 6);
        AddRemote(22, 7);
    }
};
}  // namespace

TEST_F(ReliableFixture, BroadcastKeepsOneCopyPerPlayerAndEachAckEndsItsOwn)
{
    auto r = fn_stRequest(254, "go", 1);
    ASSERT_EQ(NetLib_eSendMessage(&r), 0);
    EXPECT_EQ(NetLib_ulCountPending(), 3u);
    // An acknowledgement carries the tag as its payload and is matched by sender and tag together.
    // This one ends only the copy for player 21, and the copies for 20 and 22 with the same tag
    // stay pending.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_ACK, 10, 21, 10, {42}));
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_ACK, 10, 21, 10, {42}));  // again: nothing left to end
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_ACK, 10, 20, 10, {43}));  // other tag: no effect
    ASSERT_EQ(g_a_stEnded.size(), 1u);
    EXPECT_EQ(g_a_stEnded[0].ucPlayer, 21);
    // Reason 2 marks an end by acknowledgement, in contrast to the 0 reported further down for
    // giving up.
    EXPECT_EQ(g_a_stEnded[0].ucReason, 2);
    EXPECT_EQ(g_a_stEnded[0].ulUser, 7u);
    EXPECT_EQ(NetLib_ulCountPending(), 2u);
    // Resent to each player still owing an acknowledgement, addressed to it.
    g_stWire.a_stSent.clear();
    // Exactly one resend interval, so each copy still pending falls due once.
    g_ulTestClock += 100;
    NetLib_vUpdate();
    NetLib_vFlushSendQueue();  // resends go out with the next flush
    auto a = fn_a_stSentOfType(NETL1_TYPE_USER);
    ASSERT_EQ(a.size(), 2u);
    std::vector<uint8_t> a_ucDest = {NetMsg_ucDest(a[0].a_ucBytes.data()), NetMsg_ucDest(a[1].a_ucBytes.data())};
    // Sorted because the order of the resends among the players is not what matters here.
    std::sort(a_ucDest.begin(), a_ucDest.end());
    EXPECT_EQ(a_ucDest, (std::vector<uint8_t>{20, 22}));
    EXPECT_EQ(NetMsg_ucTag(a[0].a_ucBytes.data()), 42);
    // Given up after its time: reason 0, once.
    g_ulTestClock += 1000;
    // The clock is now 1100 ticks past the send and so beyond the limit of 1000. The second update
    // has to find nothing more to end, or the callbacks would be doubled.
    NetLib_vUpdate();
    NetLib_vUpdate();
    // One end by acknowledgement and two by giving up make three, one for each player of the
    // broadcast.
    ASSERT_EQ(g_a_stEnded.size(), 3u);
    EXPECT_EQ(g_a_stEnded[1].ucReason, 0);
    EXPECT_EQ(g_a_stEnded[2].ucReason, 0);
    EXPECT_EQ(NetLib_ulCountPending(), 0u);
}

TEST_F(ReliableFixture, WithoutResendIntervalTheMessageGoesOnce)
{
    auto r = fn_stRequest(20, "once", 1, 0);
    NetLib_eSendMessage(&r);
    for (int i = 0; i < 5; ++i) {
        // Five steps of 150 make 750 ticks, several times the usual resend interval but still
        // short of the 1000 after which the message is given up.
        g_ulTestClock += 150;
        NetLib_vUpdate();
    }
    EXPECT_EQ(fn_a_stSentOfType(NETL1_TYPE_USER).size(), 1u);
    ASSERT_EQ(g_a_stEnded.size(), 0u);  // 750 ticks: not given up yet
    // 750 + 300 = 1050 ticks, now past the limit. A message that is not resent still waits for its
    // acknowledgement until then.
    g_ulTestClock += 300;
    NetLib_vUpdate();
    ASSERT_EQ(g_a_stEnded.size(), 1u);
    EXPECT_EQ(g_a_stEnded[0].ucReason, 0);
}

TEST_F(ReliableFixture, UnreliableMessageNeverCallsItsEndCallback)
{
    // Reliability 255 keeps no copy for a resend, so there is nothing that could end later. The
    // message also goes out with tag 255 instead of the 42 asked for, which tells the receiver not
    // to acknowledge it.
    auto r = fn_stRequest(254, "x", 255);
    NetLib_eSendMessage(&r);
    g_ulTestClock += 5000;
    NetLib_vUpdate();
    EXPECT_EQ(NetLib_ulCountPending(), 0u);
    EXPECT_TRUE(g_a_stEnded.empty());
    auto a = fn_a_stSentOfType(NETL1_TYPE_USER);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(NetMsg_ucTag(a[0].a_ucBytes.data()), 255);
}

TEST_F(ReliableFixture, ReceiveRequestsCopyCutOrPeek)
{
    std::vector<uint8_t> a_ucText(20);
    // The letters a to t, sent with tag 9. The tag matters because it makes the receiving side
    // answer with acknowledgements.
    for (int i = 0; i < 20; ++i) a_ucText[i] = uint8_t('a' + i);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 21, 10, a_ucText, 9));
    char a[32] = {};
    // Size query: nothing copied.
    tdstNetReceiveRequest q{254, 0, 0, a, 0, 0};
    // A capacity of 0 asks for the size only. The last field of the request is 0, so the message
    // stays in the queue for the calls that follow.
    EXPECT_EQ(NetLib_eReceiveMessage(&q), 0);
    EXPECT_EQ(q.ulMessageSize, 20u);
    EXPECT_EQ(a[0], 0);
    // Peeking a tagged message acknowledges it each time.
    tdstNetReceiveRequest p{254, 32, 0, a, 0, 0};
    EXPECT_EQ(NetLib_eReceiveMessage(&p), 0);
    EXPECT_EQ(p.ucSender, 21);
    // The capacity is read and written: it goes in as 32, the room in the buffer, and comes back
    // as 20, the bytes copied. A request used again needs it set anew.
    EXPECT_EQ(p.ulCapacity, 20u);
    NetLib_vFlushSendQueue();
    // The size query counts as well: one acknowledgement from it and one from the peek make two.
    EXPECT_EQ(fn_a_stSentOfType(NETL1_TYPE_ACK).size(), 2u);
    // Only from player 20: nothing.
    tdstNetReceiveRequest f{20, 32, 0, a, 0, 1};
    // The queue is not empty, but its only message is from 21 and does not match the wanted
    // sender. It stays there for the next request.
    EXPECT_EQ(NetLib_eReceiveMessage(&f), 9);
    // A 10-byte buffer for 20 bytes: cut, and gone when taken.
    std::memset(a, 0, sizeof a);
    tdstNetReceiveRequest t{254, 10, 0, a, 0, 1};
    // The cut is reported by the result, while the message size still gives the full 20, so a
    // caller can tell how much was lost. The cleared buffer supplies the terminator after the ten
    // letters.
    EXPECT_EQ(NetLib_eReceiveMessage(&t), 14);
    EXPECT_EQ(std::string(a), "abcdefghij");
    EXPECT_EQ(t.ulMessageSize, 20u);
    EXPECT_EQ(NetLib_eReceiveMessage(&t), 9);
    // Waiting with nothing coming times out.
    tdstNetReceiveRequest w{254, 10, 0, a, 0, 1};
    w.ulWaitTime = 50;
    // The clock moves 10 ticks each time it is read. The wait of 50 is measured on this clock, so
    // with one that stood still it would not run out.
    NetLib_vSetClockCallback([]() -> uint32_t { return g_ulTestClock += 10; }, 1000);
    EXPECT_EQ(NetLib_eReceiveMessage(&w), 28);
}

TEST_F(ReliableFixture, ProbeAnswersShowDelayAndOffsetOfASkewedClock)
{
    // 20 answers at once with a clock 100000 ms ahead; 21 and 22 are slower
    // machines (500 ticks a second) 3000 ms behind; all answer the first probe.
    struct Case { uint8_t ucPlayer; uint32_t ulTheirTime; uint32_t ulRate; int32_t lAt5000; };
    // Times are in milliseconds and results in the other machine's ticks. Player 21 reads -2000 at
    // our 1000, 3000 behind; at our 5000 that is 2000 ms, or 1000 ticks at 500 a second. Player 22
    // reads 0 at our 1000, so at 5000 it is at 4000 ms, or 2000 ticks.
    const Case k_a[] = {{20, 101000, 1000, 105000}, {21, 0xFFFFFFFFu - 1999, 500, 1000}, {22, 0, 500, 2000}};
    for (const Case& c : k_a) {
        std::vector<uint8_t> p(14, 0);
        fn_vPutU32(p.data(), 0, 1000);  // our probe's time
        fn_vPutU32(p.data(), 4, c.ulTheirTime);
        fn_vPutU32(p.data(), 8, c.ulRate);
        // The answers are put on the wire before the measurement starts, because the call collects
        // them itself and does not return to the test in between.
        g_stWire.a_a_ucIncoming.push_back(fn_a_ucPeerMessage(NETL1_TYPE_TIME_ANSWER, 10, c.ucPlayer, 10, p));
    }
    ASSERT_EQ(NetLib_eMeasureLatency(1, 1000), 0);
    auto a = fn_a_stSentOfType(NETL1_TYPE_TIME_PROBE);
    ASSERT_EQ(a.size(), 3u);
    // The probe starts with our clock, 1000 or 0x03E8, low byte first. The rest is zero and left
    // for the answering machine to fill in.
    const std::vector<uint8_t> k_aProbe = {0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(a[0].a_ucBytes.begin() + 12, a[0].a_ucBytes.end()), k_aProbe);
    EXPECT_EQ(NetMsg_ucReplaceable(a[0].a_ucBytes.data()), 1);
    // 21's clock reads 3000 ms behind ours across its wrap.
    for (const Case& c : k_a) EXPECT_EQ(NetLib_lLocalTimeToPlayer(c.ucPlayer, 5000), c.lAt5000) << int(c.ucPlayer);
    // For the local player the time comes back unchanged, and for an id that is not in the session
    // the result is 0. That 0 cannot be told from a real time of 0.
    EXPECT_EQ(NetLib_lLocalTimeToPlayer(10, 5000), 5000);
    EXPECT_EQ(NetLib_lLocalTimeToPlayer(99, 5000), 0);
    uint16_t n;
    // The clock does not move between probe and answer, so the delay is 0. Only the count tells
    // this apart from no measurement at all, as for the local player below.
    EXPECT_EQ(NetLib_lGetPlayerLatency(20, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(NetLib_lGetPlayerLatency(10, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(ReliableFixture, ProbeIsAnsweredWithOurClockAndJoinersWaitForTheMeasurement)
{
    std::vector<uint8_t> p(14, 0);
    fn_vPutU32(p.data(), 0, 5000);
    fn_vPutU16(p.data(), 12, 3);
    // The probe is addressed to everybody, but the answer has to go to its sender alone.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_TIME_PROBE, 10, 20, 254, p));
    auto a = fn_a_stSentOfType(NETL1_TYPE_TIME_ANSWER);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(NetMsg_ucDest(a[0].a_ucBytes.data()), 20);
    // The answer returns the probe's time 5000 (0x1388) untouched, then our clock and our tick
    // rate, both 1000 (0x03E8), and last the probe's number 3. All values are stored low byte
    // first.
    const std::vector<uint8_t> k_aAnswer = {0x88, 0x13, 0, 0, 0xE8, 0x03, 0, 0, 0xE8, 0x03, 0, 0, 3, 0};
    EXPECT_EQ(std::vector<uint8_t>(a[0].a_ucBytes.begin() + 12, a[0].a_ucBytes.end()), k_aAnswer);
    // A joiner arriving while a measurement runs is refused with -1.
    g_stWire.a_a_ucIncoming.push_back(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 40, 40, 10, {0, 0, 0}));
    // Nobody answers, so the measurement has to run into its limit of 50. The clock advances by
    // one with each reading to let that happen.
    NetLib_vSetClockCallback([]() -> uint32_t { return g_ulTestClock++; }, 1000);
    EXPECT_EQ(NetLib_eMeasureLatency(1, 50), 0);  // nobody answers
    NetLib_vFlushSendQueue();
    auto r = fn_a_stSentOfType(NETL1_TYPE_JOIN_REFUSED);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(r[0].a_ucBytes.begin() + 12, r[0].a_ucBytes.end()),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    uint16_t n;
    NetLib_lGetPlayerLatency(20, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(ReliableFixture, SimulatedLatencyHoldsMessagesUntilTheirTime)
{
    NetLib_vSetSimulatedLatency(100, 0);
    auto r = fn_stRequest(20, "late", 255);
    NetLib_eSendMessage(&r);
    // One tick before the time is due nothing may leave, and the next tick must release the
    // message, so the limit itself already counts as due.
    g_ulTestClock += 99;
    NetLib_vUpdate();
    EXPECT_TRUE(g_stWire.a_stSent.empty());
    g_ulTestClock += 1;
    NetLib_vUpdate();
    // The update only moves the message into the send queue; a flush is needed before the wire
    // sees it.
    NetLib_vFlushSendQueue();
    EXPECT_EQ(g_stWire.a_stSent.size(), 1u);
    // Switched off with messages held back: they go rather than vanish.
    NetLib_eSendMessage(&r);
    NetLib_vSetSimulatedLatency(0, 0);
    NetLib_vFlushSendQueue();
    EXPECT_EQ(g_stWire.a_stSent.size(), 2u);
    EXPECT_EQ(NetLib_ulCountDelayed(), 0u);
}

TEST_F(ReliableFixture, BarrierCompletesOnAcknowledgementsAndAnnouncements)
{
    // A lambda passed as a plain function pointer cannot capture, so the list it fills is static.
    // It therefore outlives the test and has to be cleared at the start.
    static std::vector<std::string> s_a_szSeen;
    s_a_szSeen.clear();
    auto pfnSeen = [](uint8_t ucSender, uint8_t, const void* p, uint32_t n) {
        s_a_szSeen.push_back(std::to_string(ucSender) + ":" + std::string(static_cast<const char*>(p), n));
    };
    // The call does not block: it sends the announcement, reports that it is still waiting and is
    // meant to be repeated with the same number. The final 255 addresses all players.
    EXPECT_EQ(NetLib_eBarrier(3, 60000, "me", 2, pfnSeen, 0, 255), 73);  // waiting
    NetLib_vFlushSendQueue();
    auto a = fn_a_stSentOfType(NETL1_TYPE_BARRIER);
    ASSERT_EQ(a.size(), 3u);
    // The payload is the barrier's number and the length of the data, four bytes each with the low
    // byte first, followed by the data itself.
    EXPECT_EQ(std::vector<uint8_t>(a[0].a_ucBytes.begin() + 12, a[0].a_ucBytes.end()),
              (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0, 'm', 'e'}));
    EXPECT_EQ(NetMsg_ucTag(a[0].a_ucBytes.data()), 3);
    // This barrier needs two things from each player: the acknowledgement of our announcement and
    // an announcement of its own.
    for (uint8_t p : {20, 21, 22}) {
        fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_ACK, 10, p, 10, {3}));
        fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_BARRIER, 10, p, 254, {3, 0, 0, 0, 1, 0, 0, 0, 'a'}, 3));
    }
    EXPECT_EQ(NetLib_ulCountPending(), 0u);
    EXPECT_EQ(NetLib_ulCountBarrierAnnouncements(), 3u);
    // 22 announces again: kept once, newest data.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_BARRIER, 10, 22, 254, {3, 0, 0, 0, 1, 0, 0, 0, 'b'}, 3));
    // The callback runs once for each player when the barrier completes. The second announcement
    // of 22 replaced the first, so only b is reported for it.
    EXPECT_EQ(NetLib_eBarrier(3, 60000, "me", 2, pfnSeen, 0, 255), 74);
    EXPECT_EQ(s_a_szSeen, (std::vector<std::string>{"20:a", "21:a", "22:b"}));
    EXPECT_EQ(fn_a_stSentOfType(NETL1_TYPE_BARRIER).size(), 3u);  // the second call sent nothing
}

TEST_F(ReliableFixture, BarrierAloneCompletesAndUnreliableOneEndsMissing)
{
    Start();
    // After the restart there is no other player, so nothing is outstanding and even a time limit
    // of 0 is enough.
    EXPECT_EQ(NetLib_eBarrier(1, 0, nullptr, 0, nullptr, 0, 255), 74);
    AddRemote(20, 5);
    // With the sixth argument at 1 the barrier waits for announcements but not for
    // acknowledgements. As the limit is 0 it ends in the first call, whether it addresses all
    // players or only player 20.
    EXPECT_EQ(NetLib_eBarrier(2, 0, nullptr, 0, nullptr, 1, 255), 76);
    EXPECT_EQ(NetLib_eBarrier(4, 0, nullptr, 0, nullptr, 1, 20), 76);
    EXPECT_EQ(NetLib_ulCountBarrierAnnouncements(), 0u);
}

TEST_F(ReliableFixture, BarrierWaitsUntilItsDeadlineForMissingPlayers)
{
    // The barrier's deadline runs on the system clock and not on g_ulTestClock, so this is the
    // clock that has to be controlled here.
    w32::fn_vUseManualClock(5000);
    EXPECT_EQ(NetLib_eBarrier(6, 1000, nullptr, 0, nullptr, 0, 255), 73);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_ACK, 10, 20, 10, {6}));
    // 999 of 1000 ms have passed, and the barrier still waits. One more millisecond reaches the
    // deadline exactly, and that already ends it.
    w32::fn_vAdvanceManualClock(999);
    EXPECT_EQ(NetLib_eBarrier(6, 1000, nullptr, 0, nullptr, 0, 255), 73);
    w32::fn_vAdvanceManualClock(1);
    EXPECT_EQ(NetLib_eBarrier(6, 1000, nullptr, 0, nullptr, 0, 255), 75);  // 21 and 22 never acknowledged
    // Towards one player, sent once: complete when that player announced.
    EXPECT_EQ(NetLib_eBarrier(7, 1000, nullptr, 0, nullptr, 1, 21), 73);
    w32::fn_vAdvanceManualClock(1001);
    EXPECT_EQ(NetLib_eBarrier(7, 1000, nullptr, 0, nullptr, 1, 21), 76);
    EXPECT_EQ(NetLib_eBarrier(8, 1000, nullptr, 0, nullptr, 1, 21), 73);
    // An announcement without data: number 8 and length 0. No acknowledgement is delivered, and
    // for a barrier sent once none is needed.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_BARRIER, 10, 21, 10, {8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(NetLib_eBarrier(8, 1000, nullptr, 0, nullptr, 1, 21), 74);
    // The manual clock is shared by the whole process, so leaving it on would freeze the time for
    // the tests that run afterwards.
    w32::fn_vUseRealClock();
}

TEST_F(ReliableFixture, ExhaustedMemoryRefusesSendsAndRecoversOnceTheQueueDrains)
{
    // At most 122 texts of 200 bytes fit in 24 KB, fewer than the 200 messages the queue accepts.
    // So it is the memory that runs out first and not the queue, which would answer with another
    // code.
    Start(24 * 1024);
    AddRemote(20, 5);
    std::string s(200, 'x');
    auto r = fn_stRequest(20, s.c_str(), 255);
    uint8_t e = 0;
    int n = 0;
    while ((e = NetLib_eSendMessage(&r)) == 0 && n < 1000) ++n;
    // The loop also stops at 1000 sends, so this check fails if the memory did not run out at all.
    EXPECT_EQ(e, 17);
    EXPECT_GT(n, 10);
    NetLib_vUpdate();  // the queue goes out and its memory comes back
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 0u);
    EXPECT_EQ(NetLib_eSendMessage(&r), 0);
    // The session data needs memory too, so accepting 200 bytes shows that the released memory
    // serves other uses than messages.
    EXPECT_EQ(NetLib_eSetSessionData(200, s.data(), 0), 0);
}
