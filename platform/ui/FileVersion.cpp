#include "platform/ui/FileVersion.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxVersionChars = 1000;

std::string ErrnoText(int err) {
    switch (err) {
    case ENOENT: return "File not found";
    case ENOTDIR: return "Path not found";
    case EACCES:
    case EPERM: return "Access denied";
    case ENOMEM: return "Memory error";
    default: return "Error";
    }
}

// A missing folder on the way is "Path not found", a missing file in an existing
// folder "File not found", as Windows tells them apart.
std::string MissingText(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        struct stat st {};
        if (::stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return "Path not found";
    }
    return "File not found";
}

}  // namespace

bool GetFileVersionText(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        text = errno == ENOENT ? MissingText(path) : ErrnoText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        text = "Bad format";
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        text = ErrnoText(errno);
        return false;
    }
    // The mark is put together here, so that this code's own bytes never hold it
    // whole: a binary that links this file is not taken for one with a version.
    const std::string mark = std::string("\nTovric") + "FileVersion=";
    const char* const begin = static_cast<const char*>(map);
    const char* const end = begin + size;
    text = "Cannot read";
    bool found = false;
    for (const char* at = begin; !found && at < end;) {
        const void* hit = ::memmem(at, static_cast<std::size_t>(end - at), mark.data(), mark.size());
        if (!hit)
            break;
        const char* value = static_cast<const char*>(hit) + mark.size();
        const char* stop = value;
        while (stop < end && *stop != '\n' && *stop != '\0' && static_cast<std::size_t>(stop - value) < kMaxVersionChars)
            ++stop;
        if (stop < end && *stop == '\n') {
            text.assign(value, stop);
            found = true;
        }
        at = value;
    }
    ::munmap(map, size);
    if (found && text.empty()) {
        text = "Bad format";
        return false;
    }
    return found;
}

std::vector<std::string> LoadedSharedLibraries() {
    std::vector<std::string> libraries;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The program itself has no name here, the kernel's vDSO no file.
            if (info->dlpi_name && info->dlpi_name[0] == '/') {
                char resolved[PATH_MAX];
                const char* name = ::realpath(info->dlpi_name, resolved) ? resolved : info->dlpi_name;
                static_cast<std::vector<std::string>*>(data)->emplace_back(name);
            }
            return 0;
        },
        &libraries);
    return libraries;
}

std::string SharedLibraryVersion(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t so = name.find(".so.");
    return so == std::string::npos ? std::string() : name.substr(so + 4);
}
