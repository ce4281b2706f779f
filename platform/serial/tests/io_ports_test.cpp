// The I/O port backend slot, and the system backend's refusal of ranges that name
// no port.
#include "platform/serial/IoPorts.h"

#include <gtest/gtest.h>

namespace {

class CountingPorts final : public IIoPorts {
public:
    bool Acquire(unsigned, unsigned) override { return true; }
    std::uint8_t In(unsigned) override { return 0x42; }
    void Out(unsigned, std::uint8_t) override { ++writes; }
    int writes = 0;
};

TEST(IoPorts, ABackendIsInstalledForAScopeAndTheSystemsComesBack) {
    IIoPorts& system = GetIoPorts();
    {
        CountingPorts fake;
        ScopedIoPorts scoped(fake);
        EXPECT_EQ(&GetIoPorts(), &fake);
        GetIoPorts().Out(0x388, 1);
        EXPECT_EQ(GetIoPorts().In(0x388), 0x42);
        EXPECT_EQ(fake.writes, 1);
        {
            CountingPorts inner;
            ScopedIoPorts nested(inner);
            EXPECT_EQ(&GetIoPorts(), &inner);
        }
        EXPECT_EQ(&GetIoPorts(), &fake);
    }
    EXPECT_EQ(&GetIoPorts(), &system);
}

TEST(IoPorts, TheSystemRefusesRangesOutsideThePortSpace) {
    IIoPorts& system = GetIoPorts();
    EXPECT_FALSE(system.Acquire(0, 0));
    EXPECT_FALSE(system.Acquire(0x10000, 1));
    EXPECT_FALSE(system.Acquire(0xFFFF, 2));
    EXPECT_FALSE(system.Acquire(0x400, 4));   // beyond what a process can be granted port by port
}

}  // namespace
