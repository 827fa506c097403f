// tests/netlib/transport/machines.h — running several test machines over one
// of the game's transports and reading what they printed.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "tempdir.h"

struct tdstMachine {
    std::vector<std::string> a_szOptions;
    std::vector<std::string> a_szScript;
    std::map<std::string, std::string> mEnv;
};

std::vector<tdstRunResult> fn_a_stRunMachines(const TempDir& dir, const std::vector<tdstMachine>& a_stMachines);
void fn_vDumpOnFailure(const std::vector<tdstRunResult>& r);
// The machine printed these lines in this order (other lines may come between).
void fn_vExpectInOrder(const tdstRunResult& r, const std::vector<std::string>& a_szWanted, const char* szWho);
// Each machine marks its end and waits for the others before it leaves.
std::vector<std::string> fn_a_szWithLinger(std::vector<std::string> a, int iMe, int iMachines);
// Winsock settings of machine k of n: 127.0.0.k, peers 127.0.0.1 to .n.
std::map<std::string, std::string> fn_mLoopbackEnv(int k, int n);

// Host A, then B and C join; everybody sees everybody, messages reach all,
// reliable ones are acknowledged. The three scripts and their checks.
// The joiners run their prelude once the host is up; everybody runs the
// settling commands before the first message goes out.
void fn_vRunThreeMachineScenario(const TempDir& dir, const std::vector<std::string>& a_szOptions,
                                 bool bWithLoopbackEnv, const std::vector<std::string>& a_szJoinerPrelude = {},
                                 const std::vector<std::string>& a_szSettle = {});

// Host A and joiner B over a point-to-point link (cable or modem call):
// they find each other, join, share data and deliver reliable messages.
void fn_vRunTwoMachineScenario(const TempDir& dir, const tdstMachine& stA, const tdstMachine& stB);
