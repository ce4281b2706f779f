// Text rules of the databases: comparison, ordering and LIKE matching without regard
// to letter case, over UTF-8. Case folding is the simple one-to-one folding for
// ASCII, Latin-1 Supplement, Latin Extended-A, Greek and Cyrillic (enough for names);
// other characters compare as they are. Bytes that are not valid UTF-8 each stand
// for themselves, so no two different texts fold together by accident.
//
// CompareTextNoCase orders first by letters without accents (so "Ärger" sorts with
// "Arger", before "Asche", as people expect a name list), then by the case-folded
// text; it returns 0 exactly when the case-folded texts are equal.
// LikeMatch is SQL LIKE: '%' any run, '_' one character, an optional escape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

char32_t FoldCase(char32_t c);

int CompareTextNoCase(std::string_view a, std::string_view b);

// The text with every character case-folded: two texts compare equal under
// CompareTextNoCase exactly when these are equal, so it serves as the key of an
// index of texts without regard to case.
std::u32string FoldedText(std::string_view text);

bool LikeMatch(std::string_view pattern, std::string_view text, char32_t escape = 0);

// Where the texts equal to `text` under CompareTextNoCase lie in an index ordered
// by SQLite's NOCASE (ASCII letters compare as lower case, every other byte as it
// is): every such text is >= `from` and < `to` (an empty `to`: no end) of one of
// the ranges, compared the NOCASE way. The ranges follow the text as far as at
// most maxRanges of them can (each character may stand for its other cases, "s"
// also for the long s); a text that begins with a character of too many cases
// gives the one range without ends.
struct NoCaseRange {
    std::string from;
    std::string to;
};
std::vector<NoCaseRange> NoCaseIndexRanges(std::string_view text, std::size_t maxRanges = 16);
// The same for texts whose every character may be one of several: position i holds
// the characters (each in any of its cases) that may stand there. Positions beyond
// the last one are free.
std::vector<NoCaseRange> NoCaseIndexRanges(const std::vector<std::u32string>& positions, std::size_t maxRanges = 16);

// Characters (code points) in a UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// True when the text is exactly one character, which goes to c.
bool Utf8SingleChar(std::string_view text, char32_t& c);
// The text cut to at most maxChars characters.
std::string Utf8Truncate(std::string_view text, std::size_t maxChars);
// The longest prefix of at most maxBytes bytes that does not split a character.
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxBytes);
