// The older serial encoder: the server reports it at 20 samples a second on a COM
// port, and the device reads it through the serial library from the serial
// simulator on a pseudo-terminal mapped to that port.
#include "app/device/OstrandErrorDialog.h"
#include "app/device/tests/DeviceFixture.h"

#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "platform/ui/ControlId.h"
#include "testing/CapturedLog.h"
#include "testing/ScriptedPrompter.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"
#include "tools/serial_simulator/EncoderSimulator.h"
#include "tools/serial_simulator/EncoderStream.h"
#include "tools/sim_common/ContactScript.h"
#include "tools/zrt_simulator/ZrtServe.h"


#include <chrono>
#include <functional>
#include <memory>

namespace {

using devicetest::DeviceTest;

class SerialPathTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        m_settings.encoderType = encsim::kOstrandPlus;
        m_settings.values[5] = 2000;   // F: converts to 9279
        m_settings.values[6] = 0;      // G: the probe button released
        m_settings.battery = 3312;
        m_simulator = std::make_unique<encsim::CEncoderSimulator>(m_settings);
        ASSERT_TRUE(m_simulator->Start());
        ASSERT_TRUE(MapCommPort(7, m_simulator->SlavePath()));
        m_server->rate = 20.0f;
        m_server->connection = "\\\\.\\COM7";
    }
    void TearDown() override {
        m_device.reset();
        m_simulator.reset();
        DeviceTest::TearDown();
    }
    // A timer tick once another packet has reached the port whole, as the device's
    // 50 ms timer meets the encoder's packets: every tick reads at least one packet,
    // however late the simulator gets it onto the line. A packet still on its way is
    // read by the next tick.
    void PacketTick() {
        const std::uint64_t delivered = m_simulator->PacketsDelivered();
        ASSERT_TRUE(tovtest::PollUntil([&] { return m_simulator->PacketsDelivered() > delivered; }))
            << "the simulator stopped sending";
        Tick(50);
    }
    // Packet ticks until `done` holds, at most 100 of them.
    bool TickUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i)
            PacketTick();
        return done();
    }
    void Set(int f, int g) {
        m_settings.values[5] = f;
        m_settings.values[6] = g;
        m_simulator->SetSettings(m_settings);
    }

    // Another kind of encoder (a Tessaron stream, the probe on skin) answering on
    // COM7; null when it could not start there.
    static std::unique_ptr<zrtsim::CZrtSimulator> AnotherEncoderOnCom7() {
        zrtsim::StreamSettings settings;
        settings.protocol = zrtsim::kTessaron;
        settings.values[5] = 2000;
        auto stream = std::make_unique<zrtsim::CZrtSimulator>(settings, zrtsim::ServeOptions{});
        if (!stream->Start() || !MapCommPort(7, stream->SlavePath()))
            return nullptr;
        return stream;
    }

    encsim::EncoderSettings m_settings;
    std::unique_ptr<encsim::CEncoderSimulator> m_simulator;
};

TEST_F(SerialPathTest, ValuesProbeAndBatteryComeFromTheSerialLink) {
    ASSERT_TRUE(Device().IsOpen());
    EXPECT_TRUE(Device().IsSerialMode());
    EXPECT_EQ(Device().GetComNumber(), 7);
    EXPECT_EQ(m_server->closes, 1) << "the server lets the port go";
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    EXPECT_EQ(Device().GetTimerInterval(), 50);
    float volts = 0;
    // The battery comes in one auxiliary packet of every ten.
    ASSERT_TRUE(TickUntil([&] {
        return Device().handed.size() >= 2 && Device().handed.back().value == 9279 && Device().GetBatteryVolts(&volts) && volts > 0;
    }));
    EXPECT_EQ(Device().handed[0].code, RC_TRACE_START);
    EXPECT_FLOAT_EQ(volts, 7.20f);
    EXPECT_EQ(Device().GetBatteryPaneText(), "Battery: 7.20V");

    devicetest::CountingTargets targets;
    Device().SetProbeButtonTargets(&targets);
    Model().m_nTestMode = kPointTestMode;
    Set(-4000, 4500);   // off the skin, button pressed
    ASSERT_TRUE(TickUntil([&] { return Device().handed.back().code == RC_TRACE_END && targets.probeButtons > 0; }));
    for (int i = 0; i < 5; ++i)
        PacketTick();
    EXPECT_EQ(targets.probeButtons, 1) << "held down: one step";
    Set(-4000, 0);
    for (int i = 0; i < 5; ++i)
        PacketTick();
    Set(-4000, 4500);
    EXPECT_TRUE(TickUntil([&] { return targets.probeButtons == 2; })) << "released and pressed again";
    EXPECT_FLOAT_EQ((Device().GetBatteryVolts(&volts), volts), 7.20f) << "kept between packets";
}

// What the serial simulator plays by default, read every 50 ms: each contact makes
// a trace whose hold locks on the plateau.
TEST_F(DeviceTest, TheSerialSimulatorsProbeOnSkinMakesATraceThatLocksPerContact) {
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    const zrtsim::ProbeOptions contacts;
    const zrtsim::ContactScript script = contacts.Script();
    for (int ms = 0; ms < script.PlateauEndMs(2) + 1000; ms += 50)
        Device().DetectContact(Device().ConvertReading(script.At(ms).raw), false);
    ASSERT_EQ(Model().GetTraces().GetCount(), 3);
    std::size_t contact = 0;
    for (const CMeasurementTrace* trace : Model().GetTraces()) {
        // The reading of the plateau once the five-value average has settled.
        int plateau = 0;
        for (int i = 0; i < 5; ++i)
            plateau = Device().ConvertReading(zrtsim::RawForReading(contacts.levels[contact])) / 10;
        ++contact;
        EXPECT_NE(trace->m_Hold, 0);
        EXPECT_NEAR(trace->m_Peak, plateau, 1);
        EXPECT_LT(trace->m_Hold, trace->m_Peak) << "locked on the sag after the peak";
        EXPECT_NEAR(plateau, contacts.levels[contact - 1] / 10, 1) << "the level is the reading";
    }
}

TEST_F(SerialPathTest, AStoppedEncoderIsReportedOnlyAfterTheReadsKeepFailing) {
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    for (int i = 0; i < 5; ++i)
        PacketTick();
    // COM7 stops naming the terminal before it closes: its number is free for
    // the next terminal made, by any process, which the reopen must not find.
    ASSERT_TRUE(MapCommPort(7, AppFile("terminal-gone")));
    m_simulator.reset();   // the line hangs up
    std::string shown;
    tovtest::WhenModal([&](QWidget* dialog) {
        shown = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    // The server finds no encoder any more. The failure to close the hung-up port
    // goes to the log only, before the device's own words.
    m_server->encoders = 0;
    tovtest::ScriptedPrompter prompts;
    const tovtest::CapturedLog log;
    // The reads fail from the hang-up on (what was still buffered may come first);
    // the dialog comes with the read after the 31st failure in a row.
    int failedBefore = 0;
    for (int ticks = 0; shown.empty() && ticks < 200; ++ticks) {
        ASSERT_TRUE(Device().IsTimerRunning()) << "still measuring after " << failedBefore << " failed reads";
        failedBefore = Device().GetSerialLink()->GetFailedReads();
        Tick(50);
    }
    EXPECT_EQ(failedBefore, OstlinkSerialLink::kMaxFailedReads - 1);
    EXPECT_EQ(shown, "Encoder device not found.");
    EXPECT_TRUE(prompts.Shown().empty()) << "the gone port is not opened again: " << prompts.Shown().front().text;
    EXPECT_FALSE(Device().IsTimerRunning());
    EXPECT_NE(log.Text().find("COM7: closing the port failed: Escape comm. function failure."), std::string::npos)
        << log.Text();
}

// The older encoder is lost while measuring, and another kind of encoder comes on
// the same port. Trace looks for an encoder as at the start and reads the new one
// as what it is: the port is not opened again as the older encoder's.
TEST_F(SerialPathTest, AfterTheOlderEncoderIsLostTraceLooksForAnEncoderAgain) {
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    ASSERT_TRUE(TickUntil([&] { return !Device().handed.empty(); }));
    ASSERT_TRUE(MapCommPort(7, AppFile("terminal-gone")));
    m_simulator.reset();
    m_server->encoders = 0;   // nothing to find while it is gone
    std::string shown;
    tovtest::WhenModal([&](QWidget* dialog) {
        shown = GetDlgItemText(dialog, COstrandErrorDialog::IDC_MESSAGE);
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    for (int ticks = 0; shown.empty() && ticks < 200; ++ticks)
        Tick(50);
    ASSERT_EQ(shown, "Encoder device not found.");

    // Another encoder on the port, which the server reports at 32 samples a second.
    const std::unique_ptr<zrtsim::CZrtSimulator> other = AnotherEncoderOnCom7();
    ASSERT_TRUE(other);
    m_server->encoders = 1;
    m_server->rate = 32.0f;
    m_server->sampleF = [](std::int64_t) { return 2000.0f; };   // the probe on skin
    const int scans = m_server->scans;
    const std::size_t before = Device().handed.size();
    ASSERT_TRUE(Device().StartMeasuring(1));
    EXPECT_GT(m_server->scans, scans) << "looked for an encoder";
    EXPECT_FALSE(Device().IsSerialMode());
    EXPECT_EQ(Device().GetConnectionKind(), COstrandDevice::kServerConnection);
    EXPECT_EQ(Device().GetTimerInterval(), 45);
    Ticks(3);
    ASSERT_GT(Device().handed.size(), before);
    EXPECT_EQ(Device().handed.back().code, RC_TRACE_POINT) << "the server's readings";
}

// The port opens while the encoder is in the middle of a packet, at any byte of
// it. The spoiled packet costs only its own bytes: the read that sees them decodes
// the whole packets after it too, and no read counts as failed. A link that gave up
// the tick at the spoiled packet fell a packet further behind with every tick and
// told of a lost encoder.
TEST_F(DeviceTest, AReadThatJoinsThePacketsMidwayTakesTheWholePacketsAfterIt) {
    encsim::EncoderSettings settings;
    settings.encoderType = encsim::kOstrandPlus;
    settings.values[5] = 2000;
    settings.values[6] = 0;
    const encsim::Bytes first = encsim::EncoderPacket(settings, 0);
    for (std::size_t joined = 1; joined < first.size(); ++joined) {
        SCOPED_TRACE("joined at byte " + std::to_string(joined) + " of " + std::to_string(first.size()));
        CPseudoTerminal terminal;
        ASSERT_TRUE(terminal.IsOpen());
        ASSERT_TRUE(MapCommPort(8, terminal.SlavePath()));
        OstlinkSerialLink link;
        ASSERT_TRUE(link.Open(8));
        encsim::Bytes stream(first.begin() + static_cast<std::ptrdiff_t>(joined), first.end());
        for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
            const encsim::Bytes packet = encsim::EncoderPacket(settings, sequence);
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        ASSERT_TRUE(terminal.Write(stream));
        std::optional<int> value;
        bool probe = false;
        float battery = 0;
        // The terminal hands the bytes over in its own time; nothing else arrives.
        int read = 0;
        ASSERT_TRUE(tovtest::PollUntil([&] {
            read = link.Read(value, probe, battery);
            return read != 0 || link.GetFailedReads() != 0 || value.has_value();
        }));
        ASSERT_EQ(read, 0);
        ASSERT_EQ(link.GetFailedReads(), 0);
        EXPECT_EQ(value, 2000);
        link.Release();
    }
}

// A port whose stream is not the older encoder's (another encoder answers there)
// decodes into packets whose checksums do not match: none of them is a reading, and
// the link says so as for a silent encoder.
TEST_F(SerialPathTest, AnotherEncodersStreamOnThePortIsNeverTakenForReadings) {
    const std::unique_ptr<zrtsim::CZrtSimulator> other = AnotherEncoderOnCom7();
    ASSERT_TRUE(other);
    zrtsim::CZrtSimulator& stream = *other;
    m_simulator.reset();
    ASSERT_TRUE(Device().IsSerialMode());
    Model().m_nTraceMode = 1;
    ASSERT_TRUE(Device().StartMeasuring(1));
    float volts = 0;
    tovtest::ScriptedPrompter prompts;
    // Fewer ticks than the link waits before it tells of a silent encoder.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(Device().IsTimerRunning());
        const std::uint64_t sent = stream.PacketsSent();
        ASSERT_TRUE(tovtest::PollUntil([&] { return stream.PacketsSent() >= sent + 10; }));
        Tick(50);
        EXPECT_TRUE(Device().handed.empty()) << "tick " << i << ": " << ::testing::PrintToString(Device().handed);
    }
    EXPECT_GT(stream.PacketsSent(), 100u);
    EXPECT_TRUE(Device().GetBatteryVolts(&volts));
    EXPECT_LE(volts, 0.0f) << "no battery from the stream";
    Device().StopMeasuring();
}

}  // namespace
