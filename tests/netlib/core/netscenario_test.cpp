// Several machines as processes over the test transport: enumeration,
// joining (refused, busy, stale member list), data sharing, broadcasts
// (relayed where two machines cannot see each other), reliable delivery
// over a lossy link, latency and clock-offset probes with skewed clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machines_runner.h"

namespace {
// Returns the number right behind the first occurrence of the key, or -1 if the key is missing.
// With the key " dups=" a line containing " dups=2" gives 2. Text without digits after the key
// reads as 0.
long fn_lNumberAfter(const std::string& szLine, const std::string& szKey)
{
    size_t i = szLine.find(szKey);
    return i == std::string::npos ? -1 : std::atol(szLine.c_str() + i + szKey.size());
}

// In the lossy phase every machine lost datagrams (so resends were needed),
// yet each receiver got every numbered reliable message. The library does not
// suppress duplicates: a lost acknowledgement makes the sender resend, so a
// receiver may see one more copy for each datagram lost on the way back (by
// itself or the machine relaying for it), plus a few whose acknowledgement
// was merely late on a loaded machine; more would mean resends gone wrong.
struct tdstReceiver {
    // Counts from 0 as the results do, while the messages and the scripts number the machines from
    // 1.
    size_t ulMachine;
    std::vector<size_t> a_ulWayBack;  // machines whose losses can eat its acknowledgements
};
void fn_vExpectLossRecovered(const std::vector<tdstRunResult>& r, const std::vector<tdstReceiver>& a_stReceivers,
                             const std::string& szPrefix, int n)
{
    constexpr long k_lLateAcks = 3;
    auto fn_lLost = [&](size_t i) { return fn_lNumberAfter(fn_szLineStarting(r[i], "lost "), "lost "); };
    // Without a single lost datagram the run would prove nothing about resending. A missing line
    // reads as -1 and fails here too.
    for (size_t i = 0; i < r.size(); ++i) EXPECT_GT(fn_lLost(i), 0) << "machine " << i + 1;
    for (const tdstReceiver& k : a_stReceivers) {
        std::string l = fn_szLineStarting(r[k.ulMachine], "recvall " + szPrefix + " ");
        // The spaces around the text are part of the match: without the last one, 30/30 would also
        // be found in 30/300.
        EXPECT_NE(l.find(" got=" + std::to_string(n) + "/" + std::to_string(n) + " "), std::string::npos)
            << "machine " << k.ulMachine + 1 << ": " << l;
        long lDups = fn_lNumberAfter(l, " dups="), lLostBack = 0;
        for (size_t i : k.a_ulWayBack) lLostBack += fn_lLost(i);
        EXPECT_GE(lDups, 0) << l;
        // If a receiver lost 4 datagrams and its relay 5, up to 4 + 5 + 3 = 12 duplicates are
        // accepted.
        EXPECT_LE(lDups, lLostBack + k_lLateAcks) << "machine " << k.ulMachine + 1 << ": " << l;
    }
}
}  // namespace


TEST(NetScenario, ThreeMachinesFindJoinShareAndDeliverReliably)
{
    // The machines share this directory. A touch in one script and a waitfile in another fix the
    // order of events between processes, so a file renamed in one script has to be renamed in all
    // of them.
    TempDir dir("netmesh");
    // The host turns automatic acceptance off so that B's request stays open until C has tried to
    // join and been turned away. Later it waits for 62 acknowledgements in all: 2 for the first
    // reliable message and 2 x 30 for the numbered ones.
    tdstMachine a{{"--id", "100"},
                  fn_a_szWithLinger({"version v1 7", "autoaccept 0", "sessiondata track=5", "playerdata v1:A",
                                     "touch hosted", "waitjoinstate 2 30000", "touch b-pending",
                                     "waitfile c-busy 30000", "accept 30000", "autoaccept 1",
                                     "waitplayers 3 30000", "sessiondata track=7",
                                     "waitplayerdata 20000 v1:B:red", "show", "routes", "send all once hello-from-A",
                                     "recv 2 20000", "touch a-msgs", "waitfile b-msgs 30000", "waitfile c-msgs 30000",
                                     "loss 30", "delay 0 20", "send all rel reliable-from-A", "waitacks 2 30000",
                                     "sendmany all rel 30 lossy-A", "waitacks 62 30000", "touch a-acked", "lost",
                                     "loss 0", "waitfile c-left 30000", "waitplayers 2 20000"},
                                    1, 3)};
    // B's first attempt with player data v0 is refused. It then changes to v1, lists the sessions
    // again and stays pending until the host accepts it.
    tdstMachine b{{"--id", "100"},  // the host's id: taken anew before joining
                  fn_a_szWithLinger({"waitfile hosted 30000", "playerdata v0:B", "enum 20000", "join 10000",
                                     "playerdata v1:B", "enum 20000", "join 30000", "touch b-joined",
                                     "waitplayers 3 30000", "waitsession 20000 track=7", "playerdata v1:B:red",
                                     "waitplayerdata 20000 v1:B:red", "show", "routes", "send all once hello-from-B",
                                     "recv 2 20000", "touch b-msgs", "waitfile a-msgs 30000", "loss 30", "delay 0 20",
                                     "recv 1 30000", "recvall A lossy-A 30 30000 a-acked", "lost", "loss 0",
                                     "waitfile c-left 30000",
                                     "waitplayers 2 20000"},
                                    2, 3)};
    // C joins three times. The first attempt meets B's open request. The second uses a list
    // fetched before B was in, so its member list is out of date. Only after listing again with
    // two players does the third succeed.
    tdstMachine c{{"--id", "30"},
                  fn_a_szWithLinger({"waitfile b-pending 30000", "playerdata v1:C", "enum 20000", "join 5000",
                                     "enum 20000", "touch c-busy", "waitfile b-joined 30000", "join 5000",
                                     "enum 20000 2", "join 30000", "waitsession 20000 track=7",
                                     "waitplayerdata 20000 v1:B:red", "show", "routes", "send all once hello-from-C",
                                     "recv 2 20000", "touch c-msgs", "waitfile a-msgs 30000", "loss 30", "delay 0 20",
                                     "recv 1 30000", "recvall A lossy-A 30 30000 a-acked", "lost", "loss 0",
                                     "leave", "touch c-left"},
                                    3, 3)};
    auto r = fn_a_stRunMachines(dir, {a, b, c});
    // All three machines have to print these same lines, which is how the test sees that session
    // and player data reached everybody. They go into the middle of each expected sequence, after
    // the join and before the messages.
    const std::vector<std::string> k_aShown = {"session track=7", "player v1:A", "player v1:B:red", "player v1:C"};
    std::vector<std::string> aA = {"joinstate 2", "accept 0 B", "players 3"};
    aA.insert(aA.end(), k_aShown.begin(), k_aShown.end());
    aA.insert(aA.end(), {"recv B hello-from-B", "recv C hello-from-C", "acks 2 pending=0", "sendmany lossy-A refused=0",
                         "acks 62 pending=0", "players 2", "done"});
    fn_vExpectInOrder(r[0], aA, "A");
    std::vector<std::string> aB = {"enum 0 found=1", "session players=1 data=track=5", "join 4 reason=7 players=1",
                                   "join 0 reason=0 players=2", "players 3"};
    aB.insert(aB.end(), k_aShown.begin(), k_aShown.end());
    aB.insert(aB.end(), {"recv A hello-from-A", "recv C hello-from-C", "recv A reliable-from-A", "players 2"});
    fn_vExpectInOrder(r[1], aB, "B");
    std::vector<std::string> aC = {"join 6 reason=0 players=1", "session players=1 data=track=5",
                                   "join 5 reason=0 players=1", "session players=2 data=track=5",
                                   "join 0 reason=0 players=3"};
    aC.insert(aC.end(), k_aShown.begin(), k_aShown.end());
    aC.insert(aC.end(), {"recv A hello-from-A", "recv B hello-from-B", "recv A reliable-from-A", "left players=1"});
    fn_vExpectInOrder(r[2], aC, "C");
    // The reliable message was the second this machine sent: tag 2, ended by acknowledgement.
    EXPECT_NE(fn_szLineStarting(r[0], "end B 2 2"), "");
    EXPECT_NE(fn_szLineStarting(r[0], "end C 2 2"), "");
    // B and C answer the host directly, so only a receiver's own losses can swallow its
    // acknowledgements.
    fn_vExpectLossRecovered(r, {{1, {1}}, {2, {2}}}, "lossy-A", 30);
    fn_vDumpOnFailure(r);
}

TEST(NetScenario, BroadcastsAndReliableMessagesAreRelayedBetweenMachinesThatCannotMeet)
{
    // A and C cannot reach each other; B passes their traffic on.
    TempDir dir("netchain");
    // A and C cut each other off, and both sides need it. The 31 acknowledgements A waits for are
    // 1 for the single message and 30 for the numbered ones, all from C.
    tdstMachine a{{"--id", "50"},
                  fn_a_szWithLinger({"cut 3", "sessiondata chain", "playerdata v1:A", "touch hosted",
                                     "waitplayers 3 40000", "touch a-ready", "waitfile b-ready 30000",
                                     "waitfile c-ready 30000", "send all once hi-from-A", "recv 2 20000",
                                     "loss 20", "send C rel rel-to-C", "waitacks 1 30000", "sendmany C rel 30 relay-A",
                                     "waitacks 31 30000", "touch a-acked", "lost"},
                                    1, 3)};
    // B has to stay until A has all its acknowledgements, because messages and answers both pass
    // through it. Its own loss of datagrams applies to the relayed traffic too.
    tdstMachine b{{"--id", "60"},
                  fn_a_szWithLinger({"waitfile hosted 30000", "playerdata v1:B", "enum 20000", "join 20000",
                                     "touch b-joined", "waitplayers 3 40000", "touch b-ready",
                                     "waitfile a-ready 30000", "waitfile c-ready 30000", "send all once hi-from-B",
                                     "recv 2 20000", "loss 20", "waitfile a-acked 60000", "lost"},
                                    2, 3)};
    // C starts only once B has joined, since it cannot see the host and learns of the session
    // through B. That is why it finds two players at once.
    tdstMachine c{{"--id", "70"},
                  fn_a_szWithLinger({"cut 1", "waitfile b-joined 30000", "playerdata v1:C", "enum 20000",
                                     "join 6000", "touch c-ready", "waitfile a-ready 30000",
                                     "waitfile b-ready 30000", "send all once hi-from-C", "recv 2 20000",
                                     "loss 20", "recv 1 30000", "recvall A relay-A 30 30000 a-acked", "lost"},
                                    3, 3)};
    auto r = fn_a_stRunMachines(dir, {a, b, c});
    fn_vExpectInOrder(r[0], {"players 3", "recv B hi-from-B", "recv C hi-from-C", "acks 1 pending=0",
                             "sendmany relay-A refused=0", "acks 31 pending=0", "done"},
                      "A");
    fn_vExpectInOrder(r[1], {"join 0 reason=0 players=2", "players 3", "recv A hi-from-A", "recv C hi-from-C"}, "B");
    fn_vExpectInOrder(r[2], {"session players=2 data=chain", "join 0 reason=0 players=3", "recv A hi-from-A",
                             "recv B hi-from-B", "recv A rel-to-C"},
                      "C");
    // C's acknowledgements travel through B, so the losses of both machines can cause duplicates.
    fn_vExpectLossRecovered(r, {{2, {2, 1}}}, "relay-A", 30);
    fn_vDumpOnFailure(r);
}

TEST(NetScenario, ProbesMeasureDelayAndClockOffsetBetweenSkewedMachines)
{
    TempDir dir("nettime");
    // The delay is switched on only after the join, on both machines, so each direction of a probe
    // is held back and joining is not slowed down.
    tdstMachine a{{"--id", "5"},
                  fn_a_szWithLinger({"sessiondata timing", "playerdata v1:A", "touch hosted", "waitplayers 2 30000",
                                     "delay 30 0", "measure 5 20000"},
                                    1, 2)};
    tdstMachine b{{"--id", "6", "--skew", "100000"},
                  fn_a_szWithLinger({"waitfile hosted 30000", "playerdata v1:B", "enum 20000", "join 20000",
                                     "delay 30 0", "measure 5 20000"},
                                    2, 2)};
    auto r = fn_a_stRunMachines(dir, {a, b});
    struct Case { size_t i; const char* szPeer; long lTheirs; };
    // The same skew seen from both ends: A finds B 100000 ms ahead, and B finds A just as far
    // behind.
    for (const Case& k : {Case{0, "B", 100000}, Case{1, "A", -100000}}) {
        std::string l = fn_szLineStarting(r[k.i], std::string("latency ") + k.szPeer);
        ASSERT_NE(l, "") << r[k.i].szStdout;
        int iCount = 0;
        long lDelay = 0, lTheirs = 0;
        // The first 10 characters are the word latency, a space, the one-letter name and another
        // space. A longer player name would need a different offset.
        ASSERT_EQ(std::sscanf(l.c_str() + 10, "count=%d delay=%ld theirs=%ld", &iCount, &lDelay, &lTheirs), 3) << l;
        EXPECT_GE(iCount, 5) << l;
        // 30 ms each way at least; the offset within a few round trips of the skew.
        EXPECT_GE(lDelay, 30) << l;
        EXPECT_LT(lDelay, 2000) << l;
        // The tolerance of 2000 allows for a loaded machine but is small against the skew: a
        // missing offset would be wrong by 100000 and a reversed sign by 200000.
        EXPECT_LT(std::labs(lTheirs - k.lTheirs), 2000) << l;
    }
    fn_vDumpOnFailure(r);
}
