#include "platform/data/TextFold.h"

#include "platform/base/Utf8.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Decodes the character at text[i] and advances i past it. A byte that does not
// start a well-formed sequence yields 0xDC00 + byte, a value no valid text gives.
char32_t Decode(std::string_view text, std::size_t& i) {
    char32_t c;
    return DecodeUtf8(text, i, c) ? c : 0xDC00 + c;
}

std::u32string Folded(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        out.push_back(FoldCase(Decode(text, i)));
    return out;
}

struct BaseRange {
    char32_t first, last;
    const char* base;
};

// Letters of Latin Extended-A by the letter they are written on.
constexpr BaseRange kLatinExtendedA[] = {
    {0x100, 0x105, "a"}, {0x106, 0x10D, "c"}, {0x10E, 0x111, "d"}, {0x112, 0x11B, "e"},
    {0x11C, 0x123, "g"}, {0x124, 0x127, "h"}, {0x128, 0x131, "i"}, {0x132, 0x133, "ij"},
    {0x134, 0x135, "j"}, {0x136, 0x138, "k"}, {0x139, 0x142, "l"}, {0x143, 0x14B, "n"},
    {0x14C, 0x151, "o"}, {0x152, 0x153, "oe"}, {0x154, 0x159, "r"}, {0x15A, 0x161, "s"},
    {0x162, 0x167, "t"}, {0x168, 0x173, "u"}, {0x174, 0x175, "w"}, {0x176, 0x178, "y"},
    {0x179, 0x17E, "z"}, {0x17F, 0x17F, "s"},
};

// Lower-case Latin-1 letters U+00DF..U+00FF by their base letters ('.' = itself).
constexpr const char* kLatin1Base[] = {
    "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d",  "n", "o", "o", "o", "o", "o", ".",  "o", "u", "u", "u", "u", "y", "th", "y",
};

// Appends the accent-free form of a folded character.
void AppendBase(char32_t c, std::u32string& out) {
    const char* base = nullptr;
    if (c >= 0xDF && c <= 0xFF) {
        base = kLatin1Base[c - 0xDF];
        if (base[0] == '.')
            base = nullptr;
    } else if (c >= 0x100 && c <= 0x17F) {
        for (const BaseRange& r : kLatinExtendedA)
            if (c >= r.first && c <= r.last)
                base = r.base;
    }
    if (!base) {
        out.push_back(c);
        return;
    }
    for (; *base; ++base)
        out.push_back(static_cast<char32_t>(*base));
}

std::u32string BaseLetters(const std::u32string& folded) {
    std::u32string out;
    out.reserve(folded.size());
    for (char32_t c : folded)
        AppendBase(c, out);
    return out;
}

int Compare(const std::u32string& a, const std::u32string& b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IsAscii(std::string_view s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

}  // namespace

char32_t FoldCase(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c < 0x100) {
        if (c == 0xB5)
            return 0x3BC;  // micro sign folds to Greek mu
        return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? c + 32 : c;
    }
    if (c < 0x180) {  // Latin Extended-A: mostly upper/lower pairs
        switch (c) {
        case 0x130: case 0x131: case 0x138: case 0x149: return c;  // no simple folding
        case 0x178: return 0xFF;
        case 0x17F: return 's';
        default: break;
        }
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x370 && c < 0x400) {  // Greek
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
            return c + 32;
        switch (c) {
        case 0x370: case 0x372: case 0x376: return c + 1;
        case 0x37F: return 0x3F3;
        case 0x386: return 0x3AC;
        case 0x388: case 0x389: case 0x38A: return c + 37;
        case 0x38C: return 0x3CC;
        case 0x38E: case 0x38F: return c + 63;
        case 0x3C2: return 0x3C3;  // final sigma
        case 0x3CF: return 0x3D7;
        case 0x3D0: return 0x3B2;
        case 0x3D1: return 0x3B8;
        case 0x3D5: return 0x3C6;
        case 0x3D6: return 0x3C0;
        case 0x3F0: return 0x3BA;
        case 0x3F1: return 0x3C1;
        case 0x3F4: return 0x3B8;
        case 0x3F5: return 0x3B5;
        case 0x3F7: case 0x3FA: return c + 1;
        case 0x3F9: return 0x3F2;
        case 0x3FD: case 0x3FE: case 0x3FF: return c - 130;
        default: break;
        }
        if (c >= 0x3D8 && c <= 0x3EF)
            return (c & 1) ? c : c + 1;
        return c;
    }
    if (c >= 0x400 && c < 0x530) {  // Cyrillic and its supplement
        if (c <= 0x40F)
            return c + 80;
        if (c <= 0x42F)
            return c + 32;
        if (c == 0x4C0)
            return 0x4CF;
        if (c >= 0x4C1 && c <= 0x4CE)
            return (c & 1) ? c + 1 : c;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0)
            return (c & 1) ? c : c + 1;
        return c;
    }
    if (c == 0x1E9E)
        return 0xDF;  // capital sharp s
    return c;
}

std::u32string FoldedText(std::string_view text) {
    return Folded(text);
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        // The common case: folding is all there is, no accents to weigh.
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t ca = FoldCase(static_cast<unsigned char>(a[i]));
            const char32_t cb = FoldCase(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    const std::u32string fa = Folded(a);
    const std::u32string fb = Folded(b);
    if (const int r = Compare(BaseLetters(fa), BaseLetters(fb)))
        return r;
    return Compare(fa, fb);
}

bool LikeMatch(std::string_view pattern, std::string_view text, char32_t escape) {
    const std::u32string p = Folded(pattern);
    const std::u32string t = Folded(text);
    const char32_t esc = escape ? FoldCase(escape) : 0;
    constexpr std::size_t npos = std::u32string::npos;
    std::size_t pi = 0, ti = 0;
    std::size_t starP = npos, starT = 0;  // where the last '%' resumes
    while (ti < t.size()) {
        if (pi < p.size()) {
            const char32_t pc = p[pi];
            if (esc && pc == esc) {
                if (pi + 1 < p.size() && p[pi + 1] == t[ti]) {
                    pi += 2;
                    ++ti;
                    continue;
                }
            } else if (pc == '%') {
                starP = ++pi;
                starT = ti;
                continue;
            } else if (pc == '_' || pc == t[ti]) {
                ++pi;
                ++ti;
                continue;
            }
        }
        if (starP == npos)
            return false;
        pi = starP;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == '%' && p[pi] != esc)
        ++pi;
    return pi == p.size();
}

namespace {

// The characters below kFoldRangeEnd and U+1E9E, the only ones folding changes or
// reaches (see FoldCase), each beside its folded form, in the order of that form.
constexpr char32_t kFoldRangeEnd = 0x530;

const std::vector<std::pair<char32_t, char32_t>>& FoldedPairs() {
    static const std::vector<std::pair<char32_t, char32_t>> pairs = [] {
        std::vector<std::pair<char32_t, char32_t>> all;
        for (char32_t x = 0; x < kFoldRangeEnd; ++x)
            all.emplace_back(FoldCase(x), x);
        all.emplace_back(FoldCase(0x1E9E), 0x1E9E);
        std::sort(all.begin(), all.end());
        return all;
    }();
    return pairs;
}

// The characters that fold as `c` does, each as NOCASE orders it: ASCII letters
// in lower case, anything else in its UTF-8 bytes. `raw` is c's own bytes in the
// text (a malformed byte stands only for itself).
std::vector<std::string> NoCaseVariants(char32_t c, std::string_view raw, bool wellFormed) {
    std::vector<std::string> variants;
    auto add = [&](std::string form) {
        for (const std::string& v : variants)
            if (v == form)
                return;
        variants.push_back(std::move(form));
    };
    auto addChar = [&](char32_t x) {
        std::string form;
        AppendUtf8(form, x >= 'A' && x <= 'Z' ? x + 32 : x);
        add(std::move(form));
    };
    if (!wellFormed) {
        add(std::string(raw));
        return variants;
    }
    addChar(c);
    const char32_t folded = FoldCase(c);
    const auto& pairs = FoldedPairs();
    for (auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(folded, char32_t{0}));
         it != pairs.end() && it->first == folded; ++it)
        addChar(it->second);
    return variants;
}

// The least text above every text that begins with `prefix`, the NOCASE way;
// empty when there is none.
std::string NoCaseSuccessor(std::string prefix) {
    while (!prefix.empty()) {
        const unsigned char last = static_cast<unsigned char>(prefix.back());
        prefix.pop_back();
        if (last == 0xFF)
            continue;
        // NOCASE sees no upper-case ASCII letters: after '@' comes '['.
        const unsigned char next = last + 1 == 'A' ? '[' : static_cast<unsigned char>(last + 1);
        prefix.push_back(static_cast<char>(next));
        return prefix;
    }
    return prefix;
}

}  // namespace

namespace {

// Extends every prefix by every variant; false (nothing changed) when that would
// make more than maxRanges of them.
bool Extend(std::vector<std::string>& prefixes, const std::vector<std::string>& variants, std::size_t maxRanges) {
    if (variants.empty() || prefixes.size() * variants.size() > maxRanges)
        return false;
    std::vector<std::string> longer;
    longer.reserve(prefixes.size() * variants.size());
    for (const std::string& prefix : prefixes)
        for (const std::string& variant : variants)
            longer.push_back(prefix + variant);
    prefixes = std::move(longer);
    return true;
}

std::vector<NoCaseRange> RangesOf(std::vector<std::string>& prefixes) {
    std::vector<NoCaseRange> ranges;
    ranges.reserve(prefixes.size());
    for (std::string& prefix : prefixes) {
        std::string to = NoCaseSuccessor(prefix);
        ranges.push_back({std::move(prefix), std::move(to)});
    }
    return ranges;
}

}  // namespace

std::vector<NoCaseRange> NoCaseIndexRanges(std::string_view text, std::size_t maxRanges) {
    std::vector<std::string> prefixes{std::string()};
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        char32_t c;
        const bool wellFormed = DecodeUtf8(text, i, c);
        if (!Extend(prefixes, NoCaseVariants(c, text.substr(start, i - start), wellFormed), maxRanges))
            break;
    }
    return RangesOf(prefixes);
}

std::vector<NoCaseRange> NoCaseIndexRanges(const std::vector<std::u32string>& positions, std::size_t maxRanges) {
    std::vector<std::string> prefixes{std::string()};
    for (const std::u32string& alternatives : positions) {
        std::vector<std::string> variants;
        for (const char32_t c : alternatives) {
            std::string raw;
            AppendUtf8(raw, c);
            for (std::string& variant : NoCaseVariants(c, raw, true))
                if (std::find(variants.begin(), variants.end(), variant) == variants.end())
                    variants.push_back(std::move(variant));
        }
        if (!Extend(prefixes, variants, maxRanges))
            break;
    }
    return RangesOf(prefixes);
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        Decode(text, i);
    return n;
}

bool Utf8SingleChar(std::string_view text, char32_t& c) {
    if (text.empty())
        return false;
    std::size_t i = 0;
    const char32_t first = Decode(text, i);
    if (i != text.size())
        return false;
    c = first;
    return true;
}

std::string Utf8Truncate(std::string_view text, std::size_t maxChars) {
    // Every character takes a byte at least (a byte that is no UTF-8 stands for
    // itself): a text of no more bytes than that is whole.
    if (text.size() <= maxChars)
        return std::string(text);
    std::size_t i = 0;
    for (std::size_t n = 0; n < maxChars && i < text.size(); ++n)
        Decode(text, i);
    return std::string(text.substr(0, i));
}

std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        Decode(text, next);
        if (next > maxBytes)
            break;
        i = next;
    }
    return i;
}
