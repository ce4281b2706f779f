// String helpers; see Strings.h. No locale is consulted anywhere here.
#include "platform/base/Strings.h"

#include <algorithm>
#include <cstdio>

namespace {

// The six characters isspace matches in the C locale; the one-argument trims and TrimInPlace use
// them.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// Only A to Z change; every other byte passes through, including the bytes of multi-byte UTF-8
// characters.
constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string StrFormatV(const char* format, va_list args) {
    va_list copy;
    // vsnprintf consumes a va_list, so the sizing pass works on a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // A result of n characters fits only when n is at most 255, since the buffer also needs the
    // closing zero; a 300-character result goes on to the exact-size string below.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    // The string's own terminator slot takes vsnprintf's closing zero.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string StrFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = StrFormatV(format, args);
    va_end(args);
    return out;
}

// Compares the common prefix byte by byte after lowering, as unsigned so bytes above 0x7F sort
// after ASCII; if the prefix matches, the shorter string sorts first, so "ab" comes before "AbC".
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The size test settles most unequal pairs without walking the bytes.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string TrimLeft(std::string_view s, std::string_view chars) {
    const std::size_t first = s.find_first_not_of(chars);
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string TrimRight(std::string_view s, std::string_view chars) {
    const std::size_t last = s.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

std::string Trim(std::string_view s, std::string_view chars) {
    const std::size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return std::string();
    // Once a first kept character exists a last one does too, so the length is never negative: for
    // "  ab " first is 2, last is 3, and two characters remain.
    return std::string(s.substr(first, s.find_last_not_of(chars) - first + 1));
}

std::string TrimLeft(std::string_view s) { return TrimLeft(s, kWhiteSpace); }
std::string TrimRight(std::string_view s) { return TrimRight(s, kWhiteSpace); }
std::string Trim(std::string_view s) { return Trim(s, kWhiteSpace); }

void TrimInPlace(std::string& s) {
    // Most texts have nothing to trim: two looks at their ends settle it.
    const auto blank = [](char c) { return kWhiteSpace.find(c) != std::string_view::npos; };
    if (s.empty() || (!blank(s.front()) && !blank(s.back())))
        return;
    // When every character is blank, find_first_not_of gives npos, which is clamped to the size so
    // the whole string is erased; the second erase then sees an empty string, where npos plus one
    // wraps to 0.
    s.erase(0, std::min(s.find_first_not_of(kWhiteSpace), s.size()));
    s.erase(std::min(s.find_last_not_of(kWhiteSpace) + 1, s.size()));
}

std::string ToUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

// ASCII digits only; for example 'c' and 'C' both give 12.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
