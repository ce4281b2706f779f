/*
 * Opens a pseudo-terminal master in non-blocking mode and keeps the slave path, which code under
 * test can open like a serial device. Write loops until every byte is taken or a deadline passes,
 * waiting with poll when the master is full; Read waits once at most, then returns what a single
 * read gives.
 */
#include "platform/serial/PseudoTerminal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int Remaining(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Clamped to zero so poll is never handed a negative wait, which it would take as waiting
    // forever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

CPseudoTerminal::CPseudoTerminal() {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    char name[128];
    // On any failure m_master stays -1 and m_slavePath stays empty, so every later Write fails and
    // every Read returns nothing.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof(name)) != 0) {
        ::close(fd);
        return;
    }
    m_master = fd;
    m_slavePath = name;
}

CPseudoTerminal::~CPseudoTerminal() { Close(); }

void CPseudoTerminal::Close() {
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool CPseudoTerminal::Write(const void* bytes, std::size_t size, int timeoutMs) {
    if (m_master < 0)
        return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        ssize_t n = ::write(m_master, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd pfd{m_master, POLLOUT, 0};
        int wait = Remaining(end);
        // A passed deadline, a poll timeout or a poll error all fail the write, even if some bytes
        // were already sent.
        if (wait == 0 || ::poll(&pfd, 1, wait) <= 0)
            return false;
    }
    return true;
}

std::vector<std::uint8_t> CPseudoTerminal::Read(std::size_t max, int timeoutMs) {
    std::vector<std::uint8_t> bytes;
    if (m_master < 0 || max == 0)
        return bytes;
    // The poll result is not checked: the read that follows decides, and when no data came it
    // simply yields an empty vector.
    if (timeoutMs > 0) {
        pollfd pfd{m_master, POLLIN, 0};
        ::poll(&pfd, 1, timeoutMs);
    }
    bytes.resize(max);
    ssize_t n;
    do {
        n = ::read(m_master, bytes.data(), max);
    } while (n < 0 && errno == EINTR);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}
