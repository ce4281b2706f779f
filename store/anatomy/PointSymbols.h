// The point symbols of the anatomy pictures: a strip of 18 symbols of 10 x 10
// pixels in the 16 standard colours, magenta (255, 0, 255) standing for
// transparent. Each symbol is a round dot seven pixels across, centred in the
// cell's upper-left 9 x 9 pixels, with a one-pixel black outline and a transparent
// centre pixel; the special forms add four black ticks just outside the outline,
// above, below, left and right of the centre, like a cross-hair.
//
//   0 normal (light grey)   1 mouse-over (white)   2 selected (red)
//   3 protocol (green)      4 meridian (yellow)    5 branch (blue)
//   6 disabled (light grey, no outline)
//   7, 8, 9, 10 blink frames (yellow, red, yellow, red)
//   11 to 17 the special forms of 0 to 6
//
// The strip is drawn here, by code, rather than kept as a file: it is the
// library's bitmap 685, and the drawing and the point legend cut it into symbols.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/UiTypes.h"

#include <QImage>

#include <vector>

class CDib;
class CImageList;

inline constexpr UINT IDB_POINT_SYMBOLS = 685;
inline constexpr int kPointSymbolCount = 18;
inline constexpr int kPointSymbolSize = 10;
inline constexpr COLORREF kPointSymbolMask = RGB(255, 0, 255);

enum PointSymbol : int {
    kSymbolNormal = 0,
    kSymbolMouseOver = 1,
    kSymbolSelected = 2,
    kSymbolProtocol = 3,
    kSymbolMeridian = 4,
    kSymbolBranch = 5,
    kSymbolDisabled = 6,
    kSymbolFirstBlinkFrame = 7,
    kSymbolSpecial = 11,   // added to 0 to 6 for a special point
};

// The strip as a 4-bit bitmap of 180 x 10 pixels with the 16 standard colours.
void MakePointSymbolStrip(CDib& strip);
// The 18 symbols cut from the strip, magenta made transparent.
const std::vector<QImage>& PointSymbolImages();
// Fills an image list with the 18 symbols, magenta transparent. Needs a
// QGuiApplication (the list holds pixmaps).
bool CreatePointSymbolList(CImageList& list);
