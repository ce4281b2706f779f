// A preview's worth of a large uncompressed BMP file: the pixels at chosen rows and
// columns, read straight from the file, rather than the whole picture read and
// converted (a 6000 x 4000 photo is 72 MB, of which the preview keeps a few
// hundred rows and columns).
//
// Contract:
//  - Pixel (i, j) of the result is the file's pixel (columns[i], rows[j]), rows
//    counted from the top, in the colours the picture's own reader gives it
//    (CDib: the same conversion, Format_RGB32). Indices must lie inside the picture.
//  - The file is taken only where CDib would take it whole: the file header, the
//    info header, the bit offset behind the colour table and a file that holds
//    every row its headers promise; anything else is Refused, as CDib refuses it.
//  - A run-length-encoded picture, one of another info header than the stored
//    form's, with rows top-down or bit fields, or a device that cannot seek, is
//    not sampled (Whole): the caller reads it whole.
//  - Only the colour table and the sampled rows (between their first and last
//    sampled column) are read, in file order. The picture starts where the device
//    stands, and the device is left there.
#pragma once

#include <QImage>

#include <vector>

class QIODevice;

enum class BmpSample { Sampled, Refused, Whole };

BmpSample SampleBmp(QIODevice* file, const std::vector<int>& columns, const std::vector<int>& rows, QImage& out);
