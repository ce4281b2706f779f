/*
 * Drives an FTDI USB device through whatever CD2xxApi GetD2xx returns at each call, and keeps each
 * D2XX status in m_ftStatus through Check, so callers read failures from GetLastWin32Error.
 * OpenByIndex opens by device number, reads the chip's identifiers and texts, rejects devices
 * outside the filters, and hands the handle to Adopt. Every later call passes Handle(), which is
 * null while the port is closed. Read, ReadByte and Purge all size their work by the receive-queue
 * count from FT_GetStatus.
 */
#include "encoder_server/transport/ZRTFTDIPort.h"

#include "encoder_server/core/ZRTTimers.h"
#include "platform/base/Clock.h"
#include "platform/base/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Purge checks the time before each purge, so a device that keeps sending is purged about five or
// six times, 100 ms apart, before the port gives up.
constexpr double kPurgeLimitSeconds = 0.5;
constexpr std::uint32_t kPurgeRetryMs = 100;
constexpr DWORD kReadTimeoutMs = 1000;
constexpr DWORD kWriteTimeoutMs = 500;
constexpr std::size_t kSerialNumberLength = 8;
constexpr std::size_t kDescriptionLength = 127;
constexpr std::size_t kListBufferSize = 1024;

// Stops at the first NUL or after size bytes, then cuts to limit: a 16-byte buffer holding
// "AB12CD34EF" with a limit of 8 gives "AB12CD34".
std::string Text(const char* bytes, std::size_t size, std::size_t limit) {
    return {bytes, std::min(strnlen(bytes, size), limit)};
}

}  // namespace

CFTDIPort::CFTDIPort() : CFTDIPort("CFTDIPort", ZRT_DEVICE_FTDI, 0, 0) {}

CFTDIPort::CFTDIPort(std::string_view className, LONG classType, std::uint16_t vendorFilter,
                     std::uint16_t productFilter)
    : CCommDev(className, classType), m_wVendorFilter(vendorFilter), m_wProductFilter(productFilter) {}

CFTDIPort::~CFTDIPort() {
    if (IsPortOpen())
        CFTDIPort::Close();
}

FT_HANDLE CFTDIPort::Handle() const {
    return IsPortOpen() ? reinterpret_cast<FT_HANDLE>(m_hDeviceHandle) : nullptr;
}

bool CFTDIPort::Open(const char* name) { return OpenByIndex(GetPortNumber(name != nullptr ? name : "")); }

bool CFTDIPort::OpenByIndex(LONG index) {
    if (IsPortOpen())
        return Check(FT_OTHER_ERROR);
    CD2xxApi& api = GetD2xx();
    FT_HANDLE handle = nullptr;
    if (!Check(api.FT_Open(index, &handle)))
        return false;
    FT_DEVICE type = FT_DEVICE_UNKNOWN;
    DWORD id = 0;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    // id holds the vendor in its upper and the product in its lower 16 bits, so 0x0403E4A1 splits
    // into 0x0403 and 0xE4A1; each is compared only when its filter is nonzero.
    bool accepted = Check(api.FT_GetDeviceInfo(handle, &type, &id, serial, description, nullptr));
    // Another product on the bus (or another maker's chip) is not ours to keep.
    if (accepted && ((m_wVendorFilter != 0 && m_wVendorFilter != (id >> 16)) ||
                     (m_wProductFilter != 0 && m_wProductFilter != (id & 0xFFFFu)))) {
        m_ftStatus = FT_DEVICE_NOT_FOUND;
        accepted = false;
    }
    if (!accepted) {
        // The close result goes unchecked, so m_ftStatus keeps the reason the device was refused.
        api.FT_Close(handle);
        return false;
    }
    m_szSerialNumber = Text(serial, sizeof serial, kSerialNumberLength);
    m_szDescription = Text(description, sizeof description, kDescriptionLength);
    Adopt(handle, index);
    return true;
}

void CFTDIPort::Adopt(FT_HANDLE handle, LONG index) {
    m_hDeviceHandle = reinterpret_cast<ZRTHandle>(handle);
    m_bOpened = true;
    m_liDeviceIndex = index;
    // The base gets a name rebuilt from the index, so a port opened by index carries the same
    // "USB:n" name as one opened through Open.
    CCommDev::Open(StrFormat("USB:%d", index).c_str());
}

bool CFTDIPort::Close() {
    bool closed = true;
    if (IsPortOpen())
        closed = Check(GetD2xx().FT_Close(Handle()));
    m_liDeviceIndex = -1;
    // CCommDev::Close runs first and always, even after FT_Close failed; success needs both.
    return CCommDev::Close() && closed;
}

DWORD CFTDIPort::GetQueuedBytes() {
    DWORD count = 0;
    // A failed status query and an empty queue both give 0; m_ftStatus tells them apart.
    return BytesAvailable(&count) ? count : 0;
}

bool CFTDIPort::BytesAvailable(DWORD* count) {
    DWORD received = 0;
    DWORD sending = 0;
    DWORD events = 0;
    const bool known = Check(GetD2xx().FT_GetStatus(Handle(), &received, &sending, &events));
    if (count != nullptr)
        *count = known ? received : 0;
    return known;
}

bool CFTDIPort::Read(void* buffer, DWORD* count) {
    if (buffer == nullptr || count == nullptr)
        return Check(FT_INVALID_PARAMETER);
    // A caller asking for 100 bytes with 40 queued gets a read of 40 and *count 40.
    const DWORD queued = GetQueuedBytes();
    // The encoder asks for what BytesAvailable reported; an empty queue reads nothing.
    if (queued == 0) {
        *count = 0;
        return true;
    }
    DWORD got = 0;
    if (!Check(GetD2xx().FT_Read(Handle(), buffer, std::min(*count, queued), &got))) {
        *count = 0;
        return false;
    }
    *count = got;
    m_Statistics.m_liBytesReceived += static_cast<LONG>(got);
    if (IsRecording())
        RecordBytes(buffer, got);
    return true;
}

bool CFTDIPort::ReadByte(std::uint8_t* byte) {
    if (byte == nullptr)
        return Check(FT_INVALID_PARAMETER);
    // Returns false with m_ftStatus FT_OK from the status query, which tells "nothing yet" apart
    // from a D2XX failure.
    if (GetQueuedBytes() == 0)
        return false;
    DWORD got = 0;
    return Check(GetD2xx().FT_Read(Handle(), byte, 1, &got)) && got == 1;
}

bool CFTDIPort::WriteCounted(const void* buffer, DWORD* count) {
    if (count == nullptr)
        return Check(FT_INVALID_PARAMETER);
    // Zeroed first so a failing write reports nothing written; a short write returns false while
    // m_ftStatus stays FT_OK.
    const DWORD wanted = *count;
    *count = 0;
    return Check(GetD2xx().FT_Write(Handle(), buffer, wanted, count)) && *count == wanted;
}

bool CFTDIPort::Write(const void* buffer, DWORD count) { return WriteCounted(buffer, &count); }

bool CFTDIPort::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

bool CFTDIPort::Purge() {
    CZRTStopWatch watch;
    watch.Start();
    // A port whose receive queue is already empty returns at once, without purging its transmit
    // side.
    for (;;) {
        DWORD queued = 0;
        if (!BytesAvailable(&queued))
            return false;
        if (queued == 0)
            return true;
        if (watch.GetElapsed() > kPurgeLimitSeconds)
            return Check(FT_OTHER_ERROR);
        if (!Check(GetD2xx().FT_Purge(Handle(), FT_PURGE_RX | FT_PURGE_TX)))
            return false;
        GetClock().Sleep(kPurgeRetryMs);
    }
}

bool CFTDIPort::Configure() { return Check(GetD2xx().FT_SetTimeouts(Handle(), kReadTimeoutMs, kWriteTimeoutMs)); }

bool CFTDIPort::SetLatencyTimer(std::uint8_t milliseconds) {
    return Check(GetD2xx().FT_SetLatencyTimer(Handle(), milliseconds));
}

DWORD CFTDIPort::GetDeviceCount() {
    DWORD count = 0;
    return Check(GetD2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY)) ? count : 0;
}

bool CFTDIPort::ListByIndex(LONG index, DWORD what, std::string& text) {
    // Refused before the cast, where a negative index would turn into a huge pointer-sized number.
    if (index < 0)
        return Check(FT_DEVICE_NOT_FOUND);
    char buffer[kListBufferSize] = {};
    if (!Check(GetD2xx().FT_ListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), buffer,
                                        FT_LIST_BY_INDEX | what)))
        return false;
    // The scan is bounded by the buffer size, so the text never reaches past the 1024 bytes.
    text = Text(buffer, sizeof buffer, sizeof buffer);
    return true;
}

bool CFTDIPort::GetSerialByIndex(LONG index, std::string& text) {
    return ListByIndex(index, FT_OPEN_BY_SERIAL_NUMBER, text);
}

bool CFTDIPort::GetDescriptionByIndex(LONG index, std::string& text) {
    return ListByIndex(index, FT_OPEN_BY_DESCRIPTION, text);
}

bool CFTDIPort::GetSerialNumber(std::string& text) const {
    // Both texts are captured only by a successful OpenByIndex.
    text = m_szSerialNumber;
    return !text.empty();
}

bool CFTDIPort::GetDescription(std::string& text) const {
    text = m_szDescription;
    return !text.empty();
}
