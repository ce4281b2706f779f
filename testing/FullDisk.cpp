/*
 * Makes file writes past a byte limit fail rather than end the process. The constructor ignores
 * SIGXFSZ and lowers only the soft RLIMIT_FSIZE, saving both old settings. The destructor restores
 * the limit before the signal handler.
 */
#include "testing/FullDisk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace tovtest {

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_before = limit.rlim_cur;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_before;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_signal);
}

}  // namespace tovtest
