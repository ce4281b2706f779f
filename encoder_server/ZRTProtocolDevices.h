// The HID and Bluetooth encoder connections. Each is one object that is both the
// encoder's protocol and its transport: the encoder creates it for an "HID:n" or
// "HCIBT:..." name, calls InitializeComponent and Open, and then reads and parses
// through it like any other connection. The bytes themselves are the outside
// component's business (ZRTDeviceComponents.h).
//
// Contract:
//  - InitializeComponent creates the component by class identifier: the HID device
//    throws CZRTAPI_Exception 0x800400DC when it cannot, the Bluetooth device
//    answers the creation's failure code. Neither waits for anything.
//  - Open fails (false, the component's code kept for GetLastWin32Error) without
//    a component or without a device; it never waits for one.
//  - HID: a failed query of a channel's gain or offset fails OpenDevice, so that no
//    sample is ever scaled with a made-up calibration. A frame carries one value
//    per delivered channel, in input order, and is read only up to its own end,
//    whatever the channel map says. Purge gives up after half a second against
//    a component that never runs dry.
//  - Bluetooth: the driver decodes the Flex frames itself and delivers the samples
//    to the sink handed to SetSink; the status queries go to the driver.
//  - No locks: called only on the thread that owns the encoder.
#pragma once

#include "encoder_server/ZRTCommDev.h"
#include "encoder_server/ZRTDeviceComponents.h"
#include "encoder_server/ZRTProtocol3.h"
#include "platform/com/ComPtr.h"

#include <string>

class CZRTSolvarisPelvornProtocolDevice : public CZRTProtocol3, public CCommDev {
public:
    static constexpr DWORD kReadSize = 65536;       // what BytesAvailable always answers
    static constexpr DWORD kPurgePiece = 8192;
    static constexpr int kPurgeMilliseconds = 500;
    static constexpr LONG kPhysicalChannels = 4;
    static constexpr float kBaseRate = 2048.0f;

    CZRTSolvarisPelvornProtocolDevice();
    ~CZRTSolvarisPelvornProtocolDevice() override;

    std::string& Dump(std::string& text) const override;

    // Transport side.
    LONG InitializeComponent() override;
    bool Open(const char* name) override;
    bool Close() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* byte) override;
    bool WriteCounted(const void* buffer, DWORD* count) override;
    bool Write(const void* buffer, DWORD count) override;
    bool WriteByte(std::uint8_t byte) override;
    bool Purge() override;
    bool StartDevice() override;
    bool StopDevice() override;
    bool Configure() override { return true; }
    bool BytesAvailable(DWORD* count) override;
    // Started with the encoder, it delivers frames once its channels run; it is
    // left running when the encoder stops.
    bool StartsWithEncoder() const override { return true; }
    bool SilentUntilChannelsStart() const override { return true; }

    // Protocol side.
    void Initialise() override;
    bool OpenDevice(LONG index);
    const char* GetSerialString() override;
    LONG GetBatteryLevel() const override;
    LONG GetSensorState(LONG channel) const override;
    LONG GetSensorType(LONG channel) const override;
    LONG GetSensorBitmap() const override { return m_libmSensorBitmap; }
    LONG GetModelType() const override;
    LONG GetFirmwareRevision() const override;
    LONG GetHardwareRevision() const override;
    float GetChannelScale(LONG channel) const override;
    float GetChannelOffset(LONG channel) const override;
    void OnPacket(CZRTPacket3* decoder) override;
    // The component found the encoder: there is nothing further to detect.
    bool IsDetected() const override { return m_bOpened; }

    LONG GetInputChannelCount() const { return m_liInputChannels; }
    LONG GetDeliveredChannelCount() const { return m_liDeliveredChannels; }
    // The value of a frame word: the low seven bits of each byte, high part first,
    // as a 14-bit two's-complement number.
    static LONG Value14(const std::uint8_t* at);

protected:
    void DeliverFrame() override;

private:
    struct Channel {
        float offset = 0.0f;
        float gain = 1.0f;
        LONG sensorType = -1;
    };
    // Fails with the component's code; closes what OpenDevice opened.
    bool FailOpen(HRESULT hr);
    bool HasChannel(LONG channel) const { return channel >= 0 && channel < m_liChannels; }

    CComPtr<IZRTHidControl> m_pControl;
    LONG m_liInputChannels = 0;
    LONG m_liChannels = 0;   // the component's channels, at most kMaxChannels
    LONG m_liDataSource = 0;
    LONG m_libmSensorBitmap = 0;
    std::string m_strSerialText;
    Channel m_aChannels[kMaxChannels];
    LONG m_aliChannelMap[kMaxChannels];
    LONG m_liDeliveredChannels = 0;
};

class CZRTBluetoothProtocolDevice : public CZRTProtocol3SolvarisFlex, public CCommDev {
public:
    static constexpr const char* kNoDeviceName = "ERROR_GETTING_DEVICE_NAME";
    static constexpr const char* kNoSerial = "DAXXXXX";

    CZRTBluetoothProtocolDevice();
    ~CZRTBluetoothProtocolDevice() override;

    std::string& Dump(std::string& text) const override;

    // Transport side. Prepare polls the driver.
    LONG InitializeComponent() override;
    bool IsConnected() const override;
    const std::string& GetDeviceName() const override;
    bool Open(const char* name) override;
    bool Close() override;
    bool Prepare() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* /*byte*/) override { return true; }
    bool WriteCounted(const void* /*buffer*/, DWORD* /*count*/) override { return true; }
    bool Write(const void* /*buffer*/, DWORD /*count*/) override { return true; }
    bool WriteByte(std::uint8_t /*byte*/) override { return true; }
    bool Purge() override { return true; }
    bool StartDevice() override;
    bool StopDevice() override;
    bool Resume() override { return StartDevice(); }
    bool Configure() override { return true; }
    bool BytesAvailable(DWORD* count) override;
    bool StartsWithEncoder() const override { return true; }
    bool StopsWithEncoder() const override { return true; }
    bool DeliversOnlyWhenPolled() const override { return true; }
    bool ReportsLinkState() const override { return true; }
    LONG GetLinkTimeoutPeriod() const override { return GetTimeoutPeriod(); }
    bool NoStatusUntilChannelsStart() const override { return true; }

    // Protocol side: the driver decodes, the queries go to it. Parse ignores the
    // bytes and polls.
    LONG Parse(const std::uint8_t* bytes, LONG count) override;
    DWORD GetStatusCount() const override;
    LONG GetPhysicalChannelCount() const override;
    float GetChannelRate(LONG channel) const override;
    float GetBaseRate() const override;
    const char* GetSerialString() override;
    LONG GetBatteryLevel() const override;
    LONG GetSensorState(LONG channel) const override;
    LONG GetSerialNumber() const override;
    LONG GetSensorType(LONG channel) const override;
    LONG GetSensorBitmap() const override;
    LONG GetProtocolType() const override;
    LONG GetModelType() const override;
    LONG GetFirmwareRevision() const override;
    LONG GetHardwareRevision() const override;
    bool IsDetected() const override { return m_bDetected; }
    // The driver's time-out for the encoder in milliseconds; -1 when it has none.
    LONG GetTimeoutPeriod() const;

    // What the driver delivers, on its way to the sink.
    void OnStatusComplete() override;
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override;
    void OnPacketsMissing(LONG count) override;
    void OnPacketError(CZRTPacket3* decoder) override;

private:
    class CFrameSink;

    CComPtr<IZRTBluetoothDriver> m_pDriver;
    CComPtr<IZRTBluetoothDevice> m_pDevice;
    CComPtr<IZRTBluetoothData> m_pData;
    CFrameSink* m_pFrameSink = nullptr;   // one reference, given back in the destructor
    bool m_bComponentInitialised = false;
    bool m_bDetected = false;
    DWORD m_dwPolledBytes = 0;
    mutable std::string m_strDeviceName;
    std::string m_strSerialNumber;
};
