/*
 * Plays a recorded session file back as if it were a live encoder. Bytes are read from the file,
 * metered by a byte credit that grows with elapsed time and playback speed, and parsed tick by
 * tick into records for the frame and the sample sink. ReadSessionSetup, called from Open, loads
 * the recorded identity, calibration and rates, then seeks to the start tick. Parse walks the
 * descriptor table in order within each tick; its per-descriptor counters and partial-record
 * buffer persist between calls, and AdvanceDescriptor closes each tick. Changes to position,
 * range, mode and speed go through SetPlaybackPosition, which re-syncs the decoder state and the
 * file offset together.
 */
#include "encoder_server/protocol/ZRTProtocolSSFRecorded.h"

#include "encoder_server/core/ZRTErrors.h"
#include "platform/base/Result.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kClass = "CZRTProtocolSSFRecorded";
// Ceiling for the byte credit and the bytes-per-second rate: the largest value a 32-bit DWORD
// holds, so the casts to DWORD cannot overflow.
constexpr double kMaxCredit = 4294967295.0;

// Little-endian 16-bit read with the first byte as the low one: bytes 0x34, 0x12 give 0x1234.
unsigned Le16(const std::uint8_t* at) { return at[0] | (static_cast<unsigned>(at[1]) << 8); }

// Turns a binary value into packed BCD by adding 6 for each ten: 42 gives 42 + 24 = 66, which is
// 0x42. Only inputs from 0 to 99 give valid BCD.
std::uint8_t Bcd(std::uint8_t x) { return static_cast<std::uint8_t>(x + 6 * (x / 10)); }

// A 14-bit signed sample packed in the 7 low bits of two bytes, the first most
// significant.
LONG Sample14(const std::uint8_t* at) {
    const LONG v = ((at[0] & 0x7F) << 7) | (at[1] & 0x7F);
    // Two's complement on 14 bits: bytes 0x7F, 0x7F give 16383, which becomes -1; bytes 0x40, 0x00
    // give 8192, the most negative value, -8192.
    return v >= 8192 ? v - 16384 : v;
}

}  // namespace

CZRTProtocolSSFRecorded::CZRTProtocolSSFRecorded()
    : CZRTProtocol3SolvarisFlex(kClass), CZRTSession(kClass), CCommDev(kClass, ZRT_DEVICE_SESSION_FILE) {
    // Scales start at 1 so GetChannelScale returns the identity before any session has been read.
    std::fill(std::begin(m_afScale), std::end(m_afScale), 1.0f);
}

CZRTProtocolSSFRecorded::~CZRTProtocolSSFRecorded() = default;

// Appends the dumps of the three bases, in turn, to the same text.
std::string& CZRTProtocolSSFRecorded::Dump(std::string& text) const {
    CZRTProtocol3SolvarisFlex::Dump(text);
    CZRTSession::Dump(text);
    CCommDev::Dump(text);
    return text;
}

// Does nothing without a trace callback; vsnprintf cuts a longer message to 511 characters plus
// the terminator.
void CZRTProtocolSSFRecorded::Trace(const char* format, ...) const {
    if (!m_TraceLog)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_TraceLog(line);
}

// ---- Transport --------------------------------------------------------------------

bool CZRTProtocolSSFRecorded::Open(const char* name) {
    // CZRTSession::Open reports failure by throwing, so reaching the next line means the file is
    // open and its tables are built. The device handle then mirrors the session file. Any failure
    // while reading the setup closes the file, clears the handle and the ready flag, and rethrows,
    // so success is only ever reported as true.
    CCommDev::Open(name);
    CZRTSession::Open(name);
    m_hDeviceHandle = m_hFile;
    try {
        ReadSessionSetup();
    } catch (...) {
        Discard();
        m_hDeviceHandle = kNoHandle;
        m_bReady = false;
        throw;
    }
    return true;
}

// CCommDev::Close is evaluated first in the final expression, so it runs even when closing the
// session failed; the result is true only when both succeed. Ready and paused are set either way.
bool CZRTProtocolSSFRecorded::Close() {
    bool closed = true;
    if (IsFileOpen()) {
        try {
            CZRTSession::Close();
        } catch (const CZRTAPI_Exception& e) {
            closed = Fail(e.m_dwWin32Error);
        }
    }
    m_bReady = false;
    m_bPaused = true;
    return CCommDev::Close() && closed;
}

bool CZRTProtocolSSFRecorded::FilePosition(std::uint64_t* position) {
    // Seeking by 0 from the current offset reports the position without moving it.
    const off_t at = ::lseek(static_cast<int>(m_hFile), 0, SEEK_CUR);
    if (at < 0)
        return FailErrno(errno);
    *position = static_cast<std::uint64_t>(at);
    return true;
}

// Reads stop at whichever comes first: the end of the file, the data end from the header, or the
// first byte after the end tick.
std::uint64_t CZRTProtocolSSFRecorded::ReadLimit() const {
    // A file of no ticks (end -1) has nothing to play: the limit is the data start.
    return std::min({GetFileSize(), GetDataEnd(), TickOffset(m_liEndPosition + 1)});
}

// Reports how many bytes a Read may take now; a paused device reports 0 with success.
bool CZRTProtocolSSFRecorded::BytesAvailable(DWORD* count) {
    *count = 0;
    if (!IsFileOpen())
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    if (m_bPaused)
        return true;
    std::uint64_t position = 0;
    if (!FilePosition(&position))
        return false;
    std::uint64_t left = ReadLimit() > position ? ReadLimit() - position : 0;
    // In loop mode an exhausted range rewinds to the start tick, but only when the range is not
    // empty, and the count is then taken again from the new position.
    if (left == 0 && m_liMode == ZRTAPI_PBM_LOOP && m_liStartPosition <= m_liEndPosition) {
        try {
            SetPlaybackPosition(m_liStartPosition);
        } catch (const CZRTAPI_Exception& e) {
            return Fail(e.m_dwWin32Error);
        }
        if (!FilePosition(&position))
            return false;
        left = ReadLimit() > position ? ReadLimit() - position : 0;
    }
    // Clamped to what a DWORD holds.
    const DWORD bytesLeft = static_cast<DWORD>(std::min<std::uint64_t>(left, 0xFFFFFFFFu));
    if (m_fSpeed < 0) {
        // The encoder limits the read by the ticks its channels still buffer.
        *count = bytesLeft;
        return true;
    }
    // Only the time that made whole bytes is used up, so no fraction is lost
    // between two calls however often they come.
    const double rate = static_cast<double>(m_fSpeed) * m_dwBytesPerSecond;
    // Example: speed 1.0 at 1000 bytes per second with 2.5 ms elapsed gives 2.5, floored to 2
    // bytes; the watch start moves on by 2 ms, so the remaining 0.5 ms counts toward the next
    // call.
    const double grown = rate > 0 ? std::floor(rate * m_CreditWatch.GetElapsed()) : 0.0;
    // At speed 0 the credit is kept and the watch restarted, so no credit grows while stopped. A
    // credit that would reach the ceiling is pinned there and the watch restarted.
    if (rate <= 0 || m_dwByteCredit + grown >= kMaxCredit) {
        m_dwByteCredit = rate <= 0 ? m_dwByteCredit : static_cast<DWORD>(kMaxCredit);
        m_CreditWatch.Start();
    } else if (grown > 0) {
        m_dwByteCredit += static_cast<DWORD>(grown);
        m_CreditWatch.AdvanceStart(grown / rate);
    }
    *count = std::min(bytesLeft, m_dwByteCredit);
    return true;
}

bool CZRTProtocolSSFRecorded::Read(void* buffer, DWORD* count) {
    // Takes at most the requested count, capped by the read limit, so a position at or past the
    // limit reads 0 bytes. A read interrupted by a signal is retried.
    const DWORD wanted = *count;
    *count = 0;
    if (!IsFileOpen())
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    if (m_bPaused)
        return true;
    std::uint64_t position = 0;
    if (!FilePosition(&position))
        return false;
    const std::uint64_t limit = ReadLimit();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, limit > position ? limit - position : 0));
    ssize_t got;
    do {
        got = ::read(static_cast<int>(m_hFile), buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return FailErrno(errno);
    *count = static_cast<DWORD>(got);
    // Credit falls by what was read, stopping at 0 rather than wrapping when more was read than
    // credited.
    m_dwByteCredit -= std::min(m_dwByteCredit, *count);
    m_Statistics.m_liBytesReceived += static_cast<LONG>(got);
    return true;
}

bool CZRTProtocolSSFRecorded::ReadByte(std::uint8_t* byte) {
    // False both on error and when no byte came, as when paused or at the read limit.
    DWORD count = 1;
    return Read(byte, &count) && count == 1;
}

bool CZRTProtocolSSFRecorded::StartDevice() {
    // Unpauses and resumes at the current tick. When that tick lies outside the start-to-end
    // range, SetPlaybackPosition throws and playback starts over from the start tick; only when
    // that fails too is an error reported.
    if (!IsFileOpen())
        return Fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    Trace("CZRTProtocolSSFRecorded::Start()");
    m_bPaused = false;
    try {
        try {
            SetPlaybackPosition(m_liCurrentPosition);
        } catch (const CZRTAPI_Exception&) {
            SetPlaybackPosition(m_liStartPosition);
        }
    } catch (const CZRTAPI_Exception& e) {
        return Fail(e.m_dwWin32Error);
    }
    return true;
}

bool CZRTProtocolSSFRecorded::StopDevice() {
    // Only pauses: the file offset and decoder state stay, so StartDevice resumes from the current
    // tick.
    m_bPaused = true;
    return true;
}

// ---- Protocol ---------------------------------------------------------------------

void CZRTProtocolSSFRecorded::Initialise() {
    // Without an open file only the base defaults apply; otherwise the protocol fields are filled
    // from the recording and the device is left paused.
    CZRTProtocol3SolvarisFlex::Initialise();
    if (!IsFileOpen())
        return;
    m_bPaused = true;
    m_liProtocolType = GetRecordedProtocolType();
    m_liModelType = GetRecordedModelType();
    m_liPhysicalChannelCount = GetSensorCount();
    m_fBaseRate = static_cast<float>(GetTickRate());
    m_libmSensors = GetSensorStatus();
    m_liBattery = GetRecordedBatteryLevel();
    for (LONG i = 0; i < kMaxChannels; ++i)
        m_afChannelRate[i] = i < GetSensorCount() ? m_aSensors[static_cast<std::size_t>(i)].fRate : 0.0f;
    // Serial, firmware and hardware numbers are optional: a missing tuple gives -1, while a tuple
    // too short for 4 bytes still throws from ReadValue.
    if (!ReadValue(kSerialNumber, 0, 4, true, &m_liSerialNumber, "CreateCIT(void)"))
        m_liSerialNumber = -1;
    if (!ReadValue(kFirmwareVersion, 0, 4, true, &m_liFirmware, "GetFirmwareVersion(void)"))
        m_liFirmware = -1;
    if (!ReadValue(kHardwareVersion, 0, 4, true, &m_liHardware, "GetHardwareVersion(void)"))
        m_liHardware = -1;

    std::uint8_t d[8];
    // The clock exists only when the recording has a date tuple; GetRTCDateTime returns null
    // otherwise.
    m_bHasClock = static_cast<bool>(FindTuple(kRecordedDateTime));
    if (m_bHasClock) {
        GetRecordedDateTime(d);
        // The recorded bytes go in reverse order, d[6] first down to d[2], each as BCD, then a 0
        // byte and d[0] offset by 48; d[1] and d[7] are not used.
        const std::uint8_t clock[7] = {Bcd(d[6]), Bcd(d[5]), Bcd(d[4]), Bcd(d[3]), Bcd(d[2]), 0,
                                       Bcd(static_cast<std::uint8_t>(d[0] + 48))};
        std::memcpy(m_abyClock, clock, sizeof clock);
    }

    double bytesPerSecond = 0;
    // Each descriptor contributes its record size once every divider ticks: a tick rate of 1000
    // with divider 4 and size 2 gives 500 bytes per second.
    for (const Descriptor& descriptor : m_aDescriptors)
        bytesPerSecond += static_cast<double>(GetTickRate()) / descriptor.wDivider * descriptor.wSize;
    m_dwBytesPerSecond = static_cast<DWORD>(std::min(bytesPerSecond, kMaxCredit));
}

void CZRTProtocolSSFRecorded::ReadSessionSetup() {
    // Initialise fills the recorded identity and byte rate. The range then covers every recorded
    // tick, 0 to total - 1, so a file of no ticks gives an empty range with end -1.
    Initialise();
    m_liEndPosition = GetTotalTicks() - 1;
    m_liStartPosition = m_liCurrentPosition = 0;
    ClearDecoderFill();

    // Calibration is reset for every input, so inputs named by no data descriptor keep scale 1 and
    // offset 0.
    std::fill(std::begin(m_afScale), std::end(m_afScale), 1.0f);
    std::fill(std::begin(m_afOffset), std::end(m_afOffset), 0.0f);
    std::fill(std::begin(m_afThird), std::end(m_afThird), 0.0f);
    for (const LONG input : m_aliDescriptorInput) {
        if (input < 0)
            continue;
        const auto at = static_cast<std::size_t>(input);
        LONG scale = 0;
        // The stored factor is the reciprocal of the value divided by 65536: 131072 gives 2.0 and
        // is stored as 0.5. Without the tuple the scale stays 1.
        if (ReadValue(kInputScale, input, 4, true, &scale, "CreateCIT(void)")) {
            if (scale == 0)
                ThrowCorrupt("CreateCIT(void)");   // a scale of nothing would divide by zero
            m_afScale[at] = static_cast<float>(1.0 / (scale / 65536.0));
        }
        LONG offsetA = 0;
        LONG offsetB = 0;
        // Each offset part is a signed 2-byte value; one that is absent counts as 0, and the two
        // are summed.
        ReadValue(kInputOffsetB, input, 2, true, &offsetB, "CreateCIT(void)");
        ReadValue(kInputOffsetA, input, 2, true, &offsetA, "CreateCIT(void)");
        m_afOffset[at] = static_cast<float>(offsetA + offsetB);
        m_afThird[at] = m_liModelType == 7 ? -1198.2565519199993f : 0.0f;
    }
    // Marked ready before the seek, which places the file and the descriptor counters at the start
    // tick; restarting the watch makes credit grow only from this moment.
    m_bReady = true;
    SeekToTick(m_liStartPosition);
    m_CreditWatch.Start();
}

// Null when the recording has no date tuple.
const std::uint8_t* CZRTProtocolSSFRecorded::GetRTCDateTime() const { return m_bHasClock ? m_abyClock : nullptr; }

// 0 while there is no frame.
LONG CZRTProtocolSSFRecorded::GetReceiverStatus() const { return Frame() ? Frame()->GetFirstByte() : 0; }

LONG CZRTProtocolSSFRecorded::GetSensorType(LONG input) const {
    return input >= 0 && input < GetSensorCount() ? m_aSensors[static_cast<std::size_t>(input)].liType : 1;
}

// Out-of-range inputs get the identity from this and the two getters below: scale 1, offset 0,
// third term 0.
float CZRTProtocolSSFRecorded::GetChannelScale(LONG input) const {
    return input >= 0 && input < kMaxSensors ? m_afScale[input] : 1.0f;
}

float CZRTProtocolSSFRecorded::GetChannelOffset(LONG input) const {
    return input >= 0 && input < kMaxSensors ? m_afOffset[input] : 0.0f;
}

float CZRTProtocolSSFRecorded::GetChannelThird(LONG input) const {
    return input >= 0 && input < kMaxSensors ? m_afThird[input] : 0.0f;
}

// Resets the counters and the delivered-tick count, then rewinds to the start tick, but only when
// there is a file and a non-empty range.
void CZRTProtocolSSFRecorded::ClearDecoderFill() {
    ResetCounters();
    m_dwTicksDelivered = 0;
    if (!IsFileOpen() || m_liStartPosition > m_liEndPosition)
        return;   // nothing to play
    try {
        SetPlaybackPosition(m_liStartPosition);
    } catch (const CZRTAPI_Exception& e) {
        Fail(e.m_dwWin32Error);   // a protocol operation, and Rewind, never throw
    }
}

// Byte offset of a tick's first record: the data start plus, for each descriptor, the records it
// wrote before that tick times its size. A descriptor records at tick t when phase + t + 1 is a
// multiple of its divider, so floor((phase + tick) / divider) records precede the tick. Example:
// with divider 4, phase 1 and size 2, tick 3 gives 4 / 4 = 1 record of 2 bytes, the one written at
// tick 2.
std::uint64_t CZRTProtocolSSFRecorded::TickOffset(LONG tick) const {
    std::uint64_t offset = GetDataStart();
    for (const Descriptor& d : m_aDescriptors)
        offset += (static_cast<std::uint64_t>(d.wPhase) + static_cast<std::uint64_t>(tick)) / d.wDivider * d.wSize;
    return offset;
}

// Sets every descriptor counter to where Parse expects it at this tick, (phase + tick) mod
// divider, so the next increment reaches the divider on the same ticks TickOffset counted. Then
// clears the partial record and moves the file to TickOffset(tick). A negative tick or a failed
// seek throws.
void CZRTProtocolSSFRecorded::SeekToTick(LONG tick) {
    if (tick < 0)
        throw CZRTAPI_Exception(kClass, "SeekToTick(T_LONG)", ZRTAPI_E_INVALID_POSITION, 0);
    for (std::size_t i = 0; i < m_aDescriptors.size(); ++i) {
        const Descriptor& d = m_aDescriptors[i];
        m_aliDescriptorCounter[i] = static_cast<LONG>((static_cast<std::uint64_t>(d.wPhase) + tick) % d.wDivider);
    }
    m_liDescriptorIndex = 0;
    m_dwPartialFill = 0;
    m_bRecordPending = false;
    if (!IsFileOpen() || ::lseek(static_cast<int>(m_hFile), static_cast<off_t>(TickOffset(tick)), SEEK_SET) < 0)
        throw CZRTAPI_Exception(kClass, "SeekToTick(T_LONG)", ZRTAPI_E_FILE_SYSTEM,
                                static_cast<DWORD>(IsFileOpen() ? Win32ErrorFromErrno(errno) : ERROR_INVALID_HANDLE));
}

LONG CZRTProtocolSSFRecorded::Parse(const std::uint8_t* bytes, LONG count) {
    // Only the first 16 bytes are traced, with unprintable ones shown as dots.
    if (m_TraceLog) {
        std::string shown;
        for (LONG i = 0; i < std::min<LONG>(count, 16); ++i)
            shown += std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
        Trace("CZRTProtocolSSFRecorded::Parse('%s', %d)", shown.c_str(), static_cast<int>(count));
    }
    // Nothing is consumed without bytes or without descriptors.
    if (bytes == nullptr || count <= 0 || m_aDescriptors.empty())
        return 0;
    LONG at = 0;
    // Each pass handles one descriptor of the current tick, in table order. The loop ends when
    // stopped, past the end tick, when the bytes run out mid-record, or when AdvanceDescriptor
    // ends or wraps the range.
    while (m_liMode != ZRTAPI_PBM_STOP && m_liCurrentPosition <= m_liEndPosition) {
        const auto index = static_cast<std::size_t>(m_liDescriptorIndex);
        const Descriptor& d = m_aDescriptors[index];
        // The pending flag keeps the counter from being stepped twice when a record is split over
        // calls: the next call goes straight to filling the partial buffer.
        if (!m_bRecordPending) {
            // This descriptor has no record this tick, so the loop moves on without taking bytes.
            if (++m_aliDescriptorCounter[index] < d.wDivider) {
                if (!AdvanceDescriptor())
                    break;
                continue;
            }
            m_aliDescriptorCounter[index] = 0;
            m_bRecordPending = true;
        }
        // The descriptor's record is due: whole from the bytes, or completed in
        // the partial-record buffer when it is split over reads.
        const auto left = static_cast<DWORD>(count - at);
        // Example: a record of size 4 with 3 bytes left copies those 3 and breaks; the next call
        // copies the last byte and delivers the record.
        if (m_dwPartialFill == 0 && left >= d.wSize) {
            DeliverRecord(bytes + at);
            at += d.wSize;
        } else {
            const DWORD take = std::min<DWORD>(d.wSize - m_dwPartialFill, left);
            std::memcpy(m_abyPartial.data() + m_dwPartialFill, bytes + at, take);
            m_dwPartialFill += take;
            at += static_cast<LONG>(take);
            if (m_dwPartialFill < d.wSize)
                break;
            DeliverRecord(m_abyPartial.data());
        }
        m_bRecordPending = false;
        m_dwPartialFill = 0;
        if (!AdvanceDescriptor())
            break;
    }
    // What is left after the end or a wrap lies beyond the end tick: dropped.
    return count;
}

// Steps to the next descriptor of the tick. After the last one the tick is finished: the frame
// gets the tick's low 16 bits as its sequence, the status completion runs, the frame is cleared
// and the position moves on. Returns false when the range ends; loop mode rewinds to the start,
// and once mode holds the position at the end tick. Either way Parse stops and drops the rest of
// the bytes.
bool CZRTProtocolSSFRecorded::AdvanceDescriptor() {
    if (++m_liDescriptorIndex < GetDescriptorCount())
        return true;
    m_liDescriptorIndex = 0;
    if (Frame())
        Frame()->SetSequence(m_liCurrentPosition & 0xFFFF);
    ++m_dwTicksDelivered;
    CZRTProtocol3::OnStatusComplete();
    if (Frame())
        Frame()->ClearFill();
    ++m_liCurrentPosition;
    if (m_liCurrentPosition <= m_liEndPosition)
        return true;
    if (m_liMode == ZRTAPI_PBM_LOOP) {
        try {
            SetPlaybackPosition(m_liStartPosition);
        } catch (const CZRTAPI_Exception& e) {
            Fail(e.m_dwWin32Error);
        }
    } else {
        m_liCurrentPosition = m_liEndPosition;
    }
    return false;
}

void CZRTProtocolSSFRecorded::DeliverRecord(const std::uint8_t* record) {
    const auto index = static_cast<std::size_t>(m_liDescriptorIndex);
    const LONG input = m_aliDescriptorInput[index];
    // The position is the descriptor index or the tick, as m_bDeliverByDescriptor chooses; the
    // sink's first argument changes with the same flag.
    const LONG where = m_bDeliverByDescriptor ? m_liDescriptorIndex : m_liCurrentPosition;
    switch (m_aDescriptors[index].wType) {
    case kRecordSample:
    case kRecordSample14: {
        if (input < 0)
            return;   // a sample of no input has no channel to go to
        const bool is16 = m_aDescriptors[index].wType == kRecordSample;
        // Samples are either a signed little-endian 16-bit value or a 14-bit value from Sample14;
        // only the 16-bit kind is traced.
        const LONG value = is16 ? static_cast<std::int16_t>(Le16(record)) : Sample14(record);
        m_afValues[0] = static_cast<float>(value);
        if (is16)
            Trace("tickcount = 0x%08X -%c- CHANDATA: '%c' - %05d", static_cast<unsigned>(m_liCurrentPosition), '-',
                  static_cast<char>('A' + input), static_cast<int>(value));
        if (m_pSink != nullptr)
            m_pSink->OnSamples(m_bDeliverByDescriptor ? 1 : 12, m_afValues, input, where);
        break;
    }
    case kRecordReceiverStatus:
        if (Frame())
            Frame()->SetFirstByte(record[0]);
        break;
    case kRecordSensorStatus:
        // Sensor status and battery level replace the values Initialise loaded from the header
        // tuples, so they follow the recording as it plays.
        m_libmSensors = static_cast<LONG>(Le16(record));
        Trace("tickcount = 0x%08X -%c- SENSST: 0x%08X", static_cast<unsigned>(m_liCurrentPosition), '-',
              static_cast<unsigned>(m_libmSensors));
        break;
    case kRecordBattery:
        m_liBattery = static_cast<LONG>(Le16(record));
        Trace("tickcount = 0x%08X -%c- BATTLV: 0x%08X", static_cast<unsigned>(m_liCurrentPosition), '-',
              static_cast<unsigned>(m_liBattery));
        break;
    case kRecordEvent:
        // An event passes its single byte with input -1, since it belongs to no channel.
        m_afValues[0] = static_cast<float>(record[0]);
        if (m_pSink != nullptr)
            m_pSink->OnSamples(m_bDeliverByDescriptor ? 11 : 13, m_afValues, -1, where);
        break;
    default:
        break;   // counted, not delivered
    }
}

// ---- Playback control -------------------------------------------------------------

void CZRTProtocolSSFRecorded::CheckPosition(LONG tick, LONG low, LONG high, const char* method) const {
    // Both bounds are inclusive.
    if (tick < low || tick > high)
        throw CZRTAPI_Exception(kClass, method, ZRTAPI_E_INVALID_POSITION, 0);
}

void CZRTProtocolSSFRecorded::SetPlaybackPosition(LONG tick) {
    // The range check uses the current start and end, so a tick outside them throws before any
    // state changes. Byte credit is kept in loop mode, so credit earned carries over a wrap;
    // otherwise it is cleared.
    CheckPosition(tick, m_liStartPosition, m_liEndPosition, "Reset(T_LONG)");
    Trace("CZRTProtocolSSFRecorded::SetPlaybackPosition(%d)", static_cast<int>(tick));
    m_liDescriptorIndex = 0;
    m_dwPartialFill = 0;
    if (Frame())
        Frame()->ClearFill();
    m_liCurrentPosition = tick;
    if (m_liMode != ZRTAPI_PBM_LOOP)
        m_dwByteCredit = 0;
    SeekToTick(tick);
    m_CreditWatch.Start();
}

void CZRTProtocolSSFRecorded::SetPlaybackStartPosition(LONG tick) {
    // Moves only the start bound; the current position stays until the next SetPlaybackPosition or
    // mode change.
    CheckPosition(tick, 0, m_liEndPosition, "SetPlaybackStartPosition(T_LONG)");
    m_liStartPosition = tick;
}

void CZRTProtocolSSFRecorded::SetPlaybackEndPosition(LONG tick) {
    // May not go below the start or past the last recorded tick.
    CheckPosition(tick, m_liStartPosition, GetTotalTicks() - 1, "SetPlaybackEndPosition(T_LONG)");
    m_liEndPosition = tick;
}

void CZRTProtocolSSFRecorded::SetPlaybackMode(LONG mode) {
    // Stop only pauses; the stored mode and the position are kept.
    if (mode == ZRTAPI_PBM_STOP) {
        m_bPaused = true;
        return;
    }
    if (mode != ZRTAPI_PBM_ONCE && mode != ZRTAPI_PBM_LOOP)
        throw CZRTAPI_Exception(kClass, "SetPlaybackMode(T_LONG)", ZRTAPI_E_INVALID_PROPERTY_VALUE, 0);
    m_liMode = mode;
    // A position outside the range (the range may have moved) starts over too.
    if (m_liCurrentPosition >= m_liEndPosition || m_liCurrentPosition < m_liStartPosition)
        m_liCurrentPosition = m_liStartPosition;
    // Example: with range 0 to 99, a position of 99 starts over at 0. The seek runs even when the
    // position is kept, which clears the partial record and, outside loop mode, the credit.
    SetPlaybackPosition(m_liCurrentPosition);
}

void CZRTProtocolSSFRecorded::SetPlaybackSpeed(float speed) {
    // A speed that is not a number would make the byte credit undefined.
    if (!std::isfinite(speed))
        throw CZRTAPI_Exception(kClass, "SetPlaybackSpeed(T_FLT32)", ZRTAPI_E_INVALID_PROPERTY_VALUE, 0);
    // Negative speeds are accepted and lift the rate limit in BytesAvailable. Any change clears
    // the credit and restarts the watch, so the new rate counts from now.
    m_fSpeed = speed;
    m_dwByteCredit = 0;
    m_CreditWatch.Start();
}
