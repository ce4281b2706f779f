// Case folding, ordering and LIKE matching of the databases' text rules.
#include "platform/data/TextFold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(FoldCase(c.in), c.out) << std::hex << static_cast<unsigned>(c.in);
}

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
        EXPECT_EQ(Sign(CompareTextNoCase(c.b, c.a)), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(TextFold, SortsNamesAsPeopleExpect) {
    std::vector<std::string> names = {"zimmer", "Ärger", "Asche", "arger", "Özil", "Ofen", "Brown", "ÉCOLE", "eagle"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareTextNoCase(a, b) < 0; });
    const std::vector<std::string> expected = {"arger", "Ärger", "Asche", "Brown", "eagle", "ÉCOLE", "Ofen", "Özil", "zimmer"};
    EXPECT_EQ(names, expected);
}

TEST(TextFold, MatchesLikePatterns) {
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
    EXPECT_EQ(Utf8Length("Ärger"), 5u);
    EXPECT_EQ(Utf8Length(""), 0u);
    EXPECT_EQ(Utf8Length("a\xC3"), 2u);  // a cut-off sequence counts as one
    EXPECT_EQ(Utf8Truncate("Ärger", 2), "Är");
    EXPECT_EQ(Utf8Truncate("Ärger", 50), "Ärger");
    EXPECT_EQ(Utf8Truncate("日本語", 1), "日");
    EXPECT_EQ(Utf8PrefixBytes("Ärger", 1), 0u);
    EXPECT_EQ(Utf8PrefixBytes("Ärger", 2), 2u);
    EXPECT_EQ(Utf8PrefixBytes("Ärger", 100), 6u);
    char32_t c = 0;
    EXPECT_TRUE(Utf8SingleChar("Ä", c));
    EXPECT_EQ(c, 0xC4u);
    EXPECT_FALSE(Utf8SingleChar("ab", c));
    EXPECT_FALSE(Utf8SingleChar("", c));
}

}  // namespace
