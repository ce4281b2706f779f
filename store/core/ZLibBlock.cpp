/*
 * Wraps zlib's one-shot compress and uncompress for whole values. ZLibCompressBlock builds the
 * block in a vector. ZLibCompress runs it and copies the result back over its input only when the
 * result fits. IsPlausibleUncompressedSize bounds a stored length before a reader allocates for
 * ZLibUncompress.
 */
#include "store/core/ZLibBlock.h"

#include "platform/base/Result.h"

#include <cstring>
#include <zlib.h>

HRESULT ZLibCompress(std::uint8_t* buffer, DWORD size, DWORD* compressedSize) {
    if (!buffer || !compressedSize)
        return E_FAIL;
    // Compressing into a separate vector leaves the caller's buffer untouched on every failure.
    std::vector<std::uint8_t> work;
    if (FAILED(ZLibCompressBlock(buffer, size, work)))
        return E_FAIL;
    *compressedSize = static_cast<DWORD>(work.size());
    if (work.size() > size)
        return E_OUTOFMEMORY;
    std::memcpy(buffer, work.data(), work.size());
    return S_OK;
}

HRESULT ZLibCompressBlock(const std::uint8_t* data, DWORD size, std::vector<std::uint8_t>& block) {
    if (!data && size > 0)
        return E_FAIL;
    try {
        // compressBound is zlib's worst case for `size` input bytes, so compress cannot run short
        // of room; the vector is cut to the real length afterwards.
        block.resize(compressBound(size));
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    uLongf length = static_cast<uLongf>(block.size());
    if (compress(block.data(), &length, data, size) != Z_OK) {
        block.clear();
        return E_FAIL;
    }
    block.resize(length);
    return S_OK;
}

int ZLibUncompress(const std::uint8_t* source, DWORD sourceLength, std::uint8_t* destination,
                   DWORD destinationLength) {
    uLongf length = destinationLength;
    return uncompress(destination, &length, source, sourceLength);
}

bool IsPlausibleUncompressedSize(std::int64_t uncompressedSize, std::size_t blockLength) {
    // A deflate stream expands at most 1032 to 1; the zlib header and trailer add
    // six bytes that expand to nothing.
    constexpr std::int64_t kMaxRatio = 1032;
    return uncompressedSize > 0 &&
           uncompressedSize <= static_cast<std::int64_t>(blockLength) * kMaxRatio;
}
