// The receive ring's index rules at their edges.
#include "serial_encoder/CommRingBuffer.h"

#include <gtest/gtest.h>

namespace {

using ostlink::CommRingBuffer;

TEST(CommRing, CountsTakesAndWrapsAtTheEnd) {
    CommRingBuffer ring;
    ASSERT_TRUE(ostlink::AllocateRing(ring, 8));
    std::uint8_t byte = 0;
    EXPECT_EQ(ostlink::BytesWaiting(ring), 0);
    EXPECT_FALSE(ostlink::TakeByte(ring, &byte));

    const std::uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(ostlink::PutBytes(ring, data, 9), 7);   // never holds `size` bytes
    EXPECT_EQ(ostlink::BytesWaiting(ring), 7);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(ostlink::TakeByte(ring, &byte));
    EXPECT_EQ(byte, 6);
    EXPECT_EQ(ostlink::PutBytes(ring, data, 4), 4);   // write index wraps past the end
    EXPECT_EQ(ring.writeIndex, 3);
    EXPECT_EQ(ostlink::BytesWaiting(ring), 5);        // size - read + write
    ASSERT_TRUE(ostlink::TakeByte(ring, &byte));
    EXPECT_EQ(byte, 7);
    ASSERT_TRUE(ostlink::TakeByte(ring, &byte));      // from index 7 back to 0
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(ring.readIndex, 0);
}

TEST(CommRing, PushBackStepsBackOnceAndNeverOntoTheWriteIndex) {
    CommRingBuffer ring;
    ASSERT_TRUE(ostlink::AllocateRing(ring, 4));
    const std::uint8_t data[] = {10, 11, 12};
    std::uint8_t byte = 0;
    ostlink::PutBytes(ring, data, 3);
    ASSERT_TRUE(ostlink::TakeByte(ring, &byte));
    ASSERT_TRUE(ostlink::PushBackByte(ring));
    ASSERT_TRUE(ostlink::TakeByte(ring, &byte));
    EXPECT_EQ(byte, 10);

    // From read index 0 the push-back lands on size - 1; here that is free.
    CommRingBuffer other;
    ASSERT_TRUE(ostlink::AllocateRing(other, 4));
    other.readIndex = other.writeIndex = 0;
    other.writeIndex = 2;
    ASSERT_TRUE(ostlink::PushBackByte(other));
    EXPECT_EQ(other.readIndex, 3);
    // ... and refused when that position is the write index.
    other.readIndex = 0;
    other.writeIndex = 3;
    EXPECT_FALSE(ostlink::PushBackByte(other));
    EXPECT_EQ(other.readIndex, 0);

    ostlink::ClearRing(ring);
    EXPECT_EQ(ring.readIndex, 0);
    EXPECT_EQ(ring.writeIndex, 0);
    EXPECT_EQ(ring.bytes[0], 0);
}

}  // namespace
