/*
 * Opens a pseudo-terminal's slave by path, sets it raw at a speed, and reads or writes bytes, with
 * gtest assertions on failure.
 */
#include "testing/SlavePort.h"

#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tovtest {

// O_NOCTTY keeps the terminal from becoming the test's controlling terminal; O_NONBLOCK lets read
// return at once when nothing waits.
SlavePort::SlavePort(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}

SlavePort::~SlavePort() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void SlavePort::SetSpeed(speed_t speed) {
    termios t{};
    ASSERT_EQ(::tcgetattr(m_fd, &t), 0);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // ASSERT_EQ returns from this void function on failure, so the flush is then skipped.
    ASSERT_EQ(::tcsetattr(m_fd, TCSANOW, &t), 0);
    ::tcflush(m_fd, TCIFLUSH);
}

namespace {

// Reads what the port has until `enough` holds (or a bound only a hang reaches).
std::vector<std::uint8_t> ReadPort(int fd, const std::function<bool(const std::vector<std::uint8_t>&)>& enough) {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[1024];
    PollUntil([&] {
        // Checked before polling, so a predicate that is already true returns without reading.
        if (enough(out))
            return true;
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, 10);   // returns as soon as bytes come
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.insert(out.end(), buffer, buffer + n);
        return enough(out);
    });
    return out;
}

}  // namespace

std::vector<std::uint8_t> SlavePort::ReadUntil(
    const std::function<bool(const std::vector<std::uint8_t>&)>& enough) {
    return ReadPort(m_fd, enough);
}

void SlavePort::Write(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace tovtest
