// GetCommPacket: everything that has arrived goes into the ring, then at most one
// packet is decoded with the decoder of the record's encoder type.
#include "serial_encoder/Ostlink.h"

#include "serial_encoder/ChannelSlots.h"
#include "serial_encoder/CommRecord.h"
#include "serial_encoder/DebugOutput.h"
#include "serial_encoder/PacketDecoder.h"
#include "serial_encoder/ReadStep.h"

using namespace ostlink;

extern "C" int GetCommPacket(CommChannelInfo* info, CommPacketRecord* packet) {
    if (!IsValidRecord(info) || !packet)
        return -1;
    if (ReadIntoRing(info) < 0)
        return -1;
    ClearError(info);
    CommChannelSlot* slot = FindChannelSlot(info);
    if (!slot)
        return -1;

    std::int32_t kind = COMM_ERR_NONE;
    int result;
    switch (info->encoderType) {
    case OSTLINK_ENCODER_OSTRAND_PLUS:
        result = DecodeHeaderDataPacket(slot->decoder, slot->ring, *packet, &kind);
        break;
    case OSTLINK_ENCODER_OSTRAND:
    case OSTLINK_ENCODER_OSTRAND_7QZ:
        result = DecodeWordFramePacket(info->encoderType, slot->decoder, slot->ring, *packet, &kind);
        if (result != 0)
            DebugOutput("OSTLINK: GetOstrand1CommPacketErr");
        break;
    default:
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);
    }
    if (result != 0)
        return Fail(info, kind);
    return 0;
}
