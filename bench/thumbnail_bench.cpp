// The preview of the image editor's open dialog: the thumbnail of a 24-megapixel
// photo (6000 x 4000, a JPEG of about 4 MB, decoded at an eighth of its size)
// and of a 24-megapixel bitmap (6000 x 4000 in 24 bits, a BMP file of 72 MB, read
// whole by the pictures' own reader), each read from its file and scaled into the
// dialog's 200 x 250 frame. Prints both.
#include "bench/BenchSupport.h"
#include "image_editor/Thumbnail.h"
#include "platform/ui/Prompter.h"
#include "store/anatomy/Dib.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const QSize kFrame(198, 248);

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
    return file.open(QIODevice::WriteOnly) && dib.Write(&file);
}

void Thumbnail(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        const QImage image = LoadThumbnail(path, kFrame);
        if (image.isNull() || image.width() > kFrame.width() || image.height() > kFrame.height()) {
            state.SkipWithError("no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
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
    SetPrompter(nullptr);

    std::printf("\nThumbnail of a %d x %d picture into a %d x %d frame (JPEG %lld KB, BMP %lld KB):\n", kWidth,
                kHeight, kFrame.width(), kFrame.height(),
                static_cast<long long>(QFile(QString::fromStdString(g_jpegPath)).size() / 1024),
                static_cast<long long>(QFile(QString::fromStdString(g_bmpPath)).size() / 1024));
    const std::pair<const char*, const char*> figures[] = {
        {"BM_JpegThumbnail", "JPEG, 24 megapixels (aim: under 150 ms)"},
        {"BM_BmpThumbnail", "BMP, 24 megapixels, 24 bits"},
    };
    for (const auto& [name, text] : figures)
        if (const double* ms = times.Ms(name))
            std::printf("  %-44s %10.3f ms\n", text, *ms);
    return 0;
}
