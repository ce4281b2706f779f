#include "platform/com/Bstr.h"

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

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one character at text[i] and advances i past it; a malformed sequence
// (bad lead byte, missing continuation, overlong form, surrogate, beyond U+10FFFF)
// consumes one byte and decodes as U+FFFD.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t extra;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The lead byte's payload bits: 5, 4 or 3 of them.
    char32_t c = lead & (0x7Fu >> (extra + 1));
    if (i + extra >= text.size()) {   // the sequence is cut off
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return c;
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
    if (src != nullptr)
        std::memcpy(text, src, bytes);
    else
        std::memset(text, 0, bytes);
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
    for (std::size_t i = 0; i < text.size();)
        AppendUtf16(out, DecodeUtf8(text, i));
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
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
    return Utf8FromUtf16(std::u16string_view(bstr, StoredByteLength(bstr) / sizeof(OLECHAR)));
}
