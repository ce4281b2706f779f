// BSTR: the COM string. UTF-16 code units (char16_t), counted and zero-terminated:
// the 32-bit byte length sits in the four bytes before the first character, so a
// BSTR can hold embedded zeros and still be passed where a plain zero-terminated
// string is expected. Only the Sys* functions below create and free one.
//
// Contract:
//  - A null BSTR is a valid empty string: SysStringLen gives 0, SysFreeString does
//    nothing, Utf8FromBstr gives "".
//  - SysAllocString copies up to the first zero; SysAllocStringLen copies exactly
//    `len` units (zeros included), or gives `len` zero units when `src` is null.
//    Both add the terminator and return null only when memory runs out (or for
//    SysAllocString(null)).
//  - The UTF conversions never fail: a byte sequence that is not UTF-8, and a lone
//    surrogate in UTF-16, each become U+FFFD.
#pragma once

#include "platform/base/Types.h"

#include <string>
#include <string_view>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

BSTR SysAllocString(LPCOLESTR src);
BSTR SysAllocStringLen(LPCOLESTR src, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);       // characters (UTF-16 units), without the terminator
UINT SysStringByteLen(BSTR bstr);   // bytes, without the terminator

std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

// A new BSTR holding `text`; the caller frees it with SysFreeString.
BSTR BstrFromUtf8(std::string_view text);
// The whole string, embedded zeros included, as UTF-8.
std::string Utf8FromBstr(const OLECHAR* bstr);
