// What the device tests share: a device that notes every reading it hands to the
// session model, probe-button targets that count their steps, and a session-model
// test on a manual clock with a fake server.
#pragma once

#include "anatomy/TestKeys.h"
#include "app/device/OstrandDevice.h"
#include "app/device/tests/FakeLiveServer.h"
#include "app/session/tests/SessionModelFixture.h"
#include "platform/base/Clock.h"

#include <memory>
#include <string>
#include <vector>

namespace devicetest {

struct Handed {
    int value, time, code;
    bool operator==(const Handed&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Handed& h) {
    return out << "{" << h.value << ", " << h.time << ", " << h.code << "}";
}

class RecordingDevice : public COstrandDevice {
public:
    using COstrandDevice::COstrandDevice;
    std::vector<Handed> handed;

protected:
    void AddReading(const TraceReading& reading) override {
        handed.push_back({reading.value, reading.time, reading.code});
        COstrandDevice::AddReading(reading);
    }
};

class CountingTargets : public IProbeButtonTargets {
public:
    bool SpeedtestStep() override {
        ++speedtestSteps;
        return showsItems;
    }
    bool OnProbeButton() override {
        ++probeButtons;
        return true;
    }
    bool showsItems = true;
    int speedtestSteps = 0;
    int probeButtons = 0;
};

// A maker of the live object that hands out `server`.
inline ZRTLiveAdapter::CreateLiveObjectFn Serve(FakeLiveServer* server) {
    return [server](IZRTLive2** live) {
        server->AddRef();
        *live = server;
        return S_OK;
    };
}

class DeviceTest : public apptest::SessionModelTest {
protected:
    void SetUp() override {
        apptest::SessionModelTest::SetUp();
        m_server = new FakeLiveServer;
        Model().m_nTraceSoundOutDev = 0;   // the MIDI tests turn it on
    }
    void TearDown() override {
        m_device.reset();
        m_server->Release();
        apptest::SessionModelTest::TearDown();
    }
    RecordingDevice& Device() {
        if (!m_device)
            m_device = std::make_unique<RecordingDevice>(Model(), Serve(m_server));
        return *m_device;
    }
    // One timer tick, `ms` after the previous one.
    void Tick(int ms = 45) {
        m_clock.Advance(ms);
        Device().OnTimer();
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Tick();
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Handed& h : m_device->handed)
            codes.push_back(h.code);
        return codes;
    }

    ManualClock m_clock;
    ScopedClock m_scopedClock{m_clock};
    FakeLiveServer* m_server = nullptr;
    std::unique_ptr<RecordingDevice> m_device;
};

}  // namespace devicetest
