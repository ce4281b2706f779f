/*
 * Loads a recorded session file: it is opened read-only with a shared lock, its fixed header is
 * checked, and the tuple block after the header is read into memory and bounds-checked once. Each
 * tuple is a 2-byte id, a 2-byte length that counts its own 4-byte head, and the value, and every
 * lookup helper builds on NextTuple's in-order walk. CreateCIT then turns the tuples into
 * descriptor, input and sensor tables and into the data start and end offsets. Open drives
 * ReadHeaderAndTuples, which ends in CreateCIT; FreeTables empties everything, and Discard also
 * closes the file.
 */
#include "encoder_server/protocol/ZRTSession.h"

#include "encoder_server/core/ZRTErrors.h"
#include "platform/base/Result.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kClass = "CZRTSession";
constexpr const char* kReadHeader = "ReadHeaderAndTuples(HANDLE)";
constexpr const char* kCreateCIT = "CreateCIT(void)";

unsigned Le16(const std::uint8_t* at) { return at[0] | (static_cast<unsigned>(at[1]) << 8); }
// Little-endian 32-bit read built from two 16-bit halves, low half first.
std::uint32_t Le32(const std::uint8_t* at) {
    return Le16(at) | (static_cast<std::uint32_t>(Le16(at + 2)) << 16);
}

// Maps errno to the matching Win32 error before throwing.
[[noreturn]] void ThrowFileError(const char* method, int err) {
    throw CZRTAPI_Exception(kClass, method, ZRTAPI_E_FILE_SYSTEM, static_cast<DWORD>(Win32ErrorFromErrno(err)));
}

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset, const char* method) {
    // pread leaves the file offset alone, so these reads never move the playback position set with
    // lseek. Interrupted calls are retried, errors throw, and a 0-byte result means end of file.
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, static_cast<std::uint8_t*>(buffer) + done, count - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(method, errno);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The bytes a record of the type must hold to be delivered.
std::uint16_t RecordBytesNeeded(std::uint16_t type) {
    // Samples, sensor status and battery records are read as two bytes, so a shorter record size
    // is refused.
    switch (type) {
    case CZRTSession::kRecordSample:
    case CZRTSession::kRecordSample14:
    case CZRTSession::kRecordSensorStatus:
    case CZRTSession::kRecordBattery:
        return 2;
    default:
        return 1;   // a record of no bytes would let a tick pass without reading
    }
}

// The four types that carry a physical input; CreateCIT pairs each with the next input and
// sensor-type tuple.
bool IsDataRecord(std::uint16_t type) {
    return type == CZRTSession::kRecordSample || type == CZRTSession::kRecordData2 ||
           type == CZRTSession::kRecordData3 || type == CZRTSession::kRecordSample14;
}

}  // namespace

CZRTSession::CZRTSession(std::string_view className) : CZRTBase(className) {}

// The file is closed on destruction too.
CZRTSession::~CZRTSession() { Discard(); }

// Can be called again: the handle is reset, so a second call closes nothing.
void CZRTSession::Discard() {
    FreeTables();
    if (m_hFile != kNoHandle)
        ::close(static_cast<int>(m_hFile));
    m_hFile = kNoHandle;
}

std::string& CZRTSession::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_hFile, "HANDLE", "m_hFile", std::to_string(m_hFile));
    DumpMember(text, &m_strFileName, "TCHAR*", "m_lpszFileName", "'" + m_strFileName + "'");
    DumpMember(text, &m_szSerialText, "char*", "m_szSerial", "'" + m_szSerialText + "'");
    DumpMember(text, &m_liTupleCount, "T_LONG", "m_liTupleCount", std::to_string(m_liTupleCount));
    // Counts come from the table sizes and so have no member address.
    DumpMember(text, nullptr, "T_LONG", "m_liDescriptorCount", std::to_string(m_aDescriptors.size()));
    DumpMember(text, nullptr, "T_LONG", "m_liSensorCount", std::to_string(m_aSensors.size()));
    DumpMember(text, &m_liTickRate, "T_LONG", "m_liTickRate", std::to_string(m_liTickRate));
    DumpMember(text, &m_liTotalTicks, "T_LONG", "m_liTotalTicks", std::to_string(m_liTotalTicks));
    DumpMember(text, &m_u64DataStart, "T_DWORD", "m_dwDataStart", std::to_string(m_u64DataStart));
    DumpEnd(text);
    return text;
}

// ---- Opening ----------------------------------------------------------------------

void CZRTSession::Open(const char* fileName) {
    // Any earlier file is released first. On failure the file is closed, the name cleared and the
    // error rethrown, and running out of memory becomes an out-of-memory error.
    Discard();
    try {
        m_strFileName = fileName != nullptr ? fileName : "";
        if (fileName == nullptr || *fileName == '\0')
            throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", ZRTAPI_E_FILE_SYSTEM,
                                    static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        DWORD error = 0;
        // Asks for a shared lock on a read-only open; a negative result carries its error in
        // error.
        const int fd = zrtfile::OpenLocked(fileName, O_RDONLY, LOCK_SH, &error);
        if (fd < 0)
            throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", ZRTAPI_E_FILE_SYSTEM, error);
        m_hFile = fd;
        ReadHeaderAndTuples(fd);
    } catch (const CZRTAPI_Exception&) {
        Discard();
        m_strFileName.clear();
        throw;
    } catch (const std::bad_alloc&) {
        Discard();
        m_strFileName.clear();
        throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", ZRTAPI_E_OUT_OF_MEMORY, 0);
    }
}

void CZRTSession::ReadHeaderAndTuples(int file) {
    // Old tables go first, so a failure leaves none from a previous file.
    FreeTables();
    struct stat st {};
    if (::fstat(file, &st) != 0)
        ThrowFileError(kReadHeader, errno);
    // A negative st_size is taken as 0.
    m_u64FileSize = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;

    if (ReadAt(file, m_abyHeader, kHeaderSize, 0, kReadHeader) < kHeaderSize)
        ThrowCorrupt(kReadHeader);
    // Header fields are little-endian: counts of 512-byte blocks at 20 and 24, the tuple count at
    // 28 and the tuple block size at 32. The block count to the data end may not be smaller than
    // the count before the data.
    const std::uint32_t blocksBefore = Le32(m_abyHeader + 20);
    const std::uint32_t blocksToEnd = Le32(m_abyHeader + 24);
    // The header must also begin with the six bytes ZRTSSH and have byte 15 equal to 2.
    if (std::memcmp(m_abyHeader, "ZRTSSH", 6) != 0 || m_abyHeader[15] != 2 || blocksToEnd < blocksBefore)
        ThrowCorrupt(kReadHeader);
    const std::uint32_t tupleCount = Le32(m_abyHeader + 28);
    const std::uint32_t blockSize = Le32(m_abyHeader + 32);
    // The block is read only when the file holds it: a size from the header is
    // never allocated on trust.
    if (blockSize > m_u64FileSize - kHeaderSize)
        ThrowCorrupt(kReadHeader);
    try {
        m_abyTuples.resize(blockSize);
    } catch (const std::bad_alloc&) {
        throw CZRTAPI_Exception(kClass, kReadHeader, ZRTAPI_E_OUT_OF_MEMORY, 0);
    }
    if (ReadAt(file, m_abyTuples.data(), blockSize, kHeaderSize, kReadHeader) < blockSize)
        ThrowCorrupt(kReadHeader);   // the file shrank under us

    // Every tuple up to the count, or to the end of the block, must lie inside it.
    std::size_t offset = 0;
    LONG count = 0;
    // The walk stops at the header's count or when fewer than 4 bytes remain, and the count kept
    // is the number found, which can be smaller. Each length must be at least 4 and fit the rest
    // of the block, so later lookups never read past it.
    while (static_cast<std::uint32_t>(count) < tupleCount && blockSize - offset >= 4) {
        const std::size_t length = Le16(m_abyTuples.data() + offset + 2);
        if (length < 4 || length > blockSize - offset)
            ThrowCorrupt(kReadHeader);
        offset += length;
        ++count;
    }
    m_liTupleCount = count;
    // Example: 10 blocks to the end put the data end at byte 5120.
    m_u64DataEnd = 512ull * blocksToEnd;
    CreateCIT();
}

void CZRTSession::CreateCIT() {
    // The serial text is required; at most 8 bytes are kept, cut at the first zero byte.
    const Tuple serial = FindTuple(kSerialText);
    if (!serial)
        ThrowMissing("GetSerialString(char*)");
    const std::size_t serialLength = std::min<std::size_t>(serial.cbValue, 8);
    m_szSerialText.assign(reinterpret_cast<const char*>(serial.pbyValue),
                       strnlen(reinterpret_cast<const char*>(serial.pbyValue), serialLength));

    // Descriptor and sensor counts are unsigned 2-byte values and so are never negative; tick rate
    // and total ticks are signed 4-byte values checked below.
    const LONG descriptorCount = RequiredValue(kDescriptorCount, 0, 2, false, kCreateCIT);
    const LONG sensorCount = RequiredValue(kSensorCount, 0, 2, false, kCreateCIT);
    m_liTickRate = RequiredValue(kTickRate, 0, 4, true, kCreateCIT);
    m_liRecordedModelType = RequiredValue(kModelType, 0, 2, false, kCreateCIT);
    m_liRecordedProtocolType = RequiredValue(kProtocolType, 0, 2, false, kCreateCIT);
    m_liTotalTicks = RequiredValue(kTotalTicks, 0, 4, true, kCreateCIT);
    LONG dataOffset = 0;
    // The data start offset is optional and stays 0 when absent.
    ReadValue(kDataStart, 0, 4, false, &dataOffset, kCreateCIT);
    if (descriptorCount > kMaxDescriptors)
        throw CZRTAPI_Exception(kClass, kCreateCIT, descriptorCount);
    if (sensorCount > kMaxSensors || m_liTickRate <= 0 || m_liTotalTicks < 0)
        ThrowCorrupt(kCreateCIT);
    // Example: 2 blocks before the data and an offset of 100 give byte 1124.
    m_u64DataStart = 512ull * Le32(m_abyHeader + 20) + static_cast<std::uint32_t>(dataOffset);
    if (m_u64DataStart > m_u64DataEnd)
        ThrowCorrupt(kCreateCIT);

    // The identifiers first: the tables are made only for descriptors the file names.
    LONG ids[kMaxDescriptors] = {};
    for (LONG i = 0; i < descriptorCount; ++i)
        ids[i] = RequiredValue(kDescriptorId, i, 2, false, kCreateCIT);

    try {
        // Every descriptor starts with no input (-1); inputs are set only for data records.
        m_aDescriptors.assign(static_cast<std::size_t>(descriptorCount), Descriptor{});
        m_aliDescriptorInput.assign(static_cast<std::size_t>(descriptorCount), -1);
        m_aliDescriptorCounter.assign(static_cast<std::size_t>(descriptorCount), 0);
        m_aSensors.assign(static_cast<std::size_t>(sensorCount), Sensor{});
    } catch (const std::bad_alloc&) {
        FreeTables();
        throw CZRTAPI_Exception(kClass, kCreateCIT, ZRTAPI_E_OUT_OF_MEMORY, 0);
    }

    LONG dataDescriptors = 0;
    for (LONG i = 0; i < descriptorCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const LONG id = ids[i];
        Descriptor& d = m_aDescriptors[at];
        // The id selects the id-th descriptor tuple, counted from 0, which holds type, size,
        // divider and phase as four 2-byte values. Without that tuple the four values come from
        // separate tuples indexed by the same id.
        if (const Tuple t = FindTupleN(kDescriptor, id)) {
            if (t.cbValue < 8)
                ThrowCorrupt(kCreateCIT);
            d.wType = static_cast<std::uint16_t>(Le16(t.pbyValue));
            d.wSize = static_cast<std::uint16_t>(Le16(t.pbyValue + 2));
            d.wDivider = static_cast<std::uint16_t>(Le16(t.pbyValue + 4));
            d.wPhase = static_cast<std::uint16_t>(Le16(t.pbyValue + 6));
        } else {
            d.wType = static_cast<std::uint16_t>(RequiredValue(kRecordType, id, 2, false, kCreateCIT));
            d.wSize = static_cast<std::uint16_t>(RequiredValue(kRecordSize, id, 2, false, kCreateCIT));
            d.wDivider = static_cast<std::uint16_t>(RequiredValue(kDivider, id, 2, false, kCreateCIT));
            d.wPhase = static_cast<std::uint16_t>(RequiredValue(kPhase, id, 2, false, kCreateCIT));
        }
        // A phase at or past the divider would put records before tick 0.
        if (d.wDivider == 0 || d.wPhase >= d.wDivider || d.wSize < RecordBytesNeeded(d.wType) ||
            d.wSize > kMaxRecordSize)
            ThrowCorrupt(kCreateCIT);
        // Counters start at the phase, the value SeekToTick gives for tick 0.
        m_aliDescriptorCounter[at] = d.wPhase;
        if (!IsDataRecord(d.wType))
            continue;
        // Inputs and sensor types are indexed by the count of data descriptors so far, not by
        // descriptor position. A negative input means the record has no sensor; an input at or
        // past the sensor count is refused.
        const LONG input = RequiredValue(kPhysicalInput, dataDescriptors, 2, true, kCreateCIT);
        if (input >= sensorCount)
            ThrowCorrupt(kCreateCIT);
        if (input >= 0) {
            Sensor& sensor = m_aSensors[static_cast<std::size_t>(input)];
            sensor.liType = RequiredValue(kSensorType, dataDescriptors, 2, false, kCreateCIT);
            sensor.bConnected = true;
            // Example: a tick rate of 1000 with divider 4 gives 250 per second. A sensor named by
            // two descriptors keeps the type and rate of the later one.
            sensor.fRate = static_cast<float>(m_liTickRate) / static_cast<float>(d.wDivider);
        }
        m_aliDescriptorInput[at] = input;
        ++dataDescriptors;
    }
}

void CZRTSession::FreeTables() {
    // Swapping with an empty vector releases the storage, which clear alone would keep.
    std::vector<std::uint8_t>().swap(m_abyTuples);
    m_liTupleCount = 0;
    m_szSerialText.clear();
    m_liRecordedModelType = m_liRecordedProtocolType = m_liTickRate = m_liTotalTicks = 0;
    m_u64DataStart = m_u64DataEnd = 0;
    m_aDescriptors.clear();
    m_aliDescriptorInput.clear();
    m_aliDescriptorCounter.clear();
    m_aSensors.clear();
}

void CZRTSession::Close() {
    // Throws when no file is open. The handle is cleared before closing, so Discard never closes
    // it again; an interrupted close counts as closed.
    if (m_hFile == kNoHandle)
        throw CZRTAPI_Exception(kClass, "Close(void)", LONG{0});
    const int fd = static_cast<int>(m_hFile);
    m_hFile = kNoHandle;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowFileError("Close(void)", errno);
}

// ---- Tuples -----------------------------------------------------------------------

CZRTSession::Tuple CZRTSession::TupleAt(std::size_t offset, LONG index) const {
    // The tuple points into m_abyTuples and stays valid only while that block is unchanged.
    const std::uint8_t* at = m_abyTuples.data() + offset;
    Tuple t;
    t.wId = static_cast<std::uint16_t>(Le16(at));
    t.pbyValue = at + 4;
    t.cbValue = Le16(at + 2) - 4u;   // at least 4: checked when the block was read
    t.cbOffset = offset;
    t.liIndex = index;
    return t;
}

CZRTSession::Tuple CZRTSession::NextTuple(const Tuple& tuple, std::uint16_t id) const {
    // An empty tuple starts the walk at the first tuple; otherwise the walk resumes after the
    // given one. Id 0 matches any tuple.
    std::size_t offset = tuple ? tuple.cbOffset + 4 + tuple.cbValue : 0;
    for (LONG i = tuple ? tuple.liIndex + 1 : 0; i < m_liTupleCount; ++i) {
        const Tuple t = TupleAt(offset, i);
        if (id == 0 || t.wId == id)
            return t;
        offset += 4 + t.cbValue;
    }
    return {};
}

CZRTSession::Tuple CZRTSession::FindTupleN(std::uint16_t id, LONG n) const {
    // n counts from 0 among the tuples with the id, so n = 2 gives the third; a negative n finds
    // nothing.
    if (n < 0)
        return {};
    for (Tuple t = NextTuple({}, id); t; t = NextTuple(t, id))
        if (n-- == 0)
            return t;
    return {};
}

CZRTSession::Tuple CZRTSession::FindLastTuple(std::uint16_t id) const {
    // Returns an empty tuple when none has the id.
    Tuple last;
    for (Tuple t = NextTuple({}, id); t; t = NextTuple(t, id))
        last = t;
    return last;
}

bool CZRTSession::ReadValue(std::uint16_t id, LONG n, int width, bool isSigned, LONG* value,
                            const char* method) const {
    // An absent tuple gives false, and a value shorter than the width throws as corrupt. Four-byte
    // values are read whole whatever isSigned says; two-byte values follow it, so 0xFFFF gives -1
    // signed and 65535 unsigned.
    const Tuple t = FindTupleN(id, n);
    if (!t)
        return false;
    if (t.cbValue < static_cast<std::size_t>(width))
        ThrowCorrupt(method);
    if (width == 4)
        *value = static_cast<LONG>(Le32(t.pbyValue));
    else
        *value = isSigned ? static_cast<std::int16_t>(Le16(t.pbyValue)) : static_cast<LONG>(Le16(t.pbyValue));
    return true;
}

LONG CZRTSession::RequiredValue(std::uint16_t id, LONG n, int width, bool isSigned, const char* method) const {
    LONG value = 0;
    // Absence becomes a data-not-available error under the caller's method name.
    if (!ReadValue(id, n, width, isSigned, &value, method))
        ThrowMissing(method);
    return value;
}

void CZRTSession::ThrowCorrupt(const char* method) const {
    throw CZRTAPI_Exception(kClass, method, ZRTAPI_E_SINGLE_SESSION_FILE, 0);
}

void CZRTSession::ThrowMissing(const char* method) const {
    throw CZRTAPI_Exception(kClass, method, ZRTAPI_E_DATA_NOT_AVAILABLE, 0);
}

// ---- Recorded values --------------------------------------------------------------

void CZRTSession::GetRecordedDateTime(std::uint8_t dateTime[8]) const {
    constexpr const char* method = "GetRecordedDateTime(T_DATETIME*)";
    // The eight bytes are copied as recorded; fewer than eight is corrupt.
    const Tuple t = FindTuple(kRecordedDateTime);
    if (!t)
        ThrowMissing(method);
    if (t.cbValue < 8)
        ThrowCorrupt(method);
    std::memcpy(dateTime, t.pbyValue, 8);
}

LONG CZRTSession::GetSensorStatus() const {
    return RequiredValue(kSensorStatus, 0, 2, false, "GetSensorStatus(void)");
}

LONG CZRTSession::GetFirmwareVersion() const {
    return RequiredValue(kFirmwareVersion, 0, 4, true, "GetFirmwareVersion(void)");
}

LONG CZRTSession::GetHardwareVersion() const {
    return RequiredValue(kHardwareVersion, 0, 4, true, "GetHardwareVersion(void)");
}

LONG CZRTSession::GetRecordedBatteryLevel() const {
    // The encoder server names this one after the hardware-version getter.
    return RequiredValue(kBatteryLevel, 0, 2, false, "GetHardwareVersion(void)");
}

bool CZRTSession::GetSensorConnected(LONG input) const {
    // Indices outside the recorded sensors throw here instead of falling back to a default.
    if (input < 0 || input >= GetSensorCount())
        throw CZRTAPI_Exception(kClass, "GetSensorConnected(T_LONG)", ZRTAPI_E_INDEX_OUT_OF_RANGE, 0);
    return m_aSensors[static_cast<std::size_t>(input)].bConnected;
}

LONG CZRTSession::GetSensorID(LONG input) const {
    if (input < 0 || input >= GetSensorCount())
        throw CZRTAPI_Exception(kClass, "GetSensorID(T_LONG)", ZRTAPI_E_INDEX_OUT_OF_RANGE, 0);
    return m_aSensors[static_cast<std::size_t>(input)].liType;
}

LONG CZRTSession::GetChannelPhysicalIndex(LONG descriptor) const {
    if (descriptor < 0 || descriptor >= GetDescriptorCount())
        throw CZRTAPI_Exception(kClass, "GetChannelPhysicalIndex(T_LONG)", ZRTAPI_E_INDEX_OUT_OF_RANGE, 0);
    // Gives -1 for descriptors that are not data records or that name no input.
    return m_aliDescriptorInput[static_cast<std::size_t>(descriptor)];
}
