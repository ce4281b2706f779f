// The encoder object and its state machine: detection through the raw-file, ZR-USB
// and own-protocol transports, hand-over to the running state, data time-out and
// recovery, receive-buffer growth, channels, battery, gaps and the trigger.
#include "encoder_server/engine/ZRTEncoder.h"
#include "encoder_server/transport/ZRTD2xx.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/transport/ZRTFileDevice.h"
#include "encoder_server/core/ZRTWorkerThread5.h"
#include "encoder_server/tests/EncoderFakes.h"
#include "encoder_server/tests/ZRUSBSimulator.h"
#include "platform/base/OleDateTime.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/ZrtServe.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The ManualClock is declared before the ScopedClock that refers to it, so the clock is built
// first and outlives the scope; every test in this fixture runs on manual time. The recorded live
// calls show what the encoder reported.
class ServerEncoder : public tovtest::TovricTest {
protected:
    ManualClock m_clock;
    ScopedClock m_scoped{m_clock};
    RecordingLive m_live;
};

// ---- detection -----------------------------------------------------------------

TEST_F(ServerEncoder, ARawRecordingOfATessaronGoesThroughDetectionToRunningWithTheRecordedValues) {
    zrtsim::StreamSettings settings;
    settings.protocol = zrtsim::kTessaron;
    settings.battery = 2600;
    settings.serialNumber = 3021;
    // Gives input `channel` at sample `index` the value (index × 7 + channel × 100) mod 3000 −
    // 1500. For input 5, index 0 gives −1000 and index 1 gives −993.
    settings.sample = [](int channel, std::uint64_t index) {
        return static_cast<int>((index * 7 + static_cast<std::uint64_t>(channel) * 100) % 3000) - 1500;
    };
    const std::string path = AppFile("tessaron.RAW");
    // Writes 20 seconds of these samples to a raw file that the encoder opens as a device.
    ASSERT_TRUE(zrtsim::WriteRawRecording(settings, 20.0, path));

    CZRTEncoder encoder;
    // Without this, state changes and data events would not be recorded in m_live.
    encoder.SetLiveIntimate(&m_live);
    ASSERT_TRUE(encoder.Open(path.c_str()));
    // Process runs at most 1000 times and stops as soon as the state is 2. RunProcess returns the
    // distinct states it passed through in order.
    const auto states = RunProcess(encoder, m_clock, 1000, [&] { return encoder.GetState() == 2; });
    EXPECT_EQ(states, (std::vector<LONG>{1, 102, 2}));
    ASSERT_EQ(encoder.GetDetectRecords().size(), 1u);
    EXPECT_EQ(encoder.GetDetectRecords()[0].liCode, ZRTAPI_PROT_SOLVARIS_FLEX);   // the first of all seven
    EXPECT_EQ(encoder.GetProtocol()->GetProtocolType(), ZRTAPI_PROT_TESSARON);
    EXPECT_EQ(encoder.GetModelName(), "Ostrand+");
    // The serial number 3021 is shown zero-padded to five digits after the model's prefix.
    EXPECT_EQ(encoder.GetSerialNumber(), u"QX+03021");
    // The raw 2600 becomes (2600 − 1330) × 0.002 + 3.0 = 5.54 volts.
    EXPECT_DOUBLE_EQ(encoder.GetBatteryLevelVolt(), (2600 - 1330) * 0.002 + 3.0);
    // Both state changes are reported with index -1, once on entering detection (1) and once on
    // reaching running (2).
    EXPECT_EQ(m_live.calls, (std::vector<RecordingLive::Call>{{"EncoderStateChange", -1, 1},
                                                              {"EncoderStateChange", -1, 2}}));

    // Channel F (input 5) in raw counts: exactly the recording's values, in order.
    m_live.m_bChannelsStarted = true;
    // The channel's sample rate is tied to the live tick rate, so this rate must equal the
    // device's frame rate.
    m_live.m_liGlobalTickRate = 256;   // the Tessaron's frame rate
    CZRTChannel channel;
    // Input 5 is the sixth input, channel F.
    ASSERT_EQ(encoder.AddChannel(&channel, 5), S_OK);
    channel.m_bForced = true;
    channel.SetUnitType(ZRTAPI_UT_COUNT);
    std::vector<float> read;
    // Each poll runs Process ten times and then reads at most 64 samples, so the receive side must
    // keep up with the recording across all 30 polls.
    for (int poll = 0; poll < 30; ++poll) {   // a client reading every 100 ms
        RunProcess(encoder, m_clock, 10, [] { return false; });
        float part[64];
        LONG count = 64;
        // `count` goes in as the capacity of `part` and comes back as the number of samples
        // actually read.
        channel.ReadSamples(part, &count);
        read.insert(read.end(), part, part + count);
    }
    EXPECT_EQ(encoder.GetState(), 2);
    std::vector<float> recorded;
    // Generating with the same settings and duration reproduces the recorded values, from which
    // input 5's values are collected in order.
    for (const auto& packet : zrtsim::Generate(settings, 20.0))
        for (const auto& [ch, value] : packet.samples)
            if (ch == 5)
                recorded.push_back(static_cast<float>(value));
    ASSERT_GE(read.size(), 32u * 2);
    // What was read must appear as one unbroken run inside the recording. The start may fall
    // anywhere, but no sample may be lost, repeated or reordered.
    EXPECT_NE(std::search(recorded.begin(), recorded.end(), read.begin(), read.end()), recorded.end())
        << ::testing::PrintToString(read);
    encoder.Close();
}

TEST_F(ServerEncoder, ASolvarisRecordingGivesItsTextSerialAndRevisions) {
    zrtsim::StreamSettings settings;
    settings.protocol = zrtsim::kSolvarisFlex;
    settings.battery = 4700;
    const std::string path = AppFile("flex.RAW");
    ASSERT_TRUE(zrtsim::WriteRawRecording(settings, 4.0, path));
    CZRTEncoder encoder;
    ASSERT_TRUE(encoder.Open(path.c_str()));
    RunProcess(encoder, m_clock, 1000, [&] { return encoder.GetState() == 2; });
    ASSERT_EQ(encoder.GetState(), 2);
    EXPECT_EQ(encoder.GetProtocol()->GetProtocolType(), ZRTAPI_PROT_SOLVARIS_FLEX);
    EXPECT_EQ(encoder.GetSerialNumber(), u"SIM00001");
    // The raw battery value 4700 reads as 50 percent on this model, matching the battery table's
    // model-5 row below.
    EXPECT_EQ(encoder.GetBatteryLevelPct(), 50);
    // One second at 51,200 bytes a second is 51,200 bytes. The highest power of two below that is
    // 32,768, and doubling it gives 65,536.
    EXPECT_EQ(encoder.GetReceiveBufferSize(), 65536u);   // 51,200 bytes a second, polled every second
    // The hardware revision 3 sits in the upper 16 bits: 3 << 16 = 196,608.
    EXPECT_EQ(encoder.GetHardwareRevision(), 3 << 16);
    EXPECT_EQ(encoder.GetFirmwareRevision(), 0x01030000);
    encoder.Close();
}

TEST_F(ServerEncoder, USBWithoutTheFtdiLibraryThrowsAndEndsInDetectionFailed) {
    CLibFtdiD2xx missing("libftdi1-absent.so.0");
    // The D2xx loader is pointed at a library name that does not exist, so the USB transport
    // cannot start.
    ScopedD2xx scoped(missing);
    CZRTEncoder encoder;
    try {
        encoder.Open("USB:0");
        FAIL() << "no exception";
    } catch (const CZRTAPI_Exception& e) {
        EXPECT_EQ(e.m_hResult, ZRTAPI_E_FTD2XX_INIT);
    }
    // State 100 ends detection, and no device object is kept.
    EXPECT_EQ(encoder.GetState(), 100);
    EXPECT_EQ(encoder.GetDevice(), nullptr);
}

TEST_F(ServerEncoder, AForcedProtocolOnTheZRUSBModuleRunsOnlyItsOwnStep) {
    CZRUSBSimulator module;
    // One simulated module with default settings is enough for USB:0 to open.
    module.AddDevice({});
    ScopedD2xx scoped(module);
    const struct { LONG forced; std::vector<int> steps; LONG code; } cases[] = {
        {5, {208, 209, 9999}, 5},
        {6, {202, 203, 9999}, 6},
        {3, {206, 207, 9999}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        CZRTEncoder encoder;
        ASSERT_TRUE(encoder.Open("USB:0"));
        // The protocol is forced after Open and before the first Process, so it already applies to
        // the first detection step.
        encoder.m_liForcedProtocol = c.forced;
        std::vector<int> steps;
        // The loop ends on the first state other than 1, or after 400 turns of 10 ms. A step is
        // recorded only when it is nonzero and differs from the last one recorded.
        for (int i = 0; i < 400 && encoder.GetState() == 1; ++i) {
            encoder.Process();
            if (encoder.GetDetectStep() != 0 && (steps.empty() || steps.back() != encoder.GetDetectStep()))
                steps.push_back(encoder.GetDetectStep());
            m_clock.Advance(10);
        }
        // Each forced protocol runs its own two steps and then 9999. Forced protocol 3 is recorded
        // with code 4.
        EXPECT_EQ(steps, c.steps);   // no fall-back to another step
        EXPECT_EQ(encoder.GetState(), 100);
        ASSERT_EQ(encoder.GetDetectRecords().size(), 1u);
        EXPECT_EQ(encoder.GetDetectRecords()[0].liCode, c.code);
        // The module's serial number was read during detection even though detection failed.
        EXPECT_NE(encoder.GetZRUSBSerialNumber(), "NO_ZRUSB");
        encoder.Close();
    }
}

TEST_F(ServerEncoder, OwnProtocolDevicesAreTheirProtocolAtOnce) {
    ScopedFakeDevices devices;
    const struct { const char* name; LONG connection; bool startedThenStopped; } cases[] = {
        {"recorded.SSF", ZRTAPI_CT_SSF_FILE, true},
        {"HID:1", ZRTAPI_CT_HID, false},
        {"HCIBT:00:11:22:33:44:55", ZRTAPI_CT_HCIBT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZRTEncoder encoder;
        ASSERT_TRUE(encoder.Open(c.name));
        // Own-protocol devices need at most ten Process turns, with no detection steps, to reach
        // running.
        const auto states = RunProcess(encoder, m_clock, 10, [&] { return encoder.GetState() == 2; });
        EXPECT_EQ(states, (std::vector<LONG>{1, 102, 2}));
        EXPECT_EQ(encoder.GetConnectionType(), c.connection);
        // The encoder uses the protocol object that belongs to the device, not one it builds
        // itself.
        EXPECT_EQ(encoder.GetProtocol(), &devices.last->protocol);
        EXPECT_TRUE(encoder.GetDetectRecords().empty());
        // Only the SSF file playback is started and stopped on the way to running; the HID and
        // Bluetooth devices are neither started nor stopped.
        EXPECT_EQ(devices.last->starts, c.startedThenStopped ? 1 : 0);
        EXPECT_EQ(devices.last->stops, c.startedThenStopped ? 1 : 0);
        EXPECT_EQ(devices.last->position, c.startedThenStopped ? 0 : 7);   // playback rewound
        encoder.Close();   // the protocol is part of the device: deleted with it, once
    }
}

TEST_F(ServerEncoder, AnOwnProtocolDeviceWhoseComponentFailsThrowsItsCode) {
    ScopedFakeDevices devices;
    // The fake component's initialisation returns this HRESULT, and Open must throw it unchanged.
    devices.initializeResult = static_cast<LONG>(0x80040154u);
    CZRTEncoder encoder;
    try {
        encoder.Open("HID:1");
        FAIL() << "no exception";
    } catch (const CZRTAPI_Exception& e) {
        EXPECT_EQ(static_cast<DWORD>(e.m_hResult), 0x80040154u);
    }
    // The throw leaves the encoder in the detection-failed state 100.
    EXPECT_EQ(encoder.GetState(), 100);
}

// ---- running ---------------------------------------------------------------------

// An encoder on a fake HID device, running.
class RunningEncoder : public ServerEncoder {
protected:
    // Sets the fake device's data rate and the polling interval before Open, runs to state 2, then
    // clears the recorded calls so each test sees only the calls that follow.
    void Open(DWORD bytesPerSecond = 800, LONG pollingInterval = 1000) {
        m_devices.bytesPerSecond = bytesPerSecond;
        m_encoder.SetPollingInterval(pollingInterval);
        m_encoder.SetLiveIntimate(&m_live);
        ASSERT_TRUE(m_encoder.Open("HID:1"));
        RunProcess(m_encoder, m_clock, 10, [&] { return m_encoder.GetState() == 2; });
        ASSERT_EQ(m_encoder.GetState(), 2);
        m_live.calls.clear();
    }
    FakeProtocol& Protocol() { return m_devices.last->protocol; }

    // m_devices is declared before m_encoder, so the encoder is destroyed first, while the fake
    // devices still exist.
    ScopedFakeDevices m_devices;
    CZRTEncoder m_encoder;
};

// In the last case 240,000,000 bytes give a highest power of two of 134,217,728, and doubling it
// gives 2 << 27 = 268,435,456.
TEST_F(RunningEncoder, ReceiveBufferGrowsToTwiceTheHighestPowerOfTwoOfOneIntervalsBytes) {
    const struct { DWORD bytesPerSecond; LONG interval; DWORD size; } cases[] = {
        {51200, 1000, 65536}, {32768, 1000, 32768}, {65536, 1000, 131072},
        {51200, -5, 32768},                              // a negative interval counts as none
        {4000000, 0x7FFFFFFF, 2u << 27},                 // taken at 60,000 ms: 240,000,000 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        // Each case installs its own fake devices and its own encoder, so the data rate applies to
        // that case only.
        ScopedFakeDevices devices;
        devices.bytesPerSecond = c.bytesPerSecond;
        CZRTEncoder encoder;
        encoder.SetPollingInterval(c.interval);
        ASSERT_TRUE(encoder.Open("HID:1"));
        RunProcess(encoder, m_clock, 10, [&] { return encoder.GetState() == 2; });
        EXPECT_EQ(encoder.GetReceiveBufferSize(), c.size);
    }
}

TEST_F(RunningEncoder, SilenceLongerThanTheTimeoutGoesOfflineAndTwoStatusBlocksBringItBack) {
    Open();
    m_live.m_bChannelsStarted = true;   // a HID device that stays silent before that is not timed out
    Protocol().Status();
    RunProcess(m_encoder, m_clock, 90, [] { return false; });
    EXPECT_EQ(m_encoder.GetState(), 2);   // a status within each period keeps it online
    // Process runs at most 250 times until the state leaves 2, and the first state it reaches must
    // be offline, 101.
    const auto silent = RunProcess(m_encoder, m_clock, 250, [&] { return m_encoder.GetState() != 2; });
    EXPECT_EQ(m_encoder.GetState(), 101);
    EXPECT_EQ(m_encoder.GetEncoderState(), ZRTAPI_ENC_ST_OFFLINE);
    // The time-out is reported first, and then the change of the encoder state to -1.
    EXPECT_EQ(m_live.calls, (std::vector<RecordingLive::Call>{{"DataTimeOut", -1, 0}, {"EncoderStateChange", -1, -1}}));
    Protocol().Status();
    m_encoder.Process();
    // One status block after the silence moves the encoder to 103, not yet back to running.
    EXPECT_EQ(m_encoder.GetState(), 103);
    Protocol().Status();
    m_encoder.Process();
    // A second status block completes the recovery, and the return to state 2 is the last call
    // reported.
    EXPECT_EQ(m_encoder.GetState(), 2);
    EXPECT_EQ(m_live.calls.back(), (RecordingLive::Call{"EncoderStateChange", -1, 2}));
}

TEST(EncoderClock, TheClockBytesAreADateAndTheSolvarisAdjustmentIsLocalTimeLessTheClock) {
    ManualClock clock;
    ScopedClock scoped(clock);
    // Local time is set one minute after the clock bytes of the first two rows.
    clock.SetLocalTime(2026, 3, 4, 5, 7, 7);
    // seconds, minutes, hours, day, month, day of week, year after 2000, in BCD
    const struct { std::array<std::uint8_t, 7> bytes; LONG protocol; DATE time; DATE adjustment; } cases[] = {
        {{0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x26}, ZRTAPI_PROT_SOLVARIS_FLEX, COleDateTime(2026, 3, 4, 5, 6, 7),
         60.0 / 86400},
        {{0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x26}, ZRTAPI_PROT_KESTRANE, COleDateTime(2026, 3, 4, 5, 6, 7), 0},
        {{0x00, 0x00, 0x00, 0x31, 0x02, 0x00, 0x26}, ZRTAPI_PROT_SOLVARIS_PRO, COleDateTime(2000, 1, 1, 0, 0, 0), 0},
        {{0, 0, 0, 0, 0, 0, 0}, ZRTAPI_PROT_SOLVARIS_FLEX, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ScopedFakeDevices devices;
        CZRTEncoder encoder;
        ASSERT_TRUE(encoder.Open("HID:1"));
        // The clock bytes and protocol type are set after Open and before the first Process, so
        // the status that follows carries them.
        devices.last->protocol.clock = c.bytes;
        devices.last->protocol.type = c.protocol;
        encoder.Process();
        // The first Process runs the step, and the second handles the device's status, which sets
        // the time and the adjustment.
        encoder.Process();
        EXPECT_EQ(encoder.GetEncoderTime(), c.time);
        // DATE counts days as a double, so the adjustment is compared within 1e-9 of a day.
        EXPECT_NEAR(encoder.GetEncoderTimeAdjustment(), c.adjustment, 1e-9);
    }
}

TEST_F(RunningEncoder, ASeventeenthChannelOnOneInputIsRefused) {
    Open();
    // The vector is sized once and never grows, so the channel addresses given to the encoder stay
    // valid.
    std::vector<CZRTChannel> channels(17);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(m_encoder.AddChannel(&channels[static_cast<std::size_t>(i)], 1), S_OK) << i;
    // An input holds at most 16 channels: the seventeenth on input 1 is refused while input 2
    // still has room.
    EXPECT_EQ(m_encoder.AddChannel(&channels[16], 1), ZRTAPI_E_ALLOC_CHANNEL);
    EXPECT_EQ(m_encoder.AddChannel(&channels[16], 2), S_OK);   // another input has room
    m_encoder.RemoveChannel(&channels[3], 1);
    EXPECT_EQ(m_encoder.AddChannel(&channels[3], 1), S_OK);    // a freed entry is taken again
    // The fake device has inputs 0 to 3, so input 4 is an invalid index rather than a full one.
    EXPECT_EQ(m_encoder.AddChannel(&channels[16], 4), ZRTAPI_E_INVALID_CHANNEL_INDEX);
    m_encoder.Close();   // the channels go before the encoder
}

TEST(EncoderBattery, PercentAndVoltsFollowTheModelsCurves) {
    const struct { LONG model; LONG raw; LONG percent; } cases[] = {
        {3, 2275, 45}, {3, 2800, 100}, {3, 2801, 100}, {3, 1370, 0}, {3, 4095, 0}, {3, 0, 0}, {3, 1750, 2},
        {1, 3951, 100}, {1, 3225, 50}, {4, 1950, 50}, {5, 4700, 50}, {7, 4150, 46}, {8, 4000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.model << " " << c.raw);
        ScopedFakeDevices devices;
        // The model is fixed on the fake devices before Open, and the raw battery value after
        // Open, ahead of the status that reports it.
        devices.model = c.model;
        CZRTEncoder encoder;
        ASSERT_TRUE(encoder.Open("HID:1"));
        devices.last->protocol.battery = c.raw;
        encoder.Process();   // 0: the step
        encoder.Process();   // 600: the device's status
        // For model 3, 2800 and 2801 both read 100, so values above the top of the curve stay at
        // 100. The raw values 1370, 4095 and 0 all read 0.
        EXPECT_EQ(encoder.GetBatteryLevelPct(), c.percent);
    }
}

TEST_F(RunningEncoder, PendingGapSamplesSwallowTheNextDelivery) {
    Open();
    m_live.m_bChannelsStarted = true;
    // With eight ticks a second, the half-second gap is filled with four samples.
    m_live.m_liGlobalTickRate = 8;
    CZRTChannel channel;
    ASSERT_EQ(m_encoder.AddChannel(&channel, 0), S_OK);
    channel.m_bForced = true;
    channel.SetUnitType(ZRTAPI_UT_COUNT);
    // Set directly, so the gap's size follows only from the tick rate and the elapsed time.
    m_encoder.m_dwSamplesPerTick = 8;
    Protocol().elapsed = 0.5;    // offline for half a second at 8 ticks a second: 4 gap samples
    m_encoder.FillOfflineGap();
    // The gap is reported for input 0 with its four samples.
    EXPECT_EQ(m_live.calls.back(), (RecordingLive::Call{"DataGap", 0, 4}));
    Protocol().Samples(11, 12);   // replaced by the gap: dropped, the pending count is 0
    Protocol().Samples(21, 22);
    float read[8];
    LONG count = 8;
    channel.ReadSamples(read, &count);
    // Samples(a, b) gives a to input 0 and b to input 1. Only the second delivery's 21 reaches the
    // channel.
    EXPECT_EQ(std::vector<float>(read, read + count), (std::vector<float>{21}));
    // The four gap samples are part of the sample count.
    EXPECT_EQ(m_encoder.GetSampleCount(), 4u + 8u);
    m_encoder.Close();
}

TEST_F(RunningEncoder, SamplesWaitingForTheTriggerAreDroppedUntilTheSwitchIsPressed) {
    Open();
    m_live.m_bChannelsStarted = true;
    CZRTChannel channel;
    ASSERT_EQ(m_encoder.AddChannel(&channel, 1), S_OK);
    channel.m_bForced = true;
    channel.SetUnitType(ZRTAPI_UT_COUNT);
    // Start(true) makes the encoder wait for the trigger. Deliveries before the switch are
    // dropped, not held.
    m_encoder.Start(true);
    Protocol().Samples(1, 2);
    Protocol().Samples(3, 4);
    m_encoder.OnEventSwitch(true);
    Protocol().Samples(5, 6);
    float read[8];
    LONG count = 8;
    channel.ReadSamples(read, &count);
    // Only the delivery after the switch reaches the channel on input 1, which gives its value 6.
    EXPECT_EQ(std::vector<float>(read, read + count), (std::vector<float>{6}));
    // The switch is the first call reported after Open cleared the list, and it carries index -1.
    EXPECT_EQ(m_live.calls.front(), (RecordingLive::Call{"EventSwitch", -1, 0}));
    m_encoder.Close();
}

TEST_F(RunningEncoder, SamplesOfInputsBeyondTheChannelCountAreIgnored) {
    Open();
    m_live.m_bChannelsStarted = true;
    CZRTChannel channel;
    ASSERT_EQ(m_encoder.AddChannel(&channel, 3), S_OK);
    channel.m_bForced = true;
    channel.SetUnitType(ZRTAPI_UT_COUNT);
    const float values[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A delivery of kind 4 at index 0 with ten values. Only inputs 0 to 3 exist, so the channel on
    // input 3 gets value 3 and values 4 to 9 are dropped.
    m_encoder.OnSamples(4, values, 0, 10);   // ten inputs into a four-input table
    float read[4];
    LONG count = 4;
    channel.ReadSamples(read, &count);
    EXPECT_EQ(std::vector<float>(read, read + count), (std::vector<float>{3}));
    m_encoder.Close();
}

// ---- the worker thread template -----------------------------------------------------

class RecordingWorker : public CZRTWorkerThread5<RecordingWorker> {
public:
    // The thread is stopped in the derived destructor, before m_lock and m_steps are destroyed, so
    // it never appends to a vector that is already gone.
    ~RecordingWorker() override { Stop(tovtest::kHangMs); }
    // A false return from OnStart makes the worker end without running.
    bool OnStart() override {
        Add("start");
        return startSucceeds;
    }
    void OnRun() override { Add("run"); }
    void OnStop() override { Add("stop"); }
    // Returns a copy taken under the lock, because the worker thread may be appending at the same
    // moment.
    std::vector<std::string> Steps() {
        std::lock_guard lock(m_lock);
        return m_steps;
    }
    // Must be set before Start, because OnStart reads it on the worker thread.
    bool startSucceeds = true;

private:
    void Add(const char* step) {
        std::lock_guard lock(m_lock);
        m_steps.push_back(step);
    }
    std::mutex m_lock;
    std::vector<std::string> m_steps;
};

TEST(WorkerThread, RunOnceRunsOnRunOnceBetweenStartAndStop) {
    RecordingWorker worker;
    ASSERT_TRUE(worker.Start(true));
    // Start(true) runs OnRun exactly once, and the thread then finishes by itself.
    ASSERT_TRUE(worker.WaitFinished(tovtest::kHangMs));
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_EQ(worker.Steps(), (std::vector<std::string>{"start", "run", "stop"}));
}

TEST(WorkerThread, APeriodicThreadRunsUntilStoppedAndAFailedStartRunsNothing) {
    RecordingWorker worker;
    ASSERT_TRUE(worker.Start(false));
    // A second Start on a running worker fails and leaves the first run undisturbed.
    EXPECT_FALSE(worker.Start(false));   // already running
    // Waits until at least two runs are recorded, so the periodic repetition has been seen before
    // the worker is stopped.
    tovtest::PollUntil([&] {
        const auto steps = worker.Steps();
        return std::count(steps.begin(), steps.end(), "run") >= 2;
    });
    ASSERT_TRUE(worker.Stop(tovtest::kHangMs));
    const auto steps = worker.Steps();
    EXPECT_GE(std::count(steps.begin(), steps.end(), "run"), 2);
    EXPECT_EQ(steps.front(), "start");
    EXPECT_EQ(steps.back(), "stop");

    RecordingWorker failing;
    failing.startSucceeds = false;
    // Start still returns true when OnStart fails; the failure shows only in the steps, which stop
    // after "start" with no run and no stop.
    ASSERT_TRUE(failing.Start(true));
    ASSERT_TRUE(failing.WaitFinished(tovtest::kHangMs));
    EXPECT_EQ(failing.Steps(), (std::vector<std::string>{"start"}));
}

}  // namespace

TEST(RunningEncoderSensors, AChannelWhoseSensorBitIsSetConnectsAtTheNextStatus) {
    // Word protocols report connected sensors by bits only: a channel that starts
    // out with no state must take the bit as a connected sensor, or it never stores.
    ManualClock clock;
    ScopedClock scoped(clock);
    ScopedFakeDevices devices;
    RecordingLive live;
    live.m_bChannelsStarted = true;
    CZRTEncoder encoder;
    encoder.SetLiveIntimate(&live);
    ASSERT_TRUE(encoder.Open("HID:1"));
    // Runs up to ten Process turns to reach running, with live channels already started.
    RunProcess(encoder, clock, 10, [&] { return encoder.GetState() == 2; });
    ASSERT_EQ(encoder.GetState(), 2);
    CZRTChannel channel;
    ASSERT_EQ(encoder.AddChannel(&channel, 0), S_OK);
    // The channel is not forced, unlike in the other tests, so it stores samples only once its
    // sensor is known.
    channel.SetUnitType(ZRTAPI_UT_COUNT);
    devices.last->protocol.Samples(5, 6);
    // The first delivery is dropped because the sensor state is still unknown.
    EXPECT_EQ(channel.SamplesAvailable(), 0);   // nothing known of the sensor yet
    devices.last->protocol.Status();            // bits 0-3 set
    // The status's sensor bit for input 0 sets the channel's sensor to normal.
    EXPECT_EQ(channel.GetSensor().GetState(), ZRTAPI_SENS_ST_NORMAL);
    devices.last->protocol.Samples(7, 8);
    // After the status, the next delivery's value for input 0 is stored.
    EXPECT_EQ(channel.SamplesAvailable(), 1);
    encoder.Close();
}
