// A small reader of ZSoft PCX pictures for the open dialog's preview: Qt has no
// reader for them. It takes the two kinds of picture a paint program writes today:
// 8 bits of one plane with the 256-colour palette at the end of the file, and
// 24 bits as three planes of 8 bits (red, green, blue) in each line; both run-length
// encoded, every line encoded on its own.
//
// Contract:
//  - The bytes are outside data. A header that is not PCX, another kind of picture
//    (1, 2 or 4 bits, 16 colours, 4 planes), a file cut short, a run that passes the
//    end of its line, a missing palette, a line shorter than the picture is wide,
//    or a picture of more than `maxPixels` pixels (or whose lines hold more than
//    four bytes per such pixel) gives a null image, refused before anything of
//    the picture's size is allocated.
//  - An 8-bit picture comes back as Format_Indexed8 with its palette, a 24-bit one
//    as Format_RGB32. The padding bytes at the end of each plane's line are skipped.
//  - A plain function of the Gui layer, safe on any thread.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

QImage ReadPcx(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels);
