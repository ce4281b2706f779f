#include "platform/base/OutputFile.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/FileInUse.h"
#include "platform/base/ProcessGone.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A full disk has its own words; the other errors are the usual ones.
// No room: the disk, the user's quota, or the largest file the system lets this
// process write.
long WriteError(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG ? ERROR_DISK_FULL : Win32ErrorFromErrno(err);
}

// Whether the existing file may be replaced. A file without any write bit is
// read-only for everyone, the superuser too, as a file with Windows' read-only
// attribute is. Otherwise this user must be able to open it for writing, which
// honours owner, group, ACLs and read-only mounts; the open writes and truncates
// nothing (and a regular file's open never blocks). Without this the rename would
// replace a file its mode forbids writing.
// `name` is taken relative to the folder `dirFd` (AT_FDCWD: a path as it is);
// `flags` are added to the open's.
long CheckWritable(int dirFd, const std::string& name, const struct stat& st, int flags = 0) {
    if ((st.st_mode & 0222) == 0)
        return ERROR_ACCESS_DENIED;
    const int fd = OpenAtCloseOnExec(dirFd, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | flags);
    if (fd < 0)
        return Win32ErrorFromErrno(errno);
    ::close(fd);
    return ERROR_SUCCESS;
}

// Whether the open file starts with SQLite's header.
bool HasDatabaseHeader(int fd) {
    static constexpr char kHeader[] = "SQLite format 3";   // with its terminating zero: 16 bytes
    char head[sizeof kHeader] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got == sizeof head && std::memcmp(head, kHeader, sizeof head) == 0;
}

// What an own folder's entry is to the program, from its own stat: only a regular
// file of this user is its own.
long OwnEntryVerdict(const struct stat& st) {
    if (S_ISLNK(st.st_mode) || st.st_uid != ::getuid())
        return ERROR_CANT_ACCESS_FILE;
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    return S_ISREG(st.st_mode) ? ERROR_SUCCESS : ERROR_BAD_FILE_TYPE;
}

// The checks of an own file's target, the entry `name` of the held folder `dirFd`:
// nothing there yet, or a regular file of this user that is no database and may be
// written. Nothing is followed: the entry itself is looked at and opened.
long CheckOwnEntryTarget(int dirFd, const std::string& name, struct stat& old, bool& exists) {
    exists = false;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return ERROR_BAD_PATHNAME;
    if (::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
    exists = true;
    if (const long err = OwnEntryVerdict(old))
        return err;
    const int fd = OpenAtCloseOnExec(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    const bool database = fd >= 0 && HasDatabaseHeader(fd);
    if (fd >= 0)
        ::close(fd);
    if (database)
        return ERROR_FILE_EXISTS;
    return CheckWritable(dirFd, name, old, O_NOFOLLOW);
}

}  // namespace

std::string ResolveWritePath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

COutputFile::~COutputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlinkat(m_dirFd >= 0 ? m_dirFd : AT_FDCWD, m_temp.c_str(), 0);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

namespace {

// The checks of CheckOutputFile. `target` receives the path to replace, `old` its
// stat and `exists` whether there is a file.
long CheckTarget(const std::string& path, const std::string& ownFile, OutputKind kind, std::string& target,
                 struct stat& old, bool& exists) {
    if (path.empty())
        return ERROR_BAD_PATHNAME;
    if (kind != OutputKind::OwnFile && IsFileInUse(path, ownFile))
        return ERROR_SHARING_VIOLATION;
    target = ResolveWritePath(path);
    exists = ::stat(target.c_str(), &old) == 0;
    if (!exists) {
        // A new file: its folder must be there.
        const long err = Win32ErrorForMissing(target, errno);
        return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
    }
    if (S_ISDIR(old.st_mode))
        return ERROR_ACCESS_DENIED;
    if (!S_ISREG(old.st_mode))
        return ERROR_BAD_FILE_TYPE;
    if (kind != OutputKind::OwnFile && IsFileOpenElsewhere(target))
        return ERROR_LOCK_VIOLATION;
    if (kind != OutputKind::Database && IsDatabaseFile(target))
        return ERROR_FILE_EXISTS;
    return CheckWritable(AT_FDCWD, target, old);
}

}  // namespace

bool IsDatabaseFile(const std::string& path) {
    long error = ERROR_SUCCESS;
    const int fd = OpenRegularFile(path, O_RDONLY, 0, &error);
    if (fd < 0)
        return false;
    const bool database = HasDatabaseHeader(fd);
    ::close(fd);
    return database;
}

COwnFolder::~COwnFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

long COwnFolder::Open(const std::string& base, const std::string& relative) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    int fd = OpenCloseOnExec(base.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
    // Each folder below `base` is opened from its parent and not through a link, so
    // that nothing between a check and a write or a removal can lead elsewhere.
    for (std::size_t from = 0; from < relative.size();) {
        std::size_t to = relative.find('/', from);
        if (to == std::string::npos)
            to = relative.size();
        const std::string part = relative.substr(from, to - from);
        from = to + 1;
        if (part.empty() || part == ".")
            continue;
        long err = ERROR_SUCCESS;
        int next = -1;
        if (part == "..") {
            err = ERROR_PATH_NOT_FOUND;
        } else if ((next = OpenAtCloseOnExec(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) < 0) {
            const int openErr = errno;
            struct stat st {};
            if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                err = ERROR_CANT_ACCESS_FILE;
            else
                err = openErr == ENOENT || openErr == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(openErr);
        } else if (struct stat st {}; ::fstat(next, &st) != 0 || st.st_uid != ::getuid()) {
            // Another user's folder: what is put there is not this user's to keep.
            ::close(next);
            next = -1;
            err = ERROR_CANT_ACCESS_FILE;
        }
        ::close(fd);
        fd = next;
        if (err != ERROR_SUCCESS)
            return err;
    }
    m_fd = fd;
    return ERROR_SUCCESS;
}

std::vector<std::string> COwnFolder::Names() const {
    std::vector<std::string> names;
    // The listing reads a handle of its own; the folder's stays as it is.
    const int listFd = m_fd >= 0 ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

long COwnFolder::CheckEntry(const std::string& name, struct stat* st) const {
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return ERROR_BAD_PATHNAME;
    struct stat own {};
    if (::fstatat(m_fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        return Win32ErrorFromErrno(errno);
    if (st)
        *st = own;
    return OwnEntryVerdict(own);
}

long CheckOutputFile(const std::string& path, const std::string& ownFile, OutputKind kind) {
    std::string target;
    struct stat old {};
    bool exists = false;
    return CheckTarget(path, ownFile, kind, target, old, exists);
}

namespace {
std::atomic<OutputFileHook> g_flushedHook{nullptr};
}  // namespace

void SetOutputFileFlushedHook(OutputFileHook hook) { g_flushedHook = hook; }

long COutputFile::Create(const std::string& path, const std::string& ownFile, OutputKind kind) {
    struct stat old {};
    if (const long err = CheckTarget(path, ownFile, kind, m_target, old, m_exists))
        return err;
    m_path = path;
    m_ownFile = ownFile;
    m_kind = kind;
    if (m_exists) {
        m_mode = old.st_mode & 07777;
        m_uid = old.st_uid;
        m_gid = old.st_gid;
    }

    return MakeTemporaryFile(AT_FDCWD, FolderOfPath(m_target) + "/", NameOfPath(m_target));
}

long COutputFile::Create(const COwnFolder& folder, const std::string& name) {
    if (!folder.IsOpen())
        return ERROR_INVALID_HANDLE;
    struct stat old {};
    if (const long err = CheckOwnEntryTarget(folder.Handle(), name, old, m_exists))
        return err;
    // A handle of its own: the file commits into this folder whatever the caller's
    // handle does meanwhile.
    m_dirFd = ::fcntl(folder.Handle(), F_DUPFD_CLOEXEC, 0);
    if (m_dirFd < 0)
        return Win32ErrorFromErrno(errno);
    m_name = name;
    m_target = name;
    m_kind = OutputKind::OwnFile;
    if (m_exists) {
        m_mode = old.st_mode & 07777;
        m_uid = old.st_uid;
        m_gid = old.st_gid;
    }
    return MakeTemporaryFile(m_dirFd, std::string(), name);
}

long COutputFile::MakeTemporaryFile(int dirFd, const std::string& folder, const std::string& name) {
    static std::atomic<unsigned> counter{0};
    // Created with 0666 so that the umask applies as it would to a fresh file; a
    // private copy is its owner's alone until Commit gives it its mode.
    const mode_t createMode = m_forcedMode >= 0 ? 0600 : 0666;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
        const std::string temp = folder + "." + name + suffix;
        m_fd = OpenAtCloseOnExec(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, createMode);
        if (m_fd >= 0)
            m_temp = temp;
        else if (errno != EEXIST)
            return dirFd == AT_FDCWD ? Win32ErrorForMissing(temp, errno) : Win32ErrorFromErrno(errno);
    }
    return m_fd >= 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
}

long COutputFile::CheckAgain() const {
    struct stat now {};
    bool exists = false;
    if (m_dirFd >= 0)
        return CheckOwnEntryTarget(m_dirFd, m_name, now, exists);
    std::string target;
    return CheckTarget(m_path, m_ownFile, m_kind, target, now, exists);
}

long COutputFile::Write(const std::string& data) {
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WriteError(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

long COutputFile::Commit(Durability durability) {
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    long err = ERROR_SUCCESS;
    if (m_forcedMode >= 0 && ::fchmod(m_fd, static_cast<mode_t>(m_forcedMode)) != 0)
        err = Win32ErrorFromErrno(errno);
    if (err == ERROR_SUCCESS && m_exists) {
        // Another user writing a shared file must not take it over: the owner stays
        // when we may keep it (the superuser), the group when we belong to it, and
        // else the file is this user's, as a fresh one would be.
        [[maybe_unused]] const bool kept = ::fchown(m_fd, m_uid, m_gid) == 0 ||
                                           ::fchown(m_fd, static_cast<uid_t>(-1), m_gid) == 0;
        if (m_forcedMode < 0 && ::fchmod(m_fd, m_mode) != 0)
            err = Win32ErrorFromErrno(errno);
    }
    // The data may have come through another descriptor (a printer writes by name):
    // fsync pushes it all, and reports a disk that filled up on the way.
    const bool synced = durability == Durability::Synced;
    if (err == ERROR_SUCCESS && synced && ::fsync(m_fd) != 0)
        err = WriteError(errno);
    if (::close(m_fd) != 0 && err == ERROR_SUCCESS)
        err = WriteError(errno);
    m_fd = -1;
    if (const OutputFileHook hook = g_flushedHook; hook != nullptr && err == ERROR_SUCCESS)
        hook();
    // The same file may be in use now, or be another file: a print job and the sync
    // of a large file take their time, and a program may have opened the file, or
    // made a database of it, since. So the last look is right before the rename.
    if (err == ERROR_SUCCESS)
        err = CheckAgain();
    const int at = m_dirFd >= 0 ? m_dirFd : AT_FDCWD;
    if (err == ERROR_SUCCESS && ::renameat(at, m_temp.c_str(), at, m_target.c_str()) != 0)
        err = Win32ErrorFromErrno(errno);
    if (err != ERROR_SUCCESS)
        return err;   // the destructor removes the temporary file
    m_temp.clear();
    if (!synced)
        return ERROR_SUCCESS;
    // Make the rename itself durable; a failure here leaves a correct file behind.
    if (m_dirFd >= 0) {
        ::fsync(m_dirFd);
        return ERROR_SUCCESS;
    }
    const int dirFd = OpenCloseOnExec(FolderOfPath(m_target).c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return ERROR_SUCCESS;
}

namespace {

long WriteWhole(COutputFile& file, const std::string& path, const std::string& content, const std::string& ownFile,
                OutputKind kind) {
    long err = file.Create(path, ownFile, kind);
    if (err == ERROR_SUCCESS)
        err = file.Write(content);
    return err == ERROR_SUCCESS ? file.Commit() : err;
}

}  // namespace

long WriteOutputFile(const std::string& path, const std::string& content, const std::string& ownFile,
                     OutputKind kind) {
    COutputFile file;
    return WriteWhole(file, path, content, ownFile, kind);
}

long WritePrivateOutputFile(const std::string& path, const std::string& content, OutputKind kind) {
    COutputFile file;
    file.SetMode(kPrivateFileMode);
    return WriteWhole(file, path, content, {}, kind);
}

long WritePrivateOutputFile(const COwnFolder& folder, const std::string& name, const std::string& content) {
    COutputFile file;
    file.SetMode(kPrivateFileMode);
    long err = file.Create(folder, name);
    if (err == ERROR_SUCCESS)
        err = file.Write(content);
    return err == ERROR_SUCCESS ? file.Commit() : err;
}

unsigned CopyModeOf(unsigned sourceMode) { return (sourceMode & 0777) | S_IRUSR | S_IWUSR; }

long CopyFileData(int in, int out) {
    // The kernel copies between the two files without passing the bytes through
    // here; where it cannot (another file system type), read and write it is.
    bool kernelCopy = true;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            static thread_local char buffer[1 << 20];
            n = ::read(in, buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno != EINTR) {
                    n = -1;
                    break;
                }
                done += w > 0 ? w : 0;
            }
        }
        if (n == 0)
            return ERROR_SUCCESS;
        if (n < 0 && errno != EINTR)
            return WriteError(errno);
    }
}

long CopyToOutputFile(const std::string& source, const std::string& target, const std::string& ownFile,
                      OutputKind kind) {
    const int in = OpenCloseOnExec(source.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (in < 0)
        return Win32ErrorForMissing(source, errno);
    struct stat st {};
    long err = ::fstat(in, &st) != 0 ? Win32ErrorFromErrno(errno) : ERROR_SUCCESS;
    if (err == ERROR_SUCCESS && !S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE;
    COutputFile file;
    file.SetMode(CopyModeOf(st.st_mode));
    if (err == ERROR_SUCCESS)
        err = file.Create(target, ownFile, kind);
    const int out = err == ERROR_SUCCESS ? OpenCloseOnExec(file.TempPath().c_str(), O_WRONLY | O_NOFOLLOW) : -1;
    if (err == ERROR_SUCCESS && out < 0)
        err = Win32ErrorFromErrno(errno);
    if (err == ERROR_SUCCESS)
        err = CopyFileData(in, out);
    if (out >= 0 && ::close(out) != 0 && err == ERROR_SUCCESS)
        err = WriteError(errno);
    ::close(in);
    return err == ERROR_SUCCESS ? file.Commit() : err;
}

namespace {

// The process writing the temporary file `fileName` of COutputFile for a target
// that `isTarget` accepts (".<name>.<pid>.<n>.tmp"), or 0 when it is none.
long TemporaryFileWriter(const std::string& fileName, const std::function<bool(const std::string& name)>& isTarget) {
    constexpr const char* kSuffix = ".tmp";
    if (fileName.size() < 1 + 4 + 4 || fileName[0] != '.' ||
        fileName.compare(fileName.size() - 4, 4, kSuffix) != 0)
        return 0;
    const std::string middle = fileName.substr(1, fileName.size() - 1 - 4);   // <name>.<pid>.<n>
    const std::size_t counterDot = middle.rfind('.');
    if (counterDot == std::string::npos || counterDot == 0)
        return 0;
    const std::size_t pidDot = middle.rfind('.', counterDot - 1);
    if (pidDot == std::string::npos || pidDot == 0)
        return 0;
    const std::string pid = middle.substr(pidDot + 1, counterDot - pidDot - 1);
    const std::string counter = middle.substr(counterDot + 1);
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(pid) || !digits(counter) || !isTarget(middle.substr(0, pidDot)))
        return 0;
    return std::stol(pid);
}

}  // namespace

int RemoveAbandonedOutputFiles(const std::string& folder, bool (*isTarget)(const std::string& name)) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const long writer = TemporaryFileWriter(entry->d_name, isTarget);
        if (writer <= 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            IsWriterGone(writer, st.st_mtime) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int RemoveOwnFiles(const std::string& base, const std::string& relative,
                   const std::function<bool(std::string_view name)>& isOwn) {
    COwnFolder folder;
    if (folder.Open(base, relative) != ERROR_SUCCESS)
        return 0;
    int removed = 0;
    for (const std::string& name : folder.Names()) {
        // A file of the program's own name, or what a writer of one left half
        // written when it was killed (a running writer's file stays).
        const long writer = TemporaryFileWriter(name, [&](const std::string& target) { return isOwn(target); });
        if (writer <= 0 && !isOwn(name))
            continue;
        struct stat st {};
        if (folder.CheckEntry(name, &st) == ERROR_SUCCESS && (writer <= 0 || IsWriterGone(writer, st.st_mtime)) &&
            ::unlinkat(folder.Handle(), name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

std::string OutputFileErrorText(long err) {
    switch (err) {
    case ERROR_SHARING_VIOLATION:
        return "The file is in use by this program. Please use another file name.";
    case ERROR_LOCK_VIOLATION:
        return "The file is in use by another program. Please use another file name.";
    case ERROR_FILE_EXISTS:
        return "The file is a database. Please use another file name.";
    case ERROR_BAD_FILE_TYPE:
        return "This is not a regular file: a pipe, a device or a socket cannot be written to.";
    case ERROR_CANT_ACCESS_FILE:
        return "This is not the program's own: a link, or a folder or file of another user, is not written to.";
    default:
        return TrimRight(GetSystemMessageText(static_cast<HRESULT>(err)));
    }
}
