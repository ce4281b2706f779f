// EncodePng: a 24-bit picture as the bytes of a PNG file, through libpng. The pixels
// are the rows of a device-independent bitmap turned top-down: blue, green, red per
// pixel, each row padded to a multiple of four bytes ((width x 3 + 3) & ~3), the
// first row the top of the picture.
//
// Contract: the bytes; empty for no pixels, a size of 0 or below, or any libpng
// failure ("libpng error: <message>" on the standard error stream). The picture is
// made in memory, so the writer of the file sees every failure of the disk itself
// (a full disk, a missing folder) with its cause. Used on one thread at a time (the
// user-interface thread).
#pragma once

#include <string>

std::string EncodePng(const unsigned char* pixels, int width, int height);
// The same stored as the file `path`, written as it is given (callers that must not
// leave a half-written picture write to a temporary name and rename): 1 written; 0
// for no path, no picture, or a file that cannot be written whole.
int WritePngFile(const char* path, const unsigned char* pixels, int width, int height);

// The padded length of one row of such a picture.
constexpr int PngRowStride(int width) { return (width * 3 + 3) & ~3; }
