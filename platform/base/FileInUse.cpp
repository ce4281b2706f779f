#include "platform/base/FileInUse.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The open descriptors of this process, from /proc/self/fd.
bool IsOpenInThisProgram(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return false;
    bool open = false;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        struct stat held {};
        if (::fstat(static_cast<int>(fd), &held) == 0 && held.st_dev == target.st_dev &&
            held.st_ino == target.st_ino) {
            open = true;
            break;
        }
    }
    ::closedir(fds);
    return open;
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
