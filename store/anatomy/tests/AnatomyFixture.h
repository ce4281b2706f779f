// Pictures for the anatomy tests and for the tests of the programs that show
// anatomy pictures: bitmaps with a known pattern, BMP files built byte by byte
// (independently of CDib's writer), and stored picture blocks put into a protocol
// database behind the code's back.
#pragma once

#include "store/anatomy/DibFormat.h"

#include <cstdint>
#include <string>
#include <vector>

class CDib;

namespace tovtest {

// The colour-table index (or, for 16 to 32 bits, the packed value's seed) of the
// pattern at pixel (x, y), y counted from the top.
unsigned PatternIndex(int x, int y, unsigned entries);
// Colour-table entry i of the pattern's table, as 0x00RRGGBB.
std::uint32_t PatternColor(unsigned i);

// A picture of that size and bit count with the pattern's colour table and pixels.
void MakePatternPicture(CDib& dib, int width, int height, int bitCount = 8);

// A BMP file of the pattern, written field by field. `gap` extra bytes stand
// between the colour table and the bits (the offset says so).
struct BitmapFileSpec {
    int width = 10;
    int height = 6;
    int bitCount = 8;
    std::uint32_t clrUsed = 0;
    std::size_t gap = 0;
};
std::vector<std::uint8_t> MakeBitmapFile(const BitmapFileSpec& spec);

// A small BMP file as other programs write it, built byte by byte: any info
// header (40, 52, 56, 108 or 124 bytes; the V4 and V5 ones say sRGB), rows
// bottom-up or top-down, pixels indexed, plain or in bit fields. Every pixel is
// OtherBitmapColor, black or full in each channel, so that every kind of pixel
// holds it exactly.
enum class BitmapPixels {
    Indexed8,         // 8 bits, a table of the 8 colours
    Rgb24,            // blue, green, red
    Rgb32,            // blue, green, red, unused
    Fields555,        // 16-bit bit fields of the plain masks
    Fields565,        // 16-bit bit fields, 6 bits of green
    Fields32Alpha,    // 32-bit bit fields of the plain masks, alpha on top
    Fields32Swapped,  // 32-bit bit fields, red in the low byte, blue in the third
};
struct OtherBitmapSpec {
    std::uint32_t headerSize = 40;
    bool topDown = false;
    BitmapPixels pixels = BitmapPixels::Rgb24;
    int width = 5;
    int height = 3;
};
std::vector<std::uint8_t> MakeOtherBitmapFile(const OtherBitmapSpec& spec);
// The colour of pixel (x, y), y counted from the top, as 0x00RRGGBB.
std::uint32_t OtherBitmapColor(int x, int y);

// Offsets of the header fields in a BMP file (add kFileHeaderSize to the info
// header's own offsets).
inline constexpr std::size_t kOffBfOffBits = 10;
inline constexpr std::size_t kOffBiSize = 14;
inline constexpr std::size_t kOffBiWidth = 18;
inline constexpr std::size_t kOffBiHeight = 22;
inline constexpr std::size_t kOffBiPlanes = 26;
inline constexpr std::size_t kOffBiBitCount = 28;
inline constexpr std::size_t kOffBiCompression = 30;
inline constexpr std::size_t kOffBiSizeImage = 34;
inline constexpr std::size_t kOffBiClrUsed = 46;
void Poke16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);
void Poke32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

// The zlib block stored in BlobData for a picture block.
std::vector<std::uint8_t> CompressedBlock(const std::vector<std::uint8_t>& block);
// Writes BlobData and UncompressedSize of image `iid` in the database file.
void StorePictureBlock(const std::string& databasePath, long iid, const std::vector<std::uint8_t>& blob,
                       std::int64_t uncompressedSize);
// Stores the pattern picture (compressed) as the picture of image `iid`.
void StorePatternPicture(const std::string& databasePath, long iid, int width, int height, int bitCount = 8);

}  // namespace tovtest
