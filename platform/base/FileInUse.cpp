#include "platform/base/FileInUse.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether one of the descriptors listed in `fdFolder` (a /proc/<pid>/fd folder)
// is the file `target`. A folder this user may not read (another user's process,
// one that ended meanwhile) holds nothing.
bool HoldsFile(const std::string& fdFolder, const struct stat& target) {
    DIR* fds = ::opendir(fdFolder.c_str());
    if (fds == nullptr)
        return false;
    bool open = false;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        // The link names the open file itself, whatever became of its path.
        struct stat held {};
        if (::fstatat(::dirfd(fds), entry->d_name, &held, 0) == 0 && held.st_dev == target.st_dev &&
            held.st_ino == target.st_ino) {
            open = true;
            break;
        }
    }
    ::closedir(fds);
    return open;
}

bool IsOpenInThisProgram(const std::string& path) {
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 && HoldsFile("/proc/self/fd", target);
}

bool IsSameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

}  // namespace

bool IsFileInUse(const std::string& path, const std::string& ownFile) {
    return IsSameFile(path, ownFile) || IsOpenInThisProgram(path);
}

bool IsFileOpenElsewhere(const std::string& path) {
    struct stat target {};
    if (path.empty() || ::stat(path.c_str(), &target) != 0)
        return false;
    const std::string self = std::to_string(::getpid());
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return false;
    bool open = false;
    while (const dirent* entry = ::readdir(processes)) {
        const std::string pid = entry->d_name;
        if (pid == self || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (HoldsFile("/proc/" + pid + "/fd", target)) {
            open = true;
            break;
        }
    }
    ::closedir(processes);
    return open;
}
