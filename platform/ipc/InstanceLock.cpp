/*
 * Takes and holds the single-instance lock. Acquire opens or creates the lock file at Path with
 * mode 0600 and takes a non-blocking exclusive flock on it, then keeps the descriptor in m_fd for
 * as long as the lock is held. Release and the destructor close that descriptor. A second Acquire
 * while the lock is held returns Acquired at once, and m_error is set only when the result is
 * Failed.
 */
#include "platform/ipc/InstanceLock.h"

#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

std::string GetRuntimeFolder() {
    // Qt checks that $XDG_RUNTIME_DIR is the user's own and private, and makes a
    // private fallback when it is not set.
    std::string folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    // The trailing slash lets Path and MessageSocketPath append a name directly.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

CInstanceLock::CInstanceLock(std::string name) : m_name(std::move(name)) {}

CInstanceLock::~CInstanceLock() { Release(); }

std::string CInstanceLock::Path() const {
    const std::string folder = GetRuntimeFolder();
    return folder.empty() ? std::string() : folder + m_name + ".lock";
}

CInstanceLock::State CInstanceLock::Acquire() {
    if (m_fd >= 0)
        return State::Acquired;
    m_error.clear();
    const std::string path = Path();
    if (path.empty()) {
        m_error = "there is no runtime folder";
        return State::Failed;
    }
    // O_NOFOLLOW makes the open fail on a symbolic link at the path. O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = path + ": " + std::error_code(errno, std::generic_category()).message();
        return State::Failed;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved before close, which may overwrite it.
        const int err = errno;
        ::close(fd);
        // A lock held by another descriptor is not an error, so m_error stays empty.
        if (err == EWOULDBLOCK)
            return State::HeldElsewhere;
        m_error = path + ": " + std::error_code(err, std::generic_category()).message();
        return State::Failed;
    }
    m_fd = fd;
    return State::Acquired;
}

void CInstanceLock::Release() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Resetting m_fd makes Release safe to repeat, so the destructor does nothing after an
    // explicit Release.
    m_fd = -1;
}
