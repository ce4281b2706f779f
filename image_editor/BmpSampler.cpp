#include "image_editor/BmpSampler.h"

#include "store/anatomy/Dib.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Exactly `count` bytes at `offset` of the device.
bool ReadAt(QIODevice* file, qint64 offset, std::uint8_t* out, std::size_t count) {
    return file->seek(offset) && ReadDeviceBytes(file, out, count);
}

// The byte of a row where pixel `pixel` starts.
std::size_t RowByte(int bitCount, int pixel) { return static_cast<std::size_t>(pixel) * bitCount / 8; }

BmpSample Sample(QIODevice* file, qint64 start, const std::vector<int>& columns, const std::vector<int>& rows,
                 QImage& out) {
    try {
        // The checks of the picture's own reader (CDib::Read), in its order.
        std::uint8_t head[kFileHeaderSize + kInfoHeaderSize];
        BITMAPFILEHEADER fileHeader;
        DibLayout layout;
        if (!ReadAt(file, start, head, sizeof head) ||
            ParseFileHeader(head, kFileHeaderSize, fileHeader) != DibError::None)
            return BmpSample::Refused;
        if (ParseInfoHeader(head + kFileHeaderSize, kInfoHeaderSize, layout) != DibError::None) {
            // Another info header, top-down rows or bit fields: read whole, into the
            // stored form, when the reader takes the headers.
            std::uint8_t headers[kFileHeaderSize + kMaxInfoHeaderSize + 12];
            const qint64 available = std::min<qint64>(file->size() - start, static_cast<qint64>(sizeof headers));
            DibFileLayout other;
            return available > 0 && ReadAt(file, start, headers, static_cast<std::size_t>(available)) &&
                           ParseBitmapHeaders(headers, static_cast<std::size_t>(available), other) == DibError::None
                       ? BmpSample::Whole
                       : BmpSample::Refused;
        }
        if (layout.IsCompressed())
            return BmpSample::Whole;
        const std::size_t headerSize = layout.HeaderSize();
        if (fileHeader.bfOffBits < kFileHeaderSize + headerSize ||
            static_cast<std::uint64_t>(file->size() - start) < std::uint64_t{fileHeader.bfOffBits} + layout.imageSize)
            return BmpSample::Refused;
        std::vector<std::uint8_t> table(headerSize - kInfoHeaderSize);
        if (!table.empty() && !ReadAt(file, start + static_cast<qint64>(sizeof head), table.data(), table.size()))
            return BmpSample::Refused;

        const int width = layout.header.biWidth;
        const int height = layout.header.biHeight;
        const auto outside = [](int limit) { return [limit](int i) { return i < 0 || i >= limit; }; };
        if (columns.empty() || rows.empty() || std::any_of(columns.begin(), columns.end(), outside(width)) ||
            std::any_of(rows.begin(), rows.end(), outside(height)))
            return BmpSample::Refused;
        // Only the part of each row from the first sampled column to the last is
        // read; the columns are then counted from its first pixel.
        const int bitCount = layout.header.biBitCount;
        const auto [lowest, highest] = std::minmax_element(columns.begin(), columns.end());
        const std::size_t from = RowByte(bitCount, *lowest);
        const std::size_t to = std::min<std::size_t>(RowByte(bitCount, *highest + 1) + 1, layout.rowSize);
        const int firstPixel = static_cast<int>(from * 8 / static_cast<std::size_t>(bitCount));
        std::vector<int> shifted(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            shifted[i] = columns[i] - firstPixel;

        QImage image(static_cast<int>(columns.size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
        if (image.isNull())
            return BmpSample::Refused;
        const CDibRowColors colors(layout, table.empty() ? nullptr : table.data());
        std::vector<std::uint8_t> bytes(to - from);
        // Bitmaps store the bottom row first: the rows are read from the last one
        // up, which is the file's order.
        for (std::size_t j = rows.size(); j-- > 0;) {
            const qint64 at = start + static_cast<qint64>(fileHeader.bfOffBits) +
                              static_cast<qint64>(height - 1 - rows[j]) * layout.rowSize + static_cast<qint64>(from);
            if (!ReadAt(file, at, bytes.data(), bytes.size()))
                return BmpSample::Refused;
            colors.Convert(bytes.data(), shifted.data(), static_cast<int>(shifted.size()),
                           reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(j))));
        }
        out = image;
        return BmpSample::Sampled;
    } catch (const std::bad_alloc&) {
        return BmpSample::Refused;
    }
}

}  // namespace

BmpSample SampleBmp(QIODevice* file, const std::vector<int>& columns, const std::vector<int>& rows, QImage& out) {
    out = QImage();
    if (!file || !file->isReadable())
        return BmpSample::Refused;
    if (file->isSequential())
        return BmpSample::Whole;
    const qint64 start = file->pos();
    const BmpSample result = Sample(file, start, columns, rows, out);
    // A picture to be read whole is read from where it starts.
    file->seek(start);
    return result;
}
