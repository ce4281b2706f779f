// The bound of every wait for an event in a test: long enough that only a hang
// reaches it, however loaded the machine is. A test waits for events, never for a
// time, and asserts their order, never how long they took.
//
// PollUntil is the wait of a test without an event loop (threads, processes,
// devices on a pseudo-terminal): it looks at the state again and again, bounded by
// kHang. A test with an event loop uses tovtest::WaitUntil (testing/EventWaits.h),
// which runs the loop meanwhile.
#pragma once

#include <chrono>
#include <thread>

namespace tovtest {

inline constexpr int kHangMs = 60000;
inline constexpr std::chrono::milliseconds kHang{kHangMs};

// Waits until done() holds, which another thread or process makes true; false
// when `bound` passed first. Runs no event loop.
template <class Done>
bool PollUntil(Done&& done, std::chrono::milliseconds bound = kHang) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tovtest
