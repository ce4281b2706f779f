// The interface box's sound and switch state of a connection, as it starts and as
// it ends, set through SetInterfaceSoundState and SetInterfaceSwitchState so that
// the box hears of it.
//
// A new connection starts with the box's own tone generator and switch for the
// Ostrand and Quorvane boxes (interface types 1 and 2), the sound card's chip and
// the break-line switch for the Varnel box (type 3); sound enabled and off at
// 600 Hz, level 100; switch enabled, off, normally open. A connection that ends
// takes sound and switch back to type 0 (none), which silences the box and opens
// its switch first.
//
// Both return 0, or -1 when the box could not be told; the first failure's kind
// and code stay in the record. The slot must be in use.
#pragma once

#include "serial_encoder/ChannelSlots.h"

namespace ostlink {

int StartInterfaceState(CommChannelInfo* info);
int StopInterfaceState(CommChannelInfo* info, const CommChannelSlot& slot);

}  // namespace ostlink
