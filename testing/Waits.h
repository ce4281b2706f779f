// The bound of every wait for an event in a test: long enough that only a hang
// reaches it, however loaded the machine is. A test waits for events, never for a
// time, and asserts their order, never how long they took.
#pragma once

#include <chrono>

namespace tovtest {

inline constexpr int kHangMs = 60000;
inline constexpr std::chrono::milliseconds kHang{kHangMs};

}  // namespace tovtest
