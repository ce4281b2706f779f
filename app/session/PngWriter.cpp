#include "app/session/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// libpng reports an error by calling this and expects it never to return; it jumps
// back to the recovery point of the write below.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    std::fprintf(stderr, "libpng error: %s\n", message);
    png_longjmp(png, 1);
}

// Everything the write holds, kept outside the jump frame so that nothing with a
// destructor is skipped by the jump and the clean-up sees the values as they were.
struct PngWrite {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
};

// False when the file could not be completed on closing (a full disk).
bool Release(PngWrite& w) {
    if (w.png)
        png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    std::free(w.rows);
    const bool closed = !w.file || std::fclose(w.file) == 0;
    w = PngWrite{};
    return closed;
}

// Only plain data lives in this frame: the jump back from libpng skips no
// destructor. `w` is a reference to the caller's, so its fields are current after
// the jump.
int WriteRows(PngWrite& w, const unsigned char* pixels, int width, int height) {
    if (setjmp(png_jmpbuf(w.png)))
        return 0;
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    png_set_bgr(w.png);
    w.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<std::size_t>(height)));
    if (!w.rows)
        png_error(w.png, "Out of memory");
    const std::size_t stride = static_cast<std::size_t>(PngRowStride(width));
    for (int i = 0; i < height; ++i)
        w.rows[i] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(i) * stride);
    png_write_image(w.png, w.rows);
    png_write_end(w.png, nullptr);
    return 1;
}

// Writes into `file`, which it closes.
int WritePngStream(std::FILE* file, const unsigned char* pixels, int width, int height) {
    if (!file)
        return 0;
    PngWrite w;
    w.file = file;
    // The library's own version: a writer built for another one is refused by it.
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, nullptr);
    if (w.png)
        w.info = png_create_info_struct(w.png);
    const int ok = w.png && w.info ? WriteRows(w, pixels, width, height) : 0;
    return Release(w) ? ok : 0;
}

}  // namespace

int WritePngFile(const char* path, const unsigned char* pixels, int width, int height) {
    if (!path || !*path || !pixels || width <= 0 || height <= 0)
        return 0;
    return WritePngStream(std::fopen(path, "wb"), pixels, width, height);
}

int WritePngDescriptor(int fd, const unsigned char* pixels, int width, int height) {
    if (fd < 0 || !pixels || width <= 0 || height <= 0)
        return 0;
    // A copy of the descriptor for the stream, which closes it.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (!file && copy >= 0)
        ::close(copy);
    return WritePngStream(file, pixels, width, height);
}
