#include "store/core/IniPrefs.h"

#include "platform/profile/PrivateProfile.h"
#include "platform/ui/Prompter.h"
#include "platform/base/AppFolder.h"
#include "platform/base/OutputFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CIniPrefs::CreateIniFile() {
    // O_NONBLOCK: a FIFO at the ini file's name must not make the open wait for a
    // writer; anything but a regular file there is no ini file. A new file is its
    // owner's alone, as every settings file (kPrivateFileMode).
    const int fd = ::open(GetIniFilePath().c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(kPrivateFileMode));
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0)
        ::close(fd);
    if (!regular) {
        AfxMessageBox("Unable to create ini file.", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool CIniPrefs::WritePrefW32(const std::string& section, const std::string& key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileString(section.c_str(), key.c_str(), text, GetIniFilePath().c_str());
}

int CIniPrefs::ReadPrefW32(const std::string& section, const std::string& key, int defaultValue) {
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    char buffer[16] = {};
    const DWORD read = GetPrivateProfileString(section.c_str(), key.c_str(), defaultText, buffer,
                                               sizeof buffer, GetIniFilePath().c_str());
    if (read == 0)
        return defaultValue;
    // Too many digits for an int saturate rather than wrap around.
    const long value = std::strtol(buffer, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}
