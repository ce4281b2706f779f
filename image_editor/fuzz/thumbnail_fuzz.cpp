// Fuzz entry for the preview's thumbnail readers. The first input byte picks the
// reader, the rest is the file's bytes:
//   0 JPEG (libjpeg, scaled decoding)   1 TIFF (libtiff)   2 BMP (CDib)
//   3 the reader the first bytes choose, as for a file of unknown extension
//   4 PCX (our own reader)   5 TGA (Qt's, where installed)
// Whatever a reader accepts must be a picture within the pixel bound; the
// sanitizers watch the readers themselves.
#include "image_editor/Thumbnail.h"
#include "platform/ui/Prompter.h"
#include "testing/fuzz/FuzzCheck.h"

namespace {

// Small enough that a forged header cannot make a run slow.
constexpr std::int64_t kFuzzPixels = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CDismissingPrompter prompter;
    static bool installed = (SetPrompter(&prompter), true);
    (void)installed;
    if (size < 1)
        return 0;
    const int which = data[0] % 6;
    ++data;
    --size;
    ThumbnailReader reader = ThumbnailReader::None;
    switch (which) {
    case 0: reader = ThumbnailReader::Jpeg; break;
    case 1: reader = ThumbnailReader::Tiff; break;
    case 2: reader = ThumbnailReader::Dib; break;
    case 4: reader = ThumbnailReader::Pcx; break;
    case 5: reader = ThumbnailReader::Tga; break;
    default: reader = ThumbnailReaderFor("preview", data, size); break;
    }
    const QImage image = ReadThumbnail(reader, data, size, QSize(200, 250), kFuzzPixels);
    if (image.isNull())
        return 0;
    // Nothing beyond the pixel bound is decoded, and the picture drawn stays in the frame.
    FUZZ_CHECK(static_cast<std::int64_t>(image.width()) * image.height() <= kFuzzPixels);
    const QRect at = ThumbnailRect(QSize(200, 250), image.size());
    FUZZ_CHECK(at.width() <= 200 && at.height() <= 250 && at.x() >= 0 && at.y() >= 0);
    return 0;
}
