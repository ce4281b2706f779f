// The preview's thumbnail readers: each format's picture, and what a file cut
// short or with a bad directory gives (nothing), and where a picture is drawn.
#include "image_editor/BmpSampler.h"
#include "image_editor/ImageDialogs.h"
#include "image_editor/Thumbnail.h"
#include "store/anatomy/Dib.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "testing/TestEnvironment.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

// A JPEG of a horizontal grey ramp, written by libjpeg.
std::vector<std::uint8_t> MakeJpeg(int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x) * 3] = row[static_cast<std::size_t>(x) * 3 + 1] =
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(x * 255 / std::max(width - 1, 1));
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
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 0);
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x) * 3] = 255;
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    TIFFClose(tif);
    const std::string text = tovtest::ReadFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

QImage Read(ThumbnailReader reader, const std::vector<std::uint8_t>& bytes) {
    return ReadThumbnail(reader, bytes.data(), bytes.size(), QSize(200, 250));
}

class ThumbnailTest : public tovtest::TovricTest {};

TEST_F(ThumbnailTest, EachReaderGivesThePictureAndNothingForABrokenFile) {
    // JPEG is decoded at the smallest eighth that still fills the frame.
    const std::vector<std::uint8_t> jpeg = MakeJpeg(1600, 1200);
    const QImage photo = Read(ThumbnailReader::Jpeg, jpeg);
    EXPECT_EQ(photo.size(), QSize(200, 150));
    EXPECT_LT(qGray(photo.pixel(5, 75)), 40);
    EXPECT_GT(qGray(photo.pixel(195, 75)), 215);
    const std::vector<std::uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3));
    EXPECT_TRUE(Read(ThumbnailReader::Jpeg, cutJpeg).isNull());

    const std::vector<std::uint8_t> tiff = MakeTiff(Root() + "red.tif", 40, 30);
    const QImage red = Read(ThumbnailReader::Tiff, tiff);
    ASSERT_EQ(red.size(), QSize(40, 30));
    EXPECT_EQ(red.pixel(3, 3), qRgb(255, 0, 0));
    // The first directory's offset pointing past the end of the file.
    std::vector<std::uint8_t> badDirectory = tiff;
    tovtest::Poke32(badDirectory, 4, 0x7FFFFF00);
    EXPECT_TRUE(Read(ThumbnailReader::Tiff, badDirectory).isNull());
    // A directory whose entry count runs past the end.
    std::vector<std::uint8_t> badEntries = tiff;
    const std::uint32_t directory = badEntries[4] | badEntries[5] << 8 | badEntries[6] << 16 | static_cast<std::uint32_t>(badEntries[7]) << 24;
    badEntries[directory] = 0xFF;
    badEntries[directory + 1] = 0x7F;
    EXPECT_TRUE(Read(ThumbnailReader::Tiff, badEntries).isNull());

    const std::vector<std::uint8_t> bmp = tovtest::MakeBitmapFile({64, 48, 8});
    EXPECT_EQ(Read(ThumbnailReader::Dib, bmp).size(), QSize(64, 48));
    const std::vector<std::uint8_t> cutBmp(bmp.begin(), bmp.end() - 100);
    EXPECT_TRUE(Read(ThumbnailReader::Dib, cutBmp).isNull());

    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(10, 8, QImage::Format_RGB32).save(&buffer, "png");
    const std::vector<std::uint8_t> png(pngBytes.begin(), pngBytes.end());
    EXPECT_TRUE(Read(ThumbnailReader::None, png).isNull());
}

TEST_F(ThumbnailTest, AGifDrawnOnAScreenBeyondTheBoundGivesNothing) {
    // An 8x8 frame on a 2048x520 screen: the frame is within a bound of 2^20
    // pixels, the decoded picture is not.
    const QByteArray gif = QByteArray::fromBase64(
        "R0lGODlhAAgIAvIAAAAA/wBtbZJJALYkANsAAP8h+QQCAAAAACwAAAAACAAIAAADFgi6Gv5OyCmHvQIAOw==");
    const auto* data = reinterpret_cast<const std::uint8_t*>(gif.constData());
    const auto size = static_cast<std::size_t>(gif.size());
    const QImage whole = ReadThumbnail(ThumbnailReader::Gif, data, size, QSize(200, 250));
    ASSERT_FALSE(whole.isNull());
    EXPECT_GT(static_cast<std::int64_t>(whole.width()) * whole.height(), std::int64_t{1} << 20);
    EXPECT_TRUE(ReadThumbnail(ThumbnailReader::Gif, data, size, QSize(200, 250), std::int64_t{1} << 20).isNull());
}

// A BMP file of the pattern, run-length encoded at 8 bits.
std::vector<std::uint8_t> MakeRle8File(int width, int height) {
    const std::vector<std::uint8_t> plain = tovtest::MakeBitmapFile({width, height, 8});
    CDib dib;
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
    tovtest::Poke32(topDown, tovtest::kOffBiHeight, static_cast<std::uint32_t>(-351));
    std::vector<std::uint8_t> cut = tovtest::MakeBitmapFile({457, 351, 24});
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
        {"top-down", topDown, false},
        {"cut short", cut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        const QImage expected = whole.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                    .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(preview.size(), target);
        EXPECT_TRUE(preview == expected);

        // Any pixels, and only their rows are read.
        const int w = whole.width();
        const int h = whole.height();
        const std::vector<int> columns = {w - 1, 0, 1, w / 3, w - 2};
        const std::vector<int> rows = {h - 1, 0, h / 2};
        QByteArray bytes(reinterpret_cast<const char*>(c.bytes.data()), static_cast<qsizetype>(c.bytes.size()));
        CountingBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QImage picked;
        const BmpSample sampled = SampleBmp(&buffer, columns, rows, picked);
        if (std::string(c.name).find("run-length") != std::string::npos) {
            EXPECT_EQ(sampled, BmpSample::Whole);
            continue;
        }
        ASSERT_EQ(sampled, BmpSample::Sampled);
        for (std::size_t j = 0; j < rows.size(); ++j)
            for (std::size_t i = 0; i < columns.size(); ++i)
                EXPECT_EQ(picked.pixel(static_cast<int>(i), static_cast<int>(j)), whole.pixel(columns[i], rows[j]))
                    << "column " << columns[i] << ", row " << rows[j];
        EXPECT_LT(buffer.bytesRead, static_cast<qint64>(c.bytes.size() / 20));
    }
}

// The sampler refuses what the whole read refuses, pixels outside the picture too.
TEST_F(ThumbnailTest, TheBitmapSamplerRefusesWhatTheWholeReadRefuses) {
    std::vector<std::uint8_t> lowOffset = tovtest::MakeBitmapFile({40, 30, 8});
    tovtest::Poke32(lowOffset, tovtest::kOffBfOffBits, 60);
    std::vector<std::uint8_t> notBm = tovtest::MakeBitmapFile({40, 30, 24});
    notBm[0] = 'X';
    std::vector<std::uint8_t> badBits = tovtest::MakeBitmapFile({40, 30, 24});
    tovtest::Poke16(badBits, tovtest::kOffBiBitCount, 12);
    for (const std::vector<std::uint8_t>& file : {lowOffset, notBm, badBits}) {
        EXPECT_TRUE(Read(ThumbnailReader::Dib, file).isNull());
        QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QImage picked;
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
        buffer.seek(0);
        return SampleBmp(&buffer, columns, rows, picked);
    };
    EXPECT_EQ(sample({0, 40}, {0}), BmpSample::Refused);
    EXPECT_EQ(sample({0}, {-1}), BmpSample::Refused);
    EXPECT_EQ(sample({39}, {29}), BmpSample::Sampled);
}

TEST(ThumbnailReaderTest, TheExtensionChoosesElseTheFirstBytes) {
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
    frame.SetPath(Root() + "missing.bmp");
    EXPECT_TRUE(frame.GetPath().empty());
    EXPECT_FALSE(frame.ShowsNoThumbnail());
    const std::string jpeg = Root() + "photo.jpg";
    const std::vector<std::uint8_t> bytes = MakeJpeg(800, 600);
    tovtest::WriteFile(jpeg, std::string(bytes.begin(), bytes.end()));
    frame.SetPath(jpeg);
    EXPECT_FALSE(frame.ShowsNoThumbnail());
    EXPECT_LE(frame.GetPreview().width(), frame.contentsRect().width());
}

}  // namespace
