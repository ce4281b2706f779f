/*
 * Builds test pictures with a fixed, computable pattern and puts them where the anatomy tests read
 * them. PatternIndex and PatternColor give each pixel's value and each table entry.
 * MakePatternPicture paints these into a CDib section. MakeBitmapFile and MakeOtherBitmapFile lay
 * out BMP files byte by byte with Poke16 and Poke32, so the readers under test are checked against
 * bytes that CDib's writer did not produce. CompressedBlock and StorePictureBlock put a
 * zlib-compressed picture block into a tblImages row, and StorePatternPicture chains pattern,
 * block, compression and store.
 */
#include "store/anatomy/tests/AnatomyFixture.h"

#include "store/core/ZLibBlock.h"
#include "store/anatomy/Dib.h"
#include "testing/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tovtest {

// Mixes x, y and their product so that neighbouring pixels differ. For x = 3, y = 2 and 256
// entries, v = 21 + 26 + 6 % 5 = 48. With entries 0, as for pictures of 16 bits and more that have
// no table, the raw v is returned and the caller truncates it to bytes.
unsigned PatternIndex(int x, int y, unsigned entries) {
    const unsigned v = static_cast<unsigned>(x * 7 + y * 13 + (x * y) % 5);
    return entries ? v % entries : v;
}

// Each byte is a truncated linear function of i. For i = 2 this gives red 74 (0x4A), green 253
// (0xFD) and blue 27 (0x1B), so 0x4AFD1B. The same formula fills CDib tables here and file tables
// in MakeBitmapFile, so the two agree entry for entry.
std::uint32_t PatternColor(unsigned i) {
    return ((i * 37u) & 0xFFu) << 16 | ((255u - i) & 0xFFu) << 8 | ((i * 11u + 5u) & 0xFFu);
}

// Replaces dib with a new header and creates its section, whose bits start at zero. A failed
// ASSERT returns from this helper only, so the calling test goes on.
void MakePatternPicture(CDib& dib, int width, int height, int bitCount) {
    dib = CDib(QSize(width, height), bitCount);
    ASSERT_TRUE(dib.CreateSection());
    // The bound is 0 for true-colour pictures, so no table entries are set for them.
    for (int i = 0; i < dib.GetColorEntries(); ++i) {
        const std::uint32_t c = PatternColor(static_cast<unsigned>(i));
        dib.SetColorEntry(i, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
    }
    std::uint8_t* bits = dib.GetBits();
    const unsigned entries = static_cast<unsigned>(dib.GetColorEntries());
    for (int y = 0; y < height; ++y) {
        // Bits are stored bottom-up, so top-counted row y lands at storage row height - 1 - y.
        // With height 5, y = 0 is storage row 4.
        std::uint8_t* row = bits + dib.StorageWidth() * static_cast<DWORD>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const unsigned v = PatternIndex(x, y, entries);
            switch (bitCount) {
            // 1-bit and 4-bit pixels are OR'd into bytes that start at zero. At 1 bit, x = 3 sets
            // bit 4 of byte 0. At 4 bits, even x fills the high nibble and odd x the low one.
            case 1: row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | ((v & 1) << (7 - x % 8))); break;
            case 4: row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | ((x & 1) ? v : v << 4)); break;
            case 8: row[x] = static_cast<std::uint8_t>(v); break;
            default:
                // For 16, 24 and 32 bits, each byte of the pixel is v * (b + 3) truncated, so the
                // bytes within one pixel differ.
                for (int b = 0; b < bitCount / 8; ++b)
                    row[x * bitCount / 8 + b] = static_cast<std::uint8_t>(v * (b + 3));
                break;
            }
        }
    }
}

// Writes little-endian, as BMP fields are. bytes.at throws std::out_of_range past the end instead
// of writing beyond the vector.
void Poke16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Poke32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> MakeBitmapFile(const BitmapFileSpec& spec) {
    CDib picture;
    MakePatternPicture(picture, spec.width, spec.height, spec.bitCount);
    // A non-zero clrUsed sets how many entries the file's table has, while the bits still come
    // from a picture with its full table.
    const std::uint32_t entries = spec.clrUsed ? spec.clrUsed : static_cast<std::uint32_t>(picture.GetColorEntries());
    const std::size_t tableSize = 4 * entries;
    // The info header is fixed at 40 bytes. For the default 10 x 6 8-bit spec this is 14 + 40 +
    // 1024 + 0 = 1078.
    const std::size_t offBits = 14 + 40 + tableSize + spec.gap;
    // The vector is zero-filled, so the file-size, compression (BI_RGB) and image-size fields stay
    // 0 because they are never poked.
    std::vector<std::uint8_t> bytes(offBits, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Poke32(bytes, kOffBfOffBits, static_cast<std::uint32_t>(offBits));
    Poke32(bytes, kOffBiSize, 40);
    Poke32(bytes, kOffBiWidth, static_cast<std::uint32_t>(spec.width));
    Poke32(bytes, kOffBiHeight, static_cast<std::uint32_t>(spec.height));
    Poke16(bytes, kOffBiPlanes, 1);
    Poke16(bytes, kOffBiBitCount, static_cast<std::uint16_t>(spec.bitCount));
    Poke32(bytes, kOffBiClrUsed, spec.clrUsed);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t c = PatternColor(i);
        // Each entry is stored as blue, green, red and a reserved 0, the reverse byte order of
        // 0x00RRGGBB.
        bytes[54 + 4 * i] = static_cast<std::uint8_t>(c);
        bytes[54 + 4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        bytes[54 + 4 * i + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    for (std::size_t i = 0; i < spec.gap; ++i)
        bytes[54 + tableSize + i] = 0xEE;
    const std::uint8_t* bits = picture.GetBits();
    // The bits are appended in the section's own bottom-up, padded layout.
    bytes.insert(bytes.end(), bits, bits + picture.GetSizeImage());
    return bytes;
}

// Every channel is 0 or full: red on odd x, green on odd y, and blue where x + y is a multiple of
// 3. So (1, 2) gives 0xFF00FF.
std::uint32_t OtherBitmapColor(int x, int y) {
    return ((x & 1) ? 0xFF0000u : 0u) | ((y & 1) ? 0x00FF00u : 0u) | ((x + y) % 3 == 0 ? 0x0000FFu : 0u);
}

std::vector<std::uint8_t> MakeOtherBitmapFile(const OtherBitmapSpec& spec) {
    const BitmapPixels kind = spec.pixels;
    const bool fields = kind == BitmapPixels::Fields555 || kind == BitmapPixels::Fields565 ||
                        kind == BitmapPixels::Fields32Alpha || kind == BitmapPixels::Fields32Swapped;
    // Indexed8 uses 8 bits, Rgb24 uses 24, the two 16-bit field kinds use 16, and all other kinds
    // use 32.
    const int bitCount = kind == BitmapPixels::Indexed8                                       ? 8
                         : kind == BitmapPixels::Rgb24                                        ? 24
                         : kind == BitmapPixels::Fields555 || kind == BitmapPixels::Fields565 ? 16
                                                                                              : 32;
    // Red, green, blue (and alpha) masks.
    std::uint32_t masks[4] = {};
    switch (kind) {
    case BitmapPixels::Fields555: masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; break;
    case BitmapPixels::Fields565: masks[0] = 0xF800; masks[1] = 0x07E0; masks[2] = 0x001F; break;
    case BitmapPixels::Fields32Alpha:
        masks[0] = 0x00FF0000; masks[1] = 0x0000FF00; masks[2] = 0x000000FF; masks[3] = 0xFF000000;
        break;
    case BitmapPixels::Fields32Swapped: masks[0] = 0x000000FF; masks[1] = 0x0000FF00; masks[2] = 0x00FF0000; break;
    default: break;
    }
    // Bit-field masks follow a 40-byte header as 12 extra bytes; larger headers carry them inside.
    const std::size_t masksBehind = fields && spec.headerSize == 40 ? 12 : 0;
    const std::size_t entries = bitCount == 8 ? 8 : 0;
    // The default Rgb24 spec gives 14 + 40 = 54. Indexed8 adds a table of 8 entries, which is 32
    // bytes.
    const std::size_t offBits = 14 + spec.headerSize + masksBehind + 4 * entries;
    // Rows are padded to 4 bytes. Width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16 bytes.
    const std::size_t rowSize = (static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
    std::vector<std::uint8_t> bytes(offBits + rowSize * static_cast<std::size_t>(spec.height), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Unlike MakeBitmapFile, this builder fills in the true file size.
    Poke32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    Poke32(bytes, kOffBfOffBits, static_cast<std::uint32_t>(offBits));
    Poke32(bytes, kOffBiSize, spec.headerSize);
    Poke32(bytes, kOffBiWidth, static_cast<std::uint32_t>(spec.width));
    // A negative height says the rows are top-down; it is stored as its two's complement.
    Poke32(bytes, kOffBiHeight, static_cast<std::uint32_t>(spec.topDown ? -spec.height : spec.height));
    Poke16(bytes, kOffBiPlanes, 1);
    Poke16(bytes, kOffBiBitCount, static_cast<std::uint16_t>(bitCount));
    Poke32(bytes, kOffBiCompression, fields ? BI_BITFIELDS : BI_RGB);
    Poke32(bytes, kOffBiSizeImage, static_cast<std::uint32_t>(rowSize * static_cast<std::size_t>(spec.height)));
    Poke32(bytes, kOffBiClrUsed, static_cast<std::uint32_t>(entries));
    // The masks: behind a 40-byte header, else in the header (alpha from 56 bytes on).
    if (spec.headerSize > 40 || masksBehind) {
        // Writes the red, green and blue masks from offset 54, plus the alpha mask at 66 for
        // headers of 56 bytes and more. Kinds without fields get zeros there.
        const std::size_t count = spec.headerSize == 40 || spec.headerSize == 52 ? 3 : 4;
        for (std::size_t i = 0; i < count; ++i)
            Poke32(bytes, 14 + 40 + 4 * i, fields ? masks[i] : 0);
    }
    if (spec.headerSize >= 108)
        Poke32(bytes, 14 + 56, 0x73524742);   // "sRGB"
    if (spec.headerSize == 124)
        Poke32(bytes, 14 + 108, 4);           // rendering intent: pictures
    // Table index bit 1 stands for red, 2 for green and 4 for blue. Indexed pixels below are
    // computed the same way, so the 8 colours map one to one.
    const auto colorOf = [](unsigned index) {
        return ((index & 1) ? 0xFF0000u : 0u) | ((index & 2) ? 0x00FF00u : 0u) | ((index & 4) ? 0x0000FFu : 0u);
    };
    for (unsigned i = 0; i < entries; ++i)
        Poke32(bytes, 14 + spec.headerSize + masksBehind + 4 * i, colorOf(i));
    for (int y = 0; y < spec.height; ++y) {
        // Gives the storage row of top-counted y: y itself for top-down files, mirrored for
        // bottom-up ones.
        const int stored = spec.topDown ? y : spec.height - 1 - y;
        std::uint8_t* row = bytes.data() + offBits + rowSize * static_cast<std::size_t>(stored);
        for (int x = 0; x < spec.width; ++x) {
            const std::uint32_t c = OtherBitmapColor(x, y);
            const bool r = (c & 0xFF0000u) != 0, g = (c & 0x00FF00u) != 0, b = (c & 0x0000FFu) != 0;
            // Packs the pixel from the masks of its set channels. For Fields565, a green-only
            // pixel is 0x07E0.
            std::uint32_t v = 0;
            for (int channel = 0; channel < 3; ++channel)
                if ((channel == 0 && r) || (channel == 1 && g) || (channel == 2 && b))
                    v |= masks[channel];
            // masks[3] is non-zero only for Fields32Alpha, which makes every pixel fully opaque
            // there.
            v |= masks[3];
            switch (kind) {
            case BitmapPixels::Indexed8: row[x] = static_cast<std::uint8_t>((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0)); break;
            case BitmapPixels::Rgb24:
                row[3 * x] = b ? 0xFF : 0;
                row[3 * x + 1] = g ? 0xFF : 0;
                row[3 * x + 2] = r ? 0xFF : 0;
                break;
            // The fourth byte stays 0, as left by the zero-filled vector.
            case BitmapPixels::Rgb32:
                row[4 * x] = b ? 0xFF : 0;
                row[4 * x + 1] = g ? 0xFF : 0;
                row[4 * x + 2] = r ? 0xFF : 0;
                break;
            case BitmapPixels::Fields555:
            case BitmapPixels::Fields565:
                row[2 * x] = static_cast<std::uint8_t>(v);
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            // Covers Fields32Alpha and Fields32Swapped: the packed 32-bit value is written low
            // byte first.
            default:
                for (int k = 0; k < 4; ++k)
                    row[4 * x + k] = static_cast<std::uint8_t>(v >> (8 * k));
                break;
            }
        }
    }
    return bytes;
}

// A failed compression counts as a test failure, but the blob is still returned as it stands.
std::vector<std::uint8_t> CompressedBlock(const std::vector<std::uint8_t>& block) {
    std::vector<std::uint8_t> blob;
    EXPECT_EQ(ZLibCompressBlock(block.data(), static_cast<DWORD>(block.size()), blob), 0);
    return blob;
}

void StorePictureBlock(const std::string& databasePath, long iid, const std::vector<std::uint8_t>& blob,
                       std::int64_t uncompressedSize) {
    // Encodes the blob as two upper-case hex digits per byte for an SQL blob literal X'...', so
    // byte 0x0A becomes 0A. digits holds the two characters and the terminator.
    std::string hex;
    hex.reserve(blob.size() * 2);
    char digits[3];
    for (std::uint8_t b : blob) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        hex += digits;
    }
    // Only the row whose IID matches changes; if no row has that IID, the UPDATE changes nothing.
    ExecOnDatabase(databasePath, "UPDATE tblImages SET BlobData = X'" + hex +
                                     "', UncompressedSize = " + std::to_string(uncompressedSize) +
                                     " WHERE IID = " + std::to_string(iid) + ";");
}

// The stated uncompressed size is the block's own length, which ExpandStoredPicture demands
// exactly.
void StorePatternPicture(const std::string& databasePath, long iid, int width, int height, int bitCount) {
    CDib picture;
    MakePatternPicture(picture, width, height, bitCount);
    const std::vector<std::uint8_t> block = picture.GetPictureBlock();
    StorePictureBlock(databasePath, iid, CompressedBlock(block), static_cast<std::int64_t>(block.size()));
}

}  // namespace tovtest
