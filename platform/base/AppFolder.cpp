#include "platform/base/AppFolder.h"

#include "platform/base/ProcessGone.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A variable's value when it is set and not empty.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// The user's home: $HOME when it is absolute, else the password database's entry.
std::string HomeFolder() {
    if (const char* home = Variable("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules ask.
std::string DataHome() {
    if (const char* data = Variable("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return WithSlash(data);
    return WithSlash(HomeFolder()) + ".local/share/";
}

// Makes every missing folder of `folder` with mode 0700; 0, or the errno.
int MakeFolders(const std::string& folder) {
    for (std::string::size_type slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        struct stat st {};
        if (::stat(part.c_str(), &st) != 0 && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool NameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Puts the complete file `temp` at `target` unless something already has that
// name: another program starting at the same moment may have put its copy there.
int LinkWithoutReplacing(const std::string& temp, const std::string& target) {
    if (::link(temp.c_str(), target.c_str()) == 0 || errno == EEXIST)
        return 0;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // File systems without hard links.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

// A copy in progress is the hidden file ".<name>.<pid>.XXXXXX" beside its target,
// made by mkostemp in the process <pid>.
std::string TempPrefix(const std::string& name) { return "." + name + "."; }

// The process that writes the copy `fileName` of the default database `name`: its
// pid; 0 for a name without one (as earlier versions made them); -1 when the file
// is not such a copy at all.
long CopyOwner(const std::string& fileName, const std::string& name) {
    const std::string prefix = TempPrefix(name);
    constexpr std::size_t kRandom = 6;   // mkostemp's XXXXXX
    if (fileName.size() < prefix.size() + kRandom || fileName.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const auto isRandom = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (!std::all_of(fileName.end() - kRandom, fileName.end(), isRandom))
        return -1;
    const std::string middle = fileName.substr(prefix.size(), fileName.size() - prefix.size() - kRandom);
    if (middle.empty())
        return 0;
    if (middle.size() < 2 || middle.size() > 11 || middle.back() != '.' ||
        !std::all_of(middle.begin(), middle.end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(middle.substr(0, middle.size() - 1));
}

// A copy left behind by a program that ended before it was complete (killed, or
// the machine went down): its process is gone, or it has not been written to for
// longer than any copy takes. A copy that another program is writing right now is
// neither.
bool IsStaleCopy(long owner, const struct stat& st) {
    constexpr std::time_t kLongestCopySeconds = 60;
    if (IsWriterGone(owner, st.st_mtime))
        return true;
    return std::time(nullptr) - st.st_mtime > kLongestCopySeconds;
}

// Removes the stale hidden copies of the default databases from `folder`; only
// regular files of the user's own, only by the names the copies are made under.
void RemoveStaleCopies(const std::string& folder) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string fileName = entry.path().filename().string();
        for (const char* name : kDefaultDatabases) {
            const long owner = CopyOwner(fileName, name);
            if (owner < 0)
                continue;
            const std::string path = entry.path().string();
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                IsStaleCopy(owner, st))
                ::unlink(path.c_str());
            break;
        }
    }
}

// Copies `source` to `target`, which must not exist yet; 0, or the errno.
int CopyNew(const std::string& source, const std::string& target) {
    const fs::path path(target);
    std::string temp = (path.parent_path() / (TempPrefix(path.filename().string()) + std::to_string(::getpid()) +
                                               ".XXXXXX"))
                           .string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    std::error_code ec;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    // The user's copy is writable whatever the shipped file's mode.
    if (!ec)
        fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    int err = ec ? ec.value() : 0;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    if (err == 0)
        err = LinkWithoutReplacing(temp, target);
    ::unlink(temp.c_str());
    return err;
}

}  // namespace

std::string ProgramFolderFromModulePath(const std::string& modulePath) {
    const std::string::size_type slash = modulePath.rfind('/');
    std::string folder = slash == std::string::npos ? modulePath : modulePath.substr(0, slash);
    return folder + "/";
}

std::string GetProgramFolder() {
    if (const char* overridden = Variable("TOVRIC_PROGRAM_FOLDER"))
        return WithSlash(overridden);
    // The executable of the process, not of the library that asks.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ProgramFolderFromModulePath(ec ? std::string() : exe.string());
}

std::vector<std::string> EnsureApplicationFolder(const std::string& folder, const std::string& programFolder) {
    if (const int err = MakeFolders(folder); err != 0)
        return {"Cannot create the application folder " + folder + ": " + ErrnoText(err)};
    RemoveStaleCopies(folder);
    std::vector<std::string> problems;
    for (const char* name : kDefaultDatabases) {
        const std::string target = folder + name;
        if (NameTaken(target))
            continue;
        const std::string source = programFolder + name;
        const int err = CopyNew(source, target);
        if (err == ENOENT && !NameTaken(source))
            problems.push_back("The default database " + source + " is missing; " + target + " was not made.");
        else if (err != 0)
            problems.push_back("Cannot copy the default database " + source + " to " + target + ": " +
                               ErrnoText(err));
    }
    return problems;
}

std::string GetApplicationFolder() {
    const char* const named = Variable("TOVRIC_APP_FOLDER");
    const std::string folder = named ? WithSlash(named) : DataHome() + "Tovric/";
    // Once per process and folder: the folder is made ready at the program's start.
    // Never destroyed, so that code running at the process's end may still ask.
    struct Ready { std::mutex mutex; std::string folder; };
    static Ready* const ready = new Ready;
    std::lock_guard<std::mutex> lock(ready->mutex);
    if (folder != ready->folder) {
        // A folder named for the data starts as the default one does when it is
        // new (there and empty); one that holds anything is the user's as it stands.
        std::error_code ec;
        if (!named || (fs::is_directory(folder, ec) && fs::is_empty(folder, ec) && !ec))
            for (const std::string& problem : EnsureApplicationFolder(folder, GetProgramFolder()))
                std::fprintf(stderr, "Tovric: %s\n", problem.c_str());
        ready->folder = folder;
    }
    return folder;
}

std::string GetIniFilePath() { return GetApplicationFolder() + kIniFileName; }

namespace {

// A folder is safe for per-user runtime files when it is a real folder of this
// user that nobody else may write into (so nobody else can swap the files in it).
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string GetPrivateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder(runtime);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (IsPrivateFolder(folder))
            return folder;
    }
    const std::string fallback = "/tmp/tovric-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!IsPrivateFolder(fallback))
        return {};
    struct stat st {};
    if (lstat(fallback.c_str(), &st) != 0 || (st.st_mode & 077) != 0)
        return {};
    return fallback;
}
