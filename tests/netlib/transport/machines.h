// tests/netlib/transport/machines.h — running several test machines over one
// of the game's transports and reading what they printed.
#pragma once
#include <map>
#include <string>
#include <vector>


#include "machines_runner.h"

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
// Over a line that damages bytes every message goes reliably: the link's
// additive packet sum passes a packet that lost two bytes when the first two
// of the next packet add up the same, level 1 then drops the message whose
// payload sum fails, and only a reliable message comes again.
void fn_vRunTwoMachineScenario(const TempDir& dir, const tdstMachine& stA, const tdstMachine& stB,
                               bool bDamagingLine = false);

// Host A, then B and C join; once all are ready C is killed (no goodbye).
// Then A and B run their scripts. C's output ends where it died.
std::vector<tdstRunResult> fn_a_stRunWithThirdKilled(const TempDir& dir, const std::vector<std::string>& a_szOptions,
                                                     const std::vector<std::string>& a_szJoinerPrelude,
                                                     const std::vector<std::string>& a_szSettle,
                                                     const std::vector<std::string>& a_szAfterA,
                                                     const std::vector<std::string>& a_szAfterB);
