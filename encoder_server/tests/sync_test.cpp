// Synchronisation of several encoders: two encoders on simulated ZR-USB modules,
// the master's switch output wired to the switch inputs of both (the test copies
// the master module's output into the status byte of every packet it feeds). The
// worker is stopped and the test steps the live object by hand on a manual clock.
#include "encoder_server/transport/ZRTD2xx.h"
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/tests/LiveFixture.h"
#include "encoder_server/tests/ZRUSBSimulator.h"
#include "platform/base/Clock.h"
#include "platform/com/ConnectionPoint.h"
#include "testing/EventWaits.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The status byte's switch input (bit 3) reads active when clear.
constexpr std::uint8_t kInputActive = 0x00;
constexpr std::uint8_t kInputIdle = 0x08;
// A little more than 10 ms of a Solvaris stream (2048 frames a second).
constexpr int kPacketsPerStep = 21;

class ServerSync : public livetest::ServerLive {
protected:
    void SetUp() override {
        ServerLive::SetUp();
        StopWorker();
        for (int i = 0; i < 2; ++i) {
            CZRUSBSimulator::Module module;
            module.serialNumber = "ZR00000" + std::to_string(i + 1);
            m_d2xx.AddDevice(module);
            zrtsim::StreamSettings settings;
            settings.protocol = zrtsim::kSolvarisPro;
            settings.serialText = "SIM0000" + std::to_string(i + 1);
            m_streams.emplace_back(settings);
            m_encoders[i] = AdoptUSB(i);
            ASSERT_EQ(m_encoders[i], i);
            m_channels[i] = Channel(i, 0);
        }
        ASSERT_EQ(m_object->GetMasterEncoderHND(), 0);
        ASSERT_EQ(m_live->put_NotificationMask(ZRTAPI_ON_SYNC_STATE_CHANGE | ZRTAPI_ON_TICKSAHEAD_UPDATE), S_OK);
        ASSERT_EQ(AtlAdvise(m_live, &m_sink, DIID__IZRTLiveEvents, &m_cookie), S_OK);
    }

    // Opens "USB:n" with the Solvaris Pro protocol forced, feeds it until its
    // status is complete and adopts it.
    LONG AdoptUSB(int device) {
        auto encoder = std::make_unique<CZRTEncoder>();
        encoder->m_liForcedProtocol = zrtsim::kSolvarisPro;
        if (!encoder->Open(("USB:" + std::to_string(device)).c_str()))
            return -2;
        LONG inputs = 0;
        for (int i = 0; i < 300 && (encoder->GetState() != 2 || !encoder->GetInfo().GetPhysicalChannelCount(inputs));
             ++i) {
            FeedPackets(device, kPacketsPerStep, kInputIdle);
            encoder->Process();
            m_clock.Advance(10);
        }
        if (encoder->GetState() != 2)
            return -2;
        return m_object->AddEncoder(std::move(encoder));
    }

    void FeedPackets(int device, int count, std::uint8_t status) {
        zrtsim::Bytes bytes;
        for (int i = 0; i < count; ++i) {
            zrtsim::Packet packet = m_streams[static_cast<std::size_t>(device)].Next();
            packet.bytes[0] = status;   // the receiver status is outside the checksum
            bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
        }
        m_d2xx.Feed(device, bytes);
    }

    // One worker step of 10 ms: every encoder in `wired` gets packets whose switch
    // input follows the master module's output, `silent` ones get nothing.
    void Step(std::initializer_list<int> wired = {0, 1}, std::initializer_list<int> silent = {}) {
        const std::uint8_t master = m_d2xx.SwitchOn(0) ? kInputActive : kInputIdle;
        for (int device = 0; device < 2; ++device) {
            if (std::find(silent.begin(), silent.end(), device) != silent.end())
                continue;
            const bool isWired = std::find(wired.begin(), wired.end(), device) != wired.end();
            FeedPackets(device, kPacketsPerStep, isWired ? master : kInputIdle);
        }
        m_object->OnRun();
        m_clock.Advance(10);
    }
    // Steps until the synchronisation state leaves 1 (in progress); answers it.
    LONG StepWhileInProgress(std::initializer_list<int> wired = {0, 1}, std::initializer_list<int> silent = {},
                             int steps = 300) {
        for (int i = 0; i < steps && m_object->GetSyncState() == ZRTAPI_SST_IN_PROGRESS; ++i) {
            Step(wired, silent);
            for (LONG channel : m_channels)
                EXPECT_EQ(Available(channel), 0) << "a sample before both encoders were triggered";
        }
        return m_object->GetSyncState();
    }
    CZRTEncoder& Encoder(int i) { return *m_object->GetEncoders().at(static_cast<std::size_t>(i)); }
    // The events fired so far, "dispid: arguments".
    std::vector<std::string> Events() {
        EXPECT_TRUE(tovtest::PassPostedEvents());
        return m_sink.calls;
    }
    std::vector<std::string> SyncStates() {
        std::vector<std::string> states;
        for (const std::string& call : Events())
            if (call.rfind("9: ", 0) == 0)
                states.push_back(call.substr(3, call.find(' ', 3) - 3));
        return states;
    }
    void TearDown() override {
        AtlUnadvise(m_live, DIID__IZRTLiveEvents, m_cookie);
        ServerLive::TearDown();
    }

    ManualClock m_clock;
    ScopedClock m_scopedClock{m_clock};
    CZRUSBSimulator m_d2xx;
    ScopedD2xx m_scopedD2xx{m_d2xx};
    std::vector<zrtsim::CStream> m_streams;
    LONG m_encoders[2] = {-1, -1};
    LONG m_channels[2] = {-1, -1};
    livetest::EventSink m_sink;
    DWORD m_cookie = 0;
};

TEST_F(ServerSync, WaitingForTheTriggerHoldsBackEverySampleUntilBothEncodersReceivedTheMastersPulse) {
    ASSERT_EQ(m_live->put_SyncWaitTrigger(1), S_OK);
    ASSERT_EQ(m_live->put_SyncSendTrigger(1), S_OK);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    Step();
    EXPECT_TRUE(m_d2xx.SwitchOn(0)) << "the master sends its trigger pulse on the first step";
    EXPECT_FALSE(m_d2xx.SwitchOn(1));

    // Only the master sees its pulse: the other keeps everything back.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(StepWhileInProgress({0}, {}, 1), ZRTAPI_SST_IN_PROGRESS);
    EXPECT_TRUE(Encoder(0).IsTriggerReceived());
    EXPECT_FALSE(Encoder(1).IsTriggerReceived());
    EXPECT_EQ(Encoder(0).GetSyncPulseState(), 0) << "the pulse ran its sequence";

    // A pulse that reaches both.
    m_d2xx.ClearWritten(0);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    EXPECT_EQ(StepWhileInProgress(), ZRTAPI_SST_SUCCEEDED);
    EXPECT_EQ(m_d2xx.Written(0), (std::vector<std::uint8_t>{29, 30})) << "one pulse: on, then off";
    Step();   // the samples flow from the next step
    for (LONG channel : m_channels)
        EXPECT_GT(Available(channel), 0);
    EXPECT_EQ(SyncStates(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ServerSync, ATimeoutOrAnEncoderGoingOfflineFailsTheWaitAndStopsTheChannels) {
    const struct {
        const char* what;
        LONG timeout;
        std::initializer_list<int> silent;
        LONG failure;
    } cases[] = {
        {"timeout", 200, {}, ZRTAPI_SST_FAILED_TIMEOUT},
        {"offline", 0, {1}, ZRTAPI_SST_FAILED_OFFLINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sink.calls.clear();
        ASSERT_EQ(m_live->put_SyncWaitTrigger(1), S_OK);
        ASSERT_EQ(m_live->put_SyncTimeout(c.timeout), S_OK);
        ASSERT_EQ(m_live->StartChannels(), S_OK);
        const std::int64_t start = m_clock.MonotonicNs() / 1000000;
        // Nobody sends a pulse: the wait can only fail.
        EXPECT_EQ(StepWhileInProgress({}, c.silent), ZRTAPI_SST_NOT_STARTED);
        if (c.timeout > 0) {
            EXPECT_NEAR(static_cast<double>(m_clock.MonotonicNs() / 1000000 - start), c.timeout, 20);
        }
        EXPECT_EQ(SyncStates(), (std::vector<std::string>{"1", std::to_string(c.failure), "0"}));
        // Stopped: the encoders wait for nothing and another step changes nothing.
        EXPECT_FALSE(Encoder(0).m_bWaitTrigger);
        EXPECT_FALSE(Encoder(1).m_bWaitTrigger);
        Step();
        EXPECT_EQ(m_object->GetSyncState(), ZRTAPI_SST_NOT_STARTED);
    }
}

TEST_F(ServerSync, ADataGapDuringTheWaitRestartsTheChannels) {
    ASSERT_EQ(m_live->put_SyncWaitTrigger(1), S_OK);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    // Past the first frames after the start, which re-time the stream.
    for (int i = 0; i < 20; ++i)
        Step({});
    EXPECT_EQ(SyncStates(), (std::vector<std::string>{"1"}));
    m_streams[1].Next();   // a packet that never arrives
    Step({});   // the gap fails the wait, and the same step starts the channels again
    EXPECT_EQ(m_object->GetSyncState(), ZRTAPI_SST_IN_PROGRESS);
    EXPECT_EQ(SyncStates(), (std::vector<std::string>{"1", "-4", "1"}));
    EXPECT_TRUE(Encoder(1).m_bWaitTrigger) << "the restarted encoder waits again";
}

TEST_F(ServerSync, ThePeriodicPulseMeasuresTheTicksEachEncoderRunsAheadOfTheMaster) {
    ASSERT_EQ(m_live->put_SyncSendPeriodic(1), S_OK);
    ASSERT_EQ(m_live->put_SyncSendPeriodicInterval(200), S_OK);
    ASSERT_EQ(m_live->put_SyncProcessPeriodic(1), S_OK);
    ASSERT_EQ(m_live->StartChannels(), S_OK);
    // Past the first frames after the start, which re-time the stream (no wait for
    // a trigger: the synchronisation succeeds at once).
    for (int i = 0; i < 20; ++i)
        Step();
    FeedPackets(1, 7, kInputIdle);   // the second encoder runs ahead
    Step();
    const auto expected = static_cast<LONG>(Encoder(1).GetSampleCount()) - static_cast<LONG>(Encoder(0).GetSampleCount());
    ASSERT_GT(expected, 0);
    for (int i = 0; i < 60 && Events().size() < 4; ++i)
        Step();
    EXPECT_EQ(Events(), (std::vector<std::string>{"9: 1 0", "9: 2 0", "12: 0", "12: 1"}));

    CComPtr<IDispatch> live;
    ASSERT_EQ(m_live->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&live.p)), S_OK);
    const std::pair<LONG, float> results[] = {{0, 0.0f}, {1, static_cast<float>(expected)}};
    for (const auto& [handle, ticks] : results) {
        CComPtr<IZRTEncoder> encoder;
        ASSERT_EQ(m_live->get_Encoder(handle, &encoder), S_OK);
        float value = -1;
        EXPECT_EQ(encoder->get_TicksAhead(&value), S_OK);
        EXPECT_EQ(value, ticks) << handle;
    }
}

}  // namespace
