// Decoders of the two stream formats the older encoders send. Each call takes
// bytes from a connection's ring and decodes at most one packet into the
// caller's record; the position inside a packet is kept in the decoder state, so
// a packet may arrive over many calls. Nothing is allocated.
//
// Ostrand+ (encoder type 3): header bytes (bit 7 set) and data bytes (bit 7
// clear) alternate strictly, one pair at a time. A header with bit 6 set opens a
// packet whose type is in bits 1-5; one with bit 6 clear continues it. A pair
// carries either a byte (header bit 0 is the byte's bit 7) or a 13-bit value
// (data bits 0-6, header bits 0-4 as bits 7-11, header bit 5 the sign). Types:
// 0 start (resets the running checksum), 1 text, 2 samples (flags, then values),
// 3 auxiliary (index 0-9, then values), 31 checksum (ends the packet).
//
// Word frames (encoder types 1 and 2): 3-byte words whose bits 6-7 give the byte's
// phase 0, 1, 2; the first byte holds the word index (bits 1-5) and the sign
// (bit 0), the other two six value bits each. Type 2 frames carry 17 words, type 1
// frames 12.
//
// Results: 0 with packet.status telling what happened (COMM_PACKET_NONE: still
// looking for the start, the bytes taken are dropped; INCOMPLETE: the ring ran
// out inside a packet; COMPLETE), or -1 with *errorKind set: COMM_ERR_SYNC when no
// start was found within the allowed bytes, COMM_ERR_CORRUPT_PACKET for a broken
// packet (status CORRUPT). After -1 the decoder looks for a start again.
// Fields that a packet does not carry keep what they held before. The text field
// always stays NUL-terminated within its 256 bytes.
#pragma once

#include "serial_encoder/CommRingBuffer.h"
#include "serial_encoder/Ostlink.h"

#include <cstdint>

namespace ostlink {

struct CommDecoderState {
    std::int32_t synchronised = 0;
    std::uint8_t savedByte1 = 0;   // last header byte, or first byte of the word
    std::uint8_t savedByte2 = 0;   // last data byte, or second byte of the word
    std::int32_t packetType = 0;
    std::int32_t phase = 0;        // header pending (Ostrand+), byte phase 0-2 (words)
    std::int32_t valueIndex = 0;   // value slot, auxiliary index, or word index
    std::int32_t textIndex = 0;    // -1 while no text is captured
    std::int16_t auxValue9 = 0;    // auxiliary index 9 has no slot in the record
};

// A start byte must turn up within this many bytes.
inline constexpr int kHeaderDataSyncLimit = 65;
inline constexpr int kWordFrameSyncLimit = 52;

int DecodeHeaderDataPacket(CommDecoderState& state, CommRingBuffer& ring,
                           CommPacketRecord& packet, std::int32_t* errorKind);

// encoderType 1 (12-word frames) or 2 (17-word frames).
int DecodeWordFramePacket(int encoderType, CommDecoderState& state, CommRingBuffer& ring,
                          CommPacketRecord& packet, std::int32_t* errorKind);

}  // namespace ostlink
