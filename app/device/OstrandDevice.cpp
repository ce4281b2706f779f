#include "app/device/OstrandDevice.h"

#include "anatomy/RegisteredMessages.h"
#include "anatomy/TestKeys.h"
#include "app/device/MidiOutputChannel.h"
#include "app/device/OstrandErrorDialog.h"
#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/com/Activation.h"
#include "platform/mvc/MvcCommand.h"
#include "platform/mvc/MvcModel.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

COstrandDevice* g_device = nullptr;

constexpr int kTickServerMs = 45;   // 32 samples per second
constexpr int kTickSerialMs = 50;   // 20 samples per second
constexpr std::uint32_t kSettleMs = 100;
// Posted by the search's thread to the device when its scan is done.
constexpr UINT kSearchEndedMsg = WM_APP + 1;
// How often a held search end looks again whether it may be taken.
constexpr int kSearchEndHeldMs = 100;

const char* const kNoMidiDevices =
    "MIDI trace sound is selected in Preferences, but no MIDI output devices are available on your system. Trace "
    "sound will be disabled.";
const char* const kMidiStartFailed =
    "There was a problem starting MIDI sound for some reason. Trace sound will be disabled.";

// The serial library's errors, shown to the user as message boxes.
void ShowOstlinkError(const char* text, const char* caption, void* /*context*/) {
    MessageBox(nullptr, text ? text : "", caption ? caption : "", MB_OK | MB_ICONERROR);
}

}  // namespace

COstrandDevice* COstrandDevice::GetDevice() { return g_device; }

COstrandDevice::COstrandDevice(IEncoderSession& model, ZRTLiveAdapter::CreateLiveObjectFn create, FirstOpen first)
    : m_model(model) {
    setObjectName("TovricOstrandHiddenWindow");
    g_device = this;
    SetEncoderDevice(this);
    m_model.GetObservedModel().AttachObserver(this);
    m_model.TakeEncoderDevice(this);
    SetCommErrorHandler(ShowOstlinkError, nullptr);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &COstrandDevice::OnTimer);
    m_pAdapter = std::make_unique<ZRTLiveAdapter>(std::move(create));
    m_pMidiOutput = MidiOutputChannel::GetInstance();
    if (first == FirstOpen::Now)
        Open();
}

COstrandDevice::~COstrandDevice() {
    // A scan still running holds the server: it ends first (its result is not used).
    if (m_search.joinable())
        m_search.join();
    if (g_device == this)
        g_device = nullptr;
    if (::GetEncoderDevice() == this)
        SetEncoderDevice(nullptr);
    // The model may be gone already; it detached this observer then.
    if (IsObserving(&m_model.GetObservedModel()) && m_model.GetEncoderDevice() == this)
        m_model.TakeEncoderDevice(nullptr);
    m_nContact = 0;   // nobody to tell any more
    Close();
    m_timer.stop();
    m_pSerialLink.reset();
    m_pAdapter.reset();
}

bool COstrandDevice::event(QEvent* e) { return CWindowMessageEvent::Dispatch(e, *this) || QObject::event(e); }

LRESULT COstrandDevice::OnWindowMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == TovricTestSampleMsg)
        return OnTestSample(wParam);
    if (message == TovricTestSwitchMsg)
        return OnTestSwitch();
    if (message == kSearchEndedMsg && m_bSearching) {
        // The scan is over, whatever its end waits for.
        if (std::function<void()> scanned = std::exchange(m_searchScanned, nullptr))
            scanned();
        if (m_searchEndHold && m_searchEndHold()) {
            QTimer::singleShot(kSearchEndHeldMs, this, [this] { PostMessage(this, kSearchEndedMsg); });
            return 0;
        }
        if (m_search.joinable())
            TakeSearch();
        m_bSearching = false;
        if (std::function<void()> done = std::exchange(m_searchDone, nullptr))
            done();
    }
    return 0;
}

// --- opening and closing ---------------------------------------------------------------

int COstrandDevice::ComNumberOfConnection(const std::string& connectionName) {
    std::string upper = connectionName;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string::size_type com = upper.find("COM");
    if (com == std::string::npos)
        return -1;
    int number = 0;
    bool digits = false;
    for (std::string::size_type i = com + 3; i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i]));
         ++i) {
        digits = true;
        number = number * 10 + (upper[i] - '0');
        if (number > 99999)
            return -1;
    }
    return digits ? number : -1;
}

bool COstrandDevice::Open() {
    EndContact();
    // A search still running is this open, taken here.
    const bool searching = m_search.joinable();
    const bool searchOpened = searching && TakeSearch();
    m_searchOpened.reset();
    if (searching)
        return searchOpened;
    if (m_pSerialLink) {
        m_pSerialLink->Close();
        m_bOpen = false;
    }
    if (m_bSerialMode) {
        m_bOpen = m_pSerialLink->Open(m_nComNumber);
        if (m_bOpen)
            return true;
        // The port of the older encoder is gone: whatever is connected now is
        // looked for as at the start.
        m_bSerialMode = false;
    }
    return OpenScanned(m_pAdapter->ScanConnections());
}

bool COstrandDevice::FindEncoder(std::function<void()> done, std::function<void()> scanned) {
    if (m_bOpen || m_bSerialMode || m_bSearching)
        return false;
    m_bSearching = true;
    m_searchScanned = std::move(scanned);
    m_searchDone = std::move(done);
    m_search = std::thread([this] {
        // The scan makes the components of some connections on this thread.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_searchScan = m_pAdapter->ScanConnections();
        if (SUCCEEDED(com))
            CoUninitialize();
        PostMessage(this, kSearchEndedMsg);
    });
    return true;
}

bool COstrandDevice::TakeSearch() {
    m_search.join();
    const bool opened = OpenScanned(m_searchScan);
    m_searchOpened = opened;
    return opened;
}

bool COstrandDevice::OpenScanned(const ZRTLiveAdapter::ScanResult& scan) {
    if (!m_pAdapter->OpenScanned(scan))
        return false;
    m_strModelName = m_pAdapter->GetModelName();
    m_strSerialNumber = m_pAdapter->GetSerialNumber();
    m_strPortName = m_pAdapter->GetConnectionName();

    const float rate = m_pAdapter->m_fNominalRate;
    if (rate == 20.0f) {
        // The older serial encoder: the server found it, the serial library reads it.
        m_nConnectionKind = kSerialConnection;
        m_nComNumber = ComNumberOfConnection(m_strPortName);
        m_pAdapter->CloseEncoder();
        GetClock().Sleep(kSettleMs);
        m_pSerialLink = std::make_unique<OstlinkSerialLink>();
        m_pSerialLink->Init();
        if (!m_pSerialLink->Open(m_nComNumber)) {
            MessageBox(nullptr, StrFormat("Can't open Ostlink interface on COM%d", m_nComNumber), "Error",
                       MB_OK);
            return false;
        }
        GetClock().Sleep(kSettleMs);
        m_bSerialMode = true;
        m_bOpen = true;
        return true;
    }
    if (rate == 32.0f) {
        m_nConnectionKind = kServerConnection;
        m_bOpen = true;
        return true;
    }
    AfxMessageBox("Unknown device sample rate.");
    return true;   // open stays false: the timer runs without reading
}

void COstrandDevice::Close() {
    m_timer.stop();
    EndContact();
    if (m_bOpen) {
        if (m_bSerialMode)
            m_pSerialLink->Close();
        else
            m_pAdapter->StopEncoder();
    }
    m_bOpen = false;
    m_bAutoTrace = false;
    m_nMeasuringMode = 0;
    m_searchOpened.reset();
}

bool COstrandDevice::StartMeasuring(int mode) {
    EndContact();
    // Right after the search its encoder is used as the search opened it, and a
    // search that found none is not repeated (Retry in the error dialog looks again).
    if (m_search.joinable())
        TakeSearch();
    const std::optional<bool> searched = std::exchange(m_searchOpened, std::nullopt);
    if (!(searched ? *searched : Open()))
        return false;
    m_bProbeButton = m_bPrevProbeButton = false;
    m_bAutoTrace = false;
    m_nContact = 0;
    m_nTestInput = 0;
    m_nTraceSoundStarted = 0;
    m_bMidiSounding = 0;
    m_nLastMidiNote = -1;
    if (mode == 2) {
        m_nContact = 1;
    } else if (mode == 1) {
        m_nContact = 0;
        m_bAutoTrace = true;
    }
    m_nMeasuringMode = mode;
    std::fill(std::begin(m_PrevValues), std::end(m_PrevValues), 0.0);
    if (m_bOpen && !m_bSerialMode) {
        std::optional<int> discarded;   // empties the server's buffer
        m_pAdapter->ReadValue(discarded);
    }
    m_nRunningTime = 0;
    m_timer.start(m_pAdapter->m_fNominalRate == 32.0f ? kTickServerMs : kTickSerialMs);
    return true;
}

void COstrandDevice::StopMeasuring() {
    if (m_bOpen && !m_bSerialMode)
        m_pAdapter->StopEncoder();
    m_timer.stop();
    EndContact();
    m_bAutoTrace = false;
}

void COstrandDevice::EndContact() {
    // A probe contact ends as when the probe leaves the skin, keeping the trace
    // taken so far, marked as cut short; otherwise the session would wait for the end
    // of a contact that never comes. In continuous mode the contact is no probe trace.
    if (m_nContact && m_nMeasuringMode != 2) {
        StopTraceSound();
        AddReading({this, 0, m_nRunningTime, RC_TRACE_END, true});
    }
    m_nContact = 0;
}

// --- battery --------------------------------------------------------------------------------

bool COstrandDevice::GetBatteryVolts(float* volts) {
    if (!m_bOpen) {
        *volts = -1.0f;
        return false;
    }
    if (m_bSerialMode) {
        // While readings come in, the packets bring the battery; reading it here
        // would take their packets.
        *volts = (m_nMeasuringMode == 1 || m_nContact) ? m_fBatteryVolts : m_pSerialLink->ReadBatteryVolts();
        return true;
    }
    return m_pAdapter->GetBatteryVolts(volts);
}

float COstrandDevice::GetBatteryPercent() { return m_bSerialMode ? 0.0f : m_pAdapter->GetBatteryPercent(); }

std::string COstrandDevice::GetBatteryPaneText() {
    float volts = 0.0f;
    if (!GetBatteryVolts(&volts) || !m_bOpen)
        return "Encoder?";
    return volts > 0.0f ? StrFormat("Battery: %.2fV", volts) : std::string();
}

// --- readings --------------------------------------------------------------------------------

int COstrandDevice::ConvertReading(int raw) {
    const double x = static_cast<double>(static_cast<std::int64_t>(raw) + 3620);
    double y = 0.0;
    if (x > 0.0) {
        y = 17113628.186016183 / (1 / (x * 4.96853e-9) - 27000 + 138175.375166455) - 23.632;
        if (!std::isfinite(y))
            y = 0.0;
    }
    y = std::clamp(y, 0.0, 100.0);
    std::move(std::begin(m_PrevValues) + 1, std::end(m_PrevValues), std::begin(m_PrevValues));
    m_PrevValues[4] = y * 100;
    const double average = std::accumulate(std::begin(m_PrevValues), std::end(m_PrevValues), 0.0) * 0.2;
    return std::max(0, static_cast<int>(average));
}

void COstrandDevice::AddReading(const TraceReading& reading) { m_model.AddReading(reading); }

int COstrandDevice::DetectContact(int v, bool checkProbe) {
    if (v > 0) {
        if (!m_nContact) {
            m_nContact = 1;
            m_nRunningTime = 0;
            m_nLastValue = 0;
            AddReading({this, 0, 0, RC_TRACE_START});
        }
        PlayTraceSound(v);
        m_nRunningTime += 5;
        m_nLastValue = v;
        AddReading({this, v, m_nRunningTime, RC_TRACE_POINT});
    } else if (m_nContact) {
        StopTraceSound();
        m_nLastValue = v;
        AddReading({this, v, m_nRunningTime, RC_TRACE_POINT});
        AddReading({this, v, m_nRunningTime, RC_TRACE_END});
        m_nTestInput = 0;
        m_nContact = 0;
    } else if (checkProbe) {
        if (!m_bSerialMode)
            m_bProbeButton = m_pAdapter->ReadProbe();
        if (m_bProbeButton && !m_bPrevProbeButton && m_pProbeTargets) {
            const bool stepped = (m_model.GetTestMode() & kItemTestMode) && m_pProbeTargets->SpeedtestStep();
            if (!stepped && (m_model.GetTestMode() & kPointTestMode))
                m_pProbeTargets->OnProbeButton();
        }
        m_bPrevProbeButton = m_bProbeButton;
    }
    return 1;
}

int COstrandDevice::Reopen() {
    Close();
    if (!m_bSerialMode)
        StopMeasuring();
    // The older encoder stopped answering on its port. The port may stay (or come
    // back with another encoder behind it), and read as the older encoder's it
    // would turn another stream into readings: the encoder is looked for again as
    // at the start, which finds the older one again if it is still there.
    m_bSerialMode = false;
    return Open() ? kNoData : kEncoderNotFound;
}

int COstrandDevice::ReadSample() {
    if (!m_bOpen)
        return kDeviceNotOpen;
    std::optional<int> raw;
    if (m_bSerialMode) {
        if (m_pSerialLink->Read(raw, m_bProbeButton, m_fBatteryVolts) != 0)
            return Reopen();
    } else if (!m_pAdapter->ReadValue(raw)) {
        return Reopen();
    }
    if (!raw)
        return kHandled;   // nothing arrived this tick
    const int reading = ConvertReading(*raw);
    if (m_model.GetTraceMode() == 2) {
        PlayTraceSound(reading);
        m_nLastValue = reading;
        AddReading({this, reading, m_nRunningTime, RC_CONTINUOUS});
        m_nRunningTime += 5;
    } else {
        DetectContact(reading, true);
    }
    return kHandled;
}

void COstrandDevice::OnTimer() {
    if (g_device == nullptr || !m_bOpen || m_bInTick)
        return;
    m_bInTick = true;
    const int mode = m_nMeasuringMode;
    const int result = ReadSample();
    if (result != kHandled)
        ReportReadFailure(result, mode);
    m_bInTick = false;
}

void COstrandDevice::ReportReadFailure(int result, int mode) {
    StopMeasuring();
    const std::string message = result == kEncoderNotFound ? EncoderNotDetectedText(*this, "Encoder device not found.")
                                 : result == kNoData        ? "Encoder device is not returning data."
                                                            : "Encoder device error.";
    MessageBeep(MB_OK);
    int answer = IDCANCEL;
    std::string choice;
    {
        CTestKeysOff keysOff;
        COstrandErrorDialog dialog(message);
        answer = dialog.DoModal();
        choice = dialog.m_strResult;
    }
    // Measuring stays stopped unless Retry starts it again; the trace mode says so.
    if (answer == IDOK && choice == "Retry") {
        if (StartMeasuring(mode))
            return;
        m_model.SetTraceMode(0);
        AfxMessageBox(EncoderNotDetectedText(*this, kEncoderStillNotDetected), MB_OK | MB_ICONERROR);
        StopMeasuring();
        return;
    }
    m_model.SetTraceMode(0);
    StopMeasuring();
}

// --- test messages and notifications --------------------------------------------------------------

LRESULT COstrandDevice::OnTestSample(WPARAM wParam) {
    m_timer.stop();
    m_nTestInput = 2;
    // The word holds a signed raw value, as a timer reading is: an idle probe reads
    // below zero.
    const int raw = static_cast<int>(std::clamp<LPARAM>(static_cast<LPARAM>(wParam), INT32_MIN, INT32_MAX));
    DetectContact(ConvertReading(raw), false);
    return 0;
}

LRESULT COstrandDevice::OnTestSwitch() {
    m_timer.stop();
    m_nTestInput = 2;
    if (m_pProbeTargets)
        m_pProbeTargets->OnProbeButton();
    return 0;
}

void COstrandDevice::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd || cmd->GetMessageId() != kUpdateMidiMessage || !m_pMidiOutput)
        return;
    // The next reading opens MIDI again with the new settings.
    StopTraceSound();
    m_pMidiOutput->Close();
    m_nTraceSoundStarted = 0;
}

// --- trace sound ------------------------------------------------------------------------------------

int COstrandDevice::StartTraceSound() {
    if (m_model.GetTraceSoundOutDev() != 1) {
        m_nTraceSoundStarted = 0;
        return 0;
    }
    if (!m_pMidiOutput)
        return 0;
    const MidiSettings& midi = m_model.GetMidiSettings();
    if (m_pMidiOutput->GetNumDevices() == 0) {
        m_model.SetTraceSoundOutDev(0);
        AfxMessageBox(kNoMidiDevices, MB_OK | MB_ICONERROR);
        return 0;
    }
    m_pMidiOutput->Close();
    if (midi.MidiChannel < 0 ||
        m_pMidiOutput->Open(static_cast<unsigned>(midi.MidiChannel)) != MMSYSERR_NOERROR) {
        m_model.SetTraceSoundOutDev(0);
        m_model.SetMidiChannel(static_cast<int>(m_pMidiOutput->GetDefaultDevice()));
        AfxMessageBox(kMidiStartFailed, MB_OK | MB_ICONERROR);
        m_nTraceSoundStarted = 0;
        return 0;
    }
    // One number names both the device and the channel.
    m_pMidiOutput->SetUpChannel(midi.MidiChannel, midi.MidiPatch, midi.MidiVelocityOn, midi.MidiVelocityOff);
    m_pMidiOutput->SetVolume(0xFFFF);
    m_nTraceSoundStarted = 1;
    return 1;
}

int COstrandDevice::StopTraceSound() {
    switch (m_model.GetTraceSoundOutDev()) {
    case 0:
    case 2:
        m_nTraceSoundStarted = 0;
        return 1;
    case 1:
        if (!m_pMidiOutput || !m_pMidiOutput->IsOpen())
            return 0;
        for (int note = 0; note < 128; ++note)
            m_pMidiOutput->NoteOff(m_model.GetMidiSettings().MidiChannel, note);
        m_bMidiSounding = 0;
        m_nLastMidiNote = -1;
        return 1;
    default:
        return 1;
    }
}

int COstrandDevice::PlayTraceSound(int v) {
    if (v <= 0 && !m_nTestInput)
        return StopTraceSound();
    const int outDev = m_model.GetTraceSoundOutDev();
    if (outDev == 0)
        return 1;
    if (!m_nTraceSoundStarted || outDev != m_nSoundOutDevSeen) {
        m_nSoundOutDevSeen = outDev;
        if (!StartTraceSound())
            return 0;
    }
    if (outDev != 1)
        return 1;
    if (!m_pMidiOutput || !m_pMidiOutput->IsOpen())
        return 0;
    const MidiSettings& midi = m_model.GetMidiSettings();
    // A vertical scale below 127 would make the step 0.
    const int step = static_cast<int>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(m_model.GetMaxVerticalScale()) * 100 / 127, 1, INT32_MAX));
    const int note = std::clamp(v / step, 0, 127);
    if (midi.FreqCtrlType == 0) {
        if (note != m_nLastMidiNote) {
            if (m_nLastMidiNote != -1)
                m_pMidiOutput->NoteOff(midi.MidiChannel, m_nLastMidiNote);
            m_pMidiOutput->NoteOn(midi.MidiChannel, note);
            m_nLastMidiNote = note;
        }
    } else if (midi.FreqCtrlType == 1) {
        if (!m_bMidiSounding) {
            m_pMidiOutput->NoteOn(midi.MidiChannel, midi.MidiNote);
            m_bMidiSounding = 1;
            m_nLastMidiNote = midi.MidiNote;
        }
        m_pMidiOutput->PitchBend(midi.MidiChannel, midi.MidiNote, note);
    }
    return 1;
}
