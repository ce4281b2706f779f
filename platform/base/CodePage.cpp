/*
 * Turns the bytes of a text file written by another program into UTF-8, and maps single characters
 * to and from Windows-1252. DecodeTextFile first looks for a byte-order mark, then tries plain
 * UTF-8, and otherwise decodes every byte through DecodeCp1252. UTF-16 content is first put
 * together into code units by DecodeUtf16File and then written out again with the shared UTF-8
 * helpers.
 */
#include "platform/base/CodePage.h"

#include "platform/base/Utf8.h"

namespace {

// Windows-1252 0x80..0x9F; the rest of the code page is ISO 8859-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool DecodeUtf16File(std::string_view bytes, bool bigEndian, std::string& utf8) {
    if (bytes.size() % 2 != 0)
        return false;
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k) {
        const auto first = static_cast<unsigned char>(bytes[2 * k]);
        const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
        // The order decides which byte is high: the bytes 0x41 0x00 make the unit 0x0041 in
        // little-endian order but 0x4100 in big-endian order.
        units[k] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    utf8.reserve(bytes.size());
    char32_t c;
    // DecodeUtf16 moves i on by itself, by one unit or by two for a surrogate pair; a single
    // undecodable unit makes the whole file fail.
    for (std::size_t i = 0; i < units.size();) {
        if (!DecodeUtf16(units, i, c))
            return false;
        AppendUtf8(utf8, c);
    }
    return true;
}

}  // namespace

char32_t DecodeCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[byte - 0x80];
    return byte;
}

int EncodeCp1252(char32_t c) {
    // In these ranges Unicode and the code page agree, so the character is its own byte; U+00E9
    // gives 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

bool DecodeTextFile(std::string_view bytes, std::string& utf8) {
    utf8.clear();
    bool ok = true;
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        bytes.remove_prefix(kUtf8Mark.size());
        ok = IsUtf8(bytes);
        if (ok)
            utf8.assign(bytes);
    } else if (bytes.substr(0, 2) == kUtf16LeMark || bytes.substr(0, 2) == kUtf16BeMark) {
        // The two UTF-16 marks differ in their first byte, so that byte alone picks the order;
        // substr(2) drops the mark.
        ok = DecodeUtf16File(bytes.substr(2), bytes[0] == kUtf16BeMark[0], utf8);
    } else if (IsUtf8(bytes)) {
        utf8.assign(bytes);
    } else {
        // Only a size hint: a byte of 0x80 or above takes two or three UTF-8 bytes, and the string
        // grows past this when it has to.
        utf8.reserve(bytes.size() + bytes.size() / 8);
        for (char b : bytes)
            AppendUtf8(utf8, DecodeCp1252(static_cast<unsigned char>(b)));
    }
    // Throws away whatever a failed UTF-16 decode had already written.
    if (!ok)
        utf8.clear();
    return ok;
}
