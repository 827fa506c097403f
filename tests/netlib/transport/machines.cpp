// tests/netlib/transport/machines.cpp — several machines as processes.
#include "machines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

std::map<std::string, std::string> fn_mLoopbackEnv(int k, int n)
{
    std::string szPeers;
    for (int i = 1; i <= n; ++i) szPeers += (i > 1 ? "," : "") + std::string("127.0.0.") + std::to_string(i);
    return {{"DASHMOOR_NET_ADDRESS", "127.0.0." + std::to_string(k)}, {"DASHMOOR_NET_PEERS", szPeers}};
}

// A hosts, B joins once A has touched "hosted", and C joins once B has touched "b-joined", so the
// order of joining is fixed. A changes the track from 5 to 7 after all three are in, and the
// joiners wait for track=7 before "show", so all three are expected to show the same session and
// players.
void fn_vRunThreeMachineScenario(const TempDir& dir, const std::vector<std::string>& a_szOptions,
                                 bool bWithLoopbackEnv, const std::vector<std::string>& a_szJoinerPrelude,
                                 const std::vector<std::string>& a_szSettle)
{
    // A waits for two messages, one greeting from each joiner, and for two acknowledgements, as
    // its reliable message goes to two machines. B and C each wait for three: two from A and one
    // from the other joiner.
    tdstMachine a{a_szOptions,
                  fn_a_szWithLinger({"sessiondata track=5", "playerdata v1:A", "touch hosted", "waitplayers 3 30000",
                                     "sessiondata track=7", "waitplayerdata 20000 v1:C", "show",
                                     "send all once hello-from-A", "recv 2 20000", "send all rel reliable-from-A",
                                     "waitacks 2 30000"},
                                    1, 3),
                  {}};
    tdstMachine b{a_szOptions,
                  fn_a_szWithLinger({"waitfile hosted 30000", "playerdata v1:B", "enum 20000", "join 30000",
                                     "touch b-joined", "waitplayers 3 30000", "waitsession 20000 track=7", "show",
                                     "send all once hello-from-B", "recv 3 20000"},
                                    2, 3),
                  {}};
    tdstMachine c{a_szOptions,
                  fn_a_szWithLinger({"waitfile b-joined 30000", "playerdata v1:C", "enum 20000 2", "join 30000",
                                     "waitsession 20000 track=7", "show", "send all once hello-from-C", "recv 3 20000"},
                                    3, 3),
                  {}};
    // The prelude goes in at position 1, behind the opening "waitfile", so a joiner starts on it
    // only when the machine before it is ready.
    for (tdstMachine* m : {&b, &c}) {
        auto at = m->a_szScript.begin() + 1;
        m->a_szScript.insert(at, a_szJoinerPrelude.begin(), a_szJoinerPrelude.end());
    }
    // The settling lines go in front of the first "send " line, so they run after "show" and
    // before any traffic. The prelude is already in place by now; a prelude line starting with
    // "send " would draw them to itself.
    for (tdstMachine* m : {&a, &b, &c}) {
        auto at = m->a_szScript.begin();
        while (at != m->a_szScript.end() && at->compare(0, 5, "send ") != 0) ++at;
        m->a_szScript.insert(at, a_szSettle.begin(), a_szSettle.end());
    }
    a.a_szOptions.insert(a.a_szOptions.end(), {"--id", "100"});
    b.a_szOptions.insert(b.a_szOptions.end(), {"--id", "20"});
    c.a_szOptions.insert(c.a_szOptions.end(), {"--id", "30"});
    if (bWithLoopbackEnv) {
        a.mEnv = fn_mLoopbackEnv(1, 3);
        b.mEnv = fn_mLoopbackEnv(2, 3);
        c.mEnv = fn_mLoopbackEnv(3, 3);
    }
    auto r = fn_a_stRunMachines(dir, {a, b, c});
    const std::vector<std::string> k_aShown = {"session track=7", "player v1:A", "player v1:B", "player v1:C"};
    // Wanted lines follow each script: A and B run "waitplayers" and so must print "players 3",
    // while C does not run it and shows the full count in its join line instead.
    std::vector<std::string> aA = {"players 3"};
    aA.insert(aA.end(), k_aShown.begin(), k_aShown.end());
    aA.insert(aA.end(), {"recv B hello-from-B", "recv C hello-from-C", "acks 2 pending=0", "done"});
    fn_vExpectInOrder(r[0], aA, "A");
    std::vector<std::string> aB = {"enum 0 found=1", "join 0 reason=0 players=2", "players 3"};
    aB.insert(aB.end(), k_aShown.begin(), k_aShown.end());
    aB.insert(aB.end(), {"recv A hello-from-A", "recv A reliable-from-A", "recv C hello-from-C", "done"});
    fn_vExpectInOrder(r[1], aB, "B");
    std::vector<std::string> aC = {"join 0 reason=0 players=3"};
    aC.insert(aC.end(), k_aShown.begin(), k_aShown.end());
    aC.insert(aC.end(), {"recv A hello-from-A", "recv A reliable-from-A", "recv B hello-from-B", "done"});
    fn_vExpectInOrder(r[2], aC, "C");
    fn_vDumpOnFailure(r);
}

// The caller's scripts and options come first and the shared steps are appended to copies, so a
// test can open its connection before the session starts. The environment stays as the caller gave
// it.
void fn_vRunTwoMachineScenario(const TempDir& dir, const tdstMachine& stA, const tdstMachine& stB, bool bDamagingLine)
{
    tdstMachine a = stA, b = stB;
    // On a damaging line the greetings go out as "rel" too. A then has two messages to be
    // acknowledged instead of one, which is why its script and its wanted output change from 1 to
    // 2 together.
    const std::string szOnce = bDamagingLine ? "rel" : "once";
    std::vector<std::string> aScriptA = a.a_szScript, aScriptB = b.a_szScript;
    aScriptA.insert(aScriptA.end(), {"sessiondata track=5", "playerdata v1:A", "touch hosted", "waitplayers 2 30000",
                                     "sessiondata track=7", "show", "send all " + szOnce + " hello-from-A",
                                     "send all rel reliable-from-A", "recv 2 20000",
                                     bDamagingLine ? "waitacks 2 30000" : "waitacks 1 30000"});
    // The second message carries 904 characters, "big-" and 900 times x, to put a long payload
    // through the transport.
    aScriptB.insert(aScriptB.end(), {"waitfile hosted 30000", "playerdata v1:B", "enum 20000", "join 30000",
                                     "waitsession 20000 track=7", "show", "send all rel reliable-from-B",
                                     "send all " + szOnce + " big-" + std::string(900, 'x'), "recv 2 20000"});
    a.a_szScript = fn_a_szWithLinger(aScriptA, 1, 2);
    b.a_szScript = fn_a_szWithLinger(aScriptB, 2, 2);
    a.a_szOptions.insert(a.a_szOptions.end(), {"--id", "100"});
    b.a_szOptions.insert(b.a_szOptions.end(), {"--id", "20"});
    auto r = fn_a_stRunMachines(dir, {a, b});
    const std::vector<std::string> k_aShown = {"session track=7", "player v1:A", "player v1:B"};
    std::vector<std::string> aA = {"players 2"};
    aA.insert(aA.end(), k_aShown.begin(), k_aShown.end());
    // The big message is wanted before the reliable one although B sends them the other way round.
    // fn_vExpectInOrder depends on this order, so it must match what "recv" prints, not the order
    // of sending.
    aA.insert(aA.end(), {"recv B big-" + std::string(900, 'x'), "recv B reliable-from-B",
                         bDamagingLine ? "acks 2 pending=0" : "acks 1 pending=0", "done"});
    fn_vExpectInOrder(r[0], aA, "A");
    std::vector<std::string> aB = {"enum 0 found=1", "join 0 reason=0 players=2"};
    aB.insert(aB.end(), k_aShown.begin(), k_aShown.end());
    aB.insert(aB.end(), {"recv A hello-from-A", "recv A reliable-from-A", "done"});
    fn_vExpectInOrder(r[1], aB, "B");
    fn_vDumpOnFailure(r);
}

// Brings three machines into one session, has C die, and lets A and B go on with the caller's own
// lines. The output of A and B is left for the caller to check; results are in the order A, B, C.
std::vector<tdstRunResult> fn_a_stRunWithThirdKilled(const TempDir& dir, const std::vector<std::string>& a_szOptions,
                                                     const std::vector<std::string>& a_szJoinerPrelude,
                                                     const std::vector<std::string>& a_szSettle,
                                                     const std::vector<std::string>& a_szAfterA,
                                                     const std::vector<std::string>& a_szAfterB)
{
    // Takes the first list by value and returns the joined copy, so the caller's lists stay
    // unchanged and calls can be nested.
    auto fn_a_szJoin = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::string> aA = fn_a_szJoin({"sessiondata dying", "playerdata v1:A", "touch hosted",
                                               "waitplayers 3 30000"}, a_szSettle);
    // Each machine touches its ready file after settling and waits for the other two, so C cannot
    // die while someone is still joining. A and B then wait for "c-dying" and pump before the
    // caller's lines begin.
    aA = fn_a_szJoin(aA, {"touch a-ready", "waitfile b-ready 30000", "waitfile c-ready 30000",
                          "waitfile c-dying 30000", "pump 300"});
    std::vector<std::string> aB = fn_a_szJoin({"waitfile hosted 30000"}, a_szJoinerPrelude);
    aB = fn_a_szJoin(aB, {"playerdata v1:B", "enum 20000", "join 30000", "touch b-joined", "waitplayers 3 30000"});
    aB = fn_a_szJoin(fn_a_szJoin(aB, a_szSettle), {"touch b-ready", "waitfile a-ready 30000",
                                                   "waitfile c-ready 30000", "waitfile c-dying 30000", "pump 300"});
    std::vector<std::string> aC = fn_a_szJoin({"waitfile b-joined 30000"}, a_szJoinerPrelude);
    aC = fn_a_szJoin(aC, {"playerdata v1:C", "enum 20000 2", "join 30000", "waitplayers 3 30000"});
    // The mark "c-dying" must come before "die", since C can touch nothing afterwards and the
    // others would wait for it in vain.
    aC = fn_a_szJoin(fn_a_szJoin(aC, a_szSettle),
                     {"touch c-ready", "waitfile a-ready 30000", "waitfile b-ready 30000", "touch c-dying", "die"});
    // The linger count is 2 although three machines run: C is killed before it could mark its end,
    // and waiting for done-3 would hold A and B up.
    tdstMachine a{a_szOptions, fn_a_szWithLinger(fn_a_szJoin(aA, a_szAfterA), 1, 2), fn_mLoopbackEnv(1, 3)};
    tdstMachine b{a_szOptions, fn_a_szWithLinger(fn_a_szJoin(aB, a_szAfterB), 2, 2), fn_mLoopbackEnv(2, 3)};
    tdstMachine c{a_szOptions, aC, fn_mLoopbackEnv(3, 3)};
    a.a_szOptions.insert(a.a_szOptions.end(), {"--id", "100"});
    b.a_szOptions.insert(b.a_szOptions.end(), {"--id", "20"});
    c.a_szOptions.insert(c.a_szOptions.end(), {"--id", "30"});
    auto r = fn_a_stRunMachines(dir, {a, b, c});
    // Signal 9 is SIGKILL, so C must have been killed and not have ended by itself. The check does
    // not stop the test, and the results are still returned.
    EXPECT_EQ(r[2].iSignal, 9) << "C was to be killed\n" << r[2].szStdout;
    return r;
}
