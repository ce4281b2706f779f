// The encoder server's simulator against packets built by hand from the wire
// layouts, its faults, and its outputs: a loopback TCP client and a UDP receiver
// get the stream as generated, a program on the pseudo-terminal decodes it at the
// protocol's line speed and finds nothing at another, and a raw recording played
// back by the raw file transport decodes to the generated samples.
#include "encoder_server/ZRTFileDevice.h"
#include "encoder_server/ZRTProtocol3.h"
#include "encoder_server/tests/HandPackets.h"
#include "platform/base/Clock.h"
#include "testing/TestEnvironment.h"
#include "tools/zrt_simulator/ZrtServe.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using hand::operator+;
using zrtsim::Bytes;
using zrtsim::StreamSettings;

const hand::Values kValues = {100, -200, 300, -400, 500, -600, 700, -800, 900, -1000};

StreamSettings Constant(int protocol) {
    StreamSettings s;
    s.protocol = protocol;
    s.values = kValues;
    s.battery = 1234;
    s.serialNumber = 3021;
    s.sensors = 0x2A5;
    return s;
}

std::vector<zrtsim::Packet> First(const StreamSettings& settings, int count) {
    zrtsim::CStream stream(settings);
    std::vector<zrtsim::Packet> packets;
    for (int i = 0; i < count; ++i)
        packets.push_back(stream.Next());
    return packets;
}

Bytes Concat(const std::vector<zrtsim::Packet>& packets, std::size_t from, std::size_t count) {
    Bytes out;
    for (std::size_t i = from; i < from + count; ++i)
        out = out + packets[i].bytes;
    return out;
}

TEST(ZrtStream, WordProtocolPacketsMatchTheHandBuiltOnes) {
    StreamSettings tolvane = Constant(zrtsim::kTolvane);
    tolvane.text = "Hi";
    tolvane.tolvaneFlags = 0x05;
    const auto t = First(tolvane, 10);
    EXPECT_EQ(t[8].bytes, hand::Tolvane(0x05, kValues, 0, 8, 1234));      // 8: battery, text ended
    EXPECT_EQ(t[9].bytes, hand::Tolvane(0x05, kValues, 'H', 9, 3021));    // 9: serial number
    EXPECT_EQ(t[1].bytes, hand::Tolvane(0x05, kValues, 'i', 1, 0));
    EXPECT_EQ(t[1].samples.size(), 11u);

    const auto tessaron = First(Constant(zrtsim::kTessaron), 48);
    EXPECT_EQ(Concat(tessaron, 0, 24), hand::TessaronBlock(kValues, 1234, 0xA5, 3021));
    EXPECT_EQ(Concat(tessaron, 24, 24), hand::TessaronBlock(kValues, 1234, 0xA5, 3021));
    const auto marbrey = First(Constant(zrtsim::kMarbrey), 24);
    EXPECT_EQ(Concat(marbrey, 0, 24), hand::TessaronBlock(kValues, 1234, 0xA5, 3021, true));
    const auto kestrane = First(Constant(zrtsim::kKestrane), 30);
    EXPECT_EQ(Concat(kestrane, 0, 30), hand::KestraneBlock(kValues, 1234, 0xA5, 3021));

    StreamSettings pelvorn = Constant(zrtsim::kPelvorn3);
    pelvorn.serialNumber = 0x8001;   // bits 15 and 0
    pelvorn.model = 1;
    pelvorn.values = {5000, 16383};
    const auto p = First(pelvorn, 17);
    EXPECT_EQ(p[0].bytes, hand::Pelvorn3(0x84 | 0x10 | 0x08 | 1, 5000, 16383, 1234));   // start bit, bit 15
    EXPECT_EQ(p[1].bytes, hand::Pelvorn3(0x84 | 1, 5000, 16383, 1234));
    EXPECT_EQ(p[15].bytes, hand::Pelvorn3(0x84 | 0x08 | 1, 5000, 16383, 1234));          // bit 0
    EXPECT_EQ(p[16].bytes, p[0].bytes);
}

TEST(ZrtStream, SolvarisFramesMatchTheHandBuiltOnes) {
    hand::Status status;
    status.high = 2;
    status.battery = 1234;
    status.sensors = 0x2A5;
    const Bytes block = hand::SolvarisStatus(status);

    StreamSettings flex = Constant(zrtsim::kSolvarisFlex);
    flex.firstCounter = 0x20000;
    const auto f = First(flex, 130);
    const std::vector<int> ten(kValues.begin(), kValues.end());
    for (int i : {0, 3, 52, 127}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[static_cast<std::size_t>(i)].bytes, hand::Solvaris(i, block[static_cast<std::size_t>(i)], ten));
    }

    StreamSettings pro = Constant(zrtsim::kSolvarisPro);
    pro.firstCounter = 0x20000;
    const auto p = First(pro, 16);
    // The third sample belongs to channel (counter AND 7) + 2.
    EXPECT_EQ(p[0].bytes, hand::Solvaris(0, block[0], {100, -200, 300}));
    EXPECT_EQ(p[7].bytes, hand::Solvaris(7, block[7], {100, -200, -1000}));
    EXPECT_EQ(p[7].samples.back(), (std::pair<int, int>{9, -1000}));

    StreamSettings eight = pro;
    eight.model = 5;
    const auto e = First(eight, 8);
    status.model = 5;
    EXPECT_EQ(e[7].bytes, hand::Solvaris(7, hand::SolvarisStatus(status)[7], {100, -200, 0}));
    EXPECT_EQ(e[7].samples.size(), 2u);   // channel J does not exist on the eight-channel model
}

TEST(ZrtStream, FaultsSpoilCountAndDelayTheChosenPackets) {
    StreamSettings s = Constant(zrtsim::kSolvarisFlex);
    s.faults.badChecksum = {2};
    s.faults.dropped = {4};
    s.faults.pauses = {{6, 1.5}};
    const auto clean = First(Constant(zrtsim::kSolvarisFlex), 8);
    const auto faulty = First(s, 7);
    EXPECT_EQ(faulty[2].bytes.back(), static_cast<std::uint8_t>(clean[2].bytes.back() + 1));
    EXPECT_EQ(faulty[4].number, 5u);   // 4 was never sent
    EXPECT_EQ(faulty[4].bytes, clean[5].bytes);
    EXPECT_DOUBLE_EQ(faulty[4].time, 5.0 / 2048);
    EXPECT_DOUBLE_EQ(faulty[5].time, 6.0 / 2048 + 1.5);
    EXPECT_EQ(faulty[5].bytes, clean[6].bytes);   // the encoder stalled: the counter goes on from 6

    StreamSettings every = Constant(zrtsim::kTessaron);
    every.faults.badChecksumEvery = 2;   // every second status block
    const auto blocks = First(every, 48);
    EXPECT_EQ(Concat(blocks, 0, 24), hand::TessaronBlock(kValues, 1234, 0xA5, 3021));
    EXPECT_NE(Concat(blocks, 24, 24), hand::TessaronBlock(kValues, 1234, 0xA5, 3021));

    StreamSettings pelvorn = Constant(zrtsim::kPelvorn3);
    pelvorn.faults.noStartBit = true;
    for (const auto& packet : First(pelvorn, 32))
        EXPECT_EQ(packet.bytes[0] & 0x10, 0);
}

// ---- Outputs --------------------------------------------------------------------

Bytes Receive(int fd, std::size_t wanted, std::chrono::milliseconds limit) {
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + limit;
    std::uint8_t buffer[4096];
    while (out.size() < wanted && std::chrono::steady_clock::now() < end) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

TEST(ZrtSimulator, ATcpClientGetsTheStreamFromItsStart) {
    const StreamSettings settings = Constant(zrtsim::kSolvarisPro);
    zrtsim::CZrtSimulator simulator(settings, {zrtsim::Output::Tcp, 0, 0});
    ASSERT_TRUE(simulator.Start());
    ASSERT_GT(simulator.Port(), 0);
    const Bytes expected = zrtsim::Join(zrtsim::Generate(settings, 0.25));
    for (int client = 0; client < 2; ++client) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(simulator.Port());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const Bytes heard = Receive(fd, expected.size(), std::chrono::seconds(5));
        ::close(fd);
        ASSERT_GE(heard.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin()));
    }
}

TEST(ZrtSimulator, UdpDatagramsCarryOnePacketEach) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const StreamSettings settings = Constant(zrtsim::kTessaron);
    zrtsim::CZrtSimulator simulator(settings, {zrtsim::Output::Udp, 0, ntohs(address.sin_port)});
    ASSERT_TRUE(simulator.Start());
    const auto packets = zrtsim::Generate(settings, 0.2);
    for (const auto& packet : packets) {
        const Bytes datagram = Receive(fd, 1, std::chrono::seconds(5));
        ASSERT_EQ(datagram, packet.bytes) << packet.number;
    }
    ::close(fd);

    zrtsim::CZrtSimulator nowhere(settings, {zrtsim::Output::Udp, 0, 0});
    EXPECT_FALSE(nowhere.Start());   // a UDP stream needs its destination
}

// The slave side opened as a program opens a port: raw, at a given speed.
class SlavePort {
public:
    explicit SlavePort(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~SlavePort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    void SetSpeed(speed_t speed) {
        termios t{};
        ASSERT_EQ(::tcgetattr(m_fd, &t), 0);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ASSERT_EQ(::tcsetattr(m_fd, TCSANOW, &t), 0);
        ::tcflush(m_fd, TCIFLUSH);
    }
    Bytes ReadFor(std::chrono::milliseconds span) {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + span;
        std::uint8_t buffer[1024];
        while (std::chrono::steady_clock::now() < end) {
            pollfd pfd{m_fd, POLLIN, 0};
            ::poll(&pfd, 1, 10);
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

private:
    int m_fd;
};

TEST(ZrtSimulator, OnAPseudoTerminalTheProtocolDecodesAtItsLineSpeedOnly) {
    const StreamSettings settings = Constant(zrtsim::kTessaron);
    zrtsim::CZrtSimulator simulator(settings, {zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(simulator.Start());
    SlavePort port(simulator.SlavePath());
    ASSERT_TRUE(port.IsOpen());

    const struct { speed_t speed; bool detected; } cases[] = {{B19200, true}, {B38400, false}, {B9600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        port.SetSpeed(c.speed);
        const Bytes heard = port.ReadFor(std::chrono::milliseconds(400));
        EXPECT_FALSE(heard.empty());
        CZRTProtocol3Tessaron protocol;
        protocol.Initialise();
        protocol.Parse(heard.data(), static_cast<LONG>(heard.size()));
        EXPECT_EQ(protocol.IsDetected(), c.detected) << heard.size() << " bytes";
        if (c.detected) {
            EXPECT_EQ(protocol.GetSerialNumber(), 3021);
            EXPECT_EQ(protocol.GetBatteryLevel(), 1234);
        }
    }
    EXPECT_GT(simulator.PacketsSent(), 200u);
}

class ZrtRawRecording : public tovtest::TovricTest {};

TEST_F(ZrtRawRecording, PlaysBackThroughTheRawFileTransportAsTheStreamWasGenerated) {
    StreamSettings settings = Constant(zrtsim::kSolvarisFlex);
    settings.sample = [](int channel, std::uint64_t index) { return static_cast<int>((index * 37 + channel) % 20000) - 10000; };
    const std::string path = AppFile("flex.RAW");
    ASSERT_TRUE(zrtsim::WriteRawRecording(settings, 3.0, path));

    ManualClock clock;
    ScopedClock scoped(clock);
    CZRTRecordedRawFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    file.SetPlaybackRate(51200);
    CZRTProtocol3SolvarisFlex protocol;
    protocol.Initialise();
    protocol.ResetCounters();
    struct : CZRTPacketCallbacks {
        std::vector<float> a;
        int statuses = 0;
        void OnStatusComplete() override { ++statuses; }
        void OnSamples(LONG kind, const float* values, LONG, LONG) override {
            if (kind == 4 && statuses >= 2)
                a.push_back(values[0]);
        }
        void OnPacketsMissing(LONG) override {}
        void OnReset() override {}
        void OnPacket(CZRTPacket3*) override {}
        void OnPacketError(CZRTPacket3*) override { ADD_FAILURE() << "packet error"; }
    } sink;
    protocol.SetSink(&sink);
    std::vector<std::uint8_t> buffer(8192);
    for (int step = 0; step < 400; ++step) {   // 10 ms steps, as the worker reads
        DWORD available = 0;
        ASSERT_TRUE(file.BytesAvailable(&available));
        DWORD count = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
        ASSERT_TRUE(file.Read(buffer.data(), &count));
        protocol.Parse(buffer.data(), static_cast<LONG>(count));
        clock.Advance(10);
    }
    std::vector<float> generated;
    for (const auto& packet : zrtsim::Generate(settings, 3.0))
        generated.push_back(static_cast<float>(packet.samples[0].second));
    ASSERT_GT(sink.a.size(), 2u * 2048u);
    EXPECT_TRUE(std::equal(sink.a.begin(), sink.a.end(), generated.end() - static_cast<long>(sink.a.size())));
    EXPECT_STREQ(protocol.GetSerialString(), "SIM00001");
}

}  // namespace
