// String helpers: printf formatting of any length, ASCII-only case handling and
// trimming at the edges.
#include "platform/base/Strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringsTest, StrFormatHandlesAnyLength) {
    EXPECT_EQ(StrFormat("SELECT * FROM tblSessions WHERE PatientID = %ld", 42L),
              "SELECT * FROM tblSessions WHERE PatientID = 42");
    EXPECT_EQ(StrFormat("%s", ""), "");
    EXPECT_EQ(StrFormat("%5.2f|%-3d|%c", 3.14159, 7, 'x'), " 3.14|7  |x");
    // Lengths on both sides of 256, and one of 5000, check that output of any length comes back
    // whole.
    for (std::size_t n : {254u, 255u, 256u, 257u, 5000u}) {
        const std::string text(n, 'q');
        EXPECT_EQ(StrFormat("<%s>", text.c_str()), "<" + text + ">") << n;
    }
    // The result length must come from the formatted count, not from a search for a terminator:
    // the expected string holds three bytes.
    EXPECT_EQ(StrFormat("a%cb", '\0'), std::string("a\0b", 3));
}

TEST(StringsTest, CompareNoCaseOrdersAsciiOnly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "[" against "a" giving -1 shows that letters fold to lower case. '[' lies between 'Z' and
    // 'a', so folding to upper would order it after "A" and give 1. A proper prefix orders first,
    // as "ab" before "abc".
    const Case cases[] = {
        {"Tovric", "TOVRIC", 0}, {"", "", 0},          {"abc", "ABD", -1}, {"b", "A", 1},
        {"ab", "abc", -1},       {"ABC", "ab", 1},     {"[", "a", -1},  // '[' is after 'A' but before 'a'
        {"\xC3\x84", "\xC3\xA4", -1},                  // not folded: Ä and ä differ
        {"\xFF", "a", 1},                              // bytes compare unsigned
    };
    for (const Case& c : cases) {
        const int got = CompareNoCase(c.a, c.b);
        // (got > 0) - (got < 0) reduces any magnitude to -1, 0 or 1 (37 gives 1), so only the sign
        // of CompareNoCase matters. EqualsNoCase must agree with a zero sign.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.sign == 0);
    }
}

TEST(StringsTest, TrimsWhiteSpaceOrGivenCharacters) {
    EXPECT_EQ(Trim(" \t\r\n\v\f x y \r\n"), "x y");
    EXPECT_EQ(TrimLeft("  x  "), "x  ");
    EXPECT_EQ(TrimRight("  x  "), "  x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimLeft(""), "");
    EXPECT_EQ(TrimRight("\xC2\xA0x"), "\xC2\xA0x");   // no-break space is not trimmed
    EXPECT_EQ(Trim("\"quoted\"", "\""), "quoted");
    EXPECT_EQ(TrimRight("1.500", "0"), "1.5");
    EXPECT_EQ(TrimLeft("0007", "0"), "7");
    // In place, the same as Trim.
    for (const char* text : {" \t\r\n\v\f x y \r\n", "   ", "", "x", "\xC2\xA0x ", " a b"}) {
        std::string trimmed = text;
        TrimInPlace(trimmed);
        EXPECT_EQ(trimmed, Trim(text)) << text;
    }
    // Trimming can consume the whole string, and an empty character set trims nothing.
    EXPECT_EQ(Trim("xx", "x"), "");
    EXPECT_EQ(Trim(" a ", ""), " a ");
}

TEST(StringsTest, ChangesAsciiCaseOnly) {
    // Digits, underscores, dots and spaces pass through unchanged.
    EXPECT_EQ(ToUpper("HKEY_current_User 1.2"), "HKEY_CURRENT_USER 1.2");
    EXPECT_EQ(ToLower("Data Source=X"), "data source=x");
    EXPECT_EQ(ToUpper("\xC3\xA4z"), "\xC3\xA4Z");
    // An embedded zero does not end the conversion: the character after it is still lowered.
    EXPECT_EQ(ToLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
