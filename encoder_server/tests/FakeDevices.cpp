// The fake HID control and Bluetooth driver: recorded frames in, the scenario's
// answers out (FakeDevices.h).
#include "encoder_server/protocol/ZRTDeviceComponents.h"
#include "encoder_server/tests/FakeDevices.h"
#include "platform/com/ComObject.h"
#include "platform/com/Server.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Module state that DllCanUnloadNow reports from; each fake object holds a CComModuleLock on it
// for its lifetime.
CComModule g_module;
// One scenario set shared by every fake object in the library; tests reach it through
// FakeDevices(), so settings and counters apply across all instances.
FakeDeviceScenarios g_scenarios;

// Reads the whole file as raw bytes; a path that cannot be opened gives an empty vector, so the
// fake then serves no data.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a query result through an out pointer, answering E_POINTER on null as a real interface
// would.
template <typename T>
HRESULT Put(T* out, T value) {
    if (out == nullptr)
        return E_POINTER;
    *out = value;
    return S_OK;
}

HRESULT PutText(BSTR* out, const std::string& text) {
    if (out == nullptr)
        return E_POINTER;
    *out = BstrFromUtf8(text);
    return S_OK;
}

// Fake HID control that replays a recorded byte stream through Read and answers every other query
// from the HID scenario.
class CFakeHidControl final : public ComObject<CFakeHidControl, ComInterface<IZRTHidControl, IID_IZRTHidControl>> {
public:
    ~CFakeHidControl() override = default;

    // Each Open rereads the scenario's frame file and rewinds, so reopening replays the stream
    // from its first byte; an empty path leaves nothing to read.
    HRESULT Open(LONG /*index*/) override {
        if (!S().device)
            return kFakeNoDevice;
        ++S().opens;
        m_bytes = S().frames.empty() ? std::vector<std::uint8_t>{} : ReadFile(S().frames);
        m_position = 0;
        return S_OK;
    }
    HRESULT Close() override {
        ++S().closes;
        return S_OK;
    }
    HRESULT GetInputChannelCount(LONG* count) override { return Put(count, S().inputs); }
    HRESULT GetDataSource(LONG* source) override { return Put<LONG>(source, 1); }
    HRESULT GetSerialString(BSTR* serial) override { return PutText(serial, S().serial); }
    HRESULT GetSensorBitmap(LONG* bitmap) override { return Put(bitmap, S().bitmap); }
    HRESULT GetChannelCount(LONG* count) override { return Put(count, S().channels); }
    // The channel is masked to 0-15 to index the 16-entry scenario arrays, so channel 17 reads
    // entry 1. A failure code set in the scenario takes precedence over the stored value.
    HRESULT GetChannelOffset(LONG channel, double* offset) override {
        return FAILED(S().failOffset) ? S().failOffset : Put(offset, S().offset[channel & 15]);
    }
    HRESULT GetChannelGain(LONG channel, float* gain) override {
        return FAILED(S().failGain) ? S().failGain : Put(gain, S().gain[channel & 15]);
    }
    HRESULT GetSensorType(LONG channel, LONG* type) override { return Put(type, S().sensorType[channel & 15]); }
    HRESULT GetChannelMap(LONG input, LONG* channel) override { return Put(channel, S().map[input & 15]); }
    HRESULT GetBatteryVoltage(double* volts) override {
        return FAILED(S().failBattery) ? S().failBattery : Put(volts, S().volts);
    }
    HRESULT GetModelType(LONG* model) override { return Put<LONG>(model, 7); }
    HRESULT GetFirmwareRevision(LONG* revision) override { return Put<LONG>(revision, 0x0102); }
    HRESULT GetHardwareRevision(LONG* revision) override { return Put<LONG>(revision, 3); }
    // Endless mode fills the whole request with zeros and never runs dry. Otherwise it copies what
    // remains after m_position, so a 64-byte request with 10 bytes left reads 10, and a drained
    // stream reads 0 with S_OK.
    HRESULT Read(std::uint8_t* buffer, LONG count, LONG* read) override {
        if (buffer == nullptr || read == nullptr || count < 0)
            return E_POINTER;
        if (S().endless) {
            std::memset(buffer, 0, static_cast<std::size_t>(count));
            *read = count;
            return S_OK;
        }
        const std::size_t n = std::min(static_cast<std::size_t>(count), m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        *read = static_cast<LONG>(n);
        return S_OK;
    }
    HRESULT Start() override {
        ++S().starts;
        return S_OK;
    }
    HRESULT Stop() override { return S_OK; }

private:
    static FakeHidScenario& S() { return g_scenarios.hid; }
    CComModuleLock m_lock{g_module};
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// Fake Bluetooth driver exposing three interfaces on one object. Connect loads the recorded
// frames, Poll decodes them and pushes samples to the sink set by SetSink.
class CFakeBluetoothDriver final
    : public ComObject<CFakeBluetoothDriver, ComInterface<IZRTBluetoothDriver, IID_IZRTBluetoothDriver>,
                       ComInterface<IZRTBluetoothDevice, IID_IZRTBluetoothDevice>,
                       ComInterface<IZRTBluetoothData, IID_IZRTBluetoothData>> {
public:
    ~CFakeBluetoothDriver() override {
        if (m_pSink != nullptr)
            m_pSink->Release();
    }

    // Main object.
    HRESULT IsConnected(LONG* connected) override { return Put<LONG>(connected, m_bConnected ? 1 : 0); }
    // The new sink is AddRef'd before the old one is released, so setting the same sink again
    // never lets its count reach zero. The destructor drops the last reference held.
    HRESULT SetSink(IZRTFrameSink* sink) override {
        if (sink != nullptr)
            sink->AddRef();
        if (m_pSink != nullptr)
            m_pSink->Release();
        m_pSink = sink;
        return S_OK;
    }

    // Device control.
    HRESULT Initialize() override {
        ++S().initializes;
        return S().initialize;
    }
    // Records the name the server connected with for the test, then reloads the frame file and
    // rewinds as Open does.
    HRESULT Connect(BSTR name) override {
        if (!S().device)
            return kFakeNoDevice;
        S().connectedName = Utf8FromBstr(name);
        m_frames = S().frames.empty() ? std::vector<std::uint8_t>{} : ReadFile(S().frames);
        m_position = 0;
        m_bConnected = true;
        return S_OK;
    }
    HRESULT Disconnect() override {
        ++S().disconnects;
        m_bConnected = false;
        return S_OK;
    }
    // Decodes up to framesPerPoll recorded frames and delivers their ten samples.
    HRESULT Poll(LONG* bytes) override {
        if (bytes == nullptr)
            return E_POINTER;
        LONG taken = 0;
        for (int f = 0; f < S().framesPerPoll && m_position + kFrame <= m_frames.size(); ++f) {
            const std::uint8_t* frame = m_frames.data() + m_position;
            float values[10];
            for (int k = 0; k < 10; ++k)
                values[k] = static_cast<std::int16_t>(frame[4 + 2 * k] | (frame[5 + 2 * k] << 8));
            m_position += kFrame;
            taken += kFrame;
            // The frame count advances even without a sink, so status completion is signalled only
            // if a sink is present when the first frame is decoded.
            ++m_liFrames;
            if (m_pSink != nullptr) {
                // Kind 4 carries all ten channel values at once, and the count passed is the
                // scenario's, not the number of frames.
                m_pSink->OnSamples(4, values, 0, S().count);
                if (m_liFrames == 1)
                    m_pSink->OnStatusComplete();
            }
        }
        *bytes = taken;
        return S_OK;
    }
    HRESULT Start() override {
        ++S().starts;
        return S_OK;
    }
    HRESULT Stop() override {
        ++S().stops;
        return S_OK;
    }
    HRESULT GetDeviceName(BSTR* name) override {
        return S().deviceName.empty() ? E_FAIL : PutText(name, S().deviceName);
    }

    // Data.
    HRESULT GetStatusCount(LONG* count) override { return Put<LONG>(count, m_liFrames > 0 ? 1 : 0); }
    HRESULT GetPhysicalChannelCount(LONG* count) override { return Put(count, S().channels); }
    HRESULT GetChannelRate(LONG /*channel*/, float* rate) override { return Put(rate, 2048.0f); }
    HRESULT GetBaseRate(float* rate) override { return Put(rate, 2048.0f); }
    HRESULT GetSerialString(BSTR* serial) override {
        return S().serial.empty() ? E_FAIL : PutText(serial, S().serial);
    }
    HRESULT GetBatteryLevel(LONG* level) override { return Put<LONG>(level, 3900); }
    // Only channels 0 and 1 report a connected state.
    HRESULT GetSensorState(LONG channel, LONG* state) override {
        return S().failSensorState ? E_FAIL : Put<LONG>(state, channel < 2 ? 1 : 0);
    }
    HRESULT GetSerialNumber(LONG* number) override { return Put<LONG>(number, 4242); }
    HRESULT GetSensorType(LONG /*channel*/, LONG* type) override { return Put<LONG>(type, 0); }
    HRESULT GetSensorBitmap(LONG* bitmap) override { return Put<LONG>(bitmap, 3); }
    HRESULT GetProtocolType(LONG* type) override { return Put<LONG>(type, 7); }
    HRESULT GetModelType(LONG* /*model*/) override { return E_FAIL; }
    HRESULT GetFirmwareRevision(LONG* revision) override { return Put<LONG>(revision, 0x01030000); }
    HRESULT GetHardwareRevision(LONG* /*revision*/) override { return E_FAIL; }
    // A negative scenario timeout makes the query answer E_NOTIMPL instead of a value.
    HRESULT GetTimeoutPeriod(LONG* milliseconds) override {
        return S().timeoutPeriod < 0 ? E_NOTIMPL : Put<LONG>(milliseconds, S().timeoutPeriod);
    }

private:
    // Size of one recorded Flex frame: the 4-byte header, ten 2-byte samples and one sum byte.
    static constexpr std::size_t kFrame = 25;
    static FakeBluetoothScenario& S() { return g_scenarios.bluetooth; }
    CComModuleLock m_lock{g_module};
    IZRTFrameSink* m_pSink = nullptr;
    bool m_bConnected = false;
    std::vector<std::uint8_t> m_frames;
    std::size_t m_position = 0;
    LONG m_liFrames = 0;
};

// Maps each class ID to its fake's factory; DllGetClassObject looks requests up here.
const ComClassEntry kClasses[] = {
    {&CLSID_ZRTHidControl, &CFakeHidControl::Create},
    {&CLSID_ZRTBluetoothDriver, &CFakeBluetoothDriver::Create},
};

}  // namespace

// Exported with C linkage and default visibility so a test can look the symbol up in the loaded
// library and change the scenarios in place.
extern "C" __attribute__((visibility("default"))) FakeDeviceScenarios* FakeDevices() { return &g_scenarios; }

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    return GetClassObject(g_module, kClasses, rclsid, riid, ppv);
}
