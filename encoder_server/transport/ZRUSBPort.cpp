/*
 * Drives an encoder module behind an FTDI chip with one-byte commands: it resynchronises, queries
 * the loader and firmware, sets baud and mode, and switches an output whose state the encoder
 * confirms. Opening, by index or again by serial number, runs InitializeInterface. Most commands
 * call StopDevice first, so the module is resynchronised before a reply is awaited. Baud and mode
 * commands are kept so Resume can send them again. SetSwitch arms a confirmation, OnStatusByte
 * takes debounced input changes, and StepSwitch, called repeatedly, settles the confirmation and
 * walks a pulse that SendSwitchPulse starts.
 */
#include "encoder_server/transport/ZRUSBPort.h"

#include "platform/base/Clock.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Command bytes for the module. Loader queries and mode selections are sequences of these.
enum : std::uint8_t {
    CMD_BAUD_9600 = 0,
    CMD_BAUD_19200 = 1,
    CMD_BAUD_38400 = 2,
    CMD_MODE_END = 3,
    CMD_PREPARE = 7,
    CMD_RESYNC = 8,
    CMD_MODE_PRO = 10,
    CMD_FIRMWARE = 15,
    CMD_LOADER_QUERY_1 = 21,
    CMD_BAUD_512000 = 22,
    CMD_MODE_START = 23,
    CMD_MODE_FLEX = 24,
    CMD_LOADER_QUERY_2 = 27,
    CMD_SWITCH_ON = 29,
    CMD_SWITCH_OFF = 30,
    CMD_LOADER_INFO = 86,
};

constexpr std::uint8_t kResyncByte = 0x55;
// StopDevice succeeds once 32 consecutive 0x55 bytes arrive within half a second.
constexpr int kResyncRun = 32;
constexpr double kResyncSeconds = 0.5;
constexpr std::uint32_t kResyncIdleMs = 50;
constexpr DWORD kResyncChunk = 1024;

constexpr DWORD kLoaderReplyMinimum = 8;
constexpr DWORD kLoaderReplyLimit = 128;
constexpr DWORD kLoaderInfoSize = 5;
constexpr DWORD kFirmwareSize = 4;
// A loader newer than this must answer the resynchronisation.
constexpr DWORD kLastOldLoader = 104;

// The serial number by which a module is opened again: 8 characters.
constexpr std::size_t kSerialNumberBufferSize = 9;

constexpr LONG kConfirmMs = 1000;
constexpr LONG kDebounceMs = 50;
constexpr std::uint8_t kLatencyMs = 1;
// Bit 3 of the encoder's status byte is the module's switch input, active low.
constexpr std::uint8_t kSwitchInputBit = 0x08;

}  // namespace

CZRUSBPort::CZRUSBPort() : CFTDIPort("CZRUSBPort", ZRT_DEVICE_ZRUSB, kFTDIVendorId, kZRUSBProductId) {
    // Resume sends only the first m_dwModeCommandLength bytes of this array.
    m_abyModeCommand.fill(0xFF);
}

bool CZRUSBPort::SendCommand(std::initializer_list<std::uint8_t> bytes) {
    return Write(bytes.begin(), static_cast<DWORD>(bytes.size()));
}

// Checks the queue up to `polls` times, sleeping between checks, and returns the last count even
// when it is short. For example, (8, 10, 51) allows 50 sleeps of 10 ms, about half a second.
DWORD CZRUSBPort::WaitForQueued(DWORD atLeast, std::uint32_t pollMs, int polls) {
    for (int poll = 1;; ++poll) {
        const DWORD queued = GetQueuedBytes();
        if (queued >= atLeast || poll >= polls)
            return queued;
        GetClock().Sleep(pollMs);
    }
}

bool CZRUSBPort::OpenByIndex(LONG index) { return CFTDIPort::OpenByIndex(index) && InitializeInterface(); }

bool CZRUSBPort::Reopen() {
    if (IsPortOpen())
        return false;
    char serial[kSerialNumberBufferSize] = {};
    // The buffer is zeroed and the copy takes at most 8 characters, so the string stays
    // terminated.
    m_szSerialNumber.copy(serial, sizeof serial - 1);
    FT_HANDLE handle = nullptr;
    if (!Check(GetD2xx().FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle)))
        return false;
    // Known again by the number it was opened with.
    Adopt(handle, GetPortNumber(m_lpszDeviceName.c_str()));
    // A new handle has the chip's default time-outs and latency again; the
    // initialisation sets them and resynchronises.
    InitializeInterface();
    // The port counts as reopened whatever InitializeInterface reports.
    return true;
}

bool CZRUSBPort::InitializeInterface() {
    if (!Configure())
        return false;
    // Loader info comes first because StopDevice's verdict depends on the loader flag and version
    // it caches. Each of these three calls resynchronises the module by itself.
    GetLoaderInfo(false);
    SetSwitch(false);
    GetFirmwareVersion(false);
    return SetLatencyTimer(kLatencyMs);
}

bool CZRUSBPort::Prepare() { return WriteByte(CMD_PREPARE); }

bool CZRUSBPort::StopDevice() {
    if (!WriteByte(CMD_RESYNC))
        return false;
    CZRTStopWatch watch;
    watch.Start();
    int run = 0;
    std::uint8_t buffer[kResyncChunk];
    while (watch.GetElapsed() < kResyncSeconds) {
        DWORD count = std::min(GetQueuedBytes(), kResyncChunk);
        // Read may shorten count, so the count is tested again after the read.
        if (count == 0 || !Read(buffer, &count) || count == 0) {
            GetClock().Sleep(kResyncIdleMs);
            continue;
        }
        for (DWORD i = 0; i < count; ++i) {
            // Any other byte resets the run. 31 bytes of 0x55 followed by 0x00 start the count
            // from zero.
            run = buffer[i] == kResyncByte ? run + 1 : 0;
            if (run == kResyncRun)
                return true;
        }
    }
    // Drops whatever the module sent during the wait, so a later reply starts clean.
    Purge();
    // Older loaders and the firmware may stay silent; a newer loader must answer.
    return !IsNewLoader();
}

bool CZRUSBPort::Resume() {
    // Fails when no mode or baud command has been kept yet.
    return m_dwModeCommandLength != 0 && Write(m_abyModeCommand.data(), m_dwModeCommandLength);
}

bool CZRUSBPort::IsLoaderMode() {
    StopDevice();
    // StopDevice's result is ignored. Only the purge and the query must succeed.
    if (!Purge() || !SendCommand({CMD_LOADER_QUERY_1, CMD_LOADER_QUERY_2}))
        return false;
    // The count is capped at 128 so the read fits `reply`.
    DWORD count = std::min(WaitForQueued(kLoaderReplyMinimum, 10, 51), kLoaderReplyLimit);
    if (count < kLoaderReplyMinimum)
        return false;
    char reply[kLoaderReplyLimit];
    if (!Read(reply, &count))
        return false;
    // The marker may sit anywhere in the reply.
    return std::string_view(reply, count).find("ZRT_LDR") != std::string_view::npos;
}

DWORD CZRUSBPort::GetFirmwareVersion(bool useCached) {
    if (useCached)
        return m_dwFirmwareVersion;
    StopDevice();
    if (!WriteByte(CMD_FIRMWARE))
        return m_dwFirmwareVersion;
    // Up to 250 polls 1 ms apart. On a short reply the function returns 0 and the cached version
    // stays as it was.
    DWORD count = WaitForQueued(kFirmwareSize, 1, 250);
    std::uint8_t b[kFirmwareSize];
    if (count != kFirmwareSize || !Read(b, &count) || count != kFirmwareSize)
        return 0;
    // The module sends the last two bytes the other way round.
    m_dwFirmwareVersion = (DWORD{b[0]} << 24) | (DWORD{b[1]} << 16) | (DWORD{b[3]} << 8) | DWORD{b[2]};
    return m_dwFirmwareVersion;
}

DWORD CZRUSBPort::GetLoaderInfo(bool useCached) {
    if (useCached || !IsLoaderMode() || !WriteByte(CMD_LOADER_INFO))
        return m_dwLoaderVersion;
    DWORD count = WaitForQueued(kLoaderInfoSize, 10, 101);
    std::uint8_t b[kLoaderInfoSize];
    if (count != kLoaderInfoSize || !Read(b, &count) || count != kLoaderInfoSize)
        return 0;
    m_bLoaderFlag = b[0] != 0;
    // Little-endian: bytes 0x69 00 00 00 give 105, which is above 104, so a set flag makes this a
    // new loader.
    m_dwLoaderVersion = DWORD{b[1]} | (DWORD{b[2]} << 8) | (DWORD{b[3]} << 16) | (DWORD{b[4]} << 24);
    return m_dwLoaderVersion;
}

bool CZRUSBPort::IsNewLoader() const { return m_bLoaderFlag && m_dwLoaderVersion > kLastOldLoader; }

bool CZRUSBPort::KeepModeCommand(std::initializer_list<std::uint8_t> bytes) {
    if (!SendCommand(bytes))
        return false;
    // The longest command kept here is three bytes.
    std::copy(bytes.begin(), bytes.end(), m_abyModeCommand.begin());
    m_dwModeCommandLength = static_cast<DWORD>(bytes.size());
    return true;
}

bool CZRUSBPort::SetBaudCode(DWORD speed) {
    std::uint8_t code;
    switch (speed) {
    case 9600: code = CMD_BAUD_9600; break;
    case 19200: code = CMD_BAUD_19200; break;
    case 38400: code = CMD_BAUD_38400; break;
    case 512000: code = CMD_BAUD_512000; break;
    default: return false;
    }
    // Unlike SetModeFlex and SetModePro, the command is sent even if the resynchronisation fails.
    StopDevice();
    return KeepModeCommand({code});
}

bool CZRUSBPort::SetModeFlex() { return StopDevice() && KeepModeCommand({CMD_MODE_START, CMD_MODE_FLEX, CMD_MODE_END}); }

bool CZRUSBPort::SetModePro() { return StopDevice() && KeepModeCommand({CMD_MODE_START, CMD_MODE_PRO, CMD_MODE_END}); }

// ---- Switch output and input -------------------------------------------------------

void CZRUSBPort::ReportOutputFailure() {
    if (m_pSwitchCallback != nullptr)
        m_pSwitchCallback->OnEventOutputFailure(m_bSwitchRequested);
}

bool CZRUSBPort::SetSwitch(bool on) {
    m_bSwitchRequested = on;
    if (!WriteByte(on ? CMD_SWITCH_ON : CMD_SWITCH_OFF)) {
        m_liSwitchConfirm = SWITCH_CONFIRM_FAILED;
        ReportOutputFailure();
        return false;
    }
    // Only an encoder that listens can confirm through its status byte.
    if (m_pSwitchCallback != nullptr) {
        m_ConfirmTimer.Start(kConfirmMs);
        m_liSwitchConfirm = SWITCH_CONFIRM_AWAITED;
    }
    return true;
}

void CZRUSBPort::OnStatusByte(std::uint8_t status) {
    // Active low: status 0xF7 has bit 3 clear, so the input is on.
    const bool input = (status & kSwitchInputBit) == 0;
    if (input == m_bSwitchCurrent)
        return;
    // A contact bounces: a change within 50 ms of the last one taken is not taken.
    if (m_DebounceTimer.IsEnabled() && !m_DebounceTimer.IsExpired())
        return;
    m_DebounceTimer.Start(kDebounceMs);
    m_bSwitchCurrent = input;
    // Any taken change confirms an awaited switch. Whether it matches the request is judged later
    // in StepSwitch.
    if (m_liSwitchConfirm == SWITCH_CONFIRM_AWAITED)
        m_liSwitchConfirm = SWITCH_CONFIRM_CONFIRMED;
    if (m_pSwitchCallback != nullptr)
        m_pSwitchCallback->OnEventSwitch(input);
}

void CZRUSBPort::StepSwitch() {
    // A timeout or a confirmation is settled first. The pulse then reacts to that outcome in the
    // same call.
    if (m_liSwitchConfirm == SWITCH_CONFIRM_AWAITED && m_ConfirmTimer.IsExpired()) {
        m_liSwitchConfirm = SWITCH_CONFIRM_TIMED_OUT;
        ReportOutputFailure();
    } else if (m_liSwitchConfirm == SWITCH_CONFIRM_CONFIRMED) {
        if (m_bSwitchCurrent == m_bSwitchRequested) {
            m_liSwitchConfirm = SWITCH_CONFIRM_IDLE;
        } else {
            m_liSwitchConfirm = SWITCH_CONFIRM_FAILED;
            ReportOutputFailure();
        }
    }

    // Relies on the in-progress pulse states lying between FIRST_ON_PENDING and
    // COMPLETION_PENDING. Idle and finished pulses are left alone.
    if (m_liPulseSequence < PULSE_FIRST_ON_PENDING || m_liPulseSequence > PULSE_COMPLETION_PENDING)
        return;
    if (m_liSwitchConfirm == SWITCH_CONFIRM_FAILED || m_liSwitchConfirm == SWITCH_CONFIRM_TIMED_OUT) {
        m_liPulseSequence = m_liSwitchConfirm == SWITCH_CONFIRM_FAILED ? PULSE_FAILED : PULSE_TIMED_OUT;
        m_liPulseFlag = PULSE_FLAG_FAILED;
        return;
    }
    // While a confirmation is awaited, the pulse waits for it.
    if (m_liSwitchConfirm != SWITCH_CONFIRM_IDLE)
        return;
    switch (m_liPulseSequence) {
    case PULSE_FIRST_ON_PENDING:
    case PULSE_OFF_PENDING: {
        const bool on = m_liPulseSequence == PULSE_FIRST_ON_PENDING;
        if (SetSwitch(on)) {
            m_liPulseSequence = on ? PULSE_OFF_PENDING : PULSE_COMPLETION_PENDING;
        } else {
            // The synchronisation waits while the flag is pending: a failed step
            // must end it.
            m_liPulseSequence = PULSE_FAILED;
            m_liPulseFlag = PULSE_FLAG_FAILED;
        }
        break;
    }
    // COMPLETION_PENDING, now confirmed, ends the pulse.
    default:
        m_liPulseSequence = PULSE_IDLE;
        m_liPulseFlag = PULSE_FLAG_NONE;
        break;
    }
}

// Trace from off: switch on now and set OFF_PENDING. After confirmation, StepSwitch switches off
// and sets COMPLETION_PENDING, then idle. From on, the switch goes off now and FIRST_ON_PENDING
// adds an on-then-off step before the same ending.
LONG CZRUSBPort::SendSwitchPulse() {
    const bool wasOn = m_bSwitchCurrent;
    if (!SetSwitch(!wasOn)) {
        m_liPulseSequence = PULSE_FAILED;
        m_liPulseFlag = PULSE_FLAG_FAILED;
        return m_liPulseSequence;
    }
    m_liPulseFlag = PULSE_FLAG_PENDING;
    // Off: on now, then off. On: off now, then on, then off.
    m_liPulseSequence = wasOn ? PULSE_FIRST_ON_PENDING : PULSE_OFF_PENDING;
    return m_liPulseSequence;
}
