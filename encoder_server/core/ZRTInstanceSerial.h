// ZRTNextInstanceSerial: the serial that tells encoders and channels apart. The
// encoder and channel objects of the COM surface remember it, so that a table slot
// reused for a new instance at the same address is not taken for the old one.
#pragma once

#include <atomic>
#include <cstdint>

// A number no other encoder or channel of this process had: an object checks that
// the table slot it finds still holds the very instance it was bound to, and not a
// new one made at the same address.
inline std::uint64_t ZRTNextInstanceSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}
