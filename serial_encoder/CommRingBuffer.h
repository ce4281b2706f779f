// The receive ring of one connection: bytes move in from the port at the write
// index and are taken by the decoders at the read index.
//
// Contract:
//  - bytes waiting = write - read when write >= read, else size - read + write;
//    the ring never holds `size` bytes (the reader stops filling at size - 1 and
//    reports an overflow), so read == write always means empty;
//  - TakeByte fails on an empty ring, else returns the byte at the read index and
//    advances it, wrapping from size - 1 to 0;
//  - PushBackByte moves the read index back by one (from 0 to size - 1) so the
//    byte just taken is taken again; it fails when that position is the write
//    index;
//  - ClearRing zeroes the bytes and both indexes.
// A ring of size 0 (no memory) is always empty.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace ostlink {

struct CommRingBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int32_t size = 0;
    std::int32_t writeIndex = 0;
    std::int32_t readIndex = 0;
};

inline std::int32_t BytesWaiting(const CommRingBuffer& ring) {
    return ring.writeIndex >= ring.readIndex ? ring.writeIndex - ring.readIndex
                                             : ring.size - ring.readIndex + ring.writeIndex;
}

inline bool TakeByte(CommRingBuffer& ring, std::uint8_t* byte) {
    if (ring.readIndex == ring.writeIndex)
        return false;
    *byte = ring.bytes[ring.readIndex];
    ring.readIndex = ring.readIndex == ring.size - 1 ? 0 : ring.readIndex + 1;
    return true;
}

inline bool PushBackByte(CommRingBuffer& ring) {
    if (ring.size <= 0)
        return false;
    std::int32_t index = ring.readIndex == 0 ? ring.size - 1 : ring.readIndex - 1;
    if (index == ring.writeIndex)
        return false;
    ring.readIndex = index;
    return true;
}

inline void ClearRing(CommRingBuffer& ring) {
    if (ring.bytes && ring.size > 0)
        std::memset(ring.bytes.get(), 0, static_cast<std::size_t>(ring.size));
    ring.writeIndex = 0;
    ring.readIndex = 0;
}

// Allocates a zeroed ring of `size` bytes; false when there is no memory.
bool AllocateRing(CommRingBuffer& ring, std::int32_t size);

// Appends up to `count` bytes, as far as the ring has room (size - 1 waiting at
// most); returns how many it took. The read step fills the ring from the port
// itself; this is for code that has the bytes in hand.
std::int32_t PutBytes(CommRingBuffer& ring, const std::uint8_t* data, std::int32_t count);

}  // namespace ostlink
