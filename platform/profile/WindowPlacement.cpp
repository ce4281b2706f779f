/*
 * Converts a window placement to and from its colon-separated text of ten integers. Formatting
 * prints the fields in struct order. Parsing moves one cursor through the text and takes each
 * number with ParseInt. It requires a ':' before every number after the first and only blanks
 * after the tenth, and copies into the output only once all ten sit in a local array.
 */
#include "platform/profile/WindowPlacement.h"

#include <cstdio>

std::string FormatWindowPlacement(const WINDOWPLACEMENT& p) {
    // Ten 32-bit numbers take at most 11 characters each, plus nine colons and the zero: 120
    // bytes, so 160 never truncates.
    char text[160];
    std::snprintf(text, sizeof text, "%i:%i:%i:%i:%i:%i:%i:%i:%i:%i", static_cast<int>(p.flags),
                  static_cast<int>(p.showCmd), p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x,
                  p.ptMaxPosition.y, p.rcNormalPosition.left, p.rcNormalPosition.top,
                  p.rcNormalPosition.right, p.rcNormalPosition.bottom);
    return text;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One decimal integer in the 32-bit range starting at pos (after optional blanks).
bool ParseInt(const std::string& text, std::size_t& pos, std::int32_t& value) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    std::size_t start = pos;
    long long magnitude = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        magnitude = magnitude * 10 + (text[pos++] - '0');
        // Stopping just past 2147483648 keeps a long run of digits from overflowing the long long
        // while still letting "-2147483648" through; a positive 2147483648 is refused below.
        if (magnitude > 2147483648LL)
            return false;
    }
    if (pos == start)
        return false;
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > 2147483647LL)
        return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

}  // namespace

bool ParseWindowPlacement(const std::string& text, WINDOWPLACEMENT& placement) {
    std::int32_t v[10];
    std::size_t pos = 0;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) {
            // Blanks are skipped before a number but not after it, so "1 :2:..." fails at this
            // check.
            if (pos >= text.size() || text[pos] != ':')
                return false;
            ++pos;
        }
        if (!ParseInt(text, pos, v[i]))
            return false;
    }
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    if (pos != text.size())
        return false;
    placement.flags = static_cast<UINT>(v[0]);
    placement.showCmd = static_cast<UINT>(v[1]);
    placement.ptMinPosition = {v[2], v[3]};
    placement.ptMaxPosition = {v[4], v[5]};
    placement.rcNormalPosition = {v[6], v[7], v[8], v[9]};
    return true;
}
