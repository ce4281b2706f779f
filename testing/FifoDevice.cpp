#include "testing/FifoDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovtest {

FifoDevice::FifoDevice(std::string path) : m_path(std::move(path)) {
    // Non-blocking: the reading end opens without a writer, and reading an empty
    // FIFO answers at once.
    if (::mkfifo(m_path.c_str(), 0600) == 0)
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

FifoDevice::~FifoDevice() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string FifoDevice::Take() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return bytes;
    }
}

}  // namespace tovtest
