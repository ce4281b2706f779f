// Protocol detection end to end: the detection thread on pseudo-terminals and
// loopback TCP with the encoder simulator, on session files and on the stand-in
// HID and Bluetooth components, the failed-detection dump, the scan's command
// bits, and a serial device that goes away under a running encoder.
#include "encoder_server/engine/ZRTEncoderDetection.h"
#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/protocol/ZRTDeviceComponents.h"
#include "encoder_server/protocol/ZRTProtocolSSFRecorded.h"
#include "encoder_server/tests/EncoderFakes.h"
#include "encoder_server/tests/FakeDevices.h"
#include "encoder_server/tests/HandPackets.h"
#include "encoder_server/tests/SessionFileWriter.h"
#include "platform/com/tests/ToolRunner.h"
#include "platform/profile/Registry.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/ZrtServe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

zrtsim::StreamSettings Stream(int protocol) {
    zrtsim::StreamSettings s;
    s.protocol = protocol;
    s.values = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    s.battery = 2600;
    s.serialNumber = 3021;
    return s;
}

// Runs a detection thread to its end; the detection object, finished.
std::unique_ptr<CZRTEncoderDetection> Detect(const std::string& name, const std::string& dumpPrefix = "",
                                             LONG forced = 0) {
    auto detection = std::make_unique<CZRTEncoderDetection>(name, dumpPrefix, forced, 1000);
    EXPECT_TRUE(detection->Start(true));
    EXPECT_TRUE(detection->WaitFinished(tovtest::kHangMs));
    return detection;
}

TEST(DetectionNames, CommandBitsAndDumpFileNames) {
    const struct { const char* name; LONG bit; } bits[] = {
        {"TCP:127.0.0.1:4000", 0x10000}, {"USB:0", 1024}, {"USB:3", 8192}, {"HID:1", 0x4000},
        {"COM1", 4}, {"COM8", 512}, {"COM9", 0x40000}, {"HCIBT:00:11", 0x20000}, {"x.RAW", 0}, {"UDP:5000", 0},
    };
    for (const auto& c : bits)
        EXPECT_EQ(ZRTConnectionCommandBit(c.name), c.bit) << c.name;

    const struct { const char* prefix; const char* name; const char* file; } files[] = {
        {"/d/dump_", "\\\\.\\COM12", "/d/dump_____COM12.log"},
        {"/d/dump_", "TCP:../../x:1", "/d/dump_TCP_______x_1.log"},
        {"/d/dump_", "HID:Ünïcode", "/d/dump_HID_Ünïcode.log"},
        {"", "COM3", ""},
    };
    for (const auto& c : files) {
        EXPECT_EQ(ZRTDumpFileName(c.prefix, c.name), c.file) << c.name;
        if (*c.prefix) {
            EXPECT_EQ(std::filesystem::path(ZRTDumpFileName(c.prefix, c.name)).parent_path(), "/d");
        }
    }
}

class ServerDetection : public tovtest::TovricTest {};

TEST_F(ServerDetection, ASerialEncoderAt38400IsFoundInTheSecondStepAfterOneRecordAt19200) {
    zrtsim::CZrtSimulator simulator(Stream(zrtsim::kKestrane), {zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(simulator.Start());
    ASSERT_TRUE(MapCommPort(3, simulator.SlavePath()));
    auto detection = Detect("COM3");
    EXPECT_EQ(detection->GetScannedBit(), 16);
    EXPECT_EQ(detection->GetDetectedBit(), 16);
    auto encoder = detection->TakeEncoder();
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->GetState(), 2);
    EXPECT_EQ(encoder->GetProtocol()->GetProtocolType(), ZRTAPI_PROT_KESTRANE);
    ASSERT_EQ(encoder->GetDetectRecords().size(), 2u);
    EXPECT_EQ(encoder->GetDetectRecords()[0].liCode, 2);
    EXPECT_EQ(encoder->GetDetectRecords()[1].liCode, 4);
    EXPECT_EQ(encoder->GetSerialNumber(), u"QX+03021");
    encoder->Close();
}

TEST_F(ServerDetection, AnEncoderOverTcpIsFoundInTheNetworkStep) {
    zrtsim::CZrtSimulator simulator(Stream(zrtsim::kTessaron), {zrtsim::Output::Tcp, 0, 0});
    ASSERT_TRUE(simulator.Start());
    const std::string name = "TCP:127.0.0.1:" + std::to_string(simulator.Port());
    auto detection = Detect(name);
    EXPECT_EQ(detection->GetDetectedBit(), 0x10000);
    auto encoder = detection->TakeEncoder();
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->GetProtocol()->GetProtocolType(), ZRTAPI_PROT_TESSARON);
    ASSERT_EQ(encoder->GetDetectRecords().size(), 1u);
    EXPECT_EQ(encoder->GetDetectRecords()[0].liCode, ZRTAPI_PROT_SOLVARIS_FLEX);
    EXPECT_EQ(encoder->GetConnectionType(), ZRTAPI_CT_TCP);
    encoder->Close();
}

TEST_F(ServerDetection, AnEncoderSendingDatagramsIsFoundInTheUdpStep) {
    // A free port: bound and let go again.
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(probe);
    const int port = ntohs(address.sin_port);
    zrtsim::CZrtSimulator simulator(Stream(zrtsim::kTessaron), {zrtsim::Output::Udp, 0, port});
    ASSERT_TRUE(simulator.Start());
    auto detection = Detect("UDP:" + std::to_string(port));
    EXPECT_EQ(detection->GetDetectedBit(), 0);   // UDP is not among the scan's connections
    auto encoder = detection->TakeEncoder();
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->GetProtocol()->GetProtocolType(), ZRTAPI_PROT_TESSARON);
    EXPECT_EQ(encoder->GetConnectionType(), ZRTAPI_CT_UDP);
    ASSERT_EQ(encoder->GetDetectRecords().size(), 1u);
    EXPECT_EQ(encoder->GetDetectRecords()[0].liCode, 7);
    encoder->Close();
}

TEST_F(ServerDetection, AConnectionThatCannotBeOpenedSetsNeitherBit) {
    auto detection = Detect("COM5", AppFile("dump_"));   // mapped nowhere
    EXPECT_EQ(detection->GetScannedBit(), 0);
    EXPECT_EQ(detection->GetDetectedBit(), 0);
    EXPECT_EQ(detection->TakeEncoder(), nullptr);
}

// A silent terminal, stepped on the manual clock: every serial step runs out.
class SilentTerminal : public ServerDetection {
protected:
    void SetUp() override {
        ServerDetection::SetUp();
        ASSERT_TRUE(m_pty.IsOpen());
        ASSERT_TRUE(MapCommPort(3, m_pty.SlavePath()));
    }
    // Detection on COM3 to its end, then Close (which writes the dump).
    void FailOnce(const std::string& dumpFile) {
        m_clock.SetLocalTime(2026, 12, 14, 9, 30, 0);
        CZRTEncoder encoder;
        ASSERT_TRUE(encoder.Open("COM3"));
        encoder.SetDumpFileName(dumpFile);
        RunProcess(encoder, m_clock, 1000, [&] { return encoder.GetState() != 1; });
        EXPECT_EQ(encoder.GetState(), 100);
        EXPECT_EQ(encoder.GetDetectRecords().size(), 3u);
        encoder.Close();
    }

    CPseudoTerminal m_pty;
    ManualClock m_clock;
    ScopedClock m_scoped{m_clock};
};

TEST_F(SilentTerminal, EndsInDetectionFailedWithADumpOfItsThreeStepsAppendedOnEachFailure) {
    const std::string folder = AppFile("dumps");
    std::filesystem::create_directory(folder);
    const std::string file = ZRTDumpFileName(folder + "/enc_", "COM3");
    FailOnce(file);
    const std::string golden = ReadFile(GOLDEN_DUMP_PATH);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadFile(file), golden);
    FailOnce(file);
    EXPECT_EQ(ReadFile(file), golden + golden);

    // Without a prefix there is no file; a name with a path in it stays in the folder.
    auto listing = [](const std::string& path) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing(Root());
    FailOnce(ZRTDumpFileName("", "COM3"));
    EXPECT_EQ(listing(Root()), before);
    FailOnce(ZRTDumpFileName(folder + "/enc_", "TCP:../../x:1"));
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"enc_COM3.log", "enc_TCP_______x_1.log"}));
}

TEST_F(SilentTerminal, TheDumpListsEachStepsBytesAsAnArray) {
    std::vector<std::uint8_t> bytes(20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x30 + i * 3);   // no terminal control characters
    ASSERT_TRUE(m_pty.Write(bytes));
    const std::string file = AppFile("enc_COM3.log");
    FailOnce(file);
    const std::string text = ReadFile(file);
    // The step's time runs from its first byte, which the terminal hands over a
    // step or two after the write: the elapsed line is left out.
    const std::string head =
        "19200bps Data ( ZRTAPI_PROT_TOLVANE or ZRTAPI_PROT_TESSARON ).\n"
        "20 Byte(s) collected.\n"
        "Elapsed time : 0.6";
    const std::string array =
        "Sec.\n"
        "unsigned char g_byFailedDetectBufferDump[]={\n"
        "  0x30, 0x33, 0x36, 0x39, 0x3c, 0x3f, 0x42, 0x45, 0x48, 0x4b, 0x4e, 0x51, 0x54, 0x57, 0x5a, 0x5d, \n"
        "  0x60, 0x63, 0x66, 0x69, \n"
        "};\n"
        "\n"
        "38400bps Data ( ZRTAPI_PROT_KESTRANE or ZRTAPI_PROT_MARBREY ).\n"
        "0 Byte(s) collected.\n";
    const auto at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(array, at + head.size()), at + head.size() + 2) << text;
}

TEST_F(ServerDetection, ADeviceThatGoesAwayIsReopenedAndReportedOfflineWithoutACrash) {
    auto simulator = std::make_unique<zrtsim::CZrtSimulator>(Stream(zrtsim::kTessaron),
                                                             zrtsim::ServeOptions{zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(simulator->Start());
    ASSERT_TRUE(MapCommPort(3, simulator->SlavePath()));
    auto encoder = Detect("COM3")->TakeEncoder();
    ASSERT_NE(encoder, nullptr);
    RecordingLive live;
    encoder->SetLiveIntimate(&live);
    // The port's name stops naming the terminal before it closes: the terminal's
    // number is free for the next one made, by any process, and the reopen must
    // not find another test's terminal under it.
    ASSERT_TRUE(MapCommPort(3, AppFile("terminal-gone")));
    simulator.reset();   // the other side of the terminal closes
    tovtest::PollUntil([&] {
        encoder->Process();
        return encoder->GetState() != 2;
    });
    EXPECT_EQ(encoder->GetEncoderState(), ZRTAPI_ENC_ST_OFFLINE);
    EXPECT_EQ(live.calls.front(), (RecordingLive::Call{"DataTimeOut", -1, 0}));
    // The reopen found no terminal: the port is closed and says why.
    EXPECT_FALSE(encoder->GetDevice()->IsOpened());
    EXPECT_NE(encoder->GetDevice()->GetLastWin32Error(), 0u);
    for (int i = 0; i < 20; ++i)
        encoder->Process();   // a closed port is read without harm
    encoder->Close();
}

// ---- devices that are their own protocol ---------------------------------------------

#ifdef FAKE_DEVICES_PATH
// The server's own session-file, HID and Bluetooth devices, with the stand-in HID
// control and Bluetooth driver registered.
class OwnProtocolDetection : public tovtest::ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        m_library = dlopen(FAKE_DEVICES_PATH, RTLD_NOW);
        ASSERT_NE(m_library, nullptr) << dlerror();
        auto fakes = reinterpret_cast<FakeDevicesFn>(dlsym(m_library, "FakeDevices"));
        ASSERT_NE(fakes, nullptr);
        m_fakes = fakes();
        *m_fakes = {};
        for (const CLSID& clsid : {CLSID_ZRTHidControl, CLSID_ZRTBluetoothDriver}) {
            CRegKey key;
            const std::string path = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
            ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS);
            ASSERT_EQ(key.SetStringValue(nullptr, FAKE_DEVICES_PATH), ERROR_SUCCESS);
        }
    }
    void TearDown() override {
        if (m_library != nullptr)
            dlclose(m_library);
        ComTest::TearDown();
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = AppFile(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Starts the encoder with a channel in counts on `input` and reads it every
    // 10 ms until `done` says so or five seconds passed.
    template <class Done>
    std::vector<float> Read(CZRTEncoder& encoder, LONG input, Done done) {
        encoder.SetLiveIntimate(&m_live);
        m_live.m_bChannelsStarted = true;
        CZRTChannel channel;
        EXPECT_EQ(encoder.AddChannel(&channel, input), S_OK);
        channel.m_bForced = true;
        channel.SetUnitType(ZRTAPI_UT_COUNT);
        encoder.Start(false);
        std::vector<float> read;
        tovtest::PollUntil([&] {
            encoder.Process();
            float part[64];
            LONG n = 64;
            channel.ReadSamples(part, &n);
            read.insert(read.end(), part, part + n);
            return done(read);
        });
        encoder.RemoveChannel(&channel, input);
        return read;
    }

    FakeHidScenario& Hid() { return m_fakes->hid; }
    FakeBluetoothScenario& Bluetooth() { return m_fakes->bluetooth; }
    RecordingLive m_live;

private:
    void* m_library = nullptr;
    FakeDeviceScenarios* m_fakes = nullptr;
};

// An encoder that its own device detected (step 500, 600 or 800): nothing was
// probed, the device is the protocol, and the encoder goes online.
void ExpectDetectedByItsDevice(CZRTEncoder& encoder, LONG connectionType) {
    EXPECT_EQ(encoder.GetConnectionType(), connectionType);
    EXPECT_TRUE(encoder.GetDetectRecords().empty());
    EXPECT_EQ(static_cast<void*>(encoder.GetProtocol()), dynamic_cast<void*>(encoder.GetDevice()));
    for (int i = 0; i < 100 && encoder.GetState() != 2; ++i)
        encoder.Process();
    EXPECT_EQ(encoder.GetState(), 2);
}

TEST_F(OwnProtocolDetection, ASessionFileGoesThroughStep500AndPlaysItsSamplesOnce) {
    ssftest::SessionFileWriter w;   // 20 ticks at 100 a second; input 0 carries tick * 10
    auto encoder = Detect(Write("recorded.SSF", w.Build()))->TakeEncoder();
    ASSERT_NE(encoder, nullptr);
    ExpectDetectedByItsDevice(*encoder, ZRTAPI_CT_SSF_FILE);
    EXPECT_EQ(encoder->GetProtocol()->GetProtocolType(), 8);

    const std::vector<float> read = Read(*encoder, 0, [](const auto& r) { return r.size() >= 20; });
    std::vector<float> recorded;
    for (int tick = 0; tick < 20; ++tick)
        recorded.push_back(static_cast<float>(tick * 10));
    EXPECT_EQ(read, recorded);
    for (int i = 0; i < 10 && encoder->GetState() == 2; ++i)
        encoder->Process();
    EXPECT_EQ(encoder->GetState(), 101);   // played once to its end
    ASSERT_NE(encoder->GetSessionFile(), nullptr);
    encoder->GetSessionFile()->SetPlaybackPosition(10);   // moved away from the end: running again
    encoder->Process();
    EXPECT_EQ(encoder->GetState(), 2);
    encoder->Close();
}

TEST_F(OwnProtocolDetection, ASessionFileThatCannotBeReadFailsTheOpenWithItsError) {
    const std::string path = Write("broken.SSF", std::vector<std::uint8_t>(64, 0x5A));
    CZRTEncoder encoder;
    try {
        encoder.Open(path.c_str());
        ADD_FAILURE() << "opened";
    } catch (const CZRTAPI_Exception& e) {
        EXPECT_LT(e.m_hResult, 0);
    }
    EXPECT_EQ(encoder.GetState(), 100);
    EXPECT_EQ(encoder.GetDevice(), nullptr);
    auto detection = Detect(path);   // the detection thread survives it
    EXPECT_EQ(detection->GetScannedBit(), 0);
    EXPECT_EQ(detection->TakeEncoder(), nullptr);
}

TEST_F(OwnProtocolDetection, AHidEncoderGoesThroughStep600AndDeliversItsFrames) {
    // Input 0 counts up (the others stay 0). Detection reads the first receive
    // buffer's worth; the thousand frames after it fit the channel's store.
    constexpr int kLast = static_cast<int>(CZRTEncoder::kInitialReceiveBufferSize / 9) + 1000;
    std::vector<std::uint8_t> frames;
    for (int v = 1; v <= kLast; ++v)
        frames.insert(frames.end(), {0x80, static_cast<std::uint8_t>(v >> 7), static_cast<std::uint8_t>(v & 0x7F),
                                     0, 0, 0, 0, 0, 0});
    Hid().frames = Write("hid.bin", frames);
    auto encoder = Detect("HID:0")->TakeEncoder();
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(Hid().opens, 1);
    ExpectDetectedByItsDevice(*encoder, ZRTAPI_CT_HID);
    EXPECT_EQ(encoder->GetSessionFile(), nullptr);
    const std::vector<float> read =
        Read(*encoder, 0, [](const auto& r) { return !r.empty() && r.back() == static_cast<float>(kLast); });
    ASSERT_GT(read.size(), 100u);
    for (std::size_t i = 0; i < read.size(); ++i)   // the tail of the stream, none lost
        ASSERT_EQ(read[i], static_cast<float>(kLast - static_cast<int>(read.size() - 1 - i))) << i;
    encoder->Close();
}

TEST_F(OwnProtocolDetection, ABluetoothEncoderGoesThroughStep800AndTakesTheDriversTimeout) {
    const struct { const char* name; LONG driverTimeout; LONG timeout; } cases[] = {
        {"driver names a time-out", 2500, 2500},
        {"driver has none: the setting's", -1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bluetooth() = {};
        Bluetooth().timeoutPeriod = c.driverTimeout;
        // Input 2 counts 1 to 200; the driver gives two frames a poll.
        constexpr int kLast = 200;
        hand::Bytes frames;
        for (int v = 1; v <= kLast; ++v) {
            const hand::Bytes frame = hand::Solvaris(v & 0x7F, 0, {0, 0, v, 0, 0, 0, 0, 0, 0, 0});
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        Bluetooth().frames = Write("flex.bin", frames);
        auto det = Detect("HCIBT:AUTO");
        auto encoder = det->TakeEncoder();
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(Bluetooth().connectedName, "HCIBT:AUTO");
        ExpectDetectedByItsDevice(*encoder, ZRTAPI_CT_HCIBT);
        EXPECT_EQ(encoder->GetTimeoutPeriod(), c.timeout);
        const std::vector<float> read =
            Read(*encoder, 2, [](const auto& r) { return !r.empty() && r.back() == static_cast<float>(kLast); });
        ASSERT_GT(read.size(), 100u);
        for (std::size_t i = 0; i < read.size(); ++i)   // the tail of the stream, none lost
            ASSERT_EQ(read[i], static_cast<float>(kLast - static_cast<int>(read.size() - 1 - i))) << i;
        encoder->Close();
    }
}
#endif

}  // namespace
