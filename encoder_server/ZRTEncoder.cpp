/*
 * CZRTEncoder drives one encoder connection. Open chooses a transport from the connection name,
 * and repeated Process calls run a state machine through detection, setup, online reading and
 * offline recovery. Detection walks numbered steps: each start step sets the line speed or mode
 * and creates candidate protocols, and the wait step after it feeds received bytes to every
 * candidate until one recognises the stream or time runs out. The chosen protocol gets the encoder
 * as its sink, and the On… handlers fill the registered channels and forward events to the
 * live-interface callbacks. A model table turns the protocol's model into resolution, span, gain,
 * serial text and battery scaling.
 */
#include "encoder_server/ZRTEncoder.h"

#include "encoder_server/ZRTErrors.h"
#include "encoder_server/ZRTFileDevice.h"
#include "encoder_server/ZRTNetwork.h"
#include "encoder_server/ZRTProtocolDevices.h"
#include "encoder_server/ZRTProtocolSSFRecorded.h"
#include "encoder_server/ZRTSerialPort.h"
#include "encoder_server/ZRTTexts.h"
#include "encoder_server/ZRUSBPort.h"
#include "platform/base/OleDateTime.h"
#include "platform/base/Strings.h"

#include <algorithm>
#include <new>
#include <numbers>
#include <type_traits>

namespace {

constexpr const char* kClass = "CZRTEncoder";
// The error a transport keeps when its device went away; ReadAndParse answers it by reopening the
// device.
constexpr DWORD kErrorOperationAborted = 995;

// A session file as the state machine sees it: its player's position, end and mode.
class CZRTSessionFileDevice : public CZRTProtocolSSFRecorded, public CZRTSessionPlayback {
public:
    // Each playback call forwards to the session-file protocol, so one object serves as transport,
    // protocol and CZRTSessionPlayback for the state machine.
    LONG GetPlaybackPosition() const override { return CZRTProtocolSSFRecorded::GetPlaybackPosition(); }
    void SetPlaybackPosition(LONG position) override { CZRTProtocolSSFRecorded::SetPlaybackPosition(position); }
    LONG GetEndPosition() const override { return GetPlaybackEndPosition(); }
    LONG GetPlaybackMode() const override { return CZRTProtocolSSFRecorded::GetPlaybackMode(); }
};

// Builds one object that is both transport and protocol. The same pointer fills device, which owns
// it, and protocol. It fills playback as well only when the type derives from CZRTSessionPlayback,
// which is checked at compile time. The raw pointers are valid only while device holds the object.
template <class Device>
ZRTCombinedDevice MakeCombined() {
    auto device = std::make_unique<Device>();
    ZRTCombinedDevice made;
    made.protocol = device.get();
    if constexpr (std::is_base_of_v<CZRTSessionPlayback, Device>)
        made.playback = device.get();
    made.device = std::move(device);
    return made;
}

// The devices this server has: session files, the HID and the Bluetooth encoders.
ZRTCombinedDevice MakeServerDevice(LONG classIndex) {
    // Any other class index gives an empty result, which Open reports as ZRTAPI_E_ALLOC_DEVICE.
    switch (classIndex) {
    case ZRT_DEVICE_SESSION_FILE: return MakeCombined<CZRTSessionFileDevice>();
    case ZRT_DEVICE_HID: return MakeCombined<CZRTSolvarisPelvornProtocolDevice>();
    case ZRT_DEVICE_BLUETOOTH: return MakeCombined<CZRTBluetoothProtocolDevice>();
    default: return {};
    }
}

// Guards the replaceable factory; Open and SetZRTCombinedDeviceFactory both hold it around every
// use of Factory().
std::mutex g_FactoryLock;
ZRTCombinedDeviceFactory& Factory() {
    // Function-local static: it is built on first use with MakeServerDevice and replaced through
    // SetZRTCombinedDeviceFactory.
    static ZRTCombinedDeviceFactory factory = MakeServerDevice;
    return factory;
}

// The detection steps that create candidates: line speed (0: the transport's
// own), mode command, candidate protocol types, time setting and record code.
enum class Mode { None, Flex, Pro };
// Decides what StartStep does when a candidate cannot be created. EndDetection finishes detection;
// WaitWithout still moves on to the wait step, with no candidates.
enum class OnCreateFailure { EndDetection, WaitWithout };
struct StartStepInfo {
    int step;
    DWORD speed;
    Mode mode;
    std::vector<LONG> candidates;   // empty: the forced protocol, else all seven
    // Member pointer into the settings: the step's time limit in milliseconds, read as
    // *m_Settings.*time when the step starts.
    LONG CZRTSettings::*time;
    LONG code;                      // 0: the first candidate's type
    OnCreateFailure onFailure;
    // Clears the transport's byte statistics before the step.
    bool resetStatistics;
    // Purges queued bytes, rewinds the receive index to 0 and starts the device.
    bool purgeAndStart;
};

const std::vector<LONG> kAllSeven = {ZRTAPI_PROT_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_PRO, ZRTAPI_PROT_KESTRANE,
                                     ZRTAPI_PROT_MARBREY,       ZRTAPI_PROT_TOLVANE,      ZRTAPI_PROT_TESSARON,
                                     ZRTAPI_PROT_PELVORN3};

// Every start step here is followed by its wait step, numbered one higher. After a time-out, that
// wait step moves on to the next number. A COM port therefore runs 100, 101, 102, 103, 104, 105
// and finishes at 106, which matches no step. A USB port with nothing forced runs 200 through 209.
// The search is linear and returns null for any number without an entry.
const StartStepInfo* FindStartStep(int step) {
    static const StartStepInfo steps[] = {
        {100, 19200, Mode::None, {ZRTAPI_PROT_TOLVANE, ZRTAPI_PROT_TESSARON}, &CZRTSettings::DetectTime19200, 2,
         OnCreateFailure::EndDetection, true, false},
        {204, 19200, Mode::None, {ZRTAPI_PROT_TOLVANE, ZRTAPI_PROT_TESSARON}, &CZRTSettings::DetectTime19200, 2,
         OnCreateFailure::EndDetection, true, false},
        {102, 38400, Mode::None, {ZRTAPI_PROT_KESTRANE, ZRTAPI_PROT_MARBREY}, &CZRTSettings::DetectTime38400, 4,
         OnCreateFailure::EndDetection, true, false},
        {206, 38400, Mode::None, {ZRTAPI_PROT_KESTRANE, ZRTAPI_PROT_MARBREY}, &CZRTSettings::DetectTime38400, 4,
         OnCreateFailure::EndDetection, true, false},
        // The 9,600 step keeps the transport's statistics.
        {104, 9600, Mode::None, {ZRTAPI_PROT_PELVORN3}, &CZRTSettings::DetectTime9600, 5,
         OnCreateFailure::EndDetection, false, false},
        {208, 9600, Mode::None, {ZRTAPI_PROT_PELVORN3}, &CZRTSettings::DetectTime9600, 5,
         OnCreateFailure::EndDetection, false, false},
        {200, 0, Mode::Flex, {ZRTAPI_PROT_SOLVARIS_FLEX}, &CZRTSettings::DetectTimeSolvarysFlex, 7,
         OnCreateFailure::EndDetection, true, false},
        {202, 0, Mode::Pro, {ZRTAPI_PROT_SOLVARIS_PRO}, &CZRTSettings::DetectTimeSolvarysPro, 6,
         OnCreateFailure::EndDetection, true, false},
        {300, 0, Mode::None, kAllSeven, &CZRTSettings::DetectTimeUDP, 7, OnCreateFailure::WaitWithout, true, true},
        {400, 0, Mode::None, {}, &CZRTSettings::DetectTimeTCP, 0, OnCreateFailure::WaitWithout, true, true},
        {700, 0, Mode::None, {}, &CZRTSettings::DetectTimeTCP, 0, OnCreateFailure::WaitWithout, true, true},
    };
    for (const auto& s : steps)
        if (s.step == step)
            return &s;
    return nullptr;
}

// A wait step is the number right after a start step: 101 waits for 100, 301 for 300. 500, 600 and
// 800 are neither, and DetectStep sends them to OwnProtocolStep.
bool IsWaitStep(int step) { return FindStartStep(step - 1) != nullptr; }

// Percent of a model-3 battery: linear between these points, 0 at or below the last.
double OstrandPlusPercent(LONG raw) {
    static constexpr std::pair<double, double> points[] = {{2800, 100}, {2500, 76.5}, {2050, 13.5},
                                                            {1800, 3.5}, {1700, 1.7},  {1370, 0}};
    if (raw == 0 || raw == 4095)
        return 0;
    if (raw > 2800)
        return 100;
    // Finds the first segment whose lower point lies below raw and interpolates within it: raw
    // 2650 lies between 2800 and 2500 and gives 76.5 + 150 × 23.5 / 300 = 88.25%. Raw 2800 gives
    // exactly 100, and raw at or below 1370 falls through to 0.
    for (std::size_t i = 0; i + 1 < std::size(points); ++i) {
        const auto [hiRaw, hiPct] = points[i];
        const auto [loRaw, loPct] = points[i + 1];
        if (raw > loRaw)
            return loPct + (raw - loRaw) * (hiPct - loPct) / (hiRaw - loRaw);
    }
    return 0;
}

// The encoder models: counts over the input span, the gain that turns a reading
// into counts, how the serial number reads, and the battery's curve.
struct EncoderModel {
    LONG model;
    LONG resolution;
    double span;
    double gain;                 // 0: resolution / span
    const char* serialPrefix;    // the serial number is this and the protocol's number, which is
    int serialDigits;            // also the encoder ID, in as many digits; null: the protocol's
                                 // own text and no ID
    double (*batteryPercent)(LONG raw);
    double (*batteryVolts)(LONG raw);
};

// Linear from 2500 (0%) to 3950 (100%): raw 3225 gives 50%.
double PelvornPercent(LONG raw) { return raw > 3950 ? 100 : raw < 2500 ? 0 : (raw - 2500) / 1450.0 * 100; }
double PelvornVolts(LONG raw) { return (raw - 2046) * 0.0010776 + 6.85; }
double OstrandPlusVolts(LONG raw) { return (raw - 1330) * 0.002 + 3.0; }
// 1350 to 2550 maps linearly onto 0 to 100%: raw 1950 gives 50%.
double Ostrand2Percent(LONG raw) { return raw >= 2550 ? 100 : raw < 1350 ? 0 : (raw - 1350) * 100.0 / 1200; }
double Ostrand2Volts(LONG raw) { return (raw - 1800) * 0.0005 + 1.1; }
// Linear above 3500: raw 4700 gives 1200 / 2400 = 50%; raw 5899 is still 99.96%, and only values
// above it give 100.
double SolvarisPercent(LONG raw) { return raw > 5899 ? 100 : raw <= 3500 ? 0 : (raw - 3500) / 2400.0 * 100; }
double SolvarisPelvornPercent(LONG raw) { return raw >= 4900 ? 100 : raw <= 3400 ? 0 : (raw - 3400) / 1600.0 * 100; }
// Raw millivolts to volts: 3700 gives 3.7.
double MilliVolts(LONG raw) { return raw / 1000.0; }

// The spans are about 1.697 and 3.394. With table gain 0, SetModel derives resolution / span, so
// 16384 over the narrow span gives about 9654.
constexpr double kNarrowSpan = std::numbers::sqrt2 * 1.2;
constexpr double kWideSpan = std::numbers::sqrt2 * 2.4;

constexpr EncoderModel kEncoderModels[] = {
    {ZRTAPI_ET_PELVORN3, 16384, kNarrowSpan, 0, "BB", 4, PelvornPercent, PelvornVolts},
    {ZRTAPI_ET_PELVORN3G, 16384, kNarrowSpan, 0, "BB", 4, PelvornPercent, PelvornVolts},
    {ZRTAPI_ET_OSTRANDPLUS, 8192, kNarrowSpan, 0, "QX+", 5, OstrandPlusPercent, OstrandPlusVolts},
    {ZRTAPI_ET_OSTRAND2, 8192, kNarrowSpan, 0, "QX+", 5, Ostrand2Percent, Ostrand2Volts},
    {ZRTAPI_ET_SOLVARIS_PRO, 16384, kWideSpan, 0, nullptr, 0, SolvarisPercent, MilliVolts},
    {ZRTAPI_ET_SOLVARIS_FLEX, 16384, kWideSpan, 0, nullptr, 0, SolvarisPercent, MilliVolts},
    {ZRTAPI_ET_SOLVARIS_PELVORN, 16384, 2.5, 3994.4323072, nullptr, 0, SolvarisPelvornPercent, MilliVolts},
};

// The model's entry; null for a model the server does not know.
const EncoderModel* FindEncoderModel(LONG model) {
    for (const auto& m : kEncoderModels)
        if (m.model == model)
            return &m;
    return nullptr;
}

}  // namespace

// ---- CZRTSimpleEvent ------------------------------------------------------

bool CZRTSimpleEvent::Create(bool /*manualReset*/, bool initialState) {
    {
        std::lock_guard lock(m_Lock);
        m_bCreated = true;
        m_bSignalled = initialState;
    }
    // The state changes under the lock, and the notify follows after the lock is released.
    m_Signal.notify_all();
    return true;
}

void CZRTSimpleEvent::Set() {
    {
        std::lock_guard lock(m_Lock);
        // Set also marks the event created, so a Set that comes before Create is still seen by
        // waiters.
        m_bCreated = true;
        m_bSignalled = true;
    }
    m_Signal.notify_all();
}

void CZRTSimpleEvent::Reset() {
    std::lock_guard lock(m_Lock);
    m_bSignalled = false;
}

bool CZRTSimpleEvent::Close() {
    std::lock_guard lock(m_Lock);
    const bool none = !m_bCreated;
    m_bCreated = false;
    m_bSignalled = false;
    return none;
}

bool CZRTSimpleEvent::IsCreated() const {
    std::lock_guard lock(m_Lock);
    return m_bCreated;
}

bool CZRTSimpleEvent::Wait(DWORD milliseconds) {
    std::unique_lock lock(m_Lock);
    // Waits up to the timeout for the signal. The predicate ignores spurious wake-ups, and a
    // signal that is already set returns at once. Nothing here clears it, so every waiter sees it
    // until Reset.
    return m_Signal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bSignalled; });
}

// ---- factories --------------------------------------------------------------

ZRTCombinedDeviceFactory SetZRTCombinedDeviceFactory(ZRTCombinedDeviceFactory factory) {
    std::lock_guard lock(g_FactoryLock);
    // The swap under the lock hands the caller the previous factory, so it can be put back later.
    std::swap(Factory(), factory);
    return factory;
}

// Null for any type outside the seven listed; StartStep treats null as a failed candidate.
std::unique_ptr<CZRTProtocol3> ZRTCreateProtocol(LONG protocolType) {
    std::unique_ptr<CZRTProtocol3> protocol;
    switch (protocolType) {
    case ZRTAPI_PROT_TOLVANE: protocol = std::make_unique<CZRTProtocol3Tolvane>(); break;
    case ZRTAPI_PROT_TESSARON: protocol = std::make_unique<CZRTProtocol3Tessaron>(); break;
    case ZRTAPI_PROT_KESTRANE: protocol = std::make_unique<CZRTProtocol3Kestrane>(); break;
    case ZRTAPI_PROT_MARBREY: protocol = std::make_unique<CZRTProtocol3Marbrey>(); break;
    case ZRTAPI_PROT_PELVORN3: protocol = std::make_unique<CZRTProtocol3Pelvorn3>(); break;
    case ZRTAPI_PROT_SOLVARIS_PRO: protocol = std::make_unique<CZRTProtocol3SolvarisPro>(); break;
    case ZRTAPI_PROT_SOLVARIS_FLEX: protocol = std::make_unique<CZRTProtocol3SolvarisFlex>(); break;
    default: return nullptr;
    }
    return protocol;
}

// ---- construction -----------------------------------------------------------

CZRTEncoder::CZRTEncoder() : CZRTBase(kClass), m_Settings(GetZRTSettings()) {
    // Scale 1 for every input until ReadEncoderInfo takes the protocol's values.
    m_alfChannelScale.fill(1.0);
    m_liTimeoutPeriod = m_Settings->DefaultEncoderTimeoutPeriod;
    // The buffer starts at its initial size; GrowReceiveBuffer enlarges it once the stream rate is
    // known.
    m_pbyReceiveBuffer.assign(m_dwReceiveBufferSize, 0);
}

CZRTEncoder::~CZRTEncoder() {
    // Candidates go first; Close then releases the transport, the protocol and the channel table.
    DeleteCandidates();
    Close();
    m_DetectionEvent.Close();
}

// Limited to 0 to 60000 ms, so 90000 becomes 60000; GrowReceiveBuffer sizes the buffer for one
// interval.
void CZRTEncoder::SetPollingInterval(LONG milliseconds) { m_liPollingInterval = std::clamp<LONG>(milliseconds, 0, 60000); }

// ---- open and close ---------------------------------------------------------

bool CZRTEncoder::Open(const char* connectionName) {
    // The detection event is created unsignalled here. Reaching online, or failing into state 100,
    // sets it, so anyone waiting learns the outcome.
    if (!m_DetectionEvent.Create(true, false))
        return false;
    m_DetectionEvent.Reset();
    m_pszConnectionName = connectionName != nullptr ? connectionName : "";
    // Any class not listed below, including -1 for a name that matched nothing, opens as a
    // recorded raw file.
    const LONG classIndex = ClassifyConnectionName(m_pszConnectionName.c_str());
    // Detecting from here on; on any failure, the catch blocks set 100 before the exception
    // leaves.
    SetState(1);
    try {
        switch (classIndex) {
        case ZRT_DEVICE_SERIAL:
        case ZRT_DEVICE_VARNEL: m_pDev = std::make_unique<CZRTVarnelPort>(); break;
        case ZRT_DEVICE_FTDI:
        case ZRT_DEVICE_ZRUSB:
            // The USB port type requires the driver library; without it, Open fails before
            // anything is created.
            if (!IsFTDILibraryPresent())
                throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", ZRTAPI_E_FTD2XX_INIT, 0);
            m_pDev = std::make_unique<CZRUSBPort>();
            break;
        case ZRT_DEVICE_UDP: m_pDev = std::make_unique<CZRTUDP>(); break;
        case ZRT_DEVICE_TCP: m_pDev = std::make_unique<CZRTTCP>(); break;
        case ZRT_DEVICE_SESSION_FILE:
        case ZRT_DEVICE_HID:
        case ZRT_DEVICE_BLUETOOTH: {
            // Combined devices come from the replaceable factory, called under its lock. An empty
            // factory, or a result missing its device or protocol, counts as an allocation
            // failure.
            ZRTCombinedDevice made;
            {
                std::lock_guard lock(g_FactoryLock);
                if (Factory())
                    made = Factory()(classIndex);
            }
            if (made.device == nullptr || made.protocol == nullptr)
                throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", ZRTAPI_E_ALLOC_DEVICE, 0);
            m_pDev = std::move(made.device);
            m_pDeviceProtocol = made.protocol;
            m_pPlayback = made.playback;
            // Session files skip component initialisation. For the other two classes, a negative
            // result fails Open and becomes the exception's HRESULT.
            if (classIndex != ZRT_DEVICE_SESSION_FILE) {
                const LONG result = m_pDev->InitializeComponent();
                if (result < 0)
                    throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", static_cast<HRESULT>(result), 0);
            }
            break;
        }
        default: m_pDev = std::make_unique<CZRTRecordedRawFile>(); break;
        }
        // Every transport receives the full connection name; a false answer is reported as
        // ZRTAPI_E_OPEN_CONNECTION.
        if (!m_pDev->Open(m_pszConnectionName.c_str()))
            throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", ZRTAPI_E_OPEN_CONNECTION, 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory anywhere above becomes ZRTAPI_E_ALLOC_DEVICE, after the transport
        // and every device-owned pointer are dropped.
        SetState(100);
        m_pDev.reset();
        m_pDeviceProtocol = nullptr;
        m_pPlayback = nullptr;
        throw CZRTAPI_Exception(kClass, "Open(TCHAR*)", ZRTAPI_E_ALLOC_DEVICE, 0);
    } catch (...) {
        // Any other exception, including the API exceptions thrown above, is rethrown unchanged
        // after the same cleanup.
        SetState(100);
        m_pDev.reset();
        m_pDeviceProtocol = nullptr;
        m_pPlayback = nullptr;
        throw;
    }
    return true;
}

// Null unless the transport is a session file.
CZRTProtocolSSFRecorded* CZRTEncoder::GetSessionFile() const {
    return dynamic_cast<CZRTProtocolSSFRecorded*>(m_pDev.get());
}

// When true, the protocol lives inside the transport rather than in m_pOwnedProtocol, and it is
// destroyed along with the transport.
bool CZRTEncoder::ProtocolIsPartOfDevice() const {
    return m_pProtocol != nullptr && m_pProtocol == m_pDeviceProtocol;
}

// Clears the raw pointer and frees only a protocol this encoder owns, meaning an adopted
// candidate; a device-owned protocol is left to its transport.
void CZRTEncoder::DeleteProtocol() {
    m_pProtocol = nullptr;
    m_pOwnedProtocol.reset();
}

void CZRTEncoder::Close() {
    // A close that follows a failed detection writes the failure dump first, while the detection
    // records still exist.
    if (m_liState == 100)
        WriteFailedDetectionDump();
    if (m_pDev != nullptr) {
        // If the recording fails to close, the transport's error is kept; Close carries on
        // regardless.
        if (!m_pDev->StopRecord())
            m_dwLastWin32Error = m_pDev->GetLastWin32Error();
        if (GetConnectionType() == ZRTAPI_CT_USB)
            m_pDev->WriteByte(8);
        if (ProtocolIsPartOfDevice())
            m_pProtocol = nullptr;
        // State -1 is set while the transport still exists: channels are marked offline and
        // listeners are told before the device closes.
        SetState(-1);
        m_pDev->Close();
    }
    DeleteProtocol();
    m_pDev.reset();
    m_pDeviceProtocol = nullptr;
    m_pPlayback = nullptr;
    // Only the table is cleared; the channels it pointed to are not deleted here.
    m_pChannels.clear();
    // Step 0 makes the next DetectStep begin detection afresh.
    m_iDetectStep = 0;
}

// ---- state machine ----------------------------------------------------------

LONG CZRTEncoder::GetEncoderState() const {
    // Internal states map onto three reported ones: 1 and 102 are detecting, 2 is online, and
    // every other state (100, 101, 103, -1) is offline.
    switch (m_liState) {
    case 1:
    case 102: return ZRTAPI_ENC_ST_DETECTING;
    case 2: return ZRTAPI_ENC_ST_ONLINE;
    default: return ZRTAPI_ENC_ST_OFFLINE;
    }
}

// With zero set, it writes 0 battery and 0 sensor status. Otherwise it copies the protocol's
// values, and with no protocol it leaves the record unchanged.
void CZRTEncoder::SetSensorsIntoRecord(bool zero) {
    if (zero) {
        m_Info.SetBatteryLevel(0);
        m_Info.SetSensorStatus(0);
    } else if (m_pProtocol != nullptr) {
        m_Info.SetBatteryLevel(m_pProtocol->GetBatteryLevel());
        m_Info.SetSensorStatus(m_pProtocol->GetSensorBitmap());
    }
}

// Listeners hear only about changes in the reported state: going from 1 to 102 stays detecting and
// sends nothing, while 2 to 101 reports offline.
void CZRTEncoder::SetState(LONG state) {
    const LONG oldReported = GetEncoderState();
    m_liState = state;
    switch (state) {
    case 2:
        m_TimeoutTimer.Restart();
        if (TransportCan(&CCommDev::ReportsRecordedStatus))
            SetSensorsIntoRecord(false);
        break;
    case 100:
        // Failed detection wakes any waiters, drops the protocol (freeing it only when the encoder
        // owns it) and resets the step to 0.
        m_DetectionEvent.Set();
        if (ProtocolIsPartOfDevice())
            m_pProtocol = nullptr;
        DeleteProtocol();
        m_iDetectStep = 0;
        break;
    case 101:
        if (m_lpZRTLiveIntimate != nullptr)
            m_lpZRTLiveIntimate->OnDataTimeOut(m_liHND, 0);
        SetSensorsIntoRecord(true);
        break;
    case -1: SetSensorsIntoRecord(true); break;
    case 103:
        // Recovery notes the status count at this moment, so Process returns to online only after
        // a newer status has completed.
        if (m_pProtocol != nullptr)
            m_dwRecoveryCount = m_pProtocol->GetStatusCount();
        break;
    default: break;
    }
    const LONG reported = GetEncoderState();
    if (m_lpZRTLiveIntimate != nullptr && reported != oldReported)
        m_lpZRTLiveIntimate->OnEncoderStateChange(m_liHND, reported);
    // The channels then follow. Going online on a recorded transport takes each sensor's state and
    // type from the protocol; states 101 and -1 mark every channel offline.
    if ((state == 2 && TransportCan(&CCommDev::ReportsRecordedStatus) && m_pProtocol != nullptr) || state == 101 || state == -1) {
        ForEachChannel([&](CZRTChannel* channel) {
            if (state == 2) {
                const LONG index = channel->GetPhysicalIndex();
                channel->SetSensorState(m_pProtocol->GetSensorState(index));
                channel->SetSensorID(m_pProtocol->GetSensorType(index));
            } else {
                channel->SetSensorState(-1);
                channel->SetSensorID(ZRTAPI_SENS_TYPE_ENCODER_OFFLINE);
            }
        });
    }
}

// Does nothing unless detection turned keep-alives on (USB, Bluetooth) and the timer has run out.
// It then restarts the timer and either resumes a timed-out transport (state 101) or prepares it.
void CZRTEncoder::KeepAlive() {
    if (!m_bKeepAliveRequired || m_pDev == nullptr || !m_KeepAliveTimer.IsExpired())
        return;
    m_KeepAliveTimer.Restart();
    if (m_liState == 101)
        m_pDev->Resume();
    else
        m_pDev->Prepare();
}

void CZRTEncoder::GrowReceiveBuffer() {
    // Enough room for one polling interval of the stream; the product is taken in
    // 64 bits because the interval comes from the client.
    const std::uint64_t needed = static_cast<std::uint64_t>(m_pProtocol->GetBytesPerSecond()) *
                                 static_cast<std::uint64_t>(std::max<LONG>(m_liPollingInterval, 0)) / 1000u;
    // The buffer never shrinks here; a zero interval needs 0 bytes and keeps the current buffer.
    if (needed <= m_dwReceiveBufferSize)
        return;
    // needed is bytes per second × interval / 1000; for example, 12,000 B/s over 250 ms needs
    // 3000. That rounds up to the next power of two strictly above it, 4096, and exactly 4096
    // would become 8192.
    std::uint64_t highest = 1;
    while (highest * 2 <= needed)
        highest *= 2;
    const std::uint64_t size = highest * 2;
    try {
        // Sizes beyond 31 bits are treated as out of memory, which keeps the size within DWORD
        // range and the index within LONG range.
        if (size > 0x7FFFFFFFu)
            throw std::bad_alloc();
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0);
        // Swapped only once the new buffer exists, so a failed allocation leaves the old buffer
        // and size in place.
        m_pbyReceiveBuffer.swap(buffer);
        m_dwReceiveBufferSize = static_cast<DWORD>(size);
        // Detection records point into the old buffer; they are of no use now.
        for (auto& record : m_aDetectRecords)
            record.pbyBuffer = nullptr;
    } catch (const std::bad_alloc&) {
        throw CZRTAPI_Exception(kClass, "Process()", ZRTAPI_E_OUT_OF_MEMORY, 0);
    }
}

void CZRTEncoder::Process() {
    // Marks the output ready and retries any switch change the hardware has not yet taken, on
    // every pass.
    m_bUserSwitchOutputReady = true;
    ApplyUserSwitchOutput();
    switch (m_liState) {
    case 1:
        KeepAlive();
        // DetectStep answers true once detection has finished, whether or not it found anything;
        // IsDetected tells which.
        if (DetectStep()) {
            if (IsDetected()) {
                SetState(102);
                // Setup then gets 1.5 s to complete, with keep-alives every 500 ms where they are
                // required.
                m_KeepAliveTimer.Start(500);
                m_TimeoutTimer.Start(1500);
            } else {
                SetState(100);
            }
        }
        break;
    case 102:
        KeepAlive();
        ReadAndParse();
        // Setup completes when ReadEncoderInfo runs on the first complete status. Only then does
        // the stream rate set the playback rate and buffer size, and the state goes online.
        if (m_bSetupCompleted && m_pProtocol != nullptr) {
            if (TransportCan(&CCommDev::PlaysBackAtStreamRate))
                m_pDev->SetPlaybackRate(m_pProtocol->GetBytesPerSecond());
            GrowReceiveBuffer();
            m_DetectionEvent.Set();
            SetState(2);
            // From here, the data time-out is the encoder's own period rather than the 1.5 s setup
            // limit.
            m_TimeoutTimer.Start(m_liTimeoutPeriod);
        } else if (m_TimeoutTimer.IsExpired()) {
            m_TimeoutTimer.Restart();
            SetState(100);
        }
        break;
    case 2:
        KeepAlive();
        ReadAndParse();
        if (auto* port = ZRUSB())
            port->StepSwitch();
        if (m_pProtocol == nullptr)
            break;
        if (!TransportCan(&CCommDev::EndsWithRecording)) {
            // Late fill: when no sample has arrived for the configured latency, a gap of tick rate
            // × latency samples goes in now and is counted as pending, so the real samples that
            // arrive later are dropped until it is paid off. For example, 1000 ticks/s and 200 ms
            // insert 200 samples.
            if (m_lpZRTLiveIntimate != nullptr && m_lpZRTLiveIntimate->m_bGapEncoderLateFill) {
                const double late = m_lpZRTLiveIntimate->m_liGapLateFillLatency / 1000.0;
                if (late > 0 && m_SampleWatch.GetElapsed() > late) {
                    m_SampleWatch.AdvanceStart(late);
                    const auto n = static_cast<DWORD>(m_lpZRTLiveIntimate->m_liGlobalTickRate * late);
                    InsertGap(n);
                    m_dwGapPending += n;
                }
            }
            // A transport that reports its link goes offline (-1) as soon as the link drops,
            // without waiting for the time-out.
            if (TransportCan(&CCommDev::ReportsLinkState) && !m_pDev->IsConnected()) {
                SetState(-1);
                break;
            }
            // Before the channels start, such a transport sends no status, so the time-out is held
            // back.
            if (TransportCan(&CCommDev::NoStatusUntilChannelsStart) && m_lpZRTLiveIntimate != nullptr &&
                !m_lpZRTLiveIntimate->m_bChannelsStarted)
                m_TimeoutTimer.Restart();
            // On time-out, the encoder goes offline (101) only if no status completed since the
            // last check; otherwise the new count is noted and the timer restarts. Counts of 40
            // then 40 go offline; 40 then 41 stay online.
            if (m_TimeoutTimer.IsExpired()) {
                const DWORD count = m_pProtocol->GetStatusCount();
                if (count == m_dwLastCompleteCount) {
                    SetState(101);
                } else {
                    m_dwLastCompleteCount = count;
                    m_TimeoutTimer.Restart();
                }
            }
        } else if (m_pPlayback != nullptr && m_pPlayback->GetPlaybackMode() == ZRTAPI_PBM_ONCE &&
                   m_pPlayback->GetPlaybackPosition() >= m_pPlayback->GetEndPosition()) {
            // A recording has no data time-out: a play-once playback that has reached its end goes
            // offline instead.
            m_dwLastCompleteCount = m_pProtocol->GetStatusCount();
            SetState(101);
        }
        break;
    case 101:
    case 103:
        KeepAlive();
        ReadAndParse();
        if (m_pProtocol == nullptr)
            break;
        // A recording comes back online as soon as the playback position is anywhere other than
        // its end.
        if (TransportCan(&CCommDev::EndsWithRecording)) {
            if (m_pPlayback != nullptr && m_pPlayback->GetPlaybackPosition() != m_pPlayback->GetEndPosition()) {
                SetState(2);
                m_TimeoutTimer.Restart();
            }
        } else if (m_liState == 101) {
            const DWORD count = m_pProtocol->GetStatusCount();
            if (count != m_dwLastCompleteCount) {
                m_dwLastCompleteCount = count;
                SetState(103);
                m_TimeoutTimer.Restart();
            }
        } else if (m_pProtocol->GetStatusCount() != m_dwRecoveryCount) {
            SetState(2);
            m_TimeoutTimer.Restart();
        }
        break;
    case 100:
    case -1:
        // Failed or closed: the receive index is reset. Only a transport that reports its link is
        // read here, and a link that comes back starts recovery (103).
        m_liReceiveBufferIndex = 0;
        if (TransportCan(&CCommDev::ReportsLinkState)) {
            ReadAndParse();
            if (m_pDev->IsConnected())
                SetState(103);
        }
        break;
    default: break;
    }
}

void CZRTEncoder::ReadAndParse() {
    if (m_pDev == nullptr)
        return;
    // A transport that delivers only when polled (our Bluetooth driver; on Windows
    // it calls back on a thread of its own) is polled on every step, so that data
    // and status come in without waiting for a keep-alive.
    if (m_pDev->DeliversOnlyWhenPolled())
        m_pDev->Prepare();
    // Reads only what the transport reports as queued, capped at the buffer size, and always into
    // the buffer's start. With 6000 bytes queued and a 4096-byte buffer, this pass reads 4096 and
    // the next pass reads the rest.
    DWORD available = 0;
    if (!m_pDev->BytesAvailable(&available)) {
        if (m_pDev->GetLastWin32Error() == kErrorOperationAborted) {
            // The device went away under us (a USB adapter pulled, the other
            // side of a terminal closed): try it again under its own name.
            const std::string name = m_pDev->GetDeviceName().empty() ? m_pszConnectionName : m_pDev->GetDeviceName();
            m_pDev->Close();
            m_pDev->Open(name.c_str());
        }
        return;
    }
    DWORD count = std::min(available, m_dwReceiveBufferSize);
    // A failed read counts as nothing read.
    if (count > 0 && !m_pDev->Read(m_pbyReceiveBuffer.data(), &count))
        count = 0;
    if (count > 0 && m_pProtocol != nullptr) {
        // The packet counts before and after Parse let the sample-age tracking see how many
        // packets this read brought.
        m_SampleAge.NotePacketCountBefore(m_pProtocol->GetPacketCount());
        m_pProtocol->Parse(m_pbyReceiveBuffer.data(), static_cast<LONG>(count));
        m_SampleAge.UpdatePacketCountAfter(m_pProtocol->GetPacketCount());
    } else if (count == 0 && m_pDev->SilentUntilChannelsStart() &&
               (m_lpZRTLiveIntimate == nullptr || !m_lpZRTLiveIntimate->m_bChannelsStarted)) {
        m_TimeoutTimer.Restart();
    }
}

// ---- detection --------------------------------------------------------------

bool CZRTEncoder::IsDetected() const { return m_pProtocol != nullptr && m_pProtocol->IsDetected(); }

void CZRTEncoder::DeleteCandidates() {
    for (auto& candidate : m_apCandidates)
        candidate.reset();
}

// At step 0, the first step is chosen from the connection type and the forced protocol, and a type
// without detection finishes at once. Later calls run a start step, its wait step or an
// own-protocol step, and answer true for any step number without an entry, kStepFinished included.
bool CZRTEncoder::DetectStep() {
    if (m_iDetectStep == 0) {
        const LONG type = GetConnectionType();
        m_Info.SetConnectionType(type);
        const LONG forced = m_liForcedProtocol;
        switch (type) {
        case ZRTAPI_CT_COM:
            // Forced 3 or 4 begin at 38,400 (102), forced 5 at 9,600 (104), and anything else at
            // 19,200 (100).
            m_iDetectStep = (forced == 3 || forced == 4) ? 102 : forced == 5 ? 104 : 100;
            break;
        case ZRTAPI_CT_USB:
            if (auto* port = ZRUSB())
                port->SetSwitchCallback(this);
            // Forced 0 or below starts at 200, 1 to 2 at 204, 3 to 4 at 206, 5 at 208, 6 at 202,
            // and 7 or more at 200.
            m_iDetectStep = forced < 1 ? 200 : forced <= 2 ? 204 : forced <= 4 ? 206 : forced == 5 ? 208 : forced == 6 ? 202 : 200;
            // USB needs keep-alives from the start of detection, every 500 ms.
            m_bKeepAliveRequired = true;
            m_KeepAliveTimer.Start(500);
            break;
        case ZRTAPI_CT_UDP: m_iDetectStep = 300; break;
        case ZRTAPI_CT_TCP: m_iDetectStep = 700; break;
        case ZRTAPI_CT_FILE: m_iDetectStep = 400; break;
        case ZRTAPI_CT_SSF_FILE: m_iDetectStep = 500; break;
        case ZRTAPI_CT_HID: m_iDetectStep = 600; break;
        case ZRTAPI_CT_HCIBT:
            m_iDetectStep = 800;
            m_bKeepAliveRequired = true;
            break;
        default: m_iDetectStep = kStepFinished; break;
        }
        return m_iDetectStep == kStepFinished;
    }
    if (FindStartStep(m_iDetectStep) != nullptr) {
        StartStep(m_iDetectStep);
        return false;
    }
    if (IsWaitStep(m_iDetectStep)) {
        WaitStep();
        return false;
    }
    switch (m_iDetectStep) {
    case 500: OwnProtocolStep(true); return false;
    case 600:
    case 800: OwnProtocolStep(false); return false;
    default: return true;
    }
}

// Sets the line speed and USB mode, creates the candidates, optionally resets the statistics and
// restarts the device, adds a detection record, starts the step's timer and moves on to the wait
// step.
void CZRTEncoder::StartStep(int step) {
    const StartStepInfo& info = *FindStartStep(step);
    if (info.speed != 0)
        m_pDev->SetLineSpeed(info.speed);
    if (auto* port = ZRUSB()) {
        if (info.mode == Mode::Flex)
            port->SetModeFlex();
        else if (info.mode == Mode::Pro)
            port->SetModePro();
    }
    std::vector<LONG> types = info.candidates;
    // An empty list means the forced protocol when it lies in 1 to 7, and otherwise all seven
    // types; forced 9, for example, tries all seven.
    if (types.empty())
        types = (m_liForcedProtocol >= 1 && m_liForcedProtocol <= 7) ? std::vector<LONG>{m_liForcedProtocol}
                                                                      : kAllSeven;
    bool created = true;
    // Limited by the number of candidate slots. Creation stops at the first type that fails, and
    // the candidates already made are then deleted as well.
    for (std::size_t i = 0; i < types.size() && i < m_apCandidates.size(); ++i) {
        try {
            m_apCandidates[i] = ZRTCreateProtocol(types[i]);
        } catch (const std::bad_alloc&) {
            m_apCandidates[i].reset();
        }
        if (m_apCandidates[i] == nullptr) {
            created = false;
            break;
        }
        m_apCandidates[i]->Initialise();
        m_apCandidates[i]->ResetCounters();
    }
    if (!created) {
        DeleteCandidates();
        // Serial and USB steps end detection here. Network and file steps go on to wait with no
        // candidates, so they can detect nothing.
        if (info.onFailure == OnCreateFailure::EndDetection) {
            m_iDetectStep = kStepFinished;
            return;
        }
    }
    if (info.resetStatistics)
        const_cast<CDeviceStatistics&>(m_pDev->GetStatistics()).Reset();
    if (info.purgeAndStart) {
        m_pDev->Purge();
        m_liReceiveBufferIndex = 0;
        m_pDev->StartDevice();
    }
    // Records stop at kMaxDetectRecords. Each one notes where this step's bytes start in the
    // receive buffer, a code (the step's own or its first candidate type) and the connection name,
    // for the failure dump.
    if (static_cast<int>(m_aDetectRecords.size()) < kMaxDetectRecords) {
        ZRTDetectRecord record;
        record.pbyBuffer = m_pbyReceiveBuffer.data() + m_liReceiveBufferIndex;
        record.liCode = info.code != 0 ? info.code : types.front();
        record.szConnectionName = m_pszConnectionName;
        m_aDetectRecords.push_back(std::move(record));
    }
    // The time comes from the settings member named in the table, for example DetectTime19200 for
    // steps 100 and 204.
    m_TimeoutTimer.Start(*m_Settings.*info.time);
    m_DetectWatch.Start();
    ++m_iDetectStep;
}

// A detection ends the steps. Otherwise, at the deadline, transports that ask for it get one last
// read; then the candidates are dropped, the elapsed time is recorded and the next step follows.
// With a forced protocol there is no next step.
void CZRTEncoder::WaitStep() {
    if (FeedCandidates()) {
        m_iDetectStep = kStepFinished;
        return;
    }
    if (!m_TimeoutTimer.IsExpired())
        return;
    if (m_pDev->ReadsOnceMoreAtDeadline() && FeedCandidates()) {
        m_iDetectStep = kStepFinished;
        return;
    }
    DeleteCandidates();
    if (!m_aDetectRecords.empty())
        m_aDetectRecords.back().lfElapsed = m_DetectWatch.GetElapsed();
    ++m_iDetectStep;
    if (m_liForcedProtocol != 0)
        m_iDetectStep = kStepFinished;
}

bool CZRTEncoder::FeedCandidates() {
    DWORD available = 0;
    if (m_pDev->BytesAvailable(&available)) {
        // Fills the buffer forward from the current index and never wraps: with 4096 bytes and
        // index 4000, at most 96 more are read, and a full buffer reads nothing.
        const DWORD room = m_dwReceiveBufferSize - static_cast<DWORD>(m_liReceiveBufferIndex);
        DWORD count = std::min(available, room);
        if (count > 0) {
            ZRTDetectRecord* record = m_aDetectRecords.empty() ? nullptr : &m_aDetectRecords.back();
            // The step's time runs from its first byte.
            if (record != nullptr && record->dwCount == 0)
                m_TimeoutTimer.Restart();
            std::uint8_t* at = m_pbyReceiveBuffer.data() + m_liReceiveBufferIndex;
            if (!m_pDev->Read(at, &count))
                count = 0;
            if (record != nullptr)
                record->dwCount += count;
            // Every candidate parses the same bytes. The first to recognise the stream becomes the
            // encoder's owned protocol, the others are deleted, and the loop ends.
            for (auto& candidate : m_apCandidates) {
                if (candidate == nullptr || count == 0)
                    continue;
                candidate->Parse(at, static_cast<LONG>(count));
                if (m_pProtocol == nullptr && candidate->IsDetected()) {
                    m_DetectWatch.Stop();
                    m_iDetectStep = kStepFinished;
                    m_pOwnedProtocol = std::move(candidate);
                    m_pProtocol = m_pOwnedProtocol.get();
                    m_pProtocol->SetSink(this);
                    DeleteCandidates();
                    break;
                }
            }
            // The index advances by the amount read, so the next read appends after these bytes
            // and the record's start pointer stays valid.
            m_liReceiveBufferIndex += static_cast<LONG>(count);
        }
    }
    return m_pProtocol != nullptr;
}

// For devices that are their own protocol, there are no candidates: the device's protocol is used
// directly. A session file is started before its information is read, then rewound to 0 and
// stopped; other devices are initialised first.
void CZRTEncoder::OwnProtocolStep(bool sessionFile) {
    m_liReceiveBufferIndex = 0;
    m_DetectWatch.Start();
    if (sessionFile)
        m_pDev->StartDevice();
    m_pProtocol = m_pDeviceProtocol;
    if (!sessionFile && m_pProtocol != nullptr)
        m_pProtocol->Initialise();
    m_DetectWatch.Stop();
    if (m_pProtocol != nullptr) {
        m_pProtocol->SetSink(this);
        if (m_pDev->DeliversOnlyWhenPolled())
            m_pDev->Prepare();   // the first poll brings the first status
        ReadEncoderInfo();
        if (sessionFile) {
            if (m_pPlayback != nullptr)
                m_pPlayback->SetPlaybackPosition(0);
            m_pDev->StopDevice();   // playback waits for Start
        } else {
            // ReadEncoderInfo has already completed setup, so this only copies battery and sensor
            // status and takes the link's time-out. The state is still detecting, so channels are
            // not touched.
            OnStatusComplete();
        }
    }
    m_iDetectStep = kStepFinished;
}

// ---- encoder information ----------------------------------------------------

void CZRTEncoder::ReadEncoderInfo() {
    if (m_pProtocol == nullptr)
        return;
    m_liProtocolType = m_pProtocol->GetProtocolType();
    m_Info.SetProtocolType(m_liProtocolType);
    SetModel(m_pProtocol->GetModelType());
    // Clamped to 0 to 16, so a reported 20 gives 16 inputs.
    m_liPhysicalChannelCount = std::clamp<LONG>(m_pProtocol->GetPhysicalChannelCount(), 0, 16);
    m_Info.SetBatteryLevel(m_pProtocol->GetBatteryLevel());
    m_Info.SetSensorStatus(m_pProtocol->GetSensorBitmap());
    m_Info.SetSensorEvent(m_pProtocol->GetSensorEvents());
    m_Info.SetFirmwareRevision(m_pProtocol->GetFirmwareRevision());
    m_Info.SetHardwareRevision(m_pProtocol->GetHardwareRevision());
    m_Info.SetPhysicalChannelCount(m_liPhysicalChannelCount);
    m_Info.SetRTCDateTime(reinterpret_cast<const ZRTRTCDateTime*>(m_pProtocol->GetRTCDateTime()));
    for (LONG i = 0; i < m_liPhysicalChannelCount; ++i) {
        m_alfChannelScale[static_cast<std::size_t>(i)] = m_pProtocol->GetChannelScale(i);
        m_alfChannelOffset[static_cast<std::size_t>(i)] = m_pProtocol->GetChannelOffset(i);
    }
    // kChannelsPerInput empty slots per input; any channels added earlier are dropped from the
    // table.
    m_pChannels.assign(static_cast<std::size_t>(m_liPhysicalChannelCount) * kChannelsPerInput, nullptr);
    m_bSetupCompleted = true;
}

void CZRTEncoder::SetModel(LONG modelType) {
    const EncoderModel* model = FindEncoderModel(modelType);
    // Unknown model: gain 0 and model 0, with the rest of the record left as it was.
    if (model == nullptr) {
        m_f64EncoderGain = 0;
        m_Info.SetModelType(0);
        return;
    }
    std::string serial;
    LONG id = -1;
    if (model->serialPrefix != nullptr) {
        id = m_pProtocol != nullptr ? m_pProtocol->GetSerialNumber() : 0;
        // The protocol's number is padded to the model's digit count, so prefix "BB" with 4 digits
        // and number 42 gives "BB0042"; the same number becomes the encoder ID.
        serial = StrFormat("%s%0*d", model->serialPrefix, model->serialDigits, id);
    } else if (const char* text = m_pProtocol != nullptr ? m_pProtocol->GetSerialString() : nullptr) {
        serial = text;
    }
    m_Info.SetModelType(modelType);
    m_Info.SetResolution(model->resolution);
    m_Info.SetSpan(model->span);
    // Each byte is widened on its own, which keeps ASCII text intact.
    m_Info.SetSerialNumber(std::u16string(serial.begin(), serial.end()).c_str());
    m_Info.SetEncoderID(id);
    // The table's gain when it has one, otherwise resolution / span.
    m_f64EncoderGain = model->gain != 0 ? model->gain : model->resolution / model->span;
}

LONG CZRTEncoder::GetConnectionType() const {
    // Maps the transport's class to the API connection type. No transport, or an unlisted class,
    // is unknown, and DetectStep finishes unknown types at once.
    switch (m_pDev != nullptr ? m_pDev->GetClassType() : -1) {
    case ZRT_DEVICE_UDP: return ZRTAPI_CT_UDP;
    case ZRT_DEVICE_FILE:
    case ZRT_DEVICE_RAW_FILE: return ZRTAPI_CT_FILE;
    case ZRT_DEVICE_SESSION_FILE: return ZRTAPI_CT_SSF_FILE;
    case ZRT_DEVICE_TCP: return ZRTAPI_CT_TCP;
    case ZRT_DEVICE_ZRUSB: return ZRTAPI_CT_USB;
    case ZRT_DEVICE_HID: return ZRTAPI_CT_HID;
    case ZRT_DEVICE_VARNEL: return ZRTAPI_CT_COM;
    case ZRT_DEVICE_BLUETOOTH: return ZRTAPI_CT_HCIBT;
    default: return ZRTAPI_CT_UNKNOWN;
    }
}

LONG CZRTEncoder::GetBatteryLevelPct() const {
    LONG model = 0;
    LONG raw = 0;
    m_Info.GetModelType(model);
    m_Info.GetBatteryLevel(raw);
    const EncoderModel* entry = FindEncoderModel(model);
    // An unknown model gives 0%, and the percentage is truncated toward zero, so 88.25 becomes 88.
    return static_cast<LONG>(entry != nullptr ? entry->batteryPercent(raw) : 0);
}

double CZRTEncoder::GetBatteryLevelVolt() const {
    LONG model = 0;
    LONG raw = 0;
    // With no model in the record, there is no voltage.
    if (!m_Info.GetModelType(model))
        return 0;
    m_Info.GetBatteryLevel(raw);
    const EncoderModel* entry = FindEncoderModel(model);
    return entry != nullptr ? entry->batteryVolts(raw) : 0;
}

std::u16string CZRTEncoder::GetSerialNumber() const {
    std::u16string serial;
    return m_Info.GetSerialNumber(serial) ? serial : std::u16string();
}

const std::string& CZRTEncoder::GetModelName() const {
    LONG model = 0;
    m_Info.GetModelType(model);
    return ZRTModelName(model);
}

namespace {
// Two BCD digits per byte: 0x59 gives 59.
int FromBcd(BYTE b) { return (b >> 4) * 10 + (b & 0x0F); }

// The clock's date; invalid when the record holds no clock or it is all zeros.
COleDateTime ClockDate(const CZRTEncoderInfo& info, bool* present) {
    ZRTRTCDateTime clock{};
    *present = info.GetRTCDateTime(clock) && !info.IsClockEmpty();
    if (!*present)
        return COleDateTime(0.0);
    // The year byte holds two BCD digits, which are added to 2000.
    return COleDateTime(FromBcd(clock.byYear) + 2000, FromBcd(clock.byMonth), FromBcd(clock.byDay),
                        FromBcd(clock.byHour), FromBcd(clock.byMin), FromBcd(clock.bySec));
}
}  // namespace

DATE CZRTEncoder::GetEncoderTime() const {
    bool present = false;
    const COleDateTime date = ClockDate(m_Info, &present);
    if (!present)
        return 0;
    // A clock that is present but not a valid date reads as the fixed value built below rather
    // than as 0.
    return date.GetStatus() == COleDateTime::valid ? static_cast<DATE>(date)
                                                   : static_cast<DATE>(COleDateTime(2000, 1, 1, 0, 0, 0));
}

DATE CZRTEncoder::GetEncoderTimeAdjustment() const {
    // Only two protocol types give an adjustment, in days: now minus (clock time + clock age). An
    // age of 43,200 s adds half a day.
    if (m_liProtocolType != ZRTAPI_PROT_SOLVARIS_PRO && m_liProtocolType != ZRTAPI_PROT_SOLVARIS_FLEX)
        return 0;
    bool present = false;
    const COleDateTime date = ClockDate(m_Info, &present);
    if (!present || date.GetStatus() != COleDateTime::valid || m_pProtocol == nullptr)
        return 0;
    const double age = m_pProtocol->GetClockAge() / 86400.0;
    return static_cast<DATE>(COleDateTime::GetCurrentTime()) - (static_cast<DATE>(date) + age);
}

LONG CZRTEncoder::GetFirmwareRevision() const {
    LONG value = -1;
    return m_Info.GetFirmwareRevision(value) ? value : -1;
}

LONG CZRTEncoder::GetHardwareRevision() const {
    LONG value = -1;
    return m_Info.GetHardwareRevision(value) ? value : -1;
}

LONG CZRTEncoder::GetSensorStatus() const {
    LONG value = 0;
    return m_Info.GetSensorStatus(value) ? value : 0;
}

float CZRTEncoder::GetStreamQuality() const { return m_pProtocol != nullptr ? m_pProtocol->GetQuality() : 0.0f; }

// ---- channels ----------------------------------------------------------------

template <class F>
void CZRTEncoder::ForEachChannel(LONG physicalIndex, F f) {
    if (physicalIndex < 0 || physicalIndex >= m_liPhysicalChannelCount)
        return;   // inputs beyond the encoder's count have no table entries
    // Input p owns the kChannelsPerInput slots starting at p × kChannelsPerInput; the size check
    // also covers a table shorter than that.
    const auto first = static_cast<std::size_t>(physicalIndex) * kChannelsPerInput;
    for (std::size_t k = first; k < first + kChannelsPerInput && k < m_pChannels.size(); ++k)
        if (m_pChannels[k] != nullptr)
            f(m_pChannels[k]);
}

template <class F>
void CZRTEncoder::ForEachChannel(F f) {
    for (CZRTChannel* channel : m_pChannels)
        if (channel != nullptr)
            f(channel);
}

HRESULT CZRTEncoder::AddChannel(CZRTChannel* channel, LONG physicalIndex) {
    // Rejected when there is no protocol, the input is out of range, or the protocol gives that
    // input no rate.
    if (m_pProtocol == nullptr || physicalIndex < 0 || physicalIndex >= m_liPhysicalChannelCount ||
        m_pProtocol->GetChannelRate(physicalIndex) == 0)
        return ZRTAPI_E_INVALID_CHANNEL_INDEX;
    const auto first = static_cast<std::size_t>(physicalIndex) * kChannelsPerInput;
    std::size_t slot = first;
    // Takes the input's first free slot. If every slot is taken, the channel is null or Init
    // fails, the answer is an allocation error and nothing is stored.
    while (slot < first + kChannelsPerInput && m_pChannels[slot] != nullptr)
        ++slot;
    if (slot == first + kChannelsPerInput || channel == nullptr ||
        !channel->Init(m_pProtocol->GetChannelRate(physicalIndex), physicalIndex, this, m_lpZRTLiveIntimate))
        return ZRTAPI_E_ALLOC_CHANNEL;
    const auto i = static_cast<std::size_t>(physicalIndex);
    channel->SetPhysicalChannelGain(m_alfChannelScale[i]);
    channel->SetPhysicalChannelOffset(m_alfChannelOffset[i]);
    // On recorded transports the connected flag becomes the state. For protocol types 1 to 7 and
    // 9, an unconnected input is marked as such, and a connected one takes its sensor type.
    if (TransportCan(&CCommDev::ReportsRecordedStatus)) {
        channel->SetSensorState(m_pProtocol->IsSensorConnected(physicalIndex) ? 1 : 0);
    } else if ((m_liProtocolType >= 1 && m_liProtocolType <= 7) || m_liProtocolType == 9) {
        if (!m_pProtocol->IsSensorConnected(physicalIndex))
            channel->SetSensorUnconnected();
        else
            channel->SetSensorID(m_pProtocol->GetSensorType(physicalIndex));
    }
    // Stored last, so a channel that failed any check never enters the table.
    m_pChannels[slot] = channel;
    return S_OK;
}

void CZRTEncoder::RemoveChannel(CZRTChannel* channel, LONG physicalIndex) {
    if (physicalIndex < 0 || physicalIndex >= m_liPhysicalChannelCount)
        return;
    const auto first = m_pChannels.begin() + static_cast<std::ptrdiff_t>(physicalIndex) * kChannelsPerInput;
    // Clears each slot of that input that holds this channel; other inputs are not searched.
    std::replace(first, first + kChannelsPerInput, channel, static_cast<CZRTChannel*>(nullptr));
}

LONG CZRTEncoder::GetFirstChannelHND() {
    m_liChannelIterator = 0;
    return GetNextChannelHND();
}

LONG CZRTEncoder::GetNextChannelHND() {
    // A single cursor serves all callers: GetFirstChannelHND rewinds it, each call returns the
    // handle in the next occupied slot, and -1 marks the end.
    while (m_liChannelIterator < static_cast<LONG>(m_pChannels.size())) {
        CZRTChannel* channel = m_pChannels[static_cast<std::size_t>(m_liChannelIterator++)];
        if (channel != nullptr)
            return channel->m_liChannelHND;
    }
    return -1;
}

double CZRTEncoder::GetChannelCorrection(LONG /*physicalIndex*/) { return 0.0; }

void CZRTEncoder::Start(bool waitForTrigger) {
    m_dwGapPending = 0;
    m_dwGapPending2 = 0;
    m_dwSampleCount = 0;
    m_bStarted = true;
    // Samples per tick is the global tick rate divided by the protocol's base rate, truncated:
    // 1000 over 256 gives 3.
    if (m_lpZRTLiveIntimate != nullptr && m_pProtocol != nullptr && m_pProtocol->GetBaseRate() > 0)
        m_dwSamplesPerTick =
            static_cast<DWORD>(static_cast<float>(m_lpZRTLiveIntimate->m_liGlobalTickRate) / m_pProtocol->GetBaseRate());
    if (TransportCan(&CCommDev::StartsWithEncoder))
        m_pDev->StartDevice();
    // Sync mode 1 aligns the inputs: OnSamples drops blocks until the highest connected input has
    // delivered once.
    m_bAlignChannels = m_lpZRTLiveIntimate != nullptr && m_lpZRTLiveIntimate->m_liSDASyncMode == 1;
    m_bWaitTrigger = waitForTrigger;
    if (waitForTrigger)
        ArmTrigger();
    m_TimeoutTimer.Restart();
}

void CZRTEncoder::Stop() {
    m_bStarted = m_bWaitTrigger = m_bTriggerArmed = m_bTriggerReceived = false;
    if (TransportCan(&CCommDev::StopsWithEncoder))
        m_pDev->StopDevice();
}

void CZRTEncoder::ArmTrigger() {
    m_bTriggerArmed = true;
    m_bTriggerReceived = false;
}

void CZRTEncoder::AppendAll(LONG physicalIndex, float value) {
    ForEachChannel(physicalIndex, [&](CZRTChannel* channel) { channel->AddSample(value); });
}

void CZRTEncoder::OnSamples(LONG kind, const float* values, LONG index, LONG count) {
    if (m_pChannels.empty())
        return;
    // Kinds 0, 1, 3 and 12 are dropped while aligning, including the block that arrives for the
    // highest connected input and ends alignment. A kind-4 block ends alignment and is delivered.
    if (m_bAlignChannels) {
        if (kind == 0 || kind == 1 || kind == 3 || kind == 12) {
            LONG highest = -1;
            for (LONG i = 0; i < m_liPhysicalChannelCount; ++i)
                if (m_pProtocol != nullptr && m_pProtocol->IsSensorConnected(i))
                    highest = i;
            if (index == highest)
                m_bAlignChannels = false;
            return;
        }
        if (kind == 4)
            m_bAlignChannels = false;
    }
    if (m_bWaitTrigger)
        return;
    m_SampleWatch.Start();
    // The late-fill gap is paid off first, then the offline gap: each arriving block uses up
    // samples-per-tick of it and is dropped. Pending 10 at 3 per tick drops four blocks (10, 7, 4,
    // 1, 0).
    DWORD& pending = m_dwGapPending != 0 ? m_dwGapPending : m_dwGapPending2;
    if (pending != 0) {
        pending = pending > m_dwSamplesPerTick ? pending - m_dwSamplesPerTick : 0;
        return;
    }
    // Kinds 12 and 13 carry their own position: count sets the sample counter before the usual
    // per-tick step.
    if (kind == 12 || kind == 13)
        m_dwSampleCount = static_cast<DWORD>(count) * m_dwSamplesPerTick;
    m_dwSampleCount += m_dwSamplesPerTick;
    // Kind 0 carries count values for one input; kinds 1 and 12 carry one value; kind 2 covers
    // inputs 0 and 1; kind 3 covers those plus the indexed input; kind 4 covers inputs 0 to 9.
    // Other kinds add nothing.
    switch (kind) {
    case 0:
        for (LONG i = 0; i < count; ++i)
            AppendAll(index, values[i]);
        break;
    case 1:
    case 12: AppendAll(index, values[0]); break;
    case 2:
    case 3:
        AppendAll(0, values[0]);
        AppendAll(1, values[1]);
        if (kind == 3)
            AppendAll(index, values[2]);
        break;
    case 4:
        for (LONG p = 0; p < 10; ++p)
            AppendAll(p, values[p]);
        break;
    default: break;
    }
}

void CZRTEncoder::OnPacketsMissing(LONG count) {
    // Missing packets while offline start recovery. The gap is count × samples per tick, less any
    // pending gap already inserted: 5 packets at 3 per tick with 6 pending inserts 9.
    if (GetEncoderState() == ZRTAPI_ENC_ST_OFFLINE)
        SetState(103);
    DWORD missing = static_cast<DWORD>(std::max<LONG>(count, 0)) * m_dwSamplesPerTick;
    DWORD& pending = m_dwGapPending != 0 ? m_dwGapPending : m_dwGapPending2;
    missing = missing > pending ? missing - pending : 0;
    if (missing > 0)
        InsertGap(missing);
}

// Tells the listener where the gap starts, which is the current sample count. When gap fill is on,
// it marks and pads every channel; the counter then moves past the gap.
void CZRTEncoder::InsertGap(DWORD samples) {
    if (m_lpZRTLiveIntimate != nullptr) {
        m_lpZRTLiveIntimate->OnDataGap(m_liHND, static_cast<LONG>(m_dwSampleCount), static_cast<LONG>(samples));
        if (m_lpZRTLiveIntimate->m_bGapEncoderFill)
            ForEachChannel([&](CZRTChannel* channel) {
                channel->InsertEvent(ZRTAPI_EVT_DATA_GAP, static_cast<LONG>(samples));
                channel->AppendGap(static_cast<LONG>(samples));
            });
    }
    m_dwSampleCount += samples;
    m_liLastGap = static_cast<LONG>(samples);
}

void CZRTEncoder::FillOfflineGap() {
    if (m_lpZRTLiveIntimate == nullptr || m_pProtocol == nullptr)
        return;
    // Fills the time the protocol reports as elapsed, less what this gap has already filled: 1000
    // ticks/s × 2.5 s with 1200 pending inserts 1300 more.
    const double wanted = m_lpZRTLiveIntimate->m_liGlobalTickRate * m_pProtocol->GetElapsed();
    const auto n = static_cast<LONG>(wanted - static_cast<double>(m_dwGapPending2));
    if (n > 0) {
        m_dwGapPending2 += static_cast<DWORD>(n);
        InsertGap(static_cast<DWORD>(n));
    }
}

void CZRTEncoder::OnPacket(CZRTPacket3* /*decoder*/) {
    // Only protocol types 6 and 7 supply a receiver status byte, which is passed on to a USB port.
    if (m_liProtocolType != 6 && m_liProtocolType != 7)
        return;
    m_byReceiverStatus = static_cast<std::uint8_t>(m_pProtocol != nullptr ? m_pProtocol->GetReceiverStatus() : 0);
    if (auto* port = ZRUSB())
        port->OnStatusByte(m_byReceiverStatus);
}

void CZRTEncoder::OnPacketError(CZRTPacket3* /*decoder*/) {
    if (m_lpZRTLiveIntimate != nullptr)
        m_lpZRTLiveIntimate->OnDataError(m_liHND, 0);
}

void CZRTEncoder::OnStatusComplete() {
    if (m_pProtocol == nullptr)
        return;
    // The first complete status finishes setup instead of updating the channels.
    if (!m_bSetupCompleted) {
        ReadEncoderInfo();
        return;
    }
    SetSensorsIntoRecord(false);
    // Recorded transports get their sensor states in SetState and AddChannel, and their time-out
    // from the recording.
    if (TransportCan(&CCommDev::ReportsRecordedStatus))
        return;
    // A link that knows how long it may stay silent sets the data time-out.
    if (const LONG period = m_pDev != nullptr ? m_pDev->GetLinkTimeoutPeriod() : -1; period != -1)
        SetTimeoutPeriod(period);
    // Channels are only updated while online.
    if (m_liState != 2)
        return;
    const LONG type = m_liProtocolType;
    if (!((type >= 1 && type <= 7) || type == 9))
        return;
    m_Info.SetRTCDateTime(reinterpret_cast<const ZRTRTCDateTime*>(m_pProtocol->GetRTCDateTime()));
    // Types up to 5 report a bitmap in which bit n means input n has a sensor: 0b101 marks inputs
    // 0 and 2 as connected and input 1 as unconnected. The other types report a state and a type
    // for each input.
    if (type <= 5) {
        const LONG bitmap = m_pProtocol->GetSensorBitmap();
        ForEachChannel([&](CZRTChannel* channel) {
            const LONG index = channel->GetPhysicalIndex();
            if (bitmap & (1L << index)) {
                channel->SetSensorID(m_pProtocol->GetSensorType(index));
                // A set bit is a connected sensor, also on a channel that starts out
                // unconnected or came back from an offline encoder: those would
                // otherwise never deliver a sample on these protocols.
                if (!channel->GetImpCheck().IsInProgress())
                    channel->SetSensorState(ZRTAPI_SENS_ST_NORMAL);
            } else {
                channel->SetSensorUnconnected();
            }
        });
    } else {
        ForEachChannel([&](CZRTChannel* channel) {
            const LONG index = channel->GetPhysicalIndex();
            const LONG state = m_pProtocol->GetSensorState(index);
            const LONG sensorType = m_pProtocol->GetSensorType(index);
            // State 1 together with type 1 leaves the channel as it is.
            if (state == 1 && sensorType == 1)
                return;
            channel->SetSensorState(state);
            channel->SetSensorID(sensorType);
        });
    }
}

void CZRTEncoder::UpdateChannelSensors() {
    // Online only; copies every channel's state and type without the per-type rules
    // OnStatusComplete applies.
    if (m_liState != 2 || m_pProtocol == nullptr)
        return;
    SetSensorsIntoRecord(false);
    ForEachChannel([&](CZRTChannel* channel) {
        const LONG index = channel->GetPhysicalIndex();
        channel->SetSensorState(m_pProtocol->GetSensorState(index));
        channel->SetSensorID(m_pProtocol->GetSensorType(index));
    });
}

void CZRTEncoder::OnEventSwitch(bool on) {
    if (on) {
        if (m_lpZRTLiveIntimate != nullptr)
            m_lpZRTLiveIntimate->OnEventSwitch(m_liHND, static_cast<LONG>(m_dwSampleCount));
        // An armed trigger fires on the first switch-on: its sample count is kept and waiting
        // ends, so OnSamples starts passing samples on.
        if (m_bTriggerArmed) {
            m_dwTriggerTick = m_dwSampleCount;
            m_bTriggerArmed = false;
            m_bWaitTrigger = false;
            m_bTriggerReceived = true;
        }
        ForEachChannel([&](CZRTChannel* channel) { channel->InsertEvent(1, static_cast<LONG>(m_dwSampleCount)); });
    } else {
        if (m_lpZRTLiveIntimate != nullptr)
            m_lpZRTLiveIntimate->OnEventSwitchOff(m_liHND, static_cast<LONG>(m_dwSampleCount));
        ForEachChannel([&](CZRTChannel* channel) { channel->InsertEvent(5, static_cast<LONG>(m_dwSampleCount)); });
    }
}

void CZRTEncoder::OnEventOutputFailure(bool requestedState) {
    if (m_lpZRTLiveIntimate != nullptr)
        m_lpZRTLiveIntimate->OnEventOutputFailure(m_liHND, requestedState ? 1 : 0);
}

// ---- transport pass-throughs ---------------------------------------------------

CZRUSBPort* CZRTEncoder::ZRUSB() const {
    return dynamic_cast<CZRUSBPort*>(m_pDev.get());
}

bool CZRTEncoder::AdoptRecord(int fd, DWORD error) {
    // With no transport, the descriptor is closed here, which keeps the rule that AdoptRecord
    // always takes it over.
    if (m_pDev == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (m_pDev->AdoptRecord(fd, error))
        return true;
    m_dwLastWin32Error = m_pDev->GetLastWin32Error();
    return false;
}

bool CZRTEncoder::StopRecord() {
    if (m_pDev == nullptr)
        return false;
    if (m_pDev->StopRecord())
        return true;
    m_dwLastWin32Error = m_pDev->GetLastWin32Error();
    return false;
}

void CZRTEncoder::SetUserSwitchOutput(bool on) {
    // Applied at once only if Process has run since the last change went out; otherwise the next
    // Process applies it.
    m_bUserSwitchOutputState = on;
    if (m_bUserSwitchOutputReady)
        ApplyUserSwitchOutput();
}

void CZRTEncoder::ApplyUserSwitchOutput() {
    if (m_bUserSwitchOutputState == m_bUserSwitchOutputHardwareState || m_pDev == nullptr)
        return;
    const bool on = m_bUserSwitchOutputState;
    bool done = false;
    // Transports that take commands get a three-byte command; the others hold or release a line
    // break. Only success records the new hardware state, so a failed change is retried on later
    // Process passes.
    if (m_pDev->TakesSwitchCommands()) {
        const std::uint8_t command[3] = {static_cast<std::uint8_t>(on ? 0x09 : 0x0A), 0x12, 0x13};
        done = m_pDev->Write(command, sizeof command);
    } else {
        done = m_pDev->SetLineBreak(on);
    }
    if (done) {
        m_bUserSwitchOutputHardwareState = on;
        m_bUserSwitchOutputReady = false;
    }
}

std::string CZRTEncoder::GetZRUSBSerialNumber() const {
    const CZRUSBPort* port = ZRUSB();
    // Non-USB transports answer with the fixed placeholder text.
    return port != nullptr ? port->GetSerialNumberBuffer() : std::string("NO_ZRUSB");
}

DWORD CZRTEncoder::GetZRUSBFirmwareVersion() const {
    CZRUSBPort* port = ZRUSB();
    return port != nullptr ? port->GetFirmwareVersion(true) : 0;
}

LONG CZRTEncoder::GetEventInputState() const {
    const CZRUSBPort* port = ZRUSB();
    return port != nullptr && port->GetCurrentSwitchState() ? 1 : 0;
}

LONG CZRTEncoder::GetEventOutputState() const {
    const CZRUSBPort* port = ZRUSB();
    return port != nullptr && port->GetRequestedSwitchState() ? 1 : 0;
}

bool CZRTEncoder::SetEventOutputState(bool on) {
    CZRUSBPort* port = ZRUSB();
    return port != nullptr && port->SetSwitch(on);
}

bool CZRTEncoder::SendSyncPulse() {
    CZRUSBPort* port = ZRUSB();
    if (port == nullptr)
        return false;
    port->SendSwitchPulse();
    return true;
}

LONG CZRTEncoder::GetSyncPulseState() const {
    const CZRUSBPort* port = ZRUSB();
    return port != nullptr ? port->GetPulseFlag() : 0;
}

bool CZRTEncoder::SetLatencyTimer(std::uint8_t milliseconds) {
    CZRUSBPort* port = ZRUSB();
    return port != nullptr && port->SetLatencyTimer(milliseconds);
}

void CZRTEncoder::SetDumpFileName(const std::string& name) { m_szDumpFileName = name; }

void CZRTEncoder::SetTimeoutPeriod(LONG milliseconds) {
    // Also restarts the timer with the new period.
    m_liTimeoutPeriod = milliseconds;
    m_TimeoutTimer.Start(milliseconds);
}

// ---- dumps --------------------------------------------------------------------

std::string& CZRTEncoder::Dump(std::string& text) const {
    DumpBegin(text);
    // number writes values in decimal; hex writes flags, bytes and addresses in hexadecimal.
    auto number = [&](const void* at, std::string_view type, std::string_view name, long long value) {
        DumpMember(text, at, type, name, std::to_string(value));
    };
    auto hex = [&](const void* at, std::string_view type, std::string_view name, unsigned long long value) {
        DumpMember(text, at, type, name, StrFormat("0x%llX", value));
    };
    number(&m_liRequestedChannelHNDStart, "T_LONG", "m_liRequestedChannelHNDStart", m_liRequestedChannelHNDStart);
    number(&m_liHND, "T_LONG", "m_liHND", m_liHND);
    number(&m_liPollingInterval, "T_LONG", "m_liPollingInterval", m_liPollingInterval);
    DumpMember(text, &m_pszConnectionName, "TCHAR*", "m_pszConnectionName",
               StrFormat("0x%p '%s'", static_cast<const void*>(m_pszConnectionName.c_str()), m_pszConnectionName.c_str()));
    hex(&m_bLowLatency, "T_BOOL", "m_bLowLatency", m_bLowLatency);
    hex(&m_bStarted, "T_BOOL", "m_bStarted", m_bStarted);
    hex(&m_bUserSwitchOutputState, "T_BOOL", "m_bUserSwitchOutputState", m_bUserSwitchOutputState);
    hex(&m_bUserSwitchOutputHardwareState, "T_BOOL", "m_bUserSwitchOutputHardwareState",
        m_bUserSwitchOutputHardwareState);
    hex(&m_bUserSwitchOutputReady, "T_BOOL", "m_bUserSwitchOutputReady", m_bUserSwitchOutputReady);
    hex(&m_byReceiverStatus, "T_BYTE", "m_byReceiverStatus", m_byReceiverStatus);
    number(&m_liLastError, "T_LONG", "m_liLastError", m_liLastError);
    number(&m_dwbmStartedChannels, "T_LONG", "m_dwbmStartedChannels", m_dwbmStartedChannels);
    number(&m_iDetectStep, "int", "m_iDetectStep", m_iDetectStep);
    number(&m_dwLastCompleteCount, "T_DWORD", "m_dwLastCompleteCount", m_dwLastCompleteCount);
    hex(&m_bSetupCompleted, "T_BOOL", "m_bSetupCompleted", m_bSetupCompleted);
    hex(&m_bKeepAliveRequired, "T_BOOL", "m_bKeepAliveRequired", m_bKeepAliveRequired);
    number(&m_liProtocolType, "T_LONG", "m_liProtocolType", m_liProtocolType);
    number(&m_liForcedProtocol, "T_LONG", "m_liForcedProtocol", m_liForcedProtocol);
    number(&m_dwLastWin32Error, "T_DWORD", "m_dwLastWin32Error", m_dwLastWin32Error);
    DumpMember(text, &m_f64EncoderGain, "T_FLT64", "m_f64EncoderGain", StrFormat("%f", m_f64EncoderGain));
    number(&m_liState, "T_LONG", "m_liState", m_liState);
    hex(&m_bTriggerReceived, "T_BOOL", "m_bTriggerReceived", m_bTriggerReceived);
    hex(&m_bWaitTrigger, "T_BOOL", "m_bWaitTrigger", m_bWaitTrigger);
    number(&m_liChannelIterator, "T_LONG", "m_liChannelIterator", m_liChannelIterator);
    number(&m_dwReceiveBufferSize, "T_DWORD", "m_dwReceiveBufferSize", m_dwReceiveBufferSize);
    number(&m_liReceiveBufferIndex, "T_LONG", "m_liReceiveBufferIndex", m_liReceiveBufferIndex);
    hex(&m_pbyReceiveBuffer, "T_BYTE*", "m_pbyReceiveBuffer",
        reinterpret_cast<std::uintptr_t>(m_pbyReceiveBuffer.data()));
    // The whole receive buffer, 16 bytes to a line: the address, the hex bytes, then printable
    // ASCII with every other byte shown as a dot.
    for (std::size_t at = 0; at < m_pbyReceiveBuffer.size(); at += 16) {
        std::string hexes, chars;
        for (std::size_t i = at; i < at + 16 && i < m_pbyReceiveBuffer.size(); ++i) {
            const std::uint8_t b = m_pbyReceiveBuffer[i];
            hexes += StrFormat("%02X ", b);
            chars += b > 31 && b < 127 ? static_cast<char>(b) : '.';
        }
        text += StrFormat("%p : ", static_cast<const void*>(m_pbyReceiveBuffer.data() + at)) + hexes + " : " + chars + "\n";
    }
    m_TimeoutTimer.Dump(text);
    m_KeepAliveTimer.Dump(text);
    m_Info.Dump(text);
    hex(&m_pDev, "CCommDev*", "m_pDev", reinterpret_cast<std::uintptr_t>(m_pDev.get()));
    // A nested dump follows its pointer's line only when the object exists.
    if (m_pDev != nullptr)
        m_pDev->Dump(text);
    hex(&m_pProtocol, "CZRTProtocol*", "m_pProtocol", reinterpret_cast<std::uintptr_t>(m_pProtocol));
    if (m_pProtocol != nullptr)
        m_pProtocol->Dump(text);
    hex(&m_pChannels, "CZRTChannel**", "m_pChannels", reinterpret_cast<std::uintptr_t>(m_pChannels.data()));
    hex(&m_lpZRTLiveIntimate, "CZRTAPIInterfaceCallbacks*", "m_lpZRTLiveIntimate",
        reinterpret_cast<std::uintptr_t>(m_lpZRTLiveIntimate));
    DumpEnd(text);
    return text;
}
