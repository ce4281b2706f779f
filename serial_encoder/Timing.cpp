// Delay: the library's waits (50 ms while a port opens and closes, 2 ms between
// the box's control bytes, 10 ms in the FM chip's timer test). It measures on the
// monotonic clock in 64-bit nanoseconds, so any wait up to the full unsigned
// range ends on time, and sleeps rather than spins. The clock is the system's
// seam: a test holding a manual clock does not wait at all.
#include "serial_encoder/Ostlink.h"

#include "platform/base/Clock.h"

extern "C" int Delay(unsigned int ms) {
    IClock& clock = GetClock();
    const std::int64_t end = clock.MonotonicNs() + static_cast<std::int64_t>(ms) * 1000000;
    for (;;) {
        const std::int64_t left = end - clock.MonotonicNs();
        if (left <= 0)
            return 0;
        const std::int64_t leftMs = (left + 999999) / 1000000;
        clock.Sleep(static_cast<std::uint32_t>(leftMs > 0x7FFFFFFF ? 0x7FFFFFFF : leftMs));
    }
}
