// The four channel slots of the process: the library's own state of each open
// connection. A caller's record names its slot by number (1-4) in its channel id.
//
// Contract:
//  - A free slot is entirely zero; a slot in use holds the connection's decoder
//    state, its interface-box sound and switch state, a copy of the port handle
//    taken when it was claimed, and its receive ring.
//  - A record holds a slot only while the slot is in use for the port the record
//    has open: the slot keeps the port handle it was claimed for, and handles are
//    never reused (CommApi.h). A copy of a record kept past its ResetComm still
//    names, by its channel id, a slot the next connection may have taken; it must
//    never reach that connection.
//  - FindChannelSlot gives the slot the record holds; a channel id outside 1-4,
//    a free slot or another connection's slot stores error kind 1 and gives null.
//  - ClaimChannelSlot takes the lowest free slot for a record whose port is open,
//    with a zeroed ring of the record's size, and writes its number into the
//    channel id; with no free slot or no ring memory the channel id becomes 0 and
//    error kind 2 is stored.
//    The slot then gets its starting interface state (InterfaceState.h); a box
//    that could not be told leaves its kind in the record, and the claim stands.
//  - ReleaseChannelSlot takes the slot the record holds (found as FindChannelSlot
//    does, failing as it does) back to interface "none", frees the ring, zeroes
//    the slot and sets the channel id to 0. A box that could not be silenced
//    leaves its kind in the record and the result is still 0.
// The table is not locked: callers use the library from one thread.
#pragma once

#include "serial_encoder/CommRingBuffer.h"
#include "serial_encoder/Ostlink.h"
#include "serial_encoder/PacketDecoder.h"

#include <cstdint>

namespace ostlink {

struct InterfaceSoundSlot {
    std::int32_t type = 0;      // 0 none, 1 interface box, 2 sound-card chip
    std::int32_t enabled = 0;
    std::int32_t on = 0;
    std::int32_t tone = 0;      // Hz
    std::int32_t level = 0;     // 0-100
};

struct InterfaceSwitchSlot {
    std::int32_t type = 0;      // 0 none, 1 switch of interface types 1-2, 2 of type 3
    std::int32_t enabled = 0;
    std::int32_t closed = 0;
    std::int32_t polarity = 0;  // 0 normally open, 1 normally closed
};

struct CommChannelSlot {
    std::int32_t inUse = 0;
    CommDecoderState decoder;
    InterfaceSoundSlot sound;
    InterfaceSwitchSlot switchState;
    std::int32_t portHandle = 0;
    CommRingBuffer ring;
};

inline constexpr int kChannelSlotCount = 4;

// Slot `id` (1-4), in use or not; null for any other id.
CommChannelSlot* SlotById(std::int32_t id);

CommChannelSlot* FindChannelSlot(CommChannelInfo* info);
// How every call on an open connection begins: null for a bad record (left
// untouched); otherwise the record's error is cleared and its slot found as
// FindChannelSlot does.
CommChannelSlot* EnterChannelSlot(CommChannelInfo* info);
int ClaimChannelSlot(CommChannelInfo* info);
int ReleaseChannelSlot(CommChannelInfo* info);

// After a line error, an overflow or a purge: the decoder looks for a start again.
inline void MarkUnsynchronised(CommChannelSlot& slot) { slot.decoder.synchronised = 0; }

}  // namespace ostlink
