// System colours from the application palette.
#include "widgets/SysColor.h"

#include <QGuiApplication>
#include <QPalette>

// Maps each known index to a palette role read from the Active colour group; grey text alone comes
// from the Disabled group's Text colour.
COLORREF GetSysColor(int index) {
    const QPalette palette = QGuiApplication::palette();
    QPalette::ColorRole role;
    switch (index) {
    case COLOR_WINDOW: role = QPalette::Base; break;
    case COLOR_WINDOWTEXT: role = QPalette::Text; break;
    case COLOR_HIGHLIGHT: role = QPalette::Highlight; break;
    case COLOR_HIGHLIGHTTEXT: role = QPalette::HighlightedText; break;
    case COLOR_BTNFACE: role = QPalette::Button; break;
    case COLOR_BTNTEXT: role = QPalette::ButtonText; break;
    case COLOR_GRAYTEXT:
        return FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    default:
        // Any other index gives black, so a caller cannot tell an unknown index from a palette
        // colour that is black.
        return RGB(0, 0, 0);
    }
    return FromQColor(palette.color(QPalette::Active, role));
}
