// CDib: one device-independent bitmap in memory - the 40-byte info header, the
// colour table and the pixel bits (rows bottom-up, padded to 32-bit words). Those
// bytes are the one true form of the picture: they are what BMP files hold behind
// their file header and what the protocol database stores (zlib-compressed). The
// class reads and writes BMP files, works on a BMP file as if it were mapped,
// attaches blocks of memory, draws itself stretched with a QPainter,
// converts 4- and 8-bit pictures to and from run-length encoding and copies blocks
// of 8-bit pixels between pictures.
//
// Contract:
//  - A BMP file may have any of the info headers Windows and common tools write
//    (40, 52, 56, 108 or 124 bytes), rows top-down, and bit-field pixels: the
//    picture takes the stored form all the same (ConvertBitmapFile). Memory
//    blocks are the stored form already and must be so.
//  - Everything that comes from outside (a file, a mapped file, a memory block) is
//    checked field by field before it is used (DibFormat.h); what is wrong is
//    refused with the operation's message box and a false result, and the picture
//    is then empty (Read, ReadSection, the attach operations) or unchanged
//    (Compress, CopyToMapFile).
//  - The bytes are owned (a heap block) or borrowed (AttachMemory of a caller's
//    block, which must outlive its use). Empty releases whatever is held.
//  - A picture tied to a file (AttachMapFile, CopyToMapFile) works on a copy of the
//    whole file in memory, never on a mapping of it: another program may change or
//    cut the file short at any time, and a mapped page that is gone kills the
//    reader with a signal. What was checked is what is used. Changes reach the file
//    when the picture lets it go (DetachMapFile, Empty, and so the destructor and
//    every read or attach): a picture whose bytes changed then writes the whole
//    file anew, through a new file renamed over it; one only looked at leaves the
//    file alone.
//  - Drawing goes through a cached true-colour copy of the bits, made at the first
//    draw. Every non-const access to the bits (GetBits, GetPixelAddress, CopyBits
//    into the picture) drops that copy, so write the pixels through a pointer taken
//    after the last draw. Qt draws in true colour: there are no palettes, and the
//    palette operations only report whether the picture has a colour table.
//  - A picture is used on one thread at a time.
#pragma once

#include "platform/base/Archive.h"
#include "platform/base/Types.h"
#include "platform/ui/UiTypes.h"
#include "store/anatomy/DibFormat.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFile;
class QIODevice;
class QPainter;

// The raster operations Draw knows.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;

// CopyBits copies every byte with this key.
inline constexpr COLORREF kNoColorKey = 0xFFFFFFFF;

// Exactly `count` bytes from the device's position; false when fewer come.
bool ReadDeviceBytes(QIODevice* device, std::uint8_t* out, std::size_t count);

// The colours of pixels of one uncompressed row of a checked picture, as the
// picture shows them (the cached true-colour copy is made this way): colour-table
// entries for 1, 4 and 8 bits (an index beyond a short table is black), 5-5-5 for
// 16 bits, blue-green-red for 24 and 32. `table` holds the layout's colour entries
// (null: none); `row` is a row as stored.
class CDibRowColors {
public:
    CDibRowColors(const DibLayout& layout, const std::uint8_t* table);
    // Pixels 0 to count - 1 into out[0 .. count - 1].
    void Convert(const std::uint8_t* row, int count, QRgb* out) const;
    // Pixel columns[i] into out[i], for i below count.
    void Convert(const std::uint8_t* row, const int* columns, int count, QRgb* out) const;

private:
    int m_bitCount;
    QRgb m_lut[256];
};

class CDib {
public:
    CDib();
    // A picture of that size and bit count (1, 4, 8, 16, 24 or 32) with a zeroed
    // colour table and no bits until CreateSection or an attach; empty for a size
    // or bit count that no bitmap can have.
    CDib(QSize size, int bitCount);
    CDib(const CDib&) = delete;
    // A deep copy on the heap; "CDib copy error" when memory runs out.
    CDib& operator=(const CDib& other);
    virtual ~CDib();

    // Lets a file go (writing changes back, "write error" when that fails), releases
    // the bytes and resets the picture.
    void Empty();

    // A BMP file from the device's current position. False with "Read error" for
    // anything that is not a sound bitmap; the picture is then empty.
    bool Read(QIODevice* file);
    // As Read, without a message: for previews, where a file that is no bitmap is
    // no fault.
    bool ReadSilently(QIODevice* file) { return ReadFile(file, false); }
    // As Read, for uncompressed pictures only; failures say "ReadSection error".
    bool ReadSection(QIODevice* file, QPainter* dc = nullptr);
    // The BMP file: file header (size field 0), info header with colour table, bits.
    // False with "write error" when there is nothing to write or the device fails.
    bool Write(QIODevice* file) const;

    // The archive form is the BMP file as Write makes it, at the archive's place.
    // Loading reads one bitmap from there (as Read, "Read error" when the stream
    // holds none) and takes it only when it is whole; storing a picture without
    // bits fails as Write does. Either failure is the archive's genericException.
    virtual void Serialize(CArchive& archive);

    // Takes an existing BMP file that may be read and written (a regular file of at
    // most kMaxDibFileSize bytes) for the picture, tied to that file. "Empty bitmap
    // file" when it cannot be taken, "Invalid bitmap file" when it is not a bitmap,
    // "AttachMemory error" when its headers promise more than it holds. `share` is
    // accepted for the callers' sake: files are not locked.
    bool AttachMapFile(const std::string& path, bool share);
    // Writes the picture as a new BMP file (renamed into place when whole) and ties
    // it to that file. False, with the picture unchanged, when the file cannot be
    // made.
    bool CopyToMapFile(const std::string& path);
    // Lets the file go as Empty does, and the picture with it; nothing without a file.
    void DetachMapFile();

    // A block of info header, colour table and bits, the bits right behind the
    // table. "AttachMemory error" and false when the block is not sound.
    bool AttachMemory(std::vector<std::uint8_t> block);          // owned
    bool AttachMemory(void* block, std::size_t length);          // borrowed

    // Palettes: true when there is a colour table.
    bool MakePalette() const { return m_pHeader && m_layout.colorEntries > 0; }
    // True only for pictures without a colour table (they draw smoothed).
    bool SetSystemPalette(QPainter* dc) const;
    // The number of colour-table entries, 0 without a table.
    UINT UsePalette(QPainter* dc, bool background = false) const;

    // Gives a picture that has a header but no bits yet its (zeroed) bits; null
    // otherwise.
    std::uint8_t* CreateSection(QPainter* dc = nullptr);
    // The picture as a true-colour image owned by the caller; null without bits.
    QImage CreateBitmap(QPainter* dc = nullptr) const;

    // Stretches the source rectangle (x from the left, y from the bottom row, as
    // bitmaps count) into the destination rectangle. Zero widths and heights mean
    // the picture's. False without bits, for a negative size or an unknown raster
    // operation.
    virtual bool Draw(QPainter* dc, int xDest, int yDest, int widthDest = 0, int heightDest = 0, int xSrc = 0,
                      int ySrc = 0, int widthSrc = 0, int heightSrc = 0, DWORD rop = SRCCOPY);

    // Run-length encodes (or, with `compress` false, expands) a 4- or 8-bit picture.
    // False for other pictures and for one that has a section; "Unable to compress
    // this DIB" when memory runs out. The picture is unchanged after a failure.
    bool Compress(QPainter* dc, bool compress = true);

    DWORD GetSizeImage() const { return m_pHeader ? m_layout.imageSize : 0; }
    DWORD GetSizeHeader() const { return m_pHeader ? static_cast<DWORD>(m_layout.HeaderSize()) : 0; }
    int GetWidth() const { return m_pHeader ? m_layout.header.biWidth : 0; }
    int GetHeight() const { return m_pHeader ? m_layout.header.biHeight : 0; }
    QSize GetDimensions() const { return QSize(GetWidth(), GetHeight()); }
    DWORD StorageWidth() const { return m_pHeader ? m_layout.rowSize : 0; }
    int GetBitCount() const { return m_pHeader ? m_layout.header.biBitCount : 0; }
    int GetColorEntries() const { return m_pHeader ? static_cast<int>(m_layout.colorEntries) : 0; }
    bool HasHeader() const { return m_pHeader != nullptr; }
    const BITMAPINFOHEADER& GetInfoHeader() const { return m_layout.header; }

    // The colour-table entry i as blue, green, red, reserved; null outside the table.
    const std::uint8_t* GetColorEntry(int i) const;
    bool SetColorEntry(int i, COLORREF color);
    const std::uint8_t* GetBits() const { return m_pBits; }
    std::uint8_t* GetBits();

    // The byte of pixel (x, y), y counted from the top, of an uncompressed 8-bit
    // picture; null for other pictures and outside the picture.
    std::uint8_t* GetPixelAddress(int x, int y);

    // Copies a block of width x height 8-bit pixels with its top-left corner at
    // (xSrc, ySrc) into `dest` at (xDest, yDest). Source bytes equal to the key's low
    // byte are passed over unless the key is kNoColorKey. Nothing happens unless
    // both pictures are uncompressed 8-bit ones and the block lies wholly inside both.
    virtual void CopyBits(CDib* dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                          COLORREF colorKey = kNoColorKey);

    // The stored form: info header, colour table and bits in one block; empty
    // without bits.
    std::vector<std::uint8_t> GetPictureBlock() const;

protected:
    // The cached true-colour copy, made when missing; null without bits.
    const QImage& CachedImage() const;

private:
    struct MapFile;

    // Takes over a checked block whose bytes live in `owned` (or elsewhere when it
    // is empty); bits at `bits`.
    void Adopt(const DibLayout& layout, std::uint8_t* header, std::uint8_t* bits, std::vector<std::uint8_t> owned);
    bool ReadFile(QIODevice* file, bool uncompressedOnly);
    bool AttachChecked(std::vector<std::uint8_t>* owned, std::uint8_t* block, std::size_t length);
    // Ties the picture, whose owned bytes are the whole file, to the file at `path`.
    void TieToFile(const std::string& path);
    // Writes the owned bytes to the tied file when they changed since it was read
    // or written; "write error" when that fails.
    void SyncMapFile();
    void DropCache() { m_cache = QImage(); }

    DibLayout m_layout;                   // the checked header
    std::uint8_t* m_pHeader = nullptr;    // the info header's bytes
    std::uint8_t* m_pColorTable = nullptr;
    std::uint8_t* m_pBits = nullptr;
    std::vector<std::uint8_t> m_block;    // the owned bytes, when owned
    std::unique_ptr<MapFile> m_mapFile;   // the file the picture is tied to
    bool m_bSection = false;              // the bits were made by CreateSection or ReadSection
    mutable QImage m_cache;
};
