// tests/support/file_size_limit.h — a full disk for this process: while a
// FileSizeLimit lives, a write past the given file size fails (EFBIG)
// instead of raising SIGXFSZ, for root as for anyone, with no mount needed.
#pragma once
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t ulBytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_stOld);
        m_pfnOld = std::signal(SIGXFSZ, SIG_IGN);
        rlimit st = m_stOld;
        st.rlim_cur = ulBytes;
        setrlimit(RLIMIT_FSIZE, &st);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_stOld);
        std::signal(SIGXFSZ, m_pfnOld);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_stOld{};
    void (*m_pfnOld)(int) = SIG_DFL;
};
