// tests/support/dies_with_runner.cpp — every test program ends with the
// process that ran it: a ctest stopped by a signal to it alone would
// otherwise leave its test programs running, and with them the games they
// started (those already end with their test program).
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace dies_with_runner {

const bool s_bArmed = [] {
    const pid_t lParent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The runner may have gone before the request was made.
    if (getppid() != lParent) _exit(1);
    return true;
}();

} // namespace dies_with_runner
