/*
 * Holds a device-independent bitmap as one byte block of info header, colour table and bits, with
 * m_pHeader, m_pColorTable and m_pBits pointing into it, and m_layout describing its sizes. The
 * readers (ReadFile, AttachMapFile, AttachMemory, Serialize) check or convert their input into
 * that stored form and hand the block to Adopt, which sets the pointers and drops the cached
 * image. A picture tied to a file by TieToFile writes its block back through SyncMapFile whenever
 * its fingerprint has changed, and Empty does this before it releases anything. Drawing goes
 * through a lazily built true-colour QImage that every method handing out writable pixels or
 * changing the table drops.
 */
#include "store/anatomy/Dib.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/Result.h"
#include "platform/profile/AtomicFile.h"
#include "platform/ui/Prompter.h"

#include <QBuffer>
#include <QIODevice>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string_view>

// The file a picture is tied to. SyncMapFile compares the fingerprint with one taken of the
// current block to decide whether the file must be rewritten.
struct CDib::MapFile {
    std::string path;
    // Set by TieToFile and again after each successful write in SyncMapFile.
    std::size_t fingerprint = 0;   // of the bytes as the file holds them
};

// Loops because a device may return fewer bytes than asked. A read of 0 (end of data) or -1
// (error) fails, and `out` may then be partly filled.
bool ReadDeviceBytes(QIODevice* device, std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        const qint64 n = device->read(reinterpret_cast<char*>(out), static_cast<qint64>(count));
        if (n <= 0)
            return false;
        out += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Tells whether a picture's bytes changed since they were in step with its file.
std::size_t Fingerprint(const std::vector<std::uint8_t>& bytes) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool ReadExactly(QIODevice* file, std::uint8_t* out, std::size_t count) { return ReadDeviceBytes(file, out, count); }

// Appends `count` bytes of the device to `block`, growing it only as far as the
// data really comes, so that a forged size cannot make it allocate the promise.
bool ReadAppend(QIODevice* file, std::vector<std::uint8_t>& block, std::size_t count) {
    // Reads in steps of 1 MiB. For example, a count of 3,000,000 reads 1,048,576, then 1,048,576,
    // then 902,848 bytes. A failed read leaves the block grown with an unfilled tail, which the
    // callers discard.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk);
        const std::size_t at = block.size();
        block.resize(at + n);
        if (!ReadExactly(file, block.data() + at, n))
            return false;
        count -= n;
    }
    return true;
}

// Reads into a stack buffer and throws the bytes away rather than seeking, so it works the same on
// sequential devices.
bool SkipBytes(QIODevice* file, std::size_t count) {
    std::uint8_t scratch[4096];
    while (count > 0) {
        const std::size_t n = std::min(count, sizeof scratch);
        if (!ReadExactly(file, scratch, n))
            return false;
        count -= n;
    }
    return true;
}

// Colour-table and pixel entries are stored blue, green, red, so red comes from entry[2].
QRgb ColorFrom(const std::uint8_t* entry) { return qRgb(entry[2], entry[1], entry[0]); }

// The colours of `count` pixels of one uncompressed row as stored: out[i] is the
// pixel at column column(i).
template <class ColumnOf>
void ConvertRow(int bitCount, const QRgb* lut, const std::uint8_t* src, int count, ColumnOf column, QRgb* out) {
    // Any bit count other than 1, 4, 8, 16 or 24 is read as 32 bits per pixel.
    switch (bitCount) {
    case 1:
        for (int i = 0; i < count; ++i) {
            const int x = column(i);
            // The most significant bit is the leftmost pixel. For example, x = 10 reads byte 1
            // shifted right by 7 - 2 = 5.
            out[i] = lut[(src[x / 8] >> (7 - x % 8)) & 1];
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            const int x = column(i);
            // Even columns take the high nibble, odd ones the low. For example, x = 3 reads the
            // low nibble of byte 1.
            out[i] = lut[(x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4)];
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = lut[src[column(i)]];
        break;
    case 16:
        for (int i = 0; i < count; ++i) {
            const int x = column(i);
            // A little-endian 5-5-5 pixel with its top bit ignored. Each 5-bit channel is widened
            // to 8 bits by repeating its top bits: 31 gives 248|7 = 255, and 16 gives 128|4 = 132.
            const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
            const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            out[i] = qRgb(static_cast<int>((r << 3) | (r >> 2)), static_cast<int>((g << 3) | (g >> 2)),
                          static_cast<int>((b << 3) | (b >> 2)));
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i)
            out[i] = ColorFrom(src + 3 * column(i));
        break;
    default:   // 32
        for (int i = 0; i < count; ++i)
            out[i] = ColorFrom(src + 4 * column(i));
        break;
    }
}

// The true-colour image of checked bits, top row first.
QImage ToImage(const DibLayout& layout, const std::uint8_t* table, const std::uint8_t* bits) {
    // Stored rows run bottom-up, so output row y reads stored row height-1-y. With a height of 4,
    // row 0 comes from stored row 3.
    const int width = layout.header.biWidth;
    const int height = layout.header.biHeight;
    std::vector<std::uint8_t> expanded;
    const std::uint8_t* rows = bits;
    if (layout.IsCompressed()) {
        // The buffer is zero-filled, so pixels the run-length data skips come out as index 0.
        expanded.assign(layout.RowsSize(), 0);
        DecodeRle(layout, bits, layout.imageSize, expanded.data());
        rows = expanded.data();
    }
    QImage image(width, height, QImage::Format_RGB32);
    // A null image (bad size or no memory) is returned as it is. CachedImage then keeps no cache
    // and tries again on its next call.
    if (image.isNull())
        return image;
    const CDibRowColors colors(layout, table);
    for (int y = 0; y < height; ++y)
        colors.Convert(rows + static_cast<std::size_t>(height - 1 - y) * layout.rowSize, width,
                       reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

}  // namespace

// The lookup table has 256 entries. A table with more entries is cut at 256, and a null table
// leaves them all black, as used for 16-, 24- and 32-bit pixels, which bypass the table.
CDibRowColors::CDibRowColors(const DibLayout& layout, const std::uint8_t* table)
    : m_bitCount(layout.header.biBitCount) {
    // Indices beyond a short colour table show black.
    std::fill(std::begin(m_lut), std::end(m_lut), qRgb(0, 0, 0));
    const std::uint32_t entries = table ? std::min<std::uint32_t>(layout.colorEntries, 256) : 0;
    for (std::uint32_t i = 0; i < entries; ++i)
        m_lut[i] = ColorFrom(table + 4 * i);
}

void CDibRowColors::Convert(const std::uint8_t* row, int count, QRgb* out) const {
    ConvertRow(m_bitCount, m_lut, row, count, [](int i) { return i; }, out);
}

// Converts only the listed columns of the row, in the order given, for example the columns a
// scaled output needs.
void CDibRowColors::Convert(const std::uint8_t* row, const int* columns, int count, QRgb* out) const {
    ConvertRow(m_bitCount, m_lut, row, count, [columns](int i) { return columns[i]; }, out);
}

namespace {

// Maps the five raster operations Draw accepts to QPainter modes. Any other code makes Draw return
// false.
bool CompositionFor(DWORD rop, QPainter::CompositionMode& mode) {
    switch (rop) {
    case SRCCOPY: mode = QPainter::CompositionMode_SourceOver; return true;   // the image is opaque
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; return true;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; return true;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; return true;
    case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; return true;
    default: return false;
    }
}

}  // namespace

CDib::CDib() = default;

// Builds a picture with a header and a zeroed colour table but no bits. CreateSection can later
// give it bits. A bit count outside 1..32, or a header ParseInfoHeader refuses, leaves the picture
// empty.
CDib::CDib(QSize size, int bitCount) {
    if (bitCount <= 0 || bitCount > 32)
        return;
    BITMAPINFOHEADER header;
    header.biWidth = size.width();
    header.biHeight = size.height();
    header.biBitCount = static_cast<std::uint16_t>(bitCount);
    header.biClrUsed = ColorEntriesFor(header.biBitCount, 0);
    header.biClrImportant = header.biClrUsed;
    std::uint8_t bytes[kInfoHeaderSize];
    WriteInfoHeader(bytes, header);
    DibLayout layout;
    if (ParseInfoHeader(bytes, sizeof bytes, layout) != DibError::None)
        return;
    // HeaderSize covers the header and the table. The table part stays zero after the header bytes
    // are copied in.
    std::vector<std::uint8_t> block(layout.HeaderSize(), 0);
    std::memcpy(block.data(), bytes, sizeof bytes);
    std::uint8_t* start = block.data();
    Adopt(layout, start, nullptr, std::move(block));
}

// A deep copy of header, table and bits into a block of its own. Because Empty resets them, the
// copy is not tied to any file and m_bSection is false.
CDib& CDib::operator=(const CDib& other) {
    if (this == &other)
        return *this;
    // Empty first, which also writes this picture's pending changes to its own tied file.
    Empty();
    if (!other.m_pHeader)
        return *this;
    try {
        std::vector<std::uint8_t> block(other.m_pHeader, other.m_pHeader + other.m_layout.HeaderSize());
        std::uint8_t* bits = nullptr;
        if (other.m_pBits) {
            block.insert(block.end(), other.m_pBits, other.m_pBits + other.m_layout.imageSize);
            bits = block.data() + other.m_layout.HeaderSize();
        }
        std::uint8_t* start = block.data();
        Adopt(other.m_layout, start, bits, std::move(block));
    } catch (const std::bad_alloc&) {
        // After a failed allocation the picture stays empty.
        Empty();
        AfxMessageBox("CDib copy error");
    }
    return *this;
}

CDib::~CDib() { Empty(); }

// Syncs first, so that changes reach a tied file before the block goes. Swapping with an empty
// vector releases the capacity, which clear would keep.
void CDib::Empty() {
    SyncMapFile();
    m_mapFile.reset();
    m_pHeader = nullptr;
    m_pColorTable = nullptr;
    m_pBits = nullptr;
    m_layout = DibLayout();
    std::vector<std::uint8_t>().swap(m_block);
    m_bSection = false;
    DropCache();
}

// `header` and `bits` must point into `owned`, or into memory that outlives the picture when
// `owned` is empty. The colour table is taken to follow the fixed info header directly.
void CDib::Adopt(const DibLayout& layout, std::uint8_t* header, std::uint8_t* bits, std::vector<std::uint8_t> owned) {
    m_layout = layout;
    m_block = std::move(owned);   // the buffer moves with the vector: the pointers stay good
    m_pHeader = header;
    m_pColorTable = layout.colorEntries > 0 ? header + kInfoHeaderSize : nullptr;
    m_pBits = bits;
    DropCache();
}

// ---------------------------------------------------------------------------
// Files

bool CDib::ReadFile(QIODevice* file, bool uncompressedOnly) {
    // Emptied first, so every failure below leaves an empty picture.
    Empty();
    if (!file || !file->isReadable())
        return false;
    try {
        // The file header and the info header, whose size says how long it is, with
        // the masks that may follow it.
        std::uint8_t head[kFileHeaderSize + kMaxInfoHeaderSize + 12];
        // Starts with the file header and the info header's size field. BitmapHeadersSize then
        // says how many header bytes the data read so far calls for. For example, with a 14-byte
        // file header and a 40-byte info header, 18 bytes grow to 54. The loop reads more as long
        // as that answer grows and still fits `head`.
        std::size_t have = kFileHeaderSize + 4;
        if (!ReadExactly(file, head, have))
            return false;
        for (std::size_t headers = BitmapHeadersSize(head, have); headers > have && headers <= sizeof head;
             headers = BitmapHeadersSize(head, have)) {
            if (!ReadExactly(file, head + have, headers - have))
                return false;
            have = headers;
        }
        DibFileLayout layout;
        if (ParseBitmapHeaders(head, have, layout) != DibError::None)
            return false;
        // A section reader takes only uncompressed bits.
        if (uncompressedOnly && layout.stored.IsCompressed())
            return false;
        // The bits start at the offset, behind the colour table.
        const std::size_t tableSize = kColorEntrySize * layout.colorEntries;
        // The bytes between the end of the table and bfOffBits are skipped. For example, a table
        // offset of 54, a 1024-byte table and bfOffBits of 1078 give a gap of 0.
        const std::size_t gap = layout.fileHeader.bfOffBits - layout.tableOffset - tableSize;
        // On a seekable device, a file whose remaining length cannot hold the table, gap and bits
        // is refused before anything is allocated. Sequential devices rely on ReadAppend growing
        // only as bytes arrive.
        if (!file->isSequential() &&
            static_cast<std::uint64_t>(file->bytesAvailable()) < tableSize + std::uint64_t{gap} + layout.bitsSize)
            return false;
        // The file is already in stored form, so the block is built in place: fixed header, then
        // table, then bits.
        if (layout.asStored) {
            // Header, table and bits go straight into the picture's block.
            std::vector<std::uint8_t> block(head + kFileHeaderSize, head + kFileHeaderSize + kInfoHeaderSize);
            const std::size_t headerSize = layout.stored.HeaderSize();
            // Reserving is done only when the bytes are known to be there, so a forged size cannot
            // cause a large allocation.
            if (!file->isSequential())
                block.reserve(headerSize + layout.bitsSize);   // the bytes are known to be there
            if (!ReadAppend(file, block, tableSize) || !SkipBytes(file, gap) ||
                !ReadAppend(file, block, layout.bitsSize))
                return false;
            std::uint8_t* start = block.data();
            Adopt(layout.stored, start, start + headerSize, std::move(block));
            return true;
        }
        std::vector<std::uint8_t> table;
        std::vector<std::uint8_t> bits;
        if (!ReadAppend(file, table, tableSize) || !SkipBytes(file, gap) || !ReadAppend(file, bits, layout.bitsSize))
            return false;
        // ConvertBitmapFile turns another header form or row order into the stored layout: header,
        // table, bits.
        std::vector<std::uint8_t> block = ConvertBitmapFile(layout, table.data(), bits.data());
        std::uint8_t* start = block.data();
        Adopt(layout.stored, start, start + layout.stored.HeaderSize(), std::move(block));
        return true;
    } catch (const std::bad_alloc&) {
        Empty();
        return false;
    }
}

bool CDib::Read(QIODevice* file) {
    if (ReadFile(file, false))
        return true;
    Empty();
    AfxMessageBox("Read error");
    return false;
}

// Marks the picture as a section, which makes Compress refuse it.
bool CDib::ReadSection(QIODevice* file, QPainter* /*dc*/) {
    if (ReadFile(file, true)) {
        m_bSection = true;
        return true;
    }
    Empty();
    AfxMessageBox("ReadSection error");
    return false;
}

bool CDib::Write(QIODevice* file) const {
    // Needs a writable device, a header and bits. The file header is followed by header and table,
    // then the bits, and the message is shown on every failure, including an empty picture.
    bool ok = file && file->isWritable() && m_pHeader && m_pBits;
    if (ok) {
        BITMAPFILEHEADER fileHeader;
        fileHeader.bfOffBits = static_cast<std::uint32_t>(kFileHeaderSize + m_layout.HeaderSize());
        std::uint8_t bytes[kFileHeaderSize];
        WriteFileHeader(bytes, fileHeader);
        const auto put = [file](const std::uint8_t* data, std::size_t size) {
            return file->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size);
        };
        ok = put(bytes, sizeof bytes) && put(m_pHeader, m_layout.HeaderSize()) && put(m_pBits, m_layout.imageSize);
    }
    if (!ok)
        AfxMessageBox("write error");
    return ok;
}

void CDib::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (Write(&buffer))   // "write error" shown when there is nothing to write
            archive.Write(buffer.data().constData(), static_cast<std::size_t>(buffer.data().size()));
        else
            archive.SetError(CArchive::genericException);
        return;
    }
    if (!archive.Ok())
        return;
    // The bitmap is read into a picture of its own, so that a stream that holds
    // no whole bitmap leaves this one as it was.
    const std::string_view rest = archive.Remaining();
    // fromRawData does not copy, so the archive's remaining bytes must stay valid while the buffer
    // reads them.
    const QByteArray bytes = QByteArray::fromRawData(rest.data(), static_cast<qsizetype>(rest.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CDib picture;
    if (!picture.Read(&buffer)) {   // "Read error" shown
        archive.SetError(CArchive::genericException);
        return;
    }
    // The buffer position after Read is where the bitmap ended, so the archive moves past exactly
    // those bytes and any later data stays for the next reader.
    archive.Skip(static_cast<std::size_t>(buffer.pos()));
    *this = picture;
}

// The whole file is read into memory, only if it is both readable and writable, because changes
// are written back to it. A missing, unreadable or empty file gives "Empty bitmap file".
bool CDib::AttachMapFile(const std::string& path, bool /*share*/) {
    Empty();
    std::vector<std::uint8_t> file;
    try {
        std::string content;
        if (::access(path.c_str(), R_OK | W_OK) == 0 &&
            ReadRegularFile(path, content, kMaxDibFileSize) == ERROR_SUCCESS)
            file.assign(content.begin(), content.end());
    } catch (const std::bad_alloc&) {
        file.clear();
    }
    if (file.empty()) {
        AfxMessageBox("Empty bitmap file");
        return false;
    }
    BITMAPFILEHEADER fileHeader;
    // The file header is checked alone first, so that a file that is not a bitmap at all gets its
    // own message.
    if (ParseFileHeader(file.data(), file.size(), fileHeader) != DibError::None) {
        AfxMessageBox("Invalid bitmap file");
        return false;
    }
    // The bits are taken where the file header says, behind the colour table.
    DibFileLayout layout;
    if (CheckBitmapFile(file.data(), file.size(), layout) != DibError::None) {
        AfxMessageBox("AttachMemory error");
        return false;
    }
    if (!layout.asStored) {
        // Another header or top-down rows: the picture and the file take the stored
        // form, which goes back to the file only when the picture changes.
        try {
            const std::vector<std::uint8_t> block =
                ConvertBitmapFile(layout, file.data() + layout.tableOffset, file.data() + layout.fileHeader.bfOffBits);
            BITMAPFILEHEADER storedHeader;
            // bfSize is the 14-byte file header plus the converted block.
            storedHeader.bfSize = static_cast<std::uint32_t>(kFileHeaderSize + block.size());
            storedHeader.bfOffBits = static_cast<std::uint32_t>(kFileHeaderSize + layout.stored.HeaderSize());
            file.assign(kFileHeaderSize, 0);
            WriteFileHeader(file.data(), storedHeader);
            file.insert(file.end(), block.begin(), block.end());
        } catch (const std::bad_alloc&) {
            AfxMessageBox("AttachMemory error");
            return false;
        }
        // Points bfOffBits at the new vector's bits, so the bits pointer taken below lands in it.
        layout.fileHeader.bfOffBits = static_cast<std::uint32_t>(kFileHeaderSize + layout.stored.HeaderSize());
    }
    std::uint8_t* start = file.data();
    // m_block keeps the whole file, file header included, so SyncMapFile writes back a complete
    // bitmap file. The fingerprint is taken of the converted bytes, so the file is rewritten only
    // once the picture changes.
    Adopt(layout.stored, start + kFileHeaderSize, start + layout.fileHeader.bfOffBits, std::move(file));
    TieToFile(path);
    return true;
}

// Writes the picture as a bitmap file at `path`, then takes those bytes as its own block and ties
// itself to that file instead of any earlier one.
bool CDib::CopyToMapFile(const std::string& path) {
    if (!m_pHeader || !m_pBits)
        return false;
    try {
        BITMAPFILEHEADER fileHeader;
        fileHeader.bfSize = static_cast<std::uint32_t>(kFileHeaderSize + m_layout.HeaderSize() + m_layout.imageSize);
        fileHeader.bfOffBits = static_cast<std::uint32_t>(kFileHeaderSize + m_layout.HeaderSize());
        std::vector<std::uint8_t> bytes(kFileHeaderSize);
        WriteFileHeader(bytes.data(), fileHeader);
        bytes.insert(bytes.end(), m_pHeader, m_pHeader + m_layout.HeaderSize());
        bytes.insert(bytes.end(), m_pBits, m_pBits + m_layout.imageSize);
        // The file this picture is tied to gets its changes first, so that a copy onto
        // that very file, under any name, is what the file holds in the end.
        SyncMapFile();
        // A new file renamed into place: a failure on the way leaves the target as it was.
        if (tovprofile::ReplaceFile(path, std::string(bytes.begin(), bytes.end())) != ERROR_SUCCESS)
            return false;
        // Kept because Empty resets m_layout.
        const DibLayout layout = m_layout;
        // Dropped before Empty, so that Empty neither writes the old file again nor shows a second
        // write error if that write failed.
        m_mapFile.reset();
        Empty();
        std::uint8_t* start = bytes.data();
        Adopt(layout, start + kFileHeaderSize, start + fileHeader.bfOffBits, std::move(bytes));
        TieToFile(path);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The fingerprint is taken of the current block, which the file is taken to hold.
void CDib::TieToFile(const std::string& path) {
    // Absolute: the changes go back to this file even when the working folder changes.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the absolute path cannot be made, the path is kept as given.
    m_mapFile = std::make_unique<MapFile>(MapFile{ec ? path : absolute.string(), Fingerprint(m_block)});
}

// Does nothing without a tie or when the fingerprint is unchanged. A failed write keeps the old
// fingerprint, so the next call tries again.
void CDib::SyncMapFile() {
    if (!m_mapFile)
        return;
    const std::size_t now = Fingerprint(m_block);
    if (now == m_mapFile->fingerprint)
        return;
    bool written = false;
    try {
        written = tovprofile::ReplaceFile(m_mapFile->path, std::string(m_block.begin(), m_block.end())) ==
                  ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
    }
    if (!written) {
        AfxMessageBox("write error");
        return;
    }
    m_mapFile->fingerprint = now;
}

// Without a tie the picture is kept. With one, Empty writes pending changes before letting go.
void CDib::DetachMapFile() {
    // A picture tied to a file goes with it.
    if (m_mapFile)
        Empty();
}

// With `owned` null the picture points at the caller's memory, which is not copied and must
// outlive it.
bool CDib::AttachChecked(std::vector<std::uint8_t>* owned, std::uint8_t* block, std::size_t length) {
    Empty();
    DibLayout layout;
    if (CheckDibBlock(block, length, layout) != DibError::None) {
        AfxMessageBox("AttachMemory error");
        return false;
    }
    // `block` is the data of *owned, and moving the vector keeps its buffer, so the pointers stay
    // valid.
    Adopt(layout, block, block + layout.HeaderSize(), owned ? std::move(*owned) : std::vector<std::uint8_t>());
    return true;
}

bool CDib::AttachMemory(std::vector<std::uint8_t> block) {
    // Start and length are taken before AttachChecked moves the vector away.
    std::uint8_t* start = block.data();
    const std::size_t length = block.size();
    return AttachChecked(&block, start, length);
}

bool CDib::AttachMemory(void* block, std::size_t length) {
    return AttachChecked(nullptr, static_cast<std::uint8_t*>(block), length);
}

// ---------------------------------------------------------------------------
// Drawing

bool CDib::SetSystemPalette(QPainter* /*dc*/) const { return m_pHeader && m_layout.colorEntries == 0; }

// The number of colour entries, and 0 when the picture is empty or true-colour.
UINT CDib::UsePalette(QPainter* /*dc*/, bool /*background*/) const {
    return m_pHeader ? m_layout.colorEntries : 0;
}

// Only for a picture with a header but no bits in a block of its own, such as the size constructor
// makes. It allocates zeroed bits of imageSize and returns them for the caller to fill.
std::uint8_t* CDib::CreateSection(QPainter* /*dc*/) {
    if (!m_pHeader || m_pBits || m_block.empty())
        return nullptr;
    try {
        const DibLayout layout = m_layout;
        std::vector<std::uint8_t> block(m_pHeader, m_pHeader + layout.HeaderSize());
        block.resize(layout.HeaderSize() + layout.imageSize, 0);
        std::uint8_t* start = block.data();
        Adopt(layout, start, start + layout.HeaderSize(), std::move(block));
        m_bSection = true;
        return m_pBits;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The cache is built on first use. GetBits, GetPixelAddress, SetColorEntry and Adopt drop it, so
// the next call rebuilds it.
const QImage& CDib::CachedImage() const {
    if (m_cache.isNull() && m_pBits)
        m_cache = ToImage(m_layout, m_pColorTable, m_pBits);
    return m_cache;
}

QImage CDib::CreateBitmap(QPainter* /*dc*/) const { return CachedImage(); }

// Zero sizes mean the whole picture, and negative ones are refused.
bool CDib::Draw(QPainter* dc, int xDest, int yDest, int widthDest, int heightDest, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop) {
    QPainter::CompositionMode mode{};
    if (!dc || !m_pBits || !CompositionFor(rop, mode))
        return false;
    const int width = GetWidth();
    const int height = GetHeight();
    widthDest = widthDest ? widthDest : width;
    heightDest = heightDest ? heightDest : height;
    widthSrc = widthSrc ? widthSrc : width;
    heightSrc = heightSrc ? heightSrc : height;
    if (widthDest < 0 || heightDest < 0 || widthSrc < 0 || heightSrc < 0)
        return false;
    const QImage& image = CachedImage();
    if (image.isNull())
        return false;
    // Bitmaps count source rows from the bottom.
    const QRect source(xSrc, height - ySrc - heightSrc, widthSrc, heightSrc);
    // The painter's mode and smoothing are restored after drawing, so callers see no change.
    const QPainter::CompositionMode oldMode = dc->compositionMode();
    const bool oldSmooth = dc->testRenderHint(QPainter::SmoothPixmapTransform);
    // A picture with a colour table stretches pixel for pixel; a true-colour one smoothed.
    dc->setRenderHint(QPainter::SmoothPixmapTransform, m_layout.colorEntries == 0);
    dc->setCompositionMode(mode);
    dc->drawImage(QRect(xDest, yDest, widthDest, heightDest), image, source);
    dc->setCompositionMode(oldMode);
    dc->setRenderHint(QPainter::SmoothPixmapTransform, oldSmooth);
    return true;
}

// Only for 4- and 8-bit pictures that are not sections. Current run-length bits are decoded first,
// then encoded again or kept plain, and the block is rebuilt with the new size.
bool CDib::Compress(QPainter* /*dc*/, bool compress) {
    const int bitCount = GetBitCount();
    if (!m_pBits || m_bSection || (bitCount != 4 && bitCount != 8))
        return false;
    try {
        std::vector<std::uint8_t> rows;
        if (m_layout.IsCompressed()) {
            rows.assign(m_layout.RowsSize(), 0);
            DecodeRle(m_layout, m_pBits, m_layout.imageSize, rows.data());
        } else {
            // Plain bits are copied for the rows' full size.
            rows.assign(m_pBits, m_pBits + m_layout.RowsSize());
        }
        DibLayout layout = m_layout;
        std::vector<std::uint8_t> bits;
        if (compress) {
            layout.header.biCompression = bitCount == 8 ? BI_RLE8 : BI_RLE4;
            bits = EncodeRle(layout, rows.data());
        } else {
            layout.header.biCompression = BI_RGB;
            bits = std::move(rows);
        }
        // biSizeImage records the true length of the new bits.
        layout.header.biSizeImage = static_cast<std::uint32_t>(bits.size());
        layout.imageSize = layout.header.biSizeImage;

        std::vector<std::uint8_t> block(layout.HeaderSize() + bits.size());
        WriteInfoHeader(block.data(), layout.header);
        if (layout.colorEntries > 0)
            std::memcpy(block.data() + kInfoHeaderSize, m_pColorTable, kColorEntrySize * layout.colorEntries);
        std::copy(bits.begin(), bits.end(), block.begin() + static_cast<std::ptrdiff_t>(layout.HeaderSize()));
        // Empty also writes pending changes to a tied file and ends the tie, so a compressed
        // picture is no longer tied to its file.
        Empty();
        std::uint8_t* start = block.data();
        Adopt(layout, start, start + layout.HeaderSize(), std::move(block));
        return true;
    } catch (const std::bad_alloc&) {
        AfxMessageBox("Unable to compress this DIB");
        return false;
    }
}

// ---------------------------------------------------------------------------
// Pixels

const std::uint8_t* CDib::GetColorEntry(int i) const {
    // Returns null for an index outside the table, or for a picture without one.
    if (!m_pColorTable || i < 0 || static_cast<std::uint32_t>(i) >= m_layout.colorEntries)
        return nullptr;
    return m_pColorTable + kColorEntrySize * static_cast<std::size_t>(i);
}

// Writes blue, green, red and a zero byte into the table in place, and drops the cache so the
// change shows.
bool CDib::SetColorEntry(int i, COLORREF color) {
    auto* entry = const_cast<std::uint8_t*>(GetColorEntry(i));
    if (!entry)
        return false;
    entry[0] = static_cast<std::uint8_t>(GetBValue(color));
    entry[1] = static_cast<std::uint8_t>(GetGValue(color));
    entry[2] = static_cast<std::uint8_t>(GetRValue(color));
    entry[3] = 0;
    DropCache();
    return true;
}

// The cache is dropped because the caller may write through the returned pointer.
std::uint8_t* CDib::GetBits() {
    DropCache();
    return m_pBits;
}

// Only for 8-bit uncompressed pixels. y counts from the top while rows are stored bottom-up, so y
// = 0 in a height of 10 is stored row 9.
std::uint8_t* CDib::GetPixelAddress(int x, int y) {
    if (!m_pBits || GetBitCount() != 8 || m_layout.IsCompressed() || x < 0 || y < 0 || x >= GetWidth() ||
        y >= GetHeight())
        return nullptr;
    DropCache();
    return m_pBits + std::size_t{m_layout.rowSize} * static_cast<std::size_t>(GetHeight() - 1 - y) +
           static_cast<std::size_t>(x);
}

// Both pictures must be 8-bit and uncompressed, and the rectangle must fit in each. The low byte
// of colorKey is an index left untouched unless colorKey is kNoColorKey.
void CDib::CopyBits(CDib* dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc, COLORREF colorKey) {
    const auto is8Bit = [](const CDib* dib) {
        return dib && dib->m_pBits && dib->GetBitCount() == 8 && !dib->m_layout.IsCompressed();
    };
    // The sums are taken in 64 bits, so a large width cannot overflow past the check.
    const auto inside = [width, height](const CDib* dib, int x, int y) {
        return x >= 0 && y >= 0 && std::int64_t{x} + width <= dib->GetWidth() &&
               std::int64_t{y} + height <= dib->GetHeight();
    };
    if (!is8Bit(this) || !is8Bit(dest) || width <= 0 || height <= 0 || !inside(this, xSrc, ySrc) ||
        !inside(dest, xDest, yDest))
        return;
    const auto key = static_cast<std::uint8_t>(colorKey & 0xFF);
    for (int row = height - 1; row >= 0; --row) {
        const std::uint8_t* src = GetPixelAddress(xSrc, ySrc + row);
        std::uint8_t* dst = dest->GetPixelAddress(xDest, yDest + row);
        if (colorKey == kNoColorKey) {
            // memmove keeps a row correct when source and destination overlap within the same
            // picture.
            std::memmove(dst, src, static_cast<std::size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x)
            if (src[x] != key)
                dst[x] = src[x];
    }
}

// Header, table and bits as one new vector, which CompressPicture compresses for the store. It is
// empty when the picture has no header or no bits.
std::vector<std::uint8_t> CDib::GetPictureBlock() const {
    std::vector<std::uint8_t> block;
    if (!m_pHeader || !m_pBits)
        return block;
    block.reserve(m_layout.HeaderSize() + m_layout.imageSize);
    block.insert(block.end(), m_pHeader, m_pHeader + m_layout.HeaderSize());
    block.insert(block.end(), m_pBits, m_pBits + m_layout.imageSize);
    return block;
}
