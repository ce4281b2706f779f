// The library's log file, "WOSTLINK.LOG" in the application folder. It is off
// whenever the library is loaded; EnableOstlinkLog creates the file with a start
// line, and unloading the library (the end of the process, or the last unload of
// a program that loads it late) adds a stop line while logging is on.
//
// An entry is a line end, an optional caption with ":" and a line end, then the
// text and a line end; every bare LF is written as CR LF, as the log has always
// been read on Windows. The dates are the C library's 24-character
// form ("Sat Dec 14 10:02:03 2024") in local time, from the system clock seam.
#include "serial_encoder/Ostlink.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Clock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLogFileName = "WOSTLINK.LOG";

std::string LocalDateText() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t = GetClock().LocalTime();
    char text[64];
    std::snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d",
                  kDays[(t.tm_wday % 7 + 7) % 7], kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the log at `path` for writing; -1 when it cannot. The application folder
// may be shared, so whatever sits at the log's name is not trusted: a symbolic
// link is never followed, a FIFO or device never waited on, and a file with
// another name (a hard link) never written, so that nothing outside the log is
// emptied or written to. `start` creates the file when missing and empties it;
// otherwise the file must exist and is appended to.
int OpenLogFile(const std::string& path, bool start) {
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (start ? O_CREAT : O_APPEND);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        (start && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class COstlinkLog {
public:
    // The library is being unloaded.
    ~COstlinkLog() { Stop(); }

    bool Enabled() const { return m_enabled; }

    int Enable() {
        m_enabled = true;
        if (!m_started && !Start()) {
            m_enabled = false;
            return -1;
        }
        return 0;
    }

    void Disable() { m_enabled = false; }

private:
    bool Start() {
        if (m_started)
            return true;
        if (!m_enabled)
            return false;
        std::string path = GetApplicationFolder() + kLogFileName;
        int fd = OpenLogFile(path, true);
        if (fd < 0)
            return false;
        ::close(fd);
        m_path = path;
        m_started = true;
        Write(nullptr, ("Logging started: " + LocalDateText() + "\n").c_str());
        return true;
    }

    void Stop() {
        if (!m_started)
            return;
        Write(nullptr, ("Logging stopped: " + LocalDateText() + "\n").c_str());
        m_started = false;
    }

    void Write(const char* caption, const char* text) {
        if (!m_started || !m_enabled)
            return;
        std::string entry = "\n";
        if (caption)
            entry += std::string(caption) + ":\n";
        if (text)
            entry += std::string(text) + "\n";
        std::string bytes;
        for (std::size_t i = 0; i < entry.size(); ++i) {
            if (entry[i] == '\n' && (i == 0 || entry[i - 1] != '\r'))
                bytes += '\r';
            bytes += entry[i];
        }
        // Only a file that is still there is written to.
        int fd = OpenLogFile(m_path, false);
        if (fd < 0)
            return;
        WriteAll(fd, bytes);
        ::close(fd);
    }

    bool m_enabled = false;
    bool m_started = false;
    std::string m_path;
};

COstlinkLog g_log;

}  // namespace

extern "C" {

int EnableOstlinkLog(void) { return g_log.Enable(); }

int DisableOstlinkLog(void) {
    g_log.Disable();
    return 0;
}

int IsOstlinkLogEnabled(void) { return g_log.Enabled() ? 1 : 0; }

}  // extern "C"
