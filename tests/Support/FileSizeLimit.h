#pragma once

#include <csignal>

#include <sys/resource.h>

namespace orlentis::test {

// While it lives, the process may grow no file: every write past a file's end fails with EFBIG, as
// a full disk fails it, for any user (root too). SIGXFSZ is ignored meanwhile, as the application
// ignores it, so the write fails instead of ending the process.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_previousAction);
        ::getrlimit(RLIMIT_FSIZE, &m_previousLimit);
        rlimit nothing = m_previousLimit;
        nothing.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &nothing);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        ::sigaction(SIGXFSZ, &m_previousAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct sigaction m_previousAction {};
    rlimit m_previousLimit{};
};

} // namespace orlentis::test
