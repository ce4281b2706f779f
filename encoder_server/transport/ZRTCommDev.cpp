/*
 * Provides the common layer of the communication devices. It turns a connection name into a
 * transport number, probes a serial port by opening and closing it, and holds the CCommDev state
 * every transport shares. CCommDev can also copy traffic to a file. StartRecord opens the file
 * through zrtfile::OpenRecording, and AdoptRecord takes over the descriptor. RecordBytes writes to
 * it with zrtfile::WriteAll, and StopRecord closes it; Close and the destructor also call
 * StopRecord. Only one recording file is held at a time, since each start first stops the one
 * before.
 */
#include "encoder_server/transport/ZRTCommDev.h"

#include "encoder_server/core/ZRTErrors.h"
#include "platform/base/BoundedFile.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/serial/CommApi.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Entries with lower-case letters never match the upper-cased name: they only
// give the transports that no connection name selects their numbers.
constexpr const char* kConnectionTable[] = {
    "Undefined_BASE", "Undefined_SerialPort", "Undefined_FTDI", "UDP:", "Undefined_FILE",
    ".RAW", ".SSF", "unused_MEM", "TCP:", "USB:", "HID:", "COM", "HCIBT:",
};

// Handles are 32-bit descriptors or port handles; none (-1) shows as 0xFFFFFFFF.
std::string Hex(std::uint32_t value) { return StrFormat("0x%08X", value); }

}  // namespace

// The name is cut to 255 characters and upper-cased, then searched for each table entry in turn.
// The first entry found anywhere in the name wins, so table order settles ties: "TCP:COM1" gives 8
// (TCP:) rather than 11 (COM). A path like "x.raw" gives 5. A null name or no match gives -1.
LONG ClassifyConnectionName(const char* name) {
    if (name == nullptr)
        return -1;
    const std::string upper = ToUpper(ZRTTruncate(name, 255));
    for (LONG i = 0; i < static_cast<LONG>(std::size(kConnectionTable)); ++i) {
        if (upper.find(kConnectionTable[i]) != std::string::npos)
            return i;
    }
    return -1;
}

// Succeeds only if the port can be opened right now. The handle is closed again at once.
bool ProbeSerialPort(const char* name) {
    CommHandle handle = INVALID_COMM_HANDLE;
    if (!OpenCommPort(name, &handle))
        return false;
    CloseCommPort(handle);
    return true;
}

void CDeviceStatistics::Reset() { m_liBytesReceived = 0; }

// The default constructor goes through the two-argument one with the base class name and type.
CCommDev::CCommDev() : CCommDev("CCommDev", ZRT_DEVICE_BASE) {}

CCommDev::CCommDev(std::string_view className, LONG classType) : CZRTBase(className), m_liClassType(classType) {}

// Any error from closing the recording here is dropped.
CCommDev::~CCommDev() { StopRecord(); }

std::string& CCommDev::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_liClassType, "T_LONG", "m_liClassType", std::to_string(m_liClassType));
    DumpMember(text, &m_lpszDeviceName, "TCHAR*", "m_lpszDeviceName", "'" + m_lpszDeviceName + "'");
    DumpMember(text, &m_hDeviceHandle, "HANDLE", "m_hDeviceHandle", Hex(static_cast<std::uint32_t>(m_hDeviceHandle)));
    DumpMember(text, &m_hRecordHandle, "HANDLE", "m_hRecordHandle", Hex(static_cast<std::uint32_t>(m_hRecordHandle)));
    DumpMember(text, &m_dwLastWin32Error, "T_DWORD", "m_dwLastWin32Error", Hex(m_dwLastWin32Error));
    DumpMember(text, &m_bOpened, "T_BOOL", "m_bOpened", m_bOpened ? "1" : "0");
    DumpEnd(text);
    return text;
}

// Returns the table entry at the class number itself, so this relies on those class numbers being
// table indices. Every other class gets a fixed text.
const char* CCommDev::GetConnectionPrefix() const {
    switch (m_liClassType) {
    case ZRT_DEVICE_UDP:
    case ZRT_DEVICE_TCP:
    case ZRT_DEVICE_ZRUSB:
    case ZRT_DEVICE_HID:
    case ZRT_DEVICE_VARNEL:
    case ZRT_DEVICE_BLUETOOTH:
        return kConnectionTable[m_liClassType];
    default:
        return "No defined prefix";
    }
}

// The base open only stores the name, with null becoming empty. It sets no handle and leaves
// m_bOpened unchanged.
bool CCommDev::Open(const char* name) {
    m_lpszDeviceName = name != nullptr ? name : "";
    return true;
}

// Clears the handle and the opened flag, then stops any recording. The result is that of
// StopRecord.
bool CCommDev::Close() {
    m_hDeviceHandle = kNoHandle;
    m_bOpened = false;
    return StopRecord();
}

// A null name returns the stored port number. Otherwise the digits after the first colon are read.
// For example, "TCP:5000x" gives 5000, while "TCP:-5", "USB:" or a name without a colon give 0.
LONG CCommDev::GetPortNumber(const char* name) const {
    if (name == nullptr)
        return m_liPortNumber;
    const char* colon = std::strchr(name, ':');
    if (colon == nullptr)
        return 0;
    // As a C conversion reads it: leading digits, the rest ignored.
    long long number = 0;
    // The loop stops once the value passes INT_MAX, so long long cannot overflow however many
    // digits follow. That value is then capped to INT_MAX.
    for (const char* p = colon + 1; *p >= '0' && *p <= '9' && number <= INT_MAX; ++p)
        number = number * 10 + (*p - '0');
    return static_cast<LONG>(number > INT_MAX ? INT_MAX : number);
}

// Translates an errno into the Win32-style code that Fail receives.
bool CCommDev::FailErrno(int err) { return Fail(static_cast<DWORD>(Win32ErrorFromErrno(err))); }

// If closing the previous recording fails, the new file is never opened.
bool CCommDev::StartRecord(const char* fileName) {
    if (!StopRecord())
        return false;
    DWORD error = 0;
    const int fd = zrtfile::OpenRecording(fileName, &error);
    return AdoptRecord(fd, error);
}

// Owns fd from here on in every case. On a failed stop the descriptor is closed here. A negative
// fd passes the open's error to Fail.
bool CCommDev::AdoptRecord(int fd, DWORD error) {
    if (!StopRecord()) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (fd < 0)
        return Fail(error);
    m_hRecordHandle = fd;
    return true;
}

// The handle is cleared before close, so a failed close is not retried and the device counts as
// not recording either way.
bool CCommDev::StopRecord() {
    if (m_hRecordHandle == kNoHandle)
        return true;
    const int fd = static_cast<int>(m_hRecordHandle);
    m_hRecordHandle = kNoHandle;
    // Closing drops the lock too; EINTR still closes the descriptor on Linux.
    if (::close(fd) != 0 && errno != EINTR)
        return FailErrno(errno);
    return true;
}

// Returns false without recording an error when no file is open. Write errors go through Fail.
bool CCommDev::RecordBytes(const void* buffer, DWORD count) {
    if (m_hRecordHandle == kNoHandle)
        return false;
    const DWORD error = zrtfile::WriteAll(static_cast<int>(m_hRecordHandle), buffer, count);
    return error == ERROR_SUCCESS || Fail(error);
}

namespace zrtfile {

// The lock is taken without waiting. A lock already held elsewhere fails at once as
// ERROR_SHARING_VIOLATION, and the descriptor is closed on every failure path. The 0666 mode is
// further reduced by the process umask.
int OpenLocked(const char* path, int flags, int lock, DWORD* error) {
    long openError = ERROR_SUCCESS;
    const int fd = OpenRegularFile(path, flags, 0666, &openError);
    if (fd < 0) {
        *error = static_cast<DWORD>(openError);
        return -1;
    }
    if (::flock(fd, lock | LOCK_NB) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        *error = static_cast<DWORD>(err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(err));
        return -1;
    }
    return fd;
}

// A null or empty path is refused as an invalid parameter. Otherwise the file is opened for
// writing and created if absent, then locked exclusively, before it is truncated.
int OpenRecording(const char* path, DWORD* error) {
    if (path == nullptr || *path == '\0') {
        *error = static_cast<DWORD>(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const int fd = OpenLocked(path, O_WRONLY | O_CREAT, LOCK_EX, error);
    if (fd < 0)
        return -1;
    // Emptied only once it is ours: a file another program holds keeps its bytes.
    if (::ftruncate(fd, 0) != 0) {
        *error = static_cast<DWORD>(Win32ErrorFromErrno(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// write may take fewer bytes than asked, so the loop continues until all count bytes are out.
// EINTR retries the same chunk. A zero return maps to ERROR_WRITE_FAULT so the loop cannot spin
// without progress. Other errors return their Win32 code.
DWORD WriteAll(int fd, const void* buffer, DWORD count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return static_cast<DWORD>(n < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT);
        p += n;
        count -= static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
}

}  // namespace zrtfile
