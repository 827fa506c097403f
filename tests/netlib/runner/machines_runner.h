// tests/netlib/runner/machines_runner.h — several test machines as
// processes, and checks of what they printed.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "tempdir.h"

struct tdstMachine {
    std::vector<std::string> a_szOptions;
    std::vector<std::string> a_szScript;
    std::map<std::string, std::string> mEnv = {};  // added to the environment
};

// Runs machine i (1-based) of the list with its options and script, all at once.
std::vector<tdstRunResult> fn_a_stRunMachines(const TempDir& dir, const std::vector<tdstMachine>& a_stMachines);
// Everything each machine said, when something went wrong.
void fn_vDumpOnFailure(const std::vector<tdstRunResult>& r);
std::vector<std::string> fn_a_szLines(const std::string& s);
// The machine printed these lines in this order (other lines may come between).
void fn_vExpectInOrder(const tdstRunResult& r, const std::vector<std::string>& a_szWanted, const char* szWho);
// The first line the machine printed that starts so, or "".
std::string fn_szLineStarting(const tdstRunResult& r, const std::string& szStart);
// Each machine marks its end and waits for the others before it leaves,
// taking the messages that still come meanwhile.
std::vector<std::string> fn_a_szWithLinger(std::vector<std::string> a, int iMe, int iMachines);
