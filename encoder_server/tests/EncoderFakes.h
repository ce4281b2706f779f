// Stand-ins the encoder tests share: a live object that records what it is told,
// a protocol whose status and samples the test drives, and a device that is its
// own protocol (as session files, HID and Bluetooth devices are), made through
// the encoder's device factory.
#pragma once

#include "encoder_server/ZRTEncoder.h"
#include "platform/base/Clock.h"

#include <array>
#include <string>
#include <vector>

// Keeps, in arrival order, only the callbacks that tests check: event switches, encoder state
// changes, data errors, time-outs, gaps and output failures; the rest are dropped.
struct RecordingLive : CZRTLiveIntimate {
    struct Call {
        std::string what;
        LONG a;
        LONG b;
        // The defaulted equality lets a test compare the whole `calls` vector with an expected
        // list in one step.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    void Add(const char* what, LONG a, LONG b) { calls.push_back({what, a, b}); }
    void OnChannelData(LONG, LONG) override {}
    void OnEventSwitch(LONG h, LONG t) override { Add("EventSwitch", h, t); }
    void OnSensorStateChange(LONG, LONG) override {}
    void OnEncoderStateChange(LONG h, LONG s) override { Add("EncoderStateChange", h, s); }
    void OnDataOverflow(LONG, LONG) override {}
    void OnDataError(LONG h, LONG r) override { Add("DataError", h, r); }
    void OnDataTimeOut(LONG h, LONG r) override { Add("DataTimeOut", h, r); }
    void OnImpCheckResults(LONG, LONG) override {}
    void OnSyncStateChange(LONG, LONG) override {}
    void OnEventSwitchOff(LONG h, LONG t) override { Add("EventSwitchOff", h, t); }
    // Unlike the other entries, a gap stores its start and size and drops the first argument, so
    // an expected gap is written as {"DataGap", start, size}.
    void OnDataGap(LONG, LONG start, LONG size) override { Add("DataGap", start, size); }
    void OnTicksAheadUpdate(LONG, LONG) override {}
    void OnEventOutputFailure(LONG h, LONG s) override { Add("EventOutputFailure", h, s); }
};

// Four inputs (unless told otherwise) at 8 samples a second, model 3 ("Ostrand+"),
// detected at once.
class FakeProtocol : public CZRTProtocol3 {
public:
    FakeProtocol() : CZRTProtocol3("FakeProtocol") {}
    // Copies the public knobs below into the protocol, so a test must set them before Initialise
    // runs for them to take effect.
    void Initialise() override {
        m_liProtocolType = type;
        m_liModelType = model;
        m_liPhysicalChannelCount = inputs;
        m_fBaseRate = baseRate;
        SetRates(8.0f, 8.0f);
        m_dwBytesPerSecond = bytesPerSecond;
        ResetState();
        m_liBattery = battery;
        // Sets the low four sensor bits whatever `inputs` says.
        m_libmSensors = 0xF;
        m_liSerialNumber = serialNumber;
    }
    // Detection, elapsed time and clock bytes come straight from the fixed answer and the knobs;
    // the seven clock bytes stay zero until a test fills them.
    bool IsDetected() const override { return true; }
    double GetElapsed() const override { return elapsed; }
    const std::uint8_t* GetRTCDateTime() const override { return clock.data(); }
    double GetClockAge() const override { return 0.0; }
    // A status block arrives.
    void Status() {
        // The count goes up before the sink hears of the block, and with no sink attached the
        // block is only counted.
        ++m_dwStatusCount;
        if (m_pSink != nullptr)
            m_pSink->OnStatusComplete();
    }
    // One sample of kind 2 (inputs 0 and 1) arrives.
    void Samples(float a, float b) {
        // With no sink attached the two values are dropped.
        const float values[2] = {a, b};
        if (m_pSink != nullptr)
            m_pSink->OnSamples(2, values, 0, 2);
    }

    LONG type = ZRTAPI_PROT_KESTRANE;
    LONG model = 3;
    LONG battery = 2275;
    std::array<std::uint8_t, 7> clock{};
    DWORD bytesPerSecond = 800;
    double elapsed = 0;
    float baseRate = 8.0f;   // the encoder's tick rate
    LONG serialNumber = 42;

    LONG inputs = 4;
};

// A device that is also its own playback: reads succeed with zero bytes, byte reads fail, writes
// and configuration succeed, and each start and stop is counted so tests can check how often the
// encoder drove it.
class FakeOwnProtocolDevice : public CCommDev, public CZRTSessionPlayback {
public:
    explicit FakeOwnProtocolDevice(LONG classType) : CCommDev("FakeOwnProtocolDevice", classType) {}
    bool Open(const char* name) override { return CCommDev::Open(name); }
    bool IsConnected() const override { return connected; }
    LONG InitializeComponent() override { return initializeResult; }
    bool Read(void*, DWORD* count) override {
        *count = 0;
        return true;
    }
    bool ReadByte(std::uint8_t*) override { return false; }
    bool Write(const void*, DWORD) override { return true; }
    bool WriteByte(std::uint8_t) override { return true; }
    bool Purge() override { return true; }
    bool StartDevice() override {
        ++starts;
        return true;
    }
    bool StopDevice() override {
        ++stops;
        return true;
    }
    bool Configure() override { return true; }
    bool BytesAvailable(DWORD* count) override {
        *count = 0;
        return true;
    }
    // Playback starts at position 7 against a fixed end of 100 and plays once; SetPlaybackPosition
    // only stores the number.
    LONG GetPlaybackPosition() const override { return position; }
    void SetPlaybackPosition(LONG p) override { position = p; }
    LONG GetEndPosition() const override { return 100; }
    LONG GetPlaybackMode() const override { return ZRTAPI_PBM_ONCE; }
    // It answers as the kind it stands in for.
    bool ReportsRecordedStatus() const override { return Is(ZRT_DEVICE_SESSION_FILE); }
    bool EndsWithRecording() const override { return Is(ZRT_DEVICE_SESSION_FILE); }
    bool StartsWithEncoder() const override { return true; }
    bool StopsWithEncoder() const override { return !Is(ZRT_DEVICE_HID); }
    bool SilentUntilChannelsStart() const override { return Is(ZRT_DEVICE_HID); }
    bool DeliversOnlyWhenPolled() const override { return Is(ZRT_DEVICE_BLUETOOTH); }
    bool ReportsLinkState() const override { return Is(ZRT_DEVICE_BLUETOOTH); }
    bool NoStatusUntilChannelsStart() const override { return Is(ZRT_DEVICE_BLUETOOTH); }

    FakeProtocol protocol;
    bool connected = true;
    LONG initializeResult = 0;
    int starts = 0;
    int stops = 0;
    LONG position = 7;

private:
    bool Is(LONG classType) const { return GetClassType() == classType; }
};

// Registers a factory that makes FakeOwnProtocolDevice for session files, HID
// and Bluetooth, and remembers the last one made; removes it again at the end.
class ScopedFakeDevices {
public:
    ScopedFakeDevices() {
        // The factory captures `this` and copies the knobs into each device as it is made, so knob
        // changes reach only devices made afterwards, and this object must outlive every call to
        // the factory.
        m_previous = SetZRTCombinedDeviceFactory([this](LONG classIndex) {
            auto device = std::make_unique<FakeOwnProtocolDevice>(classIndex);
            device->protocol.model = model;
            device->protocol.bytesPerSecond = bytesPerSecond;
            device->protocol.baseRate = baseRate;
            device->protocol.serialNumber = serialNumber;

            device->protocol.type = type;
            device->protocol.inputs = inputs;
            device->initializeResult = initializeResult;
            // `last` is not owned here and stays valid only as long as the returned device lives.
            last = device.get();
            ZRTCombinedDevice made;
            // The protocol and playback pointers point into the device object, which moving the
            // unique_ptr into `made` does not relocate.
            made.protocol = &device->protocol;
            made.playback = device.get();
            made.device = std::move(device);
            return made;
        });
    }
    // Puts back whatever factory was registered before this one.
    ~ScopedFakeDevices() { SetZRTCombinedDeviceFactory(std::move(m_previous)); }
    ScopedFakeDevices(const ScopedFakeDevices&) = delete;
    ScopedFakeDevices& operator=(const ScopedFakeDevices&) = delete;

    FakeOwnProtocolDevice* last = nullptr;
    LONG model = 3;
    DWORD bytesPerSecond = 800;
    LONG initializeResult = 0;
    float baseRate = 8.0f;
    LONG serialNumber = 42;

    LONG type = ZRTAPI_PROT_KESTRANE;
    LONG inputs = 4;

private:
    ZRTCombinedDeviceFactory m_previous;
};

// Runs Process every 10 ms of the manual clock until `done` or `steps` ran out;
// answers the distinct states seen, in order.
template <class Done>
std::vector<LONG> RunProcess(CZRTEncoder& encoder, ManualClock& clock, int steps, Done done) {
    // The starting state is recorded before any step; only a change from the last recorded state
    // is added, so states A, A, B, A give {A, B, A}.
    std::vector<LONG> states{encoder.GetState()};
    for (int i = 0; i < steps && !done(); ++i) {
        encoder.Process();
        if (encoder.GetState() != states.back())
            states.push_back(encoder.GetState());
        // The clock advances after each Process, so the first call sees the starting time, and
        // `done` is checked before every step.
        clock.Advance(10);
    }
    return states;
}
