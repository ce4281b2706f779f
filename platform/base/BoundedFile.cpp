/*
 * Opens and reads files from outside the program only when they are regular files. The type is
 * checked by stat before the open and again by fstat on the descriptor after it. OpenRegularFile
 * opens with O_NONBLOCK so a FIFO cannot hang the open, then turns blocking back on.
 * ReadRegularFile builds on it and keeps the content within the cap, both from the size at open
 * and from the bytes that actually arrive. Failures come back as Win32 error numbers.
 */
#include "platform/base/BoundedFile.h"

#include "platform/base/Result.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A folder is reported as access denied. Any other file that is not regular, such as a device,
// FIFO or socket, is reported as a bad file type.
long NotRegular(const struct stat& st) { return S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE; }

// Owns a descriptor and closes it when it goes out of scope, so every early return in
// ReadRegularFile closes the file.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() { if (m_fd >= 0) ::close(m_fd); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

// Examples: "a/b.ini" gives "a", "/x" gives "/", and "x" gives ".".
std::string FolderOfPath(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOfPath(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenCloseOnExec(const char* path, int flags, mode_t mode) { return OpenAtCloseOnExec(AT_FDCWD, path, flags, mode); }

int OpenAtCloseOnExec(int dirFd, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A missing path is told apart by looking at its folder. For "/no/such.ini", a missing "/no" gives
// ERROR_PATH_NOT_FOUND, while an existing "/no" gives ERROR_FILE_NOT_FOUND.
long Win32ErrorForMissing(const std::string& path, int err) {
    if (err != ENOENT)
        return Win32ErrorFromErrno(err);
    struct stat st {};
    if (::stat(FolderOfPath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode, long* error) {
    struct stat st {};
    // Nothing else is even opened: opening a device may act on it.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = NotRegular(st);
        return -1;
    }
    // O_NONBLOCK: opening a FIFO would otherwise wait for its other end.
    int fd = OpenCloseOnExec(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        *error = Win32ErrorForMissing(path, errno);
        return -1;
    }
    // The path may have been replaced between the stat above and the open, so the type is checked
    // again on the descriptor that was actually opened.
    if (::fstat(fd, &st) != 0) {
        *error = Win32ErrorFromErrno(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = NotRegular(st);
        ::close(fd);
        return -1;
    }
    // Blocking is restored so that callers reading or writing the stream get normal blocking
    // behaviour.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        *error = Win32ErrorFromErrno(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

long ReadRegularFile(const std::string& path, std::string& content, std::size_t cap, struct stat* st) {
    content.clear();
    long error = ERROR_SUCCESS;
    const int raw = OpenRegularFile(path, O_RDONLY, 0, &error);
    if (raw < 0)
        return error;
    CFd fd(raw);
    struct stat local {};
    if (::fstat(fd.Get(), &local) != 0)
        return Win32ErrorFromErrno(errno);
    // The size at open is checked before anything is allocated, so a huge file is refused without
    // reserving memory for it.
    if (static_cast<unsigned long long>(local.st_size) > cap)
        return ERROR_FILE_TOO_LARGE;
    content.reserve(static_cast<std::size_t>(local.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const long err = Win32ErrorFromErrno(errno);
            content.clear();
            // This is a read, so a failure that the errno mapping gives as a write fault is
            // reported as a read fault.
            return err == ERROR_WRITE_FAULT ? ERROR_READ_FAULT : err;
        }
        if (n == 0)
            break;
        // The file may grow while it is read: the cap holds for what arrives.
        if (content.size() + static_cast<std::size_t>(n) > cap) {
            content.clear();
            return ERROR_FILE_TOO_LARGE;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    if (st)
        *st = local;
    return ERROR_SUCCESS;
}
