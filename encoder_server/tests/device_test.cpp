// The HID and Bluetooth encoder connections, driven as the encoder drives them
// (InitializeComponent, Open, Prepare, Read, Parse), against stand-in components
// that serve recorded frames, without components, and against our real hidapi and
// BlueZ components on a machine without either device.
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/protocol/ZRTProtocolDevices.h"
#include "encoder_server/tests/FakeDevices.h"
#include "encoder_server/tests/HandPackets.h"
#include "platform/base/Clock.h"
#include "platform/com/tests/ToolRunner.h"
#include "platform/profile/Registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using hand::Bytes;
using hand::operator+;

// What the encoder object would receive.
struct Sink : CZRTPacketCallbacks {
    struct Samples {
        LONG kind, index;
        std::vector<float> values;
        bool operator==(const Samples&) const = default;
    };
    std::vector<Samples> samples;
    int statusCompletes = 0, packets = 0, errors = 0;

    void OnStatusComplete() override { ++statusCompletes; }
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override {
        samples.push_back({kind, index, std::vector<float>(values, values + count)});
    }
    void OnPacketsMissing(LONG /*count*/) override {}
    void OnReset() override {}
    void OnPacket(CZRTPacket3* /*decoder*/) override { ++packets; }
    void OnPacketError(CZRTPacket3* /*decoder*/) override { ++errors; }
};

// The milliseconds `step` waited. Every wait of the device layer goes through the
// clock, so a failure that comes at once, without a retry or a time-out, waited 0.
std::int64_t WaitedMs(const std::function<void()>& step) {
    // The ManualClock is installed only while `scoped` lives, so SleptMs counts exactly the waits
    // that happen inside `step`; a device call that retried or slept would show up here as a
    // nonzero result.
    ManualClock clock;
    ScopedClock scoped(clock);
    step();
    return clock.SleptMs();
}

// The milliseconds `step` took.
double Milliseconds(const std::function<void()>& step) {
    // Measured on std::chrono::steady_clock rather than through the installed clock, so this is
    // real elapsed time, and a change of the system time cannot make it shorter.
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each test loads the fake-devices library and resets the scenario inside it. Register points a
// component's class ID at a library, and the device objects then talk to whatever that scenario
// describes.
class ServerDevice : public tovtest::ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // RTLD_NOW resolves every symbol at load time, so a broken library fails here with
        // dlerror's message instead of failing later inside a test.
        m_library = dlopen(FAKE_DEVICES_PATH, RTLD_NOW);
        ASSERT_NE(m_library, nullptr) << dlerror();
        // FakeDevices hands back the scenario block that lives inside the library. Opening the
        // same path again returns the same loaded image, so a component created from that path
        // reads the values the tests write here.
        auto fakes = reinterpret_cast<FakeDevicesFn>(dlsym(m_library, "FakeDevices"));
        ASSERT_NE(fakes, nullptr);
        m_fakes = fakes();
        *m_fakes = {};
    }
    void TearDown() override {
        // A failed ASSERT in SetUp returns early with m_library still null, so the handle is
        // released only when the load actually happened.
        if (m_library != nullptr)
            dlclose(m_library);
        ComTest::TearDown();
    }

    // Writes the default value of HKCR\CLSID\{clsid}\InprocServer32, the key that COM-style
    // creation looks up to find the library implementing the class. A later Register for the same
    // class overwrites the path.
    static void Register(const CLSID& clsid, const char* library) {
        CRegKey key;
        const std::string path = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(nullptr, library), ERROR_SUCCESS);
    }
    // Every call writes the same file, frames.bin, in binary mode and returns its path. A scenario
    // that is given this path replays these bytes, and a later Record replaces them.
    std::string Record(const Bytes& bytes) {
        const std::string path = AppFile("frames.bin");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Reads and parses until the device has nothing more, as the encoder's worker does.
    static void Pump(CCommDev& device, CZRTProtocol3& protocol) {
        // Each Read may deliver up to 70,000 bytes, so a whole recording normally arrives in a few
        // turns.
        std::vector<std::uint8_t> buffer(70000);
        // The turn limit of 100 ends the loop against a device that never runs dry. The test's own
        // expectations then report what went wrong instead of the pump hanging.
        for (int turn = 0; turn < 100; ++turn) {
            ASSERT_TRUE(device.Prepare());
            // `count` is in/out: it goes in as the buffer's capacity and comes back as the number
            // of bytes delivered.
            DWORD count = static_cast<DWORD>(buffer.size());
            ASSERT_TRUE(device.Read(buffer.data(), &count));
            // A read of zero bytes means the device has nothing more, which is the normal way the
            // pump ends.
            if (count == 0)
                return;
            // Only the `count` bytes just delivered are parsed, never the rest of the buffer.
            protocol.Parse(buffer.data(), static_cast<LONG>(count));
        }
    }

    // Both accessors return references into the library's scenario, so an assignment through them
    // changes what the components see from then on.
    FakeHidScenario& Hid() { return m_fakes->hid; }
    FakeBluetoothScenario& Bluetooth() { return m_fakes->bluetooth; }

private:
    void* m_library = nullptr;
    FakeDeviceScenarios* m_fakes = nullptr;
};

// ---- HID ------------------------------------------------------------------------------

// A frame: the header byte and one two-byte word per delivered channel.
Bytes HidFrame(const std::vector<std::array<std::uint8_t, 2>>& words) {
    // Each word is appended as its two bytes in order; for example, two words give a five-byte
    // frame.
    Bytes frame = {0x80};
    for (const auto& w : words)
        frame.insert(frame.end(), w.begin(), w.end());
    return frame;
}

// Each word is two 7-bit bytes read as a signed 14-bit value: 0x3F,0x7F gives 8191; 0x40,0x00
// gives -8192; 0x7F,0x7F gives -1. Each value goes to the channel that the map entry of its input
// names.
TEST_F(ServerDevice, HidFramesGiveTheDecodedValuesOnTheMappedChannels) {
    Register(CLSID_ZRTHidControl, FAKE_DEVICES_PATH);
    // `map` gives, for each of the four inputs, the channel it delivers to, or -1 when the input
    // is absent; one word is sent per mapped input.
    struct Case {
        const char* name;
        LONG inputs;
        std::array<LONG, 4> map;
        std::vector<std::array<std::uint8_t, 2>> words;   // one per delivered channel
        std::vector<Sink::Samples> expected;
    };
    // In the second case, input 0 maps to channel 3 and input 2 maps to channel 0. The two words
    // therefore arrive as 8191 on channel 3 and -8192 on channel 0, and the unmapped inputs
    // consume no word.
    const Case cases[] = {
        {"every input delivered", 4, {0, 1, 2, 3},
         {{0x3F, 0x7F}, {0x40, 0x00}, {0x7F, 0x7F}, {0x00, 0x05}},
         {{0, 0, {8191}}, {0, 1, {-8192}}, {0, 2, {-1}}, {0, 3, {5}}}},
        {"absent inputs skipped, channels remapped", 4, {3, -1, 0, -1},
         {{0x3F, 0x7F}, {0x40, 0x00}},
         {{0, 3, {8191}}, {0, 0, {-8192}}}},
        // The map spans four inputs, the frame holds two values: nothing is read past it.
        {"frame shorter than the map", 4, {-1, -1, 1, 2},
         {{0x7F, 0x7F}, {0x00, 0x7F}},
         {{0, 1, {-1}}, {0, 2, {127}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a default scenario, so the map and frames of the previous case
        // cannot leak into it.
        Hid() = {};
        Hid().inputs = c.inputs;
        std::copy(c.map.begin(), c.map.end(), Hid().map);
        const Bytes frame = HidFrame(c.words);
        // The recording holds the frame three times, so both the expected samples and the packet
        // count are three times those of one frame.
        Hid().frames = Record(frame + frame + frame);

        // The device class is both the byte transport and the protocol parser, which is why Pump
        // is given the same object twice.
        CZRTSolvarisPelvornProtocolDevice device;
        EXPECT_EQ(device.InitializeComponent(), S_OK);
        // Detection is false until Open succeeds; after that it is true without any data having
        // been parsed.
        EXPECT_FALSE(device.IsDetected());
        ASSERT_TRUE(device.Open("HID:0"));
        EXPECT_TRUE(device.IsDetected());
        EXPECT_EQ(device.GetDeviceName(), "HID:0");
        EXPECT_EQ(device.GetPhysicalChannelCount(), 4);
        EXPECT_EQ(device.GetBaseRate(), 2048.0f);
        EXPECT_EQ(device.GetProtocolType(), ZRTAPI_PROT_SOLVARIS_PELVORN);
        Sink sink;
        device.SetSink(&sink);
        // The three frames arrive through Prepare and Read and are decoded by Parse into calls on
        // the sink.
        Pump(device, device);

        std::vector<Sink::Samples> expected;
        // The expected list is the per-frame list repeated once for each recorded frame.
        for (int f = 0; f < 3; ++f)
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(sink.samples, expected);
        EXPECT_EQ(sink.packets, 3);
        // Raw bytes are counted, header bytes included. In the first case that is (1 + 4 × 2) × 3
        // = 27 bytes.
        EXPECT_EQ(device.GetStatistics().m_liBytesReceived, static_cast<LONG>(3 * frame.size()));
        EXPECT_TRUE(device.Close());
        // `closes` counts calls on the component, and it was reset for this case, so 1 means Close
        // closed the component exactly once.
        EXPECT_EQ(Hid().closes, 1);
    }
}

TEST_F(ServerDevice, HidQueriesAnswerTheComponentsValuesAndFailedCalibrationFailsTheOpen) {
    Register(CLSID_ZRTHidControl, FAKE_DEVICES_PATH);
    Hid().gain[1] = 0.25f;
    Hid().offset[1] = -12.6;   // kept rounded
    Hid().sensorType[0] = 129;
    Hid().sensorType[1] = ZRTAPI_SENS_TYPE_UNCONNECTED;
    Hid().sensorType[2] = -1;
    Hid().serial = "PV-01234";
    {
        CZRTSolvarisPelvornProtocolDevice device;
        device.InitializeComponent();
        ASSERT_TRUE(device.Open("HID:2"));
        EXPECT_EQ(device.GetChannelScale(1), 0.25f);
        // The offset is handed on rounded to a whole number: -12.6 comes back as -13.0.
        EXPECT_EQ(device.GetChannelOffset(1), -13.0f);
        EXPECT_STREQ(device.GetSerialString(), "PV-01234");
        EXPECT_EQ(device.GetBatteryLevel(), 3700);
        // Sensor type 129 reads as state 1, unconnected reads as 0, and -1 reads as -1. Untouched
        // channel 3 reads 1, while channels 4 and -1, outside the four physical channels, read -1.
        const std::pair<LONG, LONG> states[] = {{0, 1}, {1, 0}, {2, -1}, {3, 1}, {4, -1}, {-1, -1}};
        for (const auto& [channel, state] : states)
            EXPECT_EQ(device.GetSensorState(channel), state) << channel;
        EXPECT_TRUE(device.IsSensorConnected(3));
        Hid().failBattery = E_FAIL;
        EXPECT_EQ(device.GetBatteryLevel(), 5000);
    }

    // Pointers to members let one loop make either the gain query or the offset query fail, each
    // against a fresh scenario.
    const std::pair<const char*, HRESULT FakeHidScenario::*> failures[] = {
        {"gain", &FakeHidScenario::failGain}, {"offset", &FakeHidScenario::failOffset}};
    for (const auto& [name, member] : failures) {
        SCOPED_TRACE(name);
        Hid() = {};
        // The HRESULT given to the component comes back unchanged as the device's last error.
        Hid().*member = MakeHResult(0x80070005u);
        CZRTSolvarisPelvornProtocolDevice device;
        device.InitializeComponent();
        EXPECT_FALSE(device.Open("HID:0"));
        EXPECT_FALSE(device.IsOpened());
        // The failing query makes the whole Open fail, and the device does not stay opened.
        EXPECT_EQ(device.GetLastWin32Error(), 0x80070005u);
        EXPECT_EQ(Hid().closes, 1);   // what was opened is closed again
    }

    // Answers the encoder object could not use are refused the same way.
    const std::pair<const char*, std::function<void(FakeHidScenario&)>> nonsense[] = {
        {"gain not a number", [](FakeHidScenario& s) { s.gain[2] = std::numeric_limits<float>::quiet_NaN(); }},
        {"offset out of range", [](FakeHidScenario& s) { s.offset[0] = 1e12; }},
        {"channel beyond the table", [](FakeHidScenario& s) { s.map[3] = 16; }},
        {"more inputs than channels", [](FakeHidScenario& s) { s.inputs = 17; }},
    };
    // Each entry spoils one answer of an otherwise default scenario. Every such open fails with
    // E_INVALIDARG as its last error, and the component that was opened is closed once.
    for (const auto& [name, spoil] : nonsense) {
        SCOPED_TRACE(name);
        Hid() = {};
        spoil(Hid());
        CZRTSolvarisPelvornProtocolDevice device;
        device.InitializeComponent();
        EXPECT_FALSE(device.Open("HID:0"));
        EXPECT_EQ(device.GetLastWin32Error(), static_cast<DWORD>(E_INVALIDARG));
        EXPECT_EQ(Hid().closes, 1);
    }
}

TEST_F(ServerDevice, HidWithoutComponentOrDeviceFailsAtOnce) {
    // No component registered: the server exception with 0x800400DC.
    CZRTSolvarisPelvornProtocolDevice bare;
    // The check of 0 ms shows the failure comes without any retry wait.
    EXPECT_EQ(WaitedMs([&] {
                  try {
                      bare.InitializeComponent();
                      // If InitializeComponent returns instead of throwing, this records a failure
                      // without leaving the lambda, so WaitedMs still returns.
                      ADD_FAILURE() << "no exception";
                  } catch (const CZRTAPI_Exception& e) {
                      EXPECT_EQ(e.m_hResult, ZRTAPI_E_SLV_PELVORN_CONTROL);
                      EXPECT_EQ(e.m_szClassName, "CZRTSolvarisPelvornProtocolDevice");
                      // The exception names InitializeDriver as its method even though
                      // InitializeComponent was the call made.
                      EXPECT_EQ(e.m_szMethodName, "InitializeDriver");
                  }
              }), 0);
    // After a failed initialisation Open fails rather than using a component that does not exist.
    EXPECT_FALSE(bare.Open("HID:0"));

    // A component without a device, and names that are not HID names.
    Register(CLSID_ZRTHidControl, FAKE_DEVICES_PATH);
    // The component exists, but its scenario has no device, so the open fails at the component and
    // reports the scenario's code.
    Hid().device = false;
    CZRTSolvarisPelvornProtocolDevice device;
    device.InitializeComponent();
    EXPECT_EQ(WaitedMs([&] { EXPECT_FALSE(device.Open("HID:0")); }), 0);
    EXPECT_EQ(device.GetLastWin32Error(), static_cast<DWORD>(kFakeNoDevice));
    Hid().device = true;
    // A name is refused when its prefix is not HID:, when the number after the prefix is empty or
    // not a digit, or when the number is negative.
    for (const char* name : {"COM1", "HID:", "HID:x", "HID:-1"})
        EXPECT_FALSE(device.Open(name)) << name;
    // `opens` stays 0 across the device-less attempt and all four names, so none of them counted
    // as an open at the component.
    EXPECT_EQ(Hid().opens, 0);
}

TEST_F(ServerDevice, HidPurgeDrainsAndGivesUpAfterHalfASecondAgainstAnEndlessStream) {
    Register(CLSID_ZRTHidControl, FAKE_DEVICES_PATH);
    // The 20,000 bytes of 0x01 are a finite backlog that Purge must throw away.
    Hid().frames = Record(Bytes(20000, 0x01));
    CZRTSolvarisPelvornProtocolDevice device;
    device.InitializeComponent();
    ASSERT_TRUE(device.Open("HID:0"));
    // After a successful purge the next Read delivers nothing.
    EXPECT_TRUE(device.Purge());
    DWORD count = 100;
    std::uint8_t buffer[100];
    ASSERT_TRUE(device.Read(buffer, &count));
    EXPECT_EQ(count, 0u);

    // With an endless stream there is always more to drain, so only the time limit can end the
    // purge.
    Hid().endless = true;
    // It gives up once half a second has passed (a slow machine only takes longer);
    // a purge that never gave up would hang here.
    EXPECT_GE(Milliseconds([&] { EXPECT_FALSE(device.Purge()); }), 450.0);
}

// ---- Bluetooth ------------------------------------------------------------------------

TEST_F(ServerDevice, BluetoothDriverDeliversFlexFramesAndAnswersTheQueries) {
    // The fake library is also registered as the Bluetooth driver, so the Bluetooth scenario's
    // fields drive this device.
    Register(CLSID_ZRTBluetoothDriver, FAKE_DEVICES_PATH);
    const std::vector<int> a = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10};
    // The second frame carries the 16-bit extremes 32767 and -32768, which must reach the sink
    // unchanged as floats.
    const std::vector<int> b = {32767, -32768, 0, 0, 0, 0, 0, 0, 0, 100};
    Bluetooth().frames = Record(hand::Solvaris(7, 0, a) + hand::Solvaris(8, 0, b) + hand::Solvaris(9, 0, a));

    CZRTBluetoothProtocolDevice device;
    EXPECT_EQ(device.InitializeComponent(), S_OK);
    // A second initialisation returns S_OK without calling the driver again.
    EXPECT_EQ(device.InitializeComponent(), S_OK);
    EXPECT_EQ(Bluetooth().initializes, 1);   // remembered once it succeeded
    ASSERT_TRUE(device.Open("HCIBT:AUTO"));
    EXPECT_EQ(Bluetooth().connectedName, "HCIBT:AUTO");
    EXPECT_TRUE(device.IsConnected());
    EXPECT_EQ(device.GetPhysicalChannelCount(), 10);
    EXPECT_FALSE(device.IsDetected());
    Sink sink;
    device.SetSink(&sink);
    Pump(device, device);

    // Each frame is expected as one call of kind 4 at index 0, carrying all ten values in order.
    auto frame = [](const std::vector<int>& v) { return Sink::Samples{4, 0, std::vector<float>(v.begin(), v.end())}; };
    EXPECT_EQ(sink.samples, (std::vector<Sink::Samples>{frame(a), frame(b), frame(a)}));
    // All three frames together produce only one status-complete notification.
    EXPECT_EQ(sink.statusCompletes, 1);
    EXPECT_TRUE(device.IsDetected());

    // The queries, with the fallbacks of the ones that fail.
    EXPECT_STREQ(device.GetSerialString(), "DAXXXXX");
    Bluetooth().serial = "DA12345";
    EXPECT_STREQ(device.GetSerialString(), "DA12345");
    // Sensor state is 1 while the driver answers and -1 once the driver's call fails.
    EXPECT_EQ(device.GetSensorState(0), 1);
    Bluetooth().failSensorState = true;
    EXPECT_EQ(device.GetSensorState(0), -1);
    EXPECT_EQ(device.GetDeviceName(), "ERROR_GETTING_DEVICE_NAME");
    Bluetooth().deviceName = "00:11:22:33:44:55";
    EXPECT_EQ(device.GetDeviceName(), "00:11:22:33:44:55");
    // The model type, hardware revision and time-out answers are fixed values; the scenario is not
    // consulted for them.
    EXPECT_EQ(device.GetModelType(), -1);
    EXPECT_EQ(device.GetHardwareRevision(), 0);
    EXPECT_EQ(device.GetTimeoutPeriod(), -1);
    EXPECT_EQ(device.GetStatusCount(), 1u);
    EXPECT_EQ(device.GetBatteryLevel(), 3900);
    EXPECT_EQ(device.GetSerialNumber(), 4242);
    EXPECT_EQ(device.GetSensorBitmap(), 3);
    EXPECT_EQ(device.GetProtocolType(), ZRTAPI_PROT_SOLVARIS_FLEX);
    EXPECT_EQ(device.GetBaseRate(), 2048.0f);

    // StartDevice and Resume each start the driver, which gives two starts, while StopDevice gives
    // one stop.
    EXPECT_TRUE(device.StartDevice());
    EXPECT_TRUE(device.Resume());
    EXPECT_TRUE(device.StopDevice());
    EXPECT_EQ(Bluetooth().starts, 2);
    EXPECT_EQ(Bluetooth().stops, 1);
    // A second Open while connected fails, and the connection stays as it was until Close.
    EXPECT_FALSE(device.Open("HCIBT:AUTO"));   // open already
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsConnected());
}

TEST_F(ServerDevice, BluetoothFailuresComeBackAsTheirCodesAtOnce) {
    // Not registered, and registered with a library that is not there.
    const std::pair<const char*, HRESULT> creations[] = {
        {nullptr, REGDB_E_CLASSNOTREG},
        {"/nonexistent/libZRTBluetoothDriver.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
    };
    // The first row runs before anything is registered, so the class is unknown. The second row
    // registers a path that does not exist, so loading the library fails.
    for (const auto& [library, code] : creations) {
        if (library != nullptr)
            Register(CLSID_ZRTBluetoothDriver, library);
        CZRTBluetoothProtocolDevice device;
        // Both creation failures return their own code at once, with no wait.
        EXPECT_EQ(WaitedMs([&] { EXPECT_EQ(device.InitializeComponent(), code); }), 0);
        EXPECT_EQ(WaitedMs([&] { EXPECT_FALSE(device.Open("HCIBT:AUTO")); }), 0);
        // Whichever way creation failed, Open reports ZRTAPI_E_BLUETOOTH_INIT as its last error.
        EXPECT_EQ(device.GetLastWin32Error(), static_cast<DWORD>(ZRTAPI_E_BLUETOOTH_INIT));
    }

    // This overwrites the nonexistent path registered by the loop, so the rest of the test reaches
    // the fake library.
    Register(CLSID_ZRTBluetoothDriver, FAKE_DEVICES_PATH);
    {
        Bluetooth().initialize = E_ACCESSDENIED;
        CZRTBluetoothProtocolDevice device;
        EXPECT_EQ(device.InitializeComponent(), E_ACCESSDENIED);
        Bluetooth().initialize = S_OK;
        EXPECT_EQ(device.InitializeComponent(), S_OK);   // a failed initialise is tried again
        EXPECT_EQ(Bluetooth().initializes, 2);
    }
    {
        // A delivery short of what its kind promises never reaches the encoder.
        Bluetooth().frames = Record(hand::Solvaris(1, 0, std::vector<int>(10, 7)));
        // The recording holds one frame of ten values, but the scenario reports a count of 2. The
        // frame is dropped before the sink sees it, while the status still completes once.
        Bluetooth().count = 2;
        CZRTBluetoothProtocolDevice device;
        ASSERT_EQ(device.InitializeComponent(), S_OK);
        ASSERT_TRUE(device.Open("HCIBT:AUTO"));
        Sink sink;
        device.SetSink(&sink);
        Pump(device, device);
        EXPECT_TRUE(sink.samples.empty());
        EXPECT_EQ(sink.statusCompletes, 1);
    }
    // The same driver without a device fails Open at once with the scenario's no-device code.
    Bluetooth().device = false;
    CZRTBluetoothProtocolDevice device;
    ASSERT_EQ(device.InitializeComponent(), S_OK);
    EXPECT_EQ(WaitedMs([&] { EXPECT_FALSE(device.Open("HCIBT:AUTO")); }), 0);
    EXPECT_EQ(device.GetLastWin32Error(), static_cast<DWORD>(kFakeNoDevice));
    EXPECT_FALSE(device.IsOpened());
}

// ---- Our real components on this machine ---------------------------------------------

TEST_F(ServerDevice, RealComponentsRegisteredWithTovregsvrFindNoDeviceAtOnce) {
    // Runs the registration tool on our real HID and Bluetooth libraries. The tool must exit with
    // 0, and its output is printed if it does not.
    for (const char* library : {HID_CONTROL_PATH, BLUETOOTH_DRIVER_PATH}) {
        const auto result = tovtest::RunTool({TOVREGSVR_PATH, "/s", library});
        ASSERT_EQ(result.exitCode, 0) << library << ": " << result.output;
    }

    CZRTSolvarisPelvornProtocolDevice hid;
    ASSERT_EQ(hid.InitializeComponent(), S_OK);
    EXPECT_EQ(WaitedMs([&] { EXPECT_FALSE(hid.Open("HID:0")); }), 0);
    // The real components' error codes depend on the machine, so only a nonzero error is required.
    EXPECT_NE(hid.GetLastWin32Error(), 0u);

    CZRTBluetoothProtocolDevice bluetooth;
    ASSERT_EQ(bluetooth.InitializeComponent(), S_OK);
    EXPECT_EQ(WaitedMs([&] { EXPECT_FALSE(bluetooth.Open("HCIBT:AUTO")); }), 0);
    EXPECT_NE(bluetooth.GetLastWin32Error(), 0u);
    EXPECT_FALSE(bluetooth.IsConnected());
    // Without a connection the device name falls back to the same text that the fake driver's
    // failure gave.
    EXPECT_EQ(bluetooth.GetDeviceName(), "ERROR_GETTING_DEVICE_NAME");

    // The same tool, run with /u added, must also exit with 0 for each library at the end.
    for (const char* library : {HID_CONTROL_PATH, BLUETOOTH_DRIVER_PATH})
        EXPECT_EQ(tovtest::RunTool({TOVREGSVR_PATH, "/u", "/s", library}).exitCode, 0);
}

}  // namespace
