// Fuzz entry for the bitmap readers. The first input byte picks the reader, the
// rest is what it reads:
//   0  a BMP file through CDib::Read (and ReadSection), then the drawing copy
//   1  a block of info header, colour table and bits through AttachMemory
//   2  a stored picture: four bytes of UncompressedSize, then the zlib block
//   3  run-length encoded bits under a header taken from the first 40 bytes
// Whatever a reader accepts must then hold together: the checked layout must fit
// the bytes, and drawing and re-encoding must stay inside them (the sanitizers
// watch). A failed check aborts.
#include "platform/ui/Prompter.h"
#include "store/anatomy/Dib.h"
#include "store/anatomy/DibFormat.h"
#include "testing/fuzz/FuzzCheck.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pictures up to this many pixels are drawn and re-encoded; larger ones only read.
constexpr std::int64_t kDrawPixels = 1 << 20;

void Exercise(CDib& dib) {
    FUZZ_CHECK(dib.GetWidth() > 0 && dib.GetHeight() > 0);
    FUZZ_CHECK(dib.GetSizeHeader() == 40 + 4u * static_cast<DWORD>(dib.GetColorEntries()));
    const std::vector<std::uint8_t> block = dib.GetPictureBlock();
    DibLayout layout;
    FUZZ_CHECK(CheckDibBlock(block.data(), block.size(), layout) == DibError::None);
    if (static_cast<std::int64_t>(dib.GetWidth()) * dib.GetHeight() > kDrawPixels)
        return;
    const QImage image = dib.CreateBitmap();
    FUZZ_CHECK(image.width() == dib.GetWidth() && image.height() == dib.GetHeight());
    if (dib.GetBitCount() == 4 || dib.GetBitCount() == 8) {
        CDib copy;
        copy = dib;
        FUZZ_CHECK(copy.Compress(nullptr, true));
        FUZZ_CHECK(copy.CreateBitmap() == image);
        FUZZ_CHECK(copy.Compress(nullptr, false));
        FUZZ_CHECK(copy.CreateBitmap() == image);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CDismissingPrompter prompter;
    static bool installed = (SetPrompter(&prompter), true);
    (void)installed;
    if (size < 1)
        return 0;
    const int reader = data[0] % 4;
    ++data;
    --size;

    CDib dib;
    switch (reader) {
    case 0: {
        QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (dib.Read(&buffer))
            Exercise(dib);
        else
            FUZZ_CHECK(!dib.HasHeader());
        buffer.seek(0);
        if (dib.ReadSection(&buffer)) {
            FUZZ_CHECK(dib.GetInfoHeader().biCompression == BI_RGB);
            Exercise(dib);
        }
        break;
    }
    case 1: {
        std::vector<std::uint8_t> block(data, data + size);
        if (dib.AttachMemory(std::move(block)))
            Exercise(dib);
        else
            FUZZ_CHECK(!dib.HasHeader());
        break;
    }
    case 2: {
        if (size < 4)
            return 0;
        std::int32_t stated = 0;
        std::memcpy(&stated, data, 4);
        std::vector<std::uint8_t> block;
        const DibError error = ExpandStoredPicture(data + 4, size - 4, stated, block);
        if (error == DibError::None) {
            FUZZ_CHECK(block.size() == static_cast<std::size_t>(stated));
            FUZZ_CHECK(dib.AttachMemory(std::move(block)));
            Exercise(dib);
        } else {
            FUZZ_CHECK(block.empty());
        }
        break;
    }
    default: {
        DibLayout layout;
        if (ParseInfoHeader(data, size, layout) != DibError::None || !layout.IsCompressed() ||
            static_cast<std::int64_t>(layout.header.biWidth) * layout.header.biHeight > kDrawPixels)
            return 0;
        std::vector<std::uint8_t> rows(layout.RowsSize(), 0);
        DecodeRle(layout, data + kInfoHeaderSize, size - kInfoHeaderSize, rows.data());
        const std::vector<std::uint8_t> encoded = EncodeRle(layout, rows.data());
        std::vector<std::uint8_t> again(layout.RowsSize(), 0);
        DecodeRle(layout, encoded.data(), encoded.size(), again.data());
        // Pad bits of a row are not pixels: compare the pixels only.
        const int width = layout.header.biWidth;
        const int bytesWithPixels = layout.header.biBitCount == 8 ? width : width / 2;
        for (int y = 0; y < layout.header.biHeight; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * layout.rowSize;
            FUZZ_CHECK(std::memcmp(rows.data() + at, again.data() + at, static_cast<std::size_t>(bytesWithPixels)) == 0);
            if (layout.header.biBitCount == 4 && (width & 1))
                FUZZ_CHECK((rows[at + static_cast<std::size_t>(width / 2)] & 0xF0) ==
                           (again[at + static_cast<std::size_t>(width / 2)] & 0xF0));
        }
        break;
    }
    }
    return 0;
}
