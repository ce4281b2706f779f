#include "image_editor/Thumbnail.h"

#include "image_editor/BmpSampler.h"
#include "image_editor/PcxReader.h"
#include "store/anatomy/Dib.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// libjpeg's header wants the C library's FILE and size_t first.
#include <jpeglib.h>
#include <tiffio.h>

namespace {

// --- JPEG ---------------------------------------------------------------------------------

// libjpeg reports a fatal error by calling error_exit, which must not return: it
// jumps back to DecodeJpeg. Warnings (a file cut short, a corrupt segment) are
// counted, and any warning refuses the picture.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int warnings = 0;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0)
        ++reinterpret_cast<JpegErrors*>(cinfo->err)->warnings;
}

void JpegOutputMessage(j_common_ptr /*cinfo*/) {}

// The output of DecodeJpeg: a malloc'ed block of width x height pixels of 4 bytes
// (blue, green, red, unused), or CMYK when `cmyk`.
struct JpegPixels {
    unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    bool cmyk = false;
    bool invertedCmyk = false;
};

// Plain C in C++ clothing: nothing between setjmp and the jumps has a destructor,
// so the jump skips nothing that needs running.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, int frameWidth, int frameHeight, std::int64_t maxPixels,
                JpegPixels* out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    unsigned char* volatile bits = nullptr;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.emit_message = JpegEmitMessage;
    errors.manager.output_message = JpegOutputMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(bits);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        static_cast<std::int64_t>(cinfo.image_width) * cinfo.image_height > maxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The smallest of 1/8, 2/8, 4/8 and 8/8 that still fills the frame one way.
    unsigned numerator = 8;
    for (unsigned n : {1u, 2u, 4u}) {
        const unsigned long w = (cinfo.image_width * n + 7) / 8;
        const unsigned long h = (cinfo.image_height * n + 7) / 8;
        if (w >= static_cast<unsigned long>(frameWidth) || h >= static_cast<unsigned long>(frameHeight)) {
            numerator = n;
            break;
        }
    }
    cinfo.scale_num = numerator;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    const JDIMENSION height = cinfo.output_height;
    if (cinfo.output_components != 4 || width == 0 || height == 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    bits = static_cast<unsigned char*>(std::malloc(std::size_t{width} * height * 4));
    if (!bits) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < height) {
        JSAMPROW row = bits + std::size_t{cinfo.output_scanline} * width * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
    }
    const bool whole = cinfo.output_scanline == height;
    // Adobe writes inverted CMYK; its marker says so.
    const bool inverted = cinfo.saw_Adobe_marker != 0;
    if (whole)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (!whole || errors.warnings > 0) {
        std::free(bits);
        return false;
    }
    out->bits = bits;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->cmyk = cmyk;
    out->invertedCmyk = inverted;
    return true;
}

QImage ReadJpeg(const std::uint8_t* data, std::size_t size, QSize frame, std::int64_t maxPixels) {
    JpegPixels pixels;
    if (!DecodeJpeg(data, size, std::max(frame.width(), 1), std::max(frame.height(), 1), maxPixels, &pixels))
        return {};
    QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
    if (!image.isNull()) {
        for (int y = 0; y < pixels.height; ++y) {
            const unsigned char* from = pixels.bits + static_cast<std::size_t>(y) * pixels.width * 4;
            auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            if (!pixels.cmyk) {
                std::memcpy(to, from, static_cast<std::size_t>(pixels.width) * 4);
                continue;
            }
            // Inverted CMYK holds 255 - ink; red is then C x K / 255, and so on.
            const int flip = pixels.invertedCmyk ? 0 : 255;
            for (int x = 0; x < pixels.width; ++x, from += 4) {
                const int k = std::abs(flip - from[3]);
                to[x] = qRgb(std::abs(flip - from[0]) * k / 255, std::abs(flip - from[1]) * k / 255,
                             std::abs(flip - from[2]) * k / 255);
            }
        }
    }
    std::free(pixels.bits);
    return image;
}

// --- TIFF ---------------------------------------------------------------------------------

// The file's bytes as libtiff's client stream.
struct TiffStream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    int errors = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (count <= 0 || stream->pos >= stream->size)
        return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(count), stream->size - stream->pos);
    std::memcpy(buffer, stream->data + stream->pos, n);
    stream->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffStream*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = stream->pos;
    else if (whence == SEEK_END)
        base = stream->size;
    const std::uint64_t target = base + offset;
    if (target < base || target > stream->size)
        return static_cast<toff_t>(-1);
    stream->pos = static_cast<std::size_t>(target);
    return target;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffStream*>(handle)->size; }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* user, const char*, const char*, va_list) {
    ++static_cast<TiffStream*>(user)->errors;
    return 1;   // handled: nothing printed
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

QImage ReadTiff(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels) {
    TiffStream stream{data, size};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return {};
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, &stream);
    // A forged tag count must not ask for more than a picture's worth.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxPixels) * 4 + 4096);
    TIFF* tif = TIFFClientOpenExt("thumbnail", "rm", &stream, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                  TiffMap, TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return {};
    QImage image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    char why[1024] = {};
    if (stream.errors == 0 && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 && width > 0 && height > 0 &&
        static_cast<std::int64_t>(width) * height <= maxPixels && TIFFRGBAImageOK(tif, why)) {
        image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
        // The raster is ABGR words, red in the low byte: RGBA bytes in memory.
        if (image.isNull() ||
            !TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<std::uint32_t*>(image.bits()),
                                       ORIENTATION_TOPLEFT, 0) ||
            stream.errors > 0)
            image = QImage();
    }
    TIFFClose(tif);
    return image;
}

// --- bitmaps and Qt's readers ---------------------------------------------------------------

// A bitmap from the device's current position. A cheap look at the header first:
// the reader would allocate the bits.
QImage ReadDib(QIODevice* device, std::int64_t maxPixels) {
    // Every info header a BMP file may have, with the masks behind a 40-byte one.
    const QByteArray head = device->peek(static_cast<qint64>(kFileHeaderSize + kMaxInfoHeaderSize + 12));
    DibFileLayout layout;
    if (ParseBitmapHeaders(reinterpret_cast<const std::uint8_t*>(head.constData()),
                           static_cast<std::size_t>(head.size()), layout) != DibError::None ||
        static_cast<std::int64_t>(layout.stored.header.biWidth) * layout.stored.header.biHeight > maxPixels)
        return {};
    CDib dib;
    if (!dib.ReadSilently(device))
        return {};
    // The drawing copy is shared: it outlives the picture.
    return dib.CreateBitmap();
}

QImage ReadDib(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return ReadDib(&buffer, maxPixels);
}

QImage ReadWithQt(const std::uint8_t* data, std::size_t size, const char* format, std::int64_t maxPixels) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    if (!reader.canRead())
        return {};
    const QSize size2 = reader.size();
    if (size2.isValid() && static_cast<std::int64_t>(size2.width()) * size2.height() > maxPixels)
        return {};
    reader.setAllocationLimit(static_cast<int>(std::min<std::int64_t>(maxPixels * 4 >> 20, 1024) + 1));
    QImage image;
    if (!reader.read(&image))
        return {};
    // A GIF's header may give a frame smaller than the screen the picture is drawn on.
    if (static_cast<std::int64_t>(image.width()) * image.height() > maxPixels)
        return {};
    return image;
}

// Whether a TGA file holds the colour map and the pixels its header names. Qt's
// reader goes through all of them even when the file ends long before, which for a
// header of 65,000 x 700 pixels over a few bytes takes many seconds: such a file
// has no preview, nor has one of no pixels or of a kind, depth or colour map entry
// size TGA does not know. Uncompressed pixels take their full depth each; a
// run-length packet (a count byte and at least one pixel) stands for at most 128.
bool TgaHoldsItsPixels(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeaderSize = 18;
    if (size < kHeaderSize)
        return false;
    const auto word = [data](std::size_t at) { return static_cast<std::uint64_t>(data[at] | data[at + 1] << 8); };
    const auto knownDepth = [](std::uint8_t bits) {
        return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
    };
    const bool runLength = (data[2] & 0x08) != 0;
    const int kind = data[2] & ~0x08;   // 1 colour-mapped, 2 true colour, 3 grey
    const bool mapped = data[1] == 1;
    if (kind < 1 || kind > 3 || data[1] > 1 || !knownDepth(data[16]) || word(12) == 0 || word(14) == 0 ||
        (mapped && (data[7] == 8 || !knownDepth(data[7]))))
        return false;
    const std::uint64_t start = kHeaderSize + data[0] + (mapped ? word(5) * ((data[7] + 7u) / 8u) : 0);
    if (start > size)
        return false;
    const std::uint64_t room = size - start;
    const std::uint64_t pixels = word(12) * word(14);
    const std::uint64_t depth = (data[16] + 7u) / 8u;
    return runLength ? pixels <= room / (1 + depth) * 128 : pixels * depth <= room;
}

// --- thinning a large picture ------------------------------------------------------------

// The size a picture is thinned out to before it is smoothed into `target`, or an
// empty size when it is smoothed as it is. Smoothing looks at every source pixel:
// a large picture is first thinned out to twice the size (nearest pixels), which
// the smoothing then takes down without a visible loss.
QSize ThinnedSize(QSize image, QSize target) {
    const QSize twice = target * 2;
    if (image.width() > twice.width() * 2 && image.height() > twice.height() * 2)
        return twice;
    return {};
}

QImage FitToTarget(const QImage& image, QSize target) {
    const QSize thinned = ThinnedSize(image.size(), target);
    if (!thinned.isEmpty())
        return image.scaled(thinned, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The largest side whose thinning the probes below stand for: Qt's raster engine
// takes longer sides another way.
constexpr int kMaxProbedSide = 0x7FFF;

// The source pixels along one side that the thinning (QImage::scaled with
// Qt::FastTransformation) keeps when it takes `from` pixels to `to`: a line of
// pixels that each hold their own index, thinned the same way, names them, so they
// are the picks of the Qt in use. `across`: along a row, else down a column.
std::vector<int> ThinningPicks(int from, int to, bool across) {
    QImage line(across ? from : 1, across ? 1 : from, QImage::Format_RGB32);
    for (int i = 0; i < from; ++i)
        line.setPixel(across ? i : 0, across ? 0 : i, 0xFF000000u | static_cast<unsigned>(i));
    const QImage thinned =
        line.scaled(across ? to : 1, across ? 1 : to, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    std::vector<int> picks(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i)
        picks[static_cast<std::size_t>(i)] = static_cast<int>(thinned.pixel(across ? i : 0, across ? 0 : i) & 0xFFFFFFu);
    return picks;
}

// The thumbnail of a bitmap file large enough to be thinned out, made from the
// pixels the thinning keeps, read straight from the file (BmpSampler.h), rather
// than the whole picture read and converted: the same picture. `done` is false
// when the file is to be read whole instead: a small or compressed picture, one
// of another header than the stored form's or with rows top-down, or one too
// large to probe.
QImage ThinnedBitmapThumbnail(QFile& file, QSize frame, std::int64_t maxPixels, bool& done) {
    done = false;
    const QByteArray head = file.peek(static_cast<qint64>(kFileHeaderSize + kInfoHeaderSize));
    DibLayout layout;
    if (static_cast<std::size_t>(head.size()) < kFileHeaderSize + kInfoHeaderSize ||
        ParseInfoHeader(reinterpret_cast<const std::uint8_t*>(head.constData()) + kFileHeaderSize, kInfoHeaderSize,
                        layout) != DibError::None ||
        static_cast<std::int64_t>(layout.header.biWidth) * layout.header.biHeight > maxPixels)
        return {};   // another header or top-down rows are read whole; the whole read refuses the rest
    const QSize size(layout.header.biWidth, layout.header.biHeight);
    const QRect target = ThumbnailRect(frame, size);
    const QSize thinned = ThinnedSize(size, target.size());
    if (target.isEmpty() || thinned.isEmpty() || size.width() > kMaxProbedSide || size.height() > kMaxProbedSide)
        return {};
    QImage picked;
    switch (SampleBmp(&file, ThinningPicks(size.width(), thinned.width(), true),
                      ThinningPicks(size.height(), thinned.height(), false), picked)) {
    case BmpSample::Sampled:
        done = true;
        return picked.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case BmpSample::Refused:
        done = true;
        return {};
    case BmpSample::Whole:
        break;
    }
    return {};
}

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool StartsWith(const std::uint8_t* head, std::size_t size, const char* magic, std::size_t length) {
    return size >= length && std::memcmp(head, magic, length) == 0;
}

}  // namespace

ThumbnailReader ThumbnailReaderFor(const std::string& path, const std::uint8_t* head, std::size_t size) {
    const std::string ext = LowerExtension(path);
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif")
        return ThumbnailReader::Jpeg;
    if (ext == "tif" || ext == "tiff")
        return ThumbnailReader::Tiff;
    if (ext == "bmp" || ext == "dib")
        return ThumbnailReader::Dib;
    if (ext == "gif")
        return ThumbnailReader::Gif;
    if (ext == "pcx")
        return ThumbnailReader::Pcx;
    if (ext == "tga")
        return ThumbnailReader::Tga;
    if (StartsWith(head, size, "\xFF\xD8\xFF", 3))
        return ThumbnailReader::Jpeg;
    if (StartsWith(head, size, "II*\0", 4) || StartsWith(head, size, "MM\0*", 4))
        return ThumbnailReader::Tiff;
    if (StartsWith(head, size, "BM", 2))
        return ThumbnailReader::Dib;
    if (StartsWith(head, size, "GIF8", 4))
        return ThumbnailReader::Gif;
    if (size > 0 && head[0] == 0x0A)
        return ThumbnailReader::Pcx;
    return ThumbnailReader::None;
}

QImage ReadThumbnail(ThumbnailReader reader, const std::uint8_t* data, std::size_t size, QSize frame,
                     std::int64_t maxPixels) {
    if (!data || size == 0)
        return {};
    switch (reader) {
    case ThumbnailReader::Jpeg: return ReadJpeg(data, size, frame, maxPixels);
    case ThumbnailReader::Tiff: return ReadTiff(data, size, maxPixels);
    case ThumbnailReader::Dib: return ReadDib(data, size, maxPixels);
    case ThumbnailReader::Gif: return ReadWithQt(data, size, "gif", maxPixels);
    case ThumbnailReader::Pcx: return ReadPcx(data, size, maxPixels);
    case ThumbnailReader::Tga:
        return TgaHoldsItsPixels(data, size) ? ReadWithQt(data, size, "tga", maxPixels) : QImage();
    case ThumbnailReader::None: break;
    }
    return {};
}

QRect ThumbnailRect(QSize frame, QSize image) {
    const int W = frame.width();
    const int H = frame.height();
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return {};
    if (w < W && h < H)
        return QRect((W - w) / 2, (H - h) / 2, w, h);
    // Scaled to the height when that keeps the width inside the frame. (Choosing
    // by which side exceeds the frame more would let a picture a little wider
    // than the frame's proportions spill over its sides.)
    if (static_cast<std::int64_t>(w) * H <= static_cast<std::int64_t>(W) * h) {
        const int scaled = static_cast<int>(static_cast<std::int64_t>(w) * H / h);
        return QRect((W - scaled) / 2, 0, scaled, H);
    }
    const int scaled = static_cast<int>(static_cast<std::int64_t>(h) * W / w);
    return QRect(0, (H - scaled) / 2, W, scaled);
}

QImage LoadThumbnail(const std::string& path, QSize frame) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 ||
        static_cast<std::uint64_t>(file.size()) > kMaxThumbnailFileSize)
        return {};
    const QByteArray head = file.peek(16);
    const ThumbnailReader reader =
        ThumbnailReaderFor(path, reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::size_t>(head.size()));
    QImage image;
    if (reader == ThumbnailReader::Dib) {
        bool done = false;
        QImage thumbnail = ThinnedBitmapThumbnail(file, frame, kMaxThumbnailPixels, done);
        if (done)
            return thumbnail;
        // Straight from the file: a bitmap is large and needs no second copy.
        image = ReadDib(&file, kMaxThumbnailPixels);
    } else {
        const QByteArray bytes = file.readAll();
        image = ReadThumbnail(reader, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()), frame);
    }
    if (image.isNull())
        return {};
    const QRect target = ThumbnailRect(frame, image.size());
    if (target.isEmpty())
        return {};
    if (target.size() == image.size())
        return image;
    return FitToTarget(image, target.size());
}
