#include "platform/base/ProcessGone.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// When the machine started, in seconds since the epoch (-1 when unknown).
std::time_t BootTime() {
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);)
        if (line.rfind("btime ", 0) == 0)
            return static_cast<std::time_t>(std::strtoll(line.c_str() + 6, nullptr, 10));
    return -1;
}

}  // namespace

std::time_t ProcessStartTime(long pid) {
    if (pid <= 0)
        return -1;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return -1;
    // The name in parentheses may hold blanks and ')'; the fields follow the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Field 22 (starttime, clock ticks after boot) is the 20th after the name.
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    if (!fields || field.empty())
        return -1;
    const std::time_t boot = BootTime();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (boot < 0 || ticks <= 0)
        return -1;
    return boot + static_cast<std::time_t>(std::strtoull(field.c_str(), nullptr, 10) /
                                           static_cast<unsigned long long>(ticks));
}

bool IsWriterGone(long pid, std::time_t lastWrite) {
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    const std::time_t started = ProcessStartTime(pid);
    // A second of slack: the boot time and the start are whole seconds.
    return started >= 0 && started > lastWrite + 1;
}
