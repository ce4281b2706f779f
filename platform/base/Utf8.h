// UTF-8, the text encoding inside the system: one decoder and one encoder for every
// layer that walks text by character (case folding, UTF-16 strings at the COM
// surface and in files). Malformed input never stops a walk: it consumes one byte and says so,
// and the caller decides what stands in for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether the whole text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Decodes the character at text[i] (i < text.size()) and advances i past it. A
// malformed sequence (bad lead byte, missing continuation, overlong form, surrogate,
// beyond U+10FFFF, cut off at the end) consumes one byte, sets c to that byte and
// returns false.
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& c);

// Decodes the character at text[i] (i < text.size()) and advances i past it: one
// unit, or a surrogate pair. A lone surrogate consumes one unit, sets c to it and
// returns false.
bool DecodeUtf16(std::u16string_view text, std::size_t& i, char32_t& c);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);
