// The preview's thumbnail readers: each format's picture, and what a file cut
// short or with a bad directory gives (nothing), and where a picture is drawn.
#include "image_editor/BmpSampler.h"
#include "image_editor/ImageDialogs.h"
#include "image_editor/PcxReader.h"
#include "image_editor/Thumbnail.h"
#include "store/anatomy/Dib.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"
#include "platform/ui/HtmlHelp.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

// A JPEG of a horizontal grey ramp, written by libjpeg.
std::vector<std::uint8_t> MakeJpeg(int width, int height) {
    // The standard error manager ends the program on a fatal error, so this writer has no failure
    // path of its own.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets `buffer` and `size` as compression finishes;
    // the buffer is released with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults needs in_color_space already set, so the colour fields are filled in
    // first.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Every row is the same ramp: x = 0 is black and x = width - 1 is white; for width 1600, x =
    // 800 gives 800 * 255 / 1599 = 127.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x) * 3] = row[static_cast<std::size_t>(x) * 3 + 1] =
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(x * 255 / std::max(width - 1, 1));
    // next_scanline advances by one for each call, so the one row buffer is written `height`
    // times.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A red RGB TIFF of one strip, written by libtiff into a file, read back.
std::vector<std::uint8_t> MakeTiff(const std::string& path, int width, int height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // With rows per strip equal to the height, the whole picture sits in one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 0);
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x) * 3] = 255;
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    TIFFClose(tif);
    // Read back whole, so the reader gets exactly the bytes libtiff wrote, header and directory
    // included.
    const std::string text = tovtest::ReadFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every reader check here uses a 200 x 250 frame and the default pixel bound.
QImage Read(ThumbnailReader reader, const std::vector<std::uint8_t>& bytes) {
    return ReadThumbnail(reader, bytes.data(), bytes.size(), QSize(200, 250));
}

class ThumbnailTest : public tovtest::TovricTest {};

TEST_F(ThumbnailTest, EachReaderGivesThePictureAndNothingForABrokenFile) {
    // JPEG is decoded at the smallest eighth that still fills the frame.
    const std::vector<std::uint8_t> jpeg = MakeJpeg(1600, 1200);
    // In this frame the picture is drawn at 200 x 150: fitted to the height, its width would be
    // 1600 * 250 / 1200 = 333, wider than 200, so it is fitted to the width. The 1/8 decode gives
    // exactly that size.
    const QImage photo = Read(ThumbnailReader::Jpeg, jpeg);
    EXPECT_EQ(photo.size(), QSize(200, 150));
    // Dark near the left end and light near the right; the thresholds leave room for JPEG's loss
    // and the scaled decode.
    EXPECT_LT(qGray(photo.pixel(5, 75)), 40);
    EXPECT_GT(qGray(photo.pixel(195, 75)), 215);
    // Keeping two thirds of the bytes cuts into the coded data, so libjpeg complains and the
    // reader gives null, not the rows it did get.
    const std::vector<std::uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3));
    EXPECT_TRUE(Read(ThumbnailReader::Jpeg, cutJpeg).isNull());

    const std::vector<std::uint8_t> tiff = MakeTiff(Root() + "red.tif", 40, 30);
    const QImage red = Read(ThumbnailReader::Tiff, tiff);
    // TIFF has no scaled decode, so the 40 x 30 picture comes back at full size.
    ASSERT_EQ(red.size(), QSize(40, 30));
    EXPECT_EQ(red.pixel(3, 3), qRgb(255, 0, 0));
    // The first directory's offset pointing past the end of the file.
    std::vector<std::uint8_t> badDirectory = tiff;
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory.
    tovtest::Poke32(badDirectory, 4, 0x7FFFFF00);
    EXPECT_TRUE(Read(ThumbnailReader::Tiff, badDirectory).isNull());
    // A directory whose entry count runs past the end.
    std::vector<std::uint8_t> badEntries = tiff;
    // Read little-endian, to match a file written in the "II" byte order.
    const std::uint32_t directory = badEntries[4] | badEntries[5] << 8 | badEntries[6] << 16 | static_cast<std::uint32_t>(badEntries[7]) << 24;
    // The first two bytes of a directory are its entry count; 0x7FFF entries of 12 bytes each
    // would reach far beyond the file's end.
    badEntries[directory] = 0xFF;
    badEntries[directory + 1] = 0x7F;
    EXPECT_TRUE(Read(ThumbnailReader::Tiff, badEntries).isNull());

    // A 64 x 48 bitmap at 8 bits comes back at full size, as a bitmap has no scaled decode.
    const std::vector<std::uint8_t> bmp = tovtest::MakeBitmapFile({64, 48, 8});
    EXPECT_EQ(Read(ThumbnailReader::Dib, bmp).size(), QSize(64, 48));
    // The V5 header ImageMagick writes, rows either way up.
    for (const bool topDown : {false, true})
        EXPECT_EQ(Read(ThumbnailReader::Dib,
                       tovtest::MakeOtherBitmapFile({124, topDown, tovtest::BitmapPixels::Rgb24, 64, 48}))
                      .size(),
                  QSize(64, 48))
            << topDown;
    // Without its last 100 bytes the file holds fewer pixel bytes than its header promises.
    const std::vector<std::uint8_t> cutBmp(bmp.begin(), bmp.end() - 100);
    EXPECT_TRUE(Read(ThumbnailReader::Dib, cutBmp).isNull());

    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(10, 8, QImage::Format_RGB32).save(&buffer, "png");
    const std::vector<std::uint8_t> png(pngBytes.begin(), pngBytes.end());
    // With reader None, even a well-formed PNG gives a null image.
    EXPECT_TRUE(Read(ThumbnailReader::None, png).isNull());
}

TEST_F(ThumbnailTest, AGifDrawnOnAScreenBeyondTheBoundGivesNothing) {
    // An 8x8 frame on a 2048x520 screen: the frame is within a bound of 2^20
    // pixels, the decoded picture is not.
    const QByteArray gif = QByteArray::fromBase64(
        "R0lGODlhAAgIAvIAAAAA/wBtbZJJALYkANsAAP8h+QQCAAAAACwAAAAACAAIAAADFgi6Gv5OyCmHvQIAOw==");
    const auto* data = reinterpret_cast<const std::uint8_t*>(gif.constData());
    const auto size = static_cast<std::size_t>(gif.size());
    // Under the default bound of 2^26 the GIF decodes, and its decoded picture has more than 2^20
    // pixels.
    const QImage whole = ReadThumbnail(ThumbnailReader::Gif, data, size, QSize(200, 250));
    ASSERT_FALSE(whole.isNull());
    EXPECT_GT(static_cast<std::int64_t>(whole.width()) * whole.height(), std::int64_t{1} << 20);
    // The same bytes give null under a 2^20 bound, so the bound is held against the decoded
    // picture, not only against the frame the file names.
    EXPECT_TRUE(ReadThumbnail(ThumbnailReader::Gif, data, size, QSize(200, 250), std::int64_t{1} << 20).isNull());
}

// A BMP file of the pattern, run-length encoded at 8 bits.
std::vector<std::uint8_t> MakeRle8File(int width, int height) {
    const std::vector<std::uint8_t> plain = tovtest::MakeBitmapFile({width, height, 8});
    CDib dib;
    // The CDib is given the bitmap without its kFileHeaderSize-byte file header, compressed to
    // 8-bit run-length in place, and then written into a memory buffer.
    EXPECT_TRUE(dib.AttachMemory(std::vector<std::uint8_t>(plain.begin() + kFileHeaderSize, plain.end())));
    EXPECT_TRUE(dib.Compress(nullptr, true));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(dib.Write(&buffer));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Counts the bytes read from it.
class CountingBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    // Only bytes actually returned are counted; an error return of -1 adds nothing.
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = QBuffer::readData(data, maxSize);
        bytesRead += std::max<qint64>(n, 0);
        return n;
    }
};

// The preview of a large bitmap file reads only the pixels the thinning keeps; it
// must be the very picture that reading the whole bitmap and thinning and smoothing
// it gives, for every kind of bitmap, and refuse what the whole read refuses.
TEST_F(ThumbnailTest, ALargeBitmapsPreviewFromItsSampledPixelsIsTheWholeReadsPreview) {
    const QSize frame(50, 40);
    std::vector<std::uint8_t> topDown = tovtest::MakeBitmapFile({457, 351, 24});
    // A negative height marks a top-down bitmap, which the sampler reads whole.
    tovtest::Poke32(topDown, tovtest::kOffBiHeight, static_cast<std::uint32_t>(-351));
    std::vector<std::uint8_t> cut = tovtest::MakeBitmapFile({457, 351, 24});
    // The file ends 100 bytes short of its pixel data, so both reads must refuse it.
    cut.resize(cut.size() - 100);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool shown;
    } const cases[] = {
        {"24 bits, odd width, padded rows", tovtest::MakeBitmapFile({457, 351, 24}), true},
        {"24 bits, rows without padding", tovtest::MakeBitmapFile({460, 353, 24}), true},
        {"24 bits, taller than wide", tovtest::MakeBitmapFile({351, 459, 24}), true},
        {"24 bits, a gap before the bits", tovtest::MakeBitmapFile({458, 350, 24, 0, 6}), true},
        {"32 bits", tovtest::MakeBitmapFile({457, 351, 32}), true},
        {"16 bits", tovtest::MakeBitmapFile({459, 352, 16}), true},
        {"8 bits", tovtest::MakeBitmapFile({457, 351, 8}), true},
        {"8 bits, a short colour table", tovtest::MakeBitmapFile({457, 351, 8, 16}), true},
        {"4 bits, odd width", tovtest::MakeBitmapFile({461, 349, 4}), true},
        {"1 bit, odd width", tovtest::MakeBitmapFile({463, 350, 1}), true},
        {"8 bits, run-length encoded (read whole)", MakeRle8File(457, 351), true},
        {"top-down (read whole)", topDown, true},
        {"cut short", cut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the same path; LoadThumbnail reads the file, while ReadThumbnail gets
        // the bytes directly.
        const std::string path = Root() + "picture.bmp";
        tovtest::WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
        const QImage whole = Read(ThumbnailReader::Dib, c.bytes);
        ASSERT_EQ(whole.isNull(), !c.shown);
        const QImage preview = LoadThumbnail(path, frame);
        if (!c.shown) {
            EXPECT_TRUE(preview.isNull());
            continue;
        }
        const QSize target = ThumbnailRect(frame, whole.size()).size();
        // For 457 x 351 in 50 x 40, fitting to the height would make the width 457 * 40 / 351 =
        // 52, wider than 50, so it is fitted to the width: 50 x 38. The whole picture is thinned
        // fast to 100 x 76 and then smoothed to 50 x 38, and the sampled preview must match this
        // pixel for pixel.
        const QImage expected = whole.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                    .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(preview.size(), target);
        EXPECT_TRUE(preview == expected);

        // Any pixels, and only their rows are read.
        const int w = whole.width();
        const int h = whole.height();
        // The last column, the first two, an interior one and the second last, given out of order:
        // the sampler must fetch any columns in any order.
        const std::vector<int> columns = {w - 1, 0, 1, w / 3, w - 2};
        const std::vector<int> rows = {h - 1, 0, h / 2};
        QByteArray bytes(reinterpret_cast<const char*>(c.bytes.data()), static_cast<qsizetype>(c.bytes.size()));
        CountingBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QImage picked;
        // Fills `picked` with one pixel for each pair, column index across and row index down, as
        // the loop below reads it.
        const BmpSample sampled = SampleBmp(&buffer, columns, rows, picked);
        // Run-length and top-down files make the sampler answer Whole instead of sampling.
        if (std::string(c.name).find("read whole") != std::string::npos) {
            EXPECT_EQ(sampled, BmpSample::Whole);
            continue;
        }
        ASSERT_EQ(sampled, BmpSample::Sampled);
        for (std::size_t j = 0; j < rows.size(); ++j)
            for (std::size_t i = 0; i < columns.size(); ++i)
                EXPECT_EQ(picked.pixel(static_cast<int>(i), static_cast<int>(j)), whole.pixel(columns[i], rows[j]))
                    << "column " << columns[i] << ", row " << rows[j];
        // Three rows of a picture of about 350 rows must cost well under a twentieth of the file,
        // so reading it all fails this.
        EXPECT_LT(buffer.bytesRead, static_cast<qint64>(c.bytes.size() / 20));
    }
}

// The sampler refuses what the whole read refuses, pixels outside the picture too.
TEST_F(ThumbnailTest, TheBitmapSamplerRefusesWhatTheWholeReadRefuses) {
    std::vector<std::uint8_t> lowOffset = tovtest::MakeBitmapFile({40, 30, 8});
    // 60 is lower than the point where the headers and colour table of any 8-bit bitmap can end.
    tovtest::Poke32(lowOffset, tovtest::kOffBfOffBits, 60);
    std::vector<std::uint8_t> notBm = tovtest::MakeBitmapFile({40, 30, 24});
    // Replaces the first byte of the "BM" signature.
    notBm[0] = 'X';
    std::vector<std::uint8_t> badBits = tovtest::MakeBitmapFile({40, 30, 24});
    // 12 bits per pixel, a depth not among the 1, 4, 8, 16, 24 and 32 that the cases above read.
    tovtest::Poke16(badBits, tovtest::kOffBiBitCount, 12);
    for (const std::vector<std::uint8_t>& file : {lowOffset, notBm, badBits}) {
        EXPECT_TRUE(Read(ThumbnailReader::Dib, file).isNull());
        QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QImage picked;
        // A refused sample leaves `picked` null, not partly filled.
        EXPECT_EQ(SampleBmp(&buffer, {0, 5}, {0, 5}, picked), BmpSample::Refused);
        EXPECT_TRUE(picked.isNull());
    }
    const std::vector<std::uint8_t> good = tovtest::MakeBitmapFile({40, 30, 24});
    QByteArray bytes(reinterpret_cast<const char*>(good.data()), static_cast<qsizetype>(good.size()));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImage picked;
    // The picture starts where the device stands.
    const auto sample = [&](const std::vector<int>& columns, const std::vector<int>& rows) {
        // Each call rewinds, since a sample leaves the device somewhere inside the file.
        buffer.seek(0);
        return SampleBmp(&buffer, columns, rows, picked);
    };
    // Column 40 is one past the last of a 40-pixel width, and row -1 is before the first; (39,
    // 29), the last pixel, is accepted.
    EXPECT_EQ(sample({0, 40}, {0}), BmpSample::Refused);
    EXPECT_EQ(sample({0}, {-1}), BmpSample::Refused);
    EXPECT_EQ(sample({39}, {29}), BmpSample::Sampled);
}

// --- PCX and TGA -----------------------------------------------------------------------------

// The header of a run-length encoded PCX file of that window, bits per plane,
// planes and bytes of a plane's line.
std::vector<std::uint8_t> PcxHeader(int xMin, int yMin, int xMax, int yMax, int bits, int planes, int bytesPerLine) {
    // A 128-byte header: 0x0A marks a PCX file, byte 1 is the version, byte 2 set to 1 selects
    // run-length encoding, and byte 3 gives the bits per plane. The window runs from xMin..xMax by
    // yMin..yMax inclusive, byte 65 gives the planes and bytes 66 to 67 the bytes of each plane's
    // line.
    std::vector<std::uint8_t> header(128, 0);
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = static_cast<std::uint8_t>(bits);
    tovtest::Poke16(header, 4, static_cast<std::uint16_t>(xMin));
    tovtest::Poke16(header, 6, static_cast<std::uint16_t>(yMin));
    tovtest::Poke16(header, 8, static_cast<std::uint16_t>(xMax));
    tovtest::Poke16(header, 10, static_cast<std::uint16_t>(yMax));
    header[65] = static_cast<std::uint8_t>(planes);
    tovtest::Poke16(header, 66, static_cast<std::uint16_t>(bytesPerLine));
    return header;
}

// One line's bytes run-length encoded: runs of equal bytes, and any byte with both
// top bits set, as a count byte and the value.
void PcxEncodeLine(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& line) {
    for (std::size_t i = 0; i < line.size();) {
        std::size_t run = 1;
        // A run is capped at 63, as the count lives in the low six bits of a byte whose top two
        // bits are set.
        while (i + run < line.size() && run < 63 && line[i + run] == line[i])
            ++run;
        // A single byte of 0xC0 or more needs a count of 1 before it, else the reader would take
        // it for a count.
        if (run > 1 || (line[i] & 0xC0) == 0xC0)
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(line[i]);
        i += run;
    }
}

// The colour of the test pictures' pixel (x, y).
QRgb PcxColour(int x, int y) { return qRgb(x * 40 + 3, y * 50 + 7, (x + y) * 20 + 200); }

// A 24-bit PCX of width x height: every plane's line padded to `bytesPerLine` with
// bytes that must not show.
std::vector<std::uint8_t> MakePcx24(int width, int height, int bytesPerLine) {
    // A decoded line is the three planes one after another, red, then green, then blue, each
    // bytesPerLine long, and the 0xEE filler past `width` must not reach the picture. For 5 x 4
    // with 6 bytes a plane, a line is 18 bytes.
    std::vector<std::uint8_t> file = PcxHeader(0, 0, width - 1, height - 1, 8, 3, bytesPerLine);
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine) * 3, 0xEE);
        for (int x = 0; x < width; ++x) {
            const QRgb c = PcxColour(x, y);
            line[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(qRed(c));
            line[static_cast<std::size_t>(bytesPerLine + x)] = static_cast<std::uint8_t>(qGreen(c));
            line[static_cast<std::size_t>(2 * bytesPerLine + x)] = static_cast<std::uint8_t>(qBlue(c));
        }
        PcxEncodeLine(file, line);
    }
    return file;
}

// An 8-bit PCX whose pixel (x, y) is the palette entry x + 10y, entry i coloured
// PcxColour(i % 10, i / 10), with the palette at the end.
std::vector<std::uint8_t> MakePcx8(int width, int height, int bytesPerLine, int xMin = 0, int yMin = 0) {
    std::vector<std::uint8_t> file =
        PcxHeader(xMin, yMin, xMin + width - 1, yMin + height - 1, 8, 1, bytesPerLine);
    for (int y = 0; y < height; ++y) {
        // The padding is 0xFF, which is not a palette index the picture uses at these sizes and
        // which the encoder must prefix with a count.
        std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine), 0xFF);
        for (int x = 0; x < width; ++x)
            line[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x + 10 * y);
        PcxEncodeLine(file, line);
    }
    // 0x0C followed by 256 RGB triples: the 769 bytes of an 8-bit file's palette at its end.
    file.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = PcxColour(i % 10, i / 10);
        file.insert(file.end(), {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                 static_cast<std::uint8_t>(qBlue(c))});
    }
    return file;
}

TEST(PcxReaderTest, ReadsPalettedAndTrueColourPicturesAndRefusesEveryBadLength) {
    // A null QImage has size 0 x 0, so one size field covers both success and refusal.
    const QSize kRefused(0, 0);   // a null image's
    // A 24-bit line whose one run crosses from the red plane into the green one:
    // runs stop only at the end of a line.
    std::vector<std::uint8_t> acrossPlanes = PcxHeader(0, 0, 1, 0, 8, 3, 2);
    // 0xC3 0x11 is a run of three 0x11: two fill the red plane and one spills into green, 0x22
    // finishes green, and 0xC2 0x33 fills blue. So pixel 0 is (0x11, 0x11, 0x33) and pixel 1 is
    // (0x11, 0x22, 0x33).
    acrossPlanes.insert(acrossPlanes.end(), {0xC3, 0x11, 0x22, 0xC2, 0x33});
    // A run of five where a line of twelve bytes has one left.
    std::vector<std::uint8_t> pastLine = PcxHeader(0, 0, 3, 1, 8, 3, 4);
    pastLine.insert(pastLine.end(), 11, 0x01);
    pastLine.insert(pastLine.end(), {0xC5, 0x10});
    pastLine.insert(pastLine.end(), 40, 0x01);
    // The run's count byte is the file's last.
    std::vector<std::uint8_t> countLast = PcxHeader(0, 0, 0, 0, 8, 3, 2);
    // A 1 x 1 picture with three planes of 2 bytes: five literals, then a count with no value
    // after it.
    countLast.insert(countLast.end(), {0x01, 0x02, 0x03, 0x04, 0x05, 0xC1});
    const std::vector<std::uint8_t> pcx24 = MakePcx24(5, 4, 6);
    const std::vector<std::uint8_t> pcx8 = MakePcx8(7, 3, 8);
    // Dropping the last 769 bytes removes exactly the 0x0C marker and its 768 colour bytes.
    std::vector<std::uint8_t> noPalette(pcx8.begin(), pcx8.end() - 769);
    std::vector<std::uint8_t> cut8(pcx8.begin(), pcx8.end() - 1);
    std::vector<std::uint8_t> cut24(pcx24.begin(), pcx24.end() - 3);
    // 1 bit in each of 4 planes, a 16-colour layout this reader refuses.
    std::vector<std::uint8_t> sixteenColours = PcxHeader(0, 0, 7, 7, 1, 4, 2);
    sixteenColours.insert(sixteenColours.end(), 64, 0x00);
    std::vector<std::uint8_t> plain = MakePcx24(5, 4, 6);
    // Byte 2 set to 0 says the data is not run-length encoded.
    plain[2] = 0;
    std::vector<std::uint8_t> backwards = MakePcx24(5, 4, 6);
    // xMin 3 and xMax 2 make the window end before it starts.
    tovtest::Poke16(backwards, 4, 3);
    tovtest::Poke16(backwards, 8, 2);
    std::vector<std::uint8_t> shortLines = MakePcx24(5, 4, 6);
    // 4 bytes a plane for a 5-pixel width: a plane's line cannot hold the picture.
    tovtest::Poke16(shortLines, 66, 4);
    // 65536 x 65536 pixels (beyond the bound) or 8192 x 8192 (within it), from a
    // file of a few bytes.
    std::vector<std::uint8_t> huge = PcxHeader(0, 0, 0xFFFF, 0xFFFF, 8, 3, 0xFFFF);
    // 65536 x 65536 is 2^32 pixels, beyond the 2^26 bound, so the four data bytes never matter.
    huge.insert(huge.end(), {0xFF, 0x00, 0xFF, 0x00});
    // 8192 x 8192 is 2^26, exactly kMaxThumbnailPixels, so the size check passes and the refusal
    // must come from the thousand data bytes running out.
    std::vector<std::uint8_t> large = PcxHeader(0, 0, 8191, 8191, 8, 3, 8192);
    large.insert(large.end(), 1000, 0x00);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        QSize size;   // kRefused: refused
        // For 5 x 4 = 20 pixels, a bound of 20 accepts and 19 refuses; a 2 x 2 picture with
        // 40-byte lines is refused under 16 even though its 4 pixels fit.
        std::int64_t maxPixels = kMaxThumbnailPixels;
    } const cases[] = {
        {"24 bits, odd width, padded lines", pcx24, QSize(5, 4)},
        {"24 bits, a run across two planes", acrossPlanes, QSize(2, 1)},
        {"8 bits, odd width, padded lines", pcx8, QSize(7, 3)},
        {"8 bits, the window not at the origin", MakePcx8(4, 2, 4, 100, 30), QSize(4, 2)},
        {"8 bits, one pixel in a line of 600 bytes", MakePcx8(1, 1, 600), QSize(1, 1)},
        {"as many pixels as the bound", MakePcx24(5, 4, 6), QSize(5, 4), 20},
        {"a pixel more than the bound", MakePcx24(5, 4, 6), kRefused, 19},
        {"lines padded beyond four bytes a pixel", MakePcx8(2, 2, 40), kRefused, 16},
        {"a run past the end of the line", pastLine, kRefused},
        {"a run whose value is cut off", countLast, kRefused},
        {"8 bits without the palette", noPalette, kRefused},
        {"8 bits cut short", cut8, kRefused},
        {"24 bits cut short", cut24, kRefused},
        {"16 colours in four planes", sixteenColours, kRefused},
        {"not run-length encoded", plain, kRefused},
        {"a window ending before it starts", backwards, kRefused},
        {"lines shorter than the picture", shortLines, kRefused},
        {"65536 pixels square", huge, kRefused},
        {"8192 pixels square from a thousand bytes", large, kRefused},
        {"the header alone", std::vector<std::uint8_t>(pcx24.begin(), pcx24.begin() + 128), kRefused},
        {"less than a header", std::vector<std::uint8_t>(pcx24.begin(), pcx24.begin() + 100), kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read directly first; the accepted cases then go through ReadThumbnail too.
        const QImage image = ReadPcx(c.bytes.data(), c.bytes.size(), c.maxPixels);
        ASSERT_EQ(image.size(), c.size);
        if (c.size == kRefused)
            continue;
        // Through the preview's choice of reader, by the first bytes.
        EXPECT_EQ(ThumbnailReaderFor("picture", c.bytes.data(), c.bytes.size()), ThumbnailReader::Pcx);
        EXPECT_EQ(ReadThumbnail(ThumbnailReader::Pcx, c.bytes.data(), c.bytes.size(), QSize(200, 250), c.maxPixels)
                      .size(),
                  c.size);
    }

    const QImage trueColour = ReadPcx(pcx24.data(), pcx24.size(), kMaxThumbnailPixels);
    // Three 8-bit planes give 32-bit RGB; the single 8-bit plane below keeps its palette as an
    // indexed image.
    EXPECT_EQ(trueColour.format(), QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(trueColour.pixel(x, y), PcxColour(x, y)) << x << "," << y;
    const QImage paletted = ReadPcx(pcx8.data(), pcx8.size(), kMaxThumbnailPixels);
    EXPECT_EQ(paletted.format(), QImage::Format_Indexed8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(paletted.pixel(x, y), PcxColour(x, y)) << x << "," << y;
    const QImage across = ReadPcx(acrossPlanes.data(), acrossPlanes.size(), kMaxThumbnailPixels);
    EXPECT_EQ(across.pixel(0, 0), qRgb(0x11, 0x11, 0x33));
    EXPECT_EQ(across.pixel(1, 0), qRgb(0x11, 0x22, 0x33));
}

// A TGA file of 3 x 2 pixels of 24 bits, uncompressed, with the footer of a
// TrueVision 2.0 file (Qt's reader takes no other): rows from the bottom up as
// the format's default has them, or from the top down with the origin bit (bit 5
// of the descriptor) saying so.
std::vector<std::uint8_t> MakeTga(bool topDown = false) {
    std::vector<std::uint8_t> file(18, 0);
    file[2] = 2;   // true colour, uncompressed
    // Width 3 at bytes 12 to 13 and height 2 at bytes 14 to 15, little-endian; byte 16 is the bits
    // per pixel.
    tovtest::Poke16(file, 12, 3);
    tovtest::Poke16(file, 14, 2);
    file[16] = 24;
    file[17] = topDown ? 0x20 : 0x00;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
            // A bottom-up file stores row y = 1 first, so reading it back must turn it the right
            // way up.
            const int y = topDown ? row : 1 - row;
            const QRgb c = PcxColour(x, y);
            // TGA stores each pixel as blue, green, red.
            file.insert(file.end(), {static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qGreen(c)),
                                     static_cast<std::uint8_t>(qRed(c))});
        }
    file.insert(file.end(), 8, 0);   // no extension area, no developer directory
    const char signature[] = "TRUEVISION-XFILE.";
    // sizeof counts the terminating zero, which makes the 18-byte signature; with the 8 zero bytes
    // before it, the footer is 26 bytes.
    file.insert(file.end(), signature, signature + sizeof signature);
    return file;
}

TEST_F(ThumbnailTest, PcxAndTgaFilesShowInThePreview) {
    CThumbnailFrame frame;
    const std::vector<std::uint8_t> pcx = MakePcx24(60, 40, 60);
    tovtest::WriteFile(Root() + "scan.pcx", std::string(pcx.begin(), pcx.end()));
    frame.SetPath(Root() + "scan.pcx");
    EXPECT_FALSE(frame.ShowsNoThumbnail());
    EXPECT_EQ(frame.GetPreview().size(), QSize(60, 40));
    // A lying header says "No Thumbnail".
    const std::vector<std::uint8_t> huge = PcxHeader(0, 0, 0xFFFF, 0xFFFF, 8, 3, 0xFFFF);
    tovtest::WriteFile(Root() + "huge.pcx", std::string(huge.begin(), huge.end()));
    frame.SetPath(Root() + "huge.pcx");
    EXPECT_TRUE(frame.ShowsNoThumbnail());

    // Qt's list of readers decides at run time; without the plugin the rest is skipped, after the
    // PCX part has already been checked.
    if (!QImageReader::supportedImageFormats().contains("tga"))
        GTEST_SKIP() << "Qt's TGA reader (Debian's qt6-image-formats-plugins) is not installed";
    // The picture stands as its origin bit says, whichever way its rows run.
    for (const bool topDown : {false, true}) {
        const QImage image = Read(ThumbnailReader::Tga, MakeTga(topDown));
        ASSERT_EQ(image.size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(image.pixel(x, y), PcxColour(x, y)) << x << "," << y << (topDown ? " top down" : "");
    }
    const std::vector<std::uint8_t> tga = MakeTga();
    // A bound of 5 pixels is below the picture's 6, so the file is refused.
    EXPECT_TRUE(ReadThumbnail(ThumbnailReader::Tga, tga.data(), tga.size(), QSize(200, 250), 5).isNull());
    const std::vector<std::uint8_t> cut(tga.begin(), tga.end() - 10);
    // Cutting 10 bytes removes the tail of the footer's signature.
    EXPECT_TRUE(Read(ThumbnailReader::Tga, cut).isNull());
    // A header naming far more pixels than the file holds has no preview, before
    // Qt's reader would go through them all.
    std::vector<std::uint8_t> lying = MakeTga();
    // 4000 x 3000 = 12,000,000 pixels is within the 2^26 bound, yet the file still holds only 6
    // pixels' worth of bytes.
    tovtest::Poke16(lying, 12, 4000);
    tovtest::Poke16(lying, 14, 3000);
    EXPECT_TRUE(Read(ThumbnailReader::Tga, lying).isNull());
    // An upper-case extension still picks the TGA reader.
    tovtest::WriteFile(Root() + "photo.TGA", std::string(tga.begin(), tga.end()));
    frame.SetPath(Root() + "photo.TGA");
    EXPECT_FALSE(frame.ShowsNoThumbnail());
    EXPECT_EQ(frame.GetPreview().size(), QSize(3, 2));
}

// The image editor's page of the guide names every kind of picture the open
// dialog previews.
TEST_F(ThumbnailTest, TheGuideNamesEveryKindOfPictureThePreviewShows) {
    tovtest::InstallUserGuide();
    // The guide's page is looked up in the directory of ProgramHelpFile.
    const std::string page = tovtest::ReadFile(
        (std::filesystem::path(ProgramHelpFile()).parent_path() / "tovsketch.html").string());
    const std::size_t at = page.find("the open dialog previews");
    ASSERT_NE(at, std::string::npos);
    // The sentence runs from the phrase to the next semicolon; if there is none, the rest of the
    // page is taken.
    const std::string previews = page.substr(at, page.find(';', at) - at);
    const std::pair<const char*, const char*> kinds[] = {{"BMP", "a.bmp"}, {"JPEG", "a.jpg"}, {"TIFF", "a.tif"},
                                                         {"GIF", "a.gif"}, {"PCX", "a.pcx"}, {"TGA", "a.tga"}};
    for (const auto& [kind, file] : kinds) {
        // With no bytes at all, the extension alone must choose a reader for each kind the guide
        // names.
        EXPECT_NE(ThumbnailReaderFor(file, nullptr, 0), ThumbnailReader::None) << file;
        EXPECT_NE(previews.find(kind), std::string::npos) << kind << " is not named: " << previews;
    }
}

TEST(ThumbnailReaderTest, TheExtensionChoosesElseTheFirstBytes) {
    // Each head contradicts its name's extension where there is one, so a match proves the
    // extension wins. "x.d/a" shows that a dot in a directory name is not taken for an extension,
    // and "a.dat" falls back to the bytes.
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    const std::uint8_t tiff[] = {'I', 'I', 42, 0};
    const std::uint8_t bmp[] = {'B', 'M', 0, 0};
    const std::uint8_t gif[] = {'G', 'I', 'F', '8'};
    struct Case {
        const char* path;
        const std::uint8_t* head;
        ThumbnailReader reader;
    };
    for (const Case& c : {Case{"a.JPG", bmp, ThumbnailReader::Jpeg}, Case{"a.tiff", jpeg, ThumbnailReader::Tiff},
                          Case{"a.dib", jpeg, ThumbnailReader::Dib}, Case{"a.tga", jpeg, ThumbnailReader::Tga},
                          Case{"a.pcx", jpeg, ThumbnailReader::Pcx}, Case{"x/a", jpeg, ThumbnailReader::Jpeg},
                          Case{"x.d/a", tiff, ThumbnailReader::Tiff}, Case{"a.dat", bmp, ThumbnailReader::Dib},
                          Case{"a", gif, ThumbnailReader::Gif}})
        EXPECT_EQ(ThumbnailReaderFor(c.path, c.head, 4), c.reader) << c.path;
}

TEST(ThumbnailRectTest, SmallPicturesStayWholeLargeOnesFitTheFrame) {
    struct Case {
        QSize image;
        QRect at;
    };
    // Frame 200 x 250. 100 x 50 keeps its size, centred at (50, 100). 400 x 300 is fitted to the
    // width (333 > 200): 200 x 150 at y 50. 300 x 600 is fitted to the height: width 300 * 250 /
    // 600 = 125, x = (200 - 125) / 2 = 37. 300 x 360 would be 208 wide, so it is fitted to the
    // width: 240 high, y = 5. 200 x 100 is not smaller in width, so it is fitted to the width
    // unchanged, y = 75.
    for (const Case& c : {Case{QSize(100, 50), QRect(50, 100, 100, 50)}, Case{QSize(400, 300), QRect(0, 50, 200, 150)},
                          Case{QSize(300, 600), QRect(37, 0, 125, 250)}, Case{QSize(300, 360), QRect(0, 5, 200, 240)},
                          Case{QSize(200, 100), QRect(0, 75, 200, 100)}})
        EXPECT_EQ(ThumbnailRect(QSize(200, 250), c.image), c.at) << c.image.width() << "x" << c.image.height();
}

TEST_F(ThumbnailTest, ThePreviewSaysNoThumbnailForAFileNoReaderTakes) {
    CThumbnailFrame frame;
    const std::string text = Root() + "notes.txt";
    tovtest::WriteFile(text, "not a picture");
    frame.SetPath(text);
    EXPECT_TRUE(frame.ShowsNoThumbnail());
    // A missing file clears the path and shows neither a picture nor "No Thumbnail".
    frame.SetPath(Root() + "missing.bmp");
    EXPECT_TRUE(frame.GetPath().empty());
    EXPECT_FALSE(frame.ShowsNoThumbnail());
    const std::string jpeg = Root() + "photo.jpg";
    const std::vector<std::uint8_t> bytes = MakeJpeg(800, 600);
    tovtest::WriteFile(jpeg, std::string(bytes.begin(), bytes.end()));
    frame.SetPath(jpeg);
    EXPECT_FALSE(frame.ShowsNoThumbnail());
    // The 800 x 600 photo is scaled down to fit inside the frame's contents.
    EXPECT_LE(frame.GetPreview().width(), frame.contentsRect().width());
}

}  // namespace
