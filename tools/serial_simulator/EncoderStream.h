// What the older serial encoders send, byte for byte, written from their wire
// layouts: the Ostrand+ (type 3) header/data packets and the 3-byte word frames
// of the Ostrand (type 2, 17 words) and Ostrand/7QZ (type 1, 12 words).
//
// Ostrand+: bytes come in pairs, a header (bit 7 set) and a data byte (bit 7
// clear). A header with bit 6 set opens a packet whose type is in bits 1-5; the
// following headers of the packet keep the type bits with bit 6 clear. A pair
// carries a byte (its bit 7 in header bit 0) or a 13-bit two's-complement value
// (bits 0-6 in the data byte, bits 7-11 in header bits 0-4, the sign in header
// bit 5). One packet here is: start (type 0, byte 0); samples (type 2: the
// channel-flags byte, then ten samples each of A and B and one each of C-H, for
// the flagged channels only); one auxiliary packet (type 3: index, value), the
// index running 0-9 from packet to packet (8 is the battery, 9 unused); every
// textEvery-th packet a text packet (type 1: the characters and a NUL); and the
// checksum (type 31: the 8-bit sum of every byte since the start header).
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
    std::string text;               // Ostrand+ only; none sent while empty
    std::uint8_t channelFlags = 0xFF;   // Ostrand+: channels that send samples, bit 0 = A
    int packetsPerSecond = 20;
    int textEvery = 10;
};

using Bytes = std::vector<std::uint8_t>;

// Packet number `sequence` (0, 1, 2, ...) of the stream the settings describe.
Bytes EncoderPacket(const EncoderSettings& settings, std::uint64_t sequence);

// The building blocks, for tests that build packets by hand.
void PutBytePair(Bytes& out, int type, bool opening, std::uint8_t byte);
void PutValuePair(Bytes& out, int value);
void PutWord(Bytes& out, int index, int value);

}  // namespace encsim
