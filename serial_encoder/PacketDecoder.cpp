#include "serial_encoder/PacketDecoder.h"

namespace ostlink {

namespace {

constexpr std::uint8_t kHeaderBit = 0x80;
constexpr std::uint8_t kOpeningBit = 0x40;

// A pair that carries a byte: the header's bit 0 is the byte's bit 7.
std::uint8_t PairByte(std::uint8_t header, std::uint8_t data) {
    return static_cast<std::uint8_t>((data & 0x7F) | ((header & 0x01) << 7));
}

// A pair that carries a value: 13-bit two's complement, sign in header bit 5.
std::int16_t PairValue(std::uint8_t header, std::uint8_t data) {
    int value = (data & 0x7F) | ((header & 0x1F) << 7);
    if (header & 0x20)
        value -= 0x1000;
    return static_cast<std::int16_t>(value);
}

// The channel (0 = A) whose sample lives in value slot `slot` of a sample packet:
// ten samples each of A and B, then one each of C to H.
int SampleChannel(int slot) {
    if (slot < 10)
        return 0;
    if (slot < 20)
        return 1;
    return slot - 18;
}

constexpr int kSampleSlots = 26;

int Corrupt(CommDecoderState& state, CommPacketRecord& packet, std::int32_t* errorKind) {
    packet.status = COMM_PACKET_CORRUPT;
    *errorKind = COMM_ERR_CORRUPT_PACKET;
    state.synchronised = 0;
    return -1;
}

// Text arrives one character per pair. Capture starts after the first NUL the
// decoder sees, so a text whose beginning was missed is never shown; each NUL
// ends a text and starts the next at position 0. Position 255 is kept for the
// NUL, so a longer text is cut to 255 characters and the field stays terminated.
void TextCharacter(CommDecoderState& state, CommPacketRecord& packet, std::uint8_t ch) {
    constexpr std::int32_t kLast = static_cast<std::int32_t>(sizeof(packet.text)) - 1;
    if (state.textIndex >= 0) {
        if (state.textIndex < kLast)
            packet.text[state.textIndex++] = static_cast<char>(ch);
        else
            packet.text[kLast] = '\0';
    }
    if (ch == 0)
        state.textIndex = 0;
}

// Slot of word `word` of a frame, or -1 past the frame's end.
int WordSlot(int frameWords, int word) {
    if (word < 8)
        return word;
    int auxWords = frameWords == 17 ? 8 : 3;
    if (word < 8 + auxWords)
        return COMM_VALUE_AUX_FIRST + word - 8;
    if (word == 8 + auxWords)
        return COMM_VALUE_BATTERY;
    return -1;
}

// The auxiliary value of a channel far below zero marks the channel as active.
constexpr int kActiveAuxBelow = -3040;

void SetWordFrameStatus(int frameWords, CommPacketRecord& packet) {
    if (frameWords == 17) {
        for (int i = 0; i < 8; ++i)
            packet.channelStatus[i] = packet.values[COMM_VALUE_AUX_FIRST + i] < kActiveAuxBelow ? 1 : 0;
        return;
    }
    // The 12-word encoder always measures on A-E; its three auxiliary values belong
    // to F, G and H.
    for (int i = 0; i < 5; ++i)
        packet.channelStatus[i] = 2;
    for (int i = 0; i < 3; ++i)
        packet.channelStatus[5 + i] = packet.values[COMM_VALUE_AUX_FIRST + i] < kActiveAuxBelow ? 1 : 0;
}

}  // namespace

int DecodeHeaderDataPacket(CommDecoderState& state, CommRingBuffer& ring, CommPacketRecord& packet,
                           std::int32_t* errorKind) {
    std::uint8_t byte = 0;
    if (!state.synchronised) {
        // A byte with bits 1-5 clear may be the header of a start packet; anything
        // else is the middle of a packet we joined late.
        for (int misses = 0;;) {
            if (!TakeByte(ring, &byte)) {
                packet.status = COMM_PACKET_NONE;
                return 0;
            }
            if ((byte & 0x3E) == 0)
                break;
            if (++misses >= kHeaderDataSyncLimit) {
                packet.status = COMM_PACKET_NONE;
                *errorKind = COMM_ERR_SYNC;
                return -1;
            }
        }
        state.synchronised = 1;
        state.valueIndex = 0;
        state.phase = 0;
        state.textIndex = -1;
        PushBackByte(ring);
    }

    for (;;) {
        if (!TakeByte(ring, &byte)) {
            packet.status = COMM_PACKET_INCOMPLETE;
            return 0;
        }
        if (byte & kHeaderBit) {
            if (state.phase)
                return Corrupt(state, packet, errorKind);
            state.savedByte1 = byte;
            state.phase = 1;
            if (byte & kOpeningBit)
                state.packetType = (byte >> 1) & 0x1F;
            continue;
        }
        if (!state.phase)
            return Corrupt(state, packet, errorKind);
        state.phase = 0;
        state.savedByte2 = byte;

        const std::uint8_t header = state.savedByte1;
        const bool opening = (header & kOpeningBit) != 0;
        switch (state.packetType) {
        case 0:
            packet.checksumComputed = 0;
            break;
        case 1:
            TextCharacter(state, packet, PairByte(header, byte));
            break;
        case 2:
            if (opening) {
                std::uint8_t flags = PairByte(header, byte);
                for (int i = 0; i < 8; ++i)
                    packet.channelStatus[i] = (flags >> i) & 1;
                state.valueIndex = 0;
            } else {
                if (state.valueIndex < 0 || state.valueIndex >= kSampleSlots)
                    return Corrupt(state, packet, errorKind);
                packet.values[state.valueIndex++] = PairValue(header, byte);
            }
            // Channels that sent nothing read 0, so the slots of later channels
            // line up with their samples.
            while (state.valueIndex < kSampleSlots &&
                   packet.channelStatus[SampleChannel(state.valueIndex)] == 0)
                packet.values[state.valueIndex++] = 0;
            break;
        case 3:
            if (opening) {
                std::uint8_t index = PairByte(header, byte);
                if (index > 9)
                    return Corrupt(state, packet, errorKind);
                state.valueIndex = index;
            } else if (state.valueIndex >= 0 && state.valueIndex <= 7) {
                packet.values[COMM_VALUE_AUX_FIRST + state.valueIndex] = PairValue(header, byte);
            } else if (state.valueIndex == 8) {
                packet.values[COMM_VALUE_BATTERY] = PairValue(header, byte);
            } else if (state.valueIndex == 9) {
                state.auxValue9 = PairValue(header, byte);
            } else {
                // Joined late, after a sample packet: no index was seen.
                return Corrupt(state, packet, errorKind);
            }
            break;
        case 31:
            packet.checksumReceived = PairByte(header, byte);
            packet.status = COMM_PACKET_COMPLETE;
            return 0;
        default:
            return Corrupt(state, packet, errorKind);
        }
        packet.checksumComputed = static_cast<std::uint8_t>(packet.checksumComputed + header + byte);
    }
}

int DecodeWordFramePacket(int encoderType, CommDecoderState& state, CommRingBuffer& ring,
                          CommPacketRecord& packet, std::int32_t* errorKind) {
    const int frameWords = encoderType == OSTLINK_ENCODER_OSTRAND ? 17 : 12;
    std::uint8_t byte = 0;
    if (!state.synchronised) {
        // Only the first byte of word 0 is 0 or 1.
        for (int misses = 0;;) {
            if (!TakeByte(ring, &byte)) {
                packet.status = COMM_PACKET_NONE;
                return 0;
            }
            if (byte == 0 || byte == 1)
                break;
            if (++misses >= kWordFrameSyncLimit) {
                packet.status = COMM_PACKET_NONE;
                *errorKind = COMM_ERR_SYNC;
                return -1;
            }
        }
        state.synchronised = 1;
        state.valueIndex = 0;
        state.phase = 0;
        packet.text[0] = '\0';
        packet.checksumReceived = 0;
        packet.checksumComputed = 0;
        PushBackByte(ring);
    }

    for (;;) {
        if (!TakeByte(ring, &byte)) {
            packet.status = COMM_PACKET_INCOMPLETE;
            return 0;
        }
        if ((byte >> 6) != state.phase)
            return Corrupt(state, packet, errorKind);
        switch (state.phase) {
        case 0:
            if (((byte >> 1) & 0x1F) != state.valueIndex)
                return Corrupt(state, packet, errorKind);
            state.savedByte1 = byte;
            state.phase = 1;
            break;
        case 1:
            state.savedByte2 = byte;
            state.phase = 2;
            break;
        default: {
            int value = ((state.savedByte2 & 0x3F) << 6) | (byte & 0x3F);
            if (state.savedByte1 & 0x01)
                value -= 0x1000;
            int slot = WordSlot(frameWords, state.valueIndex);
            if (slot < 0)
                return Corrupt(state, packet, errorKind);
            packet.values[slot] = static_cast<std::int16_t>(value);
            state.phase = 0;
            if (state.valueIndex == frameWords - 1) {
                SetWordFrameStatus(frameWords, packet);
                state.valueIndex = 0;
                packet.status = COMM_PACKET_COMPLETE;
                return 0;
            }
            ++state.valueIndex;
            break;
        }
        }
    }
}

}  // namespace ostlink
