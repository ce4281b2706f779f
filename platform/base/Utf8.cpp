/*
 * Decodes and encodes UTF-8 and UTF-16 one code point at a time; IsUtf8 runs the UTF-8 decoder
 * over a whole text and stops at the first byte that fails.
 */
#include "platform/base/Utf8.h"

bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[i]);
    c = lead;
    if (lead < 0x80) {
        ++i;
        return true;
    }
    std::size_t extra;
    char32_t min;
    // The lead byte fixes the sequence length and the smallest value that length may carry;
    // continuation bytes (10xxxxxx) and bytes 0xF8 and above fail here.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // All continuation bytes must lie before the end: a three-byte lead at the second-to-last
    // index fails.
    if (i + extra >= text.size()) {
        ++i;
        return false;
    }
    // The lead byte's payload bits: 5, 4 or 3 of them.
    char32_t value = lead & (0x7Fu >> (extra + 1));
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        value = (value << 6) | (b & 0x3Fu);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the minimum of 0x80) as well as
    // surrogates.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    c = value;
    return true;
}

bool DecodeUtf16(std::u16string_view text, std::size_t& i, char32_t& c) {
    const char16_t u = text[i++];
    c = u;
    if (u < 0xD800 || u > 0xDFFF)
        return true;
    // A high surrogate needs a low one next; a lone low surrogate fails too, and only the first
    // unit is consumed.
    if (u > 0xDBFF || i == text.size() || text[i] < 0xDC00 || text[i] > 0xDFFF)
        return false;
    // For D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
    c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(text[i++]) - 0xDC00);
    return true;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For U+00E9: 0xE9 >> 6 is 3, giving C3, and 0xE9 & 0x3F is 0x29, giving A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsUtf8(std::string_view text) {
    char32_t c;
    for (std::size_t i = 0; i < text.size();)
        if (!DecodeUtf8(text, i, c))
            return false;
    return true;
}
