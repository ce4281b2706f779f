/*
 * Checks, parses, converts and encodes the byte forms of a bitmap: stored blocks (a 40-byte info
 * header, colour table and bottom-up bits), BMP files with any of the known headers, and
 * zlib-compressed stored blocks. Every stored header made or accepted here passes ParseInfoHeader:
 * CheckDibBlock adds the length check to it, ParseBitmapHeaders writes a stored header for any
 * other file layout and parses that, and ExpandStoredPicture checks what it inflates with
 * CheckDibBlock. A file is checked with CheckBitmapFile before ConvertBitmapFile turns it into a
 * stored block. DecodeRle and EncodeRle move 4- and 8-bit rows between run-length and plain form.
 * Multi-byte fields are read and written byte by byte, so the host's byte order and alignment
 * never matter.
 */
#include "store/anatomy/DibFormat.h"

#include "store/core/ZLibBlock.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

// Little-endian reads built from single bytes; `p` needs no alignment, and two or four bytes must
// be readable there.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The inverse of Le16 and Le32: the low byte goes first.
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The fields of a 40-byte info header after its size (every longer header
// begins with them), little-endian at `p`.
void ReadInfoHeaderFields(const std::uint8_t* p, BITMAPINFOHEADER& h) {
    // The caller reads biSize itself, because the size decides whether the rest may be read at
    // all.
    h.biWidth = static_cast<std::int32_t>(Le32(p + 4));
    h.biHeight = static_cast<std::int32_t>(Le32(p + 8));
    h.biPlanes = Le16(p + 12);
    h.biBitCount = Le16(p + 14);
    h.biCompression = Le32(p + 16);
    h.biSizeImage = Le32(p + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(Le32(p + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(Le32(p + 28));
    h.biClrUsed = Le32(p + 32);
    h.biClrImportant = Le32(p + 36);
}

bool IsKnownBitCount(std::uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The pixels of one row of a 4- or 8-bit picture, read and written by index.
struct IndexedRow {
    // The first byte of the row; `nibbles` picks two 4-bit pixels per byte over one byte per
    // pixel.
    std::uint8_t* row;
    bool nibbles;

    // In 4-bit rows the even pixel is the high nibble: pixel 3 is the low nibble of byte 1, pixel
    // 4 the high nibble of byte 2.
    unsigned Get(std::int64_t x) const {
        if (!nibbles)
            return row[x];
        const std::uint8_t b = row[x / 2];
        return (x & 1) ? (b & 0x0Fu) : (b >> 4);
    }
    // Only the pixel's own nibble changes, so writing pixel 3 keeps pixel 2 in byte 1; values
    // above 15 lose their high bits.
    void Set(std::int64_t x, unsigned value) const {
        if (!nibbles) {
            row[x] = static_cast<std::uint8_t>(value);
            return;
        }
        std::uint8_t& b = row[x / 2];
        b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0u) | (value & 0x0Fu))
                    : static_cast<std::uint8_t>((b & 0x0Fu) | ((value & 0x0Fu) << 4));
    }
};

}  // namespace

// Short names of the errors for messages; "?" for a value outside the enumeration.
const char* DibErrorName(DibError error) {
    switch (error) {
    case DibError::None: return "none";
    case DibError::Truncated: return "truncated";
    case DibError::FileType: return "file type";
    case DibError::Offset: return "bit offset";
    case DibError::HeaderSize: return "header size";
    case DibError::Width: return "width";
    case DibError::Height: return "height";
    case DibError::Planes: return "planes";
    case DibError::BitCount: return "bit count";
    case DibError::Compression: return "compression";
    case DibError::ColorTable: return "colour table";
    case DibError::TooLarge: return "too large";
    case DibError::ImageSize: return "image size";
    case DibError::Decompression: return "decompression";
    }
    return "?";
}

// A non-zero biClrUsed wins even for 16- to 32-bit pictures; otherwise indexed pictures get their
// full table (4 bits: 16 entries) and the rest none.
std::uint32_t ColorEntriesFor(std::uint16_t bitCount, std::uint32_t clrUsed) {
    if (clrUsed != 0)
        return clrUsed;
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// words, 12 bytes; 5 pixels of 4 bits are 20 bits, one word, 4 bytes. A width of 0 or less gives
// 0.
std::uint64_t StorageWidthFor(std::int64_t width, std::uint16_t bitCount) {
    if (width <= 0)
        return 0;
    return ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
}

// The gate for the stored form: only a 40-byte header, bottom-up rows (positive height), one
// plane, a known bit count and a compression that fits the bit count pass. The layout is reset
// first, so after a failure it holds no values from an earlier call.
DibError ParseInfoHeader(const std::uint8_t* data, std::size_t available, DibLayout& layout) {
    layout = DibLayout();
    if (!data || available < kInfoHeaderSize)
        return DibError::Truncated;
    BITMAPINFOHEADER& h = layout.header;
    h.biSize = Le32(data);
    ReadInfoHeaderFields(data, h);

    if (h.biSize != kInfoHeaderSize)
        return DibError::HeaderSize;
    if (h.biWidth <= 0)
        return DibError::Width;
    if (h.biHeight <= 0)
        return DibError::Height;
    if (h.biPlanes != 1)
        return DibError::Planes;
    if (!IsKnownBitCount(h.biBitCount))
        return DibError::BitCount;
    // RLE8 only with 8 bits and RLE4 only with 4; bit fields are never part of the stored form.
    const bool compressionFits = h.biCompression == BI_RGB ||
                                 (h.biCompression == BI_RLE8 && h.biBitCount == 8) ||
                                 (h.biCompression == BI_RLE4 && h.biBitCount == 4);
    if (!compressionFits)
        return DibError::Compression;
    if (h.biClrUsed > 256)
        return DibError::ColorTable;
    // Width times height in 64 bits, so two large positive 32-bit values cannot wrap before the
    // bound is checked.
    if (static_cast<std::int64_t>(h.biWidth) * h.biHeight > kMaxDibPixels)
        return DibError::TooLarge;

    // Within the pixel bound neither the row size nor the rows overflow 32 bits.
    const std::uint64_t rowSize = StorageWidthFor(h.biWidth, h.biBitCount);
    const std::uint64_t rows = rowSize * static_cast<std::uint64_t>(h.biHeight);
    layout.colorEntries = ColorEntriesFor(h.biBitCount, h.biClrUsed);
    layout.rowSize = static_cast<std::uint32_t>(rowSize);
    // A zero biSizeImage means the plain rows: 12-byte rows and 10 rows give 120 bytes, even for
    // RLE bits, whose length then is taken as that of the plain rows.
    if (h.biSizeImage == 0) {
        layout.imageSize = static_cast<std::uint32_t>(rows);
    } else {
        // Uncompressed bits are read as whole rows, so fewer bytes than that can
        // only be a lie; RLE bits may be any length.
        if (h.biCompression == BI_RGB && h.biSizeImage < rows)
            return DibError::ImageSize;
        // A larger value than the rows need is kept, so the image size may run past the last row.
        layout.imageSize = h.biSizeImage;
    }
    return DibError::None;
}

// A stored block: the header checks, then the headers (as HeaderSize reports them) and imageSize
// bytes of bits must fit `length`. HeaderSize is compared before it is subtracted, so a short
// block cannot wrap the unsigned difference.
DibError CheckDibBlock(const std::uint8_t* block, std::size_t length, DibLayout& layout) {
    const DibError error = ParseInfoHeader(block, length, layout);
    if (error != DibError::None)
        return error;
    if (layout.HeaderSize() > length || length - layout.HeaderSize() < layout.imageSize)
        return DibError::Truncated;
    return DibError::None;
}

// Only the type is judged here; the offset is checked against the colour table in
// ParseBitmapHeaders, the file size field not at all.
DibError ParseFileHeader(const std::uint8_t* data, std::size_t available, BITMAPFILEHEADER& header) {
    header = BITMAPFILEHEADER();
    if (!data || available < kFileHeaderSize)
        return DibError::Truncated;
    header.bfType = Le16(data);
    header.bfSize = Le32(data + 2);
    header.bfReserved1 = Le16(data + 6);
    header.bfReserved2 = Le16(data + 8);
    header.bfOffBits = Le32(data + 10);
    return header.bfType == kBitmapFileType ? DibError::None : DibError::FileType;
}

// The info header sizes a BMP file may have here; any other size is refused before more of the
// header is read.
bool IsKnownInfoHeaderSize(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The bytes in front of the colour table: file header plus info header, and 12 more for the three
// masks that follow a 40-byte header of a bit-field picture. 0 when not even the info header's
// size field is there; the size itself is not judged.
std::size_t BitmapHeadersSize(const std::uint8_t* data, std::size_t available) {
    if (!data || available < kFileHeaderSize + 4)
        return 0;
    const std::uint32_t size = Le32(data + kFileHeaderSize);
    // A 40-byte header of a bit-field picture has its three masks behind it.
    if (size == kInfoHeaderSize && available >= kFileHeaderSize + 20 &&
        Le32(data + kFileHeaderSize + 16) == BI_BITFIELDS)
        return kFileHeaderSize + kInfoHeaderSize + 12;
    return kFileHeaderSize + size;
}

namespace {

// A mask is one run of set bits.
bool IsBitRun(std::uint32_t mask) {
    // Shifts off the trailing zeros; a single run then has the form 0...01...1, and adding 1
    // clears all its bits. 0b111000 gives 0b111, 7 & 8 = 0, true; 0b101 gives 5 & 6 = 4, false.
    if (mask == 0)
        return false;
    while ((mask & 1u) == 0)
        mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

// The masks the plain pixels of that bit count have.
bool ArePlainMasks(std::uint16_t bitCount, const std::uint32_t* masks) {
    // Pixels with these masks already have the stored form's layout, so their rows are copied as
    // they are rather than widened to 24 bits.
    if (bitCount == 16)
        return masks[0] == 0x7C00u && masks[1] == 0x03E0u && masks[2] == 0x001Fu;
    return masks[0] == 0x00FF0000u && masks[1] == 0x0000FF00u && masks[2] == 0x000000FFu;
}

// One channel of a bit-field pixel as 0 to 255.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // `mask` must be non-zero (IsBitRun assures it), or this loop never ends.
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const std::uint32_t run = mask >> shift;
    const std::uint64_t value = (pixel & mask) >> shift;
    int bits = 0;
    while (bits < 32 && (run >> bits) != 0)
        ++bits;
    // A channel of 8 bits or more keeps its top 8 bits: a 10-bit value 1023 becomes 255.
    if (bits >= 8)
        return static_cast<std::uint8_t>(value >> (bits - 8));
    // Shorter channels are scaled to 0..255 with rounding: for a 5-bit channel (top 31) value 31
    // gives (7905 + 15) / 31 = 255 and value 16 gives 4095 / 31 = 132.
    const std::uint64_t top = run;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

// Reads the headers of a BMP file of any known header size and works out the stored form the
// picture takes. On success `file` holds the file header, the original info header, the stored
// layout, the colour table's offset, the table's entry count as the file has it, the bits' length
// and, for bit fields, the three masks.
DibError ParseBitmapHeaders(const std::uint8_t* data, std::size_t available, DibFileLayout& file) {
    file = DibFileLayout();
    if (const DibError error = ParseFileHeader(data, available, file.fileHeader); error != DibError::None)
        return error;
    if (available < kFileHeaderSize + 4)
        return DibError::Truncated;
    const std::uint8_t* info = data + kFileHeaderSize;
    BITMAPINFOHEADER& h = file.info;
    h.biSize = Le32(info);
    if (!IsKnownInfoHeaderSize(h.biSize))
        return DibError::HeaderSize;
    const std::size_t headers = BitmapHeadersSize(data, available);
    // Both the headers with masks and the full info header must be present before any further
    // field is read.
    if (available < headers || available < kFileHeaderSize + h.biSize)
        return DibError::Truncated;
    ReadInfoHeaderFields(info, h);
    file.tableOffset = headers;

    // A 40-byte, bottom-up file without bit fields is the stored form already; everything else
    // gets a stored header written below.
    if (h.biSize == kInfoHeaderSize && h.biHeight > 0 && h.biCompression != BI_BITFIELDS) {
        // The stored form as it is: checked as a stored block's header is.
        file.asStored = true;
        const DibError error = ParseInfoHeader(info, kInfoHeaderSize, file.stored);
        if (error != DibError::None)
            return error;
        file.colorEntries = file.stored.colorEntries;
        file.bitsSize = file.stored.imageSize;
    } else {
        if (h.biWidth <= 0)
            return DibError::Width;
        // The most negative height is refused because its negation would not fit the stored
        // header's 32-bit height.
        if (h.biHeight == 0 || h.biHeight == std::numeric_limits<std::int32_t>::min())
            return DibError::Height;
        if (h.biPlanes != 1)
            return DibError::Planes;
        if (!IsKnownBitCount(h.biBitCount))
            return DibError::BitCount;
        const bool topDown = h.biHeight < 0;
        const bool bitFields = h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32);
        // Windows has no run-length encoded pictures top-down.
        const bool compressionFits = h.biCompression == BI_RGB || bitFields ||
                                     (!topDown && h.biCompression == BI_RLE8 && h.biBitCount == 8) ||
                                     (!topDown && h.biCompression == BI_RLE4 && h.biBitCount == 4);
        if (!compressionFits)
            return DibError::Compression;
        if (bitFields) {
            // Masks follow a 40-byte header and lie inside the longer headers at the same offset,
            // so both cases read from 40 bytes into the info header.
            const std::uint8_t* masks = h.biSize == kInfoHeaderSize ? info + kInfoHeaderSize : info + 40;
            for (int i = 0; i < 3; ++i)
                file.masks[i] = Le32(masks + 4 * i);
            if (!IsBitRun(file.masks[0]) || !IsBitRun(file.masks[1]) || !IsBitRun(file.masks[2]))
                return DibError::Compression;
        }
        if (h.biClrUsed > 256)
            return DibError::ColorTable;
        const std::int64_t height = topDown ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
        if (static_cast<std::int64_t>(h.biWidth) * height > kMaxDibPixels)
            return DibError::TooLarge;
        file.colorEntries = ColorEntriesFor(h.biBitCount, h.biClrUsed);
        const std::uint64_t rows = StorageWidthFor(h.biWidth, h.biBitCount) * static_cast<std::uint64_t>(height);
        const bool compressed = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
        if (!compressed && h.biSizeImage != 0 && h.biSizeImage < rows)
            return DibError::ImageSize;
        // Within the pixel bound the rows fit 32 bits.
        file.bitsSize = compressed && h.biSizeImage != 0 ? h.biSizeImage : static_cast<std::size_t>(rows);

        // The stored form: a 40-byte header, bottom-up rows, plain pixels; a colour
        // table only where the pixels index one.
        BITMAPINFOHEADER out;
        out.biWidth = h.biWidth;
        out.biHeight = static_cast<std::int32_t>(height);
        // Bit fields whose masks differ from the plain ones are widened to 24-bit blue-green-red
        // pixels by ConvertBitmapFile.
        out.biBitCount = bitFields && !ArePlainMasks(h.biBitCount, file.masks) ? 24 : h.biBitCount;
        out.biCompression = compressed ? h.biCompression : BI_RGB;
        out.biXPelsPerMeter = h.biXPelsPerMeter;
        out.biYPelsPerMeter = h.biYPelsPerMeter;
        // Only indexed pictures carry a table into the stored form; for 16 bits and up ClrUsed
        // stays zero, so the stored layout has no colour entries even when the file holds a table.
        if (out.biBitCount <= 8) {
            out.biClrUsed = h.biClrUsed;
            out.biClrImportant = std::min(h.biClrImportant, file.colorEntries);
        }
        // Parsing the written bytes through ParseInfoHeader gives the stored layout the same
        // checks a stored block gets.
        out.biSizeImage = compressed ? static_cast<std::uint32_t>(file.bitsSize)
                                     : static_cast<std::uint32_t>(StorageWidthFor(out.biWidth, out.biBitCount) *
                                                                  static_cast<std::uint64_t>(height));
        std::uint8_t bytes[kInfoHeaderSize];
        WriteInfoHeader(bytes, out);
        if (const DibError error = ParseInfoHeader(bytes, sizeof bytes, file.stored); error != DibError::None)
            return error;
    }
    // The bits start at the offset, which must lie behind the colour table.
    if (file.fileHeader.bfOffBits < file.tableOffset + kColorEntrySize * std::size_t{file.colorEntries})
        return DibError::Offset;
    return DibError::None;
}

// Headers first, then the bits must fit between the offset and the end of the data. The offset is
// compared with the size before it is subtracted, so the difference cannot wrap.
DibError CheckBitmapFile(const std::uint8_t* data, std::size_t size, DibFileLayout& file) {
    const DibError error = ParseBitmapHeaders(data, size, file);
    if (error != DibError::None)
        return error;
    if (file.fileHeader.bfOffBits > size || size - file.fileHeader.bfOffBits < file.bitsSize)
        return DibError::Truncated;
    return DibError::None;
}

// Builds the stored block from a file that passed CheckBitmapFile: `table` at the file's table
// offset and `bits` at its bit offset. The block starts zero-filled, so table entries the file
// lacks and row padding stay zero.
std::vector<std::uint8_t> ConvertBitmapFile(const DibFileLayout& file, const std::uint8_t* table,
                                            const std::uint8_t* bits) {
    const DibLayout& stored = file.stored;
    std::vector<std::uint8_t> block(stored.HeaderSize() + stored.imageSize, 0);
    WriteInfoHeader(block.data(), stored.header);
    // At most the stored table's entries; for a widened or true-colour picture this is 0 and a
    // table in the file is dropped.
    const std::size_t entries = std::min(stored.colorEntries, file.colorEntries);
    if (entries > 0)
        std::memcpy(block.data() + kInfoHeaderSize, table, kColorEntrySize * entries);
    std::uint8_t* out = block.data() + stored.HeaderSize();
    // RLE bits are copied as they are; they are never top-down here, as ParseBitmapHeaders refuses
    // that.
    if (stored.IsCompressed()) {
        std::memcpy(out, bits, std::min<std::size_t>(stored.imageSize, file.bitsSize));
        return block;
    }
    const std::uint16_t bitCount = file.info.biBitCount;
    const int width = stored.header.biWidth;
    const int height = stored.header.biHeight;
    const std::size_t sourceRow = static_cast<std::size_t>(StorageWidthFor(width, bitCount));
    const bool topDown = file.info.biHeight < 0;
    for (int y = 0; y < height; ++y) {
        // Row y from the bottom, as the stored form counts.
        const std::uint8_t* from = bits + sourceRow * static_cast<std::size_t>(topDown ? height - 1 - y : y);
        std::uint8_t* to = out + std::size_t{stored.rowSize} * static_cast<std::size_t>(y);
        // Same bit count, same width: the rows are the same size and only the order changes.
        if (stored.header.biBitCount == bitCount) {
            std::memcpy(to, from, std::min<std::size_t>(sourceRow, stored.rowSize));
            continue;
        }
        // Only bit-field pictures widened to 24 bits get here; each pixel is split into blue,
        // green and red by the masks taken in reverse order.
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel =
                bitCount == 16 ? Le16(from + 2 * x) : Le32(from + 4 * static_cast<std::size_t>(x));
            to[3 * x] = Channel(pixel, file.masks[2]);
            to[3 * x + 1] = Channel(pixel, file.masks[1]);
            to[3 * x + 2] = Channel(pixel, file.masks[0]);
        }
    }
    return block;
}

// Writes the 14-byte file header field by field at their file offsets; the inverse of
// ParseFileHeader.
void WriteFileHeader(std::uint8_t* out, const BITMAPFILEHEADER& header) {
    Put16(out, header.bfType);
    Put32(out + 2, header.bfSize);
    Put16(out + 6, header.bfReserved1);
    Put16(out + 8, header.bfReserved2);
    Put32(out + 10, header.bfOffBits);
}

// The 40-byte info header at `out`, in the field order ReadInfoHeaderFields reads it.
void WriteInfoHeader(std::uint8_t* out, const BITMAPINFOHEADER& h) {
    Put32(out, h.biSize);
    Put32(out + 4, static_cast<std::uint32_t>(h.biWidth));
    Put32(out + 8, static_cast<std::uint32_t>(h.biHeight));
    Put16(out + 12, h.biPlanes);
    Put16(out + 14, h.biBitCount);
    Put32(out + 16, h.biCompression);
    Put32(out + 20, h.biSizeImage);
    Put32(out + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(out + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(out + 32, h.biClrUsed);
    Put32(out + 36, h.biClrImportant);
}

// Expands RLE4 or RLE8 bits into the bottom-up `rows`, which need room for the picture's rows.
// Pixels the codes never reach keep what `rows` held. Codes running past the row end or past the
// last row are clipped by `put`, and the loop ends at end of bitmap, at the last row or when the
// codes run out.
void DecodeRle(const DibLayout& layout, const std::uint8_t* bits, std::size_t length, std::uint8_t* rows) {
    const bool nibbles = layout.header.biCompression == BI_RLE4;
    const std::int64_t width = layout.header.biWidth;
    const std::int64_t height = layout.header.biHeight;
    std::int64_t x = 0;
    std::int64_t y = 0;
    // The single place pixels are written: anything outside the width or above the last row is
    // dropped, so corrupt runs and deltas cannot write outside `rows`.
    auto put = [&](std::int64_t px, unsigned value) {
        if (px >= 0 && px < width && y < height)
            IndexedRow{rows + static_cast<std::size_t>(y) * layout.rowSize, nibbles}.Set(px, value);
    };
    std::size_t i = 0;
    while (i + 1 < length && y < height) {
        const unsigned count = bits[i];
        const unsigned code = bits[i + 1];
        i += 2;
        if (count > 0) {
            // An encoded run: one byte repeated, or in RLE4 its two nibbles in turn.
            for (unsigned k = 0; k < count; ++k)
                put(x + k, nibbles ? ((k & 1) ? (code & 0x0Fu) : (code >> 4)) : code);
            x += count;
            continue;
        }
        switch (code) {
        case 0:   // end of line
            x = 0;
            ++y;
            break;
        case 1:   // end of bitmap
            return;
        // A delta moves right and up by two unsigned bytes; it stops decoding when its bytes are
        // missing.
        case 2:   // delta
            if (i + 1 >= length)
                return;
            x += bits[i];
            y += bits[i + 1];
            i += 2;
            break;
        default: {   // an absolute run of `code` pixels, padded to a 16-bit boundary
            // RLE4 absolute runs pack two pixels per byte: 5 pixels take 3 bytes, plus one pad
            // byte to reach a 16-bit boundary.
            const std::size_t bytes = nibbles ? (code + 1) / 2 : code;
            // An absolute run that claims more bytes than remain ends decoding instead of reading
            // past `length`.
            if (bytes > length - i)
                return;
            for (unsigned k = 0; k < code; ++k) {
                const std::uint8_t b = bits[i + (nibbles ? k / 2 : k)];
                put(x + k, nibbles ? ((k & 1) ? (b & 0x0Fu) : (b >> 4)) : b);
            }
            x += code;
            i += bytes + (bytes & 1);
            break;
        }
        }
    }
}

// Encodes the bottom-up rows of a 4- or 8-bit picture. Repeats of two or more (up to 255) become
// encoded runs, stretches without a repeat of three or more become absolute runs, and each row
// ends with an end-of-line code, the last with end of bitmap.
std::vector<std::uint8_t> EncodeRle(const DibLayout& layout, const std::uint8_t* rows) {
    const bool nibbles = layout.header.biBitCount == 4;
    const std::int64_t width = layout.header.biWidth;
    const std::int64_t height = layout.header.biHeight;
    std::vector<std::uint8_t> out;
    out.reserve(layout.RowsSize() / 2 + 16);
    for (std::int64_t y = 0; y < height; ++y) {
        const IndexedRow row{const_cast<std::uint8_t*>(rows) + static_cast<std::size_t>(y) * layout.rowSize, nibbles};
        std::int64_t x = 0;
        while (x < width) {
            std::int64_t run = 1;
            while (x + run < width && run < 255 && row.Get(x + run) == row.Get(x))
                ++run;
            if (run >= 2) {
                const unsigned v = row.Get(x);
                out.push_back(static_cast<std::uint8_t>(run));
                // In RLE4 the code byte holds the value in both nibbles, so the decoder's
                // alternating nibbles give the same pixel each time.
                out.push_back(static_cast<std::uint8_t>(nibbles ? (v << 4) | v : v));
                x += run;
                continue;
            }
            // Pixels that do not repeat: gather them up to the next pair.
            const std::int64_t start = x;
            // The stretch stops before a pixel that equals its right neighbour, so that pair
            // starts the next encoded run. For the 8-bit row 5 5 5 7 8 9 the first step writes 3,
            // 5 and this one gathers 7 8 9 as 0, 3, 7, 8, 9 and one pad byte.
            while (x < width && x - start < 255 && !(x + 1 < width && row.Get(x + 1) == row.Get(x)))
                ++x;
            const std::int64_t n = x - start;
            // Codes 0, 1 and 2 after a zero byte mean end of line, end of bitmap and delta, so an
            // absolute run cannot be shorter than three.
            if (n < 3) {
                // Absolute runs start at three pixels; shorter ones go as runs of one.
                for (std::int64_t k = start; k < x; ++k) {
                    const unsigned v = row.Get(k);
                    out.push_back(1);
                    out.push_back(static_cast<std::uint8_t>(nibbles ? v << 4 : v));
                }
                continue;
            }
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            const std::size_t bytes = nibbles ? static_cast<std::size_t>(n + 1) / 2 : static_cast<std::size_t>(n);
            const std::size_t at = out.size();
            // The pad byte keeps every code pair on a 16-bit boundary, as the decoder expects.
            out.resize(at + bytes + (bytes & 1), 0);
            for (std::int64_t k = 0; k < n; ++k)
                IndexedRow{out.data() + at, nibbles}.Set(k, row.Get(start + k));
        }
        out.push_back(0);
        out.push_back(y + 1 < height ? 0 : 1);   // end of line, or of the bitmap
    }
    return out;
}

// Inflates a zlib-compressed stored block whose uncompressed length is stated beside it, and
// checks the result as a stored block. `block` is cleared first and filled only on success.
DibError ExpandStoredPicture(const std::uint8_t* blob, std::size_t blobLength, std::int64_t uncompressedSize,
                             std::vector<std::uint8_t>& block) {
    block.clear();
    // The size must pass IsPlausibleUncompressedSize for the blob's length and fit 32 bits, and
    // the blob's length must fit zlib's input counter.
    if (!blob || !IsPlausibleUncompressedSize(uncompressedSize, blobLength) ||
        uncompressedSize > std::numeric_limits<std::uint32_t>::max() ||
        blobLength > std::numeric_limits<uInt>::max())
        return DibError::Decompression;
    const auto expected = static_cast<std::size_t>(uncompressedSize);

    // The stated size is only believed as far as the stream bears it out: the
    // output grows with what really comes out of it.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return DibError::Decompression;
    stream.next_in = const_cast<Bytef*>(blob);
    stream.avail_in = static_cast<uInt>(blobLength);
    std::vector<std::uint8_t> out;
    int status = Z_OK;
    try {
        // The first buffer is four times the blob or 4096 bytes, never more than stated. A
        // 1000-byte blob stating 100000 bytes grows 4096, 8192 and so on up to 65536, then 100000.
        out.resize(std::min<std::size_t>(expected, std::max<std::size_t>(blobLength * 4, 4096)));
        std::uint8_t spare = 0;   // room for one byte too many, to see the stream end
        while (status == Z_OK) {
            if (stream.total_out >= out.size()) {
                if (out.size() == expected) {
                    if (stream.total_out > expected)
                        break;
                    // With the buffer full, one more inflate into a single spare byte tells a
                    // stream that ends here (Z_STREAM_END, nothing out) from one that holds more
                    // (total_out passes the stated size).
                    stream.next_out = &spare;
                    stream.avail_out = 1;
                    status = inflate(&stream, Z_NO_FLUSH);
                    break;
                }
                out.resize(std::min(expected, out.size() * 2));
            }
            stream.next_out = out.data() + stream.total_out;
            stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
            status = inflate(&stream, Z_NO_FLUSH);   // Z_BUF_ERROR: the stream is cut short
        }
    } catch (const std::bad_alloc&) {
        status = Z_MEM_ERROR;
    }
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    // The stream must end and give exactly the stated number of bytes; a short or long stream is
    // refused.
    if (status != Z_STREAM_END || produced != expected)
        return DibError::Decompression;

    DibLayout layout;
    // What came out must itself be a sound stored block before it is handed over.
    const DibError error = CheckDibBlock(out.data(), out.size(), layout);
    if (error != DibError::None)
        return error;
    block = std::move(out);
    return DibError::None;
}
