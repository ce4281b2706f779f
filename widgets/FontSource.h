// The fonts of the display, as the platform's font enumeration reports them: one
// LOGFONT per typeface with its font type. The controls that list fonts (the font
// combo box, the rich-edit control's font list) ask the installed font source, so
// tests can hand them a fixed set of fonts.
//
// Contract: the Qt source reports every family of the font database that is not
// private, in the database's order, with height 16, width 0, normal weight, the
// family's pitch, SYMBOL_CHARSET for families that cover symbols but no Latin
// script, ANSI_CHARSET for Latin ones and DEFAULT_CHARSET for the rest, and
// TRUETYPE_FONTTYPE for scalable families (RASTER_FONTTYPE otherwise). Face names are
// UTF-8 cut to 31 bytes at a character boundary. Sources are used on the GUI thread;
// SetFontSource is meant for start-up and tests, and the caller keeps the installed
// object alive until it is replaced.
#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr int LF_FACESIZE = 32;

constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t SYMBOL_CHARSET = 2;

constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

constexpr std::int32_t FW_NORMAL = 400;
constexpr std::int32_t FW_BOLD = 700;
constexpr std::uint8_t FIXED_PITCH = 1;
constexpr std::uint8_t VARIABLE_PITCH = 2;

struct LOGFONT {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};  // UTF-8, zero-terminated
};
static_assert(sizeof(LOGFONT) == 60, "LOGFONT keeps the platform's layout");

std::string GetFaceName(const LOGFONT& font);
// Cuts `face` to 31 bytes at a character boundary.
void SetFaceName(LOGFONT& font, const std::string& face);

class IFontSource {
public:
    virtual ~IFontSource() = default;
    // Calls `proc` once per typeface until it returns false.
    virtual void EnumFonts(const std::function<bool(const LOGFONT& font, DWORD fontType)>& proc) = 0;
};

// The installed source; the Qt font database when none is installed.
IFontSource& GetFontSource();
// Installs a source (null restores the Qt one) and returns the previous one (null
// when that was the Qt one).
IFontSource* SetFontSource(IFontSource* source);
