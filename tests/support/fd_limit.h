// tests/support/fd_limit.h — while it lives, the process cannot open one
// more file ("too many open files"): a file that is there cannot be read,
// whoever runs the test (root reads files of any mode).
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class FdLimit {
public:
    FdLimit()
    {
        getrlimit(RLIMIT_NOFILE, &m_stOld);
        // The lowest free descriptor: every lower one is taken.
        const int iFree = fcntl(0, F_DUPFD, 0);
        if (iFree >= 0) close(iFree);
        rlimit st = m_stOld;
        st.rlim_cur = rlim_t(iFree < 0 ? 0 : iFree);
        setrlimit(RLIMIT_NOFILE, &st);
    }
    ~FdLimit() { setrlimit(RLIMIT_NOFILE, &m_stOld); }
    FdLimit(const FdLimit&) = delete;
    FdLimit& operator=(const FdLimit&) = delete;

private:
    rlimit m_stOld{};
};
