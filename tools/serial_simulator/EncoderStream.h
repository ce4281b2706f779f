// What the older serial encoders send, byte for byte, written from their wire
// layouts: the Ostrand+ (type 3) header/data packets and the 3-byte word frames
// of the Ostrand (type 2, 17 words) and Ostrand/7QZ (type 1, 12 words).
//
// Ostrand+: bytes come in pairs, a header (bit 7 set) and a data byte (bit 7
// clear). A header with bit 6 set opens a packet whose type is in bits 1-5; a
// header with bit 6 clear continues it. A pair carries a byte (its bit 7 in
// header bit 0) or a 13-bit two's-complement value (bits 0-6 in the data byte,
// bits 7-11 in header bits 0-4, the sign in header bit 5). The encoder sends 20
// packets a second at 19,200 baud, every one laid out alike:
//   start (type 0, byte 0);
//   text (type 1): one character of its zero-terminated text, the next one in
//     each packet, so a text of n characters takes n + 1 packets (a NUL in every
//     packet while there is none);
//   samples (type 2): the channel-flags byte, then ten samples each of A and B
//     and one each of C-H, for the flagged channels only;
//   auxiliary (type 3): an index running 0-9 from packet to packet and its value
//     (0-7 the auxiliary values of A-H, 8 the battery, 9 the serial number);
//   checksum (type 31): the 8-bit sum of every byte since the start header.
// The serial library reads this stream as Ostrand+ packets, and the encoder
// server finds and decodes the same stream as its 19,200-baud Ostrand+ protocol
// (Tolvane), which takes only packets of exactly this layout.
//
// Word frames: word k is three bytes, the top two bits of each its phase 0, 1, 2:
// (k << 1 | sign), 0x40 | value bits 6-11, 0x80 | value bits 0-5, the value 12
// bits with the sign meaning "minus 4096". Type 2: A-H, auxiliary A-H, battery;
// type 1: A-H, auxiliary F-H, battery.
//
// Values outside -4096 to 4095 are clamped to that range.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace encsim {

enum EncoderType { kOstrand7QZ = 1, kOstrand = 2, kOstrandPlus = 3 };

struct EncoderSettings {
    int encoderType = kOstrandPlus;
    int baudRate = 19200;
    std::array<int, 8> values{};    // the sample of channels A-H
    std::array<int, 8> aux{};       // the auxiliary value of channels A-H
    int battery = 0;
    int serialNumber = 0;           // Ostrand+ only
    std::string text;               // Ostrand+ only
    std::uint8_t channelFlags = 0xFF;   // Ostrand+: channels that send samples, bit 0 = A
    int packetsPerSecond = 20;
};

using Bytes = std::vector<std::uint8_t>;

// Packet number `sequence` (0, 1, 2, ...) of the stream the settings describe.
Bytes EncoderPacket(const EncoderSettings& settings, std::uint64_t sequence);

// The building blocks, for tests that build packets by hand.
void PutBytePair(Bytes& out, int type, bool opening, std::uint8_t byte);
void PutValuePair(Bytes& out, int value);
void PutWord(Bytes& out, int index, int value);

}  // namespace encsim
