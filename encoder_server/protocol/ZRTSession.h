// CZRTSession: the reader of single session files (".SSF"), the recorded sessions
// of a Solvaris encoder. The file holds a 38-byte header, a block of tagged values
// (tuples) that describe the encoder, its sensors and the layout of the recorded
// data, then the recorded data, interleaved by a tick clock.
//
// Layout (little-endian):
//   header  0-5 "ZRTSSH", 15 version (2), 20 S = 512-byte blocks before the data,
//           24 E = 512-byte blocks to the end (E >= S), 28 tuple count,
//           32 tuple-block size in bytes; the tuple block follows at 38.
//   tuple   16-bit identifier, 16-bit length of the whole tuple (its 4 header bytes
//           included), the value.
//   data    from 512 x S + the value of tuple 0x1011 (0 when absent) on. On every
//           tick each record descriptor, in table order, counts one up; when its
//           counter reaches the divider it restarts at 0 and one record of the
//           descriptor's size follows. Counters start at the descriptors' phases.
//
// Value widths: 32-bit signed for 0x1002, 0x1003, 0x100C, 0x1010, 0x1011, 0x101D
// and 0x1034; 16-bit for every other value (0x1012 and 0x1035/0x103D signed, the
// rest unsigned); 0x1004 is 8 bytes, 0x100A up to 8 characters. A value may be
// longer than its width (the rest is not read); a shorter one is corrupt.
//
// Contract:
//  - The file is outside input. Open checks everything before it is used: the
//    header, every tuple's length (at least 4, inside the block), the block against
//    the file size, the data start against the data end (512 x E), the tick rate
//    (above 0) and tick total (not negative), every descriptor's divider (not 0,
//    above its phase) and size (1 byte or more, at least what its type reads, at
//    most kMaxRecordSize), and every sensor, input and descriptor index against
//    its table. A failed check throws CZRTAPI_Exception 0x800400FC ("Single session
//    file is unknown or corrupted."); a tuple that must be there and is not,
//    0x800400F7; 256 descriptors or more, 0x800400E5; a failing read, 0x800400ED.
//    Nothing is allocated beyond what the file's size justifies: the tuple block
//    is read only when it fits in the file, and the tables are bounded by the
//    descriptor and sensor limits.
//  - Errors carry the class "CZRTSession" and the method's name as the encoder
//    server reports it ("ReadHeaderAndTuples(HANDLE)", "CreateCIT(void)", ...).
//  - After a failed Open nothing of the file is kept and no file is open.
//  - No locks: one owner on one thread.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "encoder_server/transport/ZRTCommDev.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <vector>

class CZRTSession : public CZRTBase {
public:
    static constexpr std::size_t kHeaderSize = 38;
    static constexpr LONG kMaxDescriptors = 255;
    // The most physical inputs a protocol has channels for.
    static constexpr LONG kMaxSensors = 16;
    // The player completes a record split over two reads in a buffer of this size.
    static constexpr DWORD kMaxRecordSize = 32768;

    // Tuple identifiers.
    enum : std::uint16_t {
        kFirmwareVersion = 0x1002,
        kHardwareVersion = 0x1003,
        kRecordedDateTime = 0x1004,
        kProtocolType = 0x1007,
        kSensorStatus = 0x1008,
        kSerialText = 0x100A,
        kModelType = 0x100B,
        kSerialNumber = 0x100C,
        kSensorCount = 0x100D,
        kDescriptorCount = 0x100E,
        kTickRate = 0x1010,
        kDataStart = 0x1011,
        kPhysicalInput = 0x1012,
        kDescriptorId = 0x1013,
        kSensorType = 0x1016,
        kDescriptor = 0x1018,
        kRecordType = 0x1019,
        kRecordSize = 0x101A,
        kDivider = 0x101B,
        kPhase = 0x101C,
        kTotalTicks = 0x101D,
        kBatteryLevel = 0x101E,
        kInputScale = 0x1034,
        kInputOffsetA = 0x1035,
        kInputOffsetB = 0x103D,
    };

    // Record types.
    enum : std::uint16_t {
        kRecordSample = 1,
        kRecordData2 = 2,
        kRecordData3 = 3,
        kRecordReceiverStatus = 4,
        kRecordSkipped = 5,
        kRecordSensorStatus = 6,
        kRecordBattery = 7,
        kRecordSample14 = 8,
        kRecordEvent = 9,
    };

    struct Descriptor {
        std::uint16_t wType = 0;
        std::uint16_t wSize = 0;
        std::uint16_t wDivider = 1;
        std::uint16_t wPhase = 0;
    };

    struct Sensor {
        LONG liType = 1;   // unconnected until a data descriptor names it
        bool bConnected = false;
        float fRate = 0.0f;
    };

    // A tuple inside the block: identifier, value and the value's length, and
    // where it lies in the block; empty (false) when a search found nothing.
    struct Tuple {
        std::uint16_t wId = 0;
        const std::uint8_t* pbyValue = nullptr;
        std::size_t cbValue = 0;
        std::size_t cbOffset = 0;
        LONG liIndex = -1;
        explicit operator bool() const { return pbyValue != nullptr; }
    };

    CZRTSession() : CZRTSession("CZRTSession") {}
    ~CZRTSession() override;
    CZRTSession(const CZRTSession&) = delete;
    CZRTSession& operator=(const CZRTSession&) = delete;

    std::string& Dump(std::string& text) const override;
    // Searches stop at the header's tuple count or at the end of the block.
    // The first tuple with the identifier (0: the first tuple).
    virtual Tuple FindTuple(std::uint16_t id) const { return FindTupleN(id, 0); }
    // The n-th tuple (from 0) with the identifier (0: of any identifier).
    virtual Tuple FindTupleN(std::uint16_t id, LONG n) const;
    virtual Tuple FindNthTuple(LONG n) const { return FindTupleN(0, n); }
    // The next tuple after `tuple` with the identifier (0: any); from the first
    // when `tuple` is empty.
    virtual Tuple NextTuple(const Tuple& tuple, std::uint16_t id) const;
    virtual Tuple FindLastTuple(std::uint16_t id) const;

    // Opens and reads the file; throws CZRTAPI_Exception.
    void Open(const char* fileName);
    // Throws 0x800400E5 when no file is open.
    void Close();
    bool IsFileOpen() const { return m_hFile != kNoHandle; }

    void GetRecordedDateTime(std::uint8_t dateTime[8]) const;
    LONG GetSensorStatus() const;
    LONG GetFirmwareVersion() const;
    LONG GetHardwareVersion() const;
    LONG GetRecordedBatteryLevel() const;
    bool GetSensorConnected(LONG input) const;
    LONG GetSensorID(LONG input) const;
    LONG GetChannelPhysicalIndex(LONG descriptor) const;

    const std::string& GetFileName() const { return m_strFileName; }
    const std::string& GetSerialText() const { return m_szSerialText; }
    LONG GetRecordedModelType() const { return m_liRecordedModelType; }
    LONG GetRecordedProtocolType() const { return m_liRecordedProtocolType; }
    LONG GetDescriptorCount() const { return static_cast<LONG>(m_aDescriptors.size()); }
    LONG GetSensorCount() const { return static_cast<LONG>(m_aSensors.size()); }
    LONG GetTickRate() const { return m_liTickRate; }
    LONG GetTotalTicks() const { return m_liTotalTicks; }
    std::uint64_t GetDataStart() const { return m_u64DataStart; }
    std::uint64_t GetDataEnd() const { return m_u64DataEnd; }
    std::uint64_t GetFileSize() const { return m_u64FileSize; }
    const Descriptor& GetDescriptor(LONG i) const { return m_aDescriptors[static_cast<std::size_t>(i)]; }

protected:
    explicit CZRTSession(std::string_view className);

    void ReadHeaderAndTuples(int file);
    // The tuple at `offset` of the checked block.
    Tuple TupleAt(std::size_t offset, LONG index) const;
    void CreateCIT();
    void FreeTables();
    // Frees the tables and closes the file without a word.
    void Discard();
    // The value of the n-th tuple `id` as a number of the width given (2 or 4
    // bytes); false when there is none; a value too short is corrupt.
    bool ReadValue(std::uint16_t id, LONG n, int width, bool isSigned, LONG* value, const char* method) const;
    LONG RequiredValue(std::uint16_t id, LONG n, int width, bool isSigned, const char* method) const;
    [[noreturn]] void ThrowCorrupt(const char* method) const;
    [[noreturn]] void ThrowMissing(const char* method) const;

    ZRTHandle m_hFile = kNoHandle;
    std::string m_strFileName;
    std::uint8_t m_abyHeader[kHeaderSize] = {};
    std::vector<std::uint8_t> m_abyTuples;   // the tuple block, exactly as read
    LONG m_liTupleCount = 0;                 // the checked tuples at the block's start
    std::string m_szSerialText;
    LONG m_liRecordedModelType = 0;
    LONG m_liRecordedProtocolType = 0;
    LONG m_liTickRate = 0;
    LONG m_liTotalTicks = 0;
    std::uint64_t m_u64FileSize = 0;
    std::uint64_t m_u64DataStart = 0;
    std::uint64_t m_u64DataEnd = 0;
    std::vector<Descriptor> m_aDescriptors;
    std::vector<LONG> m_aliDescriptorInput;     // physical input, -1 for none
    std::vector<LONG> m_aliDescriptorCounter;   // tick counter
    std::vector<Sensor> m_aSensors;
};
