/*
 * Draws the point symbols pixel by pixel: MakePointSymbolStrip paints kPointSymbolCount cells side
 * by side into a 4-bit bitmap, choosing each pixel with SymbolPixel. PointSymbolImages cuts the
 * strip into one image per symbol with the magenta background made transparent, and
 * CreatePointSymbolList hands the strip and its mask colour to an image list.
 */
#include "store/anatomy/PointSymbols.h"

#include "store/anatomy/Dib.h"
#include "widgets/ImageList.h"

#include <QPixmap>

#include <cstring>

namespace {

// The 16 standard colours, in the order of the strip's colour table.
constexpr COLORREF kColours[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255), RGB(255, 255, 255),
};
enum : unsigned { kBlack = 0, kLightGrey = 7, kRed = 9, kGreen = 10, kYellow = 11, kBlue = 12, kMagenta = 13,
                  kWhite = 15 };

// Fill colour of symbols 0 to 10.
constexpr unsigned kFill[11] = {kLightGrey, kWhite, kRed, kGreen, kYellow, kBlue, kLightGrey,
                                kYellow, kRed, kYellow, kRed};

// The dot: the pixels within 3.5 of the cell's pixel (4, 4).
bool InDot(int x, int y) { return (x - 4) * (x - 4) + (y - 4) * (y - 4) <= 12; }

// Special symbols add black ticks at (4,0), (4,8), (0,4) and (8,4), outside the dot. The centre
// stays magenta as a hole yet counts as inside for the edge test. (4,1) is outline because (4,0)
// is outside; the disabled base has none.
unsigned SymbolPixel(int symbol, int x, int y) {
    const bool special = symbol >= kSymbolSpecial;
    const int base = special ? symbol - kSymbolSpecial : symbol;
    if (special && ((x == 4 && (y == 0 || y == 8)) || (y == 4 && (x == 0 || x == 8))))
        return kBlack;
    if (!InDot(x, y) || (x == 4 && y == 4))
        return kMagenta;
    const bool edge = !InDot(x - 1, y) || !InDot(x + 1, y) || !InDot(x, y - 1) || !InDot(x, y + 1);
    if (edge && base != kSymbolDisabled)
        return kBlack;
    return kFill[base];
}

std::vector<QImage> CutSymbols() {
    CDib strip;
    MakePointSymbolStrip(strip);
    QImage image = strip.CreateBitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb mask = qRgb(255, 0, 255);
    // After the conversion a magenta pixel equals qRgb's opaque value, and 0 makes it fully
    // transparent.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == mask)
                line[x] = 0;
    }
    std::vector<QImage> symbols;
    for (int i = 0; i < kPointSymbolCount; ++i)
        symbols.push_back(image.copy(i * kPointSymbolSize, 0, kPointSymbolSize, kPointSymbolSize));
    return symbols;
}

}  // namespace

void MakePointSymbolStrip(CDib& strip) {
    strip = CDib(QSize(kPointSymbolCount * kPointSymbolSize, kPointSymbolSize), 4);
    if (!strip.CreateSection())
        return;
    for (int i = 0; i < 16; ++i)
        strip.SetColorEntry(i, kColours[i]);
    std::uint8_t* bits = strip.GetBits();
    const DWORD rowSize = strip.StorageWidth();
    for (int y = 0; y < kPointSymbolSize; ++y) {
        // Row 0 of the bits is the bottom line; the row is cleared first because pixels are OR'ed
        // in.
        std::uint8_t* row = bits + rowSize * static_cast<DWORD>(kPointSymbolSize - 1 - y);   // bottom-up
        std::memset(row, 0, rowSize);
        for (int x = 0; x < kPointSymbolCount * kPointSymbolSize; ++x) {
            const unsigned v = SymbolPixel(x / kPointSymbolSize, x % kPointSymbolSize, y);
            // Even x fills the high nibble: magenta (13) at x = 0 gives 0xD0.
            row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | ((x & 1) ? v : v << 4));
        }
    }
}

const std::vector<QImage>& PointSymbolImages() {
    // Built on the first call and kept from then on.
    static const std::vector<QImage> symbols = CutSymbols();
    return symbols;
}

bool CreatePointSymbolList(CImageList& list) {
    CDib strip;
    MakePointSymbolStrip(strip);
    const QImage image = strip.CreateBitmap();
    return !image.isNull() && list.Create(QPixmap::fromImage(image), kPointSymbolSize, 0, kPointSymbolMask);
}
