#include "image_editor/PcxReader.h"

#include <QList>

#include <cstring>
#include <vector>

namespace {

// The file header: maker 0x0A, version, encoding (1: run-length), bits per pixel
// of a plane, the picture's window (Xmin, Ymin, Xmax, Ymax, inclusive), the
// resolutions and the 16-colour palette, then the number of planes and the bytes
// of one plane's line.
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kOffEncoding = 2;
constexpr std::size_t kOffBitsPerPixel = 3;
constexpr std::size_t kOffWindow = 4;
constexpr std::size_t kOffPlanes = 65;
constexpr std::size_t kOffBytesPerLine = 66;
constexpr std::uint8_t kMaker = 0x0A;
constexpr std::uint8_t kRunLength = 1;

// The 256-colour palette closing an 8-bit file: a marker byte and 256 RGB triples.
constexpr std::size_t kPaletteSize = 1 + 256 * 3;
constexpr std::uint8_t kPaletteMarker = 0x0C;

// A byte with both top bits set counts the next byte 0 to 63 times; any other byte
// stands for itself. Two bytes of the file thus give at most 63 bytes of lines,
// one byte one.
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::int64_t kMostBytesPerFileByte = 32;

std::int64_t Word(const std::uint8_t* at) { return at[0] | at[1] << 8; }

// Decodes one line of `count` bytes from `pos`, never reading at or beyond `end`.
// False when the file ends first or a run passes the end of the line: each line is
// encoded on its own.
bool DecodeLine(const std::uint8_t* data, std::size_t& pos, std::size_t end, std::uint8_t* line, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        if (pos >= end)
            return false;
        std::uint8_t value = data[pos++];
        std::size_t run = 1;
        if ((value & kRunFlag) == kRunFlag) {
            run = value & static_cast<std::uint8_t>(~kRunFlag);
            if (pos >= end)
                return false;
            value = data[pos++];
        }
        if (run > count - filled)
            return false;
        std::memset(line + filled, value, run);
        filled += run;
    }
    return true;
}

}  // namespace

QImage ReadPcx(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels) {
    if (!data || size < kHeaderSize || data[0] != kMaker || data[kOffEncoding] != kRunLength ||
        data[kOffBitsPerPixel] != 8)
        return {};
    const int planes = data[kOffPlanes];
    if (planes != 1 && planes != 3)
        return {};
    const std::int64_t xMin = Word(data + kOffWindow);
    const std::int64_t yMin = Word(data + kOffWindow + 2);
    const std::int64_t xMax = Word(data + kOffWindow + 4);
    const std::int64_t yMax = Word(data + kOffWindow + 6);
    if (xMax < xMin || yMax < yMin)
        return {};
    const std::int64_t width = xMax - xMin + 1;
    const std::int64_t height = yMax - yMin + 1;
    const std::int64_t bytesPerLine = Word(data + kOffBytesPerLine);
    const std::int64_t lineBytes = bytesPerLine * planes;
    // Padding beyond four bytes a pixel would be work and memory the bound does not see.
    if (bytesPerLine < width || width * height > maxPixels || lineBytes * height / 4 > maxPixels)
        return {};

    std::size_t end = size;
    QList<QRgb> colours;
    if (planes == 1) {
        if (size < kHeaderSize + kPaletteSize || data[size - kPaletteSize] != kPaletteMarker)
            return {};
        end = size - kPaletteSize;
        const std::uint8_t* rgb = data + end + 1;
        colours.reserve(256);
        for (int i = 0; i < 256; ++i, rgb += 3)
            colours.append(qRgb(rgb[0], rgb[1], rgb[2]));
    }
    // A file far too short for its lines is refused before the picture is allocated.
    if (static_cast<std::int64_t>(end - kHeaderSize) * kMostBytesPerFileByte < lineBytes * height)
        return {};

    QImage image(static_cast<int>(width), static_cast<int>(height),
                 planes == 1 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
    const auto plane = static_cast<std::size_t>(bytesPerLine);
    std::size_t pos = kHeaderSize;
    for (int y = 0; y < image.height(); ++y) {
        if (!DecodeLine(data, pos, end, line.data(), line.size()))
            return {};
        if (planes == 1) {
            std::memcpy(image.scanLine(y), line.data(), static_cast<std::size_t>(width));
            continue;
        }
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
            to[x] = qRgb(line[x], line[plane + x], line[2 * plane + x]);
    }
    if (planes == 1)
        image.setColorTable(colours);
    return image;
}
