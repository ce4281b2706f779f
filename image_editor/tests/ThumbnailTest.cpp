// The preview's thumbnail readers: each format's picture, and what a file cut
// short or with a bad directory gives (nothing), and where a picture is drawn.
#include "image_editor/ImageDialogs.h"
#include "image_editor/Thumbnail.h"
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
