/*
 * Checks BSTR allocation and length and the conversions between UTF-8 and UTF-16: a round trip
 * through non-ASCII text and a surrogate pair, zeros inside a string, a null pointer behaving as
 * the empty string, and replacement characters for malformed input in both directions. Each
 * allocated string sits in a unique_ptr whose deleter calls SysFreeString, so a failed assertion
 * leaves nothing allocated.
 */
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct BstrDeleter {
    void operator()(OLECHAR* b) const { SysFreeString(b); }
};
using BstrHolder = std::unique_ptr<OLECHAR, BstrDeleter>;

TEST(Bstr, RoundTripsNonAsciiTextThroughUtf16) {
    // Latin-1, a dash, CJK and a character outside the basic plane (a surrogate pair).
    const std::string text = "Müller – 膝関節 \xF0\x9F\x98\x80 end";
    BstrHolder b(BstrFromUtf8(text));
    ASSERT_NE(b, nullptr);
    // "Müller", space, dash, space, three CJK, space, a surrogate pair, " end".
    EXPECT_EQ(SysStringLen(b.get()), 19u);
    // The byte length is twice the UTF-16 unit count: 19 units times 2 bytes is 38.
    EXPECT_EQ(SysStringByteLen(b.get()), 38u);
    EXPECT_EQ(b.get()[SysStringLen(b.get())], u'\0');
    EXPECT_EQ(b.get()[1], u'ü');
    // Index 13 counts "Müller" (0 to 5), space 6, dash 7, space 8, the three CJK characters 9 to
    // 11 and space 12; the pair then takes 13 and 14 and " end" 15 to 18.
    EXPECT_EQ(b.get()[13], char16_t{0xD83D});
    EXPECT_EQ(b.get()[14], char16_t{0xDE00});
    EXPECT_EQ(Utf8FromBstr(b.get()), text);
}

TEST(Bstr, KeepsEmbeddedZerosAndCountsOnlyWhatWasAsked) {
    const OLECHAR raw[] = {u'a', u'\0', u'b', u'c'};
    // A length of 3 copies 'a', the zero and 'b' but not 'c', and a terminator is written at index
    // 3.
    BstrHolder b(SysAllocStringLen(raw, 3));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b.get()), 3u);
    EXPECT_EQ(b.get()[3], u'\0');
    EXPECT_EQ(Utf8FromBstr(b.get()), std::string("a\0b", 3));

    // Without a length the copy stops at the first zero, so only 'a' is counted.
    BstrHolder upToZero(SysAllocString(raw));
    EXPECT_EQ(SysStringLen(upToZero.get()), 1u);

    // A null source with a length gives four zero units plus the terminator, which is why the loop
    // checks indices 0 through 4.
    BstrHolder blank(SysAllocStringLen(nullptr, 4));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank.get()), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(blank.get()[i], u'\0');
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(Utf8FromBstr(nullptr), "");
    SysFreeString(nullptr);

    // Unlike SysAllocString(nullptr), an empty UTF-8 string yields a real, non-null BSTR of length
    // 0.
    BstrHolder empty(BstrFromUtf8(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
    EXPECT_EQ(empty.get()[0], u'\0');
}

TEST(Bstr, MalformedInputBecomesReplacementCharacters) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"cut-off sequence at end", "a\xE6\x97", u"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
    };
    // Each byte of a malformed sequence becomes its own replacement character: the three-byte
    // encoded surrogate gives three, the cut-off sequence gives two after the 'a'.
    for (const auto& c : cases)
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.name;

    // In the other direction, each lone surrogate, high or low, becomes one replacement character
    // while its neighbours pass through unchanged.
    const char16_t loneHigh[] = {u'x', char16_t{0xD800}, u'y'};
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(loneHigh, 3)), "x\xEF\xBF\xBDy");
    const char16_t loneLow[] = {char16_t{0xDC00}};
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(loneLow, 1)), "\xEF\xBF\xBD");
}

}  // namespace
