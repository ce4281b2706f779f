// The classes of the type library that clients create: the live object ZRTLive
// (CZRTLive) and ZRTLiveText (CZRTLiveText), with the server module that counts
// what keeps the library loaded.
//
// CZRTLive answers IZRTLive2 (its default interface, with IZRTLive),
// IZRTSampleDelayAdj, IDispatch, ISupportErrorInfo and the connection points of
// _IZRTLiveEvents and _IZRTLiveInternalEvents, and it reads the server settings
// when it is made. BatteryTimeLeft answers E_NOTIMPL: no encoder reports the time
// its battery has left.
#pragma once

#include "encoder_server/live/ZRTDispatch.h"
#include "encoder_server/core/ZRTLiveIntimate.h"
#include "encoder_server/live/ZRTLiveCore.h"
#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "encoder_server/core/ZRTTimers.h"
#include "encoder_server/core/ZRTWorkerThread5.h"
#include "platform/com/Server.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The server library's module: objects and class objects alive, LockServer calls.
CComModule& ZRTModule();

class CZRTChannel;
class CZRTEncoder;
class CMessageReceiver;
class CZRTLiveConfigDlg;

// The least common multiple of two tick rates; 0 when either is 0.
LONG ZRTLeastCommonMultiple(LONG a, LONG b);
// A file version a.b.c.d as the live object's Version answers it: the low bytes of
// a and b in the top two bytes, d in the low 16 bits; c is not part of it.
LONG ZRTPackVersion(unsigned major, unsigned minor, unsigned release, unsigned build);

// The live object. It owns every connected encoder and opened channel in two fixed
// handle tables (a handle is the table index), guarded by two recursive locks that
// are always taken encoder lock first; a worker thread drives every encoder and
// channel each 10 ms holding both. Encoders and channels report through the
// callback base (CZRTLiveIntimate): each report becomes a posted message, to the
// client's registered thread or to the object's own receiver on the thread that
// made the object, which fires the matching event. Releasing the object stops and
// joins the worker before anything the worker uses is freed.
class CZRTLive final
    : public ComObject<CZRTLive,
                       ComInterface<IZRTLive2Stubs<IZRTLiveStubs<IDispatchImpl<IZRTLive2, kIZRTLive2Table>>>, IID_IDispatch,
                                    IID_IZRTLive, IID_IZRTLive2>,
                       ComInterface<IZRTSampleDelayAdjStubs<IDispatchImpl<IZRTSampleDelayAdj, kIZRTSampleDelayAdjTable>>,
                                    IID_IZRTSampleDelayAdj>,
                       ComInterface<ISupportErrorInfo, IID_ISupportErrorInfo>,
                       ComInterface<IConnectionPointContainer, IID_IConnectionPointContainer>>,
      public CZRTLiveIntimate,
                       public CZRTWorkerThread5<CZRTLive> {
public:
    static constexpr LONG kMaxEncoders = 16;
    static constexpr LONG kMaxChannels = 512;
    static constexpr DWORD kWorkerPeriodMs = 10;
    static constexpr DWORD kIdlePeriodMs = 100;   // while no encoder is held

    static HRESULT CreateInstance(const IID& riid, void** ppv);

    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override;
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override;

    // IZRTLive: the members the main program uses.
    HRESULT get_Version(LONG* plibmVersion) override;
    HRESULT OpenConnections(LONG libmCommand, LONG liPollingInterval, LONG* plibmScanned,
                            LONG* plibmDetected) override;
    HRESULT OpenConnection(BSTR bstrDeviceName, LONG liPollingInterval, LONG* pliEncoderHND) override;
    HRESULT get_EncoderCount(LONG* pliEncoderCount) override;
    HRESULT get_ChannelCount(LONG* pliChannelCount) override;
    HRESULT GetFirstEncoderHND(LONG* pliEncoderHND) override;
    HRESULT GetNextEncoderHND(LONG* pliEncoderHND) override;
    HRESULT AddChannel(LONG liEncoderHND, LONG liPhysicalChannelIndex, LONG* pliChannelHND) override;
    HRESULT get_SensorID(LONG liChannelHND, LONG* pliSensorType) override;
    HRESULT get_SensorType(LONG liChannelHND, LONG* pliSensorType) override;
    HRESULT put_SensorType(LONG liChannelHND, LONG liSensorType) override;
    HRESULT get_UnitType(LONG liChannelHND, LONG* pliUnitType) override;
    HRESULT put_UnitType(LONG liChannelHND, LONG liUnitType) override;
    HRESULT get_ChannelActive(LONG liChannelHND, LONG* pliActive) override;
    HRESULT put_ChannelActive(LONG liChannelHND, LONG liActive) override;
    HRESULT get_NominalSampleRate(LONG liChannelHND, FLOAT* pfSampleRate) override;
    HRESULT StartChannels() override;
    HRESULT StopChannels() override;
    HRESULT CloseConnections() override;
    HRESULT CloseConnection(LONG liEncoderHND) override;
    HRESULT DropChannel(LONG liChannelHND) override;
    HRESULT get_SamplesAvailable(LONG liChannelHND, LONG* pliSamplesAvailable) override;
    HRESULT ReadChannelData(LONG liChannelHND, FLOAT* pfBuffer, LONG* pliMaxSamples, LONG* pliResult) override;
    HRESULT get_EncoderState(LONG liEncoderHND, LONG* pliEncoderState) override;
    HRESULT get_BatteryLevelVolt(LONG liEncoderHND, FLOAT* pfBatteryLevelVolt) override;
    HRESULT get_BatteryLevelPct(LONG liEncoderHND, FLOAT* pfBatteryLevelPct) override;
    HRESULT get_EncoderModelName(LONG liEncoderHND, BSTR* pbstrModelName) override;
    HRESULT get_SerialNumber(LONG liEncoderHND, BSTR* pbstrSerialNumber) override;
    HRESULT get_ConnectionName(LONG liEncoderHND, BSTR* pbstrConnectionName) override;
    HRESULT RegisterClientThreadId(LONG liThreadHND) override;
    HRESULT get_NotificationMask(LONG* plibmMask) override;
    HRESULT put_NotificationMask(LONG libmMask) override;

    // IZRTLive: connection and channel management, ReadChannelDataVT
    // (ZRTLiveConnections.cpp).
    HRESULT AssignEncoderHND(BSTR bstrSerialNumber, LONG liNewEncoderHND) override;
    HRESULT AutoSetupChannels() override;
    HRESULT DropChannels() override;
    HRESULT GetFirstChannelHND(LONG* pliChannelHND) override;
    HRESULT GetNextChannelHND(LONG* pliChannelHND) override;
    HRESULT ReadChannelDataVT(LONG liChannelHND, LONG liMaxSamples, VARIANT* pvarData) override;
    HRESULT get_FirstChannelHND(LONG liEncoderHND, LONG* pliChannelHND) override;
    HRESULT put_FirstChannelHND(LONG liEncoderHND, LONG liChannelHND) override;
    HRESULT get_ImpCheckType(LONG* pliType) override;
    HRESULT put_ImpCheckType(LONG liType) override;
    // IZRTLive: the encoder properties (ZRTLiveEncoderProperties.cpp).
    HRESULT get_ConnectionType(LONG liEncoderHND, LONG* pliConnectionType) override;
    HRESULT get_EncoderChannelCount(LONG liEncoderHND, LONG* pliChannelCount) override;
    HRESULT get_EncoderModelType(LONG liEncoderHND, LONG* pliModelType) override;
    HRESULT put_EncoderModelType(LONG liEncoderHND, LONG liModelType) override;
    HRESULT get_FirmwareVersion(LONG liEncoderHND, LONG* plibmFirmwareVersion) override;
    HRESULT get_HardwareVersion(LONG liEncoderHND, LONG* plibmHardwareVersion) override;
    HRESULT get_ProtocolType(LONG liEncoderHND, LONG* pliProtocolType) override;
    HRESULT get_SensorStatus(LONG liEncoderHND, LONG* plibmSensorStatus) override;
    HRESULT get_EncoderID(LONG liEncoderHND, LONG* pliEncoderID) override;
    HRESULT get_EncoderTime(LONG liEncoderHND, DATE* pdtTime) override;
    HRESULT get_EncoderTimeAdjustment(LONG liEncoderHND, DATE* pdtAdjustment) override;
    HRESULT get_SwitchState(LONG liEncoderHND, LONG* pliState) override;
    HRESULT put_SwitchState(LONG liEncoderHND, LONG liState) override;
    HRESULT get_BatteryTimeLeft(LONG liEncoderHND, FLOAT* pfTimeLeft) override;
    HRESULT get_EventInputState(LONG liEncoderHND, LONG* pliState) override;
    HRESULT get_TickRate(LONG liEncoderHND, FLOAT* pfTickRate) override;
    HRESULT get_ProtocolName(LONG liEncoderHND, BSTR* pbstrProtocolName) override;
    // IZRTLive: the channel properties (ZRTLiveChannelProperties.cpp).
    HRESULT get_AutoZero(LONG liChannelHND, FLOAT* pfAutoZero) override;
    HRESULT put_AutoZero(LONG liChannelHND, FLOAT fAutoZero) override;
    HRESULT get_ChannelEncoderHND(LONG liChannelHND, LONG* pliEncoderHND) override;
    HRESULT get_ChannelPhysicalIndex(LONG liChannelHND, LONG* pliPhysicalIndex) override;
    HRESULT get_Notification(LONG liChannelHND, LONG* pliNotification) override;
    HRESULT put_Notification(LONG liChannelHND, LONG liNotification) override;
    HRESULT get_SensorConnected(LONG liChannelHND, LONG* pliConnected) override;
    HRESULT get_EventInsertionMask(LONG liChannelHND, LONG* plibmMask) override;
    HRESULT put_EventInsertionMask(LONG liChannelHND, LONG libmMask) override;
    HRESULT get_SensorState(LONG liChannelHND, LONG* pliSensorState) override;
    HRESULT get_ForceSensor(LONG liChannelHND, LONG* pliForce) override;
    HRESULT put_ForceSensor(LONG liChannelHND, LONG liForce) override;
    HRESULT get_ChannelOffset(LONG liChannelHND, FLOAT* pfOffset) override;
    HRESULT put_ChannelOffset(LONG liChannelHND, FLOAT fOffset) override;
    HRESULT get_ImpCheckAge(LONG liChannelHND, FLOAT* pfAge) override;
    HRESULT get_ImpCheckResults(LONG liChannelHND, LONG liResultIndex, FLOAT* pfResult) override;
    HRESULT get_ChannelScale(LONG liChannelHND, FLOAT* pfScale) override;
    HRESULT put_ChannelScale(LONG liChannelHND, FLOAT fScale) override;
    // IZRTLive: raw recording and the playback of a recorded session
    // (ZRTLiveRecording.cpp).
    HRESULT StartRecord(LONG liEncoderHND, BSTR bstrFilename) override;
    HRESULT StopRecord(LONG liEncoderHND) override;
    HRESULT get_PlaybackMode(LONG liEncoderHND, LONG* pliMode) override;
    HRESULT put_PlaybackMode(LONG liEncoderHND, LONG liMode) override;
    HRESULT get_PlaybackStart(LONG liEncoderHND, LONG* pliStart) override;
    HRESULT put_PlaybackStart(LONG liEncoderHND, LONG liStart) override;
    HRESULT get_PlaybackEnd(LONG liEncoderHND, LONG* pliEnd) override;
    HRESULT put_PlaybackEnd(LONG liEncoderHND, LONG liEnd) override;
    HRESULT get_PlaybackPosition(LONG liEncoderHND, LONG* pliPosition) override;
    HRESULT put_PlaybackPosition(LONG liEncoderHND, LONG liPosition) override;
    HRESULT get_PlaybackSpeed(LONG liEncoderHND, FLOAT* pfSpeed) override;
    HRESULT put_PlaybackSpeed(LONG liEncoderHND, FLOAT fSpeed) override;

    // CZRTLiveIntimate: reports of encoders and channels, posted as messages.
    void OnChannelData(LONG liChannelHND, LONG liSamplesCount) override;
    void OnEventSwitch(LONG liEncoderHND, LONG liTickCount) override;
    void OnSensorStateChange(LONG liChannelHND, LONG liNewState) override;
    void OnEncoderStateChange(LONG liEncoderHND, LONG liNewState) override;
    void OnDataOverflow(LONG liChannelHND, LONG liReserved) override;
    void OnDataError(LONG liEncoderHND, LONG liReserved) override;
    void OnDataTimeOut(LONG liEncoderHND, LONG liReserved) override;
    void OnImpCheckResults(LONG liChannelHND, LONG liReserved) override;
    void OnSyncStateChange(LONG liNewState, LONG liReserved) override;
    void OnEventSwitchOff(LONG liEncoderHND, LONG liTickCount) override;
    void OnDataGap(LONG liEncoderHND, LONG liGapStart, LONG liGapSize) override;
    void OnTicksAheadUpdate(LONG liEncoderHND, LONG liTicksAhead) override;
    void OnEventOutputFailure(LONG liEncoderHND, LONG bRequestedState) override;

    // The worker: OnRun is one step (public so that a test that stopped the worker
    // can step the object by hand).
    bool OnStart() override;
    void OnStop() override;
    void OnRun() override;

    // The "destroyed" events are fired once the thread has let go of the locks, so
    // a subscriber may call back into the object and sees the removal done. A
    // member that removes encoders or channels (and a caller that holds the
    // locks around one) keeps one of these before it takes a lock; when the
    // outermost one on the thread ends, the events queued meanwhile are fired.
    class CEventsAfterLocks {
    public:
        CEventsAfterLocks();
        ~CEventsAfterLocks();
        CEventsAfterLocks(const CEventsAfterLocks&) = delete;
        CEventsAfterLocks& operator=(const CEventsAfterLocks&) = delete;
    };

    // Adopts a detected encoder into the first free slot; answers its handle, or -1
    // when all slots are used (the encoder is then closed and deleted).
    LONG AddEncoder(std::unique_ptr<CZRTEncoder> encoder);
    // Answers the encoder of a used slot; otherwise throws 0x800400DD.
    CZRTEncoder* LookupEncoder(LONG liEncoderHND) const;
    // The channel of a used slot, or null.
    CZRTChannel* GetChannel(LONG liChannelHND) const;
    bool IsValidEncoderHandle(LONG liEncoderHND) const;
    bool IsValidChannelHandle(LONG liChannelHND) const;
    // The handles of the encoders held, in handle order (no lock: callers hold it or
    // own the object alone).
    std::vector<CZRTEncoder*> GetEncoders() const;

    LONG GetGlobalTickRate() const { return m_liGlobalTickRate; }
    LONG GetMinTicksAvailable() const { return m_liMinTicksAvailable; }
    LONG GetSyncState() const { return m_liSyncState; }
    // The master's handle, -1 when there is none.
    LONG GetMasterEncoderHND();

    std::recursive_mutex& EncoderLock() { return m_csEncoders; }
    std::recursive_mutex& ChannelLock() { return m_csChannels; }

    // Any thread: the tray icon's animation row, 0 idle, 1 scanning, 2 running.
    void SetTrayState(LONG liState);
    // The control panel; null where no Qt application ran the creating thread.
    CZRTLiveConfigDlg* GetConfigDlg() const { return m_ConfigDlg.get(); }

    // ---- IZRTLive2, IZRTSampleDelayAdj and the object accessors (ZRTLive2.cpp) ----
    HRESULT get_GlobalTickRate(LONG* pliTickRate) override;
    HRESULT get_MasterEncoderHND(LONG* pliEncoderHND) override;
    HRESULT put_MasterEncoderHND(LONG liEncoderHND) override;
    HRESULT get_GapFillValue(FLOAT* pfValue) override;
    HRESULT put_GapFillValue(FLOAT fValue) override;
    HRESULT get_ZRUSB_SN(LONG liEncoderHND, BSTR* pbstrSerialNumber) override;
    HRESULT get_ZRUSB_FirmwareVersion(LONG liEncoderHND, LONG* pliVersion) override;
    HRESULT get_MinTicksAvailable(LONG* pliTicks) override;
    HRESULT get_ShortReadMask(LONG* plibmMask) override;
    HRESULT put_ShortReadMask(LONG libmMask) override;
    HRESULT get_Channel(LONG liChannelHND, IZRTChannel** ppChannel) override;
    HRESULT get_Encoder(LONG liEncoderHND, IZRTEncoder** ppEncoder) override;
    HRESULT get_ForcedProtocol(LONG* pliProtocol) override;
    HRESULT put_ForcedProtocol(LONG liProtocol) override;
    HRESULT get_SyncState(LONG* pliState) override;
    HRESULT get_GapChannelFill(LONG* pbFill) override;
    HRESULT put_GapChannelFill(LONG bFill) override;
    HRESULT get_GapChannelForceFill(LONG* pbFill) override;
    HRESULT put_GapChannelForceFill(LONG bFill) override;
    HRESULT get_GapEncoderFill(LONG* pbFill) override;
    HRESULT put_GapEncoderFill(LONG bFill) override;
    HRESULT get_GapEncoderOfflineFill(LONG* pbFill) override;
    HRESULT put_GapEncoderOfflineFill(LONG bFill) override;
    HRESULT get_GapEncoderLateFill(LONG* pbFill) override;
    HRESULT put_GapEncoderLateFill(LONG bFill) override;
    HRESULT get_GapLateFillLatency(LONG* pliMilliseconds) override;
    HRESULT put_GapLateFillLatency(LONG liMilliseconds) override;
    HRESULT get_SyncSendTrigger(LONG* pbSend) override;
    HRESULT put_SyncSendTrigger(LONG bSend) override;
    HRESULT get_SyncWaitTrigger(LONG* pbWait) override;
    HRESULT put_SyncWaitTrigger(LONG bWait) override;
    HRESULT get_SyncSendPeriodic(LONG* pbSend) override;
    HRESULT put_SyncSendPeriodic(LONG bSend) override;
    HRESULT get_SyncProcessPeriodic(LONG* pbProcess) override;
    HRESULT put_SyncProcessPeriodic(LONG bProcess) override;
    HRESULT get_SyncSendPeriodicInterval(LONG* pliMilliseconds) override;
    HRESULT put_SyncSendPeriodicInterval(LONG liMilliseconds) override;
    HRESULT get_SyncTimeout(LONG* pliMilliseconds) override;
    HRESULT put_SyncTimeout(LONG liMilliseconds) override;
    HRESULT get_MasterEncoder(IZRTEncoder** ppEncoder) override;
    HRESULT get_DebugBuild(LONG* pbDebug) override;
    HRESULT GetFirstChannel(IZRTChannel** ppChannel) override;
    HRESULT GetNextChannel(IZRTChannel** ppChannel) override;
    HRESULT GetFirstEncoder(IZRTEncoder** ppEncoder) override;
    HRESULT GetNextEncoder(IZRTEncoder** ppEncoder) override;
    HRESULT get_Active(LONG liChannelHND, LONG* pbActive) override;
    HRESULT put_Active(LONG liChannelHND, LONG bActive) override;
    HRESULT LoadFilterBank(BSTR Filename) override;
    HRESULT get_SDASyncMode(ZRTAPI_SDASM_MODES* peMode) override;
    HRESULT put_SDASyncMode(ZRTAPI_SDASM_MODES eMode) override;
    const std::shared_ptr<CZRTLiveCore>& GetCore() const { return m_pCore; }
    bool IsSyncPending() const { return m_bSyncPending; }
    // ---- end of IZRTLive2 ----

private:
    CZRTLive();
    ~CZRTLive() override;
    // Loads the built-in filter bank, starts the worker and makes the receiver.
    HRESULT FinalConstruct();

    template <class F>
    HRESULT WithChannel(LONG liChannelHND, F body);
    template <class F>
    HRESULT WithEncoder(LONG liEncoderHND, F body);
    LONG AddChannelToTable(CZRTChannel* channel, LONG liRequested);
    void RecomputeMaxEncoderIndex();
    void RecomputeMaxChannelIndex();
    void PickMasterEncoder();
    void UpdateGlobalTickRate();
    void SyncStateStep();
    void ArmWaitTrigger();
    // The master's sync pulse and the ticks-ahead measurement (ZRTLiveSync.cpp).
    void SyncSendStep();
    void TicksAheadStep();
    // Whether every encoder is online and has its trigger; one that is not online
    // fails the synchronisation (offline) and stops the channels.
    bool AllEncodersTriggered();
    // Posts the report of callback `index` (kZRTCallbacks) when its bit is set.
    void Post(std::size_t index, WPARAM wParam, LPARAM lParam);
    // The receiver's handling: fires the event of the message.
    LRESULT FireEvent(UINT message, WPARAM wParam, LPARAM lParam);
    // Queues the event for the thread's outermost CEventsAfterLocks.
    void FireDestroyed(DISPID dispid, LONG handle);

    CComModuleLock m_lock{ZRTModule()};
    CConnectionPoint m_events{*this, DIID__IZRTLiveEvents};
    CConnectionPoint m_internalEvents{*this, DIID__IZRTLiveInternalEvents};

    // The locks live in the core, which the encoder and channel objects share.
    std::shared_ptr<CZRTLiveCore> m_pCore = std::make_shared<CZRTLiveCore>(this);
    std::recursive_mutex& m_csEncoders = m_pCore->m_csEncoders;
    std::recursive_mutex& m_csChannels = m_pCore->m_csChannels;
    std::array<std::unique_ptr<CZRTEncoder>, kMaxEncoders> m_pEncoders;
    std::array<std::unique_ptr<CZRTChannel>, kMaxChannels> m_pChannels;
    LONG m_liEncoderCount = 0;
    LONG m_liMaxEncoderIndex = -1;
    LONG m_liChannelCount = 0;
    LONG m_liMaxChannelIndex = -1;
    LONG m_liEncoderIterator = 0;
    LONG m_liChannelIterator = 0;   // GetFirstChannelHND / GetNextChannelHND
    CZRTEncoder* m_pMasterEncoder = nullptr;

    std::atomic<bool> m_bSyncPending{false};
    std::atomic<LONG> m_liSyncState{ZRTAPI_SST_NOT_STARTED};
    std::atomic<LONG> m_liMinTicksAvailable{0};
    std::atomic<LONG> m_liNotificationMask{0};
    std::atomic<DWORD> m_dwClientThreadId{0};
    std::atomic<LONG> m_liForcedProtocol{0};
    LONG m_liShortReadMask = 0;
    LONG m_liImpCheckType = 0;
    LONG m_liSyncTimeout = 0;
    LONG m_liSyncSendPeriodicInterval = 5000;
    bool m_bSyncTriggerSent = false;
    bool m_bSyncWaitTrigger = false;
    // Switches of IZRTLive2 whose effect is the multi-encoder synchronisation.
    bool m_bSyncSendTrigger = false;
    bool m_bSyncSendPeriodic = false;
    bool m_bSyncProcessPeriodic = false;
    CZRTTimer m_SyncTimeoutTimer;
    CZRTTimer m_SyncPeriodicTimer;
    // Step states of the sync-pulse sender and the ticks-ahead measurement: 0 idle,
    // 1 waiting (the worker's alone).
    LONG m_liSyncSendState = 0;
    LONG m_liTicksAheadState = 0;

    // Lives on the thread that made the object; the worker posts to it.
    std::unique_ptr<CMessageReceiver> m_pReceiver;
    bool m_bWorkerStarted = false;

    // The control panel with the tray icon (ZRTLivePanel.cpp), made before the
    // worker starts and destroyed after it stopped.
    void CreateConfigDlg();
    struct ConfigDlgDeleter {
        void operator()(CZRTLiveConfigDlg* dlg) const;
    };
    // Tray state 1 (scanning) for its lifetime, then 0 (idle).
    struct TrayScanning {
        explicit TrayScanning(CZRTLive& live) : m_live(live) { m_live.SetTrayState(1); }
        ~TrayScanning() { m_live.SetTrayState(0); }
        TrayScanning(const TrayScanning&) = delete;
        TrayScanning& operator=(const TrayScanning&) = delete;
        CZRTLive& m_live;
    };
    std::unique_ptr<CZRTLiveConfigDlg, ConfigDlgDeleter> m_ConfigDlg;
};

// One method per enumeration, none of which produces a text.
class CZRTLiveText final
    : public ComObject<CZRTLiveText, ComInterface<IDispatchImpl<IZRTLiveText, kIZRTLiveTextTable>, IID_IDispatch, IID_IZRTLiveText>> {
public:
    static HRESULT CreateInstance(const IID& riid, void** ppv);

#define ZIN(type, name) type
#define ZRET(type, name) type* name
#define ZRT_METHOD(iface, dispid, name, ...) \
    HRESULT name(__VA_ARGS__) override { return NoText(pVal); }
#include "encoder_server/core/IZRTLiveText.def"

private:
    CZRTLiveText() = default;
    ~CZRTLiveText() override = default;

    // Success with a null text, whatever the value.
    static HRESULT NoText(BSTR* pVal) {
        if (pVal == nullptr)
            return E_POINTER;
        *pVal = nullptr;
        return S_OK;
    }

    CComModuleLock m_lock{ZRTModule()};
};

// Registration of both classes and the type library; unregistration keeps the
// live object's Settings key (ZRTSettings.h).
HRESULT ZRTRegisterServer(const std::string& modulePath);
HRESULT ZRTUnregisterServer(const std::string& modulePath);
