// Fuzz entry for the stream decoders. The first input byte picks the encoder
// type, the second how the rest is cut into the chunks a serial line might
// deliver; the rest is the stream. After every call the decoder's results must
// be ones it may give, the record must hold only 13-bit values and a terminated
// text, and the ring must stay consistent; a failed check aborts.
#include "serial_encoder/PacketDecoder.h"
#include "testing/fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void CheckRecord(const CommPacketRecord& packet, int encoderType) {
    FUZZ_CHECK(packet.size == COMM_PACKET_RECORD_SIZE);
    FUZZ_CHECK(packet.status >= COMM_PACKET_NONE && packet.status <= COMM_PACKET_COMPLETE);
    FUZZ_CHECK(std::memchr(packet.text, 0, sizeof(packet.text)) != nullptr);
    for (std::int16_t value : packet.values)
        FUZZ_CHECK(value >= -4096 && value <= 4095);
    int highest = encoderType == OSTLINK_ENCODER_OSTRAND_7QZ ? 2 : 1;
    for (std::int32_t status : packet.channelStatus)
        FUZZ_CHECK(status >= 0 && status <= highest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int encoderType = 1 + data[0] % 3;
    std::uint32_t cut = data[1] * 2654435761u + 1;
    data += 2;
    size -= 2;

    ostlink::CommRingBuffer ring;
    if (!ostlink::AllocateRing(ring, 1024))
        return 0;
    ostlink::CommDecoderState state;
    CommPacketRecord packet;
    std::memset(&packet, 0, sizeof(packet));
    packet.size = COMM_PACKET_RECORD_SIZE;

    std::size_t pos = 0;
    while (pos < size) {
        cut = cut * 1103515245u + 12345u;
        std::size_t n = 1 + (cut >> 16) % 64;
        if (n > size - pos)
            n = size - pos;
        std::int32_t put = ostlink::PutBytes(ring, data + pos, static_cast<std::int32_t>(n));
        FUZZ_CHECK(put == static_cast<std::int32_t>(n));   // the ring is drained below
        pos += n;

        for (int calls = 0;; ++calls) {
            FUZZ_CHECK(calls < 100000);
            std::int32_t kind = 0;
            int result = encoderType == OSTLINK_ENCODER_OSTRAND_PLUS
                             ? ostlink::DecodeHeaderDataPacket(state, ring, packet, &kind)
                             : ostlink::DecodeWordFramePacket(encoderType, state, ring, packet, &kind);
            CheckRecord(packet, encoderType);
            FUZZ_CHECK(ring.readIndex >= 0 && ring.readIndex < ring.size);
            FUZZ_CHECK(ring.writeIndex >= 0 && ring.writeIndex < ring.size);
            if (result == -1) {
                FUZZ_CHECK(kind == COMM_ERR_CORRUPT_PACKET || kind == COMM_ERR_SYNC);
                FUZZ_CHECK(state.synchronised == 0);
                FUZZ_CHECK(packet.status == (kind == COMM_ERR_SYNC ? COMM_PACKET_NONE : COMM_PACKET_CORRUPT));
                continue;
            }
            FUZZ_CHECK(result == 0 && kind == 0);
            if (packet.status == COMM_PACKET_NONE || packet.status == COMM_PACKET_INCOMPLETE) {
                // The decoder asks for more only when it has taken every byte.
                FUZZ_CHECK(ostlink::BytesWaiting(ring) == 0);
                break;
            }
            FUZZ_CHECK(packet.status == COMM_PACKET_COMPLETE);
        }
    }
    return 0;
}
