// libZRTBluetoothDriver.so: the Bluetooth driver component (ZRTDeviceComponents.h)
// over a BlueZ RFCOMM socket. Registered with tovregsvr; the server creates it by
// class identifier for "HCIBT:" connections.
//
// The encoder serves its Solvaris Flex stream on RFCOMM channel 1. "HCIBT:AUTO"
// takes the first device that the local adapter's inquiry finds and that accepts
// the connection; "HCIBT:" with an address goes to that device. The stream is
// decoded here by the server's own Flex protocol, and the samples and status go
// to the sink the server handed over. Without an adapter (or without Bluetooth
// in the kernel) Connect fails at once.
#include "encoder_server/protocol/ZRTDeviceComponents.h"
#include "encoder_server/protocol/ZRTProtocol3.h"
#include "platform/com/ComObject.h"
#include "platform/com/Server.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

CComModule g_module;

constexpr std::uint8_t kRfcommChannel = 1;
constexpr int kInquiryLength = 4;         // x 1.28 seconds
constexpr int kMaxInquiryAnswers = 8;
constexpr int kConnectMilliseconds = 3000;
constexpr HRESULT kNoDevice = HRESULT_FROM_WIN32(55);   // ERROR_DEV_NOT_EXIST
constexpr HRESULT kNotConnected = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);

HRESULT FromErrno(int err) { return HRESULT_FROM_WIN32(Win32ErrorFromErrno(err)); }

// A non-blocking RFCOMM socket connected to `address` within the time-out; -1
// with errno set when it is not.
int ConnectRfcomm(const bdaddr_t& address) {
    const int fd = socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0)
        return -1;
    sockaddr_rc remote = {};
    remote.rc_family = AF_BLUETOOTH;
    remote.rc_bdaddr = address;
    remote.rc_channel = kRfcommChannel;
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0)
        return fd;
    if (errno == EINPROGRESS) {
        pollfd p = {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (poll(&p, 1, kConnectMilliseconds) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
            error == 0)
            return fd;
        errno = error != 0 ? error : ETIMEDOUT;
    }
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
}

class CBluetoothDriver final : public ComObject<CBluetoothDriver,
                                                ComInterface<IZRTBluetoothDriver, IID_IZRTBluetoothDriver>,
                                                ComInterface<IZRTBluetoothDevice, IID_IZRTBluetoothDevice>,
                                                ComInterface<IZRTBluetoothData, IID_IZRTBluetoothData>>,
                               public CZRTPacketCallbacks {
public:
    // ---- Main object
    HRESULT IsConnected(LONG* connected) override { return Put(connected, m_fd >= 0 ? 1 : 0); }
    HRESULT SetSink(IZRTFrameSink* sink) override {
        if (sink != nullptr)
            sink->AddRef();
        if (m_pSink != nullptr)
            m_pSink->Release();
        m_pSink = sink;
        return S_OK;
    }

    // ---- Device control
    HRESULT Initialize() override {
        m_protocol.Initialise();
        m_protocol.ResetCounters();
        m_protocol.SetSink(this);
        return S_OK;
    }
    HRESULT Connect(BSTR name) override {
        Disconnect();
        const std::string text = Utf8FromBstr(name);
        if (text.rfind("HCIBT:", 0) != 0)
            return E_INVALIDARG;
        const std::string target = text.substr(6);
        if (target == "AUTO")
            return ConnectFirst();
        bdaddr_t address;
        if (bachk(target.c_str()) < 0 || str2ba(target.c_str(), &address) < 0)
            return E_INVALIDARG;
        if (hci_get_route(nullptr) < 0)
            return kNoDevice;
        return ConnectTo(address);
    }
    HRESULT Disconnect() override {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        return S_OK;
    }
    HRESULT Poll(LONG* bytes) override {
        if (bytes == nullptr)
            return E_POINTER;
        if (m_fd < 0)
            return kNotConnected;
        LONG taken = 0;
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_protocol.Parse(buffer, static_cast<LONG>(n));
                taken += static_cast<LONG>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            Disconnect();   // the link is gone; IsConnected tells the server
            break;
        }
        *bytes = taken;
        return S_OK;
    }
    // The encoder streams from the moment it is connected.
    HRESULT Start() override { return m_fd >= 0 ? S_OK : kNotConnected; }
    HRESULT Stop() override { return m_fd >= 0 ? S_OK : kNotConnected; }
    HRESULT GetDeviceName(BSTR* name) override {
        if (name == nullptr)
            return E_POINTER;
        if (m_fd < 0)
            return kNotConnected;
        char text[18];
        ba2str(&m_address, text);
        *name = BstrFromUtf8(text);
        return S_OK;
    }

    // ---- Data
    HRESULT GetStatusCount(LONG* count) override { return Put(count, static_cast<LONG>(m_protocol.GetStatusCount())); }
    HRESULT GetPhysicalChannelCount(LONG* count) override { return Put(count, m_protocol.GetPhysicalChannelCount()); }
    HRESULT GetChannelRate(LONG channel, float* rate) override { return Put(rate, m_protocol.GetChannelRate(channel)); }
    HRESULT GetBaseRate(float* rate) override { return Put(rate, m_protocol.GetBaseRate()); }
    HRESULT GetSerialString(BSTR* serial) override {
        if (serial == nullptr)
            return E_POINTER;
        const char* text = m_protocol.GetSerialString();
        if (text == nullptr)
            return E_FAIL;   // no status block yet
        *serial = BstrFromUtf8(text);
        return S_OK;
    }
    HRESULT GetBatteryLevel(LONG* level) override { return Put(level, m_protocol.GetBatteryLevel()); }
    HRESULT GetSensorState(LONG channel, LONG* state) override { return Put(state, m_protocol.GetSensorState(channel)); }
    HRESULT GetSerialNumber(LONG* number) override { return Put(number, m_protocol.GetSerialNumber()); }
    HRESULT GetSensorType(LONG channel, LONG* type) override { return Put(type, m_protocol.GetSensorType(channel)); }
    HRESULT GetSensorBitmap(LONG* bitmap) override { return Put(bitmap, m_protocol.GetSensorBitmap()); }
    HRESULT GetProtocolType(LONG* type) override { return Put(type, m_protocol.GetProtocolType()); }
    HRESULT GetModelType(LONG* model) override { return Put(model, m_protocol.GetModelType()); }
    HRESULT GetFirmwareRevision(LONG* revision) override { return Put(revision, m_protocol.GetFirmwareRevision()); }
    HRESULT GetHardwareRevision(LONG* revision) override { return Put(revision, m_protocol.GetHardwareRevision()); }
    HRESULT GetTimeoutPeriod(LONG* /*milliseconds*/) override { return E_NOTIMPL; }   // the server's own applies

    // ---- What the Flex protocol decoded, on to the server's sink
    void OnStatusComplete() override {
        if (m_pSink != nullptr)
            m_pSink->OnStatusComplete();
    }
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override {
        if (m_pSink != nullptr)
            m_pSink->OnSamples(kind, values, index, count);
    }
    void OnPacketsMissing(LONG count) override {
        if (m_pSink != nullptr)
            m_pSink->OnPacketsMissing(count);
    }
    void OnReset() override {}
    void OnPacket(CZRTPacket3* /*decoder*/) override {}
    void OnPacketError(CZRTPacket3* /*decoder*/) override {
        if (m_pSink != nullptr)
            m_pSink->OnPacketError();
    }

private:
    ~CBluetoothDriver() override {
        Disconnect();
        if (m_pSink != nullptr)
            m_pSink->Release();
    }

    template <typename T>
    HRESULT Put(T* out, T value) const {
        if (out == nullptr)
            return E_POINTER;
        *out = value;
        return S_OK;
    }

    HRESULT ConnectTo(const bdaddr_t& address) {
        m_fd = ConnectRfcomm(address);
        if (m_fd < 0)
            return FromErrno(errno);
        m_address = address;
        return S_OK;
    }

    HRESULT ConnectFirst() {
        const int adapter = hci_get_route(nullptr);
        if (adapter < 0)
            return kNoDevice;
        inquiry_info* answers = nullptr;
        const int count = hci_inquiry(adapter, kInquiryLength, kMaxInquiryAnswers, nullptr, &answers, IREQ_CACHE_FLUSH);
        std::unique_ptr<inquiry_info, void (*)(void*)> owned(answers, &bt_free);
        for (int i = 0; i < count; ++i) {
            if (SUCCEEDED(ConnectTo(answers[i].bdaddr)))
                return S_OK;
        }
        return kNoDevice;
    }

    CComModuleLock m_lock{g_module};
    IZRTFrameSink* m_pSink = nullptr;
    CZRTProtocol3SolvarisFlex m_protocol;
    int m_fd = -1;
    bdaddr_t m_address = {};
};

const ComClassEntry kClasses[] = {{&CLSID_ZRTBluetoothDriver, &CBluetoothDriver::Create}};

// The server's decoders it uses keep tables (model and protocol names) until the
// process ends, and a failed call leaves its error object in the caller's thread,
// so once any of its code has run the driver stays loaded until then.
void KeepLoaded() {
    static const bool pinned = PinModule(&kClasses);
    (void)pinned;
}

}  // namespace

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv) {
    KeepLoaded();
    return GetClassObject(g_module, kClasses, rclsid, riid, ppv);
}

STDAPI DllRegisterServer() {
    KeepLoaded();
    return RegisterInprocClass(CLSID_ZRTBluetoothDriver, "ZRTBluetoothDriver", &g_module);
}

STDAPI DllUnregisterServer() {
    KeepLoaded();
    return UnregisterInprocClass(CLSID_ZRTBluetoothDriver, "ZRTBluetoothDriver", &g_module);
}
