#include "app/device/ZRTLiveAdapter.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/com/Activation.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ui/Prompter.h"
#include "widgets/ErrorUI.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr LONG kUnitCounts = 9;   // ZRTAPI_UT_COUNT: samples as encoder counts
// The server's answer to AddChannel for an input the encoder does not have.
constexpr HRESULT kInvalidChannelIndex = static_cast<HRESULT>(0x800400EBu);

// The buffers every read shares, as the server fills them.
float g_measureBuffer[ZRTLiveAdapter::kMeasureBufferSize];
float g_probeBuffer[ZRTLiveAdapter::kProbeBufferSize];

// A sample as an int, truncated toward zero; a sample that is no number or out of
// the int range is none.
std::optional<int> SampleValue(float sample) {
    if (!std::isfinite(sample) || sample >= 2147483648.0f || sample < -2147483648.0f)
        return std::nullopt;
    return static_cast<int>(sample);
}

// The encoder server's library in the program folder.
constexpr const char* kServerLibrary = "libZRTLiveCtrl.so";

// The encoder server's own components for HID and Bluetooth encoders: registered
// with the server, when they ship beside it.
const char* const kDeviceComponents[] = {"libZRTHidControl.so", "libZRTBluetoothDriver.so"};

// Runs the registration tool on a library of the program folder and waits for it.
HRESULT RunRegistrationTool(const char* library = kServerLibrary) {
    const std::string tool = GetProgramFolder() + "tovregsvr";
    const std::string server = GetProgramFolder() + library;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tool, ec))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    QProcess process;
    process.setProgram(QString::fromStdString(tool));
    process.setArguments({"/s", QString::fromStdString(server)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(ZRTLiveAdapter::kRegistrationTimeoutMs))
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    if (!process.waitForFinished(ZRTLiveAdapter::kRegistrationTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return E_FAIL;
    switch (process.exitCode()) {
    case 0:
        return S_OK;
    case 3:   // the server file could not be loaded
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    case 4:   // it has no registration entry point
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    default:
        return E_FAIL;
    }
}

// True when the server registered for the live object is this server library of
// another program folder (another build or copy of the program), which would run
// in place of this folder's own. A library of another name is left as registered.
bool AnotherFoldersServerIsRegistered() {
    namespace fs = std::filesystem;
    const std::string registered = GetInprocServerPath(CLSID_ZRTLive);
    if (registered.empty() || fs::path(registered).filename() != kServerLibrary)
        return false;
    const std::string own = GetProgramFolder() + kServerLibrary;
    std::error_code ec;
    if (!fs::is_regular_file(own, ec))
        return false;   // this folder has none to put in its place
    return !fs::equivalent(registered, own, ec);
}

// The caption with the system's text for `hr` below it; the caption alone when the
// system has no text for the code, so the failure is never silent.
void ShowFailure(HRESULT hr, const std::string& caption) {
    const std::string text = ComposeErrorUIText(hr, caption);
    AfxMessageBox(text.empty() ? caption : text, MB_OK | MB_ICONERROR);
}

}  // namespace

std::string ComErrorText(HRESULT hr) {
    std::string source;
    std::string description;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetSource(&text)) && text)
            source = Utf8FromBstr(text);
        SysFreeString(text);
        text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text)) && text)
            description = Utf8FromBstr(text);
        SysFreeString(text);
        info->Release();
    }
    std::string message = GetSystemMessageText(hr);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return StrFormat("COM Error \t: %08lx\r\n", static_cast<unsigned long>(static_cast<std::uint32_t>(hr))) +
           "Source     \t: " + source + "\r\n" + "Description\t: " + description + "\r\n" +
           "Message    \t: " + message + "\r\n";
}

HRESULT ZRTLiveAdapter::CreateLiveObject(IZRTLive2** live) {
    return CoCreateInstance(CLSID_ZRTLive, nullptr, CLSCTX_INPROC_SERVER, IID_IZRTLive2,
                            reinterpret_cast<void**>(live));
}

ZRTLiveAdapter::ZRTLiveAdapter(CreateLiveObjectFn create) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_bComInitialized = SUCCEEDED(hr);
    CreateServer(create);
}

ZRTLiveAdapter::~ZRTLiveAdapter() {
    if (m_pLive)
        m_pLive->Release();
    m_pLive = nullptr;
    if (m_bComInitialized)
        CoUninitialize();
}

bool ZRTLiveAdapter::RegisterServer() {
    AfxMessageBox("Registering Ostrand software.", MB_OK | MB_ICONINFORMATION);
    const HRESULT registered = RunRegistrationTool();
    if (FAILED(registered)) {
        ShowFailure(registered, "Failed to register device communications library.");
        return false;
    }
    // The scan tries HID and Bluetooth encoders through these; one that fails to
    // register only leaves its kind of encoder unfound.
    for (const char* component : kDeviceComponents) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(GetProgramFolder() + component, ec))
            RunRegistrationTool(component);
    }
    AfxMessageBox("The device communications library was successfully registered.", MB_OK | MB_ICONINFORMATION);
    return true;
}

void ZRTLiveAdapter::CreateServer(const CreateLiveObjectFn& create) {
    IZRTLive2* live = nullptr;
    // The registration names one library for the user; the one of the program folder
    // that runs now is made the registered one before anything is created from it.
    const bool foreign = AnotherFoldersServerIsRegistered();
    if (!foreign && create(&live) == S_OK && live) {
        m_pLive = live;
        return;
    }
    if (live)
        live->Release();
    live = nullptr;
    if (!RegisterServer())
        return;
    const HRESULT hr = create(&live);
    if (hr != S_OK || !live) {
        if (live)
            live->Release();
        ShowFailure(FAILED(hr) ? hr : E_FAIL, "Failed to initialize device communications library zrtlivectrl.");
        return;
    }
    m_pLive = live;
}

ZRTLiveAdapter::ScanResult ZRTLiveAdapter::ScanConnections() {
    ScanResult scan;
    if (!m_pLive)
        return scan;
    LONG version = 0;
    scan.hr = m_pLive->get_Version(&version);
    if (SUCCEEDED(scan.hr))
        scan.hr = m_pLive->OpenConnections(1, 1000, nullptr, nullptr);
    if (FAILED(scan.hr))
        scan.errorText = ComErrorText(scan.hr);
    return scan;
}

bool ZRTLiveAdapter::OpenScanned(const ScanResult& scan) {
    m_strMissingChannel.clear();
    if (!m_pLive)
        return false;
    if (FAILED(scan.hr)) {
        AfxMessageBox(scan.errorText, MB_OK);
        return false;
    }
    if (scan.hr != S_OK)
        ErrorUI(scan.hr, "Encoder OpenConnections failed.");
    LONG count = 0;
    LONG handle = -1;
    HRESULT hr = m_pLive->get_EncoderCount(&count);
    if (SUCCEEDED(hr))
        hr = m_pLive->GetFirstEncoderHND(&handle);
    if (FAILED(hr)) {
        AfxMessageBox(ComErrorText(hr), MB_OK);
        return false;
    }
    m_nEncoderCount = count;
    m_nEncoderHandle = handle;
    if (m_nEncoderHandle == -1 || m_nEncoderCount <= 0)
        return false;
    return SetUpChannels();
}

bool ZRTLiveAdapter::SetUpChannels() {
    LONG channelF = m_nChannelF;
    LONG channelG = m_nChannelG;
    LONG input = kInputF;
    HRESULT hr = m_pLive->AddChannel(m_nEncoderHandle, input, &channelF);
    if (SUCCEEDED(hr)) {
        input = kInputG;
        hr = m_pLive->AddChannel(m_nEncoderHandle, input, &channelG);
    }
    m_nChannelF = channelF;
    m_nChannelG = channelG;
    if (hr == kInvalidChannelIndex) {
        // An encoder of another kind: named for the user, then its port is let go.
        SetErrorInfo(0, nullptr);
        const std::string model = GetModelName();
        m_strMissingChannel = StrFormat("Found %s on %s, but it has no %s.",
                                        model.empty() ? "an encoder" : model.c_str(), GetConnectionName().c_str(),
                                        input == kInputF ? "measurement channel (channel F)"
                                                         : "probe button channel (channel G)");
        m_pLive->CloseConnections();
        return false;
    }
    if (FAILED(hr)) {
        AfxMessageBox(ComErrorText(hr), MB_OK);
        return false;
    }
    if (m_nChannelF == -1 || m_nChannelG == -1)
        return false;
    // The results of the set-up calls are not looked at: a channel the server
    // cannot scale still measures in counts.
    auto setUp = [this](LONG channel) {
        LONG sensor = 0;
        m_pLive->get_SensorID(channel, &sensor);
        m_pLive->put_SensorType(channel, sensor);
        m_pLive->put_UnitType(channel, kUnitCounts);
        m_pLive->put_ChannelActive(channel, 1);
    };
    setUp(m_nChannelF);
    m_fNominalRate = 0.0f;
    FLOAT rate = 0.0f;
    if (SUCCEEDED(m_pLive->get_NominalSampleRate(m_nChannelF, &rate)))
        m_fNominalRate = rate;
    setUp(m_nChannelG);
    hr = m_pLive->StartChannels();
    if (FAILED(hr)) {
        AfxMessageBox(ComErrorText(hr), MB_OK);
        return false;
    }
    return true;
}

void ZRTLiveAdapter::CloseEncoder() {
    if (!m_pLive)
        return;
    HRESULT hr = m_pLive->StopChannels();
    if (FAILED(hr))
        ErrorUI(hr, "Encoder StopChannels failed.");
    hr = m_pLive->CloseConnections();
    if (FAILED(hr))
        ErrorUI(hr, "Encoder CloseConnections failed.");
}

void ZRTLiveAdapter::StopEncoder() {
    if (!m_pLive)
        return;
    const HRESULT hr = m_pLive->StopChannels();
    if (FAILED(hr))
        ErrorUI(hr, "Encoder StopChannels failed.");
}

std::optional<LONG> ZRTLiveAdapter::WaitForSamples(LONG channel) {
    for (int asked = 1;; ++asked) {
        LONG count = 0;
        if (FAILED(m_pLive->get_SamplesAvailable(channel, &count)))
            return std::nullopt;
        // A count first heard at the last question comes too late for this tick.
        if (asked >= 100)
            return std::nullopt;
        if (count > 0)
            return count;
        GetClock().Sleep(10);
    }
}

bool ZRTLiveAdapter::ReadValue(std::optional<int>& value) {
    value.reset();
    if (!m_pLive)
        return false;
    const std::optional<LONG> waiting = WaitForSamples(m_nChannelF);
    if (!waiting)
        return false;
    LONG remaining = *waiting;
    while (remaining > 0) {
        LONG count = std::min<LONG>(remaining, kMeasureBufferSize);
        LONG result = 0;
        if (FAILED(m_pLive->ReadChannelData(m_nChannelF, g_measureBuffer, &count, &result)))
            return false;
        if (count <= 0)
            break;
        count = std::min<LONG>(count, kMeasureBufferSize);
        value = SampleValue(g_measureBuffer[count - 1]);
        remaining -= count;
    }
    return true;
}

bool ZRTLiveAdapter::ReadProbe() {
    if (!m_pLive || !WaitForSamples(m_nChannelG))
        return false;
    LONG count = kProbeBufferSize;
    LONG result = 0;
    if (FAILED(m_pLive->ReadChannelData(m_nChannelG, g_probeBuffer, &count, &result)))
        return false;
    count = std::clamp<LONG>(count, 0, kProbeBufferSize);
    return std::any_of(g_probeBuffer, g_probeBuffer + count, [](float sample) { return sample > 0.0f; });
}

bool ZRTLiveAdapter::GetBatteryVolts(float* volts) {
    LONG state = -1;
    FLOAT level = 0.0f;
    if (m_pLive && m_nEncoderCount > 0 && SUCCEEDED(m_pLive->get_EncoderState(m_nEncoderHandle, &state)) &&
        state != -1 && SUCCEEDED(m_pLive->get_BatteryLevelVolt(m_nEncoderHandle, &level))) {
        *volts = level;
        return true;
    }
    *volts = -1.0f;
    return false;
}

float ZRTLiveAdapter::GetBatteryPercent() {
    FLOAT percent = 0.0f;
    if (!m_pLive || FAILED(m_pLive->get_BatteryLevelPct(m_nEncoderHandle, &percent)))
        return 0.0f;
    return percent;
}

std::string ZRTLiveAdapter::EncoderText(HRESULT (IZRTLive::*get)(LONG, BSTR*)) {
    if (!m_pLive)
        return {};
    BSTR text = nullptr;
    std::string result;
    if (SUCCEEDED((m_pLive->*get)(m_nEncoderHandle, &text)) && text)
        result = Utf8FromBstr(text);
    SysFreeString(text);
    return result;
}

std::string ZRTLiveAdapter::GetModelName() { return EncoderText(&IZRTLive::get_EncoderModelName); }
std::string ZRTLiveAdapter::GetSerialNumber() { return EncoderText(&IZRTLive::get_SerialNumber); }
std::string ZRTLiveAdapter::GetConnectionName() { return EncoderText(&IZRTLive::get_ConnectionName); }
