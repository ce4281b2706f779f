// The preview of the image editor's open dialog: the thumbnail of a 24-megapixel
// photo (6000 x 4000, a JPEG of about 4 MB, decoded at an eighth of its size)
// and of a 24-megapixel bitmap (6000 x 4000 in 24 bits, a BMP file of 72 MB), each
// read from its file and scaled into the dialog's 200 x 250 frame.
//
// The bitmap's preview is set beside its floor, reading only the rows the preview
// shows (as many rows as the thinned picture has, evenly spread, each whole, with
// pread), warm (the file in the page cache) and cold (the file's cached pages
// dropped before each run): aims within 3x warm and 1.5x cold, run by run in turn,
// five rounds, medians printed.
#include "bench/BenchSupport.h"
#include "image_editor/Thumbnail.h"
#include "platform/ui/Prompter.h"
#include "store/anatomy/Dib.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

const int kWidth = bench::Size(6000, 600);
const int kHeight = bench::Size(4000, 400);
const QSize kFrame(198, 248);
constexpr double kAimWarm = 3.0;
constexpr double kAimCold = 1.5;

std::string g_jpegPath;
std::string g_bmpPath;

// A photograph-like picture: smooth shading with fine detail, so that the JPEG
// is of a camera's size rather than a flat field's.
unsigned char Shade(int x, int y, int channel) {
    return static_cast<unsigned char>((x * (channel + 1) / 24 + y / 16 + ((x ^ y) & 15) * 3) & 0xFF);
}

bool WriteJpeg(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(kWidth) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] = Shade(x, y, c);
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

bool WriteBmp(const std::string& path) {
    CDib dib(QSize(kWidth, kHeight), 24);
    std::uint8_t* bits = dib.CreateSection();
    if (!bits)
        return false;
    const std::size_t stride = dib.StorageWidth();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] =
                    Shade(x, y, c);
    QFile file(QString::fromStdString(path));
    // On disk before the cold runs drop it from the cache: only clean pages go.
    return file.open(QIODevice::WriteOnly) && dib.Write(&file) && file.flush() && ::fsync(file.handle()) == 0;
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
void DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The floor: the bitmap's headers, then as many whole rows as the thinned picture
// has (twice the thumbnail's height), evenly spread over the picture.
bool ReadShownRows(const std::string& path, std::vector<std::uint8_t>& row) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::uint8_t head[kFileHeaderSize + kInfoHeaderSize];
    BITMAPFILEHEADER fileHeader;
    DibLayout layout;
    bool ok = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
              ParseFileHeader(head, sizeof head, fileHeader) == DibError::None &&
              ParseInfoHeader(head + kFileHeaderSize, kInfoHeaderSize, layout) == DibError::None;
    const int height = layout.header.biHeight;
    const int rows = 2 * ThumbnailRect(kFrame, QSize(layout.header.biWidth, height)).height();
    row.resize(layout.rowSize);
    for (int i = 0; ok && i < rows; ++i) {
        const off_t at = static_cast<off_t>(fileHeader.bfOffBits) +
                         static_cast<off_t>(static_cast<std::int64_t>(i) * height / rows) * layout.rowSize;
        ok = ::pread(fd, row.data(), row.size(), at) == static_cast<ssize_t>(row.size());
    }
    ::close(fd);
    return ok;
}

// A thumbnail that fits the frame, or none.
bool FitsTheFrame(const std::string& path) {
    const QImage image = LoadThumbnail(path, kFrame);
    benchmark::DoNotOptimize(image.constBits());
    return !image.isNull() && image.width() <= kFrame.width() && image.height() <= kFrame.height();
}

void Thumbnail(benchmark::State& state, const std::string& path) {
    for (auto _ : state)
        if (!FitsTheFrame(path)) {
            state.SkipWithError("no thumbnail");
            return;
        }
}

void BM_JpegThumbnail(benchmark::State& state) { Thumbnail(state, g_jpegPath); }
BENCHMARK(BM_JpegThumbnail)->Unit(benchmark::kMillisecond);

void BM_BmpThumbnail(benchmark::State& state) { Thumbnail(state, g_bmpPath); }
BENCHMARK(BM_BmpThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("thumbnail-bench");
    if (!folder.Ok())
        return 1;
    QGuiApplication app(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);

    g_jpegPath = folder.File("photo.jpg");
    g_bmpPath = folder.File("photo.bmp");
    if (!WriteJpeg(g_jpegPath) || !WriteBmp(g_bmpPath)) {
        std::fprintf(stderr, "could not write the pictures\n");
        return 1;
    }

    bench::TimeRecorder times;
    if (!bench::RunBenchmarks(argc, argv, times))
        return 1;
    // The bitmap's preview against its floor, run by run in turn.
    std::vector<std::uint8_t> row;
    const auto preview = [] { return FitsTheFrame(g_bmpPath); };
    const auto rows = [&row] { return ReadShownRows(g_bmpPath, row); };
    const auto drop = [] { DropFromCache(g_bmpPath); };
    const bench::Comparison warm = bench::RunAlternately({{}, preview, {}}, {{}, rows, {}}, 11);
    const bench::Comparison cold = bench::RunAlternately({drop, preview, {}}, {drop, rows, {}}, 3);
    SetPrompter(nullptr);

    std::printf("\nThumbnail of a %d x %d picture into a %d x %d frame (JPEG %lld KB, BMP %lld KB):\n", kWidth,
                kHeight, kFrame.width(), kFrame.height(),
                static_cast<long long>(QFile(QString::fromStdString(g_jpegPath)).size() / 1024),
                static_cast<long long>(QFile(QString::fromStdString(g_bmpPath)).size() / 1024));
    if (const double* ms = times.Ms("BM_JpegThumbnail"))
        std::printf("  %-44s %10.3f ms\n", "JPEG, 24 megapixels (aim: under 150 ms)", *ms);
    bench::PrintComparison("BMP, 24 megapixels, 24 bits, warm", warm, kAimWarm, "shown rows");
    bench::PrintComparison("BMP, 24 megapixels, 24 bits, cold", cold, kAimCold, "shown rows");
    return 0;
}
