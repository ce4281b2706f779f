// The byte layout of a device-independent bitmap, and the checks every reader makes
// before it trusts one. Bitmaps reach the system from outside - BMP files, pictures
// stored in a database - so nothing here believes a field until it has been checked
// against the bytes that are really there: the header size, a positive width and
// height, one plane, a known bit count and compression, the colour table, the row
// size times the height (computed without overflow), and the end of the data.
//
// Layout (all little-endian): the 14-byte file header (type "BM", file size, two
// reserved words, offset of the bits) only in files; then the 40-byte info header,
// the colour table of 4-byte entries (blue, green, red, reserved) and the pixel
// bits, rows bottom-up, each row padded to whole 32-bit words. A stored picture
// block is the info header, colour table and bits without the file header,
// zlib-compressed.
//
// BMP files from other programs may carry a longer info header - the masks of a
// bit-field picture (52 or 56 bytes), the colour space of the V4 (108) and V5
// (124) headers that Windows and common tools write - and rows top-down (a
// negative height). ParseBitmapHeaders and ConvertBitmapFile take such a file
// into the stored form above: the 40-byte header, bottom-up rows, and the pixels
// of a bit-field picture as plain 16, 24 or 32-bit ones.
//
// This unit has no Qt and no database; it is what the fuzz target drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::uint16_t kBitmapFileType = 0x4D42;   // "BM" in file order
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr std::size_t kColorEntrySize = 4;

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;
inline constexpr std::uint32_t BI_JPEG = 4;
inline constexpr std::uint32_t BI_PNG = 5;

// The info headers a BMP file may have: BITMAPINFOHEADER, the same with the three
// or four bit-field masks inside it, BITMAPV4HEADER and BITMAPV5HEADER.
inline constexpr std::size_t kMaxInfoHeaderSize = 124;
bool IsKnownInfoHeaderSize(std::uint32_t size);

// The largest picture accepted, in pixels. Anatomy pictures are a few million
// pixels; the bound keeps a forged header from asking for gigabytes.
inline constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 26;
// The largest bitmap file read whole: file header, the longest info header with
// masks behind it, a full colour table and the bits of the largest picture at 32
// bits per pixel.
inline constexpr std::size_t kMaxDibFileSize = kFileHeaderSize + 124 + 12 + 256 * kColorEntrySize +
                                               4 * static_cast<std::size_t>(kMaxDibPixels);

struct BITMAPINFOHEADER {
    std::uint32_t biSize = kInfoHeaderSize;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = BI_RGB;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

struct BITMAPFILEHEADER {
    std::uint16_t bfType = kBitmapFileType;
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;
};

enum class DibError {
    None,
    Truncated,      // the data ends before what the headers promise
    FileType,       // not "BM"
    Offset,         // the file's bit offset lies before the end of the colour table
    HeaderSize,     // biSize is not 40 (in a file: none of the known sizes)
    Width,          // not positive
    Height,         // not positive (in a file: 0, or no top-down height)
    Planes,         // not 1
    BitCount,       // not 1, 4, 8, 16, 24 or 32
    Compression,    // not BI_RGB, or RLE with the wrong bit count (in a file also:
                    // bit fields on other than 16 or 32 bits, masks that are no
                    // runs of bits, RLE top-down)
    ColorTable,     // more than 256 entries
    TooLarge,       // more than kMaxDibPixels pixels
    ImageSize,      // biSizeImage smaller than the rows of an uncompressed picture
    Decompression,  // a stored block that does not expand to its stated size
};

const char* DibErrorName(DibError error);

// What a checked info header says about the rest of the bitmap.
struct DibLayout {
    BITMAPINFOHEADER header;
    std::uint32_t colorEntries = 0;   // biClrUsed, else 2, 16 or 256 for 1, 4, 8 bits
    std::uint32_t rowSize = 0;        // bytes of one uncompressed row (StorageWidth)
    std::uint32_t imageSize = 0;      // biSizeImage, else rowSize x height

    std::size_t HeaderSize() const { return kInfoHeaderSize + kColorEntrySize * colorEntries; }
    std::size_t RowsSize() const { return std::size_t{rowSize} * static_cast<std::size_t>(header.biHeight); }
    bool IsCompressed() const { return header.biCompression != BI_RGB; }
};

// The colour-table entries a header of this bit count and biClrUsed implies.
std::uint32_t ColorEntriesFor(std::uint16_t bitCount, std::uint32_t clrUsed);
// Bytes of one row of `width` pixels, rounded up to whole 32-bit words; computed
// in 64 bits so that no width overflows it.
std::uint64_t StorageWidthFor(std::int64_t width, std::uint16_t bitCount);

// Checks the info header at `data` (of which `available` bytes may be read) and
// fills `layout`. Only the header is looked at: the caller still has to check that
// colour table and bits are there.
DibError ParseInfoHeader(const std::uint8_t* data, std::size_t available, DibLayout& layout);

// Checks a whole block - info header, colour table, then the bits right behind the
// table - that must lie inside `length` bytes. Longer blocks are fine.
DibError CheckDibBlock(const std::uint8_t* block, std::size_t length, DibLayout& layout);

// Reads the 14-byte file header; FileType when it is not "BM".
DibError ParseFileHeader(const std::uint8_t* data, std::size_t available, BITMAPFILEHEADER& header);

void WriteFileHeader(std::uint8_t* out, const BITMAPFILEHEADER& header);   // 14 bytes
void WriteInfoHeader(std::uint8_t* out, const BITMAPINFOHEADER& header);   // 40 bytes

// What the headers of a BMP file say: the picture as the file holds it, and the
// stored form it becomes.
struct DibFileLayout {
    BITMAPFILEHEADER fileHeader;
    BITMAPINFOHEADER info;            // the fields every info header starts with, as the
                                      // file says (biSize its own size, biHeight negative
                                      // for top-down rows)
    std::uint32_t masks[3] = {};      // red, green, blue of a bit-field picture
    std::uint32_t colorEntries = 0;   // of the file's colour table
    std::size_t tableOffset = 0;      // of the colour table in the file: behind the info
                                      // header, and behind the masks that follow a 40-byte one
    std::size_t bitsSize = 0;         // of the bits as the file holds them, at bfOffBits
    DibLayout stored;                 // the stored form of the picture
    // The bytes behind the file header are the stored form already (a 40-byte
    // header, bottom-up rows, no bit fields): nothing to convert.
    bool asStored = false;
};

// The bytes of the file header and info header (with the masks that follow a
// 40-byte header of a bit-field picture), told from the first `available` bytes
// of a file: once the size field is there, at least 14 + 4; 0 before.
std::size_t BitmapHeadersSize(const std::uint8_t* data, std::size_t available);

// Checks the headers at the start of a BMP file (BitmapHeadersSize bytes of them
// among the `available` at `data`) and fills `file` as far as it gets. Only the
// headers are looked at: the caller still has to check that the colour table
// and the bits are there.
DibError ParseBitmapHeaders(const std::uint8_t* data, std::size_t available, DibFileLayout& file);

// ParseBitmapHeaders, then the colour table and bits inside the `size` bytes of a
// whole file at `data`.
DibError CheckBitmapFile(const std::uint8_t* data, std::size_t size, DibFileLayout& file);

// The stored block (info header, colour table, bits) of a parsed file, from its
// colour table (`table`, file.colorEntries entries) and its file.bitsSize bytes
// of bits. Rows are turned bottom-up; bit-field pixels become plain ones (masks of
// 5-5-5 on 16 bits and 8-8-8 on 32 bits as they are, others as 24 bits).
std::vector<std::uint8_t> ConvertBitmapFile(const DibFileLayout& file, const std::uint8_t* table,
                                            const std::uint8_t* bits);

// Expands the run-length-encoded bits of an RLE8 or RLE4 picture into uncompressed
// rows (bottom-up, layout.RowsSize() bytes at `rows`, which the caller has zeroed).
// Runs that reach outside the picture are cut off; the expansion stops at the
// end-of-bitmap mark or at the end of the data, whichever comes first.
void DecodeRle(const DibLayout& layout, const std::uint8_t* bits, std::size_t length, std::uint8_t* rows);

// Encodes the uncompressed rows of a 4- or 8-bit picture as RLE4 or RLE8.
std::vector<std::uint8_t> EncodeRle(const DibLayout& layout, const std::uint8_t* rows);

// Expands a stored picture block: `blob` must be one zlib stream that expands to
// exactly `uncompressedSize` bytes, and those must be a sound block (CheckDibBlock).
// `block` receives the bytes; on failure it is left empty.
DibError ExpandStoredPicture(const std::uint8_t* blob, std::size_t blobLength, std::int64_t uncompressedSize,
                             std::vector<std::uint8_t>& block);
