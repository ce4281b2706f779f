// The connection scan: the candidate names of a command, the scan end to end with
// the encoder simulator on pseudo-terminals and loopback TCP and with stand-in
// Bluetooth and HID devices, its result patterns, the removal of duplicates and
// the single-connection routine. Serial ports open only through a port opener
// that knows the tests' terminals, and D2XX is a simulator without devices, so no
// scan reaches a device of the machine.
#include "encoder_server/engine/ZRTConnectionScan.h"
#include "encoder_server/engine/ZRTEncoderDetection.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/tests/EncoderFakes.h"
#include "encoder_server/tests/ZRUSBSimulator.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/PseudoTerminal.h"
#include "platform/serial/TerminalPort.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds simulator settings for the given protocol with ten fixed channel values, a battery level
// of 2600 and serial number 3021 unless one is passed; tests pass 77, 42 or 43 when two encoders
// must be told apart or matched to the Bluetooth device's encoder 42.
zrtsim::StreamSettings Stream(int protocol, int serialNumber = 3021) {
    zrtsim::StreamSettings s;
    s.protocol = protocol;
    s.values = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    s.battery = 2600;
    s.serialNumber = serialNumber;
    return s;
}

// A file that cannot be opened yields an empty string, so a later find on it fails instead of
// throwing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// prefix + first, ..., prefix + last
std::vector<std::string> Range(const std::string& prefix, int first, int last) {
    // When first is greater than last the loop does not run and the list is empty.
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// Concatenates the parts in argument order, so each expected list in the table below gives the
// candidate order exactly as written.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- names and identities, no connection --------------------------------------

TEST(ScanNames, ACommandNamesItsCandidatesInBitOrder) {
    // Each case gets fresh settings with only the default TCP port and the port scan count set;
    // everything else keeps its default.
    auto settings = [](LONG port, LONG count) {
        auto s = std::make_shared<CZRTSettings>();
        s->DefaultTCPPort = port;
        s->PortScanCount = count;
        return s;
    };
    // The name groups an autodetect expands to: COM1 to COM8, USB:0 to USB:3, HID:0 to HID:3, and
    // the high ports \\.\COM9 to \\.\COM1023.
    const std::vector<std::string> serial = Range("COM", 1, 8);
    const std::vector<std::string> usb = Range("USB:", 0, 3);
    const std::vector<std::string> hid = Range("HID:", 0, 3);
    const std::vector<std::string> high = Range("\\\\.\\COM", 9, 1023);
    // Autodetect lists serial, ZR-USB and HID names, then TCP names only when a default port is
    // set (4000 with count 8 gives ports 4000 to 4007), then Bluetooth, then the high ports. A TCP
    // bit with count 0, UDP alone, forced-protocol bits, the keep-existing bit and unused bits add
    // no name, and set bits are listed in bit order.
    const struct {
        const char* what;
        LONG command;
        LONG tcpPort, portCount;
        std::vector<std::string> names;
    } cases[] = {
        {"autodetect without a TCP port", ZRTAPI_OCCMD_AUTODETECT, 0, 8,
         Join({serial, usb, hid, {"HCIBT:AUTO"}, high})},
        {"autodetect with 4000 and 8 ports", ZRTAPI_OCCMD_AUTODETECT, 4000, 8,
         Join({serial, usb, hid, Range("TCP:localhost:", 4000, 4007), {"HCIBT:AUTO"}, high})},
        {"TCP without a port count", ZRTAPI_OCCMD_TCP, 4000, 0, {}},
        {"UDP alone", ZRTAPI_OCCMD_UDP, 4000, 8, {}},
        {"forced protocol and COM1", ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN | ZRTAPI_OCCMD_COM1, 0, 8, {"COM1"}},
        {"keep existing, COM8, ZR-USB 1, Bluetooth",
         ZRTAPI_OCCMD_KEEPEXISTING | ZRTAPI_OCCMD_HCIBT | ZRTAPI_OCCMD_ZRUSB1 | ZRTAPI_OCCMD_COM8, 0, 8,
         {"COM8", "USB:1", "HCIBT:AUTO"}},
        {"unused bits", 0x00080000 | 0x08000000, 4000, 8, {}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's text, since all cases share one EXPECT.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CZRTConnectionScan(settings(c.tcpPort, c.portCount)).CandidateNames(c.command), c.names);
    }
}

TEST(ScanNames, TheForcedProtocolIsTheCommandsTopFourBitsAndStaysOtherwise) {
    // The forced value is the command's top four bits shifted down, or the current value when
    // those bits are zero. 0xF0000000 gives 15, while 0x0FFFFFFF with current 0 gives 0 because
    // none of its top bits is set.
    const struct { LONG command; LONG current; LONG forced; } cases[] = {
        {ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN | ZRTAPI_OCCMD_COM1, 0, 9},
        {ZRTAPI_OCCMD_FORCE_KESTRANE | ZRTAPI_OCCMD_AUTODETECT, 9, 3},
        {ZRTAPI_OCCMD_COM1, 9, 9},
        {0x0FFFFFFF, 0, 0},
        {static_cast<LONG>(0xF0000000u), 0, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZRTForcedProtocolOfCommand(c.command, c.current), c.forced) << std::hex << c.command;
}

TEST(ScanNames, EncodersAreTheSameByANonEmptySerialNumberOrAnIdentifierOtherThanMinusOne) {
    // Two identities match when their identifiers are equal and not -1 (42 matches despite
    // different serial texts), or when their serial texts are equal and non-empty, compared
    // case-sensitively. Empty texts with -1 never match, and empty texts with different
    // identifiers do not match either.
    const struct { ZRTEncoderIdentity a, b; bool same; } cases[] = {
        {{u"QX+00042", 42}, {u"BB0042", 42}, true},
        {{u"SIM00001", -1}, {u"SIM00001", -1}, true},
        {{u"SIM00001", -1}, {u"sim00001", -1}, false},
        {{u"", -1}, {u"", -1}, false},
        {{u"", 7}, {u"", 8}, false},
    };
    // Each pair is checked in both directions to show the comparison is symmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.IsSameEncoder(c.b), c.same);
        EXPECT_EQ(c.b.IsSameEncoder(c.a), c.same);
    }
}

// ---- scans -------------------------------------------------------------------------

// Serial ports are the terminals the test maps, and nothing else; every port
// number asked for is noted.
class ServerScan : public tovtest::TovricTest {
protected:
    // Installs a port opener for the test's duration. It records each requested number, answers 2
    // for numbers with no mapped terminal, and otherwise opens the mapped pseudo-terminal.
    void SetUp() override {
        TovricTest::SetUp();
        // The opener in place before the test is kept so TearDown can restore it for later tests.
        m_previous = SetCommPortOpener([this](int number, std::shared_ptr<ISerialPort>* port) -> DWORD {
            std::string device;
            {
                // The lock guards only the map and the set. The terminal opens after it is
                // released, while other scan threads may be calling in at the same moment.
                std::lock_guard lock(m_lock);
                m_asked.insert(number);
                const auto at = m_ports.find(number);
                if (at == m_ports.end())
                    return 2;   // ERROR_FILE_NOT_FOUND
                device = at->second;
            }
            return CTerminalPort::Open(device, port);
        });
        // TCP candidates are tried against the loopback address, where the TCP simulator listens.
        m_settings = std::make_shared<CZRTSettings>();
        m_settings->DefaultConnectionHostname = "127.0.0.1";
    }
    void TearDown() override {
        SetCommPortOpener(m_previous);
        TovricTest::TearDown();
    }

    void MapPort(int number, const std::string& device) {
        std::lock_guard lock(m_lock);
        m_ports[number] = device;
    }
    std::set<int> Asked() {
        std::lock_guard lock(m_lock);
        return m_asked;
    }
    // Each call builds a new scan over the shared settings, so a setting changed between loop
    // cases takes effect on the next call.
    ZRTScanResult Scan(LONG command, LONG forcedProtocol = 0, const std::vector<ZRTEncoderIdentity>& existing = {}) {
        return CZRTConnectionScan(m_settings).Scan(command, 1000, forcedProtocol, existing);
    }
    // Connection types in the order the result lists its encoders, which tests compare to check
    // that order.
    static std::vector<LONG> Types(const ZRTScanResult& result) {
        std::vector<LONG> types;
        for (const auto& encoder : result.encoders)
            types.push_back(encoder->GetConnectionType());
        return types;
    }

    std::shared_ptr<CZRTSettings> m_settings;
    // Members are constructed in declaration order, so the simulator exists before the scope that
    // installs it, and the scope is destroyed first.
    CZRUSBSimulator m_d2xx;   // no ZR-USB device
    ScopedD2xx m_scopedD2xx{m_d2xx};

private:
    CommPortOpener m_previous;
    std::mutex m_lock;
    std::map<int, std::string> m_ports;
    std::set<int> m_asked;
};

TEST_F(ServerScan, AutodetectFindsTheSerialAndTheTcpEncoderAndOnlyTheSerialOneSetsABit) {
    // One encoder is reachable through a pseudo-terminal mapped as COM1, a second over loopback
    // TCP with serial number 77, so the two are distinct.
    zrtsim::CZrtSimulator serial(Stream(zrtsim::kTessaron), {zrtsim::Output::Pty, 0, 0});
    zrtsim::CZrtSimulator tcp(Stream(zrtsim::kTessaron, 77), {zrtsim::Output::Tcp, 0, 0});
    ASSERT_TRUE(serial.Start());
    ASSERT_TRUE(tcp.Start());
    MapPort(1, serial.SlavePath());
    m_settings->DefaultTCPPort = tcp.Port();
    // With a count of 1, only the TCP simulator's own port is tried.
    m_settings->PortScanCount = 1;

    const ZRTScanResult result = Scan(ZRTAPI_OCCMD_AUTODETECT);
    EXPECT_EQ(result.libmScanned, ZRTAPI_OCCMD_COM1);
    EXPECT_EQ(result.libmDetected, ZRTAPI_OCCMD_COM1);   // a TCP encoder sets no bit
    // The one opened in turn comes first, then the detection threads'.
    EXPECT_EQ(Types(result), (std::vector<LONG>{ZRTAPI_CT_TCP, ZRTAPI_CT_COM}));
    for (const auto& encoder : result.encoders)
        EXPECT_EQ(encoder->GetEncoderState(), ZRTAPI_ENC_ST_ONLINE);
    // The ports the scan probed are 1 to 256, the numbers a port name can have.
    const std::set<int> asked = Asked();
    // Only COM1 is mapped, yet the autodetect asks for every number from 1 up to 256; the checks
    // look at the smallest and largest requested.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(*asked.begin(), 1);
    EXPECT_EQ(*asked.rbegin(), 256);
}

TEST_F(ServerScan, TheTcpBitTriesPortScanCountPortsFromTheDefaultPort) {
    zrtsim::CZrtSimulator tcp(Stream(zrtsim::kTessaron), {zrtsim::Output::Tcp, 0, 0});
    ASSERT_TRUE(tcp.Start());
    // Keeps Port() - 8 from going negative in the second case.
    ASSERT_GE(tcp.Port(), 8);
    // Count 8 from Port() - 7 covers Port() - 7 to Port(), which includes the simulator. From
    // Port() - 8 the range stops at Port() - 1, and a default port of 0 tries none. A TCP find
    // sets no bit in either mask.
    const struct { const char* what; LONG first; LONG count; std::size_t found; } cases[] = {
        {"the simulator is the eighth port", tcp.Port() - 7, 8, 1},
        {"the simulator is one past the last port", tcp.Port() - 8, 8, 0},
        {"no default port", 0, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_settings->DefaultTCPPort = c.first;
        m_settings->PortScanCount = c.count;
        const ZRTScanResult result = Scan(ZRTAPI_OCCMD_TCP);
        EXPECT_EQ(result.encoders.size(), c.found);
        EXPECT_EQ(result.libmScanned, 0);
        EXPECT_EQ(result.libmDetected, 0);
    }
}

TEST_F(ServerScan, UdpAloneFindsNothingAndOpensNothing) {
    const ZRTScanResult result = Scan(ZRTAPI_OCCMD_UDP);
    EXPECT_EQ(result.libmScanned, 0);
    EXPECT_EQ(result.libmDetected, 0);
    EXPECT_TRUE(result.encoders.empty());
    // No serial port number is requested at all for a UDP-only command.
    EXPECT_TRUE(Asked().empty());
}

// How long it takes is measured in bench/live_bench.cpp (aim: 3 s).
TEST_F(ServerScan, AnEmptyAutodetectScanEndsFindingNothing) {
    // No TCP port, no mapped terminal and a D2XX simulator without devices: every candidate fails
    // to open or is skipped.
    m_settings->DefaultTCPPort = 0;
    const ZRTScanResult result = Scan(ZRTAPI_OCCMD_AUTODETECT);
    EXPECT_EQ(result.libmScanned, 0);
    EXPECT_EQ(result.libmDetected, 0);
    EXPECT_TRUE(result.encoders.empty());
}

TEST_F(ServerScan, AForcedProtocolEndsASerialDetectionAfterItsFirstStep) {
    // At 38400 baud the encoder would be found in the second step; forced, the
    // detection stops after the first, and the dump holds that one step.
    zrtsim::CZrtSimulator serial(Stream(zrtsim::kKestrane), {zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(serial.Start());
    MapPort(1, serial.SlavePath());
    // Failed detections write a dump named with this prefix, the port name and ".log", here
    // failed_COM1.log.
    m_settings->DumpOnDetectFailureFN = AppFile("failed_");
    const LONG command = ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN | ZRTAPI_OCCMD_COM1;
    // Bits of the forced Solvaris/Pelvorn flag give 9, which is then passed to the scan as the
    // forced protocol.
    const LONG forced = ZRTForcedProtocolOfCommand(command, 0);
    ASSERT_EQ(forced, 9);
    const ZRTScanResult result = Scan(command, forced);
    EXPECT_EQ(result.libmScanned, ZRTAPI_OCCMD_COM1);
    EXPECT_EQ(result.libmDetected, 0);
    EXPECT_TRUE(result.encoders.empty());
    EXPECT_EQ(Asked(), std::set<int>{1});
    // The dump records 19200 bps but no 38400 bps step, so detection stopped after the first step.
    const std::string dump = ReadFile(AppFile("failed_COM1.log"));
    EXPECT_NE(dump.find("19200bps"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("38400bps"), std::string::npos) << dump;
}

TEST_F(ServerScan, ADumpFileThatIsANamedPipeIsPassedOver) {
    zrtsim::CZrtSimulator serial(Stream(zrtsim::kKestrane), {zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(serial.Start());
    MapPort(1, serial.SlavePath());
    m_settings->DumpOnDetectFailureFN = AppFile("failed_");
    const std::string fifo = AppFile("failed_COM1.log");
    // A FIFO sits where the dump file would go, so opening it for writing could block until a
    // reader appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const LONG command = ZRTAPI_OCCMD_FORCE_SOLVARIS_PELVORN | ZRTAPI_OCCMD_COM1;
    // The scan runs on another thread so the test can notice a hang and release it.
    auto scan = std::async(std::launch::async, [&] { return Scan(command, ZRTForcedProtocolOfCommand(command, 0)); });
    // Were the dump to wait for a reader, one comes so that the test ends.
    const bool ended = scan.wait_for(tovtest::kHang) == std::future_status::ready;
    // A non-blocking read open of a FIFO succeeds at once and lets a writer blocked in open
    // continue, so get() below returns even on failure.
    const int reader = ended ? -1 : ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_TRUE(ended) << "the scan waited for a reader of the dump";
    const ZRTScanResult result = scan.get();
    if (reader >= 0)
        ::close(reader);
    EXPECT_EQ(result.libmScanned, ZRTAPI_OCCMD_COM1);
    EXPECT_TRUE(result.encoders.empty());
}

TEST_F(ServerScan, ASilentHighPortSetsItsScannedBitOnly) {
    CPseudoTerminal silent;
    ASSERT_TRUE(silent.IsOpen());
    // Port 12 is a high port: the terminal opens but never answers.
    MapPort(12, silent.SlavePath());
    // COM9_256 covers the high ports; opening sets the scanned bit, and silence leaves the
    // detected bit clear.
    const ZRTScanResult result = Scan(ZRTAPI_OCCMD_COM9_256);
    EXPECT_EQ(result.libmScanned, ZRTAPI_OCCMD_COM9_256);
    EXPECT_EQ(result.libmDetected, 0);
    EXPECT_TRUE(result.encoders.empty());
}

TEST_F(ServerScan, AZRUSBModuleThatOpensSetsTheScannedBitOfItsIndex) {
    // Two modules, no encoder behind them; only the second is asked for, so one
    // detection thread uses the simulator, after the scan's probe let go of it.
    m_d2xx.AddDevice({});
    m_d2xx.AddDevice({});
    const ZRTScanResult result = Scan(ZRTAPI_OCCMD_ZRUSB1);
    EXPECT_EQ(result.libmScanned, ZRTAPI_OCCMD_ZRUSB1);
    EXPECT_EQ(result.libmDetected, 0);
    EXPECT_TRUE(result.encoders.empty());
    // The first D2XX call opens index 1, so module 0 was never opened for a command naming only
    // ZR-USB 1.
    EXPECT_EQ(m_d2xx.Calls().front(), "FT_Open 1");
}

TEST_F(ServerScan, SequentialSerialPortsAreOpenedInTurnAndSetNoBits) {
    zrtsim::CZrtSimulator serial(Stream(zrtsim::kTessaron), {zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(serial.Start());
    MapPort(2, serial.SlavePath());
    // With sequential scanning, COM2's encoder is still found, but neither mask gets a bit.
    m_settings->SequencialCOMPortsScan = 1;
    const ZRTScanResult result = Scan(ZRTAPI_OCCMD_COM1 | ZRTAPI_OCCMD_COM2);
    EXPECT_EQ(Types(result), std::vector<LONG>{ZRTAPI_CT_COM});
    EXPECT_EQ(result.libmScanned, 0);
    EXPECT_EQ(result.libmDetected, 0);
}

// Bluetooth and HID connections are stand-ins: each finds encoder 42 at once.
class ServerScanDevices : public ServerScan {
protected:
    // Installs the fake Bluetooth and HID devices for the fixture's lifetime; each opens onto
    // encoder 42.
    ScopedFakeDevices m_fakes;
};

TEST_F(ServerScanDevices, AnEncoderOnASerialPortAndOverBluetoothIsKeptOnceOnTheSerialPort) {
    // Serial encoder 42 duplicates the Bluetooth one: only the COM copy is kept, and the Bluetooth
    // bit is not even set as scanned. Encoder 43 is distinct, so both stay with both bits. Without
    // a serial encoder, COM1 fails to open and sets no scanned bit.
    const struct {
        const char* what;
        int serialNumber;   // 0: no serial encoder
        std::vector<LONG> types;
        LONG scanned, detected;
    } cases[] = {
        {"the same encoder", 42, {ZRTAPI_CT_COM}, ZRTAPI_OCCMD_COM1, ZRTAPI_OCCMD_COM1},
        {"another encoder", 43, {ZRTAPI_CT_COM, ZRTAPI_CT_HCIBT}, ZRTAPI_OCCMD_COM1 | ZRTAPI_OCCMD_HCIBT,
         ZRTAPI_OCCMD_COM1 | ZRTAPI_OCCMD_HCIBT},
        {"Bluetooth alone", 0, {ZRTAPI_CT_HCIBT}, ZRTAPI_OCCMD_HCIBT, ZRTAPI_OCCMD_HCIBT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each case's simulator is destroyed before the next case
        // maps COM1 again.
        std::unique_ptr<zrtsim::CZrtSimulator> serial;
        if (c.serialNumber != 0) {
            serial = std::make_unique<zrtsim::CZrtSimulator>(Stream(zrtsim::kTessaron, c.serialNumber),
                                                             zrtsim::ServeOptions{zrtsim::Output::Pty, 0, 0});
            ASSERT_TRUE(serial->Start());
            MapPort(1, serial->SlavePath());
        } else {
            // The path does not exist, so the terminal open fails for COM1.
            MapPort(1, AppFile("no-such-terminal"));
        }
        const ZRTScanResult result = Scan(ZRTAPI_OCCMD_COM1 | ZRTAPI_OCCMD_HCIBT);
        EXPECT_EQ(Types(result), c.types);
        EXPECT_EQ(result.libmScanned, c.scanned);
        EXPECT_EQ(result.libmDetected, c.detected);
    }
}

TEST_F(ServerScanDevices, AnEncoderTheCallerKeepsIsNotFoundAgain) {
    ZRTScanResult first = Scan(ZRTAPI_OCCMD_HCIBT);
    ASSERT_EQ(first.encoders.size(), 1u);
    // The null entry yields no identity, so the list holds just the one encoder.
    const std::vector<ZRTEncoderIdentity> kept = ZRTEncoderIdentities({first.encoders[0].get(), nullptr});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].encoderId, 42);

    // Kept encoder 42 is not returned again over Bluetooth or HID. With another encoder kept,
    // Bluetooth's 42 is found with its bit. With none kept, HID:0 to HID:3 each give one encoder,
    // opened in turn, so four are found and no detected bit is set.
    const struct {
        const char* what;
        LONG command;
        std::vector<ZRTEncoderIdentity> existing;
        std::size_t found;
        LONG detected;
    } cases[] = {
        {"Bluetooth, kept", ZRTAPI_OCCMD_HCIBT, kept, 0, 0},
        {"HID, opened in turn, kept", ZRTAPI_OCCMD_SLV_PELVORN, kept, 0, 0},
        {"Bluetooth, another kept", ZRTAPI_OCCMD_HCIBT, {{u"QX+00043", 43}}, 1, ZRTAPI_OCCMD_HCIBT},
        {"HID, none kept", ZRTAPI_OCCMD_SLV_PELVORN, {}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZRTScanResult again = Scan(ZRTAPI_OCCMD_KEEPEXISTING | c.command, 0, c.existing);
        EXPECT_EQ(again.encoders.size(), c.found);
        EXPECT_EQ(again.libmDetected, c.detected);
    }
}

// ---- the single-connection routine -----------------------------------------------

TEST_F(ServerScan, OpenConnectionAnswersTheDetectedEncoderOrNullWithADumpNamedAsTheThreadsIs) {
    zrtsim::CZrtSimulator serial(Stream(zrtsim::kTessaron), {zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(serial.Start());
    // The answering encoder is on COM3 and a silent terminal on COM12, so one open succeeds and
    // one fails.
    MapPort(3, serial.SlavePath());
    CPseudoTerminal silent;
    ASSERT_TRUE(silent.IsOpen());
    MapPort(12, silent.SlavePath());
    const std::string folder = AppFile("dumps");
    std::filesystem::create_directory(folder);
    m_settings->DumpOnDetectFailureFN = folder + "/enc_";
    const CZRTConnectionScan scan(m_settings);

    // The returned encoder is online and carries the polling interval passed in, 250.
    auto encoder = scan.OpenConnection("COM3", 250, 0);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->GetEncoderState(), ZRTAPI_ENC_ST_ONLINE);
    EXPECT_EQ(encoder->GetPollingInterval(), 250);
    encoder.reset();

    // A silent port gives null rather than an exception and writes a dump.
    EXPECT_EQ(scan.OpenConnection("\\\\.\\COM12", 1000, 0), nullptr);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    // \\.\COM12 starts with four characters that are each replaced by '_', which after the enc_
    // prefix gives five underscores. The successful COM3 open wrote no file.
    EXPECT_EQ(written, std::vector<std::string>{"enc_____COM12.log"});   // '.', ':' and '\' all replaced
}

TEST_F(ServerScan, OpenConnectionTurnsAFailureToOpenIntoItsCode) {
    const CZRTConnectionScan scan(m_settings);
    // COM5 is unmapped, so the opener answers 2 and the call throws ZRTAPI_E_OPEN_CONNECTION. A
    // missing .SSF name throws ZRTAPI_E_UNKNOWN_CONNECTION instead.
    const struct { const char* what; std::string name; HRESULT code; } cases[] = {
        {"a port that is not there", "COM5", ZRTAPI_E_OPEN_CONNECTION},
        {"a session file that is not there", AppFile("missing.SSF"), ZRTAPI_E_UNKNOWN_CONNECTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            scan.OpenConnection(c.name, 1000, 0);
            ADD_FAILURE() << "opened";
        } catch (const CZRTAPI_Exception& e) {
            EXPECT_EQ(e.m_hResult, c.code) << std::hex << e.m_hResult;
        }
    }
}

}  // namespace
