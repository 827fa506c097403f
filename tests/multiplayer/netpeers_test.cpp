// tests/multiplayer/netpeers_test.cpp — whole sessions of peer processes:
// three over UDP loopback (each its own 127.0.0.x), two over a cable of
// pseudo-terminals. Players, session data, race settings and chat reach
// everybody (a peer has no lobby page: chat lines come without a lobby
// entry, 255); an older build is reported; a killed master is replaced and
// a killed joiner dropped as silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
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
    fn_vExpectSaid(r[0], {"chat 255 Bob: hello-from-Bob"}, "Ann");
    fn_vExpectSaid(r[0], {"chat 255 Cid: hello-from-Cid"}, "Ann");
    fn_vExpectSaid(r[0], {"chat 255 CHATSYS: NEWRVER Cid"}, "Ann");
    EXPECT_EQ(r[0].iSignal, 9);
    fn_vExpectInOrder(r[1], {"open 1", "found 1 Ann's race", "join 1 error=0", "players Bob Cid Ann", "settings track=7 opponents=3",
                             "session Dashmoor11 track=7 master=Ann", "master Bob", "players Bob", "active 1 phase=13",
                             "done"},
                      "Bob");
    // Cid's other build is reported to the new master too.
    fn_vExpectSaid(r[1], {"chat 255 CHATSYS: NEWRVER Cid"}, "Bob");
    fn_vExpectInOrder(r[1], {"chat 255 Ann: hello-from-Ann"}, "Bob");
    fn_vExpectInOrder(r[1], {"chat 255 Cid: hello-from-Cid"}, "Bob");
    fn_vExpectSaid(r[2], {"open 1", "found 1 Ann's race", "join 1 error=0", "players Bob Cid Ann", "settings track=7 opponents=3",
                             "session Dashmoor11 track=7 master=Ann", "master Bob", "settings track=9 opponents=2", "players Bob Cid"},
                      "Cid");
    fn_vExpectSaid(r[2], {"chat 255 Bob: after-Ann"}, "Cid");
    fn_vExpectSaid(r[2], {"chat 255 Ann: hello-from-Ann"}, "Cid");
    fn_vExpectSaid(r[2], {"chat 255 Bob: hello-from-Bob"}, "Cid");
    EXPECT_EQ(r[2].iSignal, 9);
    fn_vDumpOnFailure(r);
}

// Two joiners search and join at the same moment: both searches list Ann
// alone, so whichever comes second meets a member busy with the other, or a
// member list that grew since its search. Both end up in the session.
TEST(NetPeers, TwoJoinersAtTheSameMomentBothJoin)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir;
    tdstPeer a{{"--name", "Ann", "--id", "100", "--kind", "udp", "--host"},
               fn_a_szJoin(fn_a_szJoin({"open", "host"}, k_a_szQuick),
                           {"lobbycomplete", "touch hosted", "waitplayers 3 40000", "touch all-in",
                            "waitfile b-done 30000", "waitfile c-done 30000", "die"}),
               fn_mLoopback(1, 3)};
    auto fn_stJoiner = [&](const char* szName, const char* szId, const char* szDone, int k) {
        return tdstPeer{{"--name", szName, "--id", szId, "--kind", "udp", "--master", "127.0.0.1"},
                        fn_a_szJoin(fn_a_szJoin({"waitfile hosted 30000", "open", "join"}, k_a_szQuick),
                                    {"waitplayers 3 40000", "waitfile all-in 30000", "touch " + std::string(szDone),
                                     "die"}),
                        fn_mLoopback(k, 3)};
    };
    auto r = fn_a_stRunPeers(dir, {a, fn_stJoiner("Bob", "20", "b-done", 2), fn_stJoiner("Cid", "30", "c-done", 3)});
    fn_vExpectSaid(r[0], {"open 1", "host 1", "players Bob Cid Ann"}, "Ann");
    fn_vExpectSaid(r[1], {"open 1", "found 1 Ann's race", "join 1 error=0", "players Bob Cid Ann"}, "Bob");
    fn_vExpectSaid(r[2], {"open 1", "found 1 Ann's race", "join 1 error=0", "players Bob Cid Ann"}, "Cid");
    fn_vDumpOnFailure(r);
}

int64_t fn_llField(const std::string& szLine, const std::string& szKey)
{
    const size_t i = szLine.find(szKey + "=");
    return i == std::string::npos ? -1 : std::stoll(szLine.substr(i + szKey.size() + 1));
}

// One machine's log of a race: where its own car was at each frame's race
// time, and each other car as it showed it (the time of the state shown,
// the frame's race time, the place).
struct tdstPathLog {
    std::map<int32_t, std::pair<double, double>> mOwn;   // race ms -> metres
    struct tdstSeen {
        int iRacer;
        int32_t lShownMs, lRaceMs;
        double dX, dY;
    };
    std::vector<tdstSeen> a_stSeen;
};

tdstPathLog fn_stReadPath(const std::filesystem::path& p)
{
    tdstPathLog stLog;
    std::ifstream in(p);
    std::string szKind;
    while (in >> szKind) {
        if (szKind == "o") {
            int32_t t, x, y;
            in >> t >> x >> y;
            stLog.mOwn[t] = {x / 65536.0, y / 65536.0};
        } else if (szKind == "m") {
            std::string szRest;
            std::getline(in, szRest);   // the simplified simulation's frames: counted by the peer
        } else {
            tdstPathLog::tdstSeen s{};
            int32_t x, y;
            in >> s.iRacer >> s.lShownMs >> s.lRaceMs >> x >> y;
            s.dX = x / 65536.0, s.dY = y / 65536.0;
            stLog.a_stSeen.push_back(s);
        }
    }
    return stLog;
}

// Where the owner's car was at a race time, between its two frames around
// it; false outside its log.
bool fn_bOwnAt(const tdstPathLog& stLog, int32_t lMs, double* p_dX, double* p_dY)
{
    auto it = stLog.mOwn.lower_bound(lMs);
    if (it == stLog.mOwn.end() || (it == stLog.mOwn.begin() && it->first != lMs)) return false;
    if (it->first == lMs) {
        *p_dX = it->second.first, *p_dY = it->second.second;
        return true;
    }
    const auto before = std::prev(it);
    const double t = double(lMs - before->first) / double(it->first - before->first);
    *p_dX = before->second.first + (it->second.first - before->second.first) * t;
    *p_dY = before->second.second + (it->second.second - before->second.second) * t;
    return true;
}

// Seconds a lap of racers 0 (Bob), 1 (Cid) and 2 (Ann).
constexpr double k_a_dLapSeconds[] = {8, 6, 10};

// Two machines race; Ann's car passes a radar at 180 km/h (limit 100, 500
// and 20 a km/h above it): her machine queues the new best and Bob's race
// holds it for her racer, in the lap record the results read.
TEST(NetPeers, ARadarResultReachesTheOtherMachineInTheRace)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir;
    const std::vector<std::string> a_szRace = {"race", "startsync 90000", "timing 14 3000"};
    tdstPeer a{{"--name", "Ann", "--id", "100", "--kind", "udp", "--host", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"open", "host"}, k_a_szQuick), {"lobbycomplete", "touch hosted", "waitplayers 2 40000"}),
                           fn_a_szJoin(a_szRace, {"radar 180", "waitfile b-radar 30000"})),
               fn_mLoopback(1, 2)};
    tdstPeer b{{"--name", "Bob", "--id", "20", "--kind", "udp", "--master", "127.0.0.1", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"waitfile hosted 30000", "open", "join"}, k_a_szQuick),
                                       {"lobbycomplete", "waitplayers 2 40000"}),
                           fn_a_szJoin(a_szRace, {"waitradar 20000", "touch b-radar"})),
               fn_mLoopback(2, 2)};
    auto r = fn_a_stRunPeers(dir, {a, b});
    fn_vExpectSaid(r[0], {"radar queued=1"}, "Ann");
    const std::string szRace = fn_szLineStarting(r[0], "race ");
    EXPECT_EQ(szRace.rfind("race cars=2 mine=1 ", 0), 0u) << szRace;
    const std::string szSeen = fn_szLineStarting(r[1], "radar ");
    EXPECT_TRUE(szSeen == "radar racer=1 kmh=180 bonus=2100" || szSeen == "radar racer=1 kmh=179 bonus=2080") << szSeen;
    fn_vDumpOnFailure(r);
}

// Ann hosts, Bob and Cid join, one after the other, then all three start the
// default data set's single race and go on with their own race steps.
std::vector<tdstPeer> fn_a_stThreeRacePeers(const std::vector<std::string>& a_szAnn, const std::vector<std::string>& a_szBob,
                                            const std::vector<std::string>& a_szCid)
{
    const std::vector<std::string> a_szRace = {"race", "startsync 90000", "timing 14 3000"};
    tdstPeer a{{"--name", "Ann", "--id", "100", "--kind", "udp", "--host", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"open", "host"}, k_a_szQuick), {"lobbycomplete", "touch hosted", "waitplayers 3 40000"}),
                           fn_a_szJoin(a_szRace, a_szAnn)),
               fn_mLoopback(1, 3)};
    tdstPeer b{{"--name", "Bob", "--id", "20", "--kind", "udp", "--master", "127.0.0.1", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"waitfile hosted 30000", "open", "join"}, k_a_szQuick),
                                       {"lobbycomplete", "touch b-joined", "waitplayers 3 40000"}),
                           fn_a_szJoin(a_szRace, a_szBob)),
               fn_mLoopback(2, 3)};
    tdstPeer c{{"--name", "Cid", "--id", "30", "--kind", "udp", "--master", "127.0.0.1", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"waitfile b-joined 30000", "open", "join"}, k_a_szQuick),
                                       {"lobbycomplete", "waitplayers 3 40000"}),
                           fn_a_szJoin(a_szRace, a_szCid)),
               fn_mLoopback(3, 3)};
    return {a, b, c};
}

// Race time to drive until, and seconds a lap, of a machine's car.
std::string fn_szDrive(int iUntilMs, int iRacer)
{
    return "drive " + std::to_string(iUntilMs) + " " + std::to_string(int(k_a_dLapSeconds[iRacer]));
}

// Three machines race the default data set's single race, one car each
// (Bob's racer 0, Cid's 1, Ann's 2), each car driven round the main
// trajectory at its own pace: one agreed start; each car followed on the
// others from its owner's states; every crossing and finish reaching every
// ranking, so all see one finishing order; Cid killed after his finish,
// his car leaves the others' race, which goes on to Ann's finish.
TEST(NetPeers, ThreeRaceOnUdpLoopback)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir;
    // One lap after the countdown (about 6 s), Cid fastest.
    auto r = fn_a_stRunPeers(dir, fn_a_stThreeRacePeers({"carbytes", fn_szDrive(22000, 2), "crossings", "ranking", "order", "cars",
                                                          "touch a-checked"},
                                                         {fn_szDrive(22000, 0), "ranking", "order", "cars", "waitfile a-checked 30000"},
                                                         {fn_szDrive(15500, 1), "order", "die"}));
    const char* a_szWho[] = {"Ann", "Bob", "Cid"};
    const int a_iMine[] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        fn_vExpectSaid(r[k], {"open 1", "players Bob Cid Ann"}, a_szWho[k]);
        EXPECT_EQ(fn_szLineStarting(r[k], "race ").rfind("race cars=3 mine=" + std::to_string(a_iMine[k]) + " ", 0), 0u)
            << a_szWho[k] << ": " << fn_szLineStarting(r[k], "race ");
    }
    // One start: race time 0 within a frame (20 ms) of the machine's clock on all three.
    std::vector<int64_t> a_llStart;
    for (int k = 0; k < 3; ++k) {
        const std::string szSync = fn_szLineStarting(r[k], "synced ");
        EXPECT_EQ(szSync.rfind("synced 1 ", 0), 0u) << a_szWho[k] << ": " << szSync;
        const std::string szStart = fn_szLineStarting(r[k], "racestart ");
        a_llStart.push_back(szStart.empty() ? -1000 : std::stoll(szStart.substr(10)));
    }
    EXPECT_LE(*std::max_element(a_llStart.begin(), a_llStart.end()) - *std::min_element(a_llStart.begin(), a_llStart.end()), 20);
    // Each machine shows every other car where its owner had it at the
    // time of the state shown, never from a state more than a second old,
    // in nearly every frame: nine times in ten within 0.5 m, and never
    // further than the car goes in a quarter second (past a corner it runs
    // on along its last state's heading until the next state arrives, later
    // on a loaded machine).
    std::map<int, tdstPathLog> mLogs;
    for (int i = 0; i < 3; ++i) mLogs[i] = fn_stReadPath(dir.path() / ("path-" + std::to_string(i) + ".txt"));
    const double dLap = double(fn_llField(fn_szLineStarting(r[0], "race "), "lap"));
    for (int k = 0; k < 3; ++k) {
        const tdstPathLog& stSeer = mLogs[a_iMine[k]];
        const std::string szDrive = fn_szLineStarting(r[k], "drive ");
        EXPECT_GT(fn_llField(szDrive, "frames"), k == 2 ? 700 : 1000) << a_szWho[k] << ": " << szDrive;
        EXPECT_LE(fn_llField(szDrive, "missed") + fn_llField(szDrive, "simplified"), 60) << a_szWho[k] << ": " << szDrive;
        std::vector<double> a_dErrors;
        int32_t lWorstLag = 0;
        double dWorstShare = 0;   // of the bound
        std::string szWorst;
        for (const auto& s : stSeer.a_stSeen) {
            double dX, dY;
            if (!fn_bOwnAt(mLogs[s.iRacer], s.lShownMs, &dX, &dY)) continue;
            const double dError = std::hypot(s.dX - dX, s.dY - dY);
            a_dErrors.push_back(dError);
            const double dShare = dError / (dLap / k_a_dLapSeconds[s.iRacer] * 0.25 + 0.5);
            if (dShare > dWorstShare)
                dWorstShare = dShare, szWorst = "racer " + std::to_string(s.iRacer) + " at " + std::to_string(s.lRaceMs) +
                                                " ms: " + std::to_string(dError) + " m";
            lWorstLag = std::max(lWorstLag, s.lRaceMs - s.lShownMs);
        }
        EXPECT_LE(dWorstShare, 1.0) << a_szWho[k] << " shows " << szWorst;
        EXPECT_GT(a_dErrors.size(), k == 2 ? 900u : 1200u) << a_szWho[k];
        if (a_dErrors.empty()) continue;
        std::nth_element(a_dErrors.begin(), a_dErrors.begin() + a_dErrors.size() * 9 / 10, a_dErrors.end());
        EXPECT_LE(a_dErrors[a_dErrors.size() * 9 / 10], 0.5) << a_szWho[k];
        EXPECT_LE(lWorstLag, 1000) << a_szWho[k];
    }
    // Bob's and Cid's crossings reached Ann in order, from the start line to their finish.
    const std::string szCross = fn_szLineStarting(r[0], "crossings ");
    for (const char* szPass : {" 0:0:0:", " 0:0:3:", " 0:1:0:", " 1:0:0:", " 1:0:2:", " 1:1:0:"})
        EXPECT_NE(szCross.find(szPass), std::string::npos) << szPass << " in " << szCross;
    // One finishing order everywhere: Cid, Bob, Ann (Cid saw the first two before he left).
    EXPECT_EQ(fn_szLineStarting(r[0], "order "), "order 1 0 2");
    EXPECT_EQ(fn_szLineStarting(r[1], "order "), "order 1 0 2");
    EXPECT_EQ(fn_szLineStarting(r[2], "order "), "order 1 0");
    EXPECT_EQ(r[2].iSignal, 9);
    // Cid killed: his car left Ann's and Bob's race, which went on to the end.
    for (int k = 0; k < 2; ++k) {
        const std::string szCars = fn_szLineStarting(r[k], "cars ");
        const size_t i = szCars.find(" 1:kind=");
        EXPECT_NE(i == std::string::npos ? i : szCars.find(",left=256,", i), std::string::npos) << a_szWho[k] << ": " << szCars;
        fn_vExpectSaid(r[k], {"done"}, a_szWho[k]);
    }
    EXPECT_EQ(fn_szLineStarting(r[0], "carbytes "), "carbytes message=25 period=50");
    if (const char* szShow = std::getenv("DM_NETPEER_SHOW")) {
        std::printf("%s\n%s\n%s\n", r[0].szStdout.c_str(), r[1].szStdout.c_str(), r[2].szStdout.c_str());
        for (int i = 0; i < 3; ++i)
            std::filesystem::copy_file(dir.path() / ("path-" + std::to_string(i) + ".txt"),
                                       std::filesystem::path(szShow) / ("path-" + std::to_string(i) + ".txt"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    fn_vDumpOnFailure(r);
}

// Three machines race as above and Ann, who hosts the session, is killed
// early in the race: Bob and Cid find her silent through their race's own
// network pump, take her car out of their race, Bob becomes the master, and
// both race on to their finish. Each waits for the other's look before it
// leaves: a leaving peer is dropped too.
TEST(NetPeers, AHostKilledMidRaceIsDroppedAndTheOthersRaceOn)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir;
    auto r = fn_a_stRunPeers(dir, fn_a_stThreeRacePeers({fn_szDrive(3000, 2), "die"},
                                                         {fn_szDrive(22000, 0), "order", "cars", "master", "players", "touch b-seen",
                                                          "waitfile c-seen 30000"},
                                                         {fn_szDrive(22000, 1), "order", "cars", "master", "players", "touch c-seen",
                                                          "waitfile b-seen 30000"}));
    EXPECT_EQ(r[0].iSignal, 9);
    const char* a_szWho[] = {"Ann", "Bob", "Cid"};
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(fn_szLineStarting(r[k], "race ").rfind("race cars=3 ", 0), 0u) << a_szWho[k] << ": " << fn_szLineStarting(r[k], "race ");
        const std::string szCars = fn_szLineStarting(r[k], "cars ");
        const size_t i = szCars.find(" 2:kind=");
        EXPECT_NE(i == std::string::npos ? i : szCars.find(",left=256,", i), std::string::npos) << a_szWho[k] << ": " << szCars;
        EXPECT_EQ(fn_szLineStarting(r[k], "order "), "order 1 0") << a_szWho[k];
        fn_vExpectSaid(r[k], {"master Bob", "players Bob Cid", "done"}, a_szWho[k]);
        EXPECT_FALSE(r[k].bTimedOut) << a_szWho[k];
    }
    fn_vDumpOnFailure(r);
}

// Three machines choose different cars by their catalogue index (Bob's
// racer 0 the fourth car, Cid's 1 the first, Ann's 2 the second), exchange
// the choices as the lobby's start does and enter the race through the
// menus: every machine races each player in the car that player chose. All
// leave the race for the lobby and race again with the cars the menus kept:
// the same cars everywhere.
TEST(NetPeers, EveryMachineRacesEachPlayersChosenCarInTwoRacesInARow)
{
    DM_REQUIRE_NET_NAMESPACE();
    TempDir dir;
    const char* a_szWho[] = {"Ann", "Bob", "Cid"};
    const char a_cMe[] = {'a', 'b', 'c'};
    const int a_iCar[] = {1, 3, 0};
    // Each race: the menus, everybody there, the choices, the race, everybody
    // in it, then back to the lobby.
    auto fn_a_szRaces = [&](int k) {
        std::vector<std::string> a;
        for (int iRace = 1; iRace <= 2; ++iRace) {
            const std::string szRace = std::to_string(iRace);
            a.push_back("netmenus " + std::to_string(a_iCar[k]));
            a.push_back(std::string("touch ") + a_cMe[k] + "-menus" + szRace);
            for (char cOther : a_cMe)
                if (cOther != a_cMe[k]) a.push_back(std::string("waitfile ") + cOther + "-menus" + szRace + " 60000");
            a.insert(a.end(), {"carchoices 20000", "netrace", "racecars", std::string("touch ") + a_cMe[k] + "-raced" + szRace});
            for (char cOther : a_cMe)
                if (cOther != a_cMe[k]) a.push_back(std::string("waitfile ") + cOther + "-raced" + szRace + " 60000");
            a.push_back("leaverace");
        }
        return a;
    };
    tdstPeer a{{"--name", "Ann", "--id", "100", "--kind", "udp", "--host", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"open", "host"}, k_a_szQuick), {"lobbycomplete", "touch hosted", "waitplayers 3 40000"}),
                           fn_a_szRaces(0)),
               fn_mLoopback(1, 3)};
    tdstPeer b{{"--name", "Bob", "--id", "20", "--kind", "udp", "--master", "127.0.0.1", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"waitfile hosted 30000", "open", "join"}, k_a_szQuick),
                                       {"lobbycomplete", "touch b-joined", "waitplayers 3 40000"}),
                           fn_a_szRaces(1)),
               fn_mLoopback(2, 3)};
    tdstPeer c{{"--name", "Cid", "--id", "30", "--kind", "udp", "--master", "127.0.0.1", "--race"},
               fn_a_szJoin(fn_a_szJoin(fn_a_szJoin({"waitfile b-joined 30000", "open", "join"}, k_a_szQuick),
                                       {"lobbycomplete", "waitplayers 3 40000"}),
                           fn_a_szRaces(2)),
               fn_mLoopback(3, 3)};
    auto r = fn_a_stRunPeers(dir, {a, b, c});
    const int a_iMine[] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(a_szWho[k]);
        fn_vExpectSaid(r[k], {"players Bob Cid Ann"}, a_szWho[k]);
        const std::string szMenus = "netmenus 1 car=" + std::to_string(a_iCar[k]);
        const std::string szRace = "netrace 1 racers=3 humans=3 mine=" + std::to_string(a_iMine[k]);
        // Racer 0 is Bob's, 1 Cid's, 2 Ann's.
        const std::string szCars = "racecars 0:3 1:0 2:1";
        fn_vExpectInOrder(r[k], {szMenus, "carchoices 1", szRace, szCars, szMenus, "carchoices 1", szRace, szCars, "done"},
                          a_szWho[k]);
    }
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
    fn_vExpectInOrder(r[0], {"open 1", "host 1", "players Bob Ann", "chat 255 Bob: hello-from-Bob", "active 0 phase=14",
                             "done"},
                      "Ann");
    fn_vExpectSaid(r[0], {"chat 255 CHATSYS: NEWRVER Bob"}, "Ann");
    fn_vExpectSaid(r[1], {"open 1", "join 1 error=0", "players Bob Ann", "settings track=5 opponents=1",
                          "session Dashmoor11 track=5 master=Ann", "players Bob Ann"},
                   "Bob");
    fn_vExpectSaid(r[1], {"chat 255 Ann: hello-from-Ann"}, "Bob");
    EXPECT_EQ(r[1].iSignal, 9);
    fn_vDumpOnFailure(r);
}

}  // namespace
