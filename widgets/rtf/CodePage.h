// Code pages of RTF text. An RTF file carries characters outside ASCII as bytes
// (\'hh, or raw 8-bit bytes) in the code page of the current font's character set,
// else in the document's code page (\ansicpg, Windows-1252 by default). Windows-1252
// is decoded and encoded with the platform's table (platform/base/CodePage.h); every
// other code page, double-byte ones included, is decoded through the C library's iconv.
//
// Contract: decoding never fails. A byte sequence the code page does not define, or
// one cut off at the end, gives U+FFFD; a code page iconv does not know is read as
// Windows-1252. The decoder keeps its iconv handles until it is destroyed, so a
// reader opens each code page once per document.
#pragma once

#include "platform/base/CodePage.h"

#include <iconv.h>

#include <map>
#include <string>
#include <string_view>

namespace rtf {

constexpr int kCodePage1252 = 1252;

// The Windows code page of a font character set (\fcharset); 0 when the character
// set follows the document's code page (ANSI, default, and unknown ones).
int CodePageOfCharset(int charset);

class CCodePageDecoder {
public:
    CCodePageDecoder() = default;
    ~CCodePageDecoder();
    CCodePageDecoder(const CCodePageDecoder&) = delete;
    CCodePageDecoder& operator=(const CCodePageDecoder&) = delete;

    // Appends the characters of `bytes`, read in `codePage`, to `out`.
    void Decode(int codePage, std::string_view bytes, std::u32string& out);

private:
    // The open handle for the code page, or (iconv_t)-1 when iconv lacks it.
    iconv_t Handle(int codePage);

    std::map<int, iconv_t> m_handles;
};

}  // namespace rtf
