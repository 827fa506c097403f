// tests/multiplayer/netpeers_test.cpp — whole sessions of peer processes:
// three over UDP loopback (each its own 127.0.0.x), two over a cable of
// pseudo-terminals. Players, session data, race settings and chat reach
// everybody; an older build is reported; a killed master is replaced and
// a killed joiner dropped as silent.
#include <gtest/gtest.h>

#include <thread>

#include "machines_runner.h"
#include "netns.h"
#include "nullmodem.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

struct tdstPeer {
    std::vector<std::string> a_szOptions;
    std::vector<std::string> a_szScript;
    std::map<std::string, std::string> mEnv;
};

std::vector<tdstRunResult> fn_a_stRunPeers(const TempDir& dir, const std::vector<tdstPeer>& a_stPeers)
{
    std::vector<tdstRunResult> r(a_stPeers.size());
    std::vector<std::thread> a_threads;
    for (size_t i = 0; i < a_stPeers.size(); ++i)
        a_threads.emplace_back([&, i] {
            tdstRunOptions o;
            o.a_szArgs = {"--dir", dir.path().string(), "--me", std::to_string(i + 1)};
            o.a_szArgs.insert(o.a_szArgs.end(), a_stPeers[i].a_szOptions.begin(), a_stPeers[i].a_szOptions.end());
            o.a_szArgs.push_back("--");
            o.a_szArgs.insert(o.a_szArgs.end(), a_stPeers[i].a_szScript.begin(), a_stPeers[i].a_szScript.end());
            o.mEnvSet = a_stPeers[i].mEnv;
            o.workingDir = dir.path();
            o.timeLimit = std::chrono::seconds(150);
            r[i] = fn_stRunProgram(DM_NETPEER, o);
        });
    for (auto& t : a_threads)
        t.join();
    return r;
}

std::map<std::string, std::string> fn_mLoopback(int k, int n)
{
    std::string szPeers;
    for (int i = 1; i <= n; ++i)
        szPeers += (i > 1 ? "," : "") + std::string("127.0.0.") + std::to_string(i);
    return {{"DASHMOOR_NET_ADDRESS", "127.0.0." + std::to_string(k)}, {"DASHMOOR_NET_PEERS", szPeers}};
}

// These lines in this order, whether the peer ended or was killed.
void fn_vExpectSaid(const tdstRunResult& r, const std::vector<std::string>& a_szWanted, const char* szWho)
{
    size_t k = 0;
    for (const std::string& l : fn_a_szLines(r.szStdout))
        if (k < a_szWanted.size() && l == a_szWanted[k])
            ++k;
    EXPECT_EQ(k, a_szWanted.size()) << szWho << " missing: " << (k < a_szWanted.size() ? a_szWanted[k] : "");
}

const std::vector<std::string> k_a_szQuick = {"timing 13 400", "timing 14 3000"};

std::vector<std::string> fn_a_szJoin(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(NetPeers, ThreeOnUdpLoopback)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir;
    // Ids give the order Bob (20), Cid (30), Ann (100); Ann hosts.
    tdstPeer a{{"--name", "Ann", "--id", "100", "--kind", "udp", "--host"},
               fn_a_szJoin(fn_a_szJoin({"open", "host"}, k_a_szQuick),
                           {"lobbycomplete", "touch hosted", "waitplayers 3 40000", "settings 7 3", "chat all hello-from-Ann",
                            "waitchats 3 20000", "touch a-shared", "waitfile b-shared 30000", "waitfile c-shared 30000",
                            "master", "die"}),
               fn_mLoopback(1, 3)};
    tdstPeer b{{"--name", "Bob", "--id", "20", "--kind", "udp", "--master", "127.0.0.1"},
               fn_a_szJoin(fn_a_szJoin({"waitfile hosted 30000", "open", "join"}, k_a_szQuick),
                           {"lobbycomplete", "touch b-joined", "waitplayers 3 40000", "waitsettings 7 20000",
                            "waitsession 7 20000", "chat all hello-from-Bob", "waitchats 2 20000", "touch b-shared",
                            "waitfile a-shared 30000", "waitfile c-shared 30000", "waitmaster Bob 30000",
                            "waitfile c-sees-bob 30000", "settings 9 2", "chat Cid after-Ann", "waitfile c-took-9 30000", "waitplayers 1 30000",
                            "active"}),
               fn_mLoopback(2, 3)};
    tdstPeer c{{"--name", "Cid", "--id", "30", "--kind", "udp", "--master", "127.0.0.1", "--build", "52"},
               fn_a_szJoin(fn_a_szJoin({"waitfile b-joined 30000", "open", "join"}, k_a_szQuick),
                           {"lobbycomplete", "waitplayers 3 40000", "waitsettings 7 20000", "waitsession 7 20000",
                            "chat all hello-from-Cid",
                            "waitchats 2 20000", "touch c-shared", "waitfile a-shared 30000",
                            "waitfile b-shared 30000", "waitmaster Bob 30000", "touch c-sees-bob", "waitsettings 9 30000",
                            "waitchats 3 20000", "players", "touch c-took-9", "die"}),
               fn_mLoopback(3, 3)};
    auto r = fn_a_stRunPeers(dir, {a, b, c});
    fn_vExpectSaid(r[0], {"open 1", "host 1", "players Bob Cid Ann"}, "Ann");
    fn_vExpectSaid(r[0], {"chat 20 Bob: hello-from-Bob"}, "Ann");
    fn_vExpectSaid(r[0], {"chat 30 Cid: hello-from-Cid"}, "Ann");
    EXPECT_NE(fn_szLineStarting(r[0], "chat 255 ").find("Cid"), std::string::npos) << r[0].szStdout;
    EXPECT_EQ(r[0].iSignal, 9);
    fn_vExpectInOrder(r[1], {"open 1", "found 1 Ann's race", "join 1 error=0", "players Bob Cid Ann", "settings track=7 opponents=3",
                             "session Dashmoor11 track=7 master=Ann", "master Bob", "players Bob", "active 1 phase=13",
                             "done"},
                      "Bob");
    // Cid's other build is reported to the new master too.
    EXPECT_NE(fn_szLineStarting(r[1], "chat 255 ").find("Cid"), std::string::npos) << r[1].szStdout;
    fn_vExpectInOrder(r[1], {"chat 100 Ann: hello-from-Ann"}, "Bob");
    fn_vExpectInOrder(r[1], {"chat 30 Cid: hello-from-Cid"}, "Bob");
    fn_vExpectSaid(r[2], {"open 1", "found 1 Ann's race", "join 1 error=0", "players Bob Cid Ann", "settings track=7 opponents=3",
                             "session Dashmoor11 track=7 master=Ann", "master Bob", "settings track=9 opponents=2", "players Bob Cid"},
                      "Cid");
    fn_vExpectSaid(r[2], {"chat 20 Bob: after-Ann"}, "Cid");
    fn_vExpectSaid(r[2], {"chat 100 Ann: hello-from-Ann"}, "Cid");
    fn_vExpectSaid(r[2], {"chat 20 Bob: hello-from-Bob"}, "Cid");
    EXPECT_EQ(r[2].iSignal, 9);
    fn_vDumpOnFailure(r);
}

int64_t fn_llField(const std::string& szLine, const std::string& szKey)
{
    const size_t i = szLine.find(szKey + "=");
    return i == std::string::npos ? -1 : std::stoll(szLine.substr(i + szKey.size() + 1));
}

// Two machines race: one agreed start, each car followed on the other
// machine from its states, crossings and a finish reaching the other's
// ranking; one machine killed, its car leaves and the race goes on.
TEST(NetPeers, TwoRaceOnUdpLoopback)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir;
    tdstPeer a{{"--name", "Ann", "--id", "100", "--kind", "udp", "--host"},
               fn_a_szJoin(fn_a_szJoin({"open", "host"}, k_a_szQuick),
                           {"lobbycomplete", "touch hosted", "waitplayers 2 40000", "race", "startsync 90000",
                            "timing 14 3000", "carbytes", "drive 5000", "crossings", "ranking", "cars", "touch a-drove",
                            "waitfile b-drove 30000", "drive 8000", "cars"}),
               fn_mLoopback(1, 2)};
    tdstPeer b{{"--name", "Bob", "--id", "20", "--kind", "udp", "--master", "127.0.0.1"},
               fn_a_szJoin(fn_a_szJoin({"waitfile hosted 30000", "open", "join"}, k_a_szQuick),
                           {"lobbycomplete", "waitplayers 2 40000", "race", "startsync 90000", "timing 14 3000",
                            "drive 4000 7500 8200", "cars", "touch b-drove", "waitfile a-drove 30000", "die"}),
               fn_mLoopback(2, 2)};
    auto r = fn_a_stRunPeers(dir, {a, b});
    fn_vExpectSaid(r[0], {"open 1", "host 1", "players Bob Ann", "race cars=2 mine=1"}, "Ann");
    fn_vExpectSaid(r[1], {"open 1", "join 1 error=0", "players Bob Ann", "race cars=2 mine=0"}, "Bob");
    // One start: race time 0 within a frame on both (the clock is the machine's, shared by both).
    const std::string szSyncA = fn_szLineStarting(r[0], "synced "), szSyncB = fn_szLineStarting(r[1], "synced ");
    EXPECT_EQ(szSyncA.rfind("synced 1 done=1", 0), 0u) << szSyncA;
    EXPECT_EQ(szSyncB.rfind("synced 1 done=1", 0), 0u) << szSyncB;
    EXPECT_LE(std::llabs(fn_llField(szSyncA, "start") - fn_llField(szSyncB, "start")), 33) << szSyncA << " / " << szSyncB;
    // Each sees the other's car on its owner's path (within 1/16 unit of where the owner was at the
    // shown time) and never more than 12 units (0.6 s at 20 units/s) behind it, in every frame.
    for (int k = 0; k < 2; ++k) {
        const std::string s = fn_szLineStarting(r[k], "drive ");
        EXPECT_GT(fn_llField(s, "followed"), 150) << s;
        EXPECT_LE(fn_llField(s, "missed"), 10) << s;
        EXPECT_LE(fn_llField(s, "maxerror"), 0x1000) << s;
        EXPECT_LE(fn_llField(s, "maxlag"), 600) << s;
    }
    // Bob's crossings and finish reached Ann in order; his car is Ann's to drive now.
    const std::string szCross = fn_szLineStarting(r[0], "crossings ");
    EXPECT_EQ(szCross.rfind("crossings 0:0:0:", 0), 0u) << szCross;
    EXPECT_NE(szCross.find(" 0:0:3:"), std::string::npos) << szCross;
    EXPECT_NE(szCross.find(" 0:1:0:"), std::string::npos) << szCross;
    // Ann's ranking holds Bob finished, one lap done, ahead of her.
    EXPECT_EQ(fn_szLineStarting(r[0], "ranking "), "ranking 0:pos=0,laps=1,state=1 1:pos=1,laps=-1,state=3");
    EXPECT_EQ(fn_szLineStarting(r[0], "cars "), "cars 0:kind=1,left=0,mode=3 1:kind=1,left=0,mode=2");
    EXPECT_EQ(r[1].iSignal, 9);
    // Bob killed: his car leaves Ann's race, which goes on.
    fn_vExpectSaid(r[0], {"cars 0:kind=17,left=256,mode=3 1:kind=1,left=0,mode=2", "done"}, "Ann");
    const auto a_szLines = fn_a_szLines(r[0].szStdout);
    std::string szLast;
    for (const auto& l : a_szLines)
        if (l.rfind("drive ", 0) == 0)
            szLast = l;
    EXPECT_GT(fn_llField(szLast, "frames"), 200) << szLast;
    EXPECT_EQ(fn_szLineStarting(r[0], "carbytes "), "carbytes message=25 period=50");
    if (std::getenv("DM_NETPEER_SHOW"))
        std::printf("%s\n%s\n", r[0].szStdout.c_str(), r[1].szStdout.c_str());
    fn_vDumpOnFailure(r);
}

TEST(NetPeers, TwoOverACable)
{
    NullModem stCable;
    ASSERT_TRUE(stCable.ok());
    TempDir dir;
    // Then Bob's end is pulled: Ann, the master alone with a silent peer,
    // drops it, and a cable game without its other player ends.
    tdstPeer a{{"--name", "Ann", "--id", "100", "--kind", "serial", "--port", "COM1", "--host"},
               {"open", "host", "timing 14 2000", "lobbycomplete", "touch hosted", "waitplayers 2 40000",
                "settings 5 1", "chat all hello-from-Ann", "waitchats 2 30000", "players", "touch a-shared",
                "waitfile b-dying 30000", "waitinactive 30000"},
               {{"DASHMOOR_COM1", stCable.end(0)}}};
    tdstPeer b{{"--name", "Bob", "--id", "20", "--kind", "serial", "--port", "COM2", "--build", "52"},
               {"waitfile hosted 30000", "open", "join", "waitplayers 2 40000", "waitsettings 5 30000",
                "waitsession 5 30000", "chat all hello-from-Bob", "waitchats 1 30000", "players",
                "waitfile a-shared 30000", "touch b-dying", "die"},
               {{"DASHMOOR_COM2", stCable.end(1)}}};
    auto r = fn_a_stRunPeers(dir, {a, b});
    fn_vExpectInOrder(r[0], {"open 1", "host 1", "players Bob Ann", "chat 20 Bob: hello-from-Bob", "active 0 phase=14",
                             "done"},
                      "Ann");
    EXPECT_NE(fn_szLineStarting(r[0], "chat 255 ").find("Bob"), std::string::npos) << r[0].szStdout;
    fn_vExpectSaid(r[1], {"open 1", "join 1 error=0", "players Bob Ann", "settings track=5 opponents=1",
                          "session Dashmoor11 track=5 master=Ann", "players Bob Ann"},
                   "Bob");
    fn_vExpectSaid(r[1], {"chat 100 Ann: hello-from-Ann"}, "Bob");
    EXPECT_EQ(r[1].iSignal, 9);
    fn_vDumpOnFailure(r);
}

}  // namespace
