// The encoder server's simulator against packets built by hand from the wire
// layouts, its faults, and its outputs: a loopback TCP client and a UDP receiver
// get the stream as generated, a program on the pseudo-terminal decodes it at the
// protocol's line speed and finds nothing at another, and a raw recording played
// back by the raw file transport decodes to the generated samples. The default
// probe on skin on the channels the main program measures with, what each
// protocol lacks for it, and the port mapping of a simulator killed hard.
#include "encoder_server/transport/ZRTFileDevice.h"
#include "encoder_server/protocol/ZRTProtocol3.h"
#include "encoder_server/tests/HandPackets.h"
#include "platform/base/AppFolder.h"
#include "platform/base/Clock.h"
#include "platform/serial/PortName.h"
#include "platform/serial/PseudoTerminal.h"
#include "testing/SlavePort.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/ZrtServe.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using hand::operator+;
using zrtsim::Bytes;
using zrtsim::StreamSettings;

// Ten channel values with alternating signs. The Solvaris Pro checks pick entries 0, 1, 2 and 9 by
// channel, so their order matters.
const hand::Values kValues = {100, -200, 300, -400, 500, -600, 700, -800, 900, -1000};

// Fixed settings, so every generated packet can be compared byte for byte with a hand-built one.
// The word-protocol blocks are checked against 0xA5, the low eight bits of the sensors word 0x2A5.
StreamSettings Constant(int protocol) {
    StreamSettings s;
    s.protocol = protocol;
    s.values = kValues;
    s.battery = 1234;
    s.serialNumber = 3021;
    s.sensors = 0x2A5;
    return s;
}

// Each call builds a fresh CStream, so two calls with equal settings give equal packets. The fault
// test relies on this when it compares a clean run with a faulty one.
std::vector<zrtsim::Packet> First(const StreamSettings& settings, int count) {
    zrtsim::CStream stream(settings);
    std::vector<zrtsim::Packet> packets;
    for (int i = 0; i < count; ++i)
        packets.push_back(stream.Next());
    return packets;
}

// Joins the bytes of packets [from, from + count) without a bounds check, so the caller must have
// generated at least from + count packets. For example, Concat(tessaron, 24, 24) gives packets 24
// to 47, the second status block.
Bytes Concat(const std::vector<zrtsim::Packet>& packets, std::size_t from, std::size_t count) {
    Bytes out;
    for (std::size_t i = from; i < from + count; ++i)
        out = out + packets[i].bytes;
    return out;
}

// Each word protocol spreads its status over a run of packets. Tessaron repeats the same 24-packet
// block, Marbrey uses that layout with the extra flag, Kestrane uses 30 packets, and Pelvorn3
// repeats every 16 packets.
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
    // With serial 0x8001, packet 0 carries the start bit 0x10 and bit 15 as 0x08. Packet 1 (bit
    // 14) has neither, and packet 15 has 0x08 for bit 0, so the serial goes out most significant
    // bit first, one bit a packet.
    EXPECT_EQ(p[0].bytes, hand::Pelvorn3(0x84 | 0x10 | 0x08 | 1, 5000, 16383, 1234));   // start bit, bit 15
    EXPECT_EQ(p[1].bytes, hand::Pelvorn3(0x84 | 1, 5000, 16383, 1234));
    EXPECT_EQ(p[15].bytes, hand::Pelvorn3(0x84 | 0x08 | 1, 5000, 16383, 1234));          // bit 0
    // Packet 16 equals packet 0, so the serial cycle restarts after 16 packets.
    EXPECT_EQ(p[16].bytes, p[0].bytes);
}

// Each Solvaris packet carries one byte of the status block, the byte at its own index. The
// indices 0, 3, 52 and 127 cover the ends and middle of the block even with a high first counter.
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
    // On model 5 the third slot is sent as 0, and only two samples are reported for packet 7.
    EXPECT_EQ(e[7].bytes, hand::Solvaris(7, hand::SolvarisStatus(status)[7], {100, -200, 0}));
    EXPECT_EQ(e[7].samples.size(), 2u);   // channel J does not exist on the eight-channel model
}

// The faults are keyed by packet number, so the faulty stream is read against packets of the clean
// one.
TEST(ZrtStream, FaultsSpoilCountAndDelayTheChosenPackets) {
    StreamSettings s = Constant(zrtsim::kSolvarisFlex);
    s.faults.badChecksum = {2};
    s.faults.dropped = {4};
    s.faults.pauses = {{6, 1.5}};
    const auto clean = First(Constant(zrtsim::kSolvarisFlex), 8);
    const auto faulty = First(s, 7);
    // A bad checksum is made by adding 1 to the last byte, wrapping in eight bits.
    EXPECT_EQ(faulty[2].bytes.back(), static_cast<std::uint8_t>(clean[2].bytes.back() + 1));
    EXPECT_EQ(faulty[4].number, 5u);   // 4 was never sent
    EXPECT_EQ(faulty[4].bytes, clean[5].bytes);
    // Packet times follow the packet number at 2048 packets a second, so packet 5 goes out at
    // 5/2048 s even with 4 dropped.
    EXPECT_DOUBLE_EQ(faulty[4].time, 5.0 / 2048);
    // The pause adds 1.5 s to packet 6's time and no later packet is skipped.
    EXPECT_DOUBLE_EQ(faulty[5].time, 6.0 / 2048 + 1.5);
    EXPECT_EQ(faulty[5].bytes, clean[6].bytes);   // the encoder stalled: the counter goes on from 6

    StreamSettings every = Constant(zrtsim::kTessaron);
    every.faults.badChecksumEvery = 2;   // every second status block
    // With badChecksumEvery = 2, the first block (packets 0–23) is intact and the second (24–47)
    // is spoiled.
    const auto blocks = First(every, 48);
    EXPECT_EQ(Concat(blocks, 0, 24), hand::TessaronBlock(kValues, 1234, 0xA5, 3021));
    EXPECT_NE(Concat(blocks, 24, 24), hand::TessaronBlock(kValues, 1234, 0xA5, 3021));

    StreamSettings pelvorn = Constant(zrtsim::kPelvorn3);
    pelvorn.faults.noStartBit = true;
    // 32 packets span two serial cycles, so both positions where the start bit would fall are
    // checked.
    for (const auto& packet : First(pelvorn, 32))
        EXPECT_EQ(packet.bytes[0] & 0x10, 0);
}

// ---- Outputs --------------------------------------------------------------------

// What arrives on the socket until `wanted` bytes have (or it ends, or a bound only
// a hang reaches passes).
Bytes Receive(int fd, std::size_t wanted) {
    // PollUntil calls the lambda repeatedly until it returns true or its own bound passes. Each
    // call waits at most 20 ms, so the bound is reached only when nothing comes.
    Bytes out;
    std::uint8_t buffer[4096];
    tovtest::PollUntil([&] {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)   // returns as soon as bytes come
            return false;
        // On UDP each recv returns one whole datagram, so Receive(fd, 1) yields exactly one
        // datagram.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            out.insert(out.end(), buffer, buffer + n);
        // n <= 0 means the peer closed or recv failed, and the loop stops with what it has.
        return n <= 0 || out.size() >= wanted;
    });
    return out;
}

sockaddr_in Loopback(int port) {
    // Port 0 lets bind pick a free port, which getsockname then reports.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// The simulator binds port 0 and reports the real one through Port(). Each of two clients,
// connecting one after the other, must see the stream from its first packet, not from where the
// first client left off.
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
        const Bytes heard = Receive(fd, expected.size());
        ::close(fd);
        ASSERT_GE(heard.size(), expected.size());
        // Only a prefix of the first 0.25 s is compared, since more bytes may arrive before the
        // socket is closed.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin()));
    }
}

TEST(ZrtSimulator, UdpDatagramsCarryOnePacketEach) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    // The receiver is bound before the simulator starts so that no datagram is lost.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const StreamSettings settings = Constant(zrtsim::kTessaron);
    zrtsim::CZrtSimulator simulator(settings, {zrtsim::Output::Udp, 0, ntohs(address.sin_port)});
    ASSERT_TRUE(simulator.Start());
    const auto packets = zrtsim::Generate(settings, 0.2);
    for (const auto& packet : packets) {
        // Datagrams arrive in packet order, one packet each. A lost one would be caught as a
        // mismatch, or as an empty result once Receive's bound passes.
        const Bytes datagram = Receive(fd, 1);
        ASSERT_EQ(datagram, packet.bytes) << packet.number;
    }
    ::close(fd);

    zrtsim::CZrtSimulator nowhere(settings, {zrtsim::Output::Udp, 0, 0});
    EXPECT_FALSE(nowhere.Start());   // a UDP stream needs its destination
}

TEST(ZrtSimulator, OnAPseudoTerminalTheProtocolDecodesAtItsLineSpeedOnly) {
    const StreamSettings settings = Constant(zrtsim::kTessaron);
    zrtsim::CZrtSimulator simulator(settings, {zrtsim::Output::Pty, 0, 0});
    ASSERT_TRUE(simulator.Start());
    tovtest::SlavePort port(simulator.SlavePath());
    ASSERT_TRUE(port.IsOpen());

    // Only 19200 is expected to decode Tessaron; 38400 and 9600 are both expected to fail.
    const struct { speed_t speed; bool detected; } cases[] = {{B19200, true}, {B38400, false}, {B9600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        port.SetSpeed(c.speed);
        // At its own speed, until the protocol knows the stream; at another, as
        // many bytes as 400 ms of the line carry.
        const Bytes heard = port.ReadUntil([&](const Bytes& b) {
            // 768 bytes is 400 ms at 1920 bytes a second.
            if (!c.detected)
                return b.size() >= 768;
            // A new decoder parses the whole buffer on each call, so detection does not depend on
            // how the reads were split.
            CZRTProtocol3Tessaron probe;
            probe.Initialise();
            probe.Parse(b.data(), static_cast<LONG>(b.size()));
            return probe.IsDetected();
        });
        EXPECT_FALSE(heard.empty());
        // The bytes are decoded again from scratch for the checks, so the result stands apart from
        // the stop condition.
        CZRTProtocol3Tessaron protocol;
        protocol.Initialise();
        protocol.Parse(heard.data(), static_cast<LONG>(heard.size()));
        EXPECT_EQ(protocol.IsDetected(), c.detected) << heard.size() << " bytes";
        if (c.detected) {
            EXPECT_EQ(protocol.GetSerialNumber(), 3021);
            EXPECT_EQ(protocol.GetBatteryLevel(), 1234);
        }
    }
    // The stream goes on whatever the port's speed.
    EXPECT_TRUE(tovtest::PollUntil([&] { return simulator.PacketsSent() > 200u; }));
}

// The fixture provides AppFile and the test's own application folder.
class ZrtRawRecording : public tovtest::TovricTest {};

TEST_F(ZrtRawRecording, PlaysBackThroughTheRawFileTransportAsTheStreamWasGenerated) {
    StreamSettings settings = Constant(zrtsim::kSolvarisFlex);
    // The sample depends on channel and index, so a skipped or repeated packet changes the
    // sequence. For channel 0, index 1 gives 37 - 10000 = -9963; values range from -10000 to 9999.
    settings.sample = [](int channel, std::uint64_t index) { return static_cast<int>((index * 37 + channel) % 20000) - 10000; };
    const std::string path = AppFile("flex.RAW");
    ASSERT_TRUE(zrtsim::WriteRawRecording(settings, 3.0, path));

    ManualClock clock;
    // The file's playback follows the manual clock, so each 10 ms step releases a fixed share of
    // the recording.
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
            // Samples count only after two complete statuses, so the decoder is settled. The
            // collected values are then the tail of the stream, not its start.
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
    // 400 steps of 10 ms cover 4 s, more than the 3 s recording, so the whole file is read.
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
    // More than two seconds of samples at 2048 a second must have been decoded.
    ASSERT_GT(sink.a.size(), 2u * 2048u);
    // The decoded values must equal the last sink.a.size() generated first samples, in order.
    EXPECT_TRUE(std::equal(sink.a.begin(), sink.a.end(), generated.end() - static_cast<long>(sink.a.size())));
    EXPECT_STREQ(protocol.GetSerialString(), "SIM00001");
}

// ---- The probe on skin -----------------------------------------------------------

// One protocol's channel F and G as played: per contact, the raw values of F while
// the probe touches, and the button presses seen between contacts.
struct Played {
    // One vector per contact: channel F's raw values while above kOffSkinRaw, in order.
    std::vector<std::vector<int>> contacts;
    std::vector<int> pressesBefore;   // presses since the contact before
};

// Each contact cycle is rise 500 + plateau 3000 + lift 500 + press 250 + release 500 = 4750 ms.
// The first contact starts after the 500 ms lead.
Played Play(int protocol, double seconds) {
    StreamSettings settings;
    settings.protocol = protocol;
    zrtsim::ScriptTiming timing;
    timing.leadMs = 500;
    timing.riseMs = 500;
    timing.plateauMs = 3000;
    timing.liftMs = 500;
    timing.pressMs = 250;
    timing.releaseMs = 500;
    zrtsim::PlayContacts(settings, zrtsim::ContactScript({5200, 6100}, timing, true));
    Played played;
    bool touching = false;
    bool pressed = false;
    int presses = 0;
    for (const auto& packet : zrtsim::Generate(settings, seconds)) {
        for (const auto& [channel, value] : packet.samples) {
            if (channel == zrtsim::kButtonChannel) {
                // A press is counted on the rising edge above 4000, so a press held over several
                // samples counts once.
                if (value > 4000 && !pressed)
                    ++presses;
                pressed = value > 4000;
            }
            // The button is checked before this filter, so presses are seen on every packet, not
            // only on reading samples.
            if (channel != zrtsim::kReadingChannel)
                continue;
            const bool touch = value > zrtsim::kOffSkinRaw;
            // A new contact starts on the first sample above kOffSkinRaw. It records the presses
            // since the previous contact and resets the count.
            if (touch && !touching) {
                played.contacts.emplace_back();
                played.pressesBefore.push_back(presses);
                presses = 0;
            }
            if (touch)
                played.contacts.back().push_back(value);
            touching = touch;
        }
    }
    return played;
}

TEST(ZrtContacts, ChannelFRisesToEachLevelAndDriftsDownAndTheButtonIsPressedBetweenContacts) {
    for (int protocol : {zrtsim::kTessaron, zrtsim::kMarbrey, zrtsim::kTolvane, zrtsim::kSolvarisFlex}) {
        SCOPED_TRACE(zrtsim::ProtocolName(protocol));
        // Contacts start at 0.5, 5.25, 10 and 14.75 s. The fourth ends at 18.25 s, inside the 19 s
        // run, and a fifth would start only at 19.5 s.
        const Played played = Play(protocol, 19.0);   // four contacts, 4.75 s apart
        ASSERT_EQ(played.contacts.size(), 4u);
        // No press comes before the first contact; one comes between each later pair.
        EXPECT_EQ(played.pressesBefore, (std::vector<int>{0, 1, 1, 1}));
        for (std::size_t i = 0; i < played.contacts.size(); ++i) {
            SCOPED_TRACE(i);
            const std::vector<int>& f = played.contacts[i];
            // The levels alternate 5200, 6100, 5200, 6100 by contact index.
            const int level = zrtsim::RawForReading(i % 2 == 0 ? 5200 : 6100);
            const auto peak = std::max_element(f.begin(), f.end());
            EXPECT_EQ(*peak, level);
            EXPECT_TRUE(std::is_sorted(f.begin(), peak + 1)) << "rising";
            EXPECT_TRUE(std::is_sorted(peak, f.end(), std::greater<>())) << "then never up again";
            EXPECT_LT(f.back(), level) << "drifted down";
            // 98 per cent in integer arithmetic: 5200 * 98 / 100 = 5096, and 6100 gives 5978.
            EXPECT_GT(f.back(), zrtsim::RawForReading((i % 2 == 0 ? 5200 : 6100) * 98 / 100)) << "slightly";
            // 3.5 s of contact at the channel's rate.
            StreamSettings settings;
            settings.protocol = protocol;
            const double rate = zrtsim::SampleRate(settings, zrtsim::kReadingChannel);
            // Rise 500 ms plus plateau 3000 ms is 3.5 s above the off-skin level, allowing two
            // samples either way.
            EXPECT_NEAR(static_cast<double>(f.size()), 3.5 * rate, 2.0);
        }
    }
}

// Both simulators take the contact options through ProbeOptions.
TEST(ZrtContacts, TheContactOptionsTakeTheirValuesWithinRange) {
    const struct {
        const char* option;
        const char* value;
        bool ok;
    } cases[] = {
        {"--levels", "5200,6100", true}, {"--levels", "0", false},      {"--levels", "5200,,6100", false},
        {"--levels", "10000", false},    {"--rise-ms", "0", true},      {"--rise-ms", "60001", false},
        {"--plateau-ms", "0", false},    {"--drift-permille", "500", true}, {"--drift-permille", "-1", false},
        {"--pause-ms", "1500", true},    {"--press-ms", "x", false},    {"--levels", nullptr, false},
    };
    // TakeOption returns whether the option belongs to the contact options, and sets *ok to
    // whether its value was accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + (c.value ? c.value : "(none)"));
        zrtsim::ProbeOptions options;
        // ok starts as the opposite of the expected result, so the check proves TakeOption wrote
        // it.
        bool ok = !c.ok;
        ASSERT_TRUE(options.TakeOption(c.option, c.value, &ok));
        EXPECT_EQ(ok, c.ok);
    }
    zrtsim::ProbeOptions options;
    bool ok = true;
    EXPECT_FALSE(options.TakeOption("--values", "1", &ok)) << "not a contact option";
    // An option that is not a contact option leaves given unset.
    EXPECT_FALSE(options.given);
    ASSERT_TRUE(options.TakeOption("--levels", "4700,7300", &ok) && ok);
    ASSERT_TRUE(options.TakeOption("--drift-permille", "20", &ok) && ok);
    EXPECT_EQ(options.levels, (std::vector<int>{4700, 7300}));
    EXPECT_EQ(options.driftPerMille, 20);
    // given becomes true once a contact option has been accepted.
    EXPECT_TRUE(options.given);
}

TEST(ZrtContacts, EachProtocolTheMainProgramCannotMeasureWithSaysWhy) {
    const struct { int protocol; int model; const char* gap; } cases[] = {
        {zrtsim::kTessaron, 0, ""},
        {zrtsim::kMarbrey, 0, ""},
        {zrtsim::kTolvane, 0, ""},
        {zrtsim::kPelvorn3, 0, "no channel F"},
        {zrtsim::kKestrane, 0, "channel F at 20 samples a second"},
        {zrtsim::kSolvarisFlex, 0, "channel F at 2048 samples a second"},
        {zrtsim::kSolvarisPro, 5, "channel F at 256 samples a second"},
    };
    for (const auto& c : cases) {
        StreamSettings settings;
        settings.protocol = c.protocol;
        settings.model = c.model;
        // MeasuringGap gives an empty string when the main program can measure with the protocol.
        // Otherwise it gives a text containing the reason, matched here by substring.
        const std::string gap = zrtsim::MeasuringGap(settings);
        if (*c.gap == '\0')
            EXPECT_EQ(gap, "") << zrtsim::ProtocolName(c.protocol);
        else
            EXPECT_NE(gap.find(c.gap), std::string::npos) << gap;
    }
    StreamSettings tolvane;
    tolvane.protocol = zrtsim::kTolvane;
    // With these flags even Tolvane, measurable by default, reports a gap.
    tolvane.tolvaneFlags = 0x3F;
    EXPECT_NE(zrtsim::MeasuringGap(tolvane).find("no channel G"), std::string::npos) << zrtsim::MeasuringGap(tolvane);
}

// ---- The port mapping -----------------------------------------------------------

class ZrtSimulatorProgram : public tovtest::TovricTest {
protected:
    void TearDown() override {
        // A child still running is killed and reaped, so no simulator outlives the test. Tests
        // that reap it themselves set m_child to -1 to skip this.
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_out)
            std::fclose(m_out);
        tovtest::TovricTest::TearDown();
    }
    // Starts the simulator program with these options; its first line of output.
    std::string Start(std::vector<std::string> args) {
        int pipeFds[2];
        // On failure nothing is forked, and the test sees an empty line.
        if (::pipe(pipeFds) != 0)
            return {};
        m_child = ::fork();
        // In the child, stdout becomes the pipe's write end. _exit(127) runs only if execv fails,
        // and leaves the parent's state alone.
        if (m_child == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            std::vector<char*> argv{const_cast<char*>(ZRT_SIMULATOR)};
            // args is taken by value, so arg.data() gives writable strings that stay valid until
            // execv.
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(ZRT_SIMULATOR, argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The parent closes its write end first, so fgets sees end of file if the child exits
        // without writing, and Start returns an empty string.
        m_out = ::fdopen(pipeFds[0], "r");
        char line[512] = {};
        if (!m_out || !std::fgets(line, sizeof line, m_out))
            return {};
        // The line keeps its newline, and callers search within it.
        return line;
    }

    // -1 means no child is running or waiting to be reaped.
    pid_t m_child = -1;
    std::FILE* m_out = nullptr;
};

// Killed hard, the simulator cannot take its mapping back: the mapping names a
// pseudo-terminal number that the next terminal made may get, someone's shell
// as well as a test's. It is passed over once the simulator is gone.
TEST_F(ZrtSimulatorProgram, APortMappingDoesNotOutliveASimulatorKilledHard) {
    const std::string line = Start({"--com", "3", "--seconds", "60"});
    ASSERT_NE(line.find("tessaron at 19200 baud on /dev/pts/"), std::string::npos) << line;
    // The slave path is the text from "/dev/pts/" up to " (COM3)".
    const std::string slave = line.substr(line.find("/dev/pts/"), line.find(" (COM3)") - line.find("/dev/pts/"));
    // While the simulator runs, COM3 resolves to its pseudo-terminal.
    EXPECT_EQ(ResolveCommPortDevice(3), slave);

    ASSERT_EQ(::kill(m_child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(m_child, nullptr, 0), m_child);
    // Already reaped, so TearDown must not kill or wait again.
    m_child = -1;
    CPseudoTerminal next;   // most often given the number the simulator had
    ASSERT_TRUE(next.IsOpen());
    // With the mapping passed over, COM3 falls back to /dev/ttyS2, as COM4 does to /dev/ttyS3 in
    // the next test.
    EXPECT_EQ(ResolveCommPortDevice(3), "/dev/ttyS2") << "the new terminal is " << next.SlavePath();
    // The ini file must not name COM3 either, so the mapping was not written there.
    EXPECT_EQ(tovtest::ReadFile(GetIniFilePath()).find("COM3"), std::string::npos);
}

// Stopped as a program is stopped, it takes its mapping back itself.
TEST_F(ZrtSimulatorProgram, ASimulatorStoppedTakesItsPortMappingBack) {
    const std::string line = Start({"--com", "4"});
    ASSERT_NE(line.find("(COM4)"), std::string::npos) << line;
    EXPECT_NE(ResolveCommPortDevice(4), "/dev/ttyS3");
    // SIGTERM lets the program run its own shutdown. It must exit with status 0 and remove its
    // port file.
    ASSERT_EQ(::kill(m_child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(m_child, &status, 0), m_child);
    m_child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(GetPrivateRuntimeFolder() + "/tovric-COM4.port"));
}

// Started as the README starts it, without --battery, each encoder reports the
// battery level that the encoder server's scale for it reads as full (100 per
// cent), as a charged encoder does.
TEST_F(ZrtSimulatorProgram, WithoutABatteryOptionEachEncoderReportsAChargedBattery) {
    // Every callback does nothing; only the decoder's own status is read afterwards.
    struct NullSink : CZRTPacketCallbacks {
        void OnStatusComplete() override {}
        void OnSamples(LONG, const float*, LONG, LONG) override {}
        void OnPacketsMissing(LONG) override {}
        void OnReset() override {}
        void OnPacket(CZRTPacket3*) override {}
        void OnPacketError(CZRTPacket3*) override {}
    };
    const struct {
        const char* protocol;
        std::function<std::unique_ptr<CZRTProtocol3>()> make;
        // Each case pairs the program's protocol name with a decoder for it and the battery level
        // that must be reached.
        LONG full;   // the lowest level the server's scale reads as 100 per cent
    } cases[] = {
        {"tessaron", [] { return std::make_unique<CZRTProtocol3Tessaron>(); }, 2801},
        {"tolvane", [] { return std::make_unique<CZRTProtocol3Tolvane>(); }, 2801},
        {"kestrane", [] { return std::make_unique<CZRTProtocol3Kestrane>(); }, 2801},
        {"pelvorn3", [] { return std::make_unique<CZRTProtocol3Pelvorn3>(); }, 3951},
        {"flex", [] { return std::make_unique<CZRTProtocol3SolvarisFlex>(); }, 5900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const std::string path = AppFile(std::string(c.protocol) + ".RAW");
        // With --raw and --seconds 2 the program writes a recording and exits. Its first line
        // names the file.
        const std::string line = Start({"--protocol", c.protocol, "--raw", path, "--seconds", "2"});
        ASSERT_NE(line.find(path), std::string::npos) << line;
        int status = 0;
        // Waiting for the exit ensures the file is complete before it is read.
        ASSERT_EQ(::waitpid(m_child, &status, 0), m_child);
        m_child = -1;
        // m_out is closed and cleared here so that the next case's Start, or TearDown, does not
        // close it twice.
        std::fclose(m_out);
        m_out = nullptr;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string bytes = tovtest::ReadFile(path);
        std::unique_ptr<CZRTProtocol3> protocol = c.make();
        protocol->Initialise();
        protocol->ResetCounters();
        NullSink sink;
        protocol->SetSink(&sink);
        // In 10 ms steps of the two seconds, as the server's worker reads.
        ManualClock clock;
        ScopedClock scoped(clock);
        // About 200 chunks, one per 10 ms of clock. The +1 keeps the step above zero for files
        // under 200 bytes. For example, 51000 bytes gives a step of 256: 199 full chunks and one
        // of 56.
        const std::size_t step = bytes.size() / 200 + 1;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            const std::size_t count = std::min(step, bytes.size() - at);
            protocol->Parse(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), static_cast<LONG>(count));
            clock.Advance(10);
        }
        // A status must have been decoded, or the battery level would not come from the stream.
        ASSERT_TRUE(protocol->HasStatus());
        EXPECT_GE(protocol->GetBatteryLevel(), c.full);
    }
}

}  // namespace
