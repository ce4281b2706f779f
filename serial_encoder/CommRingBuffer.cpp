/*
 * Allocates a receive ring and appends bytes to it, never letting more than size - 1 bytes wait.
 */
#include "serial_encoder/CommRingBuffer.h"

#include <algorithm>
#include <new>

namespace ostlink {

bool AllocateRing(CommRingBuffer& ring, std::int32_t size) {
    ring = CommRingBuffer{};
    if (size <= 0)
        return false;
    ring.bytes.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]());
    if (!ring.bytes)
        return false;
    ring.size = size;
    return true;
}

std::int32_t PutBytes(CommRingBuffer& ring, const std::uint8_t* data, std::int32_t count) {
    if (ring.size <= 0 || count <= 0)
        return 0;
    std::int32_t room = ring.size - 1 - BytesWaiting(ring);
    std::int32_t n = std::min(count, room);
    for (std::int32_t done = 0; done < n;) {
        // Copies in at most two runs, wrapping at the end: size 8, write 6, n 3 puts two bytes at
        // 6-7 and one at 0, and write ends at 1.
        std::int32_t run = std::min(n - done, ring.size - ring.writeIndex);
        std::copy_n(data + done, run, ring.bytes.get() + ring.writeIndex);
        ring.writeIndex = (ring.writeIndex + run) % ring.size;
        done += run;
    }
    return n;
}

}  // namespace ostlink
