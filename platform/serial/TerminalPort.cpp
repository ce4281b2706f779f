#include "platform/serial/TerminalPort.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/Result.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr DWORD Code(long error) { return static_cast<DWORD>(error); }

// The numbers the callers expect for what goes wrong with a port: a port held by
// another opener is "access denied", a device that went away fails reads and
// writes, everything else as the base mapping has it.
DWORD ErrorFromErrno(int err, bool reading) {
    switch (err) {
    case EBUSY:
    case EWOULDBLOCK:
        return Code(ERROR_ACCESS_DENIED);
    case EIO:
    case ENXIO:
    case ENODEV:
        return Code(reading ? ERROR_READ_FAULT : ERROR_WRITE_FAULT);
    default:
        return Code(Win32ErrorFromErrno(err));
    }
}

// A device without modem lines or error counters says so with one of these.
bool Unsupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOSYS; }

bool BaudConstant(DWORD rate, speed_t* speed) {
    static const struct { DWORD rate; speed_t speed; } kRates[] = {
        {50, B50},         {75, B75},           {110, B110},         {134, B134},
        {150, B150},       {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& entry : kRates) {
        if (entry.rate == rate) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

// Raw line: no translation, no echo, no signals, no flow control; a read returns at
// once with what is there (VMIN 0, VTIME 0; the descriptor is non-blocking anyway).
void MakeRaw(termios* t) {
    ::cfmakeraw(t);
    t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR | IGNBRK |
                                         BRKINT | ISTRIP | IUCLC | IMAXBEL);
    t->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t->c_cflag |= CLOCAL | CREAD;
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
}

// Unix 98 pseudo-terminal slaves have these majors (/dev/pts/N).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// Where the kernel lists no devices, the serial drivers' usual majors: the
// built-in ports (4, minors from 64; below are the consoles), USB serial
// adapters (188), USB modems (166) and the low-density serial ports (204).
bool UsualSerialMajor(unsigned major, unsigned minor) {
    return (major == 4 && minor >= 64) || major == 188 || major == 166 || major == 204;
}

// Whether the open file is the device that was looked at before opening, and
// still one that may be opened.
bool SameDevice(const struct stat& before, const struct stat& after) {
    return S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev && after.st_ino == before.st_ino &&
           after.st_dev == before.st_dev && after.st_uid == before.st_uid;
}

}  // namespace

TerminalKind ClassifyTerminalDevice(dev_t device) {
    const unsigned major = ::major(device);
    const unsigned minor = ::minor(device);
    if (major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor)
        return TerminalKind::PseudoTerminal;
    // A serial line is a terminal with a device behind it; consoles, /dev/tty and
    // the pseudo-terminal master are terminals of the kernel alone.
    const std::string node = "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor);
    struct stat st {};
    if (::stat("/sys/dev/char", &st) != 0)
        return UsualSerialMajor(major, minor) ? TerminalKind::SerialLine : TerminalKind::Other;
    char subsystem[PATH_MAX];
    const ssize_t length = ::readlink((node + "/subsystem").c_str(), subsystem, sizeof subsystem - 1);
    if (length <= 0)
        return TerminalKind::Other;
    subsystem[length] = '\0';
    const std::string_view name(subsystem, static_cast<std::size_t>(length));
    const bool tty = name.size() >= 4 && name.substr(name.size() - 4) == "/tty";
    return tty && ::stat((node + "/device").c_str(), &st) == 0 ? TerminalKind::SerialLine : TerminalKind::Other;
}

CTerminalPort::CTerminalPort(int fd) : m_fd(fd) {
    bool supported = true;
    ReadCounters(&supported);   // the baseline: errors from before the open do not count
    m_countersSupported = supported;
}

CTerminalPort::~CTerminalPort() {
    if (m_fd >= 0)
        Close();
}

DWORD CTerminalPort::Open(const std::string& device, std::shared_ptr<ISerialPort>* port) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Code(ERROR_FILE_NOT_FOUND) : ErrorFromErrno(errno, false);
    if (!S_ISCHR(st.st_mode))
        return Code(ERROR_FILE_NOT_FOUND);
    // Looked at before opening: opening some devices already does something.
    const TerminalKind kind = ClassifyTerminalDevice(st.st_rdev);
    if (kind == TerminalKind::Other)
        return Code(ERROR_FILE_NOT_FOUND);
    if (kind == TerminalKind::PseudoTerminal && st.st_uid != ::geteuid())
        return Code(ERROR_ACCESS_DENIED);   // another user's terminal

    const int fd = OpenCloseOnExec(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return ErrorFromErrno(errno, false);

    auto fail = [fd](DWORD error) {
        ::close(fd);
        return error;
    };
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !SameDevice(st, opened) || !::isatty(fd))
        return fail(Code(ERROR_FILE_NOT_FOUND));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(ErrorFromErrno(errno, false));
    ::ioctl(fd, TIOCEXCL);

    termios t {};
    if (::tcgetattr(fd, &t) != 0)
        return fail(ErrorFromErrno(errno, false));
    MakeRaw(&t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return fail(ErrorFromErrno(errno, false));

    try {
        port->reset(new CTerminalPort(fd));
    } catch (...) {
        return fail(Code(ERROR_NOT_ENOUGH_MEMORY));
    }
    return ERROR_SUCCESS;
}

DWORD CTerminalPort::SetState(const DCB& dcb) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    speed_t speed;
    if (!BaudConstant(dcb.BaudRate, &speed) || dcb.ByteSize < 5 || dcb.ByteSize > 8 ||
        dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS)
        return Code(ERROR_INVALID_PARAMETER);

    termios t {};
    if (::tcgetattr(m_fd, &t) != 0)
        return ErrorFromErrno(errno, false);
    MakeRaw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // One and a half stop bits exist only with 5 data bits, where the UART's
    // "two stop bits" setting gives them.
    if (dcb.StopBits != ONESTOPBIT)
        t.c_cflag |= CSTOPB;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return Code(ERROR_INVALID_PARAMETER);
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0)
        return ErrorFromErrno(errno, false);
    DWORD error = ModemLine(DcbDtrOn(dcb) ? TIOCMBIS : TIOCMBIC, TIOCM_DTR);
    if (error == ERROR_SUCCESS)
        error = ModemLine(DcbRtsOn(dcb) ? TIOCMBIS : TIOCMBIC, TIOCM_RTS);
    return error;
}

DWORD CTerminalPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    m_timeouts = timeouts;
    return ERROR_SUCCESS;
}

DWORD CTerminalPort::ModemLine(unsigned long request, int bits) {
    if (::ioctl(m_fd, request, &bits) == 0 || Unsupported(errno))
        return ERROR_SUCCESS;
    return ErrorFromErrno(errno, false);
}

DWORD CTerminalPort::EscapeFunction(DWORD function) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    int result = 0;
    switch (function) {
    case SETDTR: return ModemLine(TIOCMBIS, TIOCM_DTR);
    case CLRDTR: return ModemLine(TIOCMBIC, TIOCM_DTR);
    case SETRTS: return ModemLine(TIOCMBIS, TIOCM_RTS);
    case CLRRTS: return ModemLine(TIOCMBIC, TIOCM_RTS);
    case SETBREAK: result = ::ioctl(m_fd, TIOCSBRK); break;
    case CLRBREAK: result = ::ioctl(m_fd, TIOCCBRK); break;
    case SETXOFF: result = ::tcflow(m_fd, TCOOFF); break;
    case SETXON: result = ::tcflow(m_fd, TCOON); break;
    case RESETDEV: return ERROR_SUCCESS;
    default: return Code(ERROR_INVALID_PARAMETER);
    }
    if (result == 0 || Unsupported(errno))
        return ERROR_SUCCESS;
    return ErrorFromErrno(errno, false);
}

DWORD CTerminalPort::SetMask(DWORD mask) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    m_mask = mask;
    return ERROR_SUCCESS;
}

DWORD CTerminalPort::GetMask(DWORD* mask) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    *mask = m_mask;
    return ERROR_SUCCESS;
}

bool CTerminalPort::ReadCounters(bool* supported) {
    serial_icounter_struct now {};
    if (::ioctl(m_fd, TIOCGICOUNT, &now) != 0) {
        *supported = !Unsupported(errno);
        return false;
    }
    m_counters = {now.overrun, now.parity, now.frame, now.brk, now.buf_overrun};
    return true;
}

DWORD CTerminalPort::ClearError(DWORD* errors, COMSTAT* status) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    *errors = 0;
    if (m_countersSupported) {
        Counters before = m_counters;
        bool supported = true;
        if (ReadCounters(&supported)) {
            if (m_counters.bufOverrun != before.bufOverrun)
                *errors |= CE_RXOVER;
            if (m_counters.overrun != before.overrun)
                *errors |= CE_OVERRUN;
            if (m_counters.parity != before.parity)
                *errors |= CE_RXPARITY;
            if (m_counters.frame != before.frame)
                *errors |= CE_FRAME;
            if (m_counters.brk != before.brk)
                *errors |= CE_BREAK;
        } else if (!supported) {
            m_countersSupported = false;
        } else {
            return ErrorFromErrno(errno, true);
        }
    }
    if (status) {
        std::memset(status, 0, sizeof(*status));
        int count = 0;
        if (::ioctl(m_fd, FIONREAD, &count) == 0 && count > 0)
            status->cbInQue = static_cast<DWORD>(count);
        count = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &count) == 0 && count > 0)
            status->cbOutQue = static_cast<DWORD>(count);
    }
    int queued = 0;
    if ((::ioctl(m_fd, FIONREAD, &queued) != 0 || queued == 0) && HungUp())
        return Code(ERROR_READ_FAULT);
    return ERROR_SUCCESS;
}

DWORD CTerminalPort::Purge(DWORD flags) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    if (flags & ~static_cast<DWORD>(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Code(ERROR_INVALID_PARAMETER);
    // Nothing is ever pending (no call waits), so the abort flags have nothing to do.
    bool rx = (flags & PURGE_RXCLEAR) != 0;
    bool tx = (flags & PURGE_TXCLEAR) != 0;
    if (!rx && !tx)
        return ERROR_SUCCESS;
    int queue = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(m_fd, queue) != 0)
        return ErrorFromErrno(errno, rx);
    return ERROR_SUCCESS;
}

DWORD CTerminalPort::Read(void* buffer, DWORD size, DWORD* bytesRead) {
    *bytesRead = 0;
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    if (size == 0)
        return ERROR_SUCCESS;
    ssize_t n = ::read(m_fd, buffer, size);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return ERROR_SUCCESS;
        return ErrorFromErrno(errno, true);
    }
    if (n == 0 && HungUp())
        return Code(ERROR_READ_FAULT);
    *bytesRead = static_cast<DWORD>(n);
    return ERROR_SUCCESS;
}

bool CTerminalPort::HungUp() const {
    // A raw terminal reads 0 bytes both when nothing has arrived and when the
    // line has hung up (a USB adapter pulled out, the far end of a
    // pseudo-terminal gone); only the latter reports a hang-up.
    pollfd pfd{m_fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

DWORD CTerminalPort::Write(const void* buffer, DWORD size, DWORD* written) {
    *written = 0;
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (*written < size) {
        ssize_t n = ::write(m_fd, p + *written, size - *written);
        if (n > 0) {
            *written += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full output queue takes no more now, as a busy transmitter does.
        if (n == 0 || errno == EAGAIN)
            return ERROR_SUCCESS;
        return ErrorFromErrno(errno, false);
    }
    return ERROR_SUCCESS;
}

DWORD CTerminalPort::TransmitChar(std::uint8_t byte) {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    ssize_t n;
    do {
        n = ::write(m_fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1)
        return ERROR_SUCCESS;
    // A full output queue refuses the byte, as a busy transmitter does.
    return n == 0 || errno == EAGAIN ? Code(ERROR_WRITE_FAULT) : ErrorFromErrno(errno, false);
}

DWORD CTerminalPort::Close() {
    if (m_fd < 0)
        return Code(ERROR_INVALID_HANDLE);
    int fd = m_fd;
    m_fd = -1;
    ::ioctl(fd, TIOCNXCL);
    // Closing the descriptor also drops the flock; EINTR still closes it on Linux.
    if (::close(fd) != 0 && errno != EINTR)
        return ErrorFromErrno(errno, false);
    return ERROR_SUCCESS;
}
