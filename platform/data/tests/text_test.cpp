// Case folding, ordering and LIKE matching of the databases' text rules.
#include "platform/data/TextFold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each pair is an input code point and the value FoldCase must return for it. The pairs whose two
// sides are equal check that those code points stay unchanged, so the test catches a fold that
// maps too much as well as one that maps too little.
TEST(TextFold, FoldsTheCoveredScriptsOneToOne) {
    const struct { char32_t in, out; } cases[] = {
        {U'A', U'a'}, {U'z', U'z'}, {U'@', U'@'},
        {0xC4, 0xE4} /* Ä */, {0xDE, 0xFE} /* Þ */, {0xD7, 0xD7} /* × is no letter */,
        {0xDF, 0xDF} /* ß stays */, {0xB5, 0x3BC} /* micro sign */, {0x1E9E, 0xDF} /* capital ß */,
        {0x100, 0x101}, {0x12E, 0x12F}, {0x141, 0x142}, {0x147, 0x148}, {0x14A, 0x14B},
        {0x178, 0xFF}, {0x17D, 0x17E}, {0x17F, U's'}, {0x130, 0x130}, {0x131, 0x131},
        {0x391, 0x3B1}, {0x3A3, 0x3C3}, {0x3C2, 0x3C3}, {0x386, 0x3AC}, {0x38F, 0x3CE},
        {0x3AB, 0x3CB}, {0x3DA, 0x3DB},
        {0x401, 0x451}, {0x410, 0x430}, {0x42F, 0x44F}, {0x462, 0x463}, {0x4C1, 0x4C2},
        {0x4C0, 0x4CF}, {0x4D0, 0x4D1}, {0x44F, 0x44F},
        {0x4E00, 0x4E00},
    };
    // The failure message prints the input in hex, so the output names the code point that went
    // wrong.
    for (const auto& c : cases)
        EXPECT_EQ(FoldCase(c.in), c.out) << std::hex << static_cast<unsigned>(c.in);
}

// Reduces a comparison result to -1, 0 or 1, because CompareTextNoCase is checked only for its
// sign and not its size: Sign(-7) is -1 and Sign(3) is 1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(TextFold, ComparesWithoutRegardToCase) {
    const struct { const char* a; const char* b; int expected; } cases[] = {
        {"Ärger", "ärger", 0},
        {"ÄRGER", "ärger", 0},
        {"Smith", "SMITH", 0},
        {"ΣΟΦΙΑ", "σοφια", 0},
        {"Иван", "ИВАН", 0},
        {"Łódź", "ŁÓDŹ", 0},
        {"abc", "ABD", -1},
        {"", "a", -1},
        {"ab", "a", 1},
        {"Straße", "STRASSE", 1},  // one-to-one folding: ß is not "ss"
        {"Arger", "Ärger", -1},    // accents weigh after the letters
        {"Ärger", "Asche", -1},
        {"Zebra", "Ärger", 1},
        {"a\xFF", "A\xFF", 0},     // broken bytes fold like the rest
        {"a\xFE", "a\xFF", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareTextNoCase(c.a, c.b)), c.expected) << c.a << " / " << c.b;
        // Every pair is also checked with its sides swapped and must give the opposite sign, so
        // the comparison has to be antisymmetric; for the equal cases -0 is still 0.
        EXPECT_EQ(Sign(CompareTextNoCase(c.b, c.a)), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(TextFold, SortsNamesAsPeopleExpect) {
    std::vector<std::string> names = {"zimmer", "Ärger", "Asche", "arger", "Özil", "Ofen", "Brown", "ÉCOLE", "eagle"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareTextNoCase(a, b) < 0; });
    // Case does not count, so "Brown" falls between "Asche" and "eagle". An accent counts only
    // after the letters: "arger" comes before "Ärger", and "Ärger" before "Asche", because A
    // equals Ä until the accents are weighed.
    const std::vector<std::string> expected = {"arger", "Ärger", "Asche", "Brown", "eagle", "ÉCOLE", "Ofen", "Özil", "zimmer"};
    EXPECT_EQ(names, expected);
}

TEST(TextFold, MatchesLikePatterns) {
    // An escape of 0 means there is no escape character, so in "100%" the % stays a wildcard. In
    // "x!%" the escaped % must match a literal %, while x still matches X without regard to case.
    const struct { const char* pattern; const char* text; char32_t escape; bool match; } cases[] = {
        {"Ä%", "ärger", 0, true},
        {"%RGER", "Ärger", 0, true},
        {"_rger", "Ärger", 0, true},  // Ä is one character, not two bytes
        {"a%", "Ärger", 0, false},
        {"%ИВАН%", "Сергей Иванов", 0, true},
        {"%", "", 0, true},
        {"", "", 0, true},
        {"_", "", 0, false},
        {"", "a", 0, false},
        {"a%c%e", "abcde", 0, true},
        {"a%c%f", "abcde", 0, false},
        {"%%a", "bba", 0, true},
        {"a_c", "abbc", 0, false},
        {"%a%b%", "xxaxxbxx", 0, true},
        {"100\\%", "100%", U'\\', true},
        {"100\\%", "1000", U'\\', false},
        {"a\\_c", "abc", U'\\', false},
        {"a\\_c", "a_c", U'\\', true},
        {"%\\%", "50%", U'\\', true},
        {"%\\%", "50", U'\\', false},
        {"100%", "100%", 0, true},
        {"x!%", "X%", U'!', true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LikeMatch(c.pattern, c.text, c.escape), c.match) << c.text << " LIKE " << c.pattern;
}

TEST(TextFold, Utf8Helpers) {
    // Utf8Length counts characters and not bytes: "Ärger" is six bytes long but has five
    // characters.
    EXPECT_EQ(Utf8Length("Ärger"), 5u);
    EXPECT_EQ(Utf8Length(""), 0u);
    EXPECT_EQ(Utf8Length("a\xC3"), 2u);  // a cut-off sequence counts as one
    // Utf8Truncate keeps a number of whole characters: "Är" is two characters but three bytes, and
    // a count past the end returns the whole text.
    EXPECT_EQ(Utf8Truncate("Ärger", 2), "Är");
    EXPECT_EQ(Utf8Truncate("Ärger", 50), "Ärger");
    EXPECT_EQ(Utf8Truncate("日本語", 1), "日");
    // Utf8PrefixBytes takes a byte limit and returns the longest run of whole characters that fits
    // in it. A limit of 1 cannot hold the two-byte Ä, so it gives 0; a limit of 2 gives 2; a limit
    // of 100 gives all 6 bytes.
    EXPECT_EQ(Utf8PrefixBytes("Ärger", 1), 0u);
    EXPECT_EQ(Utf8PrefixBytes("Ärger", 2), 2u);
    EXPECT_EQ(Utf8PrefixBytes("Ärger", 100), 6u);
    // Utf8SingleChar is true only for a text of exactly one character, whose code point it writes
    // to c; two characters or an empty text give false.
    char32_t c = 0;
    EXPECT_TRUE(Utf8SingleChar("Ä", c));
    EXPECT_EQ(c, 0xC4u);
    EXPECT_FALSE(Utf8SingleChar("ab", c));
    EXPECT_FALSE(Utf8SingleChar("", c));
}

// SQLite's NOCASE: bytes compared with ASCII letters in lower case.
int NoCaseCompare(std::string_view a, std::string_view b) {
    // Only ASCII A to Z are lowered, by adding 32. Every other byte, including each byte of a
    // multibyte character, compares as its unsigned value, so 0xC3 sorts above 'z'.
    auto lower = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return lower(a[i]) < lower(b[i]) ? -1 : 1;
    // When neither text differs within the shorter length, the shorter one sorts first, so "Arnic"
    // is less than "Arnica".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool InSomeRange(const std::vector<NoCaseRange>& ranges, std::string_view text) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const NoCaseRange& r) {
        // Works like an index lookup under that byte order: a text lies in a range when it is at
        // or above from and below to. An empty to means the range has no upper end.
        return NoCaseCompare(text, r.from) >= 0 && (r.to.empty() || NoCaseCompare(text, r.to) < 0);
    });
}

// Every text equal to the name without regard to case lies in one of its ranges;
// names of everyday letters get one narrow range.
TEST(TextFold, IndexRangesHoldEveryTwinOfAName) {
    // A ranges value of 0 leaves the range count unchecked; every other case must produce exactly
    // that many ranges.
    const struct { const char* name; std::vector<const char*> twins; std::size_t ranges; } cases[] = {
        {"Arnica montana", {"ARNICA MONTANA", "arnica Montana"}, 1},
        {"Sulphur", {"SULPHUR", "\xC5\xBFulphur", "\xC5\xBFULPHUR"}, 2},   // the long s folds to s
        {"\xC3\x84pfel", {"\xC3\xA4pfel", "\xC3\xA4PFEL"}, 2},          // Äpfel, äpfel
        {"Stra\xC3\x9F" "e", {"STRA\xE1\xBA\x9E" "E", "stra\xC3\x9F" "e"}, 0},   // ß and capital ß
        {"\xD0\x90\xD1\x80\xD0\xBD\xD0\xB8\xD0\xBA\xD0\xB0", {"\xD0\xB0\xD0\xA0\xD0\x9D\xD0\xB8\xD0\xBA\xD0\xB0"}, 16},
        {"\xC2\xB5g", {"\xCE\xBCg", "\xCE\x9CG"}, 0},                     // micro sign, mu, capital mu
        {"@home", {"@HOME"}, 1},
        {"x\xFF\xFF", {"X\xFF\xFF"}, 1},                                   // broken bytes stand for themselves
        {"", {""}, 1},
    };
    for (const auto& c : cases) {
        const std::vector<NoCaseRange> ranges = NoCaseIndexRanges(c.name);
        if (c.ranges != 0) {
            EXPECT_EQ(ranges.size(), c.ranges) << c.name;
        }
        EXPECT_LE(ranges.size(), 16u) << c.name;
        EXPECT_TRUE(InSomeRange(ranges, c.name)) << c.name;
        for (const char* twin : c.twins) {
            // ASSERT stops the test when a twin does not compare equal to its name, because a
            // range check on such a twin would prove nothing.
            ASSERT_EQ(CompareTextNoCase(c.name, twin), 0) << c.name << " / " << twin;
            EXPECT_TRUE(InSomeRange(ranges, twin)) << c.name << " / " << twin;
        }
    }
    // A range ends where its prefix ends: the neighbours of a name stay outside.
    const std::vector<NoCaseRange> arnica = NoCaseIndexRanges("Arnica");
    // "Arnicb" lies just past every text that starts with "Arnica", and "Arnic" lies just below
    // them, so both must fall outside.
    EXPECT_FALSE(InSomeRange(arnica, "Arnicb"));
    EXPECT_FALSE(InSomeRange(arnica, "Arnic"));
    EXPECT_TRUE(InSomeRange(arnica, "ARNICA montana"));
    // An upper end of "aA", the byte after '@', would read as "aa" under the byte order. It would
    // then take in "a[", because '[' (0x5B) lies below 'a' (0x61).
    EXPECT_FALSE(InSomeRange(NoCaseIndexRanges("a@"), "a["));
    EXPECT_FALSE(InSomeRange(NoCaseIndexRanges("a@"), "aA"));
}

}  // namespace
