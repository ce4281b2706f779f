/*
 * Implements BSTR allocation and the UTF-8/UTF-16 conversions. Each BSTR is one malloc block
 * holding a 4-byte byte count, then the UTF-16 units, then a zero unit, and the returned pointer
 * points just past the count. SysAllocStringLen builds that layout, SysFreeString frees from the
 * block start, and the length queries read the count back, so only pointers made here may be
 * passed in. The conversions decode one code point at a time and put U+FFFD for any malformed one.
 */
#include "platform/com/Bstr.h"

#include "platform/base/Utf8.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
constexpr char32_t kReplacement = 0xFFFD;

std::uint32_t StoredByteLength(const OLECHAR* bstr) {
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(bstr) - kPrefix, kPrefix);
    return bytes;
}

// A code point from 0x10000 up becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
// 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// A malformed sequence decodes as U+FFFD.
char32_t DecodeOrReplace(std::string_view text, std::size_t& i) {
    char32_t c;
    return DecodeUtf8(text, i, c) ? c : kReplacement;
}

}  // namespace

BSTR SysAllocStringLen(LPCOLESTR src, UINT len) {
    // The stored length is in bytes and must fit in 32 bits.
    if (len > (std::numeric_limits<std::uint32_t>::max() - kPrefix) / sizeof(OLECHAR) - 1)
        return nullptr;
    const std::uint32_t bytes = len * static_cast<std::uint32_t>(sizeof(OLECHAR));
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &bytes, kPrefix);
    auto* text = reinterpret_cast<BSTR>(block + kPrefix);
    // A null src yields len zero units rather than a failure.
    if (src != nullptr)
        std::memcpy(text, src, bytes);
    else
        std::memset(text, 0, bytes);
    // The terminator follows the units but is not counted in the stored byte length.
    text[len] = u'\0';
    return text;
}

BSTR SysAllocString(LPCOLESTR src) {
    if (src == nullptr)
        return nullptr;
    const std::size_t len = std::char_traits<OLECHAR>::length(src);
    if (len > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(src, static_cast<UINT>(len));
}

void SysFreeString(BSTR bstr) {
    if (bstr != nullptr)
        std::free(reinterpret_cast<char*>(bstr) - kPrefix);
}

UINT SysStringLen(BSTR bstr) {
    return bstr == nullptr ? 0 : StoredByteLength(bstr) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR bstr) {
    return bstr == nullptr ? 0 : StoredByteLength(bstr);
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // There is no increment here, because the decoder inside DecodeOrReplace moves i past each
    // sequence it reads.
    for (std::size_t i = 0; i < text.size();)
        AppendUtf16(out, DecodeOrReplace(text, i));
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        AppendUtf8(out, DecodeUtf16(text, i, c) ? c : kReplacement);
    }
    return out;
}

BSTR BstrFromUtf8(std::string_view text) {
    const std::u16string wide = Utf16FromUtf8(text);
    if (wide.size() > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8FromBstr(const OLECHAR* bstr) {
    if (bstr == nullptr)
        return {};
    // The length comes from the stored count, not from a search for zero, so embedded zeros
    // survive the conversion.
    return Utf8FromUtf16(std::u16string_view(bstr, StoredByteLength(bstr) / sizeof(OLECHAR)));
}
