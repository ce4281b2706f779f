#include "platform/profile/AtomicFile.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace tovprofile {

namespace {

// The writer's pid when `entry` is a temporary file of the file `name`, else -1.
// The whole pattern must match: ".a.b.12.0.tmp" belongs to "a.b", not to "a".
long TempOwner(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    constexpr std::string_view kSuffix = ".tmp";
    if (entry.size() <= prefix.size() + kSuffix.size() || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(entry.size() - kSuffix.size()) != kSuffix)
        return -1;
    const std::string_view middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - kSuffix.size());
    const std::size_t dot = middle.find('.');
    auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dot == std::string_view::npos || !digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1)))
        return -1;
    // Beyond any pid, a number would turn into a process group when cut to pid_t.
    const long pid = std::strtol(std::string(middle.substr(0, dot)).c_str(), nullptr, 10);
    return pid <= std::numeric_limits<pid_t>::max() ? pid : -1;
}

// Removes the temporary files of `name` whose writers no longer run: a writer killed
// between writing its temporary file and the rename leaves it behind. Called under
// the file's lock, so none of this process's own is still being written either.
void RemoveStaleTemps(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = TempOwner(entry->d_name, name);
        if (pid <= 0)   // kill() would take 0 for this process group
            continue;
        if (pid != self && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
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
    return FolderOfPath(dataPath) + "/." + NameOfPath(dataPath) + ".lock";
}

CFileLock::~CFileLock() { Unlock(); }

long CFileLock::Lock(const std::string& dataPath) {
    Unlock();
    // Only a regular file (or none yet) gets a lock file beside it: a link to a
    // device must not plant one in /dev.
    struct stat data {};
    const bool exists = ::stat(dataPath.c_str(), &data) == 0;
    if (exists && !S_ISREG(data.st_mode))
        return S_ISDIR(data.st_mode) ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE;

    // flock needs no write access, so the lock file is opened read-only: any user
    // who may read it can take the lock, whoever created it. It is never truncated,
    // a link planted at its name is not followed, and a FIFO there cannot hang the
    // open.
    const std::string lockPath = LockFilePath(dataPath);
    int fd = OpenCloseOnExec(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0444);
    if (fd < 0)
        return errno == ELOOP ? ERROR_ACCESS_DENIED : Win32ErrorForMissing(lockPath, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    // Whoever may write the data file must be able to read its lock file; its owner
    // adds the read bits when the data file was opened to more users (a practice
    // sharing its ini through a group).
    if (exists && st.st_uid == ::geteuid()) {
        const mode_t wanted = 0400 | ((data.st_mode & 0222) << 1);
        if ((st.st_mode & wanted) != wanted)
            ::fchmod(fd, (st.st_mode | wanted) & 07777);
    }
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

long ReplaceFile(const std::string& path, const std::string& content) {
    // Readers would refuse the file, and so lose every setting in it.
    if (content.size() > kMaxTextFileSize)
        return ERROR_FILE_TOO_LARGE;
    RemoveStaleTemps(FolderOfPath(path), NameOfPath(path));
    // The program's own settings: written on purpose, whoever holds them open. They
    // name the client's databases and folders, so a new file is its owner's alone;
    // an existing one keeps the mode it was given (a practice may share it through
    // a group). The caller's lock keeps the file from appearing in between.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return WritePrivateOutputFile(path, content, OutputKind::OwnFile);
    return WriteOutputFile(path, content, {}, OutputKind::OwnFile);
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
