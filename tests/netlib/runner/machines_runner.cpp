/*
 * Runs a group of test machines as separate processes and checks their printed output. Each
 * machine gets a thread that builds its command line and waits for the program, and the results
 * come back in list order. The checks then split the captured output into lines and compare these
 * with what the test wants. Scripts go through fn_a_szWithLinger before the run, so that no
 * machine leaves while others still need it.
 */
#include "machines_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>

std::vector<tdstRunResult> fn_a_stRunMachines(const TempDir& dir, const std::vector<tdstMachine>& a_stMachines)
{
    std::string szPeers;
    for (size_t i = 0; i < a_stMachines.size(); ++i) szPeers += (i ? "," : "") + std::to_string(i + 1);
    // Sized before the threads start: each thread writes its own element and the vector never
    // grows, so no lock is needed.
    std::vector<tdstRunResult> a_stResults(a_stMachines.size());
    std::vector<std::thread> a_threads;
    // The index is captured by value because the loop goes on changing it. The locals captured by
    // reference stay valid since all threads are joined before the return.
    for (size_t i = 0; i < a_stMachines.size(); ++i)
        a_threads.emplace_back([&, i] {
            tdstRunOptions o;
            o.a_szArgs = {"--dir", dir.path().string(), "--me", std::to_string(i + 1), "--peers", szPeers};
            o.a_szArgs.insert(o.a_szArgs.end(), a_stMachines[i].a_szOptions.begin(), a_stMachines[i].a_szOptions.end());
            o.a_szArgs.push_back("--");
            o.a_szArgs.insert(o.a_szArgs.end(), a_stMachines[i].a_szScript.begin(), a_stMachines[i].a_szScript.end());
            o.mEnvSet = a_stMachines[i].mEnv;
            o.workingDir = dir.path();
            o.timeLimit = std::chrono::seconds(120);
            a_stResults[i] = fn_stRunProgram(DM_NETMACHINE, o);
        });
    for (auto& t : a_threads) t.join();
    return a_stResults;
}

// Looks at the failure state of the running test, so it must come after the checks.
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

// Compares whole lines and moves on at each match: wanting "a", "b" from output "b", "a", "b"
// skips the first "b" and succeeds.
void fn_vExpectInOrder(const tdstRunResult& r, const std::vector<std::string>& a_szWanted, const char* szWho)
{
    EXPECT_EQ(r.iExitCode, 0) << szWho << " " << r.szStderr;
    size_t k = 0;
    for (const std::string& l : fn_a_szLines(r.szStdout))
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

// The mark comes before the waits, otherwise the machines would wait for each other. Machine 2 of
// 3 gets "touch done-2", then lingers for done-1, done-2 and done-3.
std::vector<std::string> fn_a_szWithLinger(std::vector<std::string> a, int iMe, int iMachines)
{
    a.push_back("touch done-" + std::to_string(iMe));
    for (int i = 1; i <= iMachines; ++i) a.push_back("linger done-" + std::to_string(i) + " 60000");
    return a;
}
