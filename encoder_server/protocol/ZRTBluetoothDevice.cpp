/*
 * Drives a Bluetooth encoder through a driver component instead of a byte stream.
 * InitializeComponent creates the driver, obtains its device and data interfaces and registers a
 * CFrameSink; it must succeed before Open, which connects and reads the channel count. The bytes
 * stay inside the driver: Read and BytesAvailable report only what the last poll took, and Parse
 * polls. The driver pushes samples, status and packet faults through the sink into the protocol's
 * handlers, and the getters ask the data interface and fall back to a fixed value on failure. On
 * destruction the device disconnects, clears the driver's sink and detaches its own.
 */
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/protocol/ZRTProtocolDevices.h"
#include "platform/com/ComObject.h"

#include <new>

// The sink the driver delivers to. It lives as long as the driver holds it; the
// device detaches itself first, so a late delivery goes nowhere.
class CZRTBluetoothProtocolDevice::CFrameSink final
    : public ComObject<CZRTBluetoothProtocolDevice::CFrameSink, ComInterface<IZRTFrameSink, IID_IZRTFrameSink>> {
public:
    // The pointer back to the device is plain and holds no reference; it becomes null through
    // Detach.
    explicit CFrameSink(CZRTBluetoothProtocolDevice* device) : m_pDevice(device) {}

    void Detach() { m_pDevice = nullptr; }

    // Whether a delivery holds every value its kind promises to the encoder, which
    // reads them without a count: the driver is outside code.
    static bool IsWhole(LONG kind, const float* values, LONG index, LONG count) {
        // A channel index must lie in 0 to kMaxChannels − 1. Kind 0 needs that index and 1 to
        // kMaxChannels values; kind 2 needs at least 2 values and any index; kind 3 needs the
        // index and at least 3 values; kind 4 needs at least 10. Any other kind is refused: for
        // example kind 3 with index 2 and count 2 fails.
        const bool channel = index >= 0 && index < kMaxChannels;
        switch (kind) {
        case 0: return values != nullptr && channel && count >= 1 && count <= kMaxChannels;
        case 2: return values != nullptr && count >= 2;
        case 3: return values != nullptr && channel && count >= 3;
        case 4: return values != nullptr && count >= 10;
        default: return false;
        }
    }

    // The check comes before the detach test, so a malformed delivery answers E_INVALIDARG even
    // once detached. A whole delivery after Detach answers S_OK and is dropped.
    HRESULT OnSamples(LONG kind, const float* values, LONG index, LONG count) override {
        if (!IsWhole(kind, values, index, count))
            return E_INVALIDARG;
        if (m_pDevice != nullptr)
            m_pDevice->OnSamples(kind, values, index, count);
        return S_OK;
    }
    HRESULT OnStatusComplete() override {
        if (m_pDevice != nullptr)
            m_pDevice->OnStatusComplete();
        return S_OK;
    }
    HRESULT OnPacketsMissing(LONG count) override {
        if (m_pDevice != nullptr)
            m_pDevice->OnPacketsMissing(count);
        return S_OK;
    }
    HRESULT OnPacketError() override {
        // The device's own packet decoder goes along with the fault to the protocol's handler.
        if (m_pDevice != nullptr)
            m_pDevice->OnPacketError(m_pDevice->GetPacket());
        return S_OK;
    }

private:
    // The destructor is private, so the sink can be destroyed only by its reference counting,
    // never by delete or on the stack.
    ~CFrameSink() = default;
    CZRTBluetoothProtocolDevice* m_pDevice;
};

CZRTBluetoothProtocolDevice::CZRTBluetoothProtocolDevice()
    : CZRTProtocol3SolvarisFlex("CZRTBluetoothProtocolDevice"),
      CCommDev("CZRTBluetoothProtocolDevice", ZRT_DEVICE_BLUETOOTH) {}

CZRTBluetoothProtocolDevice::~CZRTBluetoothProtocolDevice() {
    // A device that was never opened is not disconnected.
    if (m_pDevice && m_bOpened)
        m_pDevice->Disconnect();
    // The driver is told to stop delivering first; Detach then makes any delivery from a reference
    // the driver still holds go nowhere, and Release gives up the device's own hold on the sink.
    if (m_pDriver)
        m_pDriver->SetSink(nullptr);
    if (m_pFrameSink != nullptr) {
        m_pFrameSink->Detach();
        m_pFrameSink->Release();
    }
}

std::string& CZRTBluetoothProtocolDevice::Dump(std::string& text) const {
    CZRTProtocol3SolvarisFlex::Dump(text);
    CCommDev::Dump(text);
    return text;
}

// ---- Transport side -------------------------------------------------------------------

LONG CZRTBluetoothProtocolDevice::InitializeComponent() {
    // Once Initialize has succeeded, later calls do nothing.
    if (m_bComponentInitialised)
        return S_OK;
    // The driver, its interfaces and the sink are set up only once. After a failed Initialize, the
    // next call skips them and only retries Initialize.
    if (!m_pDriver) {
        CComPtr<IZRTBluetoothDriver> driver;
        HRESULT hr = ZRTCreateComponent(CLSID_ZRTBluetoothDriver, IID_IZRTBluetoothDriver, reinterpret_cast<void**>(&driver));
        if (FAILED(hr) || !driver) {
            driver.Detach();   // a failing creator may leave anything behind
            return FAILED(hr) ? hr : E_UNEXPECTED;
        }
        CComPtr<IZRTBluetoothDevice> device;
        CComPtr<IZRTBluetoothData> data;
        // On any failure here the local smart pointers release what was obtained, and nothing is
        // stored in the members.
        if (FAILED(hr = driver.QueryInterface(IID_IZRTBluetoothDevice, &device)) ||
            FAILED(hr = driver.QueryInterface(IID_IZRTBluetoothData, &data)))
            return hr;
        // The sink survives a failed attempt and is reused by the next one rather than made twice.
        if (m_pFrameSink == nullptr) {
            m_pFrameSink = new (std::nothrow) CFrameSink(this);
            if (m_pFrameSink == nullptr)
                return E_OUTOFMEMORY;
        }
        if (FAILED(hr = driver->SetSink(m_pFrameSink)))
            return hr;
        // Stored only after every step has worked, so a non-null m_pDriver means the device and
        // data interfaces are set too.
        m_pDriver = driver;
        m_pDevice = device;
        m_pData = data;
    }
    const HRESULT hr = m_pDevice->Initialize();
    m_bComponentInitialised = SUCCEEDED(hr);
    return hr;
}

bool CZRTBluetoothProtocolDevice::IsConnected() const {
    LONG connected = 0;
    // False when there is no driver, the query fails or the driver reports 0.
    return m_pDriver && SUCCEEDED(m_pDriver->IsConnected(&connected)) && connected != 0;
}

// The name is cached in a member, so the reference stays valid only until the next call; it is
// kNoDeviceName when there is no device or the query fails. SysFreeString accepts the null BSTR
// left by a failed query.
const std::string& CZRTBluetoothProtocolDevice::GetDeviceName() const {
    BSTR name = nullptr;
    if (m_pDevice && SUCCEEDED(m_pDevice->GetDeviceName(&name)))
        m_strDeviceName = Utf8FromBstr(name);
    else
        m_strDeviceName = kNoDeviceName;
    SysFreeString(name);
    return m_strDeviceName;
}

bool CZRTBluetoothProtocolDevice::Open(const char* name) {
    // A second Open fails with ERROR_ALREADY_EXISTS, and an Open before a successful
    // InitializeComponent fails with ZRTAPI_E_BLUETOOTH_INIT.
    if (m_bOpened)
        return Fail(static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    if (!m_bComponentInitialised)
        return Fail(static_cast<DWORD>(ZRTAPI_E_BLUETOOTH_INIT));
    Initialise();
    // Detection starts over; the first status or samples the driver delivers set it again.
    m_bDetected = false;
    // A null name connects with an empty string.
    BSTR text = BstrFromUtf8(name != nullptr ? name : "");
    HRESULT hr = m_pDevice->Connect(text);
    SysFreeString(text);
    LONG channels = 0;
    // If the channel count cannot be read, the connection is closed again, so a failed Open never
    // leaves the device connected.
    if (SUCCEEDED(hr) && FAILED(hr = m_pData->GetPhysicalChannelCount(&channels)))
        m_pDevice->Disconnect();
    if (FAILED(hr))
        return Fail(static_cast<DWORD>(hr));
    m_liPhysicalChannelCount = channels;
    CCommDev::Open(name);
    m_bOpened = true;
    return true;
}

bool CZRTBluetoothProtocolDevice::Close() {
    if (m_pDevice && m_bOpened)
        m_pDevice->Disconnect();
    return CCommDev::Close();
}

bool CZRTBluetoothProtocolDevice::Prepare() {
    LONG bytes = 0;
    if (!m_pDevice)
        return false;
    if (const HRESULT hr = m_pDevice->Poll(&bytes); FAILED(hr))
        return Fail(static_cast<DWORD>(hr));
    // A negative poll answer counts as no bytes.
    m_dwPolledBytes = bytes > 0 ? static_cast<DWORD>(bytes) : 0;
    return true;
}

// The bytes travel inside the driver: a read only tells how many the last poll took.
bool CZRTBluetoothProtocolDevice::Read(void* /*buffer*/, DWORD* count) { return BytesAvailable(count); }

bool CZRTBluetoothProtocolDevice::BytesAvailable(DWORD* count) {
    // A null count pointer fails with ERROR_INVALID_PARAMETER.
    if (count == nullptr)
        return Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    *count = m_dwPolledBytes;
    return true;
}

bool CZRTBluetoothProtocolDevice::StartDevice() {
    // Without a device, this answers false without recording an error through Fail.
    if (!m_pDevice)
        return false;
    if (const HRESULT hr = m_pDevice->Start(); FAILED(hr))
        return Fail(static_cast<DWORD>(hr));
    return true;
}

bool CZRTBluetoothProtocolDevice::StopDevice() {
    if (!m_pDevice)
        return false;
    if (const HRESULT hr = m_pDevice->Stop(); FAILED(hr))
        return Fail(static_cast<DWORD>(hr));
    return true;
}

// ---- Protocol side --------------------------------------------------------------------

LONG CZRTBluetoothProtocolDevice::Parse(const std::uint8_t* /*bytes*/, LONG count) {
    // The bytes are ignored and so is the poll's result. Answering `count` makes the caller treat
    // every byte as consumed.
    Prepare();
    return count;
}

namespace {

// A query of the driver's data: its answer, or `fallback` when it fails.
template <typename T>
T Ask(IZRTBluetoothData* data, HRESULT (IZRTBluetoothData::*query)(T*), T fallback) {
    // The value is value-initialised and answered only if the call succeeds; otherwise, or with no
    // data interface, the fallback is answered.
    T value{};
    return data != nullptr && SUCCEEDED((data->*query)(&value)) ? value : fallback;
}

template <typename T>
T AskChannel(IZRTBluetoothData* data, HRESULT (IZRTBluetoothData::*query)(LONG, T*), LONG channel, T fallback) {
    T value{};
    return data != nullptr && SUCCEEDED((data->*query)(channel, &value)) ? value : fallback;
}

}  // namespace

DWORD CZRTBluetoothProtocolDevice::GetStatusCount() const {
    const LONG count = Ask<LONG>(m_pData, &IZRTBluetoothData::GetStatusCount, 0);
    // A negative count is clamped to 0.
    return count > 0 ? static_cast<DWORD>(count) : 0;
}

LONG CZRTBluetoothProtocolDevice::GetPhysicalChannelCount() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetPhysicalChannelCount, 0);
}

float CZRTBluetoothProtocolDevice::GetChannelRate(LONG channel) const {
    return AskChannel<float>(m_pData, &IZRTBluetoothData::GetChannelRate, channel, 0.0f);
}

float CZRTBluetoothProtocolDevice::GetBaseRate() const { return Ask<float>(m_pData, &IZRTBluetoothData::GetBaseRate, 0.0f); }

// Like the device name, the text lives in a member and stays valid until the next call; it is
// kNoSerial on failure.
const char* CZRTBluetoothProtocolDevice::GetSerialString() {
    BSTR serial = nullptr;
    if (m_pData && SUCCEEDED(m_pData->GetSerialString(&serial)))
        m_strSerialNumber = Utf8FromBstr(serial);
    else
        m_strSerialNumber = kNoSerial;
    SysFreeString(serial);
    return m_strSerialNumber.c_str();
}

LONG CZRTBluetoothProtocolDevice::GetBatteryLevel() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetBatteryLevel, 0);
}

LONG CZRTBluetoothProtocolDevice::GetSensorState(LONG channel) const {
    // A failed query answers −1, not 0, so a failure can be told apart from a state of 0; sensor
    // type, model type and timeout period use −1 in the same way.
    return AskChannel<LONG>(m_pData, &IZRTBluetoothData::GetSensorState, channel, -1);
}

LONG CZRTBluetoothProtocolDevice::GetSerialNumber() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetSerialNumber, 0);
}

LONG CZRTBluetoothProtocolDevice::GetSensorType(LONG channel) const {
    return AskChannel<LONG>(m_pData, &IZRTBluetoothData::GetSensorType, channel, -1);
}

LONG CZRTBluetoothProtocolDevice::GetSensorBitmap() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetSensorBitmap, 0);
}

LONG CZRTBluetoothProtocolDevice::GetProtocolType() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetProtocolType, 0);
}

LONG CZRTBluetoothProtocolDevice::GetModelType() const { return Ask<LONG>(m_pData, &IZRTBluetoothData::GetModelType, -1); }

LONG CZRTBluetoothProtocolDevice::GetFirmwareRevision() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetFirmwareRevision, 0);
}

LONG CZRTBluetoothProtocolDevice::GetHardwareRevision() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetHardwareRevision, 0);
}

LONG CZRTBluetoothProtocolDevice::GetTimeoutPeriod() const {
    return Ask<LONG>(m_pData, &IZRTBluetoothData::GetTimeoutPeriod, -1);
}

// ---- What the driver delivers ---------------------------------------------------------

void CZRTBluetoothProtocolDevice::OnStatusComplete() {
    m_bDetected = true;
    CZRTProtocol3::OnStatusComplete();
}

void CZRTBluetoothProtocolDevice::OnSamples(LONG kind, const float* values, LONG index, LONG count) {
    m_bDetected = true;
    CZRTProtocol3::OnSamples(kind, values, index, count);
}

void CZRTBluetoothProtocolDevice::OnPacketsMissing(LONG count) {
    // Only positive counts reach the protocol's sink. That sink, m_pSink, is not m_pFrameSink,
    // which the driver delivers to.
    if (m_pSink != nullptr && count > 0)
        m_pSink->OnPacketsMissing(count);
}

void CZRTBluetoothProtocolDevice::OnPacketError(CZRTPacket3* decoder) {
    if (m_pSink != nullptr)
        m_pSink->OnPacketError(decoder);
}
