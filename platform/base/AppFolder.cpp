#include "platform/base/AppFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string ApplicationFolderFromModulePath(const std::string& modulePath) {
    const std::string::size_type slash = modulePath.rfind('/');
    std::string folder = slash == std::string::npos ? modulePath : modulePath.substr(0, slash);
    return folder + "/";
}

std::string GetApplicationFolder() {
    if (const char* overridden = std::getenv("TOVRIC_APP_FOLDER"); overridden && *overridden) {
        std::string folder = overridden;
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    // The executable of the process, not of the library that asks.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ApplicationFolderFromModulePath(ec ? std::string() : exe.string());
}

std::string GetIniFilePath() { return GetApplicationFolder() + kIniFileName; }
