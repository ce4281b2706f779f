// libZRTHidControl.so: the HID control component (ZRTDeviceComponents.h) over
// hidapi's hidraw backend. Registered with tovregsvr; the server creates it by
// class identifier for "HID:n" connections.
//
// The encoder is a HID device whose top-level collection has the vendor usage
// page 0xFF5A, usage 1; "HID:n" is the n-th such device in the order the system
// lists them. What it tells of itself comes in feature reports:
//   report 1 (info):   [1] input channels, [2] physical channels, [3] data source,
//                      [4-5] sensor bitmap, [6] model, [7-10] firmware revision,
//                      [11-14] hardware revision, [15-16] battery millivolts,
//                      [17-32] serial text (zero-padded);
//   report 0x10 + i:   channel i: [1-4] offset, [5-8] gain (little-endian floats),
//                      [9] sensor type, [10] the physical channel of input i
//                      (signed bytes, -1 none);
//   report 3 (set):    [1] 1 starts the frames, 0 stops them.
// Its input reports carry the frame byte stream as it is.
#include "encoder_server/protocol/ZRTDeviceComponents.h"
#include "platform/com/ComObject.h"
#include "platform/com/Server.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

CComModule g_module;

// hidapi keeps what hid_init sets up (and its last error) until hid_exit; the
// server unloads this library when no object is left, so it is given back then.
struct HidLibrary {
    ~HidLibrary() { hid_exit(); }
} g_hidLibrary;

constexpr unsigned short kUsagePage = 0xFF5A;
constexpr unsigned short kUsage = 0x0001;
constexpr std::size_t kReportSize = 64;
constexpr unsigned char kInfoReport = 1;
constexpr unsigned char kRunReport = 3;
constexpr unsigned char kChannelReport = 0x10;
constexpr HRESULT kNoDevice = HRESULT_FROM_WIN32(55);      // ERROR_DEV_NOT_EXIST
constexpr HRESULT kDeviceGone = HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED);
constexpr HRESULT kNotOpen = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);

std::uint32_t Le(const unsigned char* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

float LeFloat(const unsigned char* at) {
    const std::uint32_t bits = Le(at, 4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class CHidControl final : public ComObject<CHidControl, ComInterface<IZRTHidControl, IID_IZRTHidControl>> {
public:
    HRESULT Open(LONG index) override {
        Close();
        if (index < 0)
            return E_INVALIDARG;
        if (hid_init() != 0)
            return kNoDevice;
        std::string path;
        hid_device_info* list = hid_enumerate(0, 0);
        LONG found = 0;
        for (const hid_device_info* d = list; d != nullptr && path.empty(); d = d->next) {
            if (d->usage_page == kUsagePage && d->usage == kUsage && found++ == index)
                path = d->path;
        }
        hid_free_enumeration(list);
        if (path.empty())
            return kNoDevice;
        m_pDevice = hid_open_path(path.c_str());
        if (m_pDevice == nullptr)
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        hid_set_nonblocking(m_pDevice, 1);
        if (const HRESULT hr = Feature(kInfoReport, m_info); FAILED(hr)) {
            Close();
            return hr;
        }
        return S_OK;
    }
    HRESULT Close() override {
        if (m_pDevice != nullptr)
            hid_close(m_pDevice);
        m_pDevice = nullptr;
        return S_OK;
    }
    HRESULT GetInputChannelCount(LONG* count) override { return Info(count, m_info[1]); }
    HRESULT GetDataSource(LONG* source) override { return Info(source, m_info[3]); }
    HRESULT GetSerialString(BSTR* serial) override {
        if (serial == nullptr)
            return E_POINTER;
        if (m_pDevice == nullptr)
            return kNotOpen;
        const char* text = reinterpret_cast<const char*>(m_info + 17);
        *serial = BstrFromUtf8(std::string(text, strnlen(text, 16)));
        return S_OK;
    }
    HRESULT GetSensorBitmap(LONG* bitmap) override { return Info(bitmap, static_cast<LONG>(Le(m_info + 4, 2))); }
    HRESULT GetChannelCount(LONG* count) override { return Info(count, m_info[2]); }
    HRESULT GetChannelOffset(LONG channel, double* offset) override {
        unsigned char report[kReportSize];
        if (offset == nullptr)
            return E_POINTER;
        const HRESULT hr = ChannelFeature(channel, report);
        if (SUCCEEDED(hr))
            *offset = LeFloat(report + 1);
        return hr;
    }
    HRESULT GetChannelGain(LONG channel, float* gain) override {
        unsigned char report[kReportSize];
        if (gain == nullptr)
            return E_POINTER;
        const HRESULT hr = ChannelFeature(channel, report);
        if (SUCCEEDED(hr))
            *gain = LeFloat(report + 5);
        return hr;
    }
    HRESULT GetSensorType(LONG channel, LONG* type) override { return ChannelByte(channel, 9, type); }
    HRESULT GetChannelMap(LONG input, LONG* channel) override { return ChannelByte(input, 10, channel); }
    HRESULT GetBatteryVoltage(double* volts) override {
        unsigned char report[kReportSize];
        if (volts == nullptr)
            return E_POINTER;
        const HRESULT hr = Feature(kInfoReport, report);   // the battery drains: asked afresh
        if (SUCCEEDED(hr))
            *volts = Le(report + 15, 2) / 1000.0;
        return hr;
    }
    HRESULT GetModelType(LONG* model) override { return Info(model, m_info[6]); }
    HRESULT GetFirmwareRevision(LONG* revision) override { return Info(revision, static_cast<LONG>(Le(m_info + 7, 4))); }
    HRESULT GetHardwareRevision(LONG* revision) override { return Info(revision, static_cast<LONG>(Le(m_info + 11, 4))); }
    HRESULT Read(std::uint8_t* buffer, LONG count, LONG* read) override {
        if (buffer == nullptr || read == nullptr || count < 0)
            return E_POINTER;
        if (m_pDevice == nullptr)
            return kNotOpen;
        // Whole reports only: hidraw drops what does not fit into a read.
        LONG done = 0;
        while (static_cast<std::size_t>(count - done) >= kReportSize) {
            const int n = hid_read(m_pDevice, buffer + done, kReportSize);
            if (n < 0)
                return kDeviceGone;
            if (n == 0)
                break;
            done += n;
        }
        *read = done;
        return S_OK;
    }
    HRESULT Start() override { return Run(1); }
    HRESULT Stop() override { return Run(0); }

private:
    ~CHidControl() override { Close(); }

    HRESULT Feature(unsigned char id, unsigned char* report) {
        if (m_pDevice == nullptr)
            return kNotOpen;
        std::memset(report, 0, kReportSize);
        report[0] = id;
        return hid_get_feature_report(m_pDevice, report, kReportSize) > 0 ? S_OK : kDeviceGone;
    }
    HRESULT ChannelFeature(LONG channel, unsigned char* report) {
        if (channel < 0 || channel >= 16)
            return E_INVALIDARG;
        return Feature(static_cast<unsigned char>(kChannelReport + channel), report);
    }
    HRESULT ChannelByte(LONG channel, int at, LONG* value) {
        unsigned char report[kReportSize];
        if (value == nullptr)
            return E_POINTER;
        const HRESULT hr = ChannelFeature(channel, report);
        if (SUCCEEDED(hr))
            *value = static_cast<signed char>(report[at]);
        return hr;
    }
    HRESULT Info(LONG* out, LONG value) const {
        if (out == nullptr)
            return E_POINTER;
        if (m_pDevice == nullptr)
            return kNotOpen;
        *out = value;
        return S_OK;
    }
    HRESULT Run(unsigned char on) {
        if (m_pDevice == nullptr)
            return kNotOpen;
        const unsigned char report[2] = {kRunReport, on};
        return hid_send_feature_report(m_pDevice, report, sizeof report) > 0 ? S_OK : kDeviceGone;
    }

    CComModuleLock m_lock{g_module};
    hid_device* m_pDevice = nullptr;
    unsigned char m_info[kReportSize] = {};
};

const ComClassEntry kClasses[] = {{&CLSID_ZRTHidControl, &CHidControl::Create}};

}  // namespace

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    return GetClassObject(g_module, kClasses, rclsid, riid, ppv);
}

STDAPI DllRegisterServer() { return RegisterInprocClass(CLSID_ZRTHidControl, "ZRTHidControl", &g_module); }

STDAPI DllUnregisterServer() { return UnregisterInprocClass(CLSID_ZRTHidControl, "ZRTHidControl", &g_module); }
