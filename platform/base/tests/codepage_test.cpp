// Text files written by other programs: marks, UTF-16, the Windows-1252 fallback,
// and files that break their mark's promise.
#include "platform/base/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decoding maps a byte to a code point and encoding maps it back; encoding returns -1 for a
// character that has no byte, as the last check shows.
TEST(CodePage, Cp1252TableReadsBackWhatItWrites) {
    // Every byte stands for a character that encodes to that byte again.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(EncodeCp1252(DecodeCp1252(static_cast<unsigned char>(byte))), byte) << byte;
    EXPECT_EQ(DecodeCp1252(0x80), U'\u20AC');
    EXPECT_EQ(DecodeCp1252(0x92), U'\u2019');
    EXPECT_EQ(DecodeCp1252(0x81), U'\u0081');   // undefined: the C1 control
    EXPECT_EQ(DecodeCp1252(0xFC), U'\u00FC');
    EXPECT_EQ(EncodeCp1252(U'\u4E2D'), -1);
}

// DecodeTextFile chooses by the leading mark. A UTF-8 mark is dropped, and UTF-16 in either byte
// order is converted, surrogate pairs included. Unmarked data passes unchanged when it is valid
// UTF-8 and is otherwise read byte by byte as Windows-1252. Broken data under a mark returns false
// with empty output.
TEST(CodePage, TextFilesInEveryEncodingReadAsUtf8) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::string utf8;
    } const cases[] = {
        {"UTF-8", "M\xC3\xBCller \xE2\x82\xAC\n", true, "M\xC3\xBCller \xE2\x82\xAC\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBFM\xC3\xBCller\r\n", true, "M\xC3\xBCller\r\n"},
        {"UTF-16 LE", "\xFF\xFEM\0\xFC\0\x3D\xD8\x00\xDE\n\0"s, true, "M\xC3\xBC\xF0\x9F\x98\x80\n"},
        {"UTF-16 BE", "\xFE\xFF\0M\0\xFC\xD8\x3D\xDE\x00\0\n"s, true, "M\xC3\xBC\xF0\x9F\x98\x80\n"},
        {"Windows-1252", "M\xFCller \x80 \x92\x81", true, "M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x99\xC2\x81"},
        {"cut-off UTF-8 is Windows-1252", "ab\xC3", true, "ab\xC3\x83"},
        {"overlong UTF-8 is Windows-1252", "\xC0\xAF", true, "\xC3\x80\xC2\xAF"},
        {"empty", "", true, ""},
        {"UTF-16 mark only", "\xFF\xFE", true, ""},
        {"UTF-16 without its mark stays bytes", "L\0u\0"s, true, "L\0u\0"s},
        {"invalid UTF-8 after a UTF-8 mark", "\xEF\xBB\xBFM\xFCller", false, ""},
        {"odd UTF-16 length", "\xFF\xFEL\0u", false, ""},
        {"lone high surrogate", "\xFF\xFEL\0\x3D\xD8"s, false, ""},
        {"lone low surrogate", "\xFE\xFF\xDE\x00\0L"s, false, ""},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that the output is replaced on success and emptied on
        // failure.
        std::string utf8 = "stale";
        EXPECT_EQ(DecodeTextFile(c.bytes, utf8), c.ok) << c.what;
        EXPECT_EQ(utf8, c.utf8) << c.what;
    }
}

}  // namespace
