// Channels, sensors and sample runs: one table of scaling cases, the sensor and
// unit tables, overflow of a full store, gap filling for unconnected sensors,
// events that end a read, and a randomized run of the store that must never
// allocate.
#include "encoder_server/engine/ZRTChannel.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/core/ZRTLiveCtrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

// Allocations of this test program, counted while `g_counting` is set.
namespace {
// Set only around the measured loop of the randomized store test, so allocations by gtest and by
// each case's setup are not counted.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces global allocation for the whole test program so the randomized store test can show that
// appending, gaps, events and reads never reach the heap. A zero-size request still gets a
// distinct pointer by allocating one byte, and a failed allocation throws bad_alloc as the
// standard operator does.
void* operator new(std::size_t size) {
    if (g_counting)
        ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Both delete forms must call free, because every allocation in this program comes from malloc
// above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Minimal encoder side of a channel: gain, polling interval and current tick are plain fields the
// tests set. The last reported sensor type is recorded, starting at -100 so a test can tell
// whether a change was reported at all.
class FakeEncoder : public CZRTEncoderIntimate {
public:
    double GetChannelCorrection(LONG) override { return 0; }
    void OnEventSwitch(bool) override {}
    void OnEventOutputFailure(bool) override {}
    double GetEncoderGain() const override { return gain; }
    LONG GetPollingInterval() const override { return pollingInterval; }
    LONG GetCurrentTick() const override { return tick; }
    void OnSensorTypeChange(LONG, LONG sensorType) override { lastSensorType = sensorType; }

    double gain = 1;
    LONG pollingInterval = 1000;
    LONG tick = 0;
    LONG lastSensorType = -100;
    virtual ~FakeEncoder() = default;
};

// Records only what the tests check: the counts passed to OnChannelData, sensor state changes, and
// overflow and impedance-result calls. Every other notification is dropped.
class FakeLive : public CZRTLiveIntimate {
public:
    void OnChannelData(LONG, LONG count) override { channelData.push_back(count); }
    void OnEventSwitch(LONG, LONG) override {}
    void OnSensorStateChange(LONG, LONG state) override { sensorStates.push_back(state); }
    void OnEncoderStateChange(LONG, LONG) override {}
    void OnDataOverflow(LONG, LONG) override { ++overflows; }
    void OnDataError(LONG, LONG) override {}
    void OnDataTimeOut(LONG, LONG) override {}
    void OnImpCheckResults(LONG, LONG) override { ++impResults; }
    void OnSyncStateChange(LONG, LONG) override {}
    void OnEventSwitchOff(LONG, LONG) override {}
    void OnDataGap(LONG, LONG, LONG) override {}
    void OnTicksAheadUpdate(LONG, LONG) override {}
    void OnEventOutputFailure(LONG, LONG) override {}

    std::vector<LONG> channelData, sensorStates;
    int overflows = 0;
    int impResults = 0;
};

// Runs f and returns the text of a thrown CZRTAPI_Exception. When the exception carries no text,
// the text for its result code is used, and "(no exception)" is returned when nothing was thrown.
// Other exception types propagate and fail the test.
std::string ExceptionText(const std::function<void()>& f) {
    try {
        f();
    } catch (const CZRTAPI_Exception& e) {
        return e.m_szText.empty() ? ZRTErrorText(e.m_hResult) : e.m_szText;
    }
    return "(no exception)";
}

struct Rig {
    FakeEncoder encoder;
    FakeLive live;
    CZRTChannel channel;

    // Prepares the channel the way the tests expect: initialised at the given rate with the fakes,
    // given handle 7 and a normal sensor state, the live side marked as started, then RestartData.
    // A failed Init is only reported by EXPECT_TRUE, so the case still runs.
    explicit Rig(float rate = 32, double gain = 1) {
        encoder.gain = gain;
        live.m_liGlobalTickRate = 2048;
        EXPECT_TRUE(channel.Init(rate, 0, &encoder, &live));
        channel.m_liChannelHND = 7;
        channel.SetSensorState(ZRTAPI_SENS_ST_NORMAL);
        live.m_bChannelsStarted = true;
        channel.RestartData();
    }

    // Asks for up to count samples and shrinks the result to the number ReadSamples returned; the
    // default of 100000 exceeds anything a test queues.
    std::vector<float> Read(LONG count = 100000) {
        std::vector<float> out(static_cast<std::size_t>(count));
        channel.ReadSamples(out.data(), &count);
        out.resize(static_cast<std::size_t>(count));
        return out;
    }
};

// ---- Scaling ------------------------------------------------------------------------

TEST(ServerChannel, SamplesAreScaledToTheChannelsUnit) {
    // Each case uses a fresh channel with its own gain. It sets sensor type, unit and physical
    // offset in that order, adds one raw sample and reads it back.
    const struct {
        const char* what;
        double gain;   // E
        LONG sensor;
        LONG unit;
        double physicalOffset;
        float raw;
        double expected;
    } cases[] = {
        {"raw counts", 2.5, ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, ZRTAPI_UT_COUNT, 100, 1234.5678f, 1234.5678f},
        {"raw counts, unknown gain", 0, ZRTAPI_SENS_TYPE_TEMPERATURE, ZRTAPI_UT_COUNT, 100, -7.125f, -7.125f},
        {"temperature in F at 0", 1, ZRTAPI_SENS_TYPE_TEMPERATURE, ZRTAPI_UT_DEGF, 0, 0, 81.806219},
        {"conductance in uS at 0", 1, ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, ZRTAPI_UT_USIEMENS, 0, 0, 17.986088},
        {"input offset 1825 read as 2995", 1, ZRTAPI_SENS_TYPE_EEG, ZRTAPI_UT_SENSVOLT, 1825.0, 5995, 1.0},
        {"input offset 2995", 1, ZRTAPI_SENS_TYPE_EEG, ZRTAPI_UT_SENSVOLT, 2995.0, 5995, 1.0},
        {"input offset 1825.5 kept", 1, ZRTAPI_SENS_TYPE_EEG, ZRTAPI_UT_SENSVOLT, 1825.5, 5995, 1.3898333},
        {"encoder volts", 4, ZRTAPI_SENS_TYPE_EEG, ZRTAPI_UT_ENCVOLT, 1825.0, 100, 25.0},
        {"millivolts", 2, ZRTAPI_SENS_TYPE_EEG, ZRTAPI_UT_SENSMVOLT, 0, 6000, 1000.0},
    };
    for (const auto& c : cases) {
        Rig rig(32, c.gain);
        rig.channel.SetSensorType(c.sensor);
        EXPECT_EQ(rig.encoder.lastSensorType, c.sensor);
        rig.channel.SetUnitType(c.unit);
        rig.channel.SetPhysicalChannelOffset(c.physicalOffset);
        ASSERT_TRUE(rig.channel.AddSample(c.raw)) << c.what;
        const std::vector<float> out = rig.Read();
        ASSERT_EQ(out.size(), 1u) << c.what;
        // Count units pass the raw value through unchanged, so the float is compared bit for bit.
        // Every other unit allows a relative error of one part per million.
        if (c.unit == ZRTAPI_UT_COUNT)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[0]), std::bit_cast<std::uint32_t>(c.raw)) << c.what;
        else
            EXPECT_NEAR(out[0], c.expected, std::fabs(c.expected) * 1e-6) << c.what;
    }
}

// Auto-zero at 1.0 pulls the first sample of 100 down to about 96.92. After more samples,
// SetAutoZero(-1) freezes the offset reached, so later samples read as 100 minus that held offset,
// and the offset no longer moves.
TEST(ServerChannel, AutoZeroFollowsAndThenHoldsItsBaseline) {
    Rig rig(32);
    rig.channel.SetUnitType(ZRTAPI_UT_COUNT);
    rig.channel.SetAutoZero(1.0);
    rig.channel.AddSample(100);
    EXPECT_NEAR(rig.Read()[0], 96.923323, 96.923323 * 1e-6);
    for (int i = 0; i < 20; ++i)
        rig.channel.AddSample(100);
    rig.Read();
    rig.channel.SetAutoZero(-1);
    const double held = rig.channel.GetUserOffset();
    for (int i = 0; i < 5; ++i)
        rig.channel.AddSample(100);
    for (float v : rig.Read())
        EXPECT_NEAR(v, 100 - held, 1e-4);
    EXPECT_EQ(rig.channel.GetUserOffset(), held);

    // A user offset acts as a fixed offset while auto-zero is off; a scale of 0 is
    // refused and changes nothing.
    rig.channel.SetAutoZero(0);
    rig.channel.SetUserOffset(40);
    rig.channel.SetUserScale(2);
    rig.channel.AddSample(100);
    // Scale applies before the offset: 100 * 2 - 40 = 160, whereas (100 - 40) * 2 would give 120.
    EXPECT_NEAR(rig.Read()[0], 160, 1e-4);
    // The refused scale throws with the invalid-property text, and the earlier scale of 2 stays in
    // place.
    EXPECT_EQ(ExceptionText([&] { rig.channel.SetUserScale(0); }), ZRTErrorText(ZRTAPI_E_INVALID_PROPERTY_VALUE));
    EXPECT_EQ(rig.channel.GetUserScale(), 2);
}

// IsUnitAllowed answers from the sensor and unit tables. The pair with sensor 130 and counts is
// allowed, even though SetSensorType refuses sensor 130.
TEST(ServerChannel, SensorAndUnitTablesDecideWhichUnitsFit) {
    const struct { LONG sensor, unit; bool allowed; } pairs[] = {
        {ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, ZRTAPI_UT_USIEMENS, true},
        {ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, ZRTAPI_UT_SIEMENS, true},
        {ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, ZRTAPI_UT_PERCENT, false},
        {ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, ZRTAPI_UT_COUNT, true},
        {ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE, ZRTAPI_UT_ENCVOLT, true},
        {ZRTAPI_SENS_TYPE_TEMPERATURE, ZRTAPI_UT_DEGF, true},
        {ZRTAPI_SENS_TYPE_EEG, ZRTAPI_UT_SENSUVOLT, true},
        {ZRTAPI_SENS_TYPE_EEG, ZRTAPI_UT_VRMS, false},
        {ZRTAPI_SENS_TYPE_PELVORN3_INTERNAL, ZRTAPI_UT_MVRMS, true},
        {ZRTAPI_SENS_TYPE_ALGO_MUSCLE_TESTER, ZRTAPI_UT_POUND, true},
        {ZRTAPI_SENS_TYPE_PK_CURRENT_DETECTOR, ZRTAPI_UT_AMP, true},
        {ZRTAPI_SENS_TYPE_UNKNOWN, ZRTAPI_UT_SENSVOLT, false},
        {130, ZRTAPI_UT_COUNT, true},   // 9 and 10 skip the lookups
    };
    for (const auto& p : pairs)
        EXPECT_EQ(CZRTSensor::IsUnitAllowed(p.sensor, p.unit), p.allowed) << p.sensor << " " << p.unit;

    // Unit 19 is not in the unit table, so the check throws instead of answering false.
    EXPECT_EQ(ExceptionText([] { CZRTSensor::IsUnitAllowed(ZRTAPI_SENS_TYPE_EEG, 19); }),
              "Couldn't find requested Unit type.");
    Rig rig;
    EXPECT_EQ(ExceptionText([&] { rig.channel.SetSensorType(130); }), "Couldn't find requested Sensor type.");
    EXPECT_EQ(ExceptionText([&] { rig.channel.SetUnitType(19); }), "Couldn't find requested Unit type.");
    // Switching to skin conductance changes the unit to Siemens on its own, and a refused unit
    // leaves it unchanged.
    rig.channel.SetSensorType(ZRTAPI_SENS_TYPE_SKIN_CONDUCTANCE);
    EXPECT_EQ(rig.channel.GetUnitType(), ZRTAPI_UT_SIEMENS);
    EXPECT_EQ(ExceptionText([&] { rig.channel.SetUnitType(ZRTAPI_UT_DEGF); }), "Unit type invalid for sensor type.");
    EXPECT_EQ(rig.channel.GetUnitType(), ZRTAPI_UT_SIEMENS);
    rig.channel.SetSensorType(ZRTAPI_SENS_TYPE_TEMPERATURE);
    rig.channel.SetUnitType(ZRTAPI_UT_DEGF);
    EXPECT_EQ(rig.channel.GetUnitType(), ZRTAPI_UT_DEGF);

    // A fresh sensor has ID -1. Setting the unconnected state also sets its ID to the unconnected
    // type, while the IC_TRIGGER state still counts as connected.
    CZRTSensor sensor;
    EXPECT_EQ(sensor.GetSensorID(), -1);
    sensor.SetState(ZRTAPI_SENS_ST_UNCONNECTED);
    EXPECT_EQ(sensor.GetSensorID(), ZRTAPI_SENS_TYPE_UNCONNECTED);
    EXPECT_FALSE(sensor.IsConnected());
    sensor.SetState(ZRTAPI_SENS_ST_IC_TRIGGER);
    EXPECT_TRUE(sensor.IsConnected());
}

// ---- The store --------------------------------------------------------------------------

TEST(ServerChannel, AFullStoreOverwritesTheOldestAndReportsOnce) {
    // Built by hand to control the polling interval: 2048 samples per second times a quarter
    // second gives the capacity of 512 checked below.
    FakeEncoder encoder;
    encoder.pollingInterval = 100;   // below a quarter of a second: 250 ms are kept
    FakeLive live;
    live.m_fGapFillValue = -5;
    live.m_liGlobalTickRate = 2048;
    CZRTChannel channel;
    ASSERT_TRUE(channel.Init(2048, 3, &encoder, &live));
    EXPECT_EQ(channel.GetData().GetCapacity(), 512);
    channel.SetSensorState(ZRTAPI_SENS_ST_NORMAL);
    channel.SetUnitType(ZRTAPI_UT_COUNT);
    live.m_bChannelsStarted = true;
    channel.RestartData();

    // Writes the values 1 to writes; AddSample answers false from the 513th write on, once the
    // store is full. No event is stored, so the read of up to 600 never stops early and returns
    // false.
    auto fillAndRead = [&](int writes) {
        for (int i = 1; i <= writes; ++i)
            EXPECT_EQ(channel.AddSample(static_cast<float>(i)), i <= 512) << i;
        std::vector<float> out(600);
        LONG count = 600;
        EXPECT_FALSE(channel.ReadSamples(out.data(), &count));
        out.resize(static_cast<std::size_t>(count));
        return out;
    };
    // The 513th overwrites the first, which reads back as one fill value.
    std::vector<float> out = fillAndRead(513);
    // 513 writes into 512 places still read back 513 positions: the overwritten first sample
    // becomes one fill value of -5, followed by 2 to 513.
    ASSERT_EQ(out.size(), 513u);
    EXPECT_EQ(out[0], -5);
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<float>(i + 1));
    EXPECT_EQ(live.overflows, 1);
    // Reported once until the next start.
    fillAndRead(513);
    EXPECT_EQ(live.overflows, 1);
    // RestartData re-arms the overflow report, so the next overflow is counted again.
    channel.RestartData();
    fillAndRead(513);
    EXPECT_EQ(live.overflows, 2);
}

// Counts packets across the 32-bit wrap: from 0xFFFFFFFE to 3 is five steps (FFFFFFFF, 0, 1, 2,
// 3). It also checks the default factor of 0.999 and that a value once set stays.
TEST(ServerChannel, TheSampleAgeEngineKeepsWhatItIsGiven) {
    CZRTSampleAgeEngine engine;
    EXPECT_EQ(engine.GetFudgeFactor(), 0.999);
    engine.SetFudgeFactor(0.5);
    engine.NotePacketCountBefore(0xFFFFFFFEu);
    engine.UpdatePacketCountAfter(3);
    EXPECT_EQ(engine.GetFudgeFactor(), 0.5);
    EXPECT_EQ(engine.GetPacketsParsed(), 5u);
}

// For an unconnected sensor, a sample is stored only when gap fill is on. It is stored as the fill
// value -2.5, unless force fill is also on, in which case the real 42 is kept. IsAllGo holds only
// when both switches are on.
TEST(ServerChannel, UnconnectedSensorsStoreByTheGapFillSwitches) {
    const struct { bool fill, force; bool stored; float expected; } cases[] = {
        {false, false, false, 0}, {false, true, false, 0}, {true, false, true, -2.5f}, {true, true, true, 42},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.channel.SetUnitType(ZRTAPI_UT_COUNT);
        rig.live.m_fGapFillValue = -2.5f;
        rig.live.m_bGapChannelFill = c.fill;
        rig.live.m_bGapChannelForceFill = c.force;
        rig.channel.SetSensorUnconnected();
        EXPECT_EQ(rig.live.sensorStates.back(), ZRTAPI_SENS_ST_UNCONNECTED);
        EXPECT_EQ(rig.channel.AddSample(42), c.stored);
        EXPECT_EQ(rig.channel.IsAllGo(), c.fill && c.force);
        const std::vector<float> out = rig.Read();
        ASSERT_EQ(out.size(), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(out[0], c.expected);
        }
    }
}

// Events in the insertion mask are stored between samples at the encoder's current tick. An event
// that is also in the short-read mask makes ReadSamples stop there and return true, so a read of
// 10 gives 1, 2, 3 and the next read gives 4, 5 with false.
TEST(ServerChannel, AnEventSwitchEndsAReadEarly) {
    Rig rig;
    rig.channel.SetUnitType(ZRTAPI_UT_COUNT);
    CZRTDataRuns& data = rig.channel.GetData();
    data.m_liShortReadMask = data.m_liEventInsertionMask = 0x20;
    for (float v : {1.0f, 2.0f, 3.0f})
        rig.channel.AddSample(v);
    rig.encoder.tick = 77;
    rig.channel.InsertEvent(ZRTAPI_EVT_EVENT_SWITCH, 1);
    rig.channel.InsertEvent(ZRTAPI_EVT_SYNC_STATE_CHANGE, 1);   // not in the insertion mask
    for (float v : {4.0f, 5.0f})
        rig.channel.AddSample(v);
    // Only the switch event was stored, carrying tick 77 taken from the encoder when it was
    // inserted.
    ASSERT_TRUE(data.PeekFirstEvent());
    EXPECT_EQ(data.GetEventType(), ZRTAPI_EVT_EVENT_SWITCH);
    EXPECT_EQ(data.GetEventTicks(), 77);
    EXPECT_FALSE(data.PeekNextEvent());

    std::vector<float> out(10);
    LONG count = 10;
    EXPECT_TRUE(rig.channel.ReadSamples(out.data(), &count));
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + count), (std::vector<float>{1, 2, 3}));
    count = 10;
    EXPECT_FALSE(rig.channel.ReadSamples(out.data(), &count));
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + count), (std::vector<float>{4, 5}));

    // Told once enough samples arrived since the last time.
    rig.channel.m_liNotification = 6;
    // With a threshold of 6, the five samples so far send nothing. After the sixth, one call
    // reaches OnChannelData with a count of 1, and checking again right away sends nothing more.
    rig.channel.CheckNotification();
    EXPECT_TRUE(rig.live.channelData.empty());
    rig.channel.AddSample(6);
    rig.channel.CheckNotification();
    rig.channel.CheckNotification();
    EXPECT_EQ(rig.live.channelData, (std::vector<LONG>{1}));
}

// Eight alternating insertions need more nodes than the pool holds, so at most the four appended
// samples can be read, and the newest, 4, comes last.
TEST(ServerChannel, MergedEventsCountAsNoPositions) {
    FakeEncoder encoder;
    CZRTDataRuns store(16, 1, &encoder);   // four nodes
    store.SetGapFillValue(-1);
    store.m_liEventInsertionMask = 0x20;
    for (int i = 0; i < 4; ++i) {
        store.InsertEvent(ZRTAPI_EVT_EVENT_SWITCH, 100);
        store.AppendSample(static_cast<float>(i + 1));
    }
    // Every insertion past the pool merged the two oldest nodes: the events' values
    // 100 never became positions.
    EXPECT_LE(store.SamplesAvailable(), 4);
    EXPECT_EQ(store.GetNodesInUse(), 4);
    std::vector<float> out(500);
    LONG count = 500;
    store.ReadSamples(out.data(), &count);
    EXPECT_LE(count, 4);
    EXPECT_EQ(out[static_cast<std::size_t>(count - 1)], 4);
}

// For every capacity from 1 to 64, runs 2000 seeded random steps of appends, gaps, events and
// reads. A read returns exactly min(available, wanted) unless a short-read event stops it, and
// available always drops by the number read. Values that are not fill must rise strictly, so no
// sample is read twice or out of order, and no step may allocate.
TEST(ServerChannel, RandomRunsReadEveryPositionInOrderWithoutAllocating) {
    std::mt19937 random(11);
    const float fill = -1;
    for (LONG capacity = 1; capacity <= 64; ++capacity) {
        FakeEncoder encoder;
        CZRTDataRuns store(capacity, 3, &encoder);
        store.SetGapFillValue(fill);
        store.m_liEventInsertionMask = 0x20 | 0x1000 | 0x2000 | 0x4000;
        // Only even capacities stop reads at events, so both read paths get exercised.
        store.m_liShortReadMask = capacity % 2 == 0 ? 0x20 | 0x4000 : 0;
        std::vector<float> buffer(256);
        float next = 1, lastRead = 0;
        // Counting starts after the store and buffer exist, so only the steps themselves are
        // measured.
        g_allocations = 0;
        g_counting = true;
        for (int step = 0; step < 2000; ++step) {
            encoder.tick += 3;
            const unsigned action = random() % 10;
            if (action < 6) {
                const int n = static_cast<int>(random() % 8);
                for (int i = 0; i < n; ++i)
                    store.AppendSample(next++);
            } else if (action == 6) {
                store.AppendGap(static_cast<LONG>(random() % 4));
            } else if (action == 7) {
                const LONG types[] = {ZRTAPI_EVT_EVENT_SWITCH, ZRTAPI_EVT_SYNC_STATE_CHANGE,
                                      ZRTAPI_EVT_EVENT_SWITCH_OFF, ZRTAPI_EVT_DATA_GAP};
                store.InsertEvent(types[random() % 4], static_cast<LONG>(random() % 100));
            } else {
                const LONG available = store.SamplesAvailable();
                // Half the reads ask for the whole buffer of 256; the rest ask for 0 to 15
                // samples, including reads of zero length.
                LONG count = static_cast<LONG>(random() % 2 == 0 ? buffer.size() : random() % 16);
                const LONG wanted = count;
                const bool stopped = store.ReadSamples(buffer.data(), &count);
                if (stopped) {
                    ASSERT_LE(count, std::min(available, wanted)) << capacity;
                } else {
                    ASSERT_EQ(count, std::min(available, wanted)) << capacity;
                }
                ASSERT_EQ(store.SamplesAvailable(), available - count) << capacity;
                for (LONG i = 0; i < count; ++i) {
                    const float v = buffer[static_cast<std::size_t>(i)];
                    if (v == fill)
                        continue;
                    ASSERT_GT(v, lastRead) << capacity;
                    lastRead = v;
                }
            }
            // Checked after every step: free space never goes negative, and the nodes in use stay
            // within the pool.
            ASSERT_GE(store.FreeSpace(), 0) << capacity;
            ASSERT_LE(store.GetNodesInUse(), store.GetPoolSize()) << capacity;
        }
        g_counting = false;
        EXPECT_EQ(g_allocations, 0) << capacity;
    }
}

}  // namespace
