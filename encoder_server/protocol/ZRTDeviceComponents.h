// The two outside components through which the server reaches encoders that are
// not a byte stream: the HID control for the Solvaris Pelvorn encoder on USB HID
// ("HID:n") and the Bluetooth driver for encoders on an RFCOMM link ("HCIBT:...").
// Both are found by class identifier through the COM runtime (registered with
// tovregsvr under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32). Ours are
// libZRTHidControl.so (hidapi, hidraw backend) and libZRTBluetoothDriver.so (BlueZ
// RFCOMM); the tests register stand-ins that serve recorded frames.
//
// Contract, common to both components:
//  - Every call answers an HRESULT and never blocks for long: reads take what has
//    arrived, an open or connect without a device fails at once.
//  - Out values are written only on success.
//  - Objects are created and used on one thread; they keep no locks.
#pragma once

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <cstdint>

// ---- HID control ------------------------------------------------------------------

// {5B2E9A10-3C47-4D8E-A1F2-6D0C8B4E7A21}
inline constexpr CLSID CLSID_ZRTHidControl = {
    0x5B2E9A10, 0x3C47, 0x4D8E, {0xA1, 0xF2, 0x6D, 0x0C, 0x8B, 0x4E, 0x7A, 0x21}};
// {5B2E9A11-3C47-4D8E-A1F2-6D0C8B4E7A21}
inline constexpr IID IID_IZRTHidControl = {
    0x5B2E9A11, 0x3C47, 0x4D8E, {0xA1, 0xF2, 0x6D, 0x0C, 0x8B, 0x4E, 0x7A, 0x21}};

// One Pelvorn encoder on USB HID. Its frames arrive as a byte stream: a header byte
// with bit 7 set, then two bytes per input channel with bit 7 clear.
class IZRTHidControl : public IUnknown {
public:
    // Opens the index-th encoder found (0 first); fails when there is none.
    virtual HRESULT Open(LONG index) = 0;
    virtual HRESULT Close() = 0;
    // Channels the frames carry.
    virtual HRESULT GetInputChannelCount(LONG* count) = 0;
    virtual HRESULT GetDataSource(LONG* source) = 0;
    virtual HRESULT GetSerialString(BSTR* serial) = 0;
    virtual HRESULT GetSensorBitmap(LONG* bitmap) = 0;
    // Physical channels of the encoder, each with its calibration and sensor.
    virtual HRESULT GetChannelCount(LONG* count) = 0;
    virtual HRESULT GetChannelOffset(LONG channel, double* offset) = 0;
    virtual HRESULT GetChannelGain(LONG channel, float* gain) = 0;
    virtual HRESULT GetSensorType(LONG channel, LONG* type) = 0;
    // The physical channel an input channel's values belong to; -1: not delivered.
    virtual HRESULT GetChannelMap(LONG input, LONG* channel) = 0;
    virtual HRESULT GetBatteryVoltage(double* volts) = 0;
    virtual HRESULT GetModelType(LONG* model) = 0;
    virtual HRESULT GetFirmwareRevision(LONG* revision) = 0;
    virtual HRESULT GetHardwareRevision(LONG* revision) = 0;
    // Copies at most `count` received bytes into `buffer`; *read may be 0.
    virtual HRESULT Read(std::uint8_t* buffer, LONG count, LONG* read) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
};

// ---- Bluetooth driver ---------------------------------------------------------------

// {7E4A1C30-9B52-4F6D-8E13-2A5D7C9B0F42}
inline constexpr CLSID CLSID_ZRTBluetoothDriver = {
    0x7E4A1C30, 0x9B52, 0x4F6D, {0x8E, 0x13, 0x2A, 0x5D, 0x7C, 0x9B, 0x0F, 0x42}};
// {7E4A1C31-9B52-4F6D-8E13-2A5D7C9B0F42}
inline constexpr IID IID_IZRTBluetoothDriver = {
    0x7E4A1C31, 0x9B52, 0x4F6D, {0x8E, 0x13, 0x2A, 0x5D, 0x7C, 0x9B, 0x0F, 0x42}};
// {7E4A1C32-9B52-4F6D-8E13-2A5D7C9B0F42}
inline constexpr IID IID_IZRTBluetoothDevice = {
    0x7E4A1C32, 0x9B52, 0x4F6D, {0x8E, 0x13, 0x2A, 0x5D, 0x7C, 0x9B, 0x0F, 0x42}};
// {7E4A1C33-9B52-4F6D-8E13-2A5D7C9B0F42}
inline constexpr IID IID_IZRTBluetoothData = {
    0x7E4A1C33, 0x9B52, 0x4F6D, {0x8E, 0x13, 0x2A, 0x5D, 0x7C, 0x9B, 0x0F, 0x42}};
// {7E4A1C34-9B52-4F6D-8E13-2A5D7C9B0F42}
inline constexpr IID IID_IZRTFrameSink = {
    0x7E4A1C34, 0x9B52, 0x4F6D, {0x8E, 0x13, 0x2A, 0x5D, 0x7C, 0x9B, 0x0F, 0x42}};

// Where the driver delivers what it decoded; the server hands it one. Kinds as the
// packet callbacks have them (ZRTPacket3.h).
class IZRTFrameSink : public IUnknown {
public:
    virtual HRESULT OnSamples(LONG kind, const float* values, LONG index, LONG count) = 0;
    virtual HRESULT OnStatusComplete() = 0;
    virtual HRESULT OnPacketsMissing(LONG count) = 0;
    virtual HRESULT OnPacketError() = 0;
};

// The driver's main object.
class IZRTBluetoothDriver : public IUnknown {
public:
    virtual HRESULT IsConnected(LONG* connected) = 0;
    // Null stops the deliveries; the driver holds a reference until then.
    virtual HRESULT SetSink(IZRTFrameSink* sink) = 0;
};

// Connection control: a connection name is "HCIBT:AUTO" (the first encoder that
// answers) or "HCIBT:" and a device address (01:23:45:67:89:AB).
class IZRTBluetoothDevice : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Connect(BSTR name) = 0;
    virtual HRESULT Disconnect() = 0;
    // Takes what arrived, delivers the decoded frames to the sink, and answers the
    // number of bytes taken.
    virtual HRESULT Poll(LONG* bytes) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetDeviceName(BSTR* name) = 0;
};

// What the encoder reported of itself (the Solvaris Flex status values).
class IZRTBluetoothData : public IUnknown {
public:
    virtual HRESULT GetStatusCount(LONG* count) = 0;
    virtual HRESULT GetPhysicalChannelCount(LONG* count) = 0;
    virtual HRESULT GetChannelRate(LONG channel, float* rate) = 0;
    virtual HRESULT GetBaseRate(float* rate) = 0;
    virtual HRESULT GetSerialString(BSTR* serial) = 0;
    virtual HRESULT GetBatteryLevel(LONG* level) = 0;
    virtual HRESULT GetSensorState(LONG channel, LONG* state) = 0;
    virtual HRESULT GetSerialNumber(LONG* number) = 0;
    virtual HRESULT GetSensorType(LONG channel, LONG* type) = 0;
    virtual HRESULT GetSensorBitmap(LONG* bitmap) = 0;
    virtual HRESULT GetProtocolType(LONG* type) = 0;
    virtual HRESULT GetModelType(LONG* model) = 0;
    virtual HRESULT GetFirmwareRevision(LONG* revision) = 0;
    virtual HRESULT GetHardwareRevision(LONG* revision) = 0;
    // Milliseconds without a status after which the encoder counts as timed out.
    virtual HRESULT GetTimeoutPeriod(LONG* milliseconds) = 0;
};

// Creates a component on the calling thread, by default in-process, as a handler
// or as a local server, and asks it for `riid`. The thread's COM initialisation is
// taken and given back around the creation, so any thread may ask.
HRESULT ZRTCreateComponent(const CLSID& clsid, const IID& riid, void** ppv,
                           DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
