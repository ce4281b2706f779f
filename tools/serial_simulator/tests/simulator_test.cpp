// The simulator against packets built by hand from the wire layouts, its serial
// line heard at the right and at a wrong speed, and the simulator on a
// pseudo-terminal as a program opening the port sees it.
#include "testing/SlavePort.h"
#include "testing/Waits.h"
#include "tools/serial_simulator/EncoderSimulator.h"
#include "tools/serial_simulator/SerialLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <termios.h>
#include <thread>

namespace {

using namespace encsim;

Bytes Repeat(Bytes pair, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), pair.begin(), pair.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(EncoderStream, OstrandPlusPacketMatchesTheHandBuiltOne) {
    EncoderSettings s;
    s.encoderType = kOstrandPlus;
    s.channelFlags = 0x05;   // A and C
    s.values = {100, 7, -1, 7, 7, 7, 7, 7};
    s.battery = 2047;
    // Packet 8 carries auxiliary index 8, the battery; no text is set.
    Bytes expected = Join({
        {0xC0, 0x00},               // start
        {0xC2, 0x00},               // text: the NUL of an empty one
        {0xC4, 0x05},               // samples: flags A and C
        Repeat({0x80, 0x64}, 10),   // ten samples of A: 100
        {0xBF, 0x7F},               // one of C: -1 (sign in bit 5, all twelve bits set)
        {0xC6, 0x08},               // auxiliary index 8
        {0x8F, 0x7F},               // battery 2047
        {0xFE, 0x4D},               // checksum 0x4D
    });
    EXPECT_EQ(EncoderPacket(s, 8), expected);
    EXPECT_EQ(EncoderPacket(s, 18), expected);
}

TEST(EncoderStream, OstrandPlusSendsOneTextCharacterPerPacketAndItsSerialNumberAtIndex9) {
    EncoderSettings s;
    s.channelFlags = 0x80;   // H only
    s.values[7] = -4096;
    s.aux[3] = 4095;
    s.serialNumber = 1234;
    s.text = "Hi";
    const struct { std::uint64_t sequence; Bytes text; Bytes auxiliary; } cases[] = {
        {3, {0xC2, 0x48}, {0xC6, 0x03, 0x9F, 0x7F}},   // 'H'; auxiliary A-H index 3: 4095
        {4, {0xC2, 0x69}, {0xC6, 0x04, 0x80, 0x00}},   // 'i'
        {5, {0xC2, 0x00}, {0xC6, 0x05, 0x80, 0x00}},   // the NUL that ends the text
        {29, {0xC2, 0x00}, {0xC6, 0x09, 0x89, 0x52}},   // serial number 1234
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        const Bytes body = Join({{0xC0, 0x00}, c.text, {0xC5, 0x00, 0xA0, 0x00}, c.auxiliary});
        const Bytes packet = EncoderPacket(s, c.sequence);
        ASSERT_EQ(packet.size(), body.size() + 2);
        EXPECT_TRUE(std::equal(body.begin(), body.end(), packet.begin()));
        unsigned sum = 0;
        for (std::uint8_t byte : body)
            sum += byte;
        EXPECT_EQ(packet[packet.size() - 2], 0xFE | ((sum & 0xFF) >> 7));
        EXPECT_EQ(packet.back(), sum & 0x7F);
    }
}

TEST(EncoderStream, WordFramesMatchTheHandBuiltOnes) {
    EncoderSettings s;
    s.encoderType = kOstrand;
    s.values = {0, 1, -1, 4095, -4096, 64, -64, 100};
    s.aux = {-3041, -3041, -3041, -3041, -3041, 10, 20, 30};
    s.battery = 2000;
    const Bytes frame = EncoderPacket(s, 0);
    ASSERT_EQ(frame.size(), 51u);
    const Bytes samples = {0x00, 0x40, 0x80, 0x02, 0x40, 0x81, 0x05, 0x7F, 0xBF, 0x06, 0x7F, 0xBF,
                           0x09, 0x40, 0x80, 0x0A, 0x41, 0x80, 0x0D, 0x7F, 0x80, 0x0E, 0x41, 0xA4};
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), frame.begin()));
    // Word 8, the auxiliary value of A: -3041 is 1055 minus 4096.
    EXPECT_EQ(Bytes(frame.begin() + 24, frame.begin() + 27), (Bytes{0x11, 0x50, 0x9F}));
    EXPECT_EQ(Bytes(frame.end() - 3, frame.end()), (Bytes{0x20, 0x5F, 0x90}));   // word 16: battery

    s.encoderType = kOstrand7QZ;
    const Bytes shortFrame = EncoderPacket(s, 0);
    ASSERT_EQ(shortFrame.size(), 36u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), shortFrame.begin()));
    // Words 8-10 carry the auxiliary values of F, G and H.
    EXPECT_EQ(Bytes(shortFrame.begin() + 24, shortFrame.begin() + 33),
              (Bytes{0x10, 0x40, 0x8A, 0x12, 0x40, 0x94, 0x14, 0x40, 0x9E}));
    EXPECT_EQ(Bytes(shortFrame.end() - 3, shortFrame.end()), (Bytes{0x16, 0x5F, 0x90}));
}

Bytes Hear(const Bytes& sent, int senderBaud, int receiverBaud) {
    CSerialLine line;
    line.Send(sent.data(), sent.size(), senderBaud, 0.001);
    CUartReceiver receiver(receiverBaud, 0);
    Bytes heard;
    receiver.Receive(line, line.FreeAt() + 0.01, &heard);
    return heard;
}

TEST(SerialLine, APortHearsTheEncoderOnlyAtTheEncodersSpeed) {
    const struct { Bytes sent; int sender; int receiver; Bytes heard; } cases[] = {
        {{0x00, 0xFF, 0x55, 0xC0, 0x3A}, 38400, 38400, {0x00, 0xFF, 0x55, 0xC0, 0x3A}},
        {{0x12, 0x34}, 19200, 19200, {0x12, 0x34}},
        // Half the speed: every receiver bit spans two sent bits.
        {{0xF0}, 38400, 19200, {0xFE}},
        {{0x00}, 38400, 19200, {0xF8}},
        // Twice the speed: one long space is read as two bytes, the first with a
        // framing error.
        {{0x00}, 19200, 38400, {0x00, 0x80}},
        {{0xFF}, 19200, 38400, {0xFE}},   // the long start bit reads as bit 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hear(c.sent, c.sender, c.receiver), c.heard) << c.sender << " heard at " << c.receiver;
}

TEST(SerialLine, APacketStreamAtTheWrongSpeedKeepsNoPacket) {
    EncoderSettings s;
    s.values = {1000, -1000, 5, 6, 7, 8, 9, 10};
    Bytes stream;
    for (std::uint64_t i = 0; i < 20; ++i) {
        Bytes p = EncoderPacket(s, i);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    const Bytes packet = EncoderPacket(s, 1);
    for (auto [sender, receiver] : {std::pair{38400, 19200}, std::pair{19200, 38400}}) {
        Bytes heard = Hear(stream, sender, receiver);
        EXPECT_FALSE(heard.empty());
        EXPECT_EQ(std::search(heard.begin(), heard.end(), packet.begin(), packet.end()), heard.end());
        EXPECT_EQ(std::search(heard.begin(), heard.end(), packet.begin(), packet.begin() + 6), heard.end());
    }
    EXPECT_EQ(Hear(stream, 38400, 38400), stream);
}

bool HasCopies(const Bytes& heard, const Bytes& frame, int copies) {
    Bytes pattern = Repeat(frame, copies);
    return std::search(heard.begin(), heard.end(), pattern.begin(), pattern.end()) != heard.end();
}

TEST(EncoderSimulator, PlaysOnAPseudoTerminalAtItsSpeedAndIsGarbledAtAnother) {
    EncoderSettings s;
    s.encoderType = kOstrand;
    s.baudRate = 19200;
    s.packetsPerSecond = 50;
    s.values = {1, 2, 3, 4, 5, 6, 7, 8};
    s.battery = 1234;
    CEncoderSimulator simulator(s);
    ASSERT_TRUE(simulator.Start());
    tovtest::SlavePort port(simulator.SlavePath());
    ASSERT_TRUE(port.IsOpen());

    port.SetSpeed(B19200);
    const Bytes frame = EncoderPacket(s, 0);
    Bytes heard = port.ReadUntil([&](const Bytes& b) { return HasCopies(b, frame, 5); });
    EXPECT_TRUE(HasCopies(heard, frame, 5)) << heard.size() << " bytes";

    // As many bytes as five packets make, heard at the wrong speed.
    port.SetSpeed(B38400);
    heard = port.ReadUntil([&](const Bytes& b) { return b.size() >= 5 * frame.size(); });
    EXPECT_FALSE(heard.empty());
    EXPECT_FALSE(HasCopies(heard, frame, 1));

    // A change of settings is heard with the next packets.
    s.battery = -7;
    simulator.SetSettings(s);
    port.SetSpeed(B19200);
    const Bytes changed = EncoderPacket(s, 0);
    heard = port.ReadUntil([&](const Bytes& b) { return HasCopies(b, changed, 5); });
    EXPECT_TRUE(HasCopies(heard, changed, 5));
    EXPECT_GT(simulator.PacketsSent(), 10u);

    // What the program sends reaches the simulator.
    port.Write({0xF0, 0x1A});
    Bytes received;
    tovtest::PollUntil([&] {
        const Bytes more = simulator.TakeReceived();
        received.insert(received.end(), more.begin(), more.end());
        return received.size() >= 2;
    });
    // Whatever else the port had to say is in by the simulator's second look after.
    const std::uint64_t looks = simulator.Looks();
    tovtest::PollUntil([&] { return simulator.Looks() >= looks + 2; });
    const Bytes more = simulator.TakeReceived();
    received.insert(received.end(), more.begin(), more.end());
    EXPECT_EQ(received, (Bytes{0xF0, 0x1A}));
}

TEST(EncoderSimulator, BaudOfSpeedKnowsTheRatesInUse) {
    EXPECT_EQ(BaudOfSpeed(B19200), 19200);
    EXPECT_EQ(BaudOfSpeed(B38400), 38400);
    EXPECT_EQ(BaudOfSpeed(B0), 0);
}

}  // namespace
