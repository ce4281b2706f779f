// CCommDev: the byte transport under every encoder connection. The encoder and its
// protocol state machine read, write, purge and count queued bytes through these
// operations without knowing the medium (a serial port, a file, a raw recording,
// a USB or network device).
//
// Contract, common to every transport:
//  - No operation throws. A failure answers false (or 0 / -1 for counts) and keeps
//    the system error in the object for GetLastWin32Error.
//  - Reads never wait: they take what has arrived. The encoder reads only the count
//    BytesAvailable reported, from its worker thread, while it holds the live
//    object's locks.
//  - A device that went away fails its read or queue count with
//    ERROR_OPERATION_ABORTED (995); the encoder then closes the transport and
//    opens it again with its stored name.
//  - Raw recording: the serial transports copy every byte they read into the
//    recording file, so the file is exactly the byte stream as it arrived, which
//    CZRTRecordedRawFile plays back.
//  - Handles are descriptors or port handles; kNoHandle (-1) stands for none,
//    because descriptor 0 is a valid one.
//  - No locks of their own: one caller at a time (the worker or a detection thread).
#pragma once

#include "encoder_server/ZRTBase.h"
#include "platform/base/Types.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>

using ZRTHandle = std::intptr_t;
inline constexpr ZRTHandle kNoHandle = -1;

// Access rights of the file transports.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

// Transport class indexes: the classifier's table positions.
enum : LONG {
    ZRT_DEVICE_BASE = 0,
    ZRT_DEVICE_SERIAL = 1,
    ZRT_DEVICE_FTDI = 2,
    ZRT_DEVICE_UDP = 3,
    ZRT_DEVICE_FILE = 4,
    ZRT_DEVICE_RAW_FILE = 5,
    ZRT_DEVICE_SESSION_FILE = 6,
    ZRT_DEVICE_MEMORY = 7,
    ZRT_DEVICE_TCP = 8,
    ZRT_DEVICE_ZRUSB = 9,
    ZRT_DEVICE_HID = 10,
    ZRT_DEVICE_VARNEL = 11,
    ZRT_DEVICE_BLUETOOTH = 12,
};

// The transport class a connection name selects: the first entry of the table, in
// table order, found anywhere in the upper-cased name (at most 255 characters);
// -1 when none is. A file C:\COM\A.RAW is a raw recording, not a serial port.
LONG ClassifyConnectionName(const char* name);

// Whether the serial port of a connection name can be opened now (opened and
// closed at once, as the connection scan probes).
bool ProbeSerialPort(const char* name);

class CDeviceStatistics {
public:
    virtual ~CDeviceStatistics() = default;
    virtual void Reset();

    LONG m_liBytesReceived = 0;   // every successful read adds what it delivered
};

class CCommDev : public CZRTBase {
public:
    CCommDev();
    ~CCommDev() override;
    CCommDev(const CCommDev&) = delete;
    CCommDev& operator=(const CCommDev&) = delete;

    std::string& Dump(std::string& text) const override;
    virtual const char* GetConnectionPrefix() const;
    virtual LONG InitializeComponent() { return -1; }
    virtual bool IsOpened() const { return m_bOpened; }
    virtual bool IsConnected() const { return false; }
    virtual const std::string& GetDeviceName() const { return m_lpszDeviceName; }
    virtual bool Reopen() { return false; }
    // Stores the name; every transport opens its device and calls this.
    virtual bool Open(const char* name);
    virtual bool Close();
    virtual void Poll() {}
    // Without a name the stored port number; with one, the number after its first
    // colon (0 when it has none).
    virtual LONG GetPortNumber(const char* name = nullptr) const;
    virtual bool Prepare() { return true; }
    virtual bool Read(void* buffer, DWORD* count) = 0;
    virtual bool ReadByte(std::uint8_t* byte) = 0;
    virtual bool WriteCounted(const void* /*buffer*/, DWORD* /*count*/) { return false; }
    virtual bool Write(const void* buffer, DWORD count) = 0;
    virtual bool WriteByte(std::uint8_t byte) = 0;
    virtual bool Purge() = 0;
    virtual bool StartDevice() = 0;
    virtual bool StopDevice() = 0;
    virtual bool IsRecording() const { return m_hRecordHandle != kNoHandle; }
    // Starts a new, empty recording file, held exclusively.
    virtual bool StartRecord(const char* fileName);
    // Ends any recording and takes the file zrtfile::OpenRecording opened (fd),
    // or fails with the error of its open (fd -1). The descriptor is the
    // transport's, or closed, whatever the answer.
    bool AdoptRecord(int fd, DWORD error);
    // True when no recording was open or its file closed cleanly.
    virtual bool StopRecord();
    virtual bool RecordBytes(const void* buffer, DWORD count);
    virtual void Rewind() {}
    virtual bool Resume() { return false; }
    virtual DWORD GetAccessMode() const { return m_dwAccessMode; }
    virtual void SetAccessMode(DWORD mode) { m_dwAccessMode = mode; }
    virtual bool Configure() = 0;
    virtual LONG GetReserved() const { return 0; }
    virtual LONG GetClassType() const { return m_liClassType; }
    virtual DWORD GetLastWin32Error() const { return m_dwLastWin32Error; }
    virtual bool BytesAvailable(DWORD* count) = 0;
    virtual void SetPlaybackRate(double /*bytesPerSecond*/) {}
    virtual ZRTHandle GetDeviceHandle() const { return m_hDeviceHandle; }

    // What the transport can do, as the encoder relies on it; each transport
    // answers for itself and the base answers no.
    //
    // Plays a recording back at the byte rate of the stream it holds, which the
    // encoder hands to SetPlaybackRate once the protocol is known.
    virtual bool PlaysBackAtStreamRate() const { return false; }
    // Status and sensors are those of a recording: the sensors' states and types
    // are taken when the stream goes online and when a channel is added, and a
    // status block changes nothing but the battery and sensor record.
    virtual bool ReportsRecordedStatus() const { return false; }
    // The data ends where the recording does: no data time-out; a play-once
    // playback at its end goes offline and comes back when the position moves.
    virtual bool EndsWithRecording() const { return false; }
    // StartDevice when the encoder starts, StopDevice when it stops.
    virtual bool StartsWithEncoder() const { return false; }
    virtual bool StopsWithEncoder() const { return false; }
    // Brings data and status only when polled (Prepare): on every read and once
    // its protocol is set up.
    virtual bool DeliversOnlyWhenPolled() const { return false; }
    // IsConnected tells whether its link is up: a lost link closes the encoder,
    // which keeps reading and recovers when the link is back.
    virtual bool ReportsLinkState() const { return false; }
    // The link's own limit of silence in milliseconds, the encoder's data
    // time-out once status flows; -1 for none.
    virtual LONG GetLinkTimeoutPeriod() const { return -1; }
    // Sends no status until the encoder's channels start: no data time-out runs
    // before.
    virtual bool NoStatusUntilChannelsStart() const { return false; }
    // Sends nothing until the encoder's channels start: an empty read before is
    // no sign of a lost encoder.
    virtual bool SilentUntilChannelsStart() const { return false; }
    // Bytes may still be on their way when a detection step's time runs out: the
    // step reads once more before it gives up.
    virtual bool ReadsOnceMoreAtDeadline() const { return false; }
    // The encoder behind it switches its user output on a command in the byte
    // stream.
    virtual bool TakesSwitchCommands() const { return false; }
    // Switches the line to a speed in bits per second; false where the line has
    // no speed of its own.
    virtual bool SetLineSpeed(DWORD /*bitsPerSecond*/) { return false; }
    // Holds (on) or releases the line in a break, which drives the encoder's user
    // output where it takes no commands; false where the line has no break.
    virtual bool SetLineBreak(bool /*on*/) { return false; }

    const CDeviceStatistics& GetStatistics() const { return m_Statistics; }

protected:
    CCommDev(std::string_view className, LONG classType);
    // Keeps the error and answers false, so failures read `return Fail(error);`.
    bool Fail(DWORD error) {
        m_dwLastWin32Error = error;
        return false;
    }
    bool FailErrno(int err);

    LONG m_liClassType;
    LONG m_liPortNumber = -1;
    std::string m_lpszDeviceName;
    ZRTHandle m_hDeviceHandle = kNoHandle;
    DWORD m_dwAccessMode = GENERIC_READ | GENERIC_WRITE;
    DWORD m_dwLastWin32Error = 0;
    ZRTHandle m_hRecordHandle = kNoHandle;
    bool m_bOpened = false;
    CDeviceStatistics m_Statistics;
};

// Descriptor helpers the file transports and the recording share.
namespace zrtfile {
// Opens `path` with open(2) flags and takes a flock (LOCK_SH or LOCK_EX) without
// waiting; a file held by another opener is a sharing violation. The descriptor,
// or -1 with the Win32 error in *error. A missing folder on create is
// ERROR_PATH_NOT_FOUND.
// Only a regular file is opened, and the open never waits (OpenRegularFile).
int OpenLocked(const char* path, int flags, int lock, DWORD* error);
// Opens a new, empty recording file, held exclusively; it touches no transport,
// so a caller opens the file before it takes the lock under which it hands the
// descriptor to CCommDev::AdoptRecord.
int OpenRecording(const char* path, DWORD* error);
// Writes all bytes; ERROR_SUCCESS or the error of the failing write.
DWORD WriteAll(int fd, const void* buffer, DWORD count);
}  // namespace zrtfile
