// What the encoders of the encoder access server send, byte for byte, written from
// their wire layouts and nothing else (no decoder code is used here, so that a
// misreading of a layout cannot hide in both).
//
// Word protocols: a word is two bytes, the first 10xxxxxx for data and 11xxxxxx
// for control, the second with bit 7 clear; a data word carries a 13-bit two's
// complement value (bits 7-12 in the first byte's low six bits, bits 0-6 in the
// second byte), a control word an 8-bit value (bit 7 in the first byte's bit 0) or
// a 12-bit value (bits 7-11 in the first byte's low five bits).
//  - Tolvane, 20 packets a second: C0 word, C2 word with one character of the
//    text (a zero ends it), C4 word with the channel flags, ten samples each of A
//    and B and one each of C-H for the flagged channels, a C6 word with an
//    auxiliary code (packet number mod 10; 8 is the battery, 9 the serial number)
//    and a data word with its value, an FE word with the 8-bit sum of the bytes
//    before it.
//  - Tessaron (256 frames a second, 6 bytes), Marbrey (256, 8 bytes: the same and
//    0x80 0x00) and Kestrane (200, 6 bytes): A, B and an auxiliary word; the
//    auxiliary words of 24 (Kestrane 30) frames make a status block: the samples
//    of C-H, the battery, the sensors, the serial number, an 8-bit checksum of
//    the block's bytes before it and the end marker 0xFF.
//  - Pelvorn3, 20 frames a second, 9 bytes: a header (bit 7 and bit 2 set, the
//    serial number one bit a frame in bit 3 with a start bit in bit 4, the model
//    in bits 0-1), A and B as 14-bit values, the battery, two zero bytes.
//  - Solvaris Flex (25 bytes) and Pro (11 bytes), 2048 frames a second: receiver
//    status, a 16-bit little-endian frame counter, one byte of the 128-byte status
//    block (at counter mod 128), ten (Pro: three) 16-bit little-endian samples, an
//    8-bit sum of the bytes after the first. The Pro's third sample belongs to
//    channel (counter AND 7) + 2.
//
// Faults: `badChecksum` holds packet numbers (for Tessaron, Kestrane and Marbrey
// status-block numbers) whose checksum is off by one, or, for Pelvorn3, which has
// none, whose first sample byte has bit 7 set; `dropped` packets are never sent
// though the encoder counts them; `pauses` hold the seconds of silence before a
// packet, during which the encoder stalls (its counter does not move on). The
// `...Every` values repeat a fault on every n-th packet (block) for long runs.
#pragma once

#include "tools/sim_common/ContactScript.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zrtsim {

using Bytes = std::vector<std::uint8_t>;

enum Protocol {
    kTolvane = 1,
    kTessaron = 2,
    kKestrane = 3,
    kMarbrey = 4,
    kPelvorn3 = 5,
    kSolvarisPro = 6,
    kSolvarisFlex = 7,
};

struct Faults {
    std::set<std::uint64_t> badChecksum;
    std::set<std::uint64_t> dropped;
    std::map<std::uint64_t, double> pauses;
    bool noStartBit = false;   // Pelvorn3: the serial number never starts
    std::uint64_t badChecksumEvery = 0;
    std::uint64_t dropEvery = 0;
    std::uint64_t pauseEvery = 0;
    double pauseSeconds = 0;
};

struct StreamSettings {
    int protocol = kSolvarisFlex;
    // Sample number `index` of channel `channel`; by default values[channel].
    std::function<int(int channel, std::uint64_t index)> sample;
    std::array<int, 10> values{};
    int battery = 0;
    int serialNumber = 0;                 // word protocols and Pelvorn3
    std::string serialText = "SIM00001";  // Solvaris, 8 characters
    unsigned sensors = 0x3FF;             // connected sensors, bit 0 = A
    std::array<int, 10> sensorTypes{};    // Solvaris
    int model = 0;                        // Pelvorn3: 1 or 2; Solvaris Pro: 5 for eight channels; 0: default
    std::uint32_t hardwareRevision = 0x0003;   // Solvaris: 16 bits
    std::uint32_t firmwareRevision = 0x01030000;
    std::uint32_t firstCounter = 0;       // Solvaris: the 32-bit frame counter of the first frame
    std::array<int, 6> clock = {2026, 1, 2, 3, 4, 5};   // Solvaris clock at the start: Y M D h m s
    std::uint8_t tolvaneFlags = 0xFF;
    std::string text;                     // Tolvane
    Faults faults;
};

struct Packet {
    std::uint64_t number = 0;   // counted from 0, dropped ones too
    double time = 0;            // seconds from the start when it is sent
    Bytes bytes;
    std::vector<std::pair<int, int>> samples;   // (channel, value) in the order carried
};

// The battery level a charged encoder of this protocol reports: 7.20 V on the
// scales of the word protocols' encoders (raw 3430) and of the Solvaris (millivolts),
// full on the Pelvorn3's (raw 4000, 8.96 V). The simulator plays it unless told
// another.
int ChargedBatteryLevel(int protocol);

// The nominal packet rate, frame length (0: variable) and line speed of a protocol.
double PacketRate(int protocol);
int LineBaud(int protocol);
const char* ProtocolName(int protocol);
// The number of physical channels (Solvaris Pro: 8 when the model is 5).
int ChannelCount(const StreamSettings& settings);
// The samples a second of a channel (0 for a channel the encoder does not have).
double SampleRate(const StreamSettings& settings, int channel);

// The channels the main program measures with: F the skin's reading, G the
// probe's button.
inline constexpr int kReadingChannel = 5;
inline constexpr int kButtonChannel = 6;

// Channels F and G play `script` (F its raw value, G kButtonDownRaw while the
// button is down, else 0); the other channels keep their values.
void PlayContacts(StreamSettings& settings, const ContactScript& script);

// Why the main program cannot measure with this encoder, naming what it lacks;
// empty when it can. The program measures through the encoder server with an
// encoder whose channel F comes at 32 samples a second, and reads the port itself
// when the server reports one at 20 a second.
std::string MeasuringGap(const StreamSettings& settings);

class CStream {
public:
    explicit CStream(StreamSettings settings);

    // The next packet that is sent (dropped ones are counted and skipped).
    Packet Next();
    const StreamSettings& Settings() const { return m_settings; }

private:
    int Sample(int channel);
    Packet Tolvane(std::uint64_t n);
    Packet FrameBlock(std::uint64_t n);
    Packet Pelvorn3(std::uint64_t n);
    Packet Solvaris(std::uint64_t n);
    void BuildBlock(std::uint64_t block);
    void BuildStatus(std::uint32_t counter, std::uint64_t n);

    StreamSettings m_settings;
    std::uint64_t m_number = 0;
    double m_pause = 0;   // seconds of pauses so far
    std::array<std::uint64_t, 10> m_sampleIndex{};
    // Frame-block protocols: the frames of the current block and their samples.
    std::vector<Packet> m_block;
    // Solvaris: the status block of the current 128 frames.
    std::array<std::uint8_t, 128> m_status{};
};

// The packets of the first `seconds` of a stream.
std::vector<Packet> Generate(const StreamSettings& settings, double seconds);
// All bytes of the packets, in order.
Bytes Join(const std::vector<Packet>& packets);

// Building blocks for tests that build packets by hand.
void PutData(Bytes& out, int value);                   // 13-bit two's complement
void PutControl(Bytes& out, std::uint8_t base, int value);   // base 0xC0, 0xC2, 0xC4, 0xC6 or 0xFE, 8-bit value
void PutControl12(Bytes& out, int value);              // 0xC0-0xDF, 12-bit value

}  // namespace zrtsim
