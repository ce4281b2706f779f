#include "store/anatomy/tests/AnatomyFixture.h"

#include "store/core/ZLibBlock.h"
#include "store/anatomy/Dib.h"
#include "testing/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tovtest {

unsigned PatternIndex(int x, int y, unsigned entries) {
    const unsigned v = static_cast<unsigned>(x * 7 + y * 13 + (x * y) % 5);
    return entries ? v % entries : v;
}

std::uint32_t PatternColor(unsigned i) {
    return ((i * 37u) & 0xFFu) << 16 | ((255u - i) & 0xFFu) << 8 | ((i * 11u + 5u) & 0xFFu);
}

void MakePatternPicture(CDib& dib, int width, int height, int bitCount) {
    dib = CDib(QSize(width, height), bitCount);
    ASSERT_TRUE(dib.CreateSection());
    for (int i = 0; i < dib.GetColorEntries(); ++i) {
        const std::uint32_t c = PatternColor(static_cast<unsigned>(i));
        dib.SetColorEntry(i, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
    }
    std::uint8_t* bits = dib.GetBits();
    const unsigned entries = static_cast<unsigned>(dib.GetColorEntries());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bits + dib.StorageWidth() * static_cast<DWORD>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const unsigned v = PatternIndex(x, y, entries);
            switch (bitCount) {
            case 1: row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | ((v & 1) << (7 - x % 8))); break;
            case 4: row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | ((x & 1) ? v : v << 4)); break;
            case 8: row[x] = static_cast<std::uint8_t>(v); break;
            default:
                for (int b = 0; b < bitCount / 8; ++b)
                    row[x * bitCount / 8 + b] = static_cast<std::uint8_t>(v * (b + 3));
                break;
            }
        }
    }
}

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
    const std::uint32_t entries = spec.clrUsed ? spec.clrUsed : static_cast<std::uint32_t>(picture.GetColorEntries());
    const std::size_t tableSize = 4 * entries;
    const std::size_t offBits = 14 + 40 + tableSize + spec.gap;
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
        bytes[54 + 4 * i] = static_cast<std::uint8_t>(c);
        bytes[54 + 4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        bytes[54 + 4 * i + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    for (std::size_t i = 0; i < spec.gap; ++i)
        bytes[54 + tableSize + i] = 0xEE;
    const std::uint8_t* bits = picture.GetBits();
    bytes.insert(bytes.end(), bits, bits + picture.GetSizeImage());
    return bytes;
}

std::vector<std::uint8_t> CompressedBlock(const std::vector<std::uint8_t>& block) {
    std::vector<std::uint8_t> blob;
    EXPECT_EQ(ZLibCompressBlock(block.data(), static_cast<DWORD>(block.size()), blob), 0);
    return blob;
}

void StorePictureBlock(const std::string& databasePath, long iid, const std::vector<std::uint8_t>& blob,
                       std::int64_t uncompressedSize) {
    std::string hex;
    hex.reserve(blob.size() * 2);
    char digits[3];
    for (std::uint8_t b : blob) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        hex += digits;
    }
    ExecOnDatabase(databasePath, "UPDATE tblImages SET BlobData = X'" + hex +
                                     "', UncompressedSize = " + std::to_string(uncompressedSize) +
                                     " WHERE IID = " + std::to_string(iid) + ";");
}

void StorePatternPicture(const std::string& databasePath, long iid, int width, int height, int bitCount) {
    CDib picture;
    MakePatternPicture(picture, width, height, bitCount);
    const std::vector<std::uint8_t> block = picture.GetPictureBlock();
    StorePictureBlock(databasePath, iid, CompressedBlock(block), static_cast<std::int64_t>(block.size()));
}

}  // namespace tovtest
