/*
 * Tests a growable in-memory sequential stream and the zlib helpers that store values as blocks.
 * The stream tests follow the read cursor through writes, short reads and a clear. The zlib tests
 * compress in place, build a block that may be larger than its input, and inflate it back. They
 * also check that damaged, truncated or implausible blocks are refused with a negative code or
 * false.
 */
#include "store/core/ISSHelper.h"
#include "store/core/ZLibBlock.h"

#include "platform/base/Result.h"
#include "platform/data/DBTypes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A read that delivers fewer bytes than asked returns S_FALSE. After 8 bytes are written, a 4-byte
// read succeeds; the next asks for 10 but only 4 remain, so it gets 4 and S_FALSE. A read at the
// end gets 0.
TEST(ISSHelper, ReadsWhatWasWrittenAndSaysWhenItRanShort) {
    CISSHelper helper;
    std::uint8_t buffer[16] = {};
    // Seeded with 99 so the test shows that an empty read really writes 0 into the count.
    ULONG read = 99;
    EXPECT_EQ(helper.Read(buffer, 10, &read), S_FALSE);
    EXPECT_EQ(read, 0u);

    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {4, 5, 6, 7, 8};
    ULONG written = 0;
    ASSERT_EQ(helper.Write(first, 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    // A null out count is accepted on write.
    ASSERT_EQ(helper.Write(second, 5, nullptr), S_OK);
    EXPECT_EQ(helper.Length(), 8u);

    EXPECT_EQ(helper.Read(buffer, 4, &read), S_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(helper.Read(buffer + 4, 10, &read), S_FALSE);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 8),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(helper.Read(buffer, 10, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
}

TEST(ISSHelper, RefusesNullBuffersAndAnswersOnlyItsInterfaces) {
    CISSHelper helper;
    ULONG count = 7;
    EXPECT_EQ(helper.Read(nullptr, 1, &count), STG_E_INVALIDPOINTER);
    EXPECT_EQ(count, 0u);
    count = 7;
    EXPECT_EQ(helper.Write(nullptr, 1, &count), STG_E_INVALIDPOINTER);
    EXPECT_EQ(count, 7u) << "the out count stays untouched";

    void* out = nullptr;
    EXPECT_EQ(helper.QueryInterface(IID_ISequentialStream, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(&helper));
    EXPECT_EQ(helper.QueryInterface(IID_ICommand, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(helper.Release(), 0u);
    EXPECT_EQ(helper.Release(), 0u) << "the count never goes below zero";

    const std::uint8_t byte = 9;
    helper.Write(&byte, 1, nullptr);
    helper.AddRef();
    // Clear drops the data and also resets the reference count that AddRef raised, leaving no
    // buffer behind.
    helper.Clear();
    EXPECT_EQ(helper.Length(), 0u);
    EXPECT_EQ(helper.m_refCount, 0u);
    EXPECT_EQ(helper.m_buffer, nullptr);
}

// The fixed seed gives the same bytes on every run, so failures reproduce; such bytes are what
// zlib cannot shrink.
std::vector<std::uint8_t> RandomBytes(std::size_t n) {
    std::mt19937 random(42);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(ZLibBlock, CompressesInPlaceOrTellsHowLargeTheBlockWouldBe) {
    std::vector<std::uint8_t> zeros(1000, 0);
    DWORD compressed = 0;
    ASSERT_EQ(ZLibCompress(zeros.data(), 1000, &compressed), S_OK);
    EXPECT_LT(compressed, 100u);
    std::vector<std::uint8_t> back(1000, 0xFF);
    EXPECT_EQ(ZLibUncompress(zeros.data(), compressed, back.data(), 1000), 0);
    EXPECT_EQ(back, std::vector<std::uint8_t>(1000, 0));

    const std::vector<std::uint8_t> original = RandomBytes(1000);
    std::vector<std::uint8_t> random = original;
    // When compression would not shrink the input, ZLibCompress leaves the buffer unchanged,
    // returns E_OUTOFMEMORY and reports in compressed the size the block would need. For 1000
    // random bytes that is just above 1000 and under 1100.
    EXPECT_EQ(ZLibCompress(random.data(), 1000, &compressed), E_OUTOFMEMORY);
    EXPECT_GT(compressed, 1000u);
    EXPECT_LT(compressed, 1100u);
    EXPECT_EQ(random, original) << "the buffer stays as it was";
}

TEST(ZLibBlock, IncompressibleDataIsStoredWholeAndComesBackExactly) {
    // The writers' retry: a value that does not shrink is still stored, as a block
    // of zlib's own size over the original bytes (never over bytes past them).
    const std::vector<std::uint8_t> original = RandomBytes(5000);
    std::vector<std::uint8_t> block;
    ASSERT_EQ(ZLibCompressBlock(original.data(), 5000, block), S_OK);
    EXPECT_GT(block.size(), 5000u);
    std::vector<std::uint8_t> back(5000);
    ASSERT_EQ(ZLibUncompress(block.data(), static_cast<DWORD>(block.size()), back.data(), 5000), 0);
    EXPECT_EQ(back, original);
}

TEST(ZLibBlock, DamagedOrShortBlocksGiveANegativeCode) {
    std::vector<std::uint8_t> text(400, 'a');
    std::vector<std::uint8_t> block;
    ASSERT_EQ(ZLibCompressBlock(text.data(), 400, block), S_OK);
    std::vector<std::uint8_t> out(400);

    auto damaged = block;
    // The compressed data and zlib's trailing checksum are both changed, so decoding must fail
    // either way.
    damaged[damaged.size() / 2] ^= 0x5A;
    damaged.back() ^= 0xFF;   // the checksum too
    EXPECT_LT(ZLibUncompress(damaged.data(), static_cast<DWORD>(damaged.size()), out.data(), 400), 0);
    // 399 is one byte short of the 400 the block holds.
    EXPECT_LT(ZLibUncompress(block.data(), static_cast<DWORD>(block.size()), out.data(), 399), 0)
        << "a destination too small";
    EXPECT_LT(ZLibUncompress(block.data(), 3, out.data(), 400), 0) << "a truncated block";
    const std::uint8_t noise[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_LT(ZLibUncompress(noise, sizeof noise, out.data(), 400), 0);
}

TEST(ZLibBlock, ImplausibleStoredSizesAreRefused) {
    // The cases pin the edges. A size of zero or below is refused, and so is an empty block. Sizes
    // from 1 through 103200 pass for a 100-byte block and 103201 does not. A size of 2 to the 40th
    // from 1000 bytes is refused.
    struct Case { std::int64_t size; std::size_t block; bool ok; } const cases[] = {
        {0, 100, false},      {-1, 100, false}, {1, 100, true},
        {103200, 100, true},  {103201, 100, false},
        {1, 0, false},        {std::int64_t{1} << 40, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlausibleUncompressedSize(c.size, c.block), c.ok) << c.size << " from " << c.block;
}

}  // namespace
