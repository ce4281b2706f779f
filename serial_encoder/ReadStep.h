// Moving what has arrived at a connection's port into its receive ring.
//
// Contract of ReadIntoRing: on a usable record with an open channel it reads from
// the port until a read brings nothing, returning the number of bytes moved. When
// the ring would hold `size` bytes (more arrived than it can keep) it stores
// error kind 18; when the port reports line errors, kind 16 with the error bits;
// when the read itself fails, kind 14 with the system error number. After any of
// these the port's receive side is purged, the ring cleared, the decoder set to
// look for a start again, and the result is -1. A bad record gives -1 untouched,
// a bad channel id kind 1.
//
// DropReceived does the purge-clear-resynchronise part on its own.
#pragma once

#include "serial_encoder/ChannelSlots.h"

namespace ostlink {

int ReadIntoRing(CommChannelInfo* info);
void DropReceived(CommChannelInfo* info, CommChannelSlot& slot);

}  // namespace ostlink
