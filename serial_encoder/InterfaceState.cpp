#include "serial_encoder/InterfaceState.h"

namespace ostlink {

void StartInterfaceState(CommChannelInfo* info, CommChannelSlot& slot) {
    const bool varnel = info->interfaceType == OSTLINK_INTERFACE_VARNEL;
    slot.sound.type = varnel ? 2 : 1;
    slot.sound.enabled = 1;
    slot.sound.on = 0;
    slot.sound.tone = 600;
    slot.sound.level = 100;
    slot.switchState.type = varnel ? 2 : 1;
    slot.switchState.enabled = 1;
    slot.switchState.closed = 0;
    slot.switchState.polarity = 0;
}

void StopInterfaceState(CommChannelInfo*, CommChannelSlot& slot) {
    slot.sound.type = 0;
    slot.switchState.type = 0;
}

}  // namespace ostlink
