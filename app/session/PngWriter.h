// WritePngFile: stores a 24-bit picture as a PNG file through libpng. The pixels
// are the rows of a device-independent bitmap turned top-down: blue, green, red per
// pixel, each row padded to a multiple of four bytes ((width x 3 + 3) & ~3), the
// first row the top of the picture.
//
// Contract: 1 written; 0 for no path, a size of 0 or below, a file that cannot be
// opened, or any libpng failure ("libpng error: <message>" on the standard error
// stream). The file is written as it is given: callers that must not leave a
// half-written picture write to a temporary name and rename. Used on one thread at
// a time (the user-interface thread).
#pragma once

int WritePngFile(const char* path, const unsigned char* pixels, int width, int height);
// The same into the open file `fd` (written from its offset; the descriptor stays
// open), for a writer that made the file itself: 0 for a descriptor below 0.
int WritePngDescriptor(int fd, const unsigned char* pixels, int width, int height);

// The padded length of one row of such a picture.
constexpr int PngRowStride(int width) { return (width * 3 + 3) & ~3; }
