// How deep a walk takes the thread's stack. A test makes a probe where the walk
// starts and touches it from a callback the walk reaches at every level of the
// data (a node made, a node deleted); Deepest() then tells how far below the start
// the stack reached. A walk that keeps its own stack stays within a few kilobytes
// whatever the data's depth; one that recurses by the depth does not, and a deep
// enough file runs it off the stack - so a test asserts the bound on data that a
// recursion would take far past it, without waiting for that crash.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tovtest {

// What a walk that does not recurse by the data's depth may use below its start.
inline constexpr std::size_t kFlatWalkBytes = 64 * 1024;

class StackProbe {
public:
    StackProbe() : m_start(Here()) {}

    // Called from the walk: remembers how far below the start this call is.
    __attribute__((noinline)) void Touch() {
        const std::uintptr_t here = Here();
        if (here < m_start)
            m_deepest = std::max(m_deepest, static_cast<std::size_t>(m_start - here));
    }
    std::size_t Deepest() const { return m_deepest; }

private:
    // The stack grows down on every platform this program runs on.
    __attribute__((noinline)) static std::uintptr_t Here() {
        return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    }

    std::uintptr_t m_start;
    std::size_t m_deepest = 0;
};

}  // namespace tovtest
