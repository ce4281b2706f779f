// The interface box's sound and switch state of a connection, as it starts and as
// it ends. A new connection starts with the box's own tone generator and switch
// for the Ostrand and Quorvane boxes (interface types 1 and 2), the sound card's
// chip and the break-line switch for the Varnel box (type 3); sound enabled and
// off at 600 Hz, level 100; switch enabled, off, normally open. A connection that
// ends takes both back to type 0 (none).
#pragma once

#include "serial_encoder/ChannelSlots.h"

namespace ostlink {

void StartInterfaceState(CommChannelInfo* info, CommChannelSlot& slot);
void StopInterfaceState(CommChannelInfo* info, CommChannelSlot& slot);

}  // namespace ostlink
