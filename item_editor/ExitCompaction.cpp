/*
 * Finds whether another process holds a file open by scanning /proc for descriptors that resolve
 * to the same device and inode.
 */
#include "item_editor/ExitCompaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

bool IsFileOpenElsewhere(const std::string& path) {
    struct stat target {};
    // An empty path, or one that cannot be stat'ed, counts as not open elsewhere.
    if (path.empty() || stat(path.c_str(), &target) != 0)
        return false;
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = process.path().filename().string();
        // Skips this process and any /proc entry that is not all digits.
        if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code fdError;
        // Another user's process, or one that ended meanwhile: not readable, passed over.
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            struct stat open {};
            // stat follows the descriptor link, so the file matches under any path.
            if (stat(fd.path().c_str(), &open) == 0 && open.st_dev == target.st_dev && open.st_ino == target.st_ino)
                return true;
        }
    }
    return false;
}
