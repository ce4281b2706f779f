#include "serial_encoder/ChannelSlots.h"

#include "platform/serial/CommApi.h"
#include "serial_encoder/CommRecord.h"
#include "serial_encoder/InterfaceState.h"

namespace ostlink {

namespace {

CommChannelSlot g_slots[kChannelSlotCount];

}  // namespace

CommChannelSlot* SlotById(std::int32_t id) {
    if (id < 1 || id > kChannelSlotCount)
        return nullptr;
    return &g_slots[id - 1];
}

CommChannelSlot* FindChannelSlot(CommChannelInfo* info) {
    CommChannelSlot* slot = SlotById(info->channelId);
    if (!slot || !slot->inUse || info->portHandle == INVALID_COMM_HANDLE ||
        slot->portHandle != info->portHandle) {
        Fail(info, COMM_ERR_INVALID_CHANNEL);
        return nullptr;
    }
    return slot;
}

CommChannelSlot* EnterChannelSlot(CommChannelInfo* info) {
    if (!IsValidRecord(info))
        return nullptr;
    ClearError(info);
    return FindChannelSlot(info);
}

int ClaimChannelSlot(CommChannelInfo* info) {
    for (std::int32_t id = 1; id <= kChannelSlotCount; ++id) {
        CommChannelSlot& slot = *SlotById(id);
        if (slot.inUse)
            continue;
        slot.portHandle = info->portHandle;
        if (!AllocateRing(slot.ring, info->ringBufferSize)) {
            slot = CommChannelSlot{};
            break;
        }
        info->channelId = id;
        slot.inUse = 1;
        // The connection is open even when the box could not be told its
        // starting state; that failure's kind stays in the record.
        StartInterfaceState(info);
        return 0;
    }
    info->channelId = 0;
    return Fail(info, COMM_ERR_ALLOCATE_CHANNEL);
}

int ReleaseChannelSlot(CommChannelInfo* info) {
    CommChannelSlot* slot = FindChannelSlot(info);
    if (!slot)
        return -1;
    // A box that could not be silenced leaves its kind in the record; the slot is
    // released all the same.
    StopInterfaceState(info, *slot);
    // Freeing the ring cannot fail here, so kind 3 never arises.
    *slot = CommChannelSlot{};
    info->channelId = 0;
    return 0;
}

}  // namespace ostlink
