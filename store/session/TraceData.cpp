#include "store/session/TraceData.h"

#include <bit>
#include <cstring>

namespace {

static_assert(sizeof(std::int32_t) == 4, "a stored sample is 4 bytes");

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

}  // namespace

std::vector<std::uint8_t> EncodeTraceData(const std::int32_t* samples, std::size_t count) {
    std::vector<std::uint8_t> block(count * 4);
    if (count == 0)
        return block;
    if constexpr (kLittleEndianHost) {
        std::memcpy(block.data(), samples, block.size());
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint32_t>(samples[i]);
            for (int b = 0; b < 4; ++b)
                block[i * 4 + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
    return block;
}

bool IsUsableTraceData(std::int64_t uncompressedSize, std::size_t length) {
    return uncompressedSize > 0 && static_cast<std::uint64_t>(uncompressedSize) <= length;
}

void DecodeTraceData(const std::uint8_t* data, std::int64_t uncompressedSize,
                     std::vector<std::int32_t>& samples) {
    const std::size_t count = uncompressedSize > 0 ? static_cast<std::size_t>(uncompressedSize) / 4 : 0;
    if constexpr (kLittleEndianHost) {
        // The stored values are the samples as they lie in memory: copied in one
        // go into storage made for them, without filling it with zeros first (a
        // session's load takes thousands). assign copies trivially copyable values
        // as bytes, so the block's alignment does not matter.
        const auto* first = reinterpret_cast<const std::int32_t*>(data);
        samples.assign(first, first + count);
    } else {
        samples.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v = 0;
            for (int b = 0; b < 4; ++b)
                v |= static_cast<std::uint32_t>(data[i * 4 + b]) << (8 * b);
            samples[i] = static_cast<std::int32_t>(v);
        }
    }
}

std::int32_t ConvertOldScaleSample(std::int32_t stored) {
    const auto upper = static_cast<std::int16_t>(static_cast<std::uint32_t>(stored) >> 16);
    return upper / 10;
}

long ConvertOldScaleValue(long stored) {
    return stored / 10;
}
