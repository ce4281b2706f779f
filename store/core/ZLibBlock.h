// Block compression of the sounds and images stored in the protocol database: one
// zlib stream (compress at the default level) over the whole value. The uncompressed
// length is never part of the block; the record keeps it in its own column
// (UncompressedSize) and the reader sizes its output from it.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Compresses `size` bytes of `buffer` in place. S_OK: the block is at the start of
// the buffer and *compressedSize its length. E_OUTOFMEMORY: the block would be
// larger than the data; the buffer is unchanged and *compressedSize says how large
// it is. E_FAIL: zlib failed or no work memory; the buffer is unchanged.
HRESULT ZLibCompress(std::uint8_t* buffer, DWORD size, DWORD* compressedSize);

// The block of `size` bytes, whether or not it comes out smaller than the data:
// what the writers store. S_OK or E_FAIL.
HRESULT ZLibCompressBlock(const std::uint8_t* data, DWORD size, std::vector<std::uint8_t>& block);

// zlib's result: 0, or its negative code (data, buffer or memory error).
int ZLibUncompress(const std::uint8_t* source, DWORD sourceLength, std::uint8_t* destination,
                   DWORD destinationLength);

// Whether a stored UncompressedSize can belong to a block of blockLength bytes: above
// zero and no more than zlib can expand that many bytes to. Readers refuse anything
// else before they allocate.
bool IsPlausibleUncompressedSize(std::int64_t uncompressedSize, std::size_t blockLength);
