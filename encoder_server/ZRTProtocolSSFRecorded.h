// CZRTProtocolSSFRecorded: plays a single session file (".SSF") back as if its
// encoder were connected. It is transport and protocol at once: the encoder reads
// the file's bytes through the CCommDev operations, at the recorded rate scaled by
// the playback speed, and hands them back to it as a protocol, which cuts them
// into the recorded records and delivers samples and status to the sink.
//
// Contract:
//  - Open (CZRTSession::Open and ReadSessionSetup) throws CZRTAPI_Exception for a
//    file it cannot read or trust (codes in ZRTSession.h); the other transport
//    operations never throw and answer false on failure.
//  - Playback runs between a start and an end tick (the whole file when opened),
//    once (the position stays at the end tick when it is reached) or in a loop
//    (the position wraps to the start; the byte credit survives the wrap). Moving
//    the position, the start or the end outside what the file holds is refused
//    with 0x800400FD and changes nothing.
//  - BytesAvailable offers, with a speed not negative, what the byte credit allows:
//    speed x seconds x the recorded bytes per second, measured on the clock seam
//    (platform/base/Clock.h); Read takes it from the credit. Neither offers bytes
//    after the end tick, so a pass never reads into ticks it will not deliver.
//  - Parse takes any split of the bytes Read gave; a record split over two reads
//    is completed from the next. Samples go to the sink as kinds 12 (input, tick
//    position) and 13 (events, input -1), or 1 and 11 with the descriptor index
//    when the delivery mode is set; a data record whose input is -1 is skipped.
//  - Trace lines are written only when a trace log is attached (SetTraceLog).
//  - No locks: called by the encoder's worker or detection thread, one at a time.
#pragma once

#include "encoder_server/ZRTCommDev.h"
#include "encoder_server/ZRTLiveCtrl.h"
#include "encoder_server/ZRTProtocol3.h"
#include "encoder_server/ZRTSession.h"
#include "encoder_server/ZRTTimers.h"

#include <array>
#include <functional>
#include <string>

class CZRTProtocolSSFRecorded : public CZRTProtocol3SolvarisFlex, public CZRTSession, public CCommDev {
public:
    // Receives one trace line (no line end).
    using TraceLog = std::function<void(const std::string&)>;

    CZRTProtocolSSFRecorded();
    ~CZRTProtocolSSFRecorded() override;

    std::string& Dump(std::string& text) const override;
    const std::string& GetClassName() const { return CZRTProtocol3SolvarisFlex::GetClassName(); }

    // ---- transport
    bool Open(const char* name) override;
    bool Close() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* byte) override;
    bool Write(const void* /*buffer*/, DWORD /*count*/) override { return false; }
    bool WriteByte(std::uint8_t /*byte*/) override { return false; }
    bool Purge() override { return true; }
    bool StartDevice() override;
    bool StopDevice() override;
    void Rewind() override { ClearDecoderFill(); }
    bool Configure() override { return true; }
    bool BytesAvailable(DWORD* count) override;
    bool ReportsRecordedStatus() const override { return true; }
    bool EndsWithRecording() const override { return true; }
    bool StartsWithEncoder() const override { return true; }
    bool StopsWithEncoder() const override { return true; }

    // ---- protocol
    void Initialise() override;
    const std::uint8_t* GetRTCDateTime() const override;
    LONG GetPhysicalChannelCount() const override { return GetSensorCount(); }
    DWORD GetPacketCount() const override { return m_dwTicksDelivered; }
    const char* GetSerialString() override { return GetSerialText().c_str(); }
    bool IsDetected() const override { return m_bReady; }
    LONG GetReceiverStatus() const override;
    LONG GetBatteryLevel() const override { return m_liBattery; }
    LONG GetSensorBitmap() const override { return m_libmSensors; }
    LONG GetSensorState(LONG /*channel*/) const override { return 1; }
    LONG GetSensorType(LONG input) const override;
    LONG GetSerialNumber() const override { return m_liSerialNumber; }
    LONG GetProtocolType() const override { return m_liProtocolType; }
    LONG GetModelType() const override { return m_liModelType; }
    LONG GetFirmwareRevision() const override { return m_liFirmware; }
    LONG GetHardwareRevision() const override { return m_liHardware; }
    float GetChannelScale(LONG input) const override;
    float GetChannelOffset(LONG input) const override;
    float GetChannelThird(LONG input) const;
    void ClearDecoderFill() override;
    LONG Parse(const std::uint8_t* bytes, LONG count) override;
    void SeekToTick(LONG tick);

    // ---- playback control
    void SetPlaybackPosition(LONG tick);
    void SetPlaybackStartPosition(LONG tick);
    void SetPlaybackEndPosition(LONG tick);
    LONG GetPlaybackPosition() const { return m_liCurrentPosition; }
    LONG GetPlaybackStartPosition() const { return m_liStartPosition; }
    LONG GetPlaybackEndPosition() const { return m_liEndPosition; }
    void SetPlaybackMode(LONG mode);
    LONG GetPlaybackMode() const { return m_liMode; }
    void SetPlaybackSpeed(float speed);
    float GetPlaybackSpeed() const { return m_fSpeed; }
    DWORD GetByteCredit() const { return m_dwByteCredit; }
    // Off (the default): samples with the tick position (kinds 12 and 13); on:
    // with the descriptor index (kinds 1 and 11).
    void SetDeliveryMode(bool byDescriptor) { m_bDeliverByDescriptor = byDescriptor; }
    void SetTraceLog(TraceLog log) { m_TraceLog = std::move(log); }

    // The file offset of the first record after tick `tick` - 1.
    std::uint64_t TickOffset(LONG tick) const;

private:
    void ReadSessionSetup();
    void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Hands one complete record of the current descriptor to the sink.
    void DeliverRecord(const std::uint8_t* record);
    // Moves to the next descriptor; past the last one the tick is complete.
    // False when parsing must stop (the end was reached or playback wrapped).
    bool AdvanceDescriptor();
    // Where reading stops: the end of the end tick's records, of the data or of
    // the file, whichever comes first.
    std::uint64_t ReadLimit() const;
    // The file position, or false with the error kept.
    bool FilePosition(std::uint64_t* position);
    void CheckPosition(LONG tick, LONG low, LONG high, const char* method) const;

    float m_fSpeed = 1.0f;
    LONG m_liMode = ZRTAPI_PBM_ONCE;
    LONG m_liStartPosition = 0;
    LONG m_liEndPosition = 0;
    LONG m_liCurrentPosition = 0;
    DWORD m_dwByteCredit = 0;
    CZRTStopWatch m_CreditWatch;
    LONG m_liDescriptorIndex = 0;
    std::array<std::uint8_t, kMaxRecordSize> m_abyPartial{};
    DWORD m_dwPartialFill = 0;
    bool m_bRecordPending = false;   // the current descriptor's record is due
    bool m_bReady = false;
    bool m_bDeliverByDescriptor = false;
    DWORD m_dwTicksDelivered = 0;
    LONG m_liFirmware = -1;
    LONG m_liHardware = -1;
    std::uint8_t m_abyClock[7] = {};
    bool m_bHasClock = false;
    float m_afScale[kMaxSensors] = {};
    float m_afOffset[kMaxSensors] = {};
    float m_afThird[kMaxSensors] = {};
    TraceLog m_TraceLog;
};
