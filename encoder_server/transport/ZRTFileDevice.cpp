/*
 * Exposes a file as a CCommDev. The descriptor lives in m_hDeviceHandle, reads and writes go
 * straight to it, and BytesAvailable answers the bytes between the file position and the end. The
 * Open variants differ only in the open flags and lock kind they pass to zrtfile::OpenLocked.
 * CZRTRecordedRawFile replays a recorded raw file by rationing BytesAvailable with a stopwatch, so
 * its bytes come out at m_lfPlaybackRate per second rather than all at once.
 */
#include "encoder_server/transport/ZRTFileDevice.h"

#include "platform/base/Result.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int AccessFlags(DWORD access) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    // A mask with neither bit falls back to read-only.
    return read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
}

}  // namespace

CZRTFileDevice::CZRTFileDevice() : CZRTFileDevice("CZRTFileDevice", ZRT_DEVICE_FILE, GENERIC_READ | GENERIC_WRITE) {}

CZRTFileDevice::CZRTFileDevice(std::string_view className, LONG classType, DWORD accessMode)
    : CCommDev(className, classType) {
    m_dwAccessMode = accessMode;
}

CZRTFileDevice::~CZRTFileDevice() { CZRTFileDevice::Close(); }

bool CZRTFileDevice::OpenFile(const char* name, int flags, int lock) {
    if (name == nullptr || *name == '\0')
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    if (m_hDeviceHandle != kNoHandle)
        return Fail(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The name is recorded before the open, so a failed open still carries it.
    CCommDev::Open(name);
    DWORD error = 0;
    const int fd = zrtfile::OpenLocked(name, flags, lock, &error);
    if (fd < 0)
        return Fail(error);
    m_hDeviceHandle = fd;
    return true;
}

bool CZRTFileDevice::Open(const char* name) { return OpenFile(name, AccessFlags(m_dwAccessMode), LOCK_SH); }

bool CZRTFileDevice::OpenWithAccess(const char* name, DWORD access) {
    return OpenFile(name, AccessFlags(access), LOCK_EX);
}

bool CZRTFileDevice::OpenAlways(const char* name) { return OpenFile(name, O_RDWR | O_CREAT, LOCK_EX); }

bool CZRTFileDevice::Close() {
    bool closed = true;
    // An EINTR from close is counted as closed, not as a failure.
    if (m_hDeviceHandle != kNoHandle && ::close(static_cast<int>(m_hDeviceHandle)) != 0 && errno != EINTR)
        closed = FailErrno(errno);
    const bool stopped = CCommDev::Close();
    return closed && stopped;
}

bool CZRTFileDevice::Read(void* buffer, DWORD* count) {
    const DWORD wanted = *count;
    *count = 0;
    if (m_hDeviceHandle == kNoHandle)
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    ssize_t n;
    do {
        n = ::read(static_cast<int>(m_hDeviceHandle), buffer, wanted);
    } while (n < 0 && errno == EINTR);
    // At end of file n is 0, which is a successful read of nothing.
    if (n < 0)
        return FailErrno(errno);
    *count = static_cast<DWORD>(n);
    m_Statistics.m_liBytesReceived += static_cast<LONG>(n);
    return true;
}

bool CZRTFileDevice::ReadByte(std::uint8_t* byte) {
    DWORD available = 0;
    if (!BytesAvailable(&available) || available < 1)
        return false;
    DWORD count = 1;
    // The qualified call reads directly, bypassing any rationing a derived Read adds.
    return CZRTFileDevice::Read(byte, &count) && count == 1;
}

bool CZRTFileDevice::Write(const void* buffer, DWORD count) {
    if (m_hDeviceHandle == kNoHandle)
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    const DWORD error = zrtfile::WriteAll(static_cast<int>(m_hDeviceHandle), buffer, count);
    return error == ERROR_SUCCESS || Fail(error);
}

void CZRTFileDevice::Rewind() {
    if (m_hDeviceHandle != kNoHandle && ::lseek(static_cast<int>(m_hDeviceHandle), 0, SEEK_SET) < 0)
        FailErrno(errno);
}

bool CZRTFileDevice::StepBack(DWORD count) {
    if (m_hDeviceHandle == kNoHandle)
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A step back past the start of the file makes lseek fail, and the failure lands in the
    // status.
    if (::lseek(static_cast<int>(m_hDeviceHandle), -static_cast<off_t>(count), SEEK_CUR) < 0)
        return FailErrno(errno);
    return true;
}

bool CZRTFileDevice::BytesAvailable(DWORD* count) {
    *count = 0;
    if (m_hDeviceHandle == kNoHandle)
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    const int fd = static_cast<int>(m_hDeviceHandle);
    struct stat st {};
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || ::fstat(fd, &st) != 0)
        return FailErrno(errno);
    // A 1000-byte file read up to 400 answers 600. A position past the end answers 0, and the
    // count is capped at 0xFFFFFFFF.
    const off_t left = st.st_size > position ? st.st_size - position : 0;
    *count = static_cast<DWORD>(std::min<off_t>(left, 0xFFFFFFFF));
    return true;
}

CZRTRecordedRawFile::CZRTRecordedRawFile()
    : CZRTFileDevice("CZRTRecordedRawFile", ZRT_DEVICE_RAW_FILE, GENERIC_READ) {}

bool CZRTRecordedRawFile::BytesAvailable(DWORD* count) {
    *count = 0;
    DWORD left = 0;
    if (!CZRTFileDevice::BytesAvailable(&left))
        return false;
    // The first query only starts the clock and offers nothing, so playback time counts from the
    // first poll, not from the open.
    if (!m_StopWatch.IsRunning()) {
        m_StopWatch.Start();
        return true;
    }
    // The bytes the elapsed time allows, minus those already delivered, rounded down. At a rate of
    // 1000, 0.25 s in with 200 delivered, this gives 50, capped at what is left in the file.
    const double budget = std::floor(m_StopWatch.GetElapsed() * m_lfPlaybackRate - m_lfBytesDelivered);
    if (budget > 0)
        *count = budget < static_cast<double>(left) ? static_cast<DWORD>(budget) : left;
    return true;
}

bool CZRTRecordedRawFile::Read(void* buffer, DWORD* count) {
    DWORD available = 0;
    if (!BytesAvailable(&available)) {
        *count = 0;
        return false;
    }
    *count = std::min(*count, available);
    if (!CZRTFileDevice::Read(buffer, count))
        return false;   // the count is 0 already
    // Adding what was actually read keeps the budget exact when the caller took less than was
    // offered.
    m_lfBytesDelivered += *count;
    return true;
}

bool CZRTRecordedRawFile::ReadByte(std::uint8_t* byte) {
    DWORD count = 1;
    // Goes through the rationed Read, unlike the base ReadByte.
    return Read(byte, &count) && count == 1;
}
