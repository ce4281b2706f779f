#include "serial_encoder/ReadStep.h"

#include "platform/serial/CommApi.h"
#include "serial_encoder/CommRecord.h"
#include "serial_encoder/InfoBlocks.h"

namespace ostlink {

void DropReceived(CommChannelInfo* info, CommChannelSlot& slot) {
    PurgeComm(info->portHandle, PURGE_RXABORT | PURGE_RXCLEAR);
    ClearRing(slot.ring);
    MarkUnsynchronised(slot);
}

int ReadIntoRing(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    CommRingBuffer& ring = slot->ring;

    std::int32_t total = 0;
    DWORD moved = 0;
    do {
        std::int32_t waiting = BytesWaiting(ring);
        // One read fills at most up to the end of the buffer; the next turn of the
        // loop continues from index 0.
        DWORD room = static_cast<DWORD>(ring.size - ring.writeIndex);
        moved = 0;
        bool ok = ReadComm(info->portHandle, ring.bytes.get() + ring.writeIndex, room, &moved);
        DWORD readError = ok ? 0 : GetLastCommError();
        if (!ok || moved == 0) {
            DWORD errors = 0;
            ClearCommError(info->portHandle, &errors, StatusBlock(info));
            if (errors != 0)
                Fail(info, COMM_ERR_DEVICE, static_cast<long>(errors));
            else if (!ok)
                Fail(info, COMM_ERR_READ, static_cast<long>(readError));
        }
        ring.writeIndex += static_cast<std::int32_t>(moved);
        if (ring.writeIndex >= ring.size)
            ring.writeIndex = 0;
        total += static_cast<std::int32_t>(moved);
        // Reaching `size` waiting means the read ran over bytes not yet decoded.
        if (waiting + static_cast<std::int32_t>(moved) >= ring.size)
            Fail(info, COMM_ERR_OVERFLOW);
    } while (moved > 0 && info->errorKind == COMM_ERR_NONE);

    if (info->errorKind != COMM_ERR_NONE) {
        DropReceived(info, *slot);
        return -1;
    }
    return total;
}

}  // namespace ostlink

