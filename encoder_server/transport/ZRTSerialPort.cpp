#include "encoder_server/transport/ZRTSerialPort.h"

#include "platform/base/Clock.h"
#include "platform/base/Result.h"

namespace {

constexpr int kOpenAttempts = 13;
constexpr std::uint32_t kOpenRetryMs = 20;

constexpr DWORD Code(long error) { return static_cast<DWORD>(error); }

}  // namespace

CSerialPort::CSerialPort() : CSerialPort("CSerialPort", ZRT_DEVICE_SERIAL) {}

CSerialPort::CSerialPort(std::string_view className, LONG classType) : CCommDev(className, classType) {}

CSerialPort::~CSerialPort() {
    std::lock_guard<std::mutex> lock(m_CriticalSection);
    if (IsPortOpen())
        CSerialPort::Close();
}

bool CSerialPort::FailPortCall(bool reading) {
    DWORD error = GetLastCommError();
    // The port calls report a device that went away from under a read as a read
    // fault; the encoder knows it as an aborted operation and opens the port anew.
    if (reading && error == Code(ERROR_READ_FAULT))
        error = Code(ERROR_OPERATION_ABORTED);
    return Fail(error);
}

bool CSerialPort::Open(const char* name) {
    if (IsPortOpen())
        return Fail(Code(ERROR_ACCESS_DENIED));
    if (name == nullptr || *name == '\0')
        return Fail(Code(ERROR_INVALID_PARAMETER));
    CommHandle handle = INVALID_COMM_HANDLE;
    // Another program (or a detection thread that is letting go of the port) may
    // hold it for a moment.
    for (int attempt = 1; !OpenCommPort(name, &handle); ++attempt) {
        const DWORD error = GetLastCommError();
        if (error != Code(ERROR_ACCESS_DENIED) || attempt == kOpenAttempts) {
            m_hDeviceHandle = kNoHandle;
            return Fail(error);
        }
        GetClock().Sleep(kOpenRetryMs);
    }
    CCommDev::Open(name);
    m_hDeviceHandle = handle;
    return Configure();
}

bool CSerialPort::Configure() {
    if (!IsPortOpen())
        return Fail(Code(ERROR_INVALID_HANDLE));
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = CBR_19200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fTXContinueOnXoff = 1;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    // Parity checking, CTS/DSR flow control, DSR sensitivity, XON/XOFF, error
    // replacement, null stripping and abort-on-error stay off (zero).
    if (!SetState(dcb))
        return false;

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 2;
    timeouts.ReadTotalTimeoutMultiplier = 2;
    timeouts.ReadTotalTimeoutConstant = 500;
    timeouts.WriteTotalTimeoutMultiplier = 2;
    timeouts.WriteTotalTimeoutConstant = 500;
    if (!SetCommTimeouts(Port(), &timeouts))
        return FailPortCall(false);
    m_CommTimeouts = timeouts;
    m_dwEventMask = EV_RXCHAR | EV_TXEMPTY | EV_CTS | EV_DSR | EV_BREAK | EV_ERR;
    return true;
}

bool CSerialPort::Close() {
    bool closed = true;
    if (IsPortOpen() && !CloseCommPort(Port()))
        closed = FailPortCall(false);
    const bool stopped = CCommDev::Close();
    return closed && stopped;
}

bool CSerialPort::Read(void* buffer, DWORD* count) {
    const DWORD wanted = *count;
    *count = 0;
    DWORD got = 0;
    if (!ReadComm(Port(), buffer, wanted, &got))
        return FailPortCall(true);
    *count = got;
    m_Statistics.m_liBytesReceived += static_cast<LONG>(got);
    // A failing recording keeps its error but does not fail the read.
    if (got > 0 && IsRecording())
        RecordBytes(buffer, got);
    return true;
}

bool CSerialPort::ReadByte(std::uint8_t* byte) {
    DWORD queued = 0;
    if (!GetQueueCount(&queued) || queued < 1)
        return false;
    // Through Read, so the recording holds this byte too.
    DWORD count = 1;
    return CSerialPort::Read(byte, &count) && count == 1;
}

bool CSerialPort::Write(const void* buffer, DWORD count) {
    DWORD written = 0;
    if (!WriteComm(Port(), buffer, count, &written))
        return FailPortCall(false);
    // The output queue took only part: the transmitter is stuck.
    return written == count || Fail(Code(ERROR_WRITE_FAULT));
}

bool CSerialPort::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

bool CSerialPort::Purge() {
    if (!PurgeComm(Port(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return FailPortCall(false);
    return true;
}

bool CSerialPort::GetQueueCount(DWORD* count) {
    *count = 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(Port(), &errors, &status))
        return FailPortCall(true);
    *count = status.cbInQue;
    return true;
}

bool CSerialPort::BytesAvailable(DWORD* count) { return GetQueueCount(count); }

bool CSerialPort::ApplyEventMask() { return SetCommMask(Port(), m_dwEventMask) || FailPortCall(false); }

bool CSerialPort::SetBreak() { return SetCommBreak(Port()) || FailPortCall(false); }

bool CSerialPort::ClearBreak() { return ClearCommBreak(Port()) || FailPortCall(false); }

bool CSerialPort::SetState(const DCB& dcb) {
    if (!SetCommState(Port(), &dcb))
        return FailPortCall(false);
    m_DCB = dcb;
    return true;
}

bool CSerialPort::SetBaudRate(DWORD baud) {
    DCB dcb = m_DCB;
    dcb.BaudRate = baud;
    return SetState(dcb);
}

CZRTVarnelPort::CZRTVarnelPort() : CSerialPort("CZRTVarnelPort", ZRT_DEVICE_VARNEL) {}

bool CZRTVarnelPort::Open(const char* name) {
    if (GetDeviceHandle() != kNoHandle)
        return CSerialPort::Open(name);   // refused; the open port stays as it is
    bool opened = CSerialPort::Open(name);
    if (opened) {
        DCB dcb{};
        GetState(&dcb);
        dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        opened = SetState(dcb);
    }
    if (!opened && GetDeviceHandle() != kNoHandle) {
        const DWORD error = GetLastWin32Error();
        Close();
        Fail(error);   // the reason, not the close's outcome
    }
    return opened;
}
