// tests/netlib/transport/netns.h — the transport tests run in a network
// namespace of their own, holding only an up loopback interface, so nothing
// they send can leave the machine. The test program enters it before main
// (while it is still one thread); the machines it starts inherit it.
#pragma once
#include <cstdlib>
#include <string>

// Empty when inside the private namespace, else why not (tests then skip).
const std::string& fn_szNetNamespaceProblem();

// Without a namespace a network scenario cannot run: it is skipped where
// ctest's summary shows it, and under CI (CI=true) it fails, so network play
// never goes untested while the run stays green.
#define DM_REQUIRE_NET_NAMESPACE()                                                                  \
    do {                                                                                            \
        if (fn_szNetNamespaceProblem().empty()) break;                                              \
        const char* szCi = std::getenv("CI");                                                       \
        if (szCi && std::string(szCi) == "true")                                                    \
            FAIL() << "CI: no private network namespace: " << fn_szNetNamespaceProblem();           \
        GTEST_SKIP() << "no private network namespace: " << fn_szNetNamespaceProblem();             \
    } while (0)
