// The stored form of a trace's samples (tblTraces.TraceData): the samples in index
// order, each a 32-bit little-endian two's-complement integer, with no header, no
// count and no compression. UncompressedSize holds the block's byte length, 4 x the
// sample count. A block is usable only when its UncompressedSize is above 0 and the
// bytes stored are at least that many; a trailing 1 to 3 bytes are no sample.
//
// Before revision 6.0 of the session database each sample held ten times its value
// in its upper 16 bits (a signed 16-bit number; the lower 16 bits a dropped
// fraction), and Peak, Hold and Drop held ten times theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The block for `count` samples.
std::vector<std::uint8_t> EncodeTraceData(const std::int32_t* samples, std::size_t count);

// Whether `length` stored bytes hold a usable block of uncompressedSize bytes.
bool IsUsableTraceData(std::int64_t uncompressedSize, std::size_t length);

// The samples of a usable block (uncompressedSize / 4 of them, from `data`).
void DecodeTraceData(const std::uint8_t* data, std::int64_t uncompressedSize,
                     std::vector<std::int32_t>& samples);

// A sample of the old scale in the current one: its upper half as a signed 16-bit
// number, divided by 10 and truncated toward zero.
std::int32_t ConvertOldScaleSample(std::int32_t stored);
// Peak, Hold or Drop of the old scale in the current one (divided by 10, truncated
// toward zero).
long ConvertOldScaleValue(long stored);
