// A full disk, as the process sees it while a ScopedFileSizeLimit lives: no file it
// writes may grow past `bytes` (RLIMIT_FSIZE), and a write beyond comes back short
// (EFBIG, which the program takes for a full disk; SQLite: SQLITE_FULL), without
// the signal that would end the process.
#pragma once

namespace tovtest {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(unsigned long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    unsigned long m_before = 0;
    void (*m_signal)(int) = nullptr;
};

}  // namespace tovtest
