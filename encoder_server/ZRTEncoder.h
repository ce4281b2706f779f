// CZRTEncoder: one encoder on one connection. It opens the byte transport the
// connection name selects, finds out which wire protocol the device speaks by
// feeding what arrives to several protocol objects at once (detection steps that
// also switch the line speed of serial and ZR-USB connections), waits for the
// protocol's first status, sizes its receive buffer, then runs: every Process
// reads what has arrived, lets the protocol decode it and hands the samples to the
// channels attached to the physical inputs, watching for data time-outs.
//
// States (m_liState) and what the client sees (GetEncoderState):
//   1 detecting, 102 protocol found and waiting for its first status: detecting;
//   2 running: online; -1 closed or Bluetooth link lost, 100 detection or open
//   failed, 101 no new status within the time-out, 103 status seen again and
//   waiting for a second one: offline.
//
// Detection keeps every byte it reads: each step's bytes follow the previous
// step's in the 32,768-byte receive buffer, and a step's record (where its bytes
// start, how many, how long it ran) goes into the failed-detection dump that Close
// writes when detection failed and a dump file is named.
//
// Transports that are their own protocol (recorded session files, HID and
// Bluetooth devices) come from a device factory: by default the server's own
// (CZRTProtocolSSFRecorded, CZRTSolvarisPelvornProtocolDevice,
// CZRTBluetoothProtocolDevice); tests put stand-ins in its place
// (SetZRTCombinedDeviceFactory). Without a factory those connections fail to open.
//
// Concurrency: the encoder takes no lock. Process and every other operation run
// on one thread at a time: the detection thread until the hand-over, then the live
// object's worker under its encoder lock.
#pragma once

#include "encoder_server/ZRTBase.h"
#include "encoder_server/ZRTChannel.h"
#include "encoder_server/ZRTCommDev.h"
#include "encoder_server/ZRTEncoderInfo.h"
#include "encoder_server/ZRTEncoderIntimate.h"
#include "encoder_server/ZRTLiveIntimate.h"
#include "encoder_server/ZRTPacket3.h"
#include "encoder_server/ZRTProtocol3.h"
#include "encoder_server/ZRTSettings.h"
#include "encoder_server/ZRTTimers.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CZRTProtocolSSFRecorded;

// A manual-reset event that a detection thread sleeps on in short waits.
class CZRTSimpleEvent {
public:
    virtual ~CZRTSimpleEvent() = default;
    // Makes the event anew (closing the previous one) in the given state.
    bool Create(bool manualReset, bool initialState);
    // Creates a manual-reset, non-signalled event when there is none, then sets it.
    void Set();
    void Reset();
    // True when there was no event.
    bool Close();
    bool IsCreated() const;
    // True when the event was set within the milliseconds.
    bool Wait(DWORD milliseconds);

private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Signal;
    bool m_bCreated = false;
    bool m_bSignalled = false;
};

// What a recorded session file offers the state machine besides being a transport.
class CZRTSessionPlayback {
public:
    virtual LONG GetPlaybackPosition() const = 0;
    virtual void SetPlaybackPosition(LONG position) = 0;
    virtual LONG GetEndPosition() const = 0;
    virtual LONG GetPlaybackMode() const = 0;   // ZRTAPI_PLAYBACK_MODES

protected:
    ~CZRTSessionPlayback() = default;
};

// A transport that is its own protocol. The protocol (and the playback, for a
// session file) are parts of the device and live as long as it does.
struct ZRTCombinedDevice {
    std::unique_ptr<CCommDev> device;
    CZRTProtocol3* protocol = nullptr;
    CZRTSessionPlayback* playback = nullptr;
};
// Makes the device of a transport class (ZRT_DEVICE_SESSION_FILE, _HID,
// _BLUETOOTH); an empty device when it has none.
using ZRTCombinedDeviceFactory = std::function<ZRTCombinedDevice(LONG classIndex)>;
// Replaces the factory (an empty function removes it); answers the previous one.
ZRTCombinedDeviceFactory SetZRTCombinedDeviceFactory(ZRTCombinedDeviceFactory factory);

// One detection step's bytes, for the failed-detection dump.
struct ZRTDetectRecord {
    const std::uint8_t* pbyBuffer = nullptr;
    DWORD dwCount = 0;
    LONG liCode = 0;
    double lfElapsed = 0.0;
    std::string szConnectionName;
};

class CZRTEncoder : public CZRTBase, public CZRTPacketCallbacks, public CZRTEncoderIntimate {
public:
    static constexpr DWORD kInitialReceiveBufferSize = 32768;
    static constexpr int kChannelsPerInput = 16;
    static constexpr int kMaxDetectRecords = 16;
    static constexpr int kMaxCandidates = 8;
    static constexpr int kStepFinished = 9999;

    CZRTEncoder();
    ~CZRTEncoder() override;
    CZRTEncoder(const CZRTEncoder&) = delete;
    CZRTEncoder& operator=(const CZRTEncoder&) = delete;

    std::string& Dump(std::string& text) const override;
    virtual void UpdateChannelSensors();

    // Throws CZRTAPI_Exception ("CZRTEncoder", "Open(TCHAR*)"); false only when the
    // detection event cannot be made.
    bool Open(const char* connectionName);
    void Close();
    // One step of the state machine; throws 0x800400F0 when the receive buffer
    // cannot grow.
    void Process();
    void SetState(LONG state);
    bool DetectStep();
    bool IsDetected() const;
    LONG GetEncoderState() const;
    LONG GetState() const { return m_liState; }
    const std::string& GetConnectionName() const { return m_pszConnectionName; }
    bool IsTriggerReceived() const { return m_bTriggerReceived; }
    // The sample count latched at the last trigger received.
    DWORD GetTriggerTick() const { return m_dwTriggerTick; }
    int GetDetectStep() const { return m_iDetectStep; }

    void ReadEncoderInfo();
    void SetModel(LONG modelType);
    HRESULT AddChannel(CZRTChannel* channel, LONG physicalIndex);
    void RemoveChannel(CZRTChannel* channel, LONG physicalIndex);
    LONG GetFirstChannelHND();
    LONG GetNextChannelHND();
    void Start(bool waitForTrigger);
    void Stop();
    void ArmTrigger();
    LONG GetConnectionType() const;
    LONG GetBatteryLevelPct() const;
    double GetBatteryLevelVolt() const;
    std::u16string GetSerialNumber() const;
    const std::string& GetModelName() const;
    float GetStreamQuality() const;
    // The encoder's clock as a date; 0 without one, 2000-01-01 for a clock that is
    // not a valid date.
    DATE GetEncoderTime() const;
    // Local time now less the clock's time (plus the clock's age), in days; only
    // for the Solvaris protocols with a valid clock, else 0.
    DATE GetEncoderTimeAdjustment() const;
    LONG GetFirmwareRevision() const;
    LONG GetHardwareRevision() const;
    LONG GetSensorStatus() const;
    // CCommDev::AdoptRecord on the transport; without one the file is closed.
    bool AdoptRecord(int fd, DWORD error);
    bool StopRecord();
    void SetUserSwitchOutput(bool on);
    bool GetUserSwitchOutput() const { return m_bUserSwitchOutputState; }

    std::string GetZRUSBSerialNumber() const;
    DWORD GetZRUSBFirmwareVersion() const;
    LONG GetEventInputState() const;
    LONG GetEventOutputState() const;
    bool SetEventOutputState(bool on);
    bool SendSyncPulse();
    LONG GetSyncPulseState() const;
    bool SetLatencyTimer(std::uint8_t milliseconds);

    void SetDumpFileName(const std::string& name);
    const std::string& GetDumpFileName() const { return m_szDumpFileName; }
    void SetTimeoutPeriod(LONG milliseconds);
    LONG GetTimeoutPeriod() const { return m_liTimeoutPeriod; }
    // Tells this encoder apart from any other made in the process (ZRTLiveCore.h).
    const std::uint64_t m_uliInstance = ZRTNextInstanceSerial();
    void SetLiveIntimate(CZRTLiveIntimate* live) { m_lpZRTLiveIntimate = live; }
    bool WaitForDetection(DWORD milliseconds) { return m_DetectionEvent.Wait(milliseconds); }
    void FillOfflineGap();
    void InsertGap(DWORD samples);

    // The failed-detection dump, appended to the dump file (nothing without one).
    void WriteFailedDetectionDump();

    // CZRTPacketCallbacks: the protocol reports here.
    void OnStatusComplete() override;
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override;
    void OnPacketsMissing(LONG count) override;
    void OnReset() override {}
    void OnPacket(CZRTPacket3* decoder) override;
    void OnPacketError(CZRTPacket3* decoder) override;

    // CZRTEncoderIntimate: the channels and the ZR-USB port call back here.
    double GetChannelCorrection(LONG physicalIndex) override;
    void OnEventSwitch(bool on) override;
    void OnEventOutputFailure(bool requestedState) override;
    double GetEncoderGain() const override { return m_f64EncoderGain; }
    LONG GetPollingInterval() const override { return m_liPollingInterval; }

    CCommDev* GetDevice() const { return m_pDev.get(); }
    CZRTProtocol3* GetProtocol() const { return m_pProtocol; }
    // The player of a recorded session (position, range, mode and speed); null on
    // any other connection.
    CZRTProtocolSSFRecorded* GetSessionFile() const;
    const CZRTEncoderInfo& GetInfo() const { return m_Info; }
    const std::vector<ZRTDetectRecord>& GetDetectRecords() const { return m_aDetectRecords; }
    DWORD GetReceiveBufferSize() const { return m_dwReceiveBufferSize; }
    DWORD GetSampleCount() const { return m_dwSampleCount; }
    DWORD GetGapPending() const { return m_dwGapPending; }

    LONG m_liPollingInterval = 1000;   // taken within 0 to 60,000 by SetPollingInterval
    LONG m_liHND = -1;
    LONG m_liForcedProtocol = 0;
    DWORD m_dwSamplesPerTick = 1;
    bool m_bAlignChannels = false;
    bool m_bWaitTrigger = false;
    // Ticks this encoder runs ahead of the master, as last measured.
    float m_fTicksAhead = 0.0f;

    void SetPollingInterval(LONG milliseconds);
    // The first channel handle AutoSetupChannels gives this encoder, -1 for none.
    LONG GetRequestedChannelHNDStart() const { return m_liRequestedChannelHNDStart; }
    void SetRequestedChannelHNDStart(LONG handle) { m_liRequestedChannelHNDStart = handle; }

private:
    // The transport's answer to one of its capability queries; false without a
    // transport.
    bool TransportCan(bool (CCommDev::*query)() const) const { return m_pDev != nullptr && (*m_pDev.*query)(); }
    bool ProtocolIsPartOfDevice() const;
    class CZRUSBPort* ZRUSB() const;
    void KeepAlive();
    void ReadAndParse();
    bool FeedCandidates();
    void DeleteCandidates();
    void DeleteProtocol();
    void ApplyUserSwitchOutput();
    void GrowReceiveBuffer();
    void SetSensorsIntoRecord(bool zero);
    void StartStep(int step);
    void WaitStep();
    void OwnProtocolStep(bool sessionFile);
    template <class F>
    void ForEachChannel(LONG physicalIndex, F f);
    template <class F>
    void ForEachChannel(F f);
    void AppendAll(LONG physicalIndex, float value);

    double m_f64EncoderGain = 0.0;
    DWORD m_dwSampleCount = 0;
    std::string m_pszConnectionName;
    std::uint8_t m_byReceiverStatus = 0;
    LONG m_liLastError = 0;
    LONG m_dwbmStartedChannels = 0;
    int m_iDetectStep = 0;
    DWORD m_dwLastCompleteCount = 0;
    DWORD m_dwRecoveryCount = 0;
    DWORD m_dwTriggerTick = 0;
    bool m_bSetupCompleted = false;
    bool m_bKeepAliveRequired = false;
    bool m_bLowLatency = false;
    LONG m_liTimeoutPeriod = 1000;
    LONG m_liProtocolType = -1;
    LONG m_liPhysicalChannelCount = 0;
    CZRTStopWatch m_DetectWatch;
    bool m_bUserSwitchOutputState = false;
    bool m_bUserSwitchOutputHardwareState = false;
    bool m_bUserSwitchOutputReady = true;
    bool m_bTriggerReceived = false;
    bool m_bTriggerArmed = false;
    CZRTTimer2 m_TimeoutTimer;
    CZRTTimer2 m_KeepAliveTimer;
    CZRTStopWatch m_SampleWatch;
    DWORD m_dwGapPending = 0;
    DWORD m_dwGapPending2 = 0;
    LONG m_liReceiveBufferIndex = 0;
    std::vector<std::uint8_t> m_pbyReceiveBuffer;
    DWORD m_dwReceiveBufferSize = kInitialReceiveBufferSize;
    std::array<double, 16> m_alfChannelOffset{};
    std::array<double, 16> m_alfChannelScale{};
    std::unique_ptr<CCommDev> m_pDev;
    std::unique_ptr<CZRTProtocol3> m_pOwnedProtocol;   // the protocol, unless part of the device
    CZRTProtocol3* m_pProtocol = nullptr;
    CZRTSessionPlayback* m_pPlayback = nullptr;
    CZRTProtocol3* m_pDeviceProtocol = nullptr;        // a combined device's own protocol
    std::array<std::unique_ptr<CZRTProtocol3>, kMaxCandidates> m_apCandidates;
    std::vector<CZRTChannel*> m_pChannels;
    CZRTLiveIntimate* m_lpZRTLiveIntimate = nullptr;
    DWORD m_dwLastWin32Error = 0;
    LONG m_liRequestedChannelHNDStart = -1;
    LONG m_liState = -1;
    LONG m_liChannelIterator = 0;
    LONG m_liLastGap = 0;
    bool m_bStarted = false;
    std::vector<ZRTDetectRecord> m_aDetectRecords;
    std::string m_szDumpFileName;
    CZRTSampleAgeEngine m_SampleAge;
    CZRTEncoderInfo m_Info;
    CZRTSimpleEvent m_DetectionEvent;
    std::shared_ptr<const CZRTSettings> m_Settings;
};

// A new protocol object of a protocol type (1 Tolvane to 7 Solvaris Flex), null
// for any other type.
std::unique_ptr<CZRTProtocol3> ZRTCreateProtocol(LONG protocolType);
