// Thumbnails for the preview of the image open dialog: a picture file read into a
// small image that fits a frame. JPEG goes through libjpeg, which decodes at 1/2,
// 1/4 or 1/8 of the size when that still fills the frame (a 24-megapixel photo is
// read at 750 x 500); TIFF through libtiff; BMP files through the anatomy
// pictures' own bitmap reader (CDib), except that of a large uncompressed bitmap
// file only the pixels the preview keeps are read (BmpSampler.h); PCX through our
// own reader (PcxReader.h), as Qt has none; GIF and TGA through Qt's image readers
// (TGA's comes with Debian's qt6-image-formats-plugins, which the install script
// installs, and takes uncompressed true-colour TrueVision 2.0 files only; without
// it a TGA file has no preview).
//
// Contract:
//  - Every reader takes the file's bytes as outside data: a file cut short, a
//    lying header, a bad TIFF directory or any decoder complaint (libjpeg's
//    warnings included) gives a null image, never a message or a partial picture.
//  - A picture of more than `maxPixels` source pixels is refused before anything
//    of its size is allocated.
//  - The reader is chosen by the extension (.jpg .jpeg .jpe .jfif, .tif .tiff,
//    .bmp .dib, .gif, .pcx, .tga); for any other name by the first bytes.
//  - Plain functions of the Gui layer, safe on any thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <string>

enum class ThumbnailReader { None, Jpeg, Tiff, Dib, Gif, Pcx, Tga };

// The largest picture a preview decodes, in source pixels (the bitmaps' own bound).
inline constexpr std::int64_t kMaxThumbnailPixels = std::int64_t{1} << 26;
// The largest file a preview reads.
inline constexpr std::size_t kMaxThumbnailFileSize = std::size_t{512} << 20;

// The reader for a file of that name whose first bytes are `head`.
ThumbnailReader ThumbnailReaderFor(const std::string& path, const std::uint8_t* head, std::size_t size);

// Decodes the bytes with that reader into an image at least as large as `frame`
// where the reader can decode smaller (JPEG), else at full size. Null on failure.
QImage ReadThumbnail(ThumbnailReader reader, const std::uint8_t* data, std::size_t size, QSize frame,
                     std::int64_t maxPixels = kMaxThumbnailPixels);

// Where a picture of `image` pixels is drawn in a frame of `frame` pixels: at its
// own size and centred when it is smaller both ways; otherwise scaled to the
// frame's height (when the scaled width then fits) or else to its width, the
// other side truncated, centred across.
QRect ThumbnailRect(QSize frame, QSize image);

// The file read, decoded and scaled for the frame (ThumbnailRect's size); null
// when no reader takes it.
QImage LoadThumbnail(const std::string& path, QSize frame);
