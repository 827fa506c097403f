// Several machines as processes over the test transport: enumeration,
// joining (refused, busy, stale member list), data sharing, broadcasts
// (relayed where two machines cannot see each other), reliable delivery
// over a lossy link, latency and clock-offset probes with skewed clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "tempdir.h"

namespace {
struct tdstMachine {
    std::vector<std::string> a_szOptions;
    std::vector<std::string> a_szScript;
};

std::vector<tdstRunResult> fn_a_stRunMachines(const TempDir& dir, const std::vector<tdstMachine>& a_stMachines)
{
    std::string szPeers;
    for (size_t i = 0; i < a_stMachines.size(); ++i) szPeers += (i ? "," : "") + std::to_string(i + 1);
    std::vector<tdstRunResult> a_stResults(a_stMachines.size());
    std::vector<std::thread> a_threads;
    for (size_t i = 0; i < a_stMachines.size(); ++i)
        a_threads.emplace_back([&, i] {
            tdstRunOptions o;
            o.a_szArgs = {"--dir", dir.path().string(), "--me", std::to_string(i + 1), "--peers", szPeers};
            o.a_szArgs.insert(o.a_szArgs.end(), a_stMachines[i].a_szOptions.begin(), a_stMachines[i].a_szOptions.end());
            o.a_szArgs.push_back("--");
            o.a_szArgs.insert(o.a_szArgs.end(), a_stMachines[i].a_szScript.begin(), a_stMachines[i].a_szScript.end());
            o.timeLimit = std::chrono::seconds(120);
            a_stResults[i] = fn_stRunProgram(DM_NETMACHINE, o);
        });
    for (auto& t : a_threads) t.join();
    return a_stResults;
}

// Everything each machine said, when something went wrong.
void fn_vDumpOnFailure(const std::vector<tdstRunResult>& r)
{
    if (!::testing::Test::HasFailure()) return;
    for (size_t i = 0; i < r.size(); ++i)
        std::printf("--- machine %zu ---\n%s%s", i + 1, r[i].szStdout.c_str(), r[i].szStderr.c_str());
}

std::vector<std::string> fn_a_szLines(const std::string& s)
{
    std::vector<std::string> a;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) a.push_back(l);
    return a;
}

// The machine printed these lines in this order (other lines may come between).
void fn_vExpectInOrder(const tdstRunResult& r, const std::vector<std::string>& a_szWanted, const char* szWho)
{
    EXPECT_EQ(r.iExitCode, 0) << szWho << " " << r.szStderr;
    auto a = fn_a_szLines(r.szStdout);
    size_t k = 0;
    for (const std::string& l : a)
        if (k < a_szWanted.size() && l == a_szWanted[k]) ++k;
    EXPECT_EQ(k, a_szWanted.size()) << szWho << " missing: " << (k < a_szWanted.size() ? a_szWanted[k] : "")
                                    << "\n--- output ---\n" << r.szStdout;
}

std::string fn_szLineStarting(const tdstRunResult& r, const std::string& szStart)
{
    for (const std::string& l : fn_a_szLines(r.szStdout))
        if (l.compare(0, szStart.size(), szStart) == 0) return l;
    return "";
}

std::vector<std::string> fn_a_szWithLinger(std::vector<std::string> a, int iMe, int iMachines)
{
    a.push_back("touch done-" + std::to_string(iMe));
    for (int i = 1; i <= iMachines; ++i) a.push_back("waitfile done-" + std::to_string(i) + " 60000");
    return a;
}
}  // namespace

TEST(NetScenario, ThreeMachinesFindJoinShareAndDeliverReliably)
{
    TempDir dir("netmesh");
    tdstMachine a{{"--id", "100"},
                  fn_a_szWithLinger({"version v1 7", "autoaccept 0", "sessiondata track=5", "playerdata v1:A",
                                     "touch hosted", "waitjoinstate 2 30000", "touch b-pending",
                                     "waitfile c-busy 30000", "accept 30000", "autoaccept 1",
                                     "waitplayers 3 30000", "sessiondata track=7",
                                     "waitplayerdata 20000 v1:B:red", "show", "routes", "send all once hello-from-A",
                                     "recv 2 20000", "touch a-msgs", "waitfile b-msgs 30000", "waitfile c-msgs 30000",
                                     "loss 30", "delay 0 20", "send all rel reliable-from-A", "waitacks 2 30000", "loss 0",
                                     "touch a-acked", "waitfile c-left 30000", "waitplayers 2 20000"},
                                    1, 3)};
    tdstMachine b{{"--id", "100"},  // the host's id: taken anew before joining
                  fn_a_szWithLinger({"waitfile hosted 30000", "playerdata v0:B", "enum 20000", "join 10000",
                                     "playerdata v1:B", "enum 20000", "join 30000", "touch b-joined",
                                     "waitplayers 3 30000", "waitsession 20000 track=7", "playerdata v1:B:red",
                                     "waitplayerdata 20000 v1:B:red", "show", "routes", "send all once hello-from-B",
                                     "recv 2 20000", "touch b-msgs", "waitfile a-msgs 30000", "loss 30", "delay 0 20",
                                     "recv 1 30000", "waitfile a-acked 60000", "loss 0", "waitfile c-left 30000",
                                     "waitplayers 2 20000"},
                                    2, 3)};
    tdstMachine c{{"--id", "30"},
                  fn_a_szWithLinger({"waitfile b-pending 30000", "playerdata v1:C", "enum 20000", "join 5000",
                                     "enum 20000", "touch c-busy", "waitfile b-joined 30000", "join 5000",
                                     "enum 20000 2", "join 30000", "waitsession 20000 track=7",
                                     "waitplayerdata 20000 v1:B:red", "show", "routes", "send all once hello-from-C",
                                     "recv 2 20000", "touch c-msgs", "waitfile a-msgs 30000", "loss 30", "delay 0 20",
                                     "recv 1 30000", "waitfile a-acked 60000", "loss 0", "leave", "touch c-left"},
                                    3, 3)};
    auto r = fn_a_stRunMachines(dir, {a, b, c});
    const std::vector<std::string> k_aShown = {"session track=7", "player v1:A", "player v1:B:red", "player v1:C"};
    std::vector<std::string> aA = {"joinstate 2", "accept 0 B", "players 3"};
    aA.insert(aA.end(), k_aShown.begin(), k_aShown.end());
    aA.insert(aA.end(), {"recv B hello-from-B", "recv C hello-from-C", "acks 2 pending=0", "players 2", "done"});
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
    fn_vDumpOnFailure(r);
}

TEST(NetScenario, BroadcastsAndReliableMessagesAreRelayedBetweenMachinesThatCannotMeet)
{
    // A and C cannot reach each other; B passes their traffic on.
    TempDir dir("netchain");
    tdstMachine a{{"--id", "50"},
                  fn_a_szWithLinger({"cut 3", "sessiondata chain", "playerdata v1:A", "touch hosted",
                                     "waitplayers 3 40000", "touch a-ready", "waitfile b-ready 30000",
                                     "waitfile c-ready 30000", "send all once hi-from-A", "recv 2 20000",
                                     "loss 20", "send C rel rel-to-C", "waitacks 1 30000"},
                                    1, 3)};
    tdstMachine b{{"--id", "60"},
                  fn_a_szWithLinger({"waitfile hosted 30000", "playerdata v1:B", "enum 20000", "join 20000",
                                     "touch b-joined", "waitplayers 3 40000", "touch b-ready",
                                     "waitfile a-ready 30000", "waitfile c-ready 30000", "send all once hi-from-B",
                                     "recv 2 20000", "loss 20"},
                                    2, 3)};
    tdstMachine c{{"--id", "70"},
                  fn_a_szWithLinger({"cut 1", "waitfile b-joined 30000", "playerdata v1:C", "enum 20000",
                                     "join 6000", "touch c-ready", "waitfile a-ready 30000",
                                     "waitfile b-ready 30000", "send all once hi-from-C", "recv 2 20000",
                                     "loss 20", "recv 1 30000"},
                                    3, 3)};
    auto r = fn_a_stRunMachines(dir, {a, b, c});
    fn_vExpectInOrder(r[0], {"players 3", "recv B hi-from-B", "recv C hi-from-C", "acks 1 pending=0", "done"}, "A");
    fn_vExpectInOrder(r[1], {"join 0 reason=0 players=2", "players 3", "recv A hi-from-A", "recv C hi-from-C"}, "B");
    fn_vExpectInOrder(r[2], {"session players=2 data=chain", "join 0 reason=0 players=3", "recv A hi-from-A",
                             "recv B hi-from-B", "recv A rel-to-C"},
                      "C");
    fn_vDumpOnFailure(r);
}

TEST(NetScenario, ProbesMeasureDelayAndClockOffsetBetweenSkewedMachines)
{
    TempDir dir("nettime");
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
    for (const Case& k : {Case{0, "B", 100000}, Case{1, "A", -100000}}) {
        std::string l = fn_szLineStarting(r[k.i], std::string("latency ") + k.szPeer);
        ASSERT_NE(l, "") << r[k.i].szStdout;
        int iCount = 0;
        long lDelay = 0, lTheirs = 0;
        ASSERT_EQ(std::sscanf(l.c_str() + 10, "count=%d delay=%ld theirs=%ld", &iCount, &lDelay, &lTheirs), 3) << l;
        EXPECT_GE(iCount, 5) << l;
        // 30 ms each way at least; the offset within a few round trips of the skew.
        EXPECT_GE(lDelay, 30) << l;
        EXPECT_LT(lDelay, 2000) << l;
        EXPECT_LT(std::labs(lTheirs - k.lTheirs), 2000) << l;
    }
    fn_vDumpOnFailure(r);
}
