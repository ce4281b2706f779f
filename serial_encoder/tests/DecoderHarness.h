// Runs the stream decoders over bytes in hand, the way GetCommPacket does over a
// port: bytes go into a ring, then the decoder is called until it asks for more.
#pragma once

#include "serial_encoder/PacketDecoder.h"
#include "serial_encoder/tests/StreamBuilder.h"

#include <functional>
#include <vector>

namespace ostlink_test {

struct DecodeStep {
    int result;
    int status;
    int errorKind;
};

class DecoderHarness {
public:
    explicit DecoderHarness(int encoderType, std::int32_t ringSize = 4096)
        : packet(EmptyPacketRecord()), m_encoderType(encoderType) {
        ostlink::AllocateRing(ring, ringSize);
    }

    void Put(const Bytes& bytes) { ostlink::PutBytes(ring, bytes.data(), static_cast<std::int32_t>(bytes.size())); }

    DecodeStep Step() {
        std::int32_t kind = 0;
        int result = m_encoderType == OSTLINK_ENCODER_OSTRAND_PLUS
                         ? ostlink::DecodeHeaderDataPacket(state, ring, packet, &kind)
                         : ostlink::DecodeWordFramePacket(m_encoderType, state, ring, packet, &kind);
        return {result, packet.status, kind};
    }

    // Puts the bytes in and decodes until the decoder asks for more (or a bound on
    // calls is reached); every step is returned. The record as it was after the
    // last complete packet is kept in `completed` (a later call that runs out of
    // bytes sets the live record's status to "incomplete").
    std::vector<DecodeStep> Run(const Bytes& bytes, const std::function<void()>& onComplete = {}) {
        Put(bytes);
        std::vector<DecodeStep> steps;
        for (int guard = 0; guard < 100000; ++guard) {
            DecodeStep step = Step();
            steps.push_back(step);
            if (step.result == 0 && step.status == COMM_PACKET_COMPLETE) {
                completed = packet;
                if (onComplete)
                    onComplete();
            }
            if (step.result == 0 && (step.status == COMM_PACKET_NONE || step.status == COMM_PACKET_INCOMPLETE))
                break;
        }
        return steps;
    }

    ostlink::CommRingBuffer ring;
    ostlink::CommDecoderState state;
    CommPacketRecord packet;
    CommPacketRecord completed{};

private:
    int m_encoderType;
};

}  // namespace ostlink_test
