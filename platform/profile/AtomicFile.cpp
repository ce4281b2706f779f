#include "platform/profile/AtomicFile.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/Result.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovprofile {

namespace {

std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

long WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Win32ErrorFromErrno(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

}  // namespace

long ReadWholeFile(const std::string& path, std::string& content, struct stat* st) {
    return ReadRegularFile(path, content, kMaxTextFileSize, st);
}

long StatFile(const std::string& path, struct stat& st) {
    if (::stat(path.c_str(), &st) != 0)
        return Win32ErrorForMissing(path, errno);
    return ERROR_SUCCESS;
}

std::string LockFilePath(const std::string& dataPath) {
    return FolderOf(dataPath) + "/." + NameOf(dataPath) + ".lock";
}

CFileLock::~CFileLock() { Unlock(); }

long CFileLock::Lock(const std::string& dataPath) {
    Unlock();
    std::string lockPath = LockFilePath(dataPath);
    int fd = OpenRetry(lockPath.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0)
        return Win32ErrorForMissing(lockPath, errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            long err = Win32ErrorFromErrno(errno);
            ::close(fd);
            return err == ERROR_WRITE_FAULT ? ERROR_LOCK_VIOLATION : err;
        }
    }
    m_fd = fd;
    return ERROR_SUCCESS;
}

void CFileLock::Unlock() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

std::string ResolveWritePath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

long ReplaceFile(const std::string& path, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(path);
    const std::string stem = folder + "/." + NameOf(path) + ".";

    // Created with 0666 so the umask applies as it would to a fresh file; an
    // existing file's permission bits are copied over below.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "%ld.%u.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1));
        temp = stem + suffix;
        fd = OpenRetry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            return Win32ErrorForMissing(temp, errno);
    }
    if (fd < 0)
        return ERROR_ALREADY_EXISTS;

    long err = ERROR_SUCCESS;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = Win32ErrorFromErrno(errno);
    if (err == ERROR_SUCCESS)
        err = WriteAll(fd, content);
    if (err == ERROR_SUCCESS && ::fsync(fd) != 0)
        err = Win32ErrorFromErrno(errno);
    if (::close(fd) != 0 && err == ERROR_SUCCESS)
        err = Win32ErrorFromErrno(errno);
    if (err == ERROR_SUCCESS && ::rename(temp.c_str(), path.c_str()) != 0)
        err = Win32ErrorFromErrno(errno);
    if (err != ERROR_SUCCESS) {
        ::unlink(temp.c_str());
        return err;
    }
    // Make the rename itself durable; a failure here leaves a correct file behind.
    int dirFd = OpenRetry(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return ERROR_SUCCESS;
}

long CreateFolders(const std::string& folder, mode_t mode) {
    if (folder.empty())
        return ERROR_PATH_NOT_FOUND;
    std::string::size_type pos = 0;
    for (;;) {
        pos = folder.find('/', pos + 1);
        std::string part = folder.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
        if (pos == std::string::npos)
            break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_SUCCESS;
}

}  // namespace tovprofile
