#include "app/session/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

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
    std::string* bytes = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
};

void Release(PngWrite& w) {
    if (w.png)
        png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    std::free(w.rows);
    w = PngWrite{};
}

// libpng's output: appended to the bytes of the picture. No exception may cross
// libpng's frames: memory that runs out is libpng's error, raised once the
// exception is over.
void Append(png_structp png, png_bytep data, png_size_t length) {
    bool appended = true;
    try {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended)
        png_error(png, "Out of memory");
}

void Flush(png_structp /*png*/) {}

// Only plain data lives in this frame: the jump back from libpng skips no
// destructor. `w` is a reference to the caller's, so its fields are current after
// the jump.
int WriteRows(PngWrite& w, const unsigned char* pixels, int width, int height) {
    if (setjmp(png_jmpbuf(w.png)))
        return 0;
    png_set_write_fn(w.png, w.bytes, Append, Flush);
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

}  // namespace

std::string EncodePng(const unsigned char* pixels, int width, int height) {
    std::string bytes;
    if (!pixels || width <= 0 || height <= 0)
        return bytes;
    PngWrite w;
    w.bytes = &bytes;
    // The library's own version: a writer built for another one is refused by it.
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, nullptr);
    if (w.png)
        w.info = png_create_info_struct(w.png);
    const int ok = w.png && w.info ? WriteRows(w, pixels, width, height) : 0;
    Release(w);
    if (!ok)
        bytes.clear();
    return bytes;
}

int WritePngFile(const char* path, const unsigned char* pixels, int width, int height) {
    if (!path || !*path)
        return 0;
    const std::string bytes = EncodePng(pixels, width, height);
    if (bytes.empty())
        return 0;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 1 : 0;
}
