// A stand-in for the encoder server's live object: one encoder (or none) whose
// channels F and G produce samples at the nominal rate on the process clock, from
// scripts the test gives, and a log of the calls the client made.
#pragma once

#include "encoder_server/live/ZRTDispatch.h"
#include "platform/com/ComObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devicetest {

class FakeLiveServer final
    : public ComObject<FakeLiveServer, ComInterface<IZRTLive2Stubs<IZRTLiveStubs<IDispatchImpl<IZRTLive2, kIZRTLive2Table>>>,
                                                    IID_IDispatch, IID_IZRTLive, IID_IZRTLive2>> {
public:
    static constexpr LONG kEncoder = 7;
    static constexpr LONG kChannelF = 11;
    static constexpr LONG kChannelG = 12;

    // Made with one reference, which the test holds (Release it at the end).
    FakeLiveServer() = default;

    // The test's controls.
    int encoders = 1;
    float rate = 32.0f;
    std::string connection = "USB";
    std::string model = "ZR-USB";
    std::string serial = "SN-1";
    float batteryVolts = 3.9f;
    float batteryPercent = 80.0f;
    LONG state = 2;
    // The sample at index n (0, 1, ...) of channel F and of channel G.
    std::function<float(std::int64_t)> sampleF = [](std::int64_t) { return -4000.0f; };
    std::function<float(std::int64_t)> sampleG = [](std::int64_t) { return 0.0f; };
    bool stalled = false;   // no sample comes any more
    LONG inputs = 10;       // the encoder's physical inputs: F is 5, G is 6
    // Runs inside OpenConnections, on the thread that scans, before it answers.
    std::function<void()> duringScan;
    std::atomic<int> scans{0};
    // Held while the object lives: the lock of the server library that made it, so
    // that the library is not unloaded under it.
    std::shared_ptr<void> moduleLock;
    std::vector<LONG> readCounts;   // what each ReadChannelData of F handed back
    int starts = 0;
    int stops = 0;
    int closes = 0;

    // Samples produced so far but not read.
    LONG Waiting(LONG channel);

    HRESULT get_EncoderCount(LONG* count) override;
    HRESULT get_Version(LONG* version) override;
    HRESULT get_BatteryLevelPct(LONG encoder, FLOAT* percent) override;
    HRESULT get_BatteryLevelVolt(LONG encoder, FLOAT* volts) override;
    HRESULT get_ConnectionName(LONG encoder, BSTR* name) override;
    HRESULT get_EncoderModelName(LONG encoder, BSTR* name) override;
    HRESULT get_SerialNumber(LONG encoder, BSTR* text) override;
    HRESULT get_EncoderState(LONG encoder, LONG* encoderState) override;
    HRESULT put_ChannelActive(LONG channel, LONG active) override;
    HRESULT get_NominalSampleRate(LONG channel, FLOAT* sampleRate) override;
    HRESULT get_SamplesAvailable(LONG channel, LONG* count) override;
    HRESULT put_UnitType(LONG channel, LONG unit) override;
    HRESULT get_SensorID(LONG channel, LONG* sensor) override;
    HRESULT put_SensorType(LONG channel, LONG sensor) override;
    HRESULT OpenConnections(LONG command, LONG polling, LONG* scanned, LONG* detected) override;
    HRESULT CloseConnections() override;
    HRESULT GetFirstEncoderHND(LONG* handle) override;
    HRESULT AddChannel(LONG encoder, LONG input, LONG* channel) override;
    HRESULT ReadChannelData(LONG channel, FLOAT* buffer, LONG* maxSamples, LONG* result) override;
    HRESULT StartChannels() override;
    HRESULT StopChannels() override;

private:
    ~FakeLiveServer() override = default;
    // Produces the samples due by now.
    void Produce();

    bool m_running = false;
    std::int64_t m_startMs = 0;
    std::int64_t m_produced = 0;   // per channel, both run in step
    std::int64_t m_readF = 0;
    std::int64_t m_readG = 0;
};

}  // namespace devicetest
