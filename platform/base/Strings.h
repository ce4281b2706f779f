// Small string helpers over UTF-8 std::string.
//
// Contract: case handling is ASCII only (bytes of multi-byte characters are left as
// they are), which is what identifiers, section names and SQL keywords need.
// Trimming removes the C locale's white space (space, \t, \n, \v, \f, \r), or the
// given characters. StrFormat is printf into a std::string of the exact length; a
// format the C library rejects gives an empty string.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// <0, 0 or >0 as a sorts before, equal to or after b, ignoring ASCII case; bytes
// compare as unsigned, and a prefix sorts first.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s, std::string_view chars);
std::string TrimRight(std::string_view s, std::string_view chars);
std::string Trim(std::string_view s, std::string_view chars);
// Trim on the string itself, without a copy.
void TrimInPlace(std::string& s);

std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);
