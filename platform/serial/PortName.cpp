#include "platform/serial/PortName.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Strings.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/serial/TerminalPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A process as a mapping names it: its id and its start time (clock ticks after
// boot), so that a later process given the same id is not taken for it.
struct ProcessMark {
    long pid = 0;
    unsigned long long start = 0;
};

// The start time of a process that is running (not one that has ended and waits
// to be reaped); none when there is no such process.
std::optional<unsigned long long> RunningProcessStart(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!file || !std::getline(file, text))
        return std::nullopt;
    // The name in parentheses may hold anything; the fields follow the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X" || state == "x")
        return std::nullopt;
    std::string skip;
    for (int field = 4; field < 22 && fields >> skip; ++field) {
    }
    unsigned long long start = 0;
    if (!(fields >> start))
        return std::nullopt;
    return start;
}

std::string MappingPath(int number) {
    const std::string folder = GetPrivateRuntimeFolder();
    return folder.empty() ? std::string() : folder + StrFormat("/tovric-COM%d.port", number);
}

// The mapping file of port `number`: its process and device; none when there is
// no file, it is not a plain file of this user, or it does not parse.
std::optional<std::pair<ProcessMark, std::string>> ReadMapping(int number) {
    const std::string path = MappingPath(number);
    if (path.empty())
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char buffer[4096];
    ssize_t length = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        length = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    std::istringstream text(std::string(buffer, static_cast<std::size_t>(length)));
    ProcessMark mark;
    std::string device;
    if (!(text >> mark.pid >> mark.start) || mark.pid <= 0)
        return std::nullopt;
    std::getline(text >> std::ws, device);
    if (device.empty())
        return std::nullopt;
    return std::make_pair(mark, device);
}

bool IsRunning(const ProcessMark& mark) {
    const auto start = RunningProcessStart(mark.pid);
    return start && *start == mark.start;
}

// Whether a device path names a pseudo-terminal (the slave side).
bool IsPseudoTerminal(const std::string& device) {
    if (device.rfind("/dev/pts/", 0) == 0)
        return true;
    struct stat st {};
    return ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           ClassifyTerminalDevice(st.st_rdev) == TerminalKind::PseudoTerminal;
}

}  // namespace

int ParseCommPortName(const char* name) {
    if (!name)
        return 0;
    // The device-namespace prefix is optional: both spellings name the same port.
    if (std::strncmp(name, "\\\\.\\", 4) == 0)
        name += 4;
    if (!EqualsNoCase(std::string_view(name).substr(0, 3), "COM"))
        return 0;
    const char* digits = name + 3;
    if (*digits < '1' || *digits > '9')
        return 0;
    int number = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        number = number * 10 + (*p - '0');
        if (number > kMaxCommPortNumber)
            return 0;
    }
    return number;
}

std::string ResolveCommPortDevice(int number) {
    if (number < 1 || number > kMaxCommPortNumber)
        return {};
    if (const auto mapping = ReadMapping(number); mapping && IsRunning(mapping->first))
        return mapping->second;
    std::string key = StrFormat("COM%d", number);
    std::string mapped = Trim(GetPrivateProfileString(kSerialPortsSection, key, "", GetIniFilePath()));
    if (!mapped.empty() && !IsPseudoTerminal(mapped))
        return mapped;
    return StrFormat("/dev/ttyS%d", number - 1);
}

bool MapCommPort(int number, const std::string& device) {
    if (number < 1 || number > kMaxCommPortNumber || device.find('\n') != std::string::npos)
        return false;
    const std::string path = MappingPath(number);
    if (path.empty())
        return false;
    const long pid = static_cast<long>(::getpid());
    const auto start = RunningProcessStart(pid);
    if (!start)
        return false;
    if (device.empty()) {
        // Only this process's own mapping is taken back.
        const auto mapping = ReadMapping(number);
        if (mapping && mapping->first.pid == pid && mapping->first.start == *start)
            return ::unlink(path.c_str()) == 0 || errno == ENOENT;
        return true;
    }
    // Written whole under a name of this process's own, then put in place.
    const std::string temporary = path + StrFormat(".%ld", pid);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = StrFormat("%ld %llu ", pid, *start) + device + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
