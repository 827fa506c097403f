// Session layer: start-up, wait, for-each, players and session data, the
// payloads the library sends, and handlers facing short or hostile messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "netclock.h"
#include "netenum.h"
#include "netfixture.h"
#include "netheader.h"
#include "netjoin.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsend.h"
#include "netsession.h"
#include "nettiming.h"
#include "nettransport.h"

using SessionTest = NetTest;

namespace {
// Drops the level-1 header so that tests compare payload bytes only. The message must hold at
// least NETL1_HEADER_SIZE bytes, as a shorter one would give the vector a start beyond its end.
std::vector<uint8_t> fn_a_ucPayloadOf(const tdstWireSend& s)
{
    return std::vector<uint8_t>(s.a_ucBytes.begin() + NETL1_HEADER_SIZE, s.a_ucBytes.end());
}

// Moves by one on each read, so loops that poll the clock reach their deadlines without real time
// passing. Tests set it directly to choose where the clock stands, also just before the 32-bit
// wrap.
uint32_t g_ulTicking = 0;
uint32_t fn_ulTickingClock() { return g_ulTicking++; }

// Counts across calls and is not reset by the test function, so a test sets it to 0 before each
// wait it wants to measure.
int g_iTestCalls = 0;
// Answers 7 until call number ulStopAt, then 0. With 3 it gives 7, 7, 0; with a huge value it
// never gives 0 in practice, which leaves the deadline as the only way out.
uint8_t fn_eCountTest(uint32_t ulStopAt) { return ++g_iTestCalls >= int(ulStopAt) ? 0 : 7; }

std::vector<uint8_t> g_a_ucVisited;
// Logs the player before answering, so the player that stops the walk is in the log too. An
// lStopAt that matches no player lets the walk run to its end.
uint8_t fn_eVisit(uint8_t ucPlayer, int32_t lStopAt)
{
    g_a_ucVisited.push_back(ucPlayer);
    return ucPlayer == lStopAt ? 1 : 0;
}

// Filled by the removal callback as pairs of player and reason. It outlives a test, so a test that
// compares it clears it first.
std::vector<std::pair<uint8_t, uint8_t>> g_a_stRemoved;
void fn_vRemoved(uint8_t ucPlayer, uint8_t ucReason) { g_a_stRemoved.push_back({ucPlayer, ucReason}); }
}  // namespace

// Each test starts and ends with the library shut down.
class NetStartUp : public ::testing::Test {
protected:
    void SetUp() override { NetLib_vDesInitializeGlobalData(); }
    // Runs also when an ASSERT leaves the test body early, so a failing test does not hand a
    // running library to the next one.
    void TearDown() override { NetLib_vDesInitializeGlobalData(); }
};

// The second start must answer 0 and keep the id: starting a running library changes nothing.
// After shut-down both ids read 255, which is outside the range up to 250 that a start hands out.
TEST_F(NetStartUp, LocalIdIsTheSessionIdAndStartIsIdempotent)
{
    ASSERT_EQ(NetLib_eInitializeGlobalData(64 * 1024, 0, 0, 0), 0);
    uint8_t ucId = NetLib_ucGetMyPlayerId();
    EXPECT_LE(ucId, 250);
    EXPECT_EQ(NetLib_ucGetSessionId(), ucId);
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 1);
    EXPECT_EQ(NetLib_eInitializeGlobalData(64 * 1024, 0, 0, 0), 0);
    EXPECT_EQ(NetLib_ucGetMyPlayerId(), ucId);
    NetLib_vDesInitializeGlobalData();
    EXPECT_EQ(NetLib_ucGetSessionId(), 255);
    EXPECT_EQ(g_ucNetL1LocalId, 255);
    EXPECT_EQ(NetLib_uwCountTransports(), 0);
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
}

// 200 bytes cannot hold the library's state. The failed start must leave it down, with session id
// 255, or the larger start that follows would meet half-built state.
TEST_F(NetStartUp, TooLittleMemoryIsReportedAndALaterStartRecovers)
{
    EXPECT_EQ(NetLib_eInitializeGlobalData(200, 0, 0, 0), 17);
    EXPECT_FALSE(g_bNetInitialised);
    EXPECT_EQ(NetLib_ucGetSessionId(), 255);
    EXPECT_EQ(NetLib_eInitializeGlobalData(64 * 1024, 0, 0, 0), 0);
}

namespace {
// What one can see of the library from outside and through its probes:
// named, so a difference reads as the state that survived.
std::map<std::string, long long> fn_mLibraryFace()
{
    // Callbacks are noted as set or not set, and ids as equal or not, rather than by value. Two
    // starts may take different local ids, and their maps must still compare equal.
    const tdstNetTransportHooks* h = NetLib_pGetTransportHooks();
    return {
        {"initialised", g_bNetInitialised},
        {"clock is the system tick", g_pfnNetClock == NetLib_ulSystemTickCount},
        {"clock set", g_pfnNetClock != nullptr},
        {"clock rate", g_ulNetClockRate},
        {"random is the default", g_pfnNetRandom == NetLib_ulDefaultRandom},
        {"copy set", g_pfnNetCopy != nullptr},
        {"removed callback set", g_pfnNetPlayerRemoved != nullptr},
        {"session filter set", g_pfnNetSessionFilter != nullptr},
        {"join request set", g_pfnNetJoinRequest != nullptr},
        {"join hooks set", g_pfnNetOwnJoinHook || g_pfnNetOtherJoinHook},
        {"transport hooks set", h->pfnAnnounce || h->pfnPostJoinQuery || h->pfnChannel || h->pfnChannelPoll},
        {"mode", g_ucNetMode},
        {"fourth value", g_ulNetFourthValue},
        {"session id is the local id", NetLib_ucGetSessionId() == NetLib_ucGetMyPlayerId()},
        {"session byte is the session id", g_ucNetL1SessionByte == NetLib_ucGetSessionId()},
        {"level-1 id is the local id", g_ucNetL1LocalId == NetLib_ucGetMyPlayerId()},
        {"max players", NetLib_uwGetMaxPlayers()},
        {"players", NetLib_uwGetNumberOfPlayers()},
        {"local index", NetLib_uwGetLocalIndex()},
        {"session data size", NetLib_ucGetSessionDataSize()},
        {"auto accept", NetLib_eGetAutoAccept()},
        {"join time-out", NetLib_ulGetJoinTimeOut()},
        {"join state", NetLib_ucGetJoinState()},
        {"joining", NetLib_pGetJoinedSession() != nullptr},
        {"enumeration state", NetLib_ucGetEnumerationState()},
        {"send queue", NetLib_uwListCount(&g_stNetSendQueue)},
        {"system queue", NetLib_uwListCount(&g_stNetSystemQueue)},
        {"user queue", NetLib_uwListCount(&g_stNetUserQueue)},
        {"queue limit", g_ulNetL1QueueLimit},
        {"fan-out", g_ucNetL1BroadcastFanOut},
        {"bounce resend", g_ucNetL1BounceResend},
        {"byte order", g_ucNetL1ByteOrder},
        {"level-1 mode", g_ucNetL1Mode},
        {"pending", NetLib_ulCountPending()},
        {"delayed", NetLib_ulCountDelayed()},
        {"simulating latency", NetLib_bSimulatingLatency()},
        {"barrier announcements", NetLib_ulCountBarrierAnnouncements()},
        {"route table", NetLib_uwGetRouteTableSize()},
        {"routes", NetLib_uwCountRoutes()},
        {"route set of session 10", NetLib_pFindRouteSet(10) != nullptr},
        {"transports", NetLib_uwCountTransports()},
        {"memory blocks", (long long)NetLib_ulMemoryBlocks()},
        {"memory used", (long long)NetLib_ulMemoryUsed()},
    };
}

// A constant in place of random numbers, so whatever the library draws is the same in both rounds
// and the recorded bytes can be compared.
uint32_t fn_ulFixedRandom() { return 4; }
void fn_vOwnCopy(void* d, const void* s, uint32_t n) { std::memmove(d, s, n); }
uint8_t fn_eAnySession(const tdstNetSession*) { return 0; }
uint8_t fn_eAcceptAll(const tdstNetPlayer*, int32_t*) { return 0; }
void fn_vHook(tdstNetPlayer*) {}
void fn_vAnnounce(uint16_t, uint32_t) {}
}  // namespace

// Start, scenario, shut-down, twice in one process: the second round must
// see exactly what the first saw, and shut-down leave the start values.
class NetRestart : public NetTest {
protected:
    // Takes the place of the base fixture's SetUp, so the library is down when the body begins.
    // The test can then look at a plain start before it calls Start() itself.
    void SetUp() override { NetLib_vDesInitializeGlobalData(); }

    // Touches every part of the library, and notes what it answered and sent.
    std::vector<std::string> Scenario()
    {
        std::vector<std::string> a_szTrace;
        // Arguments are evaluated before the note is taken, so a call inside note() both performs
        // the step and records its answer.
        auto note = [&](const std::string& sz, long long v) { a_szTrace.push_back(sz + "=" + std::to_string(v)); };
        NetLib_vSetPlayerRemovedCallback(fn_vRemoved);
        NetLib_vSetSessionFilterCallback(fn_eAnySession);
        NetLib_vSetJoinRequestCallback(fn_eAcceptAll);
        NetLib_vSetJoinHooks(fn_vHook, fn_vHook);
        NetLib_vSetRandomCallback(fn_ulFixedRandom);
        NetLib_vSetCopyCallback(fn_vOwnCopy);
        // Written through the pointer the library hands out, so this changes the library's own
        // hook table. Shut-down has to clear it, which the \"transport hooks set\" entry checks.
        NetLib_pGetTransportHooks()->pfnAnnounce = fn_vAnnounce;
        NetLib_vSetSessionOption(1);
        NetLib_vSetBounceResendOption(1);
        NetLib_vSetQueueLimit(50);
        NetLib_vSetAutoAcceptPlayers(1);
        NetLib_vSetJoinTimeOut(500);
        AddRemote(20, 1, {1, 2, 3});
        AddRemote(30, 1, {4});
        note("session data", NetLib_eSetSessionData(3, "abc", 1));
        note("player data", NetLib_eSetMyPlayerData(2, "me", 1));
        tdstNetSendRequest r{};
        r.ucDestination = 20;
        r.p_vData = "hello";
        r.uwSize = 5;
        r.ucReliability = 1;
        // Give-up time 5000 and resend interval 100: no acknowledgement is delivered in this
        // scenario, so the later clock steps pass the resend interval but stay far from giving up.
        r.lGiveUpTime = 5000;
        r.lResendInterval = 100;
        note("reliable send", NetLib_eSendMessage(&r));
        note("pending", NetLib_ulCountPending());
        fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_USER, 10, 30, 10, {'h', 'i'}));
        fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_BARRIER, 10, 30, 254, {3, 0, 0, 0, 1, 0, 0, 0, 'a'}, 3));
        note("announcements", NetLib_ulCountBarrierAnnouncements());
        note("enumeration", NetLib_eStartSessionEnumeration(4, 100, 0));
        // Set only after the reliable send, so that the next send, to player 30 with reliability
        // 255, is the one noted under simulated latency.
        NetLib_vSetSimulatedLatency(500, 0);
        r.ucDestination = 30;
        r.ucReliability = 255;
        note("delayed send", NetLib_eSendMessage(&r));
        note("delayed", NetLib_ulCountDelayed());
        // Three steps of 150 move the clock by 450. Each step is longer than the 100 resend
        // interval, while the sum stays below the latency of 500 set above.
        for (int i = 0; i < 3; ++i) {
            g_ulTestClock += 150;
            NetLib_vUpdate();
        }
        NetLib_vFlushSendQueue();
        note("user queue", NetLib_uwListCount(&g_stNetUserQueue));
        note("routes", NetLib_uwCountRoutes());
        // The raw bytes of each recorded message go into the trace in sending order, so a changed
        // field, an extra resend or another order shows up as a difference between the rounds.
        for (const tdstWireSend& s : g_stWire.a_stSent) {
            std::string sz = "sent on " + std::to_string(s.uwChannel) + ":";
            for (uint8_t uc : s.a_ucBytes) sz += " " + std::to_string(uc);
            a_szTrace.push_back(sz);
        }
        return a_szTrace;
    }
};

TEST_F(NetRestart, StartAfterShutDownEqualsAFirstStart)
{
    std::map<std::string, long long> a_mStarted[2], a_mReady[2], a_mDown[2];
    std::vector<std::string> a_a_szTrace[2];
    // Each round looks at the library three times: after a plain start, after the fixture's start,
    // and after the shut-down that follows the scenario. State leaking out of round one would show
    // in round two's maps.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first round" : "second round");
        ASSERT_EQ(NetLib_eInitializeGlobalData(256 * 1024, 0, 0, 0), 0);
        a_mStarted[i] = fn_mLibraryFace();
        // The plainly started library goes down before Start() sets up the fixture's one, because
        // a start on a running library keeps what is there.
        NetLib_vDesInitializeGlobalData();
        Start();   // the fixture's library: manual clock, id 10, the recording wire
        a_mReady[i] = fn_mLibraryFace();
        a_a_szTrace[i] = Scenario();
        NetLib_vDesInitializeGlobalData();
        a_mDown[i] = fn_mLibraryFace();
    }
    // The rounds are compared with each other first. The checks further down then need to look at
    // round one only, as round two is known to equal it.
    EXPECT_EQ(a_mStarted[0], a_mStarted[1]);
    EXPECT_EQ(a_mReady[0], a_mReady[1]);
    EXPECT_EQ(a_a_szTrace[0], a_a_szTrace[1]);
    EXPECT_EQ(a_mDown[0], a_mDown[1]);
    // A fresh start: defaults installed, one player, nothing queued or held.
    EXPECT_EQ(a_mStarted[0]["clock is the system tick"], 1);
    EXPECT_EQ(a_mStarted[0]["clock rate"], 1000);
    EXPECT_EQ(a_mStarted[0]["random is the default"], 1);
    EXPECT_EQ(a_mStarted[0]["copy set"], 1);
    EXPECT_EQ(a_mStarted[0]["join hooks set"], 0);
    EXPECT_EQ(a_mStarted[0]["transport hooks set"], 0);
    EXPECT_EQ(a_mStarted[0]["players"], 1);
    EXPECT_EQ(a_mStarted[0]["enumeration state"], 2);
    // None of these counts can be negative, so a sum of 0 means that each of the three is 0.
    EXPECT_EQ(a_mStarted[0]["pending"] + a_mStarted[0]["delayed"] + a_mStarted[0]["user queue"], 0);
    // The scenario did reach every part it meant to.
    EXPECT_EQ(a_a_szTrace[0][0], "session data=0");
    EXPECT_EQ(a_mReady[0]["players"], 1);
    // Shut down: the values of a library never started, nothing held.
    const std::map<std::string, long long> k_mDown = {
        {"initialised", 0}, {"clock rate", 0}, {"clock set", 0}, {"random is the default", 0},
        {"copy set", 0}, {"removed callback set", 0}, {"session filter set", 0}, {"join request set", 0},
        {"join hooks set", 0}, {"transport hooks set", 0}, {"max players", 0}, {"players", 0},
        {"local index", 0xFFFF}, {"enumeration state", 2}, {"pending", 0}, {"delayed", 0},
        {"simulating latency", 0}, {"barrier announcements", 0}, {"queue limit", 200}, {"fan-out", 0},
        {"bounce resend", 0}, {"transports", 0}, {"memory blocks", 0}, {"memory used", 0},
    };
    // The wanted values cover only part of the map. at() throws on a name the map lacks, where []
    // would insert a 0 and let a misspelled entry pass.
    for (const auto& [szName, llValue] : k_mDown) EXPECT_EQ(a_mDown[0].at(szName), llValue) << szName;
}

TEST(NetClockConversion, TicksAndMillisecondsTruncateTowardZero)
{
    // The same lValue is converted both ways: lMs is the result when it is read as ticks, lTicks
    // when it is read as milliseconds. At rate 2000, -7 ticks are -3.5 ms, cut to -3, and -7 ms
    // are -14 ticks.
    struct Case { int32_t lValue; uint32_t ulRate; int32_t lMs; int32_t lTicks; };
    const Case k_a[] = {
        {1234, 1000, 1234, 1234},
        {-1234, 1000, -1234, -1234},
        {1001, 3, 333666, 3},       // 1001 ticks at 3 a second; 1001 ms is 3.003 ticks
        {-7, 2000, -3, -14},
        {5, 0, 0, 0},               // no rate: nothing, not infinity
        {0x7FFFFFFF, 500, -2, 0x3FFFFFFF},  // wraps like the 32-bit clocks
    };
    // The last case needs a wider intermediate: 0x7FFFFFFF * 1000 / 500 is 4294967294, whose low
    // 32 bits read as -2. The other way, 0x7FFFFFFF * 500 / 1000 is 1073741823.5, cut to
    // 0x3FFFFFFF.
    for (const Case& c : k_a) {
        EXPECT_EQ(NetLib_lTicksToMs(c.lValue, c.ulRate), c.lMs) << c.lValue << "/" << c.ulRate;
        EXPECT_EQ(NetLib_lMsToTicks(c.lValue, c.ulRate), c.lTicks) << c.lValue << "/" << c.ulRate;
    }
}

TEST_F(SessionTest, WaitRunsTheTestOnceBeforeTheDeadlineAndSurvivesClockWrap)
{
    // No clock: a time-out cannot be kept; without one the test decides.
    NetLib_vSetClockCallback(nullptr, 1000);
    // A time-out of 5 and user value 3. The user value is what reaches fn_eCountTest as ulStopAt,
    // so the test would answer 0 on its third call.
    tdstNetWaitRequest w{5, fn_eCountTest, 3, 7};
    // With no clock, a request that has a time-out is turned down with 31. The same request with
    // time-out 0 is accepted below and ends when the test answers 0.
    EXPECT_EQ(NetLib_eWait(&w), 31);
    g_iTestCalls = 0;
    w.ulTimeOut = 0;
    EXPECT_EQ(NetLib_eWait(&w), 0);
    EXPECT_EQ(g_iTestCalls, 3);
    // Time-out 0 with a moving clock: one test, then the deadline.
    NetLib_vSetClockCallback(fn_ulTickingClock, 1000);
    g_iTestCalls = 0;
    // The test will not answer 0 within this many calls, so the 28 can only come from the
    // deadline.
    w.ulUserValue = 1000000;
    EXPECT_EQ(NetLib_eWait(&w), 28);
    EXPECT_EQ(g_iTestCalls, 1);
    // A deadline across the wrap of the 32-bit clock still waits its time.
    g_ulTicking = 0xFFFFFFF0u;
    g_iTestCalls = 0;
    w.ulTimeOut = 100;
    EXPECT_EQ(NetLib_eWait(&w), 28);
    // A lower bound, not an exact count, because the clock moves on each read and not on each
    // test. 100 ticks leave room for 30 tests even at three reads per pass.
    EXPECT_GE(g_iTestCalls, 30);
}

TEST_F(SessionTest, ForEachVisitsOtherPlayersInTableOrder)
{
    // The last member is ucWithSelf, on for the first walk. The user value 0 matches no player
    // here, so fn_eVisit does not stop the walk.
    tdstNetForEachRequest r{fn_eVisit, 255, 0, 1};
    g_a_ucVisited.clear();
    // Walking alone answers 15 even though the callback ran for player 10, so a caller cannot take
    // 15 to mean that nothing was visited.
    EXPECT_EQ(NetLib_eForEachPlayer(&r), 15);  // alone, after visiting itself
    EXPECT_EQ(g_a_ucVisited, std::vector<uint8_t>{10});
    AddRemote(20, 5);
    AddRemote(21, 6);
    AddRemote(22, 7);
    g_a_ucVisited.clear();
    r.ucWithSelf = 0;
    r.lUserValue = 21;  // stops after 21 answers 1
    // The callback's 1 ends the walk and becomes its answer. Player 22 comes after 21 in the table
    // and is therefore missing from the log.
    EXPECT_EQ(NetLib_eForEachPlayer(&r), 1);
    EXPECT_EQ(g_a_ucVisited, (std::vector<uint8_t>{20, 21}));
}

TEST_F(SessionTest, IdleFunctionRegisteredTwiceRunsOnce)
{
    // Static, since a lambda that captures cannot convert to a plain function pointer. It is set
    // to 0 separately so that a repeated run of the test in one process starts afresh.
    static int s_iRuns;
    s_iRuns = 0;
    tdfnNetIdle pfn = [] () -> uint8_t { return ++s_iRuns >= 2 ? 1 : 0; };
    EXPECT_EQ(NetLib_eAddIdle(pfn), 0);
    // The repeated registration also answers 0, so only the run count shows that the function was
    // not added twice.
    EXPECT_EQ(NetLib_eAddIdle(pfn), 0);
    NetLib_vUpdate();
    EXPECT_EQ(s_iRuns, 1);
    NetLib_vUpdate();  // answers 1: leaves the list
    NetLib_vUpdate();
    EXPECT_EQ(s_iRuns, 2);
}

TEST_F(SessionTest, PlayerIdsListAndTableSize)
{
    AddRemote(20, 5);
    AddRemote(21, 6);
    struct Case { uint16_t uwIn; uint16_t uwOut; uint8_t e; };
    // n goes in as the room in the array and comes out as the number of ids written. Three players
    // are present: room 2 gives 2, room 5 gives 3. The answer is 20 in each case, so it does not
    // tell whether the list was cut.
    for (const Case& c : {Case{2, 2, 20}, Case{3, 3, 20}, Case{5, 3, 20}}) {
        uint8_t a[8] = {};
        uint16_t n = c.uwIn;
        EXPECT_EQ(NetLib_eGetPlayerIds(a, &n), c.e);
        EXPECT_EQ(n, c.uwOut);
        EXPECT_EQ(a[0], 10);
    }
    size_t ulSent = g_stWire.a_stSent.size();
    EXPECT_EQ(NetLib_eSetMaxPlayers(8), 0);  // same size: nothing sent
    // Three players are present, so a table of 2 would have to drop one. The change is refused
    // with 1, and both the size and the wire stay as they were.
    EXPECT_EQ(NetLib_eSetMaxPlayers(2), 1);
    EXPECT_EQ(NetLib_uwGetMaxPlayers(), 8);
    // Messages may still wait in the send queue, so it is flushed before the count is compared;
    // otherwise a queued announcement would go unnoticed.
    NetLib_vFlushSendQueue();
    EXPECT_EQ(g_stWire.a_stSent.size(), ulSent);
    EXPECT_EQ(NetLib_eSetMaxPlayers(4), 0);
    NetLib_vFlushSendQueue();
    auto a = fn_a_stSentOfType(NETL1_TYPE_TABLE_SIZE);
    ASSERT_EQ(a.size(), 2u);  // one copy for each of the two others
    // The size travels as 16 bits, low byte first: 4 becomes {4, 0}.
    EXPECT_EQ(fn_a_ucPayloadOf(a[0]), (std::vector<uint8_t>{4, 0}));
    EXPECT_EQ(NetLib_uwGetLocalIndex(), 0);
    EXPECT_NE(NetLib_pGetPlayer(21), nullptr);
}

TEST_F(SessionTest, DataBroadcastsCarryGoldenPayloads)
{
    AddRemote(20, 5);
    EXPECT_EQ(NetLib_eSetSessionData(2, "ab", 1), 0);
    EXPECT_EQ(NetLib_eSetMyPlayerData(3, "xyz", 1), 0);
    // Player 99 is not in the table. The call answers 35 and sends nothing, which is why just one
    // player data message is expected below.
    EXPECT_EQ(NetLib_eSetPlayerData(99, 1, "q", 1), 35);
    // Size 0 with a null pointer clears the session data. The others must learn of it too, so it
    // goes out as a payload of one byte, the size 0.
    EXPECT_EQ(NetLib_eSetSessionData(0, nullptr, 1), 0);
    NetLib_vFlushSendQueue();
    auto s = fn_a_stSentOfType(NETL1_TYPE_SESSION_DATA);
    auto p = fn_a_stSentOfType(NETL1_TYPE_PLAYER_DATA);
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(fn_a_ucPayloadOf(s[0]), (std::vector<uint8_t>{2, 'a', 'b'}));
    EXPECT_EQ(fn_a_ucPayloadOf(s[1]), (std::vector<uint8_t>{0}));
    // Player data names its owner first, then the size, then the bytes. Session data has no owner
    // byte.
    EXPECT_EQ(fn_a_ucPayloadOf(p[0]), (std::vector<uint8_t>{10, 3, 'x', 'y', 'z'}));
    // Reliable in mode 0: tagged with the type, priority 0, to everybody.
    const uint8_t* m = p[0].a_ucBytes.data();
    EXPECT_EQ(NetMsg_ucTag(m), 17);
    EXPECT_EQ(NetMsg_ucDest(m), 254);
    EXPECT_EQ(NetMsg_ucPriority(m), 0);
    // Two session data messages and one player data message, none of them acknowledged by the peer
    // in this test.
    EXPECT_EQ(NetLib_ulCountPending(), 3u);
}

TEST_F(SessionTest, ReceivedDataIsTakenOnlyForOurSession)
{
    AddRemote(20, 5);
    // Session 99 is not ours, so the data must neither be stored nor acknowledged. Three messages
    // are delivered in this test, but only two acknowledgements are expected.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_SESSION_DATA, 99, 20, 10, {1, 'z'}, 18));
    EXPECT_EQ(NetLib_ucGetSessionDataSize(), 0);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_SESSION_DATA, 10, 20, 10, {2, 'o', 'k'}, 18));
    // n holds the room in the buffer before the call and the size of the data after it, so it is
    // set again before each read.
    uint8_t a[4], n = 4;
    EXPECT_EQ(NetLib_eGetSessionData(&n, a), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), n), "ok");
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_PLAYER_DATA, 10, 20, 10, {20, 1, 'p'}, 17));
    n = 1;
    EXPECT_EQ(NetLib_eGetPlayerData(&n, a, 20), 0);
    EXPECT_EQ(a[0], 'p');
    NetLib_vFlushSendQueue();
    auto acks = fn_a_stSentOfType(NETL1_TYPE_ACK);
    ASSERT_EQ(acks.size(), 2u);
    // The payload is the tag of the message being acknowledged: 18 for the session data, which
    // arrived first. The acknowledgement itself carries tag 255.
    EXPECT_EQ(fn_a_ucPayloadOf(acks[0]), std::vector<uint8_t>{18});
    EXPECT_EQ(NetMsg_ucDest(acks[0].a_ucBytes.data()), 20);
    EXPECT_EQ(NetMsg_ucTag(acks[0].a_ucBytes.data()), 255);
    // A buffer smaller than the data gets what fits and 17.
    n = 1;
    EXPECT_EQ(NetLib_eGetSessionData(&n, a), 17);
}

TEST_F(SessionTest, RemovalIsObeyedOnlyFromAPresentPlayerAndNeverForUs)
{
    NetLib_vSetPlayerRemovedCallback(fn_vRemoved);
    g_a_stRemoved.clear();
    AddRemote(20, 5);
    AddRemote(21, 6);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_REMOVE_PLAYER, 10, 20, 10, {10}));  // us
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_REMOVE_PLAYER, 10, 77, 10, {21}));  // a stranger
    // Sizes 0 and 0x012C, which is 300, are both refused although the sender is present. A size of
    // 5 from the same sender is taken further down.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_TABLE_SIZE, 10, 20, 10, {0, 0}, 26));
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_TABLE_SIZE, 10, 20, 10, {0x2C, 0x01}, 26));
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 3);
    EXPECT_EQ(NetLib_uwGetMaxPlayers(), 8);
    EXPECT_TRUE(g_a_stRemoved.empty());
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_REMOVE_PLAYER, 10, 20, 10, {21}));
    EXPECT_EQ(NetLib_pGetPlayer(21), nullptr);
    // Exactly one entry: the two ignored requests left no trace, and the obeyed one reports player
    // 21 with reason 1.
    EXPECT_EQ(g_a_stRemoved, (std::vector<std::pair<uint8_t, uint8_t>>{{21, 1}}));
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_TABLE_SIZE, 10, 20, 10, {5, 0}, 26));
    EXPECT_EQ(NetLib_uwGetMaxPlayers(), 5);
    // Our own removal of a player tells everybody once.
    EXPECT_EQ(NetLib_eRemovePlayer(10), 12);
    EXPECT_EQ(NetLib_eRemovePlayer(33), 35);
    EXPECT_EQ(NetLib_eRemovePlayer(20), 0);
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 1);
}

TEST_F(SessionTest, LeaveFromAnotherSessionIsIgnored)
{
    AddRemote(20, 5);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_LEAVE, 11, 20, 10, {}));
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 2);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_LEAVE, 10, 20, 10, {}));
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 1);
    // The route goes together with the player, so nothing can still be sent to an id that has
    // left.
    EXPECT_EQ(NetLib_iFindRoute(20), -1);
}

TEST(NetDescription, ValueIsCutToTheBufferAndNothingIsWrittenWithoutRoom)
{
    // ulSize counts the terminating zero: with 4 bytes of room \"Racer\" becomes \"Rac\". A
    // missing key, a missing closing quote and a null text all give an empty string.
    struct Case { const char* szText; const char* szKey; uint32_t ulSize; const char* szWanted; };
    const Case k_a[] = {
        {"name='Racer' car='7'", "name", 16, "Racer"},
        {"name='Racer'", "name", 4, "Rac"},
        {"name='Racer", "name", 16, ""},
        {"car='7'", "name", 16, ""},
        {nullptr, "name", 16, ""},
    };
    for (const Case& c : k_a) {
        char a[16];
        std::memset(a, '#', sizeof a);
        NetLib_pGetDescriptionValue(c.szText, c.szKey, a, c.ulSize);
        EXPECT_STREQ(a, c.szWanted);
    }
    char a[2] = {'#', '#'};
    // With size 0 not even the terminating zero may be written. The pointer is one byte into the
    // array, so a write just before the buffer would show as well.
    NetLib_pGetDescriptionValue("name='x'", "name", a + 1, 0);
    EXPECT_EQ(a[0], '#');
    EXPECT_EQ(a[1], '#');
}

TEST_F(SessionTest, EnumerationAnswerHasGoldenLayoutAndParsesBack)
{
    AddRemote(20, 5, {0x55});
    NetLib_eSetSessionData(2, "ab", 0);
    NetLib_eSetMyPlayerData(3, "xyz", 0);
    tdstNetPlayer* me = NetLib_pGetMyPlayer();
    uint8_t ucExchange = 0xE1;
    NetLib_eReplaceBytes(&me->p_ucExchange, &me->ucExchangeSize, &ucExchange, 1);
    // The one payload byte, 2, is the most player data the asker wants for each player. It cuts
    // our 3 bytes to 2 in the answer, which returns on channel 9, where the request came in.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_ENUM_REQUEST, 40, 40, 255, {2}, 255, 0), 9);
    auto a = fn_a_stSentOfType(NETL1_TYPE_SESSION_DESC);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].uwChannel, 9);
    EXPECT_EQ(NetMsg_ucDest(a[0].a_ucBytes.data()), 40);
    // Player sections follow the table order: first size, carried bytes and byte order for each
    // player, then size and bytes of exchange data for each. A reader must apply the echoed limit
    // to know how many data bytes follow a size: size 3 with limit 2 means two bytes.
    const std::vector<uint8_t> k_aGolden = {
        10, 8, 0, 2, 0,    // session id, max players, player count
        10, 20,            // players in table order
        2, 'a', 'b',       // session data
        2,                 // player data limit echoed
        3, 'x', 'y', 0,    // full size, the first 2 bytes, byte order
        1, 0x55, 0,
        1, 0xE1,           // exchange data
        0,
    };
    EXPECT_EQ(fn_a_ucPayloadOf(a[0]), k_aGolden);
    tdstNetSession s;
    ASSERT_EQ(NetLib_eParseSessionDescription(a[0].a_ucBytes.data(), &s), 0);
    EXPECT_EQ(s.ucId, 10);
    EXPECT_EQ(s.uwPlayerCount, 2);
    // The parser keeps the number of bytes carried, 2, and not the full size of 3 that the message
    // states.
    EXPECT_EQ(s.p_stPlayers[0].ucDataSize, 2);
    EXPECT_EQ(s.p_stPlayers[0].ucExchangeSize, 1);
    // Entries past the player count can be read and hold id 255, the mark of an empty slot.
    EXPECT_EQ(s.p_stPlayers[2].ucId, 255);
    NetLib_vClearSession(&s);
}

TEST_F(SessionTest, FullSessionDoesNotAnswerEnumeration)
{
    // Player 20 takes the last of the two places. A full session stays silent rather than describe
    // itself to someone who could not join.
    NetLib_eSetMaxPlayers(2);
    AddRemote(20, 5);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_ENUM_REQUEST, 40, 40, 255, {2}, 255, 0), 9);
    EXPECT_TRUE(fn_a_stSentOfType(NETL1_TYPE_SESSION_DESC).empty());
}

TEST_F(SessionTest, MemberAnswersAJoinRequestWithItsMemberList)
{
    AddRemote(20, 5);
    // Joiner 40: 2 data bytes, order 0, addressable 1, 1 exchange byte.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 40, 40, 10, {2, 'j', 'k', 0, 1, 1, 0x77}), 9);
    auto a = fn_a_stSentOfType(NETL1_TYPE_MEMBER_LIST);
    ASSERT_EQ(a.size(), 1u);
    // Number of members as 16 bits, low byte first, then their ids in table order. The joiner is
    // not in the list, as it has no seat yet.
    EXPECT_EQ(fn_a_ucPayloadOf(a[0]), (std::vector<uint8_t>{2, 0, 10, 20, 1}));
    EXPECT_EQ(a[0].uwChannel, 9);
    EXPECT_TRUE(NetLib_bIsPendingJoiner(40));
    // A second joiner is told we are busy, on the channel it came from.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 41, 41, 10, {0, 0, 0}), 11);
    auto b = fn_a_stSentOfType(NETL1_TYPE_JOIN_BUSY);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].uwChannel, 11);
    // Not yet confirmed: an accept without a time-out tests once and answers 16.
    tdstNetAcceptRequest stEarly{0, 255, nullptr, 0};
    EXPECT_EQ(NetLib_eAcceptPlayer(&stEarly), 16);
    EXPECT_TRUE(fn_a_stSentOfType(NETL1_TYPE_JOIN_ACCEPTED).empty());
    // The confirmation with automatic acceptance seats the joiner at once.
    NetLib_vSetAutoAcceptPlayers(1);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_CONFIRM, 40, 40, 10, {0}));
    EXPECT_FALSE(NetLib_bIsPendingJoiner(40));
    ASSERT_NE(NetLib_pGetPlayer(40), nullptr);
    // The exchange byte came with the join request, not with the confirmation, so it has to be
    // kept while the joiner is pending.
    EXPECT_EQ(NetLib_pGetPlayer(40)->ucExchangeSize, 1);
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 3);
    EXPECT_TRUE(NetLib_bIsInGroup(10, 40));
    EXPECT_EQ(fn_a_stSentOfType(NETL1_TYPE_JOIN_ACCEPTED).size(), 1u);
}

TEST_F(SessionTest, JoinRequestCallbackRefusalCarriesItsReason)
{
    // Any answer but 0 here turns the joiner away. The reason goes out as 32 bits, low byte first,
    // so 0x01020304 becomes {4, 3, 2, 1}.
    NetLib_vSetJoinRequestCallback([](const tdstNetPlayer*, int32_t* p_lReason) -> uint8_t {
        *p_lReason = 0x01020304;
        return 7;
    });
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 40, 40, 10, {0, 0, 0}), 9);
    auto a = fn_a_stSentOfType(NETL1_TYPE_JOIN_REFUSED);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(fn_a_ucPayloadOf(a[0]), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_FALSE(NetLib_bIsPendingJoiner(40));
}

TEST_F(SessionTest, JoinerSendsGoldenRequestsAndGivesUpCleanly)
{
    ASSERT_EQ(NetLib_eStartSessionEnumeration(4, 1000, 255), 0);
    NetLib_vFlushSendQueue();
    auto r = fn_a_stSentOfType(NETL1_TYPE_ENUM_REQUEST);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].uwChannel, 0);
    // The payload is the data limit passed as the last argument when the enumeration was started.
    EXPECT_EQ(fn_a_ucPayloadOf(r[0]), std::vector<uint8_t>{255});
    // Session 77 of player 40 (whose id we hold too: we take another).
    NetLib_vSetLocalId(40);
    // This description ends right after player 40's data size and byte order, with no exchange
    // section, and must still be listed.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_SESSION_DESC, 77, 40, 40, {77, 4, 0, 1, 0, 40, 1, 'S', 255, 0, 0}), 4);
    uint16_t n;
    tdstNetSession* t;
    ASSERT_EQ(NetLib_eGetEnumeratedSessions(&n, &t), 11);
    ASSERT_EQ(n, 1);
    NetLib_eSetMyPlayerData(2, "xy", 0);
    // The join below polls until its time-out. With this clock the 300 ticks pass by reading it,
    // and the test does not wait in real time.
    NetLib_vSetClockCallback(fn_ulTickingClock, 1000);
    tdstNetJoinRequest j{300, 77, 0};
    EXPECT_EQ(NetLib_eJoinSession(&j), 28);  // nobody answers
    EXPECT_NE(NetLib_ucGetMyPlayerId(), 40);
    auto q = fn_a_stSentOfType(NETL1_TYPE_JOIN_REQUEST);
    ASSERT_GE(q.size(), 1u);
    // Requests go out on channel 4, where the description came in, not on the channel the
    // enumeration used.
    EXPECT_EQ(q[0].uwChannel, 4);
    EXPECT_EQ(fn_a_ucPayloadOf(q[0]), (std::vector<uint8_t>{2, 'x', 'y', 0, 1, 0}));
    // The member may hold us as its pending joiner, which keeps others out, so giving up sends one
    // cancel. The route to 40, the joined session and any extra player must be gone afterwards.
    EXPECT_EQ(fn_a_stSentOfType(NETL1_TYPE_JOIN_CANCEL).size(), 1u);
    EXPECT_EQ(NetLib_iFindRoute(40), -1);
    EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 1);
    EXPECT_EQ(NetLib_pGetJoinedSession(), nullptr);
    EXPECT_EQ(NetLib_eJoinSession(&j), 38);
}

TEST_F(SessionTest, ShortPayloadsAreDroppedWithoutEffect)
{
    AddRemote(20, 5);
    NetLib_eSetSessionData(1, "s", 0);
    struct Case { uint8_t ucType; std::vector<uint8_t> a_ucPayload; };
    // Some payloads are empty, others promise more than they hold: the second description counts 9
    // players and lists one id, the join request states 5 data bytes and brings one, and the
    // member list counts 3 and names one.
    const Case k_a[] = {
        {NETL1_TYPE_ENUM_REQUEST, {}},
        {NETL1_TYPE_SESSION_DESC, {10, 8, 0}},
        {NETL1_TYPE_SESSION_DESC, {10, 8, 0, 9, 0, 1}},
        {NETL1_TYPE_JOIN_REQUEST, {5, 1}},
        {NETL1_TYPE_JOIN_CONFIRM, {}},
        {NETL1_TYPE_JOIN_ACCEPTED, {}},
        {NETL1_TYPE_MEMBER_LIST, {3, 0, 1}},
        {NETL1_TYPE_JOIN_REFUSED, {1, 2}},
        {NETL1_TYPE_PLAYER_DATA, {20, 9, 1}},
        {NETL1_TYPE_SESSION_DATA, {9, 1}},
        {NETL1_TYPE_TIME_PROBE, std::vector<uint8_t>(13, 0)},
        {NETL1_TYPE_TIME_ANSWER, std::vector<uint8_t>(13, 0)},
        {NETL1_TYPE_REMOVE_PLAYER, {}},
        {NETL1_TYPE_ACK, {}},
        {NETL1_TYPE_TABLE_SIZE, {1}},
        {NETL1_TYPE_UNKNOWN_DEST, {1, 2}},
        {NETL1_TYPE_SYS_ANNOUNCE, {}},
        {NETL1_TYPE_SYS_CHANNEL, {}},
        {NETL1_TYPE_SYS_UNGROUP, {}},
        {NETL1_TYPE_BARRIER, {1, 0, 0, 0, 100, 0, 0, 0, 1}},
        {2, {1}}, {22, {1}}, {23, {}}, {24, {}}, {31, {}},
    };
    // Taken once before the loop. A handler that allocates and then drops the message without
    // freeing would raise the count, and the type printed on failure says which one did.
    size_t ulBlocks = NetLib_ulMemoryBlocks();
    for (const Case& c : k_a) {
        fn_eDeliver(fn_a_ucPeerMessage(c.ucType, 10, 20, 10, c.a_ucPayload, 255), 5);
        EXPECT_EQ(NetLib_ulMemoryBlocks(), ulBlocks) << int(c.ucType);
        EXPECT_EQ(NetLib_uwGetNumberOfPlayers(), 2) << int(c.ucType);
        EXPECT_EQ(NetLib_uwGetMaxPlayers(), 8) << int(c.ucType);
    }
    NetLib_vFlushSendQueue();
    EXPECT_TRUE(g_stWire.a_stSent.empty());
    // Still the one byte set at the start: the session data message that claimed 9 bytes did not
    // replace it.
    EXPECT_EQ(NetLib_ucGetSessionDataSize(), 1);
    EXPECT_FALSE(NetLib_bIsPendingJoiner(20));
}

namespace {
// A description of session 77 as member ucSender sends it: players with no
// data, one exchange byte each.
std::vector<uint8_t> fn_a_ucSession77(uint8_t ucSender, std::vector<uint8_t> a_ucIds, uint8_t ucLimit = 255)
{
    // Session id, room for 4 players and the player count, the last two as 16 bits with the low
    // byte first. The ids follow, then one byte of session data and the limit.
    std::vector<uint8_t> p = {77, 4, 0, uint8_t(a_ucIds.size()), 0};
    for (uint8_t id : a_ucIds) p.push_back(id);
    p.insert(p.end(), {1, 'S', ucLimit});
    // Size 1, one data byte, byte order 0. With a limit other than 0 the data byte is the player's
    // own id.
    for (uint8_t id : a_ucIds) p.insert(p.end(), {1, uint8_t(ucLimit ? id : 0), 0});
    for (size_t i = 0; i < a_ucIds.size(); ++i) p.insert(p.end(), {1, 0xEE});
    // With limit 0 the size byte stays but the data byte may not be there. For two ids the entries
    // start at index 10: index 11 is erased first, and then the second data byte, moved down by
    // one, stands at 13. That is 9 + 2 + 2 * i, the 2 * i already allowing for the erased bytes.
    if (ucLimit == 0)  // nothing of the data carried
        for (size_t i = 0; i < a_ucIds.size(); ++i) p.erase(p.begin() + 9 + long(a_ucIds.size()) + long(2 * i));
    return fn_a_ucPeerMessage(NETL1_TYPE_SESSION_DESC, 77, ucSender, 10, p);
}
}  // namespace

TEST_F(SessionTest, AnswersOfOneSessionMergeIntoOneEntryWithRoutesPerMember)
{
    ASSERT_EQ(NetLib_eStartSessionEnumeration(4, 1000, 255), 0);
    fn_eDeliver(fn_a_ucSession77(40, {40, 41}), 4);
    // Member 41 answers on channel 5, so the best way to 41 is its own channel, while 40 stays on
    // 4. The list keeps a single entry because the session id is the same.
    fn_eDeliver(fn_a_ucSession77(41, {40, 41}), 5);  // same players: only 41's route changes
    uint16_t n;
    tdstNetSession* t;
    NetLib_eGetEnumeratedSessions(&n, &t);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(t[0].uwPlayerCount, 2);
    EXPECT_EQ(t[0].p_stPlayers[1].ucExchangeSize, 1);
    // Looks in the route set stored for session 77, not in the routes now in use, and gives -1
    // when the set or the player is missing.
    auto fn_wChannelOf = [](uint8_t ucPlayer) -> int {
        const tdstNetRouteSet* s = NetLib_pFindRouteSet(77);
        for (uint16_t i = 0; s && i < s->uwEntryCount; ++i)
            if (s->p_stEntries[i].ucPlayer == ucPlayer) return s->p_stEntries[i].wChannel;
        return -1;
    };
    EXPECT_EQ(fn_wChannelOf(40), 4);
    EXPECT_EQ(fn_wChannelOf(41), 5);
    // A newer answer lists a third player: the entry is replaced, the route set grows.
    fn_eDeliver(fn_a_ucSession77(40, {40, 41, 42}), 4);
    // The list is asked for again after each delivery, since the answer just taken in replaced the
    // entry.
    NetLib_eGetEnumeratedSessions(&n, &t);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(t[0].uwPlayerCount, 3);
    NetLib_vStopSessionEnumeration();
    // Late answers after the stop only touch routes of known senders.
    fn_eDeliver(fn_a_ucSession77(43, {43}), 6);
    NetLib_eGetEnumeratedSessions(&n, &t);
    EXPECT_EQ(n, 1);
    // The replacing answer's channel now reaches all three.
    ASSERT_EQ(NetLib_eSelectRouteSet(77), 0);
    for (uint8_t id : {40, 41, 42}) EXPECT_EQ(NetLib_pGetRoute(NetLib_iFindRoute(id))->wChannel, 4) << int(id);
}

TEST_F(SessionTest, DataLimitZeroStillCarriesByteOrderAndExchangeData)
{
    ASSERT_EQ(NetLib_eStartSessionEnumeration(4, 1000, 0), 0);
    fn_eDeliver(fn_a_ucSession77(40, {40, 41}, 0), 4);
    uint16_t n;
    tdstNetSession* t;
    NetLib_eGetEnumeratedSessions(&n, &t);
    ASSERT_EQ(n, 1);
    // Each player states a data size of 1, but the limit of 0 means that no byte was carried, so
    // the stored size is 0.
    EXPECT_EQ(t[0].p_stPlayers[0].ucDataSize, 0);
    EXPECT_EQ(t[0].p_stPlayers[0].ucExchangeSize, 1);
    // Reaching the right exchange byte for the second player shows that the parser did not step
    // over data bytes that were never sent.
    EXPECT_EQ(t[0].p_stPlayers[1].p_ucExchange[0], 0xEE);
    NetLib_vFreeSessionEnumeration();
    EXPECT_EQ(NetLib_eGetEnumeratedSessions(&n, &t), 33);
}

TEST_F(SessionTest, SilentPendingJoinerMakesWayAfterItsTimeOut)
{
    NetLib_vSetJoinTimeOut(1000);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 40, 40, 10, {0, 0, 0}), 9);
    // 30 while the joiner still has time to confirm, 29 once its time has run out, and 16 when
    // nobody is pending.
    EXPECT_EQ(NetLib_eCheckPendingJoiner(0), 30);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 41, 41, 10, {0, 0, 0}), 11);
    EXPECT_TRUE(NetLib_bIsPendingJoiner(40));  // 41 was told we are busy
    // One past the time-out of 1000. The expired joiner then gives up its place and its route, so
    // 41, refused a moment ago, can take over.
    g_ulTestClock += 1001;
    EXPECT_EQ(NetLib_eCheckPendingJoiner(0), 29);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 41, 41, 10, {0, 0, 0}), 11);
    EXPECT_TRUE(NetLib_bIsPendingJoiner(41));
    EXPECT_EQ(NetLib_iFindRoute(40), -1);
    // Giving up: the joiner's cancel drops it.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_CANCEL, 41, 41, 10, {}), 11);
    EXPECT_EQ(NetLib_eCheckPendingJoiner(0), 16);
}

TEST_F(SessionTest, PresentPlayerAskingAgainIsAcceptedWithoutTheCallback)
{
    static int s_iAsked;
    s_iAsked = 0;
    // Would refuse with 32 if it were asked. The count of 0 at the end shows that the request of a
    // seated player does not get this far.
    NetLib_vSetJoinRequestCallback([](const tdstNetPlayer*, int32_t*) -> uint8_t { return ++s_iAsked, 32; });
    AddRemote(20, 5);
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 10, 20, 10, {0, 0, 0}), 5);
    auto a = fn_a_stSentOfType(NETL1_TYPE_JOIN_ACCEPTED);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(NetMsg_ucPriority(a[0].a_ucBytes.data()), 15);
    EXPECT_EQ(s_iAsked, 0);
    // A request meant for another member gets a not-addressee answer.
    fn_eDeliver(fn_a_ucPeerMessage(NETL1_TYPE_JOIN_REQUEST, 40, 40, 20, {0, 0, 0}), 9);
    EXPECT_EQ(fn_a_stSentOfType(NETL1_TYPE_NOT_ADDRESSEE).size(), 1u);
}

TEST_F(SessionTest, RandomMessagesNeverBreakTheSession)
{
    AddRemote(20, 5);
    AddRemote(21, 6);
    NetLib_vSetAutoAcceptPlayers(1);
    // A fixed seed gives the same run each time within one build. The shift takes the upper half
    // of the state, because the low bits of such a generator repeat after very short periods.
    uint32_t ulSeed = 12345;
    auto fn_ulNext = [&] { return (ulSeed = ulSeed * 1103515245u + 12345u) >> 16; };
    // Present players, a stranger, our own id and the special values 254 and 255, so that messages
    // also claim to come from ourselves or from no ordinary player.
    const uint8_t k_aSources[] = {20, 21, 40, 255, 10, 254};
    const uint8_t k_aDests[] = {10, 20, 254, 255, 77};
    // Two of the channels answers arrive on have closed.
    g_stWire.mChannelStatus[3] = NETLIB_CHANNEL_CLOSED;
    g_stWire.mChannelStatus[4] = NETLIB_CONNECTION_LOST;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> p(fn_ulNext() % 40);
        // Three bytes in four stay below 8. Sizes and counts that small often fit a payload of
        // under 40 bytes, so handlers get past their length checks; the remaining bytes take any
        // value.
        for (auto& b : p) b = uint8_t(fn_ulNext() % 4 ? fn_ulNext() % 8 : fn_ulNext());
        uint8_t ucType = uint8_t(fn_ulNext() % 32);
        fn_eDeliver(fn_a_ucPeerMessage(ucType, uint8_t(fn_ulNext() % 2 ? 10 : 11), k_aSources[fn_ulNext() % 6],
                                       k_aDests[fn_ulNext() % 5], p, uint8_t(fn_ulNext() % 3 ? 255 : 9)),
                    uint16_t(fn_ulNext() % 8));
        uint8_t a[64];
        // Takes one user message per turn, so the user queue is emptied as well as filled. 64
        // bytes hold the longest payload of 39.
        tdstNetReceiveRequest r{254, sizeof a, 0, a, 0, 1};
        NetLib_eReceiveMessage(&r);
        // Time moves on between messages, 21000 in all over the 3000 turns, so resends and
        // time-outs mix with the arrivals.
        g_ulTestClock += 7;
    }
    // Still a working session: our own id, and what it holds is released on shut-down.
    EXPECT_EQ(NetLib_ucGetMyPlayerId(), 10);
    EXPECT_GE(NetLib_uwGetNumberOfPlayers(), 1);
    EXPECT_LE(NetLib_uwGetNumberOfPlayers(), NetLib_uwGetMaxPlayers());
    // And the host can still send: a message to everybody reaches every
    // player present on a live channel.
    if (!NetLib_pGetPlayer(20)) AddRemote(20, 5);
    g_stWire.a_stSent.clear();
    const char k_szText[] = "still-here";
    tdstNetSendRequest r{};
    r.ucDestination = 254;
    r.p_vData = k_szText;
    // Counts the terminating zero too, so 11 bytes travel. The same size is used below to
    // recognise the message.
    r.uwSize = sizeof k_szText;
    r.ucReliability = 255;
    ASSERT_EQ(NetLib_eSendMessage(&r), 0);
    NetLib_vUpdate();
    std::vector<uint16_t> a_uwWanted, a_uwGot;
    // Works out the expected channels from the table: players other than ourselves that have a
    // route on a channel with no recorded failure and are in group 10.
    for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
        const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
        if (p->ucId == 255 || i == NetLib_uwGetLocalIndex()) continue;
        const tdstNetRoute* t = NetLib_pGetRoute(NetLib_iFindRoute(p->ucId));
        if (t && !g_stWire.mChannelStatus.count(uint16_t(t->wChannel)) && NetLib_bIsInGroup(10, p->ucId))
            a_uwWanted.push_back(uint16_t(t->wChannel));
    }
    // Size and text are compared as well as the type, so other user messages on the wire are not
    // taken for this one.
    for (const tdstWireSend& w : fn_a_stSentOfType(NETL1_TYPE_USER))
        if (w.a_ucBytes.size() == NETL1_HEADER_SIZE + sizeof k_szText &&
            std::memcmp(w.a_ucBytes.data() + NETL1_HEADER_SIZE, k_szText, sizeof k_szText) == 0)
            a_uwGot.push_back(w.uwChannel);
    std::sort(a_uwWanted.begin(), a_uwWanted.end());
    // Players that share a channel need only one copy, so wanted channels are made unique. The
    // channels actually used are only sorted, and a second copy on one channel therefore fails the
    // comparison.
    a_uwWanted.erase(std::unique(a_uwWanted.begin(), a_uwWanted.end()), a_uwWanted.end());
    std::sort(a_uwGot.begin(), a_uwGot.end());
    EXPECT_FALSE(a_uwWanted.empty());
    EXPECT_EQ(a_uwGot, a_uwWanted);
    // Shut down here rather than only in the fixture, so that the block count can be checked:
    // whatever the random messages made the library allocate must be released.
    NetLib_vDesInitializeGlobalData();
    EXPECT_EQ(NetLib_ulMemoryBlocks(), 0u);
}
