// The FTDI transport and the ZR-USB port against the module simulator, on a
// manual clock: the module's command sequences, resynchronisation, firmware and
// loader queries, mode commands, the switch output and input, purging, device
// filters and reopening; and the D2XX library itself, missing and present.
#include "encoder_server/transport/ZRTD2xx.h"
#include "encoder_server/transport/ZRTFTDIPort.h"
#include "encoder_server/transport/ZRUSBPort.h"
#include "encoder_server/tests/ZRUSBSimulator.h"
#include "platform/base/Clock.h"
#include "testing/TestEnvironment.h"

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a run of one byte value; the resynchronisation cases use it for runs of 0x55, the ASCII
// 'U'.
Bytes Repeat(std::size_t count, std::uint8_t byte) { return Bytes(count, byte); }

// Takes the first vector by value, so the caller's vector is untouched and the joined result can
// be returned from the copy.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the port tells the encoder, in order: "switch on", "switch off",
// "failure on", "failure off".
class CSwitchRecorder final : public CZRTEncoderIntimate {
public:
    // Always 0, since these tests look only at the switch and failure callbacks.
    double GetChannelCorrection(LONG) override { return 0.0; }
    void OnEventSwitch(bool on) override { events.push_back(on ? "switch on" : "switch off"); }
    void OnEventOutputFailure(bool requested) override { events.push_back(requested ? "failure on" : "failure off"); }

    // Filled in callback order; tests clear it between phases and compare whole sequences.
    std::vector<std::string> events;
};

// Every wait of the port goes through the clock, so on the manual clock a test's
// waits are what SleptMs says, whatever the machine's speed.
class ServerZRUSB : public tovtest::TovricTest {
protected:
    // Only the serial number is set; everything else is the simulator's default firmware module,
    // whose firmware query reads back through the port as 0x01020403.
    CZRUSBSimulator::Module Firmware(std::string serial = "ZR000001") {
        CZRUSBSimulator::Module module;
        module.serialNumber = std::move(serial);
        return module;
    }
    // A module running its loader with the new-loader flag set; in the initialisation cases
    // version 105 reads as a new loader and 104 does not, with the same flag.
    CZRUSBSimulator::Module Loader(DWORD version) {
        CZRUSBSimulator::Module module;
        module.loaderRunning = true;
        module.loaderFlag = 1;
        module.loaderVersion = version;
        return module;
    }

    // Opens "USB:n" and forgets what the initialisation wrote.
    std::unique_ptr<CZRUSBPort> OpenModule(int device = 0) {
        auto port = std::make_unique<CZRUSBPort>();
        EXPECT_TRUE(port->Open(("USB:" + std::to_string(device)).c_str())) << port->GetLastWin32Error();
        // Clearing here lets later checks compare only the bytes of the command under test, not
        // the initialisation sequence such as 8, 21, 27, 30, 8, 15 for firmware.
        m_sim.ClearWritten(device);
        return port;
    }

    std::int64_t Now() { return m_clock.MonotonicMs(); }

    // Declaration order matters: the clock and simulator are built before the scoped objects that
    // take them and are destroyed after those objects, as the language orders members.
    ManualClock m_clock;
    ScopedClock m_scopedClock{m_clock};
    CZRUSBSimulator m_sim;
    ScopedD2xx m_scopedD2xx{m_sim};
};

// ---- Opening and initialisation --------------------------------------------------------

TEST_F(ServerZRUSB, InitializationQueriesTheModuleAndSetsTheLatency) {
    // Firmware opening writes 8, 21, 27, 30, 8, 15; a loader gets 86, the loader information
    // query, inserted after 27, and only a loader reports a nonzero GetLoaderInfo.
    const struct {
        const char* what;
        CZRUSBSimulator::Module module;
        Bytes written;
        DWORD loader;
        bool newLoader;
    } cases[] = {
        {"firmware", Firmware(), {8, 21, 27, 30, 8, 15}, 0, false},
        {"loader 105", Loader(105), {8, 21, 27, 86, 30, 8, 15}, 105, true},
        {"loader 104", Loader(104), {8, 21, 27, 86, 30, 8, 15}, 104, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh simulator per case, installed for this iteration only, keeps one module's
        // written bytes and call log out of the next; the fixture's m_sim stays empty here.
        CZRUSBSimulator sim;
        ScopedD2xx scoped(sim);
        sim.AddDevice(c.module);
        CZRUSBPort port;
        ASSERT_TRUE(port.Open("USB:0")) << port.GetLastWin32Error();
        EXPECT_EQ(sim.Written(0), c.written);
        EXPECT_EQ(sim.Latency(0), 1);
        // The D2XX calls come in a fixed order: open by index first, then FT_SetTimeouts with a
        // 1000 ms read and 500 ms write timeout, and the 1 ms latency timer last.
        EXPECT_EQ(sim.Calls().front(), "FT_Open 0");
        EXPECT_EQ(sim.Calls()[1], "FT_SetTimeouts 1000 500");
        EXPECT_EQ(sim.Calls().back(), "FT_SetLatencyTimer 1");
        EXPECT_EQ(port.GetLoaderInfo(true), c.loader);
        EXPECT_EQ(port.IsNewLoader(), c.newLoader);
        EXPECT_TRUE(port.IsOpened());
        EXPECT_EQ(port.GetDeviceName(), "USB:0");
        EXPECT_EQ(port.GetSerialNumberBuffer(), c.module.serialNumber);
    }
}

TEST_F(ServerZRUSB, TheFirmwareVersionSwapsItsLastTwoBytesAndAWrongReplyKeepsTheCachedOne) {
    m_sim.AddDevice(Firmware());
    auto port = OpenModule();
    EXPECT_EQ(port->GetFirmwareVersion(true), 0x01020403u);

    // Replies of three, five and zero bytes are all refused: a refused reply makes a fresh query
    // return 0 and leaves the cached value in place.
    for (const Bytes& reply : {Bytes{9, 9, 9}, Bytes{9, 9, 9, 9, 9}, Bytes{}}) {
        // Scripts the module's answer to command byte 15, the firmware query that ends the
        // initialisation.
        m_sim.Script(0, 15, reply);
        EXPECT_EQ(port->GetFirmwareVersion(false), 0u) << reply.size();
        EXPECT_EQ(port->GetFirmwareVersion(true), 0x01020403u);
    }
    // Traced: reply AA BB CC DD gives 0xAABBDDCC, the bytes in order with the last two exchanged,
    // and this value also replaces the cached one.
    m_sim.Model(0).firmwareReply = {0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(port->GetFirmwareVersion(false), 0xAABBDDCCu);
    EXPECT_EQ(port->GetFirmwareVersion(true), 0xAABBDDCCu);
}

TEST_F(ServerZRUSB, TheLoaderInformationIsFiveBytesAndAWrongReplyKeepsTheCachedOne) {
    m_sim.AddDevice(Loader(0x01020305));
    auto port = OpenModule();
    EXPECT_EQ(port->GetLoaderInfo(true), 0x01020305u);
    // Two bytes instead of five: the fresh query returns 0 and the cached 0x01020305 survives.
    m_sim.Script(0, 86, {1, 2});
    EXPECT_EQ(port->GetLoaderInfo(false), 0u);
    EXPECT_EQ(port->GetLoaderInfo(true), 0x01020305u);
    // A five-byte reply starting with 0 reads as 105 and is cached with the new-loader flag clear,
    // so IsNewLoader is false despite version 105.
    m_sim.Script(0, 86, {0, 105, 0, 0, 0});
    EXPECT_EQ(port->GetLoaderInfo(false), 105u);
    EXPECT_FALSE(port->IsNewLoader());   // the flag is clear
    // Without the loader running the query is not asked.
    m_sim.Model(0).loaderRunning = false;
    m_sim.ClearWritten(0);
    EXPECT_EQ(port->GetLoaderInfo(false), 105u);
    // Only the resynchronisation 8 and the 21, 27 loader check go out; with no loader answering,
    // 86 is not sent and the cached 105 comes back.
    EXPECT_EQ(m_sim.Written(0), (Bytes{8, 21, 27}));
}

TEST_F(ServerZRUSB, OnlyTheModulesIdentifiersAreKept) {
    CZRUSBSimulator::Module other = Firmware();
    // The FTDI vendor id in the high 16 bits, but a different product id in the low 16.
    other.id = (DWORD{kFTDIVendorId} << 16) | 0x6001;
    m_sim.AddDevice(other);
    {
        CZRUSBPort port;
        // The port opens the device, sees the wrong identifier, closes it again and reports
        // FT_DEVICE_NOT_FOUND without writing a byte.
        EXPECT_FALSE(port.Open("USB:0"));
        EXPECT_FALSE(port.IsOpened());
        EXPECT_EQ(port.GetLastWin32Error(), FT_DEVICE_NOT_FOUND);
        EXPECT_EQ(m_sim.Calls().back(), "FT_Close 0");
        EXPECT_FALSE(m_sim.IsOpen(0));
        EXPECT_TRUE(m_sim.Written(0).empty());
    }
    // The plain FTDI transport takes any device.
    CFTDIPort port;
    EXPECT_TRUE(port.Open("USB:0"));
    EXPECT_TRUE(m_sim.IsOpen(0));
    EXPECT_EQ(port.GetClassType(), ZRT_DEVICE_FTDI);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(m_sim.IsOpen(0));
    // Closing also resets the device index to -1.
    EXPECT_EQ(port.GetDeviceIndex(), -1);
}

TEST_F(ServerZRUSB, ReopenFindsTheModuleBySerialNumber) {
    m_sim.AddDevice(Firmware("ZR000001"));
    m_sim.AddDevice(Firmware("ZR000002"));
    auto port = OpenModule(1);
    // Reopen refuses while the port is still open.
    EXPECT_FALSE(port->Reopen());   // still open
    ASSERT_TRUE(port->Close());
    EXPECT_FALSE(m_sim.IsOpen(1));

    ASSERT_TRUE(port->Reopen()) << port->GetLastWin32Error();
    // Reopening goes by serial number through FT_OpenEx, so it lands on device 1 again rather than
    // on index 0.
    EXPECT_NE(std::find(m_sim.Calls().begin(), m_sim.Calls().end(), "FT_OpenEx ZR000002"), m_sim.Calls().end());
    EXPECT_TRUE(m_sim.IsOpen(1));
    EXPECT_FALSE(m_sim.IsOpen(0));
    EXPECT_TRUE(port->IsOpened());
    EXPECT_EQ(port->GetDeviceName(), "USB:1");
    // Written(1) was cleared at opening and not since, so its first byte is the 8 sent by the
    // reopen; the latency timer is set again as well.
    EXPECT_EQ(m_sim.Written(1).front(), 8);   // resynchronised
    EXPECT_EQ(m_sim.Latency(1), 1);
}

TEST_F(ServerZRUSB, TheLoaderAnswersWithItsNameInMoreThanSevenBytes) {
    m_sim.AddDevice(Firmware());
    auto port = OpenModule();
    // The reply to command 27 counts as the loader only when it is at least 8 bytes long and
    // contains "ZRT_LDR" anywhere in it, as the case with two leading NUL bytes shows.
    const struct { std::string reply; bool loader; } cases[] = {
        {"ZRT_LDR 1.05\r\n", true},
        {std::string("\0\0ZRT_LDR", 9), true},
        {"ZRT_LDR", false},   // 7 bytes are not enough
        {"ZRT_APP 2.0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        m_sim.Script(0, 27, Bytes(c.reply.begin(), c.reply.end()));
        const std::int64_t start = Now();
        EXPECT_EQ(port->IsLoaderMode(), c.loader) << c.reply;
        // Replies shorter than 8 bytes cost the full 500 ms wait; "ZRT_APP 2.0", 11 bytes long,
        // returns at once yet is not the loader.
        EXPECT_EQ(Now() - start >= 500, c.reply.size() < 8) << c.reply;
        // Each query writes the resynchronisation 8, then 21, then 27.
        EXPECT_EQ(Bytes(m_sim.Written(0).end() - 3, m_sim.Written(0).end()), (Bytes{8, 21, 27}));
    }
}

// ---- Resynchronisation ---------------------------------------------------------------

TEST_F(ServerZRUSB, ResynchronisationNeeds32BytesU) {
    // The reply to command 8 must hold 32 consecutive 0x55 bytes, and any other byte restarts the
    // count. Traced: 20 U, a 0, then 32 U stops at once, while 20 U, a 0, then 12 U has 32 in
    // total but never 32 in a row, so it waits. After a timeout, firmware and loader 104 still
    // count as stopped, but loader 105 fails, silent or not.
    const struct {
        const char* what;
        CZRUSBSimulator::Module module;
        Bytes reply;
        bool stopped;
        bool timedOut;
    } cases[] = {
        {"32 U", Firmware(), Join(Repeat(32, 0x55), {1, 2}), true, false},
        {"U broken", Firmware(), Join(Join(Repeat(20, 0x55), {0}), Repeat(32, 0x55)), true, false},
        {"20 U, other, 12 U", Firmware(), Join(Join(Repeat(20, 0x55), {0}), Repeat(12, 0x55)), true, true},
        {"31 U, firmware", Firmware(), Join(Repeat(31, 0x55), {1, 2, 3}), true, true},
        {"31 U, loader 104", Loader(104), Join(Repeat(31, 0x55), {1, 2, 3}), true, true},
        {"31 U, loader 105", Loader(105), Join(Repeat(31, 0x55), {1, 2, 3}), false, true},
        {"silent, loader 105", Loader(105), {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CZRUSBSimulator sim;
        ScopedD2xx scoped(sim);
        sim.AddDevice(c.module);
        CZRUSBPort port;
        ASSERT_TRUE(port.Open("USB:0"));
        sim.Script(0, 8, c.reply);
        const std::int64_t start = Now();
        EXPECT_EQ(port.StopDevice(), c.stopped);
        if (c.timedOut) {
            // A timeout takes from 500 to under 600 ms of manual-clock time and empties the
            // receive queue; a success takes no clock time at all.
            EXPECT_GE(Now() - start, 500);
            EXPECT_LT(Now() - start, 600);
            EXPECT_EQ(sim.Queued(0), 0u);   // purged
        } else {
            EXPECT_EQ(Now() - start, 0);
        }
    }
}

// ---- Line speed and modes --------------------------------------------------------------

TEST_F(ServerZRUSB, LineSpeedsAndModesAreSentAfterAResynchronisationAndResumed) {
    m_sim.AddDevice(Firmware());
    auto port = OpenModule();
    // Resume has nothing to resend before a mode is set, and 57600 is refused before any byte is
    // written.
    EXPECT_FALSE(port->Resume());   // no mode yet
    EXPECT_FALSE(port->SetBaudCode(57600));
    EXPECT_TRUE(m_sim.Written(0).empty());

    const struct {
        const char* what;
        bool (*set)(CZRUSBPort&);
        Bytes command;
    } cases[] = {
        {"9600", [](CZRUSBPort& p) { return p.SetBaudCode(9600); }, {0}},
        {"19200", [](CZRUSBPort& p) { return p.SetBaudCode(19200); }, {1}},
        {"38400", [](CZRUSBPort& p) { return p.SetBaudCode(38400); }, {2}},
        {"512000", [](CZRUSBPort& p) { return p.SetBaudCode(512000); }, {22}},
        {"Flex", [](CZRUSBPort& p) { return p.SetModeFlex(); }, {23, 24, 3}},
        {"Pro", [](CZRUSBPort& p) { return p.SetModePro(); }, {23, 10, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.ClearWritten(0);
        EXPECT_TRUE(c.set(*port));
        // Setting sends the resynchronisation 8 before the command; Resume later resends the
        // stored command alone, without the 8.
        EXPECT_EQ(m_sim.Written(0), Join({8}, c.command));
        m_sim.ClearWritten(0);
        EXPECT_TRUE(port->Resume());
        EXPECT_EQ(m_sim.Written(0), c.command);
    }
    // A failed speed change keeps the last mode.
    EXPECT_FALSE(port->SetBaudCode(4800));
    m_sim.ClearWritten(0);
    EXPECT_TRUE(port->Resume());
    EXPECT_EQ(m_sim.Written(0), (Bytes{23, 10, 3}));

    // With writes failing, the Flex command is not stored: once writes work again, Resume still
    // sends Pro, and Prepare, whose last byte is 7, succeeds.
    m_sim.Model(0).failWrites = true;
    EXPECT_FALSE(port->SetModeFlex());
    EXPECT_FALSE(port->Resume());
    EXPECT_FALSE(port->Prepare());
    m_sim.Model(0).failWrites = false;
    m_sim.ClearWritten(0);
    EXPECT_TRUE(port->Resume());
    EXPECT_EQ(m_sim.Written(0), (Bytes{23, 10, 3}));
    EXPECT_TRUE(port->Prepare());
    EXPECT_EQ(m_sim.Written(0).back(), 7);
}

// ---- Switch output and input -----------------------------------------------------------

class ServerZRUSBSwitch : public ServerZRUSB {
protected:
    // Each switch test starts with the default firmware module open, its initialisation bytes
    // cleared, and the recorder attached as the switch callback.
    void SetUp() override {
        ServerZRUSB::SetUp();
        m_sim.AddDevice(Firmware());
        m_port = OpenModule();
        m_port->SetSwitchCallback(&m_events);
    }
    // The encoder's status byte with the module's output looped back to its input
    // (bit 3 clear: active).
    std::uint8_t Status() const { return m_sim.SwitchOn(0) ? 0x00 : 0x08; }
    // One processing step of the encoder every 10 ms.
    void Step() {
        // The status byte is fed before StepSwitch, so a confirmation the step is waiting for is
        // seen in the same 10 ms tick.
        m_clock.Advance(10);
        m_port->OnStatusByte(Status());
        m_port->StepSwitch();
    }

    CSwitchRecorder m_events;
    std::unique_ptr<CZRUSBPort> m_port;
};

TEST_F(ServerZRUSBSwitch, InputChangesWithin50msOfTheLastOneAreIgnored) {
    // Traced: the 0x00 at 0 ms reports "switch on"; 0x08 at 30 ms and again at 49 ms falls inside
    // the 50 ms window and is dropped; at 50 ms it is taken, so the window ends at exactly 50 ms.
    m_port->OnStatusByte(0x00);
    m_clock.Advance(30);
    m_port->OnStatusByte(0x08);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"switch on"}));
    EXPECT_TRUE(m_port->GetCurrentSwitchState());
    m_clock.Advance(19);
    m_port->OnStatusByte(0x08);
    EXPECT_EQ(m_events.events.size(), 1u);
    m_clock.Advance(1);
    m_port->OnStatusByte(0x08);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"switch on", "switch off"}));
    m_port->OnStatusByte(0xF7);   // only bit 3 counts
    EXPECT_EQ(m_events.events.size(), 2u);
}

TEST_F(ServerZRUSBSwitch, AnOutputIsConfirmedByTheInputWithinASecond) {
    ASSERT_TRUE(m_port->SetSwitch(true));
    // Command 29 switches the output on; the pulse cases show 30 switching it off.
    EXPECT_EQ(m_sim.Written(0), Bytes{29});
    EXPECT_EQ(m_port->GetSwitchConfirmState(), CZRUSBPort::SWITCH_CONFIRM_AWAITED);
    // At 999 ms nothing is reported; by 1001 ms the wait has ended, the state is TIMED_OUT and the
    // failure is reported for the requested state, on.
    m_clock.Advance(999);
    m_port->StepSwitch();
    EXPECT_TRUE(m_events.events.empty());
    m_clock.Advance(2);
    m_port->StepSwitch();
    EXPECT_EQ(m_port->GetSwitchConfirmState(), CZRUSBPort::SWITCH_CONFIRM_TIMED_OUT);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"failure on"}));

    // Confirmed in time.
    m_events.events.clear();
    ASSERT_TRUE(m_port->SetSwitch(true));
    // Status now reflects the simulator's output, so the input follows it; two steps confirm the
    // output, return the state to IDLE and report the input change.
    Step();
    Step();
    EXPECT_EQ(m_port->GetSwitchConfirmState(), CZRUSBPort::SWITCH_CONFIRM_IDLE);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"switch on"}));

    // A command that cannot be sent fails at once.
    m_events.events.clear();
    m_sim.Model(0).failWrites = true;
    // A write that fails gives FAILED at once, with no wait, and "failure off" because the
    // requested state was off.
    EXPECT_FALSE(m_port->SetSwitch(false));
    EXPECT_EQ(m_port->GetSwitchConfirmState(), CZRUSBPort::SWITCH_CONFIRM_FAILED);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"failure off"}));
}

TEST_F(ServerZRUSBSwitch, APulseRunsItsSequenceAndClearsItsFlag) {
    const struct {
        bool initiallyOn;
        LONG firstState;
        Bytes written;
        std::vector<std::string> events;
    } cases[] = {
        {false, CZRUSBPort::PULSE_OFF_PENDING, {29, 30}, {"switch on", "switch off"}},
        {true, CZRUSBPort::PULSE_FIRST_ON_PENDING, {30, 29, 30}, {"switch off", "switch on", "switch off"}},
    };
    // Both cases run in order on one fixture, so the second starts from the off state the first
    // ends in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initiallyOn);
        if (c.initiallyOn) {
            // Ten steps give 100 ms for the looped-back input to follow and to clear the 50 ms
            // input window.
            m_port->SetSwitch(true);
            for (int i = 0; i < 10; ++i)
                Step();
        }
        m_sim.ClearWritten(0);
        m_events.events.clear();
        // Another 100 ms, so the pulse's first input change is not dropped by the window.
        m_clock.Advance(100);

        EXPECT_EQ(m_port->SendSwitchPulse(), c.firstState);
        EXPECT_EQ(m_port->GetPulseFlag(), CZRUSBPort::PULSE_FLAG_PENDING);
        int steps = 0;
        // The bound of 100 steps, 1 s of clock time, ends the loop if the flag never leaves
        // PENDING.
        while (m_port->GetPulseFlag() == CZRUSBPort::PULSE_FLAG_PENDING && steps < 100) {
            Step();
            ++steps;
        }
        EXPECT_EQ(m_port->GetPulseFlag(), CZRUSBPort::PULSE_FLAG_NONE);
        EXPECT_EQ(m_port->GetPulseSequenceState(), CZRUSBPort::PULSE_IDLE);
        EXPECT_EQ(m_sim.Written(0), c.written);
        EXPECT_EQ(m_events.events, c.events);
        EXPECT_FALSE(m_port->GetCurrentSwitchState());
    }
}

TEST_F(ServerZRUSBSwitch, APulseThatIsNotConfirmedOrNotSentFails) {
    // The output is not looped back: the input never follows.
    EXPECT_EQ(m_port->SendSwitchPulse(), CZRUSBPort::PULSE_OFF_PENDING);
    // With no status byte fed, 101 steps reach 1010 ms, past the 1000 ms confirmation wait, so the
    // pulse times out and reports a failure for on.
    for (int i = 0; i < 101; ++i) {
        m_clock.Advance(10);
        m_port->StepSwitch();
    }
    EXPECT_EQ(m_port->GetPulseSequenceState(), CZRUSBPort::PULSE_TIMED_OUT);
    EXPECT_EQ(m_port->GetPulseFlag(), CZRUSBPort::PULSE_FLAG_FAILED);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"failure on"}));

    m_events.events.clear();
    m_sim.Model(0).failWrites = true;
    // With writes failing, the pulse fails as soon as it is called and sets the flag to FAILED
    // without any step.
    EXPECT_EQ(m_port->SendSwitchPulse(), CZRUSBPort::PULSE_FAILED);
    EXPECT_EQ(m_port->GetPulseFlag(), CZRUSBPort::PULSE_FLAG_FAILED);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"failure on"}));
}

// ---- The plain FTDI transport ----------------------------------------------------------

TEST_F(ServerZRUSB, PurgeGivesUpOnADeviceThatKeepsSending) {
    CZRUSBSimulator::Module sender = Firmware();
    sender.endlessSender = true;
    m_sim.AddDevice(sender);
    m_sim.AddDevice(Firmware("ZR000002"));
    CFTDIPort endless;
    ASSERT_TRUE(endless.Open("USB:0"));
    const std::int64_t start = Now();
    // A device that keeps sending makes Purge give up after more than 500 and at most 600 ms; the
    // last D2XX call is FT_Purge with mask 3, the receive and transmit buffers together.
    EXPECT_FALSE(endless.Purge());
    EXPECT_GT(Now() - start, 500);
    EXPECT_LE(Now() - start, 600);
    EXPECT_EQ(m_sim.Calls().back(), "FT_Purge 3");

    CFTDIPort quiet;
    ASSERT_TRUE(quiet.Open("USB:1"));
    m_sim.Feed(1, {1, 2, 3});
    EXPECT_TRUE(quiet.Purge());
    EXPECT_EQ(m_sim.Queued(1), 0u);
    // Both purges together take exactly 700 ms of clock time.
    EXPECT_EQ(Now() - start, 600 + 100);
}

TEST_F(ServerZRUSB, ReadsTakeWhatIsQueuedCountItAndRecordIt) {
    m_sim.AddDevice(Firmware());
    CFTDIPort port;
    ASSERT_TRUE(port.Open("USB:0"));
    std::uint8_t buffer[16] = {};
    DWORD count = sizeof buffer;
    // An empty queue is not an error for Read, which succeeds with count 0, while ReadByte fails.
    EXPECT_TRUE(port.Read(buffer, &count));   // nothing queued
    EXPECT_EQ(count, 0u);
    std::uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(&byte));

    const std::string recording = AppFile("usb.raw");
    ASSERT_TRUE(port.StartRecord(recording.c_str()));
    m_sim.Feed(0, {1, 2, 3, 4, 5});
    // Read returns no more than asked and no more than is queued: 3 of the 5 bytes, then the
    // remaining 2 with room for 16.
    count = 3;
    EXPECT_TRUE(port.Read(buffer, &count));
    EXPECT_EQ(count, 3u);
    count = sizeof buffer;
    EXPECT_TRUE(port.Read(buffer + 3, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(port.GetStatistics().m_liBytesReceived, 5);
    m_sim.Feed(0, {6});
    EXPECT_TRUE(port.ReadByte(&byte));
    EXPECT_EQ(byte, 6);
    EXPECT_TRUE(port.StopRecord());
    // The recording holds only the five bytes taken by Read; byte 6, taken by ReadByte before
    // StopRecord, is not in it.
    EXPECT_EQ(tovtest::ReadFile(recording), std::string("\1\2\3\4\5"));

    DWORD written = 4;
    EXPECT_TRUE(port.WriteCounted("abcd", &written));
    EXPECT_EQ(written, 4u);
    m_sim.Model(0).failWrites = true;
    // The failed write leaves FT_IO_ERROR as the last error.
    EXPECT_FALSE(port.WriteByte(1));
    EXPECT_EQ(port.GetLastWin32Error(), FT_IO_ERROR);
}

TEST_F(ServerZRUSB, DevicesAreListedAndProbedByNumber) {
    m_sim.AddDevice(Firmware("ZR000001"));
    m_sim.AddDevice(Firmware("ZR000002"));
    CFTDIPort port;
    // Counting, serials and descriptions by index all work without opening a device.
    EXPECT_EQ(port.GetDeviceCount(), 2u);
    std::string text;
    EXPECT_TRUE(port.GetSerialByIndex(1, text));
    EXPECT_EQ(text, "ZR000002");
    EXPECT_TRUE(port.GetDescriptionByIndex(0, text));
    EXPECT_EQ(text, "ZR-USB Interface");
    // Index 2 is past the two devices, and GetSerialNumber needs an open device.
    EXPECT_FALSE(port.GetSerialByIndex(2, text));
    EXPECT_FALSE(port.GetSerialNumber(text));   // not open

    const struct { const char* name; bool found; } probes[] = {
        {"USB:0", true}, {"USB:1", true}, {"USB:2", false}, {"usb:0", false}, {"COM1", false}, {nullptr, false},
    };
    for (const auto& p : probes)
        EXPECT_EQ(ProbeFTDIDevice(p.name), p.found) << (p.name != nullptr ? p.name : "null");
    // Probing closes whatever it opened, so both devices end up closed.
    EXPECT_FALSE(m_sim.IsOpen(0));
    EXPECT_FALSE(m_sim.IsOpen(1));

    // A device open elsewhere does not probe.
    ASSERT_TRUE(port.Open("USB:1"));
    // Device 1 is held open by port, so probing it fails, while the open port can still read its
    // serial.
    EXPECT_FALSE(ProbeFTDIDevice("USB:1"));
    EXPECT_TRUE(port.GetSerialNumber(text));
    EXPECT_EQ(text, "ZR000002");
}

// ---- The library ------------------------------------------------------------------------

TEST(ServerZRUSBLibrary, AMissingLibraryFailsCleanly) {
    // With the library path pointing nowhere, presence and probing are false, Open reports
    // FT_OTHER_ERROR and the device count reads 0.
    CLibFtdiD2xx missing("/nonexistent/libftdi1.so.2");
    ScopedD2xx scoped(missing);
    EXPECT_FALSE(IsFTDILibraryPresent());
    EXPECT_FALSE(ProbeFTDIDevice("USB:0"));
    CZRUSBPort port;
    EXPECT_FALSE(port.Open("USB:0"));
    EXPECT_EQ(port.GetLastWin32Error(), FT_OTHER_ERROR);
    EXPECT_EQ(port.GetDeviceCount(), 0u);
}

TEST(ServerZRUSBLibrary, TheRealLibraryListsNoDevicesHere) {
    CLibFtdiD2xx library;
    ScopedD2xx scoped(library);
    EXPECT_TRUE(IsFTDILibraryPresent());
    // No module is plugged into the test machine; without USB access the count
    // fails cleanly, which reads as 0 too.
    CFTDIPort port;
    // A failed count also reads as 0, so this holds with or without USB access.
    EXPECT_EQ(port.GetDeviceCount(), 0u);
    EXPECT_TRUE(port.GetDeviceCount() == 0 || port.GetLastWin32Error() == FT_OK);
    EXPECT_FALSE(ProbeFTDIDevice("USB:0"));
    EXPECT_FALSE(port.Open("USB:0"));
}

// libusb and libudev beneath the FTDI library keep thread-local state in the
// threads that used them: once loaded, by a presence check or a scan, the library
// stays loaded after its user is gone, so no thread is left pointing into freed
// code. Each road runs in a child process of its own, since nothing unloads it.
TEST(ServerZRUSBLibrary, TheRealLibraryStaysLoadedOnceUsed) {
    // RTLD_NOLOAD returns a handle only if the library is already loaded, without loading it, and
    // dlclose drops the reference that handle took. A library that is already loaded would make
    // the child's check pass regardless of what the road did.
    if (void* loaded = dlopen(CLibFtdiD2xx::kDefaultLibraryName, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "an earlier test of this process loaded the library (run it on its own, as ctest does)";
    }
    const struct {
        const char* road;
        void (*use)(CLibFtdiD2xx&);
    } roads[] = {
        {"presence check", [](CLibFtdiD2xx& library) { (void)library.IsLibraryPresent(); }},
        {"scan", [](CLibFtdiD2xx& library) {
             DWORD count = 0;
             (void)library.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
         }},
    };
    for (const auto& road : roads) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            {
                // The inner scope destroys the library object before the check, so the check shows
                // whether the user going away unloaded the library.
                CLibFtdiD2xx library;
                road.use(library);
            }
            // _exit ends the child without running atexit handlers or static destructors inherited
            // from the test process; exit status 0 means the library is still loaded.
            _exit(dlopen(CLibFtdiD2xx::kDefaultLibraryName, RTLD_NOW | RTLD_NOLOAD) != nullptr ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The parent requires a normal exit with status 0 from each road's child.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unloaded after the " << road.road;
    }
}

}  // namespace
